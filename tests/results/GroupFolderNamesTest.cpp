// Folder names of groups: how the dialog's choices join the fields, the
// value of each criterion for each kind of file, the lines over the grid's
// shown groups, and that no value from a user's file can leave the
// destination folder.

#include "results/GroupFolderNames.h"

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/TimeFixtures.h"
#include "lib/LibClassPackedDate.h"
#include "platform/FormatSettings.h"
#include "results/ScanGridFixture.h"
#include "scan/GroupItems.h"

namespace scantest {
namespace {

using namespace eFolderNameKind;

// The fields side by side, nothing added (an empty delimiter).
const sFolderNaming kBare = MakeFolderNaming(false, QString(), QString());
const sFolderNaming kDefaults = MakeFolderNaming(false, QStringLiteral("Group_"), QStringLiteral("{}"));
const sFolderNaming kLevels = MakeFolderNaming(true, QStringLiteral("Group_"), QStringLiteral("{}"));

// Runs the test in a fixed time zone, two hours ahead of UTC in summer.
class ZoneScope
{
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* tz = std::getenv("TZ")) {
            had_ = true;
            saved_ = tz;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (had_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string saved_;
};

class GroupFolderNamesTest : public ScanGridFixture
{
protected:
    // A file of the pool's kind with the facts given.
    TScanItem* File(int kind, const QString& name, const QString& folder = QStringLiteral("/home/u/2020"))
    {
        return Item(kind, 1234567, false, name, folder);
    }
    static sItemMetadata& Meta(TScanItem* item)
    {
        if (item->Metadata() == nullptr)
            item->SetMetadata(std::make_unique<sItemMetadata>());
        return *item->Metadata();
    }
    static QString Line(const TScanItem* item, std::vector<std::int32_t> kinds, const sFolderNaming& naming = kBare,
                        std::int32_t group = 1)
    {
        return MakeGroupFolderName(item, group, kinds, naming);
    }
};

TEST(FolderNaming, TheDialogsStateGivesPrefixOpeningClosingAndDrop)
{
    struct Case
    {
        bool nSubFolders;
        const char* delimiter;
        const char* prefix;
        const char* opening;
        const char* closing;
        bool dropLast;
    };
    const Case cases[] = {
        {false, "", "Group_", "", "", false},
        {false, "_", "Group_", "", "_", true},
        {false, "{}", "Group_", "{", "}", false},
        // Only an edited stored setting is longer: the fields are joined as they are.
        {false, "<->", "Group_", "", "", false},
        // Every field a folder level; prefix and delimiter are not used.
        {true, "{}", "", "", "/", true},
    };
    for (const Case& c : cases) {
        const sFolderNaming naming =
            MakeFolderNaming(c.nSubFolders, QStringLiteral("Group_"), QString::fromUtf8(c.delimiter));
        SCOPED_TRACE(c.delimiter);
        EXPECT_EQ(naming.prefix, QLatin1String(c.prefix));
        EXPECT_EQ(naming.opening, QLatin1String(c.opening));
        EXPECT_EQ(naming.closing, QLatin1String(c.closing));
        EXPECT_EQ(naming.dropLast, c.dropLast);
    }
}

TEST_F(GroupFolderNamesTest, OneLinePerShownGroupInListOrderEvenWithoutAVisibleFile)
{
    std::vector<TGroupItems*> groups = {Group(0, 2), Group(0, 3), Group(0, 2)};
    for (TScanItem* item : groups[1]->items)
        StateOf(item).hidden = 1;
    QStringList lines(QStringLiteral("kept"));
    BuildGroupFolderNames(States(), groups, {GroupId, FileSize}, kDefaults, lines);
    // The hidden group's line is its number alone, so the next keeps its place.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("kept"), QStringLiteral("Group_{000001}{1000}"),
                                  QStringLiteral("Group_{000002}"), QStringLiteral("Group_{000003}{1000}")}));

    const sFolderNaming underscore = MakeFolderNaming(false, QStringLiteral("Group_"), QStringLiteral("_"));
    EXPECT_EQ(Line(nullptr, {GroupId, FileSize}, underscore, 7), QStringLiteral("Group_000007_"));
    EXPECT_EQ(Line(nullptr, {}, kDefaults, 1234567), QStringLiteral("Group_{1234567}"));
}

