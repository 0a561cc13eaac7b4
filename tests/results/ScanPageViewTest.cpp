// A result page follows its search: buttons, cursor, pausing bar, tab header
// and the grid's animation, driven by the search's events.

#include <functional>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "common/ScanFakes.h"
#include "common/ScanPageFakes.h"
#include "scan/GroupItems.h"
#include "scan/ScanMessages.h"

namespace scantest {
namespace {

using Journal = std::vector<std::string>;

class ScanPageViewTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallLogSink(&sink); }
    void TearDown() override
    {
        scan.reset();
        RemoveLogSink(&sink);
    }

    void Make(const sCriteria& criteria, std::array<std::int32_t, 4> files, const sScanParams& params = sScanParams())
    {
        scan.reset();
        journal.clear();
        sScanServices services = TestServices();
        services.poolFactory = FakePoolFactory(&journal, files);
        scan = std::make_unique<TScan>(services, params, criteria, QStringList{QStringLiteral("/a")}, false);
        auto made = std::make_unique<FakePageView>();
        page = made.get();
        scan->BuildPage(std::move(made));
        Pump();
    }
    static void Pump()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    FakePool* Pool(int kind) { return static_cast<FakePool*>(scan->Pools()[std::size_t(kind)].get()); }
    void EndPool(int kind)
    {
        Pool(kind)->OnGroupPoolTerminated();
        Pump();
    }
    void StartAndPump(bool early = false)
    {
        scan->Start(early);
        Pump();
    }
    static sCriteria Media(std::int32_t mode, bool images)
    {
        sCriteria c;
        c.Mode = mode;
        c.bImages = images;
        return c;
    }

    RecordingSink sink;
    Journal journal;
    std::unique_ptr<TScan> scan;
    FakePageView* page = nullptr;
};

TEST_F(ScanPageViewTest, ABuiltPageShowsTheWaitingSearch)
{
    Make(Media(1, true), {2, 4, 0, 5});
    for (int b = 0; b < 4; ++b)
        EXPECT_FALSE(page->enabled[std::size_t(b)]) << b;
    EXPECT_FALSE(page->busy);
}

TEST_F(ScanPageViewTest, RunStartsTheAnimationOfAnEmptyGridOnly)
{
    Make(Media(1, true), {0, 4, 0, 0});
    StartAndPump();
    EXPECT_TRUE(page->grid.animating);
    EXPECT_EQ(page->tab.notices, (std::vector<std::string>{"run"}));
    EXPECT_TRUE(page->IsButtonEnabled(eScanButton::Stop));
    EXPECT_TRUE(page->IsButtonEnabled(eScanButton::PauseContinue));
    EXPECT_FALSE(page->IsButtonEnabled(eScanButton::FilterFolders));
    EndPool(1);
    EXPECT_FALSE(page->grid.animating);
    EXPECT_EQ(page->progress.back(), true);

    // A search that has numbered a group does not animate again.
    scan->NumberGroup(*scan->Pools()[1]->NewGroup(nullptr, nullptr));
    scan->SetScanStatus(eSStatus::Run);
    Pump();
    EXPECT_FALSE(page->grid.animating);
}

TEST_F(ScanPageViewTest, PausingThenPausedThenContinued)
{
    Make(Media(1, true), {0, 4, 0, 0});
    StartAndPump();
    scan->PauseContinueClick();
    Pump();
    EXPECT_TRUE(page->busy);
    EXPECT_TRUE(page->IsButtonDown(eScanButton::PauseContinue));
    EXPECT_FALSE(page->IsButtonEnabled(eScanButton::PauseContinue));
    EXPECT_TRUE(page->IsButtonEnabled(eScanButton::Stop));
    EXPECT_TRUE(page->barVisible);
    EXPECT_EQ(page->barPosition, 0);

    Pool(1)->SetPaused();
    Pump();
    EXPECT_FALSE(page->busy);
    EXPECT_FALSE(page->barVisible);
    EXPECT_TRUE(page->IsButtonEnabled(eScanButton::PauseContinue));
    EXPECT_TRUE(page->IsButtonDown(eScanButton::PauseContinue));
    EXPECT_EQ(page->tab.notices.back(), "stopped");
    EXPECT_EQ(page->progress.back(), false);

    scan->PauseContinueClick();
    Pump();
    EXPECT_EQ(page->tab.notices.back(), "run");
    EXPECT_FALSE(page->IsButtonDown(eScanButton::PauseContinue));
}

TEST_F(ScanPageViewTest, StopDisablesTheButtonsAndTheAbortedPageRefreshes)
{
    Make(Media(1, true), {0, 4, 0, 0});
    StartAndPump();
    scan->StopClick();
    Pump();
    EXPECT_TRUE(page->busy);
    EXPECT_FALSE(page->IsButtonEnabled(eScanButton::Stop));
    EXPECT_FALSE(page->IsButtonEnabled(eScanButton::PauseContinue));
    EndPool(1);
    EXPECT_FALSE(page->busy);
    EXPECT_EQ(page->tab.notices.back(), "stopped");
    EXPECT_EQ(page->progress.back(), false);
    EXPECT_FALSE(page->IsButtonEnabled(eScanButton::FilterFolders));
}

