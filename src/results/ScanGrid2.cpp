#include "results/ScanGrid2.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <limits>
#include <utility>

#include "dblite/DBLiteDesc.h"
#include "decode/AVcodec.h"
#include "decode/Thumbnail2Image.h"
#include "media/IdCards.h"
#include "media/MetadataAudio.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "mediabase/DecoderSettings.h"
#include "mediabase/FileFormatCode.h"
#include "platform/DesktopThumbnails.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/FileTypeIcons.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "results/CameraPreview.h"
#include "scan/Scan.h"
#include "scan/ScanContext.h"
#include "startup/Settings.h"

namespace {

const QString kUnit = QStringLiteral("ScanGrid2");
const QString kExtractionFailed = QStringLiteral("Thumbnail extraction failed!");

// The answers of the shell's thumbnail cache the log entries name.
constexpr int kFileNotFound = int(0x80030002u);
constexpr int kFailedExtraction = int(0x8004B200u);
// A failed attempt is tried again this much later.
constexpr std::uint64_t kRetryDelayMs = 200;
// The desktop's bucket the thread takes when the request leaves it the choice.
constexpr std::int32_t kDefaultShellSize = 256;
constexpr int kIconSide = 48;

CodecChoice ThumbMethod(const TScanItem* item)
{
    const ExtIdCard* card = item->Card();
    return card != nullptr ? card->CodecThumb : ccNone;
}

MediaKind KindOfCard(const TScanItem* item)
{
    const ExtIdCard* card = item->Card();
    return card != nullptr ? card->FT : MediaKind::None;
}

QString ItemLog(const TScanItem* item)
{
    return FileNameForLog(item->ToText(2));
}

} // namespace

// --- File-type icons -------------------------------------------------------------------

TFileIconCache::TFileIconCache(std::int32_t imageListSize, TIconSource source)
    : ImageListSize(imageListSize)
    , source_(source ? std::move(source) : TIconSource(FileTypeIcon))
{
}

TFileIconCache::~TFileIconCache() = default;

std::uint64_t TFileIconCache::KeyOf(const TScanItem* item)
{
    // The duplicate-folder search gives its folders the card of no type:
    // their attributes tell them.
    if ((item->Card() != nullptr && item->Card()->FF == ffFolder)
        || (item->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return 0xFFFFFFFFu;
    // The extension as written, from the name's last dot.
    const QString name = item->name.ToString();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return 0;
    const QStringView extension = QStringView(name).mid(dot, 8);
    std::uint64_t key = 0;
    for (qsizetype i = 1; i < extension.size(); ++i)
        key = (key << 8) | (extension[i].unicode() & 0xFF);
    return key;
}

const QPixmap* TFileIconCache::GetIcon(const TScanItem* item)
{
    if (item == nullptr)
        return nullptr;
    const std::uint64_t key = KeyOf(item);
    const auto found = Icons.find(key);
    if (found != Icons.end())
        return found->second.get();
    return CreateNewHandleIcon(item, key);
}

const QPixmap* TFileIconCache::CreateNewHandleIcon(const TScanItem* item, std::uint64_t key)
{
    // By the name alone: painting never reads, copies or extracts a file.
    const bool folder = key == 0xFFFFFFFFu;
    QPixmap icon = source_(item->name.ToString(), folder, kIconSide);
    if (icon.isNull()) {
        LogAdd(kUnit, __LINE__, QStringLiteral("CreateNewHandleIcon"), QStringLiteral("ICON ERROR"),
               eLogLevel::Verbose, QString(), GetLastError());
        return nullptr;
    }
    auto& slot = Icons[key];
    slot = std::make_unique<QPixmap>(std::move(icon));
    return slot.get();
}

// --- The threads' base -----------------------------------------------------------------

TStackGridTh::TStackGridTh(int capacity, TDBLiteDesc* database)
    : TStackTh(capacity)
    , database_(database)
{
}

void TStackGridTh::OnEnterRun()
{
    if (database_ != nullptr)
        database_->RegisterThread(0);
}

void TStackGridTh::OnExitRun()
{
    if (database_ != nullptr)
        database_->UnregisterThread(0);
}

bool TStackGridTh::PushRequest(void* request, bool atFront)
{
    if (Push(request, atFront, false) == kQueued)
        return false;
    DisposeItem(request);
    return true;
}

// --- The thumbnail thread --------------------------------------------------------------

TStackExtractThumbnailTh::TStackExtractThumbnailTh(TScanDrawGrid* owner, TDBLiteDesc* database)
    : TStackGridTh(kCapacity, database)
    , Owner(owner)
    , Pictures(std::make_unique<TThumbnail2Image>(TerminatedFlag(), GetDecoderSettings(), IdCardsCodec, IdCardsExt))
{
}

TStackExtractThumbnailTh::~TStackExtractThumbnailTh()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("~TStackExtractThumbnailTh"),
           QStringLiteral("Delete Thumbnail extraction thread"), eLogLevel::Info, QString(), -1);
}

