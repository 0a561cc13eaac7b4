#pragma once

// What works for a results grid besides painting: the cache of file-type
// icons, and the grid's three extraction threads, which do the slow per-item
// work away from the main thread: thumbnails (TStackExtractThumbnailTh), the
// media facts the cards show (TStackExtractInfoTh) and the metadata of the
// properties panel (TStackExtractSGExifTh).
//
// The grid queues requests through each thread's QueueItem on the main
// thread; a thread takes them head first, writes what it finds into the item
// (its display state, its cache row, the thumbnail caches on disk) and posts
// a message to the grid, whose window handle is the only thing of the grid
// it holds. A thread never waits for the main thread and never touches a
// widget. Stopping a thread (destroying it) lets the item in hand finish (its
// decoders watch the thread's stop flag) and frees the requests still queued.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>

#include "lib/LibGenFileSystem.h"
#include "lib/ThreadPause.h"
#include "media/MediaInfo.h"
#include "platform/FileActions.h"
#include "platform/RtlThread.h"
#include "platform/WinMessages.h"
#include "results/FileJob.h"
#include "results/GridMessages.h"
#include "results/ItemStates.h"
#include "scan/ScanItem.h"

class TAVcodec;
class TDBLiteDesc;
class TDesktopThumbnailCache;
class TScanDrawGrid;
class TThumbnail2Image;

// The picture a grid holds for an item (its state in the results owns it), ready to
// be drawn.
class TCellThumbnail : public TDisplayObject
{
public:
    explicit TCellThumbnail(QImage image) : Image(std::move(image)) {}
    QImage Image;
};

// The metadata record the metadata thread reads for the properties panel.
class TCellMediaInfo : public TDisplayObject
{
public:
    TMediaInfo Info;
};

// The icons of file types by extension, 48 x 48. One lookup per key for the
// life of the cache; a failed one is not kept, so the next asks again.
// Main thread only.
class TFileIconCache
{
public:
    // Where the icons come from (the desktop's by default): the file's name,
    // whether it is a folder, the side in pixels; a null pixmap for none.
    using TIconSource = std::function<QPixmap(const QString& name, bool folder, int side)>;

    explicit TFileIconCache(std::int32_t imageListSize, TIconSource source = {});
    ~TFileIconCache();
    TFileIconCache(const TFileIconCache&) = delete;
    TFileIconCache& operator=(const TFileIconCache&) = delete;

    // The icon of the item's type, owned by the cache; null when none.
    const QPixmap* GetIcon(const TScanItem* item);
    // The key of an item: 0xFFFFFFFF for a folder (its card's format, or
    // its attributes); else the low bytes of the first seven characters
    // after the dot of its extension, the first in the most significant
    // place (".jpg" 0x6A7067, none 0); case counts.
    static std::uint64_t KeyOf(const TScanItem* item);

    // The system image list the icons come from: 2, the 48-pixel icons.
    std::int32_t ImageListSize;
    std::map<std::uint64_t, std::unique_ptr<QPixmap>> Icons;

private:
    const QPixmap* CreateNewHandleIcon(const TScanItem* item, std::uint64_t key);

    TIconSource source_;
};

// A thumbnail request: the item with the state its results keep (a record
// that never moves while they live), the thumbnail side wanted from the
// desktop's cache (-1: the thread chooses), the grid's window.
struct sThumbRequest
{
    TScanItem* Item = nullptr;
    sItemCache* State = nullptr;
    std::int32_t Size = -1;
    HWND Wnd{};
};

// An information or metadata request.
struct sItemRequest
{
    TScanItem* Item = nullptr;
    sItemCache* State = nullptr;
    HWND Wnd{};
};

// The base of a grid's threads: registered with the cache database of the
// grid's search while its loop runs, since the items they fill read and
// write their rows there.
class TStackGridTh : public TStackTh
{
protected:
    TStackGridTh(int capacity, TDBLiteDesc* database);

