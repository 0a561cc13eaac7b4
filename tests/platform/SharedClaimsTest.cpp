// Figures claimed together by the processes of a user: each sees the sum of
// the others' own, its other keys' among them, and the figures of a process
// killed count no more, whatever its id says; what is not a regular file of
// the user in the file's place, or a file whose lock is held for good, is set
// aside and logged, and removed an hour later. The threads of one process
// take their turns at the file, and one that waits holds no other. The
// claims live in a folder only the user can have made, found again by every
// process of the user, opened once and reached through its descriptor; a
// folder that cannot be trusted, or that locks no file, shares nothing and
// is said once.

#include "platform/SharedClaims.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/ForkedChild.h"
#include "common/RecordingLogSink.h"
#include "common/TestUtil.h"

namespace {

// A user other than the one running the tests, to whom the tests give
// folders and files where they may.
constexpr uid_t kOtherUser = 4242;

bool GiveAway(const QByteArray& path)
{
    return ::lchown(path.constData(), kOtherUser, kOtherUser) == 0;
}

bool MakeFolder(const QString& path, mode_t mode = 0700)
{
    return QDir().mkpath(path) && ::chmod(path.toUtf8().constData(), mode) == 0;
}

// The lines the file holds, sorted.
QStringList Lines(const QString& path)
{
    QStringList lines = QString::fromUtf8(testutil::ReadBytes(path.toUtf8())).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

int Said(const testutil::TRecordingLogSink& sink, const QString& start)
{
    int said = 0;
    for (const testutil::sLogged& entry : sink.Entries())
        said += entry.description.startsWith(start) ? 1 : 0;
    return said;
}

const QString kNotUsed = QStringLiteral("Shared claims folder not used");

QStringList AsideIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.aside-*")}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

// The notice, counted, for the life of the object.
struct sToldNotice
{
    sToldNotice()
    {
        SetSharedClaimsNotice([this](const QString& folder, const QString& why) {
            const std::lock_guard<std::mutex> guard(lock);
            told.append(folder + QStringLiteral(" (") + why + u')');
        });
    }
    ~sToldNotice() { SetSharedClaimsNotice(nullptr); }
    QStringList Told()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return told;
    }
    std::mutex lock;
    QStringList told;
};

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
// a socket, a file of another user (where the test may give one away). Each
// is set aside, said in the log, left as it was, and a regular file of the
// user's takes its place; the claims go on.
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
        {"a socket", [](const QByteArray& at) { return ::mknod(at.constData(), S_IFSOCK | 0600, 0) == 0; }},
        {"another user's file", [](const QByteArray& at) {
             return testutil::WriteBytes(at, "", 0600) && GiveAway(at);
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testutil::WriteBytes(outside.toUtf8(), "left alone\n", 0600));
        const QString folder = root.filePath(QString::number(index++));
        ASSERT_TRUE(MakeFolder(folder));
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
        EXPECT_EQ(AsideIn(folder).size(), 1);
        EXPECT_EQ(testutil::ReadBytes(outside.toUtf8()), QByteArray("left alone\n"));
        EXPECT_EQ(Said(sink, QStringLiteral("Shared claims file set aside")), 1);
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

// Threads of one process claiming in one file at once, each its own key
// again and again: each reads and writes the file in its turn, so no
// thread's figure is lost to another's writing, and none waits so long that
// the file is set aside.
TEST(SharedClaimsTest, ThreadsOfOneProcessTakeTurnsAtTheFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("claims"));
    constexpr int kThreads = 8;
    constexpr int kRounds = 150;
    testutil::TRecordingLogSink sink;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 1; round <= kRounds; ++round)
                ClaimShared(path, QStringLiteral("t%1").arg(t), std::uint64_t(t * 1000 + round));
        });
    for (std::thread& thread : threads)
        thread.join();
    std::uint64_t sum = 0;
    for (int t = 0; t < kThreads; ++t)
        sum += std::uint64_t(t * 1000 + kRounds);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("none")), sum);
    EXPECT_EQ(Lines(path).size(), kThreads);
    EXPECT_EQ(AsideIn(root.path()), QStringList());
    EXPECT_EQ(sink.Entries().size(), 0u);
}