bool TStackExtractThumbnailTh::QueueItem(TScanItem* item, sItemCache& state, std::int32_t size, HWND wnd,
                                         bool atFront)
{
    // Marked before the push: the thread may finish the item (and set its
    // next state) before Push returns.
    const std::uint8_t before = state.thumbState;
    state.thumbState = 1;
    if (PushRequest(new sThumbRequest{item, &state, size, wnd}, atFront)) {
        state.thumbState = before;
        return true;
    }
    return false;
}

void TStackExtractThumbnailTh::DisposeItem(void* item)
{
    delete static_cast<sThumbRequest*>(item);
}

void TStackExtractThumbnailTh::OnEnterRun()
{
    TStackGridTh::OnEnterRun();
    // The desktop's cache as the environment names it when the thread starts.
    WinThumbCache = std::make_unique<TDesktopThumbnailCache>();
}

void TStackExtractThumbnailTh::OnExitRun()
{
    WinThumbCache.reset();
    TStackGridTh::OnExitRun();
}

void TStackExtractThumbnailTh::ProcessItem(void* item)
{
    std::unique_ptr<sThumbRequest> request(static_cast<sThumbRequest*>(item));
    ExtractThumbnail(*request);
}

void TStackExtractThumbnailTh::Post(const sThumbRequest& request, bool ready)
{
    if (ready)
        PostMessage(request.Wnd, WM_GridThumbnailReady, reinterpret_cast<WPARAM>(request.Item), 0);
    if (QueueCount() == 0)
        PostMessage(request.Wnd, WM_GridThumbnailsDone, 0, 0);
}

void TStackExtractThumbnailTh::NoPicture(TScanItem* item, sItemCache& state, const QString& function)
{
    state.thumbState = 4;
    LogAdd(kUnit, __LINE__, function, QStringLiteral("No thumbnail for this file."), eLogLevel::Verbose,
           ItemLog(item), -1);
}

void TStackExtractThumbnailTh::ExtractThumbnail(sThumbRequest& request)
{
    TScanItem* item = request.Item;
    if (item == nullptr || request.State == nullptr)
        return;
    sItemCache& state = *request.State;
    const CodecChoice method = ThumbMethod(item);
    if (method != ccMetadata && method != ccRawPreview && method != ccFFmpeg) {
        ExtractWinThumbnail(request);
        return;
    }
    try {
        if (method == ccMetadata)
            AudioThumbnail(item, state);
        else if (method == ccRawPreview)
            CameraThumbnail(item, state);
        else
            DecodedThumbnail(item, state);
    } catch (const ExceptionEx& e) {
        state.thumbState = 4;
        LogAdd(kUnit, __LINE__, QStringLiteral("ExtractThumbnail"), kExtractionFailed, eLogLevel::Warning,
               ItemLog(item) + QStringLiteral("\r\n") + e.Message, e.Code);
    } catch (const std::exception& e) {
        state.thumbState = 4;
        LogAdd(kUnit, __LINE__, QStringLiteral("ExtractThumbnail"), kExtractionFailed, eLogLevel::Warning,
               ItemLog(item) + QStringLiteral("\r\n") + QString::fromLocal8Bit(e.what()), -1);
    }
    // Stopped while decoding: the grid is going, and the item was not judged.
    if (Terminated())
        return;
    Post(request, true);
}

