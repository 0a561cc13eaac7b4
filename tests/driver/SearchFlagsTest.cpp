// The driver's flags through its own parser: the baseline of its own
// search, the kinds of search, the flags the option table's rows name and
// "--option Name=value" for any option of the search, over the driver's
// own options or a profile's, and the values it refuses.

#include <functional>
#include <string>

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
        {{"--system-folders", "--folders-fast", "--archives", "--archives-like-folder"},
         [](const sSearchOptions& o) {
             EXPECT_TRUE(o.ScanSystemFolders);
             EXPECT_TRUE(o.SpeedVsAccuracy);
             EXPECT_TRUE(o.DuplicateFoldersFastMode);
             EXPECT_TRUE(o.ScanArchives && o.ArchivesLikeFolder);
             EXPECT_FALSE(o.ScanArchivesUnalterable);
         }},
        {{"--archives-all"}, [](const sSearchOptions& o) { EXPECT_TRUE(o.ScanArchives && o.ScanArchivesUnalterable); }},
        {{"--images", "--sensitivity", "5", "--rotations", "--negatives", "--exhaustive"},
         [](const sSearchOptions& o) {
             EXPECT_EQ(o.Mode, 1);
             EXPECT_TRUE(o.Images);
             EXPECT_FALSE(o.Videos || o.Audios);
             EXPECT_EQ(o.Sensibility, 5);
             EXPECT_TRUE(o.ImageRotSym && o.ImageNegative);
             EXPECT_FALSE(o.SpeedVsAccuracy);
             EXPECT_FALSE(o.CompareDurationVideo || o.CompareDurationAudio);
         }},
        {{"--videos", "--durations"},
         [](const sSearchOptions& o) {
             EXPECT_TRUE(o.Videos);
             EXPECT_FALSE(o.Audios || o.ImageRotSym);
             EXPECT_TRUE(o.CompareDurationVideo);
             EXPECT_FALSE(o.CompareDurationAudio);
             EXPECT_EQ(o.Sensibility, 3);
         }},
        // The media kinds combine, as in the window; each switch goes to its
        // own kinds.
        {{"--images", "--videos", "--audio", "--rotations", "--durations", "--sensitivity", "1"},
         [](const sSearchOptions& o) {
             EXPECT_EQ(o.Mode, 1);
             EXPECT_TRUE(o.Images && o.Videos && o.Audios);
             EXPECT_TRUE(o.ImageRotSym && o.CompareDurationVideo && o.CompareDurationAudio);
             EXPECT_FALSE(o.ImageNegative);
             EXPECT_EQ(o.Sensibility, 1);
         }},
        // The level is the media searches' alone; the size box counts in
        // an identical-files search only without the content.
        {{"--properties"},
         [](const sSearchOptions& o) {
             EXPECT_EQ(o.Sensibility, 0);
             EXPECT_FALSE(o.SameContent);
             EXPECT_EQ(o.FileName, (sCriterionRow{true, 0, 0}));
             EXPECT_EQ(o.FileSize, (sCriterionRow{true, 0, 1}));
         }},
        // Any option by its row's name, as its store keeps it; the last one
        // of a name wins, and a flag's row may be named too.
        {{"--option", "cbFileExt=1", "--option", "eFileExt=4", "--option", "eFileExt=10", "--option",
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
        // A date is checked in the date format the options end with; a
        // number flag given twice takes its last value.
        {{"--option", "leDateFrom=2020/12/31", "--option", "DateFormat=1", "--images", "--sensitivity", "4",
          "--sensitivity", "2"},
         [](const sSearchOptions& o) {
             EXPECT_EQ(o.DateFrom, QStringLiteral("2020/12/31"));
             EXPECT_EQ(o.Sensibility, 2);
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

// Each row's flag gives the row its value, alone, in a search of the row's
// kind.
TEST(SearchFlags, EachRowsFlagSetsItsRow)
{
    int flags = 0;
    for (const sOptionRow& row : OptionRows()) {
        if (row.flag == nullptr)
            continue;
        SCOPED_TRACE(std::string(row.flag->name) + " of " + row.name);
        ++flags;
        ASSERT_NE(row.field, nullptr) << "a flag of a setting the search never reads";
        // The first kind the row counts in: identical files need no flag.
        QStringList kind;
        if ((row.searched & eSearchKind::Identical) == 0)
            kind << ((row.searched & eSearchKind::Images) != 0   ? "--images"
                     : (row.searched & eSearchKind::Videos) != 0 ? "--videos"
                                                                 : "--audio");
        const sSearchOptions own = Parse(kind).options;
        const sParsed r = Parse(kind + QStringList{QStringLiteral("--") + QLatin1StringView(row.flag->name)});
        ASSERT_TRUE(r.applied) << qPrintable(r.error);
        EXPECT_EQ(OptionValue(row, r.options).number, row.flag->value);
        EXPECT_NE(OptionValue(row, own).number, row.flag->value) << "the flag changes nothing";
        sSearchOptions expected = own;
        sOptionValue value;
        value.number = row.flag->value;
        ASSERT_TRUE(SetOptionValue(row, value, expected));
        EXPECT_TRUE(r.options == expected);
    }
    EXPECT_EQ(flags, 8);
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

    const sParsed r = Parse({"--archives-like-folder", "--option", "cbFileExt=0"}, profile, false);
    ASSERT_TRUE(r.applied);
    expected.ArchivesLikeFolder = true;
    expected.FileExt.On = false;
    EXPECT_TRUE(r.options == expected);
}

// A media kind named through "--option" is searched as its flag searches
// it: the same options, at the level --sensitivity gives or the slider's
// tick that means it (level N is tick 6 - N), 3 when neither is given.
TEST(SearchFlags, AMediaKindNamedIsSearchedAsItsFlagSearchesIt)
{
    const QStringList audio{"--option", "ScanMode=1", "--option", "sbAudios=1"};
    const QStringList images{"--option", "sbImages=1", "--option", "ScanMode=1"};
    const struct
    {
        QStringList flags;
        QStringList named;
        std::int32_t level;
    } cases[] = {
        {{"--audio", "--sensitivity", "2"}, audio + QStringList{"--sensitivity", "2"}, 2},
        {{"--audio", "--sensitivity", "2"}, audio + QStringList{"--option", "tbSensibility=4"}, 2},
        {{"--audio", "--durations"}, audio + QStringList{"--durations"}, 3},
        {{"--images", "--sensitivity", "0", "--rotations"}, images + QStringList{"--sensitivity", "0", "--rotations"},
         0},
        {{"--images", "--sensitivity", "5"}, images + QStringList{"--option", "tbSensibility=1"}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.named.join(u' ')));
        const sParsed byFlags = Parse(c.flags);
        const sParsed byName = Parse(c.named);
        ASSERT_TRUE(byFlags.applied && byName.applied) << qPrintable(byFlags.error + byName.error);
        EXPECT_EQ(byName.options.Sensibility, c.level);
        EXPECT_TRUE(byName.options == byFlags.options);
    }
}

// What a script gives that an option cannot hold is refused with one line
// naming the option and what it takes; nothing is clamped or ignored.
TEST(SearchFlags, ValuesTheOptionsCannotHoldAreRefused)
{
    const struct
    {
        QStringList flags;
        const char* error;
    } cases[] = {
        {{"--option", "Nothing=1"}, "--option Nothing=1: no option of the search named Nothing"},
        // A setting the search never reads.
        {{"--option", "ShowHint=0"}, "--option ShowHint=0: no option of the search named ShowHint"},
        {{"--option", "cbfilename=1"}, "--option cbfilename=1: no option of the search named cbfilename"},
        {{"--option", "cbFileName"}, "--option cbFileName: Name=value expected"},
        {{"--option", "cbFileName=yes"}, "--option cbFileName=yes: a whole number from 0 to 1 expected"},
        {{"--option", "cbFileName=7"}, "--option cbFileName=7: a whole number from 0 to 1 expected"},
        {{"--option", "cbFileName=-1"}, "--option cbFileName=-1: a whole number from 0 to 1 expected"},
        {{"--option", "cbFileName=2147483647"},
         "--option cbFileName=2147483647: a whole number from 0 to 1 expected"},
        {{"--option", "cbFileName= 1"}, "--option cbFileName= 1: a whole number from 0 to 1 expected"},
        {{"--option", "cbFileName=1 "}, "--option cbFileName=1 : a whole number from 0 to 1 expected"},
        {{"--option", "cbFileName=1\n"}, "--option cbFileName=1\\n: a whole number from 0 to 1 expected"},
        {{"--option", "cbFileName=1.0"}, "--option cbFileName=1.0: a whole number from 0 to 1 expected"},
        {{"--option", "cbFileName=0x1"}, "--option cbFileName=0x1: a whole number from 0 to 1 expected"},
        {{"--option", "eFileName=1099511627776"},
         "--option eFileName=1099511627776: a whole number from 0 to 10 expected"},
        {{"--option", "eFileName=2147483647"}, "--option eFileName=2147483647: a whole number from 0 to 10 expected"},
        {{"--option", "eFileName=-5"}, "--option eFileName=-5: a whole number from 0 to 10 expected"},
        {{"--option", "tbSensibility=9"}, "--option tbSensibility=9: a whole number from 0 to 6 expected"},
        {{"--option", "tbSensibility=-1"}, "--option tbSensibility=-1: a whole number from 0 to 6 expected"},
        {{"--option", "FileSizeSlowMin=-1"},
         "--option FileSizeSlowMin=-1: a whole number from 0 to 2147483647 expected"},
        {{"--option", "ImageMargin100Value=26"},
         "--option ImageMargin100Value=26: a whole number from 0 to 25 expected"},
        {{"--option", "cmbFileSize=4"}, "--option cmbFileSize=4: a whole number from 0 to 3 expected"},
        {{"--option", "ScanMode=3"}, "--option ScanMode=3: a whole number from 0 to 2 expected"},
        {{"--images", "--sensitivity", "abc"}, "--sensitivity abc: a whole number from 0 to 5 expected"},
        {{"--images", "--sensitivity", "-1"}, "--sensitivity -1: a whole number from 0 to 5 expected"},
        {{"--images", "--sensitivity", "99"}, "--sensitivity 99: a whole number from 0 to 5 expected"},
        {{"--sensitivity", "2"}, "--sensitivity 2: the level of a media search (--images, --videos or --audio) "
                                 "expected"},
        {{"--option", "ScanMode=1", "--sensitivity", "2"},
         "--sensitivity 2: the level of a media search (--images, --videos or --audio) expected"},
        {{"--audio", "--sensitivity", "2", "--option", "tbSensibility=4"},
         "--sensitivity and --option tbSensibility both set the level: one of them expected"},
        // Each value of a flag given twice.
        {{"--images", "--sensitivity", "abc", "--sensitivity", "2"},
         "--sensitivity abc: a whole number from 0 to 5 expected"},
        // A switch without its kind of search.
        {{"--rotations"}, "--rotations: an image search (--images) expected"},
        {{"--videos", "--negatives"}, "--negatives: an image search (--images) expected"},
        {{"--durations"}, "--durations: a video or audio search (--videos or --audio) expected"},
        {{"--images", "--durations"}, "--durations: a video or audio search (--videos or --audio) expected"},
        {{"--properties", "--images"}, "--properties: a search of identical files, not of media expected"},
        {{"--images", "--folders"}, "--folders: a search of identical files, not of media expected"},
        {{"--folders-fast", "--option", "ScanMode=2"},
         "--folders-fast: a search of identical files, not of media expected"},
        {{"--exhaustive"}, "--exhaustive: a media search (--images, --videos or --audio) expected"},
        {{"--crash-on", "x.jpg"}, "--crash-on: a media search (--images, --videos or --audio) expected"},
        // Media compared as files: no switch of a kind counts.
        {{"--images", "--option", "ScanMode=2", "--exhaustive"},
         "--exhaustive: a media search (--images, --videos or --audio) expected"},
        // The first one given of those without their kind.
        {{"--videos", "--durations", "--properties", "--rotations"},
         "--properties: a search of identical files, not of media expected"},
        // A text the search would not convert, named; a name that is one
        // line on standard error.
        {{"--option", "lFileSizeMin=abc"}, "--option lFileSizeMin=abc: a whole number expected"},
        {{"--option", "lFileSizeMax=-1"}, "--option lFileSizeMax=-1: a whole number of 0 or more expected, -1 found"},
        {{"--option", "leDateFrom=abc"}, "--option leDateFrom=abc: a date dd/mm/yyyy expected"},
        {{"--option", "leDateTo=31/12/2020", "--option", "DateFormat=2"},
         "--option leDateTo=31/12/2020: a date mm/dd/yyyy expected"},
        {{"--option", "cb\nFileName=1"}, "--option cb\\nFileName=1: no option of the search named cb\\nFileName"},
        {{"--archives-all", "--archives"}, "--archives and --archives-all exclude each other"},
        {{"--folders-fast", "--folders"}, "--folders and --folders-fast exclude each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.flags.join(u' ')));
        const sParsed r = Parse(c.flags);
        EXPECT_FALSE(r.applied);
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
    }
}

} // namespace
