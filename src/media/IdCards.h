#pragma once

// The file-type cards: what a file is (media kind, format code, which decoder
// serves each use) by its extension, and how a codec is to be decoded by its
// FFmpeg identifier. Both catalogues are built once on the main thread before
// any other thread can reach them and are only read afterwards.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

#include <QByteArray>
#include <QString>

#include "mediabase/FileFormatCode.h"

class TPerceivedTypeSource;

// The media kind of a card (field FT). Every kind also names a kind card.
enum class MediaKind : std::int8_t
{
    Image = 1,
    Video = 2,
    Audio = 3,
    Text = 4,
    Document = 5,
    None = 6, // files without a card of their own, and folders
};

// Which decoder serves one use of a card. The catalogue only stores the
// number; a consumer treats a value it has no case for as ccNone. 3, 8, 9 and
// 15 have no meaning.
enum CodecChoice : std::int8_t
{
    ccNone = 0,             // the consumer's general path
    ccPngImage = 1,         // the PNG image class
    ccBitmap = 2,           // the bitmap class
    ccGifImage = 4,         // the GIF image class
    ccPsdReader = 5,        // the program's own PSD reader (information)
    ccRawPreview = 6,       // camera RAW: the embedded preview of the metadata reader
    ccImagingComponent = 7, // the platform's general image class
    ccWindowsMediaFormat = 10,
    ccMediaFoundation = 11,
    ccMetadata = 12,        // the program's own metadata readers and the pictures they find
    ccFFmpeg = 13,
    ccThumbnailCache = 14,  // the system's thumbnail cache (thumbnail field)
    ccNoThumbnail = 16,     // no thumbnail (thumbnail field)
};

// The card of one extension; a plain value, fields in their documented order.
struct ExtIdCard
{
    MediaKind FT;
    FileFormatCode FF;
    std::uint8_t SFF;        // sub-format number; stored and printed, read by nobody
    std::int8_t Excluded;    // bit 1: rejected in media modes; bit 2: rejected in identical-file mode
    std::int8_t Transparent; // nonzero: images of this format may be transparent
    CodecChoice CodecViewer;
    CodecChoice CodecInfo;
    CodecChoice CodecHash;   // for audio also the back end that reads the stream information
    CodecChoice CodecThumb;
};

// The user's dark lists: the extensions that the system's perceived types
// may not give each kind (the settings "ImageDarkExt", "VideoDarkExt",
// "AudioDarkExt", "TextDarkExt" and "DocDarkExt"), 8-bit texts of
// extensions, each followed by '|'. Empty lists keep nothing out.
struct sDarkExtLists
{
    QByteArray Image;
    QByteArray Video;
    QByteArray Audio;
    QByteArray Text;
    QByteArray Doc;
};

// The extension catalogue. Once constructed it never changes: const methods
// may be called from any thread without a lock, and a returned card reference
// stays valid until the catalogue is destroyed.
//
// Key rule of the lookups: a name that starts with '.' is itself the key;
// any other name is a file name or path whose key is its extension (from the
// last '.' on, when no '/' follows it; else the empty key). Nothing is case
// folded: callers lower-case names first. A name holding a NUL character,
// which no path can hold, throws std::invalid_argument.
class TIdCardsExt
{
public:
    // Kind cards, then the perceived types within the dark lists, the
    // built-in cards and finally the user's overrides, each step replacing
    // what an earlier one gave. The system's perceived types come from its
    // MIME database, the overrides from the key store. Main thread.
    explicit TIdCardsExt(const sDarkExtLists& darkLists);
    // The same with the system's perceived types taken from the given source.
    TIdCardsExt(const sDarkExtLists& darkLists, const TPerceivedTypeSource& perceivedTypes);

    TIdCardsExt(const TIdCardsExt&) = delete;
    TIdCardsExt& operator=(const TIdCardsExt&) = delete;

    // The card of the name's key, or the "NONE" card when the key is empty or
    // unknown; found (optional) tells which. Never inserts.
    const ExtIdCard& GetCard(const QString& name, bool* found = nullptr) const;
    // FF of the key's card; 0 when the key is shorter than 2 characters or unknown.
    std::uint16_t GetFileFormat(const QString& name) const;
    // FT of the key's card; MediaKind::None when the key is empty or unknown.
    MediaKind GetFileType(const QString& name) const;

