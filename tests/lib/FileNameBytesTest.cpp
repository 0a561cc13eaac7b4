// Files whose names are not valid UTF-8 (or are, but only just) driven
// through the walks, sizes, hashing, copies, moves, the Trash and deletion:
// each is listed under a text of its own, every helper acts on that very
// file, and the names on disk afterwards are the bytes that were made.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "lib/LibClassWildcards.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenShell.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/Xxhash.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/ShellOpen.h"
#include "platform/WinError.h"

namespace {

using testutil::FolderEntries;
using testutil::ReadBytes;

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// Every name of the tree's top folder, as bytes.
const std::vector<QByteArray> kNames = {
    "caf\xE9.jpg",          // Latin-1
    "caf\xE8.jpg",          // differs from the one above in one invalid byte only
    "a\xE9.jpg",            // an escaped byte ...
    "a\xEF\xBF\xBD.jpg",    // ... beside a name that really holds U+FFFD
    "\xFF",                 // a lone 0xFF
    "cut\xE2\x82.txt",      // a cut UTF-8 sequence
    "over\xC0\xAF.txt",     // an overlong encoding of "/"
    "s\xED\xB3\xA9.txt",    // an encoded surrogate ...
    "s\xE9.txt",            // ... and the byte it would stand for
    "line\nbreak.txt",      // a line break
    "back\\slash.txt",      // a backslash
    "-leading-dash.txt",    // a leading dash
    "\xEF\xBB\xBF" "bom.txt", // a leading U+FEFF, which UTF-16 and UTF-8 readers take for a byte order mark ...
    "bom.txt",              // ... and the name it would lose it to
};
const QByteArray kFolderName = "d\xE9j\xE0";    // the tree's own folder, Latin-1 too
const QByteArray kSubName = "sub\xE9";          // a subfolder of it
const QByteArray kInnerName = "\xE9t\xE9.txt";  // the file in the subfolder

QByteArray Content(const QByteArray& name)
{
    return "content of " + name + " / " + QByteArray::number(name.size() * 7);
}

bool MakeFile(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

bool Exists(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

std::vector<QByteArray> Sorted(std::vector<QByteArray> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

QString Text(const QByteArray& bytes)
{
    return DecodeFileName(bytes);
}

QByteArray Bytes(const QString& text)
{
    QByteArray bytes;
    EXPECT_TRUE(EncodeFileName(text, bytes)) << FileNameForLog(text).toStdString();
    return bytes;
}

std::string Shown(const QByteArray& bytes)
{
    return FileNameForLog(DecodeFileName(bytes)).toStdString();
}

// The tree: <user folder>/<temporary>/déjà/{names} and déjà/subé/été.txt,
// on the volume of the user's own Trash.
class FileNameBytesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        base = work.path().toUtf8();
        root = base + '/' + kFolderName;
        ASSERT_EQ(::mkdir(root.constData(), 0755), 0);
        for (const QByteArray& name : kNames)
            ASSERT_TRUE(MakeFile(root + '/' + name, Content(name))) << Shown(name);
        ASSERT_EQ(::mkdir((root + '/' + kSubName).constData(), 0755), 0);
        ASSERT_TRUE(MakeFile(root + '/' + kSubName + '/' + kInnerName, Content(kInnerName)));
        trash = Bytes(testutil::IsolateUserFolders()) + "/data/Trash";
    }

    // QTemporaryDir cannot remove these names itself: it would ask for them
    // by their Qt texts.
    void TearDown() override
    {
        DeleteDirTree(Text(trash), false);
        DeleteDirTree(Text(base), false);
    }

    // The files of the tree as the walk lists them.
    QStringList ListedFiles() const
    {
        QStringList files;
        ListDirTree(Text(root), &files, nullptr, -1, QStringLiteral("*.*"));
        return files;
    }

    QTemporaryDir work{testutil::IsolateUserFolders() + QStringLiteral("/names-XXXXXX")};
    QByteArray base;
    QByteArray root;
    QByteArray trash;
};

TEST_F(FileNameBytesTest, WalksListEveryNameUnderItsOwnTextAndEachIsMeasuredAndHashed)
{
    const QStringList files = ListedFiles();
    ASSERT_EQ(files.size(), qsizetype(kNames.size() + 1));
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()).size(), files.size()) << "two names share a text";

