#pragma once

// The base classes of the program's worker threads.
//
// TThreadPause: a thread with a pause event. The owner calls Pause to ask the
// worker to pause, Resume to let it go on and Stop to end it; the worker's
// own loop calls its pause point between two work items:
//
//     if (state_ == 1) {
//         state_ = 2;
//         ... the owner's bookkeeping of a paused worker ...
//         PauseManual();
//     }
//     if (Terminated())
//         break;
//
// TStackTh: a pausable thread that works through a bounded queue of untyped
// work items, head first, and idles on its pause event while the queue is
// empty. Subclasses say what an item is (DisposeItem, ProcessItem) and may
// prepare and release per-thread resources around the loop (OnEnterRun,
// OnExitRun).
//
// Thread-safety: Pause, Resume and Stop belong to the owner; PauseManual to
// the worker. TStackTh::Push may be called from any thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/RtlThread.h"
#include "platform/WinEvent.h"

class TThreadPause : public TThread
{
public:
    // Asks the worker to pause at its next pause point.
    void Pause();
    // Lets a paused worker go on.
    void Resume();
    // Asks the thread to end and wakes a worker waiting at its pause point;
    // the event stays signalled, so no later pause point blocks.
    void Stop();

    // 0 running, 1 pause requested, 2 paused.
    std::int32_t PauseState() const { return state_.load(); }
    std::uint32_t CreationTick() const { return creationTick_; }

protected:
    // The event exists from the start whatever withEvent says: one created by
    // the first Pause could be made by the owner and the worker at once. It
    // starts signalled, which is what a missing event amounts to.
    TThreadPause(bool withEvent, bool createSuspended);
    ~TThreadPause() override;

    // Stops the thread and waits for it while the object is whole.
    void BeforeDestruction() override;

    // The pause point: waits until the owner resumes or stops the worker.
    void PauseManual();

    TWinEvent event_{true};
    // Written by the owner (1) and the worker (2, and 0 only from 2); the
    // event carries the actual wake-up, so a late write never blocks anyone
    // for good.
    std::atomic<std::int32_t> state_{0};
    // When set, the pause point logs "Thread pausing" and "Thread resuming".
    std::atomic<bool> logFlag_{true};

private:
    const std::uint32_t creationTick_;
};

class TStackTh : public TThreadPause
{
public:
    // Push results.
    static constexpr int kQueued = 0;
    static constexpr int kFull = 1;
    static constexpr int kAlreadyWaiting = 2;
    static constexpr int kStartFailed = 3;

    // Queues item (at the head when atFront, so it is taken next); with unique
    // an item already waiting is refused. A refused item stays the caller's,
    // who disposes of it through DisposeItem.
    int Push(void* item, bool atFront, bool unique);

    // Frees an item that will never be processed. Must not throw.
    virtual void DisposeItem(void* item) = 0;

    bool StartFailed() const { return startFailed_.load(); }
    int Capacity() const { return capacity_; }
    // The items waiting now.
    int QueueCount();

protected:
    // Starts at once when made with TThread::Create.
    explicit TStackTh(int capacity);
    ~TStackTh() override;

    // Stops and waits for the thread, then disposes of the items still
    // waiting, head first.
    void BeforeDestruction() override;

    // Processes one item on the thread; the item is the subclass's from here on.
    virtual void ProcessItem(void* item) = 0;
    // On the thread before the first item; may call SetStartFailed.
    virtual void OnEnterRun() {}
    // On the thread after the loop has ended, normally or by an exception,
    // once OnEnterRun has returned.
    virtual void OnExitRun() {}

    // From now on Push refuses every item with kStartFailed.
    void SetStartFailed() { startFailed_.store(true); }

    void Execute() override;

private:
    void Run();
    bool TakeHead(void*& item);
    // Runs step; logs what it throws and answers false.
    bool Guarded(const std::function<void()>& step);

    std::atomic<bool> startFailed_{false};
    std::deque<void*> queue_; // index 0 is the head
    const int capacity_;
    std::mutex lock_;
};
