// The reader of a property item's keys into the media-information record,
// over an item that answers from a table of keys (a value or a failure).

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include <QString>

#include "media/MediaInfo.h"
#include "media/PropertyTableItem.h"

namespace {

using namespace testutil;

// Every key with a value.
std::map<Key, sPropertyValue> FullTable()
{
    std::map<Key, sPropertyValue> table;
    for (int k = 1; k <= kPropertyKeyCount; ++k)
        table[Key(k)] = Number(7);
    table[Key::GpsLongitude] = Reals({2, 17, 40});
    table[Key::GpsLatitude] = Reals({48, 51, 30});
    for (Key k : {Key::GpsLongitudeRef, Key::GpsLatitudeRef, Key::PhotoCameraModel, Key::PhotoCameraSerialNumber,
                  Key::MusicAlbumTitle, Key::Title, Key::RatingText})
        table[k] = Text(QStringLiteral("x"));
    for (Key k : {Key::MusicArtist, Key::MusicGenre, Key::Keywords})
        table[k] = List({QStringLiteral("x")});
    table[Key::GpsAltitude] = Real(12.0);
    table[Key::PhotoFNumber] = Real(2.8);
    table[Key::PhotoFocalLength] = Real(50.0);
    return table;
}

TEST(MediaInfoProperties, MasksWithoutShellPropertiesReadNothing)
{
    for (std::uint32_t mask : {0u, 0x40u, 0x40000u, 0x800000u, 0x80000000u, 0x808400C0u & ~0x80u}) {
        TTableItem item(FullTable());
        TMediaInfo info;
        info.ReadShellProperties(item, mask);
        EXPECT_TRUE(item.asked.empty()) << std::hex << mask;
        EXPECT_EQ(info.FoundMask, 0u) << std::hex << mask;
    }
    // Every key readable, every bit asked: the four bits without a property
    // stay clear, Comment and Picture are not touched.
    TTableItem item(FullTable());
    TMediaInfo info;
    info.Comment = QStringLiteral("kept");
    info.ReadShellProperties(item, 0xFFFFFFFFu);
    EXPECT_EQ(info.FoundMask, 0xFFFFFFFFu & ~(0x40u | 0x40000u | 0x800000u | 0x80000000u));
    EXPECT_EQ(info.Comment, QStringLiteral("kept"));
    EXPECT_FALSE(info.Picture);
    // 36 keys, each once, in the order of the groups (the gate before the rating).
    EXPECT_EQ(item.asked.size(), std::size_t(kPropertyKeyCount));
}

TEST(MediaInfoProperties, SharedFieldsTakeTheLaterGroupAndBitsFollowTheirOwnReads)
{
    struct sCase
    {
        std::map<Key, sPropertyValue> table;
        std::uint32_t width, height, found;
    };
    const sCase cases[] = {
        {{{Key::ImageHorizontalSize, Number(640)}, {Key::ImageVerticalSize, Number(480)},
          {Key::VideoFrameWidth, Number(1920)}, {Key::VideoFrameHeight, Number(1080)}},
         1920, 1080, 0x5},
        // The video size's failed reads still overwrite the image size.
        {{{Key::ImageHorizontalSize, Number(640)}, {Key::ImageVerticalSize, Number(480)}}, 0, 0, 0x1},
        {{{Key::VideoFrameHeight, Number(1080)}}, 0, 1080, 0x4},
        {{{Key::ImageVerticalSize, Number(480)}}, 0, 0, 0x1},
    };
    for (const sCase& c : cases) {
        TTableItem item(c.table);
        TMediaInfo info;
        info.Width = info.Height = 99; // a failed numeric read gives 0, never what was there
        info.ReadShellProperties(item, 0x5);
        EXPECT_EQ(info.Width, c.width);
        EXPECT_EQ(info.Height, c.height);
        EXPECT_EQ(info.FoundMask, c.found);
    }
    // Photo and video orientation, the two bit rates, the two dates.
    TTableItem item({{Key::PhotoOrientation, Number(6)}, {Key::AudioEncodingBitrate, Number(128000)},
                     {Key::PhotoDateTaken, Number(5)}});
    TMediaInfo info;
    info.ReadShellProperties(item, 0x2000 | 0x10000000 | 0x100000 | 0x200000 | 0x8 | 0x4000000);
    EXPECT_EQ(info.RotationAngle, 0);
    EXPECT_EQ(info.Bitrate, 128000u);
    EXPECT_EQ(FileTimeToUInt64(info.Date), 0u);
    EXPECT_EQ(info.FoundMask, 0x2000u | 0x200000u | 0x8u);
}

TEST(MediaInfoProperties, NumericConversions)
{
    const std::pair<std::uint64_t, std::int32_t> orientations[] = {
        {3, 180}, {6, 270}, {8, 90}, {262, 270}, {0, 0}, {1, 0}, {2, 0}, {4, 0}, {5, 0}, {7, 0}, {9, 0}, {0x103, 180}};
    for (const auto& [orientation, angle] : orientations) {
        TTableItem item({{Key::PhotoOrientation, Number(orientation)}});
        TMediaInfo info;
        info.ReadShellProperties(item, 0x2000);
        EXPECT_EQ(info.RotationAngle, angle) << orientation;
        EXPECT_EQ(info.FoundMask, 0x2000u);
    }
    TTableItem item({{Key::VideoOrientation, Number(90)},
                     {Key::MediaDuration, Number(12'345'678'901ull)},
                     {Key::PhotoISOSpeed, Number(0x10064)},
                     {Key::MusicTrackNumber, Number(0x20005)},
                     {Key::MediaYear, Number(2021)},
                     {Key::VideoFrameRate, Number(120'000)},
                     {Key::PhotoExposureTimeNumerator, Number(1)},
                     {Key::PhotoFNumber, Real(2.8)}});
    TMediaInfo info;
    info.ReadShellProperties(item, 0x10000000 | 0x80 | 0x1000 | 0x80000 | 0x8000000 | 0x400000 | 0x800 | 0x1000000 |
                                       0x2000000);
    EXPECT_EQ(info.RotationAngle, 90);
    EXPECT_EQ(info.Duration, 1'234'567u);
    EXPECT_EQ(info.ISO, 100);
    EXPECT_EQ(info.Track, 5);
    EXPECT_EQ(info.Year, 2021);
    EXPECT_EQ(info.FrameRate, 54'464);
    EXPECT_EQ(info.ExposureNum, 1u);
    EXPECT_EQ(info.ExposureDen, 0u);
    EXPECT_EQ(info.FNumber, 2.8);
    EXPECT_EQ(info.FocalLength, 0.0);
    EXPECT_EQ(info.FoundMask, 0x10000000u | 0x80 | 0x1000 | 0x80000 | 0x8000000 | 0x400000 | 0x800 | 0x1000000);
    for (std::uint64_t rate : {29'970u, 50'000u}) {
        TTableItem rateItem({{Key::VideoFrameRate, Number(rate)}});
        TMediaInfo rateInfo;
        rateInfo.ReadShellProperties(rateItem, 0x400000);
        EXPECT_EQ(rateInfo.FrameRate, rate);
    }
}

TEST(MediaInfoProperties, RatingStarsBehindTheGate)
{
    const std::pair<std::uint64_t, int> ratings[] = {{0, 0},  {1, 1},  {12, 1}, {13, 2}, {37, 2}, {38, 3},
                                                     {62, 3}, {63, 4}, {87, 4}, {88, 5}, {99, 5}};
    for (const auto& [rating, stars] : ratings) {
        TTableItem item({{Key::RatingText, Text(QStringLiteral("r"))}, {Key::Rating, Number(rating)}});
        TMediaInfo info;
        info.ReadShellProperties(item, 0x40000000);
        EXPECT_EQ(info.Rating, stars) << rating;
        EXPECT_EQ(info.FoundMask, 0x40000000u);
    }
    // A closed gate: no rating text, or a read without a text.
    for (bool withGate : {false, true}) {
        std::map<Key, sPropertyValue> table{{Key::Rating, Number(99)}};
        if (withGate)
            table[Key::RatingText] = NoText();
        TTableItem item(table);
        TMediaInfo info;
        info.Rating = 3;
        info.ReadShellProperties(item, 0x40000000);
        EXPECT_EQ(info.Rating, 3);
        EXPECT_EQ(info.FoundMask, 0u);
        EXPECT_EQ(item.asked, std::vector<Key>{Key::RatingText});
    }
    // An open gate and a failed rating read: 0 stars, bit clear.
    TTableItem item({{Key::RatingText, Text(QString())}});
    TMediaInfo info;
    info.Rating = 3;
    info.ReadShellProperties(item, 0x40000000);
    EXPECT_EQ(info.Rating, 0);
    EXPECT_EQ(info.FoundMask, 0u);
}

TEST(MediaInfoProperties, GpsPosition)
{
    struct sCase
    {
        const char* ref;
        float latitude;
    };
    const sCase refs[] = {{"S", -48.858334f}, {"N", 48.858334f}, {"", 48.858334f}, {"s", 48.858334f},
                          {"W", -48.858334f}};
    for (const sCase& c : refs) {
        TTableItem item({{Key::GpsLatitude, Reals({48, 51, 30})}, {Key::GpsLatitudeRef, Text(QString::fromLatin1(c.ref))}});
        TMediaInfo info;
        info.ReadShellProperties(item, 0x100);
        EXPECT_EQ(info.Latitude, c.latitude) << c.ref;
        // Only the latitude pair read: the bit is set, the longitude stays.
        EXPECT_EQ(info.Longitude, -32768.0f);
        EXPECT_EQ(info.Altitude, -32768);
        EXPECT_EQ(info.FoundMask, 0x100u);
    }
    // A coordinate whose reference cannot be read keeps its value; the
    // altitude is stored without setting the bit.
    const std::pair<double, int> altitudes[] = {{123.9, 123}, {-5.7, -5}, {40000.0, -32768}, {-40000.0, -32768}};
    for (const auto& [metres, stored] : altitudes) {
        TTableItem item({{Key::GpsLongitude, Reals({2, 17, 40})}, {Key::GpsAltitude, Real(metres)}});
        TMediaInfo info;
        info.ReadShellProperties(item, 0x100);
        EXPECT_EQ(info.Altitude, stored) << metres;
        EXPECT_EQ(info.Longitude, -32768.0f);
        EXPECT_EQ(info.FoundMask, 0u);
    }
    // Both pairs: west longitude, a vector shorter than three values.
    TTableItem item({{Key::GpsLongitude, Reals({2, 30})},
                     {Key::GpsLongitudeRef, Text(QStringLiteral("W"))},
                     {Key::GpsLatitude, Reals({10, 0, 0})},
                     {Key::GpsLatitudeRef, Text(QStringLiteral("N"))}});
    TMediaInfo info;
    info.ReadShellProperties(item, 0x100);
    EXPECT_EQ(info.Longitude, -2.5f);
    EXPECT_EQ(info.Latitude, 10.0f);
    EXPECT_EQ(info.FoundMask, 0x100u);
}

TEST(MediaInfoProperties, TextsAndLists)
{
    TTableItem item({{Key::MusicArtist, List({QStringLiteral("First"), QStringLiteral("Second")})},
                     {Key::MusicGenre, List({})},
                     {Key::Keywords, List({QStringLiteral("sea"), QStringLiteral("sky")})},
                     {Key::Title, NoText()},
                     {Key::MusicAlbumTitle, Text(QStringLiteral("Album"))},
                     {Key::PhotoCameraModel, Text(QString())}});
    TMediaInfo info;
    info.Genre = QStringLiteral("kept genre");
    info.Title = QStringLiteral("kept title");
    info.CameraSerial = QStringLiteral("kept serial");
    info.ReadShellProperties(item, 0x10000 | 0x20000 | 0x20000000 | 0x4000 | 0x8000 | 0x200 | 0x400);
    EXPECT_EQ(info.Artist, QStringLiteral("First"));
    EXPECT_EQ(info.Keywords, QStringLiteral("sea"));
    EXPECT_EQ(info.Genre, QStringLiteral("kept genre"));
    EXPECT_EQ(info.Title, QStringLiteral("kept title"));
    EXPECT_EQ(info.Album, QStringLiteral("Album"));
    EXPECT_EQ(info.CameraModel, QString()); // a text, though empty
    EXPECT_EQ(info.CameraSerial, QStringLiteral("kept serial"));
    EXPECT_EQ(info.FoundMask, 0x10000u | 0x20000000 | 0x8000 | 0x200);
}

TEST(MediaInfoProperties, AGroupThatRaisesIsDroppedAndTheNextGroupsRun)
{
    std::map<Key, sPropertyValue> table = FullTable();
    table[Key::ImageHorizontalSize] = Number(640);
    TTableItem item(table, {Key::ImageVerticalSize, Key::GpsLatitude, Key::MusicArtist});
    TMediaInfo info;
    info.ReadShellProperties(item, 0x1 | 0x2 | 0x100 | 0x10000 | 0x4000);
    EXPECT_EQ(info.Width, 640u);      // stored before the raising read
    EXPECT_EQ(info.Height, 0u);       // never reached
    EXPECT_EQ(info.BitDepth, 7u);     // the next group ran
    EXPECT_NE(info.Longitude, -32768.0f);
    EXPECT_EQ(info.Latitude, -32768.0f);
    EXPECT_EQ(info.Altitude, -32768); // after the raise, in the same group
    EXPECT_TRUE(info.Artist.isEmpty());
    EXPECT_EQ(info.Title, QStringLiteral("x"));
    EXPECT_EQ(info.FoundMask, 0x1u | 0x2 | 0x100 | 0x4000);
}

} // namespace
