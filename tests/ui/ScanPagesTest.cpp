// The main window's side of its searches: tab headers, the shown page, close
// requests, tips and crash reports.

#include <map>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/MsgDlg.h"
#include "common/EventWait.h"
#include "common/MsgRecorder.h"
#include "common/ScanFakes.h"
#include "common/ScanPageFakes.h"
#include "scan/ScanMessages.h"
#include "scan/ScansManager.h"
#include "ui/ScanPages.h"

namespace scantest {
namespace {

class FakeMainWindow : public IScanMainWindow
{
public:
    HWND Handle() const override { return receiver.Handle(); }
    void WM_FilesIdentified(TScan* scan, std::int32_t state) override
    {
        messages.push_back({::WM_FilesIdentified, reinterpret_cast<WPARAM>(scan), state});
    }
    void WM_ScanChangeStatus(TScan* scan, std::int32_t status) override
    {
        messages.push_back({::WM_ScanChangeStatus, reinterpret_cast<WPARAM>(scan), status});
    }
    // The window's part of a close request: the page goes.
    void WM_ScanCloseRequest(TScan* scan) override
    {
        messages.push_back({::WM_ScanCloseRequest, reinterpret_cast<WPARAM>(scan), 0});
        if (scanPages != nullptr)
            scanPages->DeleteScan(scan, true);
    }
    void OnScanStarted(TScan* scan) override { started.push_back(scan); }
    void PreventSystemSleep(bool force) override { keepAwake.push_back(force); }
    void SendThreadCrashEvent(const QString& description) override { crashes.push_back(description); }
    void ShowScanConfigPage() override { pages.push_back("config"); }
    void ShowScanResultPage() override { pages.push_back("result"); }

    struct sMessage
    {
        unsigned msg;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const sMessage&) const = default;
    };
    testutil::TMsgRecorder receiver;
    TScanPages* scanPages = nullptr;
    std::vector<sMessage> messages;
    std::vector<bool> keepAwake;
    std::vector<TScan*> started;
    std::vector<QString> crashes;
    std::vector<std::string> pages;
};

class FakeTabStrip : public IScanTabStrip
{
public:
    int Width() const override { return width; }
    int MinHeight() const override { return minHeight; }
    void SetHeight(int h) override { height = h; }
    void OrderTabStops() override {}

    int width = 250;
    int minHeight = 24;
    int height = 0;
};

struct sDelayed
{
    unsigned msg;
    WPARAM wParam;
    int delayMs;
    bool operator==(const sDelayed&) const = default;
};

class ScanPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QFile file(root.path() + QStringLiteral("/a.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        devices = LocalDeviceOf(root.path());
        manager = std::make_unique<TScansManager>();
        Pages();
    }
    void TearDown() override
    {
        pages.reset();
        manager.reset();
        SetMsgDlgHandler({});
    }
    void Pages()
    {
        pages = std::make_unique<TScanPages>(*manager, &strip, &main);
        main.scanPages = pages.get();
        pages->PostDelayed = [this](HWND, unsigned msg, WPARAM w, LPARAM, int delay) {
            delayed.push_back({msg, w, delay});
            return true;
        };
    }
    static void Pump()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // A search past its identification, comparing, with a page and a tab
    // of the width.
    TScan* Started(int tabWidth = 100)
    {
        sScanServices services = TestServices();
        services.devices = &devices;
        services.poolFactory = FakePoolFactory(&journal, {0, 3, 0, 0});
        sIdentifySources sources;
        sources.checkedPaths = {root.path()};
        sCriteria criteria;
        criteria.Mode = 1;
        criteria.bImages = true;
        TScan* scan = manager->CreateScan(services, sources, sScanParams(), criteria, false);
        pages->Watch(scan);
        for (const auto& pool : scan->Pools())
            static_cast<FakePool*>(pool.get())->endOnStop = true;
        EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Run; }, 20000));
        auto made = std::make_unique<FakePageView>();
        made->tab.width = tabWidth;
        views[scan] = made.get();
        scan->BuildPage(std::move(made));
        Pump();
        return scan;
    }
    // A search whose only pool ran to its end.
    TScan* Ended()
    {
        TScan* scan = Started();
        scan->Pools()[1]->OnGroupPoolTerminated();
        Pump();
        return scan;
    }
    TScan* Visible() const { return pages->GetSelectedScan(); }

    QTemporaryDir root;
    TDeviceList devices;
    FakeMainWindow main;
    FakeTabStrip strip;
    std::vector<std::string> journal;
    std::vector<sDelayed> delayed;
    std::map<TScan*, FakePageView*> views;
    std::unique_ptr<TScansManager> manager;
    std::unique_ptr<TScanPages> pages;
};

