#include "platform/SrwLock.h"

#include <chrono>
#include <climits>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// A waiter watches the lock for at most this long before it sleeps: several
// times a short section (a batch of row changes takes a few microseconds),
// well under what a holder descheduled by the system stays away. The pauses
// of a round grow to kMaxPauses; the clock is read once a round.
constexpr std::chrono::nanoseconds kSpinBudget = std::chrono::microseconds(20);
constexpr int kMaxPauses = 16;
// Rounds before the clock is first read: a lock left at once costs no
// clock reading.
constexpr int kFreeRounds = 4;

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

// Spins until tryTake succeeds (true) or the budget is spent (false).
// canTake looks at the state without writing to it.
template <class CanTake, class TryTake>
bool Spin(const std::atomic<std::uint32_t>& state, CanTake&& canTake, TryTake&& tryTake)
{
    using clock = std::chrono::steady_clock;
    clock::time_point end{};
    int pauses = 1;
    for (int round = 0;; ++round) {
        if (canTake(state.load(std::memory_order_relaxed)) && tryTake())
            return true;
        if (round == kFreeRounds)
            end = clock::now() + kSpinBudget;
        else if (round > kFreeRounds && clock::now() >= end)
            return false;
        CpuPause(pauses);
        if (pauses < kMaxPauses)
            pauses *= 2;
    }
}

std::uint32_t* FutexWord(std::atomic<std::uint32_t>& state)
{
    return reinterpret_cast<std::uint32_t*>(&state);
}

// Sleeps while the word holds value (returns at once when it no longer
// does; may return early, which the caller's loop absorbs).
void FutexWait(std::atomic<std::uint32_t>& state, std::uint32_t value)
{
    ::syscall(SYS_futex, FutexWord(state), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void FutexWakeAll(std::atomic<std::uint32_t>& state)
{
    ::syscall(SYS_futex, FutexWord(state), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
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
// holder changes the state before it reads the count (both sequentially
// consistent): one of the two sees the other. The futex sleeps only while
// the state still holds the value read, so a change between the reading and
// the sleep is not lost either.
template <class CanTake, class TryTake>
void TSrwLock::Acquire(CanTake&& canTake, TryTake&& tryTake)
{
    for (;;) {
        if (Spin(state_, canTake, tryTake))
            return;
        sleepers_.fetch_add(1);
        const std::uint32_t s = state_.load();
        if (!canTake(s))
            FutexWait(state_, s);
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

// Every sleeper is woken: readers may all enter together, and a writer that
// loses the race sleeps again.
void TSrwLock::Wake()
{
    if (sleepers_.load() != 0)
        FutexWakeAll(state_);
}
