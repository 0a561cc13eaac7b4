#include "platform/FileSystem.h"

#include <cerrno>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/BoundedRead.h"
#include "platform/FileNameCodec.h"
#include "platform/FileTimesReader.h"
#include "platform/FolderFacts.h"
#include "platform/WinError.h"

namespace {

QByteArray Enc(const QString& path)
{
    return QFile::encodeName(path);
}

struct sFound
{
    std::uint32_t attributes;
    std::uint64_t size;
    std::uint64_t fileId;
};

std::map<QString, sFound> Walk(const QString& pattern, std::vector<QString>* order = nullptr)
{
    std::map<QString, sFound> found;
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(pattern, data))
        return found;
    do {
        found[FindDataName(data)] = {data.dwFileAttributes, FindDataSize(data), data.fileId};
        if (order != nullptr)
            order->push_back(FindDataName(data));
    } while (find.Next(data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    return found;
}

// A folder with one entry of each kind the walk tells apart.
class FindFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        testutil::WriteFile(dir, QStringLiteral("b.txt"), QByteArray("12345"));
        testutil::WriteFile(dir, QStringLiteral("a.TXT"), QByteArray("1"));
        testutil::WriteFile(dir, QStringLiteral(".hidden"), QByteArray());
        const QString ro = testutil::WriteFile(dir, QStringLiteral("ro.txt"), QByteArray("xy"));
        ASSERT_EQ(::chmod(Enc(ro).constData(), 0444), 0);
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        ASSERT_EQ(::symlink("sub", Enc(dir.filePath(QStringLiteral("linkdir"))).constData()), 0);
        ASSERT_EQ(::symlink("b.txt", Enc(dir.filePath(QStringLiteral("linkfile"))).constData()), 0);
        ASSERT_EQ(::symlink("missing", Enc(dir.filePath(QStringLiteral("dangling"))).constData()), 0);
        ASSERT_EQ(::mkfifo(Enc(dir.filePath(QStringLiteral("fifo"))).constData(), 0644), 0);
    }

    QTemporaryDir dir;
};

TEST_F(FindFileTest, EveryKindOfEntryGetsItsAttributesInNameOrder)
{
    std::vector<QString> order;
    const auto found = Walk(dir.path() + QStringLiteral("/*.*"), &order);
    const std::vector<QString> expectedOrder = {
        QStringLiteral(".hidden"), QStringLiteral("a.TXT"),    QStringLiteral("b.txt"),
        QStringLiteral("dangling"), QStringLiteral("fifo"),    QStringLiteral("linkdir"),
        QStringLiteral("linkfile"), QStringLiteral("ro.txt"), QStringLiteral("sub")};
    EXPECT_EQ(order, expectedOrder);

    const struct { const char* name; std::uint32_t attributes; std::uint64_t size; } rows[] = {
        {".hidden", FILE_ATTRIBUTE_HIDDEN, 0},
        {"a.TXT", FILE_ATTRIBUTE_NORMAL, 1},
        {"b.txt", FILE_ATTRIBUTE_NORMAL, 5},
        {"dangling", FILE_ATTRIBUTE_REPARSE_POINT, 0},
        {"fifo", FILE_ATTRIBUTE_SYSTEM, 0},
        {"linkdir", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, 0},
        {"linkfile", FILE_ATTRIBUTE_REPARSE_POINT, 0},
        {"ro.txt", FILE_ATTRIBUTE_READONLY, 2},
        {"sub", FILE_ATTRIBUTE_DIRECTORY, 0},
    };
    for (const auto& r : rows) {
        const auto it = found.find(QString::fromLatin1(r.name));
        ASSERT_NE(it, found.end()) << r.name;
        EXPECT_EQ(it->second.attributes, r.attributes) << r.name;
        EXPECT_EQ(it->second.size, r.size) << r.name;
        // The attribute query of a single path agrees with the walk.
        EXPECT_EQ(GetFileAttributesW(dir.filePath(QString::fromLatin1(r.name))), r.attributes) << r.name;
    }

    struct stat st {};
    ASSERT_EQ(::lstat(Enc(dir.filePath(QStringLiteral("b.txt"))).constData(), &st), 0);
    EXPECT_EQ(found.at(QStringLiteral("b.txt")).fileId, st.st_ino);
}

