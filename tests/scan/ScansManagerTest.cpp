#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include "ScanFakes.h"
#include "scan/ScanMessages.h"
#include "scan/ScansManager.h"

namespace scantest {
namespace {

// An identification window that deletes its search as it goes, as a
// cancelled identification does.
class DroppingWindow : public QObject
{
public:
    ~DroppingWindow() override
    {
        if (manager != nullptr)
            manager->DeleteScan(scan, false);
    }
    TScansManager* manager = nullptr;
    TScan* scan = nullptr;
};

class ScansManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallLogSink(&sink);
        manager = std::make_unique<TScansManager>(nullptr, &strip, &main, FakePoolFactory(&journal, {0, 3, 0, 0}));
        main.manager = manager.get();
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
    // A search past its identification with a built page; running unless
    // told otherwise.
    TScan* Started(bool run = true, int tabWidth = 100)
    {
        QObject* window = new QObject;
        TScan* scan = manager->CreateScan(window, sScanParams(), Images(), {}, false);
        auto made = std::make_unique<FakePage>();
        made->tab.width = tabWidth;
        pages[scan] = made.get();
        scan->BuildPage(std::move(made));
        // Stopped at the end of a test, its run ends as the workers would.
        for (const auto& pool : scan->Pools)
            static_cast<FakePool*>(pool.get())->endOnStop = true;
        manager->RemovePreparation(window);
        delete window;
        if (run) {
            scan->Start(false);
            Pump();
        }
        return scan;
    }
    // A search whose only pool ran to its end.
    TScan* Ended()
    {
        TScan* scan = Started();
        scan->Pools[1]->OnGroupPoolTerminated();
        Pump();
        return scan;
    }
    static void Pump()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    TScan* Visible() const { return manager->GetSelectedScan(); }

