// The TIFF and EXIF directory reader over built blocks: the header, entries
// by type, the UNDEFINED and pointer tags, the GPS directory, the picture and
// record fields, the bounds of the walk and its failures. Each block lies at
// the very end of readable memory, so a read past it crashes the test in any
// build.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "common/AudioTagBytes.h"
#include "common/GuardedBytes.h"
#include "common/LogCapture.h"
#include "common/TiffBuilder.h"
#include "media/MetadataImage.h"

namespace {

using namespace testutil;

const QString kUnit = QStringLiteral("MetadataImage");

constexpr std::uint16_t kExifIfd = 0x8769;
constexpr std::uint16_t kSubIfds = 0x014A;
constexpr std::uint16_t kGpsIfd = 0x8825;

// One run of AnalyseData over a guarded copy of the block, with the block,
// the record and the unit's log entries kept for the checks.
struct sRead
{
    std::unique_ptr<TGuardedCopy> block;
    std::unique_ptr<TExifData> data = std::make_unique<TExifData>();
    int result = -1;
    std::vector<std::pair<logread::sLogEntry, QString>> entries;

    std::vector<QString> Descriptions() const
    {
        std::vector<QString> out;
        for (const auto& [entry, text] : entries)
            out.push_back(entry.description);
        return out;
    }
};

sRead Read(const QByteArray& bytes, std::uint16_t magic = 42)
{
    TLogCapture log;
    sRead r;
    r.block = std::make_unique<TGuardedCopy>(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    r.result = r.data->AnalyseData(r.block->Data, static_cast<std::uint64_t>(bytes.size()), magic,
                                   QStringLiteral("photo.tif"));
    r.entries = log.EntriesOf(kUnit);
    return r;
}

using Fill = std::function<void(TTiffBuilder&)>;

// A block whose directory 0 is made first; fill adds the rest.
QByteArray Tiff(const Fill& fill, bool littleEndian = true, std::uint16_t magic = 42)
{
    TTiffBuilder b(littleEndian);
    b.AddIfd();
    fill(b);
    return b.Build(magic);
}

// A GPS directory that directory 0 points at.
int AddGps(TTiffBuilder& b)
{
    const int gps = b.AddIfd();
    b.AddPointer(0, kGpsIfd, {gps});
    return gps;
}

// n directories, each the sub-directory of the one before (0 the first),
// each with an orientation so that its picture is kept.
void NestSubIfds(TTiffBuilder& b, int n)
{
    b.AddShorts(0, 274, {1});
    for (int level = 1; level < n; ++level) {
        const int sub = b.AddIfd();
        b.AddShorts(sub, 274, {1});
        b.AddPointer(sub - 1, kSubIfds, {sub});
    }
}

void Entries(TTiffBuilder& b, int ifd, int count)
{
    for (int i = 0; i < count; ++i)
        b.AddShorts(ifd, static_cast<std::uint16_t>(0x1000 + i), {static_cast<std::uint16_t>(i)});
}

void ExpectNothingStored(const TExifData& d)
{
    EXPECT_TRUE(d.TagTexts.empty());
    EXPECT_TRUE(d.TagIntegers.empty());
    EXPECT_TRUE(d.TagRationals.empty());
    EXPECT_TRUE(d.TagReals.empty());
    EXPECT_TRUE(d.Pictures.empty());
}

const std::vector<QString> kNone;
const std::vector<QString> kOutOfData{QStringLiteral("Exif Out of data!"), QStringLiteral("Exif Out of data!")};
const std::vector<QString> kDeadLoop{QStringLiteral("Exif Dead loop!"), QStringLiteral("Exif Dead loop!")};
const std::vector<QString> kUndefinedType{QStringLiteral("Undefined EXIF type!"),
                                          QStringLiteral("Undefined EXIF type!")};

struct sCase
{
    const char* name;
    QByteArray block;
    int result;
    std::vector<QString> logged; // descriptions of the unit's entries, in order
    std::function<void(const TExifData&)> check;
    std::uint16_t magic = 42;
};

std::vector<sCase> Cases()
{
    const QByteArray empty = Tiff([](TTiffBuilder&) {});
    QByteArray im = empty;
    im[1] = 'M';
    const QByteArray rationalLast = Tiff([](TTiffBuilder& b) { b.AddRationals(0, 0x829A, {{1, 125}}); });
    // Inline entries only: the link word is the last four bytes.
    const QByteArray noLink = Tiff([](TTiffBuilder& b) { b.AddShorts(0, 274, {6}); }).chopped(4);

    return {
        {"empty directory", empty, 0, kNone,
         [](const TExifData& d) {
             ExpectNothingStored(d);
             EXPECT_EQ(d.bLittleEndian, 1);
             EXPECT_EQ(d.TiffSize, 14u);
             // The pass over no pictures.
             EXPECT_EQ(d.bConsistent, 1);
             EXPECT_EQ(d.Orientation, 1u);
             EXPECT_EQ(d.Aspect, -1);
         }},
        {"another magic", empty, 1, kNone,
         [](const TExifData& d) {
             ExpectNothingStored(d);
             EXPECT_EQ(d.TiffSize, 14u);
             EXPECT_EQ(d.bConsistent, 0);
         },
         43},
        {"IM", im, 1, kNone, ExpectNothingStored},
        {"shorter than the header", empty.left(7), 1, kNone, ExpectNothingStored},
        {"big-endian SHORT inline and a DOUBLE",
         Tiff(
             [](TTiffBuilder& b) {
                 b.AddShorts(0, 274, {6});
                 b.AddDouble(0, 0x829A, 1.0 / 3.0);
                 b.AddFloat(0, 0x829D, 2.8f);
             },
             false),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_EQ(d.bLittleEndian, 0);
             EXPECT_EQ(d.TagIntegers.at(274), 6);
             EXPECT_FLOAT_EQ(d.TagReals.at(0x829A), 1.0f / 3.0f);
             EXPECT_FLOAT_EQ(d.TagReals.at(0x829D), 2.8f);
             ASSERT_EQ(d.Pictures.size(), 1u); // an orientation alone
             EXPECT_EQ(d.Pictures[0]->Status, ePicDataOnly);
             EXPECT_EQ(d.Pictures[0]->Orientation, 6);
         }},
        {"1,000 entries", Tiff([](TTiffBuilder& b) { Entries(b, 0, 1000); }), 0, kNone,
         [](const TExifData& d) {
             EXPECT_EQ(d.TagIntegers.size(), 1000u);
             EXPECT_EQ(d.TagIntegers.at(0x1000 + 999), 999);
         }},
        {"1,001 entries skipped, the chain goes on",
         Tiff([](TTiffBuilder& b) {
             Entries(b, 0, 1001);
             const int ifd1 = b.AddIfd();
             b.AddAscii(ifd1, 271, "Canon");
             b.Chain({0, ifd1});
         }),
         0, {QStringLiteral("Exif")},
         [](const TExifData& d) {
             EXPECT_TRUE(d.TagIntegers.empty());
             EXPECT_EQ(d.Make, QByteArray("Canon"));
         }},
        {"pointer to its own directory",
         Tiff([](TTiffBuilder& b) {
             b.AddAscii(0, 271, "Canon");
             b.AddShorts(0, 274, {6});
             b.AddPointer(0, kExifIfd, {0});
             b.AddAscii(0, 272, "EOS");
         }),
         1, kDeadLoop,
         [](const TExifData& d) {
             EXPECT_EQ(d.Make, QByteArray("Canon"));
             EXPECT_EQ(d.TagIntegers.at(274), 6);
             EXPECT_EQ(d.Orientation, 6u);
             EXPECT_TRUE(d.Model.isEmpty());
             EXPECT_TRUE(d.Pictures.empty()); // discarded with its directory
             EXPECT_EQ(d.bConsistent, 0);     // no pass after a failure
             EXPECT_EQ(d.Aspect, -1);
         }},
        {"type 13", Tiff([](TTiffBuilder& b) {
             b.AddShorts(0, 274, {3});
             b.AddField(0, 0x9999, 13, 1, 0);
         }),
         1, kUndefinedType, [](const TExifData& d) { EXPECT_EQ(d.TagIntegers.at(274), 3); }},
        {"type 0", Tiff([](TTiffBuilder& b) { b.AddField(0, 0x9999, 0, 1, 0); }), 1, kUndefinedType, nullptr},
        {"type 13 in the GPS directory",
         Tiff([](TTiffBuilder& b) {
             const int gps = AddGps(b);
             b.AddField(gps, 0x1F, 13, 1, 0);
             b.AddField(gps, 7, 0, 3, 0xFFFFFFFF);
         }),
         0, kNone, nullptr},
        {"pointer tags of another type or count 0 are passed over",
         Tiff([](TTiffBuilder& b) {
             // Directory 1 follows directory 0 and its four entries.
             constexpr std::uint32_t kAt = 8 + 2 + 12 * 4 + 4;
             const int exif = b.AddIfd();
             b.AddAscii(exif, 271, "Canon");
             b.AddShorts(0, kExifIfd, {kAt});
             b.AddField(0, kGpsIfd, 13, 1, kAt);
             b.AddField(0, kSubIfds, kTiffLong, 0, kAt);
             b.AddField(0, 0xA005, kTiffLong, 1, 1234); // interoperability: an ordinary LONG
         }),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_TRUE(d.Make.isEmpty());
             EXPECT_EQ(d.TagIntegers.count(kExifIfd), 0u);
             EXPECT_EQ(d.TagIntegers.size(), 1u);
             EXPECT_EQ(d.TagIntegers.at(0xA005), 1234);
         }},
        {"UNDEFINED tags, little-endian",
         Tiff([](TTiffBuilder& b) {
             b.Add(0, 0x9000, kTiffUndefined, 4, "0230");
             b.Add(0, 0xA300, kTiffUndefined, 1, "\x03");
             b.Add(0, 0x9101, kTiffUndefined, 4, QByteArray("\x01\x02\x03\x00", 4));
             b.Add(0, 0x9286, kTiffUndefined, 12, QByteArray("ASCII\0\0\0Hi!!", 12));
             b.Add(0, 0x927C, kTiffUndefined, 6, "maker!"); // a maker note stores nothing
         }),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_EQ(d.TagTexts.at(0x9000), QStringLiteral("0230"));
             EXPECT_EQ(d.TagTexts.at(0x9286), QStringLiteral("ASCII"));
             EXPECT_EQ(d.TagIntegers.at(0xA300), 3);
             EXPECT_EQ(d.TagIntegers.at(0x9101), 0x030201);
             EXPECT_EQ(d.TagTexts.size() + d.TagIntegers.size(), 4u);
         }},
        {"UNDEFINED tags, big-endian",
         Tiff([](TTiffBuilder& b) { b.Add(0, 0xA300, kTiffUndefined, 1, "\x03"); }, false), 0, kNone,
         [](const TExifData& d) { EXPECT_EQ(d.TagIntegers.at(0xA300), 50331648); }},
        {"signed types keep the file's unsigned values",
         Tiff([](TTiffBuilder& b) {
             b.AddShorts(0, 0x9204, {0xFFFF}, kTiffSShort);
             b.AddRationals(0, 0x9201, {{0xFFFFFFFF, 2}}, kTiffSRational);
             b.AddBytes(0, 0x9999, {0x80}, kTiffSByte);
             b.AddLongs(0, 0x9998, {0xFFFFFFFE}, kTiffSLong);
         }),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_EQ(d.TagIntegers.at(0x9204), 65535);
             EXPECT_EQ(d.TagRationals.at(0x9201).Numerator, 4294967295LL);
             EXPECT_EQ(d.TagRationals.at(0x9201).Denominator, 2);
             EXPECT_EQ(d.TagIntegers.at(0x9999), 128);
             EXPECT_EQ(d.TagIntegers.at(0x9998), 4294967294LL);
         }},
        {"first value only; texts cut at their first zero byte",
         Tiff([](TTiffBuilder& b) {
             b.AddShorts(0, 258, {8, 8, 8});
             b.AddShorts(0, 256, {40});
             b.AddShorts(0, 257, {30});
             b.Add(0, 0x010E, kTiffAscii, 20, QByteArray("Hello\0world 12345678", 20));
             b.Add(0, 0x013B, kTiffAscii, 8, "Caf\xE9 \x80 1"); // no zero: the count; Windows-1252
         }),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_EQ(d.TagIntegers.at(258), 8);
             EXPECT_EQ(d.BitsPerSample, 8u);
             ASSERT_EQ(d.Pictures.size(), 1u);
             EXPECT_EQ(d.Pictures[0]->BitsPerSample, 8);
             EXPECT_EQ(d.TagTexts.at(0x010E), QStringLiteral("Hello"));
             EXPECT_EQ(d.TagTexts.at(0x013B), QStringLiteral("Caf\u00E9 \u20AC 1"));
         }},
        {"GPS north, west, below sea level",
         Tiff([](TTiffBuilder& b) {
             const int gps = AddGps(b);
             b.Add(gps, 1, kTiffAscii, 2, QByteArray("N\0", 2));
             b.AddRationals(gps, 2, {{48, 1}, {51, 1}, {2400, 100}});
             b.Add(gps, 3, kTiffAscii, 2, QByteArray("W\0", 2));
             b.AddRationals(gps, 4, {{2, 1}, {21, 1}, {0, 1}});
             b.AddBytes(gps, 5, {1});
             b.AddRationals(gps, 6, {{1234, 10}});
             b.AddShorts(gps, 274, {6}); // GPS entries act by tag only
         }),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_NEAR(d.TagReals.at(kTagGpsLatitude), 48.856667, 1e-5);
             EXPECT_NEAR(d.TagReals.at(kTagGpsLongitude), -2.35, 1e-5);
             EXPECT_EQ(d.TagIntegers.at(kTagGpsAltitude), -123);
             EXPECT_EQ(d.Altitude, 123);
             EXPECT_EQ(d.AltitudeRef, 1u);
             EXPECT_EQ(d.LatitudeRef, 'N');
             EXPECT_EQ(d.LongitudeRef, 'W');
             EXPECT_FLOAT_EQ(d.LatitudeDeg, 48.0f);
             EXPECT_FLOAT_EQ(d.LatitudeMin, 51.0f);
             EXPECT_FLOAT_EQ(d.LatitudeSec, 24.0f);
             EXPECT_EQ(d.bLatitude + d.bLongitude + d.bAltitude, 3);
             EXPECT_EQ(d.TagReals.size(), 2u);
             EXPECT_EQ(d.TagIntegers.size(), 1u);
             EXPECT_TRUE(d.TagRationals.empty());
             EXPECT_TRUE(d.TagTexts.empty());
             EXPECT_EQ(d.Orientation, 1u); // from the pass: no picture
         }},
        {"GPS south, east, above sea level, big-endian",
         Tiff(
             [](TTiffBuilder& b) {
                 const int gps = AddGps(b);
                 b.Add(gps, 1, kTiffAscii, 2, QByteArray("S\0", 2));
                 b.AddRationals(gps, 2, {{48, 1}, {51, 0}, {2400, 100}}); // minutes count 0
                 b.Add(gps, 3, kTiffAscii, 2, QByteArray("E\0", 2));
                 b.AddRationals(gps, 4, {{2, 1}, {21, 1}, {0, 1}});
                 b.AddBytes(gps, 5, {0});
                 b.AddRationals(gps, 6, {{1234, 10}});
             },
             false),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_NEAR(d.TagReals.at(kTagGpsLatitude), -(48.0 + 24.0 / 3600.0), 1e-5);
             EXPECT_FLOAT_EQ(d.LatitudeMin, 0.0f);
             EXPECT_NEAR(d.TagReals.at(kTagGpsLongitude), 2.35, 1e-5);
             EXPECT_EQ(d.TagIntegers.at(kTagGpsAltitude), 123);
         }},
        {"GPS values before their references stay positive; altitude over 0",
         Tiff([](TTiffBuilder& b) {
             const int gps = AddGps(b);
             b.AddRationals(gps, 2, {{10, 1}, {0, 1}, {0, 1}});
             b.Add(gps, 1, kTiffAscii, 2, QByteArray("S\0", 2));
             b.AddBytes(gps, 5, {1});
             b.AddRationals(gps, 6, {{1234, 0}});
         }),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_FLOAT_EQ(d.TagReals.at(kTagGpsLatitude), 10.0f);
             EXPECT_EQ(d.TagIntegers.at(kTagGpsAltitude), 0);
             EXPECT_EQ(d.bAltitude, 1);
         }},
        {"a value ending at the block's end", rationalLast, 0, kNone,
         [](const TExifData& d) {
             EXPECT_EQ(d.TagRationals.at(0x829A).Numerator, 1);
             EXPECT_EQ(d.TagRationals.at(0x829A).Denominator, 125);
         }},
        {"a value ending one byte later", rationalLast.chopped(1), 1, kOutOfData, ExpectNothingStored},
        {"a GPS coordinate past the end",
         Tiff([](TTiffBuilder& b) {
             const int gps = AddGps(b);
             b.AddField(gps, 2, kTiffRational, 3, b.IfdOffset(gps) + 4);
         }),
         1, {QStringLiteral("Exif Out of data!"), QStringLiteral("Exif Out of data!"), QStringLiteral("Exif Out of data!")},
         nullptr},
        {"an entry count past the end", Tiff([](TTiffBuilder& b) { b.AddPointer(0, kExifIfd, {0}); }, true).left(9), 1,
         {QStringLiteral("Exif Out of data!")}, nullptr},
        {"the link word past the end", noLink, 0, kNone,
         [](const TExifData& d) { EXPECT_EQ(d.TagIntegers.at(274), 6); }},
        {"a chain back to IFD0",
         Tiff([](TTiffBuilder& b) {
             b.AddShorts(0, 274, {1});
             const int ifd1 = b.AddIfd();
             b.AddShorts(ifd1, 274, {1});
             b.Chain({0, ifd1});
             b.Link(ifd1, 0);
         }),
         0, kNone, [](const TExifData& d) { EXPECT_EQ(d.Pictures.size(), 2u); }},
        {"two sub-directories pointing at each other",
         Tiff([](TTiffBuilder& b) {
             NestSubIfds(b, 3);
             b.AddPointer(2, kSubIfds, {1});
         }),
         0, kNone, [](const TExifData& d) { EXPECT_EQ(d.Pictures.size(), 3u); }},
        {"an EXIF directory pointing back at IFD0",
         Tiff([](TTiffBuilder& b) {
             const int exif = b.AddIfd();
             b.AddPointer(0, kExifIfd, {exif});
             b.AddPointer(exif, kExifIfd, {0});
             b.AddAscii(exif, 271, "Canon");
         }),
         0, kNone, [](const TExifData& d) { EXPECT_EQ(d.Make, QByteArray("Canon")); }},
        {"nesting stops at 8 levels", Tiff([](TTiffBuilder& b) { NestSubIfds(b, 20); }), 0, kNone,
         [](const TExifData& d) { EXPECT_EQ(d.Pictures.size(), 8u); }},
        {"64 directories in one run",
         Tiff([](TTiffBuilder& b) {
             std::vector<int> chain{0};
             for (int i = 1; i < 100; ++i)
                 chain.push_back(b.AddIfd());
             for (const int ifd : chain)
                 b.AddShorts(ifd, 274, {1});
             b.Chain(chain);
         }),
         0, kNone, [](const TExifData& d) { EXPECT_EQ(d.Pictures.size(), 64u); }},
        {"SubIFDs with three offsets",
         Tiff([](TTiffBuilder& b) {
             std::vector<int> subs;
             for (const std::uint16_t bits : {8, 16, 12}) {
                 const int sub = b.AddIfd();
                 b.AddShorts(sub, 256, {200});
                 b.AddShorts(sub, 257, {100});
                 b.AddShorts(sub, 258, {bits});
                 subs.push_back(sub);
             }
             b.AddShorts(0, 274, {1});
             b.AddPointer(0, kSubIfds, subs);
             b.Chain({0});
         }),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_EQ(d.BitsPerSample, 8u); // only the first is the main image
             ASSERT_EQ(d.Pictures.size(), 4u);
             EXPECT_EQ(d.Pictures[0]->BitsPerSample, 8);
             EXPECT_EQ(d.Pictures[1]->BitsPerSample, 16);
             EXPECT_EQ(d.Pictures[2]->BitsPerSample, 12);
             EXPECT_EQ(d.Pictures[3]->Width, 0); // IFD0's picture comes last
             EXPECT_EQ(d.Pictures[0]->Orientation, 1); // inherited from IFD0
         }},
        {"a sub-directory of more than 1,000 entries is skipped",
         Tiff([](TTiffBuilder& b) {
             const int big = b.AddIfd();
             Entries(b, big, 1200);
             b.AddPointer(0, kSubIfds, {big});
             b.AddAscii(0, 271, "Canon");
             b.Chain({0});
         }),
         0, {QStringLiteral("Exif")},
         [](const TExifData& d) {
             EXPECT_EQ(d.Make, QByteArray("Canon"));
             EXPECT_TRUE(d.TagIntegers.empty());
         }},
        {"main-image flag: IFD1 is secondary until NewSubfileType 0",
         Tiff([](TTiffBuilder& b) {
             b.AddShorts(0, 256, {4000});
             b.AddShorts(0, 257, {3000});
             b.AddShorts(0, 274, {6});
             const int ifd1 = b.AddIfd();
             b.AddLongs(ifd1, 256, {640});
             b.AddLongs(ifd1, 257, {480});
             b.AddShorts(ifd1, 274, {8}); // disagrees: the pass leaves the record alone
             b.AddAscii(ifd1, 271, "Second");
             b.AddAscii(0, 271, "First");
             b.Chain({0, ifd1});
         }),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_EQ(d.bConsistent, 0);
             EXPECT_EQ(d.Width, 4000);
             EXPECT_EQ(d.Height, 3000);
             EXPECT_EQ(d.Orientation, 6u);
             EXPECT_EQ(d.Make, QByteArray("Second"));
             EXPECT_EQ(d.TagTexts.at(271), QStringLiteral("Second"));
             EXPECT_EQ(d.TagIntegers.at(256), 640); // the last one met
         }},
        {"main-image flag: NewSubfileType 0 in IFD1",
         Tiff([](TTiffBuilder& b) {
             b.AddShorts(0, 256, {4000});
             b.AddShorts(0, 257, {3000});
             b.AddShorts(0, 274, {6});
             const int ifd1 = b.AddIfd();
             b.AddLongs(ifd1, 254, {0});
             b.AddLongs(ifd1, 256, {640});
             b.AddLongs(ifd1, 257, {480});
             b.AddShorts(ifd1, 274, {8});
             b.AddLongs(ifd1, 254, {1});
             b.AddShorts(ifd1, 277, {3});
             b.Chain({0, ifd1});
         }),
         0, kNone,
         [](const TExifData& d) {
             EXPECT_EQ(d.Width, 640);
             EXPECT_EQ(d.Height, 480);
             EXPECT_EQ(d.Orientation, 8u);
             EXPECT_EQ(d.SamplesPerPixel, 0u); // after NewSubfileType 1
         }},
        {"picture fields take BYTE, SHORT and LONG only; Make any text",
         Tiff([](TTiffBuilder& b) {
             b.AddShorts(0, 257, {50});
             b.AddRationals(0, 256, {{640, 1}});
             b.AddAscii(0, 274, "6");
             b.AddBytes(0, 277, {3});
             b.AddShorts(0, 513, {100, 200}); // JPEGInterchangeFormat with count 2
             b.AddLongs(0, 514, {300});
             b.AddShorts(0, 259, {6});
             b.AddAscii(0, 272, "Model");
             b.AddShorts(0, 272, {5}); // a Model that is no text
         }),
         0, kNone,
         [](const TExifData& d) {
             ASSERT_EQ(d.Pictures.size(), 1u);
             const SPicture& p = *d.Pictures[0];
             EXPECT_EQ(p.Width, 0);
             EXPECT_EQ(p.Height, 50);
             EXPECT_EQ(p.bImplicitOrientation, 1); // none from the file
             EXPECT_EQ(d.TagTexts.at(274), QStringLiteral("6"));
             EXPECT_EQ(p.SamplesPerPixel, 3);
             EXPECT_EQ(p.JpegOffset, 0u);
             EXPECT_EQ(p.JpegLength, 300u);
             EXPECT_EQ(p.Status, ePicUnusable); // old-style JPEG without data
             EXPECT_EQ(d.Width, 0);
             EXPECT_TRUE(d.Model.isEmpty());
             EXPECT_EQ(d.TagTexts.at(272), QStringLiteral("Model"));
             EXPECT_EQ(d.TagIntegers.at(272), 5);
         }},
    };
}

