#include "media/MetadataAudio.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QByteArray>

#include "lib/Base64.h"
#include "media/MetadataAudioInternal.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

using namespace metadataaudio;

namespace {

constexpr std::uint32_t kNoPicture = 255;
constexpr std::uint32_t kFrontCover = 3;
constexpr std::uint32_t kMaxComments = 100;
constexpr int kLastCommentPage = 10; // the comment header must begin one of the pages 0 to 10

constexpr std::uint8_t kFlacVorbisComment = 4;
constexpr std::uint8_t kFlacPicture = 6;

enum class eCommentTarget
{
    Title,
    Artist,
    Genre,
    Comment,
    Album,
    Year,
    Track,
    Picture,
};

struct sCommentKey
{
    const char16_t* key;
    eCommentTarget target;
    std::uint32_t bit;
};

// In the order an entry is tested against them.
constexpr sCommentKey kCommentKeys[] = {
    {u"TITLE", eCommentTarget::Title, miTitle},
    {u"ARTIST", eCommentTarget::Artist, miArtist},
    {u"GENRE", eCommentTarget::Genre, miGenre},
    {u"COMMENT", eCommentTarget::Comment, miComment},
    {u"ALBUM", eCommentTarget::Album, miAlbum},
    {u"DATE", eCommentTarget::Year, miYear},
    {u"TRACKNUMBER", eCommentTarget::Track, miTrack},
    {u"METADATA_BLOCK_PICTURE", eCommentTarget::Picture, miPicture},
};

QString* TextField(TMediaInfo& info, eCommentTarget target)
{
    switch (target) {
    case eCommentTarget::Title:
        return &info.Title;
    case eCommentTarget::Artist:
        return &info.Artist;
    case eCommentTarget::Genre:
        return &info.Genre;
    case eCommentTarget::Comment:
        return &info.Comment;
    case eCommentTarget::Album:
        return &info.Album;
    default:
        return nullptr;
    }
}

// The comment packets of the three Ogg codecs, by the first bytes of a page
// body; the comment list follows the marker.
struct sOggMarker
{
    const char* bytes;
    std::uint32_t length;
};
constexpr sOggMarker kOggMarkers[] = {
    {"\x03vorbis", 7},
    {"OpusTags", 8},
    {"\x81theora", 7},
};
constexpr std::uint64_t kLongestOggMarker = 8;

std::uint32_t OggMarkerLength(const std::uint8_t* body, std::uint64_t bodyLength)
{
    for (const sOggMarker& marker : kOggMarkers) {
        if (bodyLength >= marker.length && std::memcmp(body, marker.bytes, marker.length) == 0)
            return marker.length;
    }
    return 0;
}

// A comment packet spread over several pages, collected for one walk.
class TPacketBuffer
{
public:
    void Start(const std::uint8_t* bytes, std::uint32_t count)
    {
        data_.reserve(std::size_t(count) * 2);
        Append(bytes, count);
    }
    void Append(const std::uint8_t* bytes, std::uint32_t count)
    {
        const std::size_t needed = data_.size() + count;
        if (needed > data_.capacity())
            data_.reserve(needed + needed * 20 / 100);
        data_.insert(data_.end(), bytes, bytes + count);
    }
    const std::uint8_t* Data() const { return data_.data(); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(data_.size()); }

private:
    std::vector<std::uint8_t> data_;
};

} // namespace

int SplitVorbisComment(const std::uint8_t* entry, std::uint32_t length, QString& key, QString& value)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(entry), static_cast<qsizetype>(length));
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0) {
        key.clear();
        value.clear();
        return 3;
    }
    key = text.left(equals);
    value = text.mid(equals + 1);
    return 0;
}

