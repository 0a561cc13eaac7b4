#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/MsgRecorder.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassStringsBank.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanWindows.h"
#include "scan/ScansManager.h"
#include "ui/PrepareGroupPool.h"

namespace {

class TMainWindow : public IScanMainWindow
{
public:
    HWND Handle() const override { return receiver.Handle(); }
    void OnScanStarted(TScan*) override {}
    void SendThreadCrashEvent(const QString&) override {}
    void ShowScanConfigPage() override {}
    void ShowScanResultPage() override {}
    testutil::TMsgRecorder receiver;
};

class TTabStrip : public IScanTabStrip
{
public:
    int Width() const override { return 300; }
    int MinHeight() const override { return 24; }
    void SetHeight(int) override {}
};

class PrepareGroupPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        bank = std::make_unique<TStringsBank>(true);
        gStringsBank = bank.get();
        CreateDeviceList();
        auto local = std::make_unique<TDevice>();
        local->AddPath(local->GetPathRoot(root.path()));
        GetDeviceList()->push_back(std::move(local));
        GetDeviceList()->push_back(std::make_unique<TDevice>()); // a device without work
        QDir(root.path()).mkdir(QStringLiteral("d"));
        for (int i = 0; i < 20; ++i) {
            QFile file(root.path() + QStringLiteral("/d/f%1.txt").arg(i));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("abc");
        }
    }
    void TearDown() override
    {
        FreeDeviceList();
        gStringsBank = nullptr;
    }

    // A window over the given roots, started.
    QPointer<TfPrepareGroopPool> Start(const QStringList& roots, bool pauseFirst = false)
    {
        sIdentifySources sources;
        sources.checkedPaths = roots;
        sCriteria criteria;
        criteria.CalculateConstants();
        sScanParams params;
        params.SearchId = 4;
        sIdentifyHost host;
        host.mainWindow = recorder.Handle();
        QPointer<TfPrepareGroopPool> window =
            new TfPrepareGroopPool(nullptr, false, params, criteria, sources, host, &scans, true);
        if (pauseFirst)
            window->Engine().TogglePause();
        window->StartDevicePathsThreads();
        return window;
    }

    // Deferred deletions posted outside an event loop run here too.
    static bool Until(const std::function<bool()>& done)
    {
        return testutil::ProcessEventsUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return done();
            },
            20000);
    }

    bool WaitEnd()
    {
        return testutil::ProcessEventsUntil([this] { return recorder.Count(WM_FilesIdentified) > 0; }, 20000);
    }

    QTemporaryDir root;
    std::unique_ptr<TStringsBank> bank;
    TMainWindow main;
    TTabStrip strip;
    TScansManager scans{nullptr, &strip, &main};
    testutil::TMsgRecorder& recorder = main.receiver;
};

TEST_F(PrepareGroupPoolTest, ShortIdentificationIsNeverShown)
{
    QPointer<TfPrepareGroopPool> window = Start({root.path() + QStringLiteral("/d")});
    const WPARAM id = WPARAM(static_cast<QObject*>(window.data()));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral("  [4]")));
    EXPECT_GT(window->LabelCapacity(), 10);
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(recorder.got.back().lParam, eIdentifyState::Running);
    EXPECT_EQ(recorder.got.back().wParam, id);
    ASSERT_TRUE(Until([&] { return window.isNull(); }));
    // The search stays for the main window to start.
    ASSERT_EQ(scans.GetScanCount(true), 1);
    TScan* scan = scans.GetScan(0);
    EXPECT_EQ(scan->FoldersFound, 1);
    EXPECT_EQ(scan->Folders, QStringList({root.path() + QStringLiteral("/d")}));
    EXPECT_EQ(recorder.Count(WM_ScanDeleted), 0u);
    EXPECT_EQ(scan->Pools[0]->devicePools[0]->items.size(), 20u);
}

TEST_F(PrepareGroupPoolTest, NothingToIdentifyDeletesTheSearch)
{
    QPointer<TfPrepareGroopPool> window = Start({});
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(recorder.got.front().lParam, eIdentifyState::Nothing);
    ASSERT_TRUE(Until([&] { return recorder.Count(WM_ScanDeleted) == 1; }));
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(scans.GetScanCount(true), 0);
}

TEST_F(PrepareGroupPoolTest, PauseShowAndCancel)
{
    testutil::TLogCapture log(2);
    QPointer<TfPrepareGroopPool> window = Start({root.path() + QStringLiteral("/d")}, true);
    TDevicePathsTh& thread = *window->Engine().Threads()[0];
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return thread.PauseState() == 2; }, 20000));
    EXPECT_FALSE(window->Engine().Threads()[1]->Started());
    // The first second passes: the window appears.
    EXPECT_FALSE(window->isVisible());
    window->tStatusTimer();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->tProgress->isActive());
    // The pause button resumes the paused thread and stops the animation:
    // the search's pause starts; pressed again, it ends.
    TScan* scan = window->Scan();
    window->bPauseClick();
    EXPECT_FALSE(window->tProgress->isActive());
    EXPECT_NE(scan->PauseStart, 0u);
    window->bPauseClick();
    EXPECT_TRUE(window->tProgress->isActive());
    EXPECT_EQ(scan->PauseStart, 0u);
    window->bCancelClick();
    EXPECT_FALSE(window->bCancel->isEnabled());
    EXPECT_FALSE(window->bScan->isEnabled());
    EXPECT_FALSE(window->bPause->isEnabled());
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(recorder.got.front().lParam, eIdentifyState::Cancelled);
    ASSERT_TRUE(Until([&] { return recorder.Count(WM_ScanDeleted) == 1; }));
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(scans.GetScanCount(true), 0);
    const std::vector<QString> logged = log.DescriptionsOf(QStringLiteral("PrepareGroupPool"));
    EXPECT_NE(std::find(logged.begin(), logged.end(), QStringLiteral("User has canceled file identification.")),
              logged.end());
}

TEST_F(PrepareGroupPoolTest, ClosingTheWindowCancels)
{
    QPointer<TfPrepareGroopPool> window = Start({root.path() + QStringLiteral("/d")}, true);
    TDevicePathsTh& thread = *window->Engine().Threads()[0];
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return thread.PauseState() == 2; }, 20000));
    window->close();
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(recorder.got.front().lParam, eIdentifyState::Cancelled);
    ASSERT_TRUE(Until([&] { return window.isNull(); }));
}

} // namespace
