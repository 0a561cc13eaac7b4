#include "lib/TimerEx.h"

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/MsgRecorder.h"

namespace {

using namespace std::chrono_literals;
using testutil::ProcessEventsFor;
using testutil::ProcessEventsUntil;
using testutil::TMsgRecorder;

constexpr unsigned kTick = WM_USER + 35;

// Keeps calling op every few milliseconds while events run, for ms milliseconds.
template <class Op>
void RepeatFor(int ms, Op op)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        op();
        ProcessEventsFor(10);
    }
}

TEST(TimerEx, OnceAndEndPostsExactlyOnceAfterItsIntervalAndFreesItself)
{
    TMsgRecorder receiver;
    const auto t0 = std::chrono::steady_clock::now();
    auto* timer = new TTimerEx(0, 60, true);
    timer->SetTargetWindow(receiver.Handle(), kTick, 11, 22);
    timer->Start(); // the timer is its own from here on
    ASSERT_TRUE(ProcessEventsUntil([&] { return !receiver.got.empty(); }, 3000));
    ProcessEventsFor(150);
    ASSERT_EQ(receiver.got.size(), 1u);
    EXPECT_GE(receiver.got[0].at - t0, 60ms);
    EXPECT_EQ(receiver.got[0].wParam, WPARAM(11));
    EXPECT_EQ(receiver.got[0].lParam, LPARAM(22));
}

TEST(TimerEx, ANewTimerIsIdleAndOnceThenIdleTicksOncePerStart)
{
    TMsgRecorder receiver;
    TTimerEx timer(1, 30, false);
    timer.SetTargetWindow(receiver.Handle(), kTick, 0, 0);
    ProcessEventsFor(100);
    EXPECT_TRUE(receiver.got.empty());

    timer.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return receiver.got.size() == 1; }, 3000));
    ProcessEventsFor(100);
    EXPECT_EQ(receiver.got.size(), 1u); // idle after its tick
    timer.Start(); // the tick made it idle, so Start runs it again
    ASSERT_TRUE(ProcessEventsUntil([&] { return receiver.got.size() == 2; }, 3000));
    ProcessEventsFor(100);
    EXPECT_EQ(receiver.got.size(), 2u);
}

TEST(TimerEx, StartWhileRunningKeepsThePeriodAndStopIdles)
{
    TMsgRecorder receiver;
    TTimerEx timer(2, 60, false);
    timer.SetTargetWindow(receiver.Handle(), kTick, 0, 0);
    timer.Stop(); // idle already: nothing happens
    timer.Start();
    // If Start restarted the wait, calling it every 10 ms would starve the 60 ms period.
    RepeatFor(400, [&] { timer.Start(); });
    EXPECT_GE(receiver.got.size(), 3u);

    timer.Stop();
    ProcessEventsFor(20); // a tick posted just before Stop
    const std::size_t stopped = receiver.got.size();
    ProcessEventsFor(200);
    EXPECT_EQ(receiver.got.size(), stopped);

    timer.Start(); // runs again after Stop
    ASSERT_TRUE(ProcessEventsUntil([&] { return receiver.got.size() >= stopped + 2; }, 3000));
}

TEST(TimerEx, SetIntervalTakesEffectAtTheNextStart)
{
    TMsgRecorder receiver;
    TTimerEx timer(2, 30, false);
    timer.SetTargetWindow(receiver.Handle(), kTick, 0, 0);
    timer.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return receiver.got.size() >= 2; }, 3000));

    // Without restart the running period goes on ...
    timer.SetInterval(60000, false);
    const std::size_t before = receiver.got.size();
    ASSERT_TRUE(ProcessEventsUntil([&] { return receiver.got.size() >= before + 2; }, 3000));
    // ... until Start makes the new interval the running one.
    timer.Start();
    ProcessEventsFor(20);
    const std::size_t applied = receiver.got.size();
    ProcessEventsFor(200);
    EXPECT_EQ(receiver.got.size(), applied);

    // The running interval's own value: Start then changes nothing.
    TTimerEx other(2, 60, false);
    other.SetTargetWindow(receiver.Handle(), WM_USER + 1, 0, 0);
    other.Start();
    other.SetInterval(60, false);
    RepeatFor(400, [&] { other.Start(); });
    EXPECT_GE(receiver.Count(WM_USER + 1), 3u);
}

TEST(TimerEx, SetIntervalWithRestartStartsTheWaitOver)
{
    TMsgRecorder receiver;
    TTimerEx timer(2, 80, false);
    timer.SetTargetWindow(receiver.Handle(), kTick, 0, 0);
    timer.Start();
    RepeatFor(300, [&] { timer.SetInterval(80, true); });
    EXPECT_TRUE(receiver.got.empty());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !receiver.got.empty(); }, 3000));
}

TEST(TimerEx, EachTickGoesToBothTargets)
{
    TMsgRecorder window;
    auto control = std::make_unique<TMsgRecorder>();
    TTimerEx timer(2, 20, false);
    timer.SetTargetWindow(window.Handle(), kTick, 1, 2);
    timer.SetTargetControl(control->window, kTick, 1, 2);
    timer.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.got.size() >= 3 && control->got.size() >= 3; }, 3000));

    // A control that is gone receives nothing more; the window goes on.
    control.reset();
    const std::size_t seen = window.got.size();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.got.size() >= seen + 2; }, 3000));
}

TEST(TimerEx, QuitAndDestructionEndTheThreadInAnyState)
{
    TMsgRecorder receiver;
    {
        TTimerEx idle(2, 10, false); // never started: the destructor ends its idle wait
    }
    {
        TTimerEx running(2, 10, false);
        running.SetTargetWindow(receiver.Handle(), kTick, 0, 0);
        running.Start();
        running.Quit();
        std::this_thread::sleep_for(30ms);
    }
    ProcessEventsFor(50);
    const std::size_t seen = receiver.got.size();

    auto* freeing = new TTimerEx(2, 10, true);
    freeing->SetTargetWindow(receiver.Handle(), WM_USER + 1, 0, 0);
    freeing->Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return receiver.Count(WM_USER + 1) >= 2; }, 3000));
    freeing->Quit(); // it frees itself
    ProcessEventsFor(50);
    const std::size_t afterQuit = receiver.got.size();
    ProcessEventsFor(100);
    EXPECT_EQ(receiver.got.size(), afterQuit);
    EXPECT_LE(seen, 1u);
}

} // namespace
