#include "lib/TimerEx.h"

#include <chrono>

TTimerEx::TTimerEx(int mode, std::uint32_t interval, bool freeOnTerminate)
    : nextInterval_(interval)
    , mode_(mode)
    , freeOnTerminate_(freeOnTerminate)
{
    // Started last, so the thread sees a complete object.
    thread_ = std::thread(&TTimerEx::Execute, this);
    if (freeOnTerminate_)
        thread_.detach();
}

TTimerEx::~TTimerEx()
{
    // A free-on-terminate timer is deleted by its own thread, which has left its loop.
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        terminated_ = true;
        Signal();
    }
    thread_.join();
}

void TTimerEx::Signal()
{
    signalled_ = true;
    wake_.notify_one();
}

void TTimerEx::SetTargetWindow(HWND window, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> guard(lock_);
    targetWindow_ = window;
    msg_ = msg;
    wParam_ = wParam;
    lParam_ = lParam;
}

void TTimerEx::SetTargetControl(const TMsgWindow& control, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> guard(lock_);
    targetControl_ = control.Handle();
    msg_ = msg;
    wParam_ = wParam;
    lParam_ = lParam;
}

void TTimerEx::SetInterval(std::uint32_t interval, bool restart)
{
    std::lock_guard<std::mutex> guard(lock_);
    nextInterval_ = interval;
    if (restart && runningInterval_ != kInfinite)
        Signal();
}

void TTimerEx::Start()
{
    // Signalled while the lock is held: a mode-0 timer that frees itself
    // cannot go before the caller has let go of it.
    std::lock_guard<std::mutex> guard(lock_);
    if (runningInterval_ == nextInterval_)
        return;
    runningInterval_ = nextInterval_;
    Signal();
}

void TTimerEx::Stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (runningInterval_ == kInfinite)
        return;
    runningInterval_ = kInfinite;
    Signal();
}

void TTimerEx::Quit()
{
    std::lock_guard<std::mutex> guard(lock_);
    terminated_ = true;
    Signal();
}

bool TTimerEx::Running()
{
    std::lock_guard<std::mutex> guard(lock_);
    return runningInterval_ != kInfinite && !terminated_;
}

void TTimerEx::Execute()
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!terminated_) {
        bool woken;
        if (runningInterval_ == kInfinite) {
            wake_.wait(guard, [this] { return signalled_; });
            woken = true;
        } else {
            woken = wake_.wait_for(guard, std::chrono::milliseconds(runningInterval_), [this] { return signalled_; });
        }
        if (woken) {
            // Any signal starts the wait over with the running interval of this moment.
            signalled_ = false;
            continue;
        }

        if (mode_ == 1)
            runningInterval_ = kInfinite;
        else if (mode_ == 0)
            terminated_ = true;
        const HWND window = targetWindow_;
        const HWND control = targetControl_;
        const unsigned msg = msg_;
        const WPARAM wParam = wParam_;
        const LPARAM lParam = lParam_;
        // Counted before the post: the receiver of a tick reads a count that
        // includes it.
        ticks_.fetch_add(1, std::memory_order_relaxed);
        // Posting never waits for the receiver, but it takes the receivers'
        // lock: the owner is not kept waiting meanwhile.
        guard.unlock();
        if (window != HWND{})
            PostMessage(window, msg, wParam, lParam);
        if (control != HWND{})
            PostMessage(control, msg, wParam, lParam);
        guard.lock();
    }
    guard.unlock();
    if (freeOnTerminate_)
        delete this;
}
