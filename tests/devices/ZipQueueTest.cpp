// A queue of copies on its own, of one archive's members or of two
// archives' in turn, under many readers asking for their members in order,
// in orders of chance or backwards, through windows of a few members, at
// the production stall time: every reader returns, no member is made twice
// while its copy waits to be read, no two runs of the queue are in flight at
// once, every copy kept is let go once read, readers in order never wait out
// the stall time, and a stop midway or the queue's end leaves no run, no
// kept copy and no waiting reader.

#include "devices/ZipQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "devices/ZipCopies.h"
#include "platform/WinError.h"

namespace {

// What the archive objects of one queue did, shared by all of them.
struct sWorld
{
    explicit sWorld(std::size_t members) : live(members), made(members), alone(members) {}
    QString folder; // the copies' folder
    std::uint64_t window = 0;
    std::uint32_t seed = 1;
    std::mutex lock;
    std::mt19937 random{1};
    // The copy of member i is made and not read yet.
    std::vector<std::atomic<bool>> live;
    std::vector<std::atomic<int>> made;
    std::vector<std::atomic<int>> alone;
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    std::atomic<int> twice{0}; // a copy made while one waited to be read
    std::atomic<int> runs{0};
    // Some members the tool fails, the room takes a part of some runs.
    bool failSome = true;
    bool shrinkSome = true;
};

std::size_t IndexOf(const QString& inner)
{
    return std::size_t(inner.mid(1).toULongLong());
}

// An archive whose runs write each member's copy as a file of its size and
// keep it for the queue, as the tool's runs do.
class TFakeZip : public TZip
{
public:
    explicit TFakeZip(sWorld& world) : world_(world) {}
    int List(int) override { return 0; }
    std::uint64_t BatchBytes() const override { return world_.window; }
    bool KeepCopy(const QString& path, std::uint64_t bytes) override
    {
        return CopyKeep() == nullptr || TCopyRoom::KeepIfThere(world_.folder, *CopyKeep(), path, bytes);
    }
    void ExtractMembersTo(const std::vector<sZipMember>& members, const QString& destination,
                          std::vector<int>& results) override
    {
        const int now = ++world_.inFlight;
        for (int most = world_.mostInFlight.load(); now > most && !world_.mostInFlight.compare_exchange_weak(most, now);) {
        }
        ++world_.runs;
        results.assign(members.size(), 0);
        std::size_t roomFor = members.size();
        int draw = 0;
        {
            std::lock_guard<std::mutex> guard(world_.lock);
            draw = int(world_.random() % 8);
            if (world_.shrinkSome && draw == 0 && members.size() > 1)
                roomFor = 1 + world_.random() % (members.size() - 1);
        }
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::size_t i = IndexOf(members[k].innerPath);
            if (Cancelled()) {
                results[k] = ERROR_CANCELLED;
            } else if (k >= roomFor) {
                results[k] = kZipNoRoom;
            } else if (world_.failSome && i % 97 == 13) {
                results[k] = ERROR_FILE_INVALID;
            } else if (world_.failSome && i % 89 == 7) {
                results[k] = kZipNotTried;
            } else {
                results[k] = Make(destination, members[k]);
            }
        }
        if (draw == 1)
            std::this_thread::yield();
        --world_.inFlight;
    }
    int ExtractTo(const QString& innerPath, const QString& destination) override
    {
        const std::size_t i = IndexOf(innerPath);
        ++world_.alone[i];
        return Make(destination, {innerPath, std::uint64_t(innerPath.size())});
    }

private:
    int Make(const QString& destination, const sZipMember& member)
    {
        const std::size_t i = IndexOf(member.innerPath);
        if (world_.live[i].exchange(true))
            ++world_.twice;
        ++world_.made[i];
        const QString path = destination + u'/' + member.innerPath;
        if (!testutil::WriteBytes(testutil::PathBytes(path), QByteArray(int(member.size), 'm')))
            return ERROR_ACCESS_DENIED;
        if (CopyKeep() != nullptr)
            TCopyRoom::KeepIfThere(world_.folder, *CopyKeep(), path, member.size);
        return 0;
    }

