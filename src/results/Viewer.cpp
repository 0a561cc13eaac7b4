#include "results/Viewer.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include <QGuiApplication>
#include <QScreen>

#include "decode/AVcodec.h"
#include "decode/Thumbnail2Image.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MetadataAudio.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "mediabase/FileFormatCode.h"
#include "platform/DesktopThumbnails.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "results/CameraPreview.h"
#include "results/ViewerImageReader.h"
#include "scan/ScanItem.h"
#include "startup/Settings.h"

namespace {

const QString kUnit = QStringLiteral("Viewer");

// The smallest preview of a camera file worth showing full-screen.
constexpr std::int32_t kPreviewMinSide = 512;

void LogFailure(int line, TScanItem* item, const QString& description)
{
    LogAdd(kUnit, line, QStringLiteral("LoadImageW"), description, eLogLevel::Error,
           FileNameForLog(item->ToText(2)), -1, false);
}

QString SizeText(std::int64_t width, std::int64_t height)
{
    return QString::number(width) + u'x' + QString::number(height);
}

bool IsEmpty(const TBitmapEx& picture)
{
    return picture.Width() <= 0 || picture.Height() <= 0 || picture.bytesPerPixel == 0;
}

bool TooManyPixels(std::int64_t width, std::int64_t height)
{
    return width * height > std::int64_t(gSettings.ImageResolutionMax.load());
}

// The desktop's thumbnail of the file with its alpha channel ignored: its
// premultiplied colours are what it shows over black. Null without one.
std::unique_ptr<TBitmapEx> DesktopThumbnail(const QString& path)
{
    std::unique_ptr<TBitmapEx> thumbnail;
    TThumbnail2Image::Extract(path, &thumbnail, nullptr);
    if (thumbnail == nullptr || IsEmpty(*thumbnail))
        return nullptr;
    if (thumbnail->bytesPerPixel == 4) {
        for (std::int32_t y = 0; y < thumbnail->height; ++y) {
            std::uint8_t* row = thumbnail->ScanLine(y);
            for (std::int32_t x = 0; x < thumbnail->width; ++x)
                row[std::size_t(x) * 4 + 3] = 0xFF;
        }
    }
    thumbnail->SetAlphaFormat(afIgnored);
    return thumbnail;
}

} // namespace

QSize FitToScreen(std::int32_t width, std::int32_t height, std::int32_t screenWidth, std::int32_t screenHeight)
{
    if (screenWidth <= 0 || screenHeight <= 0 || (width <= screenWidth && height <= screenHeight))
        return {width, height};
    const float rw = float(width) / float(screenWidth);
    const float rh = float(height) / float(screenHeight);
    if (rw > rh)
        return {screenWidth, std::max(1, std::int32_t(float(height) / rw))};
    return {std::max(1, std::int32_t(float(width) / rh)), screenHeight};
}

TfViewer::TfViewer(QWidget* owner) : QDialog(owner)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size() * screen->devicePixelRatio();
        ScreenWidth = size.width();
        ScreenHeight = size.height();
    }
    try {
        // Used on this thread alone; no owner thread to stop it.
        Decoder = std::make_unique<TAVcodec>(true, nullptr, nullptr);
    } catch (const ExceptionEx&) {
        // FFmpeg's libraries are missing: the FFmpeg source says so when asked.
    }
}

TfViewer::~TfViewer()
{
    Cache.clear();
    CachePixels = 0;
    Decoder.reset();
}

TBitmapEx* TfViewer::LoadImageW(TScanItem* item)
{
    if (item == nullptr)
        return nullptr;
    std::unique_ptr<TBitmapEx> picture;
    try {
        std::uint8_t orientation = 1;
        picture = LoadSource(item, orientation);
        // An empty picture is no picture: the placeholder shows, and the
        // file is tried again next time.
        if (picture == nullptr || IsEmpty(*picture))
            return nullptr;
        picture = FitAndTurn(std::move(picture), orientation);
    } catch (const ExceptionEx& e) {
        LogFailure(__LINE__, item, e.Message);
        return nullptr;
    } catch (const std::exception& e) {
        LogFailure(__LINE__, item, QString::fromLocal8Bit(e.what()));
        return nullptr;
    }
    TBitmapEx* shown = picture.get();
    AddToCache(item, std::move(picture));
    return shown;
}

