// Video frame sampling of the decoder object: the stream's facts, the one or
// two windows of the plan run target by target, the wide gaps between stored
// frames filled, and the thumbnail and stripe pictures made on the way.

#include "decode/AVcodec.h"
#include "decode/AVcodecStream.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#include "lib/LibGenFileSystem.h"
#include "lib/LibGenSystemFolders.h"
#include "media/IdCards.h"
#include "mediabase/CodecIds.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

const QString kUnit = QStringLiteral("AVcodec");

constexpr int kTryAgain = -42;
constexpr int kMaxTryAgain = 100;
// A seek that takes longer ends the video.
constexpr std::uint64_t kSeekTooLongMs = 20000;
// A stored frame is kept anyway this long after the last one.
constexpr std::int32_t kMaxKeepGapMs = 1500;
// Stripe pictures of a video with two windows lie this far apart.
constexpr std::int64_t kStripeSpacingMs = 10000;
// Times in units and ms are held within this, so that sums of two stay exact.
constexpr double kTimeLimit = 4611686018427387904.0; // 2^62

std::int64_t RoundTime(double value)
{
    if (std::isnan(value))
        return 0;
    return std::int64_t(std::round(std::clamp(value, -kTimeLimit, kTimeLimit)));
}

std::int64_t AddTimes(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

std::int64_t SubtractTimes(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return difference;
}

std::int32_t ToInt32(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}


} // namespace

std::int64_t TAVcodec::MsToUnits(std::int64_t ms) const
{
    if (TimeBase.num == 0)
        return 0;
    return RoundTime(double(ms) * TimeBase.den / (TimeBase.num * 1000.0));
}

std::int64_t TAVcodec::UnitsToMs(std::int64_t units) const
{
    if (TimeBase.den == 0)
        return 0;
    return RoundTime(double(units) * TimeBase.num * 1000.0 / TimeBase.den);
}

std::int32_t TAVcodec::ProcessVideo(TScanItem* item, TVideoStreamInfo& info, bool infoOnly, bool thumbnailOnly,
                                    std::int32_t analysisMode)
{
    const sThumbnailWriters services = GetThumbnailWriters();
    AnalysisMode = analysisMode;
    Rotation = 0;
    Orientation = 0;
    ThumbnailDone = false;
    BeginFile(services, item);
    if (!infoOnly && !thumbnailOnly)
        PrepareStripeFolder(services, item);
    const std::int32_t result = SampleVideo(services, info, infoOnly, thumbnailOnly);
    return IsTerminated() ? 1 : result;
}

void TAVcodec::PrepareStripeFolder(const sThumbnailWriters& services, TScanItem* item)
{
    StripeFrames.clear();
    if (services.StripePath == nullptr)
        return;
    const QString folder = services.StripePath(item);
    if (folder.isEmpty())
        return;
    const std::uint32_t attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (DeleteDirContent(folder, true, true))
            LogVideo(__LINE__, QStringLiteral("AVcodec: DeleteDirContent failed!"), eLogLevel::Error,
                     FileNameForLog(folder));
    } else if (ForceDirectoriesErr(folder) != 0) {
        LogVideo(__LINE__, QStringLiteral("AVcodec: ForceDirectoriesV2 failed!"), eLogLevel::Error,
                 FileNameForLog(folder));
    }
}

