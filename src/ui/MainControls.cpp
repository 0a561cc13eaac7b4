#include "ui/MainControls.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardPaths>

#include "lib/LibSpec.h"
#include "lib/Sregistry.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/Registry.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"
#include "platform/UserAccount.h"
#include "startup/InitExe.h"
#include "scan/OptionTable.h"
#include "scan/StoredOptions.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/OptionBinders.h"

namespace {

const QString kUnit = QStringLiteral("MainControls");
const QString kLoad = QStringLiteral("RegistryLoadStep2");
const QString kSave = QStringLiteral("RegistrySaveStep2");

// The order in which the defaults are given, which is neither the load's
// nor the save's; "CrashMode" and "ShowParamsExpert" are switches that are
// not kept with the others.
constexpr const char* kDefaultsOrder[] = {
    "ShowHint", "NoSoundEffects", "ShowCellHint", "RibbonVisible", "KeepSystemAwake", "SleepModeThresholdDuration",
    "IgnoreReadOnly", "ScanHiddenFolders", "ScanHiddenFiles", "ScanArchives", "ScanSystemFolders",
    "FollowJunctionPoints", "DateFormat", "Trash", "NumMaxThreads", "CrashMode", "IdentifySubGroupsSameContentFileX",
    "IdentifySubGroupsSameContentImage", "IdentifySubGroupsSameContentVideo", "IdentifySubGroupsSameContentAudio",
    "CompareDurationVideo", "CompareDurationAudio", "LogLevel3", "SpeedVsAccuracy", "DisplayGroupsWith1Item",
    "CsvDelimiter", "ShowParamsExpert", "AutoHideEmptyGroups", "CheckNewVersion", "DebugMode",
    // The expert group.
    "ItemDateType", "ShowExif", "ShowHiddenShares", "AlsoDeleteEmptySystemDirs", "DuplFoldersFastMode",
    "ConfimationQuitWhenResults", "ConfirmRemoveDupl", "ConfirmRemoveAllDupl", "ConfirmRemoveSystemFiles",
    "ConfirmMasterFileReplacement", "ConfirmMove2StorageFolder", "RegroupEmptyMetadata", "ImageMargin100Value",
    "ImageMargin100Mode", "VideoAnalysisMode", "SelectionOpenMaxFiles", "ProcessExcludedFiles",
    "AutoPurgeCacheFileSize", "AutoPurgeCacheFileDays", "AutoPurgeCacheFileSizeUnit", "ArchivesSizeMax",
    "ArchivesSizeMaxUnit", "ArchivesFileSizeMax", "ArchivesFileSizeMaxUnit", "ArchivesScanArchivesUnalterable",
    "ArchivesLikeFolder",
};

// Where the save leaves the order of the load: the value moves just before
// or just after its anchor.
struct sSaveMove
{
    const char* Name;
    bool Before;
    const char* Anchor;
};
constexpr sSaveMove kSaveMoves[] = {
    {"NoSoundEffects", true, "ShowHint"},
    {"ScanArchives", true, "ScanSystemFolders"},
    {"LogLevel3", false, "DisplayGroupsWith1Item"},
    {"DebugMode", false, "LogLevel3"},
    {"ConfirmRemoveSystemFiles", false, "VideoAnalysisMode"},
};

std::vector<const sOptionRow*> InSaveOrder(std::vector<const sOptionRow*> rows)
{
    auto find = [&](const char* name) {
        return std::find_if(rows.begin(), rows.end(),
                            [&](const sOptionRow* row) { return qstrcmp(row->name, name) == 0; });
    };
    for (const sSaveMove& move : kSaveMoves) {
        auto it = find(move.Name);
        if (it == rows.end())
            continue; // a move of the other group
        const sOptionRow* row = *it;
        rows.erase(it);
        auto anchor = find(move.Anchor);
        rows.insert(move.Before ? anchor : anchor + 1, row);
    }
    return rows;
}

// A row of the cloud table and its key under "Cloud".
struct sCloudRow
{
    const char* Key;
    QLineEdit* Name;
    QLineEdit* Path;
};

// In the table's order. The second and third rows are stored under each
// other's key names, as stores written by the program have them.
std::array<sCloudRow, 9> CloudRows(TfMain& m)
{
    return {{
        {"OneDrive", m.eCloudOneDriveName, m.eCloudOneDrivePathFilename},
        {"DropBox", m.eCloudGoogleDriveName, m.eCloudGoogleDrivePathFilename},
        {"GoogleDrive", m.eCloudDropBoxName, m.eCloudDropBoxPathFilename},
        {"ICloudDrive", m.eCloudICloudDriveName, m.eCloudIcloudDrivePathFilename},
        {"Mega", m.eCloudMegaName, m.eCloudMegaPathFilename},
        {"pCloud", m.eCloudPCloudName, m.eCloudPCloudPathFilename},
        {"CloudBox", m.eCloudBoxName, m.eCloudBoxPathFilename},
        {"kDrive", m.eCloudKDriveName, m.eCloudKDrivePathFilename},
        {"CloudX", m.eCloudXName, m.eCloudXPathFilename},
    }};
}

// From the root, whatever key the object has open.
QString KeyPath(const QString& key)
{
    return QLatin1Char('\\') + GetRegistryKeyPath() + QLatin1Char('\\') + key;
}

QString CloudKeyPath(const char* key)
{
    return KeyPath(QStringLiteral("Cloud\\") + QLatin1String(key));
}

// Reads the group's key into its controls, each control as soon as its
// value is read; a value missing or damaged gives its control the default
// alone (issues says which), and the rest is read.
void ReadGroup(TRegistry& reg, eOptionStore store, TfMain& main, TStoredValueIssues& issues)
{
    ReadSettingsKey(
        reg, store,
        [&main](const sOptionRow& row, const sOptionValue& read, bool defaulted) {
            if (defaulted)
                ResetOptionControl(main, row);
            else
                ShowOptionValue(main, row, read);
        },
        issues);
}

void WriteGroup(TRegistry& reg, const QString& key, eOptionStore store, const TfMain& main)
{
    if (!reg.OpenKey(KeyPath(key), true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + key);
    for (const sOptionRow* row : InSaveOrder(StoreRows(store))) {
        const QString name = QLatin1String(row->name);
        sOptionValue v;
        try {
            v = ControlOptionValue(main, *row);
        } catch (const EConvertError&) {
            // An edit left empty (or holding no whole number) must not cost
            // the values after it: its default is kept instead.
            v = DefaultOptionValue(*row);
            LogAdd(kUnit, __LINE__, kSave, QStringLiteral("Not a number, default written: ") + name,
                   eLogLevel::Warning,
                   QLatin1Char('"') + main.findChild<QLineEdit*>(QLatin1String(row->control))->text()
                       + QLatin1Char('"'));
        }
        if (v.isText)
            reg.WriteString(name, v.text);
        else
            reg.WriteInteger(name, v.number);
    }
    reg.CloseKey();
}

// Kept beside the values of "Controls" and read only when there: a store
// written before they were kept reads as the expert sheet hidden and the
// window not maximised. A value of another type is left as missing.
const QString kShowParamsExpert = QStringLiteral("ShowParamsExpert");
const QString kWindowState = QStringLiteral("WindowState");

void ReadOptionalControls(TRegistry& reg, TfMain& main)
{
    if (!reg.OpenKey(KeyPath(QStringLiteral("Controls")), false))
        return;
    const auto read = [&reg](const QString& name, std::int32_t missing) {
        if (!reg.ValueExists(name))
            return missing;
        try {
            return reg.ReadInteger(name);
        } catch (const ERegistryException&) {
            return missing;
        }
    };
    main.cbShowParamsExpert->setChecked(read(kShowParamsExpert, 0) != 0);
    main.SavedWindowState = read(kWindowState, 0) == 1 ? 1 : 0;
    reg.CloseKey();
}

void WriteOptionalControls(TRegistry& reg, TfMain& main)
{
    if (!reg.OpenKey(KeyPath(QStringLiteral("Controls")), true))
        throw ERegistryException(QStringLiteral("Failed to create key Controls"));
    reg.WriteInteger(kShowParamsExpert, main.cbShowParamsExpert->isChecked() ? 1 : 0);
    reg.WriteInteger(kWindowState, main.SavedWindowState);
    reg.CloseKey();
}

// The cache-age edit shows the settings record's value; the settings
// record, not this store, keeps it.
void SetCacheDaysEdit(TfMain& main)
{
    main.leDeleteCacheTooOldDays->setText(QString::number(gSettings.DeleteCacheTooOldDays.load()));
}

// Reads the three groups. A value of the first two that cannot be read
// costs only itself (logged), a key of them missing its values; both keys
// missing, or a value of the cloud table that cannot be read, raise
// ERegistryException and end the reading there.
void ReadAll(TfMain& main)
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(GetRegistryKeyPath(), false))
        reg.CloseKey();
    // A store that never kept the window's values (neither key is there)
    // has nothing to keep: the defaults are saved and read back.
    if (!reg.KeyExists(KeyPath(QStringLiteral("Controls"))) && !reg.KeyExists(KeyPath(QStringLiteral("ParamsExpert"))))
        throw ERegistryException(QStringLiteral("Failed to open key Controls"));
    TStoredValueIssues issues;
    ReadGroup(reg, eOptionStore::Controls, main, issues);
    ReadOptionalControls(reg, main);
    SetCacheDaysEdit(main);
    ReadGroup(reg, eOptionStore::ParamsExpert, main, issues);
    LogStoredValueIssues(kUnit, kLoad, issues);
    for (const sCloudRow& row : CloudRows(main))
        RegReadNamePath(*row.Name, *row.Path, CloudKeyPath(row.Key), reg);
}

