#include <algorithm>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/Lang.h"
#include "common/ScanFakes.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/ScanItem.h"
#include "scan/ScanMessages.h"

namespace scantest {
namespace {

using Journal = std::vector<std::string>;

// A search on fake pools with a recording page and observer, its clock in
// the test's hands.
class ScanStatusTest : public ::testing::Test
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
        observer = std::make_unique<RecordingObserver>();
        sScanServices services = TestServices();
        services.poolFactory = FakePoolFactory(&journal, files);
        services.clock = [this] { return now; };
        scan = std::make_unique<TScan>(services, params, criteria, QStringList{QStringLiteral("/a")}, false);
        scan->AddObserver(observer.get());
    }
    void Build()
    {
        auto made = std::make_unique<FakePage>();
        page = made.get();
        scan->SetResults(&page->results);
        scan->BuildPage(std::move(made));
    }
    // Delivers what was posted, and what that posted in turn.
    static void Pump()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    FakePool* Pool(int kind) { return static_cast<FakePool*>(scan->Pools()[std::size_t(kind)].get()); }
    // The running pool's last worker ends.
    void EndPool(int kind)
    {
        Pool(kind)->OnGroupPoolTerminated();
        Pump();
    }
    // Starts the search and ends every pool it starts.
    void RunToEnd()
    {
        scan->Start(false);
        Pump();
        while (!journal.empty() && journal.back().rfind("start ", 0) == 0
               && Pool(journal.back().back() - '0')->status == eSStatus::Run)
            EndPool(journal.back().back() - '0');
    }
    // The status reports the search acted on, in order: Pausing, Aborting or
    // Ending, read from the statuses they led to.
    std::vector<std::int32_t> Reports() const
    {
        std::vector<std::int32_t> out;
        for (const std::string& e : observer->Of("status ")) {
            if (e.ends_with("=>Pause"))
                out.push_back(eSStatus::Pausing);
            else if (e.ends_with("=>Aboarted"))
                out.push_back(eSStatus::Aborting);
            else if (e.ends_with("=>Ended"))
                out.push_back(eSStatus::Ending);
        }
        return out;
    }
    QString Logged(const QString& description) const
    {
        for (const QString& e : sink.entries)
            if (e.section(u'|', 1, 1) == description)
                return e.section(u'|', 3);
        return QStringLiteral("<none>");
    }

    static sCriteria Media(std::int32_t mode, bool images, bool videos, bool audios)
    {
        sCriteria c;
        c.Mode = mode;
        c.bImages = images;
        c.bVideos = videos;
        c.bAudios = audios;
        return c;
    }

    RecordingSink sink;
    std::unique_ptr<RecordingObserver> observer;
    Journal journal;
    std::uint64_t now = 5000;
    std::unique_ptr<TScan> scan;
    FakePage* page = nullptr;
};

