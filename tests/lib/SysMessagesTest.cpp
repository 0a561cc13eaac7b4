#include "lib/LibGenSysMessages.h"

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "common/EventWait.h"
#include "common/MsgRecorder.h"
#include "platform/WinError.h"

namespace {

using namespace std::chrono_literals;
using testutil::TMsgRecorder;

TEST(SystemErrorText, EnglishTextsWithoutALineBreakAndEmptyWhenUnknown)
{
    EXPECT_EQ(GetSystemErrorText(2, 9), QStringLiteral("The system cannot find the file specified."));
    EXPECT_EQ(GetSystemErrorText(5, 0), QStringLiteral("Access is denied."));
    EXPECT_EQ(GetSystemErrorText(ERROR_ALREADY_EXISTS, 0x40C), QStringLiteral("Cannot create a file when that file already exists."));
    EXPECT_EQ(GetSystemErrorText(0, 9), QStringLiteral("The operation completed successfully."));
    for (int code : {987654, -1, int(0x80070005)})
        EXPECT_TRUE(GetSystemErrorText(code, 9).isEmpty()) << code;
}

TEST(PostMessageDelayed, NoDelayPostsAtOnceAndReportsThePost)
{
    auto receiver = std::make_unique<TMsgRecorder>();
    EXPECT_TRUE(PostMessageDelayed(receiver->Handle(), WM_USER + 48, 1, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver->got.size(), 1u);
    const HWND gone = receiver->Handle();
    receiver.reset();
    EXPECT_FALSE(PostMessageDelayed(gone, WM_USER + 48, 1, 0, 0));
}

TEST(PostMessageDelayed, ADelayedPostArrivesOnceAfterTheDelay)
{
    TMsgRecorder receiver;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(PostMessageDelayed(receiver.Handle(), WM_USER + 48, 9, 4, 150));
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.got.empty()); // the caller did not wait
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return !receiver.got.empty(); }, 3000));
    testutil::ProcessEventsFor(150);
    ASSERT_EQ(receiver.got.size(), 1u);
    EXPECT_GE(receiver.got[0].at - t0, 150ms);
    EXPECT_EQ(receiver.got[0].wParam, WPARAM(9));
    EXPECT_EQ(receiver.got[0].lParam, LPARAM(4));
}

TEST(PostMessageDelayed, AReceiverGoneBeforeTheDelayGetsNothing)
{
    auto receiver = std::make_unique<TMsgRecorder>();
    EXPECT_TRUE(PostMessageDelayed(receiver->Handle(), WM_USER + 48, 0, 0, 30));
    receiver.reset();
    testutil::ProcessEventsFor(100); // the timer posts into nothing and frees itself
}

} // namespace
