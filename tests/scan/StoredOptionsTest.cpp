// The search's options read from a real settings store with no window: a
// profile written by the program's own store code and the settings pages'
// values come back as the option table sets them, and a profile that is
// not there, a value of another type or out of range, a settings key that
// lacks a value stop where the window stops; a store written before the
// newest rows gives those their defaults.

#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(StoredOptionsTest, ALoadStopsWhereTheWindowsLoadStops)
{
    // No store at all: none is made for the asking.
    sSearchOptions o;
    o.Mode = 0;
    sProfileLoadFailure failure;
    EXPECT_TRUE(ProfileSearchOptions(QStringLiteral("p"), o, &failure));
    EXPECT_TRUE(failure.keyMissing);
    EXPECT_EQ(o.Mode, 0);
    EXPECT_FALSE(QFileInfo::exists(TRegistry::StoreFile()));

    sSearchOptions byName = DefaultSearchOptions();
    byName.Mode = 0;
    byName.SameContent = false;
    byName.FileName = {true, 2, 0};
    struct sCase
    {
        const char* what;
        const char* value; // written over the saved one, or left out when missing is set
        sOptionValue written;
        bool missing;
        const char* stoppedAt;
        const char* reason;
        bool fileNameRead; // the value after ScanMode that the load keeps
    };
    const sCase cases[] = {
        {"whole", nullptr, {}, false, nullptr, nullptr, true},
        {"a text for a box", "cbFileName", {true, 0, QStringLiteral("1")}, false, "cbFileName",
         "an integer expected, a text found", false},
        {"no such list item", "cmbFileSize", {false, 4, {}}, false, "cmbFileSize", "no item 4 in a list of 4", true},
        {"no such mode", "ScanMode", {false, 3, {}}, false, "ScanMode", "no scan mode 3", false},
        {"no folders' switch", "LoadDirs", {}, true, "LoadDirs", "missing", true},
        {"folders without their list", "LoadDirs", {false, 1, {}}, false, "LoadPathsList",
         "a text expected, an integer found", true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProfileValues(QStringLiteral("p"), testutil::ProfileValuesOf(byName), 0);
        if (c.value != nullptr && c.missing) {
            TRegistry reg(KEY_ALL_ACCESS);
            ASSERT_TRUE(reg.OpenKey(ProfilesKeyPath() + QStringLiteral("\\p"), false));
            ASSERT_TRUE(reg.DeleteValue(QLatin1String(c.value)));
        } else if (c.value != nullptr) {
            WriteValue(QStringLiteral("p"), c.value, c.written);
            if (qstrcmp(c.value, "LoadDirs") == 0)
                WriteValue(QStringLiteral("p"), "LoadPathsList", {false, 0, {}});
        }
        sSearchOptions read = DefaultSearchOptions();
        failure = {};
        EXPECT_EQ(LoadProfileSearchOptions(QStringLiteral("p"), read, &failure), c.stoppedAt != nullptr);
        EXPECT_FALSE(failure.keyMissing);
        EXPECT_EQ(failure.value, QLatin1String(c.stoppedAt));
        EXPECT_EQ(failure.reason, QLatin1String(c.reason));
        EXPECT_EQ(read.FileName == byName.FileName, c.fileNameRead);
    }

    failure = {};
    EXPECT_TRUE(LoadProfileSearchOptions(QStringLiteral("q"), o, &failure));
    EXPECT_TRUE(failure.keyMissing);
    EXPECT_TRUE(LoadProfileSearchOptions(QStringLiteral("p\\q"), o, &failure));
    EXPECT_TRUE(failure.keyMissing);
}

// As at the window's start, the settings are read whole or not at all; a
// store written before the newest rows of a key lacks them alone, and those
// take their defaults while the rest is read. (The last expert value
// missing used to leave every setting unread.)
TEST_F(StoredOptionsTest, SettingsLackingAValueAreNotReadAtAll)
{
    // The rows are taken from the keys as they stand, so a row appended
    // later becomes the newest one here too.
    const std::vector<const sOptionRow*> controls = StoreRows(eOptionStore::Controls);
    const std::vector<const sOptionRow*> expert = StoreRows(eOptionStore::ParamsExpert);
    ASSERT_GE(controls.size(), 4u);
    ASSERT_GE(expert.size(), 2u);
    // Away from the defaults: two values at the front, so reading the rest
    // shows, and the newest rows of each key, so taking their defaults shows.
    sSearchOptions settings = DefaultSearchOptions();
    settings.ScanHiddenFiles = false;
    settings.ItemDateType = 0;
    const auto changeRow = [](const sOptionRow& row, sSearchOptions& options) {
        sOptionValue v = DefaultOptionValue(row);
        if (v.isText)
            v.text += QStringLiteral(";");
        else if (row.maximum > row.minimum)
            v.number = v.number < row.maximum ? v.number + 1 : row.minimum;
        else
            v.number += 1;
        EXPECT_TRUE(SetOptionValue(row, v, options)) << row.name;
        if (row.field != nullptr) {
            EXPECT_FALSE(OptionValue(row, options) == DefaultOptionValue(row)) << row.name;
        }
    };
    for (const sOptionRow* row : {controls[controls.size() - 3], controls[controls.size() - 2], controls.back(),
                                  expert[expert.size() - 2], expert.back()})
        changeRow(*row, settings);
    const auto defaulted = [&settings](std::vector<const sOptionRow*> rows) {
        sSearchOptions o = settings;
        for (const sOptionRow* row : rows)
            EXPECT_TRUE(SetOptionValue(*row, DefaultOptionValue(*row), o));
        return o;
    };
    struct sCase
    {
        std::vector<const sOptionRow*> skip;
        bool read;
        sSearchOptions expected;
    };
    const sSearchOptions defaults = DefaultSearchOptions();
    const sCase cases[] = {
        // Missing before a value that is there: damage.
        {{controls.front()}, false, defaults},
        {{controls[controls.size() / 2]}, false, defaults},
        {{expert.front()}, false, defaults},
        // The newest rows of a key.
        {{expert.back()}, true, defaulted({expert.back()})},
        {{expert[expert.size() - 2], expert.back()}, true, defaulted({expert[expert.size() - 2], expert.back()})},
        {{controls.back()}, true, defaulted({controls.back()})},
        {{controls[controls.size() - 2], controls.back()}, true,
         defaulted({controls[controls.size() - 2], controls.back()})},
        // Without its newest row but with one before it: damage still.
        {{controls[controls.size() - 3], controls.back()}, false, defaults},
        {{controls.back(), expert[expert.size() - 2]}, false, defaults},
    };
    for (const sCase& c : cases) {
        std::vector<const char*> skip;
        for (const sOptionRow* row : c.skip)
            skip.push_back(row->name);
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(skip.begin(), skip.end())));
        {
            TRegistry reg(KEY_ALL_ACCESS);
            reg.DeleteKey(QLatin1Char('\\') + GetRegistryKeyPath());
        }
        WriteSettings(settings, skip);
        sSearchOptions read = DefaultSearchOptions();
        EXPECT_EQ(ReadSettingsSearchOptions(read), c.read);
        EXPECT_TRUE(read == c.expected);
    }
    WriteSettings(settings);
    sSearchOptions read = DefaultSearchOptions();
    EXPECT_TRUE(ReadSettingsSearchOptions(read));
    EXPECT_TRUE(read == settings);
}

