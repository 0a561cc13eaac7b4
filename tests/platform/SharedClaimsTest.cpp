// Figures claimed together by the processes of a user: each sees the sum of
// the others' own, its other keys' among them, and the figures of a process
// killed count no more, whatever its id says; what is not a regular file of
// the user in the file's place, or a file whose lock is held for good, is set
// aside and logged, and a folder that cannot be trusted is said and not used.

#include "platform/SharedClaims.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/ForkedChild.h"
#include "common/RecordingLogSink.h"
#include "common/TestUtil.h"

namespace {

TEST(SharedClaimsTest, EachSeesTheOthersUntilTheyAreGone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("claims"));
    EXPECT_EQ(ClaimShared(path, QStringLiteral("a"), 100), 0u);
    EXPECT_EQ(ClaimShared(path, QStringLiteral("b"), 50), 100u);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("a")), 50u);
    EXPECT_EQ(ClaimShared(path, QStringLiteral("a"), 30), 50u); // replaced, not added
    EXPECT_EQ(OthersClaims(path, QStringLiteral("b")), 30u);

    // Another process claims 700, says so through a pipe and waits.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ClaimShared(path, QStringLiteral("a"), 700);
        const char done = 1;
        (void)!::write(ready[1], &done, 1);
        for (;;)
            ::pause();
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("a")), 750u);
    // Killed, it gives nothing back itself: its figure is left out.
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("a")), 50u);
    // Taken back to 0, a key leaves the file.
    ClaimShared(path, QStringLiteral("a"), 0);
    ClaimShared(path, QStringLiteral("b"), 0);
    EXPECT_TRUE(testutil::ReadBytes(path.toUtf8()).isEmpty());

    // Nothing to share without a file that can be made.
    EXPECT_EQ(ClaimShared(root.filePath(QStringLiteral("none/claims")), QStringLiteral("a"), 5), 0u);
    EXPECT_EQ(ClaimShared(QString(), QStringLiteral("a"), 5), 0u);
    EXPECT_FALSE(SharedClaimsFolder().isEmpty());
}

// The lines the file holds, sorted.
QStringList Lines(const QString& path)
{
    QStringList lines = QString::fromUtf8(testutil::ReadBytes(path.toUtf8())).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

// Claims whose process is not known to live: a process id alone (as a
// process killed inside a PID namespace leaves, pid 1 of its own), a name
// whose lock of life is gone or free, a child killed after its claim: none
// counts, and the file keeps only the claims of the living.
TEST(SharedClaimsTest, AClaimNoLivingProcessHoldsCountsNoMore)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("claims"));
    ASSERT_TRUE(testutil::WriteBytes(path.toUtf8(), "1 900000000000000000 /cache/ZIP\n"
                                                    "1-1f2e3d 800000000000000 /cache/ZIP\n"
                                                    "77-abc 7000 /cache/ZIP\n"
                                                    "garbled line\n",
                                     0600));
    // 77-abc's process ended: its life file is there, nobody holds it.
    ASSERT_TRUE(testutil::WriteBytes(root.filePath(QStringLiteral("life-77-abc")).toUtf8(), "", 0600));
    EXPECT_EQ(OthersClaims(path, QStringLiteral("/own")), 0u);
    EXPECT_EQ(ClaimShared(path, QStringLiteral("/own"), 10), 0u);
    EXPECT_EQ(Lines(path).size(), 1);
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("life-77-abc"))));

    // A child claims and lives: counted; killed, however it dies: not.
    testutil::TForkedChild child([&](int ready) {
        ClaimShared(path, QStringLiteral("/cache/ZIP"), 4000);
        testutil::TForkedChild::Ready(ready);
    });
    ASSERT_GT(child.Pid(), 0);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("/own")), 4000u);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("/another")), 4010u);
    child.Kill();
    EXPECT_EQ(OthersClaims(path, QStringLiteral("/another")), 10u);
    ClaimShared(path, QStringLiteral("/own"), 0);
    EXPECT_EQ(Lines(path), QStringList());
}

