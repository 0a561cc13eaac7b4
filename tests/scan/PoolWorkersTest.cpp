#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "common/PoolFixture.h"
#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/WorkerGate.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/Registry.h"
#include "scan/PoolWorkers.h"
#include "scan/RangeFiler.h"
#include "startup/CrashFiles.h"

namespace scantest {
namespace {

// A gate a worker waits at until the test opens it; the worker says when it
// has arrived.
class Gate
{
public:
    void Wait()
    {
        std::unique_lock<std::mutex> guard(lock_);
        arrived_ = true;
        changed_.wait(guard, [this] { return open_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    bool Arrived()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return arrived_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

// A media pool whose item step, range source and grouping are the test's.
class StubPool : public TWorkerPool
{
public:
    StubPool(TScanContext* scan, std::int32_t kind, bool fileX) : TWorkerPool(scan, kind, fileX) {}

    void NextMediaBatch(sItemRange& range) override
    {
        if (batchHook)
            batchHook(range);
        TWorkerPool::NextMediaBatch(range);
    }
    void RetrieveData(TPoolWorker&, TScanItem* item) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++stepped[item];
        }
        if (step)
            step(item);
    }
    void FileRange(const sItemRange& range, sFiling& filing) override
    {
        const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (!onMain)
            ++offMainThread;
        ++managed;
        for (std::int32_t i = range.first; i <= range.last && !filing.Stopped(); ++i) {
            TScanItem* item = (*range.items)[std::size_t(i)].get();
            if (fileItem)
                fileItem(item);
            std::lock_guard<std::mutex> guard(lock);
            filedItems.push_back(item);
        }
        if (manage)
            manage();
    }
    std::unique_ptr<TRunWork> MakeRunWork(TScanFileXTh&) override;
    void RunDuplicateFolders(TScanFileXTh& worker) override
    {
        ++folderSearches;
        worker.PausePoint();
    }

    std::function<void(sItemRange&)> batchHook;
    // Called with each batch of runs an identical-files worker matches.
    std::function<void(const sItemRuns&)> matchHook;
    std::function<void(TScanItem*)> step;
    std::function<void()> manage;
    // Called for each item the filing reaches, on the filing thread.
    std::function<void(TScanItem*)> fileItem;
    std::mutex lock;
    std::map<const TScanItem*, int> stepped;
    // The items filed, in the order of their filing.
    std::vector<const TScanItem*> filedItems;
    std::atomic<int> managed{0};
    std::atomic<int> offMainThread{0};
    std::atomic<int> folderSearches{0};
    std::atomic<int> runsMatched{0};
};

// Makes a group of each run's first two items.
class StubRunWork : public TRunWork
{
public:
    explicit StubRunWork(StubPool* pool) : pool_(pool) {}
    void MatchBatch(const sItemRuns& runs) override
    {
        if (pool_->matchHook)
            pool_->matchHook(runs);
        for (const auto& [first, last] : runs.runs) {
            ++pool_->runsMatched;
            treated_ += last - first + 1;
            if (!fresh_) {
                fresh_ = new sNewGroups;
                fresh_->Init(0);
            }
            fresh_->AddGroup(pool_->NewGroup((*runs.items)[std::size_t(first)].get(),
                                             (*runs.items)[std::size_t(first + 1)].get()));
        }
    }
    sNewGroups* TakeNewGroups() override { return std::exchange(fresh_, nullptr); }
    std::int32_t ItemsTreated() const override { return treated_; }

private:
    StubPool* pool_;
    sNewGroups* fresh_ = nullptr;
    std::int32_t treated_ = 0;
};

std::unique_ptr<TRunWork> StubPool::MakeRunWork(TScanFileXTh&)
{
    return std::make_unique<StubRunWork>(this);
}

class PoolWorkersTest : public PoolTest
{
protected:
    // A search of the kind whose pool of that kind is a stub, with a page.
    StubPool* Make(std::int32_t kind, bool fileX, std::int32_t threads)
    {
        sCriteria criteria;
        criteria.bCompareContent = true;
        sScanParams params;
        params.NumMaxThread = threads;
        poolMaker = [this, kind, fileX](TScanContext* s, std::int32_t k) -> std::unique_ptr<TGroupPool> {
            if (k != kind)
                return std::make_unique<TGroupPool>(s, k);
            auto made = std::make_unique<StubPool>(s, k, fileX);
            stub = made.get();
            return made;
        };
        MakePool(kind, criteria, params);
        pool.reset();
        auto page = std::make_unique<FakePage>();
        fakePage = page.get();
        scan->BuildPage(std::move(page));
        return stub;
    }
    // A device pool of the stub with count items of 100 bytes.
    TGroopPoolDevice* Device(std::int32_t threadLimit, int count)
    {
        TGroopPoolDevice* device = stub->AddDevicePool(QStringLiteral("d"), threadLimit, false);
        for (int i = 0; i < count; ++i)
            Add(device, 100);
        return device;
    }
    std::int32_t Status()
    {
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
        return stub->status;
    }
    bool Finished()
    {
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
        return stub->workers.empty() && (stub->status == eSStatus::Ended || stub->status == eSStatus::Aboarted);
    }
    // The run's end, and what its workers queued to the main thread before.
    void WaitForEnd()
    {
        ASSERT_TRUE(testutil::ProcessEventsUntil([this] { return Finished(); }, 20000));
        QCoreApplication::processEvents();
    }
    // The entries of a function whose description is given.
    std::vector<QString> Details(const QString& function, const QString& description) const
    {
        std::vector<QString> out;
        for (const QString& e : sink.Of(function))
            if (e.section(u'|', 1, 1) == description)
                out.push_back(e.section(u'|', 3));
        return out;
    }
    std::size_t Count(const QString& function, const QString& description) const
    {
        return Details(function, description).size();
    }

    StubPool* stub = nullptr;
    FakePage* fakePage = nullptr;
};

TEST_F(PoolWorkersTest, SurplusWorkersEndAtOnceAndTheLastEndsTheRun)
{
    Make(3, false, 3);
    TGroopPoolDevice* device = Device(1, 4);
    stub->StartScan();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Ended);
    EXPECT_EQ(Details("StartScan", "Starting GP(3) Scan. 4 files to scan. 3 thread(s) started."),
              std::vector<QString>{QString()});
    EXPECT_EQ(Count("Execute", "Starting thread"), 3u);
    const auto started = Details("Execute", "Starting thread");
    for (const char* index : {"ThreadIndex:0", "ThreadIndex:1", "ThreadIndex:2"})
        EXPECT_EQ(std::count(started.begin(), started.end(), QString::fromLatin1(index)), 1);
    // One worker gets the device pool; every worker ends without one.
    EXPECT_EQ(Details("Run", "Thread assigned to new TGroopPoolDevice"), std::vector<QString>{QStringLiteral("GPD=d")});
    EXPECT_EQ(Count("Run", "Thread not assigned to new TGroopPoolDevice."), 3u);
    EXPECT_EQ(Count("ThreadChangingStatus", "Ending GP(3) Scan."), 1u);
    int treated = 0;
    for (const QString& d : Details("Execute", "Ending thread"))
        treated += d.section(u' ', 0, 0).toInt();
    EXPECT_EQ(treated, 4);
    EXPECT_EQ(stub->stepped.size(), 4u);
    for (const auto& [item, times] : stub->stepped)
        EXPECT_EQ(times, 1);
    // Filed off the main thread, in the items' order.
    EXPECT_GE(stub->managed.load(), 1);
    EXPECT_EQ(stub->offMainThread.load(), stub->managed.load());
    EXPECT_EQ(stub->filedItems.size(), 4u);
    for (std::size_t i = 0; i < stub->filedItems.size(); ++i)
        EXPECT_EQ(stub->filedItems[i], device->items[i].get());
    EXPECT_EQ(device->working, 0);
    EXPECT_EQ(device->done, 4);
}

TEST_F(PoolWorkersTest, EmptyPoolEndsAtOnce)
{
    Make(3, false, 2);
    stub->StartScan();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Ended);
    EXPECT_EQ(Count("ThreadChangingStatus", "Ending GP(3) Scan."), 1u);
    EXPECT_EQ(Count("Run", "Thread not assigned to new TGroopPoolDevice."), 2u);
}

// Two workers each busy on their first item; pausing waits for both.
TEST_F(PoolWorkersTest, PauseWaitsForTheBusyWorkerResumeWhilePausingDoesNothingStopWhilePausedEnds)
{
    Make(3, false, 2);
    Device(2, 20);
    // Each worker stops on its first item, at the gate of its arrival.
    Gate first;
    Gate second;
    std::mutex lock;
    std::set<std::thread::id> seen;
    stub->step = [&](TScanItem*) {
        Gate* gate = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (seen.insert(std::this_thread::get_id()).second)
                gate = seen.size() == 1 ? &first : &second;
        }
        if (gate != nullptr)
            gate->Wait();
    };
    scan->SetScanStatus(eSStatus::Run);
    stub->StartScan();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return first.Arrived() && second.Arrived(); }, 20000));

    scan->SetScanStatus(eSStatus::Pausing);
    EXPECT_TRUE(stub->PauseWorkers());
    second.Open();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return fakePage->pausingPaused == 1; }, 20000));
    EXPECT_EQ(fakePage->pausingWorkers, 2);
    EXPECT_EQ(Status(), eSStatus::Pausing);
    stub->Resume(); // while pausing: nothing
    EXPECT_EQ(Status(), eSStatus::Pausing);
    EXPECT_FALSE(stub->PauseWorkers());
    {
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
        EXPECT_EQ(stub->pausedWorkers, 1);
    }

    first.Open();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Pause; }, 20000));
    EXPECT_EQ(Status(), eSStatus::Pause);
    EXPECT_FALSE(stub->PauseWorkers());

    scan->StopClick();
    EXPECT_FALSE(stub->PauseWorkers());
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Aboarted);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Aboarted; }, 20000));
    // Items after the pause point were never worked on.
    EXPECT_EQ(stub->stepped.size(), 2u);
}

