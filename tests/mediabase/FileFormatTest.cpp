// Format sniffing: every rule with its boundary sizes, the end-marker check,
// real images written by Qt, and a sweep of every prefix and of random bytes.
// Every call gets its bytes at the very end of readable memory, followed by a
// page that cannot be read: a read past the bytes given crashes the test in
// any build (a sanitizer alone misses compares that the compiler inlines).

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "common/GuardedBytes.h"
#include "common/TestUtil.h"
#include "mediabase/FileFormat.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testutil::TGuardedCopy;

Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Resized(Bytes bytes, std::size_t size)
{
    bytes.resize(size, 0);
    return bytes;
}

Bytes With(Bytes bytes, std::size_t offset, int value)
{
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    return bytes;
}

std::uint32_t Identify(const Bytes& bytes, bool checkEnd)
{
    const TGuardedCopy copy(bytes.data(), bytes.size());
    return IdentifyFileFormat(copy.Data, bytes.size(), checkEnd);
}

Bytes Pcx()
{
    Bytes b(128, 0);
    b[0] = 0x0A; // maker
    b[1] = 5;    // version
    b[2] = 1;    // RLE
    b[3] = 8;    // bits per pixel
    b[65] = 3;   // planes
    b[68] = 1;   // palette type, little-endian
    return b;
}

Bytes Sgi()
{
    Bytes b(512, 0);
    b[0] = 0x01;
    b[1] = 0xDA;
    b[2] = 1; // RLE
    b[3] = 1; // bytes per channel
    b[5] = 3; // dimension, big-endian
    b[7] = 16;
    b[9] = 16;
    b[11] = 3;  // channels
    b[19] = 0xFF; // maximum pixel value
    return b;
}

