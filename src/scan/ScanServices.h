#pragma once

// Everything a search reads from outside the engine, handed in when the
// search is made: the cache database, the strings bank, the crash records,
// the file-type and codec cards, the settings it reads (a snapshot taken when it is
// made), the texts it shows or logs, the log, the clock, the device list, how archives and portable
// devices are reached, and the few choices of the main window that a running
// search follows. The main window, the command line and the headless driver
// each fill one; the engine names no program-wide object.
//
// Thread-safety: the record is copied into the search and never changes
// there; what its pointers reach must be safe from any thread (the database,
// the bank, the crash records and the cards are), and must outlive the
// search.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "mediabase/DecoderSettings.h"
#include "platform/WinMessages.h"
#include "scan/ScanSources.h"

class TCrashFiles;
class TDBLiteDesc;
class TDevice;
class TGroupPool;
class TIdCardsCodec;
class TIdCardsExt;
class TLogSink;
class TScanContext;
class TScanItem;
class TSettings;
class TStringsBank;
struct TCommandLineParams;
struct sScanShared;

using TDeviceList = std::vector<std::unique_ptr<TDevice>>;

// The settings a search reads, copied when it is made; the defaults are the
// program's own.
struct sScanSettings
{
    std::int32_t HashAlgo = 0; // 1 CRC-32, 2 CRC-64, 3 MurmurHash3, else xxHash
    std::int32_t STP = 1;      // priority of the comparison workers, 0 idle to 6 time-critical
    std::int32_t ImageFileSizeMax = 100000000;
    std::int32_t FileSizeThreshold_1 = 5000000;
    std::int32_t Coverage100_1 = 5;
    std::int32_t FileSizeThreshold_2 = 50000000;
    std::int32_t Coverage100_2 = 1;
    QString ListExtFileX = QStringLiteral("-");
    QString ListExtImage;
    QString ListExtVideo;
    QString ListExtAudio;
    // Which thumbnails go into the program's thumbnail cache, by media kind:
    // 3 always, 2 only for files on removable or remote devices, else never.
    std::int32_t ThumbCachePhoto = 2;
    std::int32_t ThumbCacheVideo = 2;
    std::int32_t ThumbCacheAudio = 2;
    // The developer switch VideoTutoForce holds the developer code: the
    // video comparison accepts a pair whose first frames agree.
    bool VideoTutoForce = false;
    // The image hashing: cameras ("make:model|") whose embedded pictures are
    // never used; JPEG and TIFF files may be hashed from their embedded
    // picture (camera RAW files by ET_Raw below); JPEG files through FFmpeg
    // instead of libjpeg-turbo; a file with the bytes of a cached one takes
    // its media data.
    QByteArray ETDMM = QByteArrayLiteral("Panasonic:DMC-FX12|");
    bool ET_Jpeg = true;
    bool ET_Tiff = true;
    bool JpegAlt = false;
    bool Crc2Recopy = true;
    // The pictures the image comparison admits: the smallest side (the
    // floor of 24 pixels applies as well) and the most pixels.
    std::int32_t ImageSizeMin = 8;
    std::int32_t ImageResolutionMax = 50000000;
    // Camera RAW files: facts through the program's EXIF reader and hashed
    // from their embedded picture (non-zero), else through the shell.
    std::int32_t ET_Raw = 1;
    // The decoders' settings as the decoders read them when the search is
    // made (the video pool plans its frame times with them).
    sDecoderSettings Decoder;
};

// The snapshot of a settings record; the decoders' settings are left as
// they stand (their record is the start-up's).
sScanSettings ScanSettingsFrom(const TSettings& settings);

// The media information reader of one identification thread (its decoder and
// audio reader): reads an admitted item's media facts at once. May throw; the
// item then counts as not added.
class TItemInfoReader
{
public:
    virtual ~TItemInfoReader() = default;
    virtual void RetrieveInfo(TScanItem& item) = 0;
};
// Makes a thread's reader; cancelled() tells that the thread is asked to end.
using TItemInfoReaderFactory = std::function<std::unique_ptr<TItemInfoReader>(std::function<bool()> cancelled)>;

// The engine's own reader: TScanItem::RetrieveInfo with an audio reader of
// the thread's own and its FFmpeg decoder (none when FFmpeg is not loaded).
TItemInfoReaderFactory ItemFactsReaderFactory();

