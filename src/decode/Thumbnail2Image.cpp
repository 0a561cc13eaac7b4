#include "decode/Thumbnail2Image.h"

#include <algorithm>
#include <exception>

#include <QFile>
#include <QImageReader>

#include "decode/AVcodec.h"
#include "media/MediaInfo.h"
#include "media/MetadataAudio.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "mediabase/FileFormat.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"

namespace {

const QString kUnit = QStringLiteral("Thumbnail2Image.cpp");

// Image files read whole into memory up to this size; larger ones go to the
// readers that read only what they need.
constexpr std::uint64_t kWholeFileLimit = 256ull * 1024 * 1024;
// A video whose first frames are all blank gives up after these.
constexpr int kMaxVideoFrames = 300;
constexpr int kMaxVideoPackets = 6000;

// Frees what a video decoding made, whatever way it ends.
struct sAVParts
{
    AVFormatContext* format = nullptr;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    ~sAVParts()
    {
        if (frame != nullptr)
            AV().av_frame_free(&frame);
        if (packet != nullptr)
            AV().av_packet_free(&packet);
        if (context != nullptr)
            AV().avcodec_free_context(&context);
        if (format != nullptr)
            AV().avformat_close_input(&format);
    }
};

void TurnUpright(TBitmapEx& picture, std::int32_t clockwise)
{
    if (clockwise % 360 == 0)
        return;
    picture.RotateFrom(picture, clockwise);
}

} // namespace