    sWorld& world_;
};

// The stall time of the program's queues.
constexpr int kProductionStall = 2000;

struct sCase
{
    const char* what;
    int members;
    int readers;
    std::uint64_t window;
    int maxSize;    // members of 1 to this many bytes, a few past the window
    int shuffle;    // each reader's list cut into pieces of this many members, in an order of chance
    bool stopMidway;
    int stallMs;    // no reader needs the stall time
    // The readers stay within a few windows of each other in the queue's
    // order: none reads before its turn.
    bool inReach;
    int archives = 1; // the members of this many archives in turn
    bool backwards = false; // each reader's list read from its end
};

class ZipQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString Folder(int archive = 0) const { return root.path() + QStringLiteral("/ZIP/") + QChar(u'a' + archive); }

    void Run(const sCase& c)
    {
        SCOPED_TRACE(c.what);
        for (int a = 0; a < c.archives; ++a) {
            QDir(Folder(a)).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(Folder(a)));
        }
        const auto started = std::chrono::steady_clock::now();
        sWorld world(std::size_t(c.members));
        world.folder = root.path() + QStringLiteral("/ZIP");
        world.window = c.window;
        std::mt19937 random(std::uint32_t(c.members * 31 + c.readers));
        std::vector<sZipMember> members;
        for (int i = 0; i < c.members; ++i) {
            const int size = i % 53 == 5 ? int(c.window) + 1 : 1 + int(random() % std::uint32_t(c.maxSize));
            members.push_back({QStringLiteral("m%1").arg(i), std::uint64_t(size)});
        }
        sZipQueueSetup setup;
        for (int a = 0; a < c.archives; ++a) {
            sZipQueueArchive archive;
            archive.folder = Folder(a);
            archive.makeZip = [&world] { return std::make_unique<TFakeZip>(world); };
            // A copy made and not read yet is there as listed.
            archive.current = [&world](std::size_t i) { return world.live[i].load(); };
            setup.archives.push_back(archive);
        }
        for (int i = 0; i < c.members; ++i)
            setup.archiveOf.push_back(std::uint32_t(i % c.archives));
        setup.stallMs = c.stallMs;
        setup.readers = c.readers;
        TZipQueue queue(members, setup);
        const auto folderOf = [&](std::size_t i) { return Folder(int(i % std::size_t(c.archives))); };
        // The members dealt to the readers in turns of the queue's order,
        // each reader's turn cut into pieces read in an order of chance.
        std::vector<std::vector<std::size_t>> lists(std::size_t(c.readers));
        for (int i = 0; i < c.members; ++i)
            lists[std::size_t((i / 7) % c.readers)].push_back(std::size_t(i));
        for (std::vector<std::size_t>& list : lists)
            for (std::size_t at = 0; at < list.size(); at += std::size_t(c.shuffle))
                std::shuffle(list.begin() + std::ptrdiff_t(at),
                             list.begin() + std::ptrdiff_t(std::min(list.size(), at + std::size_t(c.shuffle))), random);
        if (c.backwards)
            for (std::vector<std::size_t>& list : lists)
                std::reverse(list.begin(), list.end());
        std::atomic<bool> stop{false};
        std::atomic<int> asked{0};
        std::atomic<int> wrong{0};     // a copy handed that is not there
        std::atomic<int> reAsked{0};   // asked again once read: not alone
        std::mutex doneLock;
        std::condition_variable doneSignal;
        int done = 0;
        std::vector<std::thread> readers;
        for (int r = 0; r < c.readers; ++r)
            readers.emplace_back([&, r] {
                const std::vector<std::size_t>& list = lists[std::size_t(r)];
                for (std::size_t k = 0; k < list.size(); ++k) {
                    const std::size_t i = list[k];
                    // Now and then a member is let go unasked, as a batch
                    // matched without reading all of its members.
                    if (i % 41 == 3) {
                        queue.Read(i);
                        continue;
                    }
                    const int code = queue.Get(i, &stop);
                    if (++asked == c.members / 3) {
                        std::lock_guard<std::mutex> guard(doneLock);
                        doneSignal.notify_all();
                    }
                    if (code == ERROR_CANCELLED)
                        break;
                    if (code == 0 && !world.live[i])
                        ++wrong;
                    if (code == kZipNotTried) {
                        // A copy made and let go unread is taken as it is.
                        const std::unique_ptr<TZip> zip = queue.ZipAlone(i);
                        if (!world.live[i] || !zip->KeepCopy(folderOf(i) + u'/' + members[i].innerPath, 1))
                            zip->ExtractTo(members[i].innerPath, folderOf(i));
                    }
                    world.live[i] = false;
                    queue.Read(i);
                    if (i % 29 == 2 && queue.Get(i, &stop) != kZipNotTried && !stop)
                        ++reAsked;
                }
                queue.Leave();
                std::lock_guard<std::mutex> guard(doneLock);
                ++done;
                doneSignal.notify_all();
            });
        bool allEnded = false;
        {
            std::unique_lock<std::mutex> guard(doneLock);
            // Stopped a third of the way, readers waiting for their
            // members or running the queue's runs.
            if (c.stopMidway) {
                doneSignal.wait_for(guard, std::chrono::seconds(5),
                                    [&] { return asked.load() >= c.members / 3 || done == c.readers; });
                stop = true;
            }
            allEnded = doneSignal.wait_for(guard, std::chrono::seconds(120), [&] { return done == c.readers; });
        }
        EXPECT_TRUE(allEnded) << "readers still waiting";
        if (!allEnded)
            stop = true; // the readers end now, or the test hangs here
        for (std::thread& reader : readers)
            reader.join();
        if (!c.stopMidway) {
            EXPECT_EQ(queue.KeptCopies(), 0u) << "copies kept after their reading";
        }
        queue.End();
        EXPECT_EQ(world.inFlight.load(), 0);
        EXPECT_LE(world.mostInFlight.load(), 1);
        EXPECT_EQ(world.twice.load(), 0);
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(reAsked.load(), 0);
        EXPECT_EQ(queue.KeptCopies(), 0u);
        if (!c.stopMidway) {
            // Each member asked for was made once, by the queue or alone,
            // but for those let go unasked, which may have been made.
            for (int i = 0; i < c.members; ++i) {
                SCOPED_TRACE(i);
                const int made = world.made[std::size_t(i)].load();
                if (i % 41 == 3) {
                    EXPECT_LE(made, 1);
                } else if (i % 97 == 13 && world.alone[std::size_t(i)] == 0) {
                    EXPECT_EQ(made, 0); // failed by the run, not made again
                } else {
                    EXPECT_EQ(made, 1);
                }
            }
        }
        // Readers in the queue's order, near each other, go alone only for
        // members larger than the window or that a run could not take.
        int alone = 0;
        int forced = 0;
        for (int i = 0; i < c.members; ++i) {
            alone += world.alone[std::size_t(i)].load();
            forced += i % 41 != 3 && (i % 53 == 5 || i % 89 == 7) ? 1 : 0;
        }
        if (!c.stopMidway) {
            // Runs fill windows, not one member each. Readers far apart, or
            // out of the order, each served where it reads, still take more
            // than a member a run of the tool, those alone counted.
            if (c.inReach) {
                EXPECT_LT(world.runs.load(), c.members / 2);
            } else {
                EXPECT_LT(world.runs.load() + alone, c.members);
            }
        }
        if (c.inReach && !c.stopMidway) {
            EXPECT_LE(alone, forced + c.members / 50);
        }
        // No reader waits out the stall time: a wait ends by a read, a run's
        // end or its readers all waiting.
        const auto took = std::chrono::steady_clock::now() - started;
        if (!c.stopMidway && c.stallMs >= kProductionStall) {
            EXPECT_LT(took, std::chrono::milliseconds(c.stallMs));
        }
        std::printf("%s: %d runs, %d members, %d alone (%d of them larger than the window or not taken), %lld ms\n",
                    c.what, world.runs.load(), c.members, alone, forced,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }

    QTemporaryDir root;
};

