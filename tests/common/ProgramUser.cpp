#include "common/ProgramUser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "lib/LibSpec.h"
#include "logread/ZipReader.h"
#include "platform/Registry.h"
#include "startup/Settings.h"

namespace testutil {

namespace {

// Every group of the settings record, through the store now set.
void WriteAllSettings()
{
    TRegistry reg(KEY_ALL_ACCESS);
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(reg.OpenKey(GetRegistryKeyPath(), true));
    WriteSettingsGroup(reg, QString());
    for (const QString& key : SettingsSubkeys()) {
        reg.CloseKey();
        EXPECT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QLatin1Char('\\') + key, true));
        WriteSettingsGroup(reg, key);
    }
}

void ReadAllSettings()
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(reg.OpenKeyReadOnly(GetRegistryKeyPath()));
    ReadSettingsGroup(reg, QString());
    for (const QString& key : SettingsSubkeys()) {
        reg.CloseKey();
        EXPECT_TRUE(reg.OpenKeyReadOnly(GetRegistryKeyPath() + QLatin1Char('\\') + key));
        ReadSettingsGroup(reg, key);
    }
}

const char* const kQuietValues[] = {"ScanOnStart", "EnumNet", "EnumIpScan"};

} // namespace

sChildRun RunChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(program, arguments);
    sChildRun run;
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.exitCode = child.exitCode();
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    run.err = QString::fromUtf8(child.readAllStandardError());
    return run;
}

TProgramUser::TProgramUser()
{
    for (const char* sub : {"cfg", "data", "cache", "run", "home"})
        EXPECT_TRUE(QDir().mkpath(Folder(sub)));
    QFile::setPermissions(Folder("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Folder("home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder("cfg"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Folder("data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), Folder("cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Folder("run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QUENLOWE_FAULT"));
    WriteQuietSettings();
}

QString TProgramUser::StoreFile() const
{
    return dir.filePath(QStringLiteral("cfg/Quenlowe/Registry.db"));
}

void TProgramUser::WriteQuietSettings() const
{
    // This process's settings wait in a scratch store meanwhile.
    const QString ownStore = TRegistry::StoreFile();
    const QTemporaryDir scratch;
    const QString kept = scratch.filePath(QStringLiteral("Kept.db"));
    TRegistry::SetStoreFile(kept);
    WriteAllSettings();
    const bool defaultsApplied = gSettings.DefaultsApplied;

    SetDefaultSettings(true);
    gSettings.ScanOnStart = 0;
    gSettings.EnumNet = 0;
    gSettings.EnumIpScan = 0;
    QFile::remove(StoreFile());
    EXPECT_TRUE(QDir().mkpath(QFileInfo(StoreFile()).path()));
    TRegistry::SetStoreFile(StoreFile());
    WriteAllSettings();

    TRegistry::SetStoreFile(kept);
    ReadAllSettings();
    gSettings.DefaultsApplied = defaultsApplied;
    TRegistry::SetStoreFile(ownStore);
}

void TProgramUser::QuietenStoredSettings() const
{
    for (const char* name : kQuietValues)
        StoreSetting(QStringLiteral("NetServ"), QLatin1String(name), 0);
}

QString TProgramUser::WorkingDir() const
{
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return Folder("data") + GetWorkingDir().mid(own.size());
}

int TProgramUser::RunProgramAndTerminate(const QString& program, const QStringList& readyDescriptions)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(program, {});
    if (!child.waitForStarted(30000)) {
        ADD_FAILURE() << program.toStdString() << " did not start";
        return -1;
    }
    // The child is another process: its log file is the only gate there is.
    const QString log = WorkingDir() + QStringLiteral("/Logs.dat");
    bool shown = false;
    for (int i = 0; i < 3000 && !shown && child.state() == QProcess::Running; ++i) {
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) {
            QStringList missing = readyDescriptions;
            for (const QString& text : logread::ReadLog(file.readAll(), true).entries)
                missing.removeAll(logread::ParseEntry(text).description);
            shown = missing.isEmpty();
        }
        if (!shown)
            QThread::msleep(20);
    }
    if (!shown) {
        ADD_FAILURE() << child.readAllStandardError().toStdString();
        child.kill();
        child.waitForFinished();
        return -1;
    }
    child.terminate(); // SIGTERM
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}

int TProgramUser::StoredSetting(const QString& key, const QString& name) const
{
    const QString ownStore = TRegistry::StoreFile();
    TRegistry::SetStoreFile(StoreFile());
    int value = -1;
    {
        TRegistry reg(KEY_READ);
        if (reg.OpenKeyReadOnly(GetRegistryKeyPath() + QLatin1Char('\\') + key) && reg.ValueExists(name))
            value = reg.ReadInteger(name);
    }
    TRegistry::SetStoreFile(ownStore);
    return value;
}

void TProgramUser::StoreSetting(const QString& key, const QString& name, int value) const
{
    const QString ownStore = TRegistry::StoreFile();
    TRegistry::SetStoreFile(StoreFile());
    {
        TRegistry reg(KEY_ALL_ACCESS);
        EXPECT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QLatin1Char('\\') + key, true));
        reg.WriteInteger(name, value);
    }
    TRegistry::SetStoreFile(ownStore);
}

std::vector<std::pair<logread::sLogEntry, QString>> TProgramUser::ZippedLog() const
{
    std::vector<std::pair<logread::sLogEntry, QString>> entries;
    const logread::sZipEntry zip = logread::ReadSingleEntryZip(WorkingDir() + QStringLiteral("/Logs.zip"));
    EXPECT_TRUE(zip.ok) << zip.error.toStdString();
    const logread::sLogRead read = logread::ReadLog(zip.data, true);
    EXPECT_TRUE(read.ok) << read.error.toStdString();
    for (const QString& text : read.entries)
        entries.emplace_back(logread::ParseEntry(text), text);
    return entries;
}

std::vector<logread::sLogEntry> TProgramUser::ZippedEntries() const
{
    std::vector<logread::sLogEntry> entries;
    for (const auto& [entry, text] : ZippedLog())
        entries.push_back(entry);
    return entries;
}

} // namespace testutil
