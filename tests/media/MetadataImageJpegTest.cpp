// The JPEG marker reader over built streams: frame facts, frame header,
// EXIF, XMP and Photoshop positions, the segment cap, streams that run out and every cut of a
// whole stream. Each stream lies at the very end of readable memory, so a
// read past it crashes the test in any build.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "common/GuardedBytes.h"
#include "common/JpegSegments.h"
#include "common/LogCapture.h"
#include "media/MetadataImage.h"
#include "platform/ExceptionEx.h"

namespace {

using namespace testutil;

const QString kUnit = QStringLiteral("MetadataImage");

// What one walk gave: the result, the fields (positions as offsets, -1 for
// none) and the reader's log entries.
struct sWalk
{
    int result = -1;
    std::int64_t sof0 = -1;
    std::int64_t sof2 = -1;
    std::int64_t exif = -1;
    int width = 0;
    int height = 0;
    int precision = 0;
    int components = 0;
    std::vector<std::pair<logread::sLogEntry, QString>> entries;
};

std::int64_t OffsetOf(const std::uint8_t* position, const std::uint8_t* data)
{
    return position == nullptr ? -1 : position - data;
}

sWalk Walk(const QByteArray& stream, bool readFrame)
{
    TLogCapture log;
    const TGuardedCopy copy(stream.constData(), static_cast<std::size_t>(stream.size()));
    TJpeg jpeg;
    sWalk w;
    w.result = jpeg.AnalyseData(copy.Data, static_cast<std::uint64_t>(stream.size()), QStringLiteral("photo.jpg"),
                                readFrame);
    w.sof0 = OffsetOf(jpeg.Sof0Segment, copy.Data);
    w.sof2 = OffsetOf(jpeg.Sof2Segment, copy.Data);
    w.exif = OffsetOf(jpeg.ExifSegment, copy.Data);
    w.width = jpeg.Width;
    w.height = jpeg.Height;
    w.precision = jpeg.Precision;
    w.components = jpeg.Components;
    w.entries = log.EntriesOf(kUnit);
    return w;
}

QByteArray Many(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += JpegSegment(0xEF, QByteArray());
    return out;
}

const QByteArray kSof0 = JpegFrame(0xC0, 8, 480, 640, 3);
const QByteArray kSof2 = JpegFrame(0xC2, 12, 0x1234, 0xFEDC, 1);
const QByteArray kTiff("MM\x00\x2A\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00", 14);
const QByteArray kExif = JpegExifApp1(kTiff);
const QByteArray kApp0 = JpegJfifApp0();

TEST(JpegMarkersTest, BuiltStreams)
{
    const QByteArray notExif = JpegSegment(0xE1, QByteArray("Exif\0x", 6) + kTiff);
    const QByteArray sos = QByteArray("\xFF\xDA", 2);
    struct sCase
    {
        const char* name;
        QByteArray stream;
        bool readFrame;
        int result;
        std::int64_t sof0, sof2, exif;
        int width, height, precision, components;
        std::size_t entries; // Warning entries "Exif Out of data!"
    };
    const std::int64_t afterApp0 = 2 + kApp0.size();
    const sCase cases[] = {
        {"SOF0 read", JpegStream({kSof0}), true, 0, 2, -1, -1, 640, 480, 8, 3, 0},
        {"SOF0 not read", JpegStream({kSof0}), false, 0, 2, -1, -1, 0, 0, 0, 0, 0},
        {"SOF2", JpegStream({kApp0, kSof2}), true, 0, -1, afterApp0, -1, 0xFEDC, 0x1234, 12, 1, 0},
        {"SOF0 then SOF2", JpegStream({kSof0, kSof2}), true, 0, 2, 2 + kSof0.size(), -1, 0xFEDC, 0x1234, 12, 1, 0},
        {"last SOF0 kept", JpegStream({kSof0, kApp0, kSof0}), false, 0, afterApp0 + kSof0.size(), -1, -1, 0, 0, 0,
         0, 0},
        {"first of two EXIF", JpegStream({kApp0, kExif, kExif, kSof0}), true, 0, afterApp0 + 2 * kExif.size(), -1,
         afterApp0, 640, 480, 8, 3, 0},
        {"XMP then EXIF", JpegStream({JpegXmpApp1(), kExif}), true, 0, -1, -1, 2 + JpegXmpApp1().size(), 0, 0, 0, 0, 0},
        {"Exif and other bytes", JpegStream({notExif}), true, 0, -1, -1, -1, 0, 0, 0, 0, 0},
        {"1,001 segments", JpegStream({Many(1001)}), true, 0, -1, -1, -1, 0, 0, 0, 0, 0},
        {"1,002 segments", JpegStream({Many(1002)}), true, 1, -1, -1, -1, 0, 0, 0, 0, 0},
        // The scan right after FF D8 is walked over by its length; the entropy-coded
        // bytes are then taken as marker and length until FF DA follows.
        {"scan after SOI", JpegSoi() + JpegSegment(0xDA, "ab") + QByteArray("\x12\x34\x00\x03z", 5) + sos, true, 0, -1,
         -1, -1, 0, 0, 0, 0, 0},
        {"end of image walked", JpegStream({JpegSegment(0xD9, QByteArray()), kSof0}), true, 0, 6, -1, -1, 640, 480, 8,
         3, 0},
        {"fill bytes walked", JpegSoi() + QByteArray("\xFF\xFF\x00\x02", 4) + kSof0 + sos, true, 0, 6, -1, -1, 640, 480,
         8, 3, 0},
        {"ends after a segment", JpegSoi() + kExif + kSof0, true, 1, 2 + kExif.size(), -1, 2, 640, 480, 8, 3, 1},
        {"ends inside a length", JpegSoi() + kSof0 + QByteArray("\xFF\xDB\x00", 3), true, 1, 2, -1, -1, 640, 480, 8,
         3, 1},
        {"length past the end", JpegSoi() + JpegSegment(0xE0, "x", 0xFFFF) + sos, true, 1, -1, -1, -1, 0, 0, 0, 0, 1},
        {"empty", QByteArray(), true, 1, -1, -1, -1, 0, 0, 0, 0, 1},
        {"one byte", QByteArray("\xFF", 1), true, 1, -1, -1, -1, 0, 0, 0, 0, 1},
        {"SOI only", JpegSoi(), true, 1, -1, -1, -1, 0, 0, 0, 0, 1},
        {"component byte past the end", JpegSoi() + kSof0.left(9), true, 1, 2, -1, -1, 0, 0, 0, 0, 1},
        {"progressive cut in its header", JpegSoi() + kSof2.left(6), true, 1, -1, 2, -1, 0, 0, 0, 0, 1},
        {"cut frame header not read", JpegSoi() + kSof0.left(9), false, 1, 2, -1, -1, 0, 0, 0, 0, 1},
        {"APP1 cut before its identifier", JpegSoi() + kExif.left(8), true, 1, -1, -1, -1, 0, 0, 0, 0, 1},
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1A\n", 8) + kSof0 + sos, true, 1, -1, -1, -1, 0, 0, 0, 0, 0},
        {"D8 FF", QByteArray("\xD8\xFF", 2) + kSof0 + sos, true, 1, -1, -1, -1, 0, 0, 0, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const sWalk w = Walk(c.stream, c.readFrame);
        EXPECT_EQ(w.result, c.result);
        EXPECT_EQ(w.sof0, c.sof0);
        EXPECT_EQ(w.sof2, c.sof2);
        EXPECT_EQ(w.exif, c.exif);
        EXPECT_EQ(w.width, c.width);
        EXPECT_EQ(w.height, c.height);
        EXPECT_EQ(w.precision, c.precision);
        EXPECT_EQ(w.components, c.components);
        ASSERT_EQ(w.entries.size(), c.entries);
        for (const auto& [entry, text] : w.entries)
            EXPECT_EQ(entry.description, QStringLiteral("Exif Out of data!"));
    }
}

// The XMP packet and the Photoshop resources: what follows each identifier
// and its zero, in the first segment of its kind; a payload too short for
// its identifier, or with another one, is no such segment.
TEST(JpegMarkersTest, XmpAndPhotoshopPayloads)
{
    const QByteArray xmpId("http://ns.adobe.com/xap/1.0/\0", 29);
    const QByteArray psId("Photoshop 3.0\0", 14);
    const QByteArray xmp1 = JpegSegment(0xE1, xmpId + "first");
    const QByteArray xmp2 = JpegSegment(0xE1, xmpId + "second");
    const QByteArray ps = JpegSegment(0xED, psId + "8BIM");
    struct sCase
    {
        const char* name;
        QByteArray stream;
        std::int64_t xmp; // offset of the payload, -1 none
        const char* xmpText;
        std::int64_t photoshop;
        const char* photoshopText;
    };
    const sCase cases[] = {
        {"both", JpegStream({kApp0, xmp1, ps, kSof0}), 2 + kApp0.size() + 4 + 29, "first",
         2 + kApp0.size() + xmp1.size() + 4 + 14, "8BIM"},
        {"first of two XMP", JpegStream({xmp1, kExif, xmp2}), 2 + 4 + 29, "first", -1, ""},
        {"empty packet", JpegStream({JpegSegment(0xE1, xmpId)}), 2 + 4 + 29, "", -1, ""},
        {"identifier without its zero", JpegStream({JpegSegment(0xE1, xmpId.left(28)), JpegSegment(0xED, psId.left(13))}),
         -1, "", -1, ""},
        {"another APP13", JpegStream({JpegSegment(0xED, QByteArray("Adobe_CM\0x", 10))}), -1, "", -1, ""},
        {"XMP identifier in APP13", JpegStream({JpegSegment(0xED, xmpId + "x")}), -1, "", -1, ""},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TGuardedCopy copy(c.stream.constData(), static_cast<std::size_t>(c.stream.size()));
        TJpeg jpeg;
        ASSERT_EQ(jpeg.AnalyseData(copy.Data, std::uint64_t(c.stream.size()), QString(), true), 0);
        EXPECT_EQ(OffsetOf(jpeg.XmpPacket, copy.Data), c.xmp);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(jpeg.XmpPacket), qsizetype(jpeg.XmpSize)), c.xmpText);
        EXPECT_EQ(OffsetOf(jpeg.PhotoshopResources, copy.Data), c.photoshop);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(jpeg.PhotoshopResources), qsizetype(jpeg.PhotoshopSize)),
                  c.photoshopText);
    }
}

