// The headless identical-files search over archives: members found by the
// archive tool are compared with plain files and with each other, extracted
// only when they must be read, and named "<archive>/<folder>/<name>"; where
// their copies do not fit in the cache all at once (a cap of a few MiB, a
// volume of a few dozen MiB shared or not with other drivers), each comes
// out once, about one run of the tool a batch, within the cap and the
// volume's margin, however the workers meet; a member nobody reads is never
// written.

#include <sys/mount.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "common/CopiesWatch.h"
#include "common/CountingArchiveTool.h"
#include "common/HostileArchives.h"
#include "common/ProcessState.h"
#include "common/TarBytes.h"
#include "common/TestUtil.h"
#include "lib/LibSpec.h"

namespace {

// The free bytes the cache's volume keeps beyond the copies being made.
constexpr std::int64_t kMargin = 50000000;

// What a watched run of the driver did.
struct sWatchedRun
{
    int groups = 0;
    QStringList failed;
    int extractions = 0;
    QMap<QString, int> named;     // how often each member was named to the tool
    std::uint64_t peak = 0;       // the most the copies' folder held
    std::int64_t lowestFree = -1; // the least the volume had free, when watched
    QString errors;
    QStringList printed; // the groups as printed, each its lines
    int alone = 0;       // the runs that extracted a member alone
};

class FindArchivesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        if (!counting.Install(root.path()))
            GTEST_SKIP() << "the archive tool is not installed";
        tool = counting.Tool();
    }
    void TearDown() override
    {
        if (!mounted.isEmpty())
            ::umount2(mounted.toUtf8().constData(), MNT_DETACH);
    }

    QString P(const QString& relative) const { return root.path() + u'/' + relative; }
    void Write(const QString& relative, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(P(relative)).path());
        ASSERT_TRUE(testutil::WriteBytes(P(relative).toUtf8(), bytes));
    }
    // The real tool adds the files of the folder (relative paths) to the archive.
    void MakeArchive(const QString& archive, const QString& folder, const QStringList& paths)
    {
        const QString error = counting.Add(P(archive), P(folder), paths);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    QProcessEnvironment Environment() const { return counting.Environment(); }
    // The groups printed, each "path,path..." relative to the root, master
    // first; the wrapped tool first on PATH.
    QStringList Run(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(QStringLiteral(FIND_IDENTICAL_PATH), arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        QStringList groups;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString& block : out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            QStringList paths = block.split(u'\n', Qt::SkipEmptyParts);
            for (QString& path : paths)
                path = path.mid(root.path().size() + 1);
            std::sort(paths.begin(), paths.end());
            groups.push_back(paths.join(u','));
        }
        groups.sort();
        return groups;
    }
    std::pair<int, int> Calls() { return counting.Calls(); }
    // A volume of megabytes MiB at the relative folder, as a tmpfs; false
    // where this process may not mount one.
    bool MountVolume(const QString& relative, int megabytes)
    {
        QDir().mkpath(P(relative));
        const QByteArray size = "size=" + QByteArray::number(megabytes) + "m";
        if (::mount("tmpfs", P(relative).toUtf8().constData(), "tmpfs", 0, size.constData()) != 0)
            return false;
        mounted = P(relative);
        return true;
    }
    // archives zips of members random members of size bytes in folder, each
    // member's copy outside in folder/plain.
    void MakeArchives(const QString& folder, int archives, int members, int size)
    {
        for (int a = 0; a < archives; ++a) {
            std::vector<testutil::TZipMember> entries;
            const QString source = P(QStringLiteral("%1-src%2").arg(folder).arg(a));
            for (int m = 0; m < members; ++m) {
                const QByteArray bytes = testutil::PseudoRandomBytes(size, std::uint64_t(a * 1000 + m + 1));
                const QString name = QStringLiteral("m%1.bin").arg(m, 3, 10, QLatin1Char('0'));
                // Many members are put in by the real tool from a folder of
                // their own: the zip writer takes its members as arguments.
                if (members > kZipWriterMembers)
                    Write(QStringLiteral("%1-src%2/%3").arg(folder).arg(a).arg(name), bytes);
                else
                    entries.emplace_back(name, bytes);
                Write(QStringLiteral("%1/plain/a%2-m%3.bin").arg(folder).arg(a).arg(m), bytes);
            }
            const QString archive = P(QStringLiteral("%1/a%2.zip").arg(folder).arg(a));
            const QString error = members > kZipWriterMembers ? counting.Add(archive, source, {QStringLiteral(".")})
                                                              : testutil::MakeZip(archive, entries);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            QDir(source).removeRecursively();
        }
    }
    static constexpr int kZipWriterMembers = 20000;
    // The driver over folder with the flags, its working folder work,
    // watching the copies' folder and the volume of volume (when not empty)
    // while it runs.
    sWatchedRun Watched(const QStringList& flags, const QString& work, const QString& folder,
                        const QString& volume = QString())
    {
        counting.Calls();
        counting.Names();
        sWatchedRun run;
        testutil::TCopiesWatch watch(work + QStringLiteral("/Cache/ZIP"), volume);
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(QStringLiteral(FIND_IDENTICAL_PATH),
                      flags + QStringList{QStringLiteral("--archives"), QStringLiteral("--work"), work, folder});
        EXPECT_TRUE(process.waitForFinished(300000));
        watch.Stop();
        run.peak = watch.Peak();
        run.lowestFree = watch.LowestFree();
        EXPECT_EQ(process.exitCode(), 0);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        run.printed = out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
        run.groups = int(run.printed.size());
        run.errors = QString::fromUtf8(process.readAllStandardError());
        for (const QString& line : run.errors.split(u'\n'))
            if (line.startsWith(QStringLiteral("failed: ")))
                run.failed.append(line.mid(8));
        run.extractions = Calls().second;
        run.alone = counting.AloneRuns();
        for (const QString& name : counting.Names())
            ++run.named[name];
        return run;
    }

    // Every member of the archives named once, a whole archive's naming
    // each of them but those it was told not to write.
    static void ExpectEachMemberOnce(const sWatchedRun& run, int archives, int members)
    {
        QMap<QString, int> named;
        for (auto it = run.named.begin(); it != run.named.end(); ++it) {
            const QString archive = QFileInfo(it.key().section(u'|', 0, 0)).fileName();
            const QString member = it.key().section(u'|', 1);
            if (member.startsWith(u'!')) {
                named[archive + u'/' + member.mid(1)] -= it.value();
                continue;
            }
            if (member != u"*") {
                named[archive + u'/' + member] += it.value();
                continue;
            }
            for (int m = 0; m < members; ++m)
                named[archive + QStringLiteral("/m%1.bin").arg(m, 3, 10, QLatin1Char('0'))] += it.value();
        }
        EXPECT_EQ(named.size(), archives * members);
        for (auto it = named.begin(); it != named.end(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    }

    // The bytes of the blocks of the files on the mounted volume but the
    // copies: the margin is kept beyond the copies, and what else a driver
    // keeps there (its database, which only grows) is its own.
    std::int64_t OtherFilesOnVolume() const
    {
        std::int64_t others = 0;
        for (QDirIterator it(mounted, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QFileInfo info = it.nextFileInfo();
            if (!info.filePath().contains(QStringLiteral("/Cache/ZIP/")))
                others += (info.size() + 4095) / 4096 * 4096;
        }
        return others;
    }
    // A row of archives searched through the driver.
    struct sRow
    {
        const char* what;
        int archives;
        int members;
        int size;
        int cap;    // bytes; 0: the driver's own
        int volume; // MiB of a volume of its own for the working folder; 0: none
        int runs;   // at most
        const char* flags = "";
    };
    // Each row's archives searched: every member named to the tool once,
    // about one run a batch, each grouped with its copy outside, none
    // failed, and the copies within the cap and the volume's free space
    // above its margin.
    void CheckRows(const std::vector<sRow>& rows)
    {
        int index = 0;
        for (const sRow& c : rows) {
            SCOPED_TRACE(c.what);
            const QString folder = QStringLiteral("t%1-%2-%3").arg(index++).arg(c.archives).arg(c.members);
            QString work = P(folder + QStringLiteral("-work"));
            if (c.volume > 0) {
                if (!MountVolume(folder + QStringLiteral("-volume"), c.volume)) {
                    std::printf("no volume of its own here: \"%s\" left out\n", c.what);
                    continue;
                }
                work = mounted + QStringLiteral("/work");
            }
            MakeArchives(folder, c.archives, c.members, c.size);
            QStringList flags = QString::fromLatin1(c.flags).split(u' ', Qt::SkipEmptyParts);
            if (c.cap > 0)
                flags << QStringLiteral("--archive-cache") << QString::number(c.cap);
            const sWatchedRun run = Watched(flags, work, P(folder), c.volume > 0 ? mounted : QString());
            std::printf("%s: %d runs of the tool, copies' peak %llu bytes, least free %lld bytes, other files %lld "
                        "bytes\n",
                        c.what, run.extractions, static_cast<unsigned long long>(run.peak),
                        static_cast<long long>(run.lowestFree),
                        static_cast<long long>(mounted.isEmpty() ? 0 : OtherFilesOnVolume()));
            EXPECT_EQ(run.groups, c.archives * c.members) << run.errors.toStdString();
            EXPECT_EQ(run.failed, QStringList());
            ExpectEachMemberOnce(run, c.archives, c.members);
            EXPECT_LE(run.extractions, c.runs);
            if (c.cap > 0) {
                EXPECT_LE(run.peak, std::uint64_t(c.cap));
            }
            if (c.volume > 0) {
                EXPECT_GE(run.lowestFree + OtherFilesOnVolume(), kMargin);
            }
            if (!mounted.isEmpty()) {
                ::umount2(mounted.toUtf8().constData(), MNT_DETACH);
                mounted.clear();
            }
            QDir(P(folder)).removeRecursively();
        }
    }

    QTemporaryDir root;
    testutil::TCountingArchiveTool counting;
    QString tool;
    QString mounted;
};

// Heavy: tens of thousands of members.
class FindArchivesLong : public FindArchivesTest
{
};

TEST_F(FindArchivesTest, CopiesInsideAndBetweenArchivesAndPlainFiles)
{
    const QByteArray copy = testutil::PseudoRandomBytes(9000, 1);
    QByteArray decoy = copy;
    decoy[8999] = char(decoy[8999] ^ 1);
    Write(QStringLiteral("src/a/docs/copy.bin"), copy);
    Write(QStringLiteral("src/a/docs/decoy.bin"), decoy);
    Write(QStringLiteral("src/a/solo.bin"), testutil::PseudoRandomBytes(5000, 2));
    Write(QStringLiteral("src/b/copy.bin"), copy);
    Write(QStringLiteral("src/b/other.bin"), testutil::PseudoRandomBytes(9000, 3));
    Write(QStringLiteral("src/n/nested.bin"), copy);
    MakeArchive(QStringLiteral("src/a/inner.zip"), QStringLiteral("src/n"), {QStringLiteral("nested.bin")});
    MakeArchive(QStringLiteral("t/a.zip"), QStringLiteral("src/a"),
                {QStringLiteral("docs"), QStringLiteral("solo.bin"), QStringLiteral("inner.zip")});
    MakeArchive(QStringLiteral("t/b.7z"), QStringLiteral("src/b"), {QStringLiteral("copy.bin"), QStringLiteral("other.bin")});
    Write(QStringLiteral("t/plain/copy.bin"), copy);
    // Members named to climb out of the cache are skipped.
    Write(QStringLiteral("t/evil.tar"), testutil::MakeTar({{"../x", copy}, {"/etc/quenlowe-x", copy}}));
    // Read-only kinds only with --archives-all.
    MakeArchive(QStringLiteral("src/g.tar"), QStringLiteral("src/n"), {QStringLiteral("nested.bin")});
    Write(QStringLiteral("t/g.tar.copy"), testutil::ReadBytes(P(QStringLiteral("src/g.tar")).toUtf8()));
    MakeArchive(QStringLiteral("t/g.tar.gz"), QStringLiteral("src"), {QStringLiteral("g.tar")});
    QFile::remove(P(QStringLiteral("src/a/inner.zip")));

    const QStringList members{QStringLiteral("t/a.zip/docs/copy.bin,t/b.7z/copy.bin,t/plain/copy.bin")};
    const QString work = P(QStringLiteral("work"));
    EXPECT_EQ(Run({QStringLiteral("--archives"), QStringLiteral("--work"), work, P(QStringLiteral("t"))}), members);
    const auto [lists, extractions] = Calls();
    EXPECT_EQ(lists, 3); // a.zip, b.7z, evil.tar; not inner.zip, not g.tar.gz
    // The copies and the decoys of their size, one run for each archive.
    EXPECT_EQ(extractions, 2);
    // The members' copies are in the working folder's cache, and nothing
    // came out elsewhere.
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/Cache/ZIP")));
    EXPECT_FALSE(QFileInfo::exists(P(QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/quenlowe-x")));
    for (const QString& file : testutil::FilesBelow(root.path()))
        EXPECT_TRUE(file.startsWith(QStringLiteral("t/")) || file.startsWith(QStringLiteral("src/"))
                    || file.startsWith(QStringLiteral("work/")) || file.startsWith(QStringLiteral("bin/")))
            << file.toStdString();
    EXPECT_TRUE(QDir(work + QStringLiteral("/Temp")).entryList(QDir::Files).isEmpty());

    // The same working folder: the cache knows every member read.
    EXPECT_EQ(Run({QStringLiteral("--archives"), QStringLiteral("--work"), work, P(QStringLiteral("t"))}), members);
    EXPECT_EQ(Calls(), std::pair(3, 0));

    // With the read-only kinds, g.tar.gz's one member is the copy of g.tar.
    QStringList all = members + QStringList{QStringLiteral("t/g.tar.copy,t/g.tar.gz/g.tar")};
    all.sort();
    EXPECT_EQ(Run({QStringLiteral("--archives-all"), P(QStringLiteral("t"))}), all);
    // Without archives, the plain files only.
    EXPECT_EQ(Run({P(QStringLiteral("t"))}), QStringList());
}

// The members a search reads come out of their archive in one run of the
// tool, whatever their number and the archive's kind, and group as the same
// files in a folder do.
TEST_F(FindArchivesTest, TheMembersReadComeOutInOneRunAnArchive)
{
    const struct
    {
        const char* kind;
        int pairs;
    } cases[] = {{"zip", 1}, {"zip", 150}, {"7z", 150}, {"tar", 150}};
    for (const auto& c : cases) {
        const QString kind = QString::fromLatin1(c.kind);
        SCOPED_TRACE(c.kind + std::string(" ") + std::to_string(c.pairs));
        QDir(P(QStringLiteral("src"))).removeRecursively();
        QDir(P(QStringLiteral("t"))).removeRecursively();
        // Each pair of its own size, one in each folder, beside a member of
        // no pair.
        QStringList expected;
        for (int i = 0; i < c.pairs; ++i) {
            const QByteArray bytes = testutil::PseudoRandomBytes(100 + 7 * i, std::uint64_t(i));
            for (const QString& folder : {QStringLiteral("d0"), QStringLiteral("d1")})
                Write(QStringLiteral("src/%1/m%2.bin").arg(folder).arg(i), bytes);
            expected.append(QStringLiteral("t/x.%1/d0/m%2.bin,t/x.%1/d1/m%2.bin").arg(kind).arg(i));
        }
        Write(QStringLiteral("src/d0/alone.bin"), testutil::PseudoRandomBytes(99, 1));
        MakeArchive(QStringLiteral("t/x.") + kind, QStringLiteral("src"), {QStringLiteral("d0"), QStringLiteral("d1")});
        expected.sort();
        Calls();
        EXPECT_EQ(Run({QStringLiteral("--archives"), P(QStringLiteral("t"))}), expected);
        EXPECT_EQ(Calls(), std::pair(1, 1));
    }
}

// Two members whose names the tool lists alike (a line break is printed as
// "_") are left out: asked for that name, the tool gives the one really so
// named for both, and they would pass for copies of each other.
TEST_F(FindArchivesTest, MembersListedUnderOneNameAreLeftOut)
{
    const QByteArray newline = testutil::PseudoRandomBytes(9000, 5);
    const QByteArray underscore = testutil::PseudoRandomBytes(9000, 6);
    Write(QStringLiteral("t/x.tar"), testutil::MakeTar({{"a\nb.bin", newline}, {"a_b.bin", underscore}}));
    Write(QStringLiteral("t/plain/u.bin"), underscore);
    Write(QStringLiteral("t/plain/n.bin"), newline);
    Write(QStringLiteral("t/plain/n2.bin"), newline);
    EXPECT_EQ(Run({QStringLiteral("--archives"), P(QStringLiteral("t"))}),
              QStringList{QStringLiteral("t/plain/n.bin,t/plain/n2.bin")});
}

// The driver killed while the tool extracts: the tool dies with it, and the
// next run with the same working folder removes what the extraction left.
TEST_F(FindArchivesTest, TheToolDiesWithTheDriverAndItsLeftoversGoAtTheNextRun)
{
    Write(QStringLiteral("src/a.bin"), testutil::PseudoRandomBytes(5000, 7));
    Write(QStringLiteral("src/b.bin"), testutil::PseudoRandomBytes(5000, 8));
    MakeArchive(QStringLiteral("t/x.zip"), QStringLiteral("src"), {QStringLiteral("a.bin"), QStringLiteral("b.bin")});
    const QByteArray wrapper = testutil::ReadBytes(P(QStringLiteral("bin/7zz")).toUtf8());
    // Each extraction (of one member or of several) begins to write, says
    // so, and hangs.
    ASSERT_TRUE(testutil::WriteBytes(P(QStringLiteral("bin/7zz")).toUtf8(),
                                     "#!/bin/sh\nif [ \"$1\" = e ] || [ \"$1\" = x ]; then\n  printf partial > part\n  echo $$ >> '"
                                         + P(QStringLiteral("pids")).toUtf8() + "'\n  exec sleep 300\nfi\nexec '"
                                         + tool.toUtf8() + "' \"$@\"\n",
                                     0755));
    const QString work = P(QStringLiteral("work"));
    QProcess driver;
    driver.setProcessEnvironment(Environment());
    driver.start(QStringLiteral(FIND_IDENTICAL_PATH), {QStringLiteral("--archives"), QStringLiteral("--work"), work,
                                                       P(QStringLiteral("t"))});
    ASSERT_TRUE(driver.waitForStarted());
    // The tool's own word that it runs.
    for (int i = 0; i < 3000 && !QFileInfo::exists(P(QStringLiteral("pids"))); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(P(QStringLiteral("pids"))));
    ::kill(pid_t(driver.processId()), SIGKILL);
    driver.waitForFinished();
    for (const QByteArray& pid : testutil::ReadBytes(P(QStringLiteral("pids")).toUtf8()).trimmed().split('\n'))
        EXPECT_TRUE(testutil::ProcessEnds(pid_t(pid.toInt()))) << pid.toStdString();
    const auto leftovers = [&] {
        QStringList found;
        for (const QString& file : testutil::FilesBelow(work + QStringLiteral("/Cache/ZIP")))
            if (file.startsWith(QStringLiteral(".zip-")))
                found.append(file);
        return found;
    };
    EXPECT_FALSE(leftovers().isEmpty());

    ASSERT_TRUE(testutil::WriteBytes(P(QStringLiteral("bin/7zz")).toUtf8(), wrapper, 0755));
    EXPECT_EQ(Run({QStringLiteral("--archives"), QStringLiteral("--work"), work, P(QStringLiteral("t"))}), QStringList());
    EXPECT_EQ(leftovers(), QStringList());
}

// Two copies of one archive: files alike and members alike; like folders,
// only their members.
TEST_F(FindArchivesTest, AnArchiveLikeAFolderIsNoFileOfTheSearch)
{
    Write(QStringLiteral("src/m.bin"), testutil::PseudoRandomBytes(7000, 4));
    MakeArchive(QStringLiteral("t/one.zip"), QStringLiteral("src"), {QStringLiteral("m.bin")});
    Write(QStringLiteral("t/two.zip"), testutil::ReadBytes(P(QStringLiteral("t/one.zip")).toUtf8()));
    const QString members = QStringLiteral("t/one.zip/m.bin,t/two.zip/m.bin");
    EXPECT_EQ(Run({QStringLiteral("--archives"), P(QStringLiteral("t"))}),
              (QStringList{QStringLiteral("t/one.zip,t/two.zip"), members}));
    EXPECT_EQ(Run({QStringLiteral("--archives"), QStringLiteral("--archives-like-folder"), P(QStringLiteral("t"))}),
              QStringList{members});
}

// Archives past a small cap, archive by archive and over batches of one
// archive, and past a small volume's room beyond its margin: every member is
// named to the tool once, about one run a batch, each groups with its copy
// outside, and the copies stay within the cap, the volume's free space
// above its margin. The rows in four tests, which run side by side.
TEST_F(FindArchivesTest, EveryMemberComesOutOnceWithinTheCapAndTheMargin)
{
    CheckRows({
        // 10 MiB through 2 MiB: one batch of 512 KiB an archive.
        {"archives past the cap", 20, 8, 64 << 10, 2 << 20, 0, 22},
        // Half the cap a batch: 16 members, 16, then 8.
        {"one archive past the cap", 1, 40, 64 << 10, 2 << 20, 0, 3},
    });
}

TEST_F(FindArchivesTest, EveryMemberComesOutOnceWithinTheCapAndTheMarginManyArchives)
{
    CheckRows({
        {"20 archives through 8 MiB", 20, 100, 8 << 10, 8 << 20, 0, 30},
    });
}

TEST_F(FindArchivesTest, EveryMemberComesOutOnceWithinTheCapAndTheMarginManySmall)
{
    CheckRows({
        // 1.2 MB of small members through 256 KiB: every worker reads its
        // own members of the one archive, the batches of 128 KiB follow
        // each other, each read before the next is made.
        {"many small members of one archive past the cap", 1, 1200, 1 << 10, 256 << 10, 0, 14},
        // The same members, read by workers held a while at random.
        {"members read in an order of chance", 1, 1200, 1 << 10, 256 << 10, 0, 14, "--threads 4 --hold-workers 7"},
        // 10 MB in batches of 2 MiB, lists of at most 4,096 names.
        {"10,000 small members of one archive through 4 MiB", 1, 10000, 1000, 4 << 20, 0, 8},
    });
}

TEST_F(FindArchivesTest, EveryMemberComesOutOnceWithinTheCapAndTheMarginOfAVolume)
{
    CheckRows({
        // 25 MB of copies where the volume leaves 17 MB beyond its margin.
        {"archives past the volume's room", 2, 48, 256 << 10, 0, 64, 8},
        // 128 KB of members whose copies take a block of 4 KiB each, 16 MB
        // where the volume leaves about 7 MB beyond its margin.
        {"4,000 tiny members on a small volume", 1, 4000, 32, 0, 56, 12},
    });
}

TEST_F(FindArchivesLong, EveryMemberComesOutOnceWithinTheCapAndTheMargin)
{
    CheckRows({
        {"10,000 tiny members on a small volume", 1, 10000, 32, 0, 64, 16},
        // 1.6 MB of members, 200 MB of blocks, on 110 MiB.
        {"50,000 tiny members on a small volume", 1, 50000, 32, 0, 110, 40},
    });
}

// Archives read in turn, as a search of two identical zips reads a member
// of each in turn, share one window of the copies' room in the order the
// search reads: one worker's reads never wait out a clock for a copy it
// will read later, every member comes out once, in runs that hold many
// members (two zips within about twice the runs of one zip beside a folder
// of the same files), and none is left out for room. Eight workers, each
// reading batches of its own far apart in that order, run the tool about
// as often as one (at most half again as often), none of them extracts a
// member alone, and the same groups come out.
TEST_F(FindArchivesTest, ArchivesReadInTurnShareOneWindow)
{
    constexpr int kMembers = 300;
    const struct
    {
        const char* what;
        int zips;    // identical zips; with one, its files beside it in a folder
        int runs;    // at most, at one worker
    } cases[] = {
        {"one zip beside a folder", 1, 30},
        {"two identical zips", 2, 60},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = QStringLiteral("turn%1").arg(index++);
        // Members of distinct sizes, 4,000 to 15,063 bytes.
        std::vector<testutil::TZipMember> entries;
        for (int m = 0; m < kMembers; ++m) {
            const QByteArray bytes = testutil::PseudoRandomBytes(4000 + 37 * m, std::uint64_t(m + 1));
            const QString name = QStringLiteral("m%1.bin").arg(m, 3, 10, QLatin1Char('0'));
            entries.emplace_back(name, bytes);
            if (c.zips == 1)
                Write(QStringLiteral("%1/plain/%2").arg(folder, name), bytes);
        }
        ASSERT_TRUE(QDir().mkpath(P(folder)));
        for (int a = 0; a < c.zips; ++a) {
            const QString error = testutil::MakeZip(P(QStringLiteral("%1/a%2.zip").arg(folder).arg(a)), entries);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        int oneWorker = 0;
        QStringList groups;
        for (const int workers : {1, 8}) {
            SCOPED_TRACE(workers);
            QElapsedTimer took;
            took.start();
            const sWatchedRun run =
                Watched({QStringLiteral("--threads"), QString::number(workers), QStringLiteral("--archive-cache"),
                         QString::number(256 << 10)},
                        P(folder + QStringLiteral("-work%1").arg(workers)), P(folder));
            std::printf("%s, %d worker(s): %d runs of the tool, %lld ms, copies' peak %llu bytes\n", c.what, workers,
                        run.extractions, static_cast<long long>(took.elapsed()),
                        static_cast<unsigned long long>(run.peak));
            // Two identical zips are a group of their own too.
            EXPECT_EQ(run.groups, kMembers + (c.zips == 2 ? 1 : 0)) << run.errors.toStdString();
            EXPECT_EQ(run.failed, QStringList());
            ExpectEachMemberOnce(run, c.zips, kMembers);
            EXPECT_LE(run.peak, std::uint64_t(256 << 10));
            EXPECT_EQ(run.alone, 0);
            if (workers == 1) {
                EXPECT_LE(run.extractions, c.runs);
                oneWorker = run.extractions;
                groups = run.printed;
            } else {
                EXPECT_LE(run.extractions, oneWorker + oneWorker / 2);
                EXPECT_EQ(run.printed, groups);
            }
        }
        QDir(P(folder)).removeRecursively();
    }
}

// Members in pairs of equal content, of one size, in one zip, through a cap
// that holds 32 of them: the one run of equal size is read by a worker and
// its helpers, each its own stretch of the members; at one and at eight
// workers every member comes out in a list's run, the runs at eight at most
// half again those at one, the same groups. And members below a folder of
// the archive named like a run's work folder (".zip-" and six characters)
// are copies like any other: the copies' folder stays within the cap.
TEST_F(FindArchivesTest, MembersInPairsAndUnderAWorkFoldersNameKeepTheirBatchesAndTheCap)
{
    constexpr int kPairs = 500;
    std::vector<testutil::TZipMember> pairs;
    for (int m = 0; m < 2 * kPairs; ++m)
        pairs.emplace_back(QStringLiteral("p%1.bin").arg(m, 4, 10, QLatin1Char('0')),
                           testutil::PseudoRandomBytes(32 << 10, std::uint64_t(m / 2 + 1)));
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("pairs"))));
    QString error = testutil::MakeZip(P(QStringLiteral("pairs/p.zip")), pairs);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    int oneWorker = 0;
    QStringList groups;
    for (const int workers : {1, 8}) {
        SCOPED_TRACE(workers);
        const sWatchedRun run = Watched({QStringLiteral("--threads"), QString::number(workers),
                                         QStringLiteral("--archive-cache"), QString::number(1 << 20)},
                                        P(QStringLiteral("pairs-work%1").arg(workers)), P(QStringLiteral("pairs")));
        std::printf("%d members in pairs, %d worker(s): %d runs of the tool, copies' peak %llu bytes\n", 2 * kPairs,
                    workers, run.extractions, static_cast<unsigned long long>(run.peak));
        EXPECT_EQ(run.groups, kPairs) << run.errors.toStdString();
        EXPECT_EQ(run.failed, QStringList());
        EXPECT_LE(run.peak, std::uint64_t(1 << 20));
        EXPECT_EQ(run.alone, 0);
        if (workers == 1) {
            oneWorker = run.extractions;
            groups = run.printed;
        } else {
            EXPECT_LE(run.extractions, oneWorker + oneWorker / 2);
            EXPECT_EQ(run.printed, groups);
        }
    }

    // 400 members of 32 KiB below ".zip-aaaaaa/", each with its copy
    // outside, through 1 MiB.
    std::vector<testutil::TZipMember> named;
    for (int m = 0; m < 400; ++m) {
        const QByteArray bytes = testutil::PseudoRandomBytes(32 << 10, std::uint64_t(10000 + m));
        named.emplace_back(QStringLiteral(".zip-aaaaaa/n%1.bin").arg(m, 3, 10, QLatin1Char('0')), bytes);
        Write(QStringLiteral("named/plain/n%1.bin").arg(m), bytes);
    }
    error = testutil::MakeZip(P(QStringLiteral("named/n.zip")), named);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const sWatchedRun run = Watched({QStringLiteral("--archive-cache"), QString::number(1 << 20)},
                                    P(QStringLiteral("named-work")), P(QStringLiteral("named")));
    std::printf("400 members below .zip-aaaaaa/: %d runs of the tool, copies' peak %llu bytes\n", run.extractions,
                static_cast<unsigned long long>(run.peak));
    EXPECT_EQ(run.groups, 400) << run.errors.toStdString();
    EXPECT_EQ(run.failed, QStringList());
    EXPECT_LE(run.peak, std::uint64_t(1 << 20));
}

// A zip whose listing lies about its members' sizes (each writes 64 KiB
// where the listing says 100 bytes; the tool stops each at its listed size
// and says it is damaged), beside honest members with copies in a folder:
// the lying members fail with the tool's word on them, in a few runs that
// hold them all rather than a run each, and the honest members of the same
// runs come out and group.
TEST_F(FindArchivesTest, MembersWhoseSizesLieFailInTheirBatches)
{
    constexpr int kLying = 2000;
    constexpr int kHonest = 20;
    std::vector<testutil::TZipMember> entries;
    for (int m = 0; m < kLying + kHonest; ++m) {
        const QString name = QStringLiteral("m%1.bin").arg(m, 4, 10, QLatin1Char('0'));
        if (m % (kLying / kHonest + 1) == 0 && m / (kLying / kHonest + 1) < kHonest) {
            const QByteArray bytes = testutil::PseudoRandomBytes(100, std::uint64_t(m + 1));
            entries.emplace_back(name, bytes);
            Write(QStringLiteral("lies/plain/") + name, bytes);
        } else {
            // Compressible: the zip stays small.
            entries.emplace_back(name, QByteArray(64 << 10, char('a' + m % 26)));
        }
    }
    const QString archive = P(QStringLiteral("lies/x.zip"));
    const QString error = testutil::MakeZip(archive, entries);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The listed sizes of the large members, in their local and central
    // headers, say 100 bytes.
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    int patched = 0;
    for (const auto& [signature, at] : {std::pair{QByteArray("PK\x03\x04", 4), 22}, std::pair{QByteArray("PK\x01\x02", 4), 24}})
        for (qsizetype p = bytes.indexOf(signature); p >= 0; p = bytes.indexOf(signature, p + 4))
            if (qFromLittleEndian<quint32>(bytes.constData() + p + at) == quint32(64 << 10)) {
                qToLittleEndian<quint32>(100, bytes.data() + p + at);
                ++patched;
            }
    ASSERT_EQ(patched, 2 * kLying);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    QElapsedTimer took;
    took.start();
    const sWatchedRun run = Watched({}, P(QStringLiteral("lies-work")), P(QStringLiteral("lies")));
    std::printf("members whose sizes lie: %d runs of the tool, %lld ms, %lld failed\n", run.extractions,
                static_cast<long long>(took.elapsed()), static_cast<long long>(run.failed.size()));
    EXPECT_EQ(run.groups, kHonest) << run.errors.toStdString();
    EXPECT_EQ(run.failed.size(), kLying);
    EXPECT_LE(run.extractions, 6);
}

// Three drivers, each with its own working folder on one small volume, at
// once: the rooms each takes are counted by all of them, so the volume
// keeps its margin free beyond them all, and each finds every group.
TEST_F(FindArchivesTest, DriversSharingAVolumeKeepItsMarginTogether)
{
    constexpr int kDrivers = 3;
    if (!MountVolume(QStringLiteral("volume"), 130)) {
        std::printf("no volume of its own here: left out\n");
        return;
    }
    // 32 MB of copies each, 96 MB together, where the volume leaves about
    // 86 MB beyond its margin: a driver that counted only its own rooms
    // would take them all at once. A driver's copies stay in its cache when
    // its search ends, and only it deletes them: the 66 MB two drivers that
    // ended first may leave there leave the third room enough for its own.
    const int members = 4000;
    for (int d = 0; d < kDrivers; ++d)
        MakeArchives(QStringLiteral("t%1").arg(d), 1, members, 8 << 10);
    counting.Calls();
    // The drivers share their claims in the runtime folder of the test's own.
    const QString runtime = P(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    testutil::TCopiesWatch watch(mounted + QStringLiteral("/none"), mounted);
    std::vector<std::unique_ptr<QProcess>> drivers;
    for (int d = 0; d < kDrivers; ++d) {
        drivers.push_back(std::make_unique<QProcess>());
        drivers.back()->setProcessEnvironment(environment);
        drivers.back()->start(QStringLiteral(FIND_IDENTICAL_PATH),
                              {QStringLiteral("--archives"), QStringLiteral("--work"),
                               mounted + QStringLiteral("/work%1").arg(d), P(QStringLiteral("t%1").arg(d))});
    }
    for (int d = 0; d < kDrivers; ++d) {
        SCOPED_TRACE(d);
        QProcess& driver = *drivers[std::size_t(d)];
        ASSERT_TRUE(driver.waitForFinished(300000));
        EXPECT_EQ(driver.exitCode(), 0);
        const QString out = QString::fromUtf8(driver.readAllStandardOutput());
        const QString errors = QString::fromUtf8(driver.readAllStandardError());
        EXPECT_EQ(out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts).size(), members) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("failed: "))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("claims not shared"))) << errors.toStdString();
    }
    watch.Stop();
    EXPECT_EQ(QDir(runtime + QStringLiteral("/quenlowe-claims")).entryList({QStringLiteral("copies-volume-*")}, QDir::Files).size(), 1);
    const std::int64_t others = OtherFilesOnVolume();
    std::printf("%d drivers on one volume: least free %lld bytes, their other files %lld bytes\n", kDrivers,
                static_cast<long long>(watch.LowestFree()), static_cast<long long>(others));
    EXPECT_GE(watch.LowestFree() + others, kMargin);
}

// Small members all read beside one large member of zeros that nobody reads
// (it is past the member size limit) and that no file matches, in the
// default cache: the members come out, the whole archive's run told not to
// write the large one, each member once; the copies hold about their bytes,
// and the large member is said to be left out.
class FindArchivesLarge : public FindArchivesTest
{
public:
    void Check(int members, int largeMiB, std::uint64_t most)
    {
        QDir().mkpath(P(QStringLiteral("src/s")));
        // All of one size, so that all are read; ten pairs alike.
        for (int i = 0; i < members; ++i)
            ASSERT_TRUE(testutil::WriteBytes(P(QStringLiteral("src/s/%1.txt").arg(i)).toUtf8(),
                                             testutil::PseudoRandomBytes(100, std::uint64_t(i < 20 ? i / 2 + 1 : i + 100))));
        QFile large(P(QStringLiteral("src/large.bin")));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(qint64(largeMiB) << 20));
        large.close();
        QDir().mkpath(P(QStringLiteral("t")));
        const QString error = counting.Add(P(QStringLiteral("t/x.zip")), P(QStringLiteral("src")),
                                           {QStringLiteral("s"), QStringLiteral("large.bin")});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QDir(P(QStringLiteral("src"))).removeRecursively();

        const sWatchedRun run = Watched({}, P(QStringLiteral("work")), P(QStringLiteral("t")));
        std::printf("%d members beside %d MiB nobody reads: %d runs of the tool, copies' peak %llu bytes\n", members,
                    largeMiB, run.extractions, static_cast<unsigned long long>(run.peak));
        EXPECT_EQ(run.groups, 10);
        EXPECT_EQ(run.failed, QStringList());
        // What each member was named, a whole run's "*" counting for each
        // member it was not told to leave.
        QMap<QString, int> named;
        int whole = 0;
        for (auto it = run.named.begin(); it != run.named.end(); ++it) {
            const QString member = it.key().section(u'|', 1);
            if (member == u"*")
                whole += it.value();
            else if (member.startsWith(u'!'))
                named[member.mid(1)] -= it.value();
            else
                named[member] += it.value();
        }
        EXPECT_EQ(named.value(QStringLiteral("large.bin")) + whole, 0);
        for (int i = 0; i < members; ++i)
            EXPECT_EQ(named.value(QStringLiteral("s/%1.txt").arg(i)) + whole, 1) << i;
        for (auto it = named.begin(); it != named.end(); ++it)
            EXPECT_TRUE(it.key() == u"large.bin" || it.key().startsWith(QStringLiteral("s/"))) << it.key().toStdString();
        EXPECT_LE(run.extractions, 3);
        EXPECT_LT(run.peak, most);
        EXPECT_TRUE(run.errors.contains(
            QStringLiteral("left out, archive members at or above the archive member size limit: 1\n")))
            << run.errors.toStdString();
    }
};

// Heavy: many members read beside a large one nobody reads.
class FindArchivesLargeLong : public FindArchivesLarge
{
};

TEST_F(FindArchivesLarge, ALargeMemberNobodyReadsIsNeverWritten)
{
    Check(3000, 64, std::uint64_t(8) << 20);
}

// 44,000 members beside 1 GiB: the work folder stays under 64 MiB.
TEST_F(FindArchivesLargeLong, ALargeMemberNobodyReadsIsNeverWritten)
{
    Check(44000, 1024, std::uint64_t(64) << 20);
}

} // namespace
