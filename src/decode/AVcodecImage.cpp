// Still pictures of the decoder object: a picture's facts, and its first
// frame decoded for the image grid, the item's thumbnail or the viewer.

#include "decode/AVcodec.h"
#include "decode/AVcodecStream.h"

#include <algorithm>
#include <limits>

#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MetadataImage.h"
#include "mediabase/FileFormatCode.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

const QString kUnit = QStringLiteral("AVcodec");

constexpr int kTryAgain = -42;
// Both scales of the image rules divide a side down to 0, so that only the
// minimum size counts.
constexpr float kNoScale = std::numeric_limits<float>::max();
// Pictures of at least this size both ways reach the image hash at this
// size; the viewer's picture fits within this square, proportions kept.
constexpr std::int32_t kImageSide = 1008;
// The thumbnail's side is the screen's width in whole cells of this many pixels.
constexpr std::int32_t kThumbnailCell = 24;

// The packet and frame of one picture, released on every way out.
struct sImageParts
{
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    ~sImageParts()
    {
        if (Packet != nullptr) {
            AV().av_packet_unref(Packet);
            AV().av_packet_free(&Packet);
        }
        if (Frame != nullptr)
            AV().av_frame_free(&Frame);
    }
};

} // namespace

std::int32_t ImageThumbnailSide()
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetThumbnailScreenSize(width, height);
    return std::max(width, 0) / kThumbnailCell * kThumbnailCell;
}

