// The main window following its searches: the guarded start request, the
// end of identification, the start and end of each search (timer, locked
// controls, crash record, end sound, sleep countdown), the progress tick and
// the keep-awake step on an injected clock, the close of a page, and the
// message hub's table.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "common/EventWait.h"
#include "common/FakeMediaPlayer.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/OwnTexts.h"
#include "common/ScanFakes.h"
#include "common/ScanPageFakes.h"
#include "common/UserFolders.h"
#include "ui/DeferredMediaPlayer.h"
#include "widgets/LibClassMediaPlayer.h"
#include "lib/LibClassStringsBank.h"
#include "lib/LibGenInput.h"
#include "lib/LibSpec.h"
#include "lib/TimerEx.h"
#include "lib/WaitForObjects.h"
#include "platform/Registry.h"
#include "results/ScanGrid.h"
#include "scan/FileIdentify.h"
#include "scan/ScanMessages.h"
#include "scan/ScansManager.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/NetworkNodes.h"
#include "ui/SleepMode.h"
#include "ui/TaskbarProgress.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// The network layer as the window asks it, written down.
class RecordingNetworkNodes final : public INetworkNodes
{
public:
    bool IsScanning() const override { return scanning; }
    std::int32_t GetMsSinceLastScan() const override { return msSinceLastScan; }
    void NetworkDiscovery(bool askedByUser) override { calls.push_back(askedByUser ? "discovery asked" : "discovery"); }
    void RefreshNetworkNodes() override { calls.push_back("refresh"); }
    TTeDir* AddServerNode(const QString& server) override
    {
        calls.push_back("server " + server.toStdString());
        return nullptr;
    }
    bool NetworkFolderExists(const QString&) const override { return false; }

    bool scanning = false;
    std::int32_t msSinceLastScan = 2147483647;
    std::vector<std::string> calls;
};

class MainHubTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gSettings.NumMaxThreadsX32 = 24;
        gSettings.PeriodDiscov = 0;
        RecordMessages();
        QFile file(dir.filePath(QStringLiteral("a.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        devices = scantest::LocalDeviceOf(dir.path());
        // The end sound, for the player to be asked to play.
        ASSERT_TRUE(QDir().mkpath(GetMisc1Dir()));
        QFile sound(GetMisc1Dir() + QStringLiteral("/ScanEnd.mp3"));
        ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        CloseCountdowns();
    }

    // The window on the test's clock, player and network, with its own
    // progress timer left to the test.
    std::unique_ptr<TfMain> Window()
    {
        auto m = std::make_unique<TfMain>();
        m->TickClock = [this] { return clock.load(); };
        m->KeepAwakeCall = [this] { keepAwakeCalls.push_back(clock.load()); };
        m->SetNetworkNodes(&network);
        delete MediaPlayer;
        auto fake = std::make_unique<testutil::TFakeMediaPlayer>();
        player = fake.get();
        MediaPlayer = new TMediaPlayerEx(std::move(fake));
        return m;
    }

    // A search of the folder that the window does not watch (identifying,
    // then comparing with a fake pool).
    TScan* Unwatched()
    {
        sScanServices services = scantest::TestServices();
        services.devices = &devices;
        services.poolFactory = scantest::FakePoolFactory(&journal, {0, 3, 0, 0});
        sIdentifySources sources;
        sources.checkedPaths = {dir.path()};
        return ScansManager->CreateScan(services, sources, sScanParams(), sCriteria(), false);
    }

    // A search of the window, comparing three images with a fake pool, past
    // its identification; with fakePage its page is the tests' view.
    TScan* Search(TfMain& m, std::int32_t id, bool fakePage = false)
    {
        sScanServices services = scantest::TestServices();
        services.devices = &devices;
        services.poolFactory = scantest::FakePoolFactory(&journal, {0, 3, 0, 0});
        sIdentifySources sources;
        sources.checkedPaths = {dir.path()};
        sCriteria criteria;
        criteria.Mode = 1;
        criteria.bImages = true;
        criteria.CalculateConstants();
        sScanParams params;
        params.SearchId = id;
        TScan* scan = ScansManager->CreateScan(services, sources, params, criteria, false);
        if (fakePage) {
            auto page = std::make_unique<scantest::FakePageView>();
            pages.push_back(page.get());
            scan->BuildPage(std::move(page));
        }
        m.ScanPages->Watch(scan);
        for (const auto& pool : scan->Pools())
            static_cast<scantest::FakePool*>(pool.get())->endOnStop = true;
        EXPECT_TRUE(testutil::ProcessEventsUntil(
            [&] { return scan->Status() == eSStatus::Run && scan->PageBuilt(); }, 20000));
        Pump();
        return scan;
    }
    static void End(TScan* scan)
    {
        scan->Pools()[1]->OnGroupPoolTerminated();
        ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->IsFinished(true); }, 20000));
        Pump();
    }
    static void Stop(TScan* scan)
    {
        scan->StopClick();
        ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->IsFinished(true); }, 20000));
        Pump();
    }
    static void Pump()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    static bool Locked(const TfMain& m)
    {
        return !m.bClearCacheAll->isEnabled() && !m.bClearExcludedFiles->isEnabled() && !m.cbThemes->isEnabled();
    }
    static bool Unlocked(const TfMain& m)
    {
        return m.bClearCacheAll->isEnabled() && m.bClearExcludedFiles->isEnabled() && m.cbThemes->isEnabled();
    }
    static void CloseCountdowns()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* countdown = dynamic_cast<TfSleepMode*>(w))
                countdown->close();
        Pump();
    }
    static int Countdowns()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += dynamic_cast<TfSleepMode*>(w) != nullptr && w->isVisible() ? 1 : 0;
        return n;
    }

    TDeviceList devices;
    std::vector<std::string> journal;
    std::vector<scantest::FakePageView*> pages;
    // What the program played, through the window's player.
    testutil::TFakeMediaPlayer* player = nullptr;
    std::vector<std::uint64_t> keepAwakeCalls;
    RecordingNetworkNodes network;
    std::atomic<std::uint64_t> clock{1000};
};

