// The camera RAW containers: the support level of each extension, and each
// container with a signature of its own read through the holder's dispatch
// over built files: where the TIFF block is found, what is not taken, the
// CR3 thumbnail box. Each file lies at the very end of readable memory, so a
// read past it crashes the test in any build.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "common/AudioTagBytes.h"
#include "common/GuardedBytes.h"
#include "common/ImageContainers.h"
#include "common/JpegSegments.h"
#include "common/LogCapture.h"
#include "common/TiffBuilder.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "mediabase/FileFormat.h"

namespace {

using namespace testutil;

const QString kUnit = QStringLiteral("MetadataImage");

TEST(ExifSupportLevelTest, Table)
{
    struct sCase
    {
        std::int32_t code;
        const char* extension;
        std::int32_t level;
    };
    const sCase cases[] = {
        {0x1014, ".cr3", 3}, {0x1014, ".nef", 3},  {0x1014, ".mef", 3}, {0x1014, ".raw", 3},
        {0x1014, ".mrw", 1}, {0x1014, ".dcr", 1},  {0x1014, ".crw", 0}, {0x1014, ".ptx", 0},
        {0x1014, ".CR3", 0}, {0x1014, "cr3", 0},   {0x1014, "", 0},     {0x1004, "", 3},
        {0x1001, ".png", 3}, {0x1013, ".psd", 3},  {0x1002, ".png", 0}, {0x21014, ".nef", 3},
        {0x11001, "", 3},    {0x4001, ".mp3", 0},  {0, ".jpg", 0},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(GetExifSupportLevel(c.code, QString::fromLatin1(c.extension)), c.level)
            << std::hex << c.code << " " << c.extension;
}

// A camera block whose orientation and make tell which block was read.
QByteArray CameraBlock(const QByteArray& make, bool littleEndian = true, std::uint16_t magic = 42)
{
    TTiffBuilder b(littleEndian);
    b.AddIfd();
    b.AddAscii(0, 271, make);
    b.AddShorts(0, 274, {3});
    return b.Build(magic);
}

QByteArray Thumbnail()
{
    static const QByteArray jpeg = TinyPicture("JPEG", 0x3060C0, 160, 120);
    return jpeg;
}

struct sRaw
{
    int result = -1;
    bool record = false;
    QByteArray make;
    std::size_t thumbnails = 0; // pictures with JPEG data
    std::vector<QString> log;
};

sRaw Analyse(const QByteArray& bytes)
{
    TLogCapture log;
    const TGuardedCopy copy(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    TExif holder;
    holder.FileName = QStringLiteral("a.raw");
    sRaw r;
    r.result = holder.AnalyseStep1(copy.Data, static_cast<std::uint64_t>(bytes.size()));
    r.record = holder.ExifData != nullptr;
    if (r.record) {
        r.make = holder.ExifData->Make;
        for (const SPicture* picture : holder.ExifData->Pictures)
            r.thumbnails += picture->JpegData != nullptr ? 1 : 0;
    }
    r.log = log.DescriptionsOf(kUnit);
    return r;
}

QByteArray Cr2File(const QByteArray& make)
{
    TTiffBuilder b(true);
    b.SetStart(16, Cr2Tail());
    b.AddIfd();
    b.AddAscii(0, 271, make);
    b.AddShorts(0, 274, {3});
    return b.Build();
}

TEST(RawContainersTest, Containers)
{
    struct sCase
    {
        const char* name;
        QByteArray file;
        std::uint8_t subtype;
        int result;
        QByteArray make; // "-": no record
        std::size_t thumbnails = 0;
    };
    const QByteArray canon = CameraBlock("Canon", false);
    const QByteArray cmt1 = IsoBox("CMT1", canon);
    const QByteArray thmb = Cr3Thmb(Thumbnail());
    const QByteArray bad = QByteArray("MM\x00\x2A\x00\x00\x00\x40", 8); // its directory lies past the block
    const QByteArray exifApp1 = JpegExifApp1(CameraBlock("Sigma"));
    QByteArray crw("II\x1A\x00\x00\x00HEAPCCDR\x02\x00", 16);
    crw += canon;
    const std::vector<sCase> cases = {
        {"CR2", Cr2File("Canon CR2"), rawCanonCR2, 0, "Canon CR2"},
        {"ORF IIRO", CameraBlock("Olympus", true, 0x4F52), rawOlympusIIRO, 0, "Olympus"},
        {"ORF MMOR", CameraBlock("Olympus", false, 0x4F52), rawOlympusMMOR, 0, "Olympus"},
        {"ORF IIRS", CameraBlock("Olympus", true, 0x5352), rawOlympusIIRS, 0, "Olympus"},
        {"CRW", crw, rawCanonCRW, 0, "-"},

        {"CR3 with its thumbnail", Cr3File(cmt1 + thmb), rawCanonCR3, 0, "Canon", 1},
        {"CR3 without CMT1", Cr3File(thmb + IsoBox("CMTX", canon)), rawCanonCR3, 0, "-"},
        {"CR3 with CMT1 past 4,096 bytes", Cr3File(IsoBox("free", QByteArray(4100, '\0')) + cmt1 + thmb),
         rawCanonCR3, 0, "-"},
        {"CR3 whose first CMT1 holds no TIFF header",
         Cr3File(IsoBox("CMT1", "XX" + canon) + cmt1 + thmb), rawCanonCR3, 0, "-"},
        {"CR3 whose CMT1 box size is below 16", Cr3File(IsoBox("CMT1", canon, 15) + thmb), rawCanonCR3, 0, "-"},
        {"CR3 whose CMT1 block fails", Cr3File(IsoBox("CMT1", bad) + thmb), rawCanonCR3, 1, "", 1},
        {"CR3 whose CMT1 box passes the end", Cr3File(IsoBox("CMT1", canon, 0x7FFFFFFF)), rawCanonCR3, 0, "Canon"},
        {"CR3 with THMB past 40,956 bytes", Cr3File(cmt1 + IsoBox("free", QByteArray(40960, '\0')) + thmb),
         rawCanonCR3, 0, "Canon", 0},
        {"CR3 whose THMB JPEG does not begin FF D8 FF", Cr3File(cmt1 + Cr3Thmb(QByteArray("\xFF\xD8\xFE") + Thumbnail().mid(3))),
         rawCanonCR3, 0, "Canon", 0},
        {"CR3 whose THMB JPEG does not end FF D9", Cr3File(cmt1 + Cr3Thmb(Thumbnail() + "ab")), rawCanonCR3, 0,
         "Canon", 0},
        {"CR3 whose THMB size passes the end", Cr3File(cmt1 + Cr3Thmb(Thumbnail(), 0x7FFFFFF0)), rawCanonCR3, 0,
         "Canon", 0},

        {"X3F", ExifRawFile(eExifRaw::X3F, exifApp1), rawSigmaX3F, 0, "Sigma"},
        {"RAF", ExifRawFile(eExifRaw::RAF, exifApp1), rawFujiRAF, 0, "Sigma"},
        {"RW2", ExifRawFile(eExifRaw::RW2, exifApp1), rawPanasonicRW2, 0, "Sigma"},
        {"RAF after Exif and other bytes", ExifRawFile(eExifRaw::RAF, exifApp1, QByteArray("Exif\0x", 6)), rawFujiRAF, 0, "Sigma"},
        {"RAF whose first Exif 00 00 is no APP1",
         ExifRawFile(eExifRaw::RAF, exifApp1, QByteArray("\xFF\xE2\x00\x40" "Exif\0\0", 10)), rawFujiRAF, 0, "-"},
        {"RAF whose APP1 length is below 16",
         ExifRawFile(eExifRaw::RAF, JpegSegment(0xE1, QByteArray("Exif\0\0", 6) + CameraBlock("Sigma"), 15)),
         rawFujiRAF, 0, "-"},
        {"RAF whose APP1 passes the end", ExifRawFile(eExifRaw::RAF, exifApp1).left(0x94 + 40), rawFujiRAF, 1, ""},
        {"X3F of 5 bytes", QByteArray("FOVb\x01"), rawSigmaX3F, 0, "-"},
        {"RW2 with its Exif past 4,096 bytes", ExifRawFile(eExifRaw::RW2, exifApp1, QByteArray(4096, '\0')),
         rawPanasonicRW2, 0, "-"},

        {"MRW", MrwFile(CameraBlock("Minolta", false)), rawMinoltaMRW, 0, "Minolta"},
        {"MRW whose TTW holds a little-endian block", MrwFile(CameraBlock("Minolta", true)), rawMinoltaMRW, 0, "-"},
        {"MRW whose TTW length passes the end", MrwFile(CameraBlock("Minolta", false), 0x7FFFFFFF), rawMinoltaMRW, 0,
         "Minolta"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TGuardedCopy copy(c.file.constData(), static_cast<std::size_t>(c.file.size()));
        const std::uint32_t format = IdentifyFileFormat(copy.Data, static_cast<std::uint64_t>(c.file.size()), false);
        ASSERT_EQ(FormatCodeOf(format), ffRAW);
        ASSERT_EQ(RawSubtypeOf(format), c.subtype);
        const sRaw r = Analyse(c.file);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.record, c.make != "-");
        if (r.record) {
            EXPECT_EQ(r.make, c.make);
            EXPECT_EQ(r.thumbnails, c.thumbnails);
        }
        // Only a failing TIFF block is logged.
        EXPECT_EQ(r.log.empty(), c.result == 0);
        for (const QString& description : r.log)
            EXPECT_EQ(description, QStringLiteral("Exif Out of data!"));
    }
}

// The CR3 thumbnail: the JPEG in place, not owned, not classified; a THMB
// JPEG whose segments run past its size is logged by the marker reader.
TEST(RawContainersTest, Cr3Thumbnail)
{
    const QByteArray file = Cr3File(IsoBox("CMT1", CameraBlock("Canon")) + Cr3Thmb(Thumbnail()));
    {
        const TGuardedCopy copy(file.constData(), static_cast<std::size_t>(file.size()));
        TExif holder;
        ASSERT_EQ(holder.AnalyseStep1(copy.Data, static_cast<std::uint64_t>(file.size())), 0);
        ASSERT_NE(holder.ExifData, nullptr);
        // After IFD0's picture, which has only its orientation.
        ASSERT_EQ(holder.ExifData->Pictures.size(), 2u);
        EXPECT_EQ(holder.ExifData->Pictures[0]->Status, ePicDataOnly);
        const SPicture& thumbnail = *holder.ExifData->Pictures[1];
        EXPECT_EQ(thumbnail.Width, 160);
        EXPECT_EQ(thumbnail.Height, 120);
        EXPECT_EQ(thumbnail.bOwnData, 0);
        EXPECT_EQ(thumbnail.Status, ePicUndefined);
        EXPECT_EQ(thumbnail.Orientation, 0);
        EXPECT_EQ(thumbnail.JpegData, copy.Data + file.indexOf("THMB") + 20);
        EXPECT_EQ(thumbnail.DataLen, static_cast<std::uint32_t>(Thumbnail().size()));
        // As specified, the choices never take it; it loads when asked.
        EXPECT_EQ(holder.GetBestPicture(512, 512, ePicKindAny, 0x7FFFFFFF), nullptr);
        EXPECT_EQ(holder.GetSmallestPicture(ePicKindAny), nullptr);
        TBitmapEx bitmap;
        EXPECT_EQ(thumbnail.LoadToGraphic(bitmap), 0);
        EXPECT_EQ(bitmap.Width(), 160);
        // The holder frees the record; the guarded bytes are not its to free.
    }

    // Segments that run past the stated size: FF D9 stands at its end, but
    // the marker walk runs out first.
    const QByteArray cut = JpegStream({JpegJfifApp0(), JpegFrame(0xC0, 8, 120, 160, 3)});
    const int frame = cut.indexOf(JpegFrame(0xC0, 8, 120, 160, 3));
    const QByteArray shortJpeg = cut.left(frame + 6) + "\xFF\xD9";
    TLogCapture log;
    const sRaw r = Analyse(Cr3File(IsoBox("CMT1", CameraBlock("Canon")) + Cr3Thmb(shortJpeg)));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.make, QByteArray("Canon"));
    EXPECT_EQ(r.thumbnails, 0u);
    EXPECT_EQ(r.log, std::vector<QString>{QStringLiteral("Exif Out of data!")});

    // AddCr3Thumbnail alone: null when the walk fails, nothing appended.
    TExifData record;
    const TGuardedCopy copy(shortJpeg.constData(), static_cast<std::size_t>(shortJpeg.size()));
    EXPECT_EQ(AddCr3Thumbnail(record, copy.Data, static_cast<std::uint32_t>(shortJpeg.size())), nullptr);
    EXPECT_TRUE(record.Pictures.empty());
}

} // namespace
