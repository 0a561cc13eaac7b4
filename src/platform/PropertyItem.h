#pragma once

// The property item of one file: the program's stand-in for the desktop's
// property store. An item answers one key at a time with a value or a
// failure; which sources stand behind the keys is the maker's affair (the
// media layer provides the real one, tests their own tables).
//
// An item belongs to one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

// The keys, in the order the media-information reader uses them.
enum class ePropertyKey : int {
    ImageHorizontalSize = 1, // unsigned
    ImageVerticalSize,       // unsigned
    VideoFrameWidth,         // unsigned
    VideoFrameHeight,        // unsigned
    ImageBitDepth,           // unsigned
    PhotoOrientation,        // unsigned: the photo's orientation code
    VideoOrientation,        // unsigned: degrees, clockwise
    AudioChannelCount,       // unsigned
    AudioSampleRate,         // unsigned
    MediaDuration,           // unsigned: units of 100 ns
    GpsLongitude,            // reals: degrees, minutes, seconds
    GpsLongitudeRef,         // text: "E" or "W"
    GpsLatitude,             // reals: degrees, minutes, seconds
    GpsLatitudeRef,          // text: "N" or "S"
    GpsAltitude,             // real: metres
    PhotoCameraModel,        // text
    PhotoCameraSerialNumber, // text
    PhotoExposureTimeNumerator,   // unsigned
    PhotoExposureTimeDenominator, // unsigned
    PhotoISOSpeed,           // unsigned
    PhotoFNumber,            // real
    PhotoFocalLength,        // real
    MusicAlbumTitle,         // text
    MusicArtist,             // text list
    MusicGenre,              // text list
    MusicTrackNumber,        // unsigned
    MediaYear,               // unsigned
    Title,                   // text
    VideoEncodingBitrate,    // unsigned
    AudioEncodingBitrate,    // unsigned
    VideoFrameRate,          // unsigned: frames per thousand seconds
    PhotoDateTaken,          // unsigned: a FILETIME count
    DocumentDateCreated,     // unsigned: a FILETIME count
    Keywords,                // text list
    RatingText,              // text: present when the file holds a rating
    Rating,                  // unsigned: 1 to 99
};
constexpr int kPropertyKeyCount = 36;

// One key's value. A key fills the member its kind names: Number for the
// unsigned keys, Real for the real ones, Reals for the coordinates, Text for
// the texts (a read may succeed without a text), List for the text lists.
struct sPropertyValue
{
    std::uint64_t Number = 0;
    double Real = 0.0;
    std::vector<double> Reals;
    std::optional<QString> Text;
    QStringList List;
};

class TPropertyItem
{
public:
    virtual ~TPropertyItem() = default;
    // True with the key's value in value; false when the item has no value
    // for the key (value then as the caller left it). Never throws for a
    // file that cannot be read: that key's read fails.
    virtual bool GetProperty(ePropertyKey key, sPropertyValue& value) = 0;
};
