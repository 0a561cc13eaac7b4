// The table of options walked row by row: names and controls once each,
// every default within its row's range, every row with a field read and
// written back as its store keeps it without touching another field, and
// reaching the search's records (with the rows it needs on), so a row whose
// field is forgotten or misplaced fails here, and so does a member of the
// options that no row reaches; the defaults the window's
// reset and settings pages give; the values a store may hold that a row
// refuses.

#include <cstddef>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>

#include <QDate>

#include <gtest/gtest.h>

#include "lib/LibClassPackedDate.h"
#include "scan/OptionTable.h"

namespace {

// Converts to any type: as many of them as initialise an aggregate are as
// many members as it has.
struct sAnyMember
{
    template <class T>
    operator T() const;
};

template <class T, class... Members>
constexpr std::size_t MemberCount()
{
    if constexpr (requires { T{Members{}..., sAnyMember{}}; })
        return MemberCount<T, Members..., sAnyMember>();
    else
        return sizeof...(Members);
}

const sOptionRow& Row(eOptionStore store, const char* name)
{
    const sOptionRow* row = FindOptionRow(store, QString::fromLatin1(name));
    if (row == nullptr)
        throw std::runtime_error(std::string("no row ") + name);
    return *row;
}

// The row of that name in any store (a row's needs name one).
const sOptionRow* AnyRow(const char* name)
{
    for (const sOptionRow& row : OptionRows())
        if (qstrcmp(row.name, name) == 0)
            return &row;
    return nullptr;
}

QString Today(std::int32_t format)
{
    const QDate d = QDate::currentDate();
    return TPackedDate(std::uint16_t(TPackedDate::Pack(d.year(), d.month(), d.day()))).ToStr(format);
}

// The options as the window starts them: the defaults with today's dates.
sSearchOptions WindowDefaults()
{
    sSearchOptions o = DefaultSearchOptions();
    o.DateFrom = o.DateTo = Today(o.DateFormat);
    return o;
}

// A value of the row other than its default, as its store keeps it.
sOptionValue ChangedValue(const sOptionRow& row)
{
    const sOptionValue d = DefaultOptionValue(row);
    sOptionValue v = d;
    switch (row.kind) {
    case eOptionKind::Flag:
        v.number = d.number != 0 ? 0 : 1;
        break;
    case eOptionKind::Index:
    case eOptionKind::ScanMode:
        v.number = d.number == row.maximum ? row.minimum : row.maximum;
        break;
    case eOptionKind::UpDown:
    case eOptionKind::EditNumber:
        // Small enough that no unit saturates it.
        v.number = d.number == 1 ? 2 : 1;
        break;
    case eOptionKind::Sensibility:
        v.number = d.number == 0 ? kSensibilityTicks - 1 : 0;
        break;
    case eOptionKind::Number:
        v.number = d.number == 7 ? 8 : 7;
        break;
    case eOptionKind::Text: {
        // Texts the search reads as numbers or dates.
        const QString name = QString::fromLatin1(row.name);
        if (name == QLatin1String("lFileSizeMin") || name == QLatin1String("lFileSizeMax"))
            v.text = QStringLiteral("7");
        else if (name == QLatin1String("leDateFrom") || name == QLatin1String("leDateTo"))
            v.text = QStringLiteral("01/02/2003");
        else
            v.text = QStringLiteral("a|b");
        break;
    }
    case eOptionKind::Folders:
        v.text = QStringLiteral("/a\r\n");
        break;
    }
    return v;
}

// Every criterion's parts, for comparing two searches.
std::vector<std::int64_t> CriteriaParts(const sCriteria& c)
{
    std::vector<std::int64_t> parts{c.Mode, c.Sensibility, c.bSameContent, c.FileName, c.FileExt, c.FilePath, c.FileDay,
                           c.bImages, c.bImageRotSym, c.bImageNegative, c.ImageOrientation,
                           c.ImageMetadataDeviceName, c.ImageMetadataDay, c.bVideos, c.VideoFPS, c.VideoBitrate,
                           c.bVideoCodec, c.VideoOrientation, c.bAudios, c.AudioSampleRate, c.AudioBitrate,
                           c.bAudioCodec, c.AudioMetadataYear, c.AudioMetadataTitle, c.AudioMetadataAlbum,
                           c.AudioMetadataArtist, c.AudioMetadataGenre, c.AudioMetadataComment};
    parts.insert(parts.end(), {c.FileSize.Value, c.FileSize.Unit, c.FileSize.BaseValue, c.FileSize.BaseUnit});
    for (const sCriterionValue* v : {&c.FileDateTime, &c.ImageProportion, &c.ImageDimension,
                                     &c.ImageMetadataDateTime, &c.ImageMetadataGPS, &c.VideoProportion,
                                     &c.VideoDimension, &c.VideoDuration, &c.AudioDuration})
        parts.insert(parts.end(), {std::int64_t(v->Value), v->Unit, std::int64_t(v->BaseValue), v->BaseUnit});
    return parts;
}

struct sRecords
{
    bool raised = false;
    sScanParams params;
    std::vector<std::int64_t> criteria;

