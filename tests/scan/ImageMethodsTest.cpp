// The image decoding methods on real files: admission and its messages, the
// pixel preparation of each method with the source facts it leaves, one
// orientation for every method (a picture hashed through each pairs with
// itself through every other), the JPEG decoder's scale and scan limit, and
// damaged files through the facts and the methods.

#include "scan/ScanFileImage.h"

#include <array>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include "ImageTestFiles.h"
#include "common/Exiftool.h"
#include "common/ImageFixtures.h"
#include "common/ImageMagick.h"
#include "common/TestUtil.h"
#include "decode/AVcodec.h"
#include "decode/Thumbnail2Image.h"
#include "fingerprint/ImageHash.h"
#include "media/MediaInfo.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "platform/DesktopThumbnails.h"
#include "platform/ExceptionEx.h"
#include "platform/PropertyItem.h"

namespace {

using testutil::EncodedImage;

struct sRun
{
    bool threw = false;
    QString message;
    QString details;
    QString function;
};

// The level the image search passes at its sensitivity 4.
constexpr testutil::sImageLevel kLevel = testutil::kImageLevels[4];

class ImageMethodsTest : public scantest::ImageItemTest
{
protected:
    void SetUp() override
    {
        ImageItemTest::SetUp();
        worker_ = std::make_unique<TImageWorkerContext>(&stop_, sImageLimits{});
    }
    void TearDown() override
    {
        worker_.reset();
        ImageItemTest::TearDown();
    }

    sRun Run(const std::function<void()>& method)
    {
        sRun run;
        try {
            method();
        } catch (const ExceptionEx& e) {
            run.threw = true;
            run.message = e.Message;
            run.details = e.Details;
            run.function = e.Function;
        }
        return run;
    }
    // The hash block of the worker's grid and histogram.
    std::array<std::uint32_t, kImageHashWords> Hash()
    {
        std::array<std::uint32_t, kImageHashWords> block{};
        HistogramSignature(worker_->Sampler.Histogram, block.data());
        worker_->Hash.ComputeHash(block.data());
        return block;
    }
    bool AllCells(std::int32_t value) const
    {
        for (int r = 0; r < 24; ++r)
            for (int c = 0; c < 24; ++c)
                if (worker_->Hash.grid[r][c] != value)
                    return false;
        return true;
    }

