// The properties of the one selected file: the rows that reach the page from
// its media-information record, its cache row, its pool and its card.

#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/Exiftool.h"
#include "common/FfmpegMedia.h"
#include "common/FixedPerceivedTypes.h"

#include "lib/LibGenDateTexts.h"
#include "lib/LibGenEnclosed.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "platform/FormatSettings.h"
#include "platform/WinTime.h"
#include "results/ScanGrid2.h"
#include "results/ScanGridFixture.h"

namespace scantest {
namespace {

class ScanGridPropertiesTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        ScanGridFixture::SetUp();
        UseTexts();
        savedFormat = GetFormatSettings();
        TFormatSettings comma;
        comma.DecimalSeparator = QStringLiteral(",");
        SetFormatSettings(comma);
    }
    void TearDown() override
    {
        SetFormatSettings(savedFormat);
        ScanGridFixture::TearDown();
    }

    // An item of the pool whose card is of the media kind, with its record
    // already read (the metadata thread's part).
    TScanItem* WithRecord(int pool, MediaKind card, TMediaInfo** info)
    {
        TScanItem* item = Item(pool, 1000);
        cards.push_back(std::make_unique<ExtIdCard>());
        cards.back()->FT = card;
        item->SetCard(cards.back().get());
        if (item->display == nullptr)
            item->display = std::make_unique<sItemDisplay>();
        auto record = std::make_unique<TCellMediaInfo>();
        *info = &record->Info;
        CacheOf(item).mediaInfo.reset(std::move(record));
        return item;
    }

    // The rows the page was last given, as "label=value".
    QStringList Rows() const
    {
        QStringList rows;
        const auto& shown = const_cast<ScanGridPropertiesTest*>(this)->Page()->exifShows;
        if (shown.empty())
            return {QStringLiteral("<none>")};
        for (qsizetype i = 0; i < shown.back().labels.size(); ++i)
            rows.append(shown.back().labels[i] + QLatin1Char('=') + shown.back().values.value(i));
        return rows;
    }

    TFormatSettings savedFormat;
    std::vector<std::unique_ptr<ExtIdCard>> cards;
};

