// The image facts of a scan item: read once through the reader its card
// names and kept in its cache row.

#include "scan/ScanFileImage.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "decode/AVcodec.h"
#include "decode/Thumbnail2Image.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MetadataImage.h"
#include "media/Psd.h"
#include "mediabase/ImageHeaders.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("ScanFileImage");

// Sides as the row's 16-bit columns keep them.
std::uint16_t Side(std::int64_t value)
{
    return std::uint16_t(std::clamp<std::int64_t>(value, 0, 0xFFFF));
}

void SetFacts(TScanItem* item, std::int64_t width, std::int64_t height, std::int32_t depth, std::int32_t orientation)
{
    sItemFacts& facts = item->EditFacts();
    facts.width = Side(width);
    facts.height = Side(height);
    facts.depth = std::int8_t(depth);
    facts.orientation = std::int8_t(orientation);
    facts.hasFacts = 1;
}

[[noreturn]] void Fail(int line, const QString& message, int level, const TScanItem* item)
{
    throw ExceptionEx(kUnit, line, QStringLiteral("RetrieveInfoNext"), message, level, item->ToText(2), -1);
}

// The facts of the EXIF reader when it opens and analyses the file; false
// otherwise. Sides exchanged for a picture shown turned a quarter.
struct sExifFacts
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;
    std::int32_t orientation = 0;
    bool hasRecord = false;
    bool consistent = false;
};

bool ReadExifFacts(const QString& path, sExifFacts& facts)
{
    TExif exif;
    if (exif.Open(path) != 0 || exif.Analyse() != 0)
        return false;
    exif.GetDimensions(facts.width, facts.height);
    facts.depth = exif.GetBitsPerPixel();
    facts.orientation = exif.GetOrientation();
    facts.hasRecord = exif.ExifData != nullptr;
    facts.consistent = exif.IsConsistent();
    return true;
}

// Qt's reader over the file, as the platform's general image class loads
// it: its sides, or "LoadFromFile failed!".
QSize LoadedSize(const QString& path, const TScanItem* item, int line)
{
    // Every picture the comparison admits must fit in Qt's limit.
    FitImageAllocationLimit(ImageLimitsOf(item));
    QImage image;
    const sImageRead read = ReadImageFile(path, nullptr, nullptr, image);
    if (read.Result != eImageRead::Read)
        Fail(line, QStringLiteral("LoadFromFile failed!"), eLogLevel::Verbose, item);
    return image.size();
}

