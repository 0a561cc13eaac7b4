// Retrieval of a file's media information: the choice between the own
// readers and the property item, the EXIF copy, and the real property item
// over images, texts and the stream facts of videos and sounds.

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "common/AudioTagBytes.h"
#include "common/DamagedJpegs.h"
#include "common/Exiftool.h"
#include "common/FixedPerceivedTypes.h"
#include "common/JpegSegments.h"
#include "common/LogCapture.h"
#include "common/TestUtil.h"
#include "common/TiffBuilder.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MediaPropertyItem.h"
#include "media/MetadataImage.h"
#include "media/PropertyTableItem.h"
#include "platform/FileNameCodec.h"
#include "platform/SystemPath.h"

namespace {

using namespace testutil;

// 2021-07-14 18:05:09 as a FILETIME count.
constexpr std::uint64_t kJuly14 = 132707595090000000ull;

// A camera's JPEG: model, serial, orientation 6, rating 5 stars; exposure
// 1/250, F 28/10, ISO 400, focal length 50, DateTimeOriginal; GPS 48 51 30 N,
// 2 17 40 E, 35 m; a 40 x 30 frame.
QByteArray CameraJpeg()
{
    TTiffBuilder b(true);
    const int ifd0 = b.AddIfd();
    const int exif = b.AddIfd();
    const int gps = b.AddIfd();
    b.AddAscii(ifd0, 272, "Model X");
    b.AddShorts(ifd0, 274, {6});
    b.AddShorts(ifd0, 18246, {5});
    b.AddAscii(ifd0, 50735, "SN123");
    b.AddPointer(ifd0, 34665, {exif});
    b.AddPointer(ifd0, 34853, {gps});
    b.AddRationals(exif, 33434, {{1, 250}});
    b.AddRationals(exif, 33437, {{28, 10}});
    b.AddShorts(exif, 34855, {400});
    b.AddAscii(exif, 36867, "2021:07:14 18:05:09");
    b.AddRationals(exif, 37386, {{50, 1}});
    b.AddAscii(gps, 1, "N");
    b.AddRationals(gps, 2, {{48, 1}, {51, 1}, {30, 1}});
    b.AddAscii(gps, 3, "E");
    b.AddRationals(gps, 4, {{2, 1}, {17, 1}, {40, 1}});
    b.AddBytes(gps, 5, {0});
    b.AddRationals(gps, 6, {{35, 1}});
    return JpegStream({JpegExifApp1(b.Build()), JpegFrame(0xC0, 8, 30, 40, 3)});
}

// The item every request that reaches the property item gets, and what the
// maker saw.
struct sMakerRecord
{
    std::vector<QString> paths;
    std::vector<const TIdCardsExt*> cards;
    bool none = false; // no item can be made
};
sMakerRecord* gMaker = nullptr;

std::unique_ptr<TPropertyItem> RecordingMaker(const QString& path, const TIdCardsExt* cards)
{
    gMaker->paths.push_back(path);
    gMaker->cards.push_back(cards);
    if (gMaker->none)
        return nullptr;
    return std::make_unique<TTableItem>(std::map<Key, sPropertyValue>{
        {Key::Title, Text(QStringLiteral("from the item"))}, {Key::PhotoOrientation, Number(8)}});
}

class MediaInfoRetrieve : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cards_ = new TIdCardsExt(sDarkExtLists{}, TFixedPerceivedTypes({{QStringLiteral(".txt"), QStringLiteral("text")}}));
        files_ = new QTemporaryDir();
        const QTemporaryDir& dir = *files_;
        WriteFile(dir, QStringLiteral("photo.jpg"), CameraJpeg());
        WriteFile(dir, QStringLiteral("plain.jpg"), JpegStream({JpegJfifApp0(), JpegFrame(0xC0, 8, 30, 40, 3)}));
        WriteFile(dir, QStringLiteral("picture.png"), TinyPicture("PNG", 0x336699, 5, 3));
        WriteFile(dir, QStringLiteral("video.mp4"), QByteArray(64, 'v'));
        WriteFile(dir, QStringLiteral("notes.txt"), QByteArray("some words\n"));
        WriteFile(dir, QStringLiteral("song.mp3"),
                  Id3Tag(3, Id3TextFrame(3, "TIT2", QStringLiteral("Song title"))) + FakeAudio(512));
        // An ID3 version the reader refuses.
        WriteFile(dir, QStringLiteral("refused.mp3"),
                  Id3Tag(1, Id3TextFrame(3, "TIT2", QStringLiteral("Song title"))) + FakeAudio(512));
    }
    static void TearDownTestSuite()
    {
        delete files_;
        delete cards_;
    }
    void SetUp() override
    {
        savedMaker_ = SetPropertyItemMaker(&RecordingMaker);
        gMaker = &maker_;
        SetMetadataAlgo(1);
    }
    void TearDown() override
    {
        SetMetadataAlgo(1);
        gMaker = nullptr;
        SetPropertyItemMaker(savedMaker_);
    }
    static QString Path(const char* name) { return files_->filePath(QString::fromLatin1(name)); }

    sMakerRecord maker_;
    static TIdCardsExt* cards_;
    static QTemporaryDir* files_;

