// The search's options read from a real settings store with no window: a
// profile written by the program's own store code and the settings pages'
// values come back as the option table sets them; a profile that is not
// there is said so; each value is read by its name, alone, so one missing
// or damaged costs only itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QTemporaryDir>

#include "common/StoredProfiles.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "scan/OptionTable.h"
#include "scan/StoredOptions.h"

namespace {

class StoredOptionsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The settings pages' values of the options into their keys, as the
    // window saves them; skip leaves that value out.
    static void WriteSettings(const sSearchOptions& o, const std::vector<const char*>& skip = {})
    {
        TRegistry reg(KEY_ALL_ACCESS);
        for (const eOptionStore store : {eOptionStore::Controls, eOptionStore::ParamsExpert}) {
            const QString key = QLatin1Char('\\') + GetRegistryKeyPath()
                                + (store == eOptionStore::Controls ? QStringLiteral("\\Controls")
                                                                   : QStringLiteral("\\ParamsExpert"));
            ASSERT_TRUE(reg.OpenKey(key, true));
            for (const sOptionRow& row : OptionRows()) {
                if (row.store != store || std::any_of(skip.begin(), skip.end(), [&row](const char* name) {
                        return qstrcmp(row.name, name) == 0;
                    }))
                    continue;
                const sOptionValue v = OptionValue(row, o);
                if (v.isText)
                    reg.WriteString(QLatin1String(row.name), v.text);
                else
                    reg.WriteInteger(QLatin1String(row.name), v.number);
            }
            reg.CloseKey();
        }
    }
    static void WriteValue(const QString& profile, const char* name, const sOptionValue& v)
    {
        TRegistry reg(KEY_ALL_ACCESS);
        ASSERT_TRUE(reg.OpenKey(ProfilesKeyPath() + QLatin1Char('\\') + profile, false));
        if (v.isText)
            reg.WriteString(QLatin1String(name), v.text);
        else
            reg.WriteInteger(QLatin1String(name), v.number);
    }

    QTemporaryDir dir;
    testutil::TStoreFileFor store{dir.filePath(QStringLiteral("Registry.db"))};
};

// Every row of a store away from its default, in the stores the window
// writes: the settings' keys and a profile made by WriteProfileValues.
TEST_F(StoredOptionsTest, EveryStoredOptionComesBackAsTheTableSetsIt)
{
    sSearchOptions settings = DefaultSearchOptions();
    sSearchOptions profile = DefaultSearchOptions();
    for (const sOptionRow& row : OptionRows()) {
        if (row.field == nullptr || row.store == eOptionStore::None)
            continue;
        sOptionValue v = DefaultOptionValue(row);
        if (v.isText)
            v.text = QStringLiteral("7");
        else
            v.number = v.number == row.maximum ? row.minimum : row.maximum;
        ASSERT_TRUE(SetOptionValue(row, v, row.store == eOptionStore::Profile ? profile : settings)) << row.name;
    }
    ASSERT_FALSE(settings == DefaultSearchOptions());
    ASSERT_FALSE(profile == DefaultSearchOptions());
    // A memo's lines as a save keeps them, and as the window shows them.
    profile.PathMasks = QStringLiteral("a\r\nb");
    WriteSettings(settings);
    WriteProfileValues(QStringLiteral("Every"), testutil::ProfileValuesOf(profile), 0);
    profile.PathMasks = QStringLiteral("a\nb");

    sSearchOptions read = DefaultSearchOptions();
    EXPECT_TRUE(ReadSettingsSearchOptions(read));
    EXPECT_TRUE(read == settings);
    read = DefaultSearchOptions();
    sProfileLoadFailure failure;
    EXPECT_FALSE(LoadProfileSearchOptions(QStringLiteral("every"), read, &failure)) << failure.value.toStdString();
    EXPECT_TRUE(read == profile);

    // Both, then the enabling rules: the program started with the profile.
    sSearchOptions started = profile;
    for (const sOptionRow& row : OptionRows()) {
        if (row.field != nullptr && (row.store == eOptionStore::Controls || row.store == eOptionStore::ParamsExpert)) {
            ASSERT_TRUE(SetOptionValue(row, OptionValue(row, settings), started));
        }
    }
    ApplyEnablingRules(started);
    sSearchOptions searched;
    EXPECT_FALSE(ProfileSearchOptions(QStringLiteral("Every"), searched));
    EXPECT_TRUE(searched == started);
}

