// The image file holder: opens a user's image file, identifies its format,
// hands it to the reader of that format and answers for what it found.

#include <algorithm>
#include <exception>

#include "media/MetadataImage.h"
#include "media/MetadataImageFile.h"
#include "media/MetadataImageInternal.h"
#include "media/Psd.h"
#include "mediabase/FileFormat.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

using namespace metadataimage;

namespace {

// The TIFF block of an EXIF APP1 segment: after the marker, the length and
// "Exif" 00 00; the length field counts itself and the identifier.
constexpr std::uint64_t kExifBlockStart = 10;
constexpr std::uint64_t kExifLengthOverhead = 8;

} // namespace

TExif::TExif() = default;

TExif::~TExif()
{
    // The file goes before the record, which must not read it.
    MappedFile.reset();
    View = nullptr;
    ViewSize = 0;
    ExifData.reset();
}

int TExif::Open(const QString& path)
{
    FileName = path;
    MappedFile = std::make_unique<TImageFile>();
    try {
        MappedFile->Open(path);
        MappedFile->ReadHead();
        View = MappedFile->Base();
        ViewSize = MappedFile->Size();
        return 0;
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const std::exception& e) {
        LogAdd(kImageUnit, __LINE__, QStringLiteral("Open"), e, eLogLevel::Error, FileDetails(FileName));
    }
    View = nullptr;
    ViewSize = 0;
    return 1;
}

int TExif::Analyse()
{
    if (View == nullptr)
        return 1;
    return AnalyseStep1(View, ViewSize);
}

TImageFile* TExif::SourceOf(const std::uint8_t* data, std::uint64_t size) const
{
    if (MappedFile == nullptr || !MappedFile->IsOpen() || data != MappedFile->Base() || size > MappedFile->Size())
        return nullptr;
    return MappedFile.get();
}

int TExif::AnalyseStep1(const std::uint8_t* data, std::uint64_t size)
{
    try {
        if (TImageFile* source = SourceOf(data, size))
            source->Need(std::uint64_t{0}, std::min(size, kIdentifyHeadSize));
        FormatCode = IdentifyFileFormat(data, size, false);
        return AnalyseFormat(data, size);
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const std::exception& e) {
        LogAdd(kImageUnit, __LINE__, QStringLiteral("AnalyseStep1"), e, eLogLevel::Error, FileDetails(FileName));
    } catch (...) {
        LogAdd(kImageUnit, __LINE__, QStringLiteral("AnalyseStep1"), QStringLiteral("Generic exception ...!"),
               eLogLevel::Error, FileDetails(FileName));
    }
    return 1;
}

TExifData& TExif::NewRecord(TImageFile* source)
{
    ExifData = std::make_unique<TExifData>();
    ExifData->Source = source;
    return *ExifData;
}

void TExif::TakeView(TImageFile* source, const std::uint8_t*& data, std::uint64_t& size)
{
    if (source == nullptr)
        return;
    View = data = source->Base();
    ViewSize = size = source->Size();
}

int TExif::AnalyseFormat(const std::uint8_t* data, std::uint64_t size)
{
    TImageFile* source = SourceOf(data, size);
    switch (FormatCodeOf(FormatCode)) {
    case ffJPEG:
        return AnalyseJpeg(data, size, source);
    case ffTIFF:
        // Directories may stand anywhere in the file.
        if (source != nullptr) {
            source->Reach(size);
            TakeView(source, data, size);
        }
        return NewRecord(source).AnalyseData(data, size, 42, FileName);
    case ffPSD: {
        TExifData& record = NewRecord(source);
        int result = 0;
        {
            TPsd psd(record);
            psd.Source = source;
            result = psd.AnalyseBuffer(data, size, QString());
        }
        TakeView(source, data, size);
        if (result != 0) {
            ExifData.reset();
            return 1;
        }
        return 0;
    }
    case ffRAW:
        return AnalyseRawContainer(*this, data, size);
    default:
        return 0;
    }
}

