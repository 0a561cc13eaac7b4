#include "lib/LibSpec.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "lib/LibGenSystemFolders.h"
#include "platform/IniFile.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

TEST(LibSpec, WorkingFolderAndItsSubfolders)
{
    const QString home = testutil::IsolateUserFolders();
    const QString working = GetWorkingDir();
    ASSERT_TRUE(working.startsWith(home + QStringLiteral("/data/"))) << working.toStdString();
    EXPECT_EQ(working, home + QStringLiteral("/data/Quenlowe"));
    EXPECT_FALSE(working.endsWith(QLatin1Char('/')));

    EXPECT_EQ(GetTempDir(), working + QStringLiteral("/Temp"));
    EXPECT_EQ(GetTempDir(QStringLiteral("a/b")), working + QStringLiteral("/Temp/a/b"));
    EXPECT_EQ(GetCacheDir(), working + QStringLiteral("/Cache"));
    EXPECT_EQ(GetCacheDir(QStringLiteral("Thumbs")), working + QStringLiteral("/Cache/Thumbs"));
    EXPECT_EQ(GetStorageDir(), working + QStringLiteral("/Storage"));
    EXPECT_EQ(GetMisc1Dir(), working + QStringLiteral("/Exe/4.027/Misc1"));
    EXPECT_TRUE(GetBuildFolderName().endsWith(QStringLiteral("x32")));
    EXPECT_GT(GetBuildFolderName().size(), 3);
    EXPECT_EQ(GetUserTempDir(), home + QStringLiteral("/cache/E3DE4EFB-A60A-40B7-8661-3B3DF353E160"));
    EXPECT_EQ(GetLogoIndex(), 0);
}

TEST(LibSpec, RegistryKeyPathStartsWithTheWorkingFolderName)
{
    const QString key = GetRegistryKeyPath();
    const QStringList parts = key.split(QLatin1Char('\\'));
    ASSERT_EQ(parts.size(), 4) << key.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("Software"));
    EXPECT_EQ(parts[1], GetWorkingDir().section(QLatin1Char('/'), -1));
    for (const QString& part : parts)
        EXPECT_FALSE(part.isEmpty());
    EXPECT_FALSE(key.contains(QLatin1Char('/')));
}

TEST(LibSpec, InstallFolderAndTools)
{
    EXPECT_EQ(InstallDirOf(QStringLiteral("/opt/q/./bin/././quenlowe")), QStringLiteral("/opt/q/bin"));
    EXPECT_EQ(InstallDirOf(QStringLiteral("/opt/q/quenlowe")), QStringLiteral("/opt/q"));
    EXPECT_EQ(InstallDirOf(QStringLiteral("quenlowe")), QString());
    const QString install = GetInstallDir();
    EXPECT_EQ(install, QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath());
    EXPECT_EQ(GetMisc1LibPath(), install + QStringLiteral("/Misc1.lib"));
    const QString tool = Get7zExePath();
    if (!tool.isEmpty()) {
        EXPECT_TRUE(QFileInfo(tool).isExecutable());
        EXPECT_TRUE(tool.endsWith(QStringLiteral("/7zz")) || tool.endsWith(QStringLiteral("/7z")));
    }
}

TEST(LibSpec, StartFileAndSection)
{
    EXPECT_EQ(GetStartFilePath(), QStringLiteral("/vrx.ini"));
    QTemporaryDir dir;
    SetStartFileFolder(dir.path());
    EXPECT_EQ(GetStartFilePath(), dir.path() + QStringLiteral("/vrx.ini"));
    SetStartFileFolder(QString());
    EXPECT_EQ(GetStartFilePath(), QStringLiteral("/vrx.ini"));

    const QString section = GetStartFileSection();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{6}$")).match(section).hasMatch());
    const QByteArray md5 = QCryptographicHash::hash("4.027BVqR1X42vt16", QCryptographicHash::Md5).toHex();
    EXPECT_EQ(section, QString::fromLatin1(md5.left(6).toUpper()));

    // The section as the start file names it, in another case, is found.
    const QString file = testutil::WriteFile(
        dir, QStringLiteral("vrx.ini"),
        "[Other]\r\n3483=1\r\n[" + section.toLower().toLatin1() + "]\r\n3483=3\r\n7196 = 1\r\n");
    TIniFile ini(file);
    EXPECT_TRUE(ini.SectionExists(section));
    EXPECT_EQ(ini.ReadString(section, QStringLiteral("3483"), QStringLiteral("-1")), QStringLiteral("3"));
}