TEST_F(MainHubTest, StartRequestsAreGuarded)
{
    struct sRequest
    {
        std::uint64_t at;
        int keyDown; // 0 none
        bool starts;
    };
    struct sCase
    {
        const char* name;
        std::vector<sRequest> requests;
    };
    const sCase cases[] = {
        {"two clicks 1 s apart start one", {{1000, 0, true}, {2000, 0, false}}},
        {"a dropped click keeps the last accepted tick", {{1000, 0, true}, {2000, 0, false}, {2400, 0, false},
                                                          {2500, 0, true}}},
        {"Escape held at the second click", {{1000, 0, true}, {2000, VK_ESCAPE, true}}},
        {"Ctrl+click and Alt+click start none", {{1000, VK_CONTROL, false}, {5000, VK_MENU, false}}},
        {"a clock far beyond the 32-bit wrap", {{0x100000000ULL + 5, 0, true}, {0x100000000ULL + 1000, 0, false}}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = Window();
        m->DbOpenState = [] { return 0; };
        int key = 0;
        m->KeyDown = [&key](int vk) { return vk == key; };
        int started = 0;
        for (const sRequest& r : c.requests) {
            clock = r.at;
            key = r.keyDown;
            m->bStartClick();
            started += r.starts ? 1 : 0;
            EXPECT_EQ(m->NumScansStarted, started) << r.at;
        }
        ScansManager->CloseAll();
    }
}

TEST_F(MainHubTest, StartRequestOutcomes)
{
    testutil::TLogCapture log;
    auto m = Window();

    // The cache database not ready: its message, and the tick moved anyway.
    m->DbOpenState = [] { return 1; };
    clock = 5000;
    m->TryStartScan(false);
    EXPECT_EQ(m->NumScansStarted, 0);
    EXPECT_EQ(m->LastStartTick, 5000u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, eMsgDlgKind::Warning);

    // A number that does not convert: logged and shown, nothing else.
    shown.clear();
    m->DbOpenState = [] { return 0; };
    m->leImageMargin100Value->setText(QString());
    clock = 10000;
    m->TryStartScan(false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, eMsgDlgKind::Error);
    EXPECT_EQ(ScansManager->GetScanCount(true), 0);
    bool logged = false;
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main")))
        logged |= e.function == QLatin1String("TryStartScan") && e.level == QLatin1String("Error");
    EXPECT_TRUE(logged);

    // F3's single thread: one worker a pool; F4 and the button the list's.
    m->leImageMargin100Value->setText(QStringLiteral("0"));
    m->cbMaxThreads->setCurrentIndex(2);
    clock = 20000;
    m->TryStartScan(true);
    clock = 30000;
    m->TryStartScan(false);
    ASSERT_EQ(ScansManager->GetScanCount(true), 2);
    EXPECT_EQ(ScansManager->GetScan(0)->Params.NumMaxThread, 1);
    EXPECT_EQ(ScansManager->GetScan(1)->Params.NumMaxThread, 2);
    ScansManager->CloseAll();
}

TEST_F(MainHubTest, IdentificationEnds)
{
    auto m = Window();
    // After the window, which frees the language manager with itself.
    const testutil::TOwnTexts texts;
    // Complete: the page built and shown, the search started on the window.
    TScan* scan = Search(*m, 1);
    auto* page = dynamic_cast<TScanPageView*>(scan->Page());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsVisible());
    EXPECT_EQ(m->pcMain->currentWidget(), m->tsScanResult);
    EXPECT_FALSE(ScansManager->IsPreparation(scan));
    EXPECT_TRUE(m->ProgressTimer->Running());

    // Nothing to scan: the warning, then the search goes.
    sScanServices services = scantest::TestServices();
    sIdentifySources never;
    never.checkedPaths = {QStringLiteral("#Phone")};
    TScan* nothing = ScansManager->CreateScan(services, never, sScanParams(), sCriteria(), false);
    m->ScanPages->Watch(nothing);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return !ScansManager->HasScan(nothing); }, 20000));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, eMsgDlgKind::Warning);
    EXPECT_EQ(shown[0].text, QStringLiteral("The search is impossible.\r\n\r\nCheck at least one folder containing "
                                            "files to analyze."));

    // Cancelled: nothing shown.
    shown.clear();
    TScan* cancelled = ScansManager->CreateScan(services, never, sScanParams(), sCriteria(), false);
    m->ScanPages->Watch(cancelled);
    ScansManager->DeletePreparation(cancelled);
    Pump();
    EXPECT_TRUE(shown.empty());

    // A message naming a search the manager no longer holds is ignored.
    m->WM_FilesIdentified(nothing, eIdentifyState::Nothing);
    m->WM_ScanChangeStatus(nothing, eSStatus::Ending);
    m->WM_ScanCloseRequest(nothing);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(ScansManager->GetScanCount(true), 1);
    Stop(scan);
}

