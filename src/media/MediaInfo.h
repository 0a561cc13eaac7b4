#pragma once

// The media-information record of one file: sizes, audio format, GPS
// position, camera data, music tags, date, keywords, rating and an optional
// embedded picture, with a found mask telling which properties a reader
// actually filled. A consumer tests a property's bit before it trusts the
// field: several readers write a field without setting its bit.
//
// One record belongs to one thread at a time; it has no lock.

#include <cstdint>
#include <memory>

#include <QString>

#include "mediabase/BitmapEx.h"
#include "platform/PropertyItem.h"
#include "platform/WinTime.h"

class TExifData;
class TIdCardsExt;

// One bit per property. A request mask names the wanted properties; the
// record's FoundMask holds the same bits for what was filled. The pairs 0x1
// and 0x4, 0x8 and 0x4000000, 0x100000 and 0x200000, 0x2000 and 0x10000000
// share one field; no caller asks for both bits of a pair.
enum MediaInfoMask : std::uint32_t
{
    miImageSize = 0x1,              // Width, Height
    miBitDepth = 0x2,               // BitDepth
    miVideoSize = 0x4,              // Width, Height
    miDateTaken = 0x8,              // Date
    miChannels = 0x10,              // Channels
    miSampleRate = 0x20,            // SampleRate
    miDuration = 0x80,              // Duration
    miGpsPosition = 0x100,          // Latitude, Longitude, Altitude
    miCameraModel = 0x200,          // CameraModel
    miCameraSerial = 0x400,         // CameraSerial
    miExposureTime = 0x800,         // ExposureNum, ExposureDen
    miISO = 0x1000,                 // ISO
    miPhotoOrientation = 0x2000,    // RotationAngle
    miTitle = 0x4000,               // Title
    miAlbum = 0x8000,               // Album
    miArtist = 0x10000,             // Artist
    miGenre = 0x20000,              // Genre
    miComment = 0x40000,            // Comment
    miTrack = 0x80000,              // Track
    miVideoBitrate = 0x100000,      // Bitrate
    miAudioBitrate = 0x200000,      // Bitrate
    miFrameRate = 0x400000,         // FrameRate
    miFNumber = 0x1000000,          // FNumber
    miFocalLength = 0x2000000,      // FocalLength
    miDocumentDate = 0x4000000,     // Date
    miYear = 0x8000000,             // Year
    miVideoOrientation = 0x10000000, // RotationAngle
    miKeywords = 0x20000000,        // Keywords
    miRating = 0x40000000,          // Rating
    miPicture = 0x80000000,         // Picture
};

class TMediaInfo
{
public:
    // Every text empty, every number 0, no picture, FoundMask 0; then the
    // sentinels: Latitude and Longitude -32768.0, Altitude -32768 and
    // RotationAngle 0x7FFF (unknown).
    TMediaInfo();
    // The constructor from a file: the initial values of the default
    // constructor, then RetreiveInfo (path, mask, ownReaders, cards).
    //     TMediaInfo info(TMediaInfo::InitFromFile, path, 0x708, true, cards);
    static constexpr struct sInitFromFile {} InitFromFile{};
    TMediaInfo(sInitFromFile, const QString& path, std::uint32_t mask, bool ownReaders, const TIdCardsExt* cards);
    // Deletes the picture, if any.
    ~TMediaInfo();

    TMediaInfo(const TMediaInfo&) = delete;
    TMediaInfo& operator=(const TMediaInfo&) = delete;