TEST_F(ScanStatusTest, PoolsRunInOrderEachWhenEnabledAndHoldingFiles)
{
    struct Case
    {
        sCriteria criteria;
        std::array<std::int32_t, 4> files;
        Journal started;
    };
    const Case cases[] = {
        {Media(1, true, true, true), {9, 4, 2, 3}, {"start 1", "start 2", "start 3"}},
        {Media(1, true, false, true), {9, 4, 2, 3}, {"start 1", "start 3"}},
        {Media(2, true, true, true), {9, 4, 0, 3}, {"start 1", "start 3"}},
        {Media(2, false, false, true), {9, 4, 2, 3}, {"start 3"}},
        {Media(0, true, true, true), {9, 4, 2, 3}, {"start 0"}},
        // Identical files without files and no folder search: the end at once.
        {Media(0, true, true, true), {0, 4, 2, 3}, {}},
        {Media(1, true, true, true), {9, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        journal.clear();
        Make(c.criteria, c.files);
        Build();
        RunToEnd();
        EXPECT_EQ(journal, c.started);
        EXPECT_EQ(scan->Status(), eSStatus::Ended);
        EXPECT_EQ(Reports(), (std::vector<std::int32_t>{eSStatus::Ending}));
        EXPECT_EQ(scan->CurrentPool(), nullptr);
        EXPECT_EQ(page->statuses.back(), eSStatus::Ended);
    }
}

TEST_F(ScanStatusTest, PausingWhileAPoolEndsAndAnotherWaitsGivesPauseThenContinueStartsIt)
{
    Make(Media(1, true, false, true), {0, 4, 0, 3});
    Build();
    scan->Start(false);
    Pump();
    scan->PauseContinueClick();
    EXPECT_EQ(scan->Status(), eSStatus::Pausing);
    EndPool(1);
    EXPECT_EQ(scan->Status(), eSStatus::Pause);
    EXPECT_EQ(Reports(), (std::vector<std::int32_t>{eSStatus::Pausing}));
    for (const auto& pool : scan->Pools())
        EXPECT_NE(pool->status, eSStatus::Pause);

    scan->PauseContinueClick();
    Pump();
    EXPECT_EQ(scan->Status(), eSStatus::Run);
    EXPECT_EQ(journal, (Journal{"start 1", "pause 0", "pause 1", "pause 2", "pause 3", "start 3"}));
    EndPool(3);
    EXPECT_EQ(scan->Status(), eSStatus::Ended);
}

TEST_F(ScanStatusTest, PausingWhileTheLastPoolEndsGivesEnded)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->Start(false);
    Pump();
    scan->PauseContinueClick();
    EndPool(1);
    EXPECT_EQ(Reports(), (std::vector<std::int32_t>{eSStatus::Ending}));
    EXPECT_EQ(scan->Status(), eSStatus::Ended);
}

TEST_F(ScanStatusTest, PausedWorkersResumeAndThePausedTimeIsCounted)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->Start(false);
    Pump();
    scan->PauseContinueClick();
    now = 6000;
    Pool(1)->SetPaused();
    Pump();
    EXPECT_EQ(scan->Status(), eSStatus::Pause);
    EXPECT_EQ(scan->PauseStart(), 6000u);
    now = 6700;
    scan->PauseContinueClick();
    Pump();
    EXPECT_EQ(scan->Status(), eSStatus::Run);
    EXPECT_EQ(journal.back(), "resume 1");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "start 1"), 1);
    EXPECT_EQ(scan->PausedTotal(), 700u);
    EXPECT_EQ(scan->PauseStart(), 0u);
}

TEST_F(ScanStatusTest, StopWhilePausedReachesAboarted)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->Start(false);
    Pump();
    scan->PauseContinueClick();
    Pool(1)->SetPaused();
    Pump();
    scan->StopClick();
    EXPECT_EQ(scan->Status(), eSStatus::Aborting);
    EXPECT_EQ(Pool(1)->status, eSStatus::Aborting);
    EndPool(1);
    EXPECT_EQ(Pool(1)->status, eSStatus::Aboarted);
    EXPECT_EQ(scan->Status(), eSStatus::Aboarted);
    EXPECT_EQ(Reports(), (std::vector<std::int32_t>{eSStatus::Pausing, eSStatus::Aborting}));
    EXPECT_EQ(sink.Of(QStringLiteral("SetScanStatus")).back(),
              QStringLiteral("SetScanStatus|Scan Change Status|1|Scan Status: Aborting=>Aboarted"));
    EXPECT_TRUE(scan->IsFinished(true));
    EXPECT_EQ(observer->Count("close"), 0u);
}

TEST_F(ScanStatusTest, UnexpectedStatusesAreLoggedAndChangeNothing)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    Pump();
    sink.entries.clear();
    observer->events.clear();
    scan->SetScanStatus(eSStatus::Ending);
    EXPECT_EQ(sink.entries.back(), QStringLiteral("SetScanStatus|Unexpected case|4|eScanSStatus=6"));
    EXPECT_EQ(scan->Status(), eSStatus::Ending); // stored all the same
    scan->SetScanStatus(9);
    EXPECT_EQ(sink.entries.back(), QStringLiteral("SetScanStatus|Unexpected case|4|eScanSStatus=9"));

    scan->SetScanStatus(eSStatus::WaitingRun);
    Pump();
    observer->events.clear();
    scan->OnGroupPoolChangeStatus(eSStatus::Ended);
    EXPECT_EQ(sink.entries.back(), QStringLiteral("OnGroupPoolChangeStatus|Unexpected case|4|eScanSStatus=WaitingRun"));
    scan->OnChangeStatus(eSStatus::Pause);
    EXPECT_EQ(sink.entries.back(), QStringLiteral("OnChangeStatus|Unexpected case|4|eSStatus=Pause"));
    Pump();
    EXPECT_TRUE(observer->events.empty());
    EXPECT_EQ(scan->Status(), eSStatus::WaitingRun);
}