TEST_F(ZipQueueTest, ManyReadersInOrdersOfChanceAllReturn)
{
    constexpr int kStall = kProductionStall;
    const sCase cases[] = {
        {"in order, one reader", 600, 1, 400, 40, 1, false, kStall, true},
        // Rows with a stall of ten minutes need none: every wait ends by a
        // read, a run's end or the other readers all waiting, within the
        // test's own bound.
        {"in order, eight readers", 3000, 8, 400, 40, 1, false, 600000, true},
        // 16 readers 7 members apart: far beyond windows of 3 to 6 members.
        {"in order, sixteen readers, a tiny window", 3000, 16, 60, 20, 1, false, 600000, false},
        {"two archives in turn, one reader", 600, 1, 400, 40, 1, false, kStall, true, 2},
        {"two archives in turn, eight readers", 3000, 8, 400, 40, 1, false, 600000, true, 2},
        {"backwards, one reader", 600, 1, 400, 40, 1, false, 600000, false, 1, true},
        // Readers out of the order: when all wait, the first in the
        // queue's order goes on.
        {"two archives backwards, four readers", 600, 4, 400, 40, 1, false, 600000, false, 2, true},
        {"pieces of 5 shuffled, eight readers", 3000, 8, 300, 40, 5, false, 600000, false},
        {"pieces of 50 shuffled, sixteen readers, a tiny window", 3000, 16, 60, 20, 50, false, 600000, false},
        {"pieces of 50 shuffled, two archives, one reader", 1000, 1, 300, 40, 50, false, 600000, false, 2},
        {"a stop midway", 3000, 8, 300, 40, 1, true, kStall, true},
    };
    for (const sCase& c : cases)
        Run(c);
}