int LoadFlacPicture(const std::uint8_t* block, std::uint64_t blockLength, std::unique_ptr<TBitmapEx>& picture,
                    std::uint32_t& pictureType)
{
    // The MIME text runs from offset 8 to the first zero byte, which in a
    // well-formed block is the high byte of the description length.
    if (blockLength < 8)
        return 3;
    std::uint64_t mimeEnd = 8;
    while (mimeEnd < blockLength && block[mimeEnd] != 0)
        ++mimeEnd;
    if (mimeEnd == blockLength || !IsAcceptedPictureMime(block + 8, mimeEnd - 8))
        return 3;

    const std::uint64_t mimeLength = BE32(block + 4);
    if (12 + mimeLength > blockLength)
        return 3;
    const std::uint64_t descriptionLength = BE32(block + 8 + mimeLength);
    const std::uint64_t dataLengthAt = 28 + mimeLength + descriptionLength;
    if (dataLengthAt + 4 > blockLength)
        return 3;
    const std::uint64_t dataLength = BE32(block + dataLengthAt);
    const std::uint64_t dataAt = dataLengthAt + 4;
    if (dataAt + dataLength > blockLength)
        return 3;
    if (!LoadCoverPicture(picture, block + dataAt, dataLength))
        return 1;
    pictureType = BE32(block);
    return 0;
}

int GetMetadataVorbisComment(const std::uint8_t* list, std::uint32_t size, std::int64_t mask, TMediaInfo& info)
{
    if (size == 0)
        return kTagDone; // an empty list holds no comments
    if (size < 4)
        return kTagOutOfWindow;
    const std::uint64_t vendorLength = LE32(list);
    const std::uint64_t countAt = 4 + vendorLength;
    if (countAt + 4 > size)
        return kTagOutOfWindow;
    const std::uint32_t count = LE32(list + countAt);
    if (count > kMaxComments)
        return kTagRefused;

    std::uint32_t pictureType = kNoPicture; // of this list's own pictures
    std::uint64_t entry = countAt + 4;
    QString key;
    QString value;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (entry + 4 > size)
            return kTagOutOfWindow;
        const std::uint64_t length = LE32(list + entry);
        if (entry + 4 + length > size)
            return kTagOutOfWindow;
        SplitVorbisComment(list + entry + 4, static_cast<std::uint32_t>(length), key, value);
        entry += 4 + length;
        if (key.isEmpty())
            continue;
        key = key.toUpper();

        for (const sCommentKey& row : kCommentKeys) {
            if (!Wanted(mask, row.bit))
                continue;
            // The first usable entry of a key wins, and a field that the
            // record already holds is kept; pictures follow their own rule.
            if (row.target != eCommentTarget::Picture && (info.FoundMask & row.bit) != 0)
                continue;
            if (key != QStringView(row.key))
                continue;
            std::int32_t number = 0;
            switch (row.target) {
            case eCommentTarget::Year:
                if (TagYearToInt(value, number)) {
                    info.Year = static_cast<std::uint16_t>(number);
                    info.FoundMask |= row.bit;
                }
                break;
            case eCommentTarget::Track:
                if (TagTrackToInt(value, number)) {
                    info.Track = static_cast<std::uint16_t>(number);
                    info.FoundMask |= row.bit;
                }
                break;
            case eCommentTarget::Picture:
                if (pictureType != kFrontCover) {
                    const std::string block = Base64Decode(value.toLatin1().toStdString());
                    std::uint32_t type = kNoPicture;
                    if (LoadFlacPicture(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(),
                                        info.Picture, type) == 0) {
                        pictureType = type;
                        info.FoundMask |= miPicture;
                    }
                }
                break;
            default:
                *TextField(info, row.target) = value;
                info.FoundMask |= row.bit;
                break;
            }
            break;
        }
    }
    return kTagDone;
}