TEST(TiffReaderTest, BuiltBlocks)
{
    for (const sCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const sRead r = Read(c.block, c.magic);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.Descriptions(), c.logged);
        EXPECT_EQ(r.data->FileName, QStringLiteral("photo.tif"));
        if (c.check)
            c.check(*r.data);
    }
}

TEST(TiffReaderTest, LogEntries)
{
    {
        const sRead r = Read(Tiff([](TTiffBuilder& b) { Entries(b, 0, 1001); }));
        ASSERT_EQ(r.entries.size(), 1u);
        const auto& [entry, text] = r.entries.front();
        EXPECT_EQ(entry.level, QStringLiteral("Warning"));
        EXPECT_EQ(entry.function, QStringLiteral("ReadIFD"));
        EXPECT_EQ(entry.description, QStringLiteral("Exif"));
        EXPECT_TRUE(text.contains(QStringLiteral("EXIF TAG 0x0000 \"<TAG NOT FOUND>\" SKIPPED: Too much entries. "
                                                 "#=1001 entries! Filename=photo.tif\r\n")))
            << qPrintable(text);
    }
    {
        TTiffBuilder b;
        b.AddIfd();
        const int exif = b.AddIfd();
        Entries(b, exif, 1001);
        b.AddPointer(0, kExifIfd, {exif});
        b.Chain({0});
        const sRead r = Read(b.Build());
        ASSERT_EQ(r.entries.size(), 1u);
        EXPECT_TRUE(r.entries[0].second.contains(QStringLiteral("EXIF TAG 0x8769 \"ExifOffset\" SKIPPED")));
    }
    {
        // The dead loop: once by the directory it leaves, once by AnalyseData.
        const sRead r = Read(Tiff([](TTiffBuilder& b) { b.AddPointer(0, kExifIfd, {0}); }));
        ASSERT_EQ(r.entries.size(), 2u);
        for (const auto& [entry, text] : r.entries) {
            EXPECT_EQ(entry.level, QStringLiteral("Warning"));
            EXPECT_EQ(entry.function, QStringLiteral("ReadIFD"));
            EXPECT_TRUE(text.contains(QStringLiteral("Filename=photo.tif"))) << qPrintable(text);
        }
    }
}

