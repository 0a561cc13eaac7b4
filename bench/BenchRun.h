#pragma once

// Runs a program to its end for a benchmark's setup or its measure (the
// archive tool making an archive, the find-identical driver), its output
// and errors on the null device.

#include <QProcess>
#include <QString>
#include <QStringList>

// True when the program ended by itself with the code 0 within an hour;
// folder, when not empty, is its working folder.
inline bool RunToEnd(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    constexpr int kTimeoutMs = 3600000;
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(kTimeoutMs) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}