TEST_F(PoolWorkersTest, PausedPoolResumesAndRunsToTheEnd)
{
    Make(3, false, 1);
    TGroopPoolDevice* device = stub->AddDevicePool(QStringLiteral("d"), 1, false);
    std::vector<TScanItem*> items;
    for (int i = 0; i < 3; ++i)
        items.push_back(Add(device, 100));
    Gate gate;
    // The worker is held on its next item once resumed, so the pool cannot
    // have ended by the time the status is read.
    Gate resumed;
    stub->step = [&](TScanItem* item) {
        if (item == items[0])
            gate.Wait();
        else if (!resumed.Arrived())
            resumed.Wait();
    };
    stub->StartScan();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return gate.Arrived(); }, 20000));
    EXPECT_TRUE(stub->PauseWorkers());
    gate.Open();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return Status() == eSStatus::Pause; }, 20000));
    stub->Resume();
    EXPECT_EQ(Status(), eSStatus::Run);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return resumed.Arrived(); }, 20000));
    EXPECT_EQ(Status(), eSStatus::Run);
    resumed.Open();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Ended);
    EXPECT_EQ(stub->stepped.size(), 3u);
}

// The test seam at the pause point: held workers work only on the passes let
// through, give way to a pause and a stop, and are held again once resumed.
TEST_F(PoolWorkersTest, GateAtThePausePointHoldsTheWorkersAndGivesWayToPauseAndStop)
{
    Make(3, false, 2);
    Device(2, 8);
    testutil::TWorkerGate gate;
    SetPausePointGate(&gate);
    const auto stepped = [&] {
        std::lock_guard<std::mutex> guard(stub->lock);
        return stub->stepped.size();
    };
    scan->SetScanStatus(eSStatus::Run);
    stub->StartScan();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return gate.Held() == 2; }, 20000));
    EXPECT_EQ(stepped(), 0u);

    gate.Let(3);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return gate.Passed() == 3 && gate.Held() == 2; }, 20000));
    EXPECT_EQ(stepped(), 3u);

    // Pause while both are held: the pool pauses without a pass.
    scan->SetScanStatus(eSStatus::Pausing);
    EXPECT_TRUE(stub->PauseWorkers());
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Pause; }, 20000));
    EXPECT_EQ(gate.Held(), 0);
    stub->Resume();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return gate.Held() == 2; }, 20000));
    EXPECT_EQ(stepped(), 3u);
    EXPECT_EQ(gate.Passed(), 3);

    // Stop while held: the run ends stopped, the held items never worked on.
    scan->StopClick();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Aboarted);
    EXPECT_EQ(stepped(), 3u);
    SetPausePointGate(nullptr);
}

