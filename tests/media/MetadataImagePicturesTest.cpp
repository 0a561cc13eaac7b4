// Embedded pictures: classification over a built TIFF block (JPEG and raw
// rules, joined strips, data outside the block), the consistency pass, the
// best-picture choice, the rotation angle and the loading into a bitmap; the
// three-picture EXIF block end to end, and an EXIF block written by exiftool.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "common/AudioTagBytes.h"
#include "common/Exiftool.h"
#include "common/GuardedBytes.h"
#include "common/JpegSegments.h"
#include "common/LogCapture.h"
#include "common/TiffBuilder.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"

namespace {

using namespace testutil;

constexpr std::int32_t kMaxPixels = std::numeric_limits<std::int32_t>::max();

// Raw rows whose every byte tells where it stands.
QByteArray Pattern(int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return out;
}

SIfdEntry Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value)
{
    return SIfdEntry{tag, type, count, value};
}

// The TIFF data the pictures of the classification table point into.
struct sBlock
{
    QByteArray bytes;
    std::uint32_t jpeg = 0, jpegLength = 0;
    std::uint32_t sof1 = 0, sof1Length = 0;
    std::uint32_t notJpeg = 0;
    std::uint32_t cutJpeg = 0, cutJpegLength = 0;
    std::uint32_t raw = 0; // 15,001 bytes
    std::uint32_t offsets = 0, counts = 0; // three LONG strips of 5,000 bytes
};

sBlock MakeBlock()
{
    TTiffBuilder b;
    b.AddIfd();
    const QByteArray jpeg = TinyPicture("JPEG", 0x3366CC, 160, 120);
    const QByteArray sof1 = JpegStream({JpegSegment(0xC1, JpegFrame(0xC0, 8, 120, 160, 3).mid(4))});
    const QByteArray cut = JpegSoi() + JpegFrame(0xC0, 8, 48, 64, 3); // ends after its frame header
    const int jpegData = b.AddData(jpeg);
    const int sof1Data = b.AddData(sof1);
    const int notJpegData = b.AddData(QByteArray("\xFF\xD8\x00\xFF\xC0", 5) + jpeg.mid(5));
    const int cutData = b.AddData(cut);
    const int rawData = b.AddData(Pattern(15001));
    sBlock block;
    block.raw = b.DataOffset(rawData);
    const int offsetsData = b.AddData(b.U32(block.raw) + b.U32(block.raw + 5000) + b.U32(block.raw + 10000));
    const int countsData = b.AddData(b.U32(5000) + b.U32(5000) + b.U32(5000));
    block.bytes = b.Build();
    block.jpeg = b.DataOffset(jpegData);
    block.jpegLength = static_cast<std::uint32_t>(jpeg.size());
    block.sof1 = b.DataOffset(sof1Data);
    block.sof1Length = static_cast<std::uint32_t>(sof1.size());
    block.notJpeg = b.DataOffset(notJpegData);
    block.cutJpeg = b.DataOffset(cutData);
    block.cutJpegLength = static_cast<std::uint32_t>(cut.size());
    block.offsets = b.DataOffset(offsetsData);
    block.counts = b.DataOffset(countsData);
    return block;
}

void Rgb(SPicture& p, std::uint16_t samples = 3)
{
    p.Compression = 1;
    p.Photometric = 2;
    p.BitsPerSample = 8;
    p.SamplesPerPixel = samples;
    p.Width = 100;
    p.Height = 50;
}

void OneStrip(SPicture& p, std::uint32_t offset, std::uint32_t length)
{
    p.StripOffsets = Entry(273, 4, 1, offset);
    p.StripByteCounts = Entry(279, 4, 1, length);
}