// In the file's place: a pipe (which a reader would wait on for ever), a
// folder, a link to another file of the user, a second name of such a file,
// a file of another user (where the test may give one away). Each is set
// aside, said in the log, left as it was, and a regular file of the user's
// takes its place; the claims go on.
TEST(SharedClaimsTest, WhatIsNotARegularFileOfTheUserIsSetAside)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString outside = root.filePath(QStringLiteral("outside"));
    const struct
    {
        const char* what;
        std::function<bool(const QByteArray&)> make;
    } cases[] = {
        {"a pipe", [](const QByteArray& at) { return ::mkfifo(at.constData(), 0600) == 0; }},
        {"a folder", [](const QByteArray& at) { return ::mkdir(at.constData(), 0700) == 0; }},
        {"a link", [&](const QByteArray& at) { return ::symlink(outside.toUtf8().constData(), at.constData()) == 0; }},
        {"a second name", [&](const QByteArray& at) { return ::link(outside.toUtf8().constData(), at.constData()) == 0; }},
        {"another user's file", [](const QByteArray& at) {
             return testutil::WriteBytes(at, "", 0600) && ::chown(at.constData(), 4242, 4242) == 0;
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testutil::WriteBytes(outside.toUtf8(), "left alone\n", 0600));
        const QString folder = root.filePath(QString::number(index++));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/claims");
        if (!c.make(path.toUtf8())) {
            std::printf("%s cannot be made here: left out\n", c.what);
            continue;
        }
        testutil::TRecordingLogSink sink;
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(ClaimShared(path, QStringLiteral("a"), 100), 0u);
        EXPECT_EQ(OthersClaims(path, QStringLiteral("b")), 100u);
        std::printf("%s: claimed in %lld ms\n", c.what,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - began)
                                               .count()));
        struct stat info;
        ASSERT_EQ(::lstat(path.toUtf8().constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("claims.aside-*")}, QDir::AllEntries | QDir::System).size(),
                  1);
        EXPECT_EQ(testutil::ReadBytes(outside.toUtf8()), QByteArray("left alone\n"));
        int said = 0;
        for (const testutil::sLogged& entry : sink.Entries())
            said += entry.description.startsWith(QStringLiteral("Shared claims file set aside")) ? 1 : 0;
        EXPECT_EQ(said, 1);
        ClaimShared(path, QStringLiteral("a"), 0);
    }
}

// Another process holds the file's lock and never lets it go: the claims
// wait a few seconds at most, set the file aside and carry the living
// claims it held into the new one.
TEST(SharedClaimsTest, ALockHeldForGoodIsWaitedForWithinABound)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("claims"));
    testutil::TForkedChild holder([&](int ready) {
        ClaimShared(path, QStringLiteral("x"), 700);
        const int fd = ::open(path.toUtf8().constData(), O_RDWR);
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
            testutil::TForkedChild::Ready(ready);
    });
    ASSERT_GT(holder.Pid(), 0);
    testutil::TRecordingLogSink sink;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(ClaimShared(path, QStringLiteral("a"), 5), 700u);
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    std::printf("a lock held for good: claimed in %lld ms\n", static_cast<long long>(waited));
    ASSERT_EQ(sink.Entries().size(), 1u);
    EXPECT_EQ(sink.Entries()[0].description, QStringLiteral("Shared claims file set aside: its lock was held too long"));
    // The new file is not held: no wait again.
    EXPECT_EQ(OthersClaims(path, QStringLiteral("b")), 705u);
    EXPECT_EQ(sink.Entries().size(), 1u);
    holder.Kill();
    EXPECT_EQ(OthersClaims(path, QStringLiteral("b")), 5u);
}

// A folder of the claims that cannot be trusted is not used, said once a
// look: another user's (where the test may give one away), one others may
// write in, a link, a file. The user's own private folder is used unsaid.
TEST(SharedClaimsTest, AFolderThatCannotBeTrustedIsSaidAndNotUsed)
{
    const QString name = QStringLiteral("quenlowe-claims-") + QString::number(::getuid());
    const struct
    {
        const char* what;
        std::function<bool(const QByteArray&)> make;
        bool used;
    } cases[] = {
        {"made here", [](const QByteArray&) { return true; }, true},
        {"the user's own", [](const QByteArray& at) { return ::mkdir(at.constData(), 0700) == 0; }, true},
        {"another user's",
         [](const QByteArray& at) { return ::mkdir(at.constData(), 0700) == 0 && ::chown(at.constData(), 4242, 4242) == 0; },
         false},
        {"open to others' writing",
         [](const QByteArray& at) { return ::mkdir(at.constData(), 0700) == 0 && ::chmod(at.constData(), 0777) == 0; },
         false},
        {"a link", [](const QByteArray& at) { return ::symlink("/tmp", at.constData()) == 0; }, false},
        {"a file", [](const QByteArray& at) { return testutil::WriteBytes(at, "", 0600); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir parent;
        ASSERT_TRUE(parent.isValid());
        if (!c.make(parent.filePath(name).toUtf8())) {
            std::printf("%s cannot be made here: left out\n", c.what);
            continue;
        }
        testutil::TRecordingLogSink sink;
        const QString folder = SharedClaimsFolderIn(parent.path());
        EXPECT_EQ(folder.isEmpty(), !c.used);
        EXPECT_EQ(sink.Entries().size(), c.used ? 0u : 1u);
        if (!c.used) {
            EXPECT_TRUE(sink.Entries()[0].description.startsWith(QStringLiteral("Shared claims folder not used")));
        }
    }
}

} // namespace
