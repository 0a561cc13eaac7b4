// The image facts of scan items on real files and cache rows: each reader
// the card names with its edges, the facts kept in the row, known facts
// never read again, and failures that leave the row marked.

#include "scan/ScanFileImage.h"

#include <optional>

#include <gtest/gtest.h>

#include <QFile>

#include "ImageTestFiles.h"
#include "common/Exiftool.h"
#include "common/ImageFixtures.h"
#include "common/ImageMagick.h"
#include "common/JpegSegments.h"
#include "common/TiffBuilder.h"
#include "decode/AVcodec.h"
#include "platform/ExceptionEx.h"

namespace {

using testutil::EncodedImage;

// A 54-byte BMP header and the rows of a width x height 24-bit picture,
// with the fields a case changes.
QByteArray Bmp(std::int32_t width, std::int32_t height, std::uint16_t bitCount = 24, std::int32_t compression = 0,
               std::int64_t headerSize = -1)
{
    const std::uint32_t stride = (std::uint32_t(std::abs(width)) * 3 + 3) / 4 * 4;
    const std::uint32_t image = stride * std::uint32_t(std::abs(height));
    QByteArray bytes(54 + int(image), '\x80');
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&](int at, std::uint16_t v) {
        bytes[at] = char(v & 0xFF);
        bytes[at + 1] = char(v >> 8);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, headerSize >= 0 ? std::uint32_t(headerSize) : std::uint32_t(bytes.size()));
    put32(6, 0);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    put16(26, 1);
    put16(28, bitCount);
    put32(30, std::uint32_t(compression));
    put32(34, image);
    return bytes;
}

// A TIFF block as a camera RAW holds it: its sides and orientation.
QByteArray RawTiff(std::uint32_t width, std::uint32_t height, std::uint16_t orientation)
{
    testutil::TTiffBuilder b(true);
    b.AddIfd();
    b.AddLongs(0, 256, {width});
    b.AddLongs(0, 257, {height});
    b.AddShorts(0, 258, {8, 8, 8});
    b.AddShorts(0, 274, {orientation});
    b.AddShorts(0, 277, {3});
    b.AddAscii(0, 271, "Camera");
    return b.Build();
}

struct sOutcome
{
    bool threw = false;
    QString message;
    int level = 0;
    sItemFacts facts;
    std::int8_t state = 0;
};

class ImageFactsTest : public scantest::ImageItemTest
{
protected:
    sOutcome Retrieve(TScanItem* item, TAVcodec* decoder = nullptr)
    {
        sOutcome out;
        try {
            TScanFileImage::RetrieveInfo(item, decoder, nullptr);
        } catch (const ExceptionEx& e) {
            out.threw = true;
            out.message = e.Message;
            out.level = e.Level;
        }
        out.facts = item->Facts();
        out.state = item->row.state;
        return out;
    }
    // The row as another reader of the same file finds it.
    std::unique_ptr<TScanItem> Reloaded(const TScanItem* item)
    {
        std::unique_ptr<TScanItem> again = Item(root.path(), item->name.ToString(), item->size);
        again->LoadRow(false);
        return again;
    }
};

