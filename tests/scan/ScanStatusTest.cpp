#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ScanFakes.h"
#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/EventWait.h"
#include "lib/LibGenSysMessages.h"
#include "scan/ScanMessages.h"

namespace scantest {
namespace {

using Journal = std::vector<std::string>;

struct sDelayed
{
    unsigned msg;
    WPARAM wParam;
    int delayMs;
    bool operator==(const sDelayed&) const = default;
};

// A search on fake pools with a fake page and main window, its clock in the
// test's hands.
class ScanStatusTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallLogSink(&sink); }
    void TearDown() override
    {
        scan.reset();
        RemoveLogSink(&sink);
        SetMsgDlgHandler({});
    }

    void Make(const sCriteria& criteria, std::array<std::int32_t, 4> files, const sScanParams& params = sScanParams())
    {
        sScanServices services;
        services.mainWindow = &main;
        services.poolFactory = FakePoolFactory(&journal, files);
        scan = std::make_unique<TScan>(services, params, criteria, QStringList{QStringLiteral("/a")}, false);
        scan->TickCount = [this] { return now; };
        scan->PostDelayed = [this](HWND, unsigned msg, WPARAM w, LPARAM, int delay) {
            delayed.push_back({msg, w, delay});
            return true;
        };
        scan->CreationTick = 1000;
    }
    void Build()
    {
        auto made = std::make_unique<FakePage>();
        page = made.get();
        scan->BuildPage(std::move(made));
    }
    // Delivers what was posted, and what that posted in turn.
    static void Pump()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    FakePool* Pool(int kind) { return static_cast<FakePool*>(scan->Pools[std::size_t(kind)].get()); }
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
    std::vector<LPARAM> Reports() const
    {
        std::vector<LPARAM> out;
        for (const auto& m : main.receiver.got)
            if (m.msg == WM_ScanChangeStatus)
                out.push_back(m.lParam);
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
    FakeMainWindow main;
    Journal journal;
    std::vector<sDelayed> delayed;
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
        main.receiver.got.clear();
        Make(c.criteria, c.files);
        Build();
        RunToEnd();
        EXPECT_EQ(journal, c.started);
        EXPECT_EQ(scan->Status, eSStatus::Ended);
        EXPECT_EQ(Reports(), (std::vector<LPARAM>{eSStatus::Ending}));
        EXPECT_EQ(scan->CurrentPool, nullptr);
        EXPECT_EQ(page->progress.back(), true);
    }
}

TEST_F(ScanStatusTest, PausingWhileAPoolEndsAndAnotherWaitsGivesPauseThenContinueStartsIt)
{
    Make(Media(1, true, false, true), {0, 4, 0, 3});
    Build();
    scan->Start(false);
    Pump();
    scan->PauseContinueClick();
    EXPECT_EQ(scan->Status, eSStatus::Pausing);
    EXPECT_TRUE(page->busy);
    EXPECT_TRUE(page->IsButtonDown(eScanButton::PauseContinue));
    EXPECT_FALSE(page->IsButtonEnabled(eScanButton::PauseContinue));
    EXPECT_TRUE(page->barVisible);
    EndPool(1);
    EXPECT_EQ(scan->Status, eSStatus::Pause);
    EXPECT_EQ(Reports(), (std::vector<LPARAM>{eSStatus::Pausing}));
    for (const auto& pool : scan->Pools)
        EXPECT_NE(pool->status, eSStatus::Pause);
    EXPECT_FALSE(page->busy);
    EXPECT_FALSE(page->barVisible);
    EXPECT_TRUE(page->IsButtonEnabled(eScanButton::PauseContinue));

    scan->PauseContinueClick();
    Pump();
    EXPECT_EQ(scan->Status, eSStatus::Run);
    EXPECT_EQ(journal, (Journal{"start 1", "pause 0", "pause 1", "pause 2", "pause 3", "start 3"}));
    EndPool(3);
    EXPECT_EQ(scan->Status, eSStatus::Ended);
}