TEST(LibSpec, CreateHexSubdirs)
{
    QTemporaryDir dir;
    const QString thumbs = dir.path() + QStringLiteral("/Cache/Thumbs");
    EXPECT_FALSE(CreateHexSubdirs(thumbs, 2));
    const QStringList made = QDir(thumbs).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ASSERT_EQ(made.size(), 256);
    EXPECT_EQ(made.first(), QStringLiteral("00"));
    EXPECT_EQ(made[0xAB], QStringLiteral("AB"));
    EXPECT_EQ(made.last(), QStringLiteral("FF"));
    EXPECT_FALSE(CreateHexSubdirs(thumbs, 2)); // existing folders count as made

    // One name taken by a file: the others are still made, and it reports it.
    const QString other = dir.path() + QStringLiteral("/Other");
    QDir().mkpath(other);
    testutil::WriteFile(dir, QStringLiteral("Other/7"), "x");
    EXPECT_TRUE(CreateHexSubdirs(other, 1));
    EXPECT_TRUE(QFileInfo(other + QStringLiteral("/F")).isDir());
    EXPECT_TRUE(CreateHexSubdirs(other, 5)); // refused
}

TEST(LibSpec, IsSkippedFolder)
{
    const QString working = GetWorkingDir();
    EXPECT_TRUE(IsSkippedFolder(working));
    EXPECT_FALSE(IsSkippedFolder(working + QStringLiteral("/Cache")));
    EXPECT_FALSE(IsSkippedFolder(working.toUpper()));
    EXPECT_TRUE(IsSkippedFolder(QStringLiteral("/media/usb/.Trash-1000")));
    EXPECT_FALSE(IsSkippedFolder(QStringLiteral("/media/usb/.Trash-1000/files")));
    EXPECT_FALSE(IsSkippedFolder(QStringLiteral("/media/usb/.TRASH-1000")));
    EXPECT_TRUE(IsSkippedFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                + QStringLiteral("/Trash")));
}

TEST(LibSpec, ListThumbnailCacheFiles)
{
    const QString thumbs = testutil::IsolateUserFolders() + QStringLiteral("/cache/thumbnails");
    QDir(thumbs).removeRecursively();
    EXPECT_EQ(ListThumbnailCacheFiles(), QString());

    QDir().mkpath(thumbs + QStringLiteral("/normal"));
    QDir().mkpath(thumbs + QStringLiteral("/large"));
    for (const auto& [name, size] : {std::pair{"normal/a.png", 100}, {"normal/b.png", 23}, {"large/c.png", 7}}) {
        QFile f(thumbs + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'p'));
    }
    const QString text = ListThumbnailCacheFiles();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4) << text.toStdString(); // header, two entries, nothing after the last CR LF
    EXPECT_EQ(lines[0], QStringLiteral("Thumbnails cache location:") + thumbs + QStringLiteral("/*"));
    const QRegularExpression entry(QStringLiteral("^(\\w+)\tDate=\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\tFilesize=(\\d+)$"));
    const auto large = entry.match(lines[1]);
    const auto normal = entry.match(lines[2]);
    ASSERT_TRUE(large.hasMatch()) << lines[1].toStdString();
    ASSERT_TRUE(normal.hasMatch()) << lines[2].toStdString();
    EXPECT_EQ(large.captured(1), QStringLiteral("large"));
    EXPECT_EQ(large.captured(2), QStringLiteral("7"));
    EXPECT_EQ(normal.captured(2), QStringLiteral("123"));
    EXPECT_TRUE(lines[3].isEmpty());
    QDir(thumbs).removeRecursively();
}

TEST(LibSpec, LanguageLibraryNames)
{
    const struct
    {
        int id;
        const char* name;
    } cases[] = {{7, "LangDE"},  {10, "LangES"}, {12, "LangFR"}, {16, "LangIT"}, {17, "LangJP"}, {18, "LangKO"},
                 {19, "LangNL"}, {21, "LangPL"}, {22, "LangPT"}, {25, "LangRU"}, {9, "LangEN"},  {29, "LangEN"},
                 {0, "LangEN"},  {-7, "LangEN"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetLangDllName(c.id), QByteArray(c.name)) << c.id;
}

} // namespace