const Bytes kJpeg = B({0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, 0xD9});
const Bytes kPngSig = B({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
const Bytes kPng = kPngSig + B({0, 0, 0, 13}) + Text("IHDR") + B({0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0}) +
                   B({0x1F, 0x15, 0xC4, 0x89}) + B({0, 0, 0, 0}) + Text("IEND") + B({0xAE, 0x42, 0x60, 0x82});
const Bytes kCr2 = Text("II") + B({0x2A, 0, 0x10, 0, 0, 0}) + Text("CR") + B({2, 0, 0, 0, 0, 0});
const Bytes kCrw = Text("II") + B({0x1A, 0, 0, 0}) + Text("HEAPCCDR") + B({2, 0});
const Bytes kCr3 = B({0, 0, 0, 0x18}) + Text("ftypcrx ") + B({0, 0, 0, 1}) + Text("crx isom");
const Bytes kJp2 = B({0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A});
const Bytes kFuji = Text("FUJIFILMCCD-RAW 0201FF383501");
const Bytes kWebp = Text("RIFF") + B({0x24, 0, 0, 0}) + Text("WEBPVP8 ") + B({0x18, 0, 0, 0});

Bytes Ftyp(const std::string& brand, int boxSize = 0x18)
{
    return B({0, 0, 0, boxSize}) + Text("ftyp" + brand) + B({0, 0, 0, 0}) + Text("mif1");
}

struct sCase
{
    const char* Name;
    Bytes Data;
    bool CheckEnd;
    std::uint32_t Expected;
};

std::vector<sCase> Cases()
{
    return {
        {"empty", {}, false, 0},
        {"empty, end check", {}, true, 0},
        {"single 0A", B({0x0A}), false, 0},
        {"single byte", B({0xFF}), false, 0},

        // PCX: 128 bytes and every header field checked
        {"PCX", Pcx(), false, 0x100B},
        {"PCX version 0", With(Pcx(), 1, 0), false, 0x100B},
        {"PCX version 2", With(Pcx(), 1, 2), false, 0x100B},
        {"PCX palette 2, 4 planes, 1 bit", With(With(With(Pcx(), 68, 2), 65, 4), 3, 1), false, 0x100B},
        {"PCX 127 bytes", Resized(Pcx(), 127), false, 0},
        {"PCX version 1", With(Pcx(), 1, 1), false, 0},
        {"PCX version 6", With(Pcx(), 1, 6), false, 0},
        {"PCX encoding 0", With(Pcx(), 2, 0), false, 0},
        {"PCX 3 bits per pixel", With(Pcx(), 3, 3), false, 0},
        {"PCX reserved byte set", With(Pcx(), 64, 1), false, 0},
        {"PCX 2 planes", With(Pcx(), 65, 2), false, 0},
        {"PCX palette 0", With(Pcx(), 68, 0), false, 0},
        {"PCX palette 3", With(Pcx(), 68, 3), false, 0},
        {"PCX palette high byte", With(Pcx(), 69, 1), false, 0},

        // JPEG and its end marker
        {"JPEG", kJpeg, false, 0x1001},
        {"JPEG, end check", kJpeg, true, 0x1001},
        {"JPEG cut", Resized(kJpeg, kJpeg.size() - 2), false, 0x1001},
        {"JPEG cut, end check", Resized(kJpeg, kJpeg.size() - 2), true, 0},
        {"FF D8 alone", B({0xFF, 0xD8}), false, 0x1001},
        {"FF D8 alone, end check", B({0xFF, 0xD8}), true, 0},
        {"FF D8 FF D9, end check", B({0xFF, 0xD8, 0xFF, 0xD9}), true, 0x1001},

        // PNG and its end marker
        {"PNG", kPng, false, 0x1002},
        {"PNG, end check", kPng, true, 0x1002},
        {"PNG cut in IEND", Resized(kPng, kPng.size() - 1), false, 0x1002},
        {"PNG cut in IEND, end check", Resized(kPng, kPng.size() - 1), true, 0},
        {"PNG signature only", kPngSig, false, 0x1002},
        {"PNG signature 7 bytes", Resized(kPngSig, 7), false, 0},
        {"PNG signature damaged", With(kPngSig, 7, 0x0D), false, 0},

        {"BM alone", Text("BM"), false, 0x1003},
        {"BM, end check", Text("BM") + B({0, 0}), true, 0x1003},

        // "II": TIFF, CR2 and the RAW containers
        {"CR2", kCr2, false, 0x11014},
        {"CR2 header, 10 bytes", Resized(kCr2, 10), false, 0x11014},
        {"CR2 header, 9 bytes", Resized(kCr2, 9), false, 0x1004},
        {"TIFF LE, IFD at 8", Text("II") + B({0x2A, 0, 8, 0, 0, 0}) + Text("CR"), false, 0x1004},
        {"TIFF LE, IFD at 16 without CR", With(kCr2, 8, 'X'), false, 0x1004},
        {"TIFF LE, 4 bytes", Text("II") + B({0x2A, 0}), false, 0x1004},
        {"RW2", Text("II") + B({0x55, 0, 0x18, 0, 0, 0}), false, 0x71014},
        {"ORF IIRO", Text("IIRO") + B({8, 0, 0, 0}), false, 0xA1014},
        {"ORF IIRS", Text("IIRS") + B({8, 0, 0, 0}), false, 0xC1014},
        {"CRW", kCrw, false, 0x31014},
        {"CRW 15 bytes", Resized(kCrw, 15), false, 0},
        {"CRW signature damaged", With(kCrw, 14, 3), false, 0},
        {"II alone", Text("II"), false, 0},
        {"II, 3 bytes", Text("II*"), false, 0},
        {"II unknown", Text("IIXX") + B({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, 0},

        // "MM": big-endian TIFF and ORF
        {"TIFF BE", Text("MM") + B({0, 0x2A, 0, 0, 0, 8}), false, 0x1004},
        {"ORF MMOR", Text("MMOR"), false, 0xB1014},
        {"MM, 3 bytes", Text("MM") + B({0}), false, 0},
        {"MM unknown", Text("MM") + B({0x2A, 0}), false, 0},

        {"MRW", B({0, 'M', 'R', 'M', 0, 0, 0, 0}), false, 0x81014},
        {"MRW, 3 bytes", B({0, 'M', 'R'}), false, 0},
        {"MRW damaged", B({0, 'M', 'R', 'W'}), false, 0},

        // "FO": X3F and IFF
        {"X3F", Text("FOVb") + B({0, 0, 2, 0}), false, 0x51014},
        {"IFF ILBM", Text("FORM") + B({0, 0, 0, 4}) + Text("ILBM"), false, 0x1009},
        {"IFF PBM", Text("FORM") + B({0, 0, 0, 4}) + Text("PBM "), false, 0},
        {"IFF 11 bytes", Text("FORM") + B({0, 0, 0, 4}) + Text("ILB"), false, 0},
        {"FO, 3 bytes", Text("FOV"), false, 0},

        {"RAF", kFuji, false, 0x61014},
        {"RAF 16 bytes", Resized(kFuji, 16), false, 0x61014},
        {"RAF 15 bytes", Resized(kFuji, 15), false, 0},
        {"RAF 8 bytes", Resized(kFuji, 8), false, 0},

        // WebP: the simple lossy form only
        {"WebP VP8", kWebp, false, 0x1010},
        {"WebP 16 bytes", Resized(kWebp, 16), false, 0x1010},
        {"WebP 15 bytes", Resized(kWebp, 15), false, 0},
        {"WebP VP8L", With(kWebp, 15, 'L'), false, 0},
        {"WebP VP8X", With(kWebp, 15, 'X'), false, 0},
        {"RIFF WAVE", Text("RIFF") + B({0x24, 0, 0, 0}) + Text("WAVEfmt "), false, 0},

        // 00 00: ISO boxes and icons
        {"CR3", kCr3, false, 0x21014},
        {"CR3 minor version 2", With(kCr3, 15, 2), false, 0},
        {"CR3 15 bytes", Resized(kCr3, 15), false, 0},
        {"JPEG 2000", kJp2, false, 0x1007},
        {"JPEG 2000 11 bytes", Resized(kJp2, 11), false, 0},
        {"HEIF mif1", Ftyp("mif1"), false, 0x1011},
        {"HEIF heic", Ftyp("heic"), false, 0x1011},
        {"HEIF hevc", Ftyp("hevc"), false, 0x1011},
        {"HEIF heis", Ftyp("heis"), false, 0x1011},
        {"HEIF, box size not checked", Ftyp("heic", 0xFF), false, 0x1011},
        {"AVIF", Ftyp("avif"), false, 0x1012},
        {"ftyp 12 bytes", Resized(Ftyp("avif"), 12), false, 0x1012},
        {"ftyp 11 bytes", Resized(Ftyp("avif"), 11), false, 0},
        {"MP4 brand", Ftyp("isom"), false, 0},
        {"ICO", B({0, 0, 1, 0}), false, 0x1006},
        {"ICO with entries", B({0, 0, 1, 0, 1, 0, 16, 16}), false, 0x1006},
        {"ICO 3 bytes", B({0, 0, 1}), false, 0},
        {"cursor", B({0, 0, 2, 0}), false, 0},
        {"00 00 alone", B({0, 0}), false, 0},
        {"TGA", B({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0}), false, 0},

        // PBM
        {"PBM P1", Text("P1\n1 1\n0"), false, 0x100D},
        {"PBM P4", Text("P4\n"), false, 0x100D},
        {"P4 alone", Text("P4"), false, 0},
        {"P4 blank", Text("P4 "), false, 0},
        {"PPM has no rule", Text("P6\n1 1\n255\n"), false, 0},

        // Four-byte signatures
        {"Monkey's Audio", Text("MAC ") + B({0x96, 0x0F}), false, 0x400B},
        {"Musepack SV8", Text("MPCKSH"), false, 0x400C},
        {"WavPack", Text("wvpk"), false, 0x400D},
        {"PSD", Text("8BPS") + B({0, 1}), false, 0x1013},
        {"GIF", Text("GIF89a"), false, 0x1005},
        {"QOI", Text("qoif"), false, 0x100F},
        {"MAC, 3 bytes", Text("MAC"), false, 0},
        {"Musepack SV7", Text("MP+\x07"), false, 0},
        {"GIF, 3 bytes", Text("GIF"), false, 0},
        {"QOI swapped", Text("oqif"), false, 0},
        {"QOI damaged", Text("qoix"), false, 0},
        {"PSD damaged", Text("8BPX"), false, 0},
        {"wv damaged", Text("wvpx"), false, 0},

        // SGI: 512 bytes and every header field checked
        {"SGI", Sgi(), false, 0x100E},
        {"SGI verbatim, 2 bytes, 1 dimension, 1 channel", With(With(With(With(Sgi(), 2, 0), 3, 2), 5, 1), 11, 1),
         false, 0x100E},
        {"SGI 4 channels, colour map 3", With(With(Sgi(), 11, 4), 107, 3), false, 0x100E},
        {"SGI 511 bytes", Resized(Sgi(), 511), false, 0},
        {"SGI storage 2", With(Sgi(), 2, 2), false, 0},
        {"SGI 3 bytes per channel", With(Sgi(), 3, 3), false, 0},
        {"SGI 0 bytes per channel", With(Sgi(), 3, 0), false, 0},
        {"SGI dimension 0", With(Sgi(), 5, 0), false, 0},
        {"SGI dimension 4", With(Sgi(), 5, 4), false, 0},
        {"SGI dimension high byte", With(Sgi(), 4, 1), false, 0},
        {"SGI 2 channels", With(Sgi(), 11, 2), false, 0},
        {"SGI minimum 1", With(Sgi(), 15, 1), false, 0},
        {"SGI minimum high byte", With(Sgi(), 12, 1), false, 0},
        {"SGI maximum 254", With(Sgi(), 19, 0xFE), false, 0},
        {"SGI maximum 65535", With(Sgi(), 18, 0xFF), false, 0},
        {"SGI byte 20 set", With(Sgi(), 20, 1), false, 0},
        {"SGI colour map 4", With(Sgi(), 107, 4), false, 0},
        {"SGI colour map high byte", With(Sgi(), 104, 1), false, 0},
        {"SGI byte 108 set", With(Sgi(), 108, 1), false, 0},

        // Formats without a rule
        {"ID3", Text("ID3\x04"), false, 0},
        {"Ogg", Text("OggS"), false, 0},
        {"FLAC", Text("fLaC"), false, 0},
        {"Matroska", B({0x1A, 0x45, 0xDF, 0xA3}), false, 0},
        {"text", Text("hello world"), false, 0},
    };
}

TEST(IdentifyFileFormat, EveryRuleAndItsEdges)
{
    for (const auto& c : Cases())
        EXPECT_EQ(Identify(c.Data, c.CheckEnd), c.Expected) << c.Name;
}

TEST(IdentifyFileFormat, ResultParts)
{
    const std::uint32_t cr3 = Identify(kCr3, false);
    EXPECT_EQ(FormatCodeOf(cr3), ffRAW);
    EXPECT_EQ(RawSubtypeOf(cr3), rawCanonCR3);
    EXPECT_EQ(RawSubtypeOf(Identify(kPng, false)), rawNone);
}

TEST(IdentifyFileFormat, NullDataWithSizeZero)
{
    EXPECT_EQ(IdentifyFileFormat(nullptr, 0, false), 0u);
    EXPECT_EQ(IdentifyFileFormat(nullptr, 0, true), 0u);
}

// Only the first bytes and the last two decide, whatever lies between.
TEST(IdentifyFileFormat, LargeBufferLooksOnlyAtItsEnds)
{
    Bytes big = Sgi() + Bytes(1 << 20, 0xAB);
    EXPECT_EQ(Identify(big, true), 0x100Eu);
    Bytes jpeg = Resized(kJpeg, 1 << 20);
    EXPECT_EQ(Identify(jpeg, true), 0u);
    jpeg[jpeg.size() - 2] = 0xFF;
    jpeg[jpeg.size() - 1] = 0xD9;
    EXPECT_EQ(Identify(jpeg, true), 0x1001u);
}

// Images written by Qt's own encoders, complete and cut short.
TEST(IdentifyFileFormat, ImagesWrittenByQt)
{
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    const struct
    {
        const char* Format;
        std::uint32_t Expected;
        bool HasEndMarker;
    } formats[] = {
        {"png", 0x1002, true}, {"jpg", 0x1001, true}, {"bmp", 0x1003, false},
        {"ico", 0x1006, false}, {"pbm", 0x100D, false},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.Format);
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, f.Format);
        if (!writer.canWrite()) {
            ADD_FAILURE() << "Qt cannot write " << f.Format;
            continue;
        }
        ASSERT_TRUE(writer.write(f.Format == std::string("pbm") ? image.convertToFormat(QImage::Format_Mono) : image));
        const Bytes bytes(encoded.begin(), encoded.end());
        EXPECT_EQ(Identify(bytes, false), f.Expected);
        EXPECT_EQ(Identify(bytes, true), f.Expected);
        const Bytes cut = Resized(bytes, bytes.size() - 3);
        EXPECT_EQ(Identify(cut, false), f.Expected);
        EXPECT_EQ(Identify(cut, true), f.HasEndMarker ? 0u : f.Expected);
    }
}

// What any result may look like: a known code, a subtype only with ffRAW.
void ExpectWellFormed(std::uint32_t result, const std::set<std::uint32_t>& known)
{
    EXPECT_EQ(result >> 24, 0u);
    if (FormatCodeOf(result) != ffRAW) {
        EXPECT_EQ(RawSubtypeOf(result), 0u);
    }
    EXPECT_TRUE(known.count(result)) << std::hex << result;
}

std::set<std::uint32_t> KnownResults()
{
    std::set<std::uint32_t> known = {0,      0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007, 0x1008,
                                     0x1009, 0x100B, 0x100D, 0x100E, 0x100F, 0x1010, 0x1011, 0x1012, 0x1013,
                                     0x400B, 0x400C, 0x400D};
    for (std::uint32_t subtype : {1, 2, 3, 5, 6, 7, 8, 10, 11, 12})
        known.insert((subtype << 16) | 0x1014);
    return known;
}

// Every length from 0 to the whole fixture, each in a buffer of exactly that
// size: no rule may read a byte its size test has not covered.
TEST(IdentifyFileFormat, EveryPrefixOfEveryFixture)
{
    const auto known = KnownResults();
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.Name);
        for (std::size_t n = 0; n <= c.Data.size(); ++n) {
            const Bytes prefix(c.Data.begin(), c.Data.begin() + static_cast<std::ptrdiff_t>(n));
            ExpectWellFormed(Identify(prefix, false), known);
            ExpectWellFormed(Identify(prefix, true), known);
        }
    }
}

