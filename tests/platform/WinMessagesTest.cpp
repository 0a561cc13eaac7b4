#include "platform/WinMessages.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "common/EventWait.h"
#include "common/MsgRecorder.h"
#include "platform/WinError.h"

namespace {

using testutil::TMsgRecorder;

std::atomic<int> gPayloadsAlive{0};

struct sPayload
{
    explicit sPayload(int v) : value(v) { ++gPayloadsAlive; }
    ~sPayload() { --gPayloadsAlive; }
    int value;
};

TEST(WinMessages, APostFromAWorkerIsHandledOnTheMainThreadWithItsNumber)
{
    TMsgRecorder receiver;
    std::thread([h = receiver.Handle()] {
        EXPECT_TRUE(PostMessage(h, WM_USER + 48, 7, -3));
        EXPECT_TRUE(PostMessage(h, WM_USER + 35, 0, 1));
    }).join();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return receiver.got.size() == 2; }, 2000));
    EXPECT_EQ(receiver.got[0].msg, 1072u);
    EXPECT_EQ(receiver.got[0].wParam, WPARAM(7));
    EXPECT_EQ(receiver.got[0].lParam, LPARAM(-3));
    EXPECT_TRUE(receiver.got[0].onMainThread);
    EXPECT_EQ(receiver.got[1].msg, 1059u); // posted messages keep their order
}

TEST(WinMessages, APostToAReceiverThatIsGoneFailsAndFreesItsPayload)
{
    HWND stale;
    {
        TMsgRecorder receiver;
        stale = receiver.Handle();
    }
    SetLastError(0);
    EXPECT_FALSE(PostMessage(stale, WM_USER + 1, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessage(HWND{}, WM_USER + 1, 0, 0));

    EXPECT_FALSE(PostMessageOwned(stale, WM_USER + 1, std::make_unique<sPayload>(1), 0));
    EXPECT_EQ(gPayloadsAlive, 0);

    // A later receiver never gets the handle of an earlier one.
    TMsgRecorder later;
    EXPECT_NE(later.Handle(), stale);
    EXPECT_FALSE(PostMessage(stale, WM_USER + 1, 0, 0));
    testutil::ProcessEventsFor(20);
    EXPECT_TRUE(later.got.empty());
}

TEST(WinMessages, MessageNumbersOutsideTheApplicationRangeAreRefused)
{
    TMsgRecorder receiver;
    for (unsigned msg : {0u, 15u, 999u, 65536u}) {
        SetLastError(0);
        EXPECT_FALSE(PostMessageOwned(receiver.Handle(), msg, std::make_unique<sPayload>(1), 0)) << msg;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(gPayloadsAlive, 0);
    EXPECT_TRUE(PostMessage(receiver.Handle(), 1000, 0, 0));
    EXPECT_TRUE(PostMessage(receiver.Handle(), 65535, 0, 0));
}

TEST(WinMessages, APayloadIsFreedOnceWhetherTakenOrNeverDelivered)
{
    {
        TMsgRecorder receiver;
        int taken = 0;
        receiver.onMessage = [&](TWinMessageEvent& m) {
            if (m.Msg() == WM_USER + 2)
                taken = m.TakePayload<sPayload>()->value;
        };
        ASSERT_TRUE(PostMessageOwned(receiver.Handle(), WM_USER + 2, std::make_unique<sPayload>(42), 0));
        ASSERT_TRUE(PostMessageOwned(receiver.Handle(), WM_USER + 3, std::make_unique<sPayload>(5), 0));
        EXPECT_EQ(gPayloadsAlive, 2);
        ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return receiver.got.size() == 2; }, 2000));
        EXPECT_EQ(taken, 42);
        // The handler took one; the other, left untaken, went with its event.
        EXPECT_EQ(gPayloadsAlive, 0);

        // Still queued when the receiver goes: freed with it.
        ASSERT_TRUE(PostMessageOwned(receiver.Handle(), WM_USER + 2, std::make_unique<sPayload>(1), 0));
        EXPECT_EQ(gPayloadsAlive, 1);
    }
    EXPECT_EQ(gPayloadsAlive, 0);
}

TEST(WinMessages, PostsRacingTheReceiversEndNeitherCrashNorLeak)
{
    auto receiver = std::make_unique<TMsgRecorder>();
    const HWND h = receiver->Handle();
    std::atomic<bool> go{false};
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 3000; ++i)
                if (PostMessageOwned(h, WM_USER + 5, std::make_unique<sPayload>(i), 0))
                    ++accepted;
        });
    go = true;
    while (accepted < 100) // the receiver goes while posts are flowing
        std::this_thread::yield();
    receiver.reset();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(gPayloadsAlive, 0);
}

} // namespace