std::unique_ptr<TBitmapEx> TfViewer::LoadSource(TScanItem* item, std::uint8_t& orientation)
{
    orientation = 1;
    const ExtIdCard* card = item->card;
    if (card == nullptr)
        return nullptr;
    switch (card->FT) {
    case MediaKind::Audio:
        return AudioPicture(item);
    case MediaKind::Video:
        return VideoPicture(item);
    case MediaKind::Image:
        switch (card->CodecViewer) {
        case ccRawPreview:
            return CameraPicture(item);
        case ccImagingComponent:
            return PlatformPicture(item, orientation);
        case ccFFmpeg:
            return FFmpegPicture(item);
        default:
            return nullptr;
        }
    default:
        return nullptr;
    }
}

std::unique_ptr<TBitmapEx> TfViewer::AudioPicture(TScanItem* item)
{
    const QString path = CacheFile4Analysis(item, true, nullptr);
    TMediaInfo info;
    TMetadataAudio tags;
    if (tags.OpenFile(path) == 0 && tags.GetMetadata(miPicture, info) == 0 && (info.FoundMask & miPicture) != 0
        && info.Picture != nullptr && !IsEmpty(*info.Picture)) {
        if (TooManyPixels(info.Picture->Width(), info.Picture->Height())) {
            LogFailure(__LINE__, item,
                       QStringLiteral("Cover too large! ") + SizeText(info.Picture->Width(), info.Picture->Height()));
            return nullptr;
        }
        return std::move(info.Picture);
    }
    return DesktopThumbnail(path);
}

std::unique_ptr<TBitmapEx> TfViewer::VideoPicture(TScanItem* item)
{
    // The grid's thumbnail frame: made once, then read from the program's cache.
    if (!item->HasCachedThumbnail() && Decoder != nullptr) {
        TVideoStreamInfo info{};
        Decoder->ProcessVideo(item, info, false, true, 0);
    }
    if (!item->HasCachedThumbnail())
        return nullptr;
    int error = 0;
    const QByteArray bytes = ReadFileStart(item->GetThumbnailPath(), kDesktopThumbMaxBytes, error);
    auto picture = std::make_unique<TBitmapEx>();
    if (error != 0 || LoadJpegFromMemory(*picture, bytes.constData(), std::uint64_t(bytes.size()), false) == 0)
        return nullptr;
    return picture;
}

std::unique_ptr<TBitmapEx> TfViewer::FFmpegPicture(TScanItem* item)
{
    if (Decoder == nullptr) {
        LogFailure(__LINE__, item, QStringLiteral("Missing avCodec!"));
        return nullptr;
    }
    sBmpBuffer buffer;
    buffer.OwnsData = true;
    // Freed however the decoding ends.
    struct sFree
    {
        sBmpBuffer& buffer;
        ~sFree()
        {
            if (buffer.OwnsData && buffer.Data != nullptr)
                delete[] buffer.Data;
            buffer.Data = nullptr;
        }
    } const release{buffer};
    TMediaInfo info;
    Decoder->ProcessImage(item, false, false, &info, &buffer);
    auto picture = std::make_unique<TBitmapEx>();
    if (buffer.Data == nullptr || buffer.Size <= 0
        || picture->LoadBmpFromMemory(buffer.Data, std::uint64_t(buffer.Size)) != ffBMP) {
        LogFailure(__LINE__, item, QStringLiteral("LoadFromBmp failed!"));
        return nullptr;
    }
    return picture;
}