std::int32_t TAVcodec::SampleVideo(const sThumbnailWriters& services, TVideoStreamInfo& info, bool infoOnly,
                                   bool thumbnailOnly)
{
    if (!IsAVcodecUsable()) {
        LogVideo(__LINE__, QStringLiteral("AVcodec: Dll error!"), eLogLevel::Error, LogDetails);
        return 3;
    }
    // The path goes to FFmpeg as the file-name codec's bytes.
    if (!IsPathForFFmpeg(FilePath, filePathBytes_)) {
        LogVideo(__LINE__, QStringLiteral("AVcodec: Couldn't open file! UTF8 buffer too small."), eLogLevel::Error,
                 LogDetails);
        return 3;
    }
    sOpenStream open;
    int r = FilePath.isEmpty() ? AVERROR(ENOENT) : OpenInput(&open.Format);
    if (r != 0) {
        AppendError(r);
        LogVideo(__LINE__, QStringLiteral("AVcodec: Couldn't open file!"), eLogLevel::Error, LogDetails);
        return 3;
    }
    r = FindStreamInfo(open.Format);
    if (r < 0) {
        AppendError(r);
        LogVideo(__LINE__, QStringLiteral("AVcodec: Couldn't find stream information!"), eLogLevel::Error,
                 LogDetails);
        return 3;
    }

    int index = -1;
    bool audioSeen = false;
    for (unsigned i = 0; i < open.Format->nb_streams; ++i) {
        const AVCodecParameters* par = open.Format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && index < 0)
            index = int(i);
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && !audioSeen) {
            audioSeen = true;
            info.AudioChannels = par->ch_layout.nb_channels;
        }
    }
    if (index < 0) {
        LogVideo(__LINE__, QStringLiteral("AVcodec: No video stream found!"), eLogLevel::Warning, LogDetails);
        return 3;
    }
    AVStream* stream = open.Format->streams[index];
    const AVCodecID codecId = stream->codecpar->codec_id;
    CodecCard = CodecCards != nullptr ? &CodecCards->GetCard(codecId) : nullptr;
    const AVCodec* codec = AV().avcodec_find_decoder(codecId);
    if (codec == nullptr) {
        LogVideo(__LINE__, QStringLiteral("AVcodec: Codec not found!"), eLogLevel::Warning, LogDetails);
        return 3;
    }
    if (CodecCard != nullptr && CodecCard->Excluded != 0) {
        QString name;
        LogVideo(__LINE__, QStringLiteral("AVcodec: Codec rejected!"), eLogLevel::Warning,
                 LogDetails + QStringLiteral("\r\nCodecId:") + QString::number(int(codecId)) + QStringLiteral(" (")
                     + GetCodecIdName(name, codecId) + QLatin1Char(')'));
        return 3;
    }

    open.Context = AV().avcodec_alloc_context3(codec);
    if (open.Context == nullptr) {
        LogVideo(__LINE__, QStringLiteral("AVcodec: Failed!"), eLogLevel::Error, LogDetails);
        return 3;
    }
    r = AV().avcodec_parameters_to_context(open.Context, stream->codecpar);
    if (r < 0) {
        AppendError(r);
        LogVideo(__LINE__, QStringLiteral("AVcodec: Failed!"), eLogLevel::Error, LogDetails);
        return 3;
    }
    // Frame threads would hold frames back: one thread decodes in order.
    open.Context->thread_count = 1;
    if (OpenCodec(open.Context, codec, nullptr) < 0 || open.Context->pix_fmt == AV_PIX_FMT_NONE) {
        LogVideo(__LINE__, QStringLiteral("AVcodec: Failed!"), eLogLevel::Error, LogDetails);
        return 3;
    }

    TimeBase = stream->time_base;
    // A stream without a start time counts from 0.
    StartTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const AVRational average = stream->avg_frame_rate;
    const AVRational real = stream->r_frame_rate;
    FrameRate = average.num != 0 && average.den != 0 ? average
                : real.num != 0 || real.den != 0      ? real
                                                      : AVRational{0, 0};
    if (TimeBase.num <= 0 || TimeBase.den <= 0) {
        LogVideo(__LINE__, QStringLiteral("AVcodec: Failed! TimeBase undefined"), eLogLevel::Error, LogDetails);
        return 3;
    }
    if (FrameRate.num == 0 || FrameRate.den == 0) {
        LogVideo(__LINE__, QStringLiteral("AVcodec: Failed! FrameRate undefined"), eLogLevel::Error, LogDetails);
        return 3;
    }
    StreamDurationTB = GetStreamDurationTB(open.Format, index, open.Context);
    if (StreamDurationTB <= 0) { // AV_NOPTS_VALUE among them
        LogVideo(__LINE__, QStringLiteral("AVcodec: Failed! Video duration undefined."), eLogLevel::Error,
                 LogDetails + QStringLiteral(" Duration=") + QString::number(StreamDurationTB));
        return 3;
    }

    Rotation = std::int16_t(GetStreamRotation(stream));
    const bool quarterTurn = Rotation == 90 || Rotation == 270;
    info.FpsX1000 = std::int32_t(std::int64_t(FrameRate.num) * 1000 / FrameRate.den);
    info.Width = quarterTurn ? open.Context->height : open.Context->width;
    info.Height = quarterTurn ? open.Context->width : open.Context->height;
    info.Bitrate = std::int32_t(std::uint32_t(std::uint64_t(open.Context->bit_rate)));
    info.CodecId = codecId;
    const std::int32_t durationMs = ToInt32(UnitsToMs(StreamDurationTB));
    info.DurationMs = durationMs;
    info.Rotation = Rotation;
    if (infoOnly)
        return 0;

    sVideoSegmentPlan plan;
    PlanVideoSegments(plan, durationMs, Settings);
    Init(Item, durationMs);
    const bool fullRun = !thumbnailOnly;
    for (std::int32_t k = 0; k < 2; ++k) {
        const sVideoSegment& segment = plan.Segments[k];
        if (k == 1 && segment.LengthMs <= 0)
            break;
        sFrameRequest request;
        request.Start = AddTimes(StartTime, MsToUnits(segment.StartMs));
        request.End = AddTimes(StartTime, MsToUnits(std::int64_t(segment.StartMs) + segment.LengthMs));
        request.ThumbFrom =
            segment.StartMs != 0
                ? AddTimes(request.Start, std::int64_t(std::trunc(double(SubtractTimes(request.End, request.Start)) * 0.5)))
                : request.Start;
        request.Step = MsToUnits(Settings.SPKF);
        request.MaxKeepGapMs = kMaxKeepGapMs;
        request.SeekEachFrame = plan.LongVideo ? 1 : 0;
        request.StepFromFrame = plan.LongVideo ? 1 : 0;
        if (ProcessVideoNext1(open.Format, index, open.Context, plan, request, k, thumbnailOnly, fullRun) < 0)
            return 3;
        if (thumbnailOnly || IsTerminated())
            break;
        CompleteWindow(services, open.Format, index, open.Context, plan, request, k);
        if (IsTerminated())
            break;
    }
    return 0;
}

