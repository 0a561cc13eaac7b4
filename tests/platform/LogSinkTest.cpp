#include "platform/LogSink.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

struct sEntry
{
    QString sourceFile;
    int line;
    QString function;
    QString description;
    int level;
    QString details;
    int errorCode;
    bool defer;
    int delayMs; // -1: Add, else AddFromThread
};

class TRecordingSink final : public TLogSink
{
public:
    void Add(const QString& sourceFile, int line, const QString& function, const QString& description, int level,
             const QString& details, int errorCode, bool defer) override
    {
        std::lock_guard<std::mutex> guard(lock);
        entries.push_back({sourceFile, line, function, description, level, details, errorCode, defer, -1});
    }
    void AddFromThread(const QString& sourceFile, int line, const QString& function, const QString& description,
                       int level, const QString& details, int errorCode, bool defer, int delayMs) override
    {
        std::lock_guard<std::mutex> guard(lock);
        entries.push_back({sourceFile, line, function, description, level, details, errorCode, defer, delayMs});
    }

    std::mutex lock;
    std::vector<sEntry> entries;
};

// Removed however a test ends, so no later test meets a sink that is gone.
struct TInstalled
{
    explicit TInstalled(TLogSink* s) : sink(s) { InstallLogSink(sink); }
    ~TInstalled() { RemoveLogSink(sink); }
    TLogSink* sink;
};

TEST(LogSink, EveryFormReachesTheInstalledSinkAndNothingElse)
{
    LogAdd(QStringLiteral("U.cpp"), 1, QStringLiteral("F"), QStringLiteral("before"), eLogLevel::Info); // no sink
    TRecordingSink sink;
    {
        const TInstalled installed(&sink);
        LogAdd(QStringLiteral("U.cpp"), 2, QStringLiteral("F"), QStringLiteral("plain"), eLogLevel::Warning);
        LogAdd(QStringLiteral("U.cpp"), 3, QStringLiteral("G"), QStringLiteral("full"), eLogLevel::Error,
               QStringLiteral("dump"), 5, true);
        LogAdd(ExceptionEx(QStringLiteral("E.cpp"), 4, QStringLiteral("H"), QStringLiteral("thrown"), eLogLevel::Error,
                           QStringLiteral("why"), 2),
               true);
        LogAdd(QStringLiteral("U.cpp"), 5, QStringLiteral("I"), std::runtime_error("platform"), eLogLevel::Warning);
        LogAddFromThread(QStringLiteral("U.cpp"), 6, QStringLiteral("J"), QStringLiteral("handed"), eLogLevel::Info,
                         QString(), -1, false, 250);
        EXPECT_TRUE(LogWants(eLogLevel::Verbose)); // a sink takes every level unless it says otherwise
    }
    LogAdd(QStringLiteral("U.cpp"), 7, QStringLiteral("F"), QStringLiteral("after"), eLogLevel::Info);
    EXPECT_FALSE(LogWants(eLogLevel::Error)); // nobody writes it

    const sEntry expected[] = {
        {QStringLiteral("U.cpp"), 2, QStringLiteral("F"), QStringLiteral("plain"), eLogLevel::Warning, QString(), -1,
         false, -1},
        {QStringLiteral("U.cpp"), 3, QStringLiteral("G"), QStringLiteral("full"), eLogLevel::Error,
         QStringLiteral("dump"), 5, true, -1},
        {QStringLiteral("E.cpp"), 4, QStringLiteral("H"), QStringLiteral("thrown"), eLogLevel::Error,
         QStringLiteral("why"), 2, true, -1},
        {QStringLiteral("U.cpp"), 5, QStringLiteral("I"), QStringLiteral("platform"), eLogLevel::Warning, QString(), -1,
         false, -1},
        {QStringLiteral("U.cpp"), 6, QStringLiteral("J"), QStringLiteral("handed"), eLogLevel::Info, QString(), -1,
         false, 250},
    };
    ASSERT_EQ(sink.entries.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const sEntry& e = sink.entries[i];
        EXPECT_EQ(e.sourceFile, expected[i].sourceFile);
        EXPECT_EQ(e.line, expected[i].line);
        EXPECT_EQ(e.function, expected[i].function);
        EXPECT_EQ(e.description, expected[i].description);
        EXPECT_EQ(e.level, expected[i].level);
        EXPECT_EQ(e.details, expected[i].details);
        EXPECT_EQ(e.errorCode, expected[i].errorCode);
        EXPECT_EQ(e.defer, expected[i].defer);
        EXPECT_EQ(e.delayMs, expected[i].delayMs);
    }
}

TEST(LogSink, RemovingASinkThatWasReplacedLeavesTheNewOneInPlace)
{
    TRecordingSink first;
    TRecordingSink second;
    InstallLogSink(&first);
    const TInstalled installed(&second);
    RemoveLogSink(&first);
    LogAdd(QStringLiteral("U.cpp"), 1, QStringLiteral("F"), QStringLiteral("to the second"), eLogLevel::Info);
    EXPECT_TRUE(first.entries.empty());
    ASSERT_EQ(second.entries.size(), 1u);
}

// A sink whose Add stops at a gate until the test opens it; probes pass.
class TGatedSink final : public TLogSink
{
public:
    void Add(const QString&, int, const QString&, const QString& description, int, const QString&, int,
             bool) override
    {
        if (description == QLatin1String("probe")) {
            ++probes;
            return;
        }
        std::unique_lock<std::mutex> guard(lock);
        inside = true;
        changed.notify_all();
        changed.wait(guard, [this] { return open; });
        done = true;
    }
    void AddFromThread(const QString&, int, const QString&, const QString&, int, const QString&, int, bool,
                       int) override
    {
    }

    void WaitUntilInside()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return inside; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool open = false;
    std::atomic<bool> done{false};
    std::atomic<int> probes{0};
};

// The lifetime rule: the removal returns only after the entry in progress
// has left the sink, so its owner may free the sink at once.
TEST(LogSink, RemovalWaitsForTheEntryInProgress)
{
    TGatedSink sink;
    InstallLogSink(&sink);
    std::thread writer([] {
        LogAdd(QStringLiteral("U.cpp"), 1, QStringLiteral("F"), QStringLiteral("slow"), eLogLevel::Info);
    });
    sink.WaitUntilInside();
    std::atomic<bool> removed{false};
    bool doneWhenRemoved = false;
    std::thread remover([&] {
        RemoveLogSink(&sink);
        doneWhenRemoved = sink.done;
        removed = true;
    });
    // The removal has begun once an entry no longer reaches the sink.
    for (int before = sink.probes;; before = sink.probes) {
        LogAdd(QStringLiteral("U.cpp"), 2, QStringLiteral("F"), QStringLiteral("probe"), eLogLevel::Info);
        if (sink.probes == before)
            break;
    }
    EXPECT_FALSE(removed); // still waiting for the writer
    sink.Open();
    remover.join();
    writer.join();
    EXPECT_TRUE(doneWhenRemoved);
}

} // namespace
