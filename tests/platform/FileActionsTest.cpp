#include "platform/FileActions.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "common/ScratchTree.h"
#include "common/ScratchVolumes.h"
#include "common/TestUtil.h"
#include "platform/FileCopy.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/RenameAt.h"
#include "platform/UserAccount.h"
#include "platform/WinError.h"

namespace {

using testutil::FolderEntries;
using testutil::LinkText;
using testutil::LstatOf;
using testutil::ReadBytes;

constexpr std::uint64_t kMiB = 1 << 20;

bool Exists(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

void WriteBytes(const QByteArray& path, const QByteArray& content, mode_t mode = 0644)
{
    ASSERT_TRUE(testutil::WriteBytes(path, content, mode)) << path.constData();
}

void SetWriteTime(const QByteArray& path, time_t seconds, long nanoseconds = 0)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// What a path holds, for telling whether an action touched it.
struct sSnapshot
{
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    QByteArray content;
    bool operator==(const sSnapshot&) const = default;
};

sSnapshot Snap(const QByteArray& path)
{
    const struct stat st = LstatOf(path);
    sSnapshot snap;
    snap.exists = st.st_ino != 0;
    snap.mode = st.st_mode;
    snap.inode = st.st_ino;
    snap.content = S_ISREG(st.st_mode) ? ReadBytes(path) : S_ISLNK(st.st_mode) ? LinkText(path) : QByteArray();
    return snap;
}

// The scratch tree with a folder "in" for the files acted on.
class FileActionsTest : public testutil::TScratchTreeTest
{
protected:
    void SetUp() override
    {
        TScratchTreeTest::SetUp();
        ASSERT_EQ(::mkdir(At("in").constData(), 0755), 0);
    }

    // Empties the tree, for the next case of a table.
    void Renew()
    {
        for (const char* sub : {"in", "out", "data/Trash"})
            testutil::RemoveBytesTree(At(sub));
        ASSERT_EQ(::mkdir(At("in").constData(), 0755), 0);
    }
};

TEST_F(FileActionsTest, RenamesNeverReplace)
{
    using tRename = int (*)(int, const char*, int, const char*);
    const std::vector<std::pair<const char*, tRename>> renames = {{"renameat2", RenameAtNoReplace},
                                                                   {"link and unlink", RenameAtByLink}};
    for (const auto& [name, rename] : renames) {
        Renew();
        WriteBytes(At("in/a"), "a");
        WriteBytes(At("in/b"), "b");
        const TFileHandle in(::open(At("in").constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        errno = 0;
        EXPECT_EQ(rename(in.Get(), "a", in.Get(), "b"), -1) << name;
        EXPECT_EQ(errno, EEXIST) << name;
        EXPECT_EQ(ReadBytes(At("in/a")), "a");
        EXPECT_EQ(ReadBytes(At("in/b")), "b");
        EXPECT_EQ(rename(in.Get(), "a", in.Get(), "c"), 0) << name;
        EXPECT_EQ(FolderEntries(At("in")), (std::vector<QByteArray>{"b", "c"})) << name;
    }
    // A folder goes by renameat2 alone.
    ASSERT_EQ(::mkdir(At("in/sub").constData(), 0755), 0);
    EXPECT_EQ(RenameAtNoReplace(AT_FDCWD, At("in/sub").constData(), AT_FDCWD, At("in/b").constData()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(RenameAtByLink(AT_FDCWD, At("in/sub").constData(), AT_FDCWD, At("in/d").constData()), -1);
    EXPECT_EQ(RenameAtNoReplace(AT_FDCWD, At("in/sub").constData(), AT_FDCWD, At("in/d").constData()), 0);
}

TEST_F(FileActionsTest, FactsAreReadAsASearchRecordsThem)
{
    WriteBytes(At("in/a.jpg"), "12345");
    SetWriteTime(At("in/a.jpg"), 1500000000, 123456700);
    ASSERT_EQ(::symlink("a.jpg", At("in/link").constData()), 0);
    ASSERT_EQ(::symlink("none", At("in/dangling").constData()), 0);

    // The scan item takes its identity from the walk or from an open handle,
    // its time from the attribute data: the facts must compare equal to both.
    const sExpectedFacts file = Facts("in/a.jpg");
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByPath(Path("in/a.jpg"), info));
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(Path("in/a.jpg"), data));
    EXPECT_EQ(file.kind, eExpectedKind::File);
    EXPECT_TRUE(file.identityKnown);
    EXPECT_EQ(file.device, info.dwVolumeSerialNumber);
    EXPECT_EQ(file.inode, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    EXPECT_EQ(file.size, 5);
    EXPECT_EQ(file.writeTime, FileTimeToUInt64(data.ftLastWriteTime));

    const sExpectedFacts link = Facts("in/link");
    EXPECT_EQ(link.kind, eExpectedKind::Link);
    EXPECT_EQ(link.inode, file.inode); // its target's
    EXPECT_EQ(link.size, 5);
    EXPECT_EQ(link.writeTime, file.writeTime);
    const sExpectedFacts dangling = Facts("in/dangling");
    EXPECT_EQ(dangling.kind, eExpectedKind::Link);
    EXPECT_FALSE(dangling.identityKnown);
    EXPECT_EQ(Facts("in").kind, eExpectedKind::Folder);

    EXPECT_EQ(CheckFileFacts(Path("in/a.jpg"), file), ERROR_SUCCESS);
    EXPECT_EQ(CheckFileFacts(Path("in/link"), link), ERROR_SUCCESS);
    EXPECT_EQ(CheckFileFacts(Path("in/link"), file), ERROR_FILE_INVALID); // a link where a file was
    EXPECT_EQ(CheckFileFacts(Path("in/a.jpg"), link), ERROR_FILE_INVALID);
    // Unknown facts are not compared; known ones are.
    EXPECT_EQ(CheckFileFacts(Path("in/a.jpg"), sExpectedFacts{}), ERROR_SUCCESS);
    sExpectedFacts otherDevice = file;
    otherDevice.device ^= 1;
    EXPECT_EQ(CheckFileFacts(Path("in/a.jpg"), otherDevice), ERROR_FILE_INVALID);
    EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
    EXPECT_TRUE(WinErrorText(ERROR_FILE_INVALID).contains(QStringLiteral("altered")));
}

TEST_F(FileActionsTest, OnlyTheNamedFileIsTouchedWhateverItsBytes)
{
    // Two names that differ in one byte that is not UTF-8, the same content.
    const QByteArray named = "in/caf\xE9.jpg";
    const QByteArray other = "in/caf\xE8.jpg";
    const std::vector<std::pair<const char*, std::function<int(const QString&, const sExpectedFacts&)>>> actions = {
        {"delete", [](const QString& p, const sExpectedFacts& f) { return DeleteCheckedFile(p, f, false); }},
        {"trash", [](const QString& p, const sExpectedFacts& f) { return DeleteCheckedFile(p, f, true); }},
        {"move",
         [this](const QString& p, const sExpectedFacts& f) {
             return MoveCheckedFile(p, f, Path("out/caf\xE9.jpg"), nullptr);
         }},
        {"copy",
         [this](const QString& p, const sExpectedFacts& f) {
             return CopyCheckedFile(p, f, Path("out/caf\xE9.jpg"), nullptr);
         }},
    };
    for (const auto& [name, act] : actions) {
        Renew();
        WriteBytes(At(named), "same bytes");
        WriteBytes(At(other), "same bytes");
        const sSnapshot before = Snap(At(other));
        const sExpectedFacts facts = Facts(named);
        EXPECT_EQ(act(Path(named), facts), ERROR_SUCCESS) << name;
        EXPECT_EQ(Snap(At(other)), before) << name;
        const bool kept = std::string(name) == "copy";
        EXPECT_EQ(Exists(At(named)), kept) << name;
        if (std::string(name) == "move" || kept) {
            EXPECT_EQ(FolderEntries(At("out")), std::vector<QByteArray>{"caf\xE9.jpg"}) << name;
        }
        if (std::string(name) == "trash") {
            EXPECT_EQ(Trashed(), std::vector<QByteArray>{"caf\xE9.jpg"});
        }
    }
}

TEST_F(FileActionsTest, NoActionTouchesAFileThatIsNoLongerTheOneSeen)
{
    const QByteArray photo = "in/photo.jpg";
    struct sAlteration
    {
        const char* name;
        int expected;
        std::function<void()> alter;
    };
    const std::vector<sAlteration> alterations = {
        {"vanished", ERROR_FILE_NOT_FOUND, [&] { ASSERT_EQ(::unlink(At(photo).constData()), 0); }},
        {"its folder vanished", ERROR_PATH_NOT_FOUND, [&] { ASSERT_TRUE(QDir(Path("in")).removeRecursively()); }},
        {"grown", ERROR_FILE_INVALID, [&] { WriteBytes(At(photo), "alpha-12345!"); }},
        {"written at another time", ERROR_FILE_INVALID, [&] { SetWriteTime(At(photo), 1000000001); }},
        {"replaced by another of the same name, size and time", ERROR_FILE_INVALID,
         [&] {
             WriteBytes(At("in/new"), "ALPHA-12345");
             SetWriteTime(At("in/new"), 1000000000);
             ASSERT_EQ(::rename(At("in/new").constData(), At(photo).constData()), 0);
         }},
        {"replaced by a link to it", ERROR_FILE_INVALID,
         [&] {
             ASSERT_EQ(::rename(At(photo).constData(), At("in/original").constData()), 0);
             ASSERT_EQ(::symlink("original", At(photo).constData()), 0);
         }},
        {"replaced by a folder", ERROR_FILE_INVALID,
         [&] {
             ASSERT_EQ(::unlink(At(photo).constData()), 0);
             ASSERT_EQ(::mkdir(At(photo).constData(), 0755), 0);
         }},
    };
    const std::vector<std::pair<const char*, std::function<int(const sExpectedFacts&)>>> actions = {
        {"check", [&](const sExpectedFacts& f) { return CheckFileFacts(Path(photo), f); }},
        {"delete", [&](const sExpectedFacts& f) { return DeleteCheckedFile(Path(photo), f, false); }},
        {"trash", [&](const sExpectedFacts& f) { return DeleteCheckedFile(Path(photo), f, true); }},
        {"move", [&](const sExpectedFacts& f) { return MoveCheckedFile(Path(photo), f, Path("out/p.jpg"), nullptr); }},
        {"copy", [&](const sExpectedFacts& f) { return CopyCheckedFile(Path(photo), f, Path("out/p.jpg"), nullptr); }},
    };
    for (const sAlteration& alteration : alterations) {
        for (const auto& [action, act] : actions) {
            Renew();
            WriteBytes(At(photo), "alpha-12345");
            SetWriteTime(At(photo), 1000000000);
            const sExpectedFacts facts = Facts(photo);
            alteration.alter();
            const sSnapshot altered = Snap(At(photo));
            EXPECT_EQ(act(facts), alteration.expected) << alteration.name << " / " << action;
            EXPECT_EQ(Snap(At(photo)), altered) << alteration.name << " / " << action;
            EXPECT_FALSE(Exists(At("out/p.jpg"))) << alteration.name << " / " << action;
            EXPECT_TRUE(Trashed().empty()) << alteration.name << " / " << action;
        }
    }
}

TEST_F(FileActionsTest, DeletesForGoodOrIntoTheTrash)
{
    // For good: a file, a link (its target stays) and a folder's tree, whose
    // link to a file outside is removed as a link.
    WriteBytes(At("in/a.jpg"), "a");
    WriteBytes(At("outside.txt"), "keep me");
    ASSERT_EQ(::mkdir(At("in/album").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(At("in/album/sub").constData(), 0755), 0);
    WriteBytes(At("in/album/sub/b.jpg"), "b");
    ASSERT_EQ(::symlink(At("outside.txt").constData(), At("in/album/out-link").constData()), 0);
    ASSERT_EQ(::symlink("album", At("in/album-link").constData()), 0);
    for (const QByteArray& item : {QByteArray("in/a.jpg"), QByteArray("in/album-link"), QByteArray("in/album")}) {
        EXPECT_EQ(DeleteCheckedFile(Path(item), Facts(item), false), ERROR_SUCCESS) << item.constData();
        if (item == "in/album-link") {
            EXPECT_EQ(ReadBytes(At("in/album/sub/b.jpg")), "b");
        }
    }
    EXPECT_TRUE(FolderEntries(At("in")).empty());
    EXPECT_EQ(ReadBytes(At("outside.txt")), "keep me");
    EXPECT_TRUE(Trashed().empty());

    // Into the Trash: the same kinds, each whole and as itself.
    WriteBytes(At("in/a.jpg"), "a");
    ASSERT_EQ(::mkdir(At("in/album").constData(), 0755), 0);
    WriteBytes(At("in/album/b.jpg"), "b");
    ASSERT_EQ(::symlink("album", At("in/album-link").constData()), 0);
    for (const QByteArray& item : {QByteArray("in/a.jpg"), QByteArray("in/album-link"), QByteArray("in/album")})
        EXPECT_EQ(DeleteCheckedFile(Path(item), Facts(item), true), ERROR_SUCCESS) << item.constData();
    EXPECT_TRUE(FolderEntries(At("in")).empty());
    EXPECT_EQ(Trashed(), (std::vector<QByteArray>{"a.jpg", "album", "album-link"}));
    EXPECT_EQ(ReadBytes(At("data/Trash/files/album/b.jpg")), "b");
    EXPECT_EQ(LinkText(At("data/Trash/files/album-link")), "album");
    const QByteArray info = ReadBytes(At("data/Trash/info/a.jpg.trashinfo"));
    EXPECT_TRUE(info.contains("\nPath=" + At("in/a.jpg").toPercentEncoding("/") + '\n')) << info.constData();
}

TEST_F(FileActionsTest, RefusesToDeleteARootAMountPointOrTheHome)
{
    // Facts that could never match: a refusal that came too late would give
    // ERROR_FILE_INVALID, and still touch nothing.
    sExpectedFacts never;
    never.kind = eExpectedKind::Folder;
    never.identityKnown = true;
    never.inode = 0;
    QStringList protectedFolders{QStringLiteral("/")};
    if (const QString home = GetUserProfileDir(); QDir(home).exists() && home != QLatin1String("/"))
        protectedFolders << home;
    QString mountPoint;
    for (const QString& candidate : {QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev")})
        if (GetFileAttributesW(candidate) != INVALID_FILE_ATTRIBUTES && mountPoint.isEmpty()) {
            struct stat folder {};
            struct stat top {};
            if (::stat(testutil::PathBytes(candidate).constData(), &folder) == 0 && ::stat("/", &top) == 0
                && folder.st_dev != top.st_dev)
                mountPoint = candidate;
        }
    if (!mountPoint.isEmpty())
        protectedFolders << mountPoint;
    for (const QString& folder : protectedFolders)
        for (const bool toTrash : {false, true})
            EXPECT_EQ(DeleteCheckedFile(folder, never, toTrash), ERROR_ACCESS_DENIED) << folder.toStdString();
}

TEST_F(FileActionsTest, MovesWithinAFileSystemInOneRename)
{
    WriteBytes(At("in/a.jpg"), "a");
    ASSERT_EQ(::symlink("a.jpg", At("in/link").constData()), 0);
    ASSERT_EQ(::mkdir(At("in/album").constData(), 0755), 0);
    WriteBytes(At("in/album/b.jpg"), "b");
    for (const QByteArray& item : {QByteArray("a.jpg"), QByteArray("link"), QByteArray("album")}) {
        const ino_t inode = LstatOf(At("in/" + item)).st_ino;
        const QByteArray target = "out/new/deeper/" + item; // its folders are made
        EXPECT_EQ(MoveCheckedFile(Path("in/" + item), Facts("in/" + item), Path(target), nullptr), ERROR_SUCCESS);
        EXPECT_FALSE(Exists(At("in/" + item)));
        EXPECT_EQ(LstatOf(At(target)).st_ino, inode) << item.constData();
    }
    EXPECT_EQ(LinkText(At("out/new/deeper/link")), "a.jpg"); // the link itself went
    EXPECT_EQ(ReadBytes(At("out/new/deeper/album/b.jpg")), "b");
}

TEST_F(FileActionsTest, AnExistingTargetIsNeverReplaced)
{
    WriteBytes(At("in/a.jpg"), "source");
    ASSERT_EQ(::mkdir(At("out").constData(), 0755), 0);
    const std::vector<std::pair<const char*, std::function<void(const QByteArray&)>>> taken = {
        {"file", [](const QByteArray& p) { WriteBytes(p, "theirs"); }},
        {"folder", [](const QByteArray& p) { ASSERT_EQ(::mkdir(p.constData(), 0755), 0); }},
        {"dangling link", [](const QByteArray& p) { ASSERT_EQ(::symlink("nowhere", p.constData()), 0); }},
    };
    const sSnapshot source = Snap(At("in/a.jpg"));
    int n = 0;
    for (const auto& [kind, make] : taken) {
        const QByteArray target = At("out/t" + QByteArray::number(++n));
        make(target);
        const sSnapshot before = Snap(target);
        EXPECT_EQ(MoveCheckedFile(Path("in/a.jpg"), Facts("in/a.jpg"), DecodeFileName(target), nullptr),
                  ERROR_FILE_EXISTS)
            << kind;
        EXPECT_EQ(CopyCheckedFile(Path("in/a.jpg"), Facts("in/a.jpg"), DecodeFileName(target), nullptr),
                  ERROR_FILE_EXISTS)
            << kind;
        EXPECT_EQ(Snap(target), before) << kind;
        EXPECT_EQ(Snap(At("in/a.jpg")), source) << kind;
    }
    EXPECT_EQ(FolderEntries(At("out")).size(), taken.size()); // no temporary left beside them

    // A folder into itself.
    ASSERT_EQ(::mkdir(At("in/album").constData(), 0755), 0);
    WriteBytes(At("in/album/b.jpg"), "b");
    EXPECT_EQ(CopyCheckedFile(Path("in/album"), Facts("in/album"), Path("in/album/inner/copy"), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MoveCheckedFile(Path("in/album"), Facts("in/album"), Path("in/album/inner/moved"), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ReadBytes(At("in/album/b.jpg")), "b");
}

TEST_F(FileActionsTest, CopiesAppearWholeUnderTheirName)
{
    const QByteArray content = testutil::PseudoRandomBytes(3 * kMiB + kMiB / 2, 11);
    WriteBytes(At("in/big.bin"), content, 0640);
    ASSERT_EQ(::chmod(At("in/big.bin").constData(), 0640), 0);
    SetWriteTime(At("in/big.bin"), 981173106, 500);
    std::vector<std::uint64_t> reports;
    sCopyControl control;
    control.progress = [&](std::uint64_t done) { reports.push_back(done); };
    ASSERT_EQ(CopyCheckedFile(Path("in/big.bin"), Facts("in/big.bin"), Path("out/big.bin"), &control), ERROR_SUCCESS);
    EXPECT_EQ(ReadBytes(At("out/big.bin")), content);
    const struct stat copy = LstatOf(At("out/big.bin"));
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
    EXPECT_EQ(copy.st_mtim.tv_sec, 981173106);
    EXPECT_EQ(copy.st_mtim.tv_nsec, 500);
    EXPECT_EQ(FolderEntries(At("out")), std::vector<QByteArray>{"big.bin"});
    // At most once a MiB, and the whole at the end.
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 0; i + 1 < reports.size(); ++i)
        EXPECT_GE(reports[i + 1] - reports[i], i + 2 < reports.size() ? kMiB : 1) << i;
    EXPECT_GE(reports.front(), kMiB);
    EXPECT_EQ(reports.back(), std::uint64_t(content.size()));

    // A link as a link, a folder as its whole tree.
    ASSERT_EQ(::symlink("big.bin", At("in/link").constData()), 0);
    ASSERT_EQ(::mkdir(At("in/album").constData(), 0750), 0);
    ASSERT_EQ(::mkdir(At("in/album/sub").constData(), 0700), 0);
    WriteBytes(At("in/album/sub/b.jpg"), "b");
    ASSERT_EQ(::symlink("sub/b.jpg", At("in/album/b-link").constData()), 0);
    ASSERT_EQ(::chmod(At("in/album").constData(), 0750), 0);
    EXPECT_EQ(CopyCheckedFile(Path("in/link"), Facts("in/link"), Path("out/link"), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(LinkText(At("out/link")), "big.bin");
    EXPECT_EQ(CopyCheckedFile(Path("in/album"), Facts("in/album"), Path("out/album"), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(FolderEntries(At("out")), (std::vector<QByteArray>{"album", "big.bin", "link"}));
    EXPECT_EQ(FolderEntries(At("out/album")), (std::vector<QByteArray>{"b-link", "sub"}));
    EXPECT_EQ(ReadBytes(At("out/album/sub/b.jpg")), "b");
    EXPECT_EQ(LinkText(At("out/album/b-link")), "sub/b.jpg");
    EXPECT_EQ(LstatOf(At("out/album")).st_mode & 0777, 0750u);
    EXPECT_EQ(LstatOf(At("out/album/sub")).st_mode & 0777, 0700u);
}

TEST_F(FileActionsTest, AFailedOrCancelledCopyLeavesNothingBehind)
{
    const QByteArray content = testutil::PseudoRandomBytes(3 * kMiB, 5);
    WriteBytes(At("in/big.bin"), content);
    ASSERT_EQ(::mkdir(At("out").constData(), 0755), 0);

    // The disk fills up half-way.
    {
        const TCopyWriteFault full(kMiB + kMiB / 2, ENOSPC);
        EXPECT_EQ(CopyCheckedFile(Path("in/big.bin"), Facts("in/big.bin"), Path("out/big.bin"), nullptr),
                  ERROR_DISK_FULL);
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        // A file copied over an older one keeps the older one whole.
        WriteBytes(At("out/older.bin"), "older");
        EXPECT_FALSE(CopyFileW(Path("in/big.bin"), Path("out/older.bin"), false));
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        EXPECT_EQ(ReadBytes(At("out/older.bin")), "older");
    }
    EXPECT_EQ(FolderEntries(At("out")), std::vector<QByteArray>{"older.bin"});
    EXPECT_EQ(ReadBytes(At("in/big.bin")), content);

    // The user cancels after the first MiB.
    std::atomic<bool> cancel{false};
    sCopyControl control;
    control.cancel = &cancel;
    control.progress = [&](std::uint64_t) { cancel = true; };
    EXPECT_EQ(CopyCheckedFile(Path("in/big.bin"), Facts("in/big.bin"), Path("out/big.bin"), &control),
              ERROR_CANCELLED);
    EXPECT_EQ(FolderEntries(At("out")), std::vector<QByteArray>{"older.bin"});

    // The same for a folder's tree: nothing of it stays.
    ASSERT_EQ(::mkdir(At("in/album").constData(), 0755), 0);
    WriteBytes(At("in/album/a.jpg"), "a");
    WriteBytes(At("in/album/b.bin"), content);
    {
        const TCopyWriteFault full(kMiB, ENOSPC);
        EXPECT_EQ(CopyCheckedFile(Path("in/album"), Facts("in/album"), Path("out/album"), nullptr), ERROR_DISK_FULL);
    }
    EXPECT_EQ(FolderEntries(At("out")), std::vector<QByteArray>{"older.bin"});
}

TEST_F(FileActionsTest, AReadOnlyFolderRefusesEvenRoot)
{
    // The tree belongs to whoever runs the test; the child acting on it is
    // not its owner (nobody) when that is root.
    ASSERT_EQ(::chmod(root.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(At("in/ro").constData(), 0755), 0);
    WriteBytes(At("in/ro/photo.jpg"), "photo");
    WriteBytes(At("in/master.jpg"), "photo");
    ASSERT_EQ(::chmod(At("in/ro").constData(), 0555), 0);
    ASSERT_EQ(::mkdir(At("out").constData(), 0777), 0);
    ASSERT_EQ(::chmod(At("out").constData(), 0777), 0);
    std::unique_ptr<QTemporaryDir> across;
    if (const QString tmpfs = testutil::FindTmpfsFolder(LstatOf(root).st_dev); !tmpfs.isEmpty()) {
        across = std::make_unique<QTemporaryDir>(tmpfs + QStringLiteral("/quenlowe-ro-XXXXXX"));
        ASSERT_EQ(::chmod(testutil::PathBytes(across->path()).constData(), 0777), 0);
    }
    const sExpectedFacts photo = Facts("in/ro/photo.jpg");
    const sExpectedFacts master = Facts("in/master.jpg");
    const sSnapshot before = Snap(At("in/ro/photo.jpg"));

    const testutil::sChildResult result = testutil::RunUnprivileged([&] {
        const QString path = Path("in/ro/photo.jpg");
        QByteArray out = "delete=" + QByteArray::number(DeleteCheckedFile(path, photo, false));
        out += " trash=" + QByteArray::number(DeleteCheckedFile(path, photo, true));
        out += " move=" + QByteArray::number(MoveCheckedFile(path, photo, Path("out/photo.jpg"), nullptr));
        if (across)
            out += " across="
                   + QByteArray::number(
                       MoveCheckedFile(path, photo, across->path() + QStringLiteral("/photo.jpg"), nullptr));
        TLinkReplacement link;
        out += " link=" + QByteArray::number(link.Begin(path, photo, Path("in/master.jpg"), master));
        return out;
    });
    if (result.skipped)
        GTEST_SKIP() << "cannot drop to an unprivileged user";
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, QByteArray("delete=5 trash=5 move=5") + (across ? " across=5" : "") + " link=5");
    EXPECT_EQ(Snap(At("in/ro/photo.jpg")), before);
    EXPECT_EQ(FolderEntries(At("in/ro")), std::vector<QByteArray>{"photo.jpg"});
    EXPECT_TRUE(FolderEntries(At("out")).empty());
    EXPECT_TRUE(Trashed().empty());
    if (across) {
        EXPECT_TRUE(FolderEntries(testutil::PathBytes(across->path())).empty()); // the copy went again
    }
    ASSERT_EQ(::chmod(At("in/ro").constData(), 0755), 0);
}

TEST_F(FileActionsTest, AVolumeOfItsOwnIsNeitherDeletedNorSentToAnUnusableTrash)
{
    ASSERT_EQ(::mkdir(At("in/holder").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(At("in/holder/volume").constData(), 0755), 0);
    const QByteArray uid = QByteArray::number(::getuid());
    const testutil::sChildResult result = testutil::RunWithOwnVolume(At("in/holder/volume"), [&] {
        QByteArray out;
        const auto facts = [&](const QByteArray& relative) {
            sExpectedFacts f;
            ReadFileFacts(Path(relative), f);
            return f;
        };
        const auto file = [&](const QByteArray& relative, const QByteArray& content) {
            const int fd = ::open(At(relative).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const bool ok = fd >= 0 && ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        if (!file("in/holder/volume/keep.txt", "keep") || !file("in/holder/volume/photo.jpg", "photo")
            || !file("in/holder/volume/.Trash-" + uid, "not a folder"))
            return QByteArray("setup failed");
        out += "volume=" + QByteArray::number(DeleteCheckedFile(Path("in/holder/volume"),
                                                                 facts("in/holder/volume"), false));
        out += " holder="
               + QByteArray::number(DeleteCheckedFile(Path("in/holder"), facts("in/holder"), false));
        out += " kept=" + ReadBytes(At("in/holder/volume/keep.txt"));
        // The volume's Trash cannot be made, and the user's is on another volume.
        const QString photo = Path("in/holder/volume/photo.jpg");
        out += " unusable=" + QByteArray::number(DeleteCheckedFile(photo, facts("in/holder/volume/photo.jpg"), true));
        out += " stays=" + ReadBytes(At("in/holder/volume/photo.jpg"));
        ::unlink(At("in/holder/volume/.Trash-" + uid).constData());
        out += " usable=" + QByteArray::number(DeleteCheckedFile(photo, facts("in/holder/volume/photo.jpg"), true));
        out += " trashed=" + ReadBytes(At("in/holder/volume/.Trash-" + uid + "/files/photo.jpg"));
        return out;
    });
    if (result.skipped)
        GTEST_SKIP() << "cannot mount a file system of its own here";
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, "volume=5 holder=5 kept=keep unusable=5 stays=photo usable=0 trashed=photo");
}

TEST_F(FileActionsTest, RenamesInPlaceOnlyTheFileSeenAndNeverReplace)
{
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const std::vector<QByteArray> untouched = {"a.jpg", "other.jpg"};
    struct sCase
    {
        const char* name;
        QString newName;
        std::function<void()> meanwhile;
        int code;
        std::vector<QByteArray> entries; // of "in" afterwards
        QByteArray renamed;              // where the photo is then
        QByteArray listed;
    };
    const sCase cases[] = {
        {"a free name", QStringLiteral("b.jpg"), nullptr, ERROR_SUCCESS, {"b.jpg", "other.jpg"}, "b.jpg", "b.jpg"},
        {"its own name", QStringLiteral("a.jpg"), nullptr, ERROR_SUCCESS, untouched, "a.jpg", "a.jpg"},
        {"a name taken", QStringLiteral("other.jpg"), nullptr, ERROR_FILE_EXISTS, untouched, "a.jpg", ""},
        {"a name taken after the look", QStringLiteral("late.jpg"),
         [this] { WriteBytes(At("in/late.jpg"), "late"); }, ERROR_FILE_EXISTS,
         {"a.jpg", "late.jpg", "other.jpg"}, "a.jpg", ""},
        {"rewritten since the search", QStringLiteral("b.jpg"),
         [this] { WriteBytes(At("in/a.jpg"), "photo, edited"); }, ERROR_FILE_INVALID, untouched,
         "", ""},
        {"replaced since the search", QStringLiteral("b.jpg"),
         [this] {
             ::unlink(At("in/a.jpg").constData());
             WriteBytes(At("in/a.jpg"), "photo");
         },
         ERROR_FILE_INVALID, untouched, "a.jpg", ""},
        {"a slash", QStringLiteral("../b.jpg"), nullptr, ERROR_INVALID_NAME, untouched, "a.jpg", ""},
        {"a NUL", nul, nullptr, ERROR_INVALID_NAME, untouched, "a.jpg", ""},
        {"a dot", QStringLiteral("."), nullptr, ERROR_INVALID_NAME, untouched, "a.jpg", ""},
        {"two dots", QStringLiteral(".."), nullptr, ERROR_INVALID_NAME, untouched, "a.jpg", ""},
        {"empty", QString(), nullptr, ERROR_INVALID_NAME, untouched, "a.jpg", ""},
        {"256 bytes", QString(128, QChar(0xE9)), nullptr, ERROR_INVALID_NAME, untouched, "a.jpg", ""},
        {"255 bytes", QString(255, u'n'), nullptr, ERROR_SUCCESS, {QByteArray(255, 'n'), "other.jpg"},
         QByteArray(255, 'n'), QByteArray(255, 'n')},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        Renew();
        WriteBytes(At("in/a.jpg"), "photo");
        SetWriteTime(At("in/a.jpg"), 1500000000);
        WriteBytes(At("in/other.jpg"), "other");
        const sExpectedFacts facts = Facts("in/a.jpg");
        if (c.meanwhile)
            c.meanwhile();
        const sSnapshot before = Snap(At("in/a.jpg"));
        QString listed = QStringLiteral("stale");
        EXPECT_EQ(RenameCheckedFile(Path("in/a.jpg"), facts, c.newName, &listed), c.code);
        EXPECT_EQ(FolderEntries(At("in")), c.entries);
        EXPECT_EQ(ReadBytes(At("in/other.jpg")), "other");
        if (!c.renamed.isEmpty()) {
            EXPECT_EQ(ReadBytes(At("in/" + c.renamed)), "photo");
        }
        if (c.code == ERROR_FILE_INVALID) {
            EXPECT_EQ(Snap(At("in/a.jpg")), before);
        }
        EXPECT_EQ(testutil::PathBytes(listed), c.listed);
    }
    // The bytes of a name that is not UTF-8 stay as they were.
    Renew();
    WriteBytes(At("in/caf\xe9.jpg"), "cafe");
    const QString stem = DecodeFileName(QByteArray("caf\xe9"));
    QString listed;
    EXPECT_EQ(RenameCheckedFile(Path("in/caf\xe9.jpg"), Facts("in/caf\xe9.jpg"), stem + QStringLiteral(" 2.jpg"),
                                &listed),
              ERROR_SUCCESS);
    EXPECT_EQ(FolderEntries(At("in")), std::vector<QByteArray>{"caf\xe9 2.jpg"});
    EXPECT_EQ(ReadBytes(At("in/caf\xe9 2.jpg")), "cafe");
}

// A folder its user may write but not read: the rename is done, and said so.
TEST_F(FileActionsTest, ARenameInAFolderThatCannotBeListedIsToldAsDone)
{
    ASSERT_EQ(::chmod(root.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(At("in/locked").constData(), 0733), 0);
    ASSERT_EQ(::chmod(At("in/locked").constData(), 0733), 0);
    WriteBytes(At("in/locked/a.jpg"), "photo", 0666);
    const sExpectedFacts facts = Facts("in/locked/a.jpg");
    const QString path = Path("in/locked/a.jpg");
    const testutil::sChildResult result = testutil::RunUnprivileged([&] {
        if (::opendir(At("in/locked").constData()) != nullptr)
            return QByteArray("listed");
        QString listed;
        const int code = RenameCheckedFile(path, facts, QStringLiteral("b.jpg"), &listed);
        return QByteArray::number(code) + ' ' + testutil::PathBytes(listed);
    });
    if (result.skipped)
        GTEST_SKIP() << "cannot drop to an unprivileged user";
    ASSERT_TRUE(result.exited);
    if (result.output == "listed")
        GTEST_SKIP() << "the unprivileged user can list the folder";
    EXPECT_EQ(result.output, "0 b.jpg");
    EXPECT_EQ(ReadBytes(At("in/locked/b.jpg")), "photo");
}

TEST_F(FileActionsTest, ACaseChangeOnAFoldingVolumeTakesATemporaryStep)
{
    ASSERT_EQ(::mkdir(At("fat").constData(), 0755), 0);
    const QString file = Path("fat/photo.jpg");
    const testutil::sChildResult result = testutil::RunWithFoldingVolume(At("fat.img"), At("fat"), [&] {
        if (!testutil::WriteBytes(At("fat/photo.jpg"), "photo") || !testutil::WriteBytes(At("fat/other.jpg"), "o"))
            return QByteArray("setup failed");
        sExpectedFacts facts;
        ReadFileFacts(file, facts);
        QByteArray out;
        QString listed;
        // The plain rename would call this done and keep the old name.
        out += QByteArray::number(RenameCheckedFile(file, facts, QStringLiteral("Photo.JPG"), &listed));
        out += ' ' + testutil::PathBytes(listed);
        for (const QByteArray& name : FolderEntries(At("fat")))
            out += ' ' + name;
        ReadFileFacts(Path("fat/Photo.JPG"), facts);
        out += " taken=" + QByteArray::number(RenameCheckedFile(Path("fat/Photo.JPG"), facts,
                                                                 QStringLiteral("OTHER.jpg"), nullptr));
        // FAT drops a trailing dot: not the name asked for.
        out += " dot=" + QByteArray::number(RenameCheckedFile(Path("fat/Photo.JPG"), facts,
                                                               QStringLiteral("dotted."), &listed));
        out += ' ' + testutil::PathBytes(listed);
        return out;
    });
    if (result.skipped)
        GTEST_SKIP() << "no file system that folds names can be mounted here (mkfs.fat, vfat and loop devices)";
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.output, "0 Photo.JPG Photo.JPG other.jpg taken=80 dot=123 dotted");
}

// Moves and copies onto another file system: a tmpfs.
class FileActionsAcrossTest : public FileActionsTest
{
protected:
    void SetUp() override
    {
        FileActionsTest::SetUp();
        const QString tmpfs = testutil::FindTmpfsFolder(LstatOf(root).st_dev);
        if (tmpfs.isEmpty())
            GTEST_SKIP() << "no tmpfs to move files across to";
        other_ = std::make_unique<QTemporaryDir>(tmpfs + QStringLiteral("/quenlowe-across-XXXXXX"));
        ASSERT_TRUE(other_->isValid());
        there = testutil::PathBytes(other_->path());
    }

    QString There(const QByteArray& relative) const { return DecodeFileName(there + '/' + relative); }

    QByteArray there;

private:
    std::unique_ptr<QTemporaryDir> other_;
};

TEST_F(FileActionsAcrossTest, MovesCopyThenRemoveTheSource)
{
    const QByteArray content = testutil::PseudoRandomBytes(2 * kMiB + 7, 3);
    WriteBytes(At("in/big.bin"), content);
    ASSERT_EQ(::chmod(At("in/big.bin").constData(), 0600), 0);
    SetWriteTime(At("in/big.bin"), 1234567890, 42);
    std::uint64_t last = 0;
    sCopyControl control;
    control.progress = [&](std::uint64_t done) { last = done; };
    ASSERT_EQ(MoveCheckedFile(Path("in/big.bin"), Facts("in/big.bin"), There("sub/big.bin"), &control), ERROR_SUCCESS);
    EXPECT_FALSE(Exists(At("in/big.bin")));
    EXPECT_EQ(ReadBytes(there + "/sub/big.bin"), content);
    EXPECT_EQ(LstatOf(there + "/sub/big.bin").st_mode & 07777, 0600u);
    EXPECT_EQ(LstatOf(there + "/sub/big.bin").st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(last, std::uint64_t(content.size()));
    EXPECT_EQ(FolderEntries(there + "/sub"), std::vector<QByteArray>{"big.bin"});

    // A link as itself, a folder with its tree; copies leave the source.
    ASSERT_EQ(::symlink("/somewhere/else", At("in/link").constData()), 0);
    ASSERT_EQ(::mkdir(At("in/album").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(At("in/album/sub").constData(), 0755), 0);
    WriteBytes(At("in/album/sub/b.jpg"), "b");
    ASSERT_EQ(::symlink("sub/b.jpg", At("in/album/b-link").constData()), 0);
    EXPECT_EQ(CopyCheckedFile(Path("in/album"), Facts("in/album"), There("album-copy"), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(MoveCheckedFile(Path("in/link"), Facts("in/link"), There("link"), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(MoveCheckedFile(Path("in/album"), Facts("in/album"), There("album"), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(FolderEntries(At("in")).empty());
    EXPECT_EQ(LinkText(there + "/link"), "/somewhere/else");
    for (const QByteArray& album : {QByteArray("/album"), QByteArray("/album-copy")}) {
        EXPECT_EQ(ReadBytes(there + album + "/sub/b.jpg"), "b");
        EXPECT_EQ(LinkText(there + album + "/b-link"), "sub/b.jpg");
    }
    EXPECT_EQ(FolderEntries(there), (std::vector<QByteArray>{"album", "album-copy", "link", "sub"}));
}

TEST_F(FileActionsAcrossTest, AFailedMoveLeavesTheSourceWholeAndNoCopy)
{
    const QByteArray content = testutil::PseudoRandomBytes(3 * kMiB, 9);
    WriteBytes(At("in/big.bin"), content);
    WriteBytes(there + "/taken.bin", "theirs");
    const sSnapshot source = Snap(At("in/big.bin"));

    EXPECT_EQ(MoveCheckedFile(Path("in/big.bin"), Facts("in/big.bin"), There("taken.bin"), nullptr),
              ERROR_FILE_EXISTS);
    {
        const TCopyWriteFault full(2 * kMiB, ENOSPC);
        EXPECT_EQ(MoveCheckedFile(Path("in/big.bin"), Facts("in/big.bin"), There("big.bin"), nullptr),
                  ERROR_DISK_FULL);
    }
    std::atomic<bool> cancel{false};
    sCopyControl control;
    control.cancel = &cancel;
    control.progress = [&](std::uint64_t) { cancel = true; };
    EXPECT_EQ(MoveCheckedFile(Path("in/big.bin"), Facts("in/big.bin"), There("big.bin"), &control), ERROR_CANCELLED);

    EXPECT_EQ(Snap(At("in/big.bin")), source);
    EXPECT_EQ(ReadBytes(there + "/taken.bin"), "theirs");
    EXPECT_EQ(FolderEntries(there), std::vector<QByteArray>{"taken.bin"});
}

// Runs act in a child process that is killed once its copy is under way.
void KillHalfWay(const std::function<void(const sCopyControl&)>& act)
{
    int gate[2];
    int hold[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sCopyControl control;
        control.progress = [&](std::uint64_t) {
            // Tell the test the copy is under way, then wait to be killed.
            char c = 'g';
            if (::write(gate[1], &c, 1) == 1)
                while (::read(hold[0], &c, 1) != 0) {
                }
        };
        act(control);
        ::_exit(3);
    }
    char c = 0;
    EXPECT_EQ(::read(gate[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (const int fd : {gate[0], gate[1], hold[0], hold[1]})
        ::close(fd);
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_F(FileActionsAcrossTest, AMoveKilledHalfWayLeavesTheSourceWholeAndNothingUnderTheName)
{
    const QByteArray content = testutil::PseudoRandomBytes(32 * kMiB, 17);
    WriteBytes(At("in/big.bin"), content);
    const sExpectedFacts facts = Facts("in/big.bin");
    KillHalfWay([&](const sCopyControl& control) {
        MoveCheckedFile(Path("in/big.bin"), facts, There("big.bin"), &control);
    });

    EXPECT_EQ(ReadBytes(At("in/big.bin")), content);
    EXPECT_FALSE(Exists(there + "/big.bin"));
    // The killed copy had no name yet; where the file system cannot make
    // such files, a temporary beside the name is all that is left.
    for (const QByteArray& name : FolderEntries(there))
        EXPECT_TRUE(name.startsWith("big.bin.tmp")) << name.constData();
}

// A copy into a folder made for it, as the copies into one folder per group
// go, killed half-way.
TEST_F(FileActionsTest, ACopyKilledHalfWayLeavesNothingUnderTheName)
{
    const QByteArray content = testutil::PseudoRandomBytes(32 * kMiB, 18);
    WriteBytes(At("in/big.bin"), content);
    const sExpectedFacts facts = Facts("in/big.bin");
    KillHalfWay([&](const sCopyControl& control) {
        CopyCheckedFile(Path("in/big.bin"), facts, Path("out/Group_{000001}/big.bin"), &control);
    });

    EXPECT_EQ(ReadBytes(At("in/big.bin")), content);
    EXPECT_FALSE(Exists(At("out/Group_{000001}/big.bin")));
    for (const QByteArray& name : FolderEntries(At("out/Group_{000001}")))
        EXPECT_TRUE(name.startsWith("big.bin.tmp")) << name.constData();
}

} // namespace