TEST_F(MainHubTest, OverlappingSearchesEndOnTheWindowAtTheLastEnd)
{
    testutil::TLogCapture log;
    auto m = Window();
    ASSERT_TRUE(Unlocked(*m));
    clock = 1000;
    TScan* first = Search(*m, 1);
    EXPECT_TRUE(Locked(*m));
    EXPECT_EQ(m->ScanStartTick, 1000u);
    EXPECT_TRUE(GetLastScanParams().contains(QStringLiteral("sCriteria:")));
    clock = 2000;
    TScan* second = Search(*m, 2);
    EXPECT_EQ(m->ScanStartTick, 1000u);

    // The first end, in the background: sound, and everything kept.
    End(first);
    EXPECT_TRUE(m->ProgressTimer->Running());
    EXPECT_TRUE(Locked(*m));
    EXPECT_EQ(m->ScanStartTick, 1000u);
    EXPECT_NE(gTaskbarProgress->Value(), 100); // the shown page is the second's
    EXPECT_FALSE(GetLastScanParams().isEmpty());
    ASSERT_EQ(player->played.size(), 1);
    EXPECT_EQ(player->played[0], GetMisc1Dir() + QStringLiteral("/ScanEnd.mp3"));

    // The last end, with the sound switched off.
    m->cbNoSoundEffects->setChecked(true);
    End(second);
    EXPECT_FALSE(m->ProgressTimer->Running());
    EXPECT_TRUE(Unlocked(*m));
    EXPECT_EQ(m->ScanStartTick, 0u);
    EXPECT_EQ(gTaskbarProgress->Value(), 100);
    EXPECT_TRUE(GetLastScanParams().isEmpty());
    EXPECT_EQ(player->played.size(), 1);

    // The log, each status once, and the banner exactly.
    std::vector<QString> statuses;
    std::vector<QString> banners;
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
        if (e.function == QLatin1String("WM_ScanChangeStatus")) {
            EXPECT_EQ(e.description, QStringLiteral("Scan Change Status"));
            statuses.push_back(testutil::DumpOf(text));
        }
        if (e.function == QLatin1String("OnScanEnded") && e.description == QLatin1String("Scan completed"))
            banners.push_back(testutil::DumpOf(text));
    }
    EXPECT_EQ(statuses, (std::vector<QString>{"ScanId=1 eSStatus=6", "ScanId=2 eSStatus=6"}));
    ASSERT_EQ(banners.size(), 2u);
    EXPECT_EQ(banners[1], QStringLiteral("\r\n|-------------------------------------------|\r\n|\t         SCAN   "
                                         "COMPLETED  (2)            |\r\n|-------------------------------------------|"
                                         "\r\n"));
}

