#include "lib/ThreadPause.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/LogCapture.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

using namespace std::chrono_literals;

const QString kUnit = QStringLiteral("ThreadPause.cpp");

// Polls cond for up to two seconds.
template <class Cond>
bool WaitUntil(Cond cond)
{
    const auto end = std::chrono::steady_clock::now() + 2s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return cond();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A worker whose every work item waits for the test to open its gate, then
// calls the pause point as every scan worker does.
class TGatedWorker : public TThreadPause
{
public:
    TGatedWorker(bool withEvent, bool createSuspended, bool log)
        : TThreadPause(withEvent, createSuspended)
        , startCalled(!createSuspended)
    {
        logFlag_ = log;
    }

    // Lets one work item through (or all, with open).
    void Step() { gate.Set(); }
    // Resume and Stop as the owner calls them, noted first: the worker tells
    // whether it ever left its pause point before one of them.
    void ResumeNoted()
    {
        released = true;
        Resume();
    }
    void StopNoted()
    {
        released = true;
        Stop();
    }
    void StartNoted()
    {
        startCalled = true;
        Start();
    }

    TWinEvent gate{false};
    std::atomic<int> items{0};
    std::atomic<int> pauses{0};
    std::atomic<bool> waiting{false}; // at the gate
    std::atomic<bool> startCalled;
    std::atomic<bool> released{false};
    std::atomic<int> leftUnreleased{0}; // pause points left before a Resume or Stop
    std::atomic<bool> ranUnstarted{false};

protected:
    void Execute() override
    {
        if (!startCalled)
            ranUnstarted = true;
        for (;;) {
            waiting = true;
            while (!gate.Wait(5) && !Terminated()) {
            }
            waiting = false;
            gate.Reset();
            ++items;
            if (state_ == 1) {
                state_ = 2;
                ++pauses;
                PauseManual();
                if (!released)
                    ++leftUnreleased;
            }
            if (Terminated())
                break;
        }
    }
};

TEST(ThreadPause, PauseHoldsTheWorkerAtItsPausePointUntilResume)
{
    testutil::TLogCapture log;
    auto worker = TThread::Create<TGatedWorker>(true, false, true);
    worker->Step();
    ASSERT_TRUE(WaitUntil([&] { return worker->items == 1 && worker->waiting; }));

    worker->Pause();
    EXPECT_EQ(worker->PauseState(), 1);
    worker->Step();
    ASSERT_TRUE(WaitUntil([&] { return worker->PauseState() == 2; }));
    EXPECT_FALSE(worker->waiting); // at the pause point, not at its next item

    worker->ResumeNoted();
    ASSERT_TRUE(WaitUntil([&] { return worker->waiting.load(); }));
    EXPECT_EQ(worker->leftUnreleased, 0) << "held at the pause point until Resume";
    EXPECT_EQ(worker->PauseState(), 0);
    worker->Step();
    ASSERT_TRUE(WaitUntil([&] { return worker->items == 3; }));

    worker->Stop();
    worker->WaitFor();
    EXPECT_TRUE(worker->Finished());
    EXPECT_EQ(worker->pauses, 1);

    const auto entries = log.EntriesOf(kUnit);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first.description, QStringLiteral("Thread pausing"));
    EXPECT_EQ(entries[1].first.description, QStringLiteral("Thread resuming"));
    for (const auto& [entry, text] : entries) {
        EXPECT_EQ(entry.level, QStringLiteral("Info"));
        EXPECT_EQ(entry.function, QStringLiteral("PauseManual"));
        EXPECT_NE(entry.threadId, unsigned(gettid())); // written on the worker
    }
}

TEST(ThreadPause, StopWakesAPausedWorkerWhichLeavesItsLoop)
{
    auto worker = TThread::Create<TGatedWorker>(true, false, false);
    worker->Pause();
    worker->Step();
    ASSERT_TRUE(WaitUntil([&] { return worker->PauseState() == 2; }));
    worker->StopNoted();
    worker->WaitFor();
    EXPECT_EQ(worker->leftUnreleased, 0);
    EXPECT_EQ(worker->PauseState(), 0);
    EXPECT_EQ(worker->items, 1);
}