    RecordingSink sink;
    FakeMainWindow main;
    FakeTabStrip strip;
    std::vector<std::string> journal;
    std::map<TScan*, FakePage*> pages;
    std::unique_ptr<TScansManager> manager;
};

TEST_F(ScansManagerTest, LayoutTabs)
{
    // Strip 250 wide: two tabs of 100 in the first row, the third below.
    TScan* a = Started(false);
    TScan* b = Started(false);
    TScan* c = Started(false);
    manager->LayoutTabs();
    EXPECT_EQ(strip.height, 24 + 22);
    manager->LayoutTabs(); // the same again
    EXPECT_EQ(std::pair(pages[a]->tab.left, pages[a]->tab.top), std::pair(0, 1));
    EXPECT_EQ(std::pair(pages[b]->tab.left, pages[b]->tab.top), std::pair(103, 1));
    EXPECT_EQ(std::pair(pages[c]->tab.left, pages[c]->tab.top), std::pair(0, 23));
    EXPECT_EQ(strip.height, 24 + 22);

    // A tab wider than the strip starts a row of its own even when first,
    // leaving an empty row above it.
    manager.reset();
    pages.clear();
    manager = std::make_unique<TScansManager>(nullptr, &strip, &main, FakePoolFactory(&journal, {0, 3, 0, 0}));
    main.manager = manager.get();
    TScan* wide = Started(false, 300);
    TScan* next = Started(false, 100);
    manager->LayoutTabs();
    EXPECT_EQ(std::pair(pages[wide]->tab.left, pages[wide]->tab.top), std::pair(0, 23));
    EXPECT_EQ(std::pair(pages[next]->tab.left, pages[next]->tab.top), std::pair(0, 45));
    EXPECT_EQ(strip.height, 24 + 44);
}

TEST_F(ScansManagerTest, SelectShowsOnePageAndFocusesItsGrid)
{
    TScan* a = Started(false);
    TScan* b = Started(false);
    manager->SelectScan(a);
    EXPECT_EQ(Visible(), a);
    manager->SelectScan(b);
    EXPECT_EQ(Visible(), b);
    EXPECT_FALSE(pages[a]->visible);
    EXPECT_FALSE(pages[a]->tab.selected);
    EXPECT_FALSE(pages[a]->grid.selectFormVisible);
    EXPECT_TRUE(pages[b]->tab.selected);
    EXPECT_TRUE(pages[b]->grid.selectFormVisible);
    Pump();
    EXPECT_EQ(pages[b]->grid.receiver.Count(WM_GridSetFocus), 1u);
    EXPECT_EQ(main.pages.back(), "result");
}

TEST_F(ScansManagerTest, DeleteSelectsTheSearchBeforeOrTheNewFirst)
{
    TScan* a = Ended();
    TScan* b = Ended();
    TScan* c = Ended();
    manager->SelectScan(c);
    manager->DeleteScan(c, true);
    EXPECT_EQ(Visible(), b);
    manager->DeleteScan(a, true);
    EXPECT_EQ(Visible(), b);
    EXPECT_EQ(manager->GetScan(0), b);

    // A second close request of a deleted search is ignored.
    manager->DeleteScan(a, true);
    EXPECT_EQ(manager->GetScanCount(true), 1);
    EXPECT_EQ(Visible(), b);
}

TEST_F(ScansManagerTest, CloseRequestsThroughTheMainWindow)
{
    TScan* a = Ended();
    TScan* b = Ended();
    manager->SelectScan(b);
    b->RequestClose();
    b->RequestClose(); // two posts for one search
    Pump();
    EXPECT_EQ(manager->GetScanCount(true), 1);
    EXPECT_EQ(Visible(), a);
}

TEST_F(ScansManagerTest, LastPageGoneWhileOthersIdentifyShowsTheConfigurationPage)
{
    TScan* a = Ended();
    QObject* identifying = new QObject;
    manager->CreateScan(identifying, sScanParams(), Images(), {}, false);
    EXPECT_EQ(manager->GetScanCount(true), 2);
    EXPECT_EQ(manager->GetScanCount(false), 1);
    main.pages.clear();
    manager->DeleteScan(a, true);
    EXPECT_EQ(main.pages, (std::vector<std::string>{"config"}));
    manager->DeletePreparation(identifying);
    EXPECT_EQ(manager->GetScanCount(true), 0);
}

TEST_F(ScansManagerTest, PreparationThatDeletesItsSearchIsNotDeletedTwice)
{
    auto* window = new DroppingWindow;
    window->manager = manager.get();
    window->scan = manager->CreateScan(window, sScanParams(), Images(), {}, false);
    manager->DeletePreparation(window);
    EXPECT_EQ(manager->GetScanCount(true), 0);
    EXPECT_EQ(manager->GetScanCount(false), 0);
}

TEST_F(ScansManagerTest, RunningAndCompletedCounts)
{
    TScan* running = Started();
    TScan* ended = Ended();
    TScan* busy = Ended();
    pages[busy]->grid.jobRunning = true;
    EXPECT_EQ(manager->CountRunningScans(), 2);
    EXPECT_EQ(manager->CountCompletedScans(), 1);

    // Without stop only the completed one goes.
    manager->CloseScans(false);
    EXPECT_EQ(manager->GetScanCount(true), 2);
    EXPECT_TRUE(manager->HasScan(running));
    EXPECT_TRUE(manager->HasScan(busy));
    EXPECT_FALSE(manager->HasScan(ended));
    EXPECT_EQ(running->Status, eSStatus::Run);
    EXPECT_TRUE(journal.end() == std::find(journal.begin(), journal.end(), "stop 1"));
    pages[busy]->grid.jobRunning = false;
}

TEST_F(ScansManagerTest, CloseScansWithStopWaitsForTheStopThroughTheEventLoop)
{
    Started();
    TScan* pausing = Started();
    pausing->PauseContinueClick();
    // Its workers pause only once the stop is awaited.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [pausing] { pausing->Pools[1]->SetPaused(); }, Qt::QueuedConnection);
    manager->pollInterval = std::chrono::milliseconds(1);
    manager->CloseScans(true);
    EXPECT_EQ(manager->GetScanCount(true), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "stop 1"), 2);
    EXPECT_EQ(main.pages.back(), "config");
    const auto aborted = [this] {
        int n = 0;
        for (const QString& e : sink.entries)
            n += e.endsWith(QStringLiteral("Aborting=>Aboarted"));
        return n;
    };
    EXPECT_EQ(aborted(), 2);

    // A search that never started is closed without a wait.
    Started(false);
    manager->CloseScans(true);
    EXPECT_EQ(manager->GetScanCount(true), 0);
}

} // namespace
} // namespace scantest