    std::atomic<bool> stop_{false};
    std::unique_ptr<TImageWorkerContext> worker_;
};

TEST_F(ImageMethodsTest, AdmissionOfEachMethod)
{
    // Qt's own limit (128 MB by default) lets the largest admitted picture
    // through at 64 bits a pixel, a 16-bit RGBA PNG of 50 MP.
    EXPECT_GE(QImageReader::allocationLimit(), 50000000LL * 8 / (1024 * 1024));

    const QImage tall = testutil::PlasmaImage(23, 1000, 3);
    const QImage square = testutil::PlasmaImage(24, 24, 3);
    Write(QStringLiteral("tall.png"), EncodedImage(tall, "PNG"));
    Write(QStringLiteral("tall.jpg"), EncodedImage(tall, "JPEG", 90));
    Write(QStringLiteral("tall.bmp"), EncodedImage(tall, "BMP"));
    Write(QStringLiteral("tall.tif"), EncodedImage(tall, "TIFF"));
    Write(QStringLiteral("square.png"), EncodedImage(square, "PNG"));
    Write(QStringLiteral("square.jpg"), EncodedImage(square, "JPEG", 90));
    struct sCase
    {
        const char* name;
        FileFormatCode format;
        std::int32_t sizeMin;
        std::int64_t resolutionMax;
        std::function<void(TImageWorkerContext&, TScanItem*)> method;
        const char* function;
        bool refused;
        bool logText; // the details begin with the item's log text
    };
    const auto png = [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TPngImage(w, i); };
    const auto jpeg = [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TJPEGImage(w, i, 0, nullptr); };
    const auto bmp = [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TBitmap(w, i, nullptr); };
    const auto wic = [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TWICImage(w, i, 0); };
    const sCase cases[] = {
        {"tall.png", ffPNG, 8, 50000000, png, "File2HashMethod_TPngImage", true, true},
        {"tall.jpg", ffJPEG, 8, 50000000, jpeg, "File2HashMethod_TJPEGImage", true, false},
        {"tall.bmp", ffBMP, 8, 50000000, bmp, "File2HashMethod_TBitmap", true, true},
        {"tall.tif", ffTIFF, 8, 50000000, wic, "File2HashMethod_TWICImage", true, true},
        {"square.png", ffPNG, 8, 50000000, png, "File2HashMethod_TPngImage", false, true},
        {"square.png", ffPNG, 30, 50000000, png, "File2HashMethod_TPngImage", true, true},
        {"square.png", ffPNG, 8, 575, png, "File2HashMethod_TPngImage", true, true},
        {"square.jpg", ffJPEG, 8, 50000000, jpeg, "File2HashMethod_TJPEGImage", false, false},
        {"square.jpg", ffJPEG, 30, 50000000, jpeg, "File2HashMethod_TJPEGImage", true, false},
    };
    for (const sCase& c : cases) {
        std::unique_ptr<TScanItem> item = ImageItem(QString::fromLatin1(c.name), c.format, ccNone);
        worker_->Limits = sImageLimits{c.sizeMin, c.resolutionMax};
        const sRun run = Run([&] { c.method(*worker_, item.get()); });
        const QString where = QString::fromLatin1(c.name) + u' ' + QString::number(c.sizeMin);
        ASSERT_EQ(run.threw, c.refused) << where.toStdString() << " " << run.message.toStdString();
        if (!c.refused)
            continue;
        EXPECT_EQ(run.message, QStringLiteral("Bad image dimension!")) << where.toStdString();
        EXPECT_EQ(run.function, QString::fromLatin1(c.function));
        const QString sides = c.name[0] == 't' ? QStringLiteral("23x1000") : QStringLiteral("24x24");
        EXPECT_EQ(run.details, c.logText ? item->ToText(2) + u' ' + sides : sides) << where.toStdString();
    }
}

TEST_F(ImageMethodsTest, PngPreparationAndSourceDepth)
{
    // Colour data under full transparency: only the white over it counts.
    QImage clear = testutil::PlasmaImage(24, 24, 5).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            clear.setPixel(x, y, qRgba(qRed(clear.pixel(x, y)), 10, 200, 0));
    Write(QStringLiteral("clear.png"), EncodedImage(clear, "PNG"));
    // Grey 0 at alpha 128, stored as grey with alpha.
    ASSERT_EQ(testutil::RunConvert({QStringLiteral("-size"), QStringLiteral("24x24"), QStringLiteral("xc:black"),
                                    QStringLiteral("-alpha"), QStringLiteral("set"), QStringLiteral("-channel"),
                                    QStringLiteral("A"), QStringLiteral("-evaluate"), QStringLiteral("set"),
                                    QStringLiteral("50.196%"), QStringLiteral("+channel"), QStringLiteral("-define"),
                                    QStringLiteral("png:color-type=4"), QStringLiteral("-define"),
                                    QStringLiteral("png:bit-depth=8"), root.filePath(QStringLiteral("greyalpha.png"))}),
              "");
    const QImage photo = testutil::PlasmaImage(48, 32, 5);
    Write(QStringLiteral("deep.png"), EncodedImage(photo.convertToFormat(QImage::Format_RGBX64), "PNG"));
    Write(QStringLiteral("rgb.png"), EncodedImage(photo, "PNG"));
    Write(QStringLiteral("grey.png"), EncodedImage(photo.convertToFormat(QImage::Format_Grayscale8), "PNG"));
    Write(QStringLiteral("palette.png"), EncodedImage(photo.convertToFormat(QImage::Format_Indexed8), "PNG"));

    struct sCase
    {
        const char* name;
        std::int32_t depth;
        std::int32_t everyCell; // -1: not one value
    };
    for (const sCase& c : {sCase{"clear.png", 32, 2550}, sCase{"greyalpha.png", 16, 127}, sCase{"deep.png", 0, -1},
                           sCase{"rgb.png", 24, -1}, sCase{"grey.png", 8, -1}, sCase{"palette.png", 8, -1}}) {
        std::unique_ptr<TScanItem> item = ImageItem(QString::fromLatin1(c.name), ffPNG, ccPngImage);
        const sRun run = Run([&] { File2HashMethod_TPngImage(*worker_, item.get()); });
        ASSERT_FALSE(run.threw) << c.name << " " << run.message.toStdString();
        const TLuminanceSampler& s = worker_->Sampler;
        EXPECT_EQ(s.SourceBitDepth, c.depth) << c.name;
        EXPECT_EQ(s.SourceCodecId, 61) << c.name;
        EXPECT_EQ(s.SourceRotation, 0) << c.name;
        if (c.everyCell >= 0) {
            EXPECT_TRUE(AllCells(c.everyCell)) << c.name << " " << worker_->Hash.grid[0][0];
        }
        EXPECT_TRUE(worker_->PngImage.isNull()) << c.name; // the slot emptied
    }
}

TEST_F(ImageMethodsTest, OtherMethodsPreparationAndSourceFacts)
{
    const QImage photo = testutil::PlasmaImage(48, 32, 9);
    Write(QStringLiteral("mono.bmp"), EncodedImage(photo.convertToFormat(QImage::Format_Mono), "BMP"));
    Write(QStringLiteral("photo.tif"), EncodedImage(photo, "TIFF"));
    ASSERT_EQ(testutil::RunConvert({QStringLiteral("-size"), QStringLiteral("24x24"), QStringLiteral("xc:none"),
                                    root.filePath(QStringLiteral("clear.gif"))}),
              "");
    Write(QStringLiteral("grey.jpg"), EncodedImage(photo.convertToFormat(QImage::Format_Grayscale8), "JPEG", 90));

    std::unique_ptr<TScanItem> mono = ImageItem(QStringLiteral("mono.bmp"), ffBMP, ccBitmap);
    ASSERT_FALSE(Run([&] { File2HashMethod_TBitmap(*worker_, mono.get(), nullptr); }).threw);
    EXPECT_EQ(worker_->Sampler.SourceBitDepth, 1);
    EXPECT_EQ(worker_->Sampler.SourceWidth, 48);

    std::unique_ptr<TScanItem> tiff = ImageItem(QStringLiteral("photo.tif"), ffTIFF, ccImagingComponent);
    ASSERT_FALSE(Run([&] { File2HashMethod_TWICImage(*worker_, tiff.get(), 0); }).threw);
    EXPECT_EQ(worker_->Sampler.SourceBitDepth, 24);

    std::unique_ptr<TScanItem> gif = ImageItem(QStringLiteral("clear.gif"), ffGIF, ccGifImage);
    ASSERT_FALSE(Run([&] { File2HashMethod_TGIFImage(*worker_, gif.get()); }).threw);
    EXPECT_EQ(worker_->Sampler.SourceBitDepth, 8);
    EXPECT_TRUE(AllCells(2550)) << worker_->Hash.grid[0][0];
    EXPECT_EQ(worker_->Sampler.Histogram[63], 576u);

    std::unique_ptr<TScanItem> grey = ImageItem(QStringLiteral("grey.jpg"), ffJPEG, ccMetadata);
    ASSERT_FALSE(Run([&] { File2HashMethod_TJPEGImage(*worker_, grey.get(), 0, nullptr); }).threw);
    EXPECT_EQ(worker_->Sampler.SourceBitDepth, 8);
    EXPECT_EQ(worker_->Sampler.BitsPerPixel, 8);

    // A prepared picture: its own facts and grid angle, codec id 0.
    sPreparedPicture prepared;
    prepared.graphic = photo;
    prepared.width = 4800;
    prepared.height = 3200;
    prepared.bitDepth = 24;
    prepared.sourceRotation = 90;
    std::unique_ptr<TScanItem> any = ImageItem(QStringLiteral("none.jpg"), ffJPEG, ccMetadata);
    ASSERT_FALSE(Run([&] { File2HashMethod_TJPEGImage(*worker_, any.get(), 180, &prepared); }).threw);
    sMatrix<std::int32_t> upright(24, 24);
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c)
            upright[r][c] = worker_->Hash.grid[r][c];
    prepared.gridAngle = 90;
    ASSERT_FALSE(Run([&] { File2HashMethod_TJPEGImage(*worker_, any.get(), 180, &prepared); }).threw);
    EXPECT_EQ(worker_->Sampler.SourceWidth, 4800);
    EXPECT_EQ(worker_->Sampler.SourceRotation, 90);
    EXPECT_EQ(worker_->Sampler.SourceCodecId, 0);
    OrientLuminanceGrid(upright, AngleToOrientation(90));
    bool same = true;
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 24; ++c)
            same = same && upright[r][c] == worker_->Hash.grid[r][c];
    EXPECT_TRUE(same);
}