private:
    TPropertyItemMaker savedMaker_ = nullptr;
};

TIdCardsExt* MediaInfoRetrieve::cards_ = nullptr;
QTemporaryDir* MediaInfoRetrieve::files_ = nullptr;

TEST_F(MediaInfoRetrieve, TheSourceByKindSettingAndFlag)
{
    struct sCase
    {
        const char* file;
        std::int32_t algo;
        bool ownReaders;
        std::uint32_t mask;
        bool itemAsked;
        bool logged; // "TExif Metadata extraction failed!!"
        bool noCards = false; // the caller hands no extension cards
    };
    const sCase cases[] = {
        {"photo.jpg", 1, true, 0x63001F08, false, false},
        {"photo.jpg", 0, true, 0x63001F08, true, false},
        {"photo.jpg", 2, true, 0x63001F08, true, false},
        {"photo.jpg", 1, false, 0x63001F08, true, false},
        {"song.mp3", 1, true, 0x80FC000, false, false},
        {"song.mp3", 0, true, 0x80FC000, true, false},
        {"song.mp3", 1, false, 0x80FC000, true, false},
        {"refused.mp3", 1, true, 0x80FC000, true, false},
        {"picture.png", 1, true, 0x708, true, false},
        {"video.mp4", 1, true, 0x10004700, true, false},
        {"notes.txt", 1, true, 0x708, true, false},
        {"plain.jpg", 1, true, 0x708, true, false},
        {"missing.jpg", 1, true, 0x708, true, true},
        // Without cards no file has a kind: the own readers are not asked.
        {"photo.jpg", 1, true, 0x63001F08, true, false, true},
        {"song.mp3", 1, true, 0x80FC000, true, false, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.noCards ? " without cards" : ""));
        maker_.paths.clear();
        maker_.cards.clear();
        SetMetadataAlgo(c.algo);
        TLogCapture log(3);
        TMediaInfo info;
        const TIdCardsExt* cards = c.noCards ? nullptr : cards_;
        info.RetreiveInfo(Path(c.file), c.mask, c.ownReaders, cards);
        ASSERT_EQ(maker_.paths.size(), c.itemAsked ? 1u : 0u);
        if (c.itemAsked) {
            EXPECT_EQ(maker_.cards[0], cards); // the item is made for the same cards
        }
        const std::vector<std::pair<logread::sLogEntry, QString>> entries = log.EntriesOf(QStringLiteral("MediaInfo"));
        ASSERT_EQ(entries.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(entries[0].first.description, QStringLiteral("TExif Metadata extraction failed!!"));
            EXPECT_EQ(entries[0].first.function, QStringLiteral("RetreiveInfo"));
            EXPECT_EQ(entries[0].first.level, QStringLiteral("Verbose"));
            EXPECT_TRUE(entries[0].second.contains(Path(c.file)));
        }
        // What the item gave, when it was asked.
        if (c.itemAsked && (c.mask & miTitle)) {
            EXPECT_EQ(info.Title, QStringLiteral("from the item"));
        }
    }
}

