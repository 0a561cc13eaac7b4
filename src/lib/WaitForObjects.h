#pragma once

// A thread that waits on up to 63 descriptors at once (events, and the watch
// descriptors of the folder watcher, which stay readable until drained) and
// reports each event, a descriptor signalled or hung up or the time-out
// expired, by calling a callback on the main thread or else by posting
// WM_WaitForObjects to a window. Slot 0 holds the thread's own control event,
// through which the owner re-arms the thread with a new set or ends it.
//
// Modes: what the thread does after reporting an event: 0 ends; 2 goes idle
// (waits on its control event only, time-outs still reported) until the next
// Arm; any other value keeps waiting on the whole set.
//
// The object is made with new, suspended, and frees itself when its thread
// ends: after Stop, or by itself in mode 0 after its report and after a failed
// wait. Its owner never deletes it and must not touch it once it can have
// ended. An object stopped before it was ever armed ends and frees itself too.
//
// Thread-safety: Add, Remove, Arm and Stop belong to the owner (the callback,
// which runs on the main thread, may call them); the thread reads the set at
// the start of each wait under the same lock.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/RtlThread.h"
#include "platform/WinEvent.h"
#include "platform/WinMessages.h"

// wParam the descriptor (0 on time-out), lParam the kind.
constexpr unsigned WM_WaitForObjects = WM_USER + 17;

class TWaitForObjects : public TThread
{
public:
    static constexpr int kMaxSlots = 64; // slot 0 included

    // Kinds of report.
    static constexpr int kSignalled = 0;
    static constexpr int kTimeOut = 1;
    static constexpr int kAbandoned = 2; // the descriptor hung up or failed

    // Called on the main thread with the slot's descriptor and data (-1 and
    // null on a time-out) and the kind.
    using TCallback = std::function<void(int handle, void* data, int kind)>;

    // timeOutMs may be INFINITE. With waitAll the watched descriptors never
    // complete a wait: only the control event and the time-out end it.
    TWaitForObjects(std::uint32_t timeOutMs, int mode, TCallback callback, HWND window, bool waitAll);

    // 0 added; 1 the set is full; 2 the thread is armed and force is clear;
    // 3 the descriptor is watched already.
    int Add(int handle, void* data, bool force);
    // 0 removed (the later slots move down, in order); 2 the thread is armed
    // and force is clear; 1 the descriptor is not watched.
    int Remove(int handle, bool force);
    // Starts the thread on the current set, or makes a running one wait on it.
    void Arm();
    // Ends the thread, which then frees the object.
    void Stop();

    // Slots in use, slot 0 included.
    int Count() const;

protected:
    ~TWaitForObjects() override;
    void Execute() override;

private:
    enum class eArray { None, Idle, Handles };

    void ApplyMode(); // under lock_
    void Report(int handle, void* data, int kind);
    void Fail();

    const std::uint32_t timeOut_;
    const int mode_;
    const bool waitAll_;
    const HWND window_;
    const TCallback callback_;
    TWinEvent control_{false};

    mutable std::mutex lock_;
    bool rearm_ = false;
    eArray current_ = eArray::None;
    int count_ = 1;
    std::array<int, kMaxSlots> handles_;
    std::array<void*, kMaxSlots> data_{};
};
