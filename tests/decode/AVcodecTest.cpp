// The decoder object over the system's FFmpeg: Decode with fake decoders,
// stream facts, frames turned into BMP pictures, and media the ffmpeg command
// makes (and the test damages) at run time.

#include "decode/AVcodec.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <future>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/AVDecodeSteps.h"
#include "common/AVTestLib.h"
#include "common/FfmpegMedia.h"
#include "common/LogCapture.h"
#include "common/MediaFolder.h"
#include "common/TestUtil.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"
#include "platform/DynLibrary.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/SystemPath.h"

namespace {

// The system's FFmpeg, loaded for each test (the loader's tests unload it).
void EnsureLoaded()
{
    ASSERT_TRUE(testutil::EnsureAVLoaded());
}

using testutil::AVExtra;

// Media made once per test process by the ffmpeg command; empty when it is missing.
class TMedia
{
public:
    static TMedia& Get()
    {
        static TMedia media;
        return media;
    }
    // name: "clip.mp4", "clip.mkv", "photo.jpg", "photo.png", "rotated.mp4"
    QString Path(const QString& name) { return folder_.Path(name); }

private:
    static QString Make(const QString& name, const QString& path)
    {
        QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i")};
        if (name == QLatin1String("clip.mp4"))
            args << QStringLiteral("testsrc=size=320x240:rate=25") << QStringLiteral("-t") << QStringLiteral("2")
                 << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-g")
                 << QStringLiteral("25") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
        else if (name == QLatin1String("clip.mkv"))
            args << QStringLiteral("testsrc2=size=176x144:rate=10") << QStringLiteral("-t") << QStringLiteral("2")
                 << QStringLiteral("-c:v") << QStringLiteral("mpeg4");
        else if (name == QLatin1String("rotated.mp4")) // the muxer turns a copied stream by its tag
            args = QStringList{QStringLiteral("-i"), Get().Path(QStringLiteral("clip.mp4")), QStringLiteral("-c"),
                               QStringLiteral("copy"), QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90")};
        else
            args << QStringLiteral("testsrc=size=400x300") << QStringLiteral("-frames:v") << QStringLiteral("1");
        return testutil::RunFfmpeg(args << path);
    }

    testutil::TMediaFolder folder_{&TMedia::Make};
};

// A context and a frame of the given size and format, the frame's bytes
// filled by fill(x, y, plane) (0 to 255).
struct sTestFrame
{
    AVCodecContext* Context = nullptr;
    AVFrame* Frame = nullptr;
    ~sTestFrame()
    {
        AV().av_frame_free(&Frame);
        AV().avcodec_free_context(&Context);
    }
};

template <typename Fill>
void MakeFrame(sTestFrame& t, int width, int height, AVPixelFormat format, AVCodecID codec, Fill fill)
{
    t.Context = AV().avcodec_alloc_context3(nullptr);
    ASSERT_NE(t.Context, nullptr);
    t.Context->width = width;
    t.Context->height = height;
    t.Context->pix_fmt = format;
    t.Context->codec_id = codec;
    t.Frame = AV().av_frame_alloc();
    ASSERT_NE(t.Frame, nullptr);
    t.Frame->width = width;
    t.Frame->height = height;
    t.Frame->format = format;
    ASSERT_EQ(AV().av_frame_get_buffer(t.Frame, 0), 0);
    const int planes = format == AV_PIX_FMT_YUV420P ? 3 : 1;
    for (int p = 0; p < planes; ++p) {
        const int w = p == 0 ? width : (width + 1) / 2;
        const int h = p == 0 ? height : (height + 1) / 2;
        const int bytes = format == AV_PIX_FMT_BGR24 ? 3 : 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * bytes; ++x)
                t.Frame->data[p][y * t.Frame->linesize[p] + x] = std::uint8_t(p == 0 ? fill(x / bytes, y) : 128);
    }
}

std::int32_t Le32(const std::uint8_t* p)
{
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                        | std::uint32_t(p[3]) << 24);
}

class AVcodecTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureLoaded();
        saved = AV();
    }
    void TearDown() override
    {
        AV() = saved;
        SetThumbnailWriters(sThumbnailWriters());
    }

    sAVFunctions saved;
    testutil::TLogCapture log;
};

