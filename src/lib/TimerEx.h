#pragma once

// A timer on a thread of its own instead of on the message loop. The thread
// waits with the running interval as its time-out; at each time-out (a tick)
// it posts one fixed message to its target window and/or its target control.
//
// Modes: 0 ticks once and the thread ends; 1 ticks once, then idles until the
// next Start; any other value ticks periodically. A new timer is idle.
//
// Thread-safety: the owner's operations may be called from any thread; they
// take the timer's lock and wake its thread. With freeOnTerminate the object
// deletes itself when its thread ends: its owner must not touch it after
// Quit, nor after Start of a mode-0 timer, and never deletes it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/WinMessages.h"

class TTimerEx
{
public:
    // The interval that means idle: the thread waits only for the owner.
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

    // The thread starts at once, idle; interval becomes the next interval.
    TTimerEx(int mode, std::uint32_t interval, bool freeOnTerminate);
    // Ends the thread and waits for it (for a timer without freeOnTerminate).
    ~TTimerEx();

    TTimerEx(const TTimerEx&) = delete;
    TTimerEx& operator=(const TTimerEx&) = delete;

    void SetTargetWindow(HWND window, unsigned msg, WPARAM wParam, LPARAM lParam);
    // A receiver keeps its handle for its whole life, so the control's handle
    // is taken here; once the control is gone its ticks go nowhere.
    void SetTargetControl(const TMsgWindow& control, unsigned msg, WPARAM wParam, LPARAM lParam);

    // Stores the next interval. With restart, a running timer starts its
    // current wait over, still with the running interval.
    void SetInterval(std::uint32_t interval, bool restart);
    // Makes the next interval the running one; nothing when they are equal,
    // so a running timer keeps its period.
    void Start();
    // Back to idle; nothing when already idle.
    void Stop();
    // Ends the thread.
    void Quit();
    // The ticks so far; any thread.
    std::uint32_t TickCount() const { return ticks_.load(std::memory_order_relaxed); }
    // Whether the timer runs (is not idle).
    bool Running();

private:
    void Execute();
    void Signal(); // under lock_

    std::mutex lock_;
    std::condition_variable wake_;
    bool signalled_ = false;  // the owner's manual-reset event
    bool terminated_ = false;
    std::uint32_t nextInterval_;
    std::uint32_t runningInterval_ = kInfinite;
    const int mode_;
    const bool freeOnTerminate_;
    HWND targetWindow_{};
    HWND targetControl_{};
    unsigned msg_ = 0;
    WPARAM wParam_ = 0;
    LPARAM lParam_ = 0;
    std::atomic<std::uint32_t> ticks_{0};
    std::thread thread_;
};