TEST_F(ScanStatusTest, PoolReportIsLoggedWithTheFolderSearchMode)
{
    sScanParams params;
    params.SearchId = 3;
    Make(Media(1, true, false, false), {0, 4, 0, 0}, params);
    Build();
    scan->Start(false);
    EXPECT_EQ(sink.Of(QStringLiteral("OnGroupPoolChangeStatus")).back(),
              QStringLiteral("OnGroupPoolChangeStatus|GroupPool change status|1|ScanId=3 ScanSStatus=Run "
                             "GroupPoolSStatus=WaitingRun Search4DuplicateFolders=Off"));
    Pump();
}

TEST_F(ScanStatusTest, BuildPageShowsThePageTheCurrentStatus)
{
    Make(Media(1, true, false, false), {2, 4, 0, 5});
    Build();
    EXPECT_TRUE(scan->PageBuilt());
    EXPECT_EQ(scan->Page(), page);
    EXPECT_EQ(sink.Of(QStringLiteral("SetScanStatus")).back(),
              QStringLiteral("SetScanStatus|Scan Change Status|1|Scan Status: WaitingRun=>WaitingRun"));
    Pump();
    EXPECT_EQ(page->statuses, (std::vector<std::int32_t>{eSStatus::WaitingRun}));
}

TEST_F(ScanStatusTest, StartFixesTheIdentificationAndStartsTheComparison)
{
    now = 1000;
    Make(Media(1, true, false, false), {2, 4, 0, 5});
    // Paused for 500 ms during the identification (which, without a
    // device, ends at the next turn of the event loop).
    now = 2000;
    scan->Identify({});
    EXPECT_FALSE(scan->ToggleIdentificationPause());
    now = 2500;
    EXPECT_TRUE(scan->ToggleIdentificationPause());
    EXPECT_EQ(scan->PausedTotal(), 500u);
    Pump();
    EXPECT_FALSE(scan->IsIdentifying());
    now = 5000;
    scan->Start(false);
    EXPECT_EQ(scan->CreationTick(), 1000u);
    EXPECT_EQ(scan->IdentificationDuration(), 3500u);
    EXPECT_EQ(scan->ComparisonStart(), 5000u);
    EXPECT_EQ(scan->PausedTotal(), 0u);
    EXPECT_EQ(scan->FilesToScan(), 11u);
    Pump();

    // The clock is 64 bits: nothing wraps where a 32-bit tick would.
    now = (std::uint64_t(1) << 32) - 1000;
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    now = (std::uint64_t(1) << 32) + 3000;
    scan->Start(false);
    EXPECT_EQ(scan->IdentificationDuration(), 4000u);
    Pump();
}

TEST_F(ScanStatusTest, AbortingDetails)
{
    now = 1000;
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    now = 5000; // identification 4000 ms, comparison from 5000
    scan->Start(false);
    Pump();
    scan->PauseContinueClick();
    now = 6000;
    Pool(1)->SetPaused();
    Pump();
    now = 9000; // the paused time is not taken off
    scan->StopClick();
    now = 12000;
    EndPool(1);
    EXPECT_EQ(Logged(QStringLiteral("Aborting Scan.")), QStringLiteral("Result [1] Duration: 4000 + 3000 = 7000 ms"));
    EXPECT_EQ(scan->EndTick(), 12000u);

    // An identification longer than the comparison gives a negative term.
    now = 0;
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    now = 5000000;
    scan->Start(false);
    Pump();
    now = 5000100;
    scan->StopClick();
    EndPool(1);
    EXPECT_EQ(sink.Of(QStringLiteral("OnChangeStatus")).back(),
              QStringLiteral("OnChangeStatus|Aborting Scan.|1|Result [1] Duration: 5000000 + -4999900 = 100 ms"));
}

