// The TIFF and EXIF directory reader: the header, the chain of directories,
// and the EXIF, GPS and sub-image directories they point to, read in place
// into the metadata record, one picture per directory.

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

#include "media/MetadataImage.h"
#include "media/MetadataImageFile.h"
#include "media/MetadataImageInternal.h"
#include "platform/AnsiCodePage.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

using namespace metadataimage;

namespace {

constexpr std::uint64_t kHeaderBytes = 8;
constexpr std::uint64_t kCountBytes = 2;
constexpr std::uint64_t kEntryBytes = 12;
constexpr std::uint64_t kLinkBytes = 4;

// A larger directory is skipped, with a Warning.
constexpr std::uint16_t kMaxEntries = 1000;
// Camera files have a few dozen directories nested a few deep. A crafted block
// whose links and pointers run in circles, or nest without end, stops here:
// directories read in one run, offsets of links and pointers examined in one
// run (an array of offsets may be shared by every entry of every directory),
// and directories nested in one another.
constexpr std::size_t kMaxIfds = 64;
constexpr std::uint32_t kMaxLinks = 1024;
constexpr std::uint32_t kMaxDepth = 8;

enum : std::uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
    kFloat = 11,
    kDouble = 12,
};

constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagSubIfds = 0x014A;
constexpr std::uint16_t kTagGpsIfd = 0x8825;

// Bytes of one value of each type 1 to 12.
constexpr std::uint64_t kTypeBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// The values lie in the value field when they fit in its four bytes; for the
// 8-byte types and unknown types never.
bool IsInline(std::uint16_t type, std::uint32_t count)
{
    switch (type) {
    case kByte:
    case kAscii:
    case kShort:
    case kLong:
    case kSByte:
    case kUndefined:
    case kSShort:
    case kSLong:
    case kFloat:
        return kTypeBytes[type] * count <= 4;
    default:
        return false;
    }
}

// UNDEFINED entries that are read as text or as a LONG; others store nothing.
std::uint16_t KindOf(std::uint16_t tag, std::uint16_t type)
{
    if (type != kUndefined)
        return type;
    switch (tag) {
    case 0x9000: // ExifVersion
    case 0x9286: // UserComment
    case 0xA000: // FlashpixVersion
        return kAscii;
    case 0x9101: // ComponentsConfiguration
    case 0xA300: // FileSource
        return kLong;
    default:
        return kUndefined;
    }
}

double Ratio(std::uint32_t numerator, std::uint32_t denominator)
{
    return denominator == 0 ? 0.0 : double(numerator) / double(denominator);
}

// Counts the nesting of ReadIFD, also when it leaves by an exception.
class TDepth
{
public:
    explicit TDepth(std::uint32_t& depth) : depth_(depth) { ++depth_; }
    ~TDepth() { --depth_; }
    TDepth(const TDepth&) = delete;
    TDepth& operator=(const TDepth&) = delete;

private:
    std::uint32_t& depth_;
};

struct sPictureRelease
{
    void operator()(SPicture* picture) const { SPicture::Release(picture); }
};

} // namespace

void TExifData::CheckOutOfData(std::uint64_t position, std::uint64_t length) const
{
    if (TiffData == nullptr || !InBlock(TiffSize, position, length))
        RaiseOutOfData(__LINE__, FileName);
    NeedBytes(Source, TiffData + position, length);
}

int TExifData::AnalyseData(const std::uint8_t* data, std::uint64_t size, std::uint16_t magic,
                           const QString& fileName)
{
    FileName = fileName;
    try {
        return AnalyseTiff(data, size, magic);
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const std::exception& e) {
        LogAdd(kImageUnit, __LINE__, QStringLiteral("AnalyseData"), e, eLogLevel::Error, FileDetails(fileName));
    } catch (...) {
        LogAdd(kImageUnit, __LINE__, QStringLiteral("AnalyseData"), QStringLiteral("Generic exception ...!"),
               eLogLevel::Error, FileDetails(fileName));
    }
    return 1;
}

