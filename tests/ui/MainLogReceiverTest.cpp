// The main window's part in logging: entries that worker threads hand over
// are written by the main thread through the window, and those still on
// their way when the window goes are written before the log's end.

#include "ui/MainLogReceiver.h"

#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/Logs.h"
#include "common/EventWait.h"
#include "common/LogsFixture.h"
#include "logread/LogReader.h"
#include "platform/LogLevels.h"

namespace {

using logread::ParseEntry;
using logread::sLogEntry;

using testlogs::kUnit;

using LogsTest = testlogs::LogsFixture;

} // namespace

TEST_F(LogsTest, HandedOverEntriesAreWrittenByTheMainThread)
{
    TLogs logs(2, false, dir.path());
    gLogs = &logs;
    TMainLogReceiver window;
    window.PrepareLogsStep2();
    std::thread([&] {
        logs.AddFromThread(kUnit, 3, QStringLiteral("Worker"), QStringLiteral("now"), eLogLevel::Warning, QString(), 2,
                           false, 0);
        logs.AddFromThread(kUnit, 4, QStringLiteral("Worker"), QStringLiteral("deferred"), eLogLevel::Info, QString(),
                           -1, true, 0);
        logs.AddFromThread(kUnit, 5, QStringLiteral("Worker"), QStringLiteral("later"), eLogLevel::Info, QString(), -1,
                           false, 100);
        logs.AddFromThread(kUnit, 6, QStringLiteral("Worker"), QStringLiteral("dropped"), eLogLevel::Verbose,
                           QString(), -1, false, 0);
    }).join();
    EXPECT_EQ(Entries(false).size(), 2u); // nothing until the window handles them
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return Entries(false).size() == 4; }, 3000));
    testutil::ProcessEventsFor(50);
    const std::vector<QString> entries = Entries(false);
    ASSERT_EQ(entries.size(), 4u);
    const sLogEntry now = ParseEntry(entries[2]);
    EXPECT_EQ(now.description, QStringLiteral("now"));
    EXPECT_EQ(now.line, 3);
    EXPECT_EQ(now.function, QStringLiteral("Worker"));
    EXPECT_EQ(now.threadId, unsigned(gettid())); // the main thread wrote it
    EXPECT_TRUE(entries[2].contains(QStringLiteral("GetLastError()=0x2: ")));
    EXPECT_EQ(ParseEntry(entries[3]).description, QStringLiteral("later"));
}

TEST_F(LogsTest, EntriesStillHandedOverAtTheEndAreWrittenBeforeIt)
{
    {
        TLogs logs(2, true, dir.path());
        gLogs = &logs;
        TMainLogReceiver window;
        window.PrepareLogsStep2();
        std::thread([&] {
            logs.AddFromThread(kUnit, 3, QStringLiteral("W"), QStringLiteral("queued"), eLogLevel::Info, QString(), -1,
                               false, 0);
            logs.AddFromThread(kUnit, 4, QStringLiteral("W"), QStringLiteral("delayed"), eLogLevel::Info, QString(),
                               -1, true, 200);
        }).join();
        logs.Add(kUnit, 5, QStringLiteral("M"), QStringLiteral("deferred"), eLogLevel::Info, QString(), -1, true);
        // The main window goes before the logger, with its messages unhandled.
    }
    gLogs = nullptr;
    const std::vector<QString> entries = ZippedEntries(true);
    const std::vector<QString> descriptions = Descriptions(entries);
    ASSERT_EQ(descriptions.size(), 6u);
    EXPECT_EQ(descriptions[2], QStringLiteral("queued"));
    EXPECT_EQ(descriptions[3], QStringLiteral("deferred"));
    EXPECT_EQ(descriptions[4], QStringLiteral("delayed"));
    EXPECT_EQ(descriptions[5], QStringLiteral("<End of log>"));
    testutil::ProcessEventsFor(300); // the delayed post finds no window: nothing happens
}
