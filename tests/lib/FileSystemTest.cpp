#include "lib/LibGenFileSystem.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "app/Logs.h"
#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "logread/LogReader.h"
#include "platform/LogLevels.h"
#include "platform/WinError.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

QByteArray Enc(const QString& path)
{
    return QFile::encodeName(path);
}

void Touch(const QString& path, const QByteArray& bytes = QByteArray())
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void SetMtime(const QString& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Enc(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

QStringList Relative(const QString& root, QStringList paths)
{
    for (QString& p : paths)
        p = p.mid(root.size() + 1);
    paths.sort();
    return paths;
}

// Everything below root, relative and sorted (links not entered).
QStringList Contents(const QString& root)
{
    QStringList all;
    QStringList folders;
    ListDirTree(root, &all, &folders, -1, QStringLiteral("*.*"));
    return Relative(root, all + folders);
}

// A tree with a link to a folder outside it, whose contents must survive
// whatever is done to the tree.
class FileTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = dir.filePath(QStringLiteral("root"));
        outside = dir.filePath(QStringLiteral("outside"));
        Touch(root + QStringLiteral("/a.txt"), QByteArray(10, 'a'));
        Touch(root + QStringLiteral("/b.jpg"), QByteArray(100, 'b'));
        Touch(root + QStringLiteral("/.hidden"), QByteArray(1, 'h'));
        Touch(root + QStringLiteral("/sub/c.txt"), QByteArray(1000, 'c'));
        Touch(root + QStringLiteral("/sub/deeper/d.txt"), QByteArray(10000, 'd'));
        Touch(outside + QStringLiteral("/keep.txt"), QByteArray(7, 'k'));
        ASSERT_EQ(::symlink(Enc(outside).constData(), Enc(root + QStringLiteral("/sub/junction")).constData()), 0);
        ASSERT_EQ(::symlink("a.txt", Enc(root + QStringLiteral("/link.txt")).constData()), 0);
    }

    void ExpectOutsideUntouched() const
    {
        EXPECT_TRUE(QFileInfo(outside + QStringLiteral("/keep.txt")).isFile());
        EXPECT_EQ(QFileInfo(outside + QStringLiteral("/keep.txt")).size(), 7);
    }

    QTemporaryDir dir;
    QString root;
    QString outside;
};

TEST_F(FileTreeTest, SizesAndListingsNeverEnterLinks)
{
    EXPECT_EQ(GetDirSize(root, false), 111u); // a, b, .hidden; the link to a file has no size
    EXPECT_EQ(GetDirSize(root, true), 11111u);
    EXPECT_EQ(GetDirSize(dir.filePath(QStringLiteral("missing")), true), 0u);

    QStringList files;
    QStringList folders;
    ListDirTree(root, &files, &folders, 0, QStringLiteral("*.*"));
    EXPECT_EQ(Relative(root, files), (QStringList{".hidden", "a.txt", "b.jpg", "link.txt"}));
    EXPECT_EQ(Relative(root, folders), (QStringList{"sub"}));

    EXPECT_EQ(Contents(root), (QStringList{".hidden", "a.txt", "b.jpg", "link.txt", "sub", "sub/c.txt",
                                           "sub/deeper", "sub/deeper/d.txt"}));

    // The mask filters the top level only; subfolders that do not match are neither listed nor entered.
    files.clear();
    folders.clear();
    ListDirTree(root, &files, &folders, -1, QStringLiteral("*.txt"));
    EXPECT_EQ(Relative(root, files), (QStringList{"a.txt", "link.txt"}));
    EXPECT_TRUE(folders.isEmpty());
    files.clear();
    ListDirTree(root, &files, nullptr, 1, QStringLiteral("s*"));
    EXPECT_EQ(Relative(root, files), (QStringList{"sub/c.txt"}));
}

TEST_F(FileTreeTest, FileSizesAndPrefixes)
{
    QStringList list{root + QStringLiteral("/b.jpg"), root + QStringLiteral("/missing"),
                     root + QStringLiteral("/no/missing")};
    AppendFileSizes(list, QStringLiteral("\t"));
    EXPECT_EQ(list, (QStringList{root + QStringLiteral("/b.jpg\t100"), root + QStringLiteral("/missing\tError=2"),
                                 root + QStringLiteral("/no/missing\tError=3")}));

    QStringList lines{QStringLiteral("/old/a"), QStringLiteral("/old/b/c"), QStringLiteral("x")};
    ReplaceListPrefix(lines, 5, QStringLiteral("/new"));
    EXPECT_EQ(lines, (QStringList{"/new/a", "/new/b/c", "/new"}));
    QStringList whole{QStringLiteral("abc")};
    ReplaceListPrefix(whole, 0, QStringLiteral(">"));
    EXPECT_EQ(whole, QStringList{">abc"});
}

