// The edges of the bitmap class towards pictures of other layouts: decoding
// JPEG, PNG, BMP and GIF data (Qt's readers), writing JPEG (libjpeg-turbo),
// stretching and blending (Qt's raster painter) and checkerboards on a canvas.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <jpeglib.h>

#include <QByteArrayView>
#include <QPainter>

#include "mediabase/BitmapEx.h"
#include "mediabase/FileFormat.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/Font.h"
#include "platform/LogLevels.h"

namespace {

const QString kUnit = QStringLiteral("BitmapEx.cpp");

// Decodes with Qt's reader of the one format named; a null image when the
// bytes do not decode.
QImage Decode(const void* bytes, std::uint64_t size, const char* format)
{
    QImage image;
    if (bytes == nullptr || size == 0 || size > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        return image;
    if (!image.loadFromData(QByteArrayView(static_cast<const char*>(bytes), static_cast<qsizetype>(size)), format))
        return QImage();
    return image;
}

// Holds a bitmap's canvas lock for a scope.
class TCanvasLock
{
public:
    TCanvasLock(const TBitmapEx& bitmap, bool take) : bitmap_(take ? &bitmap : nullptr)
    {
        if (bitmap_ != nullptr)
            bitmap_->LockCanvas();
    }
    ~TCanvasLock()
    {
        if (bitmap_ != nullptr)
            bitmap_->UnlockCanvas();
    }
    TCanvasLock(const TCanvasLock&) = delete;
    TCanvasLock& operator=(const TCanvasLock&) = delete;

private:
    const TBitmapEx* bitmap_;
};

std::uint16_t AssignDecoded(TBitmapEx& bitmap, const QImage& image, bool lockCanvas, std::uint16_t code)
{
    if (image.isNull())
        return 0;
    const TCanvasLock lock(bitmap, lockCanvas);
    bitmap.Assign(image);
    return code;
}

// libjpeg reports a fatal error through error_exit, which must not return:
// it jumps back to the encoder with the library's message.
struct sJpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<sJpegError*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// The rows handed to the encoder, top row first.
struct sJpegSource
{
    const std::uint8_t* base; // the bitmap's scanBase
    std::int64_t stride;
    std::int32_t width;
    std::int32_t height;
    int components;     // 1, 3 or 4
    J_COLOR_SPACE space;
    const QRgb* palette; // 8-bit indices through it into expand, or null
    int paletteSize;
    std::uint8_t* expand; // width x 3 bytes when palette is set
};

// Only plain data lives in this frame, so the jump back from JpegErrorExit
// skips no destructor. *out is malloc'd by the library; the caller frees it,
// also after a failure.
bool EncodeJpeg(const sJpegSource& source, int quality, unsigned char** out, unsigned long* outSize,
                char* message)
{
    jpeg_compress_struct info;
    sJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.message[0] = '\0';
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::memcpy(message, error.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = JDIMENSION(source.width);
    info.image_height = JDIMENSION(source.height);
    info.input_components = source.components;
    info.in_color_space = source.space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.dct_method = JDCT_IFAST; // the program asks for speed
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const std::int32_t y = std::int32_t(info.next_scanline);
        const std::uint8_t* row = source.base + (source.height - 1 - y) * source.stride;
        if (source.palette != nullptr) {
            for (std::int32_t x = 0; x < source.width; ++x) {
                const QRgb c = row[x] < source.paletteSize ? source.palette[row[x]] : 0;
                source.expand[3 * x] = std::uint8_t(qBlue(c));
                source.expand[3 * x + 1] = std::uint8_t(qGreen(c));
                source.expand[3 * x + 2] = std::uint8_t(qRed(c));
            }
            row = source.expand;
        }
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Warnings of the decoder (corrupt data it recovers from) are not printed.
void JpegSilentOutput(j_common_ptr) {}

// The JPEG decoded by libjpeg-turbo at the smallest DCT scale n/8 whose
// larger side is still at least wantedSide, straight into the bitmap's rows
// as 24-bit B, G, R. Only plain data lives in this frame (see EncodeJpeg).
// False when the library refuses the data; the bitmap is then empty when
// decoding had begun, else as it was.
bool DecodeJpegScaled(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, std::int32_t wantedSide)
{
    jpeg_decompress_struct info;
    sJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegSilentOutput;
    // Changed after setjmp, read after the jump back: volatile.
    volatile bool allocated = false;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        if (allocated)
            bitmap.SetSize(0, 0);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, static_cast<const unsigned char*>(bytes), static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    const std::uint64_t side = std::max(info.image_width, info.image_height);
    unsigned int eighths = 8;
    for (unsigned int n = 1; n < 8; ++n)
        if (side * n >= std::uint64_t(wantedSide) * 8) {
            eighths = n;
            break;
        }
    info.scale_num = eighths;
    info.scale_denom = 8;
    info.out_color_space = JCS_EXT_BGR;
    info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&info);
    allocated = true;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetAlphaFormat(afIgnored);
    bitmap.SetPalette({});
    bitmap.SetSize(std::int32_t(info.output_width), std::int32_t(info.output_height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {bitmap.ScanLine(std::int32_t(info.output_scanline))};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

[[noreturn]] void ThrowNotSaved(int line, const QString& path, const QString& why, int code)
{
    throw ExceptionEx(kUnit, line, QStringLiteral("SaveBitmapAsJpeg"), QStringLiteral("JPEG not saved! ") + why,
                      eLogLevel::Error, path, code);
}

} // namespace

std::uint16_t TBitmapEx::LoadBmpFromMemory(const void* bytes, std::uint64_t size)
{
    return AssignDecoded(*this, Decode(bytes, size, "BMP"), false, ffBMP);
}

std::uint16_t LoadJpegFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas)
{
    return AssignDecoded(bitmap, Decode(bytes, size, "JPEG"), lockCanvas, ffJPEG);
}

std::uint16_t LoadPngFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas)
{
    QImage image = Decode(bytes, size, "PNG");
    if (image.hasAlphaChannel()) {
        // Transparency removed, colours kept: the alpha byte of every pixel
        // is made opaque rather than blended into a background.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] |= 0xFF000000u;
        }
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    return AssignDecoded(bitmap, image, lockCanvas, ffPNG);
}

std::uint16_t LoadGifFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas)
{
    return AssignDecoded(bitmap, Decode(bytes, size, "GIF"), lockCanvas, ffGIF);
}

std::uint16_t LoadImageFromMemory(TBitmapEx& bitmap, const void* bytes, std::uint64_t size, bool lockCanvas,
                                  std::int32_t wantedSide)
{
    switch (FormatCodeOf(IdentifyFileFormat(bytes, size, true))) {
    case ffJPEG:
        if (wantedSide > 0 && size <= std::numeric_limits<unsigned long>::max()) {
            const TCanvasLock lock(bitmap, lockCanvas);
            if (DecodeJpegScaled(bitmap, bytes, size, wantedSide))
                return ffJPEG;
        }
        return LoadJpegFromMemory(bitmap, bytes, size, lockCanvas);
    case ffPNG:
        return LoadPngFromMemory(bitmap, bytes, size, lockCanvas);
    case ffBMP: {
        const TCanvasLock lock(bitmap, lockCanvas);
        return bitmap.LoadBmpFromMemory(bytes, size);
    }
    case ffGIF:
        return LoadGifFromMemory(bitmap, bytes, size, lockCanvas);
    default:
        return 0;
    }
}

void SaveBitmapAsJpeg(const TBitmapEx& bitmap, const QString& path, std::int32_t quality)
{
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    char message[JMSG_LENGTH_MAX] = {};
    bool encoded;
    {
        const TCanvasLock lock(bitmap, true);
        sJpegSource source{bitmap.scanBase, bitmap.stride, bitmap.width, bitmap.height, 3, JCS_EXT_BGR,
                           nullptr, 0, nullptr};
        std::vector<std::uint8_t> expand;
        switch (bitmap.bytesPerPixel) {
        case 1:
            if (bitmap.Palette().isEmpty()) {
                source.components = 1;
                source.space = JCS_GRAYSCALE;
            } else {
                source.palette = bitmap.Palette().constData();
                source.paletteSize = int(std::min<qsizetype>(bitmap.Palette().size(), 256));
                expand.resize(std::size_t(bitmap.width) * 3);
                source.expand = expand.data();
            }
            break;
        case 3:
            break;
        case 4:
            source.components = 4;
            source.space = JCS_EXT_BGRX;
            break;
        default:
            source.base = nullptr;
            break;
        }
        if (source.base == nullptr || source.width <= 0 || source.height <= 0 || source.width > JPEG_MAX_DIMENSION ||
            source.height > JPEG_MAX_DIMENSION)
            ThrowNotSaved(__LINE__, path, QStringLiteral("No picture of 8, 24 or 32 bits"), -1);
        encoded = EncodeJpeg(source, std::clamp(quality, 1, 100), &jpeg, &jpegSize, message);
    }
    if (!encoded) {
        std::free(jpeg);
        ThrowNotSaved(__LINE__, path, QString::fromLocal8Bit(message), -1);
    }
    const int code = WriteFileReplacing(path, jpeg, jpegSize);
    std::free(jpeg);
    if (code != 0)
        ThrowNotSaved(__LINE__, path, QStringLiteral("Write failed"), code);
}

void StretchBitmap(TBitmapEx& destination, const TBitmapEx& source, std::int32_t width, std::int32_t height,
                   bool lockCanvases)
{
    // Taken before the destination changes: the two may be one bitmap.
    const QImage picture = source.ToImage();
    const TPixelFormat format = source.PixelFormat();
    const QList<QRgb> palette = source.Palette();
    destination.SetPixelFormat(format);
    destination.SetSize(width, height);
    if (!palette.isEmpty())
        destination.SetPalette(palette);
    if (picture.isNull() || destination.scanBase == nullptr)
        return;
    const TCanvasLock sourceLock(source, lockCanvases);
    const TCanvasLock destinationLock(destination, lockCanvases);
    // Nearest neighbour, in the source's own layout (indices stay indices).
    const QImage stretched = picture.scaled(destination.width, destination.height, Qt::IgnoreAspectRatio,
                                            Qt::FastTransformation)
                                 .convertToFormat(picture.format());
    const std::size_t rowBytes = std::size_t(destination.width) * std::size_t(destination.bytesPerPixel);
    for (std::int32_t y = 0; y < destination.height && y < stretched.height(); ++y)
        std::memcpy(destination.ScanLine(y), stretched.constScanLine(y), rowBytes);
}

bool AlphaBlendBitmap(TBitmapEx& destination, const TBitmapEx& source, std::int32_t destLeft, std::int32_t destTop,
                      std::int32_t destRight, std::int32_t destBottom, std::int32_t sourceLeft, std::int32_t sourceTop,
                      std::int32_t sourceRight, std::int32_t sourceBottom)
{
    if (destLeft == -1) {
        destLeft = 0;
        destTop = 0;
        destRight = destination.width - 1;
        destBottom = destination.height - 1;
    }
    if (sourceLeft == -1) {
        sourceLeft = 0;
        sourceTop = 0;
        sourceRight = source.width - 1;
        sourceBottom = source.height - 1;
    }
    const TCanvasLock destinationLock(destination, true);
    const TCanvasLock sourceLock(source, true);
    const std::int64_t destWidth = std::int64_t(destRight) - destLeft + 1;
    const std::int64_t destHeight = std::int64_t(destBottom) - destTop + 1;
    const std::int64_t sourceWidth = std::int64_t(sourceRight) - sourceLeft + 1;
    const std::int64_t sourceHeight = std::int64_t(sourceBottom) - sourceTop + 1;
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0 ||
        destWidth > std::numeric_limits<int>::max() || destHeight > std::numeric_limits<int>::max())
        return false;
    if (sourceLeft < 0 || sourceTop < 0 || sourceRight >= source.width || sourceBottom >= source.height)
        return false;
    const TPixelFormat format = destination.PixelFormat();
    if ((format != pf24bit && format != pf32bit) || destination.ScanLine(0) == nullptr)
        return false;

    // The source rectangle; 32-bit pixels keep their bytes, read as
    // premultiplied, as the system's blend reads them.
    const QRect sourceRect(sourceLeft, sourceTop, int(sourceWidth), int(sourceHeight));
    QImage top;
    if (source.PixelFormat() == pf32bit && source.bytesPerPixel == 4 && source.scanBase != nullptr) {
        top = QImage(int(sourceWidth), int(sourceHeight), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < top.height(); ++y)
            std::memcpy(top.scanLine(y),
                        source.scanBase + std::int64_t(source.heightM1 - sourceTop - y) * source.stride +
                            std::size_t(sourceLeft) * 4,
                        std::size_t(sourceWidth) * 4);
    } else {
        top = source.ToImage().copy(sourceRect).convertToFormat(QImage::Format_RGB32);
    }
    if (top.isNull())
        return false;

    QImage canvas;
    if (format == pf32bit) {
        canvas = QImage(destination.Width(), destination.Height(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < canvas.height(); ++y)
            std::memcpy(canvas.scanLine(y), destination.ScanLine(y), std::size_t(canvas.width()) * 4);
    } else {
        canvas = destination.ToImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (canvas.isNull())
        return false;
    {
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(QRect(destLeft, destTop, int(destWidth), int(destHeight)), top);
    }
    if (format == pf24bit)
        canvas = canvas.convertToFormat(QImage::Format_BGR888);
    const std::size_t rowBytes = std::size_t(canvas.width()) * (format == pf32bit ? 4 : 3);
    for (int y = 0; y < canvas.height(); ++y)
        std::memcpy(destination.ScanLine(y), canvas.constScanLine(y), rowBytes);
    return true;
}

void DrawCheckerboard(QPainter& canvas, std::int32_t right, std::int32_t bottom, TColor colour1, TColor colour2,
                      std::int32_t cell)
{
    if (right <= 0 || bottom <= 0)
        return;
    canvas.fillRect(QRect(0, 0, right, bottom), ColorToQColor(colour1));
    if (cell < 1)
        return;
    const QColor second = ColorToQColor(colour2);
    std::int32_t band = 0;
    for (std::int64_t y = 0; y < bottom; y += cell, ++band)
        for (std::int64_t x = (band % 2) * std::int64_t(cell); x < right; x += 2 * std::int64_t(cell))
            canvas.fillRect(QRect(int(x), int(y), int(std::min<std::int64_t>(cell, right - x)),
                                  int(std::min<std::int64_t>(cell, bottom - y))),
                            second);
}
