#include "lib/LibGenUsersRights.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/Logs.h"
#include "common/TestUtil.h"
#include "logread/LogReader.h"
#include "platform/LogLevels.h"
#include "platform/WinError.h"

namespace {

std::vector<QString> ReadEntries(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return logread::ReadLog(file.readAll(), false).entries;
}

TEST(UsersGroupRights, AMissingPathIsLoggedAndAnExistingOneStaysPrivate)
{
    QTemporaryDir logDir;
    QTemporaryDir dir;
    const QString existing = testutil::WriteFile(dir, QStringLiteral("table.dat"), QByteArray("x"));
    ASSERT_TRUE(QFile::setPermissions(existing, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString missing = dir.filePath(QStringLiteral("missing.dat"));
    {
        TLogs logs(2, false, logDir.path());
        gLogs = &logs;
        EXPECT_FALSE(ExtendUsersGroupRights(existing));
        EXPECT_EQ(QFile::permissions(existing), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadUser | QFileDevice::WriteUser);
        EXPECT_TRUE(ExtendUsersGroupRights(QString())); // no name: refused without an entry
        EXPECT_EQ(AddAceToObjectsSecurityDescriptor(QString(), kUsersGroupTrustee), ERROR_INVALID_PARAMETER);
        EXPECT_TRUE(ExtendUsersGroupRights(missing));

        const std::vector<QString> entries = ReadEntries(logs.LogFileName());
        ASSERT_EQ(entries.size(), 3u);
        const logread::sLogEntry e = logread::ParseEntry(entries[2]);
        EXPECT_EQ(e.level, QStringLiteral("Error"));
        EXPECT_EQ(e.file, QStringLiteral("LibGen.cpp"));
        EXPECT_EQ(e.line, 4530);
        EXPECT_EQ(e.function, QStringLiteral("AddAceToObjectsSecurityDescriptor"));
        EXPECT_EQ(e.description, QStringLiteral("Set permission error"));
        EXPECT_TRUE(entries[2].endsWith(
            QStringLiteral("GetLastError()=0x2: The system cannot find the file specified.\r\nDump: [%1 <= S-1-5-32-545]\r\n")
                .arg(missing)))
            << entries[2].toStdString();
        gLogs = nullptr;
    }
    // Without a logger: the same results, nothing logged anywhere.
    EXPECT_TRUE(ExtendUsersGroupRights(missing));
    EXPECT_EQ(AddAceToObjectsSecurityDescriptor(missing, kUsersGroupTrustee), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(ExtendUsersGroupRights(existing));
}

} // namespace