TEST_F(PoolWorkersTest, CrashedWorkerIsReplacedWithItsIndexAndItsDevicePlaceReleased)
{
    QTemporaryDir store;
    TRegistry::SetStoreFile(store.path() + QStringLiteral("/registry"));
    auto records = std::make_unique<TCrashFiles>();
    crashFiles = records.get();
    Make(3, false, 1);
    TGroopPoolDevice* device = Device(1, 20);
    std::atomic<bool> thrown{false};
    TScanItem* last = nullptr;
    // The first worker fails when it asks for its second range.
    stub->batchHook = [&](sItemRange& range) {
        if (range.items != nullptr && !thrown.exchange(true)) {
            last = (*range.items)[std::size_t(range.last)].get();
            throw std::runtime_error("lost");
        }
    };
    stub->StartScan();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Ended);
    const auto restarts = Details("ThreadChangingStatus", "Restarting new thread to replace thread crash");
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_TRUE(restarts[0].startsWith(QStringLiteral("ThreadIndex:0 CrashThreadId:0x"))) << restarts[0].toStdString();
    EXPECT_EQ(Details("Execute", "Starting thread"), (std::vector<QString>{"ThreadIndex:0", "ThreadIndex:0"}));
    const auto crash = Details("~TScanFileAudioTh", "Thread crash!");
    ASSERT_EQ(crash.size(), 1u);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(crash[0], last->ToText(2));
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return !observer.crashes.empty(); }, 20000));
    ASSERT_EQ(observer.crashes.size(), 1u);
    EXPECT_EQ(observer.crashes[0], last->ToText(1));
    // Recorded with its size; later searches leave the path out.
    EXPECT_TRUE(records->IsListed(last->GetItemPathFilename()));
    EXPECT_TRUE(records->GetReport(true, false).contains(last->ToText(1) + u'\t'));
    // The replacement got the rest: the crashed worker's place was freed.
    EXPECT_EQ(stub->stepped.size(), 20u);
    EXPECT_EQ(device->working, 0);
    EXPECT_EQ(Count("Execute", "lost"), 1u);
    scan.reset();
    crashFiles = nullptr;
    records.reset();
    TRegistry::SetStoreFile(QString());
}

