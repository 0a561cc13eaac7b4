#pragma once

// The filing thread of a media pool's run. The workers hand it their
// finished ranges, hashed, and go on; it files them one after another in the
// pool's one order (the device pools' order, the items' order within each:
// TBatchOrder), whatever order they were finished in, so that the same items
// always give the same groups. A range waits until every range before it is
// filed. What each filing decided goes to the main thread, which makes the
// groups and hands them to the search (TWorkerPool::ApplyFiling); the filer
// never waits for it.
//
// What it decided goes to the main thread at most every 50 ms: at once when
// the last hand-over is older, else with the ranges filed until then, so
// that the main thread makes the groups of many ranges at once when they
// come faster than it would be worth waking it for each.
//
// It runs at the priority of the thread that starts it (the main thread's,
// where the filing used to run), not at the workers' lowered one: the
// filing holds up every group behind it.
//
// It files nothing while the pool is paused and nothing after a stop (not
// even the rest of the range it is filing). Once the pool's last worker has
// ended and the last range is filed (or the pool was stopped), the filer
// ends the pool's run; when the workers end during a pause with ranges left,
// the pool reports itself paused and the filing goes on after it resumes.
//
// Thread-safety: Finished from the workers, WorkersEnded, Pause, Resume and
// Stop from inside the search's lock, Start and Abandon from the pool's
// owner; the thread takes the search's lock only while it holds no lock of
// its own.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "scan/OrderedFiling.h"

class TWorkerPool;

class TRangeFiler
{
public:
    explicit TRangeFiler(TWorkerPool& pool);
    // Abandons the run.
    ~TRangeFiler();
    TRangeFiler(const TRangeFiler&) = delete;
    TRangeFiler& operator=(const TRangeFiler&) = delete;

    void Start();
    // A worker's range: hashed (file), or given up with its worker's crash,
    // passed over in its turn.
    void Finished(const sItemRange& range, bool file);
    // The pool's last worker has ended: no range comes any more.
    void WorkersEnded();
    void Pause();
    void Resume();
    void Stop();
    // The thread leaves at once, whatever it was doing, without ending the
    // run; returns once it has.
    void Abandon();

private:
    struct sFinished
    {
        sItemRange range;
        bool file = false;
    };

    void Run();
    void File(const sItemRange& range);
    // Queues what was decided since the last hand-over to the main thread.
    void HandOver();

    TWorkerPool& pool_;
    std::mutex lock_;
    std::condition_variable changed_;
    TBatchOrder<sFinished> order_;
    bool workersEnded_ = false;
    bool paused_ = false;
    // The pool was told it is paused, for this pause.
    bool pauseReported_ = false;
    bool abandoned_ = false;
    // Read by the filing between two items.
    std::atomic<bool> stop_{false};
    // The decisions not handed over yet, and when the last went (the
    // thread's own).
    std::shared_ptr<sFiling> pending_;
    std::chrono::steady_clock::time_point handedOver_{};
    std::thread thread_;
};
