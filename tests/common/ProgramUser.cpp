#include "common/ProgramUser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "lib/LibSpec.h"
#include "logread/ZipReader.h"
#include "platform/Registry.h"

namespace testutil {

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
    TRegistry::SetStoreFile(dir.filePath(QStringLiteral("cfg/Quenlowe/Registry.db")));
    int value = -1;
    {
        TRegistry reg(KEY_READ);
        if (reg.OpenKeyReadOnly(GetRegistryKeyPath() + QLatin1Char('\\') + key) && reg.ValueExists(name))
            value = reg.ReadInteger(name);
    }
    TRegistry::SetStoreFile(QString());
    return value;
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
