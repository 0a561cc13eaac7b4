// The audio fingerprint picks its samples at the rate the decoded PCM comes
// at, which a decoder may change from the one the stream declares: HE-AAC's
// decoder doubles it once it meets the high band. Both decoding paths (the
// FFmpeg layer and the Windows Media reader) are checked against the WAV
// source of the same sound.

#include "decode/AVcodec.h"
#include "decode/WMF.h"

#include <bit>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/FakeVideoItem.h"
#include "common/FfmpegMedia.h"
#include "common/PcmMelody.h"
#include "decode/MMF.h"
#include "decode/PcmBufferList.h"
#include "platform/ExceptionEx.h"

namespace {

using testutil::sFakeVideoItem;

using Print = std::vector<std::uint32_t>;

// Bits that differ between two fingerprints, of 768.
int Distance(const Print& a, const Print& b)
{
    int d = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        d += std::popcount(a[i] ^ b[i]);
    return d;
}

// Copies of a lossy codec keep most bits; prints of unrelated sound, or of
// one sound read at the wrong pace, differ in about half of them.
constexpr int kAlike = 150;

std::vector<int> Bits(const QByteArray& bytes, qsizetype from, qsizetype to)
{
    std::vector<int> bits;
    for (qsizetype i = from; i < to; ++i)
        for (int k = 7; k >= 0; --k)
            bits.push_back((std::uint8_t(bytes[i]) >> k) & 1);
    return bits;
}

// An ADTS stream of AAC-LC whose frames from first on carry an empty SBR
// element (a fill element of SBR data without a header) just before their
// end: the decoder takes the stream for HE-AAC with implicit signalling from
// that frame on and doubles its output rate there, as it does with a real
// HE-AAC stream whose high band shows after its first frame. Empty when the
// stream is not ADTS as expected.
QByteArray WithLateHighBand(const QByteArray& adts, int first)
{
    QByteArray out;
    qsizetype p = 0;
    for (int n = 0; p + 7 <= adts.size(); ++n) {
        const auto* h = reinterpret_cast<const std::uint8_t*>(adts.constData() + p);
        if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0)
            return QByteArray();
        const int headerSize = (h[1] & 1) != 0 ? 7 : 9;
        const qsizetype length = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
        if (length <= headerSize || p + length > adts.size())
            return QByteArray();
        if (n < first) {
            out += adts.mid(p, length);
            p += length;
            continue;
        }
        std::vector<int> bits = Bits(adts, p + headerSize, p + length);
        // The raw block ends with the end element (111) and zero padding.
        qsizetype last = qsizetype(bits.size()) - 1;
        while (last >= 0 && bits[std::size_t(last)] == 0)
            --last;
        if (last < 2)
            return QByteArray();
        bits.resize(std::size_t(last - 2));
        // Fill element, count 1: extension type SBR data, no header, padding.
        for (int b : {1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1})
            bits.push_back(b);
        while (bits.size() % 8 != 0)
            bits.push_back(0);
        QByteArray frame = adts.mid(p, headerSize);
        for (std::size_t i = 0; i < bits.size(); i += 8) {
            int byte = 0;
            for (int k = 0; k < 8; ++k)
                byte = (byte << 1) | bits[i + std::size_t(k)];
            frame.append(char(byte));
        }
        const qsizetype size = frame.size();
        frame[3] = char((std::uint8_t(frame[3]) & 0xFC) | ((size >> 11) & 3));
        frame[4] = char((size >> 3) & 0xFF);
        frame[5] = char((std::uint8_t(frame[5]) & 0x1F) | ((size & 7) << 5));
        out += frame;
        p += length;
    }
    return out;
}

class DecodedRateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testutil::LoadSystemFfmpeg()); }
    void SetUp() override
    {
        SetThumbnailWriters(testutil::FakeVideoItemServices());
        // 32 s of melody after half a second of silence, at 44.1 kHz.
        testutil::sMelody melody;
        melody.seconds = 32;
        melody.seed = 3;
        melody.leadingSilence = 0.5;
        const std::vector<std::int16_t> pcm = testutil::MelodyPcm(melody);
        TPcmBufferList list(786432);
        list.SetFormat(2, 44100, 16);
        list.Clear();
        ASSERT_EQ(list.Append(pcm.data(), std::int32_t(pcm.size() / 2)), std::int32_t(pcm.size() / 2));
        wav_ = dir_.filePath(QStringLiteral("melody.wav"));
        ASSERT_FALSE(SaveWaveFile(&list, wav_));
    }
    void TearDown() override { SetThumbnailWriters(sThumbnailWriters()); }

    // The LC stream at half the rate, its high band from frame 1 on.
    QString LateHighBand(const char* name)
    {
        const QString lc = dir_.filePath(QStringLiteral("lc.aac"));
        const QString error = testutil::RunFfmpeg({QStringLiteral("-i"), wav_, QStringLiteral("-ar"),
                                                   QStringLiteral("22050"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                                   QStringLiteral("-b:a"), QStringLiteral("96k"), QStringLiteral("-f"),
                                                   QStringLiteral("adts"), lc});
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        QFile in(lc);
        if (!in.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray he = WithLateHighBand(in.readAll(), 1);
        EXPECT_FALSE(he.isEmpty());
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QFile out(path);
        if (he.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(he) != he.size())
            return QString();
        return path;
    }

    Print FFmpegPrint(const QString& path, TAudioStreamInfo& info)
    {
        sFakeVideoItem item;
        item.Path = path;
        TAVcodec decoder(false, nullptr, nullptr);
        EXPECT_EQ(decoder.ProcessAudio(item.Item(), &info, false, nullptr), 0) << path.toStdString();
        EXPECT_EQ(info.Error, 0) << path.toStdString();
        return Print(std::begin(item.AudioWords), std::end(item.AudioWords));
    }

    QTemporaryDir dir_;
    QString wav_;
};

TEST_F(DecodedRateTest, TheFFmpegPathReadsTheSoundAtTheDecodedRate)
{
    const QString he = LateHighBand("late.aac");
    ASSERT_FALSE(he.isEmpty());
    TAudioStreamInfo wavInfo;
    const Print source = FFmpegPrint(wav_, wavInfo);
    TAudioStreamInfo heInfo;
    const Print copy = FFmpegPrint(he, heInfo);
    EXPECT_EQ(heInfo.SampleRate, 44100) << "the rate of the PCM, not the stream's 22050";
    EXPECT_LT(Distance(source, copy), kAlike);

    // The player's WAV buffer takes the decoded rate too: what it held at
    // the stream's rate was silence.
    TAVcodec decoder(false, nullptr, nullptr);
    sFakeVideoItem item;
    item.Path = he;
    TPcmBufferList list(786432);
    TAudioStreamInfo listed;
    EXPECT_EQ(decoder.ProcessAudio(item.Item(), &listed, false, &list), 0);
    EXPECT_EQ(list.SampleRate(), 44100u);
}

TEST_F(DecodedRateTest, TheWindowsMediaReaderReadsTheSoundAtTheDecodedRate)
{
    const QString adts = LateHighBand("late.aac");
    ASSERT_FALSE(adts.isEmpty());
    // The same stream in an ASF file, the reader's own container.
    const QString asf = dir_.filePath(QStringLiteral("late.wma"));
    const QString error = testutil::RunFfmpeg({QStringLiteral("-i"), adts, QStringLiteral("-c"), QStringLiteral("copy"),
                                               QStringLiteral("-f"), QStringLiteral("asf"), asf});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    TAudioStreamInfo wavInfo;
    const Print source = FFmpegPrint(wav_, wavInfo);

    MFStartup();
    {
        TWMF wmf(nullptr);
        sFakeVideoItem item;
        item.Path = asf;
        TAudioStreamInfo info;
        ASSERT_NO_THROW(wmf.GetInfoData(&info, item.Item()));
        EXPECT_EQ(info.Error, 0);
        EXPECT_EQ(info.SampleRate, 44100);
        EXPECT_LT(Distance(source, Print(std::begin(item.AudioWords), std::end(item.AudioWords))), kAlike);
    }
    MFShutdownOnce();
}

// A real HE-AAC file, where ffmpeg has an encoder for it.
TEST_F(DecodedRateTest, AnHEAACCopyIsAlikeItsSource)
{
    const QString m4a = dir_.filePath(QStringLiteral("he.m4a"));
    const QString error = testutil::RunFfmpeg({QStringLiteral("-i"), wav_, QStringLiteral("-c:a"),
                                               QStringLiteral("libfdk_aac"), QStringLiteral("-profile:a"),
                                               QStringLiteral("aac_he"), QStringLiteral("-b:a"), QStringLiteral("48k"),
                                               m4a});
    if (!error.isEmpty())
        GTEST_SKIP() << "ffmpeg has no HE-AAC encoder here (libfdk_aac): " << error.toStdString();
    TAudioStreamInfo wavInfo;
    const Print source = FFmpegPrint(wav_, wavInfo);
    TAudioStreamInfo info;
    const Print copy = FFmpegPrint(m4a, info);
    EXPECT_EQ(info.SampleRate, 44100);
    EXPECT_LT(Distance(source, copy), kAlike);
}

} // namespace
