// Image metadata: orientation helpers, the picture record and its release,
// the metadata record's lookups and device name, and the tag names.

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "media/MetadataImage.h"

namespace {

TEST(OrientationTest, OrientationsBothForms)
{
    struct sCase
    {
        std::uint32_t orientation;
        bool rotated90;
        std::int32_t angle;
        std::int32_t signedAngle;
    };
    const sCase cases[] = {
        {0, false, 0, 0},      {1, false, 0, 0},     {2, false, 0, 0},    {3, false, 180, 180},
        {4, false, 0, 0},      {5, false, 0, 0},     {6, true, 270, -90}, {7, false, 0, 0},
        {8, true, 90, 90},     {9, false, 0, 0},     {255, false, 0, 0},  {262, true, 270, -90}, // low 8 bits 6
        {259, false, 180, 180}, {264, true, 90, 90}, {256, false, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.orientation);
        EXPECT_EQ(IsOrientationRotated90(c.orientation), c.rotated90);
        EXPECT_EQ(OrientationToAngle(c.orientation, false), c.angle);
        EXPECT_EQ(OrientationToAngle(c.orientation, true), c.signedAngle);
    }
}

TEST(OrientationTest, Angles)
{
    struct sCase
    {
        std::int32_t angle;
        std::uint8_t orientation;
        bool rotated90;
    };
    const sCase cases[] = {
        {90, 8, true},     {180, 3, false},  {270, 6, true},    {-90, 6, true},   {0, 1, false},
        {-180, 1, false},  {-270, 1, false}, {360, 1, false},   {450, 1, false},  {0x7FFF, 1, false},
        {-360, 1, false},  {1, 1, false},    {std::numeric_limits<std::int32_t>::min(), 1, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(AngleToOrientation(c.angle), c.orientation);
        EXPECT_EQ(IsAngleRotated90(c.angle), c.rotated90);
    }
    // The turns come back in both forms.
    for (const std::uint32_t orientation : {3u, 6u, 8u}) {
        EXPECT_EQ(AngleToOrientation(OrientationToAngle(orientation, false)), orientation);
        EXPECT_EQ(AngleToOrientation(OrientationToAngle(orientation, true)), orientation);
    }
}

TEST(PictureTest, CreatedZero)
{
    static_assert(ePicUndefined == 0 && ePicUsable == 1 && ePicUnusable == 2 && ePicDataOnly == 3);
    static_assert(ePicKindAny == 0 && ePicKindExplicit == 1 && ePicKindImplicit == 2);
    const SPicture* picture = new SPicture();
    EXPECT_EQ(picture->bOwnData, 0);
    EXPECT_EQ(picture->JpegOffset, 0u);
    EXPECT_EQ(picture->JpegLength, 0u);
    EXPECT_EQ(picture->Orientation, 0);
    EXPECT_EQ(picture->bImplicitOrientation, 0);
    EXPECT_EQ(picture->StripOffsets.Tag, 0);
    EXPECT_EQ(picture->StripByteCounts.Count, 0u);
    EXPECT_EQ(picture->Status, ePicUndefined);
    EXPECT_EQ(picture->Width, 0);
    EXPECT_EQ(picture->JpegData, nullptr);
    EXPECT_EQ(picture->RawData, nullptr);
    EXPECT_EQ(picture->DataLen, 0u);
    SPicture::Release(const_cast<SPicture*>(picture));
    SPicture::Release(nullptr);
}

// A buffer the picture owns is freed; bytes it only points into stay as they
// were: freeing them would abort on the invalid pointer in any build.
TEST(PictureTest, ReleaseFreesOnlyOwnedData)
{
    const QByteArray file("\xFF\xD8 caller's bytes", 17);
    SPicture borrowed;
    borrowed.JpegData = reinterpret_cast<const std::uint8_t*>(file.constData()) + 1;
    borrowed.DataLen = 16;
    borrowed.ReleaseData();
    EXPECT_EQ(borrowed.JpegData, nullptr);
    EXPECT_EQ(borrowed.DataLen, 0u);
    EXPECT_EQ(file, QByteArray("\xFF\xD8 caller's bytes", 17));

    SPicture raw;
    raw.RawData = reinterpret_cast<const std::uint8_t*>(file.constData());
    raw.DataLen = 17;
    raw.ReleaseData();
    EXPECT_EQ(raw.RawData, nullptr);

    SPicture owned;
    owned.bOwnData = 1;
    owned.RawData = new std::uint8_t[64]();
    owned.DataLen = 64;
    owned.ReleaseData();
    EXPECT_EQ(owned.RawData, nullptr);
    EXPECT_EQ(owned.DataLen, 0u);
    owned.ReleaseData(); // nothing left to free
}

TEST(ExifDataTest, NewRecord)
{
    TExifData data;
    EXPECT_EQ(data.GetDeviceName(), QByteArray(":"));
    EXPECT_EQ(data.Aspect, -1);
    EXPECT_TRUE(data.Pictures.empty());
    EXPECT_EQ(data.TiffData, nullptr);
    EXPECT_EQ(data.Orientation, 0u);
    EXPECT_EQ(data.bConsistent, 0);
    for (const std::uint16_t tag : {0, 1, 274, 0x5001, 0x5002, 0x5003, 0x8769, 0xFFFF}) {
        SCOPED_TRACE(tag);
        bool found = true;
        EXPECT_EQ(data.GetTagText(tag, &found), QString());
        EXPECT_FALSE(found);
        found = true;
        EXPECT_EQ(data.GetTagInteger(tag, &found), 0);
        EXPECT_FALSE(found);
        found = true;
        const SRational r = data.GetTagRational(tag, &found);
        EXPECT_EQ(r.Numerator, 0);
        EXPECT_EQ(r.Denominator, 0);
        EXPECT_FALSE(found);
        found = true;
        EXPECT_EQ(data.GetTagReal(tag, &found), 0.0f);
        EXPECT_FALSE(found);
        // A null flag is never written.
        EXPECT_EQ(data.GetTagInteger(tag, nullptr), 0);
        EXPECT_EQ(data.GetTagText(tag), QString());
    }
}

TEST(ExifDataTest, LookupsByExactTagInTheirOwnMap)
{
    TExifData data;
    data.TagTexts[0x9003] = QStringLiteral("2020:01:02 03:04:05");
    data.TagIntegers[274] = 6;
    data.TagIntegers[kTagGpsAltitude] = -123;
    data.TagIntegers[0xA001] = 0; // a stored 0 is found
    data.TagRationals[0x829A] = SRational{4294967295LL, 2}; // SRATIONAL -1/2 as the file's unsigned numbers
    data.TagRationals[0x920A] = SRational{50, 0};
    data.TagReals[kTagGpsLatitude] = 48.856667f;

    bool found = false;
    EXPECT_EQ(data.GetTagText(0x9003, &found), QStringLiteral("2020:01:02 03:04:05"));
    EXPECT_TRUE(found);
    EXPECT_EQ(data.GetTagInteger(274, &found), 6);
    EXPECT_TRUE(found);
    EXPECT_EQ(data.GetTagInteger(kTagGpsAltitude, &found), -123);
    EXPECT_TRUE(found);
    EXPECT_EQ(data.GetTagInteger(0xA001, &found), 0);
    EXPECT_TRUE(found);
    SRational r = data.GetTagRational(0x829A, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(r.Numerator, 4294967295LL);
    EXPECT_EQ(r.Denominator, 2);
    r = data.GetTagRational(0x920A, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(r.Denominator, 0);
    EXPECT_FLOAT_EQ(data.GetTagReal(kTagGpsLatitude, &found), 48.856667f);
    EXPECT_TRUE(found);

    // Exact tag, own map: neighbours, the other maps and the low byte alone find nothing.
    for (const std::uint16_t tag : {273, 275, 274 + 0x100, 274 | 0x8000}) {
        EXPECT_EQ(data.GetTagInteger(tag, &found), 0);
        EXPECT_FALSE(found);
    }
    EXPECT_EQ(data.GetTagReal(kTagGpsAltitude, &found), 0.0f);
    EXPECT_FALSE(found);
    EXPECT_EQ(data.GetTagText(274, &found), QString());
    EXPECT_FALSE(found);
    EXPECT_EQ(data.GetTagInteger(kTagGpsLatitude, &found), 0);
    EXPECT_FALSE(found);
}

TEST(ExifDataTest, DeviceNameKeepsMakeAndModelAsStored)
{
    // The default list of devices whose previews are not used.
    const QByteArray deviceList("Panasonic:DMC-FX12|");
    struct sCase
    {
        QByteArray make;
        QByteArray model;
        QByteArray name;
        bool listed;
    };
    const sCase cases[] = {
        {"Panasonic", "DMC-FX12", "Panasonic:DMC-FX12", true},
        {"Panasonic   ", "DMC-FX12", "Panasonic   :DMC-FX12", false}, // trailing blanks stay
        {"Panasonic", "DMC-FX12 ", "Panasonic:DMC-FX12 ", false},
        {"", "DMC-FX12", ":DMC-FX12", true}, // a substring of the listed name
        {"Canon", "", "Canon:", false},
        {"Pana\xE9", "X", "Pana\xE9:X", false}, // 8-bit text as stored
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name.constData());
        TExifData data;
        data.Make = c.make;
        data.Model = c.model;
        EXPECT_EQ(data.GetDeviceName(), c.name);
        EXPECT_EQ(deviceList.contains(data.GetDeviceName() + '|'), c.listed);
    }
}

// Null entries are skipped; owned buffers are freed (a leak shows under the
// address sanitizer) and borrowed bytes left alone (freeing them would abort).
TEST(ExifDataTest, DestructorReleasesPictures)
{
    const QByteArray file(256, '\x5A');
    {
        TExifData data;
        auto* owned = new SPicture();
        owned->bOwnData = 1;
        owned->RawData = new std::uint8_t[128]();
        owned->DataLen = 128;
        owned->Status = ePicUsable;
        auto* borrowed = new SPicture();
        borrowed->JpegData = reinterpret_cast<const std::uint8_t*>(file.constData()) + 16;
        borrowed->DataLen = 64;
        data.Pictures = {nullptr, owned, nullptr, borrowed, nullptr};
    }
    EXPECT_EQ(file, QByteArray(256, '\x5A'));
}

TEST(TagNameTest, Names)
{
    struct sCase
    {
        std::int32_t tag;
        const char* name;
    };
    const sCase cases[] = {
        {0x8769, "ExifOffset"},
        {0x8825, "GPSInfo"},
        {0x014A, "SubIFD"},
        {0xBC80, "ImageWidth"},
        {0x0100, "ImageWidth"},
        {0x5001, "GPS-Longitude"},
        {0x5002, "GPS-Latitude"},
        {0x5003, "GPS-Altitude"},
        {0xA102, "SamsungRawUnknown?"},
        {0x0001, "InteropIndex"},   // the first row
        {0xFE58, "MoireFilter"},    // the last row
        {0x0106, "PhotometricInterpretation"},
        {0x8834, "ISOSpeedLatitudeyyy"},
        {0xC62F, "CameraSerialNumber"},
        {0, "<TAG NOT FOUND>"},
        {0x0003, "<TAG NOT FOUND>"},
        {0x0104, "<TAG NOT FOUND>"},
        {0x5004, "<TAG NOT FOUND>"},
        {0xFFFF, "<TAG NOT FOUND>"},
        {-1, "<TAG NOT FOUND>"},
        {0x10000, "<TAG NOT FOUND>"},
        {0x18769, "<TAG NOT FOUND>"}, // no masking to 16 bits
        {std::numeric_limits<std::int32_t>::min(), "<TAG NOT FOUND>"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(GetExifTagName(c.tag), QString::fromLatin1(c.name));
    }
}

// Every number from 0 to 0xFFFF: 486 of them have a name.
TEST(TagNameTest, EveryNumber)
{
    int named = 0;
    for (std::int32_t tag = 0; tag <= 0xFFFF; ++tag) {
        if (GetExifTagName(tag) != QStringLiteral("<TAG NOT FOUND>"))
            ++named;
    }
    EXPECT_EQ(named, 486);
}

} // namespace
