// The identical-files search over archives beside the other processes'
// claims on the cache's volume, through the driver: a claim nobody living
// holds (a process id alone, as a driver killed inside a PID namespace
// leaves, with a count past any volume), a pipe in the claims file's place,
// a lock of it held for good, a claims folder of the old name or a folder
// named that another user made. Each search reads every member and finds
// every group, none failed for room, on a small volume of its own where the
// test may mount one; the file in the way is set aside, the claims shared in
// a folder of the user's alone. Where no such folder can be made, the
// search says once that it shares nothing.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/CountingArchiveTool.h"
#include "common/ForkedChild.h"
#include "common/HostileArchives.h"
#include "common/TestUtil.h"

namespace {

class FindArchivesClaimsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        if (!counting.Install(root.path()))
            GTEST_SKIP() << "the archive tool is not installed";
    }
    void TearDown() override
    {
        holder.reset();
        if (mounted)
            ::umount2(P(QStringLiteral("volume")).toUtf8().constData(), MNT_DETACH);
    }
    QString P(const QString& relative) const { return root.path() + u'/' + relative; }

    QTemporaryDir root;
    testutil::TCountingArchiveTool counting;
    std::unique_ptr<testutil::TForkedChild> holder; // holds the claims file's lock
    bool mounted = false;
};