    bool operator==(const sRecords&) const = default;
};

sRecords Records(const sSearchOptions& o)
{
    sRecords r;
    sCriteria c;
    try {
        MakeScanRecords(o, 1, 0, r.params, c);
    } catch (const std::exception&) {
        r.raised = true;
        return r;
    }
    r.criteria = CriteriaParts(c);
    return r;
}

// The row's needs, each on at its changed value, the first need first.
void SetNeeds(const sOptionRow& row, sSearchOptions& o)
{
    if (row.needs == nullptr)
        return;
    const sOptionRow* need = AnyRow(row.needs);
    ASSERT_NE(need, nullptr) << row.needs;
    SetNeeds(*need, o);
    ASSERT_TRUE(SetOptionValue(*need, ChangedValue(*need), o));
}

TEST(OptionTable, EachNameAndControlOnceWithItsDefaultInRange)
{
    std::set<std::pair<int, std::string>> names;
    std::set<std::string> controls;
    std::set<void*> fields;
    sSearchOptions o;
    for (const sOptionRow& row : OptionRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(names.insert({int(row.store), row.name}).second);
        if (row.control != nullptr) {
            EXPECT_TRUE(controls.insert(row.control).second);
        }
        // Each field is one row's.
        if (row.field != nullptr) {
            EXPECT_TRUE(fields.insert(std::visit([](auto* f) { return static_cast<void*>(f); }, row.field->ref(o)))
                            .second);
        }
        // A setting the search never reads is shown and kept; what the
        // window derives has a field and neither.
        if (row.store == eOptionStore::None) {
            EXPECT_TRUE(row.field != nullptr && row.control == nullptr);
        } else if (row.kind != eOptionKind::Folders && row.kind != eOptionKind::ScanMode
                   && row.kind != eOptionKind::Sensibility) {
            EXPECT_NE(row.control, nullptr);
        }
        if (row.needs != nullptr) {
            EXPECT_NE(AnyRow(row.needs), nullptr);
        }
        const sOptionValue d = DefaultOptionValue(row);
        if (row.kind == eOptionKind::Index || row.kind == eOptionKind::ScanMode) {
            EXPECT_GE(d.number, row.minimum);
            EXPECT_LE(d.number, row.maximum);
        }
        // A number of the search has the range a script's value is held to
        // ("--option"), its default within it.
        if (row.field != nullptr && !d.isText) {
            const sOptionRange range = OptionValueRange(row);
            EXPECT_LT(range.minimum, range.maximum);
            EXPECT_GE(d.number, range.minimum);
            EXPECT_LE(d.number, range.maximum);
        }
        sSearchOptions applied = DefaultSearchOptions();
        QString reason;
        EXPECT_TRUE(SetOptionValue(row, d, applied, &reason)) << reason.toStdString();
        EXPECT_TRUE(applied == DefaultSearchOptions());
    }
}

// A member added to the options without a row would compile, pass the rest
// and stay at its default for every store, profile and search.
TEST(OptionTable, EachMemberOfTheOptionsHasARow)
{
    const sSearchOptions o;
    std::set<const void*> members;
    for (const sOptionRow& row : OptionRows()) {
        if (row.field != nullptr)
            members.insert(row.field->member(o));
    }
    EXPECT_EQ(members.size(), MemberCount<sSearchOptions>()) << "a member of sSearchOptions has no row";
    // The count itself counts: a criterion's row is one member.
    EXPECT_EQ(MemberCount<sCriterionRow>(), 3u);
}

TEST(OptionTable, EachFieldRoundTripsAloneAndReachesTheSearch)
{
    for (const sOptionRow& row : OptionRows()) {
        if (row.field == nullptr)
            continue;
        SCOPED_TRACE(row.name);
        const sOptionValue changed = ChangedValue(row);
        ASSERT_NE(changed, DefaultOptionValue(row));

        sSearchOptions o = DefaultSearchOptions();
        ASSERT_TRUE(SetOptionValue(row, changed, o));
        EXPECT_EQ(OptionValue(row, o), changed);
        EXPECT_FALSE(o == DefaultSearchOptions());
        // Back to its default, nothing else was touched.
        ASSERT_TRUE(SetOptionValue(row, DefaultOptionValue(row), o));
        EXPECT_TRUE(o == DefaultSearchOptions());

        sSearchOptions base = WindowDefaults();
        SetNeeds(row, base);
        sSearchOptions moved = base;
        ASSERT_TRUE(SetOptionValue(row, changed, moved));
        EXPECT_FALSE(Records(moved) == Records(base)) << "the search does not see it";
    }
}

TEST(OptionTable, DefaultsOfTheResetAndTheSettingsPages)
{
    struct sCase
    {
        eOptionStore store;
        const char* name;
        sOptionValue value;
    };
    const auto n = [](std::int32_t number) { return sOptionValue{false, number, {}}; };
    const auto t = [](const char* text) { return sOptionValue{true, 0, QString::fromLatin1(text)}; };
    const sCase cases[] = {
        {eOptionStore::Profile, "ScanMode", n(1)},
        {eOptionStore::Profile, "tbSensibility", n(3)},
        {eOptionStore::Profile, "cbAllFilesCRC", n(1)},
        {eOptionStore::Profile, "sbImages", n(1)},
        {eOptionStore::Profile, "sbVideos", n(0)},
        {eOptionStore::Profile, "cmbFileDateTime", n(1)},
        {eOptionStore::Profile, "cmbImageMetadataGPS", n(1)},
        {eOptionStore::Profile, "cmbVideoDuration", n(2)},
        {eOptionStore::Profile, "cmbAudioDuration", n(2)},
        {eOptionStore::Profile, "cobFilenameWildcards", t("*.*")},
        {eOptionStore::Profile, "lFileSizeMin", t("0")},
        {eOptionStore::Profile, "lFileSizeMax", t("100")},
        {eOptionStore::Profile, "cbFileSizeMaxUnit", n(3)},
        {eOptionStore::ParamsExpert, "ItemDateType", n(2)},
        {eOptionStore::ParamsExpert, "ArchivesSizeMax", n(100)},
        {eOptionStore::ParamsExpert, "ArchivesSizeMaxUnit", n(2)},
        {eOptionStore::ParamsExpert, "ArchivesFileSizeMax", n(10)},
        {eOptionStore::ParamsExpert, "ArchivesFileSizeMaxUnit", n(2)},
        {eOptionStore::ParamsExpert, "ImageMargin100Value", n(0)},
        {eOptionStore::ParamsExpert, "SelectionOpenMaxFiles", n(20)},
        {eOptionStore::Controls, "IdentifySubGroupsSameContentImage", n(1)},
        {eOptionStore::Controls, "IdentifySubGroupsSameContentVideo", n(0)},
        {eOptionStore::Controls, "CompareDurationAudio", n(1)},
        {eOptionStore::Controls, "ScanHiddenFolders", n(1)},
        {eOptionStore::Controls, "ScanSystemFolders", n(1)},
        {eOptionStore::Controls, "SpeedVsAccuracy", n(1)},
        {eOptionStore::Controls, "CsvDelimiter", t(",")},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultOptionValue(Row(c.store, c.name)), c.value);
    }
    // The archives' limits in bytes; no size filter gives the same bound as
    // a record nobody filled.
    const sRecords r = Records(DefaultSearchOptions());
    ASSERT_FALSE(r.raised);
    EXPECT_EQ(r.params.ArchivesSizeMax, 100u << 20);
    EXPECT_EQ(r.params.ArchivesFileSizeMax, 10u << 20);
    EXPECT_EQ(r.params.ItemDateType, sScanParams{}.ItemDateType);
    EXPECT_EQ(r.params.SizeMax, sScanParams{}.SizeMax);
}

