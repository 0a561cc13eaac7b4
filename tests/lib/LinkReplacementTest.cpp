// Duplicates replaced by links, and the checked deletion's refusal of the
// system's folders: the actions of the file jobs that need the shell's
// helpers (link files, the Trash for a folder's tree, the system folders).

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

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
#include "lib/LibGenFileSystem.h"
#include "platform/FileActions.h"
#include "platform/FileNameCodec.h"
#include "platform/WinError.h"

namespace {

using testutil::FolderEntries;
using testutil::LinkText;
using testutil::LstatOf;
using testutil::ReadBytes;

void WriteBytes(const QByteArray& path, const QByteArray& content, mode_t mode = 0644)
{
    ASSERT_TRUE(testutil::WriteBytes(path, content, mode)) << path.constData();
}

// A master and its duplicate in two folders of the scratch tree.
class LinkReplacementTest : public testutil::TScratchTreeTest
{
protected:
    void SetUp() override
    {
        TScratchTreeTest::SetUp();
        Renew();
    }

    void Renew()
    {
        for (const char* sub : {"m", "d"})
            testutil::RemoveBytesTree(At(sub));
        ASSERT_EQ(::mkdir(At("m").constData(), 0755), 0);
        ASSERT_EQ(::mkdir(At("d").constData(), 0755), 0);
        WriteBytes(At("m/master.jpg"), "same photo");
        WriteBytes(At("d/dup.jpg"), "same photo");
    }