// Two runs on one record add to it; the pass looks at the pictures of both.
TEST(TiffReaderTest, SecondRunAddsToTheRecord)
{
    const QByteArray first = Tiff([](TTiffBuilder& b) {
        b.AddAscii(0, 271, "Canon");
        b.AddShorts(0, 256, {4000});
        b.AddShorts(0, 257, {3000});
    });
    const QByteArray second = Tiff(
        [](TTiffBuilder& b) {
            b.AddShorts(0, 256, {3000});
            b.AddShorts(0, 257, {4000});
        },
        false);
    TExifData data;
    EXPECT_EQ(data.AnalyseData(reinterpret_cast<const std::uint8_t*>(first.constData()),
                               static_cast<std::uint64_t>(first.size()), 42, QStringLiteral("a")),
              0);
    EXPECT_EQ(data.bConsistent, 1);
    EXPECT_EQ(data.Aspect, 1);
    EXPECT_EQ(data.AnalyseData(reinterpret_cast<const std::uint8_t*>(second.constData()),
                               static_cast<std::uint64_t>(second.size()), 42, QStringLiteral("b")),
              0);
    EXPECT_EQ(data.FileName, QStringLiteral("b"));
    EXPECT_EQ(data.bLittleEndian, 0);
    EXPECT_EQ(data.Make, QByteArray("Canon"));
    EXPECT_EQ(data.Pictures.size(), 2u);
    // The first picture got orientation 1 in the first pass; 3000 x 4000 is portrait.
    EXPECT_EQ(data.bConsistent, 0);
}

