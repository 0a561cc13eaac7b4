#include "lib/WaitForObjects.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/MsgRecorder.h"

namespace {

using testutil::ProcessEventsFor;
using testutil::ProcessEventsUntil;

void* D(std::intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

struct sReport
{
    int handle;
    void* data;
    int kind;
    bool onMainThread;
};

// Counts its own end, so a test sees the object free itself.
class TCountedWait : public TWaitForObjects
{
public:
    TCountedWait(std::atomic<int>* freed, std::uint32_t timeOutMs, int mode, TCallback callback, HWND window,
                 bool waitAll)
        : TWaitForObjects(timeOutMs, mode, std::move(callback), window, waitAll)
        , freed_(freed)
    {
    }

protected:
    ~TCountedWait() override { ++*freed_; }

private:
    std::atomic<int>* freed_;
};

class WaitForObjects : public ::testing::Test
{
protected:
    // A thread reporting to this fixture's list (on the main thread).
    TCountedWait* Make(std::uint32_t timeOutMs, int mode, bool waitAll = false)
    {
        return new TCountedWait(
            &freed, timeOutMs, mode,
            [this](int handle, void* data, int kind) {
                reports.push_back({handle, data, kind, QThread::currentThread() == qApp->thread()});
                if (onReport)
                    onReport(handle, data, kind);
            },
            HWND{}, waitAll);
    }

    bool ReportsReach(std::size_t n) { return ProcessEventsUntil([&] { return reports.size() >= n; }, 3000); }
    bool Freed(int n = 1) { return ProcessEventsUntil([&] { return freed.load() == n; }, 3000); }

    std::vector<sReport> reports;
    std::function<void(int, void*, int)> onReport;
    std::atomic<int> freed{0};
};

TEST_F(WaitForObjects, AddAndRemoveAnswerTheirCodes)
{
    TCountedWait* w = Make(INFINITE, 2);
    std::vector<std::unique_ptr<TWinEvent>> events;
    for (int i = 0; i < 63; ++i) {
        events.push_back(std::make_unique<TWinEvent>(false));
        ASSERT_EQ(w->Add(events.back()->Handle(), D(i + 1), false), 0);
    }
    EXPECT_EQ(w->Count(), 64);
    TWinEvent extra(false);
    EXPECT_EQ(w->Add(extra.Handle(), nullptr, false), 1); // full
    EXPECT_EQ(w->Remove(extra.Handle(), false), 1);       // not watched
    EXPECT_EQ(w->Remove(events[10]->Handle(), false), 0);
    EXPECT_EQ(w->Count(), 63);
    EXPECT_EQ(w->Add(events[5]->Handle(), nullptr, false), 3); // watched already
    EXPECT_EQ(w->Add(extra.Handle(), D(99), false), 0);

    // Armed: only forced changes.
    w->Arm();
    EXPECT_EQ(w->Remove(extra.Handle(), false), 2);
    EXPECT_EQ(w->Remove(extra.Handle(), true), 0);
    EXPECT_EQ(w->Add(events[10]->Handle(), nullptr, false), 2);
    EXPECT_EQ(w->Add(events[10]->Handle(), D(11), true), 0);
    w->Arm();

    // The last slot answers with its own data.
    events[62]->Set();
    ASSERT_TRUE(ReportsReach(1));
    EXPECT_EQ(reports[0].handle, events[62]->Handle());
    EXPECT_EQ(reports[0].data, D(63));
    w->Stop();
    ASSERT_TRUE(Freed());
}

TEST_F(WaitForObjects, ModeTwoReportsOnceOnTheMainThreadAndIdlesUntilArmed)
{
    TWinEvent a(false);
    TWinEvent b(false);
    TCountedWait* w = Make(INFINITE, 2);
    ASSERT_EQ(w->Add(a.Handle(), D(1), false), 0);
    ASSERT_EQ(w->Add(b.Handle(), D(2), false), 0);
    w->Arm(); // starts the thread
    ProcessEventsFor(50);
    EXPECT_TRUE(reports.empty());

    a.Set();
    ASSERT_TRUE(ReportsReach(1));
    EXPECT_EQ(reports[0].handle, a.Handle());
    EXPECT_EQ(reports[0].data, D(1));
    EXPECT_EQ(reports[0].kind, TWaitForObjects::kSignalled);
    EXPECT_TRUE(reports[0].onMainThread);
    // Idle: the event is still signalled and reported no more.
    ProcessEventsFor(100);
    EXPECT_EQ(reports.size(), 1u);
    // Changes while idle need no force.
    EXPECT_EQ(w->Remove(b.Handle(), false), 0);
    EXPECT_EQ(w->Add(b.Handle(), D(22), false), 0);

    // Re-armed, the still signalled event is reported at once.
    w->Arm();
    ASSERT_TRUE(ReportsReach(2));
    EXPECT_EQ(reports[1].handle, a.Handle());

    // Re-armed with nothing signalled: no report until an event comes.
    a.Reset();
    w->Arm();
    ProcessEventsFor(100);
    EXPECT_EQ(reports.size(), 2u);
    b.Set();
    ASSERT_TRUE(ReportsReach(3));
    EXPECT_EQ(reports[2].handle, b.Handle());
    EXPECT_EQ(reports[2].data, D(22));

    w->Stop(); // on an idle thread
    ASSERT_TRUE(Freed());
    EXPECT_EQ(reports.size(), 3u); // with an infinite time-out, never a time-out report
}

TEST_F(WaitForObjects, RemoveKeepsTheOrderAndDataOfTheOthers)
{
    TWinEvent a(true);
    TWinEvent b(true);
    TWinEvent c(true);
    TCountedWait* w = Make(INFINITE, 2);
    w->Add(a.Handle(), D(1), false);
    w->Add(b.Handle(), D(2), false);
    w->Add(c.Handle(), D(3), false);
    ASSERT_EQ(w->Remove(b.Handle(), false), 0);
    w->Arm();
    // The lowest slot wins: a, then c once a is reset.
    ASSERT_TRUE(ReportsReach(1));
    EXPECT_EQ(reports[0].data, D(1));
    a.Reset();
    w->Arm();
    ASSERT_TRUE(ReportsReach(2));
    EXPECT_EQ(reports[1].handle, c.Handle());
    EXPECT_EQ(reports[1].data, D(3));

    // Without watched handles an armed thread waits on its control event alone.
    ASSERT_EQ(w->Remove(a.Handle(), true), 0);
    ASSERT_EQ(w->Remove(c.Handle(), true), 0);
    EXPECT_EQ(w->Count(), 1);
    w->Arm();
    ProcessEventsFor(100);
    EXPECT_EQ(reports.size(), 2u);
    w->Stop(); // on an armed thread
    ASSERT_TRUE(Freed());
}

TEST_F(WaitForObjects, TimeOutsAreReportedAlsoWhileIdle)
{
    TCountedWait* w = Make(30, 2);
    w->Arm();
    ASSERT_TRUE(ReportsReach(3));
    for (const sReport& r : reports) {
        EXPECT_EQ(r.kind, TWaitForObjects::kTimeOut);
        EXPECT_EQ(r.handle, -1);
        EXPECT_EQ(r.data, nullptr);
    }
    w->Stop();
    ASSERT_TRUE(Freed());
}

// Mode 0 ends after its one report, whatever it was, and frees the object.
TEST_F(WaitForObjects, ModeZeroEndsAfterItsReport)
{
    TCountedWait* timed = Make(30, 0);
    timed->Arm();
    ASSERT_TRUE(Freed(1));
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, TWaitForObjects::kTimeOut);

    TWinEvent a(false);
    TCountedWait* signalled = Make(INFINITE, 0);
    signalled->Add(a.Handle(), D(5), false);
    signalled->Arm();
    a.Set();
    ASSERT_TRUE(Freed(2));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].data, D(5));
}

