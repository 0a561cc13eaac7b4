// Video frame sampling over the system's FFmpeg, on clips the ffmpeg command
// makes at run time: stream facts, straight decoding and seeking, the stored
// frames of each window, gap completion, thumbnails and stripes, the failures
// the decoder reports, and damaged files. The scan item is a fake reached
// through the item operations' table.

#include "decode/AVcodec.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/AVTestLib.h"
#include "common/FakeVideoItem.h"
#include "common/FfmpegMedia.h"
#include "common/LogCapture.h"
#include "common/MediaFolder.h"
#include "common/TestUtil.h"
#include "lib/LibSpec.h"
#include "media/IdCards.h"
#include "mediabase/CodecIds.h"
#include "platform/LogLevels.h"
#include "platform/Registry.h"

namespace {

using testutil::sFakeVideoItem;

// The clips, made once per test process; an empty path when the ffmpeg
// command is missing.
class TClips
{
public:
    static TClips& Get()
    {
        static TClips clips;
        return clips;
    }

    QString Path(const QString& name) { return folder_.Path(name); }

private:
    static QStringList Source(const char* filter, const char* seconds)
    {
        return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QString::fromLatin1(filter),
                QStringLiteral("-t"), QString::fromLatin1(seconds)};
    }
    // H.264 with a key frame every gop frames and no B-frames, so that key
    // frames fall where the test expects them.
    static QStringList H264(const char* gop)
    {
        return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"), QString::fromLatin1(gop),
                QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-sc_threshold"), QStringLiteral("0"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    }

    static QString Make(const QString& name, const QString& path)
    {
        const QStringList mpeg4 = {QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-g"),
                                   QStringLiteral("10")};
        const QStringList vp8 = {QStringLiteral("-c:v"), QStringLiteral("libvpx"), QStringLiteral("-deadline"),
                                 QStringLiteral("realtime"), QStringLiteral("-cpu-used"), QStringLiteral("8"),
                                 QStringLiteral("-g"), QStringLiteral("10")};
        QStringList args;
        if (name == QLatin1String("moving.mp4")) // 20 s, straight decoding
            args = Source("testsrc2=size=160x120:rate=5", "20") + H264("10");
        else if (name == QLatin1String("letterbox.mp4")) // the same picture between black bars
            args = Source("testsrc2=size=160x120:rate=5", "20") + QStringList{QStringLiteral("-vf"),
                                                                              QStringLiteral("pad=160:180:0:30:black")}
                   + H264("10");
        else if (name == QLatin1String("blackstart.mp4")) // 2 s of black, then the picture
            args = Source("testsrc2=size=160x120:rate=5", "10")
                   + QStringList{QStringLiteral("-vf"),
                                 QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih:color=black:t=fill:enable='lt(t,2)'")}
                   + H264("10");
        else if (name == QLatin1String("still.mp4")) // a looped still, losslessly coded
            args = QStringList{QStringLiteral("-loop"), QStringLiteral("1"), QStringLiteral("-framerate"),
                               QStringLiteral("5"), QStringLiteral("-i"), Get().Path(QStringLiteral("still.png")),
                               QStringLiteral("-t"), QStringLiteral("20"), QStringLiteral("-c:v"),
                               QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("0"),
                               QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
        else if (name == QLatin1String("still.png"))
            args = QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=size=160x120"), QStringLiteral("-frames:v"), QStringLiteral("1")};
        else if (name == QLatin1String("intra.avi")) // every frame a picture of its own
            args = Source("testsrc2=size=160x120:rate=5", "10") + QStringList{QStringLiteral("-c:v"),
                                                                              QStringLiteral("mjpeg")};
        else if (name == QLatin1String("long.mp4")) // 130 s, a key frame every 5 s
            args = Source("testsrc2=size=160x120:rate=2", "130") + H264("10");
        else if (name == QLatin1String("twowindows.mp4")) // 500 s of gratings, two windows
            args = Source(kGratings, "500") + H264("5");
        else if (name == QLatin1String("gratings.mp4"))
            args = Source(kGratings5, "20") + H264("10");
        else if (name == QLatin1String("rotated.mp4"))
            return testutil::MakeRotatedClip(path);
        else if (name == QLatin1String("sound.wav"))
            args = Source("sine=frequency=440:sample_rate=8000", "1");
        else if (name == QLatin1String("short.mkv"))
            args = Source("testsrc2=size=160x120:rate=5", "10") + mpeg4;
        else if (name == QLatin1String("short.avi"))
            args = Source("testsrc2=size=160x120:rate=5", "10") + mpeg4;
        else if (name == QLatin1String("short.webm"))
            args = Source("testsrc2=size=160x120:rate=5", "10") + vp8;
        else if (name == QLatin1String("long.mkv"))
            args = Source("testsrc2=size=160x120:rate=1", "125") + mpeg4;
        else if (name == QLatin1String("long.avi"))
            args = Source("testsrc2=size=160x120:rate=1", "125") + mpeg4;
        else if (name == QLatin1String("long.webm"))
            args = Source("testsrc2=size=160x120:rate=1", "125") + vp8;
        else
            return QStringLiteral("no such clip");
        return testutil::RunFfmpeg(args << path);
    }

    // Gratings turning and changing their width: frames a few seconds apart
    // differ in more bits of their hash than stripes must.
    static constexpr const char* kGratings =
        "nullsrc=size=160x120:rate=1,geq=lum='128+100*sin(2*PI*(X*cos(T*1.3)+Y*sin(T*1.3))/(30+20*sin(T*0.7)))'"
        ":cb=128:cr=128";
    static constexpr const char* kGratings5 =
        "nullsrc=size=160x120:rate=5,geq=lum='128+100*sin(2*PI*(X*cos(T*1.3)+Y*sin(T*1.3))/(30+20*sin(T*0.7)))'"
        ":cb=128:cr=128";

    testutil::TMediaFolder folder_{&TClips::Make};
};

enum eRun { Full, InfoOnly, ThumbnailOnly };

// Fakes of FFmpeg calls, each calling the real one it replaces.
sAVFunctions gReal;
int gSeeks = 0;
int gReads = 0;
int gScales = 0;
int gReadCase = 0; // what the reading fake does: 0 nothing, 1 each packet twice, 2 packets 5 and 6 swapped, 3 packet 5 without time stamps
int gSeekFailAfter = -1;
std::uint64_t gClock = 0;
std::uint64_t gSeekCost = 0;

int (*gPacketRef)(AVPacket*, const AVPacket*) = nullptr;
void (*gPacketMoveRef)(AVPacket*, AVPacket*) = nullptr;
AVPacket* gHeld = nullptr;
int gVideoPackets = 0;

std::uint64_t FakeClock()
{
    return gClock;
}

int CountingSeek(AVFormatContext* s, int index, std::int64_t min, std::int64_t ts, std::int64_t max, int flags)
{
    if (gSeekFailAfter >= 0 && gSeeks >= gSeekFailAfter) {
        ++gSeeks;
        return AVERROR(EIO);
    }
    ++gSeeks;
    gClock += gSeekCost;
    return gReal.avformat_seek_file(s, index, min, ts, max, flags);
}

int CountingScale(SwsContext* c, const std::uint8_t* const src[], const int srcStride[], int y, int h,
                  std::uint8_t* const dst[], const int dstStride[])
{
    ++gScales;
    return gReal.sws_scale(c, src, srcStride, y, h, dst, dstStride);
}

int FakeRead(AVFormatContext* s, AVPacket* packet)
{
    ++gReads;
    if (gHeld != nullptr && gHeld->data != nullptr) {
        gPacketMoveRef(packet, gHeld);
        return 0;
    }
    const int r = gReal.av_read_frame(s, packet);
    if (r < 0 || gReadCase == 0)
        return r;
    const int n = gVideoPackets++;
    if (gReadCase == 1) {
        gPacketRef(gHeld, packet); // the same packet comes again next
    } else if (gReadCase == 2 && n == 5) {
        // Hold packet 5 back: 6 goes first.
        gPacketMoveRef(gHeld, packet);
        const int next = gReal.av_read_frame(s, packet);
        ++gVideoPackets;
        return next;
    } else if (gReadCase == 3 && n == 5) {
        packet->dts = AV_NOPTS_VALUE;
        packet->pts = AV_NOPTS_VALUE;
    }
    return r;
}

// What the stream-information fake changes in each stream: 0 nothing, 1 no
// start time, 2 a time base of 0/1, 3 no frame rate, 4 no duration anywhere.
int gInfoCase = 0;
int FakeFindStreamInfo(AVFormatContext* s, AVDictionary** options)
{
    const int r = gReal.avformat_find_stream_info(s, options);
    for (unsigned i = 0; i < s->nb_streams; ++i) {
        AVStream* stream = s->streams[i];
        if (gInfoCase == 1)
            stream->start_time = AV_NOPTS_VALUE;
        if (gInfoCase == 2)
            stream->time_base = AVRational{0, 1};
        if (gInfoCase == 3)
            stream->avg_frame_rate = stream->r_frame_rate = AVRational{0, 0};
        if (gInfoCase == 4) {
            stream->duration = AV_NOPTS_VALUE;
            stream->nb_frames = 0;
            s->duration = 0;
        }
    }
    return r;
}

class ProcessVideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testutil::EnsureAVLoaded());
        gReal = saved = AV();
        SetThumbnailWriters(testutil::FakeVideoItemServices());
        gSeeks = gReads = gScales = gReadCase = gInfoCase = gVideoPackets = 0;
        gSeekFailAfter = -1;
        gClock = gSeekCost = 0;
        gPacketRef = testutil::AVExtra<decltype(gPacketRef)>(AVLibCodec, "av_packet_ref");
        gPacketMoveRef = testutil::AVExtra<decltype(gPacketMoveRef)>(AVLibCodec, "av_packet_move_ref");
        ASSERT_TRUE(gPacketRef != nullptr && gPacketMoveRef != nullptr);
        gHeld = AV().av_packet_alloc();
        AV().avformat_seek_file = &CountingSeek;
        AV().sws_scale = &CountingScale;
        AV().av_read_frame = &FakeRead;
        AV().avformat_find_stream_info = &FakeFindStreamInfo;
    }
    void TearDown() override
    {
        AV() = saved;
        AV().av_packet_free(&gHeld);
        SetThumbnailWriters(sThumbnailWriters());
    }

