#include "mediabase/FileFormat.h"

#include <cstring>

// Invariant: every rule tests size before it reads a byte; a size too small
// for a rule gives 0.

namespace {

constexpr std::uint32_t Raw(eRawSubtype subtype)
{
    return (static_cast<std::uint32_t>(subtype) << 16) | ffRAW;
}

// True when the bytes at p + offset equal text (without its closing NUL).
template <std::size_t N>
bool Is(const std::uint8_t* p, std::size_t offset, const char (&text)[N])
{
    return std::memcmp(p + offset, text, N - 1) == 0;
}

std::uint16_t LE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint16_t BE16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t BE32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t IdentifyPCX(const std::uint8_t* p, std::uint64_t size)
{
    if (size < 128)
        return 0;
    const std::uint8_t version = p[1], encoding = p[2], bitsPerPixel = p[3], reserved = p[64], planes = p[65];
    const std::uint16_t paletteType = LE16(p + 68);
    const bool ok = (version == 0 || (version >= 2 && version <= 5)) && encoding == 1 &&
                    (bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8) &&
                    reserved == 0 && (planes == 1 || planes == 3 || planes == 4) &&
                    (paletteType == 1 || paletteType == 2);
    return ok ? ffPCX : 0;
}

// "II": little-endian TIFF and the RAW containers built on or beside it.
std::uint32_t IdentifyII(const std::uint8_t* p, std::uint64_t size)
{
    // Canon CR2: a TIFF header whose first IFD sits at 16, after "CR" at 8.
    if (size >= 10 && Is(p, 0, "II\x2A\x00\x10\x00\x00\x00" "CR"))
        return Raw(rawCanonCR2);
    if (size < 4)
        return 0;
    if (Is(p, 0, "II\x2A\x00"))
        return ffTIFF;
    if (Is(p, 0, "II\x55\x00"))
        return Raw(rawPanasonicRW2);
    if (Is(p, 0, "IIRO"))
        return Raw(rawOlympusIIRO);
    if (Is(p, 0, "IIRS"))
        return Raw(rawOlympusIIRS);
    if (size >= 16 && Is(p, 0, "II\x1A\x00\x00\x00" "HEAPCCDR\x02\x00"))
        return Raw(rawCanonCRW);
    return 0;
}

// 00 00: ISO boxes (CR3, JPEG 2000, HEIF family) and icons.
std::uint32_t IdentifyZeroZero(const std::uint8_t* p, std::uint64_t size)
{
    if (size >= 16 && Is(p, 0, "\x00\x00\x00\x18" "ftypcrx \x00\x00\x00\x01"))
        return Raw(rawCanonCR3);
    if (size >= 12 && Is(p, 0, "\x00\x00\x00\x0C" "jP  \x0D\x0A\x87\x0A"))
        return ffJPEG2000;
    if (size >= 12 && Is(p, 4, "ftyp")) {
        // The major brand decides; the box size is not checked.
        if (Is(p, 8, "mif1") || Is(p, 8, "heic") || Is(p, 8, "hevc") || Is(p, 8, "heis"))
            return ffHEIC;
        if (Is(p, 8, "avif"))
            return ffAVIF;
    }
    if (size >= 4 && Is(p, 0, "\x00\x00\x01\x00"))
        return ffICO;
    return 0;
}

std::uint32_t IdentifySGI(const std::uint8_t* p, std::uint64_t size)
{
    if (size < 512)
        return 0;
    const std::uint8_t storage = p[2], bytesPerChannel = p[3];
    const std::uint16_t dimension = BE16(p + 4), channels = BE16(p + 10);
    const bool ok = (storage == 0 || storage == 1) && (bytesPerChannel == 1 || bytesPerChannel == 2) &&
                    (dimension >= 1 && dimension <= 3) && (channels == 1 || channels == 3 || channels == 4) &&
                    BE32(p + 12) == 0 && BE32(p + 16) == 0xFF && p[20] == 0 && BE32(p + 104) <= 3 &&
                    p[108] == 0;
    return ok ? ffSGI : 0;
}

bool EndsWith(const std::uint8_t* p, std::uint64_t size, std::uint8_t a, std::uint8_t b)
{
    return size >= 2 && p[size - 2] == a && p[size - 1] == b;
}

} // namespace

std::uint32_t IdentifyFileFormat(const void* data, std::uint64_t size, bool checkEnd)
{
    if (size == 0 || data == nullptr)
        return 0;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (p[0] == 0x0A)
        return IdentifyPCX(p, size);
    if (size < 2)
        return 0;

    switch (BE16(p)) {
    case 0xFFD8:
        return (!checkEnd || EndsWith(p, size, 0xFF, 0xD9)) ? ffJPEG : 0;
    case 0x8950:
        if (size < 8 || !Is(p, 0, "\x89PNG\x0D\x0A\x1A\x0A"))
            return 0;
        return (!checkEnd || EndsWith(p, size, 0x60, 0x82)) ? ffPNG : 0;
    case 0x424D: // "BM"
        return ffBMP;
    case 0x4949: // "II"
        return IdentifyII(p, size);
    case 0x4D4D: // "MM"
        if (size < 4)
            return 0;
        if (Is(p, 0, "MM\x00\x2A"))
            return ffTIFF;
        return Is(p, 0, "MMOR") ? Raw(rawOlympusMMOR) : 0;
    case 0x004D:
        return (size >= 4 && Is(p, 0, "\x00MRM")) ? Raw(rawMinoltaMRW) : 0;
    case 0x464F: // "FO"
        if (size < 4)
            return 0;
        if (Is(p, 0, "FOVb"))
            return Raw(rawSigmaX3F);
        return (size >= 12 && Is(p, 0, "FORM") && Is(p, 8, "ILBM")) ? ffIFF : 0;
    case 0x4655: // "FU"
        return (size >= 16 && Is(p, 0, "FUJIFILMCCD-RAW ")) ? Raw(rawFujiRAF) : 0;
    case 0x5249: // "RI": only the simple lossy WebP form
        return (size >= 16 && Is(p, 0, "RIFF") && Is(p, 8, "WEBP") && Is(p, 12, "VP8 ")) ? ffWebP : 0;
    case 0x0000:
        return IdentifyZeroZero(p, size);
    case 0x5031: // "P1"
    case 0x5034: // "P4"
        return (size >= 3 && p[2] == 0x0A) ? ffPBM : 0;
    case 0x4D41: // "MA"
        return (size >= 4 && Is(p, 0, "MAC ")) ? ffAPE : 0;
    case 0x4D50: // "MP"
        return (size >= 4 && Is(p, 0, "MPCK")) ? ffMPC : 0;
    case 0x7776: // "wv"
        return (size >= 4 && Is(p, 0, "wvpk")) ? ffWavPack : 0;
    case 0x3842: // "8B"
        return (size >= 4 && Is(p, 0, "8BPS")) ? ffPSD : 0;
    case 0x4749: // "GI"
        return (size >= 4 && Is(p, 0, "GIF8")) ? ffGIF : 0;
    case 0x716F: // "qo"
        return (size >= 4 && Is(p, 0, "qoif")) ? ffQOI : 0;
    case 0x01DA:
        return IdentifySGI(p, size);
    default:
        return 0;
    }
}
