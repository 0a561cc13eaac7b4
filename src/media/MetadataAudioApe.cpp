#include "media/MetadataAudio.h"

#include <cstring>

#include "lib/LibGenByteStrings.h"
#include "media/MetadataAudioInternal.h"
#include "mediabase/FileFormat.h"
#include "platform/AnsiCodePage.h"

using namespace metadataaudio;

namespace {

constexpr std::uint64_t kApeHeaderSize = 32;
constexpr std::uint32_t kApeVersionBits = 2000;        // 1000 (APEv1) shares bits with it and passes too
constexpr std::uint32_t kApeIsHeader = 1u << 29;
constexpr std::uint32_t kApeContentBinary = 1;

enum class eApeTarget
{
    Title,
    Album,
    Artist,
    Genre,
    Comment,
    Year,
    Track,
};

struct sApeKey
{
    const char16_t* key;
    eApeTarget target;
    std::uint32_t bit;
};

// In the order an item is tested against them.
constexpr sApeKey kApeKeys[] = {
    {u"title", eApeTarget::Title, miTitle},       {u"album", eApeTarget::Album, miAlbum},
    {u"artist", eApeTarget::Artist, miArtist},    {u"genre", eApeTarget::Genre, miGenre},
    {u"comment", eApeTarget::Comment, miComment}, {u"year", eApeTarget::Year, miYear},
    {u"track", eApeTarget::Track, miTrack},
};

QString* TextField(TMediaInfo& info, eApeTarget target)
{
    switch (target) {
    case eApeTarget::Title:
        return &info.Title;
    case eApeTarget::Album:
        return &info.Album;
    case eApeTarget::Artist:
        return &info.Artist;
    case eApeTarget::Genre:
        return &info.Genre;
    case eApeTarget::Comment:
        return &info.Comment;
    default:
        return nullptr;
    }
}

// Stores the item's value when its key is one of the table's; false when no
// row applies.
bool StoreApeItem(const QString& key, const std::uint8_t* value, std::uint32_t valueSize, std::int64_t mask,
                  TMediaInfo& info)
{
    for (const sApeKey& row : kApeKeys) {
        if (!Wanted(mask, row.bit) || key != QStringView(row.key))
            continue;
        // No found-bit test: of two items with one key the later wins. An
        // item of several values holds them separated by zero bytes: the
        // first is taken.
        const void* zero = std::memchr(value, 0, valueSize);
        const std::uint32_t first =
            zero != nullptr ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(zero) - value) : valueSize;
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value), static_cast<qsizetype>(first));
        std::int32_t number = 0;
        switch (row.target) {
        case eApeTarget::Year:
            if (TagYearToInt(text, number)) {
                info.Year = static_cast<std::uint16_t>(number);
                info.FoundMask |= row.bit;
            }
            break;
        case eApeTarget::Track:
            if (TagTrackToInt(text, number)) {
                info.Track = static_cast<std::uint16_t>(number);
                info.FoundMask |= row.bit;
            }
            break;
        default:
            *TextField(info, row.target) = text;
            info.FoundMask |= row.bit;
            break;
        }
        return true;
    }
    return false;
}

} // namespace

// Invariant: every item is read only when its header, key and value lie
// wholly inside the last window; the first item that does not ends the walk.
// The last window is read whole: the tag is the first "APETAGEX" in it.
int TMetadataApe::GetMetadata(std::int64_t mask, TMediaInfo& info)
{
    sMappedView view = Map(0, kIdentifyHeadSize);
    const std::uint16_t content = FormatCodeOf(IdentifyFileFormat(view.data, view.size, false));
    if (content != ffAPE && content != ffMPC && content != ffWavPack)
        return kTagNotHandled;

    view = Map(GetLastWindowOffset(), 0);
    const std::uint8_t* base = view.data;
    const std::uint64_t size = view.size;
    const std::int32_t found = FindBytes(base, static_cast<std::int32_t>(size), "APETAGEX", 8);
    if (found < 0)
        return kTagDone;
    const auto header = static_cast<std::uint64_t>(found);
    if (header + kApeHeaderSize > size)
        return kTagDone;
    const std::uint8_t* tag = base + header;
    const std::uint32_t version = LE32(tag + 8);
    const std::uint32_t itemCount = LE32(tag + 16);
    const std::uint32_t flags = LE32(tag + 20);
    static const std::uint8_t kZeros[8] = {};
    // Only a header carries bit 29: a footer found first, or a tag written
    // with a footer alone, is not read.
    if ((version & kApeVersionBits) == 0 || itemCount == 0 || (flags & kApeIsHeader) == 0 ||
        std::memcmp(tag + 24, kZeros, 8) != 0)
        return kTagDone;

    bool frontLoaded = false;
    std::uint64_t item = header + kApeHeaderSize;
    for (std::uint32_t i = 0; i < itemCount; ++i) {
        if (item + 8 > size)
            break;
        const std::uint32_t valueSize = LE32(base + item);
        const std::uint32_t itemFlags = LE32(base + item + 4);
        const std::uint64_t keyAt = item + 8;
        std::uint64_t keyEnd = keyAt;
        while (keyEnd < size && base[keyEnd] != 0)
            ++keyEnd;
        if (keyEnd == size)
            break;
        const std::uint64_t valueAt = keyEnd + 1;
        if (valueAt + valueSize > size)
            break;
        const QString key = AnsiToString(reinterpret_cast<const char*>(base + keyAt), keyEnd - keyAt).toLower();
        const std::uint8_t* value = base + valueAt;

        if (!StoreApeItem(key, value, valueSize, mask, info) && Wanted(mask, miPicture) && !frontLoaded &&
            ((itemFlags >> 1) & 3) == kApeContentBinary) {
            // A cover: a file name ending with a zero byte, then the image.
            const void* nameEnd = std::memchr(value, 0, valueSize);
            if (nameEnd != nullptr) {
                const auto imageAt = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(nameEnd) - value) + 1;
                if (LoadCoverPicture(info.Picture, value + imageAt, valueSize - imageAt)) {
                    info.FoundMask |= miPicture;
                    if (key.contains(QStringLiteral("front")))
                        frontLoaded = true;
                }
            }
        }
        item = valueAt + valueSize;
    }
    return kTagDone;
}