// The lock call of the next test: flock, which says once that it found a
// file held (the first thread then waits for it).
std::mutex gHeldLock;
std::condition_variable gHeldSeen;
bool gHeld = false;

int FlockTellingHeld(int fd, int operation)
{
    const int locked = ::flock(fd, operation);
    if (locked != 0 && errno == EWOULDBLOCK) {
        const int error = errno;
        {
            const std::lock_guard<std::mutex> guard(gHeldLock);
            gHeld = true;
        }
        gHeldSeen.notify_all();
        errno = error;
    }
    return locked;
}

// A thread that waits for a file another process holds keeps no other
// thread of its process from claiming in another file meanwhile.
TEST(SharedClaimsTest, AThreadWaitingForAFileHoldsNoOther)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(MakeFolder(root.filePath(QStringLiteral("held"))) && MakeFolder(root.filePath(QStringLiteral("free"))));
    const QString held = root.filePath(QStringLiteral("held/claims"));
    const QString free = root.filePath(QStringLiteral("free/claims"));
    ASSERT_TRUE(testutil::WriteBytes(held.toUtf8(), "", 0600));
    testutil::TForkedChild holder([&](int ready) {
        const int fd = ::open(held.toUtf8().constData(), O_RDWR);
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
            testutil::TForkedChild::Ready(ready);
    });
    ASSERT_GT(holder.Pid(), 0);
    gHeld = false;
    SetSharedClaimsLockCall(FlockTellingHeld);
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        ClaimShared(held, QStringLiteral("a"), 5);
        waited = true;
    });
    bool seen = false;
    {
        std::unique_lock<std::mutex> guard(gHeldLock);
        seen = gHeldSeen.wait_for(guard, std::chrono::seconds(60), [] { return gHeld; });
    }
    if (!seen) {
        waiter.join();
        SetSharedClaimsLockCall(nullptr);
        FAIL() << "the waiting thread never found the file held";
    }
    EXPECT_EQ(ClaimShared(free, QStringLiteral("b"), 7), 0u);
    EXPECT_EQ(OthersClaims(free, QStringLiteral("c")), 7u);
    EXPECT_FALSE(waited.load());
    waiter.join();
    SetSharedClaimsLockCall(nullptr);
    EXPECT_TRUE(waited.load());
}

// The claims' folder, once opened, is moved away and a link to another
// folder put in its place: the claims still go where the folder went.
TEST(SharedClaimsTest, AFolderSwappedForALinkAfterItWasOpenedKeepsItsFiles)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("claims-folder"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(MakeFolder(folder) && MakeFolder(elsewhere));
    const QString path = folder + QStringLiteral("/claims");
    EXPECT_EQ(ClaimShared(path, QStringLiteral("a"), 100), 0u);
    const QString moved = root.filePath(QStringLiteral("moved"));
    ASSERT_EQ(::rename(folder.toUtf8().constData(), moved.toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(elsewhere.toUtf8().constData(), folder.toUtf8().constData()), 0);
    EXPECT_EQ(ClaimShared(path, QStringLiteral("b"), 20), 100u);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("c")), 120u);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(Lines(moved + QStringLiteral("/claims")).size(), 2);
    ClaimShared(path, QStringLiteral("a"), 0);
    ClaimShared(path, QStringLiteral("b"), 0);
}

int gUnlockedError = 0;
int FlockUnsupported(int, int)
{
    errno = gUnlockedError;
    return -1;
}