TEST_F(ScanStatusTest, PausingWhileTheLastPoolEndsGivesEnded)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->Start(false);
    Pump();
    scan->PauseContinueClick();
    EndPool(1);
    EXPECT_EQ(Reports(), (std::vector<LPARAM>{eSStatus::Ending}));
    EXPECT_EQ(scan->Status, eSStatus::Ended);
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
    EXPECT_EQ(scan->Status, eSStatus::Pause);
    EXPECT_EQ(scan->PauseStart, 6000u);
    EXPECT_EQ(page->tab.notices.back(), "stopped");
    now = 6700;
    scan->PauseContinueClick();
    Pump();
    EXPECT_EQ(scan->Status, eSStatus::Run);
    EXPECT_EQ(journal.back(), "resume 1");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "start 1"), 1);
    EXPECT_EQ(scan->PausedTotal, 700u);
    EXPECT_EQ(scan->PauseStart, 0u);
    EXPECT_EQ(page->tab.notices.back(), "run");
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
    EXPECT_EQ(scan->Status, eSStatus::Aborting);
    EXPECT_EQ(Pool(1)->status, eSStatus::Aborting);
    EXPECT_FALSE(page->IsButtonEnabled(eScanButton::Stop));
    EndPool(1);
    EXPECT_EQ(Pool(1)->status, eSStatus::Aboarted);
    EXPECT_EQ(scan->Status, eSStatus::Aboarted);
    EXPECT_EQ(Reports(), (std::vector<LPARAM>{eSStatus::Pausing, eSStatus::Aborting}));
    EXPECT_EQ(sink.Of(QStringLiteral("SetScanStatus")).back(),
              QStringLiteral("SetScanStatus|Scan Change Status|1|Scan Status: Aborting=>Aboarted"));
    EXPECT_TRUE(scan->IsFinished(true));
    EXPECT_TRUE(delayed.empty());
}

TEST_F(ScanStatusTest, UnexpectedStatusesAreLoggedAndChangeNothing)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    sink.entries.clear();
    scan->SetScanStatus(eSStatus::Ending);
    EXPECT_EQ(sink.entries.back(), QStringLiteral("SetScanStatus|Unexpected case|4|eScanSStatus=6"));
    EXPECT_EQ(scan->Status, eSStatus::Ending); // stored all the same
    scan->SetScanStatus(9);
    EXPECT_EQ(sink.entries.back(), QStringLiteral("SetScanStatus|Unexpected case|4|eScanSStatus=9"));

    scan->Status = eSStatus::WaitingRun;
    scan->OnGroupPoolChangeStatus(eSStatus::Ended);
    EXPECT_EQ(sink.entries.back(), QStringLiteral("OnGroupPoolChangeStatus|Unexpected case|4|eScanSStatus=WaitingRun"));
    scan->OnChangeStatus(eSStatus::Pause);
    EXPECT_EQ(sink.entries.back(), QStringLiteral("OnChangeStatus|Unexpected case|4|eSStatus=Pause"));
    Pump();
    EXPECT_TRUE(main.receiver.got.empty());
    EXPECT_EQ(scan->Status, eSStatus::WaitingRun);
}

TEST_F(ScanStatusTest, PoolReportIsLoggedWithTheFolderSearchMode)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    scan->Params.SearchId = 3;
    Build();
    scan->Start(false);
    EXPECT_EQ(sink.Of(QStringLiteral("OnGroupPoolChangeStatus")).back(),
              QStringLiteral("OnGroupPoolChangeStatus|GroupPool change status|1|ScanId=3 ScanSStatus=Run "
                             "GroupPoolSStatus=WaitingRun Search4DuplicateFolders=Off"));
    Pump();
}

TEST_F(ScanStatusTest, BuildPageFixesTheIdentificationAndStartsTheComparison)
{
    Make(Media(1, true, false, false), {2, 4, 0, 5});
    scan->PausedTotal = 500; // paused during the identification
    Build();
    EXPECT_EQ(scan->IdentificationDuration, 3500u);
    EXPECT_EQ(scan->ComparisonStart, 5000u);
    EXPECT_EQ(scan->PausedTotal, 0u);
    EXPECT_EQ(scan->FilesToScan, 11u);
    EXPECT_TRUE(scan->PageBuilt);
    EXPECT_EQ(sink.Of(QStringLiteral("SetScanStatus")).back(),
              QStringLiteral("SetScanStatus|Scan Change Status|1|Scan Status: WaitingRun=>WaitingRun"));
    for (int b = 0; b < 4; ++b)
        EXPECT_FALSE(page->enabled[std::size_t(b)]) << b;

    // The clock is 64 bits: nothing wraps where a 32-bit tick would.
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    scan->CreationTick = (std::uint64_t(1) << 32) - 1000;
    now = (std::uint64_t(1) << 32) + 3000;
    Build();
    EXPECT_EQ(scan->IdentificationDuration, 4000u);
}