TEST(JpegDecoderTest, ScaleKeepsTheSmallerSideAt96)
{
    struct sCase
    {
        std::int32_t width, height, denominator;
    };
    for (const sCase& c : {sCase{4000, 3000, 8}, sCase{768, 1000, 8}, sCase{759, 1000, 4}, sCase{700, 500, 4},
                           sCase{300, 200, 2}, sCase{190, 400, 1}, sCase{24, 24, 1}})
        EXPECT_EQ(TJpegDecoder::ScaleDenominator(c.width, c.height, 96), c.denominator)
            << c.width << "x" << c.height;
}

TEST(JpegDecoderTest, ProgressiveScansBeyondTheLimitAreStopped)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(testutil::PlasmaImage(200, 150, 2)));
    }
    TJpegDecoder decoder;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    ASSERT_TRUE(decoder.ReadHeader(data, std::uint64_t(bytes.size())));
    EXPECT_TRUE(decoder.Progressive);
    ASSERT_TRUE(decoder.Decode(96));
    EXPECT_EQ(decoder.Denominator, 1); // 150 / 2 < 96
    decoder.MaxScans = 3;
    ASSERT_TRUE(decoder.ReadHeader(data, std::uint64_t(bytes.size())));
    EXPECT_FALSE(decoder.Decode(96));
    EXPECT_EQ(decoder.Message, QStringLiteral("More than 3 scans"));
    // The decoder is whole after the failure.
    decoder.MaxScans = 500;
    ASSERT_TRUE(decoder.ReadHeader(data, std::uint64_t(bytes.size())));
    EXPECT_TRUE(decoder.Decode(0));
    EXPECT_EQ(decoder.OutWidth, 200);
}

