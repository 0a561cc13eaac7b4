// Audio through the system's FFmpeg, on files the ffmpeg command makes at run
// time: the stream facts, the fingerprint and the WAV buffer list, where the
// decoding stops, and the failures the decoder reports. The scan item is a
// fake reached through the item operations' table.

#include "decode/AVcodec.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/FakeVideoItem.h"
#include "common/FfmpegMedia.h"
#include "common/TestSounds.h"
#include "common/LogCapture.h"
#include "common/PcmMelody.h"

namespace {

using testutil::sFakeVideoItem;

using testutil::TSounds;

// Counts the packets read, calling the real function.
sAVFunctions gReal;
int gReads = 0;
// Set to true once this many packets were read (0: never).
std::atomic<bool>* gStopFlag = nullptr;
int gStopAfter = 0;
int CountingRead(AVFormatContext* s, AVPacket* packet)
{
    if (++gReads == gStopAfter && gStopFlag != nullptr)
        *gStopFlag = true;
    return gReal.av_read_frame(s, packet);
}

class ProcessAudioTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testutil::LoadSystemFfmpeg()); }
    void SetUp() override
    {
        SetThumbnailWriters(testutil::FakeVideoItemServices());
        gReal = AV();
        gReads = 0;
        gStopFlag = &stop_;
        gStopAfter = 0;
    }
    void TearDown() override
    {
        AV() = gReal;
        SetThumbnailWriters(sThumbnailWriters());
    }

    std::int32_t Run(const QString& name, TAudioStreamInfo& info, bool factsOnly, TPcmBufferList* list)
    {
        item_.Path = name.isEmpty() ? QString() : TSounds::Get().Path(name);
        return decoder_.ProcessAudio(item_.Item(), &info, factsOnly, list);
    }

    std::atomic<bool> stop_{false};
    TAVcodec decoder_{false, &stop_, nullptr};
    sFakeVideoItem item_;
};

TEST_F(ProcessAudioTest, FactsOfAStream)
{
    TAudioStreamInfo info;
    EXPECT_EQ(Run(QStringLiteral("tone20.wav"), info, true, nullptr), 0);
    EXPECT_EQ(info.SampleRate, 44100);
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(info.BytesPerSample, 2);
    EXPECT_EQ(info.DurationMs, 20000u);
    EXPECT_EQ(info.CodecId, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(info.BitRate, 44100 * 2 * 16);
    EXPECT_EQ(info.Error, 0);

    TAudioStreamInfo flac;
    EXPECT_EQ(Run(QStringLiteral("tone60.flac"), flac, true, nullptr), 0);
    EXPECT_EQ(flac.CodecId, AV_CODEC_ID_FLAC);
    EXPECT_EQ(flac.DurationMs, 60000u);
}

TEST_F(ProcessAudioTest, FingerprintStopsOnceFull)
{
    AV().av_read_frame = &CountingRead;
    TAudioStreamInfo info;
    EXPECT_EQ(Run(QStringLiteral("tone60.flac"), info, false, nullptr), 0);
    EXPECT_EQ(info.Error, 0);
    std::uint32_t any = 0;
    for (std::uint32_t w : item_.AudioWords)
        any |= w;
    EXPECT_NE(any, 0u);
    // FLAC frames of 4608 samples: 15 s is about 144 packets of the 586.
    EXPECT_GT(gReads, 140);
    EXPECT_LT(gReads, 180);

    // The same file again through the same decoder gives the same words.
    const std::vector<std::uint32_t> first(std::begin(item_.AudioWords), std::end(item_.AudioWords));
    std::fill(std::begin(item_.AudioWords), std::end(item_.AudioWords), 0u);
    TAudioStreamInfo again;
    EXPECT_EQ(Run(QStringLiteral("tone60.flac"), again, false, nullptr), 0);
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(item_.AudioWords), std::end(item_.AudioWords)), first);
}

