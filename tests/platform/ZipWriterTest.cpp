#include "platform/ZipWriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "logread/ZipReader.h"
#include "platform/WinError.h"

namespace {

// unzip's own test of an archive, when the tool is installed.
void ExpectUnzipAccepts(const QString& zip)
{
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        return;
    QProcess p;
    p.start(unzip, {QStringLiteral("-tq"), zip});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
}

TEST(ZipWriter, OneFileRoundTripsAtBlockBoundaries)
{
    QTemporaryDir dir;
    const QByteArray text = QByteArrayLiteral("[Info]  Id:1 (12:00:00.000 +0s)\r\nDesc: repeated\r\n\r\n");
    struct sCase
    {
        const char* label;
        QByteArray bytes;
    };
    const sCase cases[] = {
        {"empty", {}},
        {"one byte", QByteArray("x")},
        {"chunk - 1", testutil::PseudoRandomBytes(65535, 1)},
        {"chunk", testutil::PseudoRandomBytes(65536, 2)},
        {"chunk + 1", testutil::PseudoRandomBytes(65537, 3)},
        {"compressible, several chunks", text.repeated(6000)},
    };
    for (const sCase& c : cases) {
        const QString source = testutil::WriteFile(dir, QStringLiteral("Logs.dat"), c.bytes);
        const QString zip = dir.filePath(QStringLiteral("Logs.zip"));
        ASSERT_EQ(ZipSingleFile(zip, source, QStringLiteral("Logs.dat")), 0) << c.label;
        const logread::sZipEntry entry = logread::ReadSingleEntryZip(zip);
        ASSERT_TRUE(entry.ok) << c.label << ": " << entry.error.toStdString();
        EXPECT_EQ(entry.name, QStringLiteral("Logs.dat"));
        EXPECT_EQ(entry.method, 8);
        EXPECT_EQ(entry.data, c.bytes) << c.label;
        ExpectUnzipAccepts(zip);
    }
    EXPECT_LT(QFile(dir.filePath(QStringLiteral("Logs.zip"))).size(), text.size() * 6000 / 20);
}

TEST(ZipWriter, AnOldArchiveIsReplacedAndAFailureLeavesNone)
{
    QTemporaryDir dir;
    const QString zip = testutil::WriteFile(dir, QStringLiteral("Logs.zip"), testutil::PseudoRandomBytes(200000, 9));
    const QString source = testutil::WriteFile(dir, QStringLiteral("a.dat"), QByteArray("abc"));
    ASSERT_EQ(ZipSingleFile(zip, source, QStringLiteral("Logs.dat")), 0);
    EXPECT_EQ(logread::ReadSingleEntryZip(zip).data, QByteArray("abc"));

    EXPECT_EQ(ZipSingleFile(zip, dir.filePath(QStringLiteral("missing.dat")), QStringLiteral("Logs.dat")),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(QFile::exists(zip)); // a missing source touches no archive
    EXPECT_EQ(ZipSingleFile(dir.filePath(QStringLiteral("no/Logs.zip")), source, QStringLiteral("Logs.dat")),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ZipSingleFile(zip, source, QString()), ERROR_INVALID_PARAMETER);
}

} // namespace
