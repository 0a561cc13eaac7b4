// Audio through the system's FFmpeg, on files the ffmpeg command makes at run
// time: the stream facts, the fingerprint and the WAV buffer list, where the
// decoding stops, and the failures the decoder reports. The scan item is a
// fake reached through the item operations' table.

#include "decode/AVcodec.h"

#include <atomic>

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/FakeVideoItem.h"
#include "common/FfmpegMedia.h"
#include "common/LogCapture.h"

namespace {

using testutil::sFakeVideoItem;

class TSounds
{
public:
    static TSounds& Get()
    {
        static TSounds sounds;
        return sounds;
    }

    // An empty path (and a failure) when the file cannot be made.
    QString Path(const QString& name)
    {
        if (!dir_.isValid())
            return QString();
        const QString path = dir_.filePath(name);
        if (QFile::exists(path))
            return path;
        const QString error = Make(name, path);
        if (!error.isEmpty()) {
            ADD_FAILURE() << name.toStdString() << ": " << error.toStdString();
            return QString();
        }
        return path;
    }

private:
    static QStringList Tone(const char* seconds)
    {
        return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:beep_factor=3:sample_rate=44100:duration=")
                    + QString::fromLatin1(seconds),
                QStringLiteral("-ac"), QStringLiteral("2")};
    }

    static QStringList Codec(const QString& extension)
    {
        if (extension == QLatin1String("ogg"))
            return {QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
        if (extension == QLatin1String("opus"))
            return {QStringLiteral("-c:a"), QStringLiteral("libopus")};
        if (extension == QLatin1String("wma"))
            return {QStringLiteral("-c:a"), QStringLiteral("wmav2")};
        return {};
    }

    QString Make(const QString& name, const QString& path)
    {
        QStringList args;
        if (name == QLatin1String("tone20.wav"))
            args = Tone("20");
        else if (name == QLatin1String("tone60.flac"))
            args = Tone("60");
        else if (name == QLatin1String("tone10.wav"))
            args = Tone("10");
        else if (name == QLatin1String("latestart.wav")) // 8 s of silence, then 12 s of sound
            args = Tone("20") + QStringList{QStringLiteral("-af"), QStringLiteral("volume=enable='lt(t,8)':volume=0")};
        else if (name.startsWith(QLatin1String("tone20.")) && !name.endsWith(QLatin1String(".wav")))
            args = Tone("20") + Codec(name.mid(7));
        else if (name == QLatin1String("video.mp4"))
            args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=size=160x120:rate=5:duration=2"), QStringLiteral("-c:v"),
                    QStringLiteral("mpeg4")};
        else
            return QStringLiteral("no such file");
        return testutil::RunFfmpeg(args << path);
    }

    QTemporaryDir dir_;
};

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

} // namespace