TEST_F(ScanPagesTest, LayoutTabs)
{
    // Strip 250 wide: two tabs of 100 in the first row, the third below.
    TScan* a = Started();
    TScan* b = Started();
    TScan* c = Started();
    pages->LayoutTabs();
    EXPECT_EQ(strip.height, 24 + 22);
    pages->LayoutTabs(); // the same again
    EXPECT_EQ(std::pair(views[a]->tab.left, views[a]->tab.top), std::pair(0, 1));
    EXPECT_EQ(std::pair(views[b]->tab.left, views[b]->tab.top), std::pair(103, 1));
    EXPECT_EQ(std::pair(views[c]->tab.left, views[c]->tab.top), std::pair(0, 23));
    EXPECT_EQ(strip.height, 24 + 22);

    // A tab wider than the strip starts a row of its own even when first,
    // leaving an empty row above it.
    pages.reset();
    manager = std::make_unique<TScansManager>();
    Pages();
    views.clear();
    TScan* wide = Started(300);
    TScan* next = Started(100);
    pages->LayoutTabs();
    EXPECT_EQ(std::pair(views[wide]->tab.left, views[wide]->tab.top), std::pair(0, 23));
    EXPECT_EQ(std::pair(views[next]->tab.left, views[next]->tab.top), std::pair(0, 45));
    EXPECT_EQ(strip.height, 24 + 44);
}

TEST_F(ScanPagesTest, SelectShowsOnePageAndFocusesItsGrid)
{
    TScan* a = Started();
    TScan* b = Started();
    pages->SelectScan(a);
    EXPECT_EQ(Visible(), a);
    pages->SelectScan(b);
    EXPECT_EQ(Visible(), b);
    EXPECT_FALSE(views[a]->visible);
    EXPECT_FALSE(views[a]->tab.selected);
    EXPECT_FALSE(views[a]->grid.selectFormVisible);
    EXPECT_TRUE(views[b]->tab.selected);
    EXPECT_TRUE(views[b]->grid.selectFormVisible);
    Pump();
    EXPECT_EQ(views[b]->grid.receiver.Count(WM_GridSetFocus), 1u);
    EXPECT_EQ(main.pages.back(), "result");
}

TEST_F(ScanPagesTest, DeleteSelectsTheSearchBeforeOrTheNewFirst)
{
    TScan* a = Ended();
    TScan* b = Ended();
    TScan* c = Ended();
    pages->SelectScan(c);
    pages->DeleteScan(c, true);
    EXPECT_EQ(Visible(), b);
    pages->DeleteScan(a, true);
    EXPECT_EQ(Visible(), b);
    EXPECT_EQ(manager->GetScan(0), b);

    // A second close request of a deleted search is ignored.
    pages->DeleteScan(a, true);
    EXPECT_EQ(manager->GetScanCount(true), 1);
    EXPECT_EQ(Visible(), b);
}

TEST_F(ScanPagesTest, CloseRequestsOfAFinishedSearchCloseItsPage)
{
    TScan* a = Ended();
    TScan* b = Ended();
    pages->SelectScan(b);
    pages->RequestClose(b);
    b->RequestClose(); // two requests for one search
    Pump();
    EXPECT_EQ(manager->GetScanCount(true), 1);
    EXPECT_EQ(Visible(), a);
}

TEST_F(ScanPagesTest, CloseOfARunningSearchAsksFirstAndClosesAtTheEnd)
{
    TScan* scan = Started();
    std::vector<QString> asked;
    int answer = mrNo;
    SetMsgDlgHandler([&](const QString& text, int kind, int, int, QObject*) {
        asked.push_back(text + QString::number(kind));
        return answer;
    });
    pages->RequestClose(scan);
    EXPECT_FALSE(scan->CloseRequested());
    EXPECT_EQ(scan->Status(), eSStatus::Run);
    answer = mrYes;
    pages->RequestClose(scan);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(scan->CloseRequested());
    // Stopped, its run ends, and the page goes.
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return manager->GetScanCount(true) == 0; }, 20000));
    EXPECT_EQ(main.pages.back(), "config");
    EXPECT_TRUE(delayed.empty()); // no tips for a page that closes
}