TEST_F(ProcessAudioTest, ShortStreamDecodesNothing)
{
    AV().av_read_frame = &CountingRead;
    TAudioStreamInfo info;
    EXPECT_EQ(Run(QStringLiteral("tone10.wav"), info, false, nullptr), 0);
    EXPECT_EQ(info.Error, 2);
    EXPECT_EQ(gReads, 0);
}

TEST_F(ProcessAudioTest, EndBeforeFifteenSecondsOfSound)
{
    TAudioStreamInfo info;
    EXPECT_EQ(Run(QStringLiteral("latestart.wav"), info, false, nullptr), 0);
    EXPECT_EQ(info.Error, 1);
}

TEST_F(ProcessAudioTest, StopFlag)
{
    // The flag is read after each packet: the loop ends there, and the
    // fingerprint is not complete.
    AV().av_read_frame = &CountingRead;
    gStopAfter = 10;
    TAudioStreamInfo info;
    EXPECT_EQ(Run(QStringLiteral("tone60.flac"), info, false, nullptr), 1);
    EXPECT_EQ(gReads, 10);
    EXPECT_EQ(info.Error, 1);
    // A flag set before the start stops at the opening.
    TAudioStreamInfo early;
    EXPECT_EQ(Run(QStringLiteral("tone60.flac"), early, false, nullptr), 1);
    EXPECT_NE(early.Error, 0);
    stop_ = false;
}

TEST_F(ProcessAudioTest, ListStopsAtItsLength)
{
    TPcmBufferList list(786432);
    TAudioStreamInfo info;
    EXPECT_EQ(Run(QStringLiteral("tone60.flac"), info, false, &list), 0);
    EXPECT_EQ(list.FormatTag(), 1);
    EXPECT_EQ(list.ChannelCount(), 2);
    EXPECT_EQ(list.BitsPerSample(), 16);
    EXPECT_EQ(list.SampleRate(), 44100u);
    EXPECT_GE(list.TotalFrames, 15 * 44100);
    EXPECT_LT(list.TotalFrames, 15 * 44100 + 4608);
    EXPECT_EQ(list.DataSize(), std::uint32_t(list.TotalFrames) * 4u);
}

// A stream whose channels change on the way: the list keeps the sound of
// its first channel count and ends at the change.
TEST_F(ProcessAudioTest, ListEndsWhereTheChannelsChange)
{
    for (const auto& [name, channels] : {std::pair{"monostereo.mp3", 1}, std::pair{"stereomono.mp3", 2}}) {
        SCOPED_TRACE(name);
        TPcmBufferList list(786432);
        TAudioStreamInfo info;
        EXPECT_EQ(Run(QString::fromLatin1(name), info, false, &list), 0);
        EXPECT_EQ(list.ChannelCount(), channels);
        // 3 s give 115 frames of 1152 samples; the decoder's delay and
        // padding move the change by a frame or two.
        EXPECT_GT(list.TotalFrames, 3 * 44100 - 3 * 1152);
        EXPECT_LT(list.TotalFrames, 3 * 44100 + 3 * 1152);
        EXPECT_EQ(list.DataSize(), std::uint32_t(list.TotalFrames) * list.BlockAlign());
    }
}

TEST_F(ProcessAudioTest, Failures)
{
    struct sCase
    {
        const char* name;
        bool factsOnly;
        const char* message;
        std::int32_t error;
    };
    const sCase cases[] = {
        {"video.mp4", true, "AVcodec: Failed!", 99},
        {"video.mp4", false, "AVcodec: Failed!", 99},
        // A path that opens nothing: facts leave Error alone, a fingerprint
        // asked must not read as made.
        {"", true, "AVcodec: avformat_open_input failed: Couldn't open file!", 0},
        {"", false, "AVcodec: avformat_open_input failed: Couldn't open file!", 99},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.factsOnly ? " facts" : " fingerprint"));
        testutil::TLogCapture log;
        TAudioStreamInfo info;
        EXPECT_EQ(Run(QString::fromLatin1(c.name), info, c.factsOnly, nullptr), 3);
        EXPECT_EQ(info.Error, c.error);
        const std::vector<QString> messages = log.DescriptionsOf(QStringLiteral("AVcodec"));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], QString::fromLatin1(c.message));
    }
}

