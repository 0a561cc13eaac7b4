#include "ui/MainControls.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/UserFolders.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "platform/UserAccount.h"
#include "scan/SearchOptions.h"
#include "startup/CommandLine.h"
#include "startup/Settings.h"
#include "startup/StartFile.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// A kept value: its key, name, control, kind (Flag, Index, Number, Text) and
// default, in the order of the load.
struct sKept
{
    const char* key;
    const char* value;
    const char* control;
    char kind;
    int number;
    const char* text = nullptr; // a text's default; null: the storage folder
};

const sKept kKept[] = {
    {"Controls", "DateFormat", "cbDateFormat", 'I', 0},
    {"Controls", "Trash", "eTrash", 'T', 0},
    {"Controls", "NumMaxThreads", "cbMaxThreads", 'I', 0},
    {"Controls", "IdentifySubGroupsSameContentFileX", "cbIdentifySubGroupsSameContentFileX", 'F', 0},
    {"Controls", "IdentifySubGroupsSameContentImage", "cbIdentifySubGroupsSameContentImage", 'F', 1},
    {"Controls", "IdentifySubGroupsSameContentVideo", "cbIdentifySubGroupsSameContentVideo", 'F', 0},
    {"Controls", "IdentifySubGroupsSameContentAudio", "cbIdentifySubGroupsSameContentAudio", 'F', 1},
    {"Controls", "CompareDurationVideo", "cbCompareDurationVideo", 'F', 1},
    {"Controls", "CompareDurationAudio", "cbCompareDurationAudio", 'F', 1},
    {"Controls", "ShowHint", "cbShowHint", 'F', 1},
    {"Controls", "NoSoundEffects", "cbNoSoundEffects", 'F', 0},
    {"Controls", "ShowCellHint", "cbShowCellHint", 'F', 1},
    {"Controls", "RibbonVisible", "cbRibbonVisible", 'F', 1},
    {"Controls", "KeepSystemAwake", "cbKeepSystemAwake", 'F', 1},
    {"Controls", "SleepModeThresholdDuration", "leSleepModeThresholdDuration", 'N', 0},
    {"Controls", "IgnoreReadOnly", "cbIgnoreReadOnly", 'F', 1},
    {"Controls", "AutoHideEmptyGroups", "cbAutoHideEmptyGroups", 'F', 0},
    {"Controls", "CheckNewVersion", "cbCheckNewVersion", 'F', 1},
    {"Controls", "ScanHiddenFolders", "cbScanHiddenFolders", 'F', 1},
    {"Controls", "ScanHiddenFiles", "cbScanHiddenFiles", 'F', 1},
    {"Controls", "ScanSystemFolders", "cbScanSystemFolders", 'F', 1},
    {"Controls", "ScanArchives", "cbScanArchives", 'F', 0},
    {"Controls", "FollowJunctionPoints", "cbFollowJunctionPoints", 'F', 0},
    {"Controls", "LogLevel3", "cbLogLevel3", 'F', 0},
    {"Controls", "DebugMode", "cbDebugMode", 'F', 0},
    {"Controls", "SpeedVsAccuracy", "cbSpeedVsAccuracy", 'F', 1},
    {"Controls", "DisplayGroupsWith1Item", "cbDisplayGroupsWith1Item", 'F', 0},
    {"Controls", "CsvDelimiter", "leCsvSeparator", 'T', 0, ","},
    {"ParamsExpert", "ItemDateType", "cbItemDateType", 'I', 2},
    {"ParamsExpert", "ProcessExcludedFiles", "cbProcessExcludedFiles", 'F', 0},
    {"ParamsExpert", "ShowExif", "cbShowExif", 'F', 1},
    {"ParamsExpert", "ShowHiddenShares", "cbShowHiddenShares", 'F', 1},
    {"ParamsExpert", "AlsoDeleteEmptySystemDirs", "cbAlsoDeleteEmptySystemDirs", 'F', 0},
    {"ParamsExpert", "DuplFoldersFastMode", "cbDuplFoldersFastMode", 'F', 0},
    {"ParamsExpert", "ConfimationQuitWhenResults", "cbConfimationQuitWhenResults", 'F', 1},
    {"ParamsExpert", "ConfirmRemoveDupl", "cbConfirmRemoveDupl", 'I', 0},
    {"ParamsExpert", "ConfirmRemoveAllDupl", "cbConfirmRemoveAllDupl", 'I', 0},
    {"ParamsExpert", "ConfirmRemoveSystemFiles", "cbConfirmRemoveSystemFiles", 'I', 0},
    {"ParamsExpert", "ConfirmMasterFileReplacement", "cbConfirmMasterFileReplacement", 'I', 0},
    {"ParamsExpert", "ConfirmMove2StorageFolder", "cbConfirmMove2StorageFolder", 'I', 0},
    {"ParamsExpert", "ImageMargin100Value", "leImageMargin100Value", 'N', 0},
    {"ParamsExpert", "ImageMargin100Mode", "cbImageMargin100Mode", 'I', 0},
    {"ParamsExpert", "VideoAnalysisMode", "cbVideoAnalysisMode", 'I', 0},
    {"ParamsExpert", "RegroupEmptyMetadata", "cbRegroupEmptyMetadata", 'F', 0},
    {"ParamsExpert", "SelectionOpenMaxFiles", "leSelectionOpenMaxFiles", 'N', 20},
    {"ParamsExpert", "ArchivesSizeMax", "leArchivesSizeMax", 'N', 100},
    {"ParamsExpert", "ArchivesSizeMaxUnit", "cbArchivesSizeMax", 'I', 2},
    {"ParamsExpert", "ArchivesFileSizeMax", "leArchivesFileSizeMax", 'N', 10},
    {"ParamsExpert", "ArchivesFileSizeMaxUnit", "cbArchivesFileSizeMax", 'I', 2},
    {"ParamsExpert", "AutoPurgeCacheFileSize", "leAutoPurgeCacheFileSize", 'N', 100},
    {"ParamsExpert", "AutoPurgeCacheFileSizeUnit", "cbAutoPurgeCacheFileSize", 'I', 1},
    {"ParamsExpert", "AutoPurgeCacheFileDays", "leAutoPurgeCacheFileDays", 'N', 30},
    {"ParamsExpert", "ArchivesScanArchivesUnalterable", "cbArchivesScanArchivesUnalterable", 'F', 0},
    {"ParamsExpert", "ArchivesLikeFolder", "cbArchivesLikeFolder", 'F', 0},
};