TEST_F(ScanStatusTest, EndingDetails)
{
    QTemporaryDir dir;
    TLang lang(dir.path(), QStringLiteral("<Quenlowe>"));
    ASSERT_TRUE(lang.SetLangSource(TLang::kLocalIfNotInDll));
    gLang = &lang;
    // The search counts the groups handed to it: three groups of 20, 10 and
    // 10 files, 1536 bytes in all; nine more groups numbered (as duplicate
    // folders are) without being counted.
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> data;
    const auto handGroups = [&](std::int32_t kind) {
        TGroupPool* pool = scan->Pools()[std::size_t(kind)].get();
        TGroopPoolDevice* device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
        const auto item = [&](std::uint64_t size) {
            data.push_back(std::make_unique<WIN32_FIND_DATAW>());
            data.back()->nFileSizeLow = std::uint32_t(size);
            sFoundFile found;
            found.folder = QStringLiteral("/d");
            found.findData = data.back().get();
            return device->AddNewItem(found, true);
        };
        auto groups = std::make_unique<sNewGroups>();
        groups->Init(std::int8_t(kind));
        std::uint64_t first = 1536;
        for (int count : {20, 10, 10}) {
            TGroupItems* g = pool->NewGroup(item(std::exchange(first, 0)), item(0));
            for (int i = 2; i < count; ++i)
                g->AddItem(item(0));
            groups->AddGroup(g);
        }
        scan->QueueNewGroups(std::move(groups));
        for (int i = 0; i < 9; ++i)
            scan->NumberGroup(*pool->NewGroup(item(0), item(0)));
    };
    struct Case
    {
        std::int32_t mode;
        bool content;
        std::array<std::int32_t, 4> files;
        const char* details;
    };
    const Case cases[] = {
        {1, false, {0, 7, 0, 0},
         "Result [1] Files search duration: 4000 + 6000 = 10000 ms\r\nNumber of files to scan: 7"
         "\r\nNumber of groups: 12\r\nNumber of groups: 3"},
        {2, false, {0, 7, 0, 0},
         "Result [1] Files search duration: 4000 + 6000 = 10000 ms\r\nNumber of files to scan: 7"
         "\r\nNumber of groups: 12\r\nNumber of files: 40"},
        {0, true, {1234567, 0, 0, 0},
         "Result [1] Files search duration: 4000 + 6000 = 10000 ms\r\nNumber of files to scan:1234567"
         "\r\nNumber of groups: 12\r\nNumber of groups: 3\r\nVolume:1.50 KB"},
    };
    for (const Case& c : cases) {
        sCriteria criteria = Media(c.mode, true, false, false);
        criteria.bCompareContent = c.content;
        now = 1000;
        Make(criteria, c.files);
        Build();
        const int kind = c.mode == 0 ? 0 : 1;
        handGroups(kind);
        EXPECT_EQ(scan->Counts().NextGroupId, 12);
        EXPECT_EQ(scan->Counts().GroupCount, 3);
        EXPECT_EQ(scan->Counts().ItemCount, 40);
        EXPECT_EQ(scan->Counts().TotalVolume, 1536u);
        now = 5000;
        scan->Start(false);
        Pump();
        scan->PauseContinueClick();
        now = 6000;
        Pool(kind)->SetPaused();
        Pump();
        now = 7000;
        scan->PauseContinueClick();
        now = 12000;
        EndPool(kind);
        EXPECT_EQ(Logged(QStringLiteral("Ending Scan.")), QString::fromLatin1(c.details)) << c.mode;
        EXPECT_EQ(scan->Status(), eSStatus::Ended);
        sink.entries.clear();
    }
    gLang = nullptr;
}

TEST_F(ScanStatusTest, CloseRequestedWhilePausingTakesEffectAtTheEnd)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->Start(false);
    Pump();
    scan->PauseContinueClick();
    scan->Stop(true); // pausing: nothing pressed yet
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "stop 1"), 0);
    EXPECT_TRUE(scan->CloseRequested());
    Pump();
    EXPECT_EQ(observer->Count("close"), 0u);
    EndPool(1);
    EXPECT_EQ(scan->Status(), eSStatus::Ended);
    EXPECT_EQ(observer->Count("close"), 1u);
    // The close comes after the end.
    EXPECT_EQ(observer->events.back(), "close");
}

TEST_F(ScanStatusTest, RequestCloseOfARunningSearchChangesNothing)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->Start(false);
    Pump();
    EXPECT_FALSE(scan->RequestClose());
    EXPECT_FALSE(scan->CloseRequested());
    EXPECT_EQ(scan->Status(), eSStatus::Run);
    // What the windows do once the user agrees.
    scan->Stop(true);
    EXPECT_EQ(scan->Status(), eSStatus::Aborting);
    EndPool(1);
    EXPECT_EQ(observer->Count("close"), 1u);

    // Finished with a file job on its results: not yet.
    page->results.jobRunning = true;
    EXPECT_FALSE(scan->RequestClose());
    page->results.jobRunning = false;
    EXPECT_TRUE(scan->RequestClose());
    Pump();
    EXPECT_EQ(observer->Count("close"), 2u);
}