// Cut and scrambled copies of every container: whatever is asked, the
// decoder ends with 0 or 3, and a failed fingerprint never reads as made.
TEST_F(ProcessAudioTest, DamagedFiles)
{
    QTemporaryDir dir;
    for (const char* extension : {"wav", "flac", "mp3", "ogg", "opus", "m4a", "wma"}) {
        const QString source = TSounds::Get().Path(QStringLiteral("tone20.") + QString::fromLatin1(extension));
        ASSERT_FALSE(source.isEmpty());
        QFile in(source);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray whole = in.readAll();
        QByteArray scrambled = whole;
        for (qsizetype i = 64; i < scrambled.size(); i += 97)
            scrambled[i] = char(scrambled[i] ^ 0x5A);
        const QByteArray copies[] = {whole.left(whole.size() * 2 / 5), whole.left(200), scrambled,
                                     whole.left(32) + scrambled.mid(32)};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(std::string(extension) + " copy " + std::to_string(k));
            const QString path = dir.filePath(QStringLiteral("damaged%1.%2").arg(k).arg(QLatin1String(extension)));
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(copies[k]);
            out.close();
            item_.Path = path;
            for (int request = 0; request < 3; ++request) {
                TAudioStreamInfo info;
                TPcmBufferList list(786432);
                const std::int32_t r =
                    decoder_.ProcessAudio(item_.Item(), &info, request == 0, request == 2 ? &list : nullptr);
                EXPECT_TRUE(r == 0 || r == 3) << "request " << request << " gave " << r;
                if (request == 1 && r == 3) {
                    EXPECT_NE(info.Error, 0);
                }
                EXPECT_EQ(list.DataSize(), std::uint32_t(list.TotalFrames) * list.BlockAlign());
            }
        }
    }
}

// Stream facts the container states otherwise: the reading of the stream
// information is wrapped so that the stream or the container loses its
// duration or gains a frame count.
struct sDurationCase
{
    const char* name;
    const char* file;
    bool streamDuration;      // the stream keeps its own
    std::int64_t frames;      // declared frame count (0: none)
    std::int64_t container;   // container duration in microseconds, -1: kept
    std::int32_t result;
    std::uint32_t durationMs;
};
sDurationCase gDuration;
int ChangedStreamInfo(AVFormatContext* s, AVDictionary** options)
{
    const int r = gReal.avformat_find_stream_info(s, options);
    for (unsigned i = 0; i < s->nb_streams; ++i) {
        if (!gDuration.streamDuration)
            s->streams[i]->duration = AV_NOPTS_VALUE;
        s->streams[i]->nb_frames = gDuration.frames;
    }
    if (gDuration.container >= 0)
        s->duration = gDuration.container;
    return r;
}

TEST_F(ProcessAudioTest, DurationRules)
{
    // 44.1 kHz; MP3 frames of 1152 samples (FLAC declares no fixed frame
    // size, so its count alone says nothing).
    const sDurationCase cases[] = {
        {"OwnDuration", "tone60.flac", true, 7, 1000, 0, 60000},
        {"FrameCount", "tone20.mp3", false, 100, 1000, 0, 2612},
        {"FrameCountWithoutFrameSize", "tone60.flac", false, 100, 1000, 0, 1},
        {"Container", "tone60.flac", false, 0, 12345678, 0, 12345},
        {"Undefined", "tone60.flac", false, 0, 0, 3, 0},
    };
    AV().avformat_find_stream_info = &ChangedStreamInfo;
    for (const sDurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        gDuration = c;
        testutil::TLogCapture log;
        TAudioStreamInfo info;
        EXPECT_EQ(Run(QString::fromLatin1(c.file), info, true, nullptr), c.result);
        EXPECT_EQ(info.DurationMs, c.durationMs);
        EXPECT_EQ(info.FrameCount, c.frames);
        if (c.result == 3) {
            const auto entries = log.EntriesOf(QStringLiteral("AVcodec"));
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].first.description, QStringLiteral("AVcodec: Failed! Audio duration undefined."));
            EXPECT_TRUE(entries[0].second.contains(QStringLiteral(" Duration=-9223372036854775808")))
                << entries[0].second.toStdString();
            EXPECT_EQ(info.Error, 0);
        }
    }
}