TEST_F(MainHubTest, NoSoundWhileTheProgramIsActive)
{
    auto m = Window();
    m->show();
    QApplication::setActiveWindow(m.get());
    if (QApplication::activeWindow() != m.get())
        GTEST_SKIP() << "no window activation here";
    End(Search(*m, 1));
    EXPECT_TRUE(player->played.empty());
}

TEST_F(MainHubTest, SleepCountdownAfterALongNormalEnd)
{
    struct sCase
    {
        const char* threshold;
        std::uint64_t minutes;
        bool stopped;
        int opens;
    };
    const sCase cases[] = {
        {"30", 31, false, 1}, {"30", 30, false, 0}, {"30", 31, true, 0}, {"0", 31, false, 0}, {"", 31, false, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.threshold) + " " + std::to_string(c.minutes) + (c.stopped ? " stopped" : ""));
        auto m = Window();
        m->leSleepModeThresholdDuration->setText(QString::fromLatin1(c.threshold));
        clock = 1000;
        TScan* scan = Search(*m, 1);
        clock = 1000 + c.minutes * 60000;
        if (c.stopped)
            Stop(scan);
        else
            End(scan);
        EXPECT_EQ(Countdowns(), c.opens);
        CloseCountdowns();
    }
}

TEST_F(MainHubTest, ProgressTicks)
{
    auto m = Window();
    TScan* a = Search(*m, 1, true);
    TScan* b = Search(*m, 2, true);
    TScan* c = Search(*m, 3, true);
    m->ProgressTimer->Stop();
    Pump();
    m->ScanPages->SelectScan(b);
    for (scantest::FakePageView* page : pages)
        page->progress.clear();
    b->LastProgress = 42.9F;
    // A search still identifying has no page and is never refreshed.
    Unwatched();

    m->ProgressTicks = 0;
    for (int i = 0; i < 4; ++i)
        m->WM_ScanProgressTick(0, 0);
    EXPECT_EQ(pages[1]->progress, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(pages[0]->progress.size(), 2u);
    EXPECT_EQ(pages[2]->progress.size(), 2u);
    EXPECT_EQ(gTaskbarProgress->Value(), 42);

    // A finished search is not refreshed; nor is the shown one once paused.
    Stop(a);
    c->PauseContinueClick();
    c->Pools()[1]->SetPaused();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return c->Status() == eSStatus::Pause; }, 20000));
    m->ScanPages->SelectScan(c);
    for (scantest::FakePageView* page : pages)
        page->progress.clear();
    for (int i = 0; i < 2; ++i)
        m->WM_ScanProgressTick(0, 0);
    EXPECT_TRUE(pages[0]->progress.empty());
    EXPECT_TRUE(pages[2]->progress.empty());
    EXPECT_EQ(pages[1]->progress.size(), 1u);
    ScansManager->CloseAll();
}

