#include "lib/TimerEx.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "common/EventWait.h"
#include "common/MsgRecorder.h"

namespace {

using namespace std::chrono_literals;
using testutil::ProcessEventsFor;
using testutil::ProcessEventsUntil;
using testutil::TMsgRecorder;

constexpr unsigned kTick = WM_USER + 35;

// Keeps calling op every few milliseconds while events run, until done()
// holds (at most 10 s).
template <class Op>
bool RepeatUntil(const std::function<bool()>& done, Op op)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!done() && std::chrono::steady_clock::now() < end) {
        op();
        ProcessEventsFor(10);
    }
    return done();
}

// Delivers every message posted so far; waits for nothing.
void DeliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

// The gate of a test that shows a timer does not tick: a witness timer of the
// same interval, started now, ticks twice. Two of its periods have then
// passed on the timer threads' own clock, so the tested timer had its chance
// to tick, however long the test thread itself was held up.
bool WitnessTicksTwice(std::uint32_t interval)
{
    TMsgRecorder witness;
    TTimerEx timer(2, interval, false);
    timer.SetTargetWindow(witness.Handle(), WM_USER + 99, 0, 0);
    timer.Start();
    return ProcessEventsUntil([&] { return witness.got.size() >= 2; }, 10000);
}

// Ticks of msg that carry wParam.
std::size_t CountTagged(const TMsgRecorder& receiver, unsigned msg, WPARAM tag)
{
    return std::size_t(std::count_if(receiver.got.begin(), receiver.got.end(),
                                     [&](const testutil::sGotMessage& m) { return m.msg == msg && m.wParam == tag; }));
}

// A timer copies its target when it posts a tick, so a tick that carries a
// tag set after a call was posted after that call: a tick in flight at the
// call carries the old one.
constexpr WPARAM kAfter = 777;

TEST(TimerEx, OnceAndEndPostsExactlyOnceAfterItsIntervalAndFreesItself)
{
    TMsgRecorder receiver;
    const auto t0 = std::chrono::steady_clock::now();
    auto* timer = new TTimerEx(0, 60, true);
    timer->SetTargetWindow(receiver.Handle(), kTick, 11, 22);
    timer->Start(); // the timer is its own from here on
    ASSERT_TRUE(ProcessEventsUntil([&] { return !receiver.got.empty(); }, 3000));
    EXPECT_GE(receiver.got[0].at - t0, 60ms);
    EXPECT_EQ(receiver.got[0].wParam, WPARAM(11));
    EXPECT_EQ(receiver.got[0].lParam, LPARAM(22));

    // One that is not freed by itself is joined: its thread has ended, and
    // everything it posted has arrived.
    TMsgRecorder joined;
    {
        TTimerEx once(0, 10, false);
        once.SetTargetWindow(joined.Handle(), kTick, 0, 0);
        once.Start();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !joined.got.empty(); }, 3000));
        ASSERT_TRUE(WitnessTicksTwice(10)); // a periodic timer would tick again meanwhile
    }
    DeliverPosted();
    EXPECT_EQ(joined.got.size(), 1u);
    DeliverPosted();
    EXPECT_EQ(receiver.got.size(), 1u);
}

TEST(TimerEx, ANewTimerIsIdleAndOnceThenIdleTicksOncePerStart)
{
    TMsgRecorder receiver;
    TTimerEx timer(1, 30, false);
    timer.SetTargetWindow(receiver.Handle(), kTick, 0, 0);
    ASSERT_TRUE(WitnessTicksTwice(30));
    DeliverPosted();
    EXPECT_TRUE(receiver.got.empty());

    timer.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return receiver.got.size() == 1; }, 3000));
    timer.SetTargetWindow(receiver.Handle(), kTick, kAfter, 0);
    ASSERT_TRUE(WitnessTicksTwice(30));
    DeliverPosted();
    EXPECT_EQ(CountTagged(receiver, kTick, kAfter), 0u); // idle after its tick
    timer.Start(); // the tick made it idle, so Start runs it again
    ASSERT_TRUE(ProcessEventsUntil([&] { return CountTagged(receiver, kTick, kAfter) == 1; }, 3000));
    timer.SetTargetWindow(receiver.Handle(), kTick, kAfter + 1, 0);
    ASSERT_TRUE(WitnessTicksTwice(30));
    DeliverPosted();
    EXPECT_EQ(CountTagged(receiver, kTick, kAfter + 1), 0u);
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
    EXPECT_TRUE(RepeatUntil([&] { return receiver.got.size() >= 3; }, [&] { timer.Start(); }));

    timer.Stop();
    timer.SetTargetWindow(receiver.Handle(), kTick, kAfter, 0);
    ASSERT_TRUE(WitnessTicksTwice(60));
    DeliverPosted();
    EXPECT_EQ(CountTagged(receiver, kTick, kAfter), 0u);

    timer.Start(); // runs again after Stop
    ASSERT_TRUE(ProcessEventsUntil([&] { return CountTagged(receiver, kTick, kAfter) >= 2; }, 3000));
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
    timer.SetTargetWindow(receiver.Handle(), kTick, kAfter, 0);
    ASSERT_TRUE(WitnessTicksTwice(30));
    DeliverPosted();
    EXPECT_EQ(CountTagged(receiver, kTick, kAfter), 0u);

    // The running interval's own value: Start then changes nothing.
    TTimerEx other(2, 60, false);
    other.SetTargetWindow(receiver.Handle(), WM_USER + 1, 0, 0);
    other.Start();
    other.SetInterval(60, false);
    EXPECT_TRUE(RepeatUntil([&] { return receiver.Count(WM_USER + 1) >= 3; }, [&] { other.Start(); }));
}