TEST_F(AVcodecTest, RefusesToExistWithoutTheLibraries)
{
    FreeRessources();
    try {
        TAVcodec decoder(true, nullptr, nullptr);
        ADD_FAILURE() << "constructed without libraries";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.SourceFile, QStringLiteral("AVcodec"));
        EXPECT_EQ(e.Function, QStringLiteral("TAVcodec"));
        EXPECT_EQ(e.Message, QStringLiteral("AVcodec: Error with Dlls!"));
        EXPECT_EQ(e.Level, eLogLevel::Error);
        EXPECT_TRUE(e.Details.isEmpty());
        EXPECT_EQ(e.Code, -1);
    }
    EnsureLoaded();
    saved = AV(); // the reloaded libraries' entries
    TAVcodec decoder(true, nullptr, nullptr);
}

// Fakes of the decoder's send and receive, counting calls.
int gSends = 0;
int gReceiveAnswer = 0;
int gSendAnswer = 0;
int FakeSend(AVCodecContext*, const AVPacket*)
{
    ++gSends;
    return gSendAnswer;
}
int FakeReceive(AVCodecContext*, AVFrame*)
{
    return gReceiveAnswer;
}

TEST_F(AVcodecTest, DecodeAnswersOfTheDecoder)
{
    AV().avcodec_send_packet = &FakeSend;
    AV().avcodec_receive_frame = &FakeReceive;
    TAVcodec decoder(true, nullptr, nullptr);
    struct sCase
    {
        int Send;
        int Receive;
        bool Retry;
        int Result;
        int Sends;
        const char* Logged; // or nullptr
        bool Appended;
    };
    const sCase cases[] = {
        {0, AVERROR(EAGAIN), true, AVERROR_BUG, 101, "AVcodec failed! infinite EAGAIN loop!", false},
        {0, -42, true, AVERROR_BUG, 101, "AVcodec failed! infinite EAGAIN loop!", false},
        {0, AVERROR(EAGAIN), false, -42, 1, nullptr, false},
        {0, 0, false, 0, 1, nullptr, false},
        {0, AVERROR_EOF, true, AVERROR_EOF, 1, nullptr, false},
        {0, AVERROR_INVALIDDATA, true, AVERROR_INVALIDDATA, 1, "AVcodec failed!", true},
        {AVERROR_INVALIDDATA, 0, true, AVERROR_INVALIDDATA, 1, "AVcodec failed!", true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Receive);
        decoder.LogDetails = QStringLiteral("item");
        gSends = 0;
        gSendAnswer = c.Send;
        gReceiveAnswer = c.Receive;
        const size_t before = log.DescriptionsOf(QStringLiteral("AVcodec")).size();
        EXPECT_EQ(decoder.Decode(nullptr, nullptr, nullptr, c.Retry), c.Result);
        EXPECT_EQ(gSends, c.Sends);
        const auto entries = log.EntriesOf(QStringLiteral("AVcodec"));
        ASSERT_EQ(entries.size(), before + (c.Logged != nullptr ? 1 : 0));
        if (c.Logged != nullptr) {
            EXPECT_EQ(entries.back().first.description, QLatin1String(c.Logged));
            EXPECT_EQ(entries.back().first.function, QStringLiteral("Decode"));
            EXPECT_EQ(entries.back().first.level, QStringLiteral("Error"));
        }
        const QString appended = QStringLiteral("item\r\rAvCodecError=") + QString::number(AVERROR_INVALIDDATA);
        EXPECT_EQ(decoder.LogDetails, c.Appended ? appended : QStringLiteral("item"));
    }
}

bool gLockHeld = false;
int FakeOpen(AVCodecContext*, const AVCodec*, AVDictionary**)
{
    gLockHeld = !std::async(std::launch::async, [] {
                     const bool got = CodecOpenLock().try_lock();
                     if (got)
                         CodecOpenLock().unlock();
                     return got;
                 }).get();
    return 7;
}

