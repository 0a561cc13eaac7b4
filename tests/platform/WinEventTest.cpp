#include "platform/WinEvent.h"

#include <chrono>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WinEvent, ManualResetStaysSignalledUntilReset)
{
    TWinEvent event(false);
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set(); // a second Set still needs only one Reset
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(INFINITE)); // a wait does not consume the signal
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    event.Reset(); // resetting a reset event changes nothing
    EXPECT_FALSE(event.IsSet());

    TWinEvent signalled(true);
    EXPECT_TRUE(signalled.IsSet());
}

TEST(WinEvent, TimedWaitExpiresAndASetFromAnotherThreadWakesAnInfiniteWait)
{
    TWinEvent event(false);
    const Clock::time_point t0 = Clock::now();
    EXPECT_FALSE(event.Wait(40));
    EXPECT_GE(Clock::now() - t0, 40ms);

    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        event.Set();
    });
    EXPECT_TRUE(event.Wait(INFINITE));
    setter.join();
}

TEST(WinEvent, TheHandleIsReadableWhileSignalled)
{
    TWinEvent a(false);
    TWinEvent b(false);
    pollfd fds[2] = {{a.Handle(), POLLIN, 0}, {b.Handle(), POLLIN, 0}};
    EXPECT_EQ(PollDescriptors(fds, 2, 0), 0);
    b.Set();
    EXPECT_EQ(PollDescriptors(fds, 2, INFINITE), 1);
    EXPECT_EQ(fds[0].revents, 0);
    EXPECT_EQ(fds[1].revents, POLLIN);
}

} // namespace