    // Fills the record for the properties of mask. A mask of 0 touches no
    // file. The file's kind and format come from the extension cards handed
    // in (its owner's catalogue; null: no file has a card, so the own
    // readers are never asked). With the own readers allowed (ownReaders,
    // and the setting MetadataAlgo at 1): an image whose format the metadata
    // reader supports is read by it, and when it yields a metadata record
    // nothing else is asked; an audio file is read by the tag readers, and
    // when they read its tags nothing else is asked. Every other request, and
    // every one the own readers fail, goes to the file's property item
    // (ReadShellProperties), made with the same cards. The extension step
    // never raises; what the readers let through reaches the caller with the
    // record as far as it was filled.
    void RetreiveInfo(const QString& path, std::uint32_t mask, bool ownReaders, const TIdCardsExt* cards);
    // Copies the EXIF values of the properties of mask (date taken, camera
    // model and serial number, orientation, exposure, ISO, rating, F-number,
    // focal length, GPS position) into the record. A blank or impossible
    // date counts as absent.
    void ReadExifData(const TExifData& data, std::uint32_t mask);
    // Reads the groups of mask from item, in their fixed order, each with its
    // conversion, and ORs a group's bit into FoundMask when its reads
    // succeeded. A numeric field whose read failed gets 0. Logs nothing; no
    // exception leaves it.
    void ReadShellProperties(TPropertyItem& item, std::uint32_t mask);

    static constexpr float kNoCoordinate = -32768.0f;
    static constexpr std::int16_t kNoAltitude = -32768;
    static constexpr std::int32_t kUnknownRotation = 0x7FFF;

    std::uint32_t Width = 0;      // pixels
    std::uint32_t Height = 0;     // pixels
    std::uint32_t BitDepth = 0;   // bits per pixel
    std::uint32_t Duration = 0;   // milliseconds
    std::uint32_t Channels = 0;
    std::uint32_t SampleRate = 0; // samples per second
    float Latitude = kNoCoordinate;  // decimal degrees, south negative
    float Longitude = kNoCoordinate; // decimal degrees, west negative
    std::int16_t Altitude = kNoAltitude; // metres
    QString CameraModel;
    QString CameraSerial;
    std::uint32_t ExposureNum = 0; // the exposure time is ExposureNum / ExposureDen seconds
    std::uint32_t ExposureDen = 0;
    std::uint16_t ISO = 0;
    // 0, 90, 180 or 270 from a photo's orientation; a video's rotation as
    // stored (-90 also occurs).
    std::int32_t RotationAngle = kUnknownRotation;
    double FNumber = 0.0;
    double FocalLength = 0.0; // millimetres
    QString Title;
    QString Album;
    QString Artist;
    QString Genre;
    QString Comment;
    std::uint16_t Track = 0;
    std::uint16_t Year = 0;
    std::uint32_t Bitrate = 0;    // bits per second
    std::uint16_t FrameRate = 0;  // thousandths of a frame per second
    FILETIME Date;                // 0: no date
    QString Keywords;             // the first keyword
    std::uint8_t Rating = 0;      // stars, 0 to 5
    std::unique_ptr<TBitmapEx> Picture; // embedded picture (cover art); read in place, never taken over
    std::int32_t Codec = 0;       // codec of the decoder that produced the picture; written by decoders only
    // MediaInfoMask bits of what a reader filled. Readers only OR bits in;
    // nothing but the constructor clears it.
    std::uint32_t FoundMask = 0;
};

// The setting MetadataAlgo as the start-up hands it in (1 until then): 1 lets
// RetreiveInfo use the program's own metadata and tag readers. Any thread.
void SetMetadataAlgo(std::int32_t value);
std::int32_t GetMetadataAlgo();

// Makes the item of a file, for the media kind the extension cards give its
// name (null cards: no kind): null for an empty path or a file that is not
// there, as no item can be made for them.
using TPropertyItemMaker = std::unique_ptr<TPropertyItem> (*)(const QString& path, const TIdCardsExt* cards);

// The maker of the property items RetreiveInfo reads: MakeMediaPropertyItem
// unless replaced (tests). Returns the maker it replaces.
TPropertyItemMaker SetPropertyItemMaker(TPropertyItemMaker maker);
// The file's property item by the installed maker, for the cards handed in;
// null when there is no maker or it gives none.
std::unique_ptr<TPropertyItem> MakePropertyItem(const QString& path, const TIdCardsExt* cards);

// The Date of an EXIF record as the EXIF copy takes it: DateTimeOriginal, or
// ModifyDate when that text is empty; the camera's clock time as written, no
// time-zone shift. False when absent, blank, of year 0 or not a calendar date.
bool ExifDateTaken(const TExifData& data, FILETIME& date);