void TStackExtractThumbnailTh::AudioThumbnail(TScanItem* item, sItemCache& state)
{
    const QString path = CacheFile4Analysis(item, true, TerminatedFlag());
    TMetadataAudio tags;
    TMediaInfo info;
    if (path.isEmpty() || tags.OpenFile(path, IdCardsExt) != 0 || tags.GetMetadata(miPicture, info) != 0) {
        // Unreadable tags give no picture now or later.
        if (!Terminated())
            NoPicture(item, state, QStringLiteral("ExtractThumbnail"));
        return;
    }
    if ((info.FoundMask & miPicture) != 0 && info.Picture != nullptr) {
        MakeVrxCacheThumbnail(item, info.Picture.get(), 0, kThumbnailSide, kThumbnailSide);
        state.thumbState = 3;
    } else {
        state.thumbState = 4;
    }
}

void TStackExtractThumbnailTh::CameraThumbnail(TScanItem* item, sItemCache& state)
{
    const QString path = CacheFile4Analysis(item, false, nullptr);
    TExif exif;
    std::unique_ptr<TBitmapEx> picture;
    if (path.isEmpty() || exif.Open(path) != 0 || exif.Analyse() != 0
        || CameraPreviewPicture(exif, kThumbnailSide, gSettings.ETDMM.Get(),
                                GetDecoderSettings().ImageResolutionMax, picture)
               != eCameraPreview::Made) {
        ShellThumbnail(item, state);
        return;
    }
    MakeVrxCacheThumbnail(item, picture.get(), 0, kThumbnailSide, kThumbnailSide);
    state.thumbState = 3;
}

void TStackExtractThumbnailTh::ShellThumbnail(TScanItem* item, sItemCache& state)
{
    const QString path = CacheFile4Analysis(item, true, TerminatedFlag());
    QImage image;
    const sShellThumb shell = path.isEmpty() || WinThumbCache == nullptr
                                  ? sShellThumb{eShellThumb::Unnamed, false, 0}
                                  : Pictures->ExtractFile(*WinThumbCache, path, KindOfCard(item), kThumbnailSide,
                                                          &image);
    if (shell.Result == eShellThumb::Cancelled || Terminated())
        return;
    if (image.isNull()
        || (shell.Result != eShellThumb::Cached && shell.Result != eShellThumb::Extracted
            && shell.Result != eShellThumb::NotStored)) {
        NoPicture(item, state, QStringLiteral("ExtractThumbnail"));
        return;
    }
    TBitmapEx bitmap;
    bitmap.Assign(image);
    MakeVrxCacheThumbnail(item, &bitmap, 0, kThumbnailSide, kThumbnailSide);
    state.thumbState = 3;
}

void TStackExtractThumbnailTh::DecodedThumbnail(TScanItem* item, sItemCache& state)
{
    const QString path = CacheFile4Analysis(item, true, TerminatedFlag());
    TBitmapEx picture;
    std::int32_t rotation = 0;
    int made = 1;
    if (!path.isEmpty()) {
        switch (KindOfCard(item)) {
        case MediaKind::Video:
            made = Pictures->FirstVideoFrame(path, kThumbnailSide, false, picture, rotation);
            break;
        case MediaKind::Image:
            made = Pictures->ImagePicture(path, kThumbnailSide, picture);
            break;
        default:
            break;
        }
    }
    if (made != 0) {
        if (!Terminated())
            NoPicture(item, state, QStringLiteral("ExtractThumbnail"));
        return;
    }
    MakeVrxCacheThumbnail(item, &picture, rotation, kThumbnailSide, kThumbnailSide);
    state.thumbState = 3;
}