TEST_F(PoolWorkersTest, ReplacementOfAWorkerCrashedWhilePausingPausesToo)
{
    Make(3, false, 1);
    Device(1, 2); // two ranges of one item
    Gate gate;
    std::atomic<bool> thrown{false};
    stub->step = [&](TScanItem*) {
        if (!gate.Arrived())
            gate.Wait();
    };
    stub->batchHook = [&](sItemRange& range) {
        if (range.items != nullptr && !thrown.exchange(true))
            throw std::runtime_error("lost");
    };
    stub->StartScan();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return gate.Arrived(); }, 20000));
    EXPECT_TRUE(stub->PauseWorkers());
    gate.Open();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return Status() == eSStatus::Pause; }, 20000));
    EXPECT_EQ(Count("ThreadChangingStatus", "Restarting new thread to replace thread crash"), 1u);
    EXPECT_EQ(stub->stepped.size(), 1u);
    stub->Resume();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Ended);
    EXPECT_EQ(stub->stepped.size(), 2u);
}

TEST_F(PoolWorkersTest, CrashWhileStoppingEndsTheRunWithoutReplacement)
{
    Make(3, false, 1);
    Device(1, 20);
    stub->batchHook = [&](sItemRange& range) {
        if (range.items != nullptr) {
            stub->Stop();
            throw std::runtime_error("lost");
        }
    };
    stub->StartScan();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Aboarted);
    EXPECT_EQ(Count("ThreadChangingStatus", "Restarting new thread to replace thread crash"), 0u);
    EXPECT_EQ(Count("~TScanFileAudioTh", "Thread crash!"), 1u);
}