int TExif::AnalyseJpeg(const std::uint8_t* data, std::uint64_t size, TImageFile* source)
{
    // Everything the walk reads lies before the first start of scan: mostly
    // in the head read at Open. A walk that needs more than the first window
    // starts again over a window of the whole file, so "Exif Out of data!" is
    // logged only at the file's real end.
    TJpeg jpeg;
    for (;;) {
        jpeg = TJpeg();
        jpeg.Source = source;
        try {
            const int result = jpeg.AnalyseData(data, size, FileName, true);
            if (result != 0)
                return result;
            break;
        } catch (const sWiderWindowNeeded&) {
            if (source == nullptr)
                throw;
            source->Reach(size);
            TakeView(source, data, size);
        }
    }
    Width = jpeg.Width;
    Height = jpeg.Height;
    BitsPerPixel = jpeg.Precision * jpeg.Components;
    // The walk went past both: they lie whole in the data.
    XmpPacket = jpeg.XmpPacket;
    XmpSize = jpeg.XmpSize;
    PhotoshopResources = jpeg.PhotoshopResources;
    PhotoshopSize = jpeg.PhotoshopSize;
    if (jpeg.ExifSegment == nullptr)
        return 0;
    // The walk went past the segment: its length bytes were read, and the
    // whole segment lies in the data.
    const std::uint8_t* segment = jpeg.ExifSegment;
    const std::uint64_t length = BE16(segment + 2);
    if (length < kExifLengthOverhead)
        return 0; // no room for the identifier: nothing to read
    return NewRecord(source).AnalyseData(segment + kExifBlockStart, length - kExifLengthOverhead, 42, FileName);
}

void TExif::GetDimensions(std::int32_t& width, std::int32_t& height) const
{
    if (Width != 0 && Height != 0) {
        width = Width;
        height = Height;
    } else if (ExifData != nullptr) {
        width = ExifData->Width;
        height = ExifData->Height;
    } else {
        width = 0;
        height = 0;
    }
}

std::int32_t TExif::GetBitsPerPixel() const
{
    if (BitsPerPixel != 0)
        return BitsPerPixel;
    if (ExifData != nullptr)
        return static_cast<std::int32_t>(ExifData->BitsPerSample * ExifData->SamplesPerPixel);
    return 32;
}

std::int32_t TExif::GetOrientation() const
{
    if (ExifData != nullptr && ExifData->Orientation != 0)
        return static_cast<std::int32_t>(ExifData->Orientation);
    return 1;
}

QByteArray TExif::GetDeviceName() const
{
    return ExifData != nullptr ? ExifData->GetDeviceName() : QByteArray();
}

bool TExif::IsConsistent() const
{
    return ExifData != nullptr && ExifData->bConsistent != 0;
}

SPicture* TExif::GetSmallestPicture(std::int32_t kind) const
{
    if (ExifData == nullptr)
        return nullptr;
    SPicture* smallest = nullptr;
    std::int64_t fewest = 0;
    for (SPicture* picture : ExifData->Pictures) {
        if (picture == nullptr || !picture->Qualifies(kind))
            continue;
        const std::int64_t pixels = std::int64_t(picture->Width) * picture->Height;
        if (smallest == nullptr || pixels < fewest) {
            smallest = picture;
            fewest = pixels;
        }
    }
    return smallest;
}

SPicture* TExif::GetBestPicture(std::int32_t minWidth, std::int32_t minHeight, std::int32_t kind,
                                std::int32_t maxPixels) const
{
    return ExifData != nullptr ? ExifData->GetBestPicture(minWidth, minHeight, kind, maxPixels) : nullptr;
}

bool IsDeviceNameListed(const QByteArray& deviceName, const QByteArray& list)
{
    if (deviceName.isEmpty() || deviceName == ":")
        return false;
    // Entry by entry: a name is listed only as a whole entry, never as a
    // part of a longer one ("Canon:EOS 5" is not "Canon:EOS 5D").
    qsizetype start = 0;
    while (start < list.size()) {
        const qsizetype end = list.indexOf('|', start);
        if (end < 0)
            return false;
        if (QByteArrayView(list).sliced(start, end - start) == deviceName)
            return true;
        start = end + 1;
    }
    return false;
}

std::int32_t GetExifRotationAngle(const QString& path)
{
    try {
        TExif holder;
        if (holder.Open(path) != 0 || holder.View == nullptr)
            return 0;
        if (holder.AnalyseStep1(holder.View, holder.ViewSize) != 0)
            return 0;
        const std::uint32_t orientation =
            holder.ExifData != nullptr && holder.ExifData->Orientation != 0 ? holder.ExifData->Orientation : 1;
        return OrientationToAngle(orientation & 0xFF, false);
    } catch (const std::exception& e) {
        LogAdd(kImageUnit, __LINE__, QStringLiteral("GetExifRotationAngle"), e, eLogLevel::Error, FileDetails(path));
    } catch (...) {
        LogAdd(kImageUnit, __LINE__, QStringLiteral("GetExifRotationAngle"), QStringLiteral("Generic exception ...!"),
               eLogLevel::Error, FileDetails(path));
    }
    return 0;
}
