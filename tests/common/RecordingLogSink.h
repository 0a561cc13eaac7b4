#pragma once

// A log sink for tests, installed for the life of the object: every entry,
// from any thread, with its hand-over delay (kAtOnce for an entry written at
// once rather than handed to the main thread).

#include <mutex>
#include <vector>

#include <QString>

#include "platform/LogSink.h"

namespace testutil {

struct sLogged
{
    QString function;
    QString description;
    int level;
    QString details;
    int delayMs;
};

class TRecordingLogSink : public TLogSink
{
public:
    static constexpr int kAtOnce = -1;

    TRecordingLogSink() { InstallLogSink(this); }
    ~TRecordingLogSink() { RemoveLogSink(this); }
    TRecordingLogSink(const TRecordingLogSink&) = delete;
    TRecordingLogSink& operator=(const TRecordingLogSink&) = delete;

    void Add(const QString&, int, const QString& function, const QString& description, int level,
             const QString& details, int, bool) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.push_back({function, description, level, details, kAtOnce});
    }
    void AddFromThread(const QString&, int, const QString& function, const QString& description, int level,
                       const QString& details, int, bool, int delayMs) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.push_back({function, description, level, details, delayMs});
    }
    std::vector<sLogged> Entries() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return entries_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<sLogged> entries_;
};

} // namespace testutil