// A profile saved before its newest rows loads whole: those rows take their
// defaults, the rest and the folders are read. A value missing before one
// that is there still stops the load.
TEST_F(StoredOptionsTest, AProfileWithoutItsNewestRowsLoadsWhole)
{
    sSearchOptions saved = DefaultSearchOptions();
    saved.Mode = 0;
    saved.FileName = {true, 2, 0};
    saved.AudioDuration = {true, 5, 3};
    saved.AudioCodec = true;
    const std::vector<const sOptionRow*> rows = ProfileLoadRows();
    ASSERT_EQ(qstrcmp(rows.back()->name, "cmbAudioDuration"), 0);
    struct sCase
    {
        std::vector<const char*> missing;
        const char* stoppedAt;
    };
    const sCase cases[] = {
        {{"cmbAudioDuration"}, nullptr},
        {{"cmbAudioDuration", "eAudioDuration"}, nullptr},
        {{"eAudioDuration"}, "eAudioDuration"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.missing.front());
        WriteProfileValues(QStringLiteral("old"), testutil::ProfileValuesOf(saved), 1);
        {
            TRegistry reg(KEY_ALL_ACCESS);
            ASSERT_TRUE(reg.OpenKey(ProfilesKeyPath() + QStringLiteral("\\old"), false));
            for (const char* name : c.missing)
                ASSERT_TRUE(reg.DeleteValue(QLatin1String(name)));
            // The folders come after every option.
            reg.WriteString(QLatin1String(kProfileLoadPathsList), QStringLiteral("/a\r\n"));
        }
        sSearchOptions read = DefaultSearchOptions();
        read.AudioDuration = {false, 9, 4};
        sProfileLoadFailure failure;
        EXPECT_EQ(LoadProfileSearchOptions(QStringLiteral("old"), read, &failure), c.stoppedAt != nullptr);
        EXPECT_EQ(failure.value, QLatin1String(c.stoppedAt));
        EXPECT_EQ(read.FileName, saved.FileName);
        EXPECT_EQ(read.AudioCodec, saved.AudioCodec);
        sSearchOptions expected = saved;
        for (const char* name : c.missing) {
            if (c.stoppedAt != nullptr)
                break;
            const sOptionRow* row = FindOptionRow(eOptionStore::Profile, QString::fromLatin1(name));
            ASSERT_TRUE(SetOptionValue(*row, DefaultOptionValue(*row), expected));
        }
        if (c.stoppedAt == nullptr) {
            EXPECT_TRUE(read == expected);
            EXPECT_EQ(read.AudioDuration.Unit, DefaultSearchOptions().AudioDuration.Unit);
        } else {
            EXPECT_EQ(read.AudioDuration.Value, 9); // neither it nor the row after it
            EXPECT_EQ(read.AudioDuration.Unit, 4);
        }
    }
}

} // namespace
