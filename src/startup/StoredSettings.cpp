#include "startup/StoredSettings.h"

#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/Registry.h"
#include "platform/RtlExceptions.h"
#include "startup/Settings.h"

namespace {

// A version other than the current one is logged as the start-up's settings
// step reports it.
const QString kUnit = QStringLiteral("InitExe");

// The top-level subkeys of the settings ("Scan" holds "Scan\Video" and
// "Scan\CellHint").
QStringList SettingsTopSubkeys()
{
    QStringList keys;
    for (const QString& key : SettingsSubkeys()) {
        const QString top = key.section(QLatin1Char('\\'), 0, 0);
        if (!keys.contains(top))
            keys.append(top);
    }
    return keys;
}

} // namespace

QString SettingsKey()
{
    return GetRegistryKeyPath();
}

bool SettingsStored()
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(SettingsKey()))
        return false;
    if (reg.ValueExists(QStringLiteral("Version")))
        return true;
    for (const QString& key : SettingsTopSubkeys())
        if (reg.KeyExists(key)) // below the open key
            return true;
    return false;
}

bool DeleteStoredSettings()
{
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(SettingsKey(), false)) {
        reg.DeleteValue(QStringLiteral("Version"));
        reg.CloseKey();
    }
    for (const QString& key : SettingsTopSubkeys())
        reg.DeleteKey(SettingsKey() + QLatin1Char('\\') + key);
    return !SettingsStored();
}

QStringList ReadStoredSettings()
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    QStringList defaulted;
    if (reg.OpenKeyReadOnly(SettingsKey()))
        ReadSettingsGroup(reg, QString(), &defaulted);
    if (gSettings.Version.Get() != CurrentSettingsVersion())
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("RegistryLoadStep1"),
                          QStringLiteral("Reloading default registry"), eLogLevel::Info, QString(), -1);
    for (const QString& key : SettingsSubkeys()) {
        reg.CloseKey(); // a subkey that does not open reads as missing values
        reg.OpenKeyReadOnly(SettingsKey() + QLatin1Char('\\') + key);
        ReadSettingsGroup(reg, key, &defaulted);
    }
    return defaulted;
}

bool ReadStoredSettingsOnly()
{
    SetDefaultSettings(true);
    if (!SettingsStored())
        return false;
    try {
        ReadStoredSettings();
        return true;
    } catch (const ExceptionEx&) {
    } catch (const Exception&) {
    }
    SetDefaultSettings(true);
    return false;
}
