// The two audio readers over FFmpeg: TMMF (its own fingerprint engine, a
// byte budget, a duration search by seeking and an optional WAV copy) and
// TWMF with its CReader (facts from the coded wave format, the last audio
// stream, a reading range). Files are made once per test process; the scan
// item is a fake reached through the item operations' table.

#include "decode/MMF.h"
#include "decode/WMF.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/FakeVideoItem.h"
#include "common/FfmpegMedia.h"
#include "common/TestSounds.h"
#include "common/LogCapture.h"
#include "decode/AVcodec.h"
#include "platform/ExceptionEx.h"

namespace {

using testutil::sFakeVideoItem;
using testutil::TSounds;

bool AnyWord(const sFakeVideoItem& item)
{
    return std::any_of(std::begin(item.AudioWords), std::end(item.AudioWords), [](std::uint32_t w) { return w != 0; });
}

// The descriptors of the process that name path.
int OpenHandles(const QString& path)
{
    int n = 0;
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == target)
            ++n;
    return n;
}

// A copy of a made sound cut to a fraction of its bytes, or with bytes
// overwritten from a fraction on.
QString Damaged(const QTemporaryDir& dir, const QString& source, const QString& name, double keep, bool overwrite)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = in.readAll();
    const qsizetype at = qsizetype(double(bytes.size()) * keep);
    if (overwrite) {
        std::uint32_t x = 2463534242u;
        for (qsizetype i = at; i < bytes.size(); i += 7) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            bytes[i] = char(x);
        }
    } else {
        bytes.truncate(at);
    }
    const QString path = dir.filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return QString();
    return path;
}

class AudioReadersTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testutil::LoadSystemFfmpeg()); }
    void SetUp() override
    {
        SetThumbnailWriters(testutil::FakeVideoItemServices());
        MFStartup();
        ASSERT_EQ(MFStartupState.load(), 1);
    }
    void TearDown() override
    {
        MFShutdownOnce();
        SetThumbnailWriters(sThumbnailWriters());
    }

    TScanItem* Item(const QString& path)
    {
        item_ = sFakeVideoItem();
        item_.Path = path;
        return item_.Item();
    }
    TScanItem* Sound(const char* name) { return Item(TSounds::Get().Path(QString::fromLatin1(name))); }

    std::atomic<bool> stop_{false};
    sFakeVideoItem item_;
};

TEST_F(AudioReadersTest, MediaReaderFactsAndFingerprint)
{
    TMMF mmf(&stop_);
    TAudioStreamInfo facts;
    mmf.GetInfo(&facts, Sound("tone20.mp3"));
    EXPECT_EQ(facts.SampleRate, 44100);
    EXPECT_EQ(facts.Channels, 2);
    EXPECT_EQ(facts.BytesPerSample, 2);
    EXPECT_NEAR(double(facts.DurationMs), 20000.0, 100.0);
    EXPECT_GT(facts.BitRate, 0);
    EXPECT_EQ(facts.Error, 0);
    EXPECT_FALSE(AnyWord(item_));

    TAudioStreamInfo info;
    mmf.GetInfoData(&info, Sound("tone20.mp3"));
    EXPECT_EQ(info.Error, 0);
    EXPECT_TRUE(AnyWord(item_));
    EXPECT_GT(info.AudibleDurationMs, 0);
}

TEST_F(AudioReadersTest, MediaReaderRefusesWhatItCannotRead)
{
    testutil::TLogCapture log(3);
    TMMF mmf(&stop_);
    TAudioStreamInfo info;
    try {
        mmf.GetInfo(&info, Sound("video.mp4"));
        ADD_FAILURE() << "a file without sound was read";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, QStringLiteral("MMF: Cannot process this file."));
        EXPECT_EQ(e.Level, 64);
    }
    bool noCodec = false;
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("MicrosoftMediaFoundation")))
        if (entry.description == QStringLiteral("MMF: SetCurrentMediaType failed. No codec for this file."))
            noCodec = entry.level == QStringLiteral("Verbose");
    EXPECT_TRUE(noCodec);

    // Samples wider than 16 bits are reported as such and refused.
    TAudioStreamInfo wide;
    mmf.GetInfoData(&wide, Sound("tone20-24bit.flac"));
    EXPECT_EQ(wide.BytesPerSample, 3);
    EXPECT_EQ(wide.Error, 99);
    EXPECT_FALSE(AnyWord(item_));

    // A missing file.
    TAudioStreamInfo none;
    EXPECT_THROW(mmf.GetInfoData(&none, Item(QStringLiteral("/nonexistent/a.mp3"))), ExceptionEx);

    // Not started: refused before opening anything.
    MFShutdownOnce();
    EXPECT_THROW(mmf.GetInfo(&none, Sound("tone20.mp3")), ExceptionEx);
}

