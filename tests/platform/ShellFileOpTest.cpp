#include "platform/ShellFileOp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {

QByteArray Enc(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct stat Lstat(const QString& path)
{
    struct stat st {};
    ::lstat(Enc(path).constData(), &st);
    return st;
}

// Stamps a mode and a modification time that a copy must keep.
void Stamp(const QString& path, mode_t mode, time_t mtime)
{
    ASSERT_EQ(::chmod(Enc(path).constData(), mode), 0);
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Enc(path).constData(), times, 0), 0);
}

void ExpectKept(const QString& path, mode_t mode, time_t mtime)
{
    const struct stat st = Lstat(path);
    EXPECT_EQ(st.st_mode & 0777, mode) << path.toStdString();
    EXPECT_EQ(st.st_mtim.tv_sec, mtime) << path.toStdString();
}

int Op(int func, const QStringList& from, const QStringList& to, std::uint16_t flags, bool& aborted)
{
    return ShellFileOperation(func, from, to, flags, aborted);
}

// A small tree: tree/a.txt (0640, 2001), tree/sub/b.txt, tree/sub/link -> ../a.txt.
void MakeTree(const QString& root)
{
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
    QFile a(root + QStringLiteral("/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write("alpha");
    a.close();
    QFile b(root + QStringLiteral("/sub/b.txt"));
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("beta");
    b.close();
    ASSERT_EQ(::symlink("../a.txt", Enc(root + QStringLiteral("/sub/link")).constData()), 0);
    Stamp(root + QStringLiteral("/a.txt"), 0640, 981173106);
    Stamp(root + QStringLiteral("/sub"), 0750, 981000000);
}

void ExpectTree(const QString& root)
{
    EXPECT_EQ(Read(root + QStringLiteral("/a.txt")), QByteArray("alpha"));
    EXPECT_EQ(Read(root + QStringLiteral("/sub/b.txt")), QByteArray("beta"));
    EXPECT_TRUE(S_ISLNK(Lstat(root + QStringLiteral("/sub/link")).st_mode));
    EXPECT_EQ(QFile::symLinkTarget(root + QStringLiteral("/sub/link")), QFileInfo(root + QStringLiteral("/a.txt")).absoluteFilePath());
    ExpectKept(root + QStringLiteral("/a.txt"), 0640, 981173106);
    ExpectKept(root + QStringLiteral("/sub"), 0750, 981000000);
}

TEST(ShellFileOp, CopyAndMoveKeepModesTimesAndLinks)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    MakeTree(tree);
    bool aborted = true;

    // A copy into a folder that does not exist yet, pairwise.
    const QString copy = dir.filePath(QStringLiteral("made/on/demand/copy"));
    ASSERT_EQ(Op(FO_COPY, {tree}, {copy}, FOF_MULTIDESTFILES, aborted), ERROR_SUCCESS);
    EXPECT_FALSE(aborted);
    ExpectTree(copy);
    ExpectTree(tree);

    // A move into a folder under the sources' own names.
    const QString into = dir.filePath(QStringLiteral("into"));
    ASSERT_TRUE(QDir().mkdir(into));
    ASSERT_EQ(Op(FO_MOVE, {copy + QStringLiteral("/a.txt"), copy + QStringLiteral("/sub")}, {into}, 0, aborted),
              ERROR_SUCCESS);
    ExpectKept(into + QStringLiteral("/a.txt"), 0640, 981173106);
    EXPECT_EQ(Read(into + QStringLiteral("/sub/b.txt")), QByteArray("beta"));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/sub")));

    // One source and a target that is not a folder: the target is the new name.
    ASSERT_EQ(Op(FO_MOVE, {into + QStringLiteral("/a.txt")}, {into + QStringLiteral("/renamed.txt")}, 0, aborted),
              ERROR_SUCCESS);
    EXPECT_EQ(Read(into + QStringLiteral("/renamed.txt")), QByteArray("alpha"));
}

TEST(ShellFileOp, ExistingTargetsAreKeptReplacedOrAvoided)
{
    QTemporaryDir dir;
    const QString src = testutil::WriteFile(dir, QStringLiteral("photo.jpg"), QByteArray("new"));
    const QString dst = dir.filePath(QStringLiteral("out/photo.jpg"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    testutil::WriteFile(dir, QStringLiteral("out/photo.jpg"), QByteArray("old"));
    bool aborted = false;

    // Nobody can confirm a replacement: the target stays, the item is skipped.
    EXPECT_EQ(Op(FO_MOVE, {src}, {dst}, FOF_MULTIDESTFILES, aborted), ERROR_SUCCESS);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(Read(dst), QByteArray("old"));
    EXPECT_EQ(Read(src), QByteArray("new"));

    EXPECT_EQ(Op(FO_COPY, {src}, {dst}, FOF_MULTIDESTFILES | FOF_RENAMEONCOLLISION, aborted), ERROR_SUCCESS);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(Op(FO_COPY, {src}, {dst}, FOF_MULTIDESTFILES | FOF_RENAMEONCOLLISION, aborted), ERROR_SUCCESS);
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("out/photo (2).jpg"))), QByteArray("new"));
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("out/photo (3).jpg"))), QByteArray("new"));
    EXPECT_EQ(Read(dst), QByteArray("old"));

    Stamp(src, 0600, 1000000000);
    EXPECT_EQ(Op(FO_MOVE, {src}, {dst}, FOF_MULTIDESTFILES | FOF_NOCONFIRMATION, aborted), ERROR_SUCCESS);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(Read(dst), QByteArray("new"));
    ExpectKept(dst, 0600, 1000000000);
    EXPECT_FALSE(QFileInfo::exists(src));
}

