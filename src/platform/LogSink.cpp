#include "platform/LogSink.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/ExceptionEx.h"

namespace {

// A writer counts itself in the counter of the epoch it entered; a removal
// moves on to the next epoch and waits for the counter of the one it left to
// drain. Writers that come later count in the other counter, so a removal
// waits only for entries that began before it, however busy the log is.
std::mutex gChangeLock; // one install or removal at a time
std::atomic<TLogSink*> gSink{nullptr};
std::atomic<std::uint32_t> gEpoch{0};
std::atomic<std::uint32_t> gWriters[2];

// The sink as one writer sees it, held until the writer is done with it.
class TSinkUse
{
public:
    TSinkUse()
    {
        for (;;) {
            epoch_ = gEpoch.load();
            gWriters[epoch_ & 1].fetch_add(1);
            // A removal that moved on meanwhile may already be waiting on
            // the other counter: count again in the new epoch.
            if (gEpoch.load() == epoch_)
                break;
            Leave();
        }
        sink_ = gSink.load();
    }
    ~TSinkUse() { Leave(); }

    TSinkUse(const TSinkUse&) = delete;
    TSinkUse& operator=(const TSinkUse&) = delete;

    TLogSink* Sink() const { return sink_; }

private:
    void Leave()
    {
        std::atomic<std::uint32_t>& writers = gWriters[epoch_ & 1];
        if (writers.fetch_sub(1) == 1)
            writers.notify_all();
    }

    std::uint32_t epoch_ = 0;
    TLogSink* sink_ = nullptr;
};

} // namespace

void InstallLogSink(TLogSink* sink)
{
    std::lock_guard<std::mutex> guard(gChangeLock);
    gSink.store(sink);
}

void RemoveLogSink(TLogSink* sink)
{
    std::lock_guard<std::mutex> guard(gChangeLock);
    TLogSink* expected = sink;
    gSink.compare_exchange_strong(expected, nullptr);
    // Every writer that loaded the sink counted itself before, in this epoch.
    const std::uint32_t left = gEpoch.fetch_add(1);
    std::atomic<std::uint32_t>& writers = gWriters[left & 1];
    for (std::uint32_t n = writers.load(); n != 0; n = writers.load())
        writers.wait(n);
}

void LogAdd(const QString& sourceFile, int line, const QString& function, const QString& description, int level,
            const QString& details, int errorCode, bool defer)
{
    const TSinkUse use;
    if (TLogSink* sink = use.Sink())
        sink->Add(sourceFile, line, function, description, level, details, errorCode, defer);
}

bool LogWants(int level)
{
    const TSinkUse use;
    const TLogSink* sink = use.Sink();
    return sink != nullptr && sink->Wants(level);
}

bool LogSinkInstalled()
{
    return gSink.load() != nullptr;
}

void LogAdd(const ExceptionEx& e, bool defer)
{
    LogAdd(e.SourceFile, e.Line, e.Function, e.Message, e.Level, e.Details, e.Code, defer);
}

void LogAdd(const QString& sourceFile, int line, const QString& function, const std::exception& e, int level,
            const QString& details, int errorCode, bool defer)
{
    LogAdd(sourceFile, line, function, QString::fromUtf8(e.what()), level, details, errorCode, defer);
}

void LogAddFromThread(const QString& sourceFile, int line, const QString& function, const QString& description,
                      int level, const QString& details, int errorCode, bool defer, int delayMs)
{
    const TSinkUse use;
    if (TLogSink* sink = use.Sink())
        sink->AddFromThread(sourceFile, line, function, description, level, details, errorCode, defer, delayMs);
}