    // A clip, or the test is skipped.
    QString Clip(const char* name)
    {
        return TClips::Get().Path(QString::fromLatin1(name));
    }

    std::int32_t Run(sFakeVideoItem& item, eRun run, TVideoStreamInfo* info = nullptr,
                     const std::atomic<bool>* stop = nullptr)
    {
        TAVcodec decoder(true, stop, nullptr);
        decoder.TickCount = &FakeClock;
        decoder.Settings = settings;
        decoder.CodecCards = codecCards;
        TVideoStreamInfo own;
        return decoder.ProcessVideo(item.Item(), info != nullptr ? *info : own, run == InfoOnly,
                                    run == ThumbnailOnly, 0);
    }

    void SetSettings(void (*change)(sDecoderSettings&))
    {
        settings = sDecoderSettings();
        change(settings);
    }

    // The descriptions logged by the decoder, with their level and function.
    std::vector<std::tuple<QString, QString, QString>> Logged() const
    {
        std::vector<std::tuple<QString, QString, QString>> out;
        for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("AVcodec")))
            out.emplace_back(entry.description, entry.level, entry.function);
        return out;
    }

    sAVFunctions saved;
    // What Run's decoder is handed.
    sDecoderSettings settings;
    const TIdCardsCodec* codecCards = nullptr;
    testutil::TLogCapture log;
};