    std::vector<QByteArray> expected;
    std::uint64_t total = 0;
    for (const QByteArray& name : kNames) {
        expected.push_back(root + '/' + name);
        total += std::uint64_t(Content(name).size());
    }
    expected.push_back(root + '/' + kSubName + '/' + kInnerName);
    total += std::uint64_t(Content(kInnerName).size());
    std::vector<QByteArray> listed;
    for (const QString& file : files)
        listed.push_back(Bytes(file));
    EXPECT_EQ(Sorted(listed), Sorted(expected));

    EXPECT_EQ(GetDirSize(Text(root), true), total);
    QStringList withSizes = files;
    AppendFileSizes(withSizes, QStringLiteral("|"));
    QTemporaryDir reference;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QByteArray path = Bytes(files[i]);
        const QByteArray content = Content(path.mid(path.lastIndexOf('/') + 1));
        EXPECT_EQ(withSizes[i], files[i] + u'|' + QString::number(content.size())) << Shown(path);
        int error = -1;
        EXPECT_EQ(GetFileInfos(files[i], nullptr, nullptr, nullptr, nullptr, nullptr, &error), content.size());
        EXPECT_EQ(error, 0) << Shown(path);

        // The hash is the one of the same content under a plain name.
        const QString plain = testutil::WriteFile(reference, QStringLiteral("plain"), content);
        TXxHashFile expectedHash(4096);
        expectedHash.Open(plain, 0);
        TXxHashFile hash(4096);
        ASSERT_NO_THROW(hash.Open(files[i], 0)) << Shown(path);
        EXPECT_EQ(hash.Hash(0, 0, nullptr), expectedHash.Hash(0, 0, nullptr)) << Shown(path);
    }

    // A mask picks names with escaped bytes as it picks any other.
    QStringList picked;
    ListDirTree(Text(root), &picked, nullptr, 0, QStringLiteral("CAF*.JPG"));
    EXPECT_EQ(picked.size(), 2);
    TDosWidecards masks(QStringLiteral("*.jpg"), QString());
    EXPECT_TRUE(masks.Match(Text("caf\xE9.jpg")));
}

TEST_F(FileNameBytesTest, CopiesAndMovesKeepEveryNameByteForByte)
{
    QStringList top;
    for (const QString& file : ListedFiles())
        if (!file.contains(Text(kSubName)))
            top.append(file);
    ASSERT_EQ(top.size(), qsizetype(kNames.size()));

    const QByteArray copies = base + "/copies\xE9";
    EXPECT_EQ(ShellMoveCopyFiles(1, top, {Text(copies)}, true, FOF_NOCONFIRMATION), 0);
    EXPECT_EQ(FolderEntries(copies), Sorted(kNames));
    for (const QByteArray& name : kNames)
        EXPECT_EQ(ReadBytes(copies + '/' + name), Content(name)) << Shown(name);

    // A collision gets a free name beside the taken one, escaped bytes kept.
    const QByteArray latin = root + "/caf\xE9.jpg";
    EXPECT_EQ(ShellMoveCopyFiles(1, {Text(latin)}, {Text(copies)}, true, FOF_RENAMEONCOLLISION), 0);
    EXPECT_TRUE(Exists(copies + "/caf\xE9 (2).jpg"));

    // The whole tree, copied and then moved, folders with escaped names included.
    const QByteArray copied = base + "/copied\xFF";
    EXPECT_EQ(ShellMoveCopyFiles(1, {Text(root)}, {Text(copied)}, true, FOF_MULTIDESTFILES), 0);
    const QByteArray moved = base + "/moved\xC0\xAF";
    EXPECT_EQ(ShellMoveCopyFiles(0, {Text(root)}, {Text(moved)}, true, FOF_MULTIDESTFILES), 0);
    EXPECT_FALSE(Exists(root));
    std::vector<QByteArray> top2 = kNames;
    top2.push_back(kSubName);
    for (const QByteArray& folder : {copied, moved}) {
        EXPECT_EQ(FolderEntries(folder), Sorted(top2)) << Shown(folder);
        EXPECT_EQ(FolderEntries(folder + '/' + kSubName), std::vector<QByteArray>{kInnerName});
        EXPECT_EQ(ReadBytes(folder + '/' + kSubName + '/' + kInnerName), Content(kInnerName));
        for (const QByteArray& name : kNames)
            EXPECT_EQ(ReadBytes(folder + '/' + name), Content(name)) << Shown(name);
    }
}