TEST_F(ScanStatusTest, AbortingDetails)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build(); // identification 4000 ms, comparison from 5000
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
    EXPECT_EQ(scan->EndTick, 12000u);
    EXPECT_EQ(page->progress.back(), false);

    // An identification longer than the comparison gives a negative term.
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    now = 2000000;
    Build();
    scan->Start(false);
    Pump();
    scan->IdentificationDuration = 5000000;
    now = 2000100;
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
        now = 5000;
        Make(criteria, c.files);
        Build();
        page->grid.nextGroupId = 12;
        page->grid.groupCount = 3;
        page->grid.itemCount = 40;
        page->grid.totalVolume = 1536;
        scan->Start(false);
        Pump();
        scan->PauseContinueClick();
        now = 6000;
        Pool(c.mode == 0 ? 0 : 1)->SetPaused();
        Pump();
        now = 7000;
        scan->PauseContinueClick();
        now = 12000;
        EndPool(c.mode == 0 ? 0 : 1);
        EXPECT_EQ(Logged(QStringLiteral("Ending Scan.")), QString::fromLatin1(c.details)) << c.mode;
        EXPECT_EQ(scan->Status, eSStatus::Ended);
        sink.entries.clear();
    }
    gLang = nullptr;
}

TEST_F(ScanStatusTest, FoldersButtonAtTheEndAndTips)
{
    struct Case
    {
        bool compareFiles;
        bool startedEarly;
        bool showHint;
        bool folders;
    };
    for (const Case c : {Case{false, false, true, true}, Case{true, false, false, false},
                         Case{false, true, true, false}, Case{true, true, false, false}}) {
        sScanParams params;
        params.CompareFilesMode = c.compareFiles;
        delayed.clear();
        main.ShowHint = c.showHint;
        Make(Media(1, true, false, false), {0, 4, 0, 0}, params);
        Build();
        scan->Start(c.startedEarly);
        Pump();
        EndPool(1);
        EXPECT_EQ(page->IsButtonEnabled(eScanButton::FilterFolders), c.folders);
        EXPECT_FALSE(page->IsButtonEnabled(eScanButton::Stop));
        EXPECT_EQ(page->tab.notices.back(), "ended");
        const std::vector<sDelayed> tips = {{WM_ShowTip, 2, 500}, {WM_ShowTip, 4, 500}, {WM_ShowTip, 5, 500}};
        EXPECT_EQ(delayed, c.showHint ? tips : std::vector<sDelayed>{});
    }
}

TEST_F(ScanStatusTest, TipsReachTheMainWindowLater)
{
    main.ShowHint = true;
    Make(Media(1, true, false, false), {0, 0, 0, 0});
    scan->PostDelayed = PostMessageDelayed;
    Build();
    RunToEnd();
    ASSERT_TRUE(testutil::ProcessEventsUntil([this] { return main.receiver.Count(WM_ShowTip) == 3; }, 10000));
    std::vector<WPARAM> tips;
    for (const auto& m : main.receiver.got)
        if (m.msg == WM_ShowTip)
            tips.push_back(m.wParam);
    std::sort(tips.begin(), tips.end());
    EXPECT_EQ(tips, (std::vector<WPARAM>{2, 4, 5}));
}

