#include "platform/SrwLock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Rounds of watching before a waiter sleeps: with pauses growing to 32 per
// round, about 50 to 150 microseconds, depending on the processor.
constexpr int kSpinRounds = 2000;
constexpr int kMaxPauses = 32;

inline void CpuPause(int times)
{
    for (int i = 0; i < times; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#elif defined(__aarch64__)
        asm volatile("yield" ::: "memory");
#endif
    }
}

// Spins until tryTake succeeds (true) or the rounds are over (false).
// canTake looks at the state without writing to it.
template <class CanTake, class TryTake>
bool Spin(const std::atomic<std::uint32_t>& state, CanTake&& canTake, TryTake&& tryTake)
{
    int pauses = 1;
    for (int round = 0; round < kSpinRounds; ++round) {
        if (canTake(state.load(std::memory_order_relaxed)) && tryTake())
            return true;
        CpuPause(pauses);
        if (pauses < kMaxPauses)
            pauses *= 2;
    }
    return false;
}

} // namespace

bool TSrwLock::try_lock()
{
    std::uint32_t expected = 0;
    return state_.compare_exchange_strong(expected, kWriter, std::memory_order_acquire,
                                          std::memory_order_relaxed);
}

bool TSrwLock::try_lock_shared()
{
    std::uint32_t s = state_.load(std::memory_order_relaxed);
    while ((s & kWriter) == 0) {
        if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    }
    return false;
}

// Spins, then sleeps until the holder leaves, until tryTake succeeds. The
// count of sleepers is raised before the state is read again, and a leaving
// holder changes the state before it reads the count: one of the two sees
// the other, so no wake-up is lost.
template <class CanTake, class TryTake>
void TSrwLock::Acquire(CanTake&& canTake, TryTake&& tryTake)
{
    for (;;) {
        if (Spin(state_, canTake, tryTake))
            return;
        sleepers_.fetch_add(1);
        const std::uint32_t s = state_.load();
        if (!canTake(s))
            state_.wait(s);
        sleepers_.fetch_sub(1);
        if (tryTake())
            return;
    }
}

void TSrwLock::lock()
{
    Acquire([](std::uint32_t s) { return s == 0; }, [this] { return try_lock(); });
}

void TSrwLock::lock_shared()
{
    Acquire([](std::uint32_t s) { return (s & kWriter) == 0; }, [this] { return try_lock_shared(); });
}

void TSrwLock::unlock()
{
    state_.store(0);
    Wake();
}

void TSrwLock::unlock_shared()
{
    if (state_.fetch_sub(1) == 1)
        Wake();
}

void TSrwLock::Wake()
{
    if (sleepers_.load() != 0)
        state_.notify_all();
}