    // Number of keys, kind cards included.
    std::size_t CardCount() const { return Cards.size(); }

private:
    // Enters the seven kind cards, runs the perceived-type step, then enters
    // the built-in extension cards.
    void LoadDefaultIdCardsExt(const sDarkExtLists& darkLists, const TPerceivedTypeSource& perceivedTypes);
    // Gives the extensions that the system and the built-in lists classify a
    // copy of their kind card, but never the kind whose dark list names them.
    void LoadFromPerceivedTypes(const sDarkExtLists& darkLists, const TPerceivedTypeSource& perceivedTypes);
    // Applies the user's overrides under "IdCards\Ext" of the program key
    // and logs the cards they gave. A value that is not a 32-bit integer, or
    // that its field cannot hold as written (FT not a kind from 1 to 6, FF
    // beyond -32768..65535, the 8-bit fields beyond -128..255), is skipped
    // and logged apart.
    void LoadFromIdCardsExtRegistry();

    // Creates the card of key, or replaces every field of the existing one in
    // place so that references to it stay valid.
    void SetCard(const QString& key, const ExtIdCard& card);

    // std::less<> lets a lookup search by a view of the name, without copying.
    std::map<QString, ExtIdCard, std::less<>> Cards;
    const ExtIdCard* NoneCard = nullptr;
};

// Appends "FT=", "FF=", "SFF=", "Excluded=", "Transparent=", "CodecViewer=",
// "CodecInfo=", "CodecHash=" and "CodecThumb=", each with the field's decimal
// value and a tab (the last one too).
void ExtIdCardToText(QString& text, const ExtIdCard& card);

// How the FFmpeg layer treats the streams of one codec.
struct CodecIdCard
{
    std::int32_t Excluded;      // nonzero: video of this codec is not decoded
    std::int32_t RealVideoMode; // nonzero: a packet that asks for more input is sent again
};

// The codec catalogue, keyed by FFmpeg codec identifier; -1 holds the default
// card of every codec without its own. Once constructed it never changes:
// const methods may be called from any thread without a lock, and a returned
// card reference stays valid until the catalogue is destroyed.
class TIdCardsCodec
{
public:
    // The built-in cards, then the user's overrides from the key store. Main
    // thread.
    TIdCardsCodec();

    TIdCardsCodec(const TIdCardsCodec&) = delete;
    TIdCardsCodec& operator=(const TIdCardsCodec&) = delete;

    // The codec's own card (found true), else the default card (found false);
    // -1 gives the default card with found true. Never inserts.
    const CodecIdCard& GetCard(std::int32_t codecId, bool* found = nullptr) const;

    // Number of cards, the default card included.
    std::size_t CardCount() const { return Cards.size(); }

    static constexpr std::int32_t DefaultCardId = -1;

private:
    // Enters the default card and the built-in cards of the RealVideo family
    // and of AVS2.
    void LoadDefaultIdCardsCodec();
    // Applies the user's overrides under "IdCards\Codec" of the program key
    // and logs the cards they gave. RealVideoMode is read as one byte, signed:
    // a value that is not a 32-bit integer, or a RealVideoMode beyond
    // -128..255, is skipped and logged apart.
    void LoadFromIdCardsCodecRegistry();

    // Creates the card of codecId, or replaces its fields in place.
    void SetCard(std::int32_t codecId, const CodecIdCard& card);

    std::map<std::int32_t, CodecIdCard> Cards;
    const CodecIdCard* DefaultCard = nullptr;
};

// Appends "Excluded=", the value, a tab, "RealVideoMode=", the value, a tab.
void CodecIdCardToText(QString& text, const CodecIdCard& card);

// The program-wide catalogues. The main window creates them (extensions
// first), sets these pointers and destroys both after every scan is gone.
extern TIdCardsExt* IdCardsExt;
extern TIdCardsCodec* IdCardsCodec;