// The desktop's properties of the pictures: 320 x 240 at 24 bits, or
// nothing (0 x 0) for a RAW the shell cannot read.
class TPhotoProperties : public TPropertyItem
{
public:
    bool GetProperty(ePropertyKey key, sPropertyValue& value) override
    {
        switch (key) {
        case ePropertyKey::ImageHorizontalSize: value.Number = 320; return true;
        case ePropertyKey::ImageVerticalSize: value.Number = 240; return true;
        case ePropertyKey::ImageBitDepth: value.Number = 24; return true;
        default: return false;
        }
    }
};
std::unique_ptr<TPropertyItem> PhotoPropertiesMaker(const QString&, const TIdCardsExt*)
{
    return std::make_unique<TPhotoProperties>();
}
class TZeroProperties : public TPropertyItem
{
public:
    bool GetProperty(ePropertyKey, sPropertyValue&) override { return false; }
};
std::unique_ptr<TPropertyItem> ZeroPropertiesMaker(const QString&, const TIdCardsExt*)
{
    return std::make_unique<TZeroProperties>();
}

class ImageOrientationTest : public ImageMethodsTest
{
protected:
    void SetUp() override
    {
        ImageMethodsTest::SetUp();
        cacheHome_ = std::make_unique<testutil::TScopedEnv>("XDG_CACHE_HOME",
                                                            root.filePath(QStringLiteral("cache")).toUtf8());
    }
    void TearDown() override
    {
        cacheHome_.reset();
        ImageMethodsTest::TearDown();
    }
    // Makes the desktop's thumbnail of the file, as a desktop would have.
    void MakeDesktopThumbnail(const QString& name)
    {
        TThumbnail2Image maker(nullptr, sDecoderSettings(), nullptr, nullptr);
        const sShellThumb made = maker.ExtractFile(TDesktopThumbnailCache(), root.filePath(name), MediaKind::Image,
                                                   TThumbnail2Image::kPictureSide, nullptr);
        ASSERT_EQ(made.Result, eShellThumb::Extracted);
    }
    std::unique_ptr<testutil::TScopedEnv> cacheHome_;
};

