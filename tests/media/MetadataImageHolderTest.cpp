// The image file holder over files on disk: the dispatch by content and what
// the queries give for each kind of file, the picture choices, the rotation
// angle, and how the file is read: by ranges, as the readers ask, and never
// a byte they did not ask for.

#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "common/AudioTagBytes.h"
#include "common/Exiftool.h"
#include "common/GuardedBytes.h"
#include "common/ImageContainers.h"
#include "common/JpegSegments.h"
#include "common/LogCapture.h"
#include "common/TestUtil.h"
#include "common/TiffBuilder.h"
#include "lib/MemoryMappedFile.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "platform/FileAccess.h"

namespace {

using namespace testutil;

const QString kUnit = QStringLiteral("MetadataImage");
const QString kFileUnit = QStringLiteral("MemoryMappedFile.cpp");
constexpr std::int32_t kMaxPixels = std::numeric_limits<std::int32_t>::max();

QByteArray Thumbnail()
{
    static const QByteArray jpeg = TinyPicture("JPEG", 0x3060C0, 160, 120);
    return jpeg;
}

// A JPEG of pseudo-random pixels: its entropy-coded data is large.
QByteArray NoisyJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t x = 2463534242u;
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < width; ++column) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            line[column] = 0xFF000000u | (x & 0xFFFFFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// What a holder answers, as one text: file and memory runs compare equal.
QString Answers(const TExif& holder)
{
    std::int32_t width = 0, height = 0;
    holder.GetDimensions(width, height);
    QString text = QStringLiteral("format %1 record %2 size %3x%4 bits %5 orientation %6 device '%7' consistent %8")
                       .arg(holder.FormatCode, 0, 16)
                       .arg(holder.ExifData != nullptr)
                       .arg(width)
                       .arg(height)
                       .arg(holder.GetBitsPerPixel())
                       .arg(holder.GetOrientation())
                       .arg(QString::fromLatin1(holder.GetDeviceName()))
                       .arg(holder.IsConsistent());
    if (holder.ExifData != nullptr) {
        text += QStringLiteral(" make '%1' date '%2' latitude %3 description %4")
                    .arg(QString::fromLatin1(holder.ExifData->Make))
                    .arg(holder.ExifData->GetTagText(0x9003))
                    .arg(holder.ExifData->GetTagReal(kTagGpsLatitude))
                    .arg(qHash(holder.ExifData->GetTagText(0x010E)), 0, 16);
        for (const SPicture* p : holder.ExifData->Pictures)
            text += QStringLiteral(" [%1x%2 s%3 o%4 n%5]")
                        .arg(p->Width)
                        .arg(p->Height)
                        .arg(p->Status)
                        .arg(p->Orientation)
                        .arg(p->DataLen);
    }
    // Every usable picture loaded, with a digest of its pixels.
    if (holder.ExifData != nullptr) {
        for (const SPicture* p : holder.ExifData->Pictures) {
            if (p->Status != ePicUsable)
                continue;
            TBitmapEx bitmap;
            const int loaded = p->LoadToGraphic(bitmap);
            const QImage image = bitmap.ToImage();
            text += QStringLiteral(" loaded %1 %2x%3 %4")
                        .arg(loaded)
                        .arg(bitmap.Width())
                        .arg(bitmap.Height())
                        .arg(qHashBits(image.constBits(), static_cast<std::size_t>(image.sizeInBytes())), 0, 16);
        }
    }
    if (const SPicture* best = holder.GetBestPicture(512, 512, ePicKindAny, kMaxPixels))
        text += QStringLiteral(" best %1x%2").arg(best->Width).arg(best->Height);
    return text;
}

// Bytes read by this process so far.
std::uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// Leaves 0xA5 in the 4 MiB read buffer that the next file opened on this
// thread takes over: a reader that uses a byte it never asked to be read
// sees these instead of the file's.
// path holds 4 MiB of 0xA5.
void PoisonReadBuffer(const QString& path)
{
    TMemoryMappedFile file;
    file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READONLY, FILE_MAP_READ, 0, 64);
    file.UseReadWindows(true);
    ASSERT_EQ(file.Map(0, 0).size, 4u * 1024 * 1024);
    file.Close();
}