#define CLIP_OR_SKIP(variable, name)                                                                                  \
    const QString variable = Clip(name);                                                                              \
    if (variable.isEmpty())                                                                                           \
    GTEST_SKIP() << "no ffmpeg command"

std::vector<std::uint32_t> KeysOf(const std::map<std::uint32_t, sVideoFrameEntry>& frames)
{
    std::vector<std::uint32_t> keys;
    for (const auto& [ms, entry] : frames)
        keys.push_back(ms);
    return keys;
}

TEST_F(ProcessVideoTest, InfoOnlyFillsTheStreamFactsAlone)
{
    CLIP_OR_SKIP(rotated, "rotated.mp4");
    CLIP_OR_SKIP(moving, "moving.mp4");
    QTemporaryDir work;
    struct sCase
    {
        QString Path;
        std::int32_t Fps, Width, Height, Codec, Rotation, Channels;
        std::int64_t Duration;
    };
    const sCase cases[] = {
        {rotated, 25000, 240, 320, CodecId::MPEG4, 90, 1, 1000},
        {moving, 5000, 160, 120, CodecId::H264, 0, -1, 20000},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        sFakeVideoItem item;
        item.Path = c.Path;
        item.StripeFolder = work.filePath(QStringLiteral("stripes"));
        TVideoStreamInfo info;
        info.AudioChannels = -1; // unchanged without sound
        EXPECT_EQ(Run(item, InfoOnly, &info), 0);
        EXPECT_EQ(info.FpsX1000, c.Fps);
        EXPECT_EQ(info.Width, c.Width) << "sides swapped by a quarter turn";
        EXPECT_EQ(info.Height, c.Height);
        EXPECT_EQ(info.CodecId, c.Codec);
        EXPECT_EQ(info.Rotation, c.Rotation);
        EXPECT_EQ(info.AudioChannels, c.Channels);
        EXPECT_NEAR(double(info.DurationMs), double(c.Duration), 50.0);
        EXPECT_GT(info.Bitrate, 0);
        EXPECT_TRUE(item.Frames[0].empty() && item.Frames[1].empty());
        EXPECT_EQ(item.Thumbnails, 0);
        EXPECT_FALSE(QFileInfo::exists(item.StripeFolder)) << "only a full run prepares the stripes";
    }
    EXPECT_EQ(gScales, 0) << "no frame was converted";
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ProcessVideoTest, StraightDecodingStoresAMovingPictureEverySpkfAndAStillOneEvery1500Ms)
{
    CLIP_OR_SKIP(moving, "moving.mp4");
    CLIP_OR_SKIP(still, "still.mp4");
    struct sCase
    {
        QString Path;
        std::uint32_t MinInterval, MaxInterval;
        std::size_t MinCount;
    };
    // Frames lie 200 ms apart: a target of SPKF lands up to 200 ms late.
    const sCase cases[] = {{moving, 800, 1200, 19}, {still, 1500, 2000, 9}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        sFakeVideoItem item;
        item.Path = c.Path;
        EXPECT_EQ(Run(item, Full), 0);
        const std::vector<std::uint32_t> keys = KeysOf(item.Frames[0]);
        ASSERT_GE(keys.size(), c.MinCount);
        EXPECT_LE(keys.front(), 200u);
        EXPECT_GE(keys.back(), 18000u);
        for (std::size_t i = 1; i < keys.size(); ++i) {
            EXPECT_GE(keys[i] - keys[i - 1], c.MinInterval) << keys[i];
            EXPECT_LE(keys[i] - keys[i - 1], c.MaxInterval) << keys[i];
        }
        for (const auto& [ms, entry] : item.Frames[0])
            EXPECT_EQ(entry.Added, 0) << "no gap is wide enough to fill";
        EXPECT_TRUE(item.Frames[1].empty());
        EXPECT_EQ(item.Thumbnails, 1);
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ProcessVideoTest, LetterboxedClipSamplesAsThePlainOne)
{
    CLIP_OR_SKIP(moving, "moving.mp4");
    CLIP_OR_SKIP(letterbox, "letterbox.mp4");
    sFakeVideoItem plain;
    plain.Path = moving;
    sFakeVideoItem boxed;
    boxed.Path = letterbox;
    ASSERT_EQ(Run(plain, Full), 0);
    ASSERT_EQ(Run(boxed, Full), 0);
    ASSERT_EQ(KeysOf(plain.Frames[0]), KeysOf(boxed.Frames[0]));
    // The bars are cut off before hashing: the same hashes but for the coding's
    // small differences (unrelated frames differ by about 16 bits).
    int same = 0;
    for (const auto& [ms, entry] : plain.Frames[0]) {
        const int distance = std::popcount(entry.Hash ^ boxed.Frames[0].at(ms).Hash);
        EXPECT_LE(distance, 6) << ms;
        same += distance == 0 ? 1 : 0;
    }
    EXPECT_GE(same * 3, int(plain.Frames[0].size()) * 2);
}

TEST_F(ProcessVideoTest, TimeStampsOfTheFrames)
{
    CLIP_OR_SKIP(intra, "intra.avi");
    // Every frame a target, no thumbnail, no stripe: one conversion per hashed frame.
    SetSettings([](sDecoderSettings& s) {
        s.SPKF = 50;
        s.ThumbMethodVideo = 0;
        s.VideoStripeNum = 0;
        s.SPRS = -1;
    });
    sFakeVideoItem reference;
    reference.Path = intra;
    ASSERT_EQ(Run(reference, Full), 0);
    EXPECT_EQ(gScales, 50);
    const std::vector<std::uint32_t> keys = KeysOf(reference.Frames[0]);
    ASSERT_GE(keys.size(), 40u) << "a frame is stored when its hash changed";

    struct sCase
    {
        const char* Name;
        int ReadCase;
        int InfoCase;
        std::int32_t Result;
        int Scales;
        bool SameKeys;
        const char* Logged;
    };
    const sCase cases[] = {
        {"each packet twice: a repeated time is not hashed", 1, 0, 0, 50, true, nullptr},
        {"a time going backwards fails", 2, 0, 3, 6, false, "AVcodec failed! Next Frame < Current frame!"},
        {"a frame without a time is skipped", 3, 0, 0, 49, false, nullptr},
        {"a stream without start time counts from 0", 0, 1, 0, 50, true, nullptr},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Name);
        gReadCase = c.ReadCase;
        gInfoCase = c.InfoCase;
        gScales = gVideoPackets = 0;
        AV().av_packet_unref(gHeld);
        const std::size_t before = Logged().size();
        sFakeVideoItem item;
        item.Path = intra;
        EXPECT_EQ(Run(item, Full), c.Result);
        EXPECT_EQ(gScales, c.Scales) << "one conversion per hashed frame";
        if (c.SameKeys) {
            EXPECT_EQ(KeysOf(item.Frames[0]), keys);
        } else {
            ASSERT_FALSE(item.Frames[0].empty());
            for (const auto& [ms, entry] : item.Frames[0])
                EXPECT_EQ(ms % 200, 0u) << "a frame's own time";
            EXPECT_EQ(item.Frames[0].count(1000), 0u) << "the fifth frame is not hashed";
        }
        const auto logged = Logged();
        ASSERT_EQ(logged.size(), before + (c.Logged != nullptr ? 1 : 0));
        if (c.Logged != nullptr) {
            EXPECT_EQ(std::get<0>(logged.back()), QLatin1String(c.Logged));
            EXPECT_EQ(std::get<1>(logged.back()), QStringLiteral("Error"));
        }
    }
}