TEST_F(ScanPageViewTest, FoldersButtonAtTheEnd)
{
    struct Case
    {
        bool compareFiles;
        bool startedEarly;
        bool folders;
    };
    for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false},
                         Case{true, true, false}}) {
        sScanParams params;
        params.CompareFilesMode = c.compareFiles;
        Make(Media(1, true), {0, 4, 0, 0}, params);
        StartAndPump(c.startedEarly);
        EndPool(1);
        EXPECT_EQ(page->IsButtonEnabled(eScanButton::FilterFolders), c.folders);
        EXPECT_FALSE(page->IsButtonEnabled(eScanButton::Stop));
        EXPECT_EQ(page->tab.notices.back(), "ended");
    }
}

TEST_F(ScanPageViewTest, PausingBar)
{
    Make(Media(1, true), {0, 4, 0, 0});
    // One worker: shown, then hidden at once.
    scan->PostToDispatcher(WM_ScanThreadsProgress, 1, 1);
    Pump();
    EXPECT_EQ(page->barShown, 1);
    EXPECT_FALSE(page->barVisible);
    scan->PostToDispatcher(WM_ScanThreadsProgress, 3, 1);
    scan->PostToDispatcher(WM_ScanThreadsProgress, 3, 2);
    Pump();
    EXPECT_TRUE(page->barVisible);
    EXPECT_EQ(page->barMaximum, 3);
    EXPECT_EQ(page->barPosition, 2);
    scan->PostToDispatcher(WM_ScanThreadsProgress, 3, 3);
    Pump();
    EXPECT_FALSE(page->barVisible);
}

TEST_F(ScanPageViewTest, FoldersToggleStartsTheFolderSearchOnceThenFilters)
{
    bool hasRun = false;
    Make(Media(0, false), {0, 0, 0, 0});
    scan->SetDuplicateFolders(std::make_unique<FakeFolderSearch>(&hasRun));
    StartAndPump();
    ASSERT_TRUE(page->IsButtonEnabled(eScanButton::FilterFolders));

    scan->PostToDispatcher(WM_ToggleFoldersView, 0, 0);
    Pump();
    EXPECT_TRUE(page->IsButtonDown(eScanButton::FilterFolders));
    EXPECT_EQ(journal, (Journal{"start 0"}));
    hasRun = true;
    EndPool(0);
    EXPECT_EQ(scan->Status(), eSStatus::Ended);

    // Now it only shows or hides the folder groups: the results' filter of
    // the plain files takes and loses the folders' bit alone.
    scan->PostToDispatcher(WM_ToggleFoldersView, 0, 0);
    Pump();
    EXPECT_FALSE(page->IsButtonDown(eScanButton::FilterFolders));
    EXPECT_EQ(page->grid.results.DisplayFilter(0), 2);
    scan->PostToDispatcher(WM_ToggleFoldersView, 0, 0);
    Pump();
    EXPECT_EQ(page->grid.results.DisplayFilter(0), 0);
    EXPECT_EQ(journal, (Journal{"start 0"}));
}

TEST_F(ScanPageViewTest, FoldersToggleIgnoredOutsideModeZeroOrWithTheButtonDisabled)
{
    for (const auto& [mode, enabled] : {std::pair{1, true}, std::pair{0, false}}) {
        Make(Media(mode, true), {0, 0, 0, 0});
        ToldSelections told;
        page->grid.results.AddView(&told);
        page->SetButtonEnabled(eScanButton::FilterFolders, enabled);
        scan->PostToDispatcher(WM_ToggleFoldersView, 0, 0);
        Pump();
        EXPECT_FALSE(page->IsButtonDown(eScanButton::FilterFolders)) << mode;
        EXPECT_EQ(page->grid.results.DisplayFilter(0), 0) << mode;
        EXPECT_EQ(told.count, 0) << mode;
    }
}

TEST_F(ScanPageViewTest, GroupsAndFreedVolumeReachThePage)
{
    Make(Media(1, true), {0, 4, 0, 0});
    auto groups = std::make_unique<sNewGroups>();
    groups->Init(1);
    scan->QueueNewGroups(std::move(groups));
    scan->AddRecoveredVolume(10);
    Pump();
    EXPECT_EQ(page->groupBatches, 1);
    EXPECT_EQ(page->volumeRefreshes, 1);
}

// The page follows its results itself once registered with them: files
// reordered count again in its counters (a direction without an order moves
// none), and the other view counts its chart again.
TEST_F(ScanPageViewTest, ThePageFollowsItsResults)
{
    FakePageView page;
    TScanResults& results = page.Results();
    results.AddView(&page);
    struct sCase
    {
        const char* name;
        std::function<void()> command;
        int counters;
        int histo;
    };
    const sCase cases[] = {
        {"a direction without an order", [&] { results.SetItemOrderDirection(true); }, 0, 0},
        {"an item order", [&] { results.OrderItemsBy(4); }, 1, 0},
        {"the files turned around", [&] { results.ReverseItemsOfGroups(); }, 1, 0},
        {"the unique files", [&] { results.ShowSingleItems(true); }, 0, 1},
        {"the duplicates again", [&] { results.ShowSingleItems(false); }, 0, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        page.counterRefreshes = 0;
        page.histoRefreshes = 0;
        c.command();
        EXPECT_EQ(page.counterRefreshes, c.counters);
        EXPECT_EQ(page.histoRefreshes, c.histo);
    }
}

} // namespace
} // namespace scantest
