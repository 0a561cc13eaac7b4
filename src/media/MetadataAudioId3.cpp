#include "media/MetadataAudio.h"

#include <cstring>
#include <vector>

#include <QRegularExpression>

#include "media/MetadataAudioInternal.h"
#include "platform/AnsiCodePage.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

using namespace metadataaudio;

const char* const Id3GenreNames[kId3GenreCount] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal", "New Age",
    "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska",
    "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion",
    "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "Alt. Rock",
    "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta Rap", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret",
    "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz",
    "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",
    "Fast-Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening",
    "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass",
    "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella", "Euro-House", "Dance Hall",
    "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Afro-Punk", "Polsk Punk",
    "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian",
    "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop", "Abstract", "Art Rock",
    "Baroque", "Bhangra", "Big Beat", "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM", "Eclectic", "Electro",
    "Electroclash", "Emo", "Experimental", "Garage", "Global", "IDM", "Illbient", "Industro-Goth", "Jam Band",
    "Krautrock", "Leftfield", "Lounge", "Math Rock", "New Romantic", "Nu-Breakz", "Post-Punk", "Post-Rock",
    "Psytrance", "Shoegaze", "Space Rock", "Trop Rock", "World Music", "Neoclassical", "Audiobook",
    "Audio Theatre", "Neue Deutsche Welle", "Podcast", "Indie Rock", "G-Funk", "Dubstep", "Garage Rock",
    "Psybient",
};