// A codec context as a damaged stream may leave it once opened: no sample
// rate, no channels, or a sample format beyond the ten.
enum eOpened { OpenedNoRate, OpenedNoChannels, OpenedS64 };
eOpened gOpened = OpenedNoRate;
int ChangedOpen(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    const int r = gReal.avcodec_open2(context, codec, options);
    if (gOpened == OpenedNoRate)
        context->sample_rate = 0;
    else if (gOpened == OpenedNoChannels)
        context->ch_layout.nb_channels = 0;
    else
        context->sample_fmt = AV_SAMPLE_FMT_S64;
    return r;
}

TEST_F(ProcessAudioTest, StreamsThatCannotBeRead)
{
    AV().avcodec_open2 = &ChangedOpen;
    struct sCase
    {
        const char* name;
        eOpened opened;
        std::int32_t result;
        std::int32_t error;
        std::size_t logged; // "AVcodec: Failed!"
    };
    // Every reader of the sound divides by the rate and the channels: such a
    // stream fails before anything is decoded. Frames of another format are
    // not converted: the fingerprint is never full.
    const sCase cases[] = {
        {"NoRate", OpenedNoRate, 3, 99, 1},
        {"NoChannels", OpenedNoChannels, 3, 99, 1},
        {"S64", OpenedS64, 0, 1, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        gOpened = c.opened;
        for (const bool toList : {false, true}) {
            testutil::TLogCapture log;
            TAudioStreamInfo info;
            TPcmBufferList list(786432);
            EXPECT_EQ(Run(QStringLiteral("tone20.wav"), info, false, toList ? &list : nullptr), c.result);
            EXPECT_EQ(list.TotalFrames, 0);
            const std::vector<QString> messages = log.DescriptionsOf(QStringLiteral("AVcodec"));
            ASSERT_EQ(messages.size(), c.logged);
            if (c.logged != 0) {
                EXPECT_EQ(messages[0], QStringLiteral("AVcodec: Failed!"));
            }
            if (!toList) {
                EXPECT_EQ(info.Error, c.error);
            }
        }
    }
}

int gFailAfter = 0;
int FailingRead(AVFormatContext* s, AVPacket* packet)
{
    if (++gReads > gFailAfter)
        return AVERROR(EIO);
    return gReal.av_read_frame(s, packet);
}

TEST_F(ProcessAudioTest, ReadFailureBeforeTheEnd)
{
    AV().av_read_frame = &FailingRead;
    gFailAfter = 5;
    for (const bool toList : {false, true}) {
        SCOPED_TRACE(toList ? "list" : "fingerprint");
        gReads = 0;
        testutil::TLogCapture log;
        TAudioStreamInfo info;
        TPcmBufferList list(786432);
        EXPECT_EQ(Run(QStringLiteral("tone60.flac"), info, false, toList ? &list : nullptr), 3);
        // The list keeps the 99; the fingerprint's closing gives 1 (not full).
        EXPECT_EQ(info.Error, toList ? 99 : 1);
        const auto entries = log.EntriesOf(QStringLiteral("AVcodec"));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].first.description, QStringLiteral("AVcodec failed!"));
        EXPECT_TRUE(entries[0].second.contains(QStringLiteral("AvCodecError=") + QString::number(AVERROR(EIO))));
    }
}