TEST_F(StoredOptionsTest, AProfileThatIsNotThereIsSaidSo)
{
    // No store at all: none is made for the asking.
    sSearchOptions o;
    o.Mode = 0;
    sProfileLoadFailure failure;
    EXPECT_TRUE(ProfileSearchOptions(QStringLiteral("p"), o, &failure));
    EXPECT_TRUE(failure.keyMissing);
    EXPECT_EQ(o.Mode, 0);
    EXPECT_FALSE(QFileInfo::exists(TRegistry::StoreFile()));

    WriteProfileValues(QStringLiteral("p"), testutil::ProfileValuesOf(DefaultSearchOptions()), 0);
    for (const char* name : {"q", "p\\q"}) {
        failure = {};
        EXPECT_TRUE(LoadProfileSearchOptions(QLatin1String(name), o, &failure));
        EXPECT_TRUE(failure.keyMissing);
    }
}

// Damaged stores, one damage each, read with no window: each value is read
// by its name, alone, wherever its row stands; one missing or damaged takes
// its own default and is named, every other value comes back, the folders
// too. A damaged value of a profile makes its load fail; one missing (a row
// added after the profile was saved, anywhere in the table) does not. What
// was read saves whole and reads back without a word.
TEST_F(StoredOptionsTest, EachValueIsReadByItsNameAlone)
{
    // Every row of each store away from its default.
    sSearchOptions settings = DefaultSearchOptions();
    sSearchOptions profile = DefaultSearchOptions();
    for (const sOptionRow& row : OptionRows()) {
        if (row.field == nullptr || row.store == eOptionStore::None)
            continue;
        sOptionValue v = DefaultOptionValue(row);
        if (v.isText)
            v.text = QStringLiteral("7");
        else
            v.number = v.number == row.maximum ? row.minimum : row.maximum;
        ASSERT_TRUE(SetOptionValue(row, v, row.store == eOptionStore::Profile ? profile : settings)) << row.name;
    }
    const std::vector<const sOptionRow*> controls = StoreRows(eOptionStore::Controls);
    const std::vector<const sOptionRow*> expert = StoreRows(eOptionStore::ParamsExpert);
    const std::vector<const sOptionRow*> load = ProfileLoadRows();
    const auto middle = [](const std::vector<const sOptionRow*>& rows) { return rows[rows.size() / 2]->name; };

    enum eDamage { Missing, AsText, AsNumber, Renamed };
    struct sCase
    {
        const char* key; // "Controls", "ParamsExpert" or "p", the profile
        const char* value;
        eDamage damage;
        std::int32_t number = 0; // AsNumber's
        const char* reason = "missing";
    };
    const char* const textExpected = "a text expected, an integer found";
    const char* const integerExpected = "an integer expected, a text found";
    const sCase cases[] = {
        {"Controls", controls.front()->name, Missing},
        {"Controls", middle(controls), Missing},
        {"Controls", controls.back()->name, Missing},
        {"ParamsExpert", expert.front()->name, Missing},
        {"ParamsExpert", middle(expert), Missing},
        {"ParamsExpert", expert.back()->name, Missing},
        {"p", load.front()->name, Missing},
        {"p", middle(load), Missing},
        {"p", load.back()->name, Missing},
        // A missing text is missing as a number is.
        {"Controls", "Trash", Missing},
        {"p", "mPathWildcards", Missing},
        {"p", "leDateFrom", Missing},
        // Of another type, or a value its row cannot hold.
        {"Controls", "DateFormat", AsText, 0, integerExpected},
        {"Controls", "CsvDelimiter", AsNumber, 59, textExpected},
        {"ParamsExpert", "ImageMargin100Mode", AsText, 0, integerExpected},
        {"p", "cbFileName", AsText, 0, integerExpected},
        {"p", "cobFilenameWildcards", AsNumber, 1, textExpected},
        {"p", "ScanMode", AsNumber, 3, "no scan mode 3"},
        {"p", "cmbFileSize", AsNumber, 4, "no item 4 in a list of 4"},
        {"Controls", "NumMaxThreads", AsNumber, -1, "no item -1 in a list of 1025"},
        // Every kind of row holds its range as a script's value is held to
        // it: a box, a setting the search never reads, a number edit, an
        // up-down, the slider's tick.
        {"Controls", "DateFormat", AsNumber, 3, "no item 3 in a list of 3"},
        {"Controls", "ScanHiddenFiles", AsNumber, 7, "a whole number from 0 to 1 expected, 7 found"},
        {"Controls", "ShowHint", AsNumber, -1, "a whole number from 0 to 1 expected, -1 found"},
        {"ParamsExpert", "ImageMargin100Value", AsNumber, 26, "a whole number from 0 to 25 expected, 26 found"},
        {"p", "eFileName", AsNumber, 11, "a whole number from 0 to 10 expected, 11 found"},
        {"p", "tbSensibility", AsNumber, 9, "a whole number from 0 to 6 expected, 9 found"},
        // A stored name damaged: the value is missing under its own name.
        {"Controls", "ScanHiddenFiles", Renamed},
        {"p", "eVideoDuration", Renamed},
        // The folders' switch counts as off; its list, when the switch is
        // on, as no list: the folders stay as they are.
        {"p", kProfileLoadDirs, Missing},
        {"p", kProfileLoadPathsList, Missing},
        {"p", kProfileLoadPathsList, AsNumber, 0, textExpected},
    };
    for (const sCase& c : cases) {
        const bool inProfile = qstrcmp(c.key, "p") == 0;
        const bool damaged = c.damage == AsText || c.damage == AsNumber;
        SCOPED_TRACE(std::string(c.key) + "\\" + c.value + " " + std::to_string(int(c.damage)));
        {
            TRegistry reg(KEY_ALL_ACCESS);
            reg.DeleteKey(QLatin1Char('\\') + GetRegistryKeyPath());
        }
        WriteSettings(settings);
        WriteProfileValues(QStringLiteral("p"), testutil::ProfileValuesOf(profile), 1);
        WriteValue(QStringLiteral("p"), kProfileLoadPathsList, {true, 0, QStringLiteral("/a\r\n/b\r\n")});
        {
            TRegistry reg(KEY_ALL_ACCESS);
            ASSERT_TRUE(reg.OpenKey(inProfile ? ProfilesKeyPath() + QStringLiteral("\\p")
                                              : GetRegistryKeyPath() + QLatin1Char('\\') + QLatin1String(c.key),
                                    false));
            const QString name = QLatin1String(c.value);
            if (c.damage == Missing || c.damage == Renamed) {
                ASSERT_TRUE(reg.DeleteValue(name));
            }
            if (c.damage == Renamed)
                reg.WriteInteger(name.left(name.size() - 1) + QChar(0x00E5), 1);
            if (c.damage == AsText)
                reg.WriteString(name, QStringLiteral("1"));
            if (c.damage == AsNumber)
                reg.WriteInteger(name, c.number);
        }
        // What the read should give: the value named at its default, when
        // it is an option.
        sSearchOptions expectedSettings = settings;
        sSearchOptions expectedProfile = profile;
        if (const sOptionRow* row = FindOptionRow(inProfile ? eOptionStore::Profile
                                                  : qstrcmp(c.key, "Controls") == 0 ? eOptionStore::Controls
                                                                                    : eOptionStore::ParamsExpert,
                                                  QString::fromLatin1(c.value));
            row != nullptr) {
            ASSERT_TRUE(SetOptionValue(*row, DefaultOptionValue(*row), inProfile ? expectedProfile : expectedSettings));
        }
        TStoredValueIssues issues;
        sSearchOptions read = DefaultSearchOptions();
        EXPECT_EQ(ReadSettingsSearchOptions(read, &issues), inProfile);
        EXPECT_TRUE(read == expectedSettings);
        sSearchOptions readProfile = DefaultSearchOptions();
        sProfileLoadFailure failure;
        std::optional<QString> folders;
        EXPECT_EQ(LoadProfileSearchOptions(QStringLiteral("p"), readProfile, &failure, {}, &folders, &issues),
                  inProfile && damaged);
        EXPECT_TRUE(readProfile == expectedProfile);
        const bool foldersRead = !(inProfile && (qstrcmp(c.value, kProfileLoadDirs) == 0
                                                 || qstrcmp(c.value, kProfileLoadPathsList) == 0));
        EXPECT_EQ(folders.value_or(QString()), foldersRead ? QStringLiteral("/a\r\n/b\r\n") : QString());
        // Named, once, with why.
        ASSERT_EQ(issues.size(), 1u);
        EXPECT_EQ(issues[0].key, inProfile ? QStringLiteral("Profiles\\p") : QLatin1String(c.key));
        EXPECT_EQ(issues[0].value, QLatin1String(c.value));
        EXPECT_EQ(issues[0].reason, QLatin1String(c.reason));
        EXPECT_EQ(issues[0].damaged, damaged);
        if (inProfile && damaged) {
            EXPECT_EQ(failure.value, QLatin1String(c.value));
            EXPECT_EQ(failure.reason, QLatin1String(c.reason));
        }

        // Saved as read, the profile reads back whole.
        WriteProfileValues(QStringLiteral("p"), testutil::ProfileValuesOf(readProfile), 0);
        issues.clear();
        sSearchOptions again = DefaultSearchOptions();
        EXPECT_FALSE(LoadProfileSearchOptions(QStringLiteral("p"), again, nullptr, {}, nullptr, &issues));
        EXPECT_TRUE(issues.empty());
        EXPECT_TRUE(again == readProfile);
    }
}

