#pragma once

// Helpers shared by the audio tag readers; not for other units.

#include <cstdint>
#include <memory>

#include <QString>

#include "lib/MemoryMappedFile.h"
#include "mediabase/BitmapEx.h"

namespace metadataaudio {

inline std::uint32_t BE32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline std::uint32_t BE24(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

inline std::uint32_t LE32(const std::uint8_t* p)
{
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// Only the low 32 bits of a mask carry MediaInfoMask bits.
inline bool Wanted(std::int64_t mask, std::uint32_t bit)
{
    return (static_cast<std::uint32_t>(mask) & bit) != 0;
}

// A whole text as a 32-bit integer: blanks, an optional sign, digits, and
// nothing after them.
bool TagTextToInt(const QString& text, std::int32_t& value);
// A track number as every writer stores it: a whole number, or a number
// followed by "/" and the count of tracks ("3/12", "03/12").
bool TagTrackToInt(const QString& text, std::int32_t& value);
// A year: a whole number, or a date or time stamp that begins with a
// four-digit year ("2019-05-04", "2019-05-04T10:00", "2019-05").
bool TagYearToInt(const QString& text, std::int32_t& value);

// The first window of the file as a reader walks it. size is the window's
// length in the file, as a view of offset 0 and size 0 has it; base[0, size)
// holds the file's bytes once Need has been asked for them. Read windows are
// filled only as far as Need asks (64 KiB at first), so reading a small tag
// costs about as much as opening the file and reading one block. base does
// not move: every request lies in the same window. Nothing else may map the
// file while a reader holds one of these.
class TFirstWindow
{
public:
    explicit TFirstWindow(TMemoryMappedFile& file);

    // Makes base[0, min(end, size)) readable. Throws ExceptionEx when the
    // file cannot be read (truncated since it was opened).
    void Need(std::uint64_t end)
    {
        if (end > ready_)
            Fill(end);
    }

    const std::uint8_t* base = nullptr;
    std::uint64_t size = 0;

private:
    void Fill(std::uint64_t end);

    TMemoryMappedFile& file_;
    std::uint64_t ready_ = 0;
};

// The log source of the tag readers.
inline const QString kTagUnit = QStringLiteral("MetadataAudio");

// Decodes a cover picture into a new bitmap and puts it in the slot only when
// it loaded: a picture that fails leaves the slot, and so a good cover read
// before it, as it was.
bool LoadCoverPicture(std::unique_ptr<TBitmapEx>& picture, const std::uint8_t* bytes, std::uint64_t size);

// The five MIME types of cover pictures, compared byte for byte.
bool IsAcceptedPictureMime(const std::uint8_t* mime, std::size_t length);

} // namespace metadataaudio