// Any other mode goes on waiting on the whole set after a report.
TEST_F(WaitForObjects, OtherModesKeepWaiting)
{
    TWinEvent a(false);
    TCountedWait* w = Make(INFINITE, 1);
    w->Add(a.Handle(), D(1), false);
    w->Arm();
    onReport = [&](int, void*, int) {
        if (reports.size() == 2)
            a.Reset();
    };
    a.Set();
    ASSERT_TRUE(ReportsReach(2));
    ProcessEventsFor(50);
    EXPECT_EQ(reports.size(), 2u);
    a.Set();
    ASSERT_TRUE(ReportsReach(3)); // still armed, no Arm needed
    a.Reset();
    w->Stop();
    ASSERT_TRUE(Freed());
}

TEST_F(WaitForObjects, AHungUpDescriptorIsReportedAsAbandoned)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    TCountedWait* w = Make(INFINITE, 2);
    w->Add(pipeFds[0], D(7), false);
    w->Arm();
    close(pipeFds[1]);
    ASSERT_TRUE(ReportsReach(1));
    EXPECT_EQ(reports[0].kind, TWaitForObjects::kAbandoned);
    EXPECT_EQ(reports[0].data, D(7));
    w->Stop();
    ASSERT_TRUE(Freed());
    close(pipeFds[0]);
}