int TExifData::AnalyseTiff(const std::uint8_t* data, std::uint64_t size, std::uint16_t magic)
{
    TiffData = data;
    TiffSize = size;
    if (data == nullptr || size < kHeaderBytes)
        return 1;
    NeedBytes(Source, data, kHeaderBytes);
    if (data[0] == 'I' && data[1] == 'I')
        bLittleEndian = 1;
    else if (data[0] == 'M' && data[1] == 'M')
        bLittleEndian = 0;
    else
        return 1;
    if (Read16(data + 2, bLittleEndian) != magic)
        return 1;

    ifdsRead_.clear();
    ifdsRead_.reserve(kMaxIfds);
    linksExamined_ = 0;
    depth_ = 0;
    std::uint32_t offset = Read32(data + 4, bLittleEndian);
    for (std::uint32_t index = 0; offset != 0 && MayReadIfd(offset); ++index) {
        const std::uint16_t count = ReadIFD(offset, 0, 0, index);
        // The link word after the entries; where it would lie past the block
        // the chain ends.
        const std::uint64_t link = offset + kCountBytes + kEntryBytes * count;
        if (!InBlock(TiffSize, link, kLinkBytes))
            break;
        NeedBytes(Source, TiffData + link, kLinkBytes);
        offset = Read32(TiffData + link, bLittleEndian);
    }

    SPictureSize shown{Width, Height};
    bConsistent = CheckPictureConsistency(*this, &Orientation, &Aspect, &shown) ? 1 : 0;
    Width = shown.Width;
    Height = shown.Height;
    return 0;
}

bool TExifData::MayReadIfd(std::uint32_t position)
{
    if (linksExamined_ >= kMaxLinks)
        return false;
    ++linksExamined_;
    return ifdsRead_.size() < kMaxIfds && depth_ < kMaxDepth &&
           std::find(ifdsRead_.begin(), ifdsRead_.end(), position) == ifdsRead_.end();
}

std::uint16_t TExifData::ReadIFD(std::uint32_t position, std::uint16_t parentTag, std::uint16_t orientation,
                                 std::uint32_t index)
{
    // A failure here comes before this directory's handlers: the caller logs it.
    CheckOutOfData(position, kCountBytes);
    ifdsRead_.push_back(position);
    const TDepth depth(depth_);
    std::unique_ptr<SPicture, sPictureRelease> picture(new SPicture());
    picture->Orientation = orientation;
    picture->Source = Source;
    bool secondary = !(parentTag == kTagExifIfd || index == 0);
    const std::uint16_t count = Read16(TiffData + position, bLittleEndian);
    try {
        if (count > kMaxEntries) {
            const QString dump = QStringLiteral("EXIF TAG 0x") +
                                 QString::number(parentTag, 16).toUpper().rightJustified(4, QLatin1Char('0')) +
                                 QStringLiteral(" \"") + GetExifTagName(parentTag) +
                                 QStringLiteral("\" SKIPPED: Too much entries. #=") + QString::number(count) +
                                 QStringLiteral(" entries! Filename=") + FileName + QStringLiteral("\r\n");
            LogAdd(kImageUnit, __LINE__, QStringLiteral("ReadIFD"), QStringLiteral("Exif"), eLogLevel::Warning, dump);
            return count;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t entry = position + kCountBytes + kEntryBytes * i;
            CheckOutOfData(entry, kEntryBytes);
            ReadEntry(entry, position, parentTag, *picture, secondary);
        }
        picture->Classify(TiffData, TiffSize, bLittleEndian);
        if (picture->Status != ePicUndefined) {
            Pictures.push_back(picture.get());
            picture.release();
        }
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        throw;
    } catch (const std::exception& e) {
        LogAdd(kImageUnit, __LINE__, QStringLiteral("ReadIFD"), e, eLogLevel::Error, QString());
        throw WrapException(__LINE__, QStringLiteral("ReadIFD"), e);
    }
    return count;
}

