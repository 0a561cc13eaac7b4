#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "platform/SrwLock.h"

namespace {

// Writers change two counters that readers must always see equal; every
// increment must survive. Threads outnumber the processors of small
// machines, so some waiters fall asleep and must be woken.
TEST(SrwLockTest, WritersExcludeEveryoneAndReadersSeeWholeChanges)
{
    TSrwLock lock;
    long a = 0;
    long b = 0;
    std::atomic<long> torn{0};
    constexpr int kWriters = 6;
    constexpr int kReaders = 6;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::unique_lock hold(lock);
                ++a;
                ++b;
            }
        });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::shared_lock hold(lock);
                if (a != b)
                    torn.fetch_add(1);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(a, long(kWriters) * kRounds);
    EXPECT_EQ(b, a);
    EXPECT_EQ(torn.load(), 0);
}

TEST(SrwLockTest, ReadersShareAndKeepWritersOut)
{
    TSrwLock lock;
    lock.lock_shared();
    EXPECT_TRUE(lock.try_lock_shared());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock_shared();
    EXPECT_FALSE(lock.try_lock());
    lock.unlock_shared();
    ASSERT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock_shared());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
    EXPECT_TRUE(lock.try_lock_shared());
    lock.unlock_shared();
}

// A holder that stays far longer than a waiter spins: the waiter sleeps and
// must be woken when the lock is left, both for a writer behind a reader and
// for a reader behind a writer.
TEST(SrwLockTest, SleepingWaitersAreWokenWhenTheHolderLeaves)
{
    for (const bool writerWaits : {true, false}) {
        SCOPED_TRACE(writerWaits ? "writer behind reader" : "reader behind writer");
        TSrwLock lock;
        if (writerWaits)
            lock.lock_shared();
        else
            lock.lock();
        std::atomic<bool> asking{false};
        std::atomic<bool> got{false};
        std::thread waiter([&] {
            asking = true;
            if (writerWaits) {
                lock.lock();
                got = true;
                lock.unlock();
            } else {
                lock.lock_shared();
                got = true;
                lock.unlock_shared();
            }
        });
        while (!asking)
            std::this_thread::yield();
        // Well past the spinning, so the waiter is asleep (or about to be).
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (writerWaits)
            lock.unlock_shared();
        else
            lock.unlock();
        waiter.join();
        EXPECT_TRUE(got.load());
    }
}

// A waiter behind a holder that stays away long (as one the system has
// descheduled does) goes on waiting, and takes the lock once it is left,
// every round, as a writer and as a reader. How much processor time such a
// waiter burns is measured by the lock's benchmark, not here.
TEST(SrwLockTest, AWaiterBehindALongHolderWaitsAndTakesTheLockOnceLeft)
{
    for (const bool writerWaits : {true, false}) {
        SCOPED_TRACE(writerWaits ? "writer waits" : "reader waits");
        TSrwLock lock;
        constexpr int kRounds = 20;
        std::atomic<int> round{0};
        std::atomic<int> asked{0};
        std::atomic<int> taken{0};
        std::thread waiter([&] {
            for (int r = 1; r <= kRounds; ++r) {
                while (round.load() < r)
                    std::this_thread::yield();
                asked = r;
                if (writerWaits)
                    lock.lock();
                else
                    lock.lock_shared();
                taken = r;
                if (writerWaits)
                    lock.unlock();
                else
                    lock.unlock_shared();
            }
        });
        for (int r = 1; r <= kRounds; ++r) {
            lock.lock();
            round = r;
            while (asked.load() < r)
                std::this_thread::yield();
            // Long enough for the waiter to stop spinning and sleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_LT(taken.load(), r);
            lock.unlock();
            while (taken.load() < r)
                std::this_thread::yield();
        }
        waiter.join();
        EXPECT_EQ(taken.load(), kRounds);
    }
}

} // namespace