TEST_F(FindFileTest, MasksAndFailures)
{
    const auto txt = Walk(dir.path() + QStringLiteral("/*.txt"));
    EXPECT_EQ(txt.size(), 3u); // a.TXT, b.txt, ro.txt: masks ignore case
    EXPECT_TRUE(txt.count(QStringLiteral("a.TXT")));
    EXPECT_EQ(Walk(dir.path() + QStringLiteral("/?.txt")).size(), 2u);
    EXPECT_EQ(Walk(dir.path() + QStringLiteral("/*")).size(), 9u);

    TFindFile find;
    WIN32_FIND_DATAW data;
    EXPECT_FALSE(find.First(dir.path() + QStringLiteral("/*.none"), data));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(find.First(dir.filePath(QStringLiteral("sub")) + QStringLiteral("/*.*"), data)); // empty
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(find.First(dir.filePath(QStringLiteral("missing")) + QStringLiteral("/*.*"), data));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(find.First(dir.filePath(QStringLiteral("b.txt")) + QStringLiteral("/*.*"), data));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(find.First(dir.path() + u'/', data)); // no mask matches no name
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(find.Next(data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);

    EXPECT_FALSE(PathIsDirectoryEmptyW(dir.path()));
    EXPECT_TRUE(PathIsDirectoryEmptyW(dir.filePath(QStringLiteral("sub"))));
    EXPECT_TRUE(PathIsDirectoryEmptyW(dir.filePath(QStringLiteral("linkdir"))));
    EXPECT_FALSE(PathIsDirectoryEmptyW(dir.filePath(QStringLiteral("b.txt"))));
    EXPECT_FALSE(PathIsDirectoryEmptyW(dir.filePath(QStringLiteral("missing"))));
}

// A folder read whole ahead of its walk walks as the folder does: the same
// entries in the same order with every fact, a name that is no UTF-8 too.
TEST_F(FindFileTest, AFolderReadAheadWalksAsTheFolder)
{
    testutil::WriteFile(dir, DecodeFileName(QByteArray("bad\xff" "name")), QByteArray("abc"));
    // The record's bytes, but the access time: looking at a link through it
    // (as both walks do) may set the link's own.
    const auto record = [](WIN32_FIND_DATAW data) {
        data.ftLastAccessTime = FILETIME();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&data);
        return std::vector<std::uint8_t>(bytes, bytes + offsetof(WIN32_FIND_DATAW, numberOfLinks)
                                                    + sizeof data.numberOfLinks);
    };
    const auto walk = [&](TFindFile& find, bool found, WIN32_FIND_DATAW& data) {
        std::vector<std::vector<std::uint8_t>> records;
        for (bool more = found; more; more = find.Next(data))
            records.push_back(record(data));
        return records;
    };
    TFindFile find;
    WIN32_FIND_DATAW data;
    const auto entryByEntry = walk(find, find.First(dir.path() + QStringLiteral("/*"), data), data);
    ASSERT_EQ(entryByEntry.size(), 10u);
    std::vector<sFolderEntryFacts> facts;
    ASSERT_TRUE(ReadFolderFacts(dir.path(), 10, facts));
    std::vector<std::vector<std::uint8_t>> readAhead;
    for (const sFolderEntryFacts& entry : facts) {
        MakeFindDataOf(entry, data);
        readAhead.push_back(record(data));
    }
    EXPECT_EQ(readAhead, entryByEntry); // byte for byte, the whole record

    // What the walk must read entry by entry: too many entries, a missing
    // folder, a file; an empty folder is read, empty.
    const struct { const char* path; std::size_t most; bool read; std::size_t count; } rows[] = {
        {"", 9, false, 0}, {"sub", 10, true, 0}, {"missing", 10, false, 0}, {"b.txt", 10, false, 0}};
    for (const auto& r : rows) {
        facts.assign(1, sFolderEntryFacts());
        EXPECT_EQ(ReadFolderFacts(dir.filePath(QString::fromLatin1(r.path)), r.most, facts), r.read) << r.path;
        EXPECT_EQ(facts.size(), r.count) << r.path;
    }
}

