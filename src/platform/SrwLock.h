#pragma once

// A slim reader/writer lock for short critical sections that many threads
// enter often (the cache tables' lock). A waiter spins for a few
// microseconds, watching the lock without writing to it, and only then
// sleeps on a futex: a section of a microsecond is over long before a
// sleeping thread would have been woken, and a lock that puts its waiters to
// sleep at once turns such a section into a queue of wake-ups that costs far
// more than the work it guards. The spinning is bounded in time, not in
// rounds: a holder that the system has descheduled (a loaded machine, more
// threads than processors) may stay away for milliseconds, and a waiter that
// kept spinning all that while would burn a processor the holder needs.
//
// Not fair and not re-entrant; neither readers nor writers are preferred.
// Meets the standard SharedMutex requirements, so std::unique_lock and
// std::shared_lock take it.

#include <atomic>
#include <cstdint>
#include <shared_mutex> // std::shared_lock, which its users take it with

class TSrwLock
{
public:
    TSrwLock() = default;
    TSrwLock(const TSrwLock&) = delete;
    TSrwLock& operator=(const TSrwLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();

    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

private:
    static constexpr std::uint32_t kWriter = 0x80000000u;

    template <class CanTake, class TryTake>
    void Acquire(CanTake&& canTake, TryTake&& tryTake);
    void Wake();

    // kWriter while a writer holds it, else the number of readers.
    std::atomic<std::uint32_t> state_{0};
    // Threads asleep (or about to sleep) on state_.
    std::atomic<std::uint32_t> sleepers_{0};

    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t)
                      && std::atomic<std::uint32_t>::is_always_lock_free,
                  "the state is a futex word");
};