TEST_F(MediaInfoRetrieve, AMaskOfZeroTouchesNothing)
{
    TLogCapture log(3);
    for (const char* file : {"missing.jpg", "photo.jpg", "song.mp3"}) {
        TMediaInfo info(TMediaInfo::InitFromFile, Path(file), 0, true, cards_);
        EXPECT_EQ(info.FoundMask, 0u);
        EXPECT_EQ(info.RotationAngle, 0x7FFF);
        EXPECT_TRUE(info.Title.isEmpty());
    }
    EXPECT_TRUE(maker_.paths.empty());
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("MediaInfo")).empty());
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("MetadataImage")).empty());
}

TEST_F(MediaInfoRetrieve, TheExifCopyOfAPhoto)
{
    TMediaInfo info(TMediaInfo::InitFromFile, Path("photo.jpg"), 0x63001F08 | miPhotoOrientation, true, cards_);
    EXPECT_TRUE(maker_.paths.empty());
    // Every asked bit but the keywords', which the copy does not serve.
    EXPECT_EQ(info.FoundMask, 0x43003F08u);
    EXPECT_EQ(FileTimeToUInt64(info.Date), kJuly14);
    EXPECT_EQ(info.CameraModel, QStringLiteral("Model X"));
    EXPECT_EQ(info.CameraSerial, QStringLiteral("SN123"));
    EXPECT_EQ(info.RotationAngle, 270);
    EXPECT_EQ(info.ExposureNum, 1u);
    EXPECT_EQ(info.ExposureDen, 250u);
    EXPECT_EQ(info.ISO, 400);
    EXPECT_EQ(info.Rating, 5);
    EXPECT_DOUBLE_EQ(info.FNumber, 2.8);
    EXPECT_DOUBLE_EQ(info.FocalLength, 50.0);
    EXPECT_FLOAT_EQ(info.Latitude, 48.858334f);
    EXPECT_FLOAT_EQ(info.Longitude, 2.2944446f);
    EXPECT_EQ(info.Altitude, 35);
    EXPECT_TRUE(info.Keywords.isEmpty());
}

TEST_F(MediaInfoRetrieve, TheViewersRequestWithoutAnItemKeepsTheUnknownAngle)
{
    maker_.none = true;
    TMediaInfo info(TMediaInfo::InitFromFile, Path("photo.jpg"), miPhotoOrientation, false, cards_);
    EXPECT_EQ(maker_.paths.size(), 1u);
    EXPECT_EQ(info.RotationAngle, 0x7FFF);
    EXPECT_EQ(info.FoundMask, 0u);
    // The item's answer when one is made: orientation 8.
    maker_.none = false;
    TMediaInfo viewer(TMediaInfo::InitFromFile, Path("photo.jpg"), miPhotoOrientation, false, cards_);
    EXPECT_EQ(viewer.RotationAngle, 90);
}

TEST_F(MediaInfoRetrieve, PathsTheExtensionStepCannotRefuse)
{
    // A NUL in the name, a dot in a folder only, no name at all: the item is
    // asked and nothing raises.
    const QString odd[] = {Path("photo.jpg") + QChar(0) + QStringLiteral(".mp3"), Path("dir.jpg") + QStringLiteral("/file"),
                           QString()};
    for (const QString& path : odd) {
        TMediaInfo info;
        EXPECT_NO_THROW(info.RetreiveInfo(path, 0x708, true, cards_));
    }
    EXPECT_EQ(maker_.paths.size(), 3u);
}

// ---- The EXIF copy over a record's maps --------------------------------------