// The cloud table's rows with the key each is stored under: the Google
// Drive row under "DropBox", the DropBox row under "GoogleDrive".
struct sCloud
{
    const char* key;
    const char* name;
    const char* path;
};
const sCloud kCloud[] = {
    {"OneDrive", "eCloudOneDriveName", "eCloudOneDrivePathFilename"},
    {"DropBox", "eCloudGoogleDriveName", "eCloudGoogleDrivePathFilename"},
    {"GoogleDrive", "eCloudDropBoxName", "eCloudDropBoxPathFilename"},
    {"ICloudDrive", "eCloudICloudDriveName", "eCloudIcloudDrivePathFilename"},
    {"Mega", "eCloudMegaName", "eCloudMegaPathFilename"},
    {"pCloud", "eCloudPCloudName", "eCloudPCloudPathFilename"},
    {"CloudBox", "eCloudBoxName", "eCloudBoxPathFilename"},
    {"kDrive", "eCloudKDriveName", "eCloudKDrivePathFilename"},
    {"CloudX", "eCloudXName", "eCloudXPathFilename"},
};

// From the root, whatever key is open.
QString Key(const QString& sub)
{
    return QLatin1Char('\\') + GetRegistryKeyPath() + QLatin1Char('\\') + sub;
}

QString CloudKey(const char* row)
{
    return Key(QStringLiteral("Cloud\\") + QLatin1String(row));
}