void LogStep(int line, const QString& text, int step)
{
    LogAdd(kUnit, line, kLoad, text + QString::number(step), eLogLevel::Init);
}

// Saves the defaults the controls were just given; false, after an error
// entry, when the store refuses them.
bool SaveDefaults(TfMain& main)
{
    try {
        RegistrySaveStep2(main);
        return true;
    } catch (const Exception& e) {
        LogAdd(kUnit, __LINE__, kLoad, e, eLogLevel::Error, QStringLiteral("The defaults could not be saved"));
        return false;
    }
}

// One numbered run of the load. A run that falls back to the defaults saves
// them and reads them back in a nested run, once: when the nested run fails
// too, the controls keep the defaults.
void LoadRun(TfMain& main, bool mayRecover)
{
    const int step = ++InitStepCount;
    LogStep(__LINE__, QStringLiteral("Begin Step "), step);
    bool reload = false;
    if (gSettings.DefaultsApplied) {
        main.SetControlDefaults();
        reload = SaveDefaults(main);
    } else {
        try {
            ReadAll(main);
        } catch (const Exception& e) {
            if (mayRecover) {
                LogAdd(kUnit, __LINE__, kLoad, e, eLogLevel::Warning);
                main.SetControlDefaults();
                reload = SaveDefaults(main);
            } else {
                LogAdd(kUnit, __LINE__, kLoad, e, eLogLevel::Error,
                       QStringLiteral("The saved defaults do not read back; the defaults are kept"));
                main.SetControlDefaults();
            }
        }
    }
    gSettings.DefaultsApplied = false;
    if (reload)
        LoadRun(main, false);
    else
        SetCacheDaysEdit(main); // also when the reading stopped before it
    LogStep(__LINE__, QStringLiteral("End Step "), step);
}

} // namespace