// Whether two fingerprints are alike by windows of three words: a window
// matches when one of its nine word pairs lies within h bits; at most m
// windows may fail.
bool AlikeByWindows(const std::uint32_t* a, const std::uint32_t* b, int h, int m)
{
    int failed = 0;
    for (int w = 0; w < 8; ++w) {
        bool match = false;
        for (int i = 0; i < 3 && !match; ++i)
            for (int j = 0; j < 3 && !match; ++j)
                match = std::popcount(a[3 * w + i] ^ b[3 * w + j]) <= h;
        if (!match && ++failed > m)
            return false;
    }
    return true;
}

// Recordings as a user meets them: two melodies of 32 s, each kept as FLAC
// (flac), MP3 at 128 and 192 kbit/s (lame), Ogg Vorbis (ffmpeg), with 2 s of
// leading silence and at -6 dB (sox, then flac). Every copy is alike its FLAC
// at sensitivity level 3 (5 bits, no failed window); the two melodies differ
// even at level 0 (8 bits, one failed window).
TEST_F(ProcessAudioTest, CopiesOfAMelodyAreAlike)
{
    QTemporaryDir dir;
    const auto flac = [](const QString& wav, const QString& out) {
        return testutil::RunMediaTool("flac", "flac",
                                      {QStringLiteral("--silent"), QStringLiteral("--force"), QStringLiteral("-o"),
                                       out, wav});
    };
    const auto lame = [](const char* kbits) {
        return [kbits](const QString& wav, const QString& out) {
            return testutil::RunMediaTool("lame", "lame",
                                          {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                           QString::fromLatin1(kbits), wav, out});
        };
    };
    const auto soxThenFlac = [flac](QStringList effect) {
        return [flac, effect](const QString& wav, const QString& out) {
            const QString edited = out + QStringLiteral(".wav");
            const QString error = testutil::RunMediaTool("sox", "sox", QStringList{wav, edited} + effect);
            return error.isEmpty() ? flac(edited, out) : error;
        };
    };
    struct sCopy
    {
        const char* name;
        std::function<QString(const QString& wav, const QString& out)> make;
    };
    const std::vector<sCopy> copies = {
        {"flac", flac},
        {"mp3", lame("128")},
        {"mp3", lame("192")},
        {"ogg",
         [](const QString& wav, const QString& out) {
             return testutil::RunFfmpeg({QStringLiteral("-i"), wav, QStringLiteral("-c:a"),
                                         QStringLiteral("libvorbis"), out});
         }},
        {"flac", soxThenFlac({QStringLiteral("pad"), QStringLiteral("2"), QStringLiteral("0")})},
        {"flac", soxThenFlac({QStringLiteral("vol"), QStringLiteral("-6dB")})},
    };
    std::vector<std::vector<std::uint32_t>> prints[2];
    for (std::uint32_t seed : {1u, 2u}) {
        testutil::sMelody melody;
        melody.seconds = 32;
        melody.seed = seed;
        const std::vector<std::int16_t> pcm = testutil::MelodyPcm(melody);
        TPcmBufferList list(786432);
        list.SetFormat(2, 44100, 16);
        list.Clear();
        ASSERT_EQ(list.Append(pcm.data(), std::int32_t(pcm.size() / 2)), std::int32_t(pcm.size() / 2));
        const QString wav = dir.filePath(QStringLiteral("melody%1.wav").arg(seed));
        ASSERT_FALSE(SaveWaveFile(&list, wav));
        for (std::size_t k = 0; k < copies.size(); ++k) {
            const QString path =
                dir.filePath(QStringLiteral("melody%1-%2.%3").arg(seed).arg(k).arg(QLatin1String(copies[k].name)));
            ASSERT_EQ(copies[k].make(wav, path), QString());
            item_.Path = path;
            std::fill(std::begin(item_.AudioWords), std::end(item_.AudioWords), 0u);
            TAudioStreamInfo info;
            ASSERT_EQ(decoder_.ProcessAudio(item_.Item(), &info, false, nullptr), 0) << path.toStdString();
            ASSERT_EQ(info.Error, 0) << path.toStdString();
            prints[seed - 1].emplace_back(std::begin(item_.AudioWords), std::end(item_.AudioWords));
        }
    }
    for (int m = 0; m < 2; ++m)
        for (std::size_t k = 1; k < copies.size(); ++k)
            EXPECT_TRUE(AlikeByWindows(prints[m][0].data(), prints[m][k].data(), 5, 0))
                << "melody " << m + 1 << " copy " << k;
    for (std::size_t k = 0; k < copies.size(); ++k)
        EXPECT_FALSE(AlikeByWindows(prints[0][k].data(), prints[1][0].data(), 8, 1)) << "copy " << k;
}

} // namespace