template <class T>
T* Control(TfMain& m, const char* name)
{
    T* control = m.findChild<T*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// The control's state as text: a box 1 or 0, a list its item index, an edit
// its text.
QString State(TfMain& m, const sKept& k)
{
    switch (k.kind) {
    case 'F': return QString::number(Control<QCheckBox>(m, k.control)->isChecked() ? 1 : 0);
    case 'I': return QString::number(Control<QComboBox>(m, k.control)->currentIndex());
    default: return Control<QLineEdit>(m, k.control)->text();
    }
}

QString DefaultState(const sKept& k)
{
    if (k.kind == 'T')
        return k.text != nullptr ? QString::fromLatin1(k.text) : GetStorageDir();
    return QString::number(k.number);
}

// A state other than the default, as the user might leave it.
QString OtherState(TfMain& m, const sKept& k)
{
    switch (k.kind) {
    case 'F': return QString::number(1 - k.number);
    case 'I': return QString::number((k.number + 1) % Control<QComboBox>(m, k.control)->count());
    case 'N': return QString::number(k.number + 7);
    default: return QStringLiteral("/other/") + QLatin1String(k.value);
    }
}

void SetState(TfMain& m, const sKept& k, const QString& state)
{
    switch (k.kind) {
    case 'F': Control<QCheckBox>(m, k.control)->setChecked(state == QLatin1String("1")); break;
    case 'I': Control<QComboBox>(m, k.control)->setCurrentIndex(state.toInt()); break;
    default: Control<QLineEdit>(m, k.control)->setText(state);
    }
}

QString OtherCloud(const sCloud& c, bool path)
{
    return QStringLiteral("typed ") + QLatin1String(path ? c.path : c.name);
}

// Every kept control and cloud edit away from its default.
void SetOthers(TfMain& m)
{
    for (const sKept& k : kKept)
        SetState(m, k, OtherState(m, k));
    for (const sCloud& c : kCloud) {
        Control<QLineEdit>(m, c.name)->setText(OtherCloud(c, false));
        Control<QLineEdit>(m, c.path)->setText(OtherCloud(c, true));
    }
}

std::vector<sCloudFolder> WindowCloudDefaults()
{
    const auto d = DefaultCloudFolders(GetAccountHomeDir(),
                                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return {d.begin(), d.end()};
}

// Whether every kept control (cloud edits included) shows its default, or,
// with others, the state SetOthers gave it.
void ExpectStates(TfMain& m, bool others)
{
    for (const sKept& k : kKept)
        EXPECT_EQ(State(m, k), others ? OtherState(m, k) : DefaultState(k)) << k.value;
    const auto defaults = WindowCloudDefaults();
    for (size_t i = 0; i < std::size(kCloud); ++i) {
        const sCloud& c = kCloud[i];
        EXPECT_EQ(Control<QLineEdit>(m, c.name)->text(), others ? OtherCloud(c, false) : defaults[i].Name) << c.name;
        EXPECT_EQ(Control<QLineEdit>(m, c.path)->text(), others ? OtherCloud(c, true) : defaults[i].Path) << c.path;
    }
}

// Every kept control as SetOthers left it, but those named, which show
// their defaults.
void ExpectStatesBut(TfMain& m, const std::vector<const char*>& defaulted)
{
    for (const sKept& k : kKept) {
        const bool isDefault = std::any_of(defaulted.begin(), defaulted.end(),
                                           [&k](const char* name) { return qstrcmp(k.value, name) == 0; });
        EXPECT_EQ(State(m, k), isDefault ? DefaultState(k) : OtherState(m, k)) << k.value;
    }
}

// What the store holds for every kept value: its type and its value as text;
// the values named by defaulted hold their defaults in any case.
void ExpectStored(TfMain& m, bool others, const std::vector<const char*>& defaulted = {})
{
    TRegistry reg(KEY_READ);
    for (const sKept& k : kKept) {
        SCOPED_TRACE(k.value);
        ASSERT_TRUE(reg.OpenKey(Key(QLatin1String(k.key)), false));
        const QString name = QLatin1String(k.value);
        const bool isDefault = std::any_of(defaulted.begin(), defaulted.end(),
                                           [&k](const char* d) { return qstrcmp(k.value, d) == 0; });
        const QString expected = others && !isDefault ? OtherState(m, k) : DefaultState(k);
        if (k.kind == 'T') {
            EXPECT_EQ(reg.GetValueKind(name), REG_SZ);
            EXPECT_EQ(reg.ReadString(name), expected);
        } else {
            EXPECT_EQ(reg.GetValueKind(name), REG_DWORD);
            EXPECT_EQ(QString::number(reg.ReadInteger(name)), expected);
        }
        reg.CloseKey();
    }
    const auto defaults = WindowCloudDefaults();
    for (size_t i = 0; i < std::size(kCloud); ++i) {
        const sCloud& c = kCloud[i];
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(reg.OpenKey(CloudKey(c.key), false));
        EXPECT_EQ(reg.GetValueKind(QStringLiteral("Name")), REG_SZ);
        EXPECT_EQ(reg.ReadString(QStringLiteral("Name")), others ? OtherCloud(c, false) : defaults[i].Name);
        EXPECT_EQ(reg.ReadString(QStringLiteral("PathFilename")), others ? OtherCloud(c, true) : defaults[i].Path);
        reg.CloseKey();
    }
}

// "Begin Step n" and "End Step n" of the load, in log order, as (begin?, n).
std::vector<std::pair<bool, int>> LoadSteps(const testutil::TLogCapture& log)
{
    std::vector<std::pair<bool, int>> steps;
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("MainControls"))) {
        if (e.function != QLatin1String("RegistryLoadStep2"))
            continue;
        for (const bool begin : {true, false}) {
            const QString head = begin ? QStringLiteral("Begin Step ") : QStringLiteral("End Step ");
            if (e.description.startsWith(head))
                steps.emplace_back(begin, e.description.mid(head.size()).toInt());
        }
    }
    return steps;
}

int CountLevel(const testutil::TLogCapture& log, const QString& level, const QString& function)
{
    int n = 0;
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("MainControls")))
        n += e.level == level && e.function == function ? 1 : 0;
    return n;
}

class MainControlsTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gSettings.NumMaxThreadsX32 = 24;
        gSettings.DefaultsApplied = false;
        gSettings.DeleteCacheTooOldDays = 45;
    }
    void TearDown() override
    {
        gSettings.DefaultsApplied = false;
    }
};

} // namespace

TEST_F(MainControlsTest, DefaultsAreWrittenAndReadBackInANestedStep)
{
    struct sCase
    {
        const char* name;
        std::function<void()> prepare;
        bool warning;
    };
    auto storeOthers = [] {
        TfMain m;
        SetOthers(m);
        RegistrySaveStep2(m);
    };
    const sCase cases[] = {
        // Just after a reset of the settings nothing is read.
        {"settings reset", [&] { storeOthers(); gSettings.DefaultsApplied = true; }, false},
        // A store without the window's keys (the first start) reads nothing
        // either.
        {"Controls missing", [] {}, true},
        {"both keys deleted",
         [&] {
             storeOthers();
             TRegistry().DeleteKey(Key(QStringLiteral("Controls")));
             TRegistry().DeleteKey(Key(QStringLiteral("ParamsExpert")));
         },
         true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRegistry().DeleteKey(GetRegistryKeyPath());
        c.prepare();
        testutil::TLogCapture log;
        TfMain m;
        ExpectStates(m, false);
        ExpectStored(m, false);
        EXPECT_FALSE(gSettings.DefaultsApplied);
        EXPECT_EQ(m.leDeleteCacheTooOldDays->text(), QStringLiteral("45"));
        // The nested load has its own pair of numbers inside the step's own.
        const auto steps = LoadSteps(log);
        ASSERT_EQ(steps.size(), 4u);
        const int n = steps[0].second;
        EXPECT_EQ(steps, (std::vector<std::pair<bool, int>>{{true, n}, {true, n + 1}, {false, n + 1}, {false, n}}));
        EXPECT_EQ(CountLevel(log, QStringLiteral("Warning"), QStringLiteral("RegistryLoadStep2")), c.warning ? 1 : 0);
        EXPECT_EQ(CountLevel(log, QStringLiteral("Error"), QStringLiteral("RegistryLoadStep2")), 0);
    }
}

TEST_F(MainControlsTest, TheConstructionReadsTheStoreOnceTheThreadListIsFilled)
{
    {
        TfMain first;
        SetOthers(first); // cbMaxThreads on item 1
        RegistrySaveStep2(first);
    }
    testutil::TLogCapture log;
    TfMain m;
    ExpectStates(m, true);
    // After the thread list is filled (the restored item exists), before the
    // crash defence.
    const auto load = log.EntriesOf(QStringLiteral("MainControls"));
    const auto main = log.EntriesOf(QStringLiteral("Main"));
    ASSERT_FALSE(load.empty());
    ASSERT_FALSE(main.empty());
    EXPECT_EQ(main.front().first.function, QStringLiteral("ManageCrashFiles"));
    EXPECT_LT(load.back().first.id, main.front().first.id);
    EXPECT_EQ(LoadSteps(log).size(), 2u);
}

// The value's stored data cut to two bytes, behind the store's back: a
// row no writer makes.
void CutToTwoBytes(const char* key, const char* value)
{
    QString file = TRegistry::StoreFile();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    const QString folded = QString::fromLatin1(value).toCaseFolded();
    const QByteArray units(reinterpret_cast<const char*>(folded.utf16()), folded.size() * 2);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "UPDATE vals SET data = substr(data, 1, 2) WHERE folded = ?1 AND key = "
                                 "(SELECT id FROM keys WHERE name = ?2)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    const QString keyName = QString::fromLatin1(key);
    const QByteArray keyUnits(reinterpret_cast<const char*>(keyName.utf16()), keyName.size() * 2);
    sqlite3_bind_blob(st, 1, units.constData(), int(units.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, keyUnits.constData(), int(keyUnits.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Damaged stores, one damage each. Each value is read by its name, alone:
// one missing or damaged shows its default (a damaged one with one Warning
// naming it), every other value comes back, and the next save writes both
// keys whole. Only a store without both keys, or a cloud value that cannot
// be read, puts every control back to its default.
TEST_F(MainControlsTest, LoadCases)
{
    struct sCase
    {
        const char* name;
        std::function<void(TRegistry&)> damage; // with the program key open
        std::vector<const char*> defaulted;     // the values that show their defaults
        int warnings;                           // of the load, each naming its value
        bool reset = false;                     // every control back to its default
        std::function<void(TfMain&)> check = nullptr;
    };
    auto inKey = [](TRegistry& reg, const char* sub) {
        reg.CloseKey();
        ASSERT_TRUE(reg.OpenKey(Key(QLatin1String(sub)), false));
    };
    auto missing = [&](const char* sub, std::vector<const char*> names) {
        return [&inKey, sub, names](TRegistry& reg) {
            inKey(reg, sub);
            for (const char* name : names)
                ASSERT_TRUE(reg.DeleteValue(QLatin1String(name)));
        };
    };
    const sCase cases[] = {
        {"stored values", [](TRegistry&) {}, {}, 0},
        // The first, a middle and the last value of each key missing, as a
        // row added anywhere in the table finds an older store.
        {"the first Controls value missing", missing("Controls", {"DateFormat"}), {"DateFormat"}, 0},
        {"a middle Controls value missing", missing("Controls", {"NumMaxThreads"}), {"NumMaxThreads"}, 0},
        {"the last Controls values missing", missing("Controls", {"DisplayGroupsWith1Item", "CsvDelimiter"}),
         {"DisplayGroupsWith1Item", "CsvDelimiter"}, 0},
        {"the first expert value missing", missing("ParamsExpert", {"ItemDateType"}), {"ItemDateType"}, 0},
        {"a middle expert value missing", missing("ParamsExpert", {"ImageMargin100Mode"}), {"ImageMargin100Mode"}, 0},
        {"the last expert value missing", missing("ParamsExpert", {"ArchivesLikeFolder"}), {"ArchivesLikeFolder"}, 0},
        {"values missing apart", missing("ParamsExpert", {"ShowExif", "AutoPurgeCacheFileDays"}),
         {"ShowExif", "AutoPurgeCacheFileDays"}, 0},
        // A missing text is missing as a number is: its default, not the
        // empty text.
        {"Trash missing", missing("Controls", {"Trash"}), {"Trash"}, 0},
        // Of another type.
        {"NumMaxThreads as a text",
         [&](TRegistry& reg) { inKey(reg, "Controls"); reg.WriteString(QStringLiteral("NumMaxThreads"), "2"); },
         {"NumMaxThreads"}, 1},
        {"DateFormat as a text",
         [&](TRegistry& reg) { inKey(reg, "Controls"); reg.WriteString(QStringLiteral("DateFormat"), "1"); },
         {"DateFormat"}, 1},
        {"CsvDelimiter as a number",
         [&](TRegistry& reg) { inKey(reg, "Controls"); reg.WriteInteger(QStringLiteral("CsvDelimiter"), 59); },
         {"CsvDelimiter"}, 1},
        {"ImageMargin100Mode as binary data",
         [&](TRegistry& reg) {
             inKey(reg, "ParamsExpert");
             reg.WriteBinaryData(QStringLiteral("ImageMargin100Mode"), QByteArray("\1\0\0\0", 4));
         },
         {"ImageMargin100Mode"}, 1},
        // A stored name damaged: the value is missing under its own name.
        {"a damaged stored name",
         [&](TRegistry& reg) {
             inKey(reg, "Controls");
             ASSERT_TRUE(reg.DeleteValue(QStringLiteral("ScanHiddenFiles")));
             reg.WriteInteger(QStringLiteral("ScanHiddenFil\u00e5s"), 0);
         },
         {"ScanHiddenFiles"}, 0},
        // Data no writer stores: the store is set aside with every other
        // value, and the purge age alone takes its default.
        {"the purge age in two bytes", [](TRegistry&) { CutToTwoBytes("ParamsExpert", "AutoPurgeCacheFileDays"); },
         {"AutoPurgeCacheFileDays"}, 1},
        // A key missing whole costs its own values.
        {"ParamsExpert missing", [](TRegistry& reg) { reg.DeleteKey(Key(QStringLiteral("ParamsExpert"))); },
         {"ItemDateType", "ProcessExcludedFiles", "ShowExif", "ShowHiddenShares", "AlsoDeleteEmptySystemDirs",
          "DuplFoldersFastMode", "ConfimationQuitWhenResults", "ConfirmRemoveDupl", "ConfirmRemoveAllDupl",
          "ConfirmRemoveSystemFiles", "ConfirmMasterFileReplacement", "ConfirmMove2StorageFolder",
          "ImageMargin100Value", "ImageMargin100Mode", "VideoAnalysisMode", "RegroupEmptyMetadata",
          "SelectionOpenMaxFiles", "ArchivesSizeMax", "ArchivesSizeMaxUnit", "ArchivesFileSizeMax",
          "ArchivesFileSizeMaxUnit", "AutoPurgeCacheFileSize", "AutoPurgeCacheFileSizeUnit", "AutoPurgeCacheFileDays",
          "ArchivesScanArchivesUnalterable", "ArchivesLikeFolder"},
         1},
        {"a cloud name as a number",
         [&](TRegistry& reg) { inKey(reg, "Cloud\\kDrive"); reg.WriteInteger(QStringLiteral("Name"), 1); }, {}, 1,
         true},
        // Outside its row's range: its default, named, as a script's value
        // is refused.
        {"DateFormat beyond its list",
         [&](TRegistry& reg) { inKey(reg, "Controls"); reg.WriteInteger(QStringLiteral("DateFormat"), 3); },
         {"DateFormat"}, 1},
        {"NumMaxThreads beyond its range",
         [&](TRegistry& reg) { inKey(reg, "Controls"); reg.WriteInteger(QStringLiteral("NumMaxThreads"), 1025); },
         {"NumMaxThreads"}, 1},
        {"a box neither on nor off",
         [&](TRegistry& reg) { inKey(reg, "Controls"); reg.WriteInteger(QStringLiteral("ShowHint"), 7); },
         {"ShowHint"}, 1},
        {"a number edit beyond its range",
         [&](TRegistry& reg) { inKey(reg, "ParamsExpert"); reg.WriteInteger(QStringLiteral("ImageMargin100Value"), 26); },
         {"ImageMargin100Value"}, 1},
        // A thread count within the row's range that this machine's list
        // lacks (a store of a larger machine) is kept, searched with and
        // saved as it is, until the user chooses an item.
        {"a thread count the list lacks",
         [&](TRegistry& reg) { inKey(reg, "Controls"); reg.WriteInteger(QStringLiteral("NumMaxThreads"), 1000); },
         {}, 0, false,
         [](TfMain& m) {
             EXPECT_EQ(m.cbMaxThreads->currentIndex(), -1);
             EXPECT_EQ(m.SearchOptionsFromControls().MaxThreadsIndex, 1000);
             const auto stored = [&m] {
                 RegistrySaveStep2(m);
                 TRegistry reg;
                 EXPECT_TRUE(reg.OpenKey(Key(QStringLiteral("Controls")), false));
                 return reg.ReadInteger(QStringLiteral("NumMaxThreads"));
             };
             EXPECT_EQ(stored(), 1000);
             m.cbMaxThreads->setCurrentIndex(1);
             EXPECT_EQ(m.SearchOptionsFromControls().MaxThreadsIndex, 1);
             EXPECT_EQ(stored(), 1);
         }},
        {"Trash as an expandable text",
         [&](TRegistry& reg) { inKey(reg, "Controls"); reg.WriteExpandString(QStringLiteral("Trash"), "/x/$HOME"); },
         {}, 0, false, [](TfMain& m) { EXPECT_EQ(m.eTrash->text(), QStringLiteral("/x/$HOME")); }},
        {"numbers as decimal text",
         [&](TRegistry& reg) {
             inKey(reg, "Controls");
             reg.WriteInteger(QStringLiteral("SleepModeThresholdDuration"), -5);
             inKey(reg, "ParamsExpert");
             reg.WriteInteger(QStringLiteral("ArchivesSizeMax"), 1234);
         },
         {}, 0, false,
         [](TfMain& m) {
             EXPECT_EQ(m.leSleepModeThresholdDuration->text(), QStringLiteral("-5"));
             EXPECT_EQ(m.leArchivesSizeMax->text(), QStringLiteral("1234"));
         }},
        {"a cloud row missing", [](TRegistry& reg) { reg.DeleteKey(Key(QStringLiteral("Cloud\\Mega"))); }, {}, 0,
         false,
         [](TfMain& m) {
             EXPECT_EQ(m.eCloudMegaName->text(), QString());
             EXPECT_EQ(m.eCloudMegaPathFilename->text(), QString());
         }},
        {"Cloud missing", [](TRegistry& reg) { reg.DeleteKey(Key(QStringLiteral("Cloud"))); }, {}, 0, false,
         [](TfMain& m) {
             EXPECT_EQ(m.eCloudOneDriveName->text(), QString());
             EXPECT_EQ(m.eCloudXPathFilename->text(), QString());
         }},
        {"the crossed rows",
         [&](TRegistry& reg) {
             inKey(reg, "Cloud\\GoogleDrive");
             reg.WriteString(QStringLiteral("Name"), "Drops");
             inKey(reg, "Cloud\\DropBox");
             reg.WriteString(QStringLiteral("PathFilename"), "/home/<UserAccount>/gdrive");
         },
         {}, 0, false,
         [](TfMain& m) {
             EXPECT_EQ(m.eCloudDropBoxName->text(), QStringLiteral("Drops"));
             EXPECT_EQ(m.eCloudGoogleDrivePathFilename->text(), QStringLiteral("/home/<UserAccount>/gdrive"));
         }},
    };
    TfMain m;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRegistry().DeleteKey(GetRegistryKeyPath());
        SetOthers(m);
        RegistrySaveStep2(m);
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath(), false));
            c.damage(reg);
        }
        // The controls are the working copy: what the load does not touch
        // would keep the defaults.
        m.SetControlDefaults();
        gSettings.DeleteCacheTooOldDays = 12;
        testutil::TLogCapture log;
        RegistryLoadStep2(m);
        EXPECT_EQ(m.leDeleteCacheTooOldDays->text(), QStringLiteral("12"));
        EXPECT_EQ(CountLevel(log, QStringLiteral("Warning"), QStringLiteral("RegistryLoadStep2")), c.warnings);
        EXPECT_EQ(LoadSteps(log).size(), c.reset ? 4u : 2u);
        if (c.reset) {
            ExpectStates(m, false);
            ExpectStored(m, false);
            continue;
        }
        if (c.check) {
            c.check(m);
            continue;
        }
        // Each value not read is named in the log, or its key missing whole.
        for (const char* name : c.defaulted) {
            bool named = false;
            for (const auto& [e, text] : log.EntriesOf(QStringLiteral("MainControls")))
                named = named || text.contains(QLatin1String(name)) || text.contains(QStringLiteral("ParamsExpert: missing"));
            EXPECT_TRUE(named) << name;
        }
        ExpectStatesBut(m, c.defaulted);
        RegistrySaveStep2(m);
        ExpectStored(m, true, c.defaulted);
    }
}

TEST_F(MainControlsTest, SaveWritesEachKindInTheSaveOrder)
{
    TfMain m;
    SetOthers(m);
    m.eCloudDropBoxPathFilename->setText(QStringLiteral("/home/<UserAccount>/Dropbox"));
    m.eCloudGoogleDrivePathFilename->setText(QStringLiteral("/mnt/gdrive"));
    TRegistry().DeleteKey(GetRegistryKeyPath());
    RegistrySaveStep2(m);

    TRegistry reg;
    // The order of the load, but for four values; the expert sheet and the
    // window's state after them.
    ASSERT_TRUE(reg.OpenKey(Key(QStringLiteral("Controls")), false));
    EXPECT_EQ(reg.GetValueNames(),
              (QStringList{"DateFormat", "Trash", "NumMaxThreads", "IdentifySubGroupsSameContentFileX",
                           "IdentifySubGroupsSameContentImage", "IdentifySubGroupsSameContentVideo",
                           "IdentifySubGroupsSameContentAudio", "CompareDurationVideo", "CompareDurationAudio",
                           "NoSoundEffects", "ShowHint", "ShowCellHint", "RibbonVisible", "KeepSystemAwake",
                           "SleepModeThresholdDuration", "IgnoreReadOnly", "AutoHideEmptyGroups", "CheckNewVersion",
                           "ScanHiddenFolders", "ScanHiddenFiles", "ScanArchives", "ScanSystemFolders",
                           "FollowJunctionPoints", "SpeedVsAccuracy", "DisplayGroupsWith1Item", "LogLevel3",
                           "DebugMode", "CsvDelimiter", "ShowParamsExpert", "WindowState"}));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(Key(QStringLiteral("ParamsExpert")), false));
    EXPECT_EQ(reg.GetValueNames(),
              (QStringList{"ItemDateType", "ProcessExcludedFiles", "ShowExif", "ShowHiddenShares",
                           "AlsoDeleteEmptySystemDirs", "DuplFoldersFastMode", "ConfimationQuitWhenResults",
                           "ConfirmRemoveDupl", "ConfirmRemoveAllDupl", "ConfirmMasterFileReplacement",
                           "ConfirmMove2StorageFolder", "ImageMargin100Value", "ImageMargin100Mode",
                           "VideoAnalysisMode", "ConfirmRemoveSystemFiles", "RegroupEmptyMetadata",
                           "SelectionOpenMaxFiles", "ArchivesSizeMax", "ArchivesSizeMaxUnit", "ArchivesFileSizeMax",
                           "ArchivesFileSizeMaxUnit", "AutoPurgeCacheFileSize", "AutoPurgeCacheFileSizeUnit",
                           "AutoPurgeCacheFileDays", "ArchivesScanArchivesUnalterable", "ArchivesLikeFolder"}));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(Key(QStringLiteral("Cloud")), false));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"OneDrive", "DropBox", "GoogleDrive", "ICloudDrive", "Mega", "pCloud",
                                              "CloudBox", "kDrive", "CloudX"}));
    reg.CloseKey();
    // A Google Drive folder goes under "DropBox"; the placeholder is kept.
    ASSERT_TRUE(reg.OpenKey(CloudKey("DropBox"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("PathFilename")), QStringLiteral("/mnt/gdrive"));
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(CloudKey("GoogleDrive"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("PathFilename")), QStringLiteral("/home/<UserAccount>/Dropbox"));
    reg.CloseKey();

    // Every value in its place with its type, and read back unchanged.
    m.eCloudDropBoxPathFilename->setText(OtherCloud(kCloud[2], true));
    m.eCloudGoogleDrivePathFilename->setText(OtherCloud(kCloud[1], true));
    RegistrySaveStep2(m);
    ExpectStored(m, true);
    m.SetControlDefaults();
    RegistryLoadStep2(m);
    ExpectStates(m, true);
}