TEST(JpegMarkersTest, OutOfDataEntry)
{
    const sWalk w = Walk(JpegSoi() + kSof0, true);
    EXPECT_EQ(w.result, 1);
    ASSERT_EQ(w.entries.size(), 1u);
    const auto& [entry, text] = w.entries.front();
    EXPECT_EQ(entry.level, QStringLiteral("Warning"));
    EXPECT_EQ(entry.file, kUnit);
    EXPECT_EQ(entry.function, QStringLiteral("CheckOutOfData"));
    EXPECT_EQ(entry.description, QStringLiteral("Exif Out of data!"));
    EXPECT_TRUE(text.contains(QStringLiteral("Dump: [Filename=photo.jpg]"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("GetLastError"))) << qPrintable(text);
}

TEST(JpegMarkersTest, CheckOutOfDataAllowsTheLastByte)
{
    const QByteArray bytes(10, '\0');
    TJpeg jpeg;
    jpeg.Data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    jpeg.Size = 10;
    EXPECT_NO_THROW(jpeg.CheckOutOfData(0, 10));
    EXPECT_NO_THROW(jpeg.CheckOutOfData(9, 1));
    EXPECT_NO_THROW(jpeg.CheckOutOfData(10, 0));
    struct sCase
    {
        std::uint64_t offset, count;
    };
    // No sum is formed that could wrap round to a small number.
    for (const sCase c : {sCase{9, 2}, sCase{10, 1}, sCase{0, 11}, sCase{~std::uint64_t(0), 2},
                          sCase{2, ~std::uint64_t(0) - 1}}) {
        try {
            jpeg.CheckOutOfData(c.offset, c.count);
            ADD_FAILURE() << c.offset << " + " << c.count;
        } catch (const ExceptionEx& e) {
            EXPECT_EQ(e.Message, QStringLiteral("Exif Out of data!"));
            EXPECT_EQ(e.Level, 2);
            EXPECT_EQ(e.Code, -1);
            EXPECT_EQ(e.Details, QStringLiteral("Filename="));
        }
    }
}

// Every cut of a whole stream, read with no logger: 1 until the start of scan
// is readable, 0 from there on.
TEST(JpegMarkersTest, EveryCut)
{
    const QByteArray photoshop = JpegSegment(0xED, QByteArray("Photoshop 3.0\0" "8BIM\4\4\0\0\0\0\0\0", 26));
    const QByteArray stream =
        JpegStream({kApp0, kExif, JpegXmpApp1(), photoshop, kSof0, JpegSegment(0xDB, QByteArray(65, '\1'))});
    const qsizetype scan = stream.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    for (qsizetype size = 0; size <= stream.size(); ++size) {
        SCOPED_TRACE(size);
        const TGuardedCopy copy(stream.constData(), static_cast<std::size_t>(size));
        for (const bool readFrame : {false, true}) {
            TJpeg jpeg;
            EXPECT_EQ(jpeg.AnalyseData(copy.Data, static_cast<std::uint64_t>(size), QString(), readFrame),
                      size >= scan + 2 ? 0 : 1);
        }
    }
}

} // namespace
