#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/ScanFakes.h"
#include "scan/ScanShared.h"
#include "scan/ScansManager.h"

namespace scantest {
namespace {

// The manager over fake pools (pool 1 holds three files); searches identify
// a small folder of the test.
class ScansManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallLogSink(&sink);
        ASSERT_TRUE(root.isValid());
        QFile file(root.path() + QStringLiteral("/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abc");
        devices = LocalDeviceOf(root.path());
        manager = std::make_unique<TScansManager>();
    }
    void TearDown() override
    {
        manager.reset();
        RemoveLogSink(&sink);
    }

    static sCriteria Images()
    {
        sCriteria c;
        c.Mode = 1;
        c.bImages = true;
        return c;
    }
    sScanServices Services()
    {
        sScanServices services = TestServices();
        services.devices = &devices;
        services.poolFactory = FakePoolFactory(&journal, {0, 3, 0, 0});
        return services;
    }
    sIdentifySources Sources() const
    {
        sIdentifySources sources;
        sources.checkedPaths = {root.path()};
        return sources;
    }
    // A search made by the manager, observed by the test from the start.
    TScan* Create(const sIdentifySources& sources)
    {
        TScan* scan = manager->CreateScan(Services(), sources, sScanParams(), Images(), false);
        // Stopped at the end of a test, its run ends as the workers would.
        for (const auto& pool : scan->Pools())
            static_cast<FakePool*>(pool.get())->endOnStop = true;
        auto observer = std::make_unique<RecordingObserver>();
        scan->AddObserver(observer.get());
        observers[scan] = std::move(observer);
        return scan;
    }
    // A search past its identification, comparing: the search runs and its
    // pool was started (the start reaches the pool by a later event).
    TScan* Started()
    {
        TScan* scan = Create(Sources());
        EXPECT_TRUE(testutil::ProcessEventsUntil(
            [&] { return scan->Status() == eSStatus::Run && scan->Pools()[1]->status == eSStatus::Run; }, 20000));
        return scan;
    }
    // A search whose only pool ran to its end.
    TScan* Ended()
    {
        TScan* scan = Started();
        scan->Pools()[1]->OnGroupPoolTerminated();
        EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Ended; }, 20000));
        return scan;
    }

    RecordingSink sink;
    QTemporaryDir root;
    TDeviceList devices;
    std::vector<std::string> journal;
    std::map<TScan*, std::unique_ptr<RecordingObserver>> observers;
    std::unique_ptr<TScansManager> manager;
};

TEST_F(ScansManagerTest, ASearchIdentifiesThenComparesAndIsNoLongerAPreparation)
{
    TScan* scan = Create(Sources());
    EXPECT_TRUE(scan->IsIdentifying());
    EXPECT_TRUE(manager->IsPreparation(scan));
    EXPECT_EQ(manager->GetScanCount(true), 1);
    EXPECT_EQ(manager->GetScanCount(false), 0);
    // The status turns on the identifying thread; the manager and the
    // observers hear of the end of identification by later events.
    const RecordingObserver& seen = *observers[scan];
    ASSERT_TRUE(testutil::ProcessEventsUntil(
        [&] { return scan->Status() == eSStatus::Run && !journal.empty() && !seen.Of("identified").empty(); },
        20000));
    EXPECT_FALSE(manager->IsPreparation(scan));
    EXPECT_EQ(manager->GetScanCount(false), 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"start 1"}));
    EXPECT_EQ(scan->Folders(), QStringList{root.path()});
    EXPECT_EQ(scan->FoldersFound(), 1);
    ASSERT_GE(seen.events.size(), 3u);
    EXPECT_EQ(seen.Of("identified"), std::vector<std::string>{"identified 0"});
    EXPECT_EQ(seen.lastProgress.files, 1);
}

TEST_F(ScansManagerTest, NothingToScanOrCancelledDeletesTheSearchOnceItsWindowsKnow)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        sIdentifySources sources;
        sources.checkedPaths = {cancel ? root.path() : QStringLiteral("smb://nowhere/share")};
        TScan* scan = Create(sources);
        RecordingObserver* seen = observers[scan].get();
        if (cancel)
            scan->CancelIdentification();
        ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return manager->GetScanCount(true) == 0; }, 20000));
        const std::string state = cancel ? "identified 2" : "identified 3";
        EXPECT_EQ(seen->Of("identified"), std::vector<std::string>{state});
        EXPECT_EQ(seen->events.back(), "deleted");
        EXPECT_EQ(seen->Count("status"), 0u);
        EXPECT_TRUE(journal.empty());
    }
}