TEST_F(ScanStatusTest, FoldersButtonStartsTheFolderSearchOnceThenFilters)
{
    bool hasRun = false;
    Make(Media(0, false, false, false), {0, 0, 0, 0});
    scan->SetDuplicateFolders(std::make_unique<FakeFolderSearch>(&hasRun));
    Build();
    RunToEnd();
    EXPECT_TRUE(journal.empty()); // no files: ended at once

    now = 20000;
    observer->events.clear();
    EXPECT_FALSE(ClickFoldersButton(*scan, true));
    EXPECT_TRUE(scan->DuplicateFoldersMode);
    Pump();
    EXPECT_EQ(journal, (Journal{"start 0"}));
    EXPECT_EQ(observer->Of("started"), std::vector<std::string>{"started"});
    now = 20250;
    hasRun = true;
    EndPool(0);
    EXPECT_EQ(sink.Of(QStringLiteral("OnChangeStatus")).back(),
              QStringLiteral("OnChangeStatus|Ending Scan.|1|Result [1] DuplicateFolders search duration: 250 ms"));
    EXPECT_FALSE(scan->DuplicateFoldersMode);
    EXPECT_EQ(scan->Status(), eSStatus::Ended);

    // Now it only shows or hides the folder groups (the results' filter).
    TScanResults results(scan.get());
    EXPECT_TRUE(ClickFoldersButton(*scan, false, &results));
    EXPECT_EQ(results.DisplayFilter(0) & 2, 2);
    EXPECT_FALSE(ClickFoldersButton(*scan, true, &results));
    EXPECT_EQ(results.DisplayFilter(0) & 2, 0);
    EXPECT_EQ(journal, (Journal{"start 0"}));
}

// The folder search starts only from a finished search: asked again while
// it runs (the end-of-scan automation and the button both ask at the same
// end), paused or stopping, or while the files search runs, it starts no
// second run over the same folders and leaves the running pool as it is.
TEST_F(ScanStatusTest, TheFolderSearchStartsOnlyFromAFinishedSearch)
{
    bool hasRun = false;
    Make(Media(0, false, false, false), {3, 0, 0, 0});
    scan->SetDuplicateFolders(std::make_unique<FakeFolderSearch>(&hasRun));
    Build();
    scan->Start(false);
    Pump();
    ASSERT_EQ(journal, (Journal{"start 0"}));
    EXPECT_FALSE(scan->StartFolderSearch());
    EXPECT_FALSE(scan->DuplicateFoldersMode);
    EndPool(0);
    ASSERT_EQ(scan->Status(), eSStatus::Ended);

    EXPECT_TRUE(scan->StartFolderSearch());
    EXPECT_FALSE(scan->StartFolderSearch());
    Pump();
    ASSERT_EQ(journal, (Journal{"start 0", "start 0"}));
    const auto starts = [&] { return std::count(journal.begin(), journal.end(), std::string("start 0")); };
    const auto askAgain = [&](const char* when) {
        EXPECT_FALSE(scan->StartFolderSearch()) << when;
        Pump();
        EXPECT_EQ(starts(), 2) << when;
        EXPECT_NE(Pool(0)->status, eSStatus::WaitingRun) << when;
        EXPECT_TRUE(scan->DuplicateFoldersMode) << when;
    };
    askAgain("running");
    scan->PauseContinueClick();
    askAgain("pausing");
    Pool(0)->SetPaused();
    Pump();
    ASSERT_EQ(scan->Status(), eSStatus::Pause);
    askAgain("paused");
    scan->PauseContinueClick();
    askAgain("resumed");

    // Its end, delivered: the folder groups are there, nothing starts again.
    hasRun = true;
    EndPool(0);
    EXPECT_EQ(scan->Status(), eSStatus::Ended);
    EXPECT_EQ(Reports(), (std::vector<std::int32_t>{eSStatus::Ending, eSStatus::Pausing, eSStatus::Ending}));
    EXPECT_FALSE(scan->StartFolderSearch());
    Pump();
    EXPECT_EQ(starts(), 2);
}