TEST_F(AVcodecTest, CodecsOpenUnderTheSharedLockWhenAsked)
{
    AV().avcodec_open2 = &FakeOpen;
    for (bool serialize : {true, false}) {
        TAVcodec decoder(serialize, nullptr, nullptr);
        gLockHeld = !serialize;
        EXPECT_EQ(decoder.OpenCodec(nullptr, nullptr, nullptr), 7);
        EXPECT_EQ(gLockHeld, serialize);
    }
}

TEST_F(AVcodecTest, StreamDurationFromWhatIsKnown)
{
    using NewStream = AVStream* (*)(AVFormatContext*, const AVCodec*);
    const auto newStream = AVExtra<NewStream>(AVLibFormat, "avformat_new_stream");
    ASSERT_NE(newStream, nullptr);
    TAVcodec decoder(true, nullptr, nullptr);
    decoder.TimeBase = {1, 90000};
    decoder.FrameRate = {25, 1};
    struct sCase
    {
        const char* Name;
        std::int64_t StreamDuration;
        std::int64_t Frames;
        AVMediaType Type;
        std::int64_t ContainerDuration; // microseconds
        std::int64_t Result;
    };
    const sCase cases[] = {
        {"own", 12345, 50, AVMEDIA_TYPE_VIDEO, 10000000, 12345},
        {"frames", AV_NOPTS_VALUE, 50, AVMEDIA_TYPE_VIDEO, 10000000, 180000},
        {"container", AV_NOPTS_VALUE, 0, AVMEDIA_TYPE_VIDEO, 10000000, 900000},
        {"audio frames", AV_NOPTS_VALUE, 50, AVMEDIA_TYPE_AUDIO, 10000000, 900000},
        {"nothing", AV_NOPTS_VALUE, 0, AVMEDIA_TYPE_VIDEO, 0, AV_NOPTS_VALUE},
        {"unknown container", AV_NOPTS_VALUE, 0, AVMEDIA_TYPE_VIDEO, AV_NOPTS_VALUE, AV_NOPTS_VALUE},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AVFormatContext* format = AV().avformat_alloc_context();
        ASSERT_NE(format, nullptr);
        AVStream* stream = newStream(format, nullptr);
        ASSERT_NE(stream, nullptr);
        stream->duration = c.StreamDuration;
        stream->nb_frames = c.Frames;
        stream->codecpar->codec_type = c.Type;
        format->duration = c.ContainerDuration;
        EXPECT_EQ(decoder.GetStreamDurationTB(format, 0, nullptr), c.Result);
        EXPECT_EQ(decoder.GetStreamDurationTB(format, 1, nullptr), AV_NOPTS_VALUE);
        AV().avformat_free_context(format);
    }
    // A frame rate of 0/0 (an audio path after no video) never divides.
    decoder.FrameRate = {0, 0};
    EXPECT_EQ(decoder.GetStreamDurationTB(nullptr, 0, nullptr), AV_NOPTS_VALUE);
}

TEST_F(AVcodecTest, StreamDurationByDecodingTheEnd)
{
    const QString clip = TMedia::Get().Path(QStringLiteral("clip.mp4"));
    if (clip.isEmpty())
        GTEST_SKIP() << "no ffmpeg command";
    for (bool stop : {false, true}) {
        std::atomic<bool> terminated{false};
        TAVcodec decoder(true, &terminated, nullptr);
        decoder.FilePath = clip;
        AVFormatContext* format = nullptr;
        ASSERT_EQ(decoder.OpenInput(&format), 0);
        ASSERT_GE(decoder.FindStreamInfo(format), 0);
        const AVCodec* codec = nullptr;
        const int index = AV().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        ASSERT_GE(index, 0);
        AVStream* stream = format->streams[index];
        decoder.TimeBase = stream->time_base;
        AVCodecContext* context = AV().avcodec_alloc_context3(codec);
        ASSERT_GE(AV().avcodec_parameters_to_context(context, stream->codecpar), 0);
        ASSERT_EQ(decoder.OpenCodec(context, codec, nullptr), 0);
        // Nothing known: the end of the file tells.
        stream->duration = AV_NOPTS_VALUE;
        stream->nb_frames = 0;
        format->duration = 0;
        terminated = stop;
        const std::int64_t d = decoder.GetStreamDurationTB(format, index, context);
        if (stop) {
            EXPECT_EQ(d, AV_NOPTS_VALUE);
        } else {
            const double seconds = double(d) * stream->time_base.num / stream->time_base.den;
            // The last decoding time stamp lags the end by the reordering delay.
            EXPECT_NEAR(seconds, 2.0, 0.1) << d;
        }
        AV().avcodec_free_context(&context);
        AV().avformat_close_input(&format);
    }
}