TEST(PictureClassifyTest, Table)
{
    const sBlock k = MakeBlock();
    const auto size = static_cast<std::uint32_t>(k.bytes.size());
    struct sCase
    {
        const char* name;
        std::function<void(SPicture&)> fill;
        std::int32_t status;
        std::int32_t width, height;
        std::int64_t jpegAt, rawAt; // offsets in the block, -1 for null
        std::uint32_t length;
        bool littleEndian = true;
    };
    const sCase cases[] = {
        {"width and height, no data", [](SPicture& p) { p.Width = 10, p.Height = 20; }, ePicDataOnly, 10, 20, -1, -1, 0},
        {"orientation alone", [](SPicture& p) { p.Orientation = 6; }, ePicDataOnly, 0, 0, -1, -1, 0},
        {"width alone", [](SPicture& p) { p.Width = 10; }, ePicUndefined, 10, 0, -1, -1, 0},
        {"nothing", [](SPicture&) {}, ePicUndefined, 0, 0, -1, -1, 0},
        {"strips without Compression: no default of 1",
         [&](SPicture& p) {
             Rgb(p);
             p.Compression = 0;
             OneStrip(p, k.raw, 15000);
         },
         ePicDataOnly, 100, 50, -1, -1, 0},
        {"JPEG thumbnail",
         [&](SPicture& p) {
             p.Compression = 6;
             p.Width = p.Height = 999;
             p.JpegOffset = k.jpeg;
             p.JpegLength = k.jpegLength;
         },
         ePicUsable, 160, 120, k.jpeg, -1, k.jpegLength},
        {"JPEG fields without Compression",
         [&](SPicture& p) {
             p.JpegOffset = k.jpeg;
             p.JpegLength = k.jpegLength;
         },
         ePicUsable, 160, 120, k.jpeg, -1, k.jpegLength},
        {"JpegLength 0 and no strips: data only",
         [&](SPicture& p) {
             p.JpegOffset = k.jpeg;
             p.Width = 160, p.Height = 120;
         },
         ePicDataOnly, 160, 120, -1, -1, 0},
        {"JPEG in one strip",
         [&](SPicture& p) {
             p.Compression = 6;
             OneStrip(p, k.jpeg, k.jpegLength);
         },
         ePicUsable, 160, 120, k.jpeg, -1, k.jpegLength},
        {"extended-sequential frame only",
         [&](SPicture& p) {
             p.Compression = 6;
             p.Width = p.Height = 999;
             p.JpegOffset = k.sof1;
             p.JpegLength = k.sof1Length;
         },
         ePicUnusable, 0, 0, k.sof1, -1, k.sof1Length},
        {"third byte not FF",
         [&](SPicture& p) {
             p.Compression = 6;
             p.Width = p.Height = 999;
             p.JpegOffset = k.notJpeg;
             p.JpegLength = k.jpegLength;
         },
         ePicUnusable, 999, 999, k.notJpeg, -1, k.jpegLength},
        {"stream ends after its frame header",
         [&](SPicture& p) {
             p.JpegOffset = k.cutJpeg;
             p.JpegLength = k.cutJpegLength;
         },
         ePicUsable, 64, 48, k.cutJpeg, -1, k.cutJpegLength},
        {"two bytes of JPEG",
         [&](SPicture& p) {
             p.Width = p.Height = 999;
             p.JpegOffset = k.jpeg;
             p.JpegLength = 2;
         },
         ePicUnusable, 999, 999, k.jpeg, -1, 2},
        {"Compression 7",
         [&](SPicture& p) {
             p.Compression = 7;
             p.JpegOffset = k.jpeg;
             p.JpegLength = k.jpegLength;
         },
         ePicUnusable, 0, 0, -1, -1, 0},
        {"old-style JPEG without data", [](SPicture& p) { p.Compression = 6; }, ePicUnusable, 0, 0, -1, -1, 0},
        {"JPEG past the block's end",
         [&](SPicture& p) {
             p.JpegOffset = size - 10;
             p.JpegLength = 11;
         },
         ePicUnusable, 0, 0, -1, -1, 0},
        {"JPEG fields that wrap in 32 bits",
         [&](SPicture& p) {
             p.JpegOffset = k.jpeg;
             p.JpegLength = 0xFFFFFFFF;
         },
         ePicUnusable, 0, 0, -1, -1, 0},
        {"raw RGB in one strip of 15,000 bytes",
         [&](SPicture& p) {
             Rgb(p);
             OneStrip(p, k.raw, 15000);
         },
         ePicUsable, 100, 50, -1, k.raw, 15000},
        {"one of 15,001 bytes",
         [&](SPicture& p) {
             Rgb(p);
             OneStrip(p, k.raw, 15001);
         },
         ePicUnusable, 100, 50, -1, k.raw, 15001},
        {"raw through the JPEG fields",
         [&](SPicture& p) {
             Rgb(p, 1);
             p.JpegOffset = k.raw;
             p.JpegLength = 5000;
         },
         ePicUsable, 100, 50, -1, k.raw, 5000},
        {"grey", [&](SPicture& p) { Rgb(p), p.Photometric = 1, OneStrip(p, k.raw, 15000); }, ePicUnusable, 100, 50, -1,
         -1, 0},
        {"16 bits", [&](SPicture& p) { Rgb(p), p.BitsPerSample = 16, OneStrip(p, k.raw, 15000); }, ePicUnusable, 100,
         50, -1, -1, 0},
        {"2 samples", [&](SPicture& p) { Rgb(p, 2), OneStrip(p, k.raw, 10000); }, ePicUnusable, 100, 50, -1, -1, 0},
        {"raw without strips", [](SPicture& p) { Rgb(p); }, ePicUndefined, 100, 50, -1, -1, 0},
        {"raw with one strip entry", [&](SPicture& p) { Rgb(p), p.StripOffsets = Entry(273, 4, 1, k.raw); },
         ePicUndefined, 100, 50, -1, -1, 0},
        {"raw strip past the end", [&](SPicture& p) { Rgb(p), OneStrip(p, size - 14999, 15000); }, ePicUnusable, 100,
         50, -1, -1, 0},
        {"raw strip ending at the end", [&](SPicture& p) { Rgb(p, 1), OneStrip(p, size - 5000, 5000); }, ePicUsable,
         100, 50, -1, size - 5000, 5000},
        {"width 0", [&](SPicture& p) { Rgb(p), p.Width = 0, OneStrip(p, k.raw, 15000); }, ePicUnusable, 0, 50, -1,
         k.raw, 15000},
        {"width x height wraps to 0 in 32 bits",
         [&](SPicture& p) { Rgb(p), p.Width = 65536, p.Height = 65536, OneStrip(p, k.raw, 15000); }, ePicUnusable,
         65536, 65536, -1, k.raw, 15000},
        {"negative size", [&](SPicture& p) { Rgb(p), p.Width = -100, p.Height = -50, OneStrip(p, k.raw, 15000); },
         ePicUnusable, -100, -50, -1, k.raw, 15000},
        {"strip counts that differ",
         [&](SPicture& p) {
             Rgb(p);
             p.StripOffsets = Entry(273, 4, 3, k.offsets);
             p.StripByteCounts = Entry(279, 4, 2, k.counts);
         },
         ePicUnusable, 100, 50, -1, -1, 0},
        {"strip array past the end",
         [&](SPicture& p) {
             Rgb(p);
             p.StripOffsets = Entry(273, 4, 3, size - 11);
             p.StripByteCounts = Entry(279, 4, 3, k.counts);
         },
         ePicUnusable, 100, 50, -1, -1, 0},
        {"single SHORT strip entries of a big-endian block",
         [&](SPicture& p) {
             Rgb(p);
             p.StripOffsets = Entry(273, 3, 1, k.raw << 16);
             p.StripByteCounts = Entry(279, 3, 1, 15000u << 16);
         },
         ePicUsable, 100, 50, -1, k.raw, 15000, false},
        {"two SHORT strips in their value fields",
         [&](SPicture& p) {
             Rgb(p);
             p.StripOffsets = Entry(273, 3, 2, k.raw | ((k.raw + 7500) << 16));
             p.StripByteCounts = Entry(279, 3, 2, 7500 | (7500u << 16));
         },
         ePicUsable, 100, 50, -1, -2, 15000},
    };
    const TGuardedCopy copy(k.bytes.constData(), k.bytes.size());
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* picture = new SPicture();
        c.fill(*picture);
        picture->Classify(copy.Data, size, c.littleEndian);
        EXPECT_EQ(picture->Status, c.status);
        EXPECT_EQ(picture->Width, c.width);
        EXPECT_EQ(picture->Height, c.height);
        EXPECT_EQ(picture->JpegData, c.jpegAt < 0 ? nullptr : copy.Data + c.jpegAt);
        if (c.rawAt == -2) { // joined into a buffer of the picture's own
            EXPECT_EQ(picture->bOwnData, 1);
            ASSERT_NE(picture->RawData, nullptr);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(picture->RawData), picture->DataLen),
                      QByteArray(reinterpret_cast<const char*>(copy.Data + k.raw), c.length));
        } else {
            EXPECT_EQ(picture->bOwnData, 0);
            EXPECT_EQ(picture->RawData, c.rawAt < 0 ? nullptr : copy.Data + c.rawAt);
        }
        EXPECT_EQ(picture->DataLen, c.length);
        SPicture::Release(picture);
    }
}