TEST_F(WaitForObjects, WithoutCallbackTheWindowGetsAMessage)
{
    testutil::TMsgRecorder window;
    TWinEvent a(false);
    auto* w = new TCountedWait(&freed, INFINITE, 2, nullptr, window.Handle(), false);
    w->Add(a.Handle(), D(1), false);
    w->Arm();
    a.Set();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.got.size() == 1; }, 3000));
    EXPECT_EQ(window.got[0].msg, 1041u);
    EXPECT_EQ(window.got[0].wParam, WPARAM(a.Handle()));
    EXPECT_EQ(window.got[0].lParam, TWaitForObjects::kSignalled);
    w->Stop();
    ASSERT_TRUE(Freed(1));

    auto* timed = new TCountedWait(&freed, 20, 0, nullptr, window.Handle(), false);
    timed->Arm();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.got.size() == 2; }, 3000));
    EXPECT_EQ(window.got[1].wParam, WPARAM(0));
    EXPECT_EQ(window.got[1].lParam, TWaitForObjects::kTimeOut);
    ASSERT_TRUE(Freed(2));
}

// An Arm that lands while the thread is handling a time-out is not lost to
// the switch to idle that follows it: a signalled event is reported again
// after every Arm.
TEST_F(WaitForObjects, NoArmIsLostToTheSwitchToIdle)
{
    testutil::TMsgRecorder window;
    TWinEvent a(true);
    auto* w = new TCountedWait(&freed, 1, 2, nullptr, window.Handle(), false);
    w->Add(a.Handle(), D(1), false);
    auto signalledReports = [&] {
        std::size_t n = 0;
        for (const auto& m : window.got)
            n += m.lParam == TWaitForObjects::kSignalled;
        return n;
    };
    for (std::size_t round = 1; round <= 300; ++round) {
        w->Arm();
        ASSERT_TRUE(ProcessEventsUntil([&] { return signalledReports() >= round; }, 2000)) << round;
    }
    w->Stop();
    ASSERT_TRUE(Freed());
}

// The folder watcher's way: its callback re-arms the thread, and it adds
// and removes descriptors (closing the removed ones) while the thread runs.
TEST_F(WaitForObjects, HandlesComeAndGoWhileTheThreadRuns)
{
    TWinEvent first(false);
    TCountedWait* w = Make(INFINITE, 2);
    onReport = [&](int handle, void*, int) {
        eventfd_t value;
        eventfd_read(handle, &value); // drain, as the watcher reads its changes
        w->Arm();
    };
    w->Add(first.Handle(), D(1), true);
    w->Arm();

    for (int round = 0; round < 30; ++round) {
        const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(w->Add(fd, D(100 + round), true), 0);
        w->Arm();
        eventfd_write(fd, 1);
        ASSERT_TRUE(ReportsReach(std::size_t(round) + 1));
        EXPECT_EQ(reports.back().data, D(100 + round));
        // Removed and closed before the thread has re-read its set.
        ASSERT_EQ(w->Remove(fd, true), 0);
        close(fd);
        w->Arm();
    }
    // Still alive and watching.
    first.Set();
    ASSERT_TRUE(ReportsReach(31));
    EXPECT_EQ(reports.back().data, D(1));
    EXPECT_EQ(freed, 0);
    w->Stop();
    ASSERT_TRUE(Freed());
}

TEST_F(WaitForObjects, AWatchedDescriptorClosedUnderTheThreadEndsItWithALogEntry)
{
    testutil::TLogCapture log;
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(fd, 0);
    TCountedWait* w = Make(INFINITE, 2);
    w->Add(fd, D(1), false);
    w->Arm();
    close(fd);
    w->Arm(); // the next wait finds a closed descriptor
    ASSERT_TRUE(Freed());
    EXPECT_TRUE(reports.empty());
    const auto entries = log.EntriesOf(QStringLiteral("WaitForObjects.cpp"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.description, QStringLiteral("WaitForMultipleObjects error"));
    EXPECT_EQ(entries[0].first.function, QStringLiteral("Execute"));
    EXPECT_EQ(entries[0].first.level, QStringLiteral("Error"));
}

TEST_F(WaitForObjects, StoppedBeforeItWasArmedItStillFreesItself)
{
    TWinEvent a(true);
    TCountedWait* w = Make(20, 2);
    w->Add(a.Handle(), D(1), false);
    w->Stop();
    ASSERT_TRUE(Freed());
    ProcessEventsFor(50);
    EXPECT_TRUE(reports.empty());
}

// With wait-all the watched descriptors never complete a wait on their own;
// the owner's Stop still ends the thread.
TEST_F(WaitForObjects, WaitAllWakesOnlyForTheOwner)
{
    TWinEvent a(true);
    TCountedWait* w = Make(INFINITE, 2, true);
    w->Add(a.Handle(), D(1), false);
    w->Arm();
    ProcessEventsFor(100);
    EXPECT_TRUE(reports.empty());
    w->Stop();
    ASSERT_TRUE(Freed());
}

} // namespace