TEST_F(AudioReadersTest, MediaReaderShortStreamEndsWithError1)
{
    // The file lasts 20 s, its sound 8.
    testutil::TLogCapture log(3);
    TMMF mmf(&stop_);
    TAudioStreamInfo info;
    mmf.GetInfoData(&info, Sound("shortsound.wmv"));
    EXPECT_EQ(info.Error, 1);
    bool ended = false;
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("MicrosoftMediaFoundation")))
        if (entry.description == QStringLiteral("MMF: End of input file."))
            ended = entry.level == QStringLiteral("Warning");
    EXPECT_TRUE(ended);
}

// A reader without a duration attribute whose seeks succeed up to 3 hours.
class TSeekOnlyReader : public TAudioSourceReader
{
public:
    std::int32_t GetDuration(std::int64_t&) const override { return eHResult::AttributeNotFound; }
    std::int32_t SetPosition(std::int64_t position) override
    {
        ++seeks;
        return position <= limit ? eHResult::Ok : eHResult::InvalidPosition;
    }
    void Flush() override {}
    std::int64_t limit = 108'000'000'000LL;
    int seeks = 0;
};

TEST_F(AudioReadersTest, DurationSearchBySeeking)
{
    TMMF mmf(&stop_);
    struct sCase
    {
        std::int64_t limit;
        std::uint32_t lowMs;
        std::uint32_t highMs;
    } cases[] = {
        {108'000'000'000LL, 10'799'990, 10'800'000}, // every seek up to 3 hours
        {1'234'567'890LL, 123'450, 123'457},         // 123.4567 s
        {0, 0, 1},                                    // nothing but the start
    };
    for (const sCase& c : cases) {
        TSeekOnlyReader reader;
        reader.limit = c.limit;
        std::uint32_t ms = 0;
        EXPECT_EQ(mmf.GetSourceDuration(reader, ms), eHResult::Ok) << c.limit;
        EXPECT_GE(ms, c.lowMs) << c.limit;
        EXPECT_LE(ms, c.highMs) << c.limit;
        EXPECT_LT(reader.seeks, 100);
    }
}

TEST_F(AudioReadersTest, MediaReaderWaveCopyHasConsistentSizes)
{
    TMMF mmf(&stop_);
    TAudioSourceReader reader;
    ASSERT_EQ(reader.Open(TSounds::Get().Path(QStringLiteral("tone20.wav"))), eHResult::Ok);
    Item(TSounds::Get().Path(QStringLiteral("tone20.wav")));
    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    TAudioStreamInfo info;
    info.DurationMs = 20000;
    // A budget of 3 s: the copy stops there whatever the fingerprint wants.
    EXPECT_EQ(mmf.DecodeAudioStream(reader, &out, 3000, &info), eHResult::Ok);
    const QByteArray wav = out.data();
    ASSERT_GE(wav.size(), 46);
    auto u32 = [&](int at) {
        return std::uint32_t(std::uint8_t(wav[at])) | std::uint32_t(std::uint8_t(wav[at + 1])) << 8
               | std::uint32_t(std::uint8_t(wav[at + 2])) << 16 | std::uint32_t(std::uint8_t(wav[at + 3])) << 24;
    };
    EXPECT_EQ(wav.left(4), QByteArray("RIFF"));
    const std::uint32_t data = u32(42);
    EXPECT_EQ(data, 3u * 44100u * 4u);
    EXPECT_EQ(std::uint32_t(wav.size()), 46u + data);
    EXPECT_EQ(u32(4), 46u + data - 8u);
}

TEST_F(AudioReadersTest, WaveFormatTables)
{
    struct sCase
    {
        std::uint16_t tag;
        std::uint16_t bits;
        std::int32_t bytes;
        std::int32_t codec;
    } cases[] = {
        {0x0161, 0, 0, AV_CODEC_ID_WMAV2},   {0x0161, 16, 2, AV_CODEC_ID_WMAV2},
        {0x0162, 24, 3, AV_CODEC_ID_WMAV2},  {0x0001, 0, 2, 0},
        {0x0001, 24, 3, 0},                  {0x0055, 0, 2, AV_CODEC_ID_MP3},
        {0x0050, 0, 0, 0},                   {0xFFFE, 32, 4, 0},
        {0x0160, 16, 2, AV_CODEC_ID_WMAV1},  {0x0163, 24, 3, AV_CODEC_ID_WMALOSSLESS},
        {0x6750, 0, 2, AV_CODEC_ID_VORBIS},  {0x6771, 0, 2, AV_CODEC_ID_VORBIS},
        {0x6752, 0, 2, 0},                   {0x704F, 0, 2, AV_CODEC_ID_OPUS},
        {0x7361, 0, 2, AV_CODEC_ID_AMR_NB},  {0x7363, 0, 2, AV_CODEC_ID_AMR_WB},
        {0xF1AC, 16, 2, AV_CODEC_ID_FLAC},
    };
    for (const sCase& c : cases) {
        EXPECT_EQ(WaveFormatBytesPerSample(c.tag, c.bits), c.bytes) << std::hex << c.tag;
        EXPECT_EQ(WaveFormatTagToCodecId(c.tag), c.codec) << std::hex << c.tag;
    }
}

// One channel's samples stored in a frame's sample type.
std::vector<std::uint8_t> Stored(AVSampleFormat format, const std::vector<double>& values)
{
    const AVSampleFormat packed = format >= AV_SAMPLE_FMT_U8P ? AVSampleFormat(format - AV_SAMPLE_FMT_U8P) : format;
    std::vector<std::uint8_t> bytes;
    auto put = [&bytes](const auto x) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&x);
        bytes.insert(bytes.end(), b, b + sizeof x);
    };
    for (const double v : values) {
        switch (packed) {
        case AV_SAMPLE_FMT_U8:
            put(std::uint8_t(v));
            break;
        case AV_SAMPLE_FMT_S16:
            put(std::int16_t(v));
            break;
        case AV_SAMPLE_FMT_S32:
            put(std::int32_t(v));
            break;
        case AV_SAMPLE_FMT_FLT:
            put(float(v));
            break;
        default:
            put(v);
            break;
        }
    }
    return bytes;
}