namespace {

// A FLAC copy holds the WAV's very samples: the two give the same
// fingerprint and the same facts the similarity degree reads (rate, audible
// duration), whichever encoder made the FLAC. What still tells them apart in
// the degree is their sizes and codecs.
TEST_F(ProcessAudioTest, TheSameSamplesGiveTheSameFingerprintAndFacts)
{
    QTemporaryDir dir;
    testutil::sMelody melody;
    melody.seconds = 24;
    melody.seed = 5;
    melody.leadingSilence = 0.3;
    const std::vector<std::int16_t> pcm = testutil::MelodyPcm(melody);
    TPcmBufferList list(786432);
    list.SetFormat(2, 44100, 16);
    list.Clear();
    ASSERT_EQ(list.Append(pcm.data(), std::int32_t(pcm.size() / 2)), std::int32_t(pcm.size() / 2));
    const QString wav = dir.filePath(QStringLiteral("melody.wav"));
    ASSERT_FALSE(SaveWaveFile(&list, wav));
    struct sCopy
    {
        const char* name;
        QString error;
    };
    const QString byFlac = dir.filePath(QStringLiteral("flac.flac"));
    const QString byFfmpeg = dir.filePath(QStringLiteral("ffmpeg.flac"));
    const sCopy copies[] = {
        {"flac",
         testutil::RunMediaTool("flac", "flac",
                                {QStringLiteral("--silent"), QStringLiteral("--force"), QStringLiteral("-o"), byFlac,
                                 wav})},
        {"ffmpeg",
         testutil::RunFfmpeg({QStringLiteral("-i"), wav, QStringLiteral("-c:a"), QStringLiteral("flac"), byFfmpeg})},
    };
    const auto print = [this](const QString& path, TAudioStreamInfo& info) {
        item_.Path = path;
        std::fill(std::begin(item_.AudioWords), std::end(item_.AudioWords), 0u);
        EXPECT_EQ(decoder_.ProcessAudio(item_.Item(), &info, false, nullptr), 0) << path.toStdString();
        EXPECT_EQ(info.Error, 0) << path.toStdString();
        return std::vector<std::uint32_t>(std::begin(item_.AudioWords), std::end(item_.AudioWords));
    };
    TAudioStreamInfo source;
    const std::vector<std::uint32_t> words = print(wav, source);
    for (const sCopy& copy : copies) {
        SCOPED_TRACE(copy.name);
        ASSERT_TRUE(copy.error.isEmpty()) << copy.error.toStdString();
        TAudioStreamInfo info;
        EXPECT_EQ(print(copy.name == std::string("flac") ? byFlac : byFfmpeg, info), words);
        EXPECT_EQ(info.SampleRate, source.SampleRate);
        EXPECT_EQ(info.DurationMs, source.DurationMs);
        EXPECT_EQ(info.AudibleDurationMs, source.AudibleDurationMs);
        EXPECT_NE(info.CodecId, source.CodecId);
    }
}

} // namespace