TEST(FindMask, Matching)
{
    const struct { const char* mask; const char* name; bool match; } rows[] = {
        {"*.*", "noext", true},    {"*", ".hidden", true},      {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false}, {"?.txt", "ab.txt", false}, {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYc", true},  {"a*b*c", "aXcYb", false},   {"*.jp*g", "x.jpeg", true},
        {"exact", "exact", true},  {"exact", "exact2", false},  {"*a", "", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MatchFindMask(QString::fromLatin1(r.mask), QString::fromLatin1(r.name)), r.match)
            << r.mask << " " << r.name;
}

TEST(FindData, MakeFindDataCopiesBitForBitAndCutsTheName)
{
    WIN32_FILE_ATTRIBUTE_DATA a;
    a.dwFileAttributes = 0x12345678;
    a.ftCreationTime = {0x01020304, 0x05060708};
    a.ftLastAccessTime = {0x11121314, 0x15161718};
    a.ftLastWriteTime = {0xFFFFFFFF, 0x7FFFFFFF};
    a.nFileSizeHigh = 0xAABBCCDD;
    a.nFileSizeLow = 0x99887766;

    WIN32_FIND_DATAW f;
    std::fill(std::begin(f.cFileName), std::end(f.cFileName), u'x');
    f.dwReserved0 = f.dwReserved1 = 7;
    f.cAlternateFileName[0] = u'y';
    f.fileId = 9;
    EXPECT_EQ(&MakeFindData(f, a, nullptr), &f);
    EXPECT_EQ(f.dwFileAttributes, a.dwFileAttributes);
    EXPECT_EQ(FileTimeToUInt64(f.ftCreationTime), FileTimeToUInt64(a.ftCreationTime));
    EXPECT_EQ(FileTimeToUInt64(f.ftLastAccessTime), FileTimeToUInt64(a.ftLastAccessTime));
    EXPECT_EQ(FileTimeToUInt64(f.ftLastWriteTime), FileTimeToUInt64(a.ftLastWriteTime));
    EXPECT_EQ(f.nFileSizeHigh, a.nFileSizeHigh);
    EXPECT_EQ(f.nFileSizeLow, a.nFileSizeLow);
    EXPECT_EQ(f.dwReserved0, 0u);
    EXPECT_EQ(f.dwReserved1, 0u);
    EXPECT_EQ(f.cAlternateFileName[0], 0);
    EXPECT_EQ(f.fileId, 0u);
    EXPECT_TRUE(FindDataName(f).isEmpty());
    for (char16_t c : f.cFileName)
        EXPECT_EQ(c, 0);

    const QString longName(300, u'n');
    MakeFindData(f, a, reinterpret_cast<const char16_t*>(longName.utf16()));
    EXPECT_EQ(FindDataName(f), QString(MAX_PATH - 1, u'n'));
    EXPECT_EQ(f.cFileName[MAX_PATH - 1], 0);
    MakeFindData(f, a, u"short");
    EXPECT_EQ(FindDataName(f), QStringLiteral("short"));
    EXPECT_EQ(f.cFileName[6], 0); // the longer name before is cleared
}

TEST(FileSystem, AttributeAndIdentityQueries)
{
    QTemporaryDir dir;
    const QString file = testutil::WriteFile(dir, QStringLiteral("f.bin"), QByteArray(70000, 'a'));
    const QString link = dir.filePath(QStringLiteral("l"));
    ASSERT_TRUE(CreateSymbolicLinkW(link, file, 0));

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(file, data));
    EXPECT_EQ(data.nFileSizeLow, 70000u);
    EXPECT_EQ(GetFileAttributesExW(dir.filePath(QStringLiteral("missing")), data), false);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesW(dir.filePath(QStringLiteral("no/missing"))), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // An open handle follows the link: both names give the file's identity.
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    ASSERT_TRUE(GetFileInformationByPath(file, a));
    ASSERT_TRUE(GetFileInformationByPath(link, b));
    EXPECT_EQ(a.nFileIndexLow, b.nFileIndexLow);
    EXPECT_EQ(a.nFileIndexHigh, b.nFileIndexHigh);
    EXPECT_EQ(a.dwVolumeSerialNumber, b.dwVolumeSerialNumber);
    EXPECT_EQ(b.nFileSizeLow, 70000u);
    EXPECT_EQ(a.nNumberOfLinks, 1u);
    EXPECT_FALSE(GetFileInformationByPath(dir.path(), a));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FindFileTest, FoldersAndMountPointsWithLinksFollowed)
{
    const struct
    {
        const char* name;
        bool folder;
    } cases[] = {{"sub", true}, {"linkdir", true}, {"b.txt", false}, {"linkfile", false},
                 {"dangling", false}, {"fifo", false}, {"missing", false}};
    for (const auto& c : cases)
        EXPECT_EQ(DirectoryExists(dir.filePath(QString::fromLatin1(c.name))), c.folder) << c.name;
    EXPECT_FALSE(DirectoryExists(QString()));

    // /proc is a file system of its own, also when reached through a link;
    // the root has no parent of another device, a plain folder shares its
    // parent's.
    ASSERT_EQ(::symlink("/proc", Enc(dir.filePath(QStringLiteral("proclink"))).constData()), 0);
    EXPECT_TRUE(IsMountPointFolder(QStringLiteral("/proc")));
    EXPECT_TRUE(IsMountPointFolder(dir.filePath(QStringLiteral("proclink"))));
    EXPECT_FALSE(IsMountPointFolder(QStringLiteral("/")));
    EXPECT_FALSE(IsMountPointFolder(dir.filePath(QStringLiteral("sub"))));
    EXPECT_FALSE(IsMountPointFolder(dir.filePath(QStringLiteral("b.txt"))));
    EXPECT_FALSE(IsMountPointFolder(dir.filePath(QStringLiteral("missing"))));
}

TEST(FileSystem, DeletingFilesFoldersAndLinks)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inner")));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(CreateSymbolicLinkW(link, target, 1));
    const QString file = testutil::WriteFile(dir, QStringLiteral("file"), QByteArray("x"));

    EXPECT_FALSE(RemoveDirectoryW(file));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(RemoveDirectoryW(target));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(DeleteFileW(target));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(RemoveDirectoryW(dir.filePath(QStringLiteral("missing"))));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(RemoveDirectoryW(link)); // the link, not its target
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/inner")).isDir());
    EXPECT_TRUE(RemoveDirectoryW(target + QStringLiteral("/inner")));
    EXPECT_TRUE(DeleteFileW(file));
    EXPECT_FALSE(DeleteFileW(file));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(CreateSymbolicLinkW(dir.filePath(QStringLiteral("no/l")), target, 0));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The moves that must leave an existing target as it was, and those that
// take a free name; run with the system's renameat2 and, in a child process,
// with one that refuses its flag as some file systems do. True when all went
// as they should; what went wrong is added to why.
bool NoReplaceMoves(const QString& root, QString& why)
{
    const auto check = [&](bool ok, const char* what) {
        if (!ok)
            why += QLatin1String(what) + QLatin1Char(';');
        return ok;
    };
    const QString a = root + QStringLiteral("/a");
    const QString b = root + QStringLiteral("/b");
    const QString folder = root + QStringLiteral("/folder");
    const QString empty = root + QStringLiteral("/empty");
    const QString dangling = root + QStringLiteral("/dangling");
    bool all = true;
    all &= check(!MoveFileW(a, b) && GetLastError() == ERROR_ALREADY_EXISTS, "file onto a file refused");
    all &= check(Contents(a) == "A" && Contents(b) == "B", "both files kept");
    all &= check(!MoveFileW(folder, empty) && GetLastError() == ERROR_ALREADY_EXISTS, "folder onto an empty folder refused");
    all &= check(QFileInfo(folder + QStringLiteral("/inner")).isFile() && QFileInfo(empty).isDir(), "both folders kept");
    all &= check(!MoveFileW(a, dangling) && GetLastError() == ERROR_ALREADY_EXISTS, "file onto a dangling link refused");
    all &= check(QFileInfo(dangling).isSymLink() && Contents(a) == "A", "link and file kept");
    all &= check(MoveFileW(a, root + QStringLiteral("/c")) && GetLastError() == ERROR_SUCCESS, "file to a free name");
    all &= check(Contents(root + QStringLiteral("/c")) == "A" && !QFileInfo::exists(a), "file moved");
    all &= check(!MoveFileW(a, root + QStringLiteral("/d")) && GetLastError() == ERROR_FILE_NOT_FOUND, "missing source");
    return all;
}

void MakeMoveFixture(const QString& root)
{
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/folder")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/empty")));
    for (const auto& [name, bytes] : {std::pair{"a", "A"}, {"b", "B"}, {"folder/inner", "I"}}) {
        QFile file(root + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ASSERT_TRUE(CreateSymbolicLinkW(root + QStringLiteral("/dangling"), root + QStringLiteral("/nowhere"), 0));
}

TEST(FileSystem, MoveFileNeverReplacesAnExistingTarget)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("plain"));
    MakeMoveFixture(root);
    QString why;
    EXPECT_TRUE(NoReplaceMoves(root, why)) << why.toStdString();
}

