#include "IdentifyFixture.h"
#include "common/EventWait.h"
#include "common/LogCapture.h"

namespace scantest {
namespace {

const QString kUnit = QStringLiteral("PrepareGroupPool");

class IdentifyThreadTest : public IdentifyTest
{
protected:
    void SetUp() override
    {
        IdentifyTest::SetUp();
        MakeDir(QStringLiteral("d"));
        for (int i = 0; i < 30; ++i)
            WriteFile(QStringLiteral("d/f%1.txt").arg(i), 10 + i);
    }

    // Listens to the engine: its end and its reports.
    void Listen()
    {
        engine->onFinished = [this](std::int32_t state, std::int32_t folders) {
            ++finished;
            endState = state;
            foldersFound = folders;
        };
        engine->onProgress = [this](const sIdentifyProgress& progress) {
            ++reports;
            last = progress;
        };
    }
    // Starts the identification and waits for its end.
    bool RunThreads()
    {
        Listen();
        engine->CreateDevicesPath();
        engine->StartDevicePathsThreads();
        return Wait();
    }
    bool Wait() { return testutil::ProcessEventsUntil([this] { return finished > 0; }, 20000); }

    sIdentifySources Sources() const
    {
        sIdentifySources sources;
        sources.checkedPaths = {P(QStringLiteral("d"))};
        return sources;
    }

    int finished = 0;
    std::int32_t endState = -1;
    int foldersFound = -1;
    int reports = 0;
    sIdentifyProgress last;
};

TEST_F(IdentifyThreadTest, ThreadsEndWithTheCompletedState)
{
    for (int i = 30; i < 1234; ++i)
        WriteFile(QStringLiteral("d/f%1.txt").arg(i), 1);
    testutil::TLogCapture log(2);
    Make(FileXCriteria(), OpenParams(), Sources());
    ASSERT_TRUE(RunThreads());
    EXPECT_EQ(endState, eIdentifyState::Running);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(foldersFound, 1);
    EXPECT_EQ(Items().size(), 1234);
    // The last report holds every count, and no position.
    EXPECT_GE(reports, 1);
    EXPECT_EQ(last.files, 1234);
    EXPECT_EQ(last.items, 1234);
    EXPECT_EQ(last.folders, 1);
    EXPECT_TRUE(last.folder.isEmpty());
    testutil::ProcessEventsFor(30);
    EXPECT_EQ(finished, 1);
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
    Listen();
    EXPECT_FALSE(engine->CreateDevicesPath());
    EXPECT_EQ(engine->State(), eIdentifyState::Nothing);
    EXPECT_TRUE(engine->StartDevicePathsThreads());
    // Told from the main thread's queue, as an end by threads is.
    EXPECT_EQ(finished, 0);
    ASSERT_TRUE(Wait());
    EXPECT_EQ(endState, eIdentifyState::Nothing);
    EXPECT_EQ(finished, 1);
    for (const auto& thread : engine->Threads())
        EXPECT_FALSE(thread->Started());
    EXPECT_EQ(log.DescriptionsOf(kUnit), std::vector<QString>({QStringLiteral("No TDevice found for this path to scan")}));
}

TEST_F(IdentifyThreadTest, PausedThenCancelledOrStartedEarly)
{
    for (const bool cancel : {true, false}) {
        finished = 0;
        testutil::TLogCapture log(2);
        Make(FileXCriteria(), OpenParams(), Sources());
        Listen();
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
        ASSERT_TRUE(Wait());
        EXPECT_EQ(endState, cancel ? eIdentifyState::Cancelled : eIdentifyState::StartedEarly);
        EXPECT_LE(Items().size(), 1);
        const std::vector<QString> descriptions = log.DescriptionsOf(kUnit);
        ASSERT_FALSE(descriptions.empty());
        EXPECT_EQ(descriptions.front(), cancel ? QStringLiteral("User has canceled file identification.")
                                               : QStringLiteral("User has started before the end of the file identification."));
    }
}

TEST_F(IdentifyThreadTest, DestroyedWhilePausedReportsNothingAfter)
{
    // The engine goes while its thread is paused with a report queued: the
    // destruction stops the thread and waits for it; the report finds the
    // engine gone.
    Make(FileXCriteria(), OpenParams(), Sources());
    Listen();
    engine->CreateDevicesPath();
    engine->TogglePause();
    engine->StartDevicePathsThreads();
    TDevicePathsTh& thread = *engine->Threads()[0];
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return thread.PauseState() == 2; }, 20000));
    // A slow thread's report may arrive while the wait above runs the event
    // loop: only what comes after the destruction counts.
    const int reportsBefore = reports;
    engine.reset();
    testutil::ProcessEventsFor(30);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(reports, reportsBefore);
}

} // namespace
} // namespace scantest