TEST_F(AudioReadersTest, DecodedFramesBecomeInterleavedPcm)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct sCase
    {
        const char* name;
        AVSampleFormat format;
        std::vector<std::vector<double>> planes; // packed formats: one plane, interleaved
        std::int32_t frameChannels;
        std::int32_t channels; // of the stream
        std::int32_t width;
        std::vector<std::int32_t> pcm; // signed samples of width bytes, in file order
    } cases[] = {
        {"s16 packed", AV_SAMPLE_FMT_S16, {{1000, -3001, 32767, -32768}}, 2, 2, 2, {1000, -3001, 32767, -32768}},
        {"s16 planar", AV_SAMPLE_FMT_S16P, {{1, 2, 3}, {-1, -2, -3}}, 2, 2, 2, {1, -1, 2, -2, 3, -3}},
        {"u8", AV_SAMPLE_FMT_U8, {{0, 128, 255}}, 1, 1, 2, {-32768, 0, 32512}},
        {"u8 planar", AV_SAMPLE_FMT_U8P, {{0}, {255}}, 2, 2, 2, {-32768, 32512}},
        // The top 16 bits: rounded toward minus infinity.
        {"s32", AV_SAMPLE_FMT_S32, {{65536.0 * 3 + 5, -65536.0 * 3 - 5}}, 1, 1, 2, {3, -4}},
        {"s32 planar", AV_SAMPLE_FMT_S32P, {{2147483647.0}, {-2147483648.0}}, 2, 2, 2, {32767, -32768}},
        // Floating point: scaled by 32768, truncated, saturated; NaN silent.
        {"float", AV_SAMPLE_FMT_FLT, {{0.5, -0.5, 1.5, -1.5, nan, 0.99999, -0.00001}}, 1, 1, 2,
         {16384, -16384, 32767, -32768, 0, 32767, 0}},
        {"float planar", AV_SAMPLE_FMT_FLTP, {{0.25, 1.0}, {-0.25, -1.0}}, 2, 2, 2, {8192, -8192, 32767, -32768}},
        {"double", AV_SAMPLE_FMT_DBL, {{0.5, nan}}, 1, 1, 2, {16384, 0}},
        {"double planar", AV_SAMPLE_FMT_DBLP, {{-0.5}, {2.0}}, 2, 2, 2, {-16384, 32767}},
        {"float, three channels", AV_SAMPLE_FMT_FLTP, {{0.5}, {-0.5}, {0.25}}, 3, 3, 2, {16384, -16384, 8192}},
        // A frame with fewer channels than the stream repeats its last; one
        // with more gives its first ones.
        {"mono frame of a stereo stream", AV_SAMPLE_FMT_FLTP, {{0.5, -0.5}}, 1, 2, 2, {16384, 16384, -16384, -16384}},
        {"5.1 frame of a stereo stream", AV_SAMPLE_FMT_S16, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, 6, 2, 2,
         {1, 2, 7, 8}},
        {"5.1 planar frame of a stereo stream", AV_SAMPLE_FMT_S16P, {{1}, {2}, {3}, {4}, {5}, {6}}, 6, 2, 2, {1, 2}},
        // Wider PCM keeps the source's top bytes.
        {"s32 as 24 bits", AV_SAMPLE_FMT_S32, {{256.0 * 1000 + 7, -256.0 * 1000}}, 1, 1, 3, {1000, -1000}},
        {"s32 as 32 bits", AV_SAMPLE_FMT_S32P, {{123456789.0}, {-5.0}}, 2, 2, 4, {123456789, -5}},
        {"s16 as 24 bits", AV_SAMPLE_FMT_S16, {{-2}}, 1, 1, 3, {-512}},
        {"float as 24 bits", AV_SAMPLE_FMT_FLT, {{0.5, -1.5, nan}}, 1, 1, 3, {4194303, -8388608, 0}},
    };
    for (const sCase& c : cases) {
        std::vector<std::vector<std::uint8_t>> planes;
        std::vector<std::uint8_t*> pointers;
        for (const auto& plane : c.planes)
            planes.push_back(Stored(c.format, plane));
        for (auto& plane : planes)
            pointers.push_back(plane.data());
        AVFrame frame{};
        frame.format = c.format;
        frame.ch_layout.nb_channels = c.frameChannels;
        frame.nb_samples = int(c.planes[0].size()) / (c.format >= AV_SAMPLE_FMT_U8P ? 1 : c.frameChannels);
        frame.extended_data = pointers.data();
        std::vector<std::uint8_t> out;
        const std::int32_t bytes = FrameToPcm(&frame, c.channels, c.width, out);
        ASSERT_EQ(bytes, std::int32_t(c.pcm.size()) * c.width) << c.name;
        ASSERT_EQ(out.size(), std::size_t(bytes)) << c.name;
        for (std::size_t k = 0; k < c.pcm.size(); ++k) {
            std::uint32_t u = 0;
            for (std::int32_t b = 0; b < c.width; ++b)
                u |= std::uint32_t(out[k * std::size_t(c.width) + std::size_t(b)]) << (8 * b);
            const std::int32_t v = std::int32_t(u << (32 - 8 * c.width)) >> (32 - 8 * c.width);
            EXPECT_EQ(v, c.pcm[k]) << c.name << ", sample " << k;
        }
    }

    // Frames that cannot be converted give nothing.
    const std::vector<std::uint8_t> s64(16);
    std::uint8_t* plane = const_cast<std::uint8_t*>(s64.data());
    AVFrame other{};
    other.format = AV_SAMPLE_FMT_S64;
    other.ch_layout.nb_channels = 1;
    other.nb_samples = 2;
    other.extended_data = &plane;
    std::vector<std::uint8_t> out;
    EXPECT_EQ(FrameToPcm(&other, 1, 2, out), 0);
    other.format = AV_SAMPLE_FMT_S16;
    other.ch_layout.nb_channels = 0;
    EXPECT_EQ(FrameToPcm(&other, 1, 2, out), 0) << "no channels";
    other.ch_layout.nb_channels = 1;
    other.nb_samples = 0;
    EXPECT_EQ(FrameToPcm(&other, 1, 2, out), 0) << "no samples";
    other.nb_samples = 2;
    EXPECT_EQ(FrameToPcm(&other, 1, 1, out), 0) << "8-bit PCM is not made";
    EXPECT_EQ(FrameToPcm(&other, 1, 2, out), 4);
}