TEST_F(PoolWorkersTest, FailingItemStepsLeaveTheSearchAndTheNextItemsGoOn)
{
    testutil::TLogCapture verbose(3);
    InstallLogSink(&sink); // Verbose kept by the logger, entries seen here
    struct sCase
    {
        const char* name;
        std::function<void()> raise;
        QString description;
        bool detailsEndWithItem;
    };
    const std::vector<sCase> cases = {
        {"ExceptionEx", [] {
             throw ExceptionEx(QStringLiteral("Unit"), 1, QStringLiteral("Fn"), QStringLiteral("failed"),
                               eLogLevel::Error, QStringLiteral("why"), -1);
         },
         QStringLiteral("failed"), true},
        {"std", [] { throw std::runtime_error("broken"); }, QStringLiteral("broken"), true},
        {"other", [] { throw 7; }, QStringLiteral("Exception"), true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sink.entries.clear();
        Make(3, false, 1);
        TGroopPoolDevice* device = stub->AddDevicePool(QStringLiteral("d"), 1, false);
        TScanItem* failing = Add(device, 100);
        TScanItem* next = Add(device, 100);
        TScanItem* excluded = Add(device, 100);
        excluded->SetState(3);
        stub->step = [&](TScanItem* item) {
            if (item == failing)
                c.raise();
        };
        stub->StartScan();
        WaitForEnd();
        EXPECT_FALSE(failing->IsWorkable());
        EXPECT_EQ(failing->row.state, 3);
        EXPECT_TRUE(stub->stepped.count(next));
        EXPECT_FALSE(stub->stepped.count(excluded));
        std::vector<QString> failed;
        for (const QString& e : sink.entries)
            if (e.section(u'|', 1, 1) == c.description)
                failed.push_back(e.section(u'|', 3));
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_TRUE(failed[0].endsWith(failing->ToText(2))) << failed[0].toStdString();
        const auto notWorkable = Details("Run", "File excluded (NotWorkable)!");
        ASSERT_EQ(notWorkable.size(), 1u);
        EXPECT_EQ(notWorkable[0], excluded->ToText(2) + QStringLiteral(" Status=3"));
        EXPECT_EQ(Count("Execute", "Ending thread"), 1u);
        EXPECT_EQ(Count("ThreadChangingStatus", "Restarting new thread to replace thread crash"), 0u);
        pool.reset();
        scan.reset();
    }
}

TEST_F(PoolWorkersTest, TheItemStepGivesEachItemItsKindsHolderFirst)
{
    for (std::int32_t kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        Make(kind, false, 1);
        TGroopPoolDevice* device = stub->AddDevicePool(QStringLiteral("d"), 1, false);
        TScanItem* item = Add(device, 100);
        std::atomic<int> holderKind{-1};
        stub->step = [&](TScanItem* stepped) {
            holderKind = stepped->SubHashes() != nullptr ? int(stepped->SubHashes()->Kind()) : 0;
        };
        stub->StartScan();
        WaitForEnd();
        EXPECT_EQ(holderKind.load(), kind == 1 ? int(TItemSubHashes::eKind::Image)
                                     : kind == 2 ? int(TItemSubHashes::eKind::Video)
                                                 : int(TItemSubHashes::eKind::Audio));
        EXPECT_NE(item->SubHashes(), nullptr);
        pool.reset();
        scan.reset();
    }
}

TEST_F(PoolWorkersTest, ExceptionOfAFilingIsLoggedAndTheNextRangesAreFiled)
{
    Make(3, false, 1);
    Device(1, 3);
    stub->manage = [] { throw std::runtime_error("grouping failed"); };
    stub->StartScan();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Ended);
    EXPECT_EQ(Count("ManageItems", "grouping failed"), std::size_t(stub->managed.load()));
    EXPECT_GE(stub->managed.load(), 1);
    EXPECT_EQ(stub->filedItems.size(), 3u);
    EXPECT_EQ(Count("~TScanFileAudioTh", "Thread crash!"), 0u);
    EXPECT_EQ(Count("ThreadChangingStatus", "Restarting new thread to replace thread crash"), 0u);
    EXPECT_TRUE(observer.crashes.empty());
    EXPECT_EQ(stub->stepped.size(), 3u);
}