std::unique_ptr<TBitmapEx> TfViewer::PlatformPicture(TScanItem* item, std::uint8_t& orientation)
{
    const QString path = CacheFile4Analysis(item, true, nullptr);
    const TMediaInfo info(TMediaInfo::InitFromFile, path, miPhotoOrientation, false);
    orientation = AngleToOrientation(info.RotationAngle);
    // With Resize on, the reader gives the picture at the size it is shown at.
    std::function<QSize(QSize)> sizeFor;
    if (gSettings.Resize.load() != 0) {
        sizeFor = [this](QSize stored) {
            return FitToScreen(stored.width(), stored.height(), ScreenWidth, ScreenHeight);
        };
    }
    auto picture = std::make_unique<TBitmapEx>();
    QString error;
    if (!ReadPictureFile(path, gSettings.ImageResolutionMax.load(), sizeFor, *picture, error)) {
        LogFailure(__LINE__, item, error);
        return nullptr;
    }
    return picture;
}

std::unique_ptr<TBitmapEx> TfViewer::CameraPicture(TScanItem* item)
{
    const QString path = CacheFile4Analysis(item, true, nullptr);
    if (gSettings.ET_Raw.load() != 0) {
        TExif exif;
        if (exif.Open(path) == 0 && exif.Analyse() == 0) {
            std::unique_ptr<TBitmapEx> picture;
            switch (CameraPreviewPicture(exif, kPreviewMinSide, gSettings.ETDMM.Get(),
                                         gSettings.ImageResolutionMax.load(), picture)) {
            case eCameraPreview::Made:
                return picture;
            case eCameraPreview::TooLarge:
                LogFailure(__LINE__, item, QStringLiteral("Preview too large!"));
                return nullptr;
            case eCameraPreview::None:
                break;
            }
        }
    }
    return DesktopThumbnail(path);
}

std::unique_ptr<TBitmapEx> TfViewer::FitAndTurn(std::unique_ptr<TBitmapEx> picture, std::uint8_t orientation) const
{
    if (gSettings.Resize.load() != 0) {
        const QSize size = FitToScreen(picture->Width(), picture->Height(), ScreenWidth, ScreenHeight);
        if (size.width() != picture->Width() || size.height() != picture->Height()) {
            auto fitted = std::make_unique<TBitmapEx>();
            StretchBitmap(*fitted, *picture, size.width(), size.height(), true);
            picture = std::move(fitted);
        }
    }
    if (orientation != 6 && orientation != 8 && orientation != 3)
        return picture;
    picture->UpdateScanlineCache();
    auto turned = std::make_unique<TBitmapEx>();
    if (orientation == 6)
        turned->Rotate90From(*picture);
    else if (orientation == 8)
        turned->Rotate270From(*picture);
    else
        turned->Rotate180From(*picture);
    return turned;
}

void TfViewer::AddToCache(TScanItem* item, std::unique_ptr<TBitmapEx> picture)
{
    if (item == nullptr || picture == nullptr)
        return;
    TrimCache();
    const std::int64_t pixels = std::int64_t(picture->Width()) * picture->Height();
    auto [at, added] = Cache.try_emplace(item, nullptr);
    if (!added)
        CachePixels -= std::int64_t(at->second->Width()) * at->second->Height();
    at->second = std::move(picture);
    CachePixels += pixels;
}

void TfViewer::TrimCache()
{
    const std::uint32_t maxFiles = gSettings.CacheNumFilesMax.load();
    while (!Cache.empty() && Cache.size() >= maxFiles)
        RemoveFirst();
    const std::int64_t limit = gSettings.CacheBytesMax.load() / 3;
    while (!Cache.empty() && CachePixels >= limit)
        RemoveFirst();
}

void TfViewer::RemoveFirst()
{
    const auto first = Cache.begin();
    CachePixels -= std::int64_t(first->second->Width()) * first->second->Height();
    Cache.erase(first);
}
