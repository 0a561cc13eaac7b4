// The search description: its pieces in their order for every mode, each
// criterion in its form, the filters and the folders, and its edge cases.

#include "results/SearchDescription.h"

#include <functional>

#include <gtest/gtest.h>

#include "common/OwnTexts.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibGenSizeTexts.h"
#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"

namespace {

const QString kHeadMedia = QStringLiteral("\r\n\r\n   \u2713 ");
const QString kHeadSensitivity = QStringLiteral("\r\n\r\n   \u29F0 ");
const QString kHeadProperties = QStringLiteral("\r\n\r\n   \u25B1 ");
const QString kHeadFilters = QStringLiteral("\r\n\r\n   \u2235 ");
const QString kHeadFolders = QStringLiteral("\r\n\r\n   \u25B0 ");
const QString kLine = QStringLiteral("\r\n         \u2611 ");
const QString kDelta = QStringLiteral(" (\u2206=");
const QString kFoldersEnd = kHeadFolders + QStringLiteral("Folders analyzed  ");

QString Title(const char* text)
{
    return QStringLiteral("\u25BC  ") + QLatin1String(text) + QStringLiteral("  \u25BC");
}

// Every criterion and switch off (0 is a tolerance that shows).
sCriteria AllOff(std::int32_t mode)
{
    sCriteria c;
    c.Mode = mode;
    c.Sensibility = 3;
    for (std::int32_t* value :
         {&c.FileName, &c.FileExt, &c.FilePath, &c.FileDay, &c.ImageOrientation, &c.ImageMetadataDeviceName,
          &c.ImageMetadataDay, &c.VideoFPS, &c.VideoBitrate, &c.VideoOrientation, &c.AudioSampleRate,
          &c.AudioBitrate, &c.AudioMetadataYear, &c.AudioMetadataTitle, &c.AudioMetadataAlbum,
          &c.AudioMetadataArtist, &c.AudioMetadataGenre, &c.AudioMetadataComment})
        *value = -1;
    for (sCriterionValue* value : {&c.FileDateTime, &c.ImageProportion, &c.ImageDimension, &c.ImageMetadataDateTime,
                                   &c.ImageMetadataGPS, &c.VideoProportion, &c.VideoDimension, &c.VideoDuration,
                                   &c.AudioDuration})
        value->Value = -1;
    c.FileSize.Value = -1;
    return c;
}

sCriterionValue Tolerance(std::int32_t value, std::int32_t unit)
{
    sCriterionValue v;
    v.Value = value;
    v.Unit = unit;
    // The converted pair is never shown.
    v.BaseValue = 999;
    v.BaseUnit = uHour;
    return v;
}

class SearchDescriptionTest : public ::testing::Test
{
protected:
    QString Text(const sCriteria& c, const sScanParams& p = sScanParams(), const QStringList& folders = {},
                 std::int32_t dateFormat = 1) const
    {
        return SearchDescription(c, p, folders, dateFormat, [](std::int32_t id) { return GetLangText(id); });
    }