TEST(ShellFileOp, RefusedOperations)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    MakeTree(tree);
    const QString file = tree + QStringLiteral("/a.txt");
    bool aborted = false;
    const struct { int func; QStringList from; QStringList to; std::uint16_t flags; int code; } rows[] = {
        {FO_MOVE, {file}, {file}, FOF_MULTIDESTFILES, ERROR_INVALID_PARAMETER},                   // onto itself
        {FO_COPY, {tree}, {tree + QStringLiteral("/sub/x")}, FOF_MULTIDESTFILES, ERROR_INVALID_PARAMETER}, // into itself
        {FO_COPY, {file, file}, {tree}, FOF_MULTIDESTFILES, ERROR_INVALID_PARAMETER},               // unpaired
        {FO_COPY, {file}, {}, 0, ERROR_INVALID_PARAMETER},                                         // no target
        {3, {file}, {tree}, 0, ERROR_INVALID_PARAMETER},                                           // no such function
        {FO_MOVE, {dir.filePath(QStringLiteral("missing"))}, {tree}, 0, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Op(r.func, r.from, r.to, r.flags, aborted), r.code) << r.from.join(u',').toStdString();
    // A hard link is another name of the same file: replacing one by the other would lose it.
    const QString hard = dir.filePath(QStringLiteral("hard.txt"));
    ASSERT_EQ(::link(Enc(file).constData(), Enc(hard).constData()), 0);
    EXPECT_EQ(Op(FO_MOVE, {file}, {hard}, FOF_MULTIDESTFILES | FOF_NOCONFIRMATION, aborted), ERROR_INVALID_PARAMETER);
    ExpectTree(tree);
}

TEST(ShellFileOp, AFailedCopyRemovesItsPartAndKeepsTheSource)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    MakeTree(tree);
    // A FIFO has no contents to copy: the copy fails after the folder was begun.
    ASSERT_EQ(::mkfifo(Enc(tree + QStringLiteral("/sub/zz-fifo")).constData(), 0644), 0);
    Stamp(tree + QStringLiteral("/sub"), 0750, 981000000);
    bool aborted = false;
    const QString copy = dir.filePath(QStringLiteral("copy"));
    EXPECT_EQ(Op(FO_COPY, {tree}, {copy}, FOF_MULTIDESTFILES, aborted), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(QFileInfo::exists(copy));
    ExpectTree(tree);
}

// Moves between two file systems copy and delete; needs /dev/shm on a
// device of its own.
class CrossDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        struct stat a {};
        struct stat b {};
        if (!other.isValid() || ::stat(Enc(here.path()).constData(), &a) != 0
            || ::stat(Enc(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
    }

    QTemporaryDir here;
    QTemporaryDir other{QStringLiteral("/dev/shm/quenlowe-XXXXXX")};
};

TEST_F(CrossDeviceTest, MovesCopyThenDeleteKeepingModesAndTimes)
{
    const QString tree = here.filePath(QStringLiteral("tree"));
    MakeTree(tree);
    bool aborted = false;
    const QString moved = other.filePath(QStringLiteral("moved"));
    ASSERT_EQ(Op(FO_MOVE, {tree}, {moved}, FOF_MULTIDESTFILES, aborted), ERROR_SUCCESS);
    ExpectTree(moved);
    EXPECT_FALSE(QFileInfo::exists(tree));

    // A file back onto an existing one, replacing it.
    testutil::WriteFile(here, QStringLiteral("a.txt"), QByteArray("old"));
    ASSERT_EQ(Op(FO_MOVE, {moved + QStringLiteral("/a.txt")}, {here.filePath(QStringLiteral("a.txt"))},
                 FOF_MULTIDESTFILES | FOF_NOCONFIRMATION, aborted),
              ERROR_SUCCESS);
    EXPECT_EQ(Read(here.filePath(QStringLiteral("a.txt"))), QByteArray("alpha"));
    ExpectKept(here.filePath(QStringLiteral("a.txt")), 0640, 981173106);
    EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/a.txt")));

    // A move whose copy fails leaves the source whole and no part behind.
    const QString tree2 = here.filePath(QStringLiteral("tree2"));
    MakeTree(tree2);
    ASSERT_EQ(::mkfifo(Enc(tree2 + QStringLiteral("/sub/zz-fifo")).constData(), 0644), 0);
    Stamp(tree2 + QStringLiteral("/sub"), 0750, 981000000);
    EXPECT_EQ(Op(FO_MOVE, {tree2}, {other.filePath(QStringLiteral("t2"))}, FOF_MULTIDESTFILES, aborted),
              ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(QFileInfo::exists(other.filePath(QStringLiteral("t2"))));
    ExpectTree(tree2);
}

TEST(ShellFileOp, MoveToTrashOfAMissingItem)
{
    QTemporaryDir dir;
    EXPECT_EQ(MoveToTrash(dir.filePath(QStringLiteral("missing"))), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(MoveToTrash(dir.filePath(QStringLiteral("no/missing"))), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(MoveToTrash(QString()), ERROR_PATH_NOT_FOUND);
}

} // namespace