// Makes the pool of a kind (0 identical files, 1 images, 2 videos, 3 audio);
// asFileX asks for an identical-files pool of that kind.
using TGroupPoolFactory =
    std::function<std::unique_ptr<TGroupPool>(TScanContext* scan, std::int32_t kind, bool asFileX)>;

struct sScanServices
{
    // Null: no cache, items keep no row.
    TDBLiteDesc* database = nullptr;
    // Null: the search interns its names in a bank of its own.
    TStringsBank* stringsBank = nullptr;
    // Null: no file is kept out, no crash is recorded.
    TCrashFiles* crashFiles = nullptr;
    // Null: no file has a card.
    const TIdCardsExt* cards = nullptr;
    // The codecs' catalogue the search's decoders read; null: no codec has a
    // card, so none is refused.
    const TIdCardsCodec* codecCards = nullptr;
    // Null: the sink installed for the whole program.
    TLogSink* log = nullptr;
    // The program's texts by id, in the user's language (the byte unit after
    // the volume in the log of a search's end); any thread. Empty: every
    // text is empty.
    std::function<QString(std::int32_t id)> text;
    // A monotonic millisecond clock; empty: the steady clock.
    std::function<std::uint64_t()> clock;
    sScanSettings settings;
    // The physical devices, one identification thread and one device pool
    // each; null: none, so nothing is identified.
    const TDeviceList* devices = nullptr;
    // Empty: the program's pools, with their device pools from the devices.
    TGroupPoolFactory poolFactory;
    // Read the media facts of admitted items during identification; empty:
    // each thread reads them with an FFmpeg decoder and an audio reader of
    // its own (ItemFactsReaderFactory).
    TItemInfoReaderFactory infoReaderFactory;
    // Makes the search's own portable devices, the first time the search
    // needs them; they go with the search (empty: none connected). Archives
    // (empty: no archive is opened).
    TWpdMaker wpd;
    TZipFactory zipFactory;
    // Whether the volume of a path compares names without case; empty: the
    // mount table as it is when the search is made.
    std::function<bool(const QString&)> caseFolding;
    // The main window's choices, mirrored where any thread may read them:
    // process files that crashed earlier searches, hide groups whose files
    // are all hidden or gone. Null: off.
    const std::atomic<bool>* processExcludedFiles = nullptr;
    const std::atomic<bool>* autoHideEmptyGroups = nullptr;
    // Keeps the system awake while files are identified (the force flag);
    // any thread. Empty: nothing.
    std::function<void(bool)> preventSystemSleep;
    // Has the desktop mount a network share that no mount shows, named by
    // its server and share ("smb://server/share/..."), so that the walk
    // reads it through its mount; called on an identification thread before
    // the first path of the share is read, once a share a search. May wait
    // for the network up to its own time limit, and gives up once stop is
    // set. ERROR_SUCCESS or the failure. Empty: a share that is not mounted
    // is left out as unreadable.
    std::function<int(const QString& server, const QString& share, const std::atomic<bool>* stop)> mountShare;
    // The program's cache folder, where portable-device files and archive
    // members are copied for analysis ("WPD", "ZIP"); empty: the working
    // folder's "Cache".
    QString cacheFolder;
    // The folder of the program's thumbnail cache; empty: "THUMB" in the
    // cache folder.
    QString thumbnailFolder;
    // Called on a worker thread as the decoding of a picture to hash starts
    // (the file already recorded as in process), with the file's path; for
    // the tests of the crash records. Empty: nothing.
    std::function<void(const QString&)> onImageDecode;
    // The same as the decoding of a video to hash starts.
    std::function<void(const QString&)> onVideoDecode;
    // The search's pairs never reported similar start from the program's
    // store; false: its list starts empty and the store is not opened when
    // the search is made.
    bool forceSimilarityStore = false;
    // Called on a worker thread as the decoding of a sound to fingerprint
    // starts (the file already recorded as in process), with the file's
    // path; for the tests of the crash records. Empty: nothing.
    std::function<void(const QString&)> onAudioDecode;
    // The options of a search started from the command line, which the
    // end-of-scan automation reads and marks as done (main thread only);
    // null: the search runs no automation. Must outlive the search.
    TCommandLineParams* commandLine = nullptr;
    // The main window, to which the automation posts its close; none: the
    // close reaches nobody.
    HWND mainWindow{};
    // What the search shares with the other searches of the program
    // (scan/ScanShared.h); the scans manager hands its own to the searches
    // it makes. Null: the search keeps its own.
    std::shared_ptr<sScanShared> shared;
};
