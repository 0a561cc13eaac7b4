// The driver's flags through its own parser: the baseline of its own
// search, the kinds of search, the flags the option table's rows name and
// "--option Name=value" for any option of the search, over the driver's
// own options or a profile's, and the values it refuses.

#include <functional>

#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QStringList>

#include "scan/OptionTable.h"
#include "SearchFlags.h"

namespace {

struct sParsed
{
    bool applied = false;
    QString error;
    sSearchOptions options;
};

sParsed Parse(const QStringList& flags, const sSearchOptions& from = sSearchOptions{}, bool own = true)
{
    QCommandLineParser parser;
    AddSearchFlags(parser);
    sParsed r;
    r.options = from;
    if (!parser.parse(QStringList{QStringLiteral("driver")} + flags + QStringList{QStringLiteral("/d")})) {
        r.error = parser.errorText();
        return r;
    }
    r.applied = ApplySearchFlags(parser, own, r.options, &r.error);
    return r;
}

TEST(SearchFlags, EachFlagSetsItsOptions)
{
    using TCheck = std::function<void(const sSearchOptions&)>;
    struct sCase
    {
        QStringList flags;
        TCheck check;
    };
    const sCase cases[] = {
        {{},
         [](const sSearchOptions& o) {
             EXPECT_EQ(o.Mode, 0);
             EXPECT_TRUE(o.SameContent);
             EXPECT_FALSE(o.ScanHiddenFiles || o.ScanHiddenFolders || o.ScanSystemFolders || o.ScanArchives);
             EXPECT_FALSE(o.IdentifySubGroupsSameContentImage || o.IdentifySubGroupsSameContentAudio);
             EXPECT_TRUE(o.SpeedVsAccuracy);
             EXPECT_FALSE(o.DuplicateFoldersFastMode || o.ArchivesLikeFolder);
             EXPECT_EQ(o.Sensibility, 0);
         }},
        {{"--system-folders", "--exhaustive", "--folders-fast", "--archives", "--archives-like-folder"},
         [](const sSearchOptions& o) {
             EXPECT_TRUE(o.ScanSystemFolders);
             EXPECT_FALSE(o.SpeedVsAccuracy);
             EXPECT_TRUE(o.DuplicateFoldersFastMode);
             EXPECT_TRUE(o.ScanArchives && o.ArchivesLikeFolder);
             EXPECT_FALSE(o.ScanArchivesUnalterable);
         }},
        {{"--archives-all"}, [](const sSearchOptions& o) { EXPECT_TRUE(o.ScanArchives && o.ScanArchivesUnalterable); }},
        {{"--images", "--sensitivity", "9", "--rotations", "--negatives", "--durations"},
         [](const sSearchOptions& o) {
             EXPECT_EQ(o.Mode, 1);
             EXPECT_TRUE(o.Images);
             EXPECT_FALSE(o.Videos || o.Audios);
             EXPECT_EQ(o.Sensibility, 5);
             EXPECT_TRUE(o.ImageRotSym && o.ImageNegative);
             EXPECT_FALSE(o.CompareDurationVideo || o.CompareDurationAudio);
         }},
        // One kind at most, images first; the image flags are the images' alone.
        {{"--audio", "--videos", "--rotations", "--durations"},
         [](const sSearchOptions& o) {
             EXPECT_TRUE(o.Videos);
             EXPECT_FALSE(o.Audios || o.ImageRotSym);
             EXPECT_TRUE(o.CompareDurationVideo);
             EXPECT_FALSE(o.CompareDurationAudio);
             EXPECT_EQ(o.Sensibility, 3);
         }},
        // The level is the media searches' alone; the size box counts in
        // an identical-files search only without the content.
        {{"--properties", "--sensitivity", "2"},
         [](const sSearchOptions& o) {
             EXPECT_EQ(o.Sensibility, 0);
             EXPECT_FALSE(o.SameContent);
             EXPECT_EQ(o.FileName, (sCriterionRow{true, 0, 0}));
             EXPECT_EQ(o.FileSize, (sCriterionRow{true, 0, 1}));
         }},
        {{"--images", "--properties"}, [](const sSearchOptions& o) { EXPECT_FALSE(o.FileName.On || o.FileSize.On); }},
        // Any option by its row's name, as its store keeps it; the last one
        // of a name wins, and a flag's row may be named too.
        {{"--option", "cbFileExt=1", "--option", "eFileExt=4", "--option", "eFileExt=99", "--option",
          "tsFilenameWildcards=1", "--option", "cobFilenameWildcards=*.jpg|*.png", "--option", "DebugMode=1",
          "--option", "SpeedVsAccuracy=0", "--option", "tbSensibility=0"},
         [](const sSearchOptions& o) {
             EXPECT_EQ(o.FileExt, (sCriterionRow{true, 10, 0}));
             EXPECT_TRUE(o.FileNameFilter);
             EXPECT_EQ(o.FileNameMasks, QStringLiteral("*.jpg|*.png"));
             EXPECT_TRUE(o.DebugMode);
             EXPECT_FALSE(o.SpeedVsAccuracy);
             EXPECT_EQ(o.Sensibility, kSensibilityTicks - 1);
         }},
        // Named options come after the flags, then the rules that disable
        // boxes: the media kinds count only in a media search.
        {{"--images", "--option", "ScanMode=0", "--option", "sbVideos=1"},
         [](const sSearchOptions& o) {
             EXPECT_EQ(o.Mode, 0);
             EXPECT_FALSE(o.Images || o.Videos);
         }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(qPrintable(c.flags.join(u' ')));
        const sParsed r = Parse(c.flags);
        ASSERT_TRUE(r.applied) << qPrintable(r.error);
        c.check(r.options);
    }
}

// Each row's flag gives the row its value, alone.
TEST(SearchFlags, EachRowsFlagSetsItsRow)
{
    int flags = 0;
    const sSearchOptions own = Parse({}).options;
    for (const sOptionRow& row : OptionRows()) {
        if (row.flag == nullptr)
            continue;
        SCOPED_TRACE(row.flag->name);
        ++flags;
        ASSERT_NE(row.field, nullptr) << "a flag of a setting the search never reads";
        const sParsed r = Parse({QStringLiteral("--") + QLatin1StringView(row.flag->name)});
        ASSERT_TRUE(r.applied);
        EXPECT_EQ(OptionValue(row, r.options).number, row.flag->value);
        EXPECT_NE(OptionValue(row, own).number, row.flag->value) << "the flag changes nothing";
        sSearchOptions expected = own;
        sOptionValue value;
        value.number = row.flag->value;
        ASSERT_TRUE(SetOptionValue(row, value, expected));
        EXPECT_TRUE(r.options == expected);
    }
    EXPECT_EQ(flags, 4);
}

// A profile's options change only where a flag is given.
TEST(SearchFlags, AProfilesOptionsKeepWhatNoFlagNames)
{
    sSearchOptions profile;
    profile.Mode = 2;
    profile.Videos = true;
    profile.ScanHiddenFiles = true;
    profile.ScanArchives = true;
    profile.FileExt = {true, 3, 0};
    sSearchOptions expected = profile;
    ApplyEnablingRules(expected);
    EXPECT_TRUE(Parse({}, profile, false).options == expected);

    const sParsed r = Parse({"--exhaustive", "--option", "cbFileExt=0"}, profile, false);
    ASSERT_TRUE(r.applied);
    expected.SpeedVsAccuracy = false;
    expected.FileExt.On = false;
    EXPECT_TRUE(r.options == expected);
}

TEST(SearchFlags, NamedOptionsThatDoNotConvertAreRefused)
{
    const struct
    {
        const char* option;
        const char* reason;
    } cases[] = {
        {"Nothing=1", "no option of the search named Nothing"},
        // A setting the search never reads.
        {"ShowHint=0", "no option of the search named ShowHint"},
        {"cbfilename=1", "no option of the search named cbfilename"},
        {"cbFileName", "Name=value expected"},
        {"cbFileName=yes", "an integer expected"},
        {"cmbFileSize=4", "no item 4 in a list of 4"},
        {"ScanMode=3", "no scan mode 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const sParsed r = Parse({QStringLiteral("--option"), QLatin1StringView(c.option)});
        EXPECT_FALSE(r.applied);
        EXPECT_EQ(r.error, QStringLiteral("--option ") + QLatin1StringView(c.option) + QStringLiteral(": ")
                               + QLatin1StringView(c.reason));
    }
}

} // namespace