TEST_F(FindArchivesClaimsTest, NoClaimInTheWayHoldsTheSearch)
{
    constexpr int kArchives = 4;
    constexpr int kMembers = 20;
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("t/plain"))));
    for (int a = 0; a < kArchives; ++a) {
        std::vector<testutil::TZipMember> members;
        for (int m = 0; m < kMembers; ++m) {
            const QByteArray bytes = testutil::PseudoRandomBytes(4096, std::uint64_t(a * 100 + m + 1));
            members.emplace_back(QStringLiteral("m%1.bin").arg(m), bytes);
            ASSERT_TRUE(testutil::WriteBytes(P(QStringLiteral("t/plain/a%1-m%2.bin").arg(a).arg(m)).toUtf8(), bytes));
        }
        const QString error = testutil::MakeZip(P(QStringLiteral("t/a%1.zip").arg(a)), members);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // The work folders on a small volume of their own where the test may
    // mount one (the claims count most there), else beside the archives.
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("volume"))));
    mounted = ::mount("tmpfs", P(QStringLiteral("volume")).toUtf8().constData(), "tmpfs", 0, "size=80m") == 0;
    if (!mounted)
        std::printf("no volume of its own here: the work folders beside the archives\n");
    // The claims of the volume of the work folders, in the folder the
    // drivers make in their own temporary folder and name in their own
    // cache folder (no runtime folder, as where no session runs).
    struct stat volume;
    ASSERT_EQ(::stat(P(QStringLiteral("volume")).toUtf8().constData(), &volume), 0);
    const QString fileName = QStringLiteral("/copies-volume-") + QString::number(volume.st_dev, 16);
    const QString keep = P(QStringLiteral("cache/quenlowe-claims"));
    const QString named = keep + QStringLiteral("/folder");
    // The folder the drivers find named; empty when none is.
    const auto namedFolder = [&] {
        QByteArray line = testutil::ReadBytes(named.toUtf8());
        return line.endsWith('\n') ? QString::fromUtf8(line.chopped(1)) : QString();
    };
    // A folder made and named as a driver makes and names it.
    QString before;
    const auto makeNamed = [&] {
        QByteArray pattern = P(QStringLiteral("tmp/quenlowe-claims-XXXXXX")).toUtf8();
        if (::mkdtemp(pattern.data()) == nullptr || !QDir().mkpath(keep) || ::chmod(keep.toUtf8().constData(), 0700) != 0)
            return false;
        before = QString::fromUtf8(pattern);
        return testutil::WriteBytes(named.toUtf8(), pattern + '\n', 0600);
    };
    const auto giveAway = [](const QString& path) { return ::chown(path.toUtf8().constData(), 4242, 4242) == 0; };
    const struct
    {
        const char* what;
        std::function<bool()> make;
        bool setAside; // the thing in the claims file's place
        bool shared = true; // the claims file is used
    } rows[] = {
        {"no claim, no folder made before", [&] { return true; }, false},
        {"a dead claim of pid 1 past any volume",
         [&] {
             return makeNamed()
                    && testutil::WriteBytes((before + fileName).toUtf8(),
                                            "1 900000000000000000 " + P(QStringLiteral("other/Cache/ZIP")).toUtf8() + '\n', 0600);
         },
         false},
        {"a pipe in the claims file's place",
         [&] { return makeNamed() && ::mkfifo((before + fileName).toUtf8().constData(), 0600) == 0; }, true},
        {"the claims file's lock held for good",
         [&] {
             if (!makeNamed() || !testutil::WriteBytes((before + fileName).toUtf8(), "", 0600))
                 return false;
             holder = std::make_unique<testutil::TForkedChild>([&](int ready) {
                 const int fd = ::open((before + fileName).toUtf8().constData(), O_RDWR);
                 if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
                     testutil::TForkedChild::Ready(ready);
             });
             return holder->Pid() > 0;
         },
         true},
        {"a claims folder of the old name that another user made first",
         [&] {
             const QString old = P(QStringLiteral("tmp/quenlowe-claims-%1").arg(::getuid()));
             return QDir().mkpath(old) && ::chmod(old.toUtf8().constData(), 0700) == 0 && giveAway(old);
         },
         false},
        {"a claims folder named that another user's is now", [&] { return makeNamed() && giveAway(before); }, false},
        {"a cache folder of the claims of another user",
         [&] { return QDir().mkpath(keep) && ::chmod(keep.toUtf8().constData(), 0700) == 0 && giveAway(keep); },
         false, false},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* folder : {"tmp", "cache"}) {
            QDir(P(QLatin1String(folder))).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(P(QLatin1String(folder))));
        }
        before.clear();
        if (!row.make()) {
            std::printf("%s cannot be made here: left out\n", row.what);
            continue;
        }
        QProcessEnvironment environment = counting.Environment();
        environment.insert(QStringLiteral("TMPDIR"), P(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), P(QStringLiteral("cache")));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess driver;
        driver.setProcessEnvironment(environment);
        const auto began = std::chrono::steady_clock::now();
        driver.start(QStringLiteral(FIND_IDENTICAL_PATH),
                     {QStringLiteral("--archives"), QStringLiteral("--work"), P(QStringLiteral("volume/work%1").arg(index++)),
                      P(QStringLiteral("t"))});
        ASSERT_TRUE(driver.waitForFinished(240000));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        std::printf("%s: searched in %lld ms\n", row.what, static_cast<long long>(took));
        EXPECT_EQ(driver.exitCode(), 0);
        const QString out = QString::fromUtf8(driver.readAllStandardOutput());
        const QString errors = QString::fromUtf8(driver.readAllStandardError());
        EXPECT_EQ(out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts).size(), kArchives * kMembers)
            << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("failed: "))) << errors.toStdString();
        // Not shared, said once; shared, not said.
        EXPECT_EQ(errors.count(QStringLiteral("claims not shared with other searches: ")), row.shared ? 0 : 1)
            << errors.toStdString();
        const QString folder = namedFolder();
        EXPECT_EQ(folder.isEmpty(), !row.shared);
        if (!before.isEmpty() && folder != before) {
            // A folder named that the drivers could not trust: left as it was.
            EXPECT_EQ(QDir(before).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList());
        }
        if (folder.isEmpty())
            continue;
        const struct stat made = testutil::LstatOf(folder.toUtf8());
        EXPECT_TRUE(S_ISDIR(made.st_mode));
        EXPECT_EQ(made.st_uid, ::geteuid());
        EXPECT_EQ(made.st_mode & 0077, 0u);
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("copies-volume-*.aside-*")}, QDir::AllEntries | QDir::System).size(),
                  row.setAside ? 1 : 0);
        // Every room given back and no claim of the dead kept: a regular
        // file with no line.
        const QString claims = folder + fileName;
        struct stat file;
        ASSERT_EQ(::lstat(claims.toUtf8().constData(), &file), 0);
        EXPECT_TRUE(S_ISREG(file.st_mode));
        EXPECT_EQ(testutil::ReadBytes(claims.toUtf8()), QByteArray());
        holder.reset();
    }
}

} // namespace