TEST_F(ImageFactsTest, EachReaderWithItsEdges)
{
    const QImage photo = testutil::PlasmaImage(64, 48, 7);
    QImage transparent = photo.convertToFormat(QImage::Format_ARGB32);
    const QByteArray jpeg = EncodedImage(photo, "JPEG", 90);
    // Turned JPEGs: the stored picture 64 x 48, shown upright as 48 x 64.
    Write(QStringLiteral("o6.jpg"), jpeg);
    ASSERT_EQ(testutil::RunExiftool({QStringLiteral("-Orientation#=6")}, root.filePath(QStringLiteral("o6.jpg"))), "");
    Write(QStringLiteral("o8.jpg"), jpeg);
    ASSERT_EQ(testutil::RunExiftool({QStringLiteral("-Orientation#=8")}, root.filePath(QStringLiteral("o8.jpg"))), "");
    // More segments than the marker reader walks: only Qt's reader reads it.
    QByteArray crowded = testutil::JpegSoi();
    for (int i = 0; i < 1100; ++i)
        crowded += testutil::JpegSegment(0xFE, "c");
    crowded += jpeg.mid(2);
    ASSERT_EQ(testutil::RunConvert({QStringLiteral("-size"), QStringLiteral("40x30"), QStringLiteral("xc:red"),
                                    root.filePath(QStringLiteral("red.gif"))}),
              "");

    struct sCase
    {
        const char* name;
        QByteArray bytes; // empty: the file is there already
        FileFormatCode format;
        CodecChoice info;
        int width, height, depth, orientation;
        const char* error; // the exception's message, or null
    };
    const sCase cases[] = {
        {"rgb.png", EncodedImage(photo, "PNG"), ffPNG, ccPngImage, 64, 48, 24, 1, nullptr},
        {"rgba.png", EncodedImage(transparent, "PNG"), ffPNG, ccPngImage, 64, 48, 32, 1, nullptr},
        {"grey.png", EncodedImage(photo.convertToFormat(QImage::Format_Grayscale8), "PNG"), ffPNG, ccPngImage, 64, 48, 8, 1,
         nullptr},
        {"deep.png", EncodedImage(photo.convertToFormat(QImage::Format_RGBX64), "PNG"), ffPNG, ccPngImage, 64, 48, 48, 1,
         nullptr},
        {"cut.png", EncodedImage(photo, "PNG").left(100), ffPNG, ccPngImage, 0, 0, 0, 0, "LoadFromFile failed!"},
        {"plain.bmp", Bmp(40, 30), ffBMP, ccBitmap, 40, 30, 24, 1, nullptr},
        {"topdown.bmp", Bmp(40, -30), ffBMP, ccBitmap, 40, 30, 24, 1, nullptr},
        {"bits8.bmp", Bmp(40, 30, 8), ffBMP, ccBitmap, 40, 30, 8, 1, nullptr},
        {"sizelie.bmp", Bmp(40, 30, 24, 0, 1000), ffBMP, ccBitmap, 0, 0, 0, 0, "File is not a BMP!"},
        {"bits2.bmp", Bmp(40, 30, 2), ffBMP, ccBitmap, 0, 0, 0, 0, "File is not a BMP!"},
        {"comp14.bmp", Bmp(40, 30, 24, 14), ffBMP, ccBitmap, 0, 0, 0, 0, "File is not a BMP!"},
        {"comp13.bmp", Bmp(40, 30, 24, 13), ffBMP, ccBitmap, 40, 30, 24, 1, nullptr},
        {"wide.bmp", Bmp(70000, 2), ffBMP, ccBitmap, 65535, 2, 24, 1, nullptr},
        // The check reads to offset 38: a file of 37 bytes is no BMP.
        {"short.bmp", Bmp(40, 30).left(37), ffBMP, ccBitmap, 0, 0, 0, 0, "File is not a BMP!"},
        {"plain.jpg", jpeg, ffJPEG, ccMetadata, 64, 48, 24, 0, nullptr},
        {"o6.jpg", {}, ffJPEG, ccMetadata, 48, 64, 24, 6, nullptr},
        {"o8.jpg", {}, ffJPEG, ccMetadata, 48, 64, 24, 8, nullptr},
        {"crowded.jpg", crowded, ffJPEG, ccMetadata, 64, 48, 24, 0, nullptr},
        {"noise.jpg", QByteArray(300, '\x5A'), ffJPEG, ccMetadata, 0, 0, 0, 0, "LoadFromFile failed!"},
        {"camera.nef", RawTiff(6000, 4000, 6), ffRAW, ccRawPreview, 4000, 6000, 24, 6, nullptr},
        {"camera1.nef", RawTiff(6000, 4000, 1), ffRAW, ccRawPreview, 6000, 4000, 24, 1, nullptr},
        {"red.gif", {}, ffGIF, ccImagingComponent, 40, 30, 8, 1, nullptr},
        {"photo.tif", EncodedImage(photo, "TIFF"), ffTIFF, ccImagingComponent, 64, 48, 0, 1, nullptr},
        {"photo.ico", EncodedImage(photo.scaled(32, 32), "ICO"), ffICO, ccImagingComponent, 32, 32, 32, 1, nullptr},
        {"photo.heic", QByteArray(200, '\x11'), ffHEIC, ccImagingComponent, 0, 0, 0, 0, "LoadFromFile failed!"},
        {"ffmpeg.png", EncodedImage(photo, "PNG"), ffPNG, ccFFmpeg, 64, 48, 24, 1, nullptr},
        {"ffmpeg.webp", EncodedImage(photo, "WEBP"), ffWebP, ccFFmpeg, 64, 48, -1, 1, nullptr},
        {"noise.webp", QByteArray(300, '\x5A'), ffWebP, ccFFmpeg, 0, 0, 0, 0, "Retrieve media dimension failed!"},
    };
    TAVcodec decoder(true, nullptr, nullptr);
    for (const sCase& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        if (!c.bytes.isEmpty())
            Write(name, c.bytes);
        std::unique_ptr<TScanItem> item = ImageItem(name, c.format, c.info);
        const sOutcome out = Retrieve(item.get(), &decoder);
        std::unique_ptr<TScanItem> row = Reloaded(item.get());
        if (c.error != nullptr) {
            EXPECT_TRUE(out.threw) << c.name;
            EXPECT_EQ(out.message, QString::fromLatin1(c.error)) << c.name;
            EXPECT_EQ(out.facts.hasFacts, 0) << c.name;
            EXPECT_EQ(row->Facts().hasFacts, 0) << c.name;
            EXPECT_EQ(row->row.state, 2) << c.name;
            continue;
        }
        EXPECT_FALSE(out.threw) << c.name << " " << out.message.toStdString();
        EXPECT_EQ(out.facts.hasFacts, 1) << c.name;
        EXPECT_EQ(out.facts.width, c.width) << c.name;
        EXPECT_EQ(out.facts.height, c.height) << c.name;
        if (c.depth >= 0) {
            EXPECT_EQ(out.facts.depth, c.depth) << c.name;
        }
        EXPECT_EQ(out.facts.orientation, c.orientation) << c.name;
        // Fields 7, 11, 16, 17 and 18 of the row hold the same.
        EXPECT_EQ(row->Facts().hasFacts, 1) << c.name;
        EXPECT_EQ(row->Facts().width, out.facts.width) << c.name;
        EXPECT_EQ(row->Facts().height, out.facts.height) << c.name;
        EXPECT_EQ(row->Facts().depth, out.facts.depth) << c.name;
        EXPECT_EQ(row->Facts().orientation, out.facts.orientation) << c.name;
        EXPECT_FALSE(db->TF->UnlockRow(item->rowOffset, true)) << c.name; // not left locked
    }
}

