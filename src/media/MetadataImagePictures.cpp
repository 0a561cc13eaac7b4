// Embedded pictures: their classification once a directory is read, the JPEG
// test, the consistency pass over a record's pictures, the choice of the best
// picture, the rotation angle and the loading into a bitmap.

#include <cstring>
#include <limits>
#include <memory>

#include "lib/LibGenByteStrings.h"
#include "media/MetadataImage.h"
#include "media/MetadataImageFile.h"
#include "media/MetadataImageInternal.h"
#include "mediabase/BitmapEx.h"
#include "platform/ExceptionEx.h"
#include "platform/LogSink.h"

using namespace metadataimage;

namespace {

constexpr std::uint16_t kTagStripOffsets = 273;
constexpr std::uint16_t kTagStripByteCounts = 279;

enum class eLocated { None, Outside, Found };

// Bytes of one value of a strip entry, read by its type: BYTE and SHORT (and
// their signed forms) as stored, every other type as 32-bit values.
std::uint64_t StripValueBytes(std::uint16_t type)
{
    switch (type) {
    case 1:
    case 6:
        return 1;
    case 3:
    case 8:
        return 2;
    default:
        return 4;
    }
}

// The values of a strip entry: in its value field when they fit there, else
// an array at the field's offset, which must lie wholly in the block.
class TStripValues
{
public:
    TStripValues(const SIfdEntry& entry, const std::uint8_t* data, std::uint64_t size, bool littleEndian,
                 TImageFile* source)
        : bytes_(StripValueBytes(entry.Type))
        , littleEndian_(littleEndian)
    {
        if (bytes_ * entry.Count <= 4) {
            // The value field as it stood in the block.
            if (littleEndian)
                qToLittleEndian(entry.Value, field_);
            else
                qToBigEndian(entry.Value, field_);
            values_ = field_;
        } else if (InBlock(size, entry.Value, bytes_ * entry.Count)) {
            values_ = data + entry.Value;
            NeedBytes(source, values_, bytes_ * entry.Count);
        }
    }

    TStripValues(const TStripValues&) = delete;
    TStripValues& operator=(const TStripValues&) = delete;

    bool Inside() const { return values_ != nullptr; }

    std::uint32_t operator[](std::uint32_t i) const
    {
        const std::uint8_t* p = values_ + bytes_ * i;
        return bytes_ == 1 ? p[0] : bytes_ == 2 ? Read16(p, littleEndian_) : Read32(p, littleEndian_);
    }

private:
    std::uint64_t bytes_;
    bool littleEndian_;
    std::uint8_t field_[4] = {};
    const std::uint8_t* values_ = nullptr;
};

// Finds the picture's data: the JPEG fields when both are set, else the
// strips, two or more joined into one owned buffer. None when a strip entry
// is missing; Outside when the data, the arrays or the joined strips do not
// lie wholly in the block, or the strip counts differ.
eLocated Locate(SPicture& picture, const std::uint8_t* data, std::uint64_t size, bool littleEndian,
                const std::uint8_t*& target)
{
    if (picture.JpegOffset != 0 && picture.JpegLength != 0) {
        if (!InBlock(size, picture.JpegOffset, picture.JpegLength))
            return eLocated::Outside;
        target = data + picture.JpegOffset;
        picture.DataLen = picture.JpegLength;
        return eLocated::Found;
    }
    const SIfdEntry& offsetsEntry = picture.StripOffsets;
    const SIfdEntry& countsEntry = picture.StripByteCounts;
    if (offsetsEntry.Tag != kTagStripOffsets || countsEntry.Tag != kTagStripByteCounts)
        return eLocated::None;
    const std::uint32_t n = offsetsEntry.Count;
    if (n >= 2 && countsEntry.Count != n)
        return eLocated::Outside;
    const TStripValues offsets(offsetsEntry, data, size, littleEndian, picture.Source);
    const TStripValues counts(countsEntry, data, size, littleEndian, picture.Source);
    if (!offsets.Inside() || !counts.Inside())
        return eLocated::Outside;
    if (n < 2) {
        if (!InBlock(size, offsets[0], counts[0]))
            return eLocated::Outside;
        target = data + offsets[0];
        picture.DataLen = counts[0];
        return eLocated::Found;
    }
    // Sound strips do not overlap, so together they fit in the block.
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (!InBlock(size, offsets[i], counts[i]))
            return eLocated::Outside;
        total += counts[i];
        if (total > size || total > std::numeric_limits<std::uint32_t>::max())
            return eLocated::Outside;
    }
    std::unique_ptr<std::uint8_t[]> joined(new std::uint8_t[total]);
    std::uint64_t at = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (counts[i] != 0) {
            NeedBytes(picture.Source, data + offsets[i], counts[i]);
            std::memcpy(joined.get() + at, data + offsets[i], counts[i]);
        }
        at += counts[i];
    }
    picture.bOwnData = 1;
    picture.Source = nullptr; // the joined data is in memory
    target = joined.release();
    picture.DataLen = static_cast<std::uint32_t>(total);
    return eLocated::Found;
}

} // namespace