int TMetadataFlac::GetMetadata(std::int64_t mask, TMediaInfo& info)
{
    const QString function = QStringLiteral("GetMetadata");
    TFirstWindow window(*this);
    const std::uint8_t* base = window.base;
    const std::uint64_t size = window.size;
    window.Need(4);
    if (size < 4 || std::memcmp(base, "fLaC", 4) != 0)
        return kTagNotHandled;

    int result = kTagDone;
    std::uint32_t pictureType = kNoPicture; // of this walk's PICTURE blocks
    std::uint64_t header = 4;
    for (;;) {
        if (header + 4 > size) {
            LogAdd(kTagUnit, __LINE__, function, QStringLiteral("Thumbnail extraction failed! Mapping too small"),
                   eLogLevel::Warning, QStringLiteral("Filename=") + FileName());
            return kTagOutOfWindow;
        }
        window.Need(header + 4);
        const std::uint8_t type = base[header] & 0x7F;
        const bool last = (base[header] & 0x80) != 0;
        const std::uint64_t length = BE24(base + header + 1);
        const std::uint64_t data = header + 4;

        if (type == kFlacPicture && Wanted(mask, miPicture)) {
            if (data + length > size) {
                LogAdd(kTagUnit, __LINE__, function,
                       QStringLiteral("Thumbnail extraction failed! Mapping smaller than thumbnail size."),
                       eLogLevel::Warning, QStringLiteral("Filename=") + FileName());
                result = kTagOutOfWindow;
            } else if (pictureType != kFrontCover) {
                window.Need(data + length);
                std::uint32_t loadedType = kNoPicture;
                if (LoadFlacPicture(base + data, length, info.Picture, loadedType) == 0) {
                    pictureType = loadedType;
                    info.FoundMask |= miPicture;
                }
            }
        } else if (type == kFlacVorbisComment) {
            // A block cut by the window's end is read as far as it goes; the
            // next header then lies outside and ends the walk.
            const std::uint64_t available = data < size ? std::min(length, size - data) : 0;
            window.Need(data + available);
            result = GetMetadataVorbisComment(base + data, static_cast<std::uint32_t>(available), mask, info);
        }
        if (last)
            return result;

        header = data + length;
        if (header >= size) {
            LogAdd(kTagUnit, __LINE__, function, QStringLiteral("Thumbnail extraction failed! Mapping too small"),
                   eLogLevel::Warning, QStringLiteral("Filename=") + FileName());
            return kTagOutOfWindow;
        }
    }
}

int TMetadataOgg::GetMetadata(std::int64_t mask, TMediaInfo& info)
{
    TFirstWindow window(*this);
    const std::uint8_t* base = window.base;
    const std::uint64_t size = window.size;
    window.Need(4);
    if (size < 4 || std::memcmp(base, "OggS", 4) != 0)
        return kTagRefused;

    const auto tooSmall = [this]() {
        LogAdd(kTagUnit, __LINE__, QStringLiteral("GetMetadata"),
               QStringLiteral("Metadata extraction failed! Mapping too small!"), eLogLevel::Warning,
               QStringLiteral("Filename=") + FileName());
        return kTagOutOfWindow;
    };
    TPacketBuffer packet;
    bool collecting = false;
    std::uint64_t page = 0;
    for (int index = 0;; ++index) {
        if (page + 27 > size)
            return tooSmall();
        window.Need(page + 27);
        const std::uint8_t segments = base[page + 26];
        const std::uint64_t body = page + 27 + segments;
        if (body > size)
            return tooSmall();
        window.Need(body);
        std::uint64_t bodyLength = 0;
        for (std::uint8_t i = 0; i < segments; ++i)
            bodyLength += base[page + 27 + i];
        const std::uint64_t next = body + bodyLength;
        if (next >= size)
            return tooSmall();
        // A last lacing value of 255: the page's last packet goes on in the next page.
        const bool continues = segments > 0 && base[body - 1] == 255;

        // A body is read whole only when it carries comments.
        window.Need(body + std::min(bodyLength, kLongestOggMarker));
        const std::uint32_t skip = OggMarkerLength(base + body, bodyLength);
        const std::uint8_t* payload = base + body + skip;
        const auto payloadLength = static_cast<std::uint32_t>(bodyLength - skip);
        if (!collecting) {
            if (skip == 0) {
                if (index == kLastCommentPage)
                    return kTagDone;
            } else if (!continues) {
                window.Need(next);
                return GetMetadataVorbisComment(payload, payloadLength, mask, info);
            } else {
                window.Need(next);
                packet.Start(payload, payloadLength);
                collecting = true;
            }
        } else {
            window.Need(next);
            packet.Append(payload, payloadLength);
            if (!continues)
                return GetMetadataVorbisComment(packet.Data(), packet.Size(), mask, info);
        }

        page = next;
        if (page + 4 > size)
            return kTagDone;
        window.Need(page + 4);
        if (std::memcmp(base + page, "OggS", 4) != 0)
            return kTagDone;
    }
}