TEST_F(ScanStatusTest, RunStartsTheAnimationOfAnEmptyGridOnly)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->Start(false);
    EXPECT_TRUE(page->grid.animating);
    EXPECT_EQ(page->tab.notices, (std::vector<std::string>{"run"}));
    EXPECT_TRUE(page->IsButtonEnabled(eScanButton::Stop));
    EXPECT_TRUE(page->IsButtonEnabled(eScanButton::PauseContinue));
    EXPECT_FALSE(page->IsButtonEnabled(eScanButton::FilterFolders));
    Pump();
    EndPool(1);
    EXPECT_FALSE(page->grid.animating);
    page->grid.nextGroupId = 1;
    scan->SetScanStatus(eSStatus::Run);
    EXPECT_FALSE(page->grid.animating);
}

TEST_F(ScanStatusTest, CloseRequestedWhilePausingTakesEffectAtTheEnd)
{
    main.ShowHint = true;
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->Start(false);
    Pump();
    scan->PauseContinueClick();
    scan->Stop(true); // pausing: nothing pressed yet
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "stop 1"), 0);
    EXPECT_EQ(main.receiver.Count(WM_ScanCloseRequest), 0u);
    EndPool(1);
    EXPECT_EQ(scan->Status, eSStatus::Ended);
    ASSERT_EQ(main.receiver.Count(WM_ScanCloseRequest), 1u);
    EXPECT_EQ(main.receiver.got.back().wParam, reinterpret_cast<WPARAM>(scan.get()));
    EXPECT_TRUE(delayed.empty()); // no tips for a page that closes
}

TEST_F(ScanStatusTest, RequestCloseOfARunningSearchAsksFirst)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->Start(false);
    Pump();
    std::vector<QString> asked;
    int answer = mrNo;
    SetMsgDlgHandler([&](const QString& text, int kind, int, int, QComboBox*) {
        asked.push_back(text + QString::number(kind));
        return answer;
    });
    scan->RequestClose();
    EXPECT_FALSE(scan->CloseRequested);
    EXPECT_EQ(scan->Status, eSStatus::Run);
    answer = mrYes;
    scan->RequestClose();
    EXPECT_TRUE(scan->CloseRequested);
    EXPECT_EQ(scan->Status, eSStatus::Aborting);
    EXPECT_EQ(asked.size(), 2u);
    EndPool(1);
    EXPECT_EQ(main.receiver.Count(WM_ScanCloseRequest), 1u);

    // Finished with a file job on the grid: it still asks.
    page->grid.jobRunning = true;
    scan->RequestClose();
    EXPECT_EQ(asked.size(), 3u);
    page->grid.jobRunning = false;
    scan->RequestClose();
    EXPECT_EQ(asked.size(), 3u);
    Pump();
    EXPECT_EQ(main.receiver.Count(WM_ScanCloseRequest), 2u);
}

class FakeFolderSearch : public IDuplicateFolders
{
public:
    explicit FakeFolderSearch(bool* hasRun) : hasRun_(hasRun) {}
    bool HasRun() const override { return *hasRun_; }

private:
    bool* hasRun_;
};

TEST_F(ScanStatusTest, FoldersButtonStartsTheFolderSearchOnceThenFilters)
{
    bool hasRun = false;
    Make(Media(0, false, false, false), {0, 0, 0, 0});
    scan->DuplicateFolders = std::make_unique<FakeFolderSearch>(&hasRun);
    Build();
    RunToEnd();
    EXPECT_TRUE(journal.empty()); // no files: ended at once
    ASSERT_TRUE(page->IsButtonEnabled(eScanButton::FilterFolders));

    now = 20000;
    PostMessage(scan->DispatcherHandle(), WM_ToggleFoldersView, 0, 0);
    Pump();
    EXPECT_TRUE(page->IsButtonDown(eScanButton::FilterFolders));
    EXPECT_EQ(main.started, (std::vector<TScan*>{scan.get()}));
    EXPECT_EQ(journal, (Journal{"start 0"}));
    EXPECT_TRUE(scan->DuplicateFoldersMode);
    now = 20250;
    hasRun = true;
    EndPool(0);
    EXPECT_EQ(sink.Of(QStringLiteral("OnChangeStatus")).back(),
              QStringLiteral("OnChangeStatus|Ending Scan.|1|Result [1] DuplicateFolders search duration: 250 ms"));
    EXPECT_FALSE(scan->DuplicateFoldersMode);
    EXPECT_EQ(scan->Status, eSStatus::Ended);

    // Now it only shows or hides the folder groups.
    page->grid.filters.clear();
    PostMessage(scan->DispatcherHandle(), WM_ToggleFoldersView, 0, 0);
    Pump();
    EXPECT_FALSE(page->IsButtonDown(eScanButton::FilterFolders));
    EXPECT_EQ(scan->Pools[0]->displayFilter & 2, 2);
    PostMessage(scan->DispatcherHandle(), WM_ToggleFoldersView, 0, 0);
    Pump();
    EXPECT_EQ(scan->Pools[0]->displayFilter & 2, 0);
    EXPECT_EQ(page->grid.filters, (std::vector<std::pair<bool, std::int32_t>>{{true, 1}, {false, 1}}));
    EXPECT_EQ(journal, (Journal{"start 0"}));
}

