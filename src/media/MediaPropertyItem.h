#pragma once

// The property item of a media file over the program's own readers: the
// image file holder and a header-only image reader for pictures (a
// picture's keywords are its XMP, IPTC or EXIF ones, GetImageKeywords), the
// stream facts of the decoding layer for videos and sounds. Each source is
// opened once, when the first key that needs it is asked, and only then.
// Keys that no source of the file's media kind serves fail: the document
// date among them, which no caller asks for.
//
// An item belongs to one thread at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include <QString>

#include "media/IdCards.h"
#include "platform/PropertyItem.h"

class TExif;

// What the decoding layer reads of a video or sound file's container and
// best streams. Numbers of 0 are unknown.
struct sStreamFacts
{
    struct sVideo
    {
        std::uint32_t Width = 0;
        std::uint32_t Height = 0;
        std::int32_t Rotation = 0;    // clockwise: 0, 90, 180 or 270
        std::uint32_t Bitrate = 0;    // bits per second
        std::uint32_t FrameRate = 0;  // average frames per thousand seconds, rounded
    };
    struct sAudio
    {
        std::uint32_t Channels = 0;
        std::uint32_t SampleRate = 0;
        std::uint32_t Bitrate = 0;
    };
    std::optional<sVideo> Video;      // the best video stream that is no attached picture
    std::optional<sAudio> Audio;      // the best audio stream
    std::uint32_t ContainerBitrate = 0;
    std::uint64_t Duration = 0;       // the container's, units of 100 ns
    std::map<QString, QString> ContainerMetadata; // keys as the container spells them
    std::map<QString, QString> AudioMetadata;     // the audio stream's (Ogg keeps its tags there)
};

// Reads the facts of the file at path; false when it cannot (no decoding
// libraries, not a media file). Handed in by the decoding layer, which sits
// above this one; none until then, and every stream key then fails.
using TStreamFactsReader = bool (*)(const QString& path, sStreamFacts& facts);
TStreamFactsReader SetStreamFactsReader(TStreamFactsReader reader);

class TMediaPropertyItem : public TPropertyItem
{
public:
    TMediaPropertyItem(const QString& path, MediaKind kind);
    ~TMediaPropertyItem() override;
    TMediaPropertyItem(const TMediaPropertyItem&) = delete;
    TMediaPropertyItem& operator=(const TMediaPropertyItem&) = delete;

    bool GetProperty(ePropertyKey key, sPropertyValue& value) override;

private:
    bool ImageProperty(ePropertyKey key, sPropertyValue& value);
    bool StreamProperty(ePropertyKey key, sPropertyValue& value);
    // The holder, analysed; null when the file cannot be read by it.
    TExif* Holder();
    // Size and bits per pixel from the image's header, read once.
    struct sHeader
    {
        std::uint32_t Width = 0;
        std::uint32_t Height = 0;
        std::uint32_t Depth = 0;
    };
    const sHeader& Header();
    const sStreamFacts* Facts();
    // A metadata value: the container's, else the audio stream's.
    std::optional<QString> Metadata(const QString& key);

    QString path_;
    MediaKind kind_;
    bool holderTried_ = false;
    std::unique_ptr<TExif> holder_;
    std::optional<sHeader> header_;
    bool factsTried_ = false;
    std::optional<sStreamFacts> facts_;
};

// The real maker: null for an empty path or a path that names nothing; else
// an item for the media kind the extension cards handed in give the path
// (none when there are no cards).
std::unique_ptr<TPropertyItem> MakeMediaPropertyItem(const QString& path, const TIdCardsExt* cards);

// An ISO 6709 position ("+48.8583+002.2945+035.000/", the form of a video's
// "location"): latitude and longitude in decimal degrees, the altitude when
// given. False when the text does not begin with two signed numbers.
bool ParseIso6709(const QString& text, double& latitude, double& longitude, std::optional<double>& altitude);