    int Replace(const QByteArray& dup, const QByteArray& master, eLinkKind kind) const
    {
        return ReplaceByLink(Path(dup), Facts(dup), Path(master), Facts(master), kind);
    }
};

TEST_F(LinkReplacementTest, EachKindOfLinkTakesTheDuplicatesPlace)
{
    ASSERT_EQ(Replace("d/dup.jpg", "m/master.jpg", eLinkKind::SymbolicLink), ERROR_SUCCESS);
    EXPECT_EQ(LinkText(At("d/dup.jpg")), At("m/master.jpg"));
    EXPECT_EQ(FolderEntries(At("d")), std::vector<QByteArray>{"dup.jpg"});

    Renew();
    ASSERT_EQ(Replace("d/dup.jpg", "m/master.jpg", eLinkKind::HardLink), ERROR_SUCCESS);
    EXPECT_EQ(LstatOf(At("d/dup.jpg")).st_ino, LstatOf(At("m/master.jpg")).st_ino);
    EXPECT_EQ(FolderEntries(At("d")), std::vector<QByteArray>{"dup.jpg"});

    Renew();
    ASSERT_EQ(Replace("d/dup.jpg", "m/master.jpg", eLinkKind::ShortcutLink), ERROR_SUCCESS);
    EXPECT_EQ(FolderEntries(At("d")), std::vector<QByteArray>{"dup.jpg.desktop"});
    EXPECT_TRUE(ReadBytes(At("d/dup.jpg.desktop")).contains("\nURL=file://" + At("m/master.jpg") + '\n'));
    EXPECT_EQ(ReadBytes(At("m/master.jpg")), "same photo");
    EXPECT_TRUE(Trashed().empty()); // a file's duplicate goes for good

    // A duplicate folder: a link to the master folder, its tree in the Trash.
    ASSERT_EQ(::mkdir(At("m/album").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(At("d/album").constData(), 0755), 0);
    WriteBytes(At("m/album/a.jpg"), "a");
    WriteBytes(At("d/album/a.jpg"), "a");
    ASSERT_EQ(Replace("d/album", "m/album", eLinkKind::SymbolicLink), ERROR_SUCCESS);
    EXPECT_EQ(LinkText(At("d/album")), At("m/album"));
    EXPECT_EQ(ReadBytes(At("data/Trash/files/a.jpg")), "a");
    EXPECT_FALSE(QDir(Path("d/album.TMP_LINK_VRX")).exists());
}

TEST_F(LinkReplacementTest, NamesThatAreNotUtf8)
{
    WriteBytes(At("d/caf\xE9.jpg"), "same photo");
    WriteBytes(At("d/caf\xE8.jpg"), "same photo");
    WriteBytes(At("m/ma\xEEtre.jpg"), "same photo");
    ASSERT_EQ(Replace("d/caf\xE9.jpg", "m/ma\xEEtre.jpg", eLinkKind::SymbolicLink), ERROR_SUCCESS);
    EXPECT_EQ(LinkText(At("d/caf\xE9.jpg")), At("m/ma\xEEtre.jpg"));
    EXPECT_EQ(LstatOf(At("d/caf\xE8.jpg")).st_mode & S_IFMT, S_IFREG);
    EXPECT_EQ(FolderEntries(At("d")), (std::vector<QByteArray>{"caf\xE8.jpg", "caf\xE9.jpg", "dup.jpg"}));
}

TEST_F(LinkReplacementTest, EveryFailureLeavesTheDuplicateUnderItsName)
{
    struct sCase
    {
        const char* name;
        eLinkKind kind;
        int expected;
        // Changes the tree after the facts were read; returns the master to use.
        std::function<QByteArray()> alter;
    };
    const std::vector<sCase> cases = {
        {"master gone", eLinkKind::SymbolicLink, ERROR_FILE_NOT_FOUND,
         [&] {
             ::unlink(At("m/master.jpg").constData());
             return QByteArray("m/master.jpg");
         }},
        {"master changed", eLinkKind::HardLink, ERROR_FILE_INVALID,
         [&] {
             WriteBytes(At("m/master.jpg"), "same photo, edited");
             return QByteArray("m/master.jpg");
         }},
        {"duplicate changed", eLinkKind::SymbolicLink, ERROR_FILE_INVALID,
         [&] {
             WriteBytes(At("d/dup.jpg"), "same photo?");
             return QByteArray("m/master.jpg");
         }},
        // The master is a link to the duplicate: once the duplicate is aside
        // it leads nowhere, and a link to it would be a loop.
        {"master links to the duplicate", eLinkKind::SymbolicLink, ERROR_FILE_NOT_FOUND,
         [&] { return QByteArray("m/to-dup.jpg"); }},
        {"link file's name taken", eLinkKind::ShortcutLink, ERROR_FILE_EXISTS,
         [&] {
             WriteBytes(At("d/dup.jpg.desktop"), "the user's own");
             return QByteArray("m/master.jpg");
         }},
        {"temporary name taken", eLinkKind::SymbolicLink, ERROR_FILE_EXISTS,
         [&] {
             WriteBytes(At("d/dup.jpg.TMP_LINK_VRX"), "left from before");
             return QByteArray("m/master.jpg");
         }},
    };
    for (const sCase& c : cases) {
        Renew();
        ASSERT_EQ(::symlink(At("d/dup.jpg").constData(), At("m/to-dup.jpg").constData()), 0);
        const sExpectedFacts dupFacts = Facts("d/dup.jpg");
        const sExpectedFacts masterFacts = Facts("m/master.jpg");
        const sExpectedFacts linkFacts = Facts("m/to-dup.jpg");
        const QByteArray master = c.alter();
        const ino_t inode = LstatOf(At("d/dup.jpg")).st_ino;
        const QByteArray content = ReadBytes(At("d/dup.jpg"));
        const std::vector<QByteArray> entries = FolderEntries(At("d"));
        EXPECT_EQ(ReplaceByLink(Path("d/dup.jpg"), dupFacts, Path(master),
                                master == "m/to-dup.jpg" ? linkFacts : masterFacts, c.kind),
                  c.expected)
            << c.name;
        EXPECT_EQ(LstatOf(At("d/dup.jpg")).st_ino, inode) << c.name;
        EXPECT_EQ(ReadBytes(At("d/dup.jpg")), content) << c.name;
        EXPECT_EQ(FolderEntries(At("d")), entries) << c.name;
    }
    EXPECT_EQ(ReadBytes(At("d/dup.jpg.TMP_LINK_VRX")), "left from before");

    // A folder cannot be hard-linked.
    ASSERT_EQ(::mkdir(At("m/album").constData(), 0755), 0);
    ASSERT_EQ(::mkdir(At("d/album").constData(), 0755), 0);
    WriteBytes(At("d/album/a.jpg"), "a");
    EXPECT_EQ(Replace("d/album", "m/album", eLinkKind::HardLink), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadBytes(At("d/album/a.jpg")), "a");
    EXPECT_FALSE(QDir(Path("d/album.TMP_LINK_VRX")).exists());
}

TEST_F(LinkReplacementTest, AHardLinkToAnotherFileSystemIsUndone)
{
    const QString tmpfs = testutil::FindTmpfsFolder(LstatOf(root).st_dev);
    if (tmpfs.isEmpty())
        GTEST_SKIP() << "no tmpfs for a master on another file system";
    QTemporaryDir other(tmpfs + QStringLiteral("/quenlowe-link-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const QByteArray master = testutil::PathBytes(other.path()) + "/master.jpg";
    WriteBytes(master, "same photo");
    sExpectedFacts masterFacts;
    ASSERT_EQ(ReadFileFacts(DecodeFileName(master), masterFacts), ERROR_SUCCESS);
    const ino_t inode = LstatOf(At("d/dup.jpg")).st_ino;
    EXPECT_EQ(ReplaceByLink(Path("d/dup.jpg"), Facts("d/dup.jpg"), DecodeFileName(master), masterFacts,
                            eLinkKind::HardLink),
              ERROR_NOT_SAME_DEVICE);
    EXPECT_EQ(LstatOf(At("d/dup.jpg")).st_ino, inode);
    EXPECT_EQ(FolderEntries(At("d")), std::vector<QByteArray>{"dup.jpg"});
}

TEST_F(LinkReplacementTest, AProcessThatDiesHalfWayLeavesTheDuplicateUnderItsTemporaryName)
{
    const sExpectedFacts dupFacts = Facts("d/dup.jpg");
    const sExpectedFacts masterFacts = Facts("m/master.jpg");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TLinkReplacement replacement;
        if (replacement.Begin(Path("d/dup.jpg"), dupFacts, Path("m/master.jpg"), masterFacts) == ERROR_SUCCESS)
            ::raise(SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(FolderEntries(At("d")), std::vector<QByteArray>{"dup.jpg.TMP_LINK_VRX"});
    EXPECT_EQ(ReadBytes(At("d/dup.jpg.TMP_LINK_VRX")), "same photo");
}

TEST_F(LinkReplacementTest, CheckedDeletionRefusesTheSystemsFolders)
{
    // Facts that never match keep a refusal that came too late harmless.
    sExpectedFacts never;
    never.kind = eExpectedKind::Folder;
    never.identityKnown = true;
    ASSERT_EQ(::symlink("/usr", At("usr-link").constData()), 0);
    for (const QString& folder : {QStringLiteral("/usr"), QStringLiteral("/etc"), Path("usr-link/share")}) {
        if (!QDir(folder).exists())
            continue;
        for (const bool recycle : {false, true}) {
            EXPECT_EQ(DeleteCheckedItem(folder, never, recycle), ERROR_ACCESS_DENIED) << folder.toStdString();
        }
    }

    // Any other folder goes by its facts.
    ASSERT_EQ(::mkdir(At("d/album").constData(), 0755), 0);
    EXPECT_EQ(DeleteCheckedItem(Path("d/album"), never, false), ERROR_FILE_INVALID);
    EXPECT_EQ(DeleteCheckedItem(Path("d/album"), Facts("d/album"), false), ERROR_SUCCESS);
    EXPECT_FALSE(QDir(Path("d/album")).exists());
}

} // namespace