// The rows of files of each pool and card kind, from the record's found
// fields or from the cache row, in the fixed order.
TEST_F(ScanGridPropertiesTest, RowsFollowPoolCardMaskAndCacheFields)
{
    SYSTEMTIME taken;
    taken.wYear = 2021;
    taken.wMonth = 6;
    taken.wDay = 15;
    taken.wHour = 23;
    taken.wMinute = 40;
    taken.wSecond = 5;
    FILETIME takenTime;
    ASSERT_TRUE(SystemTimeToFileTime(taken, takenTime));
    const QString takenText = SystemTimeToStr(taken, main.options.DateFormat);

    struct sCase
    {
        const char* name;
        int pool;
        MediaKind card;
        void (*fill)(TMediaInfo& info, sItemFacts& facts);
        QStringList rows;
    };
    // A video's facts, both as its record and as its cache row.
    const auto video = [](TMediaInfo& info, sItemFacts& facts) {
        info.Width = 1920;
        info.Height = 1080;
        info.Duration = 83'000;
        info.Bitrate = 4'000'000;
        info.FrameRate = 29'970;
        info.Channels = 2;
        facts.codec = 27;
        facts.bitrate = 2'500'000;
        facts.rate = 25'000;
        facts.depth = 6;
    };
    const sCase cases[] = {
        {"identical-files video: the record's facts", 0, MediaKind::Video, video,
         {"Dimensions=1920x1080", "Duration=01:23", "Bitrate=4000 kbps", "Frame rate=29,9700 fps", "Channels=2"}},
        {"video pool: the cache row's facts", 2, MediaKind::Video, video,
         {"Codec=H264", "Bitrate=2500 kbps", "Frame rate=25,0000 fps", "Channels=6"}},
        {"audio pool with a stored rate of 0", 3, MediaKind::Audio,
         [](TMediaInfo& info, sItemFacts& facts) {
             info.SampleRate = 44'100;
             facts.rate = 0;
             facts.depth = 2;
         },
         {"Sample rate=0 Hz", "Channels=2"}},
        {"identical-files audio over an hour, with tags", 0, MediaKind::Audio,
         [](TMediaInfo& info, sItemFacts&) {
             info.FoundMask = miTitle | miTrack | miArtist | miAlbum | miGenre | miComment | miYear;
             info.Title = QStringLiteral("Song");
             info.Track = 3;
             info.Artist = QStringLiteral("Band");
             info.Album = QStringLiteral("Disc");
             info.Genre = QStringLiteral("Rock");
             info.Comment = QStringLiteral("Live");
             info.Year = 1999;
             info.Duration = 3'725'000;
             info.Bitrate = 192'000;
             info.SampleRate = 44'100;
             info.Channels = 2;
         },
         {"Duration=1:02:05", "Title=Song", "Track=3", "Artist=Band", "Album=Disc", "Genre=Rock", "Comment=Live",
          "Year=1999", "Bitrate=192 kbps", "Sample rate=44100 Hz", "Channels=2"}},
        {"image pool: camera, exposure, orientation, depth", 1, MediaKind::Image,
         [](TMediaInfo& info, sItemFacts& facts) {
             info.FoundMask = miRating | miKeywords | miCameraModel | miExposureTime | miISO | miFNumber
                              | miFocalLength;
             info.Rating = 3;
             info.Keywords = QStringLiteral("sea");
             info.CameraModel = QStringLiteral("Cam");
             info.CameraSerial = QStringLiteral("42");
             info.ExposureNum = 1;
             info.ExposureDen = 250;
             info.ISO = 200;
             info.FNumber = 2.8;
             info.FocalLength = 35.0;
             info.Width = 640;
             info.Height = 480;
             facts.orientation = 6;
             facts.depth = 24;
         },
         {"Rating=" + RatingToStars(3), "Keywords=sea", "Model=Cam SN:42", "Orientation=-90°",
          "Exposure time=1/250 s", "ISO=200", "F Number=F/2,80", "Focal length=35,00 mm", "Color depth=24"}},
        {"a rating beyond 5, a model without serial, empty keywords, zero values", 1, MediaKind::Image,
         [](TMediaInfo& info, sItemFacts&) {
             info.FoundMask = miRating | miKeywords | miCameraModel | miExposureTime | miISO | miFNumber | miTrack;
             info.Rating = 7;
             info.CameraModel = QStringLiteral("Cam");
             info.ExposureNum = 1;
         },
         {"Rating=", "Model=Cam"}},
        {"found values without their bits", 0, MediaKind::Image,
         [](TMediaInfo& info, sItemFacts&) {
             info.CameraModel = QStringLiteral("Cam");
             info.ISO = 100;
             info.Rating = 2;
         },
         {}},
    };
    for (const sCase& c : cases) {
        TMediaInfo* info = nullptr;
        TScanItem* item = WithRecord(c.pool, c.card, &info);
        c.fill(*info, item->EditFacts());
        Page()->exifShows.clear();
        grid->ShowItemProperties(item);
        ASSERT_EQ(Page()->exifShows.size(), 1u) << c.name;
        EXPECT_EQ(Rows(), c.rows) << c.name;
        EXPECT_TRUE(Page()->exifShows.back().latitude.isNull()) << c.name;
    }

    // The date as the camera wrote it, in the window's date format.
    TMediaInfo* info = nullptr;
    TScanItem* dated = WithRecord(0, MediaKind::Image, &info);
    info->Date = takenTime;
    grid->ShowItemProperties(dated);
    EXPECT_EQ(Rows(), QStringList{"Date=" + takenText});
}