TEST_F(PoolWorkersTest, PoolStartedAfterStopStartsNoWorkerAndTheSearchEndsStopped)
{
    Make(3, false, 2);
    TGroopPoolDevice* device = stub->AddDevicePool(QStringLiteral("d"), 1, false);
    Add(device, 100);
    scan->SetScanStatus(eSStatus::Run);
    scan->StopClick();
    // The start posted before the stop arrives now.
    stub->StartScan();
    EXPECT_EQ(Status(), eSStatus::Aboarted);
    EXPECT_EQ(Count("Execute", "Starting thread"), 0u);
    EXPECT_TRUE(stub->stepped.empty());
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Aboarted; }, 20000));
}

TEST_F(PoolWorkersTest, IdenticalFilesWorkersMergeMatchRunsAndHandGroupsToTheMainThread)
{
    Make(0, true, 2);
    stub->sortKey = 1;
    stub->comparers.SameSortKey = [this](const TScanItem* x, const TScanItem* y) { return keys.at(x) == keys.at(y); };
    stub->comparers.CompareSortKey = [this](const TScanItem* x, const TScanItem* y) {
        return keys.at(x) < keys.at(y) ? -1 : keys.at(x) > keys.at(y) ? 1 : 0;
    };
    TGroopPoolDevice* a = stub->AddDevicePool(QStringLiteral("a"), 2, false);
    TGroopPoolDevice* b = stub->AddDevicePool(QStringLiteral("b"), 2, false);
    for (char key : {'A', 'B', 'C'}) {
        Add(a, 100, key);
        Add(b, 100, key);
    }
    Add(a, 100, 'D');
    stub->StartScan();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Ended);
    EXPECT_EQ(Count("StartScan", "Starting GP(0) Scan. 7 files to scan. 2 thread(s) started."), 1u);
    EXPECT_EQ(stub->runsMatched.load(), 3);
    EXPECT_EQ(stub->foundGroups->Count(), 3);
    // Every group reached the page on the main thread, counted by the search.
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return observer.GroupsHanded() == 3; }, 20000));
    std::size_t handed = 0;
    for (const auto& [count, onMain] : fakePage->added) {
        handed += count;
        EXPECT_TRUE(onMain);
    }
    EXPECT_EQ(handed, 3u);
    EXPECT_EQ(scan->Counts().GroupCount, 3);
    EXPECT_EQ(scan->Counts().ItemCount, 6);
    EXPECT_EQ(Count("ThreadChangingStatus", "Ending GP(0) Scan."), 1u);
    EXPECT_EQ(Count("Run", "Thread not assigned to new TGroopPoolDevice."), 0u);
}