// Resume or Stop before the worker reaches its pause point: it still pauses,
// and the pause point returns at once, logging both entries.
TEST(ThreadPause, ResumeOrStopBeforeThePausePointLetsItPassAtOnce)
{
    for (const bool stop : {false, true}) {
        testutil::TLogCapture log;
        auto worker = TThread::Create<TGatedWorker>(true, false, true);
        ASSERT_TRUE(WaitUntil([&] { return worker->waiting.load(); }));
        worker->Pause();
        if (stop)
            worker->StopNoted();
        else
            worker->ResumeNoted();
        worker->Step();
        if (stop) {
            worker->WaitFor(); // left at the Terminated test after the pause point
        } else {
            ASSERT_TRUE(WaitUntil([&] { return worker->items == 1 && worker->waiting; }));
        }
        EXPECT_EQ(worker->pauses, 1);
        EXPECT_EQ(worker->PauseState(), 0);
        EXPECT_EQ(log.DescriptionsOf(kUnit),
                  (std::vector<QString>{QStringLiteral("Thread pausing"), QStringLiteral("Thread resuming")}))
            << "stop " << stop;
    }
}

TEST(ThreadPause, WithoutEventOrLogTheWorkerStillPausesAndNothingIsLogged)
{
    testutil::TLogCapture log;
    auto worker = TThread::Create<TGatedWorker>(false, false, false);
    worker->Step();
    ASSERT_TRUE(WaitUntil([&] { return worker->items == 1 && worker->waiting; }));
    worker->Pause();
    worker->Step();
    ASSERT_TRUE(WaitUntil([&] { return worker->PauseState() == 2; }));
    worker->ResumeNoted();
    ASSERT_TRUE(WaitUntil([&] { return worker->PauseState() == 0 && worker->waiting; }));
    EXPECT_EQ(worker->leftUnreleased, 0) << "held at the pause point until Resume";
    worker->Stop();
    worker->WaitFor();
    EXPECT_TRUE(log.EntriesOf(kUnit).empty());
}

TEST(ThreadPause, ASuspendedWorkerRunsOnlyOnceStarted)
{
    auto worker = TThread::Create<TGatedWorker>(true, true, false);
    worker->Step();
    EXPECT_FALSE(worker->Started());
    worker->StartNoted();
    ASSERT_TRUE(WaitUntil([&] { return worker->items == 1; }));
    EXPECT_FALSE(worker->ranUnstarted) << "nothing ran before Start";
}

// An owner that frees a paused worker without stopping it first does not
// leave it waiting on a freed event: the worker is stopped and waited for.
TEST(ThreadPause, FreeingAPausedWorkerStopsAndAwaitsItFirst)
{
    auto worker = TThread::Create<TGatedWorker>(true, false, false);
    worker->Pause();
    worker->Step();
    ASSERT_TRUE(WaitUntil([&] { return worker->PauseState() == 2; }));
    worker.reset();
}

// A worker that goes from pause point to pause point without pause.
class TBusyWorker : public TThreadPause
{
public:
    TBusyWorker()
        : TThreadPause(true, false)
    {
    }

    // At its pause point (or on its way out of it).
    bool Held() const { return entered != left; }
    // Resume as the owner calls it, counted first.
    void ResumeCounted()
    {
        ++resumes;
        Resume();
    }

    std::atomic<int> lost{0}; // pause points left without a Resume of their own

protected:
    void Execute() override
    {
        while (!Terminated()) {
            if (state_ == 1) {
                state_ = 2;
                ++entered;
                PauseManual();
                if (++left > resumes)
                    ++lost;
            }
        }
    }

private:
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
    std::atomic<int> resumes{0};
};

