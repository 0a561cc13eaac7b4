// The launcher entry's progress as a dock would see it: a listener on a bus
// of the test's own records the signals the program sends.

#include <gtest/gtest.h>

#include "common/LauncherListener.h"
#include "common/LogCapture.h"
#include "common/PrivateBus.h"
#include "platform/DBusBuses.h"
#include "ui/TaskbarProgress.h"

namespace {

using testutil::TLauncherListener;

const QString kUri = QStringLiteral("application://quenlowe.desktop");

struct sShown
{
    double progress;
    bool visible;
};

std::vector<sShown> Shown(const TLauncherListener& listener)
{
    std::vector<sShown> shown;
    for (const auto& update : listener.Updates()) {
        EXPECT_EQ(update.appUri, kUri);
        EXPECT_EQ(update.properties.size(), 2);
        shown.push_back({update.properties.value(QStringLiteral("progress")).toDouble(),
                         update.properties.value(QStringLiteral("progress-visible")).toBool()});
    }
    return shown;
}

class TaskbarProgressTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(listener.Listening()); }

    testutil::TPrivateBus bus;
    TLauncherListener listener{bus.Address()};
};

TEST_F(TaskbarProgressTest, ValuesShowOnTheEntryFromTheFirstAboveZeroUntilDisconnect)
{
    TTaskbarProgress progress;
    progress.Connect(HWND{7}, true);
    EXPECT_TRUE(progress.Connected());
    EXPECT_EQ(progress.Window(), HWND{7});
    progress.SetValue(37);
    progress.SetValue(100);
    // The last page closed.
    progress.SetValue(0);
    progress.SetValue(1);
    progress.Disconnect();
    EXPECT_FALSE(progress.Connected());
    // Nothing more once disconnected.
    progress.Disconnect();
    progress.SetValue(50);
    ASSERT_TRUE(listener.Flush());

    const std::vector<sShown> expected = {
        {0.0, false}, // connected: no bar until the first value
        {0.37, true}, {1.0, true}, {0.0, false}, {0.01, true},
        {0.0, false}, // disconnected: no bar left behind
    };
    const std::vector<sShown> shown = Shown(listener);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(shown[i].progress, expected[i].progress);
        EXPECT_EQ(shown[i].visible, expected[i].visible);
    }
}

TEST_F(TaskbarProgressTest, WithoutABusOrTheFlagNothingIsSentOrLogged)
{
    testutil::TLogCapture log;
    {
        // The program's session bus is no bus; the listener's stays.
        SetDBusAddress(eDBus::Session, testutil::NoBusAddress());
        TTaskbarProgress noBus;
        noBus.Connect(HWND{1}, true);
        EXPECT_FALSE(noBus.Connected());
        noBus.SetValue(37);
        noBus.SetValue(0);
        noBus.Disconnect();
        noBus.Disconnect();
        SetDBusAddress(eDBus::Session, bus.Address());

        TTaskbarProgress notAsked;
        notAsked.Connect(HWND{1}, false);
        EXPECT_FALSE(notAsked.Connected());
        notAsked.SetValue(37);
        notAsked.Disconnect();
    }
    ASSERT_TRUE(listener.Flush());
    EXPECT_TRUE(listener.Updates().empty());
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("TaskbarProgress")).empty());
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("LauncherEntry")).empty());
}

TEST_F(TaskbarProgressTest, DestructionHidesTheBar)
{
    {
        TTaskbarProgress progress;
        progress.Connect(HWND{7}, true);
        progress.SetValue(60);
    }
    ASSERT_TRUE(listener.Flush());
    const std::vector<sShown> shown = Shown(listener);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_FALSE(shown.back().visible);
}

} // namespace