// Four batches of one run each (150 items of a key); the first is held until
// the others are matched: its group still reaches the search first, and the
// groups are numbered in the batches' order.
TEST_F(PoolWorkersTest, IdenticalFilesGroupsReachTheSearchInTheBatchesOrder)
{
    Make(0, true, 4);
    stub->sortKey = 1;
    stub->comparers.SameSortKey = [this](const TScanItem* x, const TScanItem* y) { return keys.at(x) == keys.at(y); };
    stub->comparers.CompareSortKey = [this](const TScanItem* x, const TScanItem* y) {
        return keys.at(x) < keys.at(y) ? -1 : keys.at(x) > keys.at(y) ? 1 : 0;
    };
    TGroopPoolDevice* device = stub->AddDevicePool(QStringLiteral("d"), 4, false);
    for (char key : {'D', 'C', 'B', 'A'})
        for (int i = 0; i < 150; ++i)
            Add(device, 100, key);
    Gate first;
    stub->matchHook = [&](const sItemRuns& runs) {
        if (runs.first == 0)
            first.Wait();
    };
    stub->StartScan();
    const auto othersDone = [&] {
        std::lock_guard<std::mutex> guard(device->lock);
        return device->state == 2 && device->working == 1;
    };
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return first.Arrived() && othersDone(); }, 20000));
    first.Open();
    WaitForEnd();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return observer.GroupsHanded() == 4; }, 20000));
    // The batches in the order the merge sorted the items.
    std::map<char, std::int32_t> expected;
    for (std::int32_t batch = 0; batch < 4; ++batch)
        expected[keys.at(device->items[std::size_t(150 * batch)].get())] = batch;
    std::map<char, std::int32_t> numbers;
    for (const TGroupItems* group : stub->foundGroups->groups)
        numbers[keys.at(group->items[0])] = group->GroupId;
    EXPECT_EQ(numbers, expected);
}

TEST_F(PoolWorkersTest, DuplicateFolderModeRunsOneWorker)
{
    Make(0, true, 4);
    TGroopPoolDevice* device = stub->AddDevicePool(QStringLiteral("d"), 4, false);
    Add(device, 100);
    scan->DuplicateFoldersMode = true;
    stub->StartScan();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Ended);
    EXPECT_EQ(stub->folderSearches.load(), 1);
    EXPECT_EQ(Details("Execute", "Starting thread"),
              std::vector<QString>{QStringLiteral("ThreadIndex:0\tSearch for DuplicateFolders")});
    EXPECT_EQ(sink.Of("StartScan").size(), 0u);
    EXPECT_EQ(stub->runsMatched.load(), 0);
}

// Four workers on one device pool; the first range is held on its first
// item until every other range is finished: nothing is filed before it, and
// then everything in the items' order.
TEST_F(PoolWorkersTest, RangesFinishedOutOfOrderAreFiledInTheItemsOrder)
{
    Make(3, false, 4);
    TGroopPoolDevice* device = Device(4, 40);
    Gate first;
    stub->step = [&](TScanItem* item) {
        if (item == device->items[0].get())
            first.Wait();
    };
    stub->StartScan();
    // Every range cut and all but the held one given back.
    const auto othersDone = [&] {
        std::lock_guard<std::mutex> guard(device->lock);
        return device->state == 2 && device->working == 1;
    };
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return first.Arrived() && othersDone(); }, 20000));
    {
        std::lock_guard<std::mutex> guard(stub->lock);
        EXPECT_GT(stub->stepped.size(), 20u);
        EXPECT_TRUE(stub->filedItems.empty());
    }
    first.Open();
    WaitForEnd();
    EXPECT_EQ(Status(), eSStatus::Ended);
    ASSERT_EQ(stub->filedItems.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_EQ(stub->filedItems[i], device->items[i].get()) << i;
}

// The filer alone, the ranges handed to it by the test as workers would.
class RangeFilerTest : public PoolWorkersTest
{
protected:
    void TearDown() override
    {
        filer.reset();
        PoolWorkersTest::TearDown();
    }
    // A search whose media pool is the stub, with two device pools of six
    // and three items.
    void MakeDevices()
    {
        filer.reset();
        Make(3, false, 1);
        devices = {Device(1, 6), Device(1, 3)};
    }
    // A filer of the stub's own; the pool's status as given.
    void StartFiler(std::int32_t status = eSStatus::Run)
    {
        {
            std::lock_guard<std::recursive_mutex> guard(scan->CS);
            stub->status = status;
        }
        filer = std::make_unique<TRangeFiler>(*stub);
        filer->Start();
    }
    void Finish(int device, std::int32_t first, std::int32_t last, bool file = true)
    {
        TGroopPoolDevice* d = devices[std::size_t(device)];
        filer->Finished(sItemRange{first, last, &d->items, d}, file);
    }
    // Items first to last of each (device, first, last), in turn.
    std::vector<const TScanItem*> Items(const std::vector<std::tuple<int, int, int>>& spans) const
    {
        std::vector<const TScanItem*> items;
        for (const auto& [device, first, last] : spans)
            for (int i = first; i <= last; ++i)
                items.push_back(devices[std::size_t(device)]->items[std::size_t(i)].get());
        return items;
    }
    std::vector<const TScanItem*> Filed()
    {
        std::lock_guard<std::mutex> guard(stub->lock);
        return stub->filedItems;
    }
    void WaitForStatus(std::int32_t status)
    {
        ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return Status() == status; }, 20000));
    }

    std::vector<TGroopPoolDevice*> devices;
    std::unique_ptr<TRangeFiler> filer;
};