// Writes bytes with a hole: the first head bytes, then the rest from from.
QString WriteSparse(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes, qint64 head, qint64 from)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes.left(head)), head);
    EXPECT_TRUE(file.seek(from));
    EXPECT_EQ(file.write(bytes.mid(from)), bytes.size() - from);
    return path;
}

// A camera block whose values and data stand 40,000 bytes apart: each lies in
// a read block of its own, never read with its directory. IFD0 (make, model,
// orientation 6) points at its EXIF (date, 4,000 x 3,000) and GPS
// directories and links to IFD1, a JPEG thumbnail of pseudo-random pixels,
// which links to IFD2, 100 x 50 RGB pixels in three strips.
TTiffBuilder SpreadCameraBlock(bool littleEndian)
{
    TTiffBuilder b(littleEndian);
    const int ifd0 = b.AddIfd(), exif = b.AddIfd(), gps = b.AddIfd(), ifd1 = b.AddIfd(), ifd2 = b.AddIfd();
    std::uint16_t padTag = 0xC400;
    const auto pad = [&](int ifd) { b.AddAtOffset(ifd, padTag++, kTiffUndefined, 40000, QByteArray(40000, '\x77')); };
    const auto padData = [&] { b.AddData(QByteArray(40000, '\x66')); };
    pad(ifd0);
    b.AddAscii(ifd0, 271, "Canon");
    pad(ifd0);
    b.AddAscii(ifd0, 272, "Canon EOS 5D");
    // A text longer than a read block.
    QByteArray description(20000, 'd');
    for (int k = 0; k < description.size(); k += 97)
        description[k] = static_cast<char>('a' + k % 23);
    b.AddAscii(ifd0, 0x010E, description);
    b.AddShorts(ifd0, 274, {6});
    b.AddPointer(ifd0, 0x8769, {exif});
    b.AddPointer(ifd0, 0x8825, {gps});
    pad(exif);
    b.AddAscii(exif, 0x9003, "2021:06:15 10:20:30");
    b.AddLongs(exif, 0xA002, {4000});
    b.AddLongs(exif, 0xA003, {3000});
    pad(gps);
    b.Add(gps, 1, kTiffAscii, 2, QByteArray("N\0", 2));
    b.AddRationals(gps, 2, {{48, 1}, {51, 1}, {2400, 100}});

    padData();
    static const QByteArray thumbnail = NoisyJpeg(160, 120);
    const int jpeg = b.AddData(thumbnail);
    b.AddShorts(ifd1, 259, {6});
    b.AddDataOffset(ifd1, 513, kTiffLong, 1, jpeg);
    b.AddLongs(ifd1, 514, {static_cast<std::uint32_t>(thumbnail.size())});

    std::vector<int> strips;
    for (int i = 0; i < 3; ++i) {
        padData();
        QByteArray rows(5000, '\0');
        for (int k = 0; k < rows.size(); ++k)
            rows[k] = static_cast<char>((k * 7 + i * 31) & 0xFF);
        strips.push_back(b.AddData(rows));
    }
    b.AddShorts(ifd2, 259, {1});
    b.AddShorts(ifd2, 262, {2});
    b.AddShorts(ifd2, 258, {8, 8, 8});
    b.AddShorts(ifd2, 277, {3});
    b.AddShorts(ifd2, 256, {100});
    b.AddShorts(ifd2, 257, {50});
    pad(ifd2);
    b.AddDataOffsets(ifd2, 273, strips);
    pad(ifd2);
    b.AddLongs(ifd2, 279, {5000, 5000, 5000});
    b.Chain({ifd0, ifd1, ifd2});
    return b;
}

class ImageHolderTest : public ::testing::Test
{
protected:
    QString Write(const QString& name, const QByteArray& bytes) { return WriteFile(dir, name, bytes); }

    QTemporaryDir dir;
};