TEST_F(FileTreeTest, FileInfosAndTimes)
{
    const QString file = root + QStringLiteral("/b.jpg");
    const QString hard = root + QStringLiteral("/hard.jpg");
    ASSERT_EQ(::link(Enc(file).constData(), Enc(hard).constData()), 0);
    SetMtime(file, 1234567890);

    WIN32_FILE_ATTRIBUTE_DATA data;
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    FILETIME written;
    int error = -7;
    EXPECT_EQ(GetFileInfos(file, &data, &a, nullptr, &written, nullptr, &error), 100);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(data.nFileSizeLow, 100u);
    EXPECT_EQ(FileTimeToInt64(written), 1234567890ULL * 10000000 + 116444736000000000ULL);
    EXPECT_EQ(GetFileInfos(hard, nullptr, &b, nullptr, nullptr, nullptr, nullptr), 100);
    EXPECT_EQ(a.nFileIndexLow, b.nFileIndexLow); // two names of one file
    EXPECT_EQ(a.nNumberOfLinks, 2u);

    EXPECT_EQ(GetFileInfos(root + QStringLiteral("/missing"), &data, nullptr, nullptr, nullptr, nullptr, &error), -1);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileInfos(root, &data, nullptr, nullptr, nullptr, nullptr, &error), 0); // a folder's attributes
    EXPECT_EQ(error, 0);
    EXPECT_EQ(GetFileInfos(root, nullptr, &a, nullptr, nullptr, nullptr, &error), -1); // but no handle
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);

    FILETIME ft{0x12345678, 0x01D00000};
    EXPECT_EQ(FileTimeToInt64(ft), 0x01D0000012345678ULL);
    EXPECT_EQ(SetFileTimes(file, nullptr, nullptr, &ft), 0);
    EXPECT_EQ(GetFileInfos(file, nullptr, nullptr, nullptr, &written, nullptr, nullptr), 100);
    EXPECT_EQ(FileTimeToInt64(written), FileTimeToInt64(ft));
    EXPECT_EQ(SetFileTimes(root + QStringLiteral("/missing"), nullptr, nullptr, &ft), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileTreeTest, EmptyOrMissingFolders)
{
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkdir(empty));
    const QString linkToEmpty = dir.filePath(QStringLiteral("linkToEmpty"));
    ASSERT_EQ(::symlink(Enc(empty).constData(), Enc(linkToEmpty).constData()), 0);
    EXPECT_TRUE(IsDirEmptyOrMissing(empty));
    EXPECT_TRUE(IsDirEmptyOrMissing(linkToEmpty));
    EXPECT_TRUE(IsDirEmptyOrMissing(dir.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(IsDirEmptyOrMissing(root + QStringLiteral("/a.txt")));
    EXPECT_FALSE(IsDirEmptyOrMissing(root));
    Touch(empty + QStringLiteral("/.only-hidden"));
    EXPECT_FALSE(IsDirEmptyOrMissing(empty));
}

TEST_F(FileTreeTest, DeleteDirTreeRemovesLinksButNotTheirTargets)
{
    EXPECT_EQ(DeleteDirTree(dir.filePath(QStringLiteral("missing")), false), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DeleteDirTree(root + QStringLiteral("/a.txt"), false), ERROR_PATH_NOT_FOUND);

    // Given a link to a folder itself, only the link goes.
    const QString link = dir.filePath(QStringLiteral("linkToOutside"));
    ASSERT_EQ(::symlink(Enc(outside).constData(), Enc(link).constData()), 0);
    EXPECT_EQ(DeleteDirTree(link, false), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    ExpectOutsideUntouched();

    const QString readOnly = root + QStringLiteral("/sub/ro.txt");
    Touch(readOnly);
    ASSERT_EQ(::chmod(Enc(readOnly).constData(), 0444), 0);
    EXPECT_EQ(DeleteDirTree(root, false), 0);
    EXPECT_FALSE(QFileInfo::exists(root));
    ExpectOutsideUntouched();

    EXPECT_EQ(RemoveDirLong(outside), ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(DeleteFileLong(outside + QStringLiteral("/keep.txt")), 0);
    EXPECT_EQ(RemoveDirLong(outside), 0);
    EXPECT_EQ(DeleteFileLong(outside), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RemoveDirLong(QStringLiteral("#Phone/Internal storage")), ERROR_PATH_NOT_FOUND); // taken as it is
}

// An empty folder text (the parent of "/x" is one) names no folder: joined
// with a mask it would be the root, and the deletions would walk the system.
TEST(EmptyFolderText, NamesNoFolder)
{
    // Harmless probes first: with the root walked they list it or succeed.
    QStringList files;
    QStringList folders;
    ListDirTree(QString(), &files, &folders, 0, QStringLiteral("*.*"));
    ASSERT_TRUE(files.isEmpty() && folders.isEmpty()) << folders.join(u' ').toStdString();
    ASSERT_TRUE(DeleteDirContent(QString(), false, false));
    ASSERT_TRUE(DeleteFilesFromDir(QString(), 0, 0, true, true, false)); // nothing can pass these limits
    EXPECT_EQ(GetDirSize(QString(), true), 0u);
    EXPECT_EQ(RemoveEmptyDirs(QString(), true), -1);
    EXPECT_EQ(DeleteDirTree(QString(), false), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DeleteDirTree(QString(), true), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTreeTest, RemoveEmptyDirsKeepsTheBranchWithFiles)
{
    const QString base = dir.filePath(QStringLiteral("base"));
    for (const char* sub : {"e1", "e2/e21/e211", "e2/e22", "full/f1/f11", "full/f2"})
        ASSERT_TRUE(QDir().mkpath(base + u'/' + QLatin1String(sub)));
    Touch(base + QStringLiteral("/full/f1/f11/only.txt"));
    ASSERT_EQ(::symlink(Enc(dir.filePath(QStringLiteral("empty-target"))).constData(),
                        Enc(base + QStringLiteral("/full/f2/link")).constData()), 0);
    ASSERT_TRUE(QDir().mkdir(dir.filePath(QStringLiteral("empty-target"))));
    ASSERT_EQ(::symlink(Enc(dir.filePath(QStringLiteral("empty-target"))).constData(),
                        Enc(base + QStringLiteral("/linked")).constData()), 0);

    // e1, e211, e21, e22, e2 go; f2 keeps its link, f1 its file; links to folders are not entered.
    EXPECT_EQ(RemoveEmptyDirs(base, true), 5);
    EXPECT_EQ(Contents(base), (QStringList{"full", "full/f1", "full/f1/f11", "full/f1/f11/only.txt", "full/f2"}));
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/full/f2/link")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("empty-target"))).isDir());
    EXPECT_EQ(RemoveEmptyDirs(base, true), 0);
    EXPECT_EQ(RemoveEmptyDirs(dir.filePath(QStringLiteral("missing")), true), -1);
}

TEST(RemoveEmptyDirs, SystemFoldersAreLeftUnlessAsked)
{
    // The user's configuration folder counts as a system folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QTemporaryDir inConfig(config + QStringLiteral("/remove-empty-XXXXXX"));
    ASSERT_TRUE(QDir().mkpath(inConfig.filePath(QStringLiteral("a/b"))));
    EXPECT_EQ(RemoveEmptyDirs(inConfig.path(), false), 0);
    EXPECT_TRUE(QFileInfo(inConfig.filePath(QStringLiteral("a/b"))).isDir());
    EXPECT_EQ(RemoveEmptyDirs(inConfig.path(), true), 2);
}

TEST(DeleteFileRetry, TriesAgainAfterThePauseAndReturnsTheLastError)
{
    QTemporaryDir dir;
    const QString file = testutil::WriteFile(dir, QStringLiteral("f"), QByteArray("x"));
    EXPECT_EQ(DeleteFileRetry(file, 2, 100), 0); // at once, no pause
    EXPECT_FALSE(QFileInfo::exists(file));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DeleteFileRetry(file, 2, 10), ERROR_FILE_NOT_FOUND);
    // Three tries with two pauses of 2 x 10 ms: never sooner than 40 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    EXPECT_EQ(DeleteFileRetry(dir.path(), 0, 0), ERROR_ACCESS_DENIED); // a folder is no file
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());

    // A negative count of retries still makes the one try, and reports it.
    EXPECT_EQ(DeleteFileRetry(file, -1, 100), ERROR_FILE_NOT_FOUND);
    const QString other = testutil::WriteFile(dir, QStringLiteral("g"), QByteArray("y"));
    EXPECT_EQ(DeleteFileRetry(other, -3, 100), 0);
    EXPECT_FALSE(QFileInfo::exists(other));
}

TEST_F(FileTreeTest, DeleteFilesFromDirBySizeOrTime)
{
    for (const char* name : {"a.txt", "b.jpg", ".hidden", "sub/c.txt", "sub/deeper/d.txt"})
        SetMtime(root + u'/' + QLatin1String(name), 1000000000);
    SetMtime(root + QStringLiteral("/b.jpg"), 1500000000);
    SetMtime(outside + QStringLiteral("/keep.txt"), 1000000000);
    const std::uint64_t never = ~std::uint64_t(0);
    const std::uint64_t cut = 1200000000ULL * 10000000 + 116444736000000000ULL;

    // Size below 50, this folder only: .hidden and a.txt (and the link, size 0).
    EXPECT_FALSE(DeleteFilesFromDir(root, 50, never, true, false, false));
    EXPECT_EQ(Contents(root), (QStringList{"b.jpg", "sub", "sub/c.txt", "sub/deeper", "sub/deeper/d.txt"}));
    // Written before the cut, recursive, sizes off: c.txt and d.txt; keep.txt behind the link stays.
    EXPECT_FALSE(DeleteFilesFromDir(root, never, cut, false, true, true));
    EXPECT_EQ(Contents(root), (QStringList{"b.jpg", "sub", "sub/deeper"}));
    ExpectOutsideUntouched();
    // Written after the cut: b.jpg.
    EXPECT_FALSE(DeleteFilesFromDir(root, never, cut, false, false, true));
    EXPECT_EQ(Contents(root), (QStringList{"sub", "sub/deeper"}));
    EXPECT_TRUE(DeleteFilesFromDir(dir.filePath(QStringLiteral("missing")), 0, 0, false, false, true));
}

TEST_F(FileTreeTest, DeleteDirContentEmptiesButKeepsTheFolder)
{
    EXPECT_FALSE(DeleteDirContent(root, false, true));
    EXPECT_EQ(Contents(root), (QStringList{"sub", "sub/c.txt", "sub/deeper", "sub/deeper/d.txt"}));
    EXPECT_FALSE(DeleteDirContent(root + QStringLiteral("/sub"), true, false));
    EXPECT_EQ(Contents(root), (QStringList{"sub", "sub/c.txt"})); // deeper and the link to outside went
    ExpectOutsideUntouched();
    EXPECT_FALSE(DeleteDirContent(root, true, true));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(Contents(root).isEmpty());
    EXPECT_TRUE(DeleteDirContent(dir.filePath(QStringLiteral("missing")), true, true));
}

// Deletions that fail are logged: nothing under /proc can be deleted, not even by root.
TEST(DeletionLog, FailedDeletionsAreLoggedAndReported)
{
    if (!QFileInfo(QStringLiteral("/proc/self/fdinfo")).isDir() || !QFileInfo(QStringLiteral("/proc/self/task")).isDir())
        GTEST_SKIP() << "no /proc";
    QTemporaryDir logDir;
    {
        TLogs logs(3, false, logDir.path());
        gLogs = &logs;
        const std::uint64_t never = ~std::uint64_t(0);
        EXPECT_TRUE(DeleteFilesFromDir(QStringLiteral("/proc/self/fdinfo"), never, never, false, true, false));
        EXPECT_TRUE(DeleteDirContent(QStringLiteral("/proc/self/task"), true, false));
        EXPECT_TRUE(DeleteDirContent(QStringLiteral("/proc/self/fdinfo"), false, true));
        gLogs = nullptr;

        QFile file(logs.LogFileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        int lines[3] = {0, 0, 0};
        for (const QString& entry : logread::ReadLog(file.readAll(), false).entries) {
            const logread::sLogEntry e = logread::ParseEntry(entry);
            if (e.description != QStringLiteral("File deletion failed!"))
                continue;
            EXPECT_EQ(e.file, QStringLiteral("LibGen.cpp"));
            EXPECT_EQ(e.level, QStringLiteral("Verbose"));
            EXPECT_FALSE(entry.contains(QStringLiteral("GetLastError()")));
            if (e.line == 2777 && e.function == QStringLiteral("DeleteFilesFromDir")
                && entry.contains(QStringLiteral("Dump: [/proc/self/fdinfo/0]")))
                ++lines[0];
            if (e.line == 2821 && e.function == QStringLiteral("DeleteDirContent")
                && entry.contains(QStringLiteral("Dump: [/proc/self/task/")))
                ++lines[1];
            if (e.line == 2830 && e.function == QStringLiteral("DeleteDirContent")
                && entry.contains(QStringLiteral("Dump: [/proc/self/fdinfo/0]")))
                ++lines[2];
        }
        EXPECT_EQ(lines[0], 1);
        EXPECT_GE(lines[1], 1);
        EXPECT_EQ(lines[2], 1);
    }
}

// Deletion to the Trash: HOME and the data folder point into the test's own
// user folder, so the Trash used is $XDG_DATA_HOME/Trash there.
class TrashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldHome = qgetenv("HOME");
        qputenv("HOME", Enc(testutil::IsolateUserFolders()));
        trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
        QDir(trash).removeRecursively();
        work.reset(new QTemporaryDir(testutil::IsolateUserFolders() + QStringLiteral("/trash-test-XXXXXX")));
    }
    void TearDown() override
    {
        work.reset();
        QFile::remove(trash);
        QDir(trash).removeRecursively();
        qputenv("HOME", oldHome);
    }

    QStringList Trashed() const
    {
        // QDir::System lists links that dangle too.
        QStringList names = QDir(trash + QStringLiteral("/files"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    }

    QByteArray oldHome;
    QString trash;
    std::unique_ptr<QTemporaryDir> work;
};

TEST_F(TrashTest, ShellDeleteItemsReportsEveryFailure)
{
    const QString a = work->filePath(QStringLiteral("a.txt"));
    const QString ro = work->filePath(QStringLiteral("ro.txt"));
    const QString folder = work->filePath(QStringLiteral("folder"));
    Touch(a);
    Touch(ro);
    ASSERT_EQ(::chmod(Enc(ro).constData(), 0444), 0);
    Touch(folder + QStringLiteral("/inner.txt"));
    const QString missing = work->filePath(QStringLiteral("missing.txt"));

    EXPECT_EQ(ShellDeleteItems({}, true, true, 0), 0);
    // Without includeReadOnly the read-only and the unreadable are left out.
    EXPECT_EQ(ShellDeleteItems({ro, missing}, false, true, 0), 0);
    EXPECT_TRUE(QFileInfo::exists(ro));
    // A path that cannot be deleted is a failure, and the others still go.
    EXPECT_EQ(ShellDeleteItems({missing, a, folder}, true, true, FOF_SILENT | FOF_NOCONFIRMATION),
              ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(Trashed(), (QStringList{"a.txt", "folder"}));
    EXPECT_EQ(ShellDeleteItems({missing}, true, false, 0), ERROR_FILE_NOT_FOUND);
    // FOF_ALLOWUNDO alone asks for the Trash.
    EXPECT_EQ(ShellDeleteItems({ro}, true, false, FOF_ALLOWUNDO), 0);
    EXPECT_EQ(Trashed(), (QStringList{"a.txt", "folder", "ro.txt"}));

    // Without recycling, files and whole folders are deleted.
    Touch(folder + QStringLiteral("/x/y.txt"));
    EXPECT_EQ(ShellDeleteItems({folder}, true, false, 0), 0);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(Trashed().size(), 3);
}

TEST_F(TrashTest, DeleteDirTreeWithRecycleSendsFilesAndRemovesFolders)
{
    const QString tree = work->filePath(QStringLiteral("tree"));
    Touch(tree + QStringLiteral("/one.txt"));
    Touch(tree + QStringLiteral("/sub/two.txt"));
    const QString outside = work->filePath(QStringLiteral("outside"));
    Touch(outside + QStringLiteral("/keep.txt"));
    ASSERT_EQ(::symlink(Enc(outside).constData(), Enc(tree + QStringLiteral("/sub/junction")).constData()), 0);

    EXPECT_EQ(DeleteDirTree(tree, true), 0);
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_EQ(Trashed(), (QStringList{"one.txt", "two.txt"}));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo(trash + QStringLiteral("/info/one.txt.trashinfo")).isFile());

    // A Trash that cannot take anything: the failure comes back and the tree stays.
    QDir(trash).removeRecursively();
    Touch(trash);
    Touch(tree + QStringLiteral("/three.txt"));
    EXPECT_EQ(DeleteDirTree(tree, true), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(QFileInfo::exists(tree + QStringLiteral("/three.txt")));
    // Qt, finding no Trash, moves files into the current folder; they came back.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("files/three.txt"))));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("info/three.txt.trashinfo"))));
}

// A link goes to the Trash of its own folder's volume as a link, whether its
// target is missing or lies on another volume.
TEST_F(TrashTest, LinksGoToTheTrashAsLinks)
{
    const QString tree = work->filePath(QStringLiteral("tree"));
    Touch(tree + QStringLiteral("/file.txt"), QByteArray("kept"));
    ASSERT_EQ(::symlink("/nonexistent/target", Enc(tree + QStringLiteral("/dangling")).constData()), 0);
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/quenlowe-trash-XXXXXX"));
    struct stat here {};
    struct stat there {};
    const bool otherVolume = elsewhere.isValid() && ::stat(Enc(work->path()).constData(), &here) == 0
                             && ::stat(Enc(elsewhere.path()).constData(), &there) == 0 && here.st_dev != there.st_dev;
    const QString farTarget = elsewhere.filePath(QStringLiteral("far.txt"));
    if (otherVolume) {
        Touch(farTarget, QByteArray("far"));
        ASSERT_EQ(::symlink(Enc(farTarget).constData(), Enc(tree + QStringLiteral("/far")).constData()), 0);
    }

    EXPECT_EQ(DeleteDirTree(tree, true), 0);
    EXPECT_FALSE(QFileInfo::exists(tree));
    QStringList expected{"dangling", "file.txt"};
    if (otherVolume)
        expected = QStringList{"dangling", "far", "file.txt"};
    EXPECT_EQ(Trashed(), expected);
    EXPECT_EQ(QFile::symLinkTarget(trash + QStringLiteral("/files/dangling")), QStringLiteral("/nonexistent/target"));
    QFile info(trash + QStringLiteral("/info/dangling.trashinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray text = info.readAll();
    EXPECT_TRUE(text.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(tree + QStringLiteral("/dangling"), "/")
                                + "\nDeletionDate="))
        << text.constData();
    if (otherVolume) {
        EXPECT_EQ(QFile::symLinkTarget(trash + QStringLiteral("/files/far")), farTarget);
        EXPECT_EQ(Read(farTarget), QByteArray("far")); // the target is never touched

        // A link on the other volume goes to that volume's own Trash, its
        // path written from the volume's top.
        const QString name = QFileInfo(elsewhere.path()).fileName() + QStringLiteral("-link");
        const QString link = elsewhere.filePath(name);
        ASSERT_EQ(::symlink("/nonexistent/target", Enc(link).constData()), 0);
        const QString volumeTrash = QStringLiteral("/dev/shm/.Trash-") + QString::number(::getuid());
        const bool hadVolumeTrash = QFileInfo::exists(volumeTrash);
        EXPECT_EQ(MoveToTrash(link), 0);
        EXPECT_TRUE(QFileInfo(volumeTrash + QStringLiteral("/files/") + name).isSymLink());
        QFile volumeInfo(volumeTrash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        ASSERT_TRUE(volumeInfo.open(QIODevice::ReadOnly));
        const QByteArray volumeText = volumeInfo.readAll();
        EXPECT_TRUE(volumeText.startsWith("[Trash Info]\nPath=" + link.mid(9).toUtf8() + '\n'))
            << volumeText.constData();
        QFile::remove(volumeTrash + QStringLiteral("/files/") + name);
        volumeInfo.remove();
        if (!hadVolumeTrash)
            QDir(volumeTrash).removeRecursively();
    }

    // A second link of the same name takes another name; both stay restorable.
    ASSERT_TRUE(QDir().mkpath(tree));
    ASSERT_EQ(::symlink("/nonexistent/other", Enc(tree + QStringLiteral("/dangling")).constData()), 0);
    EXPECT_EQ(MoveToTrash(tree + QStringLiteral("/dangling")), 0);
    EXPECT_FALSE(QFileInfo(tree + QStringLiteral("/dangling")).isSymLink());
    const QStringList names = Trashed();
    EXPECT_EQ(names.size(), expected.size() + 1);
    const QStringList infos = QDir(trash + QStringLiteral("/info")).entryList(QDir::Files);
    EXPECT_EQ(infos.size(), names.size());
}

TEST(ShellMoveCopyFiles, ResultCodes)
{
    QTemporaryDir dir;
    const QString a = testutil::WriteFile(dir, QStringLiteral("a.txt"), QByteArray("a"));
    const QString ro = testutil::WriteFile(dir, QStringLiteral("ro.txt"), QByteArray("r"));
    ASSERT_EQ(::chmod(Enc(ro).constData(), 0444), 0);
    const QString out = dir.filePath(QStringLiteral("out"));

    // Only read-only files, moved without allowReadOnly: nothing to do.
    EXPECT_EQ(ShellMoveCopyFiles(0, {ro}, {out + QStringLiteral("/ro.txt")}, false, FOF_MULTIDESTFILES), 0);
    EXPECT_TRUE(QFileInfo::exists(ro));
    EXPECT_FALSE(QFileInfo::exists(out));
    // A copy takes them all.
    EXPECT_EQ(ShellMoveCopyFiles(1, {a, ro}, {out + QStringLiteral("/a.txt"), out + QStringLiteral("/ro.txt")}, false,
                                 FOF_MULTIDESTFILES | FOF_NOCONFIRMATION),
              0);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/ro.txt")));
    // The move of a and ro pairs drops ro and its target, and finds a.txt taken:
    // an existing target, not a cancel by the user.
    EXPECT_EQ(ShellMoveCopyFiles(0, {ro, a}, {out + QStringLiteral("/ro2.txt"), out + QStringLiteral("/a.txt")}, false,
                                 FOF_MULTIDESTFILES),
              ERROR_FILE_EXISTS);
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/ro2.txt")));
    EXPECT_EQ(ShellMoveCopyFiles(0, {ro, a}, {out + QStringLiteral("/ro2.txt"), out + QStringLiteral("/a.txt")}, true,
                                 FOF_MULTIDESTFILES | FOF_NOCONFIRMATION),
              0);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/ro2.txt")));
    // Failures: a missing source, and lists that do not pair.
    EXPECT_EQ(ShellMoveCopyFiles(1, {a}, {out}, true, 0), 1);
    EXPECT_EQ(ShellMoveCopyFiles(1, {ro, ro}, {out}, true, FOF_MULTIDESTFILES), 1);
    EXPECT_EQ(ShellMoveCopyFiles(1, {}, {out}, true, 0), 0);
}

// A folder emptied whole must be one of its own: never no path, a relative
// one, the root, a guarded folder or one above it, however it is written
// (a trailing "/", "..", a link to it). Nothing is deleted here.
TEST(FolderToEmptyTest, GuardedFoldersAndWhatHoldsThemAreTooWide)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("home/user"));
    const QString work = dir.filePath(QStringLiteral("data/Quenlowe"));
    for (const QString& folder : {home, work + QStringLiteral("/Storage"), dir.filePath(QStringLiteral("elsewhere"))})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(home, dir.filePath(QStringLiteral("to-home"))));
    ASSERT_TRUE(QFile::link(work + QStringLiteral("/Storage"), dir.filePath(QStringLiteral("to-storage"))));
    const QStringList guarded{home, work, QString()};
    struct sCase
    {
        QString folder;
        bool tooWide;
    };
    const sCase cases[] = {
        {QString(), true},
        {QStringLiteral("Storage"), true},
        {QStringLiteral("./x"), true},
        {QStringLiteral("/"), true},
        {QStringLiteral("//"), true},
        {QStringLiteral("/.."), true},
        {home, true},
        {home + QStringLiteral("/"), true},
        {dir.filePath(QStringLiteral("home")), true},
        {dir.path(), true},
        {work, true},
        {work + QStringLiteral("/Storage/.."), true},
        {dir.filePath(QStringLiteral("to-home")), true},
        {work + QStringLiteral("/Storage"), false},
        {dir.filePath(QStringLiteral("to-storage")), false},
        {home + QStringLiteral("/Storage"), false}, // missing, below the home
        {dir.filePath(QStringLiteral("elsewhere")), false},
        {dir.filePath(QStringLiteral("home/user2")), false}, // a name that starts alike
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(IsFolderTooWideToEmpty(c.folder, guarded), c.tooWide);
    }
    // The process's own folders as the program guards them.
    EXPECT_TRUE(IsFolderTooWideToEmpty(QDir::homePath(), {QDir::homePath()}));
    EXPECT_TRUE(IsFolderTooWideToEmpty(GetCurrentFolder(), {GetCurrentFolder()}));
}

} // namespace
