// The decoding methods of the image worker: a file's picture through one
// decoder to the luminance grid, the top row first whatever the decoder.

#include "scan/ScanFileImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <QPainter>

#include "decode/AVcodec.h"
#include "decode/Thumbnail2Image.h"
#include "media/FormatQuality.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "mediabase/BitmapEx.h"
#include "mediabase/ImageHeaders.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("ScanFileImage");

// The PNG codec's identifier, which the PNG method gives whatever the card says.
constexpr std::int32_t kPngCodecId = AV_CODEC_ID_PNG;
// The JPEG method decodes at the DCT scale that keeps this smaller side.
constexpr std::int32_t kJpegMinSide = 96;
// A JPEG file is read whole into the worker's buffer up to this size.
constexpr std::int64_t kJpegFileMax = std::int64_t(1) << 30;

[[noreturn]] void Throw(int line, const char* function, const QString& message, const QString& details)
{
    throw ExceptionEx(kUnit, line, QString::fromLatin1(function), message, eLogLevel::Verbose, details, -1);
}

QString Sides(std::int64_t width, std::int64_t height)
{
    return QString::number(width) + u'x' + QString::number(height);
}

std::int32_t Side(std::uint32_t value)
{
    return std::int32_t(std::min<std::uint32_t>(value, std::uint32_t(std::numeric_limits<std::int32_t>::max())));
}

std::int32_t CodecIdOf(const TScanItem* item)
{
    return item->Card() != nullptr ? ImageFormatToCodecId(std::uint16_t(item->Card()->FF)) : 0;
}

// The source facts that travel with the grid.
struct sSource
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitDepth = 0;
    std::int32_t rotation = 0;
    std::int32_t codecId = 0;
};

// Describes the rows (the top row first) to the worker's sampler and runs the
// grid; false when the sampler refuses the pixel size.
bool SampleRows(TImageWorkerContext& worker, const std::uint8_t* top, std::int32_t stride, std::int32_t bits,
                std::int32_t width, std::int32_t height, const sSource& source, std::int32_t angle)
{
    TLuminanceSampler& sampler = worker.Sampler;
    if (InitLuminanceSampling(sampler, top, stride, bits, width, height, source.rotation, source.codecId, nullptr))
        return false;
    sampler.SourceWidth = source.width;
    sampler.SourceHeight = source.height;
    sampler.SourceBitDepth = source.bitDepth;
    return !ComputeLuminanceGrid(sampler, angle);
}

// A picture in one of the formats the sampler reads as it lies: 32-bit
// (B, G, R, A in memory) or 8-bit grey; anything else is converted to 32 bits.
QImage Sampleable(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_Grayscale8:
        return image;
    default:
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

bool SampleImage(TImageWorkerContext& worker, const QImage& image, const sSource& source, std::int32_t angle)
{
    const std::int32_t bits = image.format() == QImage::Format_Grayscale8 ? 8 : 32;
    return SampleRows(worker, image.constBits(), std::int32_t(image.bytesPerLine()), bits, image.width(),
                      image.height(), source, angle);
}

// A bitmap's rows, the top row first.
bool SampleBitmap(TImageWorkerContext& worker, const TBitmapEx& bitmap, const sSource& source, std::int32_t angle)
{
    const std::uint8_t* top = bitmap.ScanLine(0);
    const std::int32_t stride = bitmap.height > 1 ? std::int32_t(bitmap.ScanLine(1) - top) : 0;
    return SampleRows(worker, top, stride, bitmap.bytesPerPixel * 8, bitmap.width, bitmap.height, source, angle);
}

// Empties the worker's slots on every way out of a method.
struct sSlotsGuard
{
    TImageWorkerContext& worker;
    ~sSlotsGuard()
    {
        worker.WorkBitmap.reset();
        worker.PngImage = QImage();
        worker.GifImage = QImage();
    }
};

// Qt's reader of the format over the file, into image: a refused size throws
// "Bad image dimension!", a file that does not load the reader's message.
void ReadAdmitted(TImageWorkerContext& worker, TScanItem* item, const QString& path, const char* format,
                  QImage& image, const char* function, int line)
{
    const sImageRead read = ReadImageFile(path, format, &worker.Limits, image);
    if (read.Result == eImageRead::BadDimension)
        Throw(line, function, QStringLiteral("Bad image dimension!"),
              item->ToText(2) + u' ' + Sides(read.Width, read.Height));
    if (read.Result != eImageRead::Read)
        Throw(line, function, read.Message, item->ToText(2));
}

// The whole file into the worker's buffer; false when it cannot be read.
bool ReadWholeFile(TImageWorkerContext& worker, const QString& path, std::uint64_t& size)
{
    const TFileHandle fd(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!fd.IsOpen())
        return false;
    const std::int64_t length = FileSizeOf(fd.Get());
    if (length <= 0 || length > kJpegFileMax)
        return false;
    if (worker.FileBytes.size() < std::size_t(length))
        worker.FileBytes.resize(std::size_t(length));
    size = std::uint64_t(length);
    return ReadAllAt(fd.Get(), worker.FileBytes.data(), std::size_t(length), 0);
}

} // namespace

