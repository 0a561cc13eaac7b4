#pragma once

// The logger's fixture: a log folder of its own, and the entries read back
// from the running log or from the archive left at the end of the run.
// Shared by the logger's tests and the main window's part in logging.

#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "app/Logs.h"
#include "logread/LogReader.h"
#include "logread/ZipReader.h"

namespace testlogs {

inline const QString kUnit = QStringLiteral("Unit.cpp");

class LogsFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        gLogs = nullptr;
    }

    QString LogPath() const { return dir.filePath(QStringLiteral("Logs.dat")); }
    QString ZipPath() const { return dir.filePath(QStringLiteral("Logs.zip")); }

    // The entries written so far, read while the logger runs.
    std::vector<QString> Entries(bool scrambled) const
    {
        QFile file(LogPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const logread::sLogRead read = logread::ReadLog(file.readAll(), scrambled);
        EXPECT_TRUE(read.ok) << read.error.toStdString();
        return read.entries;
    }

    // The entries of the archive left at the end of the run.
    std::vector<QString> ZippedEntries(bool scrambled) const
    {
        const logread::sZipEntry zip = logread::ReadSingleEntryZip(ZipPath());
        EXPECT_TRUE(zip.ok) << zip.error.toStdString();
        EXPECT_EQ(zip.name, QStringLiteral("Logs.dat"));
        const logread::sLogRead read = logread::ReadLog(zip.data, scrambled);
        EXPECT_TRUE(read.ok) << read.error.toStdString();
        return read.entries;
    }

    static std::vector<QString> Descriptions(const std::vector<QString>& entries)
    {
        std::vector<QString> out;
        for (const QString& e : entries)
            out.push_back(logread::ParseEntry(e).description);
        return out;
    }

    QTemporaryDir dir;
};

} // namespace testlogs