TEST_F(AudioReadersTest, WindowsMediaReaderFactsAndFingerprint)
{
    TWMF wmf(&stop_);
    TAudioStreamInfo facts;
    wmf.GetInfo(&facts, Sound("tone20.wma"));
    EXPECT_EQ(facts.CodecId, AV_CODEC_ID_WMAV2);
    EXPECT_EQ(facts.SampleRate, 44100);
    EXPECT_EQ(facts.Channels, 2);
    EXPECT_EQ(facts.BytesPerSample, 2);
    EXPECT_NEAR(double(facts.DurationMs), 20000.0, 200.0);
    EXPECT_GT(facts.BitRate, 0);

    TAudioStreamInfo info;
    wmf.GetInfoData(&info, Sound("tone20.wma"));
    EXPECT_EQ(info.Error, 0);
    EXPECT_TRUE(AnyWord(item_));

    // The second of two audio streams gives the facts and the sound.
    TAudioStreamInfo two;
    wmf.GetInfoData(&two, Sound("twoaudio.mka"));
    EXPECT_EQ(two.SampleRate, 22050);
    EXPECT_EQ(two.Channels, 1);
    EXPECT_EQ(two.Error, 0);
    EXPECT_EQ(wmf.Reader().audioStreamNumber, 2);

    // Beside a video stream only the sound is read.
    TAudioStreamInfo mixed;
    wmf.GetInfoData(&mixed, Sound("videoaudio.mkv"));
    EXPECT_EQ(mixed.Error, 0);
    EXPECT_EQ(wmf.Reader().videoStreamNumber, 1);
    EXPECT_EQ(wmf.Reader().audioStreamNumber, 2);
}