TEST_F(MainControlsTest, ANumberEditWithoutANumberSavesItsDefaultAndTheRestAfterIt)
{
    TfMain m;
    for (const char* text : {"", "abc", "12x", " 5", "99999999999"}) {
        SCOPED_TRACE(text);
        SetOthers(m);
        m.leSleepModeThresholdDuration->setText(QLatin1String(text));
        TRegistry().DeleteKey(GetRegistryKeyPath());
        testutil::TLogCapture log;
        ASSERT_NO_THROW(RegistrySaveStep2(m));
        bool named = false;
        for (const auto& [e, entry] : log.EntriesOf(QStringLiteral("MainControls"))) {
            named = named
                    || (e.level == QLatin1String("Warning") && e.function == QLatin1String("RegistrySaveStep2")
                        && e.description.contains(QLatin1String("SleepModeThresholdDuration")));
        }
        EXPECT_TRUE(named);
        // The default in its place, every later value written as the user left it.
        ExpectStored(m, true, {"SleepModeThresholdDuration"});
    }
}

TEST_F(MainControlsTest, AStoreThatRefusesTheDefaultsLeavesThemInTheControls)
{
    TfMain m;
    SetOthers(m);
    // A store whose folder cannot be made: nothing reads, nothing writes.
    TRegistry::SetStoreFile(QStringLiteral("/proc/self/none/Registry.db"));
    testutil::TLogCapture log;
    ASSERT_NO_THROW(RegistryLoadStep2(m));
    ExpectStates(m, false);
    EXPECT_EQ(m.leDeleteCacheTooOldDays->text(), QStringLiteral("45"));
    EXPECT_EQ(CountLevel(log, QStringLiteral("Warning"), QStringLiteral("RegistryLoadStep2")), 1);
    EXPECT_EQ(CountLevel(log, QStringLiteral("Error"), QStringLiteral("RegistryLoadStep2")), 1);
    EXPECT_EQ(LoadSteps(log).size(), 2u); // no second reading
}