// The stream opened as ProcessVideo opens it, for calling a run directly.
struct sOpenStream
{
    AVFormatContext* Format = nullptr;
    AVCodecContext* Context = nullptr;
    int Index = -1;
    ~sOpenStream()
    {
        AV().avcodec_free_context(&Context);
        AV().avformat_close_input(&Format);
    }
    bool Open(TAVcodec& decoder, const QString& path)
    {
        decoder.FilePath = path;
        const AVCodec* codec = nullptr;
        if (decoder.OpenInput(&Format) != 0 || decoder.FindStreamInfo(Format) < 0)
            return false;
        Index = AV().av_find_best_stream(Format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (Index < 0)
            return false;
        Context = AV().avcodec_alloc_context3(codec);
        if (AV().avcodec_parameters_to_context(Context, Format->streams[Index]->codecpar) < 0
            || decoder.OpenCodec(Context, codec, nullptr) != 0)
            return false;
        const AVStream* stream = Format->streams[Index];
        decoder.TimeBase = stream->time_base;
        decoder.FrameRate = stream->avg_frame_rate;
        decoder.StartTime = 0;
        decoder.StreamDurationTB = decoder.GetStreamDurationTB(Format, Index, Context);
        return true;
    }
};

TEST_F(ProcessVideoTest, AWindowPastTheEndGivesOneAndStoresNothing)
{
    CLIP_OR_SKIP(moving, "moving.mp4");
    sFakeVideoItem item;
    TAVcodec decoder(true, nullptr, nullptr);
    decoder.Item = item.Item();
    sOpenStream open;
    ASSERT_TRUE(open.Open(decoder, moving));
    sVideoSegmentPlan plan;
    sFrameRequest request;
    request.Start = decoder.StreamDurationTB + decoder.MsToUnits(1000);
    request.Step = decoder.MsToUnits(950);
    request.MaxKeepGapMs = 1500;
    for (bool seekEach : {false, true}) {
        request.SeekEachFrame = seekEach ? 1 : 0;
        EXPECT_EQ(decoder.ProcessVideoNext1(open.Format, open.Index, open.Context, plan, request, 0, false, true), 1);
    }
    EXPECT_TRUE(item.Frames[0].empty());
    EXPECT_EQ(gSeeks, 0);

    // Within the stream, a run reads on to its end.
    request.Start = decoder.MsToUnits(15000);
    request.SeekEachFrame = 0;
    EXPECT_EQ(decoder.ProcessVideoNext1(open.Format, open.Index, open.Context, plan, request, 1, false, true), 1)
        << "the stream ran out before the run's end";
    EXPECT_GE(item.Frames[1].size(), 4u);
}

TEST_F(ProcessVideoTest, TheStopFlagEndsTheFirstWindowWithOne)
{
    CLIP_OR_SKIP(moving, "moving.mp4");
    CLIP_OR_SKIP(longClip, "long.mp4");
    for (const QString& path : {moving, longClip}) {
        SCOPED_TRACE(path.toStdString());
        std::atomic<bool> stop{false};
        sFakeVideoItem item;
        item.Path = path;
        item.StopFlag = &stop;
        item.StopAfter = 3;
        EXPECT_EQ(Run(item, Full, nullptr, &stop), 1);
        EXPECT_EQ(item.Frames[0].size(), 3u) << "no frame after the flag";
        for (const auto& [ms, entry] : item.Frames[0])
            EXPECT_EQ(entry.Added, 0) << "no completion after the flag";
    }
}

TEST_F(ProcessVideoTest, SeekModeSeeksOncePerTargetCountingFromTheFrameFound)
{
    CLIP_OR_SKIP(longClip, "long.mp4");
    SetSettings([](sDecoderSettings& s) { s.SPRS = -1; });
    sFakeVideoItem item;
    item.Path = longClip;
    TVideoStreamInfo info;
    EXPECT_EQ(Run(item, Full, &info), 0);
    // 130 s: one window, 30 s to 125 s; key frames every 5 s.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t ms = 30000; ms <= 125000; ms += 5000)
        expected.push_back(ms);
    EXPECT_EQ(KeysOf(item.Frames[0]), expected);
    for (const auto& [ms, entry] : item.Frames[0]) {
        EXPECT_EQ(entry.KeyFrame, 1) << ms;
        EXPECT_EQ(entry.Added, 0) << ms;
    }
    EXPECT_EQ(gSeeks, int(expected.size())) << "a target counted from the target would land on a key frame twice";
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ProcessVideoTest, ASeekThatTakesOver20SecondsEndsTheVideo)
{
    CLIP_OR_SKIP(longClip, "long.mp4");
    for (std::uint64_t cost : {20000u, 20001u}) {
        SCOPED_TRACE(cost);
        gSeekCost = cost;
        gSeeks = 0;
        const std::size_t before = Logged().size();
        sFakeVideoItem item;
        item.Path = longClip;
        const std::int32_t result = Run(item, Full);
        const auto logged = Logged();
        if (cost == 20000) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(logged.size(), before);
        } else {
            EXPECT_EQ(result, 3);
            EXPECT_EQ(gSeeks, 1);
            ASSERT_EQ(logged.size(), before + 1);
            EXPECT_EQ(std::get<0>(logged.back()), QStringLiteral("AVcodec::av_seek_frame very long!"));
            EXPECT_EQ(std::get<1>(logged.back()), QStringLiteral("Warning"));
            const auto entries = log.EntriesOf(QStringLiteral("AVcodec"));
            EXPECT_TRUE(entries.back().second.contains(QStringLiteral(" Return=0 20001ms")))
                << entries.back().second.toStdString();
        }
    }
}