TEST(MediaInfoExifCopy, DatesOrientationRationalsRatingAndGps)
{
    struct sCase
    {
        const char* what;
        std::map<std::uint16_t, QString> texts;
        std::map<std::uint16_t, std::int64_t> integers;
        std::map<std::uint16_t, SRational> rationals;
        std::map<std::uint16_t, float> reals;
        std::uint32_t mask;
        std::uint32_t found;
        std::function<void(const TMediaInfo&)> check;
    };
    const auto date = [](std::uint64_t expected) {
        return [expected](const TMediaInfo& info) { EXPECT_EQ(FileTimeToUInt64(info.Date), expected); };
    };
    const sCase cases[] = {
        {"DateTimeOriginal", {{36867, "2021:07:14 18:05:09"}}, {}, {}, {}, 0x8, 0x8, date(kJuly14)},
        {"ModifyDate when the original is absent", {{306, "2021:07:14 18:05:09"}}, {}, {}, {}, 0x8, 0x8, date(kJuly14)},
        {"an all-zero date: ModifyDate not read",
         {{36867, "0000:00:00 00:00:00"}, {306, "2021:07:14 18:05:09"}}, {}, {}, {}, 0x8, 0, date(7)},
        {"10 characters: midnight", {{36867, "2021:07:14"}}, {}, {}, {}, 0x8, 0x8,
         date(kJuly14 - (18 * 3600 + 5 * 60 + 9) * 10'000'000ull)},
        {"12 characters: no date", {{36867, "2021:07:14 1"}}, {}, {}, {}, 0x8, 0, date(7)},
        {"a blank date is absent and the next steps run", {{36867, "    :  :     :  :  "}, {272, "Cam"}}, {}, {}, {},
         0x208, 0x200, [](const TMediaInfo& info) {
             EXPECT_EQ(FileTimeToUInt64(info.Date), 7u);
             EXPECT_EQ(info.CameraModel, QStringLiteral("Cam"));
         }},
        {"a month of 13 is absent", {{36867, "2021:13:14 18:05:09"}}, {}, {}, {}, 0x8, 0, date(7)},
        {"no orientation: 0, bit clear", {}, {}, {}, {}, 0x2000, 0,
         [](const TMediaInfo& info) { EXPECT_EQ(info.RotationAngle, 0); }},
        {"orientation 262", {}, {{274, 262}}, {}, {}, 0x2000, 0x2000,
         [](const TMediaInfo& info) { EXPECT_EQ(info.RotationAngle, 270); }},
        {"rationals", {}, {}, {{33434, {1, 250}}, {33437, {28, 10}}, {37386, {5, 0}}}, {}, 0x3000800, 0x3000800,
         [](const TMediaInfo& info) {
             EXPECT_EQ(info.ExposureNum, 1u);
             EXPECT_EQ(info.ExposureDen, 250u);
             EXPECT_DOUBLE_EQ(info.FNumber, 2.8);
             EXPECT_EQ(info.FocalLength, 0.0);
         }},
        {"no rating: 0, bit clear", {}, {}, {}, {}, 0x40000000, 0, [](const TMediaInfo& info) { EXPECT_EQ(info.Rating, 0); }},
        {"GPS without altitude: no position", {}, {}, {}, {{0x5001, 2.5f}, {0x5002, -10.0f}}, 0x100, 0,
         [](const TMediaInfo& info) {
             EXPECT_EQ(info.Longitude, -32768.0f);
             EXPECT_EQ(info.Latitude, -32768.0f);
             EXPECT_EQ(info.Altitude, -32768);
         }},
        {"GPS with an altitude beyond 16 bits", {}, {{0x5003, 40000}}, {}, {{0x5001, 2.5f}, {0x5002, -10.0f}}, 0x100,
         0x100, [](const TMediaInfo& info) {
             EXPECT_EQ(info.Longitude, 2.5f);
             EXPECT_EQ(info.Latitude, -10.0f);
             EXPECT_EQ(info.Altitude, -32768);
         }},
        {"GPS below sea level", {}, {{0x5003, -12}}, {}, {{0x5001, 2.5f}, {0x5002, -10.0f}}, 0x100, 0x100,
         [](const TMediaInfo& info) { EXPECT_EQ(info.Altitude, -12); }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TExifData data;
        for (const auto& [tag, text] : c.texts)
            data.TagTexts[tag] = text;
        data.TagIntegers.insert(c.integers.begin(), c.integers.end());
        data.TagRationals.insert(c.rationals.begin(), c.rationals.end());
        data.TagReals.insert(c.reals.begin(), c.reals.end());
        TMediaInfo info;
        info.Date = UInt64ToFileTime(7);
        info.Latitude = info.Longitude = 1.0f; // GPS not found: reset whatever was there
        info.Altitude = 1;
        info.ReadExifData(data, c.mask);
        EXPECT_EQ(info.FoundMask, c.found);
        c.check(info);
    }
}

// ---- The real property item ------------------------------------------------

TEST_F(MediaInfoRetrieve, NoItemForAnEmptyOrMissingPath)
{
    EXPECT_EQ(MakeMediaPropertyItem(QString(), cards_), nullptr);
    EXPECT_EQ(MakeMediaPropertyItem(Path("missing.jpg"), cards_), nullptr);
    EXPECT_NE(MakeMediaPropertyItem(Path("notes.txt"), cards_), nullptr);
}

TEST_F(MediaInfoRetrieve, TheItemOfAPhotoAgreesWithTheExifCopy)
{
    const std::unique_ptr<TPropertyItem> item = MakeMediaPropertyItem(Path("photo.jpg"), cards_);
    ASSERT_NE(item, nullptr);
    TMediaInfo shell;
    shell.ReadShellProperties(*item, 0x63001F08 | miPhotoOrientation | miImageSize | miBitDepth);
    TMediaInfo exif(TMediaInfo::InitFromFile, Path("photo.jpg"), 0x63001F08 | miPhotoOrientation, true, cards_);
    EXPECT_EQ(shell.FoundMask, exif.FoundMask | miImageSize | miBitDepth);
    EXPECT_EQ(shell.Width, 40u);
    EXPECT_EQ(shell.Height, 30u);
    EXPECT_EQ(shell.BitDepth, 24u);
    EXPECT_EQ(FileTimeToUInt64(shell.Date), FileTimeToUInt64(exif.Date));
    EXPECT_EQ(shell.CameraModel, exif.CameraModel);
    EXPECT_EQ(shell.CameraSerial, exif.CameraSerial);
    EXPECT_EQ(shell.RotationAngle, exif.RotationAngle);
    EXPECT_EQ(shell.ExposureNum, exif.ExposureNum);
    EXPECT_EQ(shell.ExposureDen, exif.ExposureDen);
    EXPECT_EQ(shell.ISO, exif.ISO);
    EXPECT_EQ(shell.Rating, exif.Rating);
    EXPECT_EQ(shell.FNumber, exif.FNumber);
    EXPECT_EQ(shell.FocalLength, exif.FocalLength);
    EXPECT_FLOAT_EQ(shell.Latitude, exif.Latitude);
    EXPECT_FLOAT_EQ(shell.Longitude, exif.Longitude);
    EXPECT_EQ(shell.Altitude, exif.Altitude);
}

TEST_F(MediaInfoRetrieve, TheItemOfAPictureReadsItsHeaderThroughTheCodec)
{
    // A name that is not UTF-8.
    QByteArray native;
    ASSERT_TRUE(EncodePath(files_->path(), native));
    native += "/pic\xE9\xFF.png";
    const QByteArray png = TinyPicture("PNG", 0x336699, 5, 3);
    const int fd = open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, png.constData(), std::size_t(png.size())), png.size());
    close(fd);
    for (const QString& path : {Path("picture.png"), DecodeFileName(native)}) {
        const std::unique_ptr<TPropertyItem> item = MakeMediaPropertyItem(path, cards_);
        ASSERT_NE(item, nullptr);
        TMediaInfo info;
        info.ReadShellProperties(*item, miImageSize | miBitDepth | miPhotoOrientation | miDateTaken | miKeywords);
        EXPECT_EQ(info.Width, 5u);
        EXPECT_EQ(info.Height, 3u);
        EXPECT_EQ(info.BitDepth, 32u);
        EXPECT_EQ(info.FoundMask, std::uint32_t(miImageSize | miBitDepth));
    }
    unlink(native.constData());
}