// One range for every value a row is given, stored or a script's: a value
// outside it is refused, whatever the kind of row, with or without a field.
TEST(OptionTable, AValueOutsideItsRowsRangeIsRefused)
{
    struct sCase
    {
        eOptionStore store;
        const char* name;
        sOptionValue value;
        bool taken;
        const char* reason;    // when refused
        sOptionValue readBack; // when taken
    };
    const eOptionStore p = eOptionStore::Profile;
    const sCase cases[] = {
        {p, "ScanMode", {false, 3, {}}, false, "no scan mode 3", {}},
        {p, "cmbFileSize", {false, 4, {}}, false, "no item 4 in a list of 4", {}},
        {p, "cmbFileSize", {false, -1, {}}, false, "no item -1 in a list of 4", {}},
        {p, "cbFileName", {true, 0, QStringLiteral("1")}, false, "an integer expected", {}},
        {p, "cobFilenameWildcards", {false, 1, {}}, false, "a text expected", {}},
        {p, "cbFileName", {false, 7, {}}, false, "a whole number from 0 to 1 expected, 7 found", {}},
        {p, "sbImages", {false, -1, {}}, false, "a whole number from 0 to 1 expected, -1 found", {}},
        {p, "eFileName", {false, 11, {}}, false, "a whole number from 0 to 10 expected, 11 found", {}},
        {p, "eAudioBitrate", {false, -5, {}}, false, "a whole number from 0 to 100 expected, -5 found", {}},
        {p, "tbSensibility", {false, kSensibilityTicks, {}}, false, "a whole number from 0 to 6 expected, 7 found", {}},
        {p, "tbSensibility", {false, -1, {}}, false, "a whole number from 0 to 6 expected, -1 found", {}},
        {eOptionStore::ParamsExpert, "ImageMargin100Value", {false, 26, {}}, false,
         "a whole number from 0 to 25 expected, 26 found", {}},
        {eOptionStore::ParamsExpert, "ArchivesSizeMax", {false, 10000, {}}, false,
         "a whole number from 0 to 9999 expected, 10000 found", {}},
        {eOptionStore::Controls, "NumMaxThreads", {false, 1025, {}}, false, "no item 1025 in a list of 1025", {}},
        {eOptionStore::Controls, "DateFormat", {false, 3, {}}, false, "no item 3 in a list of 3", {}},
        // A setting the search never reads is held to its range too.
        {eOptionStore::Controls, "ShowHint", {false, 7, {}}, false, "a whole number from 0 to 1 expected, 7 found", {}},
        {eOptionStore::ParamsExpert, "AutoPurgeCacheFileDays", {false, 10000, {}}, false,
         "a whole number from 0 to 9999 expected, 10000 found", {}},
        // At the edges, and a count the thread list of a smaller machine lacks.
        {p, "eFileName", {false, 10, {}}, true, nullptr, {false, 10, {}}},
        {p, "tbSensibility", {false, 0, {}}, true, nullptr, {false, 0, {}}},
        {eOptionStore::Controls, "NumMaxThreads", {false, 1024, {}}, true, nullptr, {false, 1024, {}}},
        {eOptionStore::Controls, "SleepModeThresholdDuration", {false, -5, {}}, true, nullptr, {false, 0, {}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value.number));
        const sOptionRow& row = Row(c.store, c.name);
        sSearchOptions o = DefaultSearchOptions();
        QString reason;
        EXPECT_EQ(SetOptionValue(row, c.value, o, &reason), c.taken);
        EXPECT_EQ(OptionValueFits(row, c.value), c.taken);
        if (c.taken) {
            // A row without a field keeps nothing of it.
            EXPECT_EQ(OptionValue(row, o), row.field != nullptr ? c.readBack : DefaultOptionValue(row));
        } else {
            EXPECT_EQ(reason, QString::fromLatin1(c.reason));
            EXPECT_TRUE(o == DefaultSearchOptions());
        }
    }
    EXPECT_EQ(DefaultSearchOptions().Sensibility, 3);
    sSearchOptions top = DefaultSearchOptions();
    ASSERT_TRUE(SetOptionValue(Row(eOptionStore::Profile, "tbSensibility"), {false, 0, {}}, top));
    EXPECT_EQ(top.Sensibility, kSensibilityTicks - 1);
}