TEST_F(ProcessVideoTest, ThumbnailFromTheFirstFrameThatIsNotBlank)
{
    CLIP_OR_SKIP(blackstart, "blackstart.mp4");
    struct sCase
    {
        const char* Name;
        eRun Run;
        std::int32_t Method;
        int Thumbnails;
    };
    const sCase cases[] = {
        {"full run", Full, 2, 1},
        {"thumbnail only", ThumbnailOnly, 2, 1},
        {"thumbnail only, another method", ThumbnailOnly, 1, 0},
        {"full run, another method", Full, 0, 0},
    };
    std::map<int, int> reads;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Name);
        static std::int32_t method;
        method = c.Method;
        SetSettings([](sDecoderSettings& s) { s.ThumbMethodVideo = method; });
        gReads = 0;
        sFakeVideoItem item;
        item.Path = blackstart;
        EXPECT_EQ(Run(item, c.Run), 0);
        EXPECT_EQ(item.Thumbnails, c.Thumbnails);
        if (c.Thumbnails > 0) {
            EXPECT_GT(item.ThumbnailMean, 40.0) << "not one of the black frames";
            EXPECT_EQ(item.ThumbnailWidth, 160) << "a small video keeps its size";
        }
        if (c.Run == ThumbnailOnly) {
            EXPECT_TRUE(item.Frames[0].empty()) << "nothing hashed";
            EXPECT_TRUE(item.StripeStamps.empty());
        }
        reads[c.Run * 10 + c.Method] = gReads;
    }
    EXPECT_LT(reads[ThumbnailOnly * 10 + 2], 20) << "the run ends at the thumbnail";
    EXPECT_GT(reads[ThumbnailOnly * 10 + 1], 45) << "without the method the window is read through";

    // A window that does not start the video takes its thumbnail from its
    // middle on: 30 s to 125 s from 77.5 s, the key frame at 80 s.
    CLIP_OR_SKIP(longClip, "long.mp4");
    SetSettings([](sDecoderSettings&) {});
    gSeeks = 0;
    sFakeVideoItem item;
    item.Path = longClip;
    EXPECT_EQ(Run(item, ThumbnailOnly), 0);
    EXPECT_EQ(item.Thumbnails, 1);
    EXPECT_EQ(gSeeks, 11) << "30 s, 35 s ... 80 s";
}