TEST_F(ScansManagerTest, DeletePreparationCancelsTheIdentification)
{
    TScan* scan = Create(Sources());
    manager->DeletePreparation(scan);
    EXPECT_EQ(manager->GetScanCount(true), 0);
    // Nothing of the search runs after it went.
    testutil::ProcessEventsFor(50);
    EXPECT_TRUE(journal.empty());
}

TEST_F(ScansManagerTest, DeleteGivesTheIndexOnceAndIgnoresOtherPointers)
{
    TScan* a = Ended();
    TScan* b = Ended();
    TScan* c = Ended();
    EXPECT_EQ(manager->DeleteScan(c), 2);
    EXPECT_EQ(manager->DeleteScan(a), 0);
    EXPECT_EQ(manager->DeleteScan(a), -1);
    EXPECT_EQ(manager->GetScanCount(true), 1);
    EXPECT_EQ(manager->GetScan(0), b);
}

// The descriptors held open ahead and the locks of the cache copies are
// the program's, not a search's: the searches of one manager share them,
// whichever is running; services that bring their own keep them; a search
// made outside a manager has its own.
TEST_F(ScansManagerTest, TheSearchesOfAManagerShareTheirDescriptorsAndCopyLocks)
{
    TScan* a = Ended();
    TScan* b = Ended();
    EXPECT_EQ(&a->Shared(), &b->Shared());
    a->Shared().openAheadLeft -= kOpenAheadPerBatch;
    EXPECT_EQ(b->Shared().openAheadLeft.load(), kOpenAheadBudget - kOpenAheadPerBatch);
    a->Shared().openAheadLeft += kOpenAheadPerBatch;

    sScanServices brought = Services();
    brought.shared = std::make_shared<sScanShared>();
    TScan* own = manager->CreateScan(brought, Sources(), sScanParams(), Images(), false);
    EXPECT_EQ(&own->Shared(), brought.shared.get());
    manager->DeletePreparation(own);

    TScanRecord record(Images(), sScanParams(), TestServices());
    EXPECT_NE(&record.Shared(), &a->Shared());
    EXPECT_EQ(record.Shared().openAheadLeft.load(), kOpenAheadBudget);
}

TEST_F(ScansManagerTest, RunningAndCompletedCounts)
{
    TScan* running = Started();
    TScan* ended = Ended();
    TScan* busy = Ended();
    auto page = std::make_unique<FakePage>();
    FakePage* busyPage = page.get();
    busy->SetResults(&busyPage->results);
    busy->BuildPage(std::move(page));
    busyPage->results.jobRunning = true;
    EXPECT_EQ(manager->CountRunningScans(), 2);
    EXPECT_EQ(manager->CountCompletedScans(), 1);

    // Without stop only the completed one goes.
    manager->CloseScans(false);
    EXPECT_EQ(manager->GetScanCount(true), 2);
    EXPECT_TRUE(manager->HasScan(running));
    EXPECT_TRUE(manager->HasScan(busy));
    EXPECT_FALSE(manager->HasScan(ended));
    EXPECT_EQ(running->Status(), eSStatus::Run);
    EXPECT_TRUE(journal.end() == std::find(journal.begin(), journal.end(), "stop 1"));
    busyPage->results.jobRunning = false;
}

TEST_F(ScansManagerTest, CloseScansWithStopWaitsForTheStopThroughTheEventLoop)
{
    Started();
    TScan* pausing = Started();
    pausing->PauseContinueClick();
    // Its workers pause only once the stop is awaited.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [pausing] { pausing->Pools()[1]->SetPaused(); }, Qt::QueuedConnection);
    manager->pollInterval = std::chrono::milliseconds(1);
    journal.clear();
    manager->CloseScans(true);
    EXPECT_EQ(manager->GetScanCount(true), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "stop 1"), 2);
    const auto aborted = [this] {
        int n = 0;
        for (const QString& e : sink.entries)
            n += e.endsWith(QStringLiteral("Aborting=>Aboarted"));
        return n;
    };
    EXPECT_EQ(aborted(), 2);

    // A search still identifying is closed without a wait.
    Create(Sources());
    manager->CloseAll();
    EXPECT_EQ(manager->GetScanCount(true), 0);
}

} // namespace
} // namespace scantest