void ReadBmpFacts(TScanItem* item, const QString& path)
{
    sBmpHeader header;
    bool isBmp = false;
    {
        const TFileHandle fd(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        if (!fd.IsOpen()) {
            LogAdd(kUnit, __LINE__, QStringLiteral("RetrieveInfoNext"), QStringLiteral("CreateFile failed!"),
                   eLogLevel::Error, item->ToText(2), std::int32_t(GetLastError()));
        } else {
            const std::int64_t size = FileSizeOf(fd.Get());
            std::uint8_t bytes[kBmpHeaderBytes];
            isBmp = size >= std::int64_t(kBmpHeaderBytes) && ReadAllAt(fd.Get(), bytes, sizeof bytes, 0)
                    && ReadBmpHeader(bytes, sizeof bytes, std::uint64_t(size), header);
        }
    }
    if (!isBmp)
        Fail(__LINE__, QStringLiteral("File is not a BMP!"), eLogLevel::Verbose, item);
    SetFacts(item, header.Width, std::abs(std::int64_t(header.Height)), header.BitCount, 1);
}

void ReadPngFacts(TScanItem* item, const QString& path)
{
    const QSize size = LoadedSize(path, item, __LINE__);
    if (size.width() == 0 || size.height() == 0)
        Fail(__LINE__, QStringLiteral("Image with dimension(s)=0"), eLogLevel::Verbose, item);
    int error = 0;
    const QByteArray head = ReadFileStart(path, kPngHeaderBytes, error);
    sPngHeader header;
    const std::int32_t depth =
        ReadPngHeader(reinterpret_cast<const std::uint8_t*>(head.constData()), std::uint64_t(head.size()), header)
            ? PngBitsPerPixel(header)
            : 0;
    SetFacts(item, size.width(), size.height(), depth, 1);
}

void ReadPsdFacts(TScanItem* item, const QString& path)
{
    TExifData record;
    TPsd psd(record);
    if (psd.Open(path) != 0 || psd.Analyse() != 0)
        return; // the facts stay unknown
    SetFacts(item, psd.Width, psd.Height, psd.Depth, 1);
}

void ReadShellFacts(TScanItem* item)
{
    TMediaInfo info;
    TThumbnail2Image::ExtractItem(item, nullptr, &info);
    SetFacts(item, info.Width, info.Height, std::int32_t(info.BitDepth), AngleToOrientation(info.RotationAngle));
}

void ReadRawFacts(TScanItem* item, const QString& path)
{
    const TScanContext* scan = item->Scan();
    const bool exifReader = scan == nullptr || scan->Services.settings.ET_Raw != 0;
    sExifFacts exif;
    if (exifReader && ReadExifFacts(path, exif)) {
        if (IsAngleRotated90(OrientationToAngle(std::uint32_t(exif.orientation), false)))
            std::swap(exif.width, exif.height);
        if (exif.width != 0 && exif.height != 0 && exif.consistent) {
            SetFacts(item, exif.width, exif.height, exif.depth, exif.orientation);
            return;
        }
    }
    ReadShellFacts(item);
}

void ReadJpegFacts(TScanItem* item, const QString& path)
{
    sExifFacts exif;
    if (ReadExifFacts(path, exif) && exif.width != 0 && exif.height != 0) {
        const std::int32_t orientation = exif.hasRecord ? exif.orientation : 0;
        if (IsOrientationRotated90(std::uint32_t(orientation)))
            std::swap(exif.width, exif.height);
        SetFacts(item, exif.width, exif.height, exif.depth, orientation);
        return;
    }
    const QSize size = LoadedSize(path, item, __LINE__);
    SetFacts(item, size.width(), size.height(), 24, 0);
}

void ReadFfmpegFacts(TScanItem* item, TAVcodec* decoder)
{
    if (decoder == nullptr)
        Fail(__LINE__, QStringLiteral("Avcodec not found!"), eLogLevel::Error, item);
    TMediaInfo info;
    if (decoder->ProcessImage(item, false, false, &info, nullptr) != 0)
        Fail(__LINE__, QStringLiteral("Retrieve media dimension failed!"), eLogLevel::Verbose, item);
    SetFacts(item, info.Width, info.Height, std::int32_t(info.BitDepth), AngleToOrientation(info.RotationAngle));
}

void ReadOtherFacts(TScanItem* item, const QString& path, std::uint16_t format)
{
    const QSize size = LoadedSize(path, item, __LINE__);
    std::int32_t depth = 0;
    switch (format) {
    case ffGIF: depth = 8; break;
    case ffHEIC: depth = 24; break;
    case ffICO: depth = 32; break;
    default: break;
    }
    SetFacts(item, size.width(), size.height(), depth, 1);
}

} // namespace

void TScanFileImage::RetrieveInfoNext(TScanItem* item, TAVcodec* decoder, const std::atomic<bool>* stop)
{
    const QString path = CacheFile4Analysis(item, true, stop);
    const int codecInfo = item->card != nullptr ? int(item->card->CodecInfo) : int(ccNone);
    const std::uint16_t format = item->card != nullptr ? std::uint16_t(item->card->FF) : std::uint16_t(0);
    switch (codecInfo) {
    case ccPngImage: ReadPngFacts(item, path); break;
    case ccBitmap: ReadBmpFacts(item, path); break;
    case ccPsdReader: ReadPsdFacts(item, path); break;
    case ccRawPreview: ReadRawFacts(item, path); break;
    case ccMetadata: ReadJpegFacts(item, path); break;
    case ccFFmpeg: ReadFfmpegFacts(item, decoder); break;
    default: ReadOtherFacts(item, path, format); break;
    }
}

void TScanFileImage::RetrieveInfo(TScanItem* item, TAVcodec* decoder, const std::atomic<bool>* stop)
{
    // Looking the row up is no part of the reading: its failures pass untouched.
    if (!item->TakeRowForFacts())
        return;
    try {
        if (item->Facts().hasFacts == 0) {
            RetrieveInfoNext(item, decoder, stop);
            if (item->Facts().hasFacts != 0)
                item->WriteImageFacts();
        }
        item->UnlockOwnRow();
    } catch (...) {
        RethrowFactsFailure(item, kUnit);
    }
}

sImageLimits ImageLimitsOf(const TScanItem* item)
{
    sImageLimits limits;
    if (const TScanContext* scan = item != nullptr ? item->Scan() : nullptr) {
        limits.SizeMin = scan->Services.settings.ImageSizeMin;
        limits.ResolutionMax = scan->Services.settings.ImageResolutionMax;
    }
    return limits;
}