void TAVcodec::CompleteWindow(const sThumbnailWriters& services, AVFormatContext* formatContext,
                              std::int32_t streamIndex, AVCodecContext* codecContext, const sVideoSegmentPlan& plan,
                              const sFrameRequest& request, std::int32_t k)
{
    windowFrames_.clear();
    if (services.VideoFrames != nullptr)
        services.VideoFrames(Item, k, windowFrames_);
    const std::size_t n = windowFrames_.size();
    if (n == 0)
        return;
    std::int32_t mode = 0;
    std::int32_t near = 0;
    GetFrameIntervalMode(windowFrames_, mode, &near);
    const bool regular = mode >= 2500 && near >= 0.8 * double(n - 1);
    // -1 switches completion off; no step below 1 ms fills anything.
    if (Settings.SPRS <= 0)
        return;
    std::int32_t r = 0;
    if (!regular) {
        r = CompleteGaps(formatContext, streamIndex, codecContext, plan, k, 0);
    } else if (services.CountVideoFrameFlags != nullptr && services.CountVideoFrameFlags(Item, k) != 0) {
        r = CompleteGaps(formatContext, streamIndex, codecContext, plan, k, mode);
    } else {
        // Regular but not from key frames: the window once more, straight.
        sFrameRequest again = request;
        again.SeekEachFrame = 0;
        again.StepFromFrame = 0;
        again.Step = MsToUnits(Settings.SPKF);
        again.Completion = 1;
        again.MinHashDistance = 0;
        again.MaxKeepGapMs = kMaxKeepGapMs;
        r = ProcessVideoNext1(formatContext, streamIndex, codecContext, plan, again, k, false, false);
    }
    if (r < 0)
        LogVideo(__LINE__, QStringLiteral("CompleteGaps failed or partially failed!"), eLogLevel::Warning,
                 (services.ItemLogText != nullptr ? services.ItemLogText(Item) : LogDetails)
                     + QStringLiteral("\r\nVideo not rejected. SubHash from KeyFrame mode will be used"));
}