// Photos damaged in or around their EXIF block: the own reader refuses them
// and the property item reads what it can of the header, never a depth that
// no picture has (run under AddressSanitizer too).
TEST_F(MediaInfoRetrieve, DamagedExifBlocksOfAPhoto)
{
    SetPropertyItemMaker(&MakeMediaPropertyItem);
    const QByteArray photo = SmallExifJpeg();
    const auto damaged = DamagedExifJpegs(photo);
    ASSERT_EQ(damaged.size(), 4u);
    {
        TMediaInfo whole(TMediaInfo::InitFromFile, WriteFile(*files_, QStringLiteral("whole.jpg"), photo),
                         miImageSize | miBitDepth | miPhotoOrientation, false, cards_);
        EXPECT_EQ(whole.Width, 48u);
        EXPECT_EQ(whole.Height, 32u);
        EXPECT_EQ(whole.BitDepth, 24u);
        EXPECT_EQ(whole.RotationAngle, 270);
    }
    TLogCapture log(3);
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        const QString path = WriteFile(*files_, QString::fromLatin1(name) + QStringLiteral(".jpg"), bytes);
        for (const bool ownReaders : {true, false}) {
            TMediaInfo all;
            all.RetreiveInfo(path, 0xFFFFFFFFu, ownReaders, cards_);
            TMediaInfo info;
            info.RetreiveInfo(path, miImageSize | miBitDepth, ownReaders, cards_);
            if (info.FoundMask & miBitDepth) {
                EXPECT_TRUE(info.BitDepth == 8 || info.BitDepth == 24 || info.BitDepth == 32) << info.BitDepth;
            }
            if (info.FoundMask & miImageSize) {
                EXPECT_EQ(info.Width, 48u);
                EXPECT_EQ(info.Height, 32u);
            }
        }
    }
}

