#include "lib/LibGenSystemFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "platform/UserAccount.h"
#include "platform/WinError.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SystemFolders, IsPathInFolder)
{
    const struct { const char* folder; const char* path; int mode; bool cs; bool result; } rows[] = {
        {"/Data", "/data/x", 1, false, true},   {"/Data", "/data/x", 1, true, false},
        {"/Data", "/Database", 1, false, false}, {"/Data", "/Data", 2, true, false},
        {"/Data", "/Data", 0, true, true},       {"/Data", "/Data/x", 0, true, false},
        {"/Data", "/Data/x", 2, true, true},     {"/Data", "/Data/x", 3, true, false},
        {"/Data", "/Data/x", -1, true, false},   {"/Data/", "/Data/x", 1, true, false},
        {"/", "/anything/x", 1, true, true},     {"/", "/", 1, true, true},
        {"/", "/", 2, true, false},              {"/", "/a", 2, true, true},
        {"/", "relative", 1, true, false},       {"/Ärger", "/ärger/x", 1, false, true},
        {"/Ärger", "/ärger/x", 1, true, false},  {"", "", 0, true, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsPathInFolder(QString::fromUtf8(r.folder), QString::fromUtf8(r.path), r.mode, r.cs), r.result)
            << r.folder << " " << r.path << " mode " << r.mode << " cs " << r.cs;
}

TEST(SystemFolders, PathHeadAndParent)
{
    EXPECT_EQ(GetPathHead(QStringLiteral("/home/ann/.config"), 2), QStringLiteral("/home"));
    EXPECT_EQ(GetPathHead(QStringLiteral("/home/ann/.config"), 3), QStringLiteral("/home/ann"));
    EXPECT_EQ(GetPathHead(QStringLiteral("/home/ann/.config"), 1), QString());
    EXPECT_EQ(GetPathHead(QStringLiteral("/home/ann"), 0), QString());
    EXPECT_EQ(GetPathHead(QStringLiteral("/home"), 2), QStringLiteral("/home"));
    EXPECT_EQ(GetPathHead(QStringLiteral("name"), 1), QStringLiteral("name"));

    EXPECT_EQ(ExtractParentDir(QStringLiteral("/a/b/c"), 0), QStringLiteral("/a/b/c"));
    EXPECT_EQ(ExtractParentDir(QStringLiteral("/a/b/c"), 1), QStringLiteral("/a/b"));
    EXPECT_EQ(ExtractParentDir(QStringLiteral("/a/b/c"), 3), QString()); // the root
    EXPECT_EQ(ExtractParentDir(QStringLiteral("/a/b/c"), 4), QString());
    EXPECT_EQ(ExtractParentDir(QStringLiteral("abc"), 1), QString());

    EXPECT_TRUE(IsUNCPath(QStringLiteral("smb://server/share")));
    EXPECT_FALSE(IsUNCPath(QStringLiteral("/mnt/share")));
    EXPECT_FALSE(IsUNCPath(QStringLiteral("\\\\server\\share")));
}

TEST(SystemFolders, IsSystemFolder)
{
    const QString home = GetUserProfileDir();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const struct { QString path; bool system; } rows[] = {
        {QStringLiteral("/usr/lib/x86_64-linux-gnu"), true},
        {QStringLiteral("/etc"), true},
        {QStringLiteral("/var/lib/dpkg"), true},
        {QStringLiteral("/opt/App"), true},
        {QStringLiteral("/proc/1"), true},
        {QStringLiteral("/home"), true},
        {QStringLiteral("/home/someone-else-q7/Documents"), true},
        {config + QStringLiteral("/app"), true},
        {QStringLiteral("/var/tmp/x"), false},
        {QStringLiteral("/var/tmp"), false},
        {QDir::tempPath() + QStringLiteral("/x"), false},
        {home + QStringLiteral("/Documents"), false},
        {QStringLiteral("/media/usb/Photos"), false},
        {QStringLiteral("/mnt/data"), false},
        {QStringLiteral("/"), false},
        {QStringLiteral("/usrdata"), false},
        {QStringLiteral("/USR/lib"), false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsSystemFolder(r.path), r.system) << r.path.toStdString();
}

// Other users' homes are the system's user database's, never the folders
// beside the user's own home: with a home at /A/B/home, /A/C is nobody's.
TEST(SystemFolders, OtherUsersHomesComeFromTheUserDatabase)
{
    const TSystemFolders folders =
        MakeSystemFolders(QStringLiteral("/A/B/home/"),
                          {QStringLiteral("/srv/bob"), QStringLiteral("/data/users/carol/"), QStringLiteral("/"),
                           QStringLiteral("/A"), QStringLiteral("/A/B/home"), QStringLiteral("relative"),
                           QStringLiteral("/nonexistent")},
                          QStringLiteral("/tmp"), QStringLiteral("/A/B/home/.config"));
    const struct { const char* path; bool system; } rows[] = {
        {"/A/B/home/Documents", false},
        {"/A/B/home", false},
        {"/A/B/other", false},
        {"/A/C/photos", false},
        {"/A", false}, // an account's home that holds the user's is no other user's
        {"/A/B/home/.config/app", true},
        {"/srv/bob", true},
        {"/srv/bob/Music", true},
        {"/srv/bobby", false},
        {"/data/users/carol/x", true},
        {"/data/users/dave", false},
        {"/home", true},
        {"/home/erin/Photos", true},
        {"/media/usb", false},
        {"/tmp/x", false},
        {"/relative", false},
        {"/usr/share", true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsSystemFolderIn(folders, QString::fromLatin1(r.path)), r.system) << r.path;
}

// A folder the user named is searched wherever it lies: a system folder
// that holds it was chosen with it, and only the system folders met below
// it are left out.
TEST(SystemFolders, AFolderNamedIsNoSystemFolderButThoseBelowItAre)
{
    const TSystemFolders folders = MakeSystemFolders(QStringLiteral("/h"), {QStringLiteral("/data/users/carol")},
                                                     QStringLiteral("/tmp"), QStringLiteral("/h/.config"));
    const struct { const char* named; const char* path; bool system; } rows[] = {
        {"/h/.config/app", "/h/.config/app", false},
        {"/h/.config/app", "/h/.config/app/sub", false},
        {"/h/.config", "/h/.config/app", false},
        {"/h", "/h/.config/app", true},
        {"/", "/h/.config", true},
        {"/", "/usr/share", true},
        {"/usr", "/usr/share", false},
        {"/usr/share", "/usr/share/x", false},
        {"/data/users", "/data/users/carol/x", true},
        {"/data/users/carol", "/data/users/carol/x", false},
        {"/home/erin/Photos", "/home/erin/Photos/2024", false},
        {"/var", "/var/lib", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsSystemFolderIn(folders, QString::fromLatin1(r.path), QString::fromLatin1(r.named)), r.system)
            << r.named << " " << r.path;
}

TEST(SystemFolders, TrashFolders)
{
    const QString homeTrash =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    const struct { QString path; bool trash; } rows[] = {
        {homeTrash, true},
        {homeTrash + QStringLiteral("/files"), false},
        {QStringLiteral("/media/usb/.Trash-1000"), true},
        {QStringLiteral("/media/usb/.Trash"), true},
        {QStringLiteral("/.Trash-0"), true},
        {QStringLiteral("/media/usb/.trash-1000"), false},
        {QStringLiteral("/media/usb/.Trash-1000/files"), false},
        {QStringLiteral("/media/usb/.Trash-"), false},
        {QStringLiteral("/media/usb/.Trash-12a"), false},
        {QStringLiteral(".Trash-1000"), false},
        {QStringLiteral("/media/usb/Trash"), false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(IsRecycleBinFolder(r.path), r.trash) << r.path.toStdString();
    EXPECT_TRUE(IsRecycleBinEntry(QStringLiteral("/media/usb"), QStringLiteral(".Trash-1000")));
    EXPECT_TRUE(IsRecycleBinEntry(QStringLiteral("/"), QStringLiteral(".Trash-0")));
    EXPECT_FALSE(IsRecycleBinEntry(QStringLiteral("/media/usb"), QStringLiteral("Photos")));
    EXPECT_FALSE(IsRecycleBinEntry(QStringLiteral("/media"), QStringLiteral("usb/.Trash")));
}

TEST(SystemFolders, FileNameCharacters)
{
    EXPECT_EQ(FindInvalidFileNameChar(QStringLiteral("report?.txt")), 6);
    EXPECT_EQ(FindInvalidFileNameChar(QStringLiteral("report.txt")), -1);
    EXPECT_EQ(FindInvalidFileNameChar(QStringLiteral("a") + QChar(0)), 1);
    EXPECT_EQ(FindInvalidFileNameChar(QStringLiteral("a\\b")), 1);

    const QString original = QStringLiteral("a/b\\c");
    const QString copy = original;
    EXPECT_EQ(ReplaceInvalidFileNameChars(copy, QLatin1Char('_'), false), QStringLiteral("a_b\\c"));
    EXPECT_EQ(ReplaceInvalidFileNameChars(copy, QLatin1Char('_'), true), QStringLiteral("a_b_c"));
    EXPECT_EQ(copy, original); // a shared text is not changed
    EXPECT_EQ(ReplaceInvalidFileNameChars(QStringLiteral("/:*?<>|\"ok"), QLatin1Char('-'), false),
              QStringLiteral("--------ok"));
    // NUL is one of the characters no name can hold, wherever it stands.
    const QString withNul = QChar(0) + QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0);
    EXPECT_EQ(ReplaceInvalidFileNameChars(withNul, QLatin1Char('%'), false), QStringLiteral("%a%b%"));
    EXPECT_EQ(FindInvalidFileNameChar(ReplaceInvalidFileNameChars(withNul, QLatin1Char('_'), true)), -1);
}

TEST(SystemFolders, ForceDirectories)
{
    QTemporaryDir dir;
    const QString deep = dir.path() + QStringLiteral("/a/b/c");
    EXPECT_EQ(ForceDirectoriesErr(deep), 0);
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_EQ(ForceDirectoriesErr(deep + QLatin1Char('/')), 0); // exists already
    const QString file = testutil::WriteFile(dir, QStringLiteral("plain"), "x");
    EXPECT_EQ(ForceDirectoriesErr(file), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ForceDirectoriesErr(file + QStringLiteral("/below")), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ForceDirectoriesErr(QString()), ERROR_PATH_NOT_FOUND);
}

TEST(SystemFolders, ForcePrivateDirectories)
{
    QTemporaryDir dir;
    const QString made = dir.path() + QStringLiteral("/media/E3DE4EFB");
    EXPECT_EQ(ForcePrivateDirErr(made), 0);
    EXPECT_EQ(ModeOf(made), 0700u);

    const QString open = dir.path() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkdir(open));
    ::chmod(QFile::encodeName(open).constData(), 0777);
    EXPECT_EQ(ForcePrivateDirErr(open), 0);
    EXPECT_EQ(ModeOf(open), 0700u); // group and others lose their rights

    const QString link = dir.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(made, link));
    EXPECT_EQ(ForcePrivateDirErr(link), ERROR_ACCESS_DENIED);

    if (::geteuid() == 0) { // only root can hand a folder to another user
        const QString foreign = dir.path() + QStringLiteral("/foreign");
        ASSERT_TRUE(QDir().mkdir(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        ::chmod(QFile::encodeName(foreign).constData(), 0777);
        EXPECT_EQ(ForcePrivateDirErr(foreign), ERROR_ACCESS_DENIED);
        EXPECT_EQ(ModeOf(foreign), 0777u); // left alone
    }
}

TEST(SystemFolders, CopyFileMakeDir)
{
    QTemporaryDir dir;
    const QString source = testutil::WriteFile(dir, QStringLiteral("src.bin"), testutil::PseudoRandomBytes(300000, 7));
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1500000000);
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString target = dir.path() + QStringLiteral("/new/sub/dst.bin");
    EXPECT_EQ(CopyFileMakeDir(source, target, true), 0);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), testutil::PseudoRandomBytes(300000, 7));
    EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

    EXPECT_EQ(CopyFileMakeDir(source, target, true), ERROR_FILE_EXISTS);
    const QString small = testutil::WriteFile(dir, QStringLiteral("small"), "abc");
    EXPECT_EQ(CopyFileMakeDir(small, target, false), 0);
    EXPECT_EQ(QFileInfo(target).size(), 3);

    // The same file under two names must not be truncated by its own copy.
    const QString alias = dir.path() + QStringLiteral("/alias");
    ASSERT_TRUE(QFile::link(small, alias));
    EXPECT_EQ(CopyFileMakeDir(small, alias, false), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(QFileInfo(small).size(), 3);

    EXPECT_EQ(CopyFileMakeDir(dir.path() + QStringLiteral("/missing"), dir.path() + QStringLiteral("/x"), false),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CopyFileMakeDir(dir.path(), dir.path() + QStringLiteral("/y"), false), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/y")));
}

TEST(SystemFolders, NetworkNameOfMount)
{
    const QByteArray info =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:45 / /mnt/my\\040share rw,relatime shared:20 - cifs //server/Photos rw,vers=3.1.1\n"
        "41 40 8:17 / /mnt/my\\040share/usb rw - vfat /dev/sdb1 rw\n"
        "broken line\n";
    EXPECT_EQ(MappedNetworkName(info, QStringLiteral("/mnt/my share/2020/a.jpg")), QStringLiteral("smb://server/Photos"));
    EXPECT_EQ(MappedNetworkName(info, QStringLiteral("/mnt/my share")), QStringLiteral("smb://server/Photos"));
    EXPECT_EQ(MappedNetworkName(info, QStringLiteral("/mnt/my share/usb/a.jpg")), QString());
    EXPECT_EQ(MappedNetworkName(info, QStringLiteral("/mnt/my shared")), QString());
    EXPECT_EQ(MappedNetworkName(info, QStringLiteral("/home/ann")), QString());
    EXPECT_EQ(GetMappedDriveUNC("/"), QString());
    EXPECT_EQ(GetMappedDriveUNC(QByteArray()), QString());
}

} // namespace