// Three strips joined in their order into a buffer the record frees (a leak
// shows under the address sanitizer); strips that would need more bytes than
// the block holds are not joined.
TEST(PictureClassifyTest, JoinedStrips)
{
    const sBlock k = MakeBlock();
    const TGuardedCopy copy(k.bytes.constData(), k.bytes.size());
    const auto size = static_cast<std::uint64_t>(k.bytes.size());
    {
        TExifData data;
        auto* picture = new SPicture();
        Rgb(*picture);
        picture->StripOffsets = Entry(273, 4, 3, k.offsets);
        picture->StripByteCounts = Entry(279, 4, 3, k.counts);
        picture->Classify(copy.Data, size, true);
        data.Pictures.push_back(picture);
        EXPECT_EQ(picture->Status, ePicUsable);
        EXPECT_EQ(picture->bOwnData, 1);
        EXPECT_EQ(picture->DataLen, 15000u);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(picture->RawData), 15000),
                  QByteArray(reinterpret_cast<const char*>(copy.Data + k.raw), 15000));
    }
    // Three strips at offset 0, each inside the block, that together need
    // more bytes than it holds: not joined.
    TTiffBuilder b;
    b.AddIfd();
    const int counts = b.AddData(QByteArray(12, '\0'));
    const int offsets = b.AddData(b.U32(0) + b.U32(0) + b.U32(0));
    b.AddData(QByteArray(3000, '\x11'));
    QByteArray bytes = b.Build();
    const auto each = static_cast<std::uint32_t>(bytes.size() / 3 + 1);
    bytes.replace(b.DataOffset(counts), 12, b.U32(each) + b.U32(each) + b.U32(each));
    SPicture picture;
    Rgb(picture, 1);
    picture.Width = static_cast<std::int32_t>(each);
    picture.Height = 1;
    picture.StripOffsets = Entry(273, 4, 3, b.DataOffset(offsets));
    picture.StripByteCounts = Entry(279, 4, 3, b.DataOffset(counts));
    const TGuardedCopy guarded(bytes.constData(), bytes.size());
    picture.Classify(guarded.Data, bytes.size(), true);
    EXPECT_EQ(picture.Status, ePicUnusable);
    EXPECT_EQ(picture.RawData, nullptr);
    EXPECT_EQ(picture.bOwnData, 0);
}