TEST(IdentifyFileFormat, RandomBytes)
{
    const auto known = KnownResults();
    // First byte pairs that choose a rule, so that the random tails reach them.
    const std::uint16_t leads[] = {0xFFD8, 0x8950, 0x424D, 0x4949, 0x4D4D, 0x004D, 0x464F, 0x4655, 0x5249, 0x0000,
                                   0x5031, 0x5034, 0x4D41, 0x4D50, 0x7776, 0x3842, 0x4749, 0x716F, 0x01DA, 0x0A05};
    const QByteArray noise = testutil::PseudoRandomBytes(1 << 16, 11);
    std::size_t at = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t size = static_cast<std::uint8_t>(noise[round % noise.size()]) * 3 % 700;
        Bytes bytes(size);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(noise[static_cast<qsizetype>(at)]);
            at = (at + 1) % static_cast<std::size_t>(noise.size());
        }
        const std::uint16_t lead = leads[round % std::size(leads)];
        if (size >= 1 && round % 4 != 0)
            bytes[0] = static_cast<std::uint8_t>(lead >> 8);
        if (size >= 2 && round % 4 != 0)
            bytes[1] = static_cast<std::uint8_t>(lead);
        ExpectWellFormed(Identify(bytes, false), known);
        ExpectWellFormed(Identify(bytes, true), known);
    }
}

} // namespace
