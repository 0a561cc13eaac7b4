#include "IdentifyFixture.h"
#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/MsgRecorder.h"

namespace scantest {
namespace {

const QString kUnit = QStringLiteral("PrepareGroupPool");

class IdentifyThreadTest : public IdentifyTest
{
protected:
    void SetUp() override
    {
        IdentifyTest::SetUp();
        mainWindow = recorder.Handle();
        MakeDir(QStringLiteral("d"));
        for (int i = 0; i < 30; ++i)
            WriteFile(QStringLiteral("d/f%1.txt").arg(i), 10 + i);
    }

    // Starts the identification and waits for its end message.
    const testutil::sGotMessage* RunThreads()
    {
        engine->windowId = 77;
        engine->onFinished = [this] { ++finished; };
        engine->onProgress = [this](const QString& files, const QString& items, const QString&) {
            lastFiles = files;
            lastItems = items;
        };
        engine->onFoldersFound = [this](std::int32_t folders) { foldersFound = folders; };
        engine->CreateDevicesPath();
        engine->StartDevicePathsThreads();
        return Wait();
    }

    const testutil::sGotMessage* Wait()
    {
        testutil::ProcessEventsUntil([this] { return recorder.Count(WM_FilesIdentified) > 0; }, 20000);
        return recorder.got.empty() ? nullptr : &recorder.got.back();
    }

    sIdentifySources Sources() const
    {
        sIdentifySources sources;
        sources.checkedPaths = {P(QStringLiteral("d"))};
        return sources;
    }

    testutil::TMsgRecorder recorder;
    int finished = 0;
    int foldersFound = -1;
    QString lastFiles;
    QString lastItems;
};

TEST_F(IdentifyThreadTest, ThreadsEndWithTheCompletedState)
{
    for (int i = 30; i < 1234; ++i)
        WriteFile(QStringLiteral("d/f%1.txt").arg(i), 1);
    testutil::TLogCapture log(2);
    Make(FileXCriteria(), OpenParams(), Sources());
    const testutil::sGotMessage* got = RunThreads();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->msg, WM_FilesIdentified);
    EXPECT_EQ(got->wParam, 77u);
    EXPECT_EQ(got->lParam, eIdentifyState::Running);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(foldersFound, 1);
    EXPECT_EQ(Items().size(), 1234);
    EXPECT_EQ(lastFiles, QStringLiteral("1 234"));
    EXPECT_EQ(lastItems, QStringLiteral("1 234"));
    // One thread a device; the portable device had no work and never started.
    ASSERT_EQ(engine->Threads().size(), 2u);
    EXPECT_TRUE(engine->Threads()[0]->Started());
    EXPECT_FALSE(engine->Threads()[1]->Started());
    EXPECT_EQ(engine->ThreadsWithWork(), 1);
    EXPECT_EQ(engine->RunningThreads(), 0);
    const auto entries = log.EntriesOf(kUnit);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.description, QStringLiteral("Files identification finished"));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("1234 files found.1 files found. Analysis duration: ")));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("Paths to scan:\r\n") + P(QStringLiteral("d"))));
}

TEST_F(IdentifyThreadTest, NothingToIdentify)
{
    testutil::TLogCapture log(2);
    sIdentifySources sources;
    sources.checkedPaths = {QStringLiteral("smb://nowhere/share")};
    Make(FileXCriteria(), OpenParams(), sources);
    engine->onFinished = [this] { ++finished; };
    EXPECT_FALSE(engine->CreateDevicesPath());
    EXPECT_EQ(engine->State(), eIdentifyState::Nothing);
    EXPECT_TRUE(engine->StartDevicePathsThreads());
    const testutil::sGotMessage* got = Wait();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->lParam, eIdentifyState::Nothing);
    EXPECT_EQ(finished, 1);
    for (const auto& thread : engine->Threads())
        EXPECT_FALSE(thread->Started());
    EXPECT_EQ(log.DescriptionsOf(kUnit), std::vector<QString>({QStringLiteral("No TDevice found for this path to scan")}));
}

TEST_F(IdentifyThreadTest, PausedThenCancelledOrStartedEarly)
{
    for (const bool cancel : {true, false}) {
        recorder.got.clear();
        testutil::TLogCapture log(2);
        Make(FileXCriteria(), OpenParams(), Sources());
        engine->CreateDevicesPath();
        // Asked to pause before it starts, the thread holds at its first pause point.
        EXPECT_FALSE(engine->TogglePause());
        engine->StartDevicePathsThreads();
        TDevicePathsTh& thread = *engine->Threads()[0];
        ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return thread.PauseState() == 2; }, 20000));
        if (cancel)
            engine->Cancel();
        else
            engine->StartEarly();
        const testutil::sGotMessage* got = Wait();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->lParam, cancel ? eIdentifyState::Cancelled : eIdentifyState::StartedEarly);
        EXPECT_LE(Items().size(), 1);
        const std::vector<QString> descriptions = log.DescriptionsOf(kUnit);
        ASSERT_FALSE(descriptions.empty());
        EXPECT_EQ(descriptions.front(), cancel ? QStringLiteral("User has canceled file identification.")
                                               : QStringLiteral("User has started before the end of the file identification."));
    }
}

TEST_F(IdentifyThreadTest, ClosingMainWindowGetsNoMessage)
{
    closeAccepted = true;
    Make(FileXCriteria(), OpenParams(), Sources());
    engine->onFinished = [this] { ++finished; };
    engine->CreateDevicesPath();
    engine->StartDevicePathsThreads();
    ASSERT_TRUE(testutil::ProcessEventsUntil([this] { return engine->RunningThreads() == 0; }, 20000));
    testutil::ProcessEventsUntil([] { return false; }, 0);
    EXPECT_EQ(recorder.Count(WM_FilesIdentified), 0u);
    EXPECT_EQ(finished, 0);
}

TEST_F(IdentifyThreadTest, DestroyingWhileThreadsWaitForTheMainThread)
{
    // The engine goes while its thread is paused (or inside a report): the
    // destruction serves the thread's calls and waits for it.
    Make(FileXCriteria(), OpenParams(), Sources());
    engine->CreateDevicesPath();
    engine->TogglePause();
    engine->StartDevicePathsThreads();
    TDevicePathsTh& thread = *engine->Threads()[0];
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return thread.PauseState() == 2; }, 20000));
    engine.reset();
    testutil::ProcessEventsUntil([] { return false; }, 0);
    EXPECT_EQ(recorder.Count(WM_FilesIdentified), 0u);
}

} // namespace
} // namespace scantest