    void OnEnterRun() override;
    void OnExitRun() override;
    // Pushes a request (never asking for uniqueness): false when queued;
    // true when refused, and the request is freed.
    bool PushRequest(void* request, bool atFront);

private:
    TDBLiteDesc* database_;
};

class TStackExtractThumbnailTh : public TStackGridTh
{
public:
    static constexpr int kCapacity = 40;
    // The largest side of the program's thumbnails.
    static constexpr std::int32_t kThumbnailSide = 512;

    // owner: the grid (may be null); database: its search's cache
    // database, which the thread registers with (may be null).
    explicit TStackExtractThumbnailTh(TScanDrawGrid* owner, TDBLiteDesc* database = nullptr);
    ~TStackExtractThumbnailTh() override;

    // Queues a request at the front or the end: false when queued (the
    // item's thumbnail state becomes 1), true when refused (a full queue, a
    // thread that did not start; the item is left as it was).
    bool QueueItem(TScanItem* item, sItemCache& state, std::int32_t size, HWND wnd, bool atFront);

    // The thumbnail by the card's method: the cover of an audio file (12), a
    // camera file's embedded preview (6), the program's decoders (13), else
    // the desktop's cache (ExtractWinThumbnail). Posts WM_GridThumbnailReady,
    // and WM_GridThumbnailsDone when the queue is empty.
    void ExtractThumbnail(sThumbRequest& request);
    // Through the desktop's thumbnail cache, extracting into it when it has
    // nothing; counts one attempt.
    void ExtractWinThumbnail(sThumbRequest& request);

    void DisposeItem(void* item) override;

    TScanDrawGrid* Owner;

protected:
    void ProcessItem(void* item) override;
    void OnEnterRun() override;
    void OnExitRun() override;

private:
    void AudioThumbnail(TScanItem* item, sItemCache& state);
    void CameraThumbnail(TScanItem* item, sItemCache& state);
    void DecodedThumbnail(TScanItem* item, sItemCache& state);
    // The shell's way for a camera whose preview is not used: the desktop's
    // 512-pixel thumbnail into the program's cache.
    void ShellThumbnail(TScanItem* item, sItemCache& state);
    // State 4 with a Verbose entry: nothing gave a picture.
    void NoPicture(TScanItem* item, sItemCache& state, const QString& function);
    void Post(const sThumbRequest& request, bool ready);

    std::unique_ptr<TDesktopThumbnailCache> WinThumbCache;
    std::unique_ptr<TThumbnail2Image> Pictures;
};

class TStackExtractInfoTh : public TStackGridTh
{
public:
    static constexpr int kCapacity = 40;

    // owner and database as for the thumbnail thread.
    explicit TStackExtractInfoTh(TScanDrawGrid* owner, TDBLiteDesc* database = nullptr);
    ~TStackExtractInfoTh() override;

    // Queues at the front: false when queued (the item's
    // information-requested flag is set), true when refused.
    bool QueueItem(TScanItem* item, sItemCache& state, HWND wnd);

    void DisposeItem(void* item) override;

    TScanDrawGrid* Owner;
    // Null when FFmpeg is not loaded.
    std::unique_ptr<TAVcodec> Decoder;
    // The audio readers come with the audio pool.
    TAudioInfoData* AudioInfo = nullptr;

protected:
    void ProcessItem(void* item) override;
};

class TStackExtractSGExifTh : public TStackGridTh
{
public:
    static constexpr int kCapacity = 1;
    // The properties read by the card's media kind.
    static constexpr std::uint32_t kImageMask = 0x63001F08;
    static constexpr std::uint32_t kVideoMask = 0x00404100;
    static constexpr std::uint32_t kAudioMask = 0x080FC000;

    // database: the one the items' rows live in (may be null).
    explicit TStackExtractSGExifTh(TDBLiteDesc* database = nullptr);
    ~TStackExtractSGExifTh() override;

    // Queues at the front: false when queued, true when refused (one
    // request waits already). Marks nothing.
    bool QueueItem(TScanItem* item, sItemCache& state, HWND wnd);

    void DisposeItem(void* item) override;

protected:
    void ProcessItem(void* item) override;
};
