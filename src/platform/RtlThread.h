#pragma once

// The run-time library's thread class, on std::thread. A subclass supplies
// Execute and ends it once Terminated() is set.
//
// A thread object is made with Create, which starts the thread only once the
// whole object is constructed (unless it was made suspended, for Start), and
// is destroyed through TThread::Ptr, whose deleter calls BeforeDestruction
// while the object is still whole: a thread that still runs is asked to end
// and waited for before any part of it goes. A free-on-terminate thread
// deletes itself the same way when its Execute returns; its owner never
// deletes it, never waits for it and must not touch it after it can end.
//
// Thread-safety: Terminate, Terminated and Finished may be called from any
// thread; Start, WaitFor and the destruction belong to the owner.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

class TThread
{
public:
    struct Deleter
    {
        void operator()(TThread* thread) const;
    };
    template <class T>
    using Ptr = std::unique_ptr<T, Deleter>;

    // Makes a thread object; a thread not made suspended starts here.
    template <class T, class... Args>
    static Ptr<T> Create(Args&&... args)
    {
        Ptr<T> thread(new T(std::forward<Args>(args)...));
        thread->AfterConstruction();
        return thread;
    }

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread; nothing when it has been started already.
    void Start();
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    // The flag itself, for work that polls it as a cancel flag.
    const std::atomic<bool>* TerminatedFlag() const { return &terminated_; }
    // Waits until Execute has returned; returns at once for a thread never
    // started, on the thread itself, and for a free-on-terminate thread.
    void WaitFor();
    bool Started() const { return started_.load(); }
    bool Finished() const { return finished_.load(); }
    // Only before Start.
    void SetFreeOnTerminate(bool value) { freeOnTerminate_ = value; }
    // What escaped Execute, if anything did.
    std::exception_ptr FatalException() const { return fatal_; }

    // Runs method on the main thread and waits until it has returned; runs it
    // directly on the main thread or when there is no application object. An
    // exception of the method is thrown again in the caller. The main thread
    // must not be waiting for the caller meanwhile.
    static void Synchronize(const std::function<void()>& method);
    // Milliseconds since the system started, wrapping at 32 bits.
    static std::uint32_t GetTickCount();

protected:
    explicit TThread(bool createSuspended);
    virtual ~TThread();

    virtual void Execute() = 0;
    // Called by Create once the object is complete: starts a thread that was
    // not made suspended.
    virtual void AfterConstruction();
    // Called while the object is still whole, before it is destroyed: asks a
    // running thread to end and waits for it. Overrides wake a waiting thread
    // first, and call this.
    virtual void BeforeDestruction();

private:
    void ThreadProc();

    const bool createSuspended_;
    bool freeOnTerminate_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> finished_{false};
    std::exception_ptr fatal_;
    std::thread thread_;
};