// Every cut of a block with all kinds of entries: never a read past the cut,
// and 0 only once the whole walk fits.
TEST(TiffReaderTest, EveryCut)
{
    const TTiffBuilder b = SampleCameraBlock(false, TinyPicture("JPEG", 0x3366CC, 16, 12));
    const QByteArray block = b.Build();
    for (qsizetype size = 0; size <= block.size(); ++size) {
        SCOPED_TRACE(size);
        const TGuardedCopy copy(block.constData(), static_cast<std::size_t>(size));
        TExifData data;
        const int result = data.AnalyseData(copy.Data, static_cast<std::uint64_t>(size), 42, QString());
        if (size == block.size()) {
            EXPECT_EQ(result, 0);
            // The EXIF and GPS directories' pictures inherit IFD0's orientation.
            ASSERT_EQ(data.Pictures.size(), 5u);
            EXPECT_EQ(data.Pictures[1]->Orientation, 6);
            EXPECT_EQ(data.Pictures[3]->Status, ePicUsable);
            EXPECT_EQ(data.Pictures[3]->JpegData, copy.Data + b.DataOffset(0));
            EXPECT_EQ(data.Pictures[4]->Status, ePicUsable);
            EXPECT_EQ(data.Pictures[4]->RawData, copy.Data + b.DataOffset(1));
            EXPECT_EQ(data.bConsistent, 1);
        } else if (result == 0) {
            // The values at offsets follow the directories: a walk that ends
            // well has read them all; only the pictures' data may be cut.
            EXPECT_EQ(data.Make, QByteArray("Canon"));
            EXPECT_EQ(data.TagIntegers.at(kTagGpsAltitude), -123);
            EXPECT_EQ(data.TagIntegers.at(258), 8);
        }
    }
}

} // namespace
