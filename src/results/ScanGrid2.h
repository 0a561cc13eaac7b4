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
#include "results/ScanGrid.h"
#include "scan/ScanItem.h"

class TAVcodec;
class TDBLiteDesc;
class TDesktopThumbnailCache;
class TScanDrawGrid;
class TThumbnail2Image;

// The picture a grid holds for an item (its display state owns it), ready to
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
    // The key of an item: 0xFFFFFFFF for a folder; else the low bytes of the
    // first seven characters after the dot of its extension, the first in
    // the most significant place (".jpg" 0x6A7067, none 0); case counts.
    static std::uint64_t KeyOf(const TScanItem* item);

    // The system image list the icons come from: 2, the 48-pixel icons.
    std::int32_t ImageListSize;
    std::map<std::uint64_t, std::unique_ptr<QPixmap>> Icons;

private:
    const QPixmap* CreateNewHandleIcon(const TScanItem* item, std::uint64_t key);

    TIconSource source_;
};

// A thumbnail request: the item, the thumbnail side wanted from the
// desktop's cache (-1: the thread chooses), the grid's window.
struct sThumbRequest
{
    TScanItem* Item = nullptr;
    std::int32_t Size = -1;
    HWND Wnd{};
};

// An information or metadata request.
struct sItemRequest
{
    TScanItem* Item = nullptr;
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

    // owner: the grid, whose search's cache database the thread registers
    // with (may be null).
    explicit TStackExtractThumbnailTh(TScanDrawGrid* owner);
    ~TStackExtractThumbnailTh() override;

    // Queues a request at the front or the end: false when queued (the
    // item's thumbnail state becomes 1), true when refused (a full queue, a
    // thread that did not start; the item is left as it was).
    bool QueueItem(TScanItem* item, std::int32_t size, HWND wnd, bool atFront);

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
    void AudioThumbnail(TScanItem* item);
    void CameraThumbnail(TScanItem* item);
    void DecodedThumbnail(TScanItem* item);
    // The shell's way for a camera whose preview is not used: the desktop's
    // 512-pixel thumbnail into the program's cache.
    void ShellThumbnail(TScanItem* item);
    // State 4 with a Verbose entry: nothing gave a picture.
    void NoPicture(TScanItem* item, const QString& function);
    void Post(const sThumbRequest& request, bool ready);

    std::unique_ptr<TDesktopThumbnailCache> WinThumbCache;
    std::unique_ptr<TThumbnail2Image> Pictures;
};

class TStackExtractInfoTh : public TStackGridTh
{
public:
    static constexpr int kCapacity = 40;

    explicit TStackExtractInfoTh(TScanDrawGrid* owner);
    ~TStackExtractInfoTh() override;

    // Queues at the front: false when queued (the item's
    // information-requested flag is set), true when refused.
    bool QueueItem(TScanItem* item, HWND wnd);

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
    bool QueueItem(TScanItem* item, HWND wnd);

    void DisposeItem(void* item) override;

protected:
    void ProcessItem(void* item) override;
};

// --- File jobs ---------------------------------------------------------------------------

class IResultsMainWindow;
class TGroupItems;
class TSelectedItems;

// What a file job is asked to do; the starting action fills it and keeps it.
// The job copies what it needs at once, so the record and the lists it
// points to may change or go as soon as the job has been made.
struct sJobParams
{
    // The items to act on, in selection order (may be null); ItemArray's
    // follow them.
    const TSelectedItems* Items = nullptr;
    const std::vector<TScanItem*>* ItemArray = nullptr;
    // The folders whose empty subfolders go (DeleteEmptyDir).
    const QStringList* SourceDirs = nullptr;
    // The subfolder of each group for copying or moving into subfolders.
    const std::map<const TGroupItems*, QString>* SubDirs = nullptr;
    QString DestDir;
    bool ToRecycleBin = false;
    bool AlsoSystemDirs = false;
    bool KeepTree = false;
    eLinkKind LinkKind = eLinkKind::SymbolicLink;
};

// The facts the search recorded of the item's file, as the checked actions
// on users' files compare them.
sExpectedFacts RecordedFacts(const TScanItem* item);

// One item as the job saw it on the main thread when it was made. The job's
// thread reads these copies only; of the item itself it writes nothing but
// the file state and error code of its display state (relaxed atomics the
// grid reads while painting).
struct sJobEntry
{
    TScanItem* Item = nullptr;
    QString Path;
    sExpectedFacts Facts;
    // Where a copy or move goes; for a group without its subfolder line,
    // empty with TargetError set.
    QString Target;
    int TargetError = 0;
    QString LogText;
    std::uint64_t Size = 0;
    std::uint8_t FileState = 0;
    bool Device = false;  // a portable-device file
    bool Archive = false; // an archive member
    bool Folder = false;
    // The folder a folder deletion takes (an archive member's: its
    // archive's), and the group's present files it is weighed against.
    QString Dir;
    int GroupFiles = -1;
    // The group's kept file: the first visible item of the group.
    TScanItem* Master = nullptr;
    QString MasterPath;
    sExpectedFacts MasterFacts;
    // Of a group of identical files: the file that stays, which the file
    // must still equal byte for byte before it goes (empty: no check).
    QString KeptPath;
    std::int64_t KeptSize = -1;
};

