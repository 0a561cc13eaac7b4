// The files an item keeps in the program's cache folders: its analysis path
// and its thumbnail in the thumbnail cache.

#include <algorithm>
#include <memory>

#include "decode/AVcodec.h"
#include "lib/LibSpec.h"
#include "media/IdCards.h"
#include "mediabase/BitmapEx.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "scan/GroupPool.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

// The checkerboard behind the transparent parts of a thumbnail: 20-pixel
// cells of $F5F6C8 and $DDDDDD (blue, green, red).
constexpr std::uint32_t kCheckerLight = 0xF5F6C8;
constexpr std::uint32_t kCheckerDark = 0xDDDDDD;
constexpr std::int32_t kCheckerCell = 20;
constexpr std::int32_t kJpegQuality = 80;

QString ThumbnailRoot(const TScanContext* scan)
{
    if (scan != nullptr && !scan->Services.thumbnailFolder.isEmpty())
        return scan->Services.thumbnailFolder;
    return GetCacheDir(QStringLiteral("THUMB"));
}

int ItemThumbnailWriter(TScanItem* item, TBitmapEx* bitmap, std::int32_t rotation, std::int32_t maxWidth,
                        std::int32_t maxHeight)
{
    return item != nullptr ? MakeVrxCacheThumbnail(item, bitmap, rotation, maxWidth, maxHeight) : 1;
}

QString ItemLogText(TScanItem* item)
{
    return item != nullptr ? item->ToText(2) : QString();
}

QString ItemAnalysisPath(TScanItem* item, const std::atomic<bool>* stop)
{
    return CacheFile4Analysis(item, true, stop);
}

std::uint16_t ItemFormatCode(TScanItem* item)
{
    return item != nullptr && item->card != nullptr ? item->card->FF : 0;
}

} // namespace

QString TScanItem::GetThumbnailFolder(const QString& keyHex) const
{
    QString kind;
    switch (card != nullptr ? card->FT : MediaKind::None) {
    case MediaKind::Image:
        kind = QStringLiteral("/Image/");
        break;
    case MediaKind::Video:
        kind = QStringLiteral("/Video/");
        break;
    case MediaKind::Audio:
        kind = QStringLiteral("/Audio/");
        break;
    default:
        // No caller asks for other kinds; they share one folder.
        kind = QStringLiteral("/Other/");
        break;
    }
    // The two levels overlap in the key's second digit.
    return ThumbnailRoot(Scan()) + kind + keyHex.left(2) + u'/' + keyHex.mid(1, 16);
}

QString TScanItem::GetThumbnailPath() const
{
    return GetThumbnailFolder(GetKeyHex()) + QStringLiteral("/Thumbnail.jpg");
}

QString TScanItem::GetStripePath() const
{
    return GetThumbnailFolder(GetKeyHex()) + QStringLiteral("/Stripe");
}

bool TScanItem::HasCachedThumbnail() const
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(GetThumbnailPath(), data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool TScanItem::UsesThumbnailCache() const
{
    const TScanContext* scan = Scan();
    const sScanSettings defaults;
    const sScanSettings& settings = scan != nullptr ? scan->Services.settings : defaults;
    std::int32_t setting = 0;
    switch (card != nullptr ? card->FT : MediaKind::None) {
    case MediaKind::Image:
        setting = settings.ThumbCachePhoto;
        break;
    case MediaKind::Video:
        setting = settings.ThumbCacheVideo;
        break;
    case MediaKind::Audio:
        setting = settings.ThumbCacheAudio;
        break;
    default:
        return false;
    }
    if (setting == 3)
        return true;
    return setting == 2 && devicePool != nullptr && devicePool->removableOrRemote;
}

QString TScanItem::GetAnalysisPath()
{
    if (const sItemLink* link = Link())
        return link->targetPath;
    return CacheFile4Analysis(this, true, nullptr);
}

void TScanItem::RetrieveInfo(TAVcodec*, TAudioInfoData*, std::int32_t)
{
    // Files compared as files have no media facts; the media pools bring
    // the readers of theirs.
}

QString CacheFile4Analysis(TScanItem* item, bool, const std::atomic<bool>*)
{
    if (item == nullptr || item->WpdSource() || item->Archive())
        return QString();
    return item->GetItemPathFilename();
}

int MakeVrxCacheThumbnail(TScanItem* item, TBitmapEx* bitmap, std::int32_t rotation, std::int32_t maxWidth,
                          std::int32_t maxHeight)
{
    if (item == nullptr || bitmap == nullptr)
        return 1;
    const QString path = item->GetThumbnailPath();
    CreateFolderPath(path.left(path.lastIndexOf(u'/')), kFolderModeUser);
    const TBitmapEx* current = bitmap;
    std::unique_ptr<TBitmapEx> resized;
    const std::int32_t width = bitmap->Width();
    const std::int32_t height = bitmap->Height();
    if (maxWidth != 0 && maxHeight > 0 && (width > maxWidth || height > maxHeight)) {
        const double rw = double(width) / maxWidth;
        const double rh = double(height) / maxHeight;
        const std::int32_t w = rw > rh ? maxWidth : std::max(1, std::int32_t(width / rh));
        const std::int32_t h = rw > rh ? std::max(1, std::int32_t(height / rw)) : maxHeight;
        resized = std::make_unique<TBitmapEx>();
        StretchBitmap(*resized, *current, w, h, false);
        current = resized.get();
    }
    std::unique_ptr<TBitmapEx> turned;
    if (rotation != 0) {
        turned = std::make_unique<TBitmapEx>();
        turned->RotateFrom(*current, rotation);
        if (turned->Width() > 0)
            current = turned.get();
    }
    std::unique_ptr<TBitmapEx> checkered;
    if (item->card != nullptr && item->card->Transparent != 0 && current->bytesPerPixel == 4) {
        checkered = std::make_unique<TBitmapEx>();
        checkered->SetPixelFormat(pf32bit);
        checkered->SetAlphaFormat(afDefined);
        checkered->SetSize(current->Width(), current->Height());
        checkered->FillCheckerboard(kCheckerLight, kCheckerDark, kCheckerCell);
        AlphaBlendBitmap(*checkered, *current, -1, 0, 0, 0, -1, 0, 0, 0);
        current = checkered.get();
    }
    SaveBitmapAsJpeg(*current, path, kJpegQuality);
    return 0;
}

void InstallThumbnailWriters()
{
    sThumbnailWriters writers;
    writers.MakeThumbnail = ItemThumbnailWriter;
    writers.ItemLogText = ItemLogText;
    writers.AnalysisPath = ItemAnalysisPath;
    writers.FormatCode = ItemFormatCode;
    SetThumbnailWriters(writers);
}