TEST_F(ProcessVideoTest, StripesInFullRunsOnlyHalfInTheFirstOfTwoWindowsTenSecondsApart)
{
    CLIP_OR_SKIP(twoWindows, "twowindows.mp4");
    CLIP_OR_SKIP(gratings, "gratings.mp4");
    QTemporaryDir work;
    SetSettings([](sDecoderSettings& s) { s.SPRS = -1; });
    sFakeVideoItem item;
    item.Path = twoWindows;
    item.StripeFolder = work.filePath(QStringLiteral("stripes"));
    TVideoStreamInfo info;
    ASSERT_EQ(Run(item, Full, &info), 0);
    EXPECT_TRUE(QFileInfo(item.StripeFolder).isDir()) << "made for the stripes";
    // 500 s: windows 305-400 s and 400-495 s.
    ASSERT_FALSE(item.Frames[0].empty());
    ASSERT_FALSE(item.Frames[1].empty());
    EXPECT_GE(item.Frames[0].begin()->first, 305000u);
    EXPECT_LE(item.Frames[0].rbegin()->first, 400000u);
    EXPECT_GE(item.Frames[1].begin()->first, 400000u);
    EXPECT_LE(item.Frames[1].rbegin()->first, 495000u);

    TAVcodec units(true, nullptr, nullptr);
    sOpenStream open;
    ASSERT_TRUE(open.Open(units, twoWindows));
    const std::int64_t secondStart = units.MsToUnits(400000);
    const std::int64_t tenSeconds = units.MsToUnits(10000);
    ASSERT_EQ(item.StripeStamps.size(), 6u);
    int first = 0;
    for (std::size_t i = 0; i < item.StripeStamps.size(); ++i) {
        EXPECT_EQ(item.StripeHeights[i], 60);
        const std::int64_t stamp = item.StripeStamps[i];
        first += stamp < secondStart ? 1 : 0;
        if (i > 0 && (stamp < secondStart) == (item.StripeStamps[i - 1] < secondStart)) {
            EXPECT_GE(stamp - item.StripeStamps[i - 1], tenSeconds) << i;
        }
    }
    EXPECT_EQ(first, 3) << "half of them in the first window";

    // One window: no spacing, and no stripes but in full runs.
    for (eRun run : {Full, ThumbnailOnly, InfoOnly}) {
        SCOPED_TRACE(run);
        sFakeVideoItem one;
        one.Path = gratings;
        ASSERT_EQ(Run(one, run), 0);
        EXPECT_EQ(one.StripeStamps.size(), run == Full ? 6u : 0u);
    }
}

TEST_F(ProcessVideoTest, StripeFolderErrorsAreLoggedAndTheRunGoesOn)
{
    CLIP_OR_SKIP(gratings, "gratings.mp4");
    QTemporaryDir work;
    const QString existing = work.filePath(QStringLiteral("existing"));
    ASSERT_TRUE(QDir().mkpath(existing + QStringLiteral("/old")));
    testutil::WriteFile(work, QStringLiteral("existing/S00000001.jpg"), "old stripe");
    const QString file = testutil::WriteFile(work, QStringLiteral("file"), "a file");
    struct sCase
    {
        QString Folder;
        const char* Logged;
    };
    const sCase cases[] = {
        {existing, nullptr},
        {work.filePath(QStringLiteral("new/stripes")), nullptr},
        {QStringLiteral("/proc/self/fdinfo"), "AVcodec: DeleteDirContent failed!"},
        {file + QStringLiteral("/stripes"), "AVcodec: ForceDirectoriesV2 failed!"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Folder.toStdString());
        sFakeVideoItem item;
        item.Path = gratings;
        item.StripeFolder = c.Folder;
        EXPECT_EQ(Run(item, Full), 0);
        EXPECT_FALSE(item.Frames[0].empty());
        EXPECT_EQ(item.StripeStamps.size(), 6u);
        const auto entries = log.EntriesOf(QStringLiteral("AVcodec"));
        bool found = false;
        for (const auto& [entry, text] : entries) {
            if (c.Logged != nullptr && entry.description == QLatin1String(c.Logged) && text.contains(c.Folder)) {
                found = true;
                EXPECT_EQ(entry.level, QStringLiteral("Error"));
                EXPECT_EQ(entry.function, QStringLiteral("ProcessVideo"));
            }
        }
        EXPECT_EQ(found, c.Logged != nullptr);
        if (c.Logged == nullptr) {
            EXPECT_TRUE(QFileInfo(c.Folder).isDir());
            EXPECT_TRUE(QDir(c.Folder).isEmpty()) << "the last run's stripes are gone";
        }
    }
}