// --- The worker's context ----------------------------------------------------------------

TImageWorkerContext::TImageWorkerContext(const std::atomic<bool>* stopFlag, const sImageLimits& limits)
    : StopFlag(stopFlag)
    , Limits(limits)
{
    Sampler.ImageHash = &Hash;
    FitImageAllocationLimit(Limits);
    if (AreAVcodecDllsLoaded()) {
        try {
            Decoder = std::make_unique<TAVcodec>(true, stopFlag, &Sampler);
        } catch (const ExceptionEx& e) {
            LogAdd(e);
        }
    }
}

TImageWorkerContext::~TImageWorkerContext() = default;

// --- Alpha over white ---------------------------------------------------------------------

const std::uint8_t* AlphaOverWhiteTable()
{
    static const std::array<std::uint8_t, 256 * 256> table = [] {
        std::array<std::uint8_t, 256 * 256> t{};
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v)
                t[std::size_t(a * 256 + v)] = std::uint8_t(double(255 - a) + (a * v) / 255);
        return t;
    }();
    return table.data();
}

void CompositeRgbaOverWhite(QImage& image, QImage* grey)
{
    const std::uint8_t* table = AlphaOverWhiteTable();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::uint8_t* out = grey != nullptr ? grey->scanLine(y) : nullptr;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            const int l = (3 * qRed(p) + 6 * qGreen(p) + qBlue(p)) / 10;
            const std::uint8_t v = table[qAlpha(p) * 256 + l];
            row[x] = qRgb(v, v, v);
            if (out != nullptr)
                out[x] = v;
        }
    }
}

// --- The methods --------------------------------------------------------------------------

void File2HashMethod_TPngImage(TImageWorkerContext& worker, TScanItem* item)
{
    static const char* const kFunction = "File2HashMethod_TPngImage";
    const sSlotsGuard slots{worker};
    worker.WorkBitmap.reset();
    const QString path = CacheFile4Analysis(item, true, worker.StopFlag);
    int error = 0;
    const QByteArray head = ReadFileStart(path, kPngHeaderBytes, error);
    sPngHeader header;
    if (!ReadPngHeader(reinterpret_cast<const std::uint8_t*>(head.constData()), std::uint64_t(head.size()), header))
        header = sPngHeader{};
    ReadAdmitted(worker, item, path, "png", worker.PngImage, kFunction, __LINE__);

    QImage& png = worker.PngImage;
    sSource source{png.width(), png.height(), 0, 0, kPngCodecId};
    QImage sampled;
    if (header.BitDepth == 8) {
        switch (header.ColourType) {
        case 0:
        case 3:
            source.bitDepth = 8;
            sampled = png.convertToFormat(QImage::Format_RGB32);
            break;
        case 2:
            source.bitDepth = 24;
            sampled = Sampleable(png);
            break;
        case 4: {
            source.bitDepth = 16;
            png = png.convertToFormat(QImage::Format_ARGB32);
            sampled = QImage(png.size(), QImage::Format_Grayscale8);
            CompositeRgbaOverWhite(png, &sampled);
            break;
        }
        case 6:
            source.bitDepth = 32;
            png = png.convertToFormat(QImage::Format_ARGB32);
            CompositeRgbaOverWhite(png, nullptr);
            sampled = png;
            break;
        default:
            Throw(__LINE__, kFunction, QStringLiteral("Image: bad BitsPerPixel!"), item->ToText(2) + QStringLiteral(" 0"));
        }
    } else {
        sampled = png.convertToFormat(QImage::Format_RGB32);
    }
    if (sampled.isNull() || !SampleImage(worker, sampled, source, 0))
        Throw(__LINE__, kFunction, QStringLiteral("Image: bad BitsPerPixel!"),
              item->ToText(2) + u' ' + QString::number(sampled.depth()));
}

