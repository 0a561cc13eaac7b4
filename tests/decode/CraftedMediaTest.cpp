// Files of a few bytes that declare enormous contents: a video whose frames
// are 10000 x 10000 pixels, a WAV whose title is 2 GiB long, pictures beyond
// what the image readers admit. Each fails alone with its logged error,
// quickly and without taking the memory it declares; the same files within
// the bounds still decode.

#include "decode/AVcodec.h"

#include <cstring>
#include <limits>

#include <dlfcn.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "common/FakeVideoItem.h"
#include "common/FfmpegMedia.h"
#include "common/LogCapture.h"
#include "decode/ImageFileReader.h"
#include "mediabase/DecoderSettings.h"

namespace {

using testutil::sFakeVideoItem;

void Put32(QByteArray& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

void Put16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

QByteArray Chunk(const char* fourcc, const QByteArray& data)
{
    QByteArray b(fourcc, 4);
    Put32(b, std::uint32_t(data.size()));
    b += data;
    if (data.size() % 2 != 0)
        b.append('\0');
    return b;
}

QByteArray List(const char* type, const QByteArray& data)
{
    return Chunk("LIST", QByteArray(type, 4) + data);
}

// An AVI of frames 8-bit run-length coded frames of width x height, each of
// them the two bytes "end of picture": a file of about 1.5 KB whose frames
// the decoder allocates whole.
QByteArray RunLengthAvi(std::uint32_t width, std::uint32_t height, int frames)
{
    QByteArray avih;
    for (std::uint32_t v : {40000u, 0u, 0u, 0x10u, std::uint32_t(frames), 0u, 1u, 0u, width, height, 0u, 0u, 0u, 0u})
        Put32(avih, v);
    QByteArray strh("vids\0\0\0\0", 8);
    for (std::uint32_t v : {0u, 0u, 0u, 1u, 25u, 0u, std::uint32_t(frames), 0u, 0xFFFFFFFFu, 0u, 0u, 0u})
        Put32(strh, v);
    QByteArray strf;
    for (std::uint32_t v : {40u, width, height})
        Put32(strf, v);
    Put16(strf, 1); // planes
    Put16(strf, 8); // bits
    for (std::uint32_t v : {1u /* RLE8 */, 0u, 0u, 0u, 2u /* colours */, 0u, 0u, 0x00FFFFFFu})
        Put32(strf, v);
    const QByteArray header =
        List("hdrl", Chunk("avih", avih) + List("strl", Chunk("strh", strh) + Chunk("strf", strf)));
    const QByteArray frame("\x00\x01", 2);
    QByteArray movi;
    QByteArray index;
    for (int i = 0; i < frames; ++i) {
        index += QByteArray("00dc", 4);
        Put32(index, 0x10); // key frame
        Put32(index, std::uint32_t(4 + movi.size()));
        Put32(index, std::uint32_t(frame.size()));
        movi += Chunk("00dc", frame);
    }
    const QByteArray body = QByteArray("AVI ", 4) + header + List("movi", movi) + Chunk("idx1", index);
    return Chunk("RIFF", body);
}

// A mono WAV whose INFO list declares a title of 2 GiB; the file is 8 KB.
QByteArray WavWithAHugeTitle()
{
    QByteArray fmt;
    Put16(fmt, 1);
    Put16(fmt, 1);
    Put32(fmt, 44100);
    Put32(fmt, 88200);
    Put16(fmt, 2);
    Put16(fmt, 16);
    QByteArray list("LIST", 4);
    Put32(list, 0x7FFFFFF0u);
    list += QByteArray("INFOINAM", 8);
    Put32(list, 0x7FFFFF00u);
    list += QByteArray("title", 5);
    QByteArray samples(8000, '\0');
    for (int i = 0; i < samples.size(); i += 2)
        samples[i + 1] = char((i / 200) % 2 != 0 ? 0x20 : 0xE0);
    return Chunk("RIFF", QByteArray("WAVE", 4) + Chunk("fmt ", fmt) + list + Chunk("data", samples));
}

// The CRC of a PNG chunk (its type and data).
std::uint32_t PngCrc(const char* bytes, int size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        crc ^= std::uint8_t(bytes[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QString WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The most memory the process has held so far, in MiB.
long PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

class CraftedMediaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testutil::LoadSystemFfmpeg()); }
    void SetUp() override { SetThumbnailWriters(testutil::FakeVideoItemServices()); }
    void TearDown() override { SetThumbnailWriters(sThumbnailWriters()); }

    QTemporaryDir dir_;
};

// The loaded libavutil refuses any single allocation over the program's cap
// and grants the sizes real media need.
TEST_F(CraftedMediaTest, FFmpegAllocationsAreCappedWhenTheLibrariesLoad)
{
    void* library = GetAVcodecLibraryHandle(AVLibUtil);
    ASSERT_NE(library, nullptr);
    using Malloc = void* (*)(std::size_t);
    using Free = void (*)(void*);
    auto* allocate = reinterpret_cast<Malloc>(dlsym(library, "av_malloc"));
    auto* release = reinterpret_cast<Free>(dlsym(library, "av_free"));
    ASSERT_NE(allocate, nullptr);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(allocate(kMaxDecoderAllocation + 1), nullptr);
    void* frame = allocate(std::size_t(64) << 20);
    EXPECT_NE(frame, nullptr);
    release(frame);
}

// Frames over the pixel bound fail to decode, so the video fails with a
// logged error at once; the same file at 640 x 480 decodes.
TEST_F(CraftedMediaTest, AVideoOfGiganticFramesFailsAlone)
{
    struct sCase
    {
        const char* name;
        std::uint32_t width, height;
        bool decodes;
    };
    const sCase cases[] = {
        {"small.avi", 640, 480, true},
        {"huge.avi", 10000, 10000, false},
        {"wide.avi", 65000, 1100, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteFile(dir_, c.name, RunLengthAvi(c.width, c.height, 50));
        ASSERT_FALSE(path.isEmpty());
        testutil::TLogCapture log;
        TAVcodec decoder(false, nullptr, nullptr);
        sFakeVideoItem item;
        item.Path = path;
        TVideoStreamInfo info;
        const long before = PeakMiB();
        const std::int32_t result = decoder.ProcessVideo(item.Item(), info, false, false, 0);
        if (c.decodes) {
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_EQ(result, 3);
            EXPECT_FALSE(log.DescriptionsOf(QStringLiteral("AVcodec")).empty()) << "the failure is logged";
            EXPECT_LT(PeakMiB() - before, 64) << "no frame of the declared size was made";
        }
    }
}

// The title's 2 GiB are never allocated; the file then fails or opens on its
// own merits.
TEST_F(CraftedMediaTest, AWavDeclaringAGiganticTitleKeepsItsMemory)
{
    const QString path = WriteFile(dir_, "title.wav", WavWithAHugeTitle());
    ASSERT_FALSE(path.isEmpty());
    testutil::TLogCapture log;
    TAVcodec decoder(false, nullptr, nullptr);
    sFakeVideoItem item;
    item.Path = path;
    const long before = PeakMiB();
    TAudioStreamInfo facts;
    const std::int32_t result = decoder.ProcessAudio(item.Item(), &facts, true, nullptr);
    EXPECT_LT(PeakMiB() - before, 256);
    EXPECT_TRUE(result == 0 || result == 3) << result;
}

// Qt's readers keep to the same cap whatever resolution the settings admit:
// a PNG declaring 20000 x 20000 pixels is refused before its pixels exist.
TEST_F(CraftedMediaTest, ImageReadersKeepToTheCap)
{
    sImageLimits limits;
    limits.ResolutionMax = std::numeric_limits<std::int32_t>::max();
    FitImageAllocationLimit(limits);
    EXPECT_LE(std::int64_t(QImageReader::allocationLimit()), std::int64_t(kMaxDecoderAllocation >> 20));
    EXPECT_GE(std::int64_t(QImageReader::allocationLimit()), 50000000LL * 8 / (1024 * 1024))
        << "the default admitted resolution still fits";

    // An IHDR of 20000 x 20000 RGBA, an IDAT of a few bytes.
    QImage small(16, 16, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(small.save(&buffer, "PNG"));
    }
    const int ihdr = png.indexOf("IHDR");
    ASSERT_GT(ihdr, 0);
    const auto putBig32 = [&png](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    putBig32(ihdr + 4, 20000);
    putBig32(ihdr + 8, 20000);
    putBig32(ihdr + 4 + 13, PngCrc(png.constData() + ihdr, 4 + 13));
    const QString path = WriteFile(dir_, "huge.png", png);
    QImage image;
    const long before = PeakMiB();
    const sImageRead read = ReadImageFile(path, nullptr, &limits, image);
    EXPECT_NE(read.Result, eImageRead::Read);
    EXPECT_TRUE(image.isNull());
    EXPECT_LT(PeakMiB() - before, 256);
}

} // namespace