struct sPic
{
    std::int32_t width, height;
    std::uint16_t orientation;
    std::int32_t status = ePicUsable;
    std::uint8_t implicit = 0;
};

void Fill(TExifData& data, const std::vector<sPic>& pictures)
{
    for (const sPic& p : pictures) {
        auto* picture = new SPicture();
        picture->Width = p.width;
        picture->Height = p.height;
        picture->Orientation = p.orientation;
        picture->Status = p.status;
        picture->bImplicitOrientation = p.implicit;
        data.Pictures.push_back(picture);
    }
}

TEST(PictureConsistencyTest, Table)
{
    struct sCase
    {
        const char* name;
        std::vector<sPic> pictures;
        bool result;
        std::uint32_t orientation;
        std::int32_t aspect;
        SPictureSize size;
        std::vector<std::uint16_t> after; // orientations afterwards; implicit where 0 before
    };
    const sCase cases[] = {
        {"EXIF directory, IFD0, thumbnail", {{4000, 3000, 6}, {0, 0, 6}, {160, 120, 0}}, true, 6, 0, {4000, 3000},
         {6, 6, 6}},
        {"thumbnail stored upright", {{4000, 3000, 6}, {0, 0, 6}, {120, 160, 0}}, false, 0, 0, {}, {6, 6, 0}},
        {"thumbnail first", {{160, 120, 0}, {4000, 3000, 6}}, false, 0, 0, {}, {0, 6}},
        {"6 and 8", {{4000, 3000, 6}, {160, 120, 8}}, false, 0, 0, {}, {6, 8}},
        {"6 and 1", {{4000, 3000, 6}, {120, 160, 1}}, true, 6, 0, {4000, 3000}, {6, 1}},
        {"empty list", {}, true, 1, -1, {0, 0}, {}},
        {"no picture has a size", {{100, 0, 0, ePicUnusable}, {0, 50, 0, ePicUnusable}}, true, 1, -1, {0, 0}, {1, 1}},
        {"an orientation without a size still counts", {{0, 0, 6, ePicDataOnly}, {160, 120, 0}}, true, 6, 0,
         {160, 120}, {6, 6}},
        {"and disagrees", {{0, 0, 6, ePicDataOnly}, {160, 120, 8}}, false, 0, 0, {}, {6, 8}},
        {"square without orientation", {{100, 100, 0}}, true, 1, 2, {100, 100}, {0}},
        {"largest shown turned", {{100, 200, 6}, {4000, 3000, 1}}, true, 6, 1, {3000, 4000}, {6, 1}},
        {"mirrored before a turn", {{100, 200, 2}, {4000, 3000, 6}}, true, 6, 0, {4000, 3000}, {2, 6}},
        {"mirrored after a turn", {{4000, 3000, 6}, {100, 200, 2}}, false, 0, 0, {}, {6, 2}},
        {"landscape against the rotation", {{4000, 3000, 0}, {300, 200, 0}}, true, 1, 1, {4000, 3000}, {1, 1}},
        {"portrait judged with 8", {{3000, 4000, 8}, {480, 640, 0}}, true, 8, 1, {3000, 4000}, {8, 8}},
        {"a picture without a size gets 1", {{4000, 3000, 6}, {0, 50, 0, ePicUnusable}}, true, 6, 0, {4000, 3000},
         {6, 1}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TExifData data;
        Fill(data, c.pictures);
        std::uint32_t orientation = 77;
        std::int32_t aspect = 77;
        SPictureSize size{77, 77};
        EXPECT_EQ(CheckPictureConsistency(data, &orientation, &aspect, &size), c.result);
        if (c.result) {
            EXPECT_EQ(orientation, c.orientation);
            EXPECT_EQ(aspect, c.aspect);
            EXPECT_EQ(size.Width, c.size.Width);
            EXPECT_EQ(size.Height, c.size.Height);
        } else {
            EXPECT_EQ(orientation, 77u);
            EXPECT_EQ(aspect, 77);
            EXPECT_EQ(size.Width, 77);
        }
        ASSERT_EQ(data.Pictures.size(), c.after.size());
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(data.Pictures[i]->Orientation, c.after[i]) << i;
            EXPECT_EQ(data.Pictures[i]->bImplicitOrientation,
                      c.result && c.pictures[i].orientation == 0 && c.pictures[i].width != c.pictures[i].height ? 1
                                                                                                                 : 0)
                << i;
        }
        // No output asked for: the same answer.
        TExifData again;
        Fill(again, c.pictures);
        EXPECT_EQ(CheckPictureConsistency(again, nullptr, nullptr, nullptr), c.result);
    }
}