void File2HashMethod_TJPEGImage(TImageWorkerContext& worker, TScanItem* item, std::int32_t gridAngle,
                                const sPreparedPicture* prepared)
{
    static const char* const kFunction = "File2HashMethod_TJPEGImage";
    const sSlotsGuard slots{worker};
    if (prepared != nullptr) {
        if (IsImageRefused(prepared->width, prepared->height, worker.Limits))
            Throw(__LINE__, kFunction, QStringLiteral("Bad image dimension!"), Sides(prepared->width, prepared->height));
        const QImage sampled = Sampleable(prepared->graphic);
        const sSource source{prepared->width, prepared->height, prepared->bitDepth, prepared->sourceRotation, 0};
        if (sampled.isNull() || !SampleImage(worker, sampled, source, prepared->gridAngle))
            Throw(__LINE__, kFunction, QStringLiteral("Image: bad BitsPerPixel!"), QString::number(sampled.depth()));
        return;
    }

    const QString path = CacheFile4Analysis(item, true, worker.StopFlag);
    std::uint64_t size = 0;
    if (!ReadWholeFile(worker, path, size))
        Throw(__LINE__, kFunction, QStringLiteral("Cannot read the file"), QString());
    TJpegDecoder& jpeg = worker.Jpeg;
    if (!jpeg.ReadHeader(worker.FileBytes.data(), size))
        Throw(__LINE__, kFunction, jpeg.Message, QString());
    if (IsImageRefused(jpeg.Width, jpeg.Height, worker.Limits)) {
        jpeg.Abort();
        Throw(__LINE__, kFunction, QStringLiteral("Bad image dimension!"), Sides(jpeg.Width, jpeg.Height));
    }
    if (!jpeg.Decode(kJpegMinSide))
        Throw(__LINE__, kFunction, jpeg.Message, QString());
    const sSource source{jpeg.Width, jpeg.Height, jpeg.BitsPerPixel, gridAngle, CodecIdOf(item)};
    if (!SampleRows(worker, jpeg.Pixels, jpeg.Stride, jpeg.BitsPerPixel, jpeg.OutWidth, jpeg.OutHeight, source,
                    gridAngle))
        Throw(__LINE__, kFunction, QStringLiteral("Image: bad BitsPerPixel!"), QString::number(jpeg.BitsPerPixel));
}

void File2HashMethod_TBitmap(TImageWorkerContext& worker, TScanItem* item, const sPreparedPicture* prepared)
{
    static const char* const kFunction = "File2HashMethod_TBitmap";
    const sSlotsGuard slots{worker};
    if (prepared != nullptr && prepared->bitmap != nullptr) {
        const TBitmapEx& bitmap = *prepared->bitmap;
        const sSource source{prepared->width, prepared->height, prepared->bitDepth, prepared->sourceRotation,
                             CodecIdOf(item)};
        bool sampled = false;
        if (bitmap.bytesPerPixel == 3 || bitmap.bytesPerPixel == 4) {
            sampled = SampleBitmap(worker, bitmap, source, prepared->gridAngle);
        } else {
            const QImage image = bitmap.ToImage().convertToFormat(QImage::Format_RGB32);
            sampled = !image.isNull() && SampleImage(worker, image, source, prepared->gridAngle);
        }
        if (!sampled)
            Throw(__LINE__, kFunction, QStringLiteral("Image: bad BitsPerPixel!"),
                  QString::number(bitmap.bytesPerPixel * 8));
        return;
    }

    const QString path = CacheFile4Analysis(item, true, worker.StopFlag);
    // The stored bit count, as the bitmap class's pixel format tells it.
    int error = 0;
    const QByteArray head = ReadFileStart(path, kBmpHeaderBytes, error);
    std::int32_t depth = 0;
    if (head.size() >= 32 && head.startsWith("BM")) {
        const auto* h = reinterpret_cast<const std::uint8_t*>(head.constData());
        const std::int32_t bitCount = h[28] | (h[29] << 8);
        const std::int32_t compression = h[30] | (h[31] << 8);
        depth = bitCount == 16 && compression != 3 ? 15 : bitCount;
    }
    // Qt's reader leaves the rows a cut file lacks unread and calls the picture loaded.
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (GetFileAttributesExW(path, attributes)
        && !BmpRowsFit(reinterpret_cast<const std::uint8_t*>(head.constData()), std::uint64_t(head.size()),
                       std::uint64_t(attributes.nFileSizeHigh) << 32 | attributes.nFileSizeLow))
        Throw(__LINE__, kFunction, QStringLiteral("Bitmap image is not valid"), item->ToText(2));
    QImage image;
    ReadAdmitted(worker, item, path, "bmp", image, kFunction, __LINE__);
    const sSource source{image.width(), image.height(), depth, 0, CodecIdOf(item)};
    const QImage sampled = image.convertToFormat(QImage::Format_RGB32);
    if (sampled.isNull() || !SampleImage(worker, sampled, source, 0))
        Throw(__LINE__, kFunction, QStringLiteral("Image: bad BitsPerPixel!"), item->ToText(2));
}