TEST_F(AVcodecTest, StreamRotationFromTagOrMatrix)
{
    using NewStream = AVStream* (*)(AVFormatContext*, const AVCodec*);
    using AddSide = int (*)(AVStream*, AVPacketSideDataType, std::uint8_t*, size_t);
    using SetRotation = void (*)(std::int32_t*, double);
    using Malloc = void* (*)(size_t);
    const auto newStream = AVExtra<NewStream>(AVLibFormat, "avformat_new_stream");
    const auto addSide = AVExtra<AddSide>(AVLibFormat, "av_stream_add_side_data");
    const auto setRotation = AVExtra<SetRotation>(AVLibUtil, "av_display_rotation_set");
    const auto avMalloc = AVExtra<Malloc>(AVLibUtil, "av_malloc");
    ASSERT_TRUE(newStream && addSide && setRotation && avMalloc);
    TAVcodec decoder(true, nullptr, nullptr);
    struct sCase
    {
        const char* Tag;   // or nullptr
        double Matrix;     // counter-clockwise degrees, NAN for none
        std::int32_t Result;
    };
    const sCase cases[] = {
        {"90", NAN, 90},     {"-90", NAN, 270},   {"0", 90, 270},    {nullptr, NAN, 0},  {"359.5", NAN, 0},
        {"180", -90, 180},   {"90x", NAN, 0},     {"90x", 90, 270},  {"", 90, 270},      {"720", NAN, 0},
        {"inf", NAN, 0},     {"1e300", NAN, 0},   {nullptr, -90, 90},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Tag ? c.Tag : "no tag");
        SCOPED_TRACE(c.Matrix);
        AVFormatContext* format = AV().avformat_alloc_context();
        AVStream* stream = newStream(format, nullptr);
        ASSERT_NE(stream, nullptr);
        if (c.Tag != nullptr)
            AV().av_dict_set(&stream->metadata, "rotate", c.Tag, 0);
        if (!std::isnan(c.Matrix)) {
            auto* matrix = static_cast<std::int32_t*>(avMalloc(9 * sizeof(std::int32_t)));
            setRotation(matrix, -c.Matrix); // it takes clockwise degrees
            ASSERT_EQ(addSide(stream, AV_PKT_DATA_DISPLAYMATRIX, reinterpret_cast<std::uint8_t*>(matrix),
                              9 * sizeof(std::int32_t)),
                      0);
        }
        EXPECT_EQ(decoder.GetStreamRotation(stream), c.Result);
        AV().avformat_free_context(format);
    }

    // A file whose stream the muxer turned: FFmpeg reads its matrix as 90
    // degrees counter-clockwise.
    const QString rotated = TMedia::Get().Path(QStringLiteral("rotated.mp4"));
    if (rotated.isEmpty())
        return;
    decoder.FilePath = rotated;
    AVFormatContext* format = nullptr;
    ASSERT_EQ(decoder.OpenInput(&format), 0);
    ASSERT_GE(decoder.FindStreamInfo(format), 0);
    EXPECT_EQ(decoder.GetStreamRotation(format->streams[0]), 270);
    AV().avformat_close_input(&format);
}

TEST_F(AVcodecTest, FrameOrientationFromExif)
{
    TAVcodec decoder(true, nullptr, nullptr);
    const std::tuple<const char*, std::int32_t, int> cases[] = {
        {"8", 90, 8},   {"6", 270, 6},         {"3", 180, 3}, {"1", 0, 1},  {"264", 90, 8},
        {"5", 0, 5},    {"7", 0, 7},           {"-250", 270, 6}, {"6 (rotate)", 270, 6},
        {"abc", 0, 0},  {"", 0, 0},
    };
    for (const auto& [value, angle, orientation] : cases) {
        AVDictionary* metadata = nullptr;
        AV().av_dict_set(&metadata, "Orientation", value, 0);
        EXPECT_EQ(decoder.GetFrameOrientation(metadata), angle) << value;
        EXPECT_EQ(decoder.GetFrameExifOrientation(metadata), orientation) << value;
        AV().av_dict_free(&metadata);
    }
    EXPECT_EQ(decoder.GetFrameOrientation(nullptr), 0);
    EXPECT_EQ(decoder.GetFrameExifOrientation(nullptr), 0);
}

