#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "IdentifyFixture.h"
#include "common/FixedPerceivedTypes.h"
#include "common/FolderPhones.h"
#include "common/LogCapture.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "platform/SystemPath.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"

namespace scantest {
namespace {

const QString kUnit = QStringLiteral("PrepareGroupPool");

bool Has(const std::vector<QString>& list, const QString& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The tree of the walk tests: plain files, a dot-file, a hard link, a file
// link, folder links (one a loop), an unreadable folder, odd names, a FIFO,
// a hidden folder and an archive.
class WalkTest : public IdentifyTest
{
protected:
    void SetUp() override
    {
        IdentifyTest::SetUp();
        WriteFile(QStringLiteral("a.txt"), 10);
        WriteFile(QStringLiteral(".dot.txt"), 5);
        MakeDir(QStringLiteral("sub"));
        WriteFile(QStringLiteral("sub/b.txt"), 20);
        QByteArray from;
        QByteArray to;
        ASSERT_TRUE(EncodePath(P(QStringLiteral("a.txt")), from));
        ASSERT_TRUE(EncodePath(P(QStringLiteral("sub/hard.txt")), to));
        ASSERT_EQ(::link(from.constData(), to.constData()), 0);
        Link(QStringLiteral("flink.txt"), P(QStringLiteral("a.txt")));
        Link(QStringLiteral("dlink"), P(QStringLiteral("sub")));
        Link(QStringLiteral("sub/loop"), P(QString()));
        MakeDir(QStringLiteral("locked"));
        WriteFile(QStringLiteral("locked/c.txt"), 3);
        WriteFile(QStringLiteral("new\nline.txt"), 4);
        WriteFile(QStringLiteral("quo\"te.txt"), 4);
        bad1 = WriteRawName(QByteArray("bad\xff.txt"), 6);
        bad2 = WriteRawName(QByteArray("bad\xfe.txt"), 6);
        QByteArray fifo;
        ASSERT_TRUE(EncodePath(P(QStringLiteral("fifo")), fifo));
        ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
        MakeDir(QStringLiteral(".hidden"));
        WriteFile(QStringLiteral(".hidden/h.txt"), 8);
        WriteFile(QStringLiteral("arch.zip"), 100);
        sFakeArchive& zip = archives[P(QStringLiteral("arch.zip"))];
        zip.entries = {
            {0, 5, QStringLiteral("x"), QStringLiteral("in1.txt")},
            {0, 7, QString(), QStringLiteral("in2.txt")},
            {0, 1, QStringLiteral("x/.."), QStringLiteral("evil.txt")},
            {0, 1, QStringLiteral("/etc"), QStringLiteral("abs.txt")},
            {0, 1, QString(), QStringLiteral("a/b.txt")},
            {0, 1, QStringLiteral("x\\..\\.."), QStringLiteral("back.txt")},
            {0, 1000, QString(), QStringLiteral("exact.bin")},
            {0, 999, QString(), QStringLiteral("below.bin")},
            {0, 1, QString(), QString(300, u'n')},
        };
        locked = ::geteuid() != 0;
        ASSERT_TRUE(QFile::setPermissions(P(QStringLiteral("locked")), QFileDevice::Permissions()));
    }

    sScanParams ArchiveParams() const
    {
        sScanParams params = OpenParams();
        params.ScanArchives = true;
        params.ArchivesLikeFolder = true;
        params.ArchivesFileSizeMax = 1000;
        return params;
    }

    sIdentifySources Roots(const QStringList& paths) const
    {
        sIdentifySources sources;
        sources.checkedPaths = paths;
        return sources;
    }

    QString bad1;
    QString bad2;
    bool locked = true;
};

TEST_F(WalkTest, ModeZeroAddsExactlyTheExpectedItems)
{
    testutil::TLogCapture log(3);
    Make(FileXCriteria(), ArchiveParams(), Roots({P(QString())}));
    RunHere();

    QStringList expected = {P(QStringLiteral("a.txt")),
                            P(QStringLiteral("sub/b.txt")),
                            P(QStringLiteral("sub/hard.txt")),
                            P(QStringLiteral("flink.txt")),
                            P(QStringLiteral("new\nline.txt")),
                            P(QStringLiteral("quo\"te.txt")),
                            bad1,
                            bad2,
                            P(QStringLiteral("arch.zip/x/in1.txt")),
                            P(QStringLiteral("arch.zip/in2.txt")),
                            P(QStringLiteral("arch.zip/below.bin")),
                            // A backslash is a character of a name, as the
                            // archive tool reads it here: a folder of that name.
                            P(QStringLiteral("arch.zip/x\\..\\../back.txt")),
                            P(QStringLiteral("arch.zip/") + QString(259, u'n'))};
    if (!locked)
        expected.append(P(QStringLiteral("locked/c.txt")));
    expected.sort();
    EXPECT_EQ(Items(), expected);

    const TDevicePathsTh& thread = *engine->Threads()[0];
    EXPECT_EQ(thread.FilesSeen(), expected.size());
    EXPECT_EQ(thread.ItemsAdded(), expected.size());
    // The root, sub and the locked folder (listed or not); no link, no hidden folder.
    EXPECT_EQ(thread.FoldersWalked(), 3);

    // Two invalid names stay two items with two keys.
    ASSERT_NE(ItemOf(bad1), nullptr);
    ASSERT_NE(ItemOf(bad2), nullptr);
    EXPECT_NE(ItemOf(bad1)->GetKeyHex(), ItemOf(bad2)->GetKeyHex());

    // The file link keeps its target; it and the hard link share a's identity.
    const TScanItem* a = ItemOf(P(QStringLiteral("a.txt")));
    const TScanItem* flink = ItemOf(P(QStringLiteral("flink.txt")));
    const TScanItem* hard = ItemOf(P(QStringLiteral("sub/hard.txt")));
    ASSERT_TRUE(a && flink && hard);
    ASSERT_TRUE(flink->IsLink());
    EXPECT_EQ(flink->Link()->targetPath, P(QStringLiteral("a.txt")));
    EXPECT_EQ(flink->Link()->targetSize, 10u);
    EXPECT_NE(flink->Link()->targetWriteTime, 0u);
    ASSERT_TRUE(a->Identity().known && flink->Identity().known && hard->Identity().known);
    EXPECT_EQ(flink->Identity().inode, a->Identity().inode);
    EXPECT_EQ(hard->Identity().inode, a->Identity().inode);
    // Archive members know their archive.
    const TScanItem* member = ItemOf(P(QStringLiteral("arch.zip/x/in1.txt")));
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->GetArchivePath(), P(QStringLiteral("arch.zip")));

    const auto entries = log.EntriesOf(kUnit);
    int unsafe = 0;
    bool fifoRejected = false;
    bool lockedWarned = false;
    for (const auto& [entry, text] : entries) {
        if (entry.description == QStringLiteral("Unsafe archive entry skipped!")) {
            ++unsafe;
            EXPECT_EQ(entry.level, QStringLiteral("Warning"));
        }
        if (entry.description == QStringLiteral("Rejected file: not a regular file!")
            && text.contains(P(QStringLiteral("fifo"))))
            fifoRejected = true;
        if (entry.description == QStringLiteral("FindFirstFileEx Failed!") && text.contains(P(QStringLiteral("locked")))) {
            lockedWarned = true;
            EXPECT_EQ(entry.level, QStringLiteral("Warning"));
        }
    }
    EXPECT_EQ(unsafe, 3);
    EXPECT_EQ(engine->LeftOut()[eLeftOut::ArchiveName], 3);
    EXPECT_EQ(engine->LeftOut()[eLeftOut::ArchiveCap], 0);
    EXPECT_TRUE(fifoRejected);
    EXPECT_EQ(lockedWarned, locked);
}

TEST_F(WalkTest, ArchiveIsAddedWithItsEntriesWhenNotLikeAFolder)
{
    sScanParams params = ArchiveParams();
    params.ArchivesLikeFolder = false;
    Make(FileXCriteria(), params, Roots({P(QString())}));
    RunHere();
    const QStringList items = Items();
    EXPECT_TRUE(items.contains(P(QStringLiteral("arch.zip"))));
    EXPECT_TRUE(items.contains(P(QStringLiteral("arch.zip/in2.txt"))));
    // Not opened when larger than the archive limit; still added.
    params.ArchivesSizeMax = 99;
    Make(FileXCriteria(), params, Roots({P(QString())}));
    RunHere();
    EXPECT_TRUE(Items().contains(P(QStringLiteral("arch.zip"))));
    EXPECT_FALSE(Items().contains(P(QStringLiteral("arch.zip/in2.txt"))));
}

// A search takes at most kZipMaxMembers archive members, its archives
// together, as one archive's listing does; the members left out past
// either cap are counted, and the first ones taken.
TEST_F(WalkTest, ArchiveMembersPastTheCapsAreCounted)
{
    const struct
    {
        const char* what;
        std::vector<int> members; // listed, by archive
        int pastListingCap;       // left out by the last archive's listing
        int taken;
    } cases[] = {
        {"under both caps", {30000, 30000}, 0, 60000},
        {"a listing cut", {1000, 1000}, 7, 2000},
        {"the search's cap", {60000, 50000}, 0, kZipMaxMembers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        archives.clear();
        QDir(P(QStringLiteral("caps"))).removeRecursively();
        MakeDir(QStringLiteral("caps"));
        for (std::size_t a = 0; a < c.members.size(); ++a) {
            const QString name = QStringLiteral("caps/a%1.zip").arg(a);
            WriteFile(name, 100);
            sFakeArchive& archive = archives[P(name)];
            for (int i = 0; i < c.members[a]; ++i)
                archive.entries.push_back({0, 1, QString(), QStringLiteral("m%1.bin").arg(i)});
            if (a + 1 == c.members.size())
                archive.pastCap = c.pastListingCap;
        }
        Make(FileXCriteria(), ArchiveParams(), Roots({P(QStringLiteral("caps"))}));
        RunHere();
        int listed = c.pastListingCap;
        for (const int members : c.members)
            listed += members;
        EXPECT_EQ(Items().size(), c.taken);
        EXPECT_EQ(engine->LeftOut()[eLeftOut::ArchiveCap], listed - c.taken);
        EXPECT_EQ(engine->LeftOut()[eLeftOut::ArchiveName], 0);
    }
}

TEST_F(WalkTest, EachFolderIsWalkedOnceAndLoopsEnd)
{
    testutil::TLogCapture log(3);
    sScanParams params = OpenParams();
    params.FollowJunctionPoints = true;
    // The same folder three times: a root, a folder below it and through a link.
    Make(FileXCriteria(), params, Roots({P(QString()), P(QStringLiteral("sub"))}));
    RunHere();
    const QStringList items = Items();
    EXPECT_EQ(items.filter(QStringLiteral("b.txt")).size(), 1) << items.join(u',').toStdString();
    EXPECT_EQ(items.filter(QStringLiteral("a.txt")).size(), 1);
    // Each arrival again is said: at a folder walked already, or at one of
    // the paths named, which its own walk takes.
    int again = 0;
    for (const auto& [entry, text] : log.EntriesOf(kUnit))
        if (entry.description == QStringLiteral("Folder already walked")
            || entry.description == QStringLiteral("Folder named itself, walked as named")) {
            ++again;
            EXPECT_EQ(entry.level, QStringLiteral("Verbose"));
        }
    EXPECT_GE(again, 2); // the loop back to the root, and sub by its second road
}

// Runs the walk in a child process with a mount namespace of its own, after
// mounting there; the mounts never reach the rest of the system. The child's
// answer is its exit code: 0 when check holds, 77 when no namespace can be made.
int WalkInMountNamespace(const std::function<bool()>& mount, const std::function<bool()>& walkAndCheck)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                ::_exit(77);
            const auto write = [](const char* path, const QByteArray& text) {
                QFile file(QString::fromLatin1(path));
                return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
            };
            write("/proc/self/setgroups", "deny");
            if (!write("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1")
                || !write("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
                ::_exit(77);
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mount())
            ::_exit(77);
        ::_exit(walkAndCheck() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(WalkTest, BindMountOfAFolderInsideItself)
{
    MakeDir(QStringLiteral("sub/inner"));
    Make(FileXCriteria(), OpenParams(), Roots({P(QString())}));
    QByteArray sub;
    QByteArray inner;
    ASSERT_TRUE(EncodePath(P(QStringLiteral("sub")), sub));
    ASSERT_TRUE(EncodePath(P(QStringLiteral("sub/inner")), inner));
    const int result = WalkInMountNamespace(
        [&] { return ::mount(sub.constData(), inner.constData(), nullptr, MS_BIND, nullptr) == 0; },
        [&] {
            RunHere();
            const QStringList items = Items();
            return items.filter(QStringLiteral("b.txt")).size() == 1 && items.contains(P(QStringLiteral("sub/b.txt")));
        });
    if (result == 77)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(result, 0) << "the folder was walked twice";
}

TEST_F(WalkTest, AnotherVolumeMountedInsideIsAJunction)
{
    MakeDir(QStringLiteral("other"));
    QByteArray other;
    ASSERT_TRUE(EncodePath(P(QStringLiteral("other")), other));
    for (const bool follow : {false, true}) {
        sScanParams params = OpenParams();
        params.FollowJunctionPoints = follow;
        Make(FileXCriteria(), params, Roots({P(QString())}));
        const int result = WalkInMountNamespace(
            [&] {
                if (::mount("tmpfs", other.constData(), "tmpfs", 0, "size=1m") != 0)
                    return false;
                WriteFile(QStringLiteral("other/x.txt"), 3);
                return true;
            },
            [&] {
                RunHere();
                return Items().contains(P(QStringLiteral("other/x.txt"))) == follow;
            });
        if (result == 77)
            GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(result, 0) << (follow ? "the mounted volume was not followed" : "the device thread left its device");
    }
}

TEST_F(WalkTest, RootsLinksAndHiddenFolders)
{
    // A folder link chosen as root is walked; the loop link below it is not.
    Make(FileXCriteria(), OpenParams(), Roots({P(QStringLiteral("dlink"))}));
    RunHere();
    EXPECT_EQ(Items(), QStringList({P(QStringLiteral("dlink/b.txt")), P(QStringLiteral("dlink/hard.txt"))}));

    // A hidden root is walked, as the user named it; a hidden folder below
    // it is not.
    MakeDir(QStringLiteral(".hidden/.inner"));
    WriteFile(QStringLiteral(".hidden/.inner/i.txt"), 9);
    Make(FileXCriteria(), OpenParams(), Roots({P(QStringLiteral(".hidden"))}));
    RunHere();
    EXPECT_EQ(Items(), QStringList({P(QStringLiteral(".hidden/h.txt"))}));
    EXPECT_EQ(engine->Threads()[0]->FoldersWalked(), 1);

    // With hidden folders and files admitted that one is too.
    sScanParams params = OpenParams();
    params.ScanHiddenFolders = true;
    params.ScanHiddenFiles = true;
    Make(FileXCriteria(), params, Roots({P(QStringLiteral(".hidden/"))}));
    RunHere();
    EXPECT_EQ(Items(), QStringList({P(QStringLiteral(".hidden/.inner/i.txt")), P(QStringLiteral(".hidden/h.txt"))}));

    // A hidden folder named beside the folder that holds it is walked as
    // named, before or after that one, and the walks are the same either
    // way (with hidden folders walked, the outer walk leaves it to its own).
    // It is not counted as a hidden folder left out: the hidden folders left
    // out are those of the outer folder alone, but for it, and the one
    // inside it.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden folders walked" : "hidden folders left out");
        params = OpenParams();
        params.ScanHiddenFolders = hidden;
        Make(FileXCriteria(), params, Roots({P(QString())}));
        RunHere();
        const std::int32_t alone = engine->LeftOut()[eLeftOut::HiddenFolder];
        EXPECT_EQ(alone > 0, !hidden);
        std::vector<std::pair<QStringList, TLeftOutCounts>> walks;
        for (const QStringList& roots : {QStringList{P(QString()), P(QStringLiteral(".hidden"))},
                                         QStringList{P(QStringLiteral(".hidden")), P(QString())}}) {
            Make(FileXCriteria(), params, Roots(roots));
            RunHere();
            walks.emplace_back(Items(), engine->LeftOut());
            const QStringList& items = walks.back().first;
            EXPECT_EQ(items.filter(QStringLiteral("/.hidden/h.txt")).size(), 1) << items.join(u' ').toStdString();
            EXPECT_EQ(items.filter(QStringLiteral("/.inner/")).size(), hidden ? 1 : 0) << items.join(u' ').toStdString();
            EXPECT_EQ(walks.back().second[eLeftOut::HiddenFolder], alone);
        }
        EXPECT_EQ(walks[0], walks[1]);
    }

    // A root that cannot be read is skipped with a warning.
    testutil::TLogCapture log(2);
    Make(FileXCriteria(), OpenParams(), Roots({P(QStringLiteral("missing"))}));
    RunHere();
    EXPECT_TRUE(Has(log.DescriptionsOf(kUnit), QStringLiteral("GetFileAttributesEx Failed!")));
    EXPECT_EQ(engine->Threads()[0]->FoldersWalked(), 0);
}

TEST_F(WalkTest, SearchAndCompareFileLists)
{
    // "Search for files": a listed file met again by the walk is added once,
    // from the list.
    sScanParams params = OpenParams();
    params.SearchFilesMode = true;
    sIdentifySources sources = Roots({P(QString())});
    sources.searchFiles = {P(QStringLiteral("a.txt"))};
    Make(FileXCriteria(), params, sources);
    RunHere();
    EXPECT_EQ(Items().filter(QStringLiteral("/a.txt")).size(), 1);
    ASSERT_NE(ItemOf(P(QStringLiteral("a.txt"))), nullptr);
    EXPECT_EQ(ItemOf(P(QStringLiteral("a.txt")))->folderSet, 1);

    // "Compare files": the folders are ignored.
    params = OpenParams();
    params.CompareFilesMode = true;
    sources = Roots({P(QString())});
    sources.compareFiles = {P(QStringLiteral("sub/b.txt")), P(QStringLiteral("quo\"te.txt"))};
    Make(FileXCriteria(), params, sources);
    RunHere();
    EXPECT_EQ(Items(), QStringList({P(QStringLiteral("quo\"te.txt")), P(QStringLiteral("sub/b.txt"))}));
}

// The folders a walk reads ahead on helper threads change nothing of what it
// makes: the items come in the order of a walk that reads each folder when it
// enters it (entries in byte order of their names, a folder's files where its
// name falls), with the facts of each file. The tree has more folders than
// are read ahead at once, one folder too large to be read ahead, nested
// folders, a hidden folder and a folder link that the walk does not enter.
TEST_F(IdentifyTest, FoldersReadAheadKeepTheWalksOrderAndFacts)
{
    WriteFile(QStringLiteral("a.txt"), 1);
    WriteFile(QStringLiteral("c.txt"), 2);
    for (int i = 0; i < 6; ++i) {
        const QString sub = QStringLiteral("b/s") + QString::number(i);
        MakeDir(sub);
        for (int f = 0; f < 3; ++f)
            WriteFile(sub + QStringLiteral("/f") + QString::number(f), 10 + f);
        WriteFile(QStringLiteral("b/s") + QString::number(i) + QStringLiteral(".txt"), 5);
    }
    MakeDir(QStringLiteral("b/s2/deep/deeper"));
    WriteFile(QStringLiteral("b/s2/deep/deeper/x"), 7);
    WriteFile(QStringLiteral("b/s2/deep/y"), 8);
    for (int i = 0; i < 40; ++i) {
        const QString sub = QStringLiteral("d/n") + QString::number(100 + i);
        MakeDir(sub);
        WriteFile(sub + QStringLiteral("/g"), i + 1);
    }
    MakeDir(QStringLiteral("d/n120/big"));
    for (int i = 0; i < 4100; ++i)
        WriteFile(QStringLiteral("d/n120/big/") + QString::number(i), 1);
    MakeDir(QStringLiteral(".h"));
    WriteFile(QStringLiteral(".h/hidden.txt"), 3);
    Link(QStringLiteral("lnk"), P(QStringLiteral("b")));
    WriteFile(QStringLiteral("e.txt"), 3);

    // The order of a walk that reads each folder as it enters it.
    QStringList expected;
    const std::function<void(const QString&)> walk = [&](const QString& folder) {
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                   QDir::Unsorted);
        std::sort(names.begin(), names.end()); // ASCII names: their bytes' order
        for (const QString& name : names) {
            const QFileInfo info(folder + u'/' + name);
            if (info.isSymLink() || name.startsWith(u'.'))
                continue;
            if (info.isDir())
                walk(info.filePath());
            else
                expected.append(info.filePath());
        }
    };
    walk(P(QString()));
    ASSERT_EQ(expected.size(), 2 + 6 * 4 + 2 + 40 + 4100 + 1);

    sIdentifySources sources;
    sources.checkedPaths = {P(QString())};
    Make(FileXCriteria(), OpenParams(), sources);
    RunHere();
    QStringList walked;
    for (const auto& item : pools[0]->devicePools[0]->items) {
        const QString path = item->GetItemPathFilename();
        walked.append(path);
        const QFileInfo info(path);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        EXPECT_EQ(item->size, std::uint64_t(st.st_size)) << path.toStdString();
        EXPECT_EQ(item->Identity().inode, st.st_ino) << path.toStdString();
    }
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(engine->Threads()[0]->FoldersWalked(), 1 + 1 + 6 + 2 + 1 + 40 + 1);
}

// A name that begins with U+FEFF keeps it: taken for a byte order mark and
// dropped, the file would become an item of another name (here, of a file
// that exists too) and its folder would be looked for under another name.
TEST_F(IdentifyTest, ANameBeginningWithAByteOrderMarkKeepsIt)
{
    const QString mark(QChar(0xFEFF));
    WriteFile(mark + QStringLiteral("a.txt"), 3);
    WriteFile(QStringLiteral("a.txt"), 5);
    MakeDir(mark + QStringLiteral("dir"));
    WriteFile(mark + QStringLiteral("dir/b.txt"), 7);
    sIdentifySources sources;
    sources.checkedPaths = {P(QString())};
    Make(FileXCriteria(), OpenParams(), sources);
    RunHere();
    QStringList expected = {P(mark + QStringLiteral("a.txt")), P(QStringLiteral("a.txt")),
                            P(mark + QStringLiteral("dir/b.txt"))};
    expected.sort();
    EXPECT_EQ(Items(), expected);
    EXPECT_EQ(ItemOf(P(mark + QStringLiteral("a.txt")))->size, 3u);
    EXPECT_EQ(ItemOf(P(mark + QStringLiteral("dir/b.txt")))->size, 7u);
}

TEST_F(IdentifyTest, MediaModeThresholds)
{
    testutil::TLogCapture log(3);
    imageFileSizeMax = 5000;
    const std::vector<std::pair<const char*, qint64>> files = {
        {"i127.jpg", 127}, {"i128.jpg", 128}, {"i5000.jpg", 5000}, {"i5001.jpg", 5001}, {"zero.jpg", 0},
        {"a10239.mp3", 10239}, {"a10240.mp3", 10240}, {"v10239.mp4", 10239}, {"v10240.mp4", 10240},
        {"doc.txt", 50}};
    for (const auto& [name, size] : files)
        WriteFile(QString::fromLatin1(name), size);
    sIdentifySources sources;
    sources.checkedPaths = {P(QString())};
    Make(MediaCriteria(), OpenParams(), sources);
    RunHere();
    EXPECT_EQ(Items(1), QStringList({P(QStringLiteral("i128.jpg")), P(QStringLiteral("i5000.jpg"))}));
    EXPECT_EQ(Items(2), QStringList({P(QStringLiteral("v10240.mp4"))}));
    EXPECT_EQ(Items(3), QStringList({P(QStringLiteral("a10240.mp3"))}));
    EXPECT_TRUE(Items(0).isEmpty());
    // The four added and the text file of no enabled kind.
    EXPECT_EQ(engine->Threads()[0]->FilesSeen(), 5);

    std::map<QString, QString> rejected; // file name -> description + details
    for (const auto& [entry, text] : log.EntriesOf(kUnit)) {
        const qsizetype at = text.indexOf(QStringLiteral("Filename="));
        if (at < 0)
            continue;
        const QString details = text.mid(at, text.indexOf(u']', at) - at);
        rejected[details.section(u'/', -1).section(u' ', 0, 0)] = entry.description + u'|' + details;
    }
    EXPECT_EQ(rejected[QStringLiteral("a10239.mp3")],
              QStringLiteral("Rejected file: size too small!|Filename=") + P(QStringLiteral("a10239.mp3"))
                  + QStringLiteral("  Filesize=10239 bytes.  Threshold=10240 bytes."));
    EXPECT_TRUE(rejected[QStringLiteral("v10239.mp4")].startsWith(QStringLiteral("Rejected file: size too small!|")));
    EXPECT_EQ(rejected[QStringLiteral("i127.jpg")],
              QStringLiteral("Rejected file: file size too small!|Filename=") + P(QStringLiteral("i127.jpg"))
                  + QStringLiteral("  Filesize=127 bytes.  Threshold=128 bytes."));
    EXPECT_EQ(rejected[QStringLiteral("i5001.jpg")],
              QStringLiteral("Rejected file: size too big!|Filename=") + P(QStringLiteral("i5001.jpg"))
                  + QStringLiteral("  Filesize=5001 bytes.  Threshold=5000 bytes."));
    EXPECT_EQ(rejected.count(QStringLiteral("zero.jpg")), 0u);
    EXPECT_EQ(rejected.count(QStringLiteral("doc.txt")), 0u);
}

// One find record through the filters, on the test's thread.
struct sFilterCase
{
    const char* what;
    std::function<void(sScanParams&)> params;
    QString folder;
    QString name;
    std::uint64_t size;
    std::uint32_t attributes;
    bool wpd;
    QString description; // empty: added
    QString level;
    QString extra;       // after "Filename=" + path
};

TEST_F(IdentifyTest, FilterOrderAndTexts)
{
    // 2024-03-01 as a FILETIME and as a packed date.
    constexpr std::uint64_t kTime = 133537680000000000ull;
    const std::uint16_t day = std::uint16_t(((2024 - 1970) << 9) + (3 << 5) + 1);
    constexpr std::uint64_t kNoSize = ~std::uint64_t(0);
    const QString bad = QStringLiteral("Rejected file: ");
    // A folder named with the byte 0xE9, as the file-name codec decodes it.
    const QString notUtf8 = QStringLiteral("/data/caf") + QChar(0xDCE9);
    const auto notUtf8Masks = [notUtf8](sScanParams& p) {
        p.FilterPath = 1;
        p.PathMasks = "/other\r\n" + notUtf8 + "/\r\n/data/x/";
    };
    const std::vector<sFilterCase> cases = {
        {"plain", nullptr, "/data", "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false, {}, {}, {}},
        {"size below", [](sScanParams& p) { p.FilterFileSize = 1; p.SizeMin = 100; p.SizeMax = 200; },
         "/data", "a.txt", 50, FILE_ATTRIBUTE_NORMAL, false, bad + "bad size!", "Verbose", " FileSize=50"},
        {"size inside, inverted", [](sScanParams& p) { p.FilterFileSize = -1; p.SizeMin = 100; p.SizeMax = 200; },
         "/data", "a.txt", 150, FILE_ATTRIBUTE_NORMAL, false, bad + "bad size!", "Verbose", " FileSize=150"},
        {"size outside, inverted", [](sScanParams& p) { p.FilterFileSize = -1; p.SizeMin = 100; p.SizeMax = 200; },
         "/data", "a.txt", 250, FILE_ATTRIBUTE_NORMAL, false, {}, {}, {}},
        {"no size skips the size filter", [](sScanParams& p) { p.FilterFileSize = 1; p.SizeMax = 200; },
         "/data", "a.txt", kNoSize, FILE_ATTRIBUTE_NORMAL, false, {}, {}, {}},
        {"date after", [day](sScanParams& p) { p.FilterFileDate = 1; p.DateFrom = p.DateTo = std::uint16_t(day - 1); },
         "/data", "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false, bad + "bad date!", "Verbose", {}},
        {"date inside, inverted", [day](sScanParams& p) { p.FilterFileDate = -1; p.DateFrom = p.DateTo = day; },
         "/data", "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false, bad + "bad date!", "Verbose", {}},
        {"name", [](sScanParams& p) { p.FilterFileName = 1; p.FileNameMasks = "*.jpg|*.png"; },
         "/data", "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false, bad + "bad filename!", "Verbose", {}},
        {"name, inverted", [](sScanParams& p) { p.FilterFileName = -1; p.FileNameMasks = "*.jpg|*.png"; },
         "/data", "A.JPG", 10, FILE_ATTRIBUTE_NORMAL, false, bad + "bad filename!", "Verbose", {}},
        {"folder mask covers the subtree", [](sScanParams& p) { p.FilterPath = 1; p.PathMasks = "/data/x/"; },
         "/data/x/y", "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false, {}, {}, {}},
        {"plain mask is that folder only", [](sScanParams& p) { p.FilterPath = 1; p.PathMasks = "/data/x"; },
         "/data/x/y", "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false, bad + "bad path!", "Verbose", {}},
        {"wildcard mask, inverted", [](sScanParams& p) { p.FilterPath = -1; p.PathMasks = "/other\n/data/*"; },
         "/data/x", "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false, bad + "bad path!", "Verbose", {}},
        // Three masks, the second naming a folder whose name is not UTF-8:
        // each applies.
        {"masks beside one naming a folder not UTF-8: its folder", notUtf8Masks, notUtf8 + "/y", "a.txt", 10,
         FILE_ATTRIBUTE_NORMAL, false, {}, {}, {}},
        {"the same masks: a folder of the last", notUtf8Masks, "/data/x/z", "a.txt", 10, FILE_ATTRIBUTE_NORMAL,
         false, {}, {}, {}},
        {"the same masks: a folder of none", notUtf8Masks, "/data/cafe", "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false,
         bad + "bad path!", "Verbose", {}},
        {"a wildcard mask naming it, beside others",
         [notUtf8](sScanParams& p) { p.FilterPath = 1; p.PathMasks = "/other\r\n*" + notUtf8.mid(5) + "/\r\n/data/x/"; },
         notUtf8, "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false, {}, {}, {}},
        {"portable object too small", [](sScanParams& p) { p.SlowSizeMin = 20; },
         "#Phone/DCIM", "a.jpg", 10, FILE_ATTRIBUTE_NORMAL, true, bad + "rejected file size for WPD!", "Verbose",
         " FileSize=10"},
        {"portable object without size", nullptr,
         "#Phone/DCIM", "a.jpg", kNoSize, FILE_ATTRIBUTE_NORMAL, true, bad + "rejected file size for WPD!", "Verbose",
         " FileSize=18446744073709551615"},
        {"portable object", nullptr, "#Phone/DCIM", "a.jpg", 10, FILE_ATTRIBUTE_NORMAL, true, {}, {}, {}},
        {"hidden", nullptr, "/data", ".a.txt", 10, FILE_ATTRIBUTE_HIDDEN, false, bad + "hidden!", "Verbose", {}},
        {"crash list", nullptr, "/data", "crashed.txt", 10, FILE_ATTRIBUTE_NORMAL, false, bad + "blacklisted!", "Info", {}},
        {"excluded card", nullptr, "/data", "a.excl", 10, FILE_ATTRIBUTE_NORMAL, false, bad + "Excluded from IdCard!",
         "Info", {}},
        {"system folder: nothing logged", nullptr, "/usr/share", "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false, "-", {}, {}},
        {"system folders admitted", [](sScanParams& p) { p.ScanSystemFolders = true; },
         "/usr/share", "a.txt", 10, FILE_ATTRIBUTE_NORMAL, false, {}, {}, {}},
        {"zero size in mode 0", nullptr, "/data", "empty.txt", 0, FILE_ATTRIBUTE_NORMAL, false, {}, {}, {}},
    };
    TRegistry::SetStoreFile(root.path() + QStringLiteral("/Registry.db"));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\IdCards\\Ext\\.excl"), true));
        reg.WriteInteger(QStringLiteral("Excluded"), 2);
        reg.CloseKey();
    }
    // The catalogue takes the user's overrides when it is made.
    cards = std::make_unique<TIdCardsExt>(sDarkExtLists{}, testutil::TFixedPerceivedTypes());
    auto crash = std::make_unique<TCrashFiles>();
    crash->AddCrashFile(QStringLiteral("/data/crashed.txt"));
    crashFiles = crash.get();

    for (const sFilterCase& c : cases) {
        testutil::TLogCapture log(3);
        sScanParams params = OpenParams();
        if (c.params)
            c.params(params);
        sIdentifySources none;
        Make(FileXCriteria(), params, none);
        engine->CreateDevicesPath();
        TDevicePathsTh& thread = *engine->Threads()[c.wpd ? 1 : 0];
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        attributes.dwFileAttributes = c.attributes;
        attributes.ftCreationTime = attributes.ftLastAccessTime = attributes.ftLastWriteTime = UInt64ToFileTime(kTime);
        attributes.nFileSizeHigh = std::uint32_t(c.size >> 32);
        attributes.nFileSizeLow = std::uint32_t(c.size);
        WIN32_FIND_DATAW data;
        MakeFindData(data, attributes, reinterpret_cast<const char16_t*>(c.name.utf16()));
        TWpdDevice phone(nullptr, QStringLiteral("0:/phone"), QStringLiteral("Phone"));
        TWpdObject object(&phone, QStringLiteral("o7"), c.folder);
        thread.ProcessFile(c.folder, data, c.wpd ? &object : nullptr, 0, 0);

        const QString path = c.folder + u'/' + c.name;
        const auto entries = log.EntriesOf(kUnit);
        if (c.description.isEmpty() || c.description == QStringLiteral("-")) {
            EXPECT_TRUE(entries.empty()) << c.what << ": " << entries.front().first.description.toStdString();
            EXPECT_EQ(Items(), c.description.isEmpty() ? QStringList({path}) : QStringList()) << c.what;
            continue;
        }
        EXPECT_TRUE(Items().isEmpty()) << c.what;
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].first.description, c.description) << c.what;
        EXPECT_EQ(entries[0].first.level, c.level) << c.what;
        EXPECT_TRUE(entries[0].second.contains(QStringLiteral("[Filename=") + path + c.extra + u']'))
            << c.what << ": " << entries[0].second.toStdString();
    }

    // The crash list is ignored while the main window's box is ticked; the
    // portable object's source travels with its item.
    processExcluded = true;
    Make(FileXCriteria(), OpenParams(), sIdentifySources());
    engine->CreateDevicesPath();
    engine->Threads()[0]->ProcessFile(QStringLiteral("/data"), Entry(QStringLiteral("crashed.txt"), 10), nullptr, 0, 0);
    EXPECT_EQ(Items(), QStringList({QStringLiteral("/data/crashed.txt")}));
    engine.reset();
    scan.reset();
    crashFiles = nullptr;
    crash.reset();
    TRegistry::SetStoreFile(QString());
}

TEST_F(IdentifyTest, SearchFilesListFoldsCaseOnlyWhereTheVolumeDoes)
{
    sScanParams params = OpenParams();
    params.SearchFilesMode = true;
    for (const bool folding : {false, true}) {
        sIdentifySources sources;
        sources.searchFiles = {QStringLiteral("/data/A.txt")};
        caseFolding = [folding](const QString&) { return folding; };
        Make(FileXCriteria(), params, sources);
        engine->CreateDevicesPath();
        engine->Threads()[0]->ProcessFile(QStringLiteral("/data"), Entry(QStringLiteral("a.txt"), 10), nullptr, 0, 0);
        // Met by a walk, a file of the list is left to the list.
        EXPECT_EQ(Items().size(), folding ? 0 : 1) << folding;
    }
}

TEST_F(IdentifyTest, MediaInformationReadAtOnceWhenAsked)
{
    struct TReader : TItemInfoReader
    {
        explicit TReader(QStringList& read) : read(read) {}
        void RetrieveInfo(TScanItem& item) override
        {
            if (item.GetItemPathFilename().contains(QStringLiteral("bad")))
                throw std::runtime_error("unreadable");
            read.append(item.GetItemPathFilename());
        }
        QStringList& read;
    };
    for (const char* name : {"a.jpg", "bad.jpg"})
        WriteFile(QString::fromLatin1(name), 500);
    testutil::TLogCapture log(2);
    const sCriteria criteria = MediaAsFilesCriteria();
    ASSERT_TRUE(criteria.bRetrieveInfo && criteria.bModeMediaInModeFileX);
    sIdentifySources sources;
    sources.checkedPaths = {P(QString())};
    QStringList read;
    int readers = 0;
    for (const bool asked : {true, false}) {
        read.clear();
        Make(asked ? criteria : MediaCriteria(), OpenParams(), sources);
        engine->infoReaderFactory = [&](std::function<bool()> cancelled) {
            ++readers;
            EXPECT_FALSE(cancelled());
            return std::make_unique<TReader>(read);
        };
        RunHere();
        EXPECT_EQ(read, asked ? QStringList({P(QStringLiteral("a.jpg"))}) : QStringList()) << asked;
    }
    EXPECT_EQ(readers, 1);
    // The failure is logged; the item is not counted as added.
    const auto entries = log.EntriesOf(kUnit);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.description, QStringLiteral("unreadable"));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("Filename=") + P(QStringLiteral("bad.jpg"))));
}

TEST_F(IdentifyTest, WithoutAReaderOfTheSearchsOwnThreadsReadImageFacts)
{
    // Stripes: a file above the smallest size of a picture admitted.
    QImage picture(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) & 0xFF));
    ASSERT_TRUE(picture.save(P(QStringLiteral("p.png")), "PNG"));
    const sCriteria criteria = MediaAsFilesCriteria();
    ASSERT_TRUE(criteria.bRetrieveInfo && criteria.bModeMediaInModeFileX);
    sIdentifySources sources;
    sources.checkedPaths = {P(QString())};
    Make(criteria, OpenParams(), sources);
    ASSERT_TRUE(engine->infoReaderFactory);
    RunHere();
    const TScanItem* item = ItemOf(P(QStringLiteral("p.png")), 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Facts().hasFacts, 1);
    EXPECT_EQ(item->Facts().width, 40);
    EXPECT_EQ(item->Facts().height, 30);
}

TEST_F(IdentifyTest, PortableDevicePaths)
{
    testutil::TFolderPhones phones;
    phones.Write(QStringLiteral("Card/p.jpg"), "top");
    phones.Write(QStringLiteral("Card/DCIM/p.jpg"), "in DCIM");
    QStringList asked;
    phones.hooks->onCall = [&asked](int call, const QString& id) {
        if (call == eWpdCall::EnumObjects)
            asked.append(id);
    };

    testutil::TLogCapture log(2);
    sIdentifySources sources;
    sources.checkedPaths = {QStringLiteral("#Phone"), QStringLiteral("#Phone/Card/DCIM"), QStringLiteral("#Phone/Gone")};
    sources.wpdObjectIds.insert(QStringLiteral("#Phone/Card/DCIM"), QStringLiteral("Card/DCIM"));
    wpd = phones.Maker();
    Make(FileXCriteria(), OpenParams(), sources);
    RunHere();
    // The device from its top, the folder from its node's object; the
    // device's own object is read once by its listing.
    EXPECT_EQ(asked, QStringList({QStringLiteral("DEVICE"), QStringLiteral("Card"), QStringLiteral("Card/DCIM"),
                                  QStringLiteral("Card/DCIM")}));
    EXPECT_EQ(Items(), QStringList({QStringLiteral("#Phone/Card/DCIM/p.jpg"), QStringLiteral("#Phone/Card/DCIM/p.jpg"),
                                    QStringLiteral("#Phone/Card/p.jpg")}));
    const TScanItem* item = ItemOf(QStringLiteral("#Phone/Card/p.jpg"));
    ASSERT_TRUE(item != nullptr && item->WpdSource());
    EXPECT_EQ(item->WpdSource()->objectId, QStringLiteral("Card/p.jpg"));
    EXPECT_EQ(item->WpdSource()->deviceName, QStringLiteral("Phone"));
    EXPECT_EQ(item->WpdSource()->objectPath, QStringLiteral("#Phone/Card"));
    EXPECT_EQ(item->size, 3u);
    // Every folder listed counts once: the device's top, Card and DCIM, then DCIM again.
    EXPECT_EQ(engine->Threads()[1]->FoldersWalked(), 4);
    EXPECT_TRUE(Has(log.DescriptionsOf(kUnit), QStringLiteral("Node not found in TreeEx")));
}

} // namespace
} // namespace scantest