// Each restart is tagged: a tick carries the tag of the last restart made
// before it was posted, or of the one before that when it was posted in
// between, and comes a whole interval after that one. A stalled test thread
// only makes the ticks come later.
TEST(TimerEx, SetIntervalWithRestartStartsTheWaitOver)
{
    TMsgRecorder receiver;
    TTimerEx timer(2, 80, false);
    timer.SetTargetWindow(receiver.Handle(), kTick, 0, 0);
    const auto started = std::chrono::steady_clock::now();
    timer.Start();
    std::vector<std::chrono::steady_clock::time_point> restarted{started};
    for (WPARAM k = 1; k <= 30; ++k) {
        restarted.push_back(std::chrono::steady_clock::now());
        timer.SetTargetWindow(receiver.Handle(), kTick, k, 0);
        timer.SetInterval(80, true);
        ProcessEventsFor(10);
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return CountTagged(receiver, kTick, 30) > 0; }, 3000));
    for (const testutil::sGotMessage& tick : receiver.got) {
        const std::size_t k = std::size_t(tick.wParam);
        ASSERT_LT(k, restarted.size());
        EXPECT_GE(tick.at - restarted[k == 0 ? 0 : k - 1], 80ms) << "tick tagged " << k;
    }
    // Nothing came during the restarts unless the test thread was held up
    // for a whole interval: not checked, since a stall is no fault.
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
        ASSERT_TRUE(ProcessEventsUntil([&] { return !receiver.got.empty(); }, 3000));
        running.Quit();
        running.SetTargetWindow(receiver.Handle(), kTick, kAfter, 0);
        ASSERT_TRUE(WitnessTicksTwice(10));
    } // joined
    DeliverPosted();
    EXPECT_EQ(CountTagged(receiver, kTick, kAfter), 0u) << "no tick after Quit";

    auto* freeing = new TTimerEx(2, 10, true);
    freeing->SetTargetWindow(receiver.Handle(), WM_USER + 1, 0, 0);
    freeing->Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return receiver.Count(WM_USER + 1) >= 2; }, 3000));
    freeing->Quit(); // it frees itself
    // A tick in flight at Quit may still come; none after it.
    ASSERT_TRUE(WitnessTicksTwice(50));
    DeliverPosted();
    const std::size_t afterQuit = receiver.got.size();
    ASSERT_TRUE(WitnessTicksTwice(50));
    DeliverPosted();
    EXPECT_EQ(receiver.got.size(), afterQuit);
}

} // namespace

namespace {

// Each tick is counted before it is posted: the receiver of the n-th tick
// reads a count of at least n.
TEST(TimerEx, TicksAreCountedBeforeTheyArePosted)
{
    TTimerEx timer(2, 5, false);
    std::vector<std::uint32_t> seen;
    TMsgRecorder receiver;
    receiver.onMessage = [&](TWinMessageEvent&) { seen.push_back(timer.TickCount()); };
    EXPECT_EQ(timer.TickCount(), 0u);
    timer.SetTargetWindow(receiver.Handle(), kTick, 0, 0);
    timer.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return seen.size() >= 3; }, 10000));
    timer.Stop();
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_GE(seen[i], i + 1);
}

} // namespace
