#include "scan/RangeFiler.h"

#include <exception>
#include <memory>

#include "dblite/DBLiteDesc.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "scan/GroupItems.h"
#include "scan/PoolWorkers.h"

TRangeFiler::TRangeFiler(TWorkerPool& pool)
    : pool_(pool)
    , order_(pool.devicePools)
{
}

TRangeFiler::~TRangeFiler()
{
    Abandon();
}

void TRangeFiler::Start()
{
    thread_ = std::thread([this] { Run(); });
}

void TRangeFiler::Finished(const sItemRange& range, bool file)
{
    if (range.items == nullptr)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    if (stop_)
        return;
    order_.Put(range.devicePool, range.first, range.last, sFinished{range, file});
    changed_.notify_all();
}

void TRangeFiler::WorkersEnded()
{
    std::lock_guard<std::mutex> guard(lock_);
    workersEnded_ = true;
    changed_.notify_all();
}

void TRangeFiler::Pause()
{
    std::lock_guard<std::mutex> guard(lock_);
    paused_ = true;
    pauseReported_ = false;
    changed_.notify_all();
}

void TRangeFiler::Resume()
{
    std::lock_guard<std::mutex> guard(lock_);
    paused_ = false;
    changed_.notify_all();
}

void TRangeFiler::Stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
    changed_.notify_all();
}

void TRangeFiler::Abandon()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        abandoned_ = true;
        stop_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

namespace {

// How long the filing keeps its decisions at most while it files without a
// break.
constexpr std::chrono::milliseconds kHandOverInterval{50};

} // namespace

void TRangeFiler::Run()
{
    TScanContext* scan = pool_.scan;
    TDBLiteDesc* db = scan->Database();
    if (db != nullptr)
        db->RegisterThread(0);
    enum class eNext { File, HandOver, ReportPause, EndRun, Leave };
    for (;;) {
        eNext next = eNext::Leave;
        sFinished finished;
        {
            std::unique_lock<std::mutex> guard(lock_);
            for (;;) {
                if (abandoned_) {
                    next = eNext::Leave;
                    break;
                }
                // Nothing comes any more: the run ends once what waits is
                // filed, or at once after a stop.
                if (workersEnded_ && (stop_ || order_.Empty())) {
                    next = eNext::EndRun;
                    break;
                }
                if (!stop_ && paused_ && workersEnded_ && !pauseReported_) {
                    // No worker is left to report the pause.
                    pauseReported_ = true;
                    next = eNext::ReportPause;
                    break;
                }
                // After the workers' end a range that never came (its worker
                // lost it) holds up nothing.
                if (!stop_ && !paused_ && (order_.Next(finished) || (workersEnded_ && order_.NextPassingGaps(finished)))) {
                    next = eNext::File;
                    break;
                }
                // Nothing to file for the moment: what was decided goes, at
                // the latest once the interval since the last hand-over is
                // through (ranges that come meanwhile join it).
                if (pending_) {
                    const auto due = handedOver_ + kHandOverInterval;
                    if (std::chrono::steady_clock::now() >= due) {
                        next = eNext::HandOver;
                        break;
                    }
                    changed_.wait_until(guard, due);
                    continue;
                }
                changed_.wait(guard);
            }
        }
        if (next == eNext::File) {
            if (finished.file)
                File(finished.range);
            if (std::chrono::steady_clock::now() - handedOver_ >= kHandOverInterval)
                HandOver();
            continue;
        }
        if (next == eNext::HandOver) {
            HandOver();
            continue;
        }
        if (next == eNext::ReportPause) {
            HandOver();
            std::lock_guard<std::recursive_mutex> guard(scan->CS);
            pool_.FilerPaused();
            continue;
        }
        if (db != nullptr) {
            db->UnregisterThread(0);
            db = nullptr;
        }
        if (next == eNext::EndRun) {
            // What was filed reaches the main thread before the run's end.
            HandOver();
            // The pool and its search may go as soon as the run has ended:
            // nothing is touched after.
            std::lock_guard<std::recursive_mutex> guard(scan->CS);
            pool_.EndRunAfterFiling();
        }
        return;
    }
}

void TRangeFiler::File(const sItemRange& range)
{
    if (!pending_) {
        pending_ = std::make_shared<sFiling>();
        pending_->stop = &stop_;
    }
    // A range whose filing fails keeps what was decided before the failure,
    // so that the groups and the filing agree; the next ranges go on.
    try {
        pool_.FileRange(range, *pending_);
    } catch (const ExceptionEx& e) {
        ScanLog(pool_.scan, e);
    } catch (const std::exception& e) {
        ScanLog(pool_.scan, pool_.LogSource(), __LINE__, QStringLiteral("ManageItems"), e, eLogLevel::Error);
    } catch (...) {
        pool_.Log(__LINE__, QStringLiteral("ManageItems"), QStringLiteral("Exception..."), eLogLevel::Error);
    }
    if (pending_->steps.empty())
        pending_.reset();
}

void TRangeFiler::HandOver()
{
    if (!pending_)
        return;
    handedOver_ = std::chrono::steady_clock::now();
    std::shared_ptr<sFiling> filing = std::move(pending_);
    pending_.reset();
    TWorkerPool* pool = &pool_;
    pool_.QueueToMainThread([pool, filing] {
        if (sNewGroups* groups = pool->ApplyFiling(*filing))
            pool->scan->QueueNewGroups(std::unique_ptr<sNewGroups>(groups));
    });
}