// A JPEG stream with an EXIF block and a frame header of the code given.
QByteArray ExifJpeg(const QByteArray& tiff, std::uint8_t frameCode = 0xC0)
{
    QByteArray frame = JpegFrame(0xC0, 8, 480, 640, 3);
    frame[1] = static_cast<char>(frameCode);
    return JpegStream({JpegJfifApp0(), JpegExifApp1(tiff), frame});
}

TEST_F(ImageHolderTest, FilesOfEveryKind)
{
    // The EXIF block of the SOF1 file: a main picture of 2,000 x 1,500 at
    // 16 bits per sample, 3 samples.
    TTiffBuilder sof1Block(false);
    sof1Block.AddIfd();
    sof1Block.AddLongs(0, 256, {2000});
    sof1Block.AddLongs(0, 257, {1500});
    sof1Block.AddShorts(0, 258, {16, 16, 16});
    sof1Block.AddShorts(0, 277, {3});
    // A block whose last value, the make, ends exactly where the segment does.
    TTiffBuilder lastBlock(true);
    lastBlock.AddIfd();
    lastBlock.AddShorts(0, 274, {8});
    lastBlock.AddAscii(0, 271, "Pentax");
    const QByteArray plain = TinyPicture("JPEG", 0x808080, 64, 48);
    const QByteArray truncated = ExifJpeg(SampleCameraBlock(true, Thumbnail()).Build()).left(300);
    QByteArray crw("II\x1A\x00\x00\x00HEAPCCDR\x02\x00", 16);
    crw += QByteArray(64, '\0');

    struct sCase
    {
        const char* name;
        QByteArray bytes;
        int analyse;
        std::uint32_t format;
        bool record;
        std::int32_t width, height, bits, orientation;
        QByteArray device;
        std::vector<QString> log; // MetadataImage entries
    };
    const std::vector<sCase> cases = {
        {"one byte", QByteArray("\x42"), 0, 0, false, 0, 0, 32, 1, "", {}},
        {"unknown bytes", QByteArray("no picture at all"), 0, 0, false, 0, 0, 32, 1, "", {}},
        {"PNG", TinyPicture("PNG", 0xFF0000, 8, 8), 0, 0x1002, false, 0, 0, 32, 1, "", {}},
        {"JPEG without EXIF", plain, 0, 0x1001, false, 64, 48, 24, 1, "", {}},
        {"JPEG with EXIF and an SOF1 frame", ExifJpeg(sof1Block.Build(), 0xC1), 0, 0x1001, true, 2000, 1500, 48, 1,
         ":", {}},
        {"truncated JPEG", truncated, 1, 0x1001, false, 0, 0, 32, 1, "", {QStringLiteral("Exif Out of data!")}},
        {"EXIF block ending with its segment", ExifJpeg(lastBlock.Build()), 0, 0x1001, true, 640, 480, 24, 8,
         "Pentax:", {}},
        // Bits per sample only in a secondary picture: 0 bits per pixel.
        // "Exif" 00 00 in an APP1 of length 6: no room for a block.
        {"APP1 EXIF of length 6",
         JpegSoi() + QByteArray("\xFF\xE1\x00\x06" "Exif\x00\x00" "\x00\x04" "ab", 14) +
             JpegFrame(0xC0, 8, 48, 64, 3) + JpegScan(),
         0, 0x1001, false, 64, 48, 24, 1, "", {}},
        {"TIFF", SampleCameraBlock(false, Thumbnail()).Build(), 0, 0x1004, true, 4000, 3000, 0, 6,
         "Canon:Canon EOS 5D", {}},
        {"Photoshop document", PsdFile(PsdResource(0x0422, "", SampleCameraBlock(true, Thumbnail()).Build())), 0,
         0x1013, true, 4000, 3000, 0, 6, "Canon:Canon EOS 5D", {}},
        {"Photoshop document of version 2", PsdFile(QByteArray(), 480, 640, 8, 2), 1, 0x1013, false, 0, 0, 32, 1, "",
         {}},
        {"CRW", crw, 0, 0x31014, false, 0, 0, 32, 1, "", {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TLogCapture log;
        TExif holder;
        ASSERT_EQ(holder.Open(Write(QStringLiteral("file"), c.bytes)), 0);
        EXPECT_EQ(holder.Analyse(), c.analyse);
        EXPECT_EQ(holder.FormatCode, c.format);
        EXPECT_EQ(holder.ExifData != nullptr, c.record);
        std::int32_t width = -1, height = -1;
        holder.GetDimensions(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(holder.GetBitsPerPixel(), c.bits);
        EXPECT_EQ(holder.GetOrientation(), c.orientation);
        EXPECT_EQ(holder.GetDeviceName(), c.device);
        EXPECT_EQ(log.DescriptionsOf(kUnit), c.log);
        if (c.analyse != 0) {
            EXPECT_EQ(holder.Width, 0);
            EXPECT_EQ(holder.Height, 0);
            EXPECT_EQ(holder.BitsPerPixel, 0);
        }
    }
}

TEST_F(ImageHolderTest, WithoutAFileTheQueriesGiveTheirDefaults)
{
    TLogCapture log;
    const auto expectDefaults = [](const TExif& holder) {
        std::int32_t width = -1, height = -1;
        holder.GetDimensions(width, height);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_EQ(holder.GetBitsPerPixel(), 32);
        EXPECT_EQ(holder.GetOrientation(), 1);
        EXPECT_TRUE(holder.GetDeviceName().isEmpty());
        EXPECT_FALSE(holder.IsConsistent());
        EXPECT_EQ(holder.GetSmallestPicture(ePicKindAny), nullptr);
        EXPECT_EQ(holder.GetBestPicture(512, 512, ePicKindAny, kMaxPixels), nullptr);
    };
    {
        TExif holder;
        EXPECT_EQ(holder.Analyse(), 1);
        expectDefaults(holder);
    }
    EXPECT_TRUE(log.EntriesOf(kUnit).empty());
    EXPECT_TRUE(log.EntriesOf(kFileUnit).empty());

    TExif empty;
    EXPECT_EQ(empty.Open(Write(QStringLiteral("empty.jpg"), QByteArray())), 1);
    EXPECT_EQ(log.DescriptionsOf(kFileUnit), std::vector<QString>{QStringLiteral("CreateFileMapping error")});
    EXPECT_EQ(empty.Analyse(), 1);
    EXPECT_EQ(empty.FormatCode, 0u);
    expectDefaults(empty);

    TExif missing;
    EXPECT_EQ(missing.Open(dir.filePath(QStringLiteral("missing.jpg"))), 1);
    EXPECT_EQ(missing.Analyse(), 1);
    EXPECT_EQ(log.DescriptionsOf(kFileUnit).back(), QStringLiteral("CreateFile failed!"));
    EXPECT_TRUE(log.EntriesOf(kUnit).empty());
}

TEST(ImageHolderPicturesTest, SmallestPicture)
{
    const auto picture = [](std::int32_t width, std::int32_t height, std::int32_t status, std::uint16_t orientation,
                            std::uint8_t implicit = 0) {
        auto* p = new SPicture();
        p->Width = width;
        p->Height = height;
        p->Status = status;
        p->Orientation = orientation;
        p->bImplicitOrientation = implicit;
        return p;
    };
    TExif holder;
    holder.ExifData = std::make_unique<TExifData>();
    std::vector<SPicture*>& pictures = holder.ExifData->Pictures;
    pictures = {
        picture(10, 10, ePicUsable, 0),            // no orientation: never taken
        picture(16, 16, ePicUnusable, 1),          // not usable
        picture(100, 50, ePicUsable, 1),           // the first of two of 5,000 pixels
        picture(50, 100, ePicUsable, 6),           //
        picture(200, 100, ePicUsable, 6, 1),       // implicit
        picture(40, 40, ePicDataOnly, 1),          // no data
        nullptr,
    };
    EXPECT_EQ(holder.GetSmallestPicture(ePicKindAny), pictures[2]);
    EXPECT_EQ(holder.GetSmallestPicture(ePicKindExplicit), pictures[2]);
    EXPECT_EQ(holder.GetSmallestPicture(ePicKindImplicit), pictures[4]);
    EXPECT_EQ(holder.GetSmallestPicture(3), nullptr);
    EXPECT_EQ(holder.GetSmallestPicture(-1), nullptr);
    EXPECT_EQ(holder.GetBestPicture(0, 0, ePicKindAny, kMaxPixels), pictures[4]);
}

TEST_F(ImageHolderTest, RotationAngle)
{
    TLogCapture log;
    for (std::uint16_t orientation = 0; orientation <= 9; ++orientation) {
        TTiffBuilder b(true);
        b.AddIfd();
        b.AddShorts(0, 274, {orientation});
        const int angle = orientation == 6 ? 270 : orientation == 8 ? 90 : orientation == 3 ? 180 : 0;
        EXPECT_EQ(GetExifRotationAngle(Write(QStringLiteral("o.tif"), b.Build())), angle) << orientation;
    }
    EXPECT_EQ(GetExifRotationAngle(Write(QStringLiteral("plain.jpg"), TinyPicture("JPEG", 0x123456, 8, 8))), 0);
    EXPECT_EQ(GetExifRotationAngle(Write(QStringLiteral("cut.jpg"), ExifJpeg(QByteArray()).left(40))), 0);
    EXPECT_TRUE(log.EntriesOf(kFileUnit).empty());
    EXPECT_EQ(GetExifRotationAngle(dir.filePath(QStringLiteral("missing.jpg"))), 0);
    EXPECT_EQ(log.DescriptionsOf(kFileUnit), std::vector<QString>{QStringLiteral("CreateFile failed!")});
}

// exiftool tags a photo made by Qt; the holder reads what it wrote.
TEST_F(ImageHolderTest, PhotoTaggedByExiftool)
{
    const QString photo = Write(QStringLiteral("photo.jpg"), NoisyJpeg(640, 480));
    const QString error = RunExiftool(CameraPhotoTags(Write(QStringLiteral("thumb.jpg"), Thumbnail())), photo);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    TLogCapture log;
    TExif holder;
    ASSERT_EQ(holder.Open(photo), 0);
    ASSERT_EQ(holder.Analyse(), 0);
    EXPECT_TRUE(log.EntriesOf(kUnit).empty());
    std::int32_t width = 0, height = 0;
    holder.GetDimensions(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(holder.GetBitsPerPixel(), 24);
    EXPECT_EQ(holder.GetOrientation(), 6);
    EXPECT_EQ(holder.GetDeviceName(), QByteArray("Canon:Canon EOS 5D"));
    EXPECT_TRUE(holder.IsConsistent());
    SPicture* best = holder.GetBestPicture(512, 512, ePicKindAny, kMaxPixels);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best, holder.GetSmallestPicture(ePicKindAny));
    EXPECT_EQ(best->GetRotationAngle(), 270);
    TBitmapEx bitmap;
    ASSERT_EQ(best->LoadToGraphic(bitmap), 0);
    EXPECT_EQ(bitmap.Width(), 160);
    EXPECT_EQ(bitmap.Height(), 120);
    EXPECT_EQ(GetExifRotationAngle(photo), 270);
}

// Every container read from its file, by ranges, gives what its bytes held
// in memory give; the parts each reader needs stand past the head read at
// Open, and the read buffer holds other bytes than the file's.
TEST_F(ImageHolderTest, FilesReadByRangesGiveWhatTheirBytesGive)
{
    // A JPEG's APP1 and an X3F's hold at most 64 KiB: the sample block.
    const QByteArray camera = SampleCameraBlock(true, Thumbnail()).Build();
    const QByteArray spread = SpreadCameraBlock(false).Build();
    TTiffBuilder cr2 = SpreadCameraBlock(true);
    cr2.SetStart(16, Cr2Tail());
    struct sCase
    {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<sCase> cases = {
        {"JPEG", JpegStream({JpegJfifApp0(), JpegSegment(0xE2, QByteArray(65000, '\x5A')), JpegExifApp1(camera),
                             JpegFrame(0xC0, 8, 3000, 4000, 3)})},
        {"TIFF", SpreadCameraBlock(true).Build()},
        {"big-endian TIFF", spread},
        {"Photoshop", PsdFile(PsdResource(0x0422, "", spread), 3000, 4000, 8, 1, QByteArray(70000, '\x5A'))},
        {"CR2", cr2.Build()},
        {"CR3", Cr3File(Cr3Thmb(Thumbnail()) + IsoBox("CMT1", spread))},
        {"RAF", ExifRawFile(eExifRaw::RAF, JpegExifApp1(camera))},
        {"MRW", MrwFile(spread)},
        {"ORF", SpreadCameraBlock(true).Build(0x4F52)},
    };
    const QString poison = Write(QStringLiteral("poison"), QByteArray(4 * 1024 * 1024, '\xA5'));
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString inMemory;
        {
            const TGuardedCopy copy(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()));
            TExif holder;
            ASSERT_EQ(holder.AnalyseStep1(copy.Data, static_cast<std::uint64_t>(c.bytes.size())), 0);
            inMemory = Answers(holder);
        }
        const QString path = Write(QStringLiteral("file"), c.bytes);
        PoisonReadBuffer(poison);
        TLogCapture log;
        TExif holder;
        ASSERT_EQ(holder.Open(path), 0);
        ASSERT_EQ(holder.Analyse(), 0);
        EXPECT_EQ(Answers(holder), inMemory);
        EXPECT_TRUE(log.EntriesOf(kUnit).empty());
        EXPECT_TRUE(inMemory.contains(QStringLiteral("record 1"))) << inMemory.toStdString();
    }
}

// A 48 MB file whose directories stand at its end costs reads of its head and
// of a few blocks there; its thumbnail still loads.
TEST_F(ImageHolderTest, ALargeFileIsReadWhereItsOffsetsLead)
{
    constexpr std::uint32_t kStart = 48 * 1000 * 1000;
    TTiffBuilder b = SampleCameraBlock(true, Thumbnail());
    b.SetStart(kStart);
    const QString path = WriteSparse(dir, QStringLiteral("large.tif"), b.Build(), 8, kStart);

    const std::uint64_t before = BytesRead();
    TExif holder;
    ASSERT_EQ(holder.Open(path), 0);
    ASSERT_EQ(holder.Analyse(), 0);
    EXPECT_EQ(holder.GetOrientation(), 6);
    EXPECT_EQ(holder.GetDeviceName(), QByteArray("Canon:Canon EOS 5D"));
    SPicture* best = holder.GetBestPicture(512, 512, ePicKindAny, kMaxPixels);
    ASSERT_NE(best, nullptr);
    TBitmapEx bitmap;
    ASSERT_EQ(best->LoadToGraphic(bitmap), 0);
    EXPECT_EQ(bitmap.Width(), 160);
    const std::uint64_t read = BytesRead() - before;
    EXPECT_LT(read, 256u * 1024) << read;
}

// A JPEG whose segments pass the first window is walked again over a window
// of the whole file; one cut there logs its running out once, at the real
// end. A large JPEG whose metadata lies in its head costs one read of it.
TEST_F(ImageHolderTest, JpegSegmentsPastTheFirstWindow)
{
    std::vector<QByteArray> segments = {JpegJfifApp0()};
    for (int i = 0; i < 70; ++i)
        segments.push_back(JpegSegment(0xE2, QByteArray(65000, static_cast<char>(i))));
    segments.push_back(JpegExifApp1(SampleCameraBlock(false, Thumbnail()).Build()));
    segments.push_back(JpegFrame(0xC0, 8, 3000, 4000, 3));
    const QByteArray stream = JpegStream(segments);
    ASSERT_GT(stream.size(), 4 * 1024 * 1024 + 100000);

    TLogCapture log;
    {
        TExif holder;
        ASSERT_EQ(holder.Open(Write(QStringLiteral("long.jpg"), stream)), 0);
        ASSERT_EQ(holder.Analyse(), 0);
        EXPECT_EQ(holder.ViewSize, static_cast<std::uint64_t>(stream.size()));
        std::int32_t width = 0, height = 0;
        holder.GetDimensions(width, height);
        EXPECT_EQ(width, 4000);
        EXPECT_EQ(height, 3000);
        EXPECT_EQ(holder.GetOrientation(), 6);
        SPicture* best = holder.GetBestPicture(512, 512, ePicKindAny, kMaxPixels);
        ASSERT_NE(best, nullptr);
        TBitmapEx bitmap;
        EXPECT_EQ(best->LoadToGraphic(bitmap), 0);
        EXPECT_EQ(bitmap.Width(), 160);
    }
    EXPECT_TRUE(log.EntriesOf(kUnit).empty());
    {
        TExif holder;
        ASSERT_EQ(holder.Open(Write(QStringLiteral("cut.jpg"), stream.left(4 * 1024 * 1024 + 30000))), 0);
        EXPECT_EQ(holder.Analyse(), 1);
        EXPECT_EQ(holder.Width, 0);
    }
    EXPECT_EQ(log.DescriptionsOf(kUnit), std::vector<QString>{QStringLiteral("Exif Out of data!")});

    const QByteArray head = JpegStream({JpegJfifApp0(), JpegExifApp1(SampleCameraBlock(true, Thumbnail()).Build()),
                                        JpegFrame(0xC0, 8, 3000, 4000, 3)});
    const QString large = WriteSparse(dir, QStringLiteral("large.jpg"), head + QByteArray(6000000, '\x11') + "\xFF\xD9",
                                      head.size(), 5000000);
    const std::uint64_t before = BytesRead();
    TExif holder;
    ASSERT_EQ(holder.Open(large), 0);
    ASSERT_EQ(holder.Analyse(), 0);
    EXPECT_EQ(holder.GetOrientation(), 6);
    const std::uint64_t read = BytesRead() - before;
    EXPECT_LE(read, 64u * 1024 + 4096) << read;
}

// A file cut after it was opened: the analysis fails with the reader's entry;
// a picture whose bytes are gone does not load and leaves the bitmap alone.
TEST_F(ImageHolderTest, FileCutWhileRead)
{
    TTiffBuilder b = SampleCameraBlock(true, Thumbnail());
    b.SetStart(1000000);
    const QString path = Write(QStringLiteral("cut.tif"), b.Build());
    TLogCapture log;
    {
        TExif holder;
        ASSERT_EQ(holder.Open(path), 0);
        ASSERT_TRUE(QFile::resize(path, 500000));
        EXPECT_EQ(holder.Analyse(), 1);
        EXPECT_EQ(holder.FormatCode, 0x1004u);
        EXPECT_NE(holder.ExifData, nullptr);
    }
    EXPECT_EQ(log.DescriptionsOf(kFileUnit), std::vector<QString>{QStringLiteral("File truncated while mapped!")});

    // The thumbnail's data, past the head, is read when it loads.
    TTiffBuilder c(true);
    c.SetStart(60000);
    c.AddIfd();
    c.AddIfd();
    c.AddShorts(0, 274, {1});
    const QByteArray thumbnail = NoisyJpeg(320, 240);
    ASSERT_GT(thumbnail.size(), 40000);
    const int data = c.AddData(thumbnail);
    c.AddShorts(1, 259, {6});
    c.AddDataOffset(1, 513, kTiffLong, 1, data);
    c.AddLongs(1, 514, {static_cast<std::uint32_t>(thumbnail.size())});
    c.Chain({0, 1});
    const QString far = Write(QStringLiteral("thumb.tif"), c.Build());
    TExif holder;
    ASSERT_EQ(holder.Open(far), 0);
    ASSERT_EQ(holder.Analyse(), 0);
    SPicture* best = holder.GetBestPicture(512, 512, ePicKindAny, kMaxPixels);
    ASSERT_NE(best, nullptr);
    ASSERT_TRUE(QFile::resize(far, c.DataOffset(data) + 100));
    TBitmapEx bitmap;
    bitmap.SetSize(3, 2);
    EXPECT_EQ(best->LoadToGraphic(bitmap), 2);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(log.DescriptionsOf(kFileUnit).size(), 2u);
}

} // namespace
