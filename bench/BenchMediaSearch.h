#pragma once

// A media pool's whole run as a search runs it, on items whose hashes are
// made already: the pool's workers take its ranges (their item step finds
// the hashes in place), the ranges are grouped, and the groups reach the
// search's observers on the main thread, whose event loop runs meanwhile.
// Measured: the time from the pool's start to the last group handed over,
// the main thread's processor time over the same span (getrusage of the
// thread), and the time to the first group handed over.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>

#include "BenchApplication.h"
#include "scan/GroupItems.h"
#include "scan/PoolWorkers.h"
#include "scan/Scan.h"
#include "scan/ScanWindows.h"

struct sMediaRun
{
    double ms = 0;
    double mainCpuMs = 0;
    double firstGroupMs = -1;
    std::int64_t groups = 0;
};

// The pool of the kind whose item step leaves the hashes as they are, with
// the frame's own workers (no decoder). Its end step wakes the main thread:
// the run's end follows at once.
template <class Pool>
class TBenchMediaPool : public Pool
{
public:
    explicit TBenchMediaPool(TScanContext* scan) : Pool(scan) {}
    void RetrieveData(TPoolWorker&, TScanItem*) override {}
    TPoolWorker* MakeMediaWorker(std::int32_t index) override
    {
        return TThread::Create<TMediaPoolWorker>(this, index).release();
    }
    std::atomic<bool> ending{false};

protected:
    void EndStep() override
    {
        Pool::EndStep();
        ending = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    }
};

inline double ThreadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3
           + (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-3;
}

class TGroupsWatch : public IScanObserver
{
public:
    explicit TGroupsWatch(std::chrono::steady_clock::time_point start) : start_(start) {}
    void OnNewGroups(TScan&, const sNewGroups& groups) override
    {
        if (firstMs < 0 && !groups.placed.empty())
            firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        count += std::int64_t(groups.groups.size());
    }
    double firstMs = -1;
    std::int64_t count = 0;

private:
    std::chrono::steady_clock::time_point start_;
};

// Runs the pool of the kind with the workers given; fill adds the items to
// its one device pool (of that many threads).
template <class Pool>
sMediaRun RunMediaSearch(std::int32_t kind, const sCriteria& criteria, sScanParams params, std::int32_t threads,
                         const std::function<void(TGroupPool&, TGroopPoolDevice&)>& fill)
{
    EnsureApplication();
    sScanServices services;
    services.caseFolding = [](const QString&) { return false; };
    TBenchMediaPool<Pool>* pool = nullptr;
    services.poolFactory = [&pool, kind](TScanContext* s, std::int32_t k, bool) -> std::unique_ptr<TGroupPool> {
        if (k != kind)
            return std::make_unique<TGroupPool>(s, k);
        auto made = std::make_unique<TBenchMediaPool<Pool>>(s);
        pool = made.get();
        return made;
    };
    params.NumMaxThread = threads;
    sMediaRun run;
    TScan scan(services, params, criteria, QStringList(), false);
    TGroopPoolDevice* device = pool->AddDevicePool(QStringLiteral("d"), threads, false);
    fill(*pool, *device);
    const auto ended = [&] {
        std::lock_guard<std::recursive_mutex> guard(scan.CS);
        return pool->status == eSStatus::Ended || pool->status == eSStatus::Aboarted;
    };
    const auto start = std::chrono::steady_clock::now();
    TGroupsWatch watch(start);
    scan.AddObserver(&watch);
    const double cpu = ThreadCpuMs();
    pool->StartScan();
    // Waits for events until the end step; its status follows at once.
    while (!ended())
        QCoreApplication::processEvents(pool->ending ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents);
    // What the run queued before its end is handed over first, and what
    // that queued for the observers.
    for (int round = 0; round < 2; ++round) {
        std::atomic<bool> drained{false};
        scan.QueueToMainThread([&drained] { drained = true; });
        while (!drained)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.mainCpuMs = ThreadCpuMs() - cpu;
    run.firstGroupMs = watch.firstMs;
    run.groups = watch.count;
    scan.RemoveObserver(&watch);
    return run;
}
