#pragma once

// Work that waits on a tool, a disk or a server, done off the window's
// thread: each task runs on a thread of its own and hands back an answer,
// which runs on the owner's thread as a queued call, so the window goes on
// answering meanwhile. The owner's end stops what still runs (each task's
// work is handed the stop flag), waits for the threads, and drops every
// answer not yet run: an answer never finds its owner gone.
//
// Thread safety: made, used and destroyed on one thread that runs an event
// loop (the main thread); each task's work runs on its own thread and must
// touch nothing of the owner's.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

class QObject;

class TBackgroundTasks
{
public:
    // What a task hands back, run on the owner's thread; may be empty.
    using TAnswer = std::function<void()>;
    // A task's work, on its own thread; stop is set once the owner ends.
    using TWork = std::function<TAnswer(const std::atomic<bool>* stop)>;

    TBackgroundTasks();
    // Sets the stop flag and waits for every thread (a tool watched by the
    // flag is killed within its poll, platform/ToolRun.h); answers not yet
    // run are dropped.
    ~TBackgroundTasks();
    TBackgroundTasks(const TBackgroundTasks&) = delete;
    TBackgroundTasks& operator=(const TBackgroundTasks&) = delete;

    // Starts the work on a thread of its own. False when no thread could be
    // made: the work is not run.
    bool Run(TWork work);
    // Tasks started whose answer has not run yet.
    int Pending() const { return static_cast<int>(tasks_.size()); }

    // Runs on the owner's thread after each answer (tests wait on it).
    std::function<void()> onAnswered;

private:
    struct sTask
    {
        std::thread thread;
    };
    // Joins the task's thread, which has posted its answer and is ending,
    // and forgets it; then the answer.
    void Finish(sTask* task, const TAnswer& answer);

    std::atomic<bool> stop_{false};
    std::list<std::unique_ptr<sTask>> tasks_;
    // Receives the answers on the owner's thread; its end drops those
    // still queued.
    std::unique_ptr<QObject> receiver_;
};