std::int32_t TAVcodec::ProcessImage(TScanItem* item, bool thumbnail, bool hash, TMediaInfo* info,
                                    sBmpBuffer* picture)
{
    const sThumbnailWriters services = GetThumbnailWriters();
    const sDecoderSettings& settings = Settings;
    Rotation = 0;
    Orientation = 0;
    // A copy that fails throws before anything is opened.
    BeginFile(services, item);

    const auto fail = [&](int line, const QString& message, const QString& details) {
        LogAdd(kUnit, line, QStringLiteral("ProcessImage"), message, eLogLevel::Error, details, -1);
        return 3;
    };

    if (!IsAVcodecUsable())
        return fail(__LINE__, QStringLiteral("AVcodec: Dll error!"), QStringLiteral("Filename: ") + LogDetails);
    // A TIFF's rotation is its EXIF orientation's, in every mode.
    const std::uint16_t format = services.FormatCode != nullptr ? services.FormatCode(item) : 0;
    if (format == ffTIFF) {
        Rotation = std::int16_t(GetExifRotationAngle(FilePath));
        if (info != nullptr)
            info->RotationAngle = Rotation;
    }
    if (!IsPathForFFmpeg(FilePath, filePathBytes_))
        return fail(__LINE__, QStringLiteral("AVcodec: Couldn't open file! UTF8 buffer too small."), LogDetails);

    sOpenStream open;
    int r = FilePath.isEmpty() ? AVERROR(ENOENT) : OpenInput(&open.Format);
    if (r != 0) {
        AppendError(r);
        return fail(__LINE__, QStringLiteral("AVcodec: avformat_open_input failed: Couldn't open file!"), LogDetails);
    }
    r = FindStreamInfo(open.Format);
    if (r < 0) {
        AppendError(r);
        return fail(__LINE__,
                    QStringLiteral("AVcodec: avformat_find_stream_info failed: Couldn't find stream information!"),
                    LogDetails);
    }
    // Pictures are video streams to FFmpeg: the first one, in stream order.
    int index = -1;
    for (unsigned i = 0; i < open.Format->nb_streams && index < 0; ++i)
        if (open.Format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            index = int(i);
    if (index < 0)
        return fail(__LINE__, QStringLiteral("AVcodec: No video stream found!"), LogDetails);
    const AVStream* stream = open.Format->streams[index];
    const AVCodecID codecId = stream->codecpar->codec_id;
    CodecCard = CodecCards != nullptr ? &CodecCards->GetCard(codecId) : nullptr;
    const AVCodec* codec = AV().avcodec_find_decoder(codecId);
    if (codec == nullptr)
        return fail(__LINE__, QStringLiteral("AVcodec: Codec not found!"), LogDetails);
    open.Context = AV().avcodec_alloc_context3(codec);
    if (open.Context == nullptr)
        return fail(__LINE__, QStringLiteral("AVcodec: Failed!"), LogDetails);
    r = AV().avcodec_parameters_to_context(open.Context, stream->codecpar);
    if (r < 0) {
        AppendError(r);
        return fail(__LINE__, QStringLiteral("AVcodec: Failed!"), LogDetails);
    }

    const std::int32_t width = open.Context->width;
    const std::int32_t height = open.Context->height;
    if (width <= 0 || height <= 0)
        return fail(__LINE__, QStringLiteral("AVcodec: With or Height seems =0!"),
                    LogDetails + QStringLiteral("\r\nWidth=") + QString::number(width) + QStringLiteral(" Height=")
                        + QString::number(height));
    if (open.Context->pix_fmt == AV_PIX_FMT_NONE)
        return fail(__LINE__, QStringLiteral("AVcodec: Pixel format NONE!"), LogDetails);
    if (info != nullptr) {
        info->Width = std::uint32_t(width);
        info->Height = std::uint32_t(height);
        info->BitDepth = std::uint32_t(GetBitsPerPixel(codecId, open.Context->pix_fmt));
        info->Codec = codecId;
    }
    if (IsImageTooSmall(width, height, settings.ImageSizeMin)
        || IsImageTooLarge(width, height, settings.ImageResolutionMax)) {
        LogAdd(kUnit, __LINE__, QStringLiteral("ProcessImage"), QStringLiteral("AVcodec: Bad image dimension!"),
               eLogLevel::Verbose,
               LogDetails + u' ' + QString::number(width) + u'x' + QString::number(height), -1);
        return 3;
    }
    if (picture == nullptr && !thumbnail && !hash)
        return 0;

    // Frame threads would hold the first picture back.
    open.Context->thread_count = 1;
    if (OpenCodec(open.Context, codec, nullptr) < 0)
        return fail(__LINE__, QStringLiteral("AVcodec: failed!"), LogDetails);
    if (ProcessImageNext1(index, open.Format, open.Context, thumbnail, hash, info, picture) != 0)
        return fail(__LINE__, QStringLiteral("AVcodec: failed!"), LogDetails);
    return 0;
}

std::int32_t TAVcodec::ProcessImageNext1(std::int32_t streamIndex, AVFormatContext* formatContext,
                                         AVCodecContext* codecContext, bool thumbnail, bool hash, TMediaInfo* info,
                                         sBmpBuffer* picture)
{
    std::int32_t flags = 0;
    AVPixelFormat format = AV_PIX_FMT_BGR24;
    sScaleRule rule{kNoScale, kNoScale, kImageSide, kImageSide, false};
    if (picture != nullptr) {
        flags = 0;
        rule = sScaleRule{kNoScale, kNoScale, kImageSide, kImageSide, false, true};
    } else if (thumbnail) {
        flags = eFrameFlag::Thumbnail;
        const std::int32_t side = ImageThumbnailSide();
        rule = sScaleRule{kNoScale, kNoScale, side, side, true};
    } else {
        flags = hash ? eFrameFlag::Hash : 0;
        format = AV_PIX_FMT_GRAY8;
    }

    sImageParts parts;
    parts.Packet = AV().av_packet_alloc();
    parts.Frame = AV().av_frame_alloc();
    if (parts.Packet == nullptr || parts.Frame == nullptr)
        return -1;
    for (;;) {
        const int r = ReadFrame(formatContext, parts.Packet);
        if (r < 0) {
            AppendError(r);
            LogFailure(__LINE__, "ProcessImageNext1", QStringLiteral("AVcodec failed!"));
            return -1;
        }
        if (parts.Packet->stream_index == streamIndex)
            break;
        AV().av_packet_unref(parts.Packet);
    }
    // Only the first packet: a decoder that wants more before its first
    // picture (-42) has none to give.
    if (Decode(codecContext, parts.Frame, parts.Packet, false) < 0)
        return -1;
    if (codecContext->codec_id != AV_CODEC_ID_TIFF) {
        Orientation = GetFrameExifOrientation(parts.Frame->metadata);
        Rotation = std::int16_t(GetFrameOrientation(parts.Frame->metadata));
        if (info != nullptr)
            info->RotationAngle = Rotation;
    }
    return AVFrame2BMP(codecContext, parts.Frame, eFrameKind::Image, format, flags, &rule, nullptr, picture) ? -1 : 0;
}