TEST_F(MainHubTest, KeepAwakeStepOnTheClock)
{
    auto m = Window();
    // Unticked and not forced: nothing, not even the arming.
    m->cbKeepSystemAwake->setChecked(false);
    clock = 0;
    m->PreventSystemSleep(false);
    clock = 100000;
    m->PreventSystemSleep(false);
    EXPECT_FALSE(m->KeepAwakeArmed);
    EXPECT_TRUE(keepAwakeCalls.empty());

    // Ticked: the first step arms; 70 s of ticks every 800 ms give three
    // calls, 20 s apart.
    m->cbKeepSystemAwake->setChecked(true);
    m->ProgressTimer->Stop();
    const std::uint64_t start = 200000;
    for (std::uint64_t t = start; t <= start + 70000; t += 800) {
        clock = t;
        m->WM_ScanProgressTick(0, 0);
    }
    EXPECT_EQ(keepAwakeCalls,
              (std::vector<std::uint64_t>{start + 20800, start + 41600, start + 62400}));
}

TEST_F(MainHubTest, KeepAwakeFromIdentificationThreads)
{
    auto m = Window();
    m->cbKeepSystemAwake->setChecked(false);
    // Four threads, forced, while the clock runs: one call per 20 s.
    std::vector<std::thread> threads;
    std::atomic<std::uint64_t> t{0};
    m->TickClock = [&t] { return t.load(); };
    std::atomic<int> calls{0};
    m->KeepAwakeCall = [&] { ++calls; };
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int step = 0; step < 20000; ++step) {
                t += 5;
                m->PreventSystemSleep(true);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // 400 s of clock: at most one call per 20 s, the first step arming.
    EXPECT_GE(calls.load(), 15);
    EXPECT_LE(calls.load(), 19);
}

TEST_F(MainHubTest, ClosingTheLastPage)
{
    TStringsBank bank(true);
    TStringsBank* programBank = gStringsBank;
    gStringsBank = &bank;
    auto m = Window();
    TScan* a = Search(*m, 1);
    TScan* b = Search(*m, 2);
    End(a);
    End(b);
    bank.Intern(u"name");
    a->RequestClose();
    Pump();
    EXPECT_FALSE(ScansManager->HasScan(a));
    EXPECT_EQ(gTaskbarProgress->Value(), 100);
    EXPECT_EQ(bank.Count(), 1u);
    b->RequestClose();
    Pump();
    EXPECT_EQ(ScansManager->GetScanCount(true), 0);
    EXPECT_EQ(gTaskbarProgress->Value(), 0);
    EXPECT_EQ(bank.Count(), 0u);
    EXPECT_EQ(m->pcMain->currentWidget(), m->tsScanConfig);
    m.reset();
    gStringsBank = programBank;
}

TEST_F(MainHubTest, ClosingTheWindowDuringASearchLeavesNoRunningMark)
{
    auto m = Window();
    Search(*m, 1);
    EXPECT_FALSE(GetLastScanParams().isEmpty());
    m.reset();
    EXPECT_TRUE(GetLastScanParams().isEmpty());
}