TEST_F(GroupFolderNamesTest, DelimitersJoinTheFieldsAndLevelsKeepEmptyFields)
{
    TScanItem* image = File(1, QStringLiteral("photo.jpg"));
    image->EditFacts().width = 1920;
    image->EditFacts().height = 1080;
    EXPECT_EQ(Line(image, {GroupId, Dimensions}, MakeFolderNaming(false, QStringLiteral("Group_"), QStringLiteral("_")), 5),
              QStringLiteral("Group_000005_1920x1080"));
    EXPECT_EQ(Line(image, {GroupId, Dimensions}, MakeFolderNaming(false, QStringLiteral("Group_"), QString()), 5),
              QStringLiteral("Group_0000051920x1080"));
    EXPECT_EQ(Line(image, {GroupId, Dimensions}, kDefaults, 5), QStringLiteral("Group_{000005}{1920x1080}"));
    // No field: the prefix alone, never shortened.
    EXPECT_EQ(Line(image, {}, MakeFolderNaming(false, QStringLiteral("Group_"), QStringLiteral("_"))),
              QStringLiteral("Group_"));

    // 205 seconds of sound: the orientation does not apply and leaves an
    // empty folder level.
    TScanItem* audio = File(3, QStringLiteral("song.mp3"));
    audio->EditFacts().duration = 205000;
    EXPECT_EQ(Line(audio, {GroupId, Orientation, Duration}, kLevels), QStringLiteral("000001//0#03#25"));
}