// The position goes with the rows as texts in the user's decimal separator,
// the altitude as a number; none at (0, 0) or without its bit.
TEST_F(ScanGridPropertiesTest, ThePositionIsHandedOnAsTexts)
{
    struct sCase
    {
        std::uint32_t mask;
        float latitude;
        float longitude;
        const char* shownLatitude;
        const char* shownLongitude;
    };
    const sCase cases[] = {
        {miGpsPosition, 48.8566f, 2.3522f, "48,8566", "2,3522"},
        {miGpsPosition, -33.5f, 0.0f, "-33,5", "0"},
        {miGpsPosition, 0.0f, 0.0f, nullptr, nullptr},
        {0, 48.8566f, 2.3522f, nullptr, nullptr},
    };
    for (const sCase& c : cases) {
        TMediaInfo* info = nullptr;
        TScanItem* item = WithRecord(1, MediaKind::Image, &info);
        info->FoundMask = c.mask;
        info->Latitude = c.latitude;
        info->Longitude = c.longitude;
        info->Altitude = 35;
        Page()->exifShows.clear();
        grid->ShowItemProperties(item);
        ASSERT_EQ(Page()->exifShows.size(), 1u);
        const auto& shown = Page()->exifShows.back();
        // A file whose only property is its position has no labels: the
        // page shows no panel for it.
        EXPECT_TRUE(shown.labels.isEmpty());
        if (c.shownLatitude == nullptr) {
            EXPECT_TRUE(shown.latitude.isNull());
            EXPECT_TRUE(shown.longitude.isNull());
            continue;
        }
        EXPECT_EQ(shown.latitude, QLatin1String(c.shownLatitude));
        EXPECT_EQ(shown.longitude, QLatin1String(c.shownLongitude));
        EXPECT_EQ(shown.altitude, QStringLiteral("35"));
    }
}

// Which file: nothing while the option is off; the only selected file, else
// the panel hides; a deleted or moved file hides it.
TEST_F(ScanGridPropertiesTest, OnlyTheOneSelectedPresentFileShows)
{
    TMediaInfo* info = nullptr;
    TScanItem* a = WithRecord(0, MediaKind::Image, &info);
    info->FoundMask = miCameraModel;
    info->CameraModel = QStringLiteral("A");
    TScanItem* b = WithRecord(0, MediaKind::Image, &info);
    info->FoundMask = miCameraModel;
    info->CameraModel = QStringLiteral("B");

    grid->Results().ClearSelection();
    grid->Results().SelectItem(a);
    grid->ShowItemProperties();
    EXPECT_EQ(Rows(), QStringList{"Model=A"});

    int hides = Page()->exifHides;
    grid->Results().SelectItem(b);
    Page()->exifShows.clear();
    grid->ShowItemProperties();
    EXPECT_EQ(Page()->exifHides, hides + 1);
    EXPECT_TRUE(Page()->exifShows.empty());

    // The option off: the panel keeps what it shows.
    main.Set(&sResultsOptions::ShowExif, false);
    grid->ShowItemProperties(b);
    grid->ShowItemProperties();
    EXPECT_EQ(Page()->exifHides, hides + 1);
    EXPECT_TRUE(Page()->exifShows.empty());
    main.Set(&sResultsOptions::ShowExif, true);

    for (std::uint8_t state : {3, 4}) {
        StateOf(b).fileState = state;
        hides = Page()->exifHides;
        grid->ShowItemProperties(b);
        EXPECT_EQ(Page()->exifHides, hides + 1) << int(state);
        EXPECT_TRUE(Page()->exifShows.empty());
    }
    StateOf(b).fileState = 1;
    grid->ShowItemProperties(b);
    EXPECT_EQ(Rows(), QStringList{"Model=B"});
}