TEST_F(ImageOrientationTest, EveryMethodHashesOnePictureAlike)
{
    // Top and bottom differ: a picture upside down would land far off.
    const QImage photo = testutil::PlasmaImage(320, 240, 41);
    Write(QStringLiteral("p.png"), EncodedImage(photo, "PNG"));
    Write(QStringLiteral("p.bmp"), EncodedImage(photo, "BMP"));
    Write(QStringLiteral("p.jpg"), EncodedImage(photo, "JPEG", 95));
    Write(QStringLiteral("p.tif"), EncodedImage(photo, "TIFF"));
    Write(QStringLiteral("p.webp"), EncodedImage(photo, "WEBP", 95));
    Write(QStringLiteral("flipped.png"), EncodedImage(photo.mirrored(false, true), "PNG"));
    ASSERT_EQ(testutil::RunConvert({root.filePath(QStringLiteral("p.png")), root.filePath(QStringLiteral("p.gif"))}),
              "");
    // Stored turned a quarter counter-clockwise, shown upright by orientation 6.
    Write(QStringLiteral("turned.jpg"), EncodedImage(photo.transformed(QTransform().rotate(-90)), "JPEG", 95));
    ASSERT_EQ(testutil::RunExiftool({QStringLiteral("-Orientation#=6")}, root.filePath(QStringLiteral("turned.jpg"))),
              "");
    Write(QStringLiteral("thumb.png"), EncodedImage(photo, "PNG"));
    MakeDesktopThumbnail(QStringLiteral("thumb.png"));

    struct sCase
    {
        const char* name;
        FileFormatCode format;
        std::function<void(TImageWorkerContext&, TScanItem*)> method;
    };
    const sCase cases[] = {
        {"p.png", ffPNG, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TPngImage(w, i); }},
        {"p.bmp", ffBMP, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TBitmap(w, i, nullptr); }},
        {"p.gif", ffGIF, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TGIFImage(w, i); }},
        {"p.jpg", ffJPEG,
         [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TJPEGImage(w, i, 0, nullptr); }},
        {"turned.jpg", ffJPEG,
         [](TImageWorkerContext& w, TScanItem* i) {
             File2HashMethod_TJPEGImage(w, i, OrientationToAngle(6, false), nullptr);
         }},
        {"p.tif", ffTIFF, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TWICImage(w, i, 0); }},
        {"p.webp", ffWebP, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TWICImage(w, i, 0); }},
        {"p.png", ffPNG, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_LibAvCodec(w, i); }},
        {"p.jpg", ffJPEG, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_LibAvCodec(w, i); }},
        {"thumb.png", ffPNG, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_Thumbnail2Image(w, i); }},
    };
    const TPropertyItemMaker saved = SetPropertyItemMaker(&PhotoPropertiesMaker);
    std::vector<std::array<std::uint32_t, kImageHashWords>> hashes;
    for (const sCase& c : cases) {
        std::unique_ptr<TScanItem> item = ImageItem(QString::fromLatin1(c.name), c.format, ccNone);
        const sRun run = Run([&] { c.method(*worker_, item.get()); });
        ASSERT_FALSE(run.threw) << c.name << " " << run.message.toStdString() << run.details.toStdString();
        hashes.push_back(Hash());
    }
    SetPropertyItemMaker(saved);
    for (std::size_t a = 0; a < hashes.size(); ++a)
        for (std::size_t b = a + 1; b < hashes.size(); ++b)
            EXPECT_TRUE(CompareImageHashes(hashes[a].data(), hashes[b].data(), kLevel.a, kLevel.b, kLevel.c, kLevel.d))
                << a << " with " << b;

    std::unique_ptr<TScanItem> flipped = ImageItem(QStringLiteral("flipped.png"), ffPNG, ccPngImage);
    ASSERT_FALSE(Run([&] { File2HashMethod_TPngImage(*worker_, flipped.get()); }).threw);
    const auto upsideDown = Hash();
    EXPECT_FALSE(CompareImageHashes(hashes[0].data(), upsideDown.data(), kLevel.a, kLevel.b, kLevel.c, kLevel.d));
}