TEST_F(GroupFolderNamesTest, EachCriterionsValueForEachKindOfFile)
{
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case
    {
        const char* what;
        int media;
        const char* name;
        std::function<void(TScanItem*)> set;
        std::int32_t kind;
        QString value;
    };
    const auto facts = [](auto change) { return [change](TScanItem* item) { change(item->EditFacts()); }; };
    const auto meta = [](auto change) { return [change](TScanItem* item) { change(Meta(item)); }; };
    const auto none = [](TScanItem*) {};
    const Case cases[] = {
        {"name up to its last dot", 0, "a.b.tar.gz", none, FileName, "a.b.tar"},
        {"name without dot", 0, "README", none, FileName, "README"},
        {"name whose only dot comes first", 0, ".profile", none, FileName, ""},
        {"extension with its dot", 0, "photo.JPG", none, FileExt, ".JPG"},
        {"no extension", 0, "README", none, FileExt, ""},
        {"folder", 0, "f", none, FilePath, "%home%u%2020"},
        {"size with all its digits", 0, "f", none, FileSize, "1234567"},
        {"day as digits", 0, "f", [](TScanItem* i) { i->day = std::uint16_t(TPackedDate::Pack(2021, 7, 4)); }, Day, "20210704"},
        {"period in local time", 0, "f",
         [](TScanItem* i) {
             i->day = std::uint16_t(TPackedDate::Pack(2021, 7, 4));
             i->SetCriteriaDate(std::int64_t(FileTimeToUInt64(testutil::FileTimeOf(2021, 7, 4, 21, 5, 9))));
         },
         Period, "20210704 230509"},
        {"ratio", 1, "f", facts([](sItemFacts& f) { f.width = 1920, f.height = 1080; }), AspectRatio, "16#9"},
        {"ratio of no width", 1, "f", facts([](sItemFacts& f) { f.width = 0, f.height = 480; }), AspectRatio, "0#1"},
        {"ratio of a sound", 3, "f", none, AspectRatio, ""},
        {"dimensions", 2, "f", facts([](sItemFacts& f) { f.width = 1920, f.height = 1080; }), Dimensions,
         "1920x1080"},
        {"dimensions of no height", 1, "f", facts([](sItemFacts& f) { f.width = 640, f.height = 0; }), Dimensions,
         ""},
        {"orientation turned left", 1, "f", facts([](sItemFacts& f) { f.orientation = 6; }), Orientation,
         QStringLiteral("-90\u00B0")},
        {"orientation of a video", 2, "f", facts([](sItemFacts& f) { f.orientation = 3; }), Orientation,
         QStringLiteral("180\u00B0")},
        {"orientation unknown", 1, "f", facts([](sItemFacts& f) { f.orientation = 2; }), Orientation,
         QStringLiteral("0\u00B0")},
        {"orientation of a file", 0, "f", facts([](sItemFacts& f) { f.orientation = 6; }), Orientation, ""},
        {"codec by id", 2, "clip.mkv", facts([](sItemFacts& f) { f.codec = 27; }), Codec, "H264"},
        {"codec by extension", 1, "photo.Jpeg", none, Codec, "JPEG"},
        {"codec unknown", 2, "clip.mkv", facts([](sItemFacts& f) { f.codec = 0x7FFFFF00; }), Codec, ""},
        {"duration", 2, "f", facts([](sItemFacts& f) { f.duration = 3725999; }), Duration, "1#02#05"},
        {"duration of an image", 1, "f", facts([](sItemFacts& f) { f.duration = 3725999; }), Duration, ""},
        {"bitrate", 3, "f", facts([](sItemFacts& f) { f.bitrate = 320999; }), Bitrate, "320 kbps"},
        {"model and serial", 1, "f", meta([](sItemMetadata& m) { m.model = "EOS 5D", m.serial = "123"; }), Model,
         "EOS 5D123"},
        {"model without metadata", 1, "f", none, Model, ""},
        {"metadata day", 1, "f", meta([](sItemMetadata& m) { m.date = 1625432709; }), MetadataDay, "20210704"},
        // Stored as it was taken: no zone applied.
        {"metadata period", 1, "f", meta([](sItemMetadata& m) { m.date = 1625432709; }), MetadataPeriod,
         "20210704 210509"},
        {"location", 1, "f",
         meta([](sItemMetadata& m) { m.latitude = 45.5f, m.longitude = -73.5666667f, m.altitude = 20; }), Location,
         "45.500000, -73.566670 (20)"},
        {"location without altitude", 1, "f",
         meta([](sItemMetadata& m) { m.latitude = -90.0f, m.longitude = 180.0f; }), Location,
         "-90.000000, 180.000000 (-32768)"},
        {"latitude 91", 1, "f", meta([](sItemMetadata& m) { m.latitude = 91.0f, m.longitude = 0.0f; }), Location,
         ""},
        {"no position", 1, "f", meta([](sItemMetadata&) {}), Location, ""},
        {"fps", 2, "f", facts([](sItemFacts& f) { f.rate = 29970; }), Fps, "29.9700 fps"},
        {"fps of a sound", 3, "f", facts([](sItemFacts& f) { f.rate = 29970; }), Fps, ""},
        {"sample rate", 3, "f", facts([](sItemFacts& f) { f.rate = 44100; }), SampleRate, "44100"},
        {"title cleaned", 3, "f", meta([](sItemMetadata& m) { m.title = "AC\\DC: \"Live\"?"; }), Title,
         "AC%DC% %Live%%"},
        {"album", 3, "f", meta([](sItemMetadata& m) { m.album = "Best*Of"; }), Album, "Best%Of"},
        {"artist", 3, "f", meta([](sItemMetadata& m) { m.artist = "A|B"; }), Artist, "A%B"},
        {"genre", 3, "f", meta([](sItemMetadata& m) { m.genre = "Rock"; }), Genre, "Rock"},
        {"comment", 3, "f", meta([](sItemMetadata& m) { m.comment = "<none>"; }), Comment, "%none%"},
        {"tag of an image", 1, "f", meta([](sItemMetadata& m) { m.title = "T"; }), Title, ""},
        {"year", 2, "f", meta([](sItemMetadata& m) { m.year = 1999; }), Year, "1999"},
        {"year 0", 1, "f", meta([](sItemMetadata&) {}), Year, "0"},
        {"year without metadata", 2, "f", none, Year, ""},
        {"kind out of range", 0, "f", none, 25, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScanItem* item = File(c.media, QString::fromUtf8(c.name));
        c.set(item);
        EXPECT_EQ(Line(item, {c.kind}), c.value);
    }
}

TEST_F(GroupFolderNamesTest, FractionsTakeTheUsersDecimalSeparator)
{
    const TFormatSettings saved = GetFormatSettings();
    TFormatSettings comma = saved;
    comma.DecimalSeparator = QStringLiteral(",");
    SetFormatSettings(comma);
    TScanItem* video = File(2, QStringLiteral("clip.mp4"));
    video->EditFacts().rate = 25000;
    TScanItem* image = File(1, QStringLiteral("photo.jpg"));
    Meta(image).latitude = 1.25f;
    Meta(image).longitude = 2.5f;
    Meta(image).altitude = -3;
    EXPECT_EQ(Line(video, {Fps}), QStringLiteral("25,0000 fps"));
    EXPECT_EQ(Line(image, {Location}), QStringLiteral("1,250000, 2,500000 (-3)"));
    SetFormatSettings(saved);
}

TEST_F(GroupFolderNamesTest, NoValueFromAFileNamesAFolderOutsideTheDestination)
{
    struct Case
    {
        const char* what;
        int media;
        QString name;
        std::function<void(TScanItem*)> set;
        std::vector<std::int32_t> kinds;
        sFolderNaming naming;
        QString line;
    };
    const auto none = [](TScanItem*) {};
    const sFolderNaming dots = MakeFolderNaming(false, QStringLiteral(".."), QStringLiteral("_"));
    const sFolderNaming nested = MakeFolderNaming(false, QStringLiteral("../x/./"), QStringLiteral("{}"));
    const Case cases[] = {
        {"a name whose part before the extension is ..", 0, QStringLiteral("...jpg"), none, {FileName}, kLevels,
         QStringLiteral("%%")},
        {"the same after a level of its own", 0, QStringLiteral("...jpg"), none, {GroupId, FileName}, kLevels,
         QStringLiteral("000001/%%")},
        {"a name of one dot and an extension", 0, QStringLiteral("..jpg"), none, {FileName}, kLevels,
         QStringLiteral("%")},
        {"an EXIF model that climbs", 1, QStringLiteral("f.jpg"),
         [](TScanItem* i) { Meta(i).model = QStringLiteral("../../x"); }, {Model, GroupId}, kLevels,
         QStringLiteral("..%..%x/000001")},
        {"an EXIF model ..", 1, QStringLiteral("f.jpg"), [](TScanItem* i) { Meta(i).model = QStringLiteral(".."); },
         {GroupId, Model}, kLevels, QStringLiteral("000001/%%")},
        {"a title that names a system folder", 3, QStringLiteral("f.mp3"),
         [](TScanItem* i) { Meta(i).title = QStringLiteral("/etc/cron.d"); }, {Title}, kLevels,
         QStringLiteral("%etc%cron.d")},
        {"a NUL in a model", 1, QStringLiteral("f.jpg"),
         [](TScanItem* i) { Meta(i).model = QStringLiteral("a") + QChar(0) + QStringLiteral("b"); }, {Model},
         kDefaults, QStringLiteral("Group_{a%b}")},
        {"a name that is not UTF-8 keeps its escaped bytes", 0, QStringLiteral("caf") + QChar(0xDCE9) + ".txt", none,
         {FileName, FileExt}, kLevels, QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral("/.txt")},
        {"an extension upper-cased keeps its escaped bytes", 1, QStringLiteral("f.x") + QChar(0xDCE9), none,
         {Codec}, kBare, QStringLiteral("X") + QChar(0xDCE9)},
        // The prefix may nest folders, never climb out.
        {"a prefix .. before fields", 0, QStringLiteral("f.txt"), none, {GroupId}, dots,
         QStringLiteral("..000001")},
        {"a prefix .. alone", 0, QStringLiteral("f.txt"), none, {}, dots, QStringLiteral("%%")},
        {"a prefix of levels", 0, QStringLiteral("f.txt"), none, {GroupId}, nested,
         QStringLiteral("%%/x/%/{000001}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScanItem* item = File(c.media, c.name);
        c.set(item);
        const QString line = Line(item, c.kinds, c.naming);
        EXPECT_EQ(line, c.line);
        for (const QString& level : line.split(u'/')) {
            EXPECT_NE(level, QStringLiteral("."));
            EXPECT_NE(level, QStringLiteral(".."));
        }
        EXPECT_FALSE(line.contains(QChar(0)));
    }
    // A group without a visible file, behind a prefix that climbs.
    EXPECT_EQ(Line(nullptr, {GroupId}, MakeFolderNaming(false, QStringLiteral("../"), QString()), 3),
              QStringLiteral("%%/000003"));
}

} // namespace
} // namespace scantest