// The real metadata thread reads files that exiftool and ffmpeg wrote; its
// message brings each file back and its rows reach the page.
TEST_F(ScanGridPropertiesTest, TheMetadataThreadReadsTheFileAndTheRowsFollow)
{
    ASSERT_TRUE(testutil::LoadSystemFfmpeg());
    TIdCardsExt idCards{sDarkExtLists(), testutil::TFixedPerceivedTypes()};
    TIdCardsExt* savedCards = IdCardsExt;
    IdCardsExt = &idCards;
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString photo = files.filePath(QStringLiteral("photo.jpg"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    ASSERT_TRUE(image.save(photo, "JPEG"));
    ASSERT_EQ(testutil::RunExiftool({QStringLiteral("-Model=Cam X"), QStringLiteral("-ExposureTime=1/250"),
                                     QStringLiteral("-FNumber=2.8"), QStringLiteral("-ISO=200"),
                                     QStringLiteral("-GPSLatitude=48.8566"), QStringLiteral("-GPSLatitudeRef=N"),
                                     QStringLiteral("-GPSLongitude=2.3522"), QStringLiteral("-GPSLongitudeRef=E"),
                                     QStringLiteral("-GPSAltitude=35"), QStringLiteral("-GPSAltitudeRef#=0"),
                                     QStringLiteral("-XMP-dc:Subject=Trip"), QStringLiteral("-XMP-dc:Subject=Paris")},
                                    photo),
              QString());
    const QString clip = files.filePath(QStringLiteral("clip.mp4"));
    ASSERT_EQ(testutil::MakeRotatedClip(clip), QString());
    const QString song = files.filePath(QStringLiteral("song.mp3"));
    ASSERT_EQ(testutil::MakeTaggedMp3(song), QString());

    const auto itemOf = [&](int pool, const QString& path) {
        const QString name = QFileInfo(path).fileName();
        TScanItem* item = Item(pool, std::uint64_t(QFileInfo(path).size()), false, name, files.path());
        item->SetCard(&idCards.GetCard(QLatin1Char('.') + QFileInfo(path).suffix()));
        item->CreateDisplay(false);
        return item;
    };
    const auto rowsOf = [&](TScanItem* item) {
        Page()->exifShows.clear();
        grid->ShowItemProperties(item);
        EXPECT_TRUE(Page()->exifShows.empty()) << "the record is read on the thread";
        EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return !Page()->exifShows.empty(); }, 30000));
        return Rows();
    };

    TScanItem* photoItem = itemOf(1, photo);
    const QStringList photoRows = rowsOf(photoItem);
    EXPECT_TRUE(photoRows.contains(QStringLiteral("Model=Cam X"))) << photoRows.join(u'|').toStdString();
    EXPECT_TRUE(photoRows.contains(QStringLiteral("Exposure time=1/250 s"))) << photoRows.join(u'|').toStdString();
    EXPECT_TRUE(photoRows.contains(QStringLiteral("ISO=200")));
    EXPECT_TRUE(photoRows.contains(QStringLiteral("Keywords=Trip"))) << photoRows.join(u'|').toStdString();
    EXPECT_TRUE(photoRows.contains(QStringLiteral("F Number=F/2,80")));
    ASSERT_FALSE(Page()->exifShows.empty());
    EXPECT_TRUE(Page()->exifShows.back().latitude.startsWith(QStringLiteral("48,85")))
        << Page()->exifShows.back().latitude.toStdString();
    EXPECT_TRUE(Page()->exifShows.back().longitude.startsWith(QStringLiteral("2,35")));
    EXPECT_EQ(Page()->exifShows.back().altitude, QStringLiteral("35"));

    // The clip and the song come back too; the song's tags are its rows.
    rowsOf(itemOf(0, clip));
    EXPECT_EQ(Page()->exifShows.size(), 1u);
    const QStringList songRows = rowsOf(itemOf(0, song));
    EXPECT_TRUE(songRows.contains(QStringLiteral("Title=Song"))) << songRows.join(u'|').toStdString();
    EXPECT_TRUE(songRows.contains(QStringLiteral("Artist=Singer")));
    EXPECT_TRUE(songRows.contains(QStringLiteral("Track=5")));

    // A record once read is kept: the next showing needs no thread.
    Page()->exifShows.clear();
    grid->ShowItemProperties(photoItem);
    EXPECT_EQ(Rows(), photoRows);
    IdCardsExt = savedCards;
}

} // namespace
} // namespace scantest
