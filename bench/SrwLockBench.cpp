// The cache tables' lock: a short section entered by several threads at once,
// and the processor time a waiter burns behind a holder that stays away for a
// millisecond (as one the system has descheduled does): a waiter that spun
// all that while would take a processor the holder needs.

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <benchmark/benchmark.h>

#include <time.h>

#include "platform/SrwLock.h"

namespace {

TSrwLock gShortLock;
long gShortCounter = 0;

void BM_SrwLockShortSection(benchmark::State& state)
{
    for (auto _ : state) {
        std::lock_guard<TSrwLock> hold(gShortLock);
        benchmark::DoNotOptimize(++gShortCounter);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SrwLockShortSection)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

std::chrono::nanoseconds ThreadTime()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// One round a iteration: the holder takes the lock, the waiter asks for it,
// the holder keeps it 1 ms and leaves. Reported: the waiter's processor time
// per round, in microseconds.
void BM_SrwLockWaiterBehindALongHolder(benchmark::State& state)
{
    const bool writerWaits = state.range(0) != 0;
    TSrwLock lock;
    std::atomic<long> round{0};
    std::atomic<long> asked{0};
    std::atomic<long> taken{0};
    std::atomic<bool> over{false};
    std::atomic<long long> spentNs{0};
    std::thread waiter([&] {
        for (long r = 1;; ++r) {
            while (round.load() < r && !over.load())
                std::this_thread::yield();
            if (over.load() && round.load() < r)
                return;
            asked = r;
            const std::chrono::nanoseconds start = ThreadTime();
            if (writerWaits)
                lock.lock();
            else
                lock.lock_shared();
            spentNs += (ThreadTime() - start).count();
            if (writerWaits)
                lock.unlock();
            else
                lock.unlock_shared();
            taken = r;
        }
    });
    long r = 0;
    for (auto _ : state) {
        ++r;
        lock.lock();
        round = r;
        while (asked.load() < r)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.unlock();
        while (taken.load() < r)
            std::this_thread::yield();
    }
    over = true;
    waiter.join();
    state.counters["WaiterCpuUs"] = r > 0 ? double(spentNs.load()) / 1000.0 / double(r) : 0.0;
}
BENCHMARK(BM_SrwLockWaiterBehindALongHolder)->Arg(1)->Arg(0)->Iterations(200)->UseRealTime();

} // namespace