TEST_F(AudioReadersTest, DurationBeyond32BitsOfMsIsTheLargestValue)
{
    // A WMA whose header claims a play time of 2^63 - 1 in 100-ns units (the
    // File Properties object's field at offset 64).
    QFile in(TSounds::Get().Path(QStringLiteral("tone20.wma")));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    const char fileProperties[16] = {'\xA1', '\xDC', '\xAB', '\x8C', '\x47', '\xA9', '\xCF', '\x11',
                                     '\x8E', '\xE4', '\x00', '\xC0', '\x0C', '\x20', '\x53', '\x65'};
    const qsizetype at = bytes.indexOf(QByteArray(fileProperties, 16));
    ASSERT_GE(at, 0);
    ASSERT_LE(at + 72, bytes.size());
    for (int b = 0; b < 8; ++b)
        bytes[at + 64 + b] = char(b == 7 ? 0x7F : 0xFF);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("endless.wma"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(bytes), bytes.size());
    out.close();

    TWMF wmf(&stop_);
    TMMF mmf(&stop_);
    TAudioStreamInfo wmfFacts;
    wmf.GetInfo(&wmfFacts, Item(path));
    EXPECT_EQ(wmfFacts.DurationMs, 0xFFFFFFFFu);
    TAudioStreamInfo mmfFacts;
    mmf.GetInfo(&mmfFacts, Item(path));
    EXPECT_EQ(mmfFacts.DurationMs, 0xFFFFFFFFu);
    // The sound itself is read as usual.
    TAudioStreamInfo info;
    wmf.GetInfoData(&info, Item(path));
    EXPECT_EQ(info.Error, 0);
    TAudioStreamInfo mmfInfo;
    mmf.GetInfoData(&mmfInfo, Item(path));
    EXPECT_EQ(mmfInfo.Error, 0);
}