std::array<sCloudFolder, 9> DefaultCloudFolders(const QString& home, const QString& documents)
{
    return {{
        {QStringLiteral("OneDrive"), home + QStringLiteral("/OneDrive")},
        {QStringLiteral("Google Drive"), QString()},
        {QStringLiteral("DropBox"), home + QStringLiteral("/Dropbox")},
        {QStringLiteral("iCloud Drive"), QString()},
        {QStringLiteral("MEGA"), documents + QStringLiteral("/MEGA")},
        {QStringLiteral("pCloud Drive"), home + QStringLiteral("/pCloudDrive")},
        {QStringLiteral("Box"), QString()},
        {QStringLiteral("kDrive"), home + QStringLiteral("/kDrive")},
        {QString(), QString()},
    }};
}

void TfMain::SetControlDefaults()
{
    // The two groups and the switches that are not kept, in the order the
    // defaults are given: each switch's handler runs as its state changes.
    std::vector<const sOptionRow*> rows = StoreRows(eOptionStore::Controls);
    const std::vector<const sOptionRow*> expert = StoreRows(eOptionStore::ParamsExpert);
    rows.insert(rows.end(), expert.begin(), expert.end());
    const auto named = [](const char* name) {
        return std::any_of(std::begin(kDefaultsOrder), std::end(kDefaultsOrder),
                           [name](const char* n) { return qstrcmp(n, name) == 0; });
    };
    for (const char* name : kDefaultsOrder) {
        if (qstrcmp(name, "CrashMode") == 0) {
            cbCrashMode->setChecked(false);
            continue;
        }
        if (qstrcmp(name, "ShowParamsExpert") == 0) {
            cbShowParamsExpert->setChecked(false);
            continue;
        }
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [name](const sOptionRow* row) { return qstrcmp(row->name, name) == 0; });
        if (it != rows.end())
            ResetOptionControl(*this, **it);
    }
    // A value the order does not name gets its default after them.
    for (const sOptionRow* row : rows) {
        if (!named(row->name))
            ResetOptionControl(*this, *row);
    }
    const auto folders =
        DefaultCloudFolders(GetAccountHomeDir(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const auto cloud = CloudRows(*this);
    for (size_t i = 0; i < cloud.size(); ++i) {
        cloud[i].Name->setText(folders[i].Name);
        cloud[i].Path->setText(folders[i].Path);
    }
}

void RegistryLoadStep2(TfMain& main)
{
    LoadRun(main, true);
}

void RegistrySaveStep2(TfMain& main)
{
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(GetRegistryKeyPath(), true))
        throw ERegistryException(QStringLiteral("Failed to create key ") + GetRegistryKeyPath());
    reg.CloseKey();
    WriteGroup(reg, QStringLiteral("Controls"), eOptionStore::Controls, main);
    WriteOptionalControls(reg, main);
    WriteGroup(reg, QStringLiteral("ParamsExpert"), eOptionStore::ParamsExpert, main);
    for (const sCloudRow& row : CloudRows(main))
        RegWriteNamePath(row.Name->text(), row.Path->text(), CloudKeyPath(row.Key), reg);
}