TEST_F(ImageFactsTest, KnownFactsAreNotReadAgain)
{
    Write(QStringLiteral("known.png"), EncodedImage(testutil::PlasmaImage(30, 30, 1), "PNG"));
    std::unique_ptr<TScanItem> item = ImageItem(QStringLiteral("known.png"), ffPNG, ccPngImage);
    ASSERT_FALSE(Retrieve(item.get()).threw);
    // The file gone, another reader still takes the row's facts.
    ASSERT_TRUE(QFile::remove(root.filePath(QStringLiteral("known.png"))));
    std::unique_ptr<TScanItem> again = Reloaded(item.get());
    again->SetCard(item->Card());
    const sOutcome out = Retrieve(again.get());
    EXPECT_FALSE(out.threw);
    EXPECT_EQ(out.facts.width, 30);
    EXPECT_EQ(out.state, 0);
}

TEST_F(ImageFactsTest, UnparsablePsdStaysUnknownAndUnwritten)
{
    Write(QStringLiteral("bad.psd"), QByteArray("8BPS\0\2", 6) + QByteArray(40, '\0'));
    std::unique_ptr<TScanItem> item = ImageItem(QStringLiteral("bad.psd"), ffPSD, ccPsdReader);
    const sOutcome out = Retrieve(item.get());
    EXPECT_FALSE(out.threw);
    EXPECT_EQ(out.facts.hasFacts, 0);
    EXPECT_EQ(out.state, 0);
    EXPECT_EQ(Reloaded(item.get())->Facts().hasFacts, 0);
}

TEST_F(ImageFactsTest, BmpOfExactly4GiBSkipsTheSizeTest)
{
    const QString path = Write(QStringLiteral("huge.bmp"), Bmp(40, 30, 24, 0, 12345));
    {
        QFile file(path);
        ASSERT_TRUE(file.resize(qint64(1) << 32)); // sparse
    }
    std::unique_ptr<TScanItem> item = ImageItem(QStringLiteral("huge.bmp"), ffBMP, ccBitmap);
    const sOutcome out = Retrieve(item.get());
    EXPECT_FALSE(out.threw) << out.message.toStdString();
    EXPECT_EQ(out.facts.width, 40);
    EXPECT_EQ(out.facts.height, 30);
    QFile::remove(path);
}

TEST_F(ImageFactsTest, RawThroughTheShellWhenTheExifReaderIsOff)
{
    sScanServices services = Services();
    services.settings.ET_Raw = 0;
    device.reset();
    pool.reset();
    scan = std::make_unique<TScanRecord>(NoTextCriteria(), sScanParams(), services);
    pool = std::make_unique<TGroupPool>(scan.get(), 1);
    device = std::make_unique<TGroopPoolDevice>(pool.get());
    Write(QStringLiteral("camera.nef"), RawTiff(6000, 4000, 6));
    std::unique_ptr<TScanItem> item = ImageItem(QStringLiteral("camera.nef"), ffRAW, ccRawPreview);
    const sOutcome out = Retrieve(item.get());
    EXPECT_FALSE(out.threw);
    EXPECT_EQ(out.facts.hasFacts, 1);
    // The desktop's properties of a file with no picture: nothing, known all the same.
    Write(QStringLiteral("noise.nef"), QByteArray(500, '\x33'));
    std::unique_ptr<TScanItem> noise = ImageItem(QStringLiteral("noise.nef"), ffRAW, ccRawPreview);
    const sOutcome none = Retrieve(noise.get());
    EXPECT_FALSE(none.threw);
    EXPECT_EQ(none.facts.hasFacts, 1);
    EXPECT_EQ(none.facts.width, 0);
    EXPECT_EQ(none.facts.height, 0);
    EXPECT_EQ(Reloaded(noise.get())->Facts().hasFacts, 1);
}

TEST_F(ImageFactsTest, WithoutDecoderTheFfmpegReaderFails)
{
    Write(QStringLiteral("a.webp"), EncodedImage(testutil::PlasmaImage(30, 30, 1), "WEBP"));
    std::unique_ptr<TScanItem> item = ImageItem(QStringLiteral("a.webp"), ffWebP, ccFFmpeg);
    const sOutcome out = Retrieve(item.get(), nullptr);
    EXPECT_TRUE(out.threw);
    EXPECT_EQ(out.message, QStringLiteral("Avcodec not found!"));
    EXPECT_EQ(out.level, 4);
    EXPECT_EQ(out.state, 2);
}

} // namespace
