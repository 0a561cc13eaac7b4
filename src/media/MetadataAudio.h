#pragma once

// The audio tag readers: ID3v1 and ID3v2 (MP3), FLAC metadata blocks, Vorbis
// comments in Ogg pages (Vorbis, Opus, Theora) and APEv2 (Monkey's Audio,
// Musepack, WavPack), cover pictures included. Tags are read, never written.
//
// A caller builds one TMetadataAudio for one file, calls OpenFile, then
// GetMetadata with the MediaInfoMask bits it wants, and destroys the object.
// The file is opened read-only once, with read windows: every reader works
// in place on the window buffer and only ever sees what lies inside the views
// it asks for: the first window of the file (read only as far as the reader
// needs it) and, for APEv2 and ID3v1, the last one.
//
// A reader writes a field only when its bit is wanted, and then ORs the same
// bit into the record's found mask. Fields written before a reader stops with
// an error stay in the record.
//
// Thread-safety: one object is used by one thread for one file and takes no
// lock; what it shares (the extension cards, the genre names) is read-only.

#include <cstdint>
#include <memory>

#include <QString>

#include "lib/MemoryMappedFile.h"
#include "media/MediaInfo.h"
#include "mediabase/BitmapEx.h"

// Results shared by the frame and every reader.
constexpr int kTagDone = 0;         // also: no tag, or no wanted field present
constexpr int kTagNotHandled = 1;   // not open, no reader, not this reader's content; ID3: walk stopped early
constexpr int kTagId3Refused = 2;   // ID3 only: a version or extended header that is not read
constexpr int kTagRefused = 3;      // structure refused (no "OggS", more than 100 comments)
constexpr int kTagOutOfWindow = 4;  // data beyond the window, or a damaged length

// Window sizes in allocation granules: Ogg and Opus pages carry their comment
// packet, cover included, further into the file.
constexpr std::int32_t kTagWindowGranules = 16;
constexpr std::int32_t kTagWindowGranulesOgg = 21;

// The format code of the open file, shared by the four readers.
class TMetadataAudioBase
{
protected:
    std::uint16_t FileFormatCode = 0;
};

// ID3v2.2, 2.3 and 2.4 at the start of the file, else ID3v1/1.1 at its end.
class TMetadataId3 : public virtual TMemoryMappedFile, public virtual TMetadataAudioBase
{
public:
    // 0 done (also without a tag), 1 the frame walk stopped early (a frame
    // beyond the tag's end, or the frame limit), 2 the tag is refused
    // (version 0 or 1; an extended header without an ID3v1 tag to fall back
    // on), 4 a frame outside the first window (logged). Reads only the low 32
    // bits of mask.
    int GetMetadata(std::int64_t mask, TMediaInfo& info);

    // 0 none, 1 ID3v1.0, 2 ID3v1.1, 0x80 + major version for an ID3v2 header
    // of major version below 5.
    std::int32_t DetectTag();

    int GetMetadataId3V23(std::int64_t mask, TMediaInfo& info);
    int GetMetadataId3V22(std::int64_t mask, TMediaInfo& info);
    int GetMetadataId3V1(std::int64_t mask, TMediaInfo& info);

    // The text of a frame: frame points at its 10-byte (v2.3/v2.4) or 6-byte
    // (v2.2) header and holds dataLength bytes of data after it; nothing else
    // is read. skipDescription passes over the language and description of a
    // comment frame. Undecodable texts are empty.
    static QString DecodeFrameText(const std::uint8_t* frame, std::uint32_t dataLength, bool skipDescription);
    static QString DecodeFrameTextV22(const std::uint8_t* frame, std::uint32_t dataLength, bool skipDescription);