TEST_F(ImageOrientationTest, ThumbnailMethodRefusesWhatTheGridCannotTake)
{
    Write(QStringLiteral("camera.nef"), EncodedImage(testutil::PlasmaImage(200, 150, 3), "PNG"));
    MakeDesktopThumbnail(QStringLiteral("camera.nef"));
    const TPropertyItemMaker saved = SetPropertyItemMaker(&ZeroPropertiesMaker);
    std::unique_ptr<TScanItem> item = ImageItem(QStringLiteral("camera.nef"), ffRAW, ccRawPreview);
    const sRun run = Run([&] { File2HashMethod_Thumbnail2Image(*worker_, item.get()); });
    SetPropertyItemMaker(saved);
    EXPECT_TRUE(run.threw);
    EXPECT_EQ(run.message, QStringLiteral("Bad image dimension!"));
    EXPECT_EQ(run.details, item->ToText(2) + QStringLiteral(" 0x0"));
    EXPECT_EQ(worker_->WorkBitmap, nullptr);

    // Admitted by the picture's facts, but a thumbnail too narrow for the grid.
    Write(QStringLiteral("strip.png"), EncodedImage(testutil::PlasmaImage(400, 12, 3), "PNG"));
    MakeDesktopThumbnail(QStringLiteral("strip.png"));
    SetPropertyItemMaker(&PhotoPropertiesMaker);
    std::unique_ptr<TScanItem> strip = ImageItem(QStringLiteral("strip.png"), ffPNG, ccNone);
    const sRun narrow = Run([&] { File2HashMethod_Thumbnail2Image(*worker_, strip.get()); });
    SetPropertyItemMaker(saved);
    EXPECT_EQ(narrow.message, QStringLiteral("Bad image dimension!"));
    EXPECT_TRUE(narrow.details.endsWith(QStringLiteral(" 400x12"))) << narrow.details.toStdString();

    // No thumbnail at all.
    Write(QStringLiteral("none.png"), EncodedImage(testutil::PlasmaImage(60, 50, 3), "PNG"));
    std::unique_ptr<TScanItem> none = ImageItem(QStringLiteral("none.png"), ffPNG, ccNone);
    const sRun missing = Run([&] { File2HashMethod_Thumbnail2Image(*worker_, none.get()); });
    EXPECT_EQ(missing.message, QStringLiteral("File skipped: Cannot be processed!"));
}