void TStackExtractThumbnailTh::ExtractWinThumbnail(sThumbRequest& request)
{
    TScanItem* item = request.Item;
    sItemCache& state = *request.State;
    state.thumbAttempts = std::uint8_t(std::min(255, state.thumbAttempts + 1));
    const QString path = item->GetAnalysisPath();
    if (path.isEmpty()) {
        state.thumbState = 4;
        LogAdd(kUnit, __LINE__, QStringLiteral("ExtractWinThumbnail"), kExtractionFailed, eLogLevel::Verbose,
               QStringLiteral("Filename=") + FileNameForLog(item->GetItemPathFilename()), -1);
        Post(request, true);
        return;
    }
    const bool wantPicture = item->ThumbnailInBackground();
    try {
        QImage image;
        const std::int32_t size = request.Size > 0 ? request.Size : kDefaultShellSize;
        const sShellThumb shell = WinThumbCache != nullptr
                                      ? Pictures->ExtractFile(*WinThumbCache, path, KindOfCard(item), size,
                                                              wantPicture ? &image : nullptr)
                                      : sShellThumb{eShellThumb::Unnamed, false, ERROR_INVALID_HANDLE};
        // Told to stop while extracting: nothing more for this item.
        if (Terminated() || shell.Result == eShellThumb::Cancelled)
            return;
        switch (shell.Result) {
        case eShellThumb::Unnamed:
            state.thumbState = 4;
            LogAdd(kUnit, __LINE__, QStringLiteral("ExtractWinThumbnail"), kExtractionFailed, eLogLevel::Warning,
                   QStringLiteral("Filename=") + FileNameForLog(path), ERROR_INVALID_NAME);
            break;
        case eShellThumb::NoFile:
            state.retryTick = TickCount64() + kRetryDelayMs;
            state.thumbState = 0;
            LogAdd(kUnit, __LINE__, QStringLiteral("ExtractWinThumbnail"), kExtractionFailed, eLogLevel::Warning,
                   ItemLog(item), kFileNotFound);
            break;
        case eShellThumb::Failed:
            item->SetWinThumbnailFailed(1);
            state.thumbState = 4;
            LogAdd(kUnit, __LINE__, QStringLiteral("ExtractWinThumbnail"), kExtractionFailed, eLogLevel::Verbose,
                   ItemLog(item), kFailedExtraction);
            break;
        case eShellThumb::NotStored:
            // Made but not kept by the cache: tried again shortly.
            state.retryTick = TickCount64() + kRetryDelayMs;
            state.thumbState = 0;
            LogAdd(kUnit, __LINE__, QStringLiteral("ExtractWinThumbnail"), kExtractionFailed, eLogLevel::Verbose,
                   ItemLog(item) + QStringLiteral(". wts_cf=0"), shell.Error);
            break;
        case eShellThumb::Cached:
        case eShellThumb::Extracted:
            if (shell.LowQuality)
                LogAdd(kUnit, __LINE__, QStringLiteral("ExtractWinThumbnail"),
                       QStringLiteral("Thumbnail extraction LowQuality"), eLogLevel::Verbose, ItemLog(item), -1);
            if (wantPicture && !image.isNull()) {
                TBitmapEx bitmap;
                bitmap.Assign(image);
                MakeVrxCacheThumbnail(item, &bitmap, 0, kThumbnailSide, kThumbnailSide);
                state.thumbState = 3;
            } else {
                state.thumbState = 2;
            }
            break;
        case eShellThumb::Cancelled:
            break;
        }
    } catch (const ExceptionEx& e) {
        state.thumbState = 4;
        LogAdd(kUnit, __LINE__, QStringLiteral("ExtractWinThumbnail"), kExtractionFailed, eLogLevel::Warning,
               ItemLog(item) + QStringLiteral("\r\n") + e.Message, e.Code);
    } catch (const std::exception& e) {
        state.thumbState = 4;
        LogAdd(kUnit, __LINE__, QStringLiteral("ExtractWinThumbnail"), kExtractionFailed, eLogLevel::Warning,
               ItemLog(item) + QStringLiteral("\r\n") + QString::fromLocal8Bit(e.what()), GetLastError());
    }
    Post(request, true);
}

// --- The information thread ------------------------------------------------------------

TStackExtractInfoTh::TStackExtractInfoTh(TScanDrawGrid* owner, TDBLiteDesc* database)
    : TStackGridTh(kCapacity, database)
    , Owner(owner)
{
    try {
        Decoder = std::make_unique<TAVcodec>(true, TerminatedFlag(), nullptr);
        Decoder->Settings = GetDecoderSettings();
        Decoder->CodecCards = IdCardsCodec;
    } catch (const ExceptionEx&) {
        // FFmpeg is not loaded: the facts that need it stay unknown.
    }
}