std::int32_t TAVcodec::CompleteGaps(AVFormatContext* formatContext, std::int32_t streamIndex,
                                    AVCodecContext* codecContext, const sVideoSegmentPlan& plan, std::int32_t k,
                                    std::int32_t mode)
{
    const std::int32_t step = Settings.SPRS;
    if (step <= 0 || codecContext == nullptr)
        return 0;
    // The walk runs over a copy: the runs insert into the item's map itself.
    gapFrames_.clear();
    const sThumbnailWriters services = GetThumbnailWriters();
    if (services.VideoFrames != nullptr)
        services.VideoFrames(Item, k, gapFrames_);
    sGapParams params;
    GetGapParams(params, codecContext->width, codecContext->height, codecContext->codec_id, AnalysisMode, mode);
    sFrameRequest request;
    request.Step = MsToUnits(step);
    request.Completion = 1;
    request.MaxKeepGapMs = kMaxKeepGapMs;
    if (gapFrames_.empty())
        return 0;
    const std::uint32_t first = gapFrames_.front().first;
    const std::uint32_t last = gapFrames_.back().first;
    const std::uint32_t margin = std::uint32_t((last - first) * std::uint32_t(params.EdgePercent)) / 100;
    const std::uint32_t lo = first + margin;
    const std::uint32_t hi = last - margin;
    const std::int64_t tail = MsToUnits(std::max(params.TailMarginMs, step));
    for (std::size_t i = 1; i < gapFrames_.size(); ++i) {
        if (IsTerminated())
            return 1;
        const std::uint32_t previous = gapFrames_[i - 1].first;
        const std::uint32_t current = gapFrames_[i].first;
        if ((lo <= previous && previous <= hi) || current - previous < std::uint32_t(params.MinGapMs))
            continue;
        request.FirstTargetMs = FirstGapTargetMs(previous);
        request.Start = std::max(StartTime, AddTimes(StartTime, MsToUnits(previous) - 2));
        request.End = AddTimes(StartTime, MsToUnits(current));
        const std::int64_t w = UnitsToMs(std::max(request.Start, SubtractTimes(request.End, tail)) - request.Start);
        const std::int64_t count = w / step;
        if (count <= 0)
            continue;
        request.FrameLimit = ToInt32(count + 1);
        const std::int32_t r =
            ProcessVideoNext1(formatContext, streamIndex, codecContext, plan, request, k, false, true);
        if (r < 0)
            return r;
    }
    return 0;
}

std::int32_t TAVcodec::SeekVideo(AVFormatContext* formatContext, std::int32_t streamIndex,
                                 AVCodecContext* codecContext, std::int64_t target)
{
    StartBlockingCall();
    const std::uint64_t before = TickCount();
    const int r = AV().avformat_seek_file(formatContext, streamIndex, target, target, target, 0);
    const std::uint64_t elapsed = TickCount() - before;
    if (r == -1)
        return 1; // nothing to land on
    if (r < 0) {
        AppendError(r);
        LogFailure(__LINE__, "ProcessVideoNext1", QStringLiteral("AVcodec failed!"));
        return -1;
    }
    if (elapsed > kSeekTooLongMs) {
        LogAdd(kUnit, __LINE__, QStringLiteral("ProcessVideoNext1"), QStringLiteral("AVcodec::av_seek_frame very long!"),
               eLogLevel::Warning,
               LogDetails + QStringLiteral(" Return=") + QString::number(r) + QLatin1Char(' ')
                   + QString::number(elapsed) + QStringLiteral("ms"),
               -1);
        return -1;
    }
    AV().avcodec_flush_buffers(codecContext);
    return 0;
}