TEST(ScanMessages, Numbers)
{
    EXPECT_EQ(WM_ScanChangeStatus, 1057u);
    EXPECT_EQ(WM_ScanThreadsProgress, 1058u);
    EXPECT_EQ(WM_ScanCloseRequest, 1060u);
    EXPECT_EQ(WM_StartGroupPool, 1061u);
    EXPECT_EQ(WM_ToggleFoldersView, 1062u);
    EXPECT_EQ(WM_FilesIdentified, 1062u);
    EXPECT_EQ(WM_GridSetFocus, 1061u);
    EXPECT_EQ(WM_ShowTip, 1064u);
}

TEST_F(ScanStatusTest, DispatcherPausingBar)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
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

TEST_F(ScanStatusTest, DispatcherIgnoresFoldersToggleOutsideModeZeroOrWithTheButtonDisabled)
{
    for (const auto& [mode, enabled] : {std::pair{1, true}, std::pair{0, false}}) {
        Make(Media(mode, true, false, false), {0, 0, 0, 0});
        Build();
        page->SetButtonEnabled(eScanButton::FilterFolders, enabled);
        PostMessage(scan->DispatcherHandle(), WM_ToggleFoldersView, 0, 0);
        Pump();
        EXPECT_FALSE(page->IsButtonDown(eScanButton::FilterFolders)) << mode;
        EXPECT_TRUE(page->grid.filters.empty()) << mode;
    }
}

TEST_F(ScanStatusTest, DispatcherStartsOnlyPoolsOfItsSearch)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    FakePool stranger(scan.get(), 2, &journal, 1);
    scan->PostToDispatcher(WM_StartGroupPool, reinterpret_cast<std::intptr_t>(&stranger), 0);
    scan->PostToDispatcher(WM_StartGroupPool, reinterpret_cast<std::intptr_t>(Pool(3)), 0);
    Pump();
    EXPECT_EQ(journal, (Journal{"start 3"}));

    // A post to the dispatcher of a search that is gone fails quietly.
    const HWND gone = scan->DispatcherHandle();
    scan.reset();
    EXPECT_FALSE(PostMessage(gone, WM_ScanThreadsProgress, 1, 1));
}

TEST_F(ScanStatusTest, ServicesOfTheSearch)
{
    Make(Media(1, true, false, false), {0, 4, 0, 0});
    Build();
    scan->AddRecoveredVolume(0xFFFFFFFFull);
    scan->AddRecoveredVolume(2);
    EXPECT_EQ(scan->RecoveredVolume, 0x100000001ull);
    EXPECT_EQ(page->volumeRefreshes, 2);
    scan->ReportThreadCrash(QStringLiteral("worker 2"));
    EXPECT_EQ(main.crashes, (std::vector<QString>{QStringLiteral("worker 2")}));
    const QString text = scan->CriteriaAndParamsToText(true);
    EXPECT_TRUE(text.startsWith(QStringLiteral("sCriteria:\r\n=========\r\n") + scan->Criteria.ToText(true)));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nsScanParams:\r\n===========\r\n")
                              + ScanParamsToText(scan->Params, true)));
    EXPECT_EQ(scan->Pools.size(), 4u);
    EXPECT_EQ(scan->GroupOrder, -4);
    EXPECT_EQ(scan->ItemOrder, 0);
}

} // namespace
} // namespace scantest