// The queue ended while a reader waits for a window full of members nobody
// asks for: the reader returns, and no copy stays kept.
TEST_F(ZipQueueTest, TheEndReleasesAWaitingReader)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    sWorld world(8);
    world.folder = root.path() + QStringLiteral("/ZIP");
    world.window = 100;
    world.failSome = false;
    world.shrinkSome = false;
    std::vector<sZipMember> members;
    for (int i = 0; i < 8; ++i)
        members.push_back({QStringLiteral("m%1").arg(i), 50});
    sZipQueueSetup setup;
    setup.archives.resize(1);
    setup.archives[0].folder = Folder();
    setup.archives[0].makeZip = [&world] { return std::make_unique<TFakeZip>(world); };
    setup.stallMs = 600000; // no reader gives up on its own
    std::mutex lock;
    std::condition_variable signal;
    int waits = 0;
    setup.onWait = [&] {
        std::lock_guard<std::mutex> guard(lock);
        ++waits;
        signal.notify_all();
    };
    TZipQueue queue(members, setup);
    int last = 0;
    // 0 and 1 made together, 0 asked for and kept by a reader busy
    // elsewhere: 3 waits while 1, which that reader may ask for next, holds
    // half the window.
    const int firstCode = queue.Get(0, nullptr);
    std::thread reader([&] { last = queue.Get(3, nullptr); });
    {
        std::unique_lock<std::mutex> guard(lock);
        signal.wait(guard, [&] { return waits > 0; });
    }
    queue.End();
    reader.join();
    EXPECT_EQ(firstCode, 0);
    EXPECT_EQ(last, kZipNotTried);
    EXPECT_EQ(world.runs.load(), 1);
    EXPECT_EQ(queue.KeptCopies(), 0u);
    EXPECT_EQ(world.inFlight.load(), 0);
}

} // namespace
