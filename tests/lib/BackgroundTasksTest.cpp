// Work off the owner's thread: each task on a thread of its own, its answer
// run later on the owner's thread, and the owner's end stopping the work
// still running and dropping its answer.

#include "lib/BackgroundTasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QEventLoop>
#include <QTimer>

namespace {

// Runs the owner's events until no task is pending (each answer signals
// it), within limitMs.
bool RunAnswers(TBackgroundTasks& tasks, int limitMs = 10000)
{
    if (tasks.Pending() == 0)
        return true;
    QEventLoop loop;
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    tasks.onAnswered = [&] {
        if (tasks.Pending() == 0)
            loop.quit();
    };
    loop.exec();
    tasks.onAnswered = nullptr;
    return tasks.Pending() == 0;
}

TEST(BackgroundTasks, WorkRunsOnItsOwnThreadAndItsAnswerOnTheOwnersLater)
{
    TBackgroundTasks tasks;
    const std::thread::id owner = std::this_thread::get_id();
    std::vector<std::thread::id> workers;
    std::mutex lock;
    std::vector<int> answered;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tasks.Run([&, i](const std::atomic<bool>* stop) {
            EXPECT_FALSE(stop->load());
            {
                const std::lock_guard<std::mutex> guard(lock);
                workers.push_back(std::this_thread::get_id());
            }
            return TBackgroundTasks::TAnswer([&, i] {
                EXPECT_EQ(std::this_thread::get_id(), owner);
                answered.push_back(i);
            });
        }));
    }
    // Queued: none has run before the owner's events do.
    EXPECT_TRUE(answered.empty());
    EXPECT_EQ(tasks.Pending(), 3);
    ASSERT_TRUE(RunAnswers(tasks));
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(workers.size(), 3u);
    for (const std::thread::id worker : workers)
        EXPECT_NE(worker, owner);

    // Work that throws answers nothing, and is done all the same.
    ASSERT_TRUE(tasks.Run([](const std::atomic<bool>*) -> TBackgroundTasks::TAnswer { throw std::runtime_error("x"); }));
    ASSERT_TRUE(RunAnswers(tasks));
    EXPECT_EQ(answered.size(), 3u);
}

// The owner's end sets the stop flag, waits for the work to see it, and
// drops the answers, those already queued included.
TEST(BackgroundTasks, TheOwnersEndStopsTheWorkAndDropsTheAnswers)
{
    bool answered = false;
    std::promise<void> waiting;
    std::atomic<bool> sawStop{false};
    {
        TBackgroundTasks tasks;
        // One done, its answer queued and never run.
        std::promise<void> done;
        ASSERT_TRUE(tasks.Run([&](const std::atomic<bool>*) {
            done.set_value();
            return TBackgroundTasks::TAnswer([&] { answered = true; });
        }));
        done.get_future().wait();
        // One that waits for the stop flag.
        ASSERT_TRUE(tasks.Run([&](const std::atomic<bool>* stop) {
            waiting.set_value();
            while (!stop->load())
                std::this_thread::yield();
            sawStop = true;
            return TBackgroundTasks::TAnswer([&] { answered = true; });
        }));
        waiting.get_future().wait();
    }
    EXPECT_TRUE(sawStop.load());
    // Events run after the end find nothing to answer.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(answered);
}

} // namespace