std::int32_t TAVcodec::ProcessVideoNext1(AVFormatContext* formatContext, std::int32_t streamIndex,
                                         AVCodecContext* codecContext, const sVideoSegmentPlan& plan,
                                         const sFrameRequest& request, std::int32_t k, bool thumbnailOnly,
                                         bool fullRun)
{
    if (videoPacket_ == nullptr)
        videoPacket_ = AV().av_packet_alloc();
    if (videoFrame_ == nullptr)
        videoFrame_ = AV().av_frame_alloc();
    if (videoPacket_ == nullptr || videoFrame_ == nullptr || formatContext == nullptr || codecContext == nullptr
        || streamIndex < 0 || unsigned(streamIndex) >= formatContext->nb_streams || k < 0 || k > 1) {
        LogFailure(__LINE__, "ProcessVideoNext1", QStringLiteral("AVcodec failed!"));
        return -1;
    }
    const sThumbnailWriters services = GetThumbnailWriters();
    const sDecoderSettings& settings = Settings;
    const bool twoWindows = plan.Segments[1].LengthMs > 0;
    const std::int64_t stripeSpacing = twoWindows ? MsToUnits(kStripeSpacingMs) : 0;
    const std::int64_t streamEnd = AddTimes(StartTime, StreamDurationTB);
    if (streamEnd < request.Start)
        return 1; // the window lies past the end
    // A step that rounds to nothing still moves on.
    const std::int64_t step = std::max<std::int64_t>(request.Step, 1);
    const bool retry = CodecCard != nullptr && CodecCard->RealVideoMode != 0;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    GetThumbnailScreenSize(screenWidth, screenHeight);
    const sScaleRule thumbnailRule{FLT_MAX, FLT_MAX, screenWidth / 16 * 16, screenHeight / 16 * 16, true};

    std::int64_t target = request.Start;
    std::int64_t previousDts = std::numeric_limits<std::int64_t>::min();
    std::int64_t lastStoredTime = -1;
    std::uint32_t lastStoredHash = 0;
    std::int64_t lastStripeTime = 0;
    std::int32_t hashed = 0;
    std::int32_t tryAgain = 0;
    bool firstTargetPending = request.FirstTargetMs != -1;
    bool seek = true;
    for (;;) {
        if (seek) {
            const std::int32_t s = SeekVideo(formatContext, streamIndex, codecContext, target);
            if (s != 0)
                return s;
            seek = false;
        }
        if (ReadFrame(formatContext, videoPacket_) < 0)
            return 1; // the end of the input
        if (videoPacket_->stream_index != streamIndex) {
            AV().av_packet_unref(videoPacket_);
            continue;
        }
        const int d = Decode(codecContext, videoFrame_, videoPacket_, retry);
        AV().av_packet_unref(videoPacket_);
        if (d == AVERROR_EOF)
            return 0;
        if (d == kTryAgain) {
            if (++tryAgain > kMaxTryAgain) {
                LogFailure(__LINE__, "ProcessVideoNext1", QStringLiteral("AVcodec failed! infinite EAGAIN loop!"));
                return -1;
            }
            if (IsTerminated())
                return 0;
            continue;
        }
        if (d < 0)
            return -1;
        tryAgain = 0;

        const std::int64_t dts = videoFrame_->pkt_dts;
        // A frame without a decoding time has no place in the order.
        if (dts == AV_NOPTS_VALUE) {
            AV().av_frame_unref(videoFrame_);
            if (IsTerminated())
                return 0;
            continue;
        }
        if (dts < previousDts) {
            AV().av_frame_unref(videoFrame_);
            LogFailure(__LINE__, "ProcessVideoNext1", QStringLiteral("AVcodec failed! Next Frame < Current frame!"));
            return -1;
        }
        if (dts > streamEnd) {
            AV().av_frame_unref(videoFrame_);
            return 1;
        }
        if (dts < target && request.SeekEachFrame == 0) {
            previousDts = dts;
            AV().av_frame_unref(videoFrame_);
            if (IsTerminated())
                return 0;
            continue;
        }
        bool hashedNow = false;
        if (dts != previousDts) {
            const std::int64_t t = ToInt32(UnitsToMs(SubtractTimes(dts, StartTime)));
            VideoSubHash sub;
            if (!thumbnailOnly) {
                if (AVFrame2BMP(codecContext, videoFrame_, eFrameKind::Video, AV_PIX_FMT_BGR24, eFrameFlag::Hash,
                                nullptr, &sub, nullptr)) {
                    AV().av_frame_unref(videoFrame_);
                    return -1;
                }
                ++hashed;
                hashedNow = true;
                if (sub.Quality == 1
                    && (std::popcount(sub.Hash ^ lastStoredHash) > request.MinHashDistance
                        || t - lastStoredTime >= request.MaxKeepGapMs)) {
                    if (services.InsertVideoFrame != nullptr) {
                        const sVideoFrameEntry entry{sub.Hash,
                                                     std::uint8_t(videoFrame_->pict_type == AV_PICTURE_TYPE_I ? 1 : 0),
                                                     request.Completion};
                        services.InsertVideoFrame(Item, k, std::uint32_t(t), entry);
                    }
                    lastStoredHash = sub.Hash;
                    lastStoredTime = t;
                }
            }
            if (settings.ThumbMethodVideo == 2 && !ThumbnailDone && dts >= request.ThumbFrom) {
                if (!AVFrame2BMP(codecContext, videoFrame_, eFrameKind::Video, AV_PIX_FMT_BGR24,
                                 eFrameFlag::Thumbnail | eFrameFlag::BlankTest, &thumbnailRule, &sub, nullptr)
                    && sub.Blank == 0)
                    ThumbnailDone = true;
                if (thumbnailOnly && ThumbnailDone) {
                    AV().av_frame_unref(videoFrame_);
                    return 0;
                }
            }
            if (fullRun && sub.Quality == 1 && sub.Blank != 0 && settings.VideoStripeHeight > 0
                && SubtractTimes(dts, lastStripeTime) >= stripeSpacing
                && std::int64_t(StripeFrames.size()) < settings.VideoStripeNum
                && (!twoWindows || k != 0 || std::int64_t(StripeFrames.size()) < settings.VideoStripeNum / 2)
                && std::all_of(StripeFrames.begin(), StripeFrames.end(), [&](const auto& stripe) {
                       return std::popcount(sub.Hash ^ stripe.second) > settings.VideoStripeHamDist;
                   })) {
                const float scale = float(videoFrame_->height) / float(settings.VideoStripeHeight);
                const sScaleRule stripeRule{scale, scale, 0, 0, true};
                if (!AVFrame2BMP(codecContext, videoFrame_, eFrameKind::Video, AV_PIX_FMT_BGR24,
                                 eFrameFlag::Stripe | eFrameFlag::BlankTest, &stripeRule, &sub, nullptr)
                    && sub.Blank == 0) {
                    StripeFrames[std::uint32_t(std::uint64_t(dts))] = sub.Hash;
                    lastStripeTime = dts;
                }
            }
        }
        AV().av_frame_unref(videoFrame_);

        // The next target.
        if (firstTargetPending && hashedNow) {
            firstTargetPending = false;
            target = AddTimes(StartTime, MsToUnits(request.FirstTargetMs));
        } else if (request.StepFromFrame != 0 && dts >= target) {
            target = AddTimes(dts, step);
        } else {
            target = AddTimes(target, step);
        }
        if (target <= dts)
            target = AddTimes(dts, 1);
        previousDts = dts;
        if (request.FrameLimit > 0 && hashed >= request.FrameLimit)
            return 0;
        if (target > request.End)
            return 0;
        if (IsTerminated())
            return 0;
        if (request.SeekEachFrame != 0) {
            if (streamEnd < target)
                return 1;
            seek = true;
        }
    }
}