TEST(BestPictureTest, Table)
{
    const sPic small{160, 120, 1}, medium{1616, 1080, 1}, large{6000, 4000, 1};
    struct sCase
    {
        const char* name;
        std::vector<sPic> pictures;
        std::int32_t minWidth, minHeight, kind, maxPixels;
        int chosen; // index, -1 none
    };
    const sCase cases[] = {
        {"largest fit", {small, medium, large}, 512, 512, 0, kMaxPixels, 2},
        {"below the maximum", {small, medium, large}, 512, 512, 0, 24000000, 1},
        {"small before big", {small, large}, 512, 512, 0, 24000000, 0},
        {"big when nothing else", {large}, 512, 512, 0, 24000000, 0},
        {"both sides must exceed the minimum", {{1024, 512, 1}, small}, 512, 512, 0, kMaxPixels, 0},
        {"equal pixel counts: the earlier", {{2000, 1000, 1}, {1000, 2000, 1}}, 512, 512, 0, kMaxPixels, 0},
        {"kind 3", {small, medium}, 512, 512, 3, kMaxPixels, -1},
        {"kind 1", {{640, 480, 6}, {1600, 1200, 6, ePicUsable, 1}}, 512, 512, 1, kMaxPixels, 0},
        {"kind 2", {{640, 480, 6}, {1600, 1200, 6, ePicUsable, 1}}, 512, 512, 2, kMaxPixels, 1},
        {"only usable pictures with an orientation",
         {{1600, 1200, 0}, {1600, 1200, 1, ePicDataOnly}, {1600, 1200, 1, ePicUnusable}, small}, 512, 512, 0,
         kMaxPixels, 3},
        {"none", {{1600, 1200, 0}}, 512, 512, 0, kMaxPixels, -1},
        {"pixel counts in 64 bits", {{65536, 65536, 1}, medium}, 512, 512, 0, kMaxPixels, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TExifData data;
        Fill(data, c.pictures);
        const SPicture* chosen = data.GetBestPicture(c.minWidth, c.minHeight, c.kind, c.maxPixels);
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : data.Pictures[static_cast<std::size_t>(c.chosen)]);
    }
}