// A folder search stopped on its way: the search is stopped, out of its
// folder mode, with the files search's end kept; the button starts the
// folder search again, as it never ran whole.
TEST_F(ScanStatusTest, AStoppedFolderSearchLeavesItsModeOff)
{
    bool hasRun = false;
    Make(Media(0, false, false, false), {0, 0, 0, 0});
    scan->SetDuplicateFolders(std::make_unique<FakeFolderSearch>(&hasRun));
    Build();
    now = 5000;
    RunToEnd();
    const std::uint64_t filesEnd = scan->EndTick();

    now = 20000;
    EXPECT_FALSE(ClickFoldersButton(*scan, true));
    Pump();
    ASSERT_EQ(journal, (Journal{"start 0"}));
    now = 20400;
    scan->StopClick();
    EXPECT_FALSE(scan->StartFolderSearch()); // while it stops
    EndPool(0);
    EXPECT_EQ(scan->Status(), eSStatus::Aboarted);
    EXPECT_FALSE(scan->DuplicateFoldersMode);
    EXPECT_EQ(scan->EndTick(), filesEnd);

    EXPECT_FALSE(ClickFoldersButton(*scan, true));
    EXPECT_TRUE(scan->DuplicateFoldersMode);
    Pump();
    EXPECT_EQ(journal.back(), "start 0");
    hasRun = true;
    EndPool(0);
    EXPECT_EQ(scan->Status(), eSStatus::Ended);
    EXPECT_FALSE(scan->DuplicateFoldersMode);
}

TEST_F(ScanStatusTest, FoldersToggleReachesTheWindowsOfASearchForIdenticalFilesOnly)
{
    for (const std::int32_t mode : {0, 1}) {
        Make(Media(mode, true, false, false), {0, 0, 0, 0});
        Build();
        scan->PostToDispatcher(WM_ToggleFoldersView, 0, 0);
        Pump();
        EXPECT_EQ(observer->Count("toggle"), mode == 0 ? 1u : 0u) << mode;
    }
}

TEST(ScanMessages, Numbers)
{
    EXPECT_EQ(WM_ScanChangeStatus, 1057u);
    EXPECT_EQ(WM_ScanThreadsProgress, 1058u);
    EXPECT_EQ(WM_ScanCloseRequest, 1060u);
    EXPECT_EQ(WM_ShowTip, 1064u);
}

TEST_F(ScanStatusTest, PausingProgressReachesTheObservers)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->PostToDispatcher(WM_ScanThreadsProgress, 3, 1);
    scan->PostToDispatcher(WM_ScanThreadsProgress, 3, 2);
    Pump();
    EXPECT_EQ(observer->Of("pausing"), (std::vector<std::string>{"pausing 3/1", "pausing 3/2"}));
    EXPECT_EQ(page->pausingWorkers, 3);
    EXPECT_EQ(page->pausingPaused, 2);
}

TEST_F(ScanStatusTest, DispatcherStartsOnlyPoolsOfItsSearch)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    // The message carries a pool's place: one past the last, a negative one
    // and an address start nothing.
    FakePool stranger(scan.get(), 2, &journal, 1);
    scan->PostToDispatcher(WM_StartGroupPool, 4, 0);
    scan->PostToDispatcher(WM_StartGroupPool, -1, 0);
    scan->PostToDispatcher(WM_StartGroupPool, reinterpret_cast<std::intptr_t>(&stranger), 0);
    scan->PostToDispatcher(WM_StartGroupPool, 3, 0);
    Pump();
    EXPECT_EQ(journal, (Journal{"start 3"}));
}

TEST_F(ScanStatusTest, NothingPostedOrQueuedRunsOnceTheSearchIsGone)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    scan->PostToDispatcher(WM_ScanThreadsProgress, 1, 1);
    scan->AddRecoveredVolume(5);
    RecordingObserver* watcher = observer.get();
    scan.reset();
    EXPECT_EQ(watcher->events, std::vector<std::string>{"deleted"});
    Pump();
    EXPECT_EQ(watcher->events, std::vector<std::string>{"deleted"});
}

TEST_F(ScanStatusTest, ServicesOfTheSearch)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->AddRecoveredVolume(0xFFFFFFFFull);
    scan->AddRecoveredVolume(2);
    EXPECT_EQ(scan->RecoveredVolume(), 0x100000001ull);
    scan->ReportThreadCrash(QStringLiteral("worker 2"));
    Pump();
    EXPECT_EQ(observer->Count("volume"), 2u);
    EXPECT_EQ(observer->crashes, (std::vector<QString>{QStringLiteral("worker 2")}));
    const QString text = scan->CriteriaAndParamsToText(true);
    EXPECT_TRUE(text.startsWith(QStringLiteral("sCriteria:\r\n=========\r\n") + scan->Criteria.ToText(true)));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nsScanParams:\r\n===========\r\n")
                              + ScanParamsToText(scan->Params, true)));
    EXPECT_EQ(scan->Pools().size(), 4u);
    EXPECT_FALSE(observer->offMainThread);
}

} // namespace
} // namespace scantest