// A file system whose files cannot be locked (flock's errors other than a
// lock held): nothing is shared there and nothing set aside, however often
// the claims are asked; it is said once in the log for each such folder,
// and the notice is told once.
TEST(SharedClaimsTest, AFolderWhoseFilesCannotBeLockedSharesNothing)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    sToldNotice notice;
    testutil::TRecordingLogSink sink;
    for (const int error : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        SCOPED_TRACE(error);
        const QString folder = root.filePath(QString::number(error));
        ASSERT_TRUE(MakeFolder(folder));
        const QString path = folder + QStringLiteral("/claims");
        ASSERT_TRUE(testutil::WriteBytes(path.toUtf8(), "1-abc 500 /elsewhere\n", 0600));
        gUnlockedError = error;
        SetSharedClaimsLockCall(FlockUnsupported);
        for (int round = 0; round < 3; ++round) {
            TSharedClaims claims(path);
            EXPECT_FALSE(claims.Shared());
            EXPECT_EQ(claims.Others(QStringLiteral("a")), 0u);
            claims.Set(QStringLiteral("a"), 10);
        }
        SetSharedClaimsLockCall(nullptr);
        EXPECT_EQ(AsideIn(folder), QStringList());
        EXPECT_EQ(testutil::ReadBytes(path.toUtf8()), QByteArray("1-abc 500 /elsewhere\n"));
        // Once not shared, the folder stays so for the process.
        EXPECT_EQ(ClaimShared(path, QStringLiteral("a"), 10), 0u);
    }
    EXPECT_EQ(Said(sink, kNotUsed), 3);
    EXPECT_EQ(notice.Told().size(), 1) << notice.Told().join(u'|').toStdString();
}

// What was set aside an hour ago or more goes when the folder is first
// opened, and when a file is set aside; what was set aside lately stays,
// and so does what bears no such name.
TEST(SharedClaimsTest, WhatWasSetAsideLongAgoIsRemoved)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("claims-folder"));
    ASSERT_TRUE(MakeFolder(folder));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto aside = [&](qint64 ago) {
        return (folder + QStringLiteral("/claims.aside-77-%1").arg(now - ago)).toUtf8();
    };
    const qint64 hour = 60 * 60 * 1000;
    ASSERT_TRUE(testutil::WriteBytes(aside(2 * hour), "old lines\n", 0600));
    ASSERT_EQ(::mkfifo(aside(2 * hour + 1), 0600), 0);
    ASSERT_EQ(::mkdir(aside(2 * hour + 2), 0700), 0);
    ASSERT_TRUE(testutil::WriteBytes(aside(60 * 1000), "lately\n", 0600));
    ASSERT_TRUE(testutil::WriteBytes((folder + QStringLiteral("/other")).toUtf8(), "", 0600));
    const QString path = folder + QStringLiteral("/claims");
    EXPECT_EQ(ClaimShared(path, QStringLiteral("a"), 5), 0u);
    EXPECT_EQ(AsideIn(folder), QStringList{QString::fromUtf8(aside(60 * 1000)).section(u'/', -1)});
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/other")));

    // Opened already: the next old one goes as a pipe in the file's place
    // is set aside.
    ASSERT_TRUE(testutil::WriteBytes(aside(3 * hour), "old lines\n", 0600));
    ASSERT_EQ(::rename(path.toUtf8().constData(), (folder + QStringLiteral("/kept")).toUtf8().constData()), 0);
    ASSERT_EQ(::mkfifo(path.toUtf8().constData(), 0600), 0);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("b")), 0u);
    const QStringList left = AsideIn(folder);
    EXPECT_EQ(left.size(), 2) << left.join(u'|').toStdString();
    EXPECT_FALSE(left.contains(QString::fromUtf8(aside(3 * hour)).section(u'/', -1)));
}