TStackExtractInfoTh::~TStackExtractInfoTh()
{
    // The decoder's owner thread has ended by now.
    LogAdd(kUnit, __LINE__, QStringLiteral("~TStackExtractInfoTh"), QStringLiteral("Delete Info extraction thread"),
           eLogLevel::Info, QString(), -1);
}

bool TStackExtractInfoTh::QueueItem(TScanItem* item, sItemCache& state, HWND wnd)
{
    if (PushRequest(new sItemRequest{item, &state, wnd}, true))
        return true;
    // The flag only keeps the painting from asking again; the thread never reads it.
    state.gridFlags = std::uint16_t(state.gridFlags | 1u);
    return false;
}

void TStackExtractInfoTh::DisposeItem(void* item)
{
    delete static_cast<sItemRequest*>(item);
}

void TStackExtractInfoTh::ProcessItem(void* item)
{
    const std::unique_ptr<sItemRequest> request(static_cast<sItemRequest*>(item));
    try {
        request->Item->RetrieveInfo(Decoder.get(), AudioInfo, 0);
    } catch (...) {
        // The item's facts stay unknown.
    }
    if (QueueCount() == 0)
        PostMessage(request->Wnd, WM_GridInfoReady, 0, 0);
}

// --- The metadata thread ---------------------------------------------------------------

TStackExtractSGExifTh::TStackExtractSGExifTh(TDBLiteDesc* database)
    : TStackGridTh(kCapacity, database)
{
}

TStackExtractSGExifTh::~TStackExtractSGExifTh()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("~TStackExtractSGExifTh"), QStringLiteral("Delete Exif extraction thread"),
           eLogLevel::Info, QString(), -1);
}

bool TStackExtractSGExifTh::QueueItem(TScanItem* item, sItemCache& state, HWND wnd)
{
    return PushRequest(new sItemRequest{item, &state, wnd}, true);
}

void TStackExtractSGExifTh::DisposeItem(void* item)
{
    delete static_cast<sItemRequest*>(item);
}

void TStackExtractSGExifTh::ProcessItem(void* item)
{
    const std::unique_ptr<sItemRequest> request(static_cast<sItemRequest*>(item));
    TScanItem* scanItem = request->Item;
    sItemCache& state = *request->State;
    // The record is handed over whole, once: the main thread reads it while
    // painting the panel, so a record it may hold is never refilled.
    if (!state.mediaInfo) {
        auto record = std::make_unique<TCellMediaInfo>();
        std::uint32_t mask = 0;
        bool ownReaders = true;
        switch (KindOfCard(scanItem)) {
        case MediaKind::Image: {
            mask = kImageMask;
            const std::uint16_t format = scanItem->Card()->FF;
            ownReaders = format == ffPSD || format == ffRAW;
            break;
        }
        case MediaKind::Video:
            mask = kVideoMask;
            break;
        case MediaKind::Audio:
            mask = kAudioMask;
            break;
        default:
            break;
        }
        const QString path = mask != 0 ? CacheFile4Analysis(scanItem, true, TerminatedFlag()) : QString();
        if (!path.isEmpty()) {
            try {
                record->Info.RetreiveInfo(path, mask, ownReaders, IdCardsExt);
            } catch (...) {
                // What was read stays in the record.
            }
        }
        state.mediaInfo.reset(std::move(record));
    }
    if (scanItem->Facts().hasFacts == 0 && scanItem->PoolKind() != 0) {
        try {
            std::unique_ptr<TAVcodec> decoder;
            try {
                decoder = std::make_unique<TAVcodec>(true, TerminatedFlag(), nullptr);
                decoder->Settings = GetDecoderSettings();
                decoder->CodecCards = IdCardsCodec;
            } catch (const ExceptionEx&) {
            }
            scanItem->RetrieveInfo(decoder.get(), nullptr, 0);
        } catch (...) {
        }
    }
    PostMessage(request->Wnd, WM_GridExifReady, reinterpret_cast<WPARAM>(scanItem), 0);
}