void SPicture::Classify(const std::uint8_t* data, std::uint64_t size, bool littleEndian)
{
    std::uint16_t compression = Compression;
    if (compression == 0 && JpegOffset != 0 && JpegLength != 0)
        compression = 6;
    switch (compression) {
    case 0:
        Status = (Width != 0 && Height != 0) || Orientation != 0 ? ePicDataOnly : ePicUndefined;
        return;
    case 1: {
        if (Photometric != 2 || BitsPerSample != 8 ||
            (SamplesPerPixel != 1 && SamplesPerPixel != 3 && SamplesPerPixel != 4)) {
            Status = ePicUnusable;
            return;
        }
        switch (Locate(*this, data, size, littleEndian, RawData)) {
        case eLocated::None:
            return; // nothing located: discarded whatever its dimensions
        case eLocated::Outside:
            Status = ePicUnusable;
            return;
        case eLocated::Found:
            break;
        }
        // A whole number of bytes per pixel; no size at all is no picture.
        const std::int64_t pixels = std::int64_t(Width) * Height;
        Status = Width > 0 && Height > 0 && DataLen % pixels == 0 ? ePicUsable : ePicUnusable;
        return;
    }
    case 6: {
        if (Locate(*this, data, size, littleEndian, JpegData) != eLocated::Found) {
            Status = ePicUnusable;
            return;
        }
        SPictureSize frame{Width, Height};
        const bool jpeg = CheckJpeg(&frame);
        Width = frame.Width;
        Height = frame.Height;
        Status = jpeg && Width != 0 && Height != 0 ? ePicUsable : ePicUnusable;
        return;
    }
    default:
        Status = ePicUnusable;
        return;
    }
}

bool SPicture::CheckJpeg(SPictureSize* size) const
{
    if (JpegData == nullptr || DataLen < 3)
        return false;
    NeedBytes(Source, JpegData, 3);
    if (JpegData[0] != 0xFF || JpegData[1] != 0xD8 || JpegData[2] != 0xFF)
        return false;
    // A walk that stops early counts with what it found.
    TJpeg jpeg;
    jpeg.Source = Source;
    jpeg.AnalyseData(JpegData, DataLen, QString(), size != nullptr);
    if (size != nullptr) {
        size->Width = jpeg.Width;
        size->Height = jpeg.Height;
    }
    return jpeg.Sof0Segment != nullptr || jpeg.Sof2Segment != nullptr;
}

bool SPicture::Qualifies(std::int32_t kind) const
{
    if (Status != ePicUsable || Orientation == 0)
        return false;
    switch (kind) {
    case ePicKindAny:
        return true;
    case ePicKindExplicit:
        return bImplicitOrientation == 0;
    case ePicKindImplicit:
        return bImplicitOrientation == 1;
    default:
        return false;
    }
}

std::int32_t SPicture::GetRotationAngle() const
{
    return OrientationToAngle(Orientation & 0xFF, false);
}

namespace {

// Reads a picture's data from its file before it is loaded; false (logged)
// when the file cannot be read.
bool ReadPictureData(TImageFile* source, const std::uint8_t* data, std::uint32_t length)
{
    try {
        NeedBytes(source, data, length);
        return true;
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    }
    return false;
}

} // namespace

int SPicture::LoadJpeg(TBitmapEx& destination) const
{
    if (JpegData == nullptr)
        return 1;
    if (!ReadPictureData(Source, JpegData, DataLen))
        return 2;
    return LoadJpegFromMemory(destination, JpegData, DataLen, false) == 0 ? 2 : 0;
}

