#include "lib/ThreadPause.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {
const QString kUnit = QStringLiteral("ThreadPause.cpp");
} // namespace

TThreadPause::TThreadPause(bool /*withEvent*/, bool createSuspended)
    : TThread(createSuspended)
    , creationTick_(GetTickCount())
{
}

TThreadPause::~TThreadPause() = default;

void TThreadPause::BeforeDestruction()
{
    Stop();
    TThread::BeforeDestruction();
}

void TThreadPause::Pause()
{
    event_.Reset();
    // After the reset: a worker that sees 1 always finds the event reset.
    state_.store(1);
}

void TThreadPause::Resume()
{
    event_.Set();
}

void TThreadPause::Stop()
{
    Terminate();
    event_.Set();
}

void TThreadPause::PauseManual()
{
    if (logFlag_.load())
        LogAdd(kUnit, __LINE__, QStringLiteral("PauseManual"), QStringLiteral("Thread pausing"), eLogLevel::Info);
    event_.Wait(INFINITE);
    if (logFlag_.load())
        LogAdd(kUnit, __LINE__, QStringLiteral("PauseManual"), QStringLiteral("Thread resuming"), eLogLevel::Info);
    // Back to running only from paused: a Pause that came meanwhile (after a
    // Resume) stays asked for, and the next pause point holds.
    std::int32_t paused = 2;
    state_.compare_exchange_strong(paused, 0);
}

TStackTh::TStackTh(int capacity)
    : TThreadPause(true, false)
    , capacity_(capacity)
{
}

TStackTh::~TStackTh() = default;

void TStackTh::BeforeDestruction()
{
    TThreadPause::BeforeDestruction();
    std::lock_guard<std::mutex> guard(lock_);
    for (void* item : queue_)
        DisposeItem(item);
    queue_.clear();
}

int TStackTh::Push(void* item, bool atFront, bool unique)
{
    if (startFailed_.load())
        return kStartFailed;
    int result = kQueued;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (unique && std::find(queue_.begin(), queue_.end(), item) != queue_.end())
            result = kAlreadyWaiting;
        else if (static_cast<std::int64_t>(queue_.size()) >= capacity_)
            result = kFull;
        else if (atFront)
            queue_.push_front(item);
        else
            queue_.push_back(item);
    }
    if (result == kQueued)
        event_.Set(); // wakes an idle thread
    return result;
}

int TStackTh::QueueCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    return int(queue_.size());
}

bool TStackTh::TakeHead(void*& item)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (queue_.empty())
        return false;
    item = queue_.front();
    queue_.pop_front();
    return true;
}

void TStackTh::Execute()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("Execute"), QStringLiteral("Exif extraction thread starting"),
           eLogLevel::Info);
    // The COM apartment that subclasses may rely on has no counterpart here:
    // entering it cannot fail, so the thread always goes on to its loop.
    logFlag_.store(false); // idle waits are not worth a log entry
    bool entered = false;
    const bool normalEnd = Guarded([&] {
        OnEnterRun();
        entered = true;
        Run();
    });
    if (!normalEnd)
        Terminate();
    // What OnEnterRun prepared (a registration with the cache database, a
    // per-thread object) is released also when the loop ended by an exception.
    if (entered)
        Guarded([this] { OnExitRun(); });
}

bool TStackTh::Guarded(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("Execute"), e, eLogLevel::Error);
    } catch (...) {
        LogAdd(kUnit, __LINE__, QStringLiteral("Execute"), QStringLiteral("Generic exception ...!"), eLogLevel::Error);
    }
    return false;
}

void TStackTh::Run()
{
    while (!Terminated()) {
        void* item = nullptr;
        bool taken = TakeHead(item);
        if (!taken) {
            state_.store(1);
            {
                // Reset only while the queue is seen empty under the lock: a
                // Push that comes after this sets the event after the reset.
                std::lock_guard<std::mutex> guard(lock_);
                if (queue_.empty())
                    event_.Reset();
            }
            state_.store(2);
            // Stop sets the event after Terminate: a Stop whose signal came
            // before the reset shows here, and one that comes later wakes us.
            if (Terminated())
                state_.store(0);
            else
                PauseManual();
            taken = TakeHead(item);
        }
        if (taken) {
            if (Terminated())
                DisposeItem(item); // taken too late: never processed
            else
                ProcessItem(item);
        }
    }
}
