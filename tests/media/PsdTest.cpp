// The Photoshop document reader over built documents: header values, the
// walk of the resource blocks (name padding, odd sizes, several EXIF blocks),
// damaged lengths, other versions, and documents opened by path. Each buffer
// lies at the very end of readable memory, so a read past it crashes the
// test in any build.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "common/GuardedBytes.h"
#include "common/ImageContainers.h"
#include "common/LogCapture.h"
#include "common/TestUtil.h"
#include "common/TiffBuilder.h"
#include "media/MetadataImage.h"
#include "media/Psd.h"

namespace {

using namespace testutil;

const QString kUnit = QStringLiteral("MetadataImage");

// A TIFF block naming its camera; a date when asked.
QByteArray ExifBlock(const QByteArray& make, bool withDate = false, bool littleEndian = false)
{
    TTiffBuilder b(littleEndian);
    b.AddIfd();
    b.AddAscii(0, 271, make);
    b.AddShorts(0, 274, {8});
    if (withDate)
        b.AddAscii(0, 0x0132, "2020:01:02 03:04:05");
    return b.Build();
}

struct sRead
{
    int result = -1;
    std::uint32_t width = 0, height = 0;
    std::uint16_t depth = 0;
    QByteArray make;
    QString date;
    std::size_t entries = 0; // the TIFF reader's log entries
};

sRead ReadPsd(const QByteArray& bytes)
{
    TLogCapture log;
    const TGuardedCopy copy(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    TExifData record;
    TPsd psd(record);
    sRead r;
    r.result = psd.AnalyseBuffer(copy.Data, static_cast<std::uint64_t>(bytes.size()), QStringLiteral("a.psd"));
    r.width = psd.Width;
    r.height = psd.Height;
    r.depth = psd.Depth;
    r.make = record.Make;
    r.date = record.GetTagText(0x0132);
    r.entries = log.EntriesOf(kUnit).size();
    return r;
}

const QByteArray kExif = ExifBlock("Canon");
const QByteArray kExifResource = PsdResource(0x0422, "", kExif);

TEST(PsdTest, HeaderAndResourceWalk)
{
    struct sCase
    {
        const char* name;
        QByteArray file;
        QByteArray make; // empty: no EXIF block read
    };
    const QByteArray odd = QByteArray(7, '\x09');
    const std::vector<sCase> cases = {
        {"empty resource section", PsdFile(QByteArray()), ""},
        {"EXIF block first", PsdFile(kExifResource), "Canon"},
        {"EXIF after an empty name", PsdFile(PsdResource(0x03ED, "", QByteArray(16, '\x01')) + kExifResource),
         "Canon"},
        {"EXIF after a name of 5", PsdFile(PsdResource(0x03ED, "abcde", QByteArray(16, '\x01')) + kExifResource),
         "Canon"},
        {"EXIF after a name of 4", PsdFile(PsdResource(0x03ED, "abcd", QByteArray(16, '\x01')) + kExifResource),
         "Canon"},
        {"EXIF named itself", PsdFile(PsdResource(0x0422, "exif", kExif)), "Canon"},
        {"EXIF after odd data", PsdFile(PsdResource(0x0404, "", odd) + kExifResource), "Canon"},
        {"odd EXIF then another block", PsdFile(PsdResource(0x0422, "", ExifBlock("Odd") + 'x') +
                                                PsdResource(0x0404, "", odd)),
         "Odd"},
        {"first block without its signature", PsdFile(PsdResource(0x0422, "", kExif, -1, "8BIX")), ""},
        {"later block without its signature",
         PsdFile(PsdResource(0x0404, "", odd) + PsdResource(0x0422, "", kExif, -1, "MeSa")), ""},
        {"colour data skipped", PsdFile(kExifResource, 480, 640, 8, 1, QByteArray(768, '\x33')), "Canon"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sRead r = ReadPsd(c.file);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.width, 640u);
        EXPECT_EQ(r.height, 480u);
        EXPECT_EQ(r.depth, 8);
        EXPECT_EQ(r.make, c.make);
        EXPECT_EQ(r.entries, 0u);
    }
}

// Both EXIF blocks reach the TIFF reader, in file order, with one record.
TEST(PsdTest, TwoExifBlocksFillOneRecord)
{
    const sRead r = ReadPsd(PsdFile(PsdResource(0x0422, "", ExifBlock("First", true)) +
                                    PsdResource(0x0404, "", QByteArray(3, '\x01')) +
                                    PsdResource(0x0422, "", ExifBlock("Second", false, true))));
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.make, QByteArray("Second"));
    EXPECT_EQ(r.date, QStringLiteral("2020:01:02 03:04:05"));
}

// Lengths that lead past the view, or past the section, end the walk with 0;
// an EXIF block that does not lie wholly in the view and its section is not
// read. Another version, another signature or a short header give 2.
TEST(PsdTest, DamagedAndOtherDocuments)
{
    struct sCase
    {
        const char* name;
        QByteArray file;
        int result;
        std::uint32_t width;
        QByteArray make;
    };
    const QByteArray whole = PsdFile(kExifResource);
    const QByteArray section = kExifResource + PsdResource(0x0404, "", QByteArray(8, '\x01'));
    const std::vector<sCase> cases = {
        {"version 2", PsdFile(kExifResource, 480, 640, 8, 2), 2, 0, ""},
        {"other signature", QByteArray("8BPX") + whole.mid(4), 2, 0, ""},
        {"header of 25 bytes", whole.left(25), 2, 0, ""},
        {"header only", whole.left(26), 0, 640, ""},
        {"cut in the resource length", whole.left(32), 0, 640, ""},
        {"colour length past the end", PsdFile(kExifResource).left(26) + BE32Bytes(0xFFFFFFF0), 0, 640, ""},
        {"resource length past the end", PsdFile(kExifResource, 480, 640, 8, 1, QByteArray(), 0xFFFFFFFF), 0, 640,
         "Canon"},
        {"EXIF size past the end", PsdFile(PsdResource(0x0422, "", kExif, 0x7FFFFFFF)), 0, 640, ""},
        {"EXIF past its section", PsdFile(kExifResource, 480, 640, 8, 1, QByteArray(), kExifResource.size() - 2), 0,
         640, ""},
        {"section ends after the EXIF block",
         PsdFile(section, 480, 640, 8, 1, QByteArray(), kExifResource.size() + 3), 0, 640, "Canon"},
        {"name length past the end", whole.left(whole.indexOf("8BIM") + 6) + '\xFF', 0, 640, ""},
        {"cut in a block's size", whole.left(whole.indexOf("8BIM") + 9), 0, 640, ""},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sRead r = ReadPsd(c.file);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.make, c.make);
    }
}