TEST_F(AVcodecTest, BitsPerPixel)
{
    // The binding rows, pinned to FFmpeg's own numbering by name.
    const std::tuple<int, const char*, int> rows[] = {
        {0, "yuv420p", 12},     {1, "yuyv422", 16},       {2, "rgb24", 24},        {3, "bgr24", 24},
        {6, "yuv410p", 9},      {8, "gray", 8},           {9, "monow", 1},         {10, "monob", 1},
        {11, "pal8", 8},        {18, "bgr4", 4},          {19, "bgr4_byte", 8},    {28, "bgra", 32},
        {30, "gray16le", 16},   {35, "rgb48le", 48},      {175, "gbrpf32be", 96},  {178, "gbrapf32le", 128},
        {179, "drm_prime", 0},  {44, "vaapi", 0},
    };
    for (const auto& [format, name, bits] : rows) {
        EXPECT_STREQ(AV().av_get_pix_fmt_name(AVPixelFormat(format)), name);
        EXPECT_EQ(GetBitsPerPixel(AV_CODEC_ID_H264, format), bits) << name;
    }
    EXPECT_EQ(GetBitsPerPixel(AV_CODEC_ID_MJPEG, -1), 24);
    EXPECT_EQ(GetBitsPerPixel(AV_CODEC_ID_MJPEG, AV_PIX_FMT_GRAY8), 24);
    EXPECT_EQ(GetBitsPerPixel(AV_CODEC_ID_H264, -1), 0);
    EXPECT_EQ(GetBitsPerPixel(AV_CODEC_ID_H264, 223), 0);
    EXPECT_EQ(GetBitsPerPixel(AV_CODEC_ID_H264, 222), 0);
}

TEST_F(AVcodecTest, FrameToBmpUnderTheSizeRule)
{
    TAVcodec decoder(true, nullptr, nullptr);
    struct sCase
    {
        int Width, Height;
        sScaleRule Rule;
        int OutWidth, OutHeight;
    };
    const sCase cases[] = {
        {4000, 3000, {FLT_MAX, FLT_MAX, 1008, 1008, false}, 1008, 1008},
        {800, 600, {FLT_MAX, FLT_MAX, 1008, 1008, false}, 800, 600},
        {4000, 3000, {FLT_MAX, FLT_MAX, 1920, 1920, true}, 2560, 1920},
        {640, 480, {2.0f, 4.0f, 0, 0, false}, 320, 120},
        {640, 480, {2.0f, 2.0f, 400, 100, false}, 400, 240},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Width);
        SCOPED_TRACE(c.OutWidth);
        sTestFrame t;
        MakeFrame(t, c.Width, c.Height, AV_PIX_FMT_YUV420P, AV_CODEC_ID_H264, [](int x, int y) { return x ^ y; });
        sBmpBuffer picture;
        ASSERT_FALSE(decoder.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Video, AV_PIX_FMT_BGR24, 0, &c.Rule, nullptr,
                                         &picture));
        std::unique_ptr<std::uint8_t[]> owned(picture.Data);
        EXPECT_EQ(picture.Width, c.Width) << "the decoded size";
        EXPECT_EQ(picture.Height, c.Height);
        EXPECT_EQ(picture.BytesPerPixel, 1); // yuv420p: 12 bits
        ASSERT_GE(picture.Size, 54);
        EXPECT_EQ(picture.Data[0], 'B');
        EXPECT_EQ(picture.Data[1], 'M');
        EXPECT_EQ(Le32(picture.Data + 18), c.OutWidth);
        EXPECT_EQ(Le32(picture.Data + 22), c.OutHeight) << "positive: rows bottom-up";
        EXPECT_EQ(picture.Data[28], 24);
        const int stride = (c.OutWidth * 3 + 3) / 4 * 4;
        EXPECT_EQ(picture.Size, Le32(picture.Data + 10) + stride * c.OutHeight);
    }
}