// A Pause that the owner makes while the worker is on its way out of the
// previous pause (after Resume) holds it at its next pause point: the worker
// leaving its pause must not wipe the new request out. The owner pauses again
// at varying moments after each Resume; the resuming entry the worker writes
// gives the late moments their chance.
TEST(ThreadPause, APauseRightAfterResumeIsNotLost)
{
    testutil::TLogCapture log;
    auto worker = TThread::Create<TBusyWorker>();
    for (int round = 0; round < 400; ++round) {
        worker->Pause();
        ASSERT_TRUE(WaitUntil([&] { return worker->Held() && worker->PauseState() != 0; })) << "round " << round;
        // Until Resume the request stands, also when the worker was only on
        // its way out of the previous pause a moment ago: the worker never
        // leaves a pause point that no Resume released.
        ASSERT_NE(worker->PauseState(), 0) << "round " << round;
        worker->ResumeCounted();
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(round % 80);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    worker->Stop();
    worker->WaitFor();
    EXPECT_EQ(worker->lost, 0);
}

// --- the work-queue thread ---

void* Item(std::intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

std::intptr_t Number(void* item)
{
    return reinterpret_cast<std::intptr_t>(item);
}

// What a test stack did, kept apart from it so that it outlives the object.
struct sStackRecord
{
    std::vector<std::intptr_t> Processed()
    {
        std::lock_guard<std::mutex> guard(lock);
        return processed;
    }
    std::vector<std::intptr_t> Disposed()
    {
        std::lock_guard<std::mutex> guard(lock);
        return disposed;
    }

    std::mutex lock;
    std::vector<std::intptr_t> processed;
    std::vector<std::intptr_t> disposed;
    std::atomic<int> entered{0};
    std::atomic<int> exited{0};
};

// Item 100 (the blocker) waits in ProcessItem until the gate opens or the
// thread is stopped; item 13 throws what the test asks for.
class TTestStack : public TStackTh
{
public:
    enum class eFail { None, StartFailed, EnterThrows, ExceptionEx, StdException, Other };

    TTestStack(int capacity, std::shared_ptr<sStackRecord> record, eFail fail = eFail::None)
        : TStackTh(capacity)
        , record_(std::move(record))
        , fail_(fail)
    {
    }

    void DisposeItem(void* item) override
    {
        std::lock_guard<std::mutex> guard(record_->lock);
        record_->disposed.push_back(Number(item));
    }

    TWinEvent gate{false};
    std::atomic<bool> blocked{false};

protected:
    void ProcessItem(void* item) override
    {
        if (Number(item) == 100) {
            blocked = true;
            while (!gate.Wait(5) && !Terminated()) {
            }
            blocked = false;
        }
        if (Number(item) == 13) {
            switch (fail_) {
            case eFail::ExceptionEx:
                throw ExceptionEx(QStringLiteral("Grid.cpp"), 12, QStringLiteral("Extract"), QStringLiteral("bad item"),
                                  eLogLevel::Warning, QString(), 5);
            case eFail::StdException:
                throw std::runtime_error("out of range");
            case eFail::Other:
                throw 42;
            default:
                break;
            }
        }
        std::lock_guard<std::mutex> guard(record_->lock);
        record_->processed.push_back(Number(item));
    }

    void OnEnterRun() override
    {
        ++record_->entered;
        if (fail_ == eFail::StartFailed)
            SetStartFailed();
        if (fail_ == eFail::EnterThrows)
            throw std::runtime_error("no thumbnail cache");
    }

    void OnExitRun() override { ++record_->exited; }

private:
    const std::shared_ptr<sStackRecord> record_;
    const eFail fail_;
};

using TStack = TThread::Ptr<TTestStack>;

class StackTh : public ::testing::Test
{
protected:
    TStack Make(int capacity, TTestStack::eFail fail = TTestStack::eFail::None)
    {
        return TThread::Create<TTestStack>(capacity, record, fail);
    }

    // Pushes the blocker and waits until the thread is inside it, so that
    // what is pushed next stays waiting.
    static void Block(TTestStack& stack)
    {
        ASSERT_EQ(stack.Push(Item(100), false, false), TStackTh::kQueued);
        ASSERT_TRUE(WaitUntil([&] { return stack.blocked.load(); }));
    }

    std::shared_ptr<sStackRecord> record = std::make_shared<sStackRecord>();
};

TEST_F(StackTh, PushAnswersQueuedFullOrAlreadyWaiting)
{
    TStack stack = Make(3);
    Block(*stack);
    const struct
    {
        std::intptr_t item;
        bool atFront;
        bool unique;
        int expected;
    } cases[] = {
        {1, false, false, TStackTh::kQueued},
        {2, true, false, TStackTh::kQueued},         // waiting: 2 1
        {2, false, true, TStackTh::kAlreadyWaiting}, // the head
        {1, true, true, TStackTh::kAlreadyWaiting},  // the tail
        {3, false, true, TStackTh::kQueued},         // unique, not waiting: 2 1 3
        {4, false, false, TStackTh::kFull},
        {4, true, false, TStackTh::kFull},
        {4, false, true, TStackTh::kFull},
        {1, false, true, TStackTh::kAlreadyWaiting}, // a repeat answers 2 even when full
    };
    for (const auto& c : cases)
        EXPECT_EQ(stack->Push(Item(c.item), c.atFront, c.unique), c.expected)
            << c.item << " " << c.atFront << " " << c.unique;
    stack->gate.Set();
    ASSERT_TRUE(WaitUntil([&] { return record->Processed().size() == 4; }));
    EXPECT_EQ(record->Processed(), (std::vector<std::intptr_t>{100, 2, 1, 3}));

    // Without unique a repeat is queued like any item.
    ASSERT_TRUE(WaitUntil([&] { return stack->PauseState() == 2; }));
    stack->gate.Reset();
    Block(*stack);
    EXPECT_EQ(stack->Push(Item(5), false, false), TStackTh::kQueued);
    EXPECT_EQ(stack->Push(Item(5), false, false), TStackTh::kQueued);
    stack.reset();
    EXPECT_EQ(record->Disposed(), (std::vector<std::intptr_t>{5, 5})); // refused items stayed with the caller
}

TEST_F(StackTh, CapacityOneRefusesASecondItemAlsoAtTheFront)
{
    TStack stack = Make(1);
    Block(*stack);
    EXPECT_EQ(stack->Push(Item(1), false, false), TStackTh::kQueued);
    EXPECT_EQ(stack->Push(Item(2), false, false), TStackTh::kFull);
    EXPECT_EQ(stack->Push(Item(2), true, false), TStackTh::kFull);
}

TEST_F(StackTh, FrontItemsAreTakenNewestFirstAndAppendedOnesInOrder)
{
    TStack stack = Make(10);
    Block(*stack);
    for (std::intptr_t i : {1, 2, 3})
        ASSERT_EQ(stack->Push(Item(i), true, false), TStackTh::kQueued);
    for (std::intptr_t i : {4, 5})
        ASSERT_EQ(stack->Push(Item(i), false, false), TStackTh::kQueued);
    ASSERT_EQ(stack->Push(Item(6), true, false), TStackTh::kQueued);
    stack->gate.Set();
    ASSERT_TRUE(WaitUntil([&] { return record->Processed().size() == 7; }));
    EXPECT_EQ(record->Processed(), (std::vector<std::intptr_t>{100, 6, 3, 2, 1, 4, 5}));
}

TEST_F(StackTh, AnEmptyQueueIdlesUntilAPushAndStopEndsTheIdleThread)
{
    testutil::TLogCapture log;
    TStack stack = Make(5);
    ASSERT_TRUE(WaitUntil([&] { return stack->PauseState() == 2; }));
    EXPECT_EQ(record->entered, 1);

    // Each push wakes the idle thread.
    for (std::intptr_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(stack->Push(Item(i), false, false), TStackTh::kQueued);
        ASSERT_TRUE(WaitUntil([&] { return record->Processed().size() == std::size_t(i); }));
        ASSERT_TRUE(WaitUntil([&] { return stack->PauseState() == 2; }));
    }

    stack->Stop();
    stack->WaitFor();
    EXPECT_EQ(record->exited, 1);
    EXPECT_EQ(record->Processed().size(), 3u);
    EXPECT_TRUE(record->Disposed().empty());
    // The start is logged; the idle waits are not.
    const auto entries = log.EntriesOf(kUnit);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.description, QStringLiteral("Exif extraction thread starting"));
    EXPECT_EQ(entries[0].first.function, QStringLiteral("Execute"));
    EXPECT_EQ(entries[0].first.level, QStringLiteral("Info"));
}

// The owner's Stop and WaitFor, or the destruction alone: either way nothing
// more is processed and the items still waiting are disposed, head first.
TEST_F(StackTh, ItemsStillWaitingAreDisposedHeadFirstAtDestruction)
{
    for (const bool ownerStops : {true, false}) {
        record = std::make_shared<sStackRecord>();
        TStack stack = Make(10);
        Block(*stack);
        for (std::intptr_t i : {1, 2})
            ASSERT_EQ(stack->Push(Item(i), false, false), TStackTh::kQueued);
        ASSERT_EQ(stack->Push(Item(3), true, false), TStackTh::kQueued);
        if (ownerStops) {
            stack->Stop(); // the blocker returns
            stack->WaitFor();
            EXPECT_TRUE(record->Disposed().empty()); // until the destruction
        }
        stack.reset();
        EXPECT_EQ(record->Processed(), (std::vector<std::intptr_t>{100}));
        EXPECT_EQ(record->Disposed(), (std::vector<std::intptr_t>{3, 1, 2}));
        EXPECT_EQ(record->exited, 1);
    }
}

// A subclass that failed its preparation: every item is refused, the loop
// still runs (idle) and ends normally.
TEST_F(StackTh, AFailedStartRefusesEveryItem)
{
    TStack stack = Make(5, TTestStack::eFail::StartFailed);
    ASSERT_TRUE(WaitUntil([&] { return stack->PauseState() == 2; }));
    EXPECT_TRUE(stack->StartFailed());
    EXPECT_EQ(stack->Push(Item(1), false, false), TStackTh::kStartFailed);
    EXPECT_EQ(stack->Push(Item(1), true, true), TStackTh::kStartFailed);
    stack.reset();
    EXPECT_EQ(record->exited, 1);
    EXPECT_TRUE(record->Processed().empty());
    EXPECT_TRUE(record->Disposed().empty());
}

// An exception in ProcessItem is logged and ends the thread; OnExitRun still
// releases what OnEnterRun prepared, and the items behind the failed one are
// disposed at destruction.
TEST_F(StackTh, AnExceptionEndsTheThreadAndIsLogged)
{
    const struct
    {
        TTestStack::eFail fail;
        QString file;
        QString function;
        QString description;
        QString level;
    } cases[] = {
        {TTestStack::eFail::ExceptionEx, QStringLiteral("Grid.cpp"), QStringLiteral("Extract"),
         QStringLiteral("bad item"), QStringLiteral("Warning")},
        {TTestStack::eFail::StdException, kUnit, QStringLiteral("Execute"), QStringLiteral("out of range"),
         QStringLiteral("Error")},
        {TTestStack::eFail::Other, kUnit, QStringLiteral("Execute"), QStringLiteral("Generic exception ...!"),
         QStringLiteral("Error")},
    };
    for (const auto& c : cases) {
        testutil::TLogCapture log;
        record = std::make_shared<sStackRecord>();
        TStack stack = Make(10, c.fail);
        Block(*stack);
        for (std::intptr_t i : {1, 13, 2, 3})
            ASSERT_EQ(stack->Push(Item(i), false, false), TStackTh::kQueued);
        stack->gate.Set();
        ASSERT_TRUE(WaitUntil([&] { return stack->Finished(); })) << c.description.toStdString();
        EXPECT_TRUE(stack->Terminated());
        EXPECT_EQ(record->exited, 1);
        stack.reset();
        EXPECT_EQ(record->Processed(), (std::vector<std::intptr_t>{100, 1}));
        EXPECT_EQ(record->Disposed(), (std::vector<std::intptr_t>{2, 3}));

        const auto entries = log.EntriesOf(c.file);
        ASSERT_FALSE(entries.empty());
        const logread::sLogEntry& e = entries.back().first;
        EXPECT_EQ(e.description, c.description);
        EXPECT_EQ(e.function, c.function);
        EXPECT_EQ(e.level, c.level);
    }
}

// OnEnterRun that throws: logged, the thread ends at once, and there is
// nothing for OnExitRun to release.
TEST_F(StackTh, AnExceptionInOnEnterRunEndsTheThreadWithoutOnExitRun)
{
    testutil::TLogCapture log;
    TStack stack = Make(10, TTestStack::eFail::EnterThrows);
    ASSERT_TRUE(WaitUntil([&] { return stack->Finished(); }));
    EXPECT_EQ(record->entered, 1);
    EXPECT_EQ(record->exited, 0);
    EXPECT_EQ(log.DescriptionsOf(kUnit), (std::vector<QString>{QStringLiteral("Exif extraction thread starting"),
                                                                QStringLiteral("no thumbnail cache")}));
    EXPECT_EQ(stack->Push(Item(1), false, false), TStackTh::kQueued); // waits for the destruction
    stack.reset();
    EXPECT_EQ(record->Disposed(), (std::vector<std::intptr_t>{1}));
}

// Whatever the moment of Stop, an item pushed is processed or disposed,
// exactly once; an item taken after Stop is disposed, not processed.
TEST_F(StackTh, EveryItemIsProcessedOrDisposedOnceWhateverTheMomentOfStop)
{
    for (int round = 0; round < 100; ++round) {
        record = std::make_shared<sStackRecord>();
        TStack stack = Make(4);
        std::vector<std::intptr_t> refused;
        for (std::intptr_t i = 1; i <= 6; ++i) {
            if (stack->Push(Item(i), i % 2 == 0, false) != TStackTh::kQueued)
                refused.push_back(i);
            if (i == round % 7)
                stack->Stop();
        }
        if (round % 3 == 0)
            stack->Stop();
        stack.reset();
        std::vector<std::intptr_t> all = record->Processed();
        const std::vector<std::intptr_t> disposed = record->Disposed();
        all.insert(all.end(), disposed.begin(), disposed.end());
        all.insert(all.end(), refused.begin(), refused.end());
        std::sort(all.begin(), all.end());
        ASSERT_EQ(all, (std::vector<std::intptr_t>{1, 2, 3, 4, 5, 6})) << "round " << round;
    }
}

// A push that wakes the idle thread, and a Stop right behind it: the item
// the thread then takes is disposed, not processed. The thread may win the
// race now and then and process it first; it cannot win every round.
TEST_F(StackTh, AnItemTakenAfterStopIsDisposedNotProcessed)
{
    int disposedRounds = 0;
    for (int round = 0; round < 20; ++round) {
        record = std::make_shared<sStackRecord>();
        TStack stack = Make(4);
        ASSERT_TRUE(WaitUntil([&] { return stack->PauseState() == 2; }));
        ASSERT_EQ(stack->Push(Item(1), false, false), TStackTh::kQueued);
        stack->Stop();
        stack->WaitFor();
        const std::size_t processed = record->Processed().size();
        const std::size_t disposed = record->Disposed().size();
        ASSERT_EQ(processed + disposed, 1u);
        disposedRounds += int(disposed);
        EXPECT_EQ(record->exited, 1);
    }
    EXPECT_GT(disposedRounds, 0);
}

// Several threads push at once; the caller disposes of what is refused.
TEST_F(StackTh, PushesFromSeveralThreads)
{
    TStack stack = Make(8);
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::atomic<int> refused{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                void* item = Item(1000 + t * kEach + i);
                if (stack->Push(item, i % 3 == 0, i % 5 == 0) != TStackTh::kQueued) {
                    stack->DisposeItem(item);
                    ++refused;
                }
            }
        });
    }
    for (std::thread& p : producers)
        p.join();
    ASSERT_TRUE(WaitUntil([&] {
        return record->Processed().size() + record->Disposed().size() == std::size_t(kThreads * kEach);
    }));
    EXPECT_EQ(record->Disposed().size(), std::size_t(refused.load()));
    stack.reset();
    std::vector<std::intptr_t> all = record->Processed();
    const std::vector<std::intptr_t> disposed = record->Disposed();
    all.insert(all.end(), disposed.begin(), disposed.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), std::size_t(kThreads * kEach));
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], std::intptr_t(1000 + i));
}

} // namespace