int SPicture::LoadToGraphic(TBitmapEx& destination) const
{
    if (JpegData != nullptr)
        return LoadJpeg(destination);
    if (RawData == nullptr)
        return 1;
    if (!ReadPictureData(Source, RawData, DataLen))
        return 2;
    // In 64 bits: the rows handed over are never longer than the bitmap's.
    const std::int64_t pixels = std::int64_t(Width) * Height;
    std::int32_t bits = 0;
    if (pixels > 0) {
        const std::uint64_t perPixel = 8 * std::uint64_t(DataLen) / std::uint64_t(pixels);
        bits = perPixel <= 32 ? static_cast<std::int32_t>(perPixel) : 0;
    }
    destination.LoadFromPixels(Width, Height, bits, RawData, DataLen, true);
    return 0;
}

bool CheckPictureConsistency(TExifData& data, std::uint32_t* orientation, std::int32_t* aspect,
                             SPictureSize* size)
{
    // The common rotation (0 none yet), the common aspect (-1 none yet) and
    // the largest picture's size.
    std::uint32_t rotation = 0;
    std::int32_t common = kOrientationUndefined;
    std::int32_t largestWidth = 0;
    std::int32_t largestHeight = 0;
    for (const SPicture* picture : data.Pictures) {
        if (picture == nullptr)
            continue;
        // Every orientation counts for the rotation, also that of a picture
        // without a size (IFD0 of a JPEG gives one, and often no dimensions):
        // else a file's orientation 6 would become 1.
        const std::uint32_t own = picture->Orientation;
        if (own != 0) {
            if (rotation != 0 && own != 1 && own != rotation)
                return false;
            if (rotation == 0 && (own == 3 || own == 6 || own == 8))
                rotation = own;
        }
        if (picture->Width == 0 || picture->Height == 0)
            continue;
        // Without an orientation a picture is judged with the rotation found
        // so far: upright before the first.
        const std::int32_t code =
            GetOrientation(picture->Width, picture->Height,
                           own != 0 ? std::int32_t(own) : rotation == 0 ? 1 : std::int32_t(rotation));
        if (common == kOrientationUndefined)
            common = code;
        else if (code != common)
            return false;
        if (std::int64_t(picture->Width) * picture->Height > std::int64_t(largestWidth) * largestHeight) {
            largestWidth = picture->Width;
            largestHeight = picture->Height;
        }
    }
    if (rotation == 0)
        rotation = 1;

    if (orientation != nullptr)
        *orientation = rotation;
    if (aspect != nullptr)
        *aspect = common;
    if (size != nullptr) {
        // The largest picture's size as shown upright, so it has the aspect.
        const bool turned = rotation == 6 || rotation == 8;
        const bool exchange =
            (common == kOrientationLandscape &&
             ((turned && largestWidth > largestHeight) || (!turned && largestWidth < largestHeight))) ||
            (common == kOrientationPortrait &&
             ((turned && largestWidth < largestHeight) || (!turned && largestWidth > largestHeight)));
        *size = exchange ? SPictureSize{largestHeight, largestWidth} : SPictureSize{largestWidth, largestHeight};
    }

    for (SPicture* picture : data.Pictures) {
        if (picture == nullptr || picture->Orientation != 0 || picture->Width == picture->Height)
            continue;
        picture->bImplicitOrientation = 1;
        picture->Orientation = GetOrientation(picture->Width, picture->Height, std::int32_t(rotation)) == common
                                   ? static_cast<std::uint16_t>(rotation)
                                   : 1;
    }
    return true;
}

SPicture* TExifData::GetBestPicture(std::int32_t minWidth, std::int32_t minHeight, std::int32_t kind,
                                    std::int32_t maxPixels) const
{
    // Fit: above the minimum both ways and below the maximum; small: not
    // above the minimum one way; big: at or above the maximum.
    SPicture* fit = nullptr;
    SPicture* small = nullptr;
    SPicture* big = nullptr;
    const auto pixelsOf = [](const SPicture* p) { return std::int64_t(p->Width) * p->Height; };
    for (SPicture* picture : Pictures) {
        if (picture == nullptr || !picture->Qualifies(kind))
            continue;
        const std::int64_t pixels = pixelsOf(picture);
        SPicture** candidate = &small;
        if (picture->Width > minWidth && picture->Height > minHeight)
            candidate = pixels < maxPixels ? &fit : &big;
        if (*candidate == nullptr || pixels > pixelsOf(*candidate))
            *candidate = picture;
    }
    return fit != nullptr ? fit : small != nullptr ? small : big;
}