void File2HashMethod_TGIFImage(TImageWorkerContext& worker, TScanItem* item)
{
    static const char* const kFunction = "File2HashMethod_TGIFImage";
    const sSlotsGuard slots{worker};
    const QString path = CacheFile4Analysis(item, true, worker.StopFlag);
    ReadAdmitted(worker, item, path, "gif", worker.GifImage, kFunction, __LINE__);
    // Transparent pixels show the white of an opaque canvas.
    const QImage& gif = worker.GifImage;
    QImage canvas(gif.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, gif);
    }
    const sSource source{gif.width(), gif.height(), 8, 0, CodecIdOf(item)};
    if (!SampleImage(worker, canvas, source, 0))
        Throw(__LINE__, kFunction, QStringLiteral("Image: bad BitsPerPixel!"), item->ToText(2));
}

void File2HashMethod_TWICImage(TImageWorkerContext& worker, TScanItem* item, std::int32_t gridAngle)
{
    static const char* const kFunction = "File2HashMethod_TWICImage";
    const sSlotsGuard slots{worker};
    const QString path = CacheFile4Analysis(item, true, worker.StopFlag);
    QImage image;
    ReadAdmitted(worker, item, path, nullptr, image, kFunction, __LINE__);
    const QImage sampled = Sampleable(image);
    const std::uint16_t format = item->Card() != nullptr ? std::uint16_t(item->Card()->FF) : std::uint16_t(0);
    const std::int32_t bits = sampled.format() == QImage::Format_Grayscale8 ? 8 : 32;
    const sSource source{image.width(), image.height(), format == ffTIFF || format == ffHEIC ? 24 : bits, 0,
                         CodecIdOf(item)};
    if (sampled.isNull() || !SampleImage(worker, sampled, source, gridAngle))
        Throw(__LINE__, kFunction, QStringLiteral("Image: bad BitsPerPixel!"), QString::number(sampled.depth()));
}

void File2HashMethod_Thumbnail2Image(TImageWorkerContext& worker, TScanItem* item)
{
    static const char* const kFunction = "File2HashMethod_Thumbnail2Image";
    const sSlotsGuard slots{worker};
    CacheFile4Analysis(item, true, worker.StopFlag);
    TMediaInfo info;
    TThumbnail2Image::ExtractItem(item, &worker.WorkBitmap, &info, item->ExtCards());
    const TBitmapEx* thumbnail = worker.WorkBitmap.get();
    if (thumbnail == nullptr || thumbnail->bytesPerPixel != 4)
        Throw(__LINE__, kFunction, QStringLiteral("File skipped: Cannot be processed!"), item->ToText(2));
    const std::int32_t width = Side(info.Width);
    const std::int32_t height = Side(info.Height);
    if (IsImageRefused(width, height, worker.Limits))
        Throw(__LINE__, kFunction, QStringLiteral("Bad image dimension!"), item->ToText(2) + u' ' + Sides(width, height));
    // The picture admitted, its thumbnail may still be too narrow for the grid.
    if (thumbnail->width < kImageSideFloor || thumbnail->height < kImageSideFloor)
        Throw(__LINE__, kFunction, QStringLiteral("Bad image dimension!"),
              item->ToText(2) + u' ' + Sides(thumbnail->width, thumbnail->height));
    const sSource source{width, height, std::int32_t(info.BitDepth), info.RotationAngle, CodecIdOf(item)};
    if (!SampleBitmap(worker, *thumbnail, source, 0))
        Throw(__LINE__, kFunction, QStringLiteral("Image: bad BitsPerPixel!"), QString::number(32));
}

void File2HashMethod_LibAvCodec(TImageWorkerContext& worker, TScanItem* item)
{
    static const char* const kFunction = "File2HashMethod_LibAvCodec";
    const sSlotsGuard slots{worker};
    CacheFile4Analysis(item, true, worker.StopFlag);
    TMediaInfo info;
    if (worker.Decoder == nullptr || worker.Decoder->ProcessImage(item, false, true, &info, nullptr) != 0)
        Throw(__LINE__, kFunction, QStringLiteral("File skipped: Cannot be processed!"), item->ToText(2));
}