// A file job on a thread of its own, attached to its grid until its
// completion has run on the main thread; or run in place (the command
// line's automation) with no panel, completion or message.
class TJobTh : public TThread
{
public:
    // Starts the job on its own thread: the panel shown, the job attached.
    // False (nothing started) while the grid has a job.
    static bool Start(TScanDrawGrid* grid, std::int32_t kind, const sJobParams& params);
    // Runs the job on the calling thread, attached to the grid meanwhile
    // (the grid may be null); what it reached.
    static sJobResult RunInPlace(TScanDrawGrid* grid, std::int32_t kind, const sJobParams& params);

    // Copies the parameters and takes the snapshot of the items (main
    // thread); the grid's options and files are read now (may be null).
    void SetJob(std::int32_t kind, const sJobParams& params, TScanDrawGrid* grid);
    // Runs the job's step (exceptions are logged), then counts the job's
    // files it left with a fault into Result.
    void RunJob();
    // The grid goes while its job runs (main thread): the job is cancelled,
    // waited for until its last file is done, its item changes are applied
    // now, and its completion will find no grid.
    void Detach();
    // The full paths of the job's items, each followed by "\r\n".
    QString GetItemsText() const;
    // Where an item goes (Move, Copy), in the POSIX form; empty for other kinds.
    QString GetTargetDir(const TScanItem* item, const TGroupItems* group, int& error) const;
    QString GetTargetPath(const TScanItem* item, const TGroupItems* group, int& error) const;

    std::int32_t Kind = 0;
    std::atomic<bool> Cancelled{false};
    TScanDrawGrid* Grid = nullptr;
    sJobResult Result;
    std::vector<sJobEntry> Entries;
    QStringList SourceDirs;
    std::map<const TGroupItems*, QString> SubDirs;
    bool HasSubDirs = false;
    QString DestDir;
    bool ToRecycleBin = false;
    bool AlsoSystemDirs = false;
    bool KeepTree = false;
    eLinkKind LinkKind = eLinkKind::SymbolicLink;
    bool IgnoreReadOnly = false;
    // Handed to the completion: symbolic links made (entry index, target)
    // and items found gone after folder deletions.
    std::vector<std::pair<std::size_t, QString>> LinkTargets;
    std::vector<TScanItem*> GoneItems;
    // Folder deletions: the present files of each group of the job's items,
    // and the grid's present files looked at again once the folders went.
    std::vector<QStringList> GroupFiles;
    std::vector<std::pair<TScanItem*, QString>> Watched;
    // Reports files done (and bytes for copies) to the progress window;
    // called on the job's thread. May be empty.
    std::function<void(int done, std::uint64_t bytes)> OnProgress;
    // Called on the job's thread before each file (index in Entries); tests
    // hold the job there.
    static std::function<void(std::size_t index)> BeforeEachFile;

protected:
    explicit TJobTh(bool createSuspended) : TThread(createSuspended) {}
    friend class TThread;
    void Execute() override;

private:
    void SyncJobDone();
    // Set once the job's work has ended, before its completion is handed to
    // the main thread.
    std::mutex workLock_;
    std::condition_variable workEnded_;
    bool workDone_ = false;
    // A Begin entry's dump: "Num items:" + N + details, an empty line, the
    // heading and the items text.
    QString ItemsDump(const QString& details, const QString& heading) const;
    // The link targets and gone items into the items (main thread).
    void ApplyItemChanges();
    void Log(int line, const QString& function, const QString& description, int level, const QString& dump,
             int code) const;
    // File state 1 with the error, and a Warning entry (the item's log text
    // and the suffix) unless log is false.
    void Fail(sJobEntry& entry, const QString& function, const QString& description, int error,
              const QString& suffix = QString(), bool log = true) const;
    // The file state, without error.
    void Done(sJobEntry& entry, std::uint8_t state) const;
    void Progress(std::uint64_t bytes);
    // The entries in fault once the work is done, less those found gone
    // (the completion marks them deleted).
    std::int32_t CountFaults() const;
    // Folder deletions: the snapshot of the groups and of the grid's files.
    void SnapshotFolders(TScanDrawGrid* grid);
    // Whether deleting the entry's folder would take every present file of
    // its group, given the folders the job deletes (taken).
    bool TakesWholeGroup(const sJobEntry& entry, const QStringList& taken) const;
    // The kept files of the identical-files groups (main thread).
    void SnapshotKeptFiles(const TScanDrawGrid* grid);
    // False, with the entry marked and the reason logged, when the file no
    // longer equals its group's kept file (or cannot be compared).
    bool SameAsKept(sJobEntry& entry, const QString& function);
    void DeleteFiles();
    void DeleteDirItem();
    void DeleteEmptyDir();
    void Move();
    void Copy();
    void ReplaceByLinks();
    bool Skipped(const sJobEntry& entry) const;
    // Whether the file is read-only now; error set when it cannot be looked at.
    bool IsReadOnly(const sJobEntry& entry, int& error) const;
    // The copy control of a step: the job's cancel flag, the bytes added up.
    sCopyControl CopyControl(std::uint64_t& bytes);
    // Whether the job goes on with the entry (not cancelled).
    bool Proceed(std::size_t index);
    // The progress window of a job on its own thread (main thread only).
    void ShowProgress(TScanDrawGrid* grid);
    int done_ = 0;
    QPointer<QProgressDialog> progress_;
};