TEST_F(RangeFilerTest, RangesAreFiledInTheDevicesAndItemsOrderWhateverOrderTheyFinishIn)
{
    struct sCase
    {
        const char* name;
        // (device, first, last, hashed) in the order the ranges finish.
        std::vector<std::tuple<int, int, int, bool>> finished;
        // (device, first, last) in the order they are filed.
        std::vector<std::tuple<int, int, int>> filed;
    };
    const std::vector<sCase> cases = {
        {"in reverse", {{1, 0, 2, true}, {0, 4, 5, true}, {0, 2, 3, true}, {0, 0, 1, true}}, {{0, 0, 5}, {1, 0, 2}}},
        {"one given up by its crashed worker",
         {{0, 2, 3, false}, {0, 4, 5, true}, {1, 0, 2, true}, {0, 0, 1, true}},
         {{0, 0, 1}, {0, 4, 5}, {1, 0, 2}}},
        // A range that never comes holds the others up until the workers'
        // end only.
        {"one lost", {{1, 0, 2, true}, {0, 4, 5, true}, {0, 0, 1, true}}, {{0, 0, 1}, {0, 4, 5}, {1, 0, 2}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDevices();
        StartFiler();
        for (const auto& [device, first, last, hashed] : c.finished)
            Finish(device, first, last, hashed);
        filer->WorkersEnded();
        WaitForStatus(eSStatus::Ended);
        EXPECT_EQ(Filed(), Items(c.filed));
        EXPECT_EQ(Count("ThreadChangingStatus", "Ending GP(3) Scan."), 1u);
        sink.entries.clear();
    }
}

TEST_F(RangeFilerTest, AStopInTheMiddleOfARangeFilesNothingAfterIt)
{
    MakeDevices();
    TScanItem* third = devices[0]->items[2].get();
    Gate held;
    stub->fileItem = [&](TScanItem* item) {
        if (item == third)
            held.Wait();
    };
    StartFiler();
    Finish(0, 0, 1);
    Finish(0, 4, 5);
    Finish(0, 2, 3);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return held.Arrived(); }, 20000));
    // As the pool's stop does.
    {
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
        stub->status = eSStatus::Aborting;
        filer->Stop();
    }
    held.Open();
    Finish(1, 0, 2);
    filer->WorkersEnded();
    WaitForStatus(eSStatus::Aboarted);
    EXPECT_EQ(Filed(), Items({{0, 0, 2}}));
}

// The workers all end while the pool is pausing and ranges wait: the filer
// reports the pause in their place and files only once resumed.
TEST_F(RangeFilerTest, APausedFilerFilesNothingUntilTheSearchContinues)
{
    MakeDevices();
    StartFiler(eSStatus::Pausing);
    filer->Pause();
    Finish(0, 2, 5);
    Finish(0, 0, 1);
    filer->WorkersEnded();
    WaitForStatus(eSStatus::Pause);
    EXPECT_TRUE(Filed().empty());
    {
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
        stub->status = eSStatus::Run;
        filer->Resume();
    }
    WaitForStatus(eSStatus::Ended);
    EXPECT_EQ(Filed(), Items({{0, 0, 5}}));
}

} // namespace
} // namespace scantest