void TExifData::ReadEntry(std::uint64_t entry, std::uint32_t position, std::uint16_t parentTag, SPicture& picture,
                          bool& secondary)
{
    const std::uint8_t* e = TiffData + entry;
    const std::uint16_t tag = Read16(e, bLittleEndian);
    const std::uint16_t type = Read16(e + 2, bLittleEndian);
    const std::uint32_t count = Read32(e + 4, bLittleEndian);
    const std::uint8_t* field = e + 8;

    if (tag == kTagExifIfd || tag == kTagSubIfds || tag == kTagGpsIfd) {
        // Followed only when LONG; no value of its own either way.
        if (type == kLong && count != 0)
            FollowPointer(position, tag, count, field, picture.Orientation);
        return;
    }
    if (parentTag == kTagGpsIfd) {
        ReadGpsEntry(tag, field);
        return;
    }

    const std::uint64_t at = IsInline(type, count) ? entry + 8 : Read32(field, bLittleEndian);
    if ((tag == kTagXmp || tag == kTagIptc || tag == kTagXpKeywords) && parentTag == 0 && type < 13
        && !TagBlocks.contains(tag)) {
        // Located here, read only when asked for (the keywords).
        const std::uint64_t bytes = kTypeBytes[type] * count;
        if (bytes != 0 && InBlock(TiffSize, at, bytes))
            TagBlocks[tag] = sTagBlock{at, bytes};
    }
    bool hasInteger = false;
    std::uint32_t integer = 0;
    bool hasText = false;
    const char* text = nullptr; // in the block, textLength bytes
    std::uint64_t textLength = 0;
    switch (KindOf(tag, type)) {
    case kByte:
    case kSByte:
        CheckOutOfData(at, 1);
        integer = TiffData[at];
        hasInteger = true;
        break;
    case kShort:
    case kSShort:
        CheckOutOfData(at, 2);
        integer = Read16(TiffData + at, bLittleEndian);
        hasInteger = true;
        break;
    case kLong:
    case kSLong:
        CheckOutOfData(at, 4);
        integer = Read32(TiffData + at, bLittleEndian);
        hasInteger = true;
        break;
    case kRational:
    case kSRational:
        CheckOutOfData(at, 8);
        TagRationals[tag] = SRational{Read32(TiffData + at, bLittleEndian), Read32(TiffData + at + 4, bLittleEndian)};
        break;
    case kAscii:
        textLength = TextLength(at, count);
        text = reinterpret_cast<const char*>(TiffData + at);
        hasText = true;
        TagTexts[tag] = AnsiToString(text, static_cast<std::size_t>(textLength));
        break;
    case kFloat:
        CheckOutOfData(at, 4);
        TagReals[tag] = std::bit_cast<float>(Read32(TiffData + at, bLittleEndian));
        break;
    case kDouble:
        CheckOutOfData(at, 8);
        TagReals[tag] = static_cast<float>(std::bit_cast<double>(Read64(TiffData + at, bLittleEndian)));
        break;
    case kUndefined:
        break;
    default:
        RaiseDamaged(__LINE__, QStringLiteral("ReadIFD"), QStringLiteral("Undefined EXIF type!"), FileName);
    }
    if (hasInteger)
        TagIntegers[tag] = integer;

    // Make and Model take the text of any directory; the other fields take
    // the integer value of BYTE, SHORT and LONG entries only.
    if (tag == 271 || tag == 272) {
        (tag == 271 ? Make : Model) = hasText ? QByteArray(text, static_cast<qsizetype>(textLength)) : QByteArray();
        return;
    }
    if (!hasInteger)
        return;
    const auto low16 = static_cast<std::uint16_t>(integer);
    const auto asInt = static_cast<std::int32_t>(integer);
    switch (tag) {
    case 254: // NewSubfileType
        secondary = integer != 0;
        break;
    case 256:    // ImageWidth
    case 0xA002: // PixelXDimension
        picture.Width = asInt;
        if (!secondary)
            Width = asInt;
        break;
    case 257:    // ImageLength
    case 0xA003: // PixelYDimension
        picture.Height = asInt;
        if (!secondary)
            Height = asInt;
        break;
    case 258:
        picture.BitsPerSample = low16;
        if (!secondary)
            BitsPerSample = integer;
        break;
    case 259:
        picture.Compression = low16;
        break;
    case 262:
        picture.Photometric = low16;
        break;
    case 273:
    case 279:
        (tag == 273 ? picture.StripOffsets : picture.StripByteCounts) =
            SIfdEntry{tag, type, count, Read32(field, bLittleEndian)};
        break;
    case 274:
        picture.Orientation = low16;
        if (!secondary)
            Orientation = integer;
        break;
    case 277:
        picture.SamplesPerPixel = low16;
        if (!secondary)
            SamplesPerPixel = integer;
        break;
    case 284:
        picture.PlanarConfig = low16;
        break;
    case 513:
        if (count == 1)
            picture.JpegOffset = integer;
        break;
    case 514:
        if (count == 1)
            picture.JpegLength = integer;
        break;
    default:
        break;
    }
}

