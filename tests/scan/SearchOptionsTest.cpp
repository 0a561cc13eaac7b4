// The records of a search made of plain values, without a window: the mode
// is the one given, a criterion counts only when its box is ticked, a unit
// outside its list gives an empty criterion, the thread count's order of
// precedence, the media sub-groups that criteria cannot tell apart, and
// the number texts that do not convert.

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "devices/SysInfoVolumes.h"
#include "platform/RtlExceptions.h"
#include "scan/SearchOptions.h"

namespace {

std::vector<int> Parts(const sCriterionValue& v)
{
    return {v.Value, v.Unit, v.BaseValue, v.BaseUnit};
}

TEST(SearchOptions, RecordsAreMadeOfTheValuesAlone)
{
    using TSet = std::function<void(sSearchOptions&)>;
    using TCheck = std::function<void(const sScanParams&, const sCriteria&)>;
    struct sCase
    {
        const char* name;
        TSet set;
        TCheck check;
        std::int32_t threadOverride = 0;
    };
    const auto media2 = [](sSearchOptions& o) {
        o.Mode = 2;
        o.Images = o.Videos = o.Audios = true;
        o.NoIdentifySubGroupsIfMNSC = true;
        o.IdentifySubGroupsSameContentImage = o.IdentifySubGroupsSameContentVideo = true;
        o.IdentifySubGroupsSameContentAudio = true;
    };
    const sCase cases[] = {
        {"the mode and the sensitivity as given",
         [](sSearchOptions& o) { o.Mode = 1; o.Sensibility = 6; },
         [](const sScanParams&, const sCriteria& c) {
             EXPECT_EQ(c.Mode, 1);
             EXPECT_EQ(c.Sensibility, 6);
         }},
        {"a row counts only with its box ticked",
         [](sSearchOptions& o) {
             o.FileName = {false, 5, 0};
             o.FileExt = {true, 4, 0};
             o.VideoDuration = {false, 3, 2};
             o.ImageOrientation = {true, 0, 2};
             o.VideoOrientation = {false, 0, 1};
         },
         [](const sScanParams&, const sCriteria& c) {
             EXPECT_EQ(c.FileName, -1);
             EXPECT_EQ(c.FileExt, 4);
             EXPECT_FALSE(c.VideoDuration.IsOn());
             EXPECT_EQ(c.ImageOrientation, 2);
             EXPECT_EQ(c.VideoOrientation, -1);
         }},
        {"a unit outside its list gives an empty criterion",
         [](sSearchOptions& o) {
             o.ImageDimension = {true, 50, 2};
             o.AudioDuration = {true, 9, 5};
             o.ImageMetadataGPS = {true, 3, -1};
         },
         [](const sScanParams&, const sCriteria& c) {
             EXPECT_EQ(Parts(c.ImageDimension), (std::vector<int>{0, 0, 0, 0}));
             EXPECT_EQ(Parts(c.AudioDuration), (std::vector<int>{0, 0, 0, 0}));
             EXPECT_EQ(Parts(c.ImageMetadataGPS), (std::vector<int>{0, 0, 0, 0}));
         }},
        {"hours saturate in milliseconds",
         [](sSearchOptions& o) { o.VideoDuration = {true, 1000, 4}; },
         [](const sScanParams&, const sCriteria& c) {
             EXPECT_EQ(Parts(c.VideoDuration), (std::vector<int>{1000, uMillisecond, 2147483647, uMillisecond}));
         }},
        {"the debug mode wins over an override", [](sSearchOptions& o) { o.DebugMode = true; },
         [](const sScanParams& p, const sCriteria&) { EXPECT_EQ(p.NumMaxThread, 1); }, 5},
        {"an override wins over the list", [](sSearchOptions& o) { o.MaxThreadsIndex = 3; },
         [](const sScanParams& p, const sCriteria&) { EXPECT_EQ(p.NumMaxThread, 5); }, 5},
        {"the list's count, else the logical processors", [](sSearchOptions& o) { o.MaxThreadsIndex = 0; },
         [](const sScanParams& p, const sCriteria&) { EXPECT_EQ(p.NumMaxThread, GetNumLogicalProcessors()); }},
        {"hidden folders refused by the setting",
         [](sSearchOptions& o) { o.ScanHiddenFolders = true; o.SkipHiddenDir = true; },
         [](const sScanParams& p, const sCriteria&) { EXPECT_FALSE(p.ScanHiddenFolders); }},
        {"media by criteria with none: no media sub-groups", media2,
         [](const sScanParams& p, const sCriteria&) {
             EXPECT_FALSE(p.IdentifySubGroupsSameContentImage);
             EXPECT_FALSE(p.IdentifySubGroupsSameContentVideo);
             EXPECT_FALSE(p.IdentifySubGroupsSameContentAudio);
         }},
        {"media by criteria: a bitrate tells the audio apart",
         [&](sSearchOptions& o) {
             media2(o);
             o.AudioBitrate = {true, 10, 0};
         },
         [](const sScanParams& p, const sCriteria&) {
             EXPECT_FALSE(p.IdentifySubGroupsSameContentImage);
             EXPECT_TRUE(p.IdentifySubGroupsSameContentAudio);
         }},
        {"similar content keeps the sub-groups",
         [&](sSearchOptions& o) {
             media2(o);
             o.Mode = 1;
         },
         [](const sScanParams& p, const sCriteria&) { EXPECT_TRUE(p.IdentifySubGroupsSameContentImage); }},
        {"masks and dates with their switches off",
         [](sSearchOptions& o) {
             o.FileNameMasks = QStringLiteral("*.jpg");
             o.DateFrom = QStringLiteral("not a date");
         },
         [](const sScanParams& p, const sCriteria&) {
             EXPECT_EQ(p.FileNameMasks, QStringLiteral("*.*"));
             EXPECT_EQ(p.FilterFileDate, 0);
         }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sSearchOptions options;
        c.set(options);
        sScanParams p;
        sCriteria criteria;
        MakeScanRecords(options, 4, c.threadOverride, p, criteria);
        EXPECT_EQ(p.SearchId, 4);
        c.check(p, criteria);
    }
}

TEST(SearchOptions, NumberTextsThatDoNotConvertRaise)
{
    // The size edits are read whatever their switch says.
    const std::function<void(sSearchOptions&)> cases[] = {
        [](sSearchOptions& o) { o.ImageMargin100Value.clear(); },
        [](sSearchOptions& o) { o.SizeMax = QStringLiteral("x"); },
        [](sSearchOptions& o) { o.ArchivesFileSizeMax = QStringLiteral("1.5"); },
    };
    for (const auto& set : cases) {
        sSearchOptions options;
        set(options);
        sScanParams p;
        sCriteria c;
        EXPECT_THROW(MakeScanRecords(options, 1, 0, p, c), EConvertError);
    }
    // A date that does not parse, with its switch on.
    sSearchOptions options;
    options.FileDateFilter = true;
    options.DateFrom = QStringLiteral("31/02/2001");
    sScanParams p;
    sCriteria c;
    EXPECT_ANY_THROW(MakeScanRecords(options, 1, 0, p, c));
}

} // namespace