TEST_F(AVcodecTest, VideoFlagsMakeThumbnailsOfFramesThatAreNotBlank)
{
    static int thumbnails = 0;
    static int stripes = 0;
    static std::int32_t lastStamp = 0;
    static std::int32_t lastMax[2] = {};
    sThumbnailWriters writers;
    writers.MakeThumbnail = [](TScanItem*, TBitmapEx*, std::int32_t, std::int32_t w, std::int32_t h) {
        ++thumbnails;
        lastMax[0] = w;
        lastMax[1] = h;
        return 0;
    };
    writers.MakeStripe = [](TScanItem*, TBitmapEx*, std::int32_t stamp, std::int32_t) {
        ++stripes;
        lastStamp = stamp;
        return 0;
    };
    SetThumbnailWriters(writers);
    TAVcodec decoder(true, nullptr, nullptr);
    sTestFrame blank;
    MakeFrame(blank, 320, 240, AV_PIX_FMT_YUV420P, AV_CODEC_ID_H264, [](int, int) { return 90; });
    sTestFrame busy;
    MakeFrame(busy, 320, 240, AV_PIX_FMT_YUV420P, AV_CODEC_ID_H264,
              [](int x, int y) { return (x / 20 + y / 20) % 2 ? 220 : 30 + x / 4; });
    busy.Frame->pkt_dts = 0x100000007LL;
    struct sCase
    {
        const char* Name;
        sTestFrame* Frame;
        int Flags;
        int Thumbnails;
        int Stripes;
        std::int32_t Blank;
    };
    const sCase cases[] = {
        {"blank, flags 6", &blank, 6, 0, 0, 1},
        {"flags 2 alone: no blank test", &busy, 2, 0, 0, -1},
        {"busy, flags 6", &busy, 6, 1, 0, 0},
        {"busy, stripe", &busy, 12, 0, 1, 0},
        {"blank, stripe", &blank, 12, 0, 0, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Name);
        thumbnails = stripes = 0;
        VideoSubHash sub;
        EXPECT_FALSE(decoder.AVFrame2BMP(c.Frame->Context, c.Frame->Frame, eFrameKind::Video, AV_PIX_FMT_BGR24,
                                         c.Flags, nullptr, &sub, nullptr));
        EXPECT_EQ(thumbnails, c.Thumbnails);
        EXPECT_EQ(stripes, c.Stripes);
        EXPECT_EQ(sub.Blank, c.Blank);
        EXPECT_EQ(sub.Hash, 0u) << "no hash without flag 1";
    }
    EXPECT_EQ(lastStamp, 7) << "the low 32 bits of the packet's time stamp";
    EXPECT_EQ(lastMax[0], 1920);
    EXPECT_EQ(lastMax[1], 1080);

    // Flag 1 hashes the frame.
    VideoSubHash sub;
    EXPECT_FALSE(decoder.AVFrame2BMP(busy.Context, busy.Frame, eFrameKind::Video, AV_PIX_FMT_BGR24, 5, nullptr, &sub,
                                     nullptr));
    EXPECT_EQ(sub.Quality, 1u);
    EXPECT_EQ(sub.Blank, 0);
    EXPECT_NE(sub.Hash, 0u);
}

TEST_F(AVcodecTest, ImageGridThroughTheSamplerTopRowFirst)
{
    TImageHash hash(24);
    TLuminanceSampler sampler;
    sampler.ImageHash = &hash;
    TAVcodec decoder(true, nullptr, &sampler);
    // Bright above, dark below.
    sTestFrame t;
    MakeFrame(t, 480, 360, AV_PIX_FMT_YUV420P, AV_CODEC_ID_PNG, [](int, int y) { return y < 180 ? 235 : 16; });
    const sScaleRule rule{FLT_MAX, FLT_MAX, 240, 240, true};
    ASSERT_FALSE(decoder.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Image, AV_PIX_FMT_GRAY8, eFrameFlag::Hash, &rule,
                                     nullptr, nullptr));
    EXPECT_GT(hash.grid[0][0], hash.grid[23][0] * 5);
    EXPECT_EQ(sampler.Width, 320);
    EXPECT_EQ(sampler.Height, 240);
    EXPECT_EQ(sampler.SourceWidth, 480) << "the picture's own facts";
    EXPECT_EQ(sampler.SourceCodecId, AV_CODEC_ID_PNG);

    // Turned by the picture's rotation.
    decoder.Rotation = 180;
    ASSERT_FALSE(decoder.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Image, AV_PIX_FMT_GRAY8, eFrameFlag::Hash, &rule,
                                     nullptr, nullptr));
    EXPECT_LT(hash.grid[0][0] * 5, hash.grid[23][0]);

    // Without a sampler the grid cannot be made.
    TAVcodec alone(true, nullptr, nullptr);
    EXPECT_TRUE(alone.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Image, AV_PIX_FMT_GRAY8, eFrameFlag::Hash, &rule,
                                  nullptr, nullptr));
}