std::uint64_t TExifData::TextLength(std::uint64_t position, std::uint32_t count) const
{
    if (count == 0)
        return 0;
    // Only the bytes up to the first zero byte or the count need to be there.
    CheckOutOfData(position, 1);
    const std::uint64_t available = std::min<std::uint64_t>(count, TiffSize - position);
    NeedBytes(Source, TiffData + position, available);
    const void* zero = std::memchr(TiffData + position, 0, available);
    if (zero != nullptr)
        return static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(zero) - (TiffData + position));
    CheckOutOfData(position, count);
    return count;
}

void TExifData::FollowPointer(std::uint32_t position, std::uint16_t tag, std::uint32_t count,
                              const std::uint8_t* field, std::uint16_t orientation)
{
    const std::uint8_t* offsets = field;
    if (count > 1) {
        const std::uint64_t array = Read32(field, bLittleEndian);
        CheckOutOfData(array, std::uint64_t(4) * count);
        offsets = TiffData + array;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint32_t offset = Read32(offsets + std::uint64_t(4) * k, bLittleEndian);
        if (offset == position)
            RaiseDamaged(__LINE__, QStringLiteral("ReadIFD"), QStringLiteral("Exif Dead loop!"), FileName);
        // A directory read before in this run, or one past the bounds of the
        // walk, is passed over.
        if (MayReadIfd(offset))
            ReadIFD(offset, tag, orientation, k);
        else if (linksExamined_ >= kMaxLinks)
            break;
    }
}

void TExifData::ReadGpsEntry(std::uint16_t tag, const std::uint8_t* field)
{
    // GPS entries act by tag, whatever their type and count.
    switch (tag) {
    case 1:
        LatitudeRef = static_cast<char>(field[0]);
        break;
    case 2: {
        const double value =
            ReadGpsCoordinate(Read32(field, bLittleEndian), LatitudeDeg, LatitudeMin, LatitudeSec);
        bLatitude = 1;
        TagReals[kTagGpsLatitude] = static_cast<float>(LatitudeRef == 'S' ? -value : value);
        break;
    }
    case 3:
        LongitudeRef = static_cast<char>(field[0]);
        break;
    case 4: {
        const double value =
            ReadGpsCoordinate(Read32(field, bLittleEndian), LongitudeDeg, LongitudeMin, LongitudeSec);
        bLongitude = 1;
        TagReals[kTagGpsLongitude] = static_cast<float>(LongitudeRef == 'W' ? -value : value);
        break;
    }
    case 5:
        // Four bytes little-endian whatever the block's order, as written.
        AltitudeRef = qFromLittleEndian<std::uint32_t>(field);
        break;
    case 6: {
        const std::uint64_t at = Read32(field, bLittleEndian);
        CheckOutOfData(at, 8);
        const std::uint32_t numerator = Read32(TiffData + at, bLittleEndian);
        const std::uint32_t denominator = Read32(TiffData + at + 4, bLittleEndian);
        // Whole metres toward zero; no altitude is above 2^31 m, so a larger
        // quotient stops there rather than wrapping to a depth.
        const std::uint32_t metres = denominator == 0 ? 0 : numerator / denominator;
        Altitude = static_cast<std::int32_t>(std::min<std::uint32_t>(metres, std::numeric_limits<std::int32_t>::max()));
        bAltitude = 1;
        TagIntegers[kTagGpsAltitude] = AltitudeRef != 0 ? -std::int64_t(Altitude) : std::int64_t(Altitude);
        break;
    }
    default:
        break;
    }
}

double TExifData::ReadGpsCoordinate(std::uint64_t offset, float& degrees, float& minutes, float& seconds) const
{
    CheckOutOfData(offset, 24);
    const std::uint8_t* p = TiffData + offset;
    const double d = Ratio(Read32(p, bLittleEndian), Read32(p + 4, bLittleEndian));
    const double m = Ratio(Read32(p + 8, bLittleEndian), Read32(p + 12, bLittleEndian));
    const double s = Ratio(Read32(p + 16, bLittleEndian), Read32(p + 20, bLittleEndian));
    degrees = static_cast<float>(d);
    minutes = static_cast<float>(m);
    seconds = static_cast<float>(s);
    return d + m / 60.0 + s / 3600.0;
}