TEST(PictureRotationTest, Angles)
{
    const std::pair<std::uint16_t, std::int32_t> cases[] = {{0, 0}, {1, 0}, {3, 180}, {6, 270},  {8, 90},
                                                            {2, 0}, {5, 0}, {262, 270}, {264, 90}, {0xFF08, 90}};
    for (const auto& [orientation, angle] : cases) {
        SPicture picture;
        picture.Orientation = orientation;
        EXPECT_EQ(picture.GetRotationAngle(), angle) << orientation;
    }
}

TEST(PictureLoadTest, RawRows)
{
    struct sCase
    {
        std::int32_t width, height;
        int length;
        TPixelFormat format;
        std::int32_t pixelBytes; // 0: an empty bitmap
    };
    const sCase cases[] = {
        {100, 50, 15000, pf24bit, 3}, {100, 50, 20000, pf32bit, 4}, {100, 50, 5000, pf8bit, 1},
        {100, 50, 10000, pf24bit, 0}, // 16 bits per pixel
        {10, 10, 312, pf24bit, 3},    // rows of 31 bytes for 30 pixel bytes: cut, not overrun
        {10, 10, 450, pf24bit, 0},    // 36 bits
        {-10, -10, 300, pf24bit, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.length);
        const QByteArray rows = Pattern(c.length);
        const TGuardedCopy copy(rows.constData(), rows.size());
        SPicture picture;
        picture.Width = c.width;
        picture.Height = c.height;
        picture.RawData = copy.Data;
        picture.DataLen = static_cast<std::uint32_t>(c.length);
        TBitmapEx bitmap;
        EXPECT_EQ(picture.LoadToGraphic(bitmap), 0);
        if (c.pixelBytes == 0) {
            EXPECT_EQ(bitmap.Width(), 0);
            EXPECT_EQ(bitmap.Height(), 0);
            continue;
        }
        ASSERT_EQ(bitmap.Width(), c.width);
        ASSERT_EQ(bitmap.Height(), c.height);
        EXPECT_EQ(bitmap.PixelFormat(), c.format);
        const int sourceRow = c.length / c.height;
        for (const std::int32_t y : {0, 1, c.height - 1}) {
            for (const std::int32_t x : {0, c.width - 1}) {
                const std::uint8_t* pixel = bitmap.ScanLine(y) + x * c.pixelBytes;
                const char* source = rows.constData() + y * sourceRow + x * c.pixelBytes;
                if (c.pixelBytes == 1) {
                    EXPECT_EQ(pixel[0], static_cast<std::uint8_t>(source[0]));
                    continue;
                }
                // Red and blue exchanged; green and alpha kept.
                EXPECT_EQ(pixel[0], static_cast<std::uint8_t>(source[2])) << x << "," << y;
                EXPECT_EQ(pixel[1], static_cast<std::uint8_t>(source[1]));
                EXPECT_EQ(pixel[2], static_cast<std::uint8_t>(source[0]));
                if (c.pixelBytes == 4) {
                    EXPECT_EQ(pixel[3], static_cast<std::uint8_t>(source[3]));
                }
            }
        }
    }
}

TEST(PictureLoadTest, JpegAndNoData)
{
    const QByteArray jpeg = TinyPicture("JPEG", 0x3366CC, 160, 120);
    QByteArray broken = jpeg.left(40) + QByteArray(20, '\x55');
    const auto loaded = [](const QByteArray& bytes, TBitmapEx& bitmap) {
        SPicture picture;
        picture.JpegData = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        picture.DataLen = static_cast<std::uint32_t>(bytes.size());
        return picture.LoadToGraphic(bitmap);
    };
    TBitmapEx bitmap;
    EXPECT_EQ(loaded(jpeg, bitmap), 0);
    EXPECT_EQ(bitmap.Width(), 160);
    EXPECT_EQ(bitmap.Height(), 120);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);

    // Rejected, or no data at all: the bitmap stays as it was.
    EXPECT_EQ(loaded(broken, bitmap), 2);
    EXPECT_EQ(loaded(QByteArray("\xFF\xD8\xFF\xD9", 4), bitmap), 2);
    SPicture none;
    EXPECT_EQ(none.LoadToGraphic(bitmap), 1);
    EXPECT_EQ(none.LoadJpeg(bitmap), 1);
    EXPECT_EQ(bitmap.Width(), 160);
    EXPECT_EQ(bitmap.Height(), 120);
}