// The program started with a profile searches with every value of the
// settings it can read: one missing or damaged costs only itself.
TEST_F(StoredOptionsTest, AProfilesSearchKeepsEverySettingItCanRead)
{
    sSearchOptions settings = DefaultSearchOptions();
    settings.ScanHiddenFiles = false;
    settings.ScanHiddenFolders = false;
    settings.ImageMargin100Mode = 2;
    WriteSettings(settings, {"NumMaxThreads"});
    WriteProfileValues(QStringLiteral("Profile 0"), testutil::ProfileValuesOf(DefaultSearchOptions()), 0);
    {
        TRegistry reg(KEY_ALL_ACCESS);
        ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\Controls"), false));
        reg.WriteString(QStringLiteral("DateFormat"), QStringLiteral("x"));
    }
    sSearchOptions searched;
    sProfileLoadFailure failure;
    TStoredValueIssues issues;
    EXPECT_FALSE(ProfileSearchOptions(QStringLiteral("Profile 0"), searched, &failure, &issues));
    EXPECT_FALSE(searched.ScanHiddenFiles);
    EXPECT_FALSE(searched.ScanHiddenFolders);
    EXPECT_EQ(searched.ImageMargin100Mode, 2);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(StoredValueIssueText(issues[0]),
              QStringLiteral("Controls\\DateFormat: an integer expected, a text found, its default taken"));
    EXPECT_EQ(StoredValueIssueText(issues[1]), QStringLiteral("Controls\\NumMaxThreads: missing, its default taken"));
}

} // namespace