    testutil::TOwnTexts texts;
};

TEST_F(SearchDescriptionTest, ASimilarMediaSearchWithEverySectionReadsInItsOrder)
{
    sCriteria c = AllOff(1);
    c.Sensibility = 5;
    c.bImages = true;
    c.bImageRotSym = true;
    c.bImageNegative = true;
    c.ImageProportion = Tolerance(5, uPercent);
    c.ImageDimension = Tolerance(10, uPixel);
    c.ImageOrientation = 2;
    c.ImageMetadataDeviceName = 3;
    c.ImageMetadataDay = 2;
    c.ImageMetadataDateTime = Tolerance(30, uMinute);
    c.ImageMetadataGPS = Tolerance(50, uMetre);
    c.bVideos = true;
    c.VideoProportion = Tolerance(1, uPercent);
    c.VideoDimension = Tolerance(2, uPixel);
    c.VideoFPS = 4;
    c.VideoBitrate = 20;
    c.VideoOrientation = 0;
    c.VideoDuration = Tolerance(3, uSecond);
    c.bVideoCodec = true;
    c.bAudios = true;
    c.AudioMetadataTitle = 1;
    c.AudioMetadataAlbum = 2;
    c.AudioMetadataArtist = 3;
    c.AudioMetadataGenre = 4;
    c.AudioMetadataComment = 5;
    c.AudioMetadataYear = 6;
    c.AudioSampleRate = 7;
    c.AudioBitrate = 8;
    c.AudioDuration = Tolerance(900, uMillisecond);
    c.bAudioCodec = true;
    c.FileName = 0;
    c.FileExt = 1;
    c.FilePath = 2;
    c.FileDay = 3;
    c.FileDateTime = Tolerance(4, uHour);
    c.FileSize.Value = 5;
    c.FileSize.Unit = uKiloByte;
    sScanParams p;
    p.FilterFileName = -1;
    p.FileNameMasks = QStringLiteral("*.jpg|*.png");
    p.FilterPath = 1;
    p.PathMasks = QStringLiteral("/home/*\r\n/mnt/b");
    p.FilterFileDate = 1;
    p.DateFrom = std::uint16_t(TPackedDate::Pack(2020, 1, 2));
    p.DateTo = std::uint16_t(TPackedDate::Pack(2021, 3, 4));
    p.FilterFileSize = -1;
    p.SizeMin = 1000;
    p.SizeMax = 3 * 1024 * 1024;

    const QString expected =
        Title("Search for similar media") + kHeadSensitivity + QStringLiteral("Sensitivity = +2") //
        + kHeadMedia + QStringLiteral("Image files")                                          //
        + kLine + QStringLiteral("Include rotations and symmetries")                          //
        + kLine + QStringLiteral("Include negatives")                                         //
        + kLine + QStringLiteral("Same aspect ratio") + kDelta + QStringLiteral("5 %)")       //
        + kLine + QStringLiteral("Same dimension") + kDelta + QStringLiteral("10 px)")        //
        + kLine + QStringLiteral("Orientation")                                               //
        + kLine + QStringLiteral("Same device") + kDelta + QStringLiteral("3 \u03B1)")        //
        + kLine + QStringLiteral("Same day") + kDelta + QStringLiteral("2 days)")             //
        + kLine + QStringLiteral("Same period") + kDelta + QStringLiteral("30 min)")          //
        + kLine + QStringLiteral("Same location (GPS)") + kDelta + QStringLiteral("50 m)")    //
        + kHeadMedia + QStringLiteral("Video files")                                          //
        + kLine + QStringLiteral("Same aspect ratio") + kDelta + QStringLiteral("1 %)")       //
        + kLine + QStringLiteral("Same dimension") + kDelta + QStringLiteral("2 px)")         //
        + kLine + QStringLiteral("Same frame rate (fps)") + kDelta + QStringLiteral("4%)")    //
        + kLine + QStringLiteral("Same bitrate") + kDelta + QStringLiteral("20 %)")           //
        + kLine + QStringLiteral("Orientation")                                               //
        + kLine + QStringLiteral("Same duration") + kDelta + QStringLiteral("3 s)")           //
        + kLine + QStringLiteral("Same codec")                                                //
        + kHeadMedia + QStringLiteral("Audio files")                                          //
        + kLine + QStringLiteral("Same title") + kDelta + QStringLiteral("1 \u03B1)")         //
        + kLine + QStringLiteral("Same album") + kDelta + QStringLiteral("2 \u03B1)")         //
        + kLine + QStringLiteral("Same artist") + kDelta + QStringLiteral("3 \u03B1)")        //
        + kLine + QStringLiteral("Same genre") + kDelta + QStringLiteral("4 \u03B1)")         //
        + kLine + QStringLiteral("Same comment") + kDelta + QStringLiteral("5 \u03B1)")       //
        + kLine + QStringLiteral("Year") + kDelta + QStringLiteral("6 \u03B1)")               //
        + kLine + QStringLiteral("Same sample rate") + kDelta + QStringLiteral("7 %)")        //
        + kLine + QStringLiteral("Same bitrate") + kDelta + QStringLiteral("8 %)")            //
        + kLine + QStringLiteral("Same duration") + kDelta + QStringLiteral("900 ms)")        //
        + kLine + QStringLiteral("Same codec")                                                //
        + kHeadProperties + QStringLiteral("File properties")                                 //
        + kLine + QStringLiteral("Same name") + kDelta + QStringLiteral("0 \u03B1)")          //
        + kLine + QStringLiteral("Same extension") + kDelta + QStringLiteral("1 \u03B1)")     //
        + kLine + QStringLiteral("Same path") + kDelta + QStringLiteral("2 \u03B1)")          //
        + kLine + QStringLiteral("Same day") + kDelta + QStringLiteral("3 days)")             //
        + kLine + QStringLiteral("Same period") + kDelta + QStringLiteral("4 h)")             //
        + kLine + QStringLiteral("Same size") + kDelta + QStringLiteral("5 kB)")              //
        + kHeadFilters + QStringLiteral("Filters")                                            //
        + kLine + QStringLiteral("Rev. (*.jpg|*.png)")                                        //
        + kLine + QStringLiteral("/home/* | /mnt/b")                                          //
        + kLine + QStringLiteral("2020/01/02 < Date < 2021/03/04")                            //
        + kLine + ByteSizeToStr(1000, 0, QStringLiteral(" ")) + QStringLiteral("B > Size > ")
        + ByteSizeToStr(3 * 1024 * 1024, 0, QStringLiteral(" ")) + QStringLiteral("B") //
        + kFoldersEnd + kLine + QStringLiteral("/home/u") + kLine + QStringLiteral("/mnt/b");
    EXPECT_EQ(Text(c, p, {QStringLiteral("/home/u"), QStringLiteral("/mnt/b")}), expected);
}

TEST_F(SearchDescriptionTest, EdgeCasesOfModesCriteriaFiltersAndFolders)
{
    struct Case
    {
        const char* what;
        std::function<void(sCriteria&, sScanParams&)> set;
        std::int32_t mode;
        QString text; // what comes before the folders
        QStringList folders = {};
        std::int32_t dateFormat = 1;
    };
    const QString identical = Title("Search for identical files");
    const QString similar = Title("Search for similar media") + kHeadSensitivity + QStringLiteral("Sensitivity = ");
    const QString sorted = Title("Sort media by criteria");
    const auto none = [](sCriteria&, sScanParams&) {};
    const auto media = [](sCriteria& c, sScanParams&) {
        c.bImages = c.bVideos = c.bAudios = true;
        c.ImageOrientation = 1;
        c.bVideoCodec = true;
    };
    const auto level = [](std::int32_t l) { return [l](sCriteria& c, sScanParams&) { c.Sensibility = l; }; };
    const auto path = [](const QString& masks) {
        return [masks](sCriteria&, sScanParams& p) {
            p.FilterPath = 1;
            p.PathMasks = masks;
        };
    };
    const auto states = [](std::int8_t state) {
        return [state](sCriteria&, sScanParams& p) {
            p.FilterFileName = p.FilterPath = p.FilterFileDate = p.FilterFileSize = state;
        };
    };
    const auto dates = [](sCriteria&, sScanParams& p) {
        p.FilterFileDate = -1;
        p.DateFrom = std::uint16_t(TPackedDate::Pack(2020, 1, 2));
        p.DateTo = std::uint16_t(TPackedDate::Pack(2021, 3, 4));
    };
    const QString seventy = QString(69, u'a') + QStringLiteral("b");
    const QString pair = QStringLiteral("\U0001F600");
    const QString properties = kHeadProperties + QStringLiteral("File properties");
    const Case cases[] = {
        {"identical files, nothing on", none, 0, identical, {QStringLiteral("/a"), QStringLiteral("/b")}},
        {"identical files by content", [](sCriteria& c, sScanParams&) { c.bCompareContent = true; }, 0,
         identical + kLine + QStringLiteral("Same content")},
        {"identical files never show media", media, 0, identical},
        {"level 0", level(0), 1, similar + QStringLiteral("-3")},
        {"level 3", level(3), 1, similar + QStringLiteral("0 (Default)")},
        {"level 4", level(4), 1, similar + QStringLiteral("+1")},
        {"level 6", level(6), 1, similar + QStringLiteral("+3")},
        {"sorting by criteria", media, 2,
         sorted + kHeadMedia + QStringLiteral("Image files") + kLine + QStringLiteral("Orientation") + kHeadMedia
             + QStringLiteral("Video files") + kLine + QStringLiteral("Same codec") + kHeadMedia
             + QStringLiteral("Audio files")},
        {"another mode sorts", none, 7, sorted},
        {"a kind switched on without criteria", [](sCriteria& c, sScanParams&) { c.bAudios = true; }, 2,
         sorted + kHeadMedia + QStringLiteral("Audio files")},
        {"a kind switched off hides its criteria",
         [](sCriteria& c, sScanParams&) {
             c.VideoFPS = 3;
             c.bVideoCodec = true;
         },
         2, sorted},
        {"units without a symbol", [](sCriteria& c, sScanParams&) {
             c.FileDateTime = Tolerance(5, 3);
             c.FileSize.Value = 6;
             c.FileSize.Unit = 99;
         },
         0, identical + properties + kLine + QStringLiteral("Same period") + kDelta + QStringLiteral("5)") + kLine
                + QStringLiteral("Same size") + kDelta + QStringLiteral("6)")},
        {"a size tolerance of -2", [](sCriteria& c, sScanParams&) { c.FileSize.Value = -2; }, 0,
         identical + properties + kLine + QStringLiteral("Same size") + kDelta + QStringLiteral("-2)")},
        {"a size tolerance of 32 bits set", [](sCriteria& c, sScanParams&) { c.FileSize.Value = 4294967295LL; }, 0,
         identical + properties + kLine + QStringLiteral("Same size") + kDelta + QStringLiteral("4294967295)")},
        {"a path filter of 70 characters", path(seventy), 0,
         identical + kHeadFilters + QStringLiteral("Filters") + kLine + seventy},
        {"a path filter of 71 characters", path(seventy + QStringLiteral("c")), 0,
         identical + kHeadFilters + QStringLiteral("Filters") + kLine + seventy + QChar(0x2026)},
        {"lines joined before the cut", path(QString(34, u'a') + QStringLiteral("\n") + QString(34, u'b')), 0,
         identical + kHeadFilters + QStringLiteral("Filters") + kLine + QString(34, u'a') + QStringLiteral(" | ")
             + QString(33, u'b') + QChar(0x2026)},
        {"the cut keeps a character beyond U+FFFF whole", path(QString(69, u'a') + pair), 0,
         identical + kHeadFilters + QStringLiteral("Filters") + kLine + QString(69, u'a') + QChar(0x2026)},
        {"filter state 0", states(0), 0, identical},
        {"filter state 2", states(2), 0, identical},
        {"filter state -2", states(-2), 0, identical},
        {"no date format", dates, 0,
         identical + kHeadFilters + QStringLiteral("Filters") + kLine + QStringLiteral(" > Date > "), {}, -1},
        {"date format 3", dates, 0,
         identical + kHeadFilters + QStringLiteral("Filters") + kLine + QStringLiteral(" > Date > "), {}, 3},
        {"dates month first", dates, 0,
         identical + kHeadFilters + QStringLiteral("Filters") + kLine
             + QStringLiteral("01/02/2020 > Date > 03/04/2021"),
         {}, 2},
        {"a folder that is not UTF-8", none, 0, identical, {QStringLiteral("/caf") + QChar(0xDCE9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sCriteria criteria = AllOff(c.mode);
        sScanParams params;
        c.set(criteria, params);
        QString folders = kFoldersEnd;
        for (const QString& folder : c.folders)
            folders += kLine + QString(folder).replace(QChar(0xDCE9), QChar(0xFFFD));
        EXPECT_EQ(Text(criteria, params, c.folders, c.dateFormat), c.text + folders);
    }
}

} // namespace