// A folder of claims files that cannot be trusted shares nothing and is
// said once: another user's (where the test may give one away), one others
// may write in, a link, a file, one that is not there. Nothing is written
// in it.
TEST(SharedClaimsTest, AFolderThatCannotBeTrustedSharesNothing)
{
    const struct
    {
        const char* what;
        std::function<bool(const QByteArray&)> make;
    } cases[] = {
        {"another user's", [](const QByteArray& at) { return ::mkdir(at.constData(), 0700) == 0 && GiveAway(at); }},
        {"open to others' writing",
         [](const QByteArray& at) { return ::mkdir(at.constData(), 0700) == 0 && ::chmod(at.constData(), 01777) == 0; }},
        {"a link",
         [](const QByteArray& at) {
             const QByteArray target = at + "-target";
             return ::mkdir(target.constData(), 0700) == 0 && ::symlink(target.constData(), at.constData()) == 0;
         }},
        {"a file", [](const QByteArray& at) { return testutil::WriteBytes(at, "", 0600); }},
        {"not there", [](const QByteArray&) { return true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir parent;
        ASSERT_TRUE(parent.isValid());
        const QString folder = parent.filePath(QStringLiteral("claims-folder"));
        if (!c.make(folder.toUtf8())) {
            std::printf("%s cannot be made here: left out\n", c.what);
            continue;
        }
        testutil::TRecordingLogSink sink;
        const QString path = folder + QStringLiteral("/claims");
        EXPECT_FALSE(TSharedClaims(path).Shared());
        EXPECT_EQ(ClaimShared(path, QStringLiteral("a"), 5), 0u);
        EXPECT_EQ(Said(sink, kNotUsed), 1);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// Where the claims' folder is found or made, from the places given: the
// user's runtime folder when it can be trusted; else a folder made in the
// temporary folder and named in the keep folder, used again while it can
// be trusted and made anew when not; nothing, said once, when no folder can
// be made or its name kept. Another user's folder of the old name in the
// temporary folder is in every row, and in nobody's way.
TEST(SharedClaimsTest, TheFolderIsOneOnlyTheUserCanHaveMade)
{
    enum eFound
    {
        Runtime, // the runtime folder's
        Fresh,   // made in the temporary folder, named in the keep folder
        Named,   // the one the keep folder named
        None,    // nothing shared
    };
    struct sPlaces
    {
        QString base;
        sClaimsPlaces places;
        QString named; // a folder of the user's the test named
        QByteArray Name() const { return (places.keep + QStringLiteral("/folder")).toUtf8(); }
        bool NameFolder(const QByteArray& folder) const
        {
            return QDir().mkpath(places.keep) && testutil::WriteBytes(Name(), folder + '\n', 0600);
        }
        // A folder in the temporary folder, as the program makes it, named.
        bool MakeNamed()
        {
            QByteArray pattern = (places.temp + QStringLiteral("/quenlowe-claims-XXXXXX")).toUtf8();
            if (::mkdtemp(pattern.data()) == nullptr)
                return false;
            named = QString::fromUtf8(pattern);
            return NameFolder(pattern);
        }
    };
    const struct
    {
        const char* what;
        std::function<bool(sPlaces&)> make;
        eFound found;
    } cases[] = {
        {"a runtime folder of the user's", [](sPlaces&) { return true; }, Runtime},
        {"its claims folder there already", [](sPlaces& p) { return MakeFolder(p.places.runtime + QStringLiteral("/quenlowe-claims")); }, Runtime},
        {"no runtime folder", [](sPlaces& p) { p.places.runtime.clear(); return true; }, Fresh},
        {"a relative runtime folder", [](sPlaces& p) { p.places.runtime = QStringLiteral("run"); return true; }, Fresh},
        {"a runtime folder of another user", [](sPlaces& p) { return GiveAway(p.places.runtime.toUtf8()); }, Fresh},
        {"a runtime folder open to others",
         [](sPlaces& p) { return ::chmod(p.places.runtime.toUtf8().constData(), 0777) == 0; }, Fresh},
        {"a runtime folder that is a link",
         [](sPlaces& p) {
             const QString link = p.base + QStringLiteral("/run-link");
             const bool made = ::symlink(p.places.runtime.toUtf8().constData(), link.toUtf8().constData()) == 0;
             p.places.runtime = link;
             return made;
         },
         Fresh},
        {"a claims folder of another user in the runtime folder",
         [](sPlaces& p) {
             const QString folder = p.places.runtime + QStringLiteral("/quenlowe-claims");
             return MakeFolder(folder) && GiveAway(folder.toUtf8());
         },
         Fresh},
        {"a folder named before", [](sPlaces& p) { p.places.runtime.clear(); return p.MakeNamed(); }, Named},
        {"a folder named that is gone",
         [](sPlaces& p) {
             p.places.runtime.clear();
             return p.MakeNamed() && ::rmdir(p.named.toUtf8().constData()) == 0;
         },
         Fresh},
        {"a folder named of another user",
         [](sPlaces& p) {
             p.places.runtime.clear();
             return p.MakeNamed() && GiveAway(p.named.toUtf8());
         },
         Fresh},
        {"a folder named open to others",
         [](sPlaces& p) {
             p.places.runtime.clear();
             return p.MakeNamed() && ::chmod(p.named.toUtf8().constData(), 0777) == 0;
         },
         Fresh},
        {"a folder named that is a link",
         [](sPlaces& p) {
             p.places.runtime.clear();
             const QString link = p.places.temp + QStringLiteral("/quenlowe-claims-link");
             return p.MakeNamed()
                    && ::symlink(p.named.toUtf8().constData(), link.toUtf8().constData()) == 0
                    && p.NameFolder(link.toUtf8());
         },
         Fresh},
        {"a name that is a link to a file",
         [](sPlaces& p) {
             p.places.runtime.clear();
             const QString target = p.base + QStringLiteral("/target");
             return p.MakeNamed() && ::unlink(p.Name().constData()) == 0
                    && testutil::WriteBytes(target.toUtf8(), p.named.toUtf8() + '\n', 0600)
                    && ::symlink(target.toUtf8().constData(), p.Name().constData()) == 0;
         },
         Fresh},
        {"a name of another user",
         [](sPlaces& p) {
             p.places.runtime.clear();
             return p.MakeNamed() && GiveAway(p.Name());
         },
         Fresh},
        {"a keep folder of another user",
         [](sPlaces& p) {
             p.places.runtime.clear();
             return MakeFolder(p.places.keep) && GiveAway(p.places.keep.toUtf8());
         },
         None},
        {"a keep folder open to others",
         [](sPlaces& p) {
             p.places.runtime.clear();
             return MakeFolder(p.places.keep, 0777);
         },
         None},
        {"a file in the keep folder's place",
         [](sPlaces& p) {
             p.places.runtime.clear();
             return QDir().mkpath(p.places.keep.section(u'/', 0, -2))
                    && testutil::WriteBytes(p.places.keep.toUtf8(), "", 0600);
         },
         None},
        {"no keep folder", [](sPlaces& p) { p.places.runtime.clear(); p.places.keep.clear(); return true; }, None},
        {"a temporary folder that is not there",
         [](sPlaces& p) {
             p.places.runtime.clear();
             p.places.temp += QStringLiteral("/none");
             return true;
         },
         None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        sPlaces p;
        p.base = root.path();
        p.places.runtime = root.filePath(QStringLiteral("run"));
        p.places.temp = root.filePath(QStringLiteral("tmp"));
        p.places.keep = root.filePath(QStringLiteral("home/.cache/quenlowe-claims"));
        ASSERT_TRUE(MakeFolder(p.places.runtime) && MakeFolder(p.places.temp, 01777));
        const QString oldStyle = p.places.temp + QStringLiteral("/quenlowe-claims-%1").arg(::getuid());
        const bool oldStyleMade = MakeFolder(oldStyle) && GiveAway(oldStyle.toUtf8());
        if (!c.make(p)) {
            std::printf("%s cannot be made here: left out\n", c.what);
            continue;
        }
        testutil::TRecordingLogSink sink;
        const QString folder = SharedClaimsFolderOf(p.places);
        EXPECT_EQ(folder.isEmpty(), c.found == None) << folder.toStdString();
        const QStringList made = QDir(p.places.temp).entryList({QStringLiteral("quenlowe-claims-??????")}, QDir::Dirs);
        if (c.found == Runtime) {
            EXPECT_EQ(folder, p.places.runtime + QStringLiteral("/quenlowe-claims"));
        }
        if (c.found == Named) {
            EXPECT_EQ(folder, p.named);
        }
        if (c.found == Fresh) {
            EXPECT_EQ(folder.section(u'/', 0, -2), p.places.temp);
            EXPECT_TRUE(folder.section(u'/', -1).startsWith(QStringLiteral("quenlowe-claims-")));
            EXPECT_NE(folder, p.named);
            EXPECT_TRUE(made.contains(folder.section(u'/', -1)));
        }
        if (c.found == Runtime) {
            EXPECT_TRUE(made.isEmpty());
        }
        if (c.found == Fresh || c.found == Named) {
            EXPECT_EQ(testutil::ReadBytes(p.Name()), folder.toUtf8() + '\n');
            EXPECT_EQ(testutil::LstatOf(p.Name()).st_mode & 07777, 0600u);
        }
        if (c.found != None) {
            const struct stat info = testutil::LstatOf(folder.toUtf8());
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_uid, ::geteuid());
            EXPECT_EQ(info.st_mode & 0077, 0u);
            // Found again as it was, the claims shared there.
            EXPECT_EQ(SharedClaimsFolderOf(p.places), folder);
            EXPECT_EQ(ClaimShared(folder + QStringLiteral("/claims"), QStringLiteral("a"), 5), 0u);
            EXPECT_EQ(OthersClaims(folder + QStringLiteral("/claims"), QStringLiteral("b")), 5u);
            ClaimShared(folder + QStringLiteral("/claims"), QStringLiteral("a"), 0);
            EXPECT_EQ(Said(sink, kNotUsed), 0);
        } else {
            EXPECT_EQ(Said(sink, kNotUsed), 1);
            EXPECT_TRUE(SharedClaimsFolderOf(p.places).isEmpty());
            EXPECT_EQ(Said(sink, kNotUsed), 1);
        }
        if (oldStyleMade) {
            EXPECT_EQ(testutil::LstatOf(oldStyle.toUtf8()).st_uid, kOtherUser);
        }
    }
}

// Processes of the user that look for the claims' folder all at once, none
// made yet: they all end up with one folder, the only one made.
TEST(SharedClaimsTest, ProcessesMakingTheFolderAtOnceShareOne)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    sClaimsPlaces places;
    places.temp = root.filePath(QStringLiteral("tmp"));
    places.keep = root.filePath(QStringLiteral("cache/quenlowe-claims"));
    ASSERT_TRUE(MakeFolder(places.temp, 01777));
    int gate[2];
    int found[2];
    ASSERT_EQ(::pipe(gate), 0);
    ASSERT_EQ(::pipe(found), 0);
    constexpr int kProcesses = 6;
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(gate[1]);
            char go = 0;
            (void)!::read(gate[0], &go, 1); // the gate opens as its writer is closed
            const QByteArray line = SharedClaimsFolderOf(places).toUtf8() + '\n';
            (void)!::write(found[1], line.constData(), std::size_t(line.size()));
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    ::close(found[1]);
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
    QByteArray lines;
    char buffer[4096];
    for (ssize_t got; (got = ::read(found[0], buffer, sizeof buffer)) > 0;)
        lines.append(buffer, qsizetype(got));
    ::close(found[0]);
    const QList<QByteArray> folders = lines.split('\n').mid(0, kProcesses);
    ASSERT_EQ(folders.size(), kProcesses) << lines.toStdString();
    for (const QByteArray& folder : folders) {
        EXPECT_FALSE(folder.isEmpty());
        EXPECT_EQ(folder, folders[0]);
    }
    EXPECT_EQ(QDir(places.temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QString::fromUtf8(folders[0]).section(u'/', -1)});
}

// The notice is told once after it is installed, whatever folders share
// nothing after the first; installed again, it is told again.
TEST(SharedClaimsTest, TheNoticeIsToldOnceAfterItIsInstalled)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const auto unusable = [&](const QString& name) {
        const QString folder = root.filePath(name);
        EXPECT_TRUE(MakeFolder(folder, 0777));
        return folder + QStringLiteral("/claims");
    };
    {
        sToldNotice notice;
        ClaimShared(unusable(QStringLiteral("a")), QStringLiteral("k"), 5);
        ClaimShared(unusable(QStringLiteral("b")), QStringLiteral("k"), 5);
        ClaimShared(root.filePath(QStringLiteral("a/claims")), QStringLiteral("k"), 5);
        EXPECT_EQ(notice.Told(), QStringList{root.filePath(QStringLiteral("a")) + QStringLiteral(" (others may write in it)")});
    }
    sToldNotice notice;
    ClaimShared(unusable(QStringLiteral("c")), QStringLiteral("k"), 5);
    EXPECT_EQ(notice.Told().size(), 1);
}

} // namespace