TEST(CloudFoldersTest, EachClientsOwnFolder)
{
    const auto rows = DefaultCloudFolders(QStringLiteral("/srv/people/ann"), QStringLiteral("/srv/people/ann/Dokumente"));
    const std::vector<std::pair<QString, QString>> expected = {
        {"OneDrive", "/srv/people/ann/OneDrive"},
        {"Google Drive", ""},
        {"DropBox", "/srv/people/ann/Dropbox"},
        {"iCloud Drive", ""},
        {"MEGA", "/srv/people/ann/Dokumente/MEGA"},
        {"pCloud Drive", "/srv/people/ann/pCloudDrive"},
        {"Box", ""},
        {"kDrive", "/srv/people/ann/kDrive"},
        {"", ""},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].Name, expected[i].first) << i;
        EXPECT_EQ(rows[i].Path, expected[i].second) << i;
    }
}

TEST_F(MainControlsTest, CloudDefaultsFollowTheAccountsHomeAndTheDocumentsFolder)
{
    // The account's home is the password database's, whatever $HOME says;
    // the documents folder is the desktop's, renamed here.
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const QString home = QString::fromLocal8Bit(account->pw_dir);
    GetUserProfileDir(); // cached from the real $HOME, for the tests after this one
    const QByteArray savedHome = qgetenv("HOME");
    QTemporaryDir elsewhere;
    qputenv("HOME", QFile::encodeName(elsewhere.path()));
    const QString userDirs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                             + QStringLiteral("/user-dirs.dirs");
    {
        QFile f(userDirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    }
    TfMain m;
    m.SetControlDefaults();
    EXPECT_EQ(m.eCloudOneDrivePathFilename->text(), home + QStringLiteral("/OneDrive"));
    EXPECT_EQ(m.eCloudDropBoxPathFilename->text(), home + QStringLiteral("/Dropbox"));
    EXPECT_EQ(m.eCloudKDrivePathFilename->text(), home + QStringLiteral("/kDrive"));
    EXPECT_EQ(m.eCloudMegaPathFilename->text(), elsewhere.path() + QStringLiteral("/Dokumente/MEGA"));
    EXPECT_EQ(m.eCloudGoogleDrivePathFilename->text(), QString());
    EXPECT_EQ(m.eCloudDropBoxName->text(), QStringLiteral("DropBox"));
    QFile::remove(userDirs);
    qputenv("HOME", savedHome);
}