TEST_F(AudioReadersTest, WindowsMediaReaderRangeBeyond32Bits)
{
    TWMF wmf(&stop_);
    TAudioStreamInfo info;
    wmf.GetInfoData(&info, Sound("tone480.wma"));
    EXPECT_EQ(info.Error, 0);
    EXPECT_GT(wmf.Reader().rangeEnd, std::uint64_t(0xFFFFFFFFu));
    EXPECT_EQ(wmf.Reader().rangeEnd, std::uint64_t(info.DurationMs) * 10000u);
    EXPECT_EQ(wmf.Reader().SetRange(5, 5, 0, 1, 0, 0), eHResult::InvalidArg);
    EXPECT_EQ(wmf.Reader().SetRange(0, 0, 0, 1, 0, 0), eHResult::Ok); // 0 - 1 wraps: no range
}

TEST_F(AudioReadersTest, WindowsMediaReaderEndBefore15SecondsIsNoException)
{
    TWMF wmf(&stop_);
    TAudioStreamInfo info;
    EXPECT_NO_THROW(wmf.GetInfoData(&info, Sound("shortsound.wmv")));
    EXPECT_EQ(info.Error, 1);
}

TEST_F(AudioReadersTest, FilesInTurnLeaveNoHandleOpen)
{
    TWMF wmf(&stop_);
    TMMF mmf(&stop_);
    const QString files[] = {TSounds::Get().Path(QStringLiteral("tone20.wma")),
                             TSounds::Get().Path(QStringLiteral("tone20.mp3")),
                             TSounds::Get().Path(QStringLiteral("tone20.flac"))};
    for (int round = 0; round < 3; ++round) {
        for (const QString& file : files) {
            TAudioStreamInfo a;
            wmf.GetInfoData(&a, Item(file));
            TAudioStreamInfo b;
            mmf.GetInfo(&b, Item(file));
            EXPECT_EQ(OpenHandles(file), 0) << file.toStdString();
        }
    }
    // Nor does a refused file.
    TAudioStreamInfo c;
    EXPECT_THROW(mmf.GetInfo(&c, Sound("video.mp4")), ExceptionEx);
    EXPECT_EQ(OpenHandles(item_.Path), 0);
}

TEST_F(AudioReadersTest, DamagedFilesGiveAnErrorNotACrash)
{
    QTemporaryDir dir;
    TWMF wmf(&stop_);
    TMMF mmf(&stop_);
    int n = 0;
    for (const char* name : {"tone20.wma", "tone20.mp3", "tone20.flac"}) {
        const QString source = TSounds::Get().Path(QString::fromLatin1(name));
        for (const double keep : {0.0, 0.02, 0.3, 0.7}) {
            for (const bool overwrite : {false, true}) {
                const QString path =
                    Damaged(dir, source, QStringLiteral("d%1%2").arg(n++).arg(QString::fromLatin1(name)), keep,
                            overwrite);
                ASSERT_FALSE(path.isEmpty());
                for (int reader = 0; reader < 2; ++reader) {
                    for (const bool facts : {true, false}) {
                        TAudioStreamInfo info;
                        try {
                            if (reader == 0)
                                facts ? wmf.GetInfo(&info, Item(path)) : wmf.GetInfoData(&info, Item(path));
                            else
                                facts ? mmf.GetInfo(&info, Item(path)) : mmf.GetInfoData(&info, Item(path));
                        } catch (const ExceptionEx& e) {
                            EXPECT_TRUE(e.Message.startsWith(QLatin1String("MMF: "))
                                        || e.Message.startsWith(QLatin1String("WMF: ")));
                        }
                        EXPECT_EQ(OpenHandles(path), 0);
                    }
                }
            }
        }
    }
}

} // namespace