TEST_F(ProcessVideoTest, GapCompletionFillsTheEdgeGaps)
{
    CLIP_OR_SKIP(longClip, "long.mp4");
    // Key frames every 5 s from 30 s to 125 s: H.264 below 0.5 MP with a mode
    // of 5000 fills gaps starting outside the middle 10 % of the span with one
    // frame, a whole second after their key frame.
    std::vector<std::uint32_t> added;
    for (std::uint32_t ms = 30000; ms < 125000; ms += 5000)
        if (ms != 75000 && ms != 80000)
            added.push_back(ms + 1000);
    struct sCase
    {
        std::int32_t Sprs;
        bool DropKeyFlags;
        const char* Name;
    };
    const sCase cases[] = {{1000, false, "key frames"}, {-1, false, "off"}, {0, false, "0 is off too"},
                           {1000, true, "no key frames: the window again"}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Name);
        static std::int32_t sprs;
        sprs = c.Sprs;
        SetSettings([](sDecoderSettings& s) { s.SPRS = sprs; });
        sFakeVideoItem item;
        item.Path = longClip;
        item.DropKeyFlags = c.DropKeyFlags;
        EXPECT_EQ(Run(item, Full), 0);
        std::vector<std::uint32_t> got;
        for (const auto& [ms, entry] : item.Frames[0])
            if (entry.Added == 1)
                got.push_back(ms);
        if (c.DropKeyFlags) {
            // From 30 s at SPKF steps: about a frame a second, besides the key frames.
            EXPECT_GE(got.size(), 70u);
            EXPECT_GE(got.front(), 30000u);
            EXPECT_LE(got.back(), 125000u);
        } else {
            EXPECT_EQ(got, c.Sprs > 0 ? added : std::vector<std::uint32_t>());
        }
        EXPECT_EQ(item.Frames[0].size() - got.size(), 20u) << "the key frames stay";
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ProcessVideoTest, AFailedCompletionIsLoggedAndTheVideoKeepsItsResult)
{
    CLIP_OR_SKIP(longClip, "long.mp4");
    gSeekFailAfter = 20; // the window's own seeks pass
    sFakeVideoItem item;
    item.Path = longClip;
    EXPECT_EQ(Run(item, Full), 0);
    EXPECT_EQ(item.Frames[0].size(), 20u) << "the stored frames stay";
    const auto entries = log.EntriesOf(QStringLiteral("AVcodec"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first.description, QStringLiteral("AVcodec failed!"));
    EXPECT_EQ(entries[1].first.description, QStringLiteral("CompleteGaps failed or partially failed!"));
    EXPECT_EQ(entries[1].first.level, QStringLiteral("Warning"));
    EXPECT_EQ(entries[1].first.function, QStringLiteral("ProcessVideo"));
    EXPECT_TRUE(entries[1].second.contains(QStringLiteral("[Filename=\"") + longClip
                                           + QStringLiteral("\"\r\nVideo not rejected. SubHash from KeyFrame mode "
                                                            "will be used")))
        << entries[1].second.toStdString();
}

const AVCodec* NoDecoder(AVCodecID)
{
    return nullptr;
}
int RefusedParameters(AVCodecContext*, const AVCodecParameters*)
{
    return AVERROR(EINVAL);
}
int NoEndSeek(AVFormatContext*, int, std::int64_t, int)
{
    return -1;
}

TEST_F(ProcessVideoTest, FailuresAreLoggedWithTheirTextsAndLevels)
{
    CLIP_OR_SKIP(moving, "moving.mp4");
    CLIP_OR_SKIP(sound, "sound.wav");
    QTemporaryDir work;
    const QString longName = QStringLiteral("/tmp/") + QString(4100, u'a');
    // The codec cards with H.264 excluded.
    TRegistry::SetStoreFile(work.filePath(QStringLiteral("Registry.db")));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\IdCards\\Codec\\27"), true));
        reg.WriteInteger(QStringLiteral("Excluded"), 1);
    }
    TIdCardsCodec cards;
    TRegistry::SetStoreFile(QString());

    struct sCase
    {
        const char* Name;
        QString Path;
        std::function<void()> Setup;
        const char* Text;
        const char* Level;
        bool Appended;
    };
    const sCase cases[] = {
        {"libraries", moving, [] { FreeRessources(); }, "AVcodec: Dll error!", "Error", false},
        {"not a path", QString(QChar(0xD800)) + QStringLiteral("x.mp4"), {},
         "AVcodec: Couldn't open file! UTF8 buffer too small.", "Error", false},
        {"path beyond 4096 bytes", longName, {}, "AVcodec: Couldn't open file! UTF8 buffer too small.", "Error",
         false},
        {"missing file", work.filePath(QStringLiteral("missing.mp4")), {}, "AVcodec: Couldn't open file!", "Error",
         true},
        {"no stream facts", moving, [] { AV().avformat_find_stream_info = [](AVFormatContext*, AVDictionary**) {
             return AVERROR_INVALIDDATA;
         }; },
         "AVcodec: Couldn't find stream information!", "Error", true},
        {"no video", sound, {}, "AVcodec: No video stream found!", "Warning", false},
        {"no decoder", moving, [] { AV().avcodec_find_decoder = &NoDecoder; }, "AVcodec: Codec not found!",
         "Warning", false},
        {"excluded codec", moving, [this, &cards] { codecCards = &cards; }, "AVcodec: Codec rejected!", "Warning",
         false},
        {"parameters refused", moving, [] { AV().avcodec_parameters_to_context = &RefusedParameters; },
         "AVcodec: Failed!", "Error", true},
        {"no time base", moving, [] { gInfoCase = 2; }, "AVcodec: Failed! TimeBase undefined", "Error", false},
        {"no frame rate", moving, [] { gInfoCase = 3; }, "AVcodec: Failed! FrameRate undefined", "Error", false},
        {"no duration", moving, [] {
             gInfoCase = 4;
             AV().av_seek_frame = &NoEndSeek;
         },
         "AVcodec: Failed! Video duration undefined.", "Error", false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (eRun run : {Full, InfoOnly, ThumbnailOnly}) {
            SCOPED_TRACE(run);
            sFakeVideoItem item;
            item.Path = c.Path;
            TAVcodec decoder(true, nullptr, nullptr);
            if (c.Setup)
                c.Setup();
            decoder.CodecCards = codecCards;
            TVideoStreamInfo info;
            EXPECT_EQ(decoder.ProcessVideo(item.Item(), info, run == InfoOnly, run == ThumbnailOnly, 0), 3);
            if (!IsAVcodecUsable()) {
                // Reloaded libraries may lie elsewhere: their entries anew.
                ASSERT_TRUE(testutil::EnsureAVLoaded());
                saved = AV();
            }
            AV() = gReal = saved;
            AV().avformat_find_stream_info = &FakeFindStreamInfo;
            gInfoCase = 0;
            codecCards = nullptr;
            const auto entries = log.EntriesOf(QStringLiteral("AVcodec"));
            ASSERT_FALSE(entries.empty());
            const auto& [entry, text] = entries.back();
            EXPECT_EQ(entry.description, QLatin1String(c.Text));
            EXPECT_EQ(entry.level, QLatin1String(c.Level));
            EXPECT_EQ(entry.function, QStringLiteral("ProcessVideo"));
            EXPECT_EQ(text.contains(QStringLiteral("AvCodecError=")), c.Appended) << text.toStdString();
            EXPECT_TRUE(item.Frames[0].empty());
        }
    }
    // The rejected codec's dump names it.
    codecCards = &cards;
    sFakeVideoItem item;
    item.Path = moving;
    EXPECT_EQ(Run(item, Full), 3);
    codecCards = nullptr;
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("AVcodec")).back().second.contains(QStringLiteral("\r\nCodecId:27 (H264)")));
}