// Pictures whose keywords a photo tool wrote in each of the three places:
// the XMP packet's dc:subject comes first, then the IPTC Keywords, then the
// EXIF XPKeywords; the record keeps the first keyword of the list.
TEST_F(MediaInfoRetrieve, KeywordsOfPicturesAsPhotoToolsWriteThem)
{
    const QStringList xmp{QStringLiteral("-XMP-dc:Subject=alpha"), QStringLiteral("-XMP-dc:Subject= beta ")};
    const QStringList iptc{QStringLiteral("-IPTC:Keywords=caf\u00E9"), QStringLiteral("-IPTC:Keywords=delta")};
    const QStringList xp{QStringLiteral("-XPKeywords=eps; zeta;;")};
    struct sCase
    {
        const char* name;
        const char* format;
        QStringList tags;
        QStringList keywords;
    };
    const sCase cases[] = {
        {"xmp.jpg", "JPEG", xmp, {"alpha", "beta"}},
        // Without a character set the IPTC bytes are Latin: "caf" E9.
        {"iptc.jpg", "JPEG", iptc, {QStringLiteral("caf\u00E9"), "delta"}},
        {"iptc-utf8.jpg", "JPEG",
         {QStringLiteral("-IPTC:CodedCharacterSet=UTF8"), QStringLiteral("-IPTC:Keywords=\u0109apelo")},
         {QStringLiteral("\u0109apelo")}},
        {"xp.jpg", "JPEG", xp, {"eps", "zeta"}},
        {"all.jpg", "JPEG", xmp + iptc + xp, {"alpha", "beta"}},
        {"iptc-xp.jpg", "JPEG", iptc + xp, {QStringLiteral("caf\u00E9"), "delta"}},
        {"none.jpg", "JPEG", {QStringLiteral("-Artist=Ann"), QStringLiteral("-XMP-dc:Title=No words")}, {}},
        {"all.tif", "TIFF", xmp + iptc + xp, {"alpha", "beta"}},
        {"iptc-xp.tif", "TIFF", iptc + xp, {QStringLiteral("caf\u00E9"), "delta"}},
        {"xp.tif", "TIFF", xp, {"eps", "zeta"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteFile(*files_, QLatin1String(c.name), TinyPicture(c.format, 0x336699, 8, 6));
        ASSERT_EQ(testutil::RunExiftool(c.tags, path), QString());
        const std::unique_ptr<TPropertyItem> item = MakeMediaPropertyItem(path, cards_);
        ASSERT_NE(item, nullptr);
        sPropertyValue value;
        EXPECT_EQ(item->GetProperty(ePropertyKey::Keywords, value), !c.keywords.isEmpty());
        EXPECT_EQ(value.List, c.keywords);

        TMediaInfo info;
        info.ReadShellProperties(*item, miKeywords | miImageSize);
        EXPECT_EQ(info.FoundMask, std::uint32_t(c.keywords.isEmpty() ? miImageSize : miImageSize | miKeywords));
        EXPECT_EQ(info.Keywords, c.keywords.isEmpty() ? QString() : c.keywords.first());
        EXPECT_EQ(info.Width, 8u);
    }
}

TEST_F(MediaInfoRetrieve, TheItemOfATextFileAnswersNothing)
{
    const std::unique_ptr<TPropertyItem> item = MakeMediaPropertyItem(Path("notes.txt"), cards_);
    ASSERT_NE(item, nullptr);
    TMediaInfo info;
    info.ReadShellProperties(*item, 0xFFFFFFFFu);
    EXPECT_EQ(info.FoundMask, 0u);
}

// ---- Stream facts, as the decoding layer hands them in ---------------------

int gFactsCalls = 0;
sStreamFacts gFacts;

bool FakeFacts(const QString&, sStreamFacts& facts)
{
    ++gFactsCalls;
    facts = gFacts;
    return true;
}

class MediaInfoStreamFacts : public MediaInfoRetrieve
{
protected:
    void SetUp() override
    {
        MediaInfoRetrieve::SetUp();
        savedReader_ = SetStreamFactsReader(&FakeFacts);
        gFactsCalls = 0;
        gFacts = sStreamFacts();
    }
    void TearDown() override
    {
        SetStreamFactsReader(savedReader_);
        MediaInfoRetrieve::TearDown();
    }

private:
    TStreamFactsReader savedReader_ = nullptr;
};

TEST_F(MediaInfoStreamFacts, AVideosKeys)
{
    gFacts.Video = sStreamFacts::sVideo{1280, 720, 90, 2'000'000, 29'970};
    gFacts.Audio = sStreamFacts::sAudio{2, 48'000, 0};
    gFacts.ContainerBitrate = 2'200'000;
    gFacts.Duration = 12'345'678'901ull;
    gFacts.ContainerMetadata = {{QStringLiteral("title"), QStringLiteral("Trip")},
                                {QStringLiteral("location"), QStringLiteral("-48.8583+002.2945+035.000/")},
                                {QStringLiteral("com.apple.quicktime.model"), QStringLiteral("Phone 12")}};
    const std::unique_ptr<TPropertyItem> item = MakeMediaPropertyItem(Path("video.mp4"), cards_);
    ASSERT_NE(item, nullptr);
    TMediaInfo info;
    info.ReadShellProperties(*item, 0x10004700 | miVideoSize | miFrameRate | miVideoBitrate | miDuration | miChannels |
                                        miSampleRate | miKeywords | miDocumentDate);
    EXPECT_EQ(gFactsCalls, 1);
    EXPECT_EQ(info.Width, 1280u);
    EXPECT_EQ(info.Height, 720u);
    EXPECT_EQ(info.RotationAngle, 90);
    EXPECT_EQ(info.Bitrate, 2'000'000u);
    EXPECT_EQ(info.FrameRate, 29'970);
    EXPECT_EQ(info.Duration, 1'234'567u);
    EXPECT_EQ(info.Channels, 2u);
    EXPECT_EQ(info.SampleRate, 48'000u);
    EXPECT_EQ(info.Title, QStringLiteral("Trip"));
    EXPECT_EQ(info.CameraModel, QStringLiteral("Phone 12"));
    EXPECT_FLOAT_EQ(info.Latitude, -48.8583f);
    EXPECT_FLOAT_EQ(info.Longitude, 2.2945f);
    EXPECT_EQ(info.Altitude, 35);
    // No serial number: the stream facts have none.
    EXPECT_EQ(info.FoundMask, (0x10004700u & ~std::uint32_t(miCameraSerial)) | miVideoSize | miFrameRate | miVideoBitrate |
                                  miDuration | miChannels | miSampleRate);
    // The audio bit rate is the stream's, 0 here: the container's is for files without video.
    TMediaInfo audio;
    audio.ReadShellProperties(*item, miAudioBitrate);
    EXPECT_EQ(audio.FoundMask, 0u);
    EXPECT_EQ(gFactsCalls, 1);
}

TEST_F(MediaInfoStreamFacts, ASongsKeys)
{
    gFacts.Audio = sStreamFacts::sAudio{2, 44'100, 0};
    gFacts.ContainerBitrate = 128'000;
    gFacts.ContainerMetadata = {{QStringLiteral("album"), QStringLiteral("Record")},
                                {QStringLiteral("TRACK"), QStringLiteral("5/12")},
                                {QStringLiteral("date"), QStringLiteral("2021-03-04")},
                                {QStringLiteral("location"), QStringLiteral("+10+020/")}};
    // Ogg keeps its tags in the stream.
    gFacts.AudioMetadata = {{QStringLiteral("artist"), QStringLiteral("Singer")},
                            {QStringLiteral("genre"), QStringLiteral("Jazz")},
                            {QStringLiteral("album"), QStringLiteral("not this one")}};
    const std::unique_ptr<TPropertyItem> item = MakeMediaPropertyItem(Path("song.mp3"), cards_);
    ASSERT_NE(item, nullptr);
    TMediaInfo info;
    info.ReadShellProperties(*item, 0x80FC000 | miAudioBitrate | miGpsPosition | miVideoSize | miImageSize);
    EXPECT_EQ(info.Album, QStringLiteral("Record"));
    EXPECT_EQ(info.Artist, QStringLiteral("Singer"));
    EXPECT_EQ(info.Genre, QStringLiteral("Jazz"));
    EXPECT_EQ(info.Track, 5);
    EXPECT_EQ(info.Year, 2021);
    EXPECT_EQ(info.Bitrate, 128'000u);
    EXPECT_EQ(info.Latitude, -32768.0f); // a position is read for videos only
    EXPECT_EQ(info.FoundMask, std::uint32_t(miAlbum | miArtist | miGenre | miTrack | miYear | miAudioBitrate));
}

TEST_F(MediaInfoStreamFacts, SourcesOpenOnlyForTheirKeys)
{
    // An image's keys never ask for the stream facts, a video's never open
    // the image holder (whose failure on these bytes would be logged).
    TLogCapture log(3);
    const std::unique_ptr<TPropertyItem> image = MakeMediaPropertyItem(Path("picture.png"), cards_);
    const std::unique_ptr<TPropertyItem> video = MakeMediaPropertyItem(Path("video.mp4"), cards_);
    TMediaInfo info;
    info.ReadShellProperties(*image, 0xFFFFFFFFu);
    EXPECT_EQ(gFactsCalls, 0);
    TMediaInfo photoKeys;
    photoKeys.ReadShellProperties(*video, miImageSize | miBitDepth | miExposureTime | miISO | miRating | miKeywords);
    EXPECT_EQ(gFactsCalls, 0);
    EXPECT_EQ(photoKeys.FoundMask, 0u);
    // Without a facts reader every stream key fails.
    SetStreamFactsReader(nullptr);
    const std::unique_ptr<TPropertyItem> bare = MakeMediaPropertyItem(Path("video.mp4"), cards_);
    TMediaInfo none;
    none.ReadShellProperties(*bare, 0xFFFFFFFFu);
    EXPECT_EQ(none.FoundMask, 0u);
    SetStreamFactsReader(&FakeFacts);
}

TEST(MediaInfoIso6709, Positions)
{
    struct sCase
    {
        const char* text;
        bool ok;
        double latitude, longitude;
        std::optional<double> altitude;
    };
    const sCase cases[] = {
        {"+48.8583+002.2945+035.000/", true, 48.8583, 2.2945, 35.0},
        {"-33.8688+151.2093/", true, -33.8688, 151.2093, std::nullopt},
        {"+4851.5-00217.7/", true, 48.858333333, -2.295, std::nullopt},
        {"+485130+0021740-12.5/", true, 48.858333333, 2.294444444, -12.5},
        {"+91.0+000.0/", false, 0, 0, std::nullopt},
        {"48.85+002.29/", false, 0, 0, std::nullopt},
        {"+48.85", false, 0, 0, std::nullopt},
        {"", false, 0, 0, std::nullopt},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.text);
        double latitude = 0, longitude = 0;
        std::optional<double> altitude;
        ASSERT_EQ(ParseIso6709(QString::fromLatin1(c.text), latitude, longitude, altitude), c.ok);
        if (!c.ok)
            continue;
        EXPECT_NEAR(latitude, c.latitude, 1e-6);
        EXPECT_NEAR(longitude, c.longitude, 1e-6);
        EXPECT_EQ(altitude.has_value(), c.altitude.has_value());
        if (altitude && c.altitude) {
            EXPECT_NEAR(*altitude, *c.altitude, 1e-9);
        }
    }
}

} // namespace