TEST_F(AVcodecTest, ConversionFailuresAreReportedAndLogged)
{
    TAVcodec decoder(true, nullptr, nullptr);
    decoder.LogDetails = QStringLiteral("item");
    sTestFrame t;
    MakeFrame(t, 64, 48, AV_PIX_FMT_YUV420P, AV_CODEC_ID_H264, [](int x, int) { return x; });
    // An encoder that refuses the frame.
    AV().avcodec_send_frame = [](AVCodecContext*, const AVFrame*) { return AVERROR(EINVAL); };
    EXPECT_TRUE(decoder.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Video, AV_PIX_FMT_BGR24, 0, nullptr, nullptr,
                                    nullptr));
    EXPECT_EQ(decoder.LogDetails, QStringLiteral("item\r\rAvCodecError=") + QString::number(AVERROR(EINVAL)));
    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("AVcodec")), std::vector<QString>({QStringLiteral("AVcodec failed!")}));
    AV() = saved;
    // A frame the scaler cannot take.
    t.Frame->width = 0;
    EXPECT_TRUE(decoder.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Video, AV_PIX_FMT_BGR24, 0, nullptr, nullptr,
                                    nullptr));
    t.Frame->width = 64;
    // And the next frame converts again.
    sBmpBuffer picture;
    EXPECT_FALSE(decoder.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Video, AV_PIX_FMT_GRAY8, 0, nullptr, nullptr,
                                     &picture));
    std::unique_ptr<std::uint8_t[]> owned(picture.Data);
    EXPECT_EQ(picture.Data[28], 8);
}

int gContexts = 0;
int gBuffers = 0;
AVCodecContext* (*gRealContext)(const AVCodec*) = nullptr;
int (*gRealBuffer)(AVFrame*, int) = nullptr;

TEST_F(AVcodecTest, EachSizeInUseKeepsItsOwnConversion)
{
    gRealContext = AV().avcodec_alloc_context3;
    gRealBuffer = AV().av_frame_get_buffer;
    AV().avcodec_alloc_context3 = [](const AVCodec* codec) {
        ++gContexts;
        return gRealContext(codec);
    };
    AV().av_frame_get_buffer = [](AVFrame* frame, int align) {
        ++gBuffers;
        return gRealBuffer(frame, align);
    };
    TAVcodec decoder(true, nullptr, nullptr);
    sTestFrame t;
    MakeFrame(t, 320, 240, AV_PIX_FMT_YUV420P, AV_CODEC_ID_H264,
              [](int x, int y) { return (x / 20 + y / 20) % 2 ? 220 : 30 + x / 4; });
    gContexts = gBuffers = 0;
    // A video's three sizes: the hash at the frame's size, a thumbnail held to
    // a larger minimum (the frame's size too), a stripe 60 pixels high; and a
    // grey picture.
    const sScaleRule thumbnail{FLT_MAX, FLT_MAX, 1920, 1072, true};
    const sScaleRule stripe{4.0f, 4.0f, 0, 0, true};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        VideoSubHash sub;
        EXPECT_FALSE(decoder.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Video, AV_PIX_FMT_BGR24, eFrameFlag::Hash,
                                         nullptr, &sub, nullptr));
        EXPECT_FALSE(decoder.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Video, AV_PIX_FMT_BGR24, 0, &thumbnail,
                                         &sub, nullptr));
        EXPECT_FALSE(decoder.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Video, AV_PIX_FMT_BGR24, 0, &stripe, &sub,
                                         nullptr));
        EXPECT_FALSE(decoder.AVFrame2BMP(t.Context, t.Frame, eFrameKind::Video, AV_PIX_FMT_GRAY8, 0, &stripe, &sub,
                                         nullptr));
        // Three sizes in use (the thumbnail's is the hash's): an encoder and a
        // picture each, made in the first round only.
        EXPECT_EQ(gContexts, 3);
        EXPECT_EQ(gBuffers, 3);
    }
}