TEST_F(FileNameBytesTest, DeletionActsOnTheFileListedAndRefusesATextThatNamesNone)
{
    // The file listed with an escaped byte goes; the one whose name really
    // holds U+FFFD stays.
    const QByteArray escaped = root + "/a\xE9.jpg";
    const QByteArray replacement = root + "/a\xEF\xBF\xBD.jpg";
    EXPECT_EQ(DeleteFileLong(Text(escaped)), 0);
    EXPECT_FALSE(Exists(escaped));
    EXPECT_TRUE(Exists(replacement));

    // A text no name decodes to never names another file: "caf" with the two
    // escaped bytes of "é" must not delete "café.jpg".
    const QByteArray accented = root + "/caf\xC3\xA9.jpg";
    ASSERT_TRUE(MakeFile(accented, "accented"));
    const QString forged = Text(root) + QStringLiteral("/caf") + QChar(0xDCC3) + QChar(0xDCA9) + QStringLiteral(".jpg");
    EXPECT_EQ(DeleteFileLong(forged), ERROR_INVALID_NAME);
    EXPECT_EQ(ShellDeleteItems({forged}, true, true, 0), ERROR_INVALID_NAME);
    EXPECT_EQ(ShellMoveCopyFiles(0, {forged}, {Text(base)}, true, 0), 1);
    EXPECT_EQ(DeleteDirTree(forged, false), ERROR_INVALID_NAME);
    EXPECT_EQ(ReadBytes(accented), QByteArray("accented"));
    const QString lone = Text(root) + QStringLiteral("/x") + QChar(0xD800);
    EXPECT_EQ(DeleteFileLong(lone), ERROR_INVALID_NAME);
    // The system would read a name only up to a NUL: "plain", then NUL, names no file, never "plain".
    const QByteArray plain = root + "/plain";
    ASSERT_TRUE(MakeFile(plain, "plain"));
    const QString cut = Text(plain) + QChar(0) + QStringLiteral("x");
    EXPECT_EQ(DeleteFileLong(cut), ERROR_INVALID_NAME);
    EXPECT_EQ(ShellDeleteItems({cut}, true, true, 0), ERROR_INVALID_NAME);
    EXPECT_EQ(ReadBytes(plain), QByteArray("plain"));

    // A missing file in a folder with escaped bytes is a missing file, not a missing path.
    EXPECT_EQ(DeleteFileLong(Text(root + "/ghost\xE9")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteFileLong(Text(root + "/nowhere\xE9/ghost")), ERROR_PATH_NOT_FOUND);

    EXPECT_EQ(DeleteDirTree(Text(root + '/' + kSubName), false), 0);
    EXPECT_FALSE(Exists(root + '/' + kSubName));
    for (const QByteArray& name : kNames) {
        if (name != "a\xE9.jpg") {
            EXPECT_EQ(ReadBytes(root + '/' + name), Content(name)) << Shown(name);
        }
    }
}

TEST_F(FileNameBytesTest, TheTrashTakesEachFileByItsBytesAndRecordsThemInItsInfo)
{
    QStringList files = ListedFiles();
    ASSERT_EQ(ShellDeleteItems(files, true, true, 0), 0);
    std::vector<QByteArray> all = kNames;
    all.push_back(kInnerName);
    EXPECT_EQ(FolderEntries(trash + "/files"), Sorted(all));
    for (const QByteArray& name : kNames) {
        EXPECT_FALSE(Exists(root + '/' + name)) << Shown(name);
        EXPECT_EQ(ReadBytes(trash + "/files/" + name), Content(name)) << Shown(name);
        // Path= is the item's bytes, percent-encoded.
        const QByteArray info = ReadBytes(trash + "/info/" + name + ".trashinfo");
        const qsizetype from = info.indexOf("\nPath=") + 6;
        const QByteArray recorded = info.mid(from, info.indexOf('\n', from) - from);
        EXPECT_EQ(QByteArray::fromPercentEncoding(recorded), root + '/' + name) << Shown(name);
        EXPECT_EQ(recorded, (root + '/' + name).toPercentEncoding("/")) << recorded.constData();
    }

    // The emptied tree goes too.
    EXPECT_EQ(DeleteDirTree(Text(root), true), 0);
    EXPECT_FALSE(Exists(root));
}

TEST_F(FileNameBytesTest, TheUsersTrashFolderMayHaveBytesThatAreNotUtf8)
{
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray dataHome = Bytes(testutil::IsolateUserFolders()) + "/data\xE9";
    ::setenv("XDG_DATA_HOME", dataHome.constData(), 1);
    const QByteArray file = root + "/caf\xE9.jpg";
    const int code = MoveToTrash(Text(file));
    ::setenv("XDG_DATA_HOME", oldDataHome.constData(), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadBytes(dataHome + "/Trash/files/caf\xE9.jpg"), Content("caf\xE9.jpg"));
    EXPECT_TRUE(Exists(dataHome + "/Trash/info/caf\xE9.jpg.trashinfo"));
    EXPECT_EQ(DeleteDirTree(Text(dataHome), false), 0);
}

TEST_F(FileNameBytesTest, OpenersAndShortcutsGetTheFilesBytes)
{
    const QString file = Text(root + "/caf\xE9.jpg");
    const QByteArray url = "file://" + (root + "/caf\xE9.jpg").toPercentEncoding("/");
    sDefaultApp app;
    app.command = {QStringLiteral("viewer"), QStringLiteral("%f"), QStringLiteral("%u")};
    EXPECT_EQ(DefaultAppArguments(app, file), (QStringList{file, QString::fromLatin1(url)}));

    ASSERT_EQ(CreateShortCut(Text(base + "/link\xE9.jpg"), file, 1), 0);
    const QByteArray entry = ReadBytes(base + "/link\xE9.desktop");
    EXPECT_TRUE(entry.contains("\nURL=" + url + '\n')) << entry.constData();
    EXPECT_TRUE(entry.contains("\nName=link\xEF\xBF\xBD\n")) << entry.constData(); // shown with U+FFFD
}

TEST(FileNameBytes, CaseFoldingLeavesEscapedBytesAlone)
{
    // 0xC9 and 0xE9 are "É" and "é" in Latin-1: as bytes of a name they are
    // two different names, also where the volume folds case.
    const QString upper = QStringLiteral("/mnt/CAF") + QChar(0xDCC9);
    const QString lower = QStringLiteral("/mnt/caf") + QChar(0xDCE9);
    EXPECT_FALSE(IsPathInFolder(upper, lower + QStringLiteral("/x.jpg"), 1, false));
    EXPECT_TRUE(IsPathInFolder(QStringLiteral("/MNT/CAF") + QChar(0xDCE9), lower + QStringLiteral("/x.jpg"), 1, false));
    EXPECT_FALSE(MatchFindMask(QStringLiteral("CAF") + QChar(0xDCC9) + QStringLiteral(".JPG"),
                               QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".jpg")));
    EXPECT_TRUE(MatchFindMask(QStringLiteral("CAF") + QChar(0xDCE9) + QStringLiteral(".JPG"),
                              QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".jpg")));
}

} // namespace