// IFD0 with orientation 6, its EXIF directory of 4,000 x 3,000, IFD1 with a
// JPEG thumbnail of the given size.
QByteArray ThreePictureBlock(int thumbWidth, int thumbHeight, bool littleEndian)
{
    TTiffBuilder b(littleEndian);
    b.AddIfd();
    const int exif = b.AddIfd();
    const int ifd1 = b.AddIfd();
    b.AddAscii(0, 271, "Canon");
    b.AddShorts(0, 274, {6});
    b.AddPointer(0, 0x8769, {exif});
    b.AddLongs(exif, 0xA002, {4000});
    b.AddLongs(exif, 0xA003, {3000});
    const QByteArray thumbnail = TinyPicture("JPEG", 0x3366CC, thumbWidth, thumbHeight);
    const int data = b.AddData(thumbnail);
    b.AddShorts(ifd1, 259, {6});
    b.AddShorts(ifd1, 256, {1}); // the frame header's size replaces these
    b.AddShorts(ifd1, 257, {1});
    b.AddDataOffset(ifd1, 513, kTiffLong, 1, data);
    b.AddLongs(ifd1, 514, {static_cast<std::uint32_t>(thumbnail.size())});
    b.Chain({0, ifd1});
    return b.Build();
}

TEST(EmbeddedPicturesTest, ThreePictureBlock)
{
    for (const bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian);
        const QByteArray block = ThreePictureBlock(160, 120, littleEndian);
        const TGuardedCopy copy(block.constData(), block.size());
        TExifData data;
        ASSERT_EQ(data.AnalyseData(copy.Data, block.size(), 42, QStringLiteral("photo.jpg")), 0);
        ASSERT_EQ(data.Pictures.size(), 3u);
        const SPicture& exif = *data.Pictures[0];
        const SPicture& ifd0 = *data.Pictures[1];
        const SPicture& thumbnail = *data.Pictures[2];
        EXPECT_EQ(exif.Status, ePicDataOnly);
        EXPECT_EQ(exif.Orientation, 6); // inherited
        EXPECT_EQ(exif.bImplicitOrientation, 0);
        EXPECT_EQ(ifd0.Status, ePicDataOnly);
        EXPECT_EQ(thumbnail.Status, ePicUsable);
        EXPECT_EQ(thumbnail.Width, 160);
        EXPECT_EQ(thumbnail.Height, 120);
        EXPECT_EQ(thumbnail.bOwnData, 0);
        EXPECT_EQ(thumbnail.JpegData, copy.Data + thumbnail.JpegOffset);
        EXPECT_EQ(thumbnail.DataLen, thumbnail.JpegLength);
        EXPECT_EQ(thumbnail.Orientation, 6);
        EXPECT_EQ(thumbnail.bImplicitOrientation, 1);

        EXPECT_EQ(data.bConsistent, 1);
        EXPECT_EQ(data.Orientation, 6u);
        EXPECT_EQ(data.Aspect, 0);
        EXPECT_EQ(data.Width, 4000);
        EXPECT_EQ(data.Height, 3000);
        EXPECT_EQ(data.Make, QByteArray("Canon"));

        const SPicture* best = data.GetBestPicture(512, 512, 0, kMaxPixels);
        EXPECT_EQ(best, &thumbnail);
        EXPECT_EQ(data.GetBestPicture(512, 512, ePicKindExplicit, kMaxPixels), nullptr);
        EXPECT_EQ(data.GetBestPicture(512, 512, ePicKindImplicit, kMaxPixels), &thumbnail);
        EXPECT_EQ(thumbnail.GetRotationAngle(), 270);
        TBitmapEx bitmap;
        EXPECT_EQ(thumbnail.LoadToGraphic(bitmap), 0);
        EXPECT_EQ(bitmap.Width(), 160);
        EXPECT_EQ(bitmap.Height(), 120);
    }
}

