#pragma once

// A user of its own for a child program (the program file, an installed
// copy, a driver): settings, working folder, caches and runtime folder in a
// temporary folder, no display. Starts the program and reads what it left.

#include <vector>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "logread/LogReader.h"

namespace testutil {

struct sChildRun
{
    int exitCode = -1; // -1: it did not end within two minutes, or crashed
    QString out;
    QString err;
};

// Runs a program to its end with the environment, collecting its output.
sChildRun RunChild(const QString& program, const QStringList& arguments, const QProcessEnvironment& env);

class TProgramUser
{
public:
    // The child's settings store holds the program's full default settings
    // with the network discovery off (ScanOnStart, EnumNet and EnumIpScan
    // 0), so no child looks beyond 127.0.0.1 (see WriteQuietSettings).
    TProgramUser();

    // The folder of the user's home, XDG configuration, data, cache and
    // runtime folders: "home", "cfg", "data", "cache", "run".
    QString Folder(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The child's working folder: this process's, moved to the child's data
    // folder.
    QString WorkingDir() const;

    // Starts the program, waits until its log holds every one of the
    // descriptions (by default the main window's last construction entry),
    // then asks it to close with SIGTERM as the desktop does. The child's exit
    // code, or -1 (with a test failure) when it did not get that far or
    // crashed.
    int RunProgramAndTerminate(const QString& program,
                               const QStringList& readyDescriptions = {
                                   QStringLiteral("Begin/End Step (All steps finished)")});

    // An integer value of the child's settings store (key below the
    // program's key), or -1 when it is not there.
    int StoredSetting(const QString& key, const QString& name) const;
    // Writes one, creating its key.
    void StoreSetting(const QString& key, const QString& name, int value) const;
    // The child's settings store file.
    QString StoreFile() const;
    // Replaces the child's store by one holding the program's full default
    // settings (as its first start writes them) with the network discovery
    // off. The child's first start then reads them, finds no window state
    // (logged as a Warning) and gives its controls their defaults. This
    // process's own settings are left as they were.
    void WriteQuietSettings() const;
    // Turns the network discovery off in a store the child has written.
    void QuietenStoredSettings() const;

    // The entries of the log zipped at the end of the last run, with each
    // entry's whole text.
    std::vector<std::pair<logread::sLogEntry, QString>> ZippedLog() const;
    // Their heads only.
    std::vector<logread::sLogEntry> ZippedEntries() const;

    QTemporaryDir dir;
    QProcessEnvironment env;
};

} // namespace testutil