TEST_F(ScanPagesTest, LastPageGoneWhileOthersIdentifyShowsTheConfigurationPage)
{
    TScan* a = Ended();
    sScanServices services = TestServices();
    sIdentifySources never;
    never.checkedPaths = {QStringLiteral("#Phone")}; // no such device: nothing to scan, later
    manager->CreateScan(services, never, sScanParams(), sCriteria(), false);
    EXPECT_EQ(manager->GetScanCount(true), 2);
    EXPECT_EQ(manager->GetScanCount(false), 1);
    main.pages.clear();
    pages->DeleteScan(a, true);
    EXPECT_EQ(main.pages, (std::vector<std::string>{"config"}));
    pages->CloseAll();
    EXPECT_EQ(manager->GetScanCount(true), 0);
}

TEST_F(ScanPagesTest, TipsAtANormalEndWhenAskedAndTheStartAndCrashesReachTheMainWindow)
{
    for (const bool tips : {false, true}) {
        delayed.clear();
        main.ShowHint = tips;
        TScan* scan = Ended();
        const std::vector<sDelayed> expected = {{WM_ShowTip, 2, 500}, {WM_ShowTip, 4, 500}, {WM_ShowTip, 5, 500}};
        EXPECT_EQ(delayed, tips ? expected : std::vector<sDelayed>{});
        EXPECT_EQ(main.started.back(), scan);
        scan->ReportThreadCrash(QStringLiteral("worker 1"));
        Pump();
        EXPECT_EQ(main.crashes.back(), QStringLiteral("worker 1"));
    }
}

TEST_F(ScanPagesTest, TheSearchsLifeReachesTheWindowAsItsMessagesInOrder)
{
    using M = FakeMainWindow::sMessage;
    TScan* ended = Ended();
    const auto w = [](TScan* scan) { return reinterpret_cast<WPARAM>(scan); };
    EXPECT_EQ(main.messages, (std::vector<M>{{WM_FilesIdentified, w(ended), 0}, {WM_ScanChangeStatus, w(ended), 6}}));

    // Paused, resumed and stopped: 2 and 4, each once, whatever the page's
    // own repeats of a status.
    main.messages.clear();
    TScan* stopped = Started();
    stopped->PauseContinueClick();
    stopped->Pools()[1]->SetPaused();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return stopped->Status() == eSStatus::Pause; }, 20000));
    stopped->PauseContinueClick();
    stopped->StopClick();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return stopped->IsFinished(true); }, 20000));
    Pump();
    EXPECT_EQ(main.messages, (std::vector<M>{{WM_FilesIdentified, w(stopped), 0},
                                             {WM_ScanChangeStatus, w(stopped), 2},
                                             {WM_ScanChangeStatus, w(stopped), 4}}));

    // A close request goes to the window, which closes the page.
    main.messages.clear();
    stopped->RequestClose();
    Pump();
    EXPECT_EQ(main.messages, (std::vector<M>{{WM_ScanCloseRequest, w(stopped), 0}}));
    EXPECT_FALSE(manager->HasScan(stopped));
    // Only a search that never compared tells the window it went.
    EXPECT_EQ(main.receiver.Count(WM_ScanDeleted), 0u);

    // Nothing to scan: the window hears it, then the search goes.
    main.messages.clear();
    sScanServices services = TestServices();
    sIdentifySources never;
    never.checkedPaths = {QStringLiteral("#Phone")};
    TScan* nothing = manager->CreateScan(services, never, sScanParams(), sCriteria(), false);
    pages->Watch(nothing);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return main.receiver.Count(WM_ScanDeleted) == 1; }, 20000));
    EXPECT_EQ(main.messages, (std::vector<M>{{WM_FilesIdentified, w(nothing), 3}}));
}

TEST_F(ScanPagesTest, TheProgramsSearchesKeepTheSystemAwakeThroughTheWindow)
{
    const sScanServices services = ProgramScanServices(&main);
    ASSERT_TRUE(services.preventSystemSleep);
    services.preventSystemSleep(true);
    EXPECT_EQ(main.keepAwake, std::vector<bool>{true});
    EXPECT_FALSE(ProgramScanServices(nullptr).preventSystemSleep);
}

TEST_F(ScanPagesTest, CloseScansLeavesRunningOnesAndShowsAPage)
{
    TScan* running = Started();
    TScan* ended = Ended();
    pages->SelectScan(ended);
    pages->CloseScans(false);
    EXPECT_FALSE(manager->HasScan(ended));
    EXPECT_EQ(Visible(), running);
    pages->CloseScans(true);
    EXPECT_EQ(manager->GetScanCount(true), 0);
    EXPECT_EQ(main.pages.back(), "config");
}

} // namespace
} // namespace scantest