TEST(PsdTest, NoViewAndNames)
{
    TExifData record;
    TPsd psd(record);
    EXPECT_EQ(psd.Analyse(), 1);

    // An empty name keeps the name the reader had: the TIFF reader's entries
    // carry it.
    psd.FileName = QStringLiteral("kept.psd");
    const QByteArray damaged = PsdFile(PsdResource(0x0422, "", QByteArray("II\x2A\x00\x08\x00\x00\x00\x05", 9)));
    const TGuardedCopy copy(damaged.constData(), static_cast<std::size_t>(damaged.size()));
    TLogCapture log;
    EXPECT_EQ(psd.AnalyseBuffer(copy.Data, static_cast<std::uint64_t>(damaged.size()), QString()), 0);
    EXPECT_EQ(psd.FileName, QStringLiteral("kept.psd"));
    const auto entries = log.EntriesOf(kUnit);
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(entries.front().second.contains(QStringLiteral("Filename=kept.psd")));
}

TEST(PsdTest, OpenByPath)
{
    QTemporaryDir dir;
    TLogCapture log;
    {
        TExifData record;
        TPsd psd(record);
        EXPECT_EQ(psd.Open(dir.filePath(QStringLiteral("missing.psd"))), 1);
        EXPECT_EQ(psd.Analyse(), 1);
    }
    {
        TExifData record;
        TPsd psd(record);
        EXPECT_EQ(psd.Open(WriteFile(dir, QStringLiteral("empty.psd"), QByteArray())), 1);
        EXPECT_EQ(psd.Analyse(), 1);
    }
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("MemoryMappedFile.cpp")).empty());

    // The section starts after 100 KiB of colour data: past the head read at
    // Open, so the walk reads it as it goes.
    const QString path = WriteFile(dir, QStringLiteral("photo.psd"),
                                   PsdFile(kExifResource, 3000, 4000, 16, 1, QByteArray(100 * 1024, '\x07')));
    TExifData record;
    TPsd psd(record);
    ASSERT_EQ(psd.Open(path), 0);
    EXPECT_TRUE(psd.FileName.isEmpty());
    EXPECT_EQ(psd.Analyse(), 0);
    EXPECT_EQ(psd.Width, 4000u);
    EXPECT_EQ(psd.Height, 3000u);
    EXPECT_EQ(psd.Depth, 16);
    EXPECT_EQ(record.Make, QByteArray("Canon"));
    EXPECT_EQ(record.Orientation, 8u);
}

} // namespace
