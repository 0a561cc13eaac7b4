#include "media/MetadataImage.h"

#include "media/MetadataImageInternal.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace metadataimage {

QString FileDetails(const QString& fileName)
{
    return QStringLiteral("Filename=") + fileName;
}

void RaiseDamaged(int line, const QString& function, const QString& message, const QString& fileName)
{
    throw ExceptionEx(kImageUnit, line, function, message, eLogLevel::Warning, FileDetails(fileName), -1);
}

void RaiseOutOfData(int line, const QString& fileName)
{
    RaiseDamaged(line, QStringLiteral("CheckOutOfData"), QStringLiteral("Exif Out of data!"), fileName);
}

ExceptionEx WrapException(int line, const QString& function, const std::exception& e)
{
    return ExceptionEx::FromException(kImageUnit, line, function, e, eLogLevel::Error, QString(), -1);
}

} // namespace metadataimage

// ---- Orientation helpers

bool IsOrientationRotated90(std::uint32_t orientation)
{
    const std::uint32_t low = orientation & 0xFF;
    return low == 6 || low == 8;
}

bool IsAngleRotated90(std::int32_t angle)
{
    return angle == 90 || angle == 270 || angle == -90;
}

std::int32_t OrientationToAngle(std::uint32_t orientation, bool signedForm)
{
    switch (orientation & 0xFF) {
    case 3:
        return 180;
    case 6:
        return signedForm ? -90 : 270;
    case 8:
        return 90;
    default:
        return 0;
    }
}

std::uint8_t AngleToOrientation(std::int32_t angle)
{
    switch (angle) {
    case 90:
        return 8;
    case 180:
        return 3;
    case 270:
    case -90:
        return 6;
    default:
        return 1;
    }
}

// ---- SPicture

void SPicture::ReleaseData()
{
    DataLen = 0;
    if (JpegData != nullptr && bOwnData == 1)
        delete[] JpegData;
    JpegData = nullptr;
    if (RawData != nullptr && bOwnData == 1)
        delete[] RawData;
    RawData = nullptr;
}

void SPicture::Release(SPicture* picture)
{
    if (picture == nullptr)
        return;
    picture->ReleaseData();
    delete picture;
}

// ---- TExifData

TExifData::~TExifData()
{
    for (SPicture* picture : Pictures)
        SPicture::Release(picture);
}

namespace {

template <typename Map>
typename Map::mapped_type Lookup(const Map& map, std::uint16_t tag, bool* found)
{
    const auto it = map.find(tag);
    const bool present = it != map.end();
    if (found != nullptr)
        *found = present;
    return present ? it->second : typename Map::mapped_type{};
}

} // namespace

QString TExifData::GetTagText(std::uint16_t tag, bool* found) const
{
    return Lookup(TagTexts, tag, found);
}

std::int64_t TExifData::GetTagInteger(std::uint16_t tag, bool* found) const
{
    return Lookup(TagIntegers, tag, found);
}

SRational TExifData::GetTagRational(std::uint16_t tag, bool* found) const
{
    return Lookup(TagRationals, tag, found);
}

float TExifData::GetTagReal(std::uint16_t tag, bool* found) const
{
    return Lookup(TagReals, tag, found);
}

QByteArray TExifData::GetDeviceName() const
{
    return Make + ':' + Model;
}