// A file system that refuses RENAME_NOREPLACE answers EINVAL: a seccomp
// filter gives that answer to every renameat2 of a child process.
TEST(FileSystem, MoveFileNeverReplacesWhereTheFileSystemRefusesTheFlag)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("refusing"));
    MakeMoveFixture(root);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(77);
        if (::renameat2(AT_FDCWD, "/nonexistent-a", AT_FDCWD, "/nonexistent-b", RENAME_NOREPLACE) == 0 || errno != EINVAL)
            ::_exit(78);
        QString why;
        const bool ok = NoReplaceMoves(root, why);
        if (!ok)
            ::fprintf(stderr, "%s\n", why.toUtf8().constData());
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78)
        GTEST_SKIP() << "no seccomp filter here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileSystem, MoveFileExReplacesWhenAsked)
{
    QTemporaryDir dir;
    const QString a = testutil::WriteFile(dir, QStringLiteral("a"), "A");
    const QString b = testutil::WriteFile(dir, QStringLiteral("b"), "B");
    EXPECT_TRUE(MoveFileExW(a, b, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Contents(b), "A");
    EXPECT_FALSE(QFileInfo::exists(a));

    // A folder takes the place of an empty folder, never of one with entries.
    const QString part = dir.filePath(QStringLiteral("part"));
    const QString place = dir.filePath(QStringLiteral("place"));
    ASSERT_TRUE(QDir().mkpath(part + QStringLiteral("/x")));
    ASSERT_TRUE(QDir().mkpath(place));
    EXPECT_TRUE(MoveFileExW(part, place, MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(QFileInfo(place + QStringLiteral("/x")).isDir());
    ASSERT_TRUE(QDir().mkpath(part));
    EXPECT_FALSE(MoveFileExW(part, place, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(QFileInfo(part).isDir());
}

TEST(FileSystem, SetFileTimeChangesOnlyTheGivenTimes)
{
    QTemporaryDir dir;
    const QString file = testutil::WriteFile(dir, QStringLiteral("f"), QByteArray("x"));
    // 2001-02-03 04:05:06.5 UTC and 1969-12-31 23:59:59 (before the Unix epoch).
    const FILETIME write = UnixTimeToFileTime(981173106, 500000000);
    const FILETIME access = UnixTimeToFileTime(-1, 0);
    ASSERT_TRUE(SetFileTime(file, nullptr, &access, &write));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(file, data));
    EXPECT_EQ(FileTimeToUInt64(data.ftLastWriteTime), FileTimeToUInt64(write));
    EXPECT_EQ(FileTimeToUInt64(data.ftLastAccessTime), FileTimeToUInt64(access));

    const FILETIME later = UnixTimeToFileTime(1000000000, 0);
    ASSERT_TRUE(SetFileTime(file, &later, nullptr, &later)); // no creation time on Linux; access kept
    ASSERT_TRUE(GetFileAttributesExW(file, data));
    EXPECT_EQ(FileTimeToUInt64(data.ftLastWriteTime), FileTimeToUInt64(later));
    EXPECT_EQ(FileTimeToUInt64(data.ftLastAccessTime), FileTimeToUInt64(access));

    EXPECT_FALSE(SetFileTime(dir.filePath(QStringLiteral("missing")), nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileTimeToUInt64(UnixTimeToFileTime(0, 0)), kFileTimeUnixEpoch);
    EXPECT_EQ(FileTimeToUInt64(UnixTimeToFileTime(-20000000000LL, 0)), 0u); // before 1601
}

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(Enc(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(FileSystem, MakeFoldersMakesEveryMissingFolderWithItsMode)
{
    QTemporaryDir dir;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QString own = dir.path() + QStringLiteral("/own/log");
    EXPECT_EQ(CreateFolderPath(own, kFolderModePrivate), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(dir.path() + QStringLiteral("/own")), 0700u & ~mask);
    EXPECT_EQ(ModeOf(own), 0700u & ~mask);
    const QString user = dir.path() + QStringLiteral("/user/a/b/");
    EXPECT_EQ(CreateFolderPath(user, kFolderModeUser), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(dir.path() + QStringLiteral("/user/a")), 0777u & ~mask);
    EXPECT_TRUE(QFileInfo(user).isDir());

    struct sCase
    {
        QString folder;
        int code;
    };
    const QString file = testutil::WriteFile(dir, QStringLiteral("plain"), "x");
    const sCase cases[] = {
        {own, ERROR_SUCCESS},                                    // there already: nothing to do
        {own + QStringLiteral("//"), ERROR_SUCCESS},             // trailing separators
        {file, ERROR_ALREADY_EXISTS},                            // a file holds the name
        {file + QStringLiteral("/below"), ERROR_PATH_NOT_FOUND}, // ... a parent's
        {QString(), ERROR_PATH_NOT_FOUND},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        SetLastError(12345);
        EXPECT_EQ(CreateFolderPath(c.folder, kFolderModePrivate), c.code);
        EXPECT_EQ(GetLastError(), c.code);
    }
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("/below")));
}


// A bounded read gives the device's bytes up to the limit, across its steps,
// from where the device stands; a file that tells no size is read whole; a
// device that cannot be read says so.
TEST(FileSystem, ReadAtMostReadsUpToTheLimit)
{
    QTemporaryDir dir;
    QByteArray bytes(10000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 23);
    const QString path = testutil::WriteFile(dir, QStringLiteral("text"), bytes);
    struct sCase
    {
        qint64 start;
        qint64 limit;
        QByteArray expected;
    };
    const sCase cases[] = {
        {0, 1 << 20, bytes},                       // all of it, over several steps
        {0, 4096, bytes.left(4096)},               // one step exactly
        {0, 5000, bytes.left(5000)},               // within the second step
        {9000, 1 << 20, bytes.mid(9000)},          // from where the device stands
        {0, 0, QByteArray()},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.limit));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.seek(c.start));
        bool ok = false;
        EXPECT_EQ(ReadAtMost(file, c.limit, &ok), c.expected);
        EXPECT_TRUE(ok);
    }

    QFile status(QStringLiteral("/proc/self/status"));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QByteArray text = ReadAtMost(status, 1 << 20);
    EXPECT_TRUE(text.contains("\nVmRSS:"));
    EXPECT_TRUE(text.endsWith('\n'));

    QFile writeOnly(dir.filePath(QStringLiteral("out")));
    ASSERT_TRUE(writeOnly.open(QIODevice::WriteOnly));
    bool ok = true;
    EXPECT_TRUE(ReadAtMost(writeOnly, 100, &ok).isEmpty());
    EXPECT_FALSE(ok);
}


// The reader of many files' times gives what GetFileTimes gives for the
// joined path, the last error too, whichever folder came before: files of
// one name in two folders with different times, names and folders that are
// not UTF-8, a link, the folder itself, missing files and a name no file
// has.
TEST(FileSystem, FileTimesReaderReadsAsTheJoinedPath)
{
    QTemporaryDir dir;
    const QByteArray root = Enc(dir.path());
    time_t stamp = 1700000000;
    const auto make = [&](const QByteArray& relative, bool folder) {
        const QByteArray path = root + '/' + relative;
        if (folder) {
            EXPECT_EQ(::mkdir(path.constData(), 0755), 0);
        } else {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            EXPECT_GE(fd, 0);
            ::close(fd);
        }
        stamp += 86400;
        const struct timespec times[2] = {{stamp, 0}, {stamp + 3600, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    make("a", true);
    make("b", true);
    make("caf\xE8", true);
    make("a/x", false);
    make("b/x", false);
    make("a/caf\xE9", false);
    make("caf\xE8/y", false);
    ASSERT_EQ(::symlink("x", (root + "/a/ln").constData()), 0);

    const QString a = DecodeFileName(root + "/a");
    const QString b = DecodeFileName(root + "/b");
    const QString copyOfA(a.constData(), a.size()); // same text, other storage
    const QString odd = DecodeFileName(root + "/caf\xE8");
    const QString x = QStringLiteral("x");
    const std::pair<QString, QString> reads[] = {
        {a, x},
        {b, x},
        {a, x},
        {copyOfA, x},
        {a, DecodeFileName("caf\xE9")},
        {odd, QStringLiteral("y")},
        {a, QStringLiteral("ln")},
        {a, QStringLiteral("none")},
        {dir.filePath(QStringLiteral("zz")), x},
        {dir.filePath(QStringLiteral("zz")), x},
        {a + QStringLiteral("/x"), x},
        {a + QStringLiteral("/x"), x},
        {a, QString(QChar(0xD800))},
        {QString(QChar(0xD800)), x},
        {b, x},
        {a, QString()},
        {QString(), QStringLiteral("y")},
    };
    TFileTimesReader reader;
    for (const auto& [folder, name] : reads) {
        const QString path = name.isEmpty() ? folder : folder + u'/' + name;
        SCOPED_TRACE(FileNameForLog(path).toStdString());
        FILETIME expected[3] = {};
        SetLastError(12345);
        const bool found = GetFileTimes(path, expected[0], expected[1], expected[2]);
        const int code = GetLastError();
        FILETIME got[3] = {};
        SetLastError(12345);
        EXPECT_EQ(reader.Read(folder, name, got[0], got[1], got[2]), found);
        EXPECT_EQ(GetLastError(), code);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(FileTimeToUInt64(got[i]), FileTimeToUInt64(expected[i])) << i;
    }
}

} // namespace