    // A picture frame ("APIC" / v2.2 "PIC") decoded into picture: 0 loaded
    // (pictureType set), 1 the bytes do not decode, 2 refused for its format
    // flags (APIC only), 3 not a supported picture or a damaged frame. Only a
    // picture that loads replaces the one the slot held.
    static int ReadApicFrame(const std::uint8_t* frame, std::uint32_t dataLength,
                             std::unique_ptr<TBitmapEx>& picture, std::uint32_t& pictureType);
    static int ReadPicFrame(const std::uint8_t* frame, std::uint32_t dataLength,
                            std::unique_ptr<TBitmapEx>& picture, std::uint32_t& pictureType);

    // The kind found by the last DetectTag.
    std::int32_t TagKind = 0;

private:
    template <bool V22>
    int WalkFrames(std::int64_t mask, TMediaInfo& info);
};

// FLAC metadata blocks: VORBIS_COMMENT and PICTURE.
class TMetadataFlac : public virtual TMemoryMappedFile, public virtual TMetadataAudioBase
{
public:
    // 1 without "fLaC"; 4 for a block chain leaving the first window or a
    // picture beyond it (logged); else the result of the last comment list
    // read, or 0.
    int GetMetadata(std::int64_t mask, TMediaInfo& info);
};

// Vorbis, Opus and Theora comment headers in the first pages of an Ogg stream.
class TMetadataOgg : public virtual TMemoryMappedFile, public virtual TMetadataAudioBase
{
public:
    // 3 without "OggS" at the start; 4 for a page leaving the first window
    // (logged); else the result of the comment list read, or 0 when none
    // begins on one of the first eleven pages.
    int GetMetadata(std::int64_t mask, TMediaInfo& info);
};

// APEv2 tags within the last window of the file.
class TMetadataApe : public virtual TMemoryMappedFile, public virtual TMetadataAudioBase
{
public:
    // 1 when the content is not Monkey's Audio, Musepack or WavPack; 0 in
    // every other case.
    int GetMetadata(std::int64_t mask, TMediaInfo& info);
};

// The frame: opens the file and hands it to the reader of its format code.
class TMetadataAudio : public TMetadataId3, public TMetadataFlac, public TMetadataOgg, private TMetadataApe
{
public:
    TMetadataAudio();

    // Takes the format code from the extension cards handed in (null: 0, no
    // reader) and opens the file read-only with read windows: 0 open, 1 not
    // (the failure is logged).
    int OpenFile(const QString& path, const TIdCardsExt* cards);

    // 1 when the file is not open or its format has no reader; else the
    // reader's result. mask holds MediaInfoMask bits in its low 32 bits (a
    // 32-bit mask widened with sign extension reads the same).
    int GetMetadata(std::int64_t mask, TMediaInfo& info);
};

// A Vorbis comment list of size bytes: 0 read, 3 more than 100 comments (none
// read), 4 an entry or a length beyond the size (earlier entries kept). The
// first usable entry of each key wins; a field already found is kept.
int GetMetadataVorbisComment(const std::uint8_t* list, std::uint32_t size, std::int64_t mask, TMediaInfo& info);

// One entry's length bytes of UTF-8, split at the first "=": 0, or 3 when
// there is no "=" (key and value then empty).
int SplitVorbisComment(const std::uint8_t* entry, std::uint32_t length, QString& key, QString& value);

// A FLAC PICTURE block of blockLength bytes: 0 loaded (pictureType set), 1
// the picture does not decode, 3 a MIME type not accepted or a length beyond
// the block. Only a picture that loads replaces the one the slot held.
int LoadFlacPicture(const std::uint8_t* block, std::uint64_t blockLength, std::unique_ptr<TBitmapEx>& picture,
                    std::uint32_t& pictureType);

// An ID3 genre text: "(17)" alone gives "Rock", "(17)Rock" the letters after
// the code, a code of 192 or more the empty text; any other text unchanged.
QString ParseId3Genre(const QString& text);

// The ID3v1 genre list with its extensions, by genre code.
constexpr int kId3GenreCount = 192;
extern const char* const Id3GenreNames[kId3GenreCount];