void FitBitmap(TBitmapEx& bitmap, std::int32_t size)
{
    if (size <= 0 || (bitmap.Width() <= size && bitmap.Height() <= size))
        return;
    const QImage image = bitmap.ToImage();
    if (image.isNull())
        return;
    bitmap.Assign(image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

TThumbnail2Image::TThumbnail2Image(const std::atomic<bool>* cancel, const sDecoderSettings& settings,
                                   const TIdCardsCodec* codecCards, const TIdCardsExt* cards)
    : cancel_(cancel)
    , settings_(settings)
    , codecCards_(codecCards)
    , cards_(cards)
{
}

TThumbnail2Image::~TThumbnail2Image() = default;

TAVcodec* TThumbnail2Image::Decoder()
{
    if (!decoderTried_) {
        decoderTried_ = true;
        try {
            decoder_ = std::make_unique<TAVcodec>(true, cancel_, nullptr);
            decoder_->Settings = settings_;
            decoder_->CodecCards = codecCards_;
        } catch (const ExceptionEx&) {
            // FFmpeg is not loaded: no video, and no image that only it reads.
        }
    }
    return decoder_.get();
}

bool TThumbnail2Image::ReadWhole(const QString& path, std::uint64_t limit)
{
    length_ = 0;
    sOpenedFile opened;
    const TFileHandle fd(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, &opened));
    if (!fd.IsOpen() || opened.size <= 0 || std::uint64_t(opened.size) > limit)
        return false;
    const std::size_t size = std::size_t(opened.size);
    if (bytes_.size() < size)
        bytes_.resize(size);
    if (!ReadAllAt(fd.Get(), bytes_.data(), size, 0))
        return false;
    length_ = size;
    return true;
}

int TThumbnail2Image::ImagePicture(const QString& path, std::int32_t size, TBitmapEx& picture)
{
    if (ReadWhole(path, kWholeFileLimit)) {
        const std::uint16_t format = FormatCodeOf(IdentifyFileFormat(bytes_.data(), length_, false));
        if ((format == ffJPEG || format == ffPNG || format == ffBMP || format == ffGIF)
            && LoadImageFromMemory(picture, bytes_.data(), length_, false, size) != 0) {
            if (format == ffJPEG) {
                // Upright as the camera held it: the EXIF block of the bytes in hand.
                TExif exif;
                exif.FileName = path;
                if (exif.AnalyseStep1(bytes_.data(), length_) == 0)
                    TurnUpright(picture, -OrientationToAngle(std::uint32_t(exif.GetOrientation()) & 0xFF, false));
            }
            FitBitmap(picture, size);
            return 0;
        }
    }
    if (Cancelled())
        return 1;
    {
        const TFileHandle fd(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
        QFile file;
        if (fd.IsOpen() && file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            QImageReader reader(&file);
            reader.setAutoTransform(true);
            const QSize full = reader.size();
            if (full.isValid() && size > 0 && (full.width() > size || full.height() > size))
                reader.setScaledSize(full.scaled(size, size, Qt::KeepAspectRatio));
            const QImage image = reader.read();
            if (!image.isNull()) {
                picture.Assign(image);
                FitBitmap(picture, size);
                return 0;
            }
        }
    }
    std::int32_t rotation = 0;
    if (FirstVideoFrame(path, size, true, picture, rotation) != 0)
        return 1;
    TurnUpright(picture, rotation);
    FitBitmap(picture, size);
    return 0;
}

int TThumbnail2Image::FirstVideoFrame(const QString& path, std::int32_t size, bool anyFrame, TBitmapEx& picture,
                                      std::int32_t& rotation)
{
    rotation = 0;
    TAVcodec* decoder = Decoder();
    if (decoder == nullptr || Cancelled())
        return 1;
    decoder->FilePath = path;
    decoder->LogDetails = QStringLiteral("[Filename=\"") + FileNameForLog(path) + QStringLiteral("\"]");
    decoder->Item = nullptr;
    sAVParts parts;
    if (decoder->OpenInput(&parts.format) != 0 || decoder->FindStreamInfo(parts.format) < 0)
        return 1;
    const AVCodec* codec = nullptr;
    const int index = AV().av_find_best_stream(parts.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || codec == nullptr)
        return 1;
    const AVStream* stream = parts.format->streams[index];
    rotation = decoder->GetStreamRotation(stream);
    decoder->Rotation = std::int16_t(rotation);
    decoder->TimeBase = stream->time_base;
    decoder->FrameRate = stream->avg_frame_rate;
    parts.context = AV().avcodec_alloc_context3(codec);
    parts.packet = AV().av_packet_alloc();
    parts.frame = AV().av_frame_alloc();
    if (parts.context == nullptr || parts.packet == nullptr || parts.frame == nullptr
        || AV().avcodec_parameters_to_context(parts.context, stream->codecpar) < 0
        || decoder->OpenCodec(parts.context, codec, nullptr) != 0)
        return 1;
    // Whole steps of the point scaler, then a smooth reduction to the size.
    const std::int32_t side = std::max(stream->codecpar->width, stream->codecpar->height);
    const float step = float(std::max(1, size > 0 ? side / size : 1));
    const sScaleRule rule{step, step, 0, 0, false};
    const int flags = anyFrame ? 0 : eFrameFlag::Hash | eFrameFlag::BlankTest;
    // One frame: true when it is the picture.
    const auto take = [&]() {
        VideoSubHash hash;
        sBmpBuffer bmp;
        const bool failed = decoder->AVFrame2BMP(parts.context, parts.frame, eFrameKind::Video, AV_PIX_FMT_BGR24, flags,
                                                 &rule, anyFrame ? nullptr : &hash, &bmp);
        const std::unique_ptr<std::uint8_t[]> data(bmp.Data);
        AV().av_frame_unref(parts.frame);
        return !failed && (anyFrame || hash.Blank == 0) && data != nullptr
               && picture.LoadBmpFromMemory(data.get(), std::uint64_t(bmp.Size)) != 0;
    };
    int frames = 0;
    for (int packets = 0; packets < kMaxVideoPackets && frames < kMaxVideoFrames; ++packets) {
        if (Cancelled())
            return 1;
        if (decoder->ReadFrame(parts.format, parts.packet) < 0)
            break;
        const bool ours = parts.packet->stream_index == index;
        const int decoded = ours ? decoder->Decode(parts.context, parts.frame, parts.packet, false) : -1;
        AV().av_packet_unref(parts.packet);
        if (decoded == 0) {
            ++frames;
            if (take()) {
                FitBitmap(picture, size);
                return 0;
            }
        }
    }
    // The frames the decoder still holds at the end of the file.
    if (AV().avcodec_send_packet(parts.context, nullptr) >= 0)
        while (frames < kMaxVideoFrames && !Cancelled() && AV().avcodec_receive_frame(parts.context, parts.frame) == 0) {
            ++frames;
            if (take()) {
                FitBitmap(picture, size);
                return 0;
            }
        }
    return 1;
}

int TThumbnail2Image::AudioCover(const QString& path, TBitmapEx& picture)
{
    TMetadataAudio tags;
    if (tags.OpenFile(path, cards_) != 0)
        return 1;
    TMediaInfo info;
    if (tags.GetMetadata(miPicture, info) != 0 || (info.FoundMask & miPicture) == 0 || info.Picture == nullptr)
        return 1;
    picture.Assign(info.Picture->ToImage());
    return picture.Width() > 0 ? 0 : 1;
}

int TThumbnail2Image::MakePicture(const QString& path, MediaKind kind, std::int32_t size, TBitmapEx& picture)
{
    if (Cancelled())
        return 1;
    try {
        switch (kind) {
        case MediaKind::Video: {
            std::int32_t rotation = 0;
            if (FirstVideoFrame(path, size, false, picture, rotation) != 0)
                return 1;
            TurnUpright(picture, rotation);
            FitBitmap(picture, size);
            return 0;
        }
        case MediaKind::Audio:
            if (AudioCover(path, picture) != 0)
                return 1;
            FitBitmap(picture, size);
            return 0;
        default:
            return ImagePicture(path, size, picture);
        }
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("MakePicture"), e, eLogLevel::Warning, FileNameForLog(path));
    }
    return 1;
}

sShellThumb TThumbnail2Image::ExtractFile(const TDesktopThumbnailCache& cache, const QString& path, MediaKind kind,
                                          std::int32_t size, QImage* picture)
{
    sShellThumb result;
    std::int64_t mtime = 0;
    const eDesktopThumb found = cache.Lookup(path, size, picture, &mtime);
    if (found != eDesktopThumb::LowQuality && found != eDesktopThumb::NotFound) {
        result.Result = found == eDesktopThumb::Cached   ? eShellThumb::Cached
                        : found == eDesktopThumb::Failed ? eShellThumb::Failed
                        : found == eDesktopThumb::NoFile ? eShellThumb::NoFile
                                                         : eShellThumb::Unnamed;
        return result;
    }
    result.LowQuality = found == eDesktopThumb::LowQuality;
    const std::int32_t side = TDesktopThumbnailCache::kBucketSides[TDesktopThumbnailCache::BucketFor(size)];
    TBitmapEx made;
    if (MakePicture(path, kind, side, made) != 0) {
        if (Cancelled()) {
            result.Result = eShellThumb::Cancelled;
            return result;
        }
        result.Error = cache.StoreFailure(path, mtime);
        result.Result = eShellThumb::Failed;
        return result;
    }
    if (Cancelled()) {
        result.Result = eShellThumb::Cancelled;
        return result;
    }
    const QImage image = made.ToImage();
    result.Error = cache.Store(path, mtime, image, size);
    result.Result = result.Error == 0 ? eShellThumb::Extracted : eShellThumb::NotStored;
    if (picture != nullptr)
        *picture = image;
    return result;
}

void TThumbnail2Image::Extract(const QString& path, std::unique_ptr<TBitmapEx>* bitmap, TMediaInfo* info,
                               const TIdCardsExt* cards)
{
    // Most files have no thumbnail: their entry is made only when it is written.
    const auto log = [&path](int line, int level, int code) {
        if (LogWants(level))
            LogAdd(kUnit, line, QStringLiteral("Extract"), QStringLiteral("TThumbnail2Image failed!"), level,
                   QStringLiteral("Filename=") + FileNameForLog(path), code);
    };
    try {
        const QByteArray uri = TDesktopThumbnailCache::FileUri(path);
        std::int64_t mtime = 0;
        if (uri.isEmpty() || !TDesktopThumbnailCache::FileMTime(path, mtime)) {
            log(__LINE__, eLogLevel::Warning, uri.isEmpty() ? ERROR_INVALID_NAME : ERROR_FILE_NOT_FOUND);
            return;
        }
        if (info != nullptr) {
            if (const std::unique_ptr<TPropertyItem> item = MakePropertyItem(path, cards))
                info->ReadShellProperties(*item, miImageSize | miBitDepth | miPhotoOrientation);
        }
        if (bitmap == nullptr)
            return;
        bitmap->reset();
        // x-large, xx-large, large, normal.
        const TDesktopThumbnailCache cache;
        QImage image;
        if (cache.ReadFirstOf(uri, mtime, {2, 3, 1, 0}, image) < 0) {
            log(__LINE__, eLogLevel::Verbose, ERROR_FILE_NOT_FOUND);
            return;
        }
        if (image.width() > kPictureSide || image.height() > kPictureSide)
            image = image.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
        auto made = std::make_unique<TBitmapEx>();
        made->LoadFromPixels(image.width(), image.height(), 32, image.constBits(), std::uint64_t(image.sizeInBytes()),
                             false);
        made->SetAlphaFormat(afDefined);
        if (made->Width() > 0)
            *bitmap = std::move(made);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("Extract"), e, eLogLevel::Warning,
               QStringLiteral("Filename=") + FileNameForLog(path));
    }
}

void TThumbnail2Image::ExtractItem(TScanItem* item, std::unique_ptr<TBitmapEx>* bitmap, TMediaInfo* info,
                                   const TIdCardsExt* cards)
{
    const sThumbnailWriters services = GetThumbnailWriters();
    QString path;
    try {
        if (services.AnalysisPath != nullptr)
            path = services.AnalysisPath(item, nullptr);
    } catch (const ExceptionEx& e) {
        // The copy of a portable device's file or an archive member failed.
        LogAdd(e);
        return;
    }
    Extract(path, bitmap, info, cards);
}