TEST_F(MainHubTest, TheHubsTable)
{
    TStringsBank bank(true);
    TStringsBank* programBank = gStringsBank;
    gStringsBank = &bank;
    auto m = Window();
    const auto post = [&](unsigned msg, WPARAM w, LPARAM l) {
        ASSERT_TRUE(PostMessage(m->Handle(), msg, w, l));
        Pump();
    };
    struct sIdle
    {
        std::int32_t period;
        std::int32_t sinceLast;
        bool scanning;
        bool starts;
    };
    const sIdle idle[] = {
        {0, 2147483647, false, true}, {0, 0, false, false},  {5, 5000, false, false},
        {5, 5001, false, true},       {5, 9000, true, false}, {2147484, 2147483647, false, false},
    };
    for (const sIdle& c : idle) {
        SCOPED_TRACE(std::to_string(c.period) + " " + std::to_string(c.sinceLast));
        network.calls.clear();
        gSettings.PeriodDiscov = c.period;
        network.msSinceLastScan = c.sinceLast;
        network.scanning = c.scanning;
        post(WM_NetworkIdleCheck, 0, 0);
        EXPECT_EQ(network.calls, c.starts ? std::vector<std::string>{"discovery"} : std::vector<std::string>{});
    }
    network.calls.clear();
    post(WM_NetworkDiscoveryEnded, 0, 0);
    EXPECT_EQ(network.calls, std::vector<std::string>{"refresh"});

    // Accepted and ignored; the tip has nothing to show yet.
    for (const unsigned msg : {WM_USER + 64, WM_USER + 66, WM_USER + 67, WM_ShowTip})
        EXPECT_TRUE(m->Dispatch(msg, 123, 456)) << msg;
    // Numbers of the range the table does not name go to the base class.
    for (const unsigned msg : {WM_USER + 34, WM_USER + 39, WM_USER + 79, WM_USER + 81})
        EXPECT_FALSE(m->Dispatch(msg, 0, 0)) << msg;

    // While a search is identified: no discovery, and the bank is kept.
    gSettings.PeriodDiscov = 0;
    network.msSinceLastScan = 2147483647;
    network.calls.clear();
    bank.Intern(u"name");
    Unwatched();
    post(WM_NetworkIdleCheck, 0, 0);
    post(WM_ScanDeleted, 0, 0);
    EXPECT_TRUE(network.calls.empty());
    EXPECT_EQ(bank.Count(), 1u);
    ScansManager->CloseAll();
    post(WM_ScanDeleted, 0, 0);
    EXPECT_EQ(bank.Count(), 0u);
    m.reset();
    gStringsBank = programBank;
}

// The end-of-scan automation's close closes the window as its close button
// does.
TEST_F(MainHubTest, TheAutomationsCloseClosesTheWindow)
{
    auto m = Window();
    m->show();
    ASSERT_TRUE(m->isVisible());
    ASSERT_TRUE(PostMessage(m->Handle(), WM_CloseMainWindow, 0, 0));
    Pump();
    EXPECT_FALSE(m->isVisible());
}

TEST_F(MainHubTest, EscapeIsFollowedThroughTheKeyEvents)
{
    QWidget widget;
    TrackKeyboardState();
    EXPECT_FALSE(IsKeyDown(VK_ESCAPE));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    EXPECT_TRUE(IsKeyDown(VK_ESCAPE));
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&widget, &repeat);
    EXPECT_TRUE(IsKeyDown(VK_ESCAPE));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
    EXPECT_FALSE(IsKeyDown(VK_ESCAPE));
}

// Each number means one thing whoever receives it: the search's dispatcher,
// the main window and the results grid never share one.
TEST(ScanMessages, EveryNumberHasOneMeaning)
{
    const std::vector<unsigned> numbers = {
        WM_ScanChangeStatus,   WM_ScanThreadsProgress, WM_ScanCloseRequest,   WM_ScanDeleted,
        WM_StartGroupPool,     WM_ToggleFoldersView,   WM_FilesIdentified,    WM_ShowTip,
        WM_CloseMainWindow,    WM_GridSetFocus,        WM_GridThumbnailReady, WM_GridThumbnailsDone,
        WM_GridInfoReady,      WM_GridExifReady,       WM_GridEqualColWidths, WM_GridSearchingTick,
        WM_ProgressTick,       WM_NetworkDiscoveryEnded, WM_NetworkIdleCheck,  WM_MainCreated,
        WM_LogFromThread,      WM_WaitForObjects};
    std::set<unsigned> seen;
    for (const unsigned n : numbers)
        EXPECT_TRUE(seen.insert(n).second) << "WM_USER + " << n - WM_USER;
}

} // namespace