TEST_F(AVcodecTest, MediaThroughTheWholeRoad)
{
    for (const char* name : {"clip.mp4", "clip.mkv", "photo.jpg", "photo.png"}) {
        SCOPED_TRACE(name);
        const QString path = TMedia::Get().Path(QString::fromLatin1(name));
        if (path.isEmpty())
            GTEST_SKIP() << "no ffmpeg command";
        TAVcodec decoder(true, nullptr, nullptr);
        const testutil::sDecodeRun run = testutil::RunDecodeSteps(decoder, path, 3);
        EXPECT_EQ(run.Open, 0);
        EXPECT_GE(run.Frames, 1);
        EXPECT_EQ(run.Pictures, run.Frames * 2);
        EXPECT_FALSE(decoder.LogDetails.contains(QStringLiteral("AvCodecError")));
    }
}

TEST_F(AVcodecTest, DamagedMediaEndWithoutACrash)
{
    QTemporaryDir work;
    int runs = 0;
    int frames = 0;
    for (const char* name : {"clip.mp4", "clip.mkv", "photo.jpg", "photo.png"}) {
        const QString path = TMedia::Get().Path(QString::fromLatin1(name));
        if (path.isEmpty())
            GTEST_SKIP() << "no ffmpeg command";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        for (const auto& [kind, bytes] : testutil::DamagedMedia(whole)) {
            SCOPED_TRACE((QString::fromLatin1(name) + QLatin1Char(' ') + kind).toStdString());
            const QString copy = testutil::WriteFile(work, QString::fromLatin1(name) + QLatin1Char('.') + kind
                                                               + QStringLiteral(".bin"), bytes);
            TAVcodec decoder(true, nullptr, nullptr);
            const testutil::sDecodeRun run = testutil::RunDecodeSteps(decoder, copy, 5);
            EXPECT_EQ(run.Pictures, run.Frames * 2) << "every decoded frame converts";
            if (run.Open != 0) {
                EXPECT_EQ(run.Frames, 0);
            }
            ++runs;
            frames += run.Frames;
        }
    }
    EXPECT_EQ(runs, 24);
    EXPECT_GT(frames, 20) << "the damage leaves frames to decode";
}

TEST_F(AVcodecTest, OpenInputTakesTheEncodedPathAndTheStopFlag)
{
    const QString clip = TMedia::Get().Path(QStringLiteral("clip.mkv"));
    if (clip.isEmpty())
        GTEST_SKIP() << "no ffmpeg command";
    QTemporaryDir work;
    // A name that is not UTF-8 reaches FFmpeg as its own bytes.
    QByteArray folder;
    ASSERT_TRUE(EncodePath(work.path(), folder));
    const QByteArray raw = folder + "/caf\xe9.mkv";
    const QString plain = work.filePath(QStringLiteral("plain.mkv"));
    ASSERT_TRUE(QFile::copy(clip, plain));
    ASSERT_EQ(::rename((folder + "/plain.mkv").constData(), raw.constData()), 0);
    std::atomic<bool> terminated{false};
    TAVcodec decoder(true, &terminated, nullptr);
    decoder.FilePath = DecodeFileName(raw);
    ASSERT_TRUE(HasEscapedBytes(decoder.FilePath));
    AVFormatContext* format = nullptr;
    ASSERT_EQ(decoder.OpenInput(&format), 0);
    EXPECT_EQ(format->interrupt_callback.opaque, &decoder);
    AV().avformat_close_input(&format);

    terminated = true;
    EXPECT_NE(decoder.OpenInput(&format), 0) << "a stopped owner opens nothing";
    EXPECT_EQ(format, nullptr);
}

} // namespace