// Damaged files of every format through the facts and the method its card
// picks: an exception or a result each, never a crash or a hang.
TEST_F(ImageMethodsTest, DamagedFilesFailSoftly)
{
    const QImage photo = testutil::PlasmaImage(64, 48, 11);
    ASSERT_EQ(testutil::RunConvert({QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("plasma:"),
                                    root.filePath(QStringLiteral("source.gif"))}),
              "");
    QFile gif(root.filePath(QStringLiteral("source.gif")));
    ASSERT_TRUE(gif.open(QIODevice::ReadOnly));
    struct sFormat
    {
        const char* extension;
        QByteArray bytes;
        FileFormatCode format;
        CodecChoice info;
        int widthAt; // offset of a 32-bit side to lie about, -1 none
        std::function<void(TImageWorkerContext&, TScanItem*)> method;
    };
    const sFormat formats[] = {
        {"png", EncodedImage(photo, "PNG"), ffPNG, ccPngImage, 16,
         [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TPngImage(w, i); }},
        {"bmp", EncodedImage(photo, "BMP"), ffBMP, ccBitmap, 18,
         [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TBitmap(w, i, nullptr); }},
        {"gif", gif.readAll(), ffGIF, ccImagingComponent, 6,
         [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TGIFImage(w, i); }},
        {"jpg", EncodedImage(photo, "JPEG", 90), ffJPEG, ccMetadata, -1,
         [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TJPEGImage(w, i, 0, nullptr); }},
        {"tif", EncodedImage(photo, "TIFF"), ffTIFF, ccMetadata, -1,
         [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TWICImage(w, i, 0); }},
        {"webp", EncodedImage(photo, "WEBP"), ffWebP, ccFFmpeg, 26,
         [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_LibAvCodec(w, i); }},
    };
    std::mt19937 random(5);
    TAVcodec decoder(true, nullptr, nullptr);
    int n = 0;
    for (const sFormat& f : formats) {
        ASSERT_GT(f.bytes.size(), 200) << f.extension;
        QByteArray flipped = f.bytes;
        for (int i = 2; i < 40 && i < flipped.size(); i += 3)
            flipped[i] = char(~flipped[i]);
        QByteArray noise(f.bytes.size(), '\0');
        for (char& c : noise)
            c = char(random());
        QByteArray lying = f.bytes;
        if (f.widthAt >= 0)
            lying.replace(f.widthAt, 4, QByteArray("\x00\x7F\xFF\xFF", 4));
        else
            lying.replace(lying.indexOf("\xFF\xC0") + 5, 4, QByteArray("\xFF\xF0\xFF\xF0", 4));
        const QByteArray variants[] = {QByteArray(), f.bytes.left(100), f.bytes.left(f.bytes.size() / 2),
                                       f.bytes.left(f.bytes.size() - 10), flipped, noise, lying};
        for (const QByteArray& bytes : variants) {
            const QString name = QStringLiteral("d%1.").arg(n++) + QString::fromLatin1(f.extension);
            Write(name, bytes);
            std::unique_ptr<TScanItem> item = ImageItem(name, f.format, f.info);
            try {
                TScanFileImage::RetrieveInfo(item.get(), &decoder, nullptr);
            } catch (const ExceptionEx&) {
            }
            Run([&] { f.method(*worker_, item.get()); });
            EXPECT_EQ(worker_->WorkBitmap, nullptr) << name.toStdString();
            EXPECT_TRUE(worker_->GifImage.isNull()) << name.toStdString();
        }
    }
}

// Qt's BMP reader calls a cut file's picture loaded; the bitmap method
// refuses a file shorter than the rows its headers promise, compressed or not
// padded ones aside.
TEST_F(ImageMethodsTest, CutBitmapsAreRefused)
{
    const QByteArray whole = EncodedImage(testutil::PlasmaImage(64, 48, 4), "BMP");
    // A 3-bit-per-row image: every row padded to 4 bytes.
    QByteArray odd = EncodedImage(testutil::PlasmaImage(33, 30, 4).convertToFormat(QImage::Format_RGB888), "BMP");
    struct sCase
    {
        const char* name;
        QByteArray bytes;
        bool refused;
    };
    const sCase cases[] = {
        {"whole.bmp", whole, false},
        {"odd.bmp", odd, false},
        {"short1.bmp", whole.left(whole.size() - 1), true},
        {"half.bmp", whole.left(whole.size() / 2), true},
        {"header.bmp", whole.left(60), true},
        {"oddshort.bmp", odd.left(odd.size() - 2), true},
    };
    for (const sCase& c : cases) {
        Write(QString::fromLatin1(c.name), c.bytes);
        std::unique_ptr<TScanItem> item = ImageItem(QString::fromLatin1(c.name), ffBMP, ccBitmap);
        const sRun run = Run([&] { File2HashMethod_TBitmap(*worker_, item.get(), nullptr); });
        EXPECT_EQ(run.threw, c.refused) << c.name << " " << run.message.toStdString();
        if (c.refused) {
            EXPECT_EQ(run.message, QStringLiteral("Bitmap image is not valid")) << c.name;
        }
    }
}

} // namespace