TEST(EmbeddedPicturesTest, UprightThumbnailDisagrees)
{
    const QByteArray block = ThreePictureBlock(120, 160, true);
    TExifData data;
    ASSERT_EQ(data.AnalyseData(reinterpret_cast<const std::uint8_t*>(block.constData()), block.size(), 42,
                               QStringLiteral("photo.jpg")),
              0);
    ASSERT_EQ(data.Pictures.size(), 3u);
    EXPECT_EQ(data.bConsistent, 0);
    // What the directories gave stays.
    EXPECT_EQ(data.Orientation, 6u);
    EXPECT_EQ(data.Aspect, -1);
    EXPECT_EQ(data.Width, 4000);
    EXPECT_EQ(data.Height, 3000);
    EXPECT_EQ(data.Pictures[2]->Orientation, 0);
    EXPECT_EQ(data.Pictures[2]->bImplicitOrientation, 0);
    EXPECT_EQ(data.GetBestPicture(512, 512, 0, kMaxPixels), nullptr);
}

// exiftool writes the EXIF block into a JPEG made by Qt; the block reads back
// as written.
TEST(EmbeddedPicturesTest, ExiftoolBlock)
{
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    const QString thumb = dir.filePath(QStringLiteral("thumb.jpg"));
    for (const auto& [path, bytes] : {std::pair{photo, TinyPicture("JPEG", 0x808040, 320, 240)},
                                      std::pair{thumb, TinyPicture("JPEG", 0x204080, 160, 120)}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    const QString error = RunExiftool(CameraPhotoTags(thumb), photo);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const TGuardedCopy copy(bytes.constData(), bytes.size());
    TJpeg jpeg;
    ASSERT_EQ(jpeg.AnalyseData(copy.Data, bytes.size(), photo, true), 0);
    ASSERT_NE(jpeg.ExifSegment, nullptr);
    const std::uint64_t length = (jpeg.ExifSegment[2] << 8) | jpeg.ExifSegment[3];
    ASSERT_LE(jpeg.ExifSegment + 2 + length, copy.Data + bytes.size());

    TLogCapture log;
    TExifData data;
    ASSERT_EQ(data.AnalyseData(jpeg.ExifSegment + 10, length - 8, 42, photo), 0);
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("MetadataImage")).empty());
    EXPECT_EQ(data.GetTagInteger(274), 6);
    EXPECT_EQ(data.Make, QByteArray("Canon"));
    EXPECT_EQ(data.Model, QByteArray("Canon EOS 5D"));
    EXPECT_EQ(data.GetDeviceName(), QByteArray("Canon:Canon EOS 5D"));
    EXPECT_EQ(data.GetTagText(0x9003), QStringLiteral("2021:06:15 10:20:30"));
    const auto ratio = [&](std::uint16_t tag) {
        bool found = false;
        const SRational r = data.GetTagRational(tag, &found);
        EXPECT_TRUE(found) << tag;
        return r.Denominator == 0 ? 0.0 : double(r.Numerator) / double(r.Denominator);
    };
    EXPECT_DOUBLE_EQ(ratio(0x829A), 1.0 / 125.0);
    EXPECT_DOUBLE_EQ(ratio(0x829D), 2.8);
    EXPECT_EQ(data.GetTagInteger(0x8827), 200);
    EXPECT_NEAR(data.GetTagReal(kTagGpsLatitude), 48.856667, 1e-4);
    EXPECT_NEAR(data.GetTagReal(kTagGpsLongitude), -2.35, 1e-4);
    EXPECT_EQ(data.GetTagInteger(kTagGpsAltitude), -123);

    // The thumbnail, stored upright, takes the file's orientation.
    const SPicture* thumbnail = data.GetBestPicture(512, 512, 0, kMaxPixels);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->Width, 160);
    EXPECT_EQ(thumbnail->Height, 120);
    EXPECT_EQ(data.bConsistent, 1);
    EXPECT_EQ(data.Orientation, 6u);
    EXPECT_EQ(thumbnail->GetRotationAngle(), 270);
    TBitmapEx bitmap;
    EXPECT_EQ(thumbnail->LoadToGraphic(bitmap), 0);
    EXPECT_EQ(bitmap.Width(), 160);
}

} // namespace