TEST_F(ProcessVideoTest, DamagedFilesEndWithALoggedFailureOrSucceed)
{
    QTemporaryDir work;
    int runs = 0;
    int stored = 0;
    for (const char* name : {"moving.mp4", "short.mkv", "short.avi", "short.webm", "long.mp4", "long.mkv",
                             "long.avi", "long.webm"}) {
        const QString path = Clip(name);
        if (path.isEmpty())
            GTEST_SKIP() << "no ffmpeg command";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        for (const auto& [kind, bytes] : testutil::DamagedMedia(whole)) {
            const QString copy = testutil::WriteFile(work, QString::fromLatin1(name) + QLatin1Char('.') + kind, bytes);
            for (eRun run : {Full, InfoOnly, ThumbnailOnly}) {
                SCOPED_TRACE((QString::fromLatin1(name) + QLatin1Char(' ') + kind + QLatin1Char(' ')
                              + QString::number(run))
                                 .toStdString());
                const std::size_t before = Logged().size();
                sFakeVideoItem item;
                item.Path = copy;
                const std::int32_t result = Run(item, run);
                EXPECT_TRUE(result == 0 || result == 3) << result;
                if (result == 3) {
                    EXPECT_GT(Logged().size(), before) << "a failure is logged";
                }
                ++runs;
                stored += int(item.Frames[0].size() + item.Frames[1].size());
            }
        }
    }
    EXPECT_EQ(runs, 8 * 6 * 3);
    EXPECT_GT(stored, 100) << "the damage leaves frames to hash";
}

} // namespace