// The texts the search converts, held to their form before it converts
// them; the others take any text.
TEST(OptionTable, TextsTheSearchConvertsHoldTheirForm)
{
    struct sCase
    {
        const char* name;
        const char* text;
        std::int32_t dateFormat;
        const char* reason; // null: it converts
    };
    const sCase cases[] = {
        {"lFileSizeMin", "12", 0, nullptr},
        {"lFileSizeMax", "abc", 0, "a whole number expected"},
        {"lFileSizeMin", "", 0, "a whole number expected"},
        {"lFileSizeMax", "-1", 0, "a whole number of 0 or more expected, -1 found"},
        {"lFileSizeMin", "+4", 0, nullptr},
        {"leDateFrom", "31/12/2020", 0, nullptr},
        {"leDateTo", "31/12/2020", 1, "a date yyyy/mm/dd expected"},
        {"leDateFrom", "12/31/2020", 2, nullptr},
        {"leDateFrom", "abc", 2, "a date mm/dd/yyyy expected"},
        {"cobFilenameWildcards", "abc", 0, nullptr},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        QString reason;
        EXPECT_EQ(OptionTextConverts(Row(eOptionStore::Profile, c.name), QString::fromLatin1(c.text), c.dateFormat,
                                     &reason),
                  c.reason == nullptr);
        EXPECT_EQ(reason, QString::fromLatin1(c.reason));
    }
}

// The text named when the search's records do not convert is one the search
// converts: a date only while the date switch is on, a size whatever its
// switch says.
TEST(OptionTable, TheTextThatStopsTheSearchIsOneItConverts)
{
    struct sCase
    {
        bool dates;
        const char* sizeMin;
        const char* dateTo;
        const char* fault;
    };
    const sCase cases[] = {
        {false, "abc", "junk", "lFileSizeMin: a whole number expected"},
        {true, "12", "junk", "leDateTo: a date dd/mm/yyyy expected"},
        {false, "12", "junk", ""},
        {false, "-5", "31/12/2020", "lFileSizeMin: a whole number of 0 or more expected, -5 found"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.sizeMin) + " " + c.dateTo);
        sSearchOptions options = DefaultSearchOptions();
        options.DateFormat = 0;
        options.FileDateFilter = c.dates;
        options.SizeMin = QString::fromLatin1(c.sizeMin);
        options.DateFrom = QStringLiteral("31/12/2019");
        options.DateTo = QString::fromLatin1(c.dateTo);
        EXPECT_EQ(SearchTextFault(options), QString::fromLatin1(c.fault));
    }
}

} // namespace