namespace {

constexpr std::uint32_t kNoPicture = 255; // no picture loaded yet by this walk
constexpr std::uint32_t kFrontCover = 3;
constexpr int kMaxFrames = 52;
constexpr std::uint64_t kId3v1Size = 128;

// Tag and v2.4 frame sizes: four bytes of seven bits each. Every byte is taken
// whole: a high bit set is not masked off, so a damaged size reads as a large
// one and ends the walk at the window's edge.
std::uint64_t SynchsafeSize(const std::uint8_t* p)
{
    return (std::uint64_t(p[0]) << 21) + (std::uint64_t(p[1]) << 14) + (std::uint64_t(p[2]) << 7) + p[3];
}

bool IsUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsIdChar(std::uint8_t c) { return IsUpper(c) || (c >= '0' && c <= '9'); }

// What a frame is stored into.
enum class eId3Target
{
    None,
    Picture,
    Album,
    Artist,
    Genre,
    Comment,
    Track,
    Title,
    Year,
};

struct sId3FrameKind
{
    char id[5];
    eId3Target target;
    std::uint32_t bit;
};

// In the order the walk tests them.
constexpr sId3FrameKind kFramesV23[] = {
    {"APIC", eId3Target::Picture, miPicture}, {"TALB", eId3Target::Album, miAlbum},
    {"TPE1", eId3Target::Artist, miArtist},   {"TCON", eId3Target::Genre, miGenre},
    {"COMM", eId3Target::Comment, miComment}, {"TRCK", eId3Target::Track, miTrack},
    {"TIT2", eId3Target::Title, miTitle},     {"TYER", eId3Target::Year, miYear},
    {"TDRC", eId3Target::Year, miYear},
};
constexpr sId3FrameKind kFramesV22[] = {
    {"PIC", eId3Target::Picture, miPicture}, {"TAL", eId3Target::Album, miAlbum},
    {"TP1", eId3Target::Artist, miArtist},   {"TCO", eId3Target::Genre, miGenre},
    {"COM", eId3Target::Comment, miComment}, {"TRK", eId3Target::Track, miTrack},
    {"TT2", eId3Target::Title, miTitle},     {"TYE", eId3Target::Year, miYear},
};

template <std::size_t N>
const sId3FrameKind* FindFrameKind(const sId3FrameKind (&kinds)[N], const std::uint8_t* id, std::size_t idLength,
                                   std::int64_t mask)
{
    for (const sId3FrameKind& kind : kinds) {
        if (Wanted(mask, kind.bit) && std::memcmp(kind.id, id, idLength) == 0)
            return &kind;
    }
    return nullptr;
}

// Index of the first zero byte in [from, length), or -1.
std::int64_t FindZeroByte(const std::uint8_t* data, std::uint64_t from, std::uint64_t length)
{
    for (std::uint64_t i = from; i < length; ++i) {
        if (data[i] == 0)
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

// Index of the first zero 16-bit unit counted in whole units from from, or -1.
std::int64_t FindZeroUnit(const std::uint8_t* data, std::uint64_t from, std::uint64_t length)
{
    for (std::uint64_t i = from; i + 2 <= length; i += 2) {
        if (data[i] == 0 && data[i + 1] == 0)
            return static_cast<std::int64_t>(i);
    }
    return -1;
}

// Where the text after a terminated description begins; -1 when the
// terminator does not lie inside the data.
std::int64_t SkipTerminated(const std::uint8_t* data, std::uint64_t from, std::uint64_t length, bool wide)
{
    if (wide) {
        const std::int64_t zero = FindZeroUnit(data, from, length);
        return zero < 0 ? -1 : zero + 2;
    }
    const std::int64_t zero = FindZeroByte(data, from, length);
    return zero < 0 ? -1 : zero + 1;
}

// The frame data's text in encoding 0 (8-bit), 1 (UTF-16 with a byte-order
// mark of either order) or, from version 2.3 on (laterEncodings), 2
// (UTF-16 big-endian without a mark) and 3 (UTF-8); any other encoding gives
// the empty text. Only the first of several zero-separated values is taken.
QString DecodeText(const std::uint8_t* data, std::uint64_t length, bool skipDescription, bool laterEncodings)
{
    if (length == 0)
        return QString();
    const std::uint8_t encoding = data[0];
    if (encoding != 0 && encoding != 1 && !(laterEncodings && (encoding == 2 || encoding == 3)))
        return QString();
    const bool wide = encoding == 1 || encoding == 2;
    std::uint64_t start = 1;
    if (skipDescription) {
        // After the encoding byte and the three bytes of the language.
        const std::int64_t after = SkipTerminated(data, 4, length, wide);
        if (after < 0)
            return QString();
        start = static_cast<std::uint64_t>(after);
    }
    const std::uint8_t* text = data + start;
    const std::uint64_t count = length - start;
    if (wide) {
        std::uint64_t at = 0;
        bool bigEndian = encoding == 2;
        if (encoding == 1) {
            if (count < 2 || !((text[0] == 0xFF && text[1] == 0xFE) || (text[0] == 0xFE && text[1] == 0xFF)))
                return QString();
            bigEndian = text[0] == 0xFE;
            at = 2;
        }
        const std::uint64_t bytes = count - at;
        if (bytes < 2 || bytes % 2 != 0)
            return QString();
        QString out;
        out.reserve(static_cast<qsizetype>(bytes / 2));
        for (std::uint64_t i = at; i + 2 <= count; i += 2) {
            const char16_t unit = bigEndian ? static_cast<char16_t>((text[i] << 8) | text[i + 1])
                                            : static_cast<char16_t>(text[i] | (text[i + 1] << 8));
            if (unit == 0)
                break;
            out.append(QChar(unit));
        }
        return out;
    }
    if (count == 0)
        return QString();
    const std::int64_t zero = FindZeroByte(text, 0, count);
    const std::uint64_t n = zero < 0 ? count : static_cast<std::uint64_t>(zero);
    if (encoding == 0)
        return AnsiToString(reinterpret_cast<const char*>(text), n);
    return QString::fromUtf8(reinterpret_cast<const char*>(text), static_cast<qsizetype>(n));
}

// De-unsynchronises a frame's data: every 00 that follows an FF is dropped.
// Returns the new length; data of fewer than 2 bytes gives 0.
std::uint32_t Deunsynchronise(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out)
{
    if (length < 2)
        return 0;
    std::uint32_t i = 0;
    std::uint32_t o = 0;
    while (length - i >= 2) {
        const std::uint8_t b = in[i];
        out[o++] = b;
        i += (b == 0xFF && in[i + 1] == 0x00) ? 2 : 1;
    }
    if (i < length)
        out[o++] = in[i];
    return o;
}

// Decodes the picture bytes that follow the description, which begins at
// descriptionStart of the frame's data.
int LoadPictureAfterDescription(const std::uint8_t* data, std::uint64_t length, std::uint64_t descriptionStart,
                                std::uint8_t encoding, std::unique_ptr<TBitmapEx>& picture)
{
    const std::int64_t start = SkipTerminated(data, descriptionStart, length, encoding == 1 || encoding == 2);
    if (start < 0 || static_cast<std::uint64_t>(start) >= length)
        return 3; // no picture bytes inside the frame
    return LoadCoverPicture(picture, data + start, length - static_cast<std::uint64_t>(start)) ? 0 : 1;
}

// A field of the ID3v1 tag: its full width, or the bytes before a zero.
QString Id3v1Text(const std::uint8_t* field, std::size_t width)
{
    std::size_t n = 0;
    while (n < width && field[n] != 0)
        ++n;
    return AnsiToString(reinterpret_cast<const char*>(field), n);
}

} // namespace

QString ParseId3Genre(const QString& text)
{
    const QRegularExpression codeAndLetters(QStringLiteral("^(\\([0-9]{1,3}\\))([a-zA-Z]*)"));
    const QRegularExpressionMatch match = codeAndLetters.match(text);
    if (!match.hasMatch())
        return text;
    if (!match.captured(2).isEmpty())
        return match.captured(2);
    const QRegularExpression code(QStringLiteral("\\(([0-9]{1,3})\\)"));
    const QRegularExpressionMatch number = code.match(match.captured(1));
    const int n = number.captured(1).toInt();
    return n < kId3GenreCount ? QString::fromLatin1(Id3GenreNames[n]) : QString();
}

QString TMetadataId3::DecodeFrameText(const std::uint8_t* frame, std::uint32_t dataLength, bool skipDescription)
{
    if ((frame[9] & 0xC0) != 0)
        return QString(); // compressed or encrypted
    return DecodeText(frame + 10, dataLength, skipDescription, true);
}

QString TMetadataId3::DecodeFrameTextV22(const std::uint8_t* frame, std::uint32_t dataLength, bool skipDescription)
{
    return DecodeText(frame + 6, dataLength, skipDescription, false);
}

int TMetadataId3::ReadApicFrame(const std::uint8_t* frame, std::uint32_t dataLength,
                                std::unique_ptr<TBitmapEx>& picture, std::uint32_t& pictureType)
{
    if ((frame[9] & 0xC0) != 0)
        return 2;
    const std::uint8_t* data = frame + 10;
    if (dataLength < 1)
        return 3;
    const std::int64_t mimeEnd = FindZeroByte(data, 1, dataLength);
    if (mimeEnd < 0 || !IsAcceptedPictureMime(data + 1, static_cast<std::size_t>(mimeEnd - 1)))
        return 3;
    const std::uint64_t typeAt = static_cast<std::uint64_t>(mimeEnd) + 1;
    if (typeAt >= dataLength)
        return 3;
    const int result = LoadPictureAfterDescription(data, dataLength, typeAt + 1, data[0], picture);
    if (result == 0)
        pictureType = data[typeAt];
    return result;
}

int TMetadataId3::ReadPicFrame(const std::uint8_t* frame, std::uint32_t dataLength,
                               std::unique_ptr<TBitmapEx>& picture, std::uint32_t& pictureType)
{
    const std::uint8_t* data = frame + 6;
    if (dataLength < 5)
        return 3;
    const char* format = reinterpret_cast<const char*>(data + 1);
    if (std::memcmp(format, "jpg", 3) != 0 && std::memcmp(format, "JPG", 3) != 0 &&
        std::memcmp(format, "png", 3) != 0 && std::memcmp(format, "PNG", 3) != 0)
        return 3;
    const int result = LoadPictureAfterDescription(data, dataLength, 5, data[0], picture);
    if (result == 0)
        pictureType = data[4];
    return result;
}

std::int32_t TMetadataId3::DetectTag()
{
    if (MappedSize() < kId3v1Size)
        return 0;
    TFirstWindow head(*this);
    head.Need(4);
    if (head.size >= 4 && std::memcmp(head.base, "ID3", 3) == 0) {
        const std::uint8_t major = head.base[3];
        return major < 5 ? 0x80 + major : 0;
    }
    const sMappedView view = Map(MappedSize() - kId3v1Size, kId3v1Size);
    if (view.size < kId3v1Size || std::memcmp(view.data, "TAG", 3) != 0)
        return 0;
    if (view.data[125] != 0)
        return 1;
    return view.data[126] != 0 ? 2 : 1;
}

int TMetadataId3::GetMetadata(std::int64_t mask, TMediaInfo& info)
{
    TagKind = DetectTag();
    int result = kTagDone;
    switch (TagKind) {
    case 0:
        return kTagDone;
    case 1:
    case 2:
        return GetMetadataId3V1(mask, info);
    case 0x80:
    case 0x81:
        return kTagId3Refused;
    case 0x82:
        result = GetMetadataId3V22(mask, info);
        break;
    default:
        result = GetMetadataId3V23(mask, info);
        break;
    }
    if (result != kTagId3Refused)
        return result;
    // An extended header is not read: an ID3v1 tag at the end stands in. The
    // tag kind stays the ID3v2 one, so no ID3v1.1 track is taken.
    const sMappedView tail = Map(MappedSize() - kId3v1Size, kId3v1Size);
    if (tail.size < kId3v1Size || std::memcmp(tail.data, "TAG", 3) != 0)
        return kTagId3Refused;
    return GetMetadataId3V1(mask, info);
}

int TMetadataId3::GetMetadataId3V1(std::int64_t mask, TMediaInfo& info)
{
    const sMappedView view = Map(MappedSize() - kId3v1Size, kId3v1Size);
    if (view.size < kId3v1Size)
        return kTagDone;
    const std::uint8_t* tag = view.data;
    if (Wanted(mask, miTitle)) {
        info.Title = Id3v1Text(tag + 3, 30);
        info.FoundMask |= miTitle;
    }
    if (Wanted(mask, miArtist)) {
        info.Artist = Id3v1Text(tag + 33, 30);
        info.FoundMask |= miArtist;
    }
    if (Wanted(mask, miAlbum)) {
        info.Album = Id3v1Text(tag + 63, 30);
        info.FoundMask |= miAlbum;
    }
    std::int32_t year = 0;
    if (Wanted(mask, miYear) && TagTextToInt(Id3v1Text(tag + 93, 4), year)) {
        info.Year = static_cast<std::uint16_t>(year);
        info.FoundMask |= miYear;
    }
    if (Wanted(mask, miComment)) {
        // 28 bytes, for ID3v1.0 as well: its last two would be the track.
        info.Comment = Id3v1Text(tag + 97, 28);
        info.FoundMask |= miComment;
    }
    if (Wanted(mask, miTrack) && TagKind == 2) {
        info.Track = tag[126];
        info.FoundMask |= miTrack;
    }
    if (Wanted(mask, miGenre)) {
        const std::uint8_t code = tag[127];
        info.Genre = code < kId3GenreCount ? QString::fromLatin1(Id3GenreNames[code]) : QString();
        info.FoundMask |= miGenre;
    }
    return kTagDone;
}

int TMetadataId3::GetMetadataId3V23(std::int64_t mask, TMediaInfo& info)
{
    return WalkFrames<false>(mask, info);
}

int TMetadataId3::GetMetadataId3V22(std::int64_t mask, TMediaInfo& info)
{
    return WalkFrames<true>(mask, info);
}

// Invariant: a frame is only read when its header and data lie wholly inside
// the first window; the walk never maps another, and asks the window for
// every byte before it reads it.
template <bool V22>
int TMetadataId3::WalkFrames(std::int64_t mask, TMediaInfo& info)
{
    constexpr std::uint64_t kHeader = V22 ? 6 : 10;
    constexpr std::size_t kIdLength = V22 ? 3 : 4;
    const QString function = V22 ? QStringLiteral("GetMetadataId3V22") : QStringLiteral("GetMetadataId3V23");
    const QString tooSmall = QStringLiteral("Thumbnail extraction failed! Mapping too small");

    TFirstWindow window(*this);
    const std::uint8_t* base = window.base;
    const std::uint64_t size = window.size;
    if (size < 10)
        return kTagDone;
    window.Need(11);
    const std::uint8_t tagFlags = base[5];
    if (!V22 && (tagFlags & 0x40) != 0)
        return kTagId3Refused; // the extended header is not read
    if (size <= 10 || !IsUpper(base[10]))
        return kTagDone; // a tag without frames
    const std::uint64_t tagEnd = 10 + SynchsafeSize(base + 6);
    const bool unsynchronised = (tagFlags & 0x80) != 0;
    const bool synchsafeFrames = !V22 && TagKind == 0x84;

    std::uint32_t pictureType = kNoPicture;
    std::vector<std::uint8_t> work; // de-unsynchronised frames, grown to the largest
    std::uint64_t position = 10;
    if (position + kHeader > size) {
        LogAdd(kTagUnit, __LINE__, function, tooSmall, eLogLevel::Warning, QStringLiteral("Filename=") + FileName());
        return kTagOutOfWindow;
    }
    for (int examined = 1;; ++examined) {
        window.Need(position + kHeader);
        const std::uint8_t* frame = base + position;
        for (std::size_t i = 1; i < kIdLength; ++i) {
            if (!IsIdChar(frame[i]))
                return kTagDone;
        }
        const std::uint64_t dataSize =
            V22 ? BE24(frame + 3) : synchsafeFrames ? SynchsafeSize(frame + 4) : std::uint64_t(BE32(frame + 4));
        const std::uint64_t next = position + kHeader + dataSize;

        const sId3FrameKind* kind = V22 ? FindFrameKind(kFramesV22, frame, kIdLength, mask)
                                        : FindFrameKind(kFramesV23, frame, kIdLength, mask);
        if (kind != nullptr && kind->target == eId3Target::Picture && next > size) {
            LogAdd(kTagUnit, __LINE__, function,
                   QStringLiteral("Thumbnail extraction failed! Mapping smaller than thumbnail size."),
                   eLogLevel::Warning, QStringLiteral("Filename=") + FileName());
            return kTagOutOfWindow;
        }
        const bool skipPicture = kind != nullptr && kind->target == eId3Target::Picture && pictureType == kFrontCover;
        if (kind != nullptr && !skipPicture && next <= size) {
            window.Need(next);
            const std::uint8_t* use = frame;
            auto length = static_cast<std::uint32_t>(dataSize);
            if (unsynchronised) {
                if (work.size() < kHeader + dataSize)
                    work.resize(kHeader + dataSize);
                std::memcpy(work.data(), frame, kHeader);
                length = Deunsynchronise(frame + kHeader, length, work.data() + kHeader);
                use = work.data();
            }
            const auto text = [&](bool skipDescription) {
                return V22 ? DecodeFrameTextV22(use, length, skipDescription)
                           : DecodeFrameText(use, length, skipDescription);
            };
            std::int32_t number = 0;
            switch (kind->target) {
            case eId3Target::Picture: {
                std::uint32_t type = kNoPicture;
                const int loaded = V22 ? ReadPicFrame(use, length, info.Picture, type)
                                       : ReadApicFrame(use, length, info.Picture, type);
                if (loaded == 0) {
                    pictureType = type;
                    info.FoundMask |= miPicture;
                }
                break;
            }
            case eId3Target::Album:
                info.Album = text(false);
                info.FoundMask |= miAlbum;
                break;
            case eId3Target::Artist:
                info.Artist = text(false);
                info.FoundMask |= miArtist;
                break;
            case eId3Target::Genre:
                info.Genre = ParseId3Genre(text(false));
                info.FoundMask |= miGenre;
                break;
            case eId3Target::Comment:
                info.Comment = text(true);
                info.FoundMask |= miComment;
                break;
            case eId3Target::Title:
                info.Title = text(false);
                info.FoundMask |= miTitle;
                break;
            case eId3Target::Track:
                if (TagTrackToInt(text(false), number)) {
                    info.Track = static_cast<std::uint16_t>(number);
                    info.FoundMask |= miTrack;
                }
                break;
            case eId3Target::Year:
                if (TagYearToInt(text(false), number)) {
                    info.Year = static_cast<std::uint16_t>(number);
                    info.FoundMask |= miYear;
                }
                break;
            case eId3Target::None:
                break;
            }
        }

        // The next frame, by the size stored in this one's header.
        if (next >= size) {
            LogAdd(kTagUnit, __LINE__, function, tooSmall, eLogLevel::Warning,
                   QStringLiteral("Filename=") + FileName());
            return kTagOutOfWindow;
        }
        if (next > tagEnd)
            return kTagNotHandled;
        if (examined == kMaxFrames)
            return kTagNotHandled;
        window.Need(next + 1);
        if (!IsUpper(base[next]))
            return kTagDone; // padding, or the audio after the tag
        if (next + kHeader > size) {
            LogAdd(kTagUnit, __LINE__, function, tooSmall, eLogLevel::Warning,
                   QStringLiteral("Filename=") + FileName());
            return kTagOutOfWindow;
        }
        position = next;
    }
}
