#include "platform/RtlThread.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "common/EventWait.h"

namespace {

using namespace std::chrono_literals;

class TBase : public TThread
{
public:
    explicit TBase(bool suspended) : TThread(suspended) {}

protected:
    void Execute() override { Work(); }
    virtual void Work() = 0;
};

// The thread calls a virtual operation of the most derived class at once: it
// must not start before that class is constructed.
class TDerived : public TBase
{
public:
    TDerived(bool suspended, std::atomic<int>* ran)
        : TBase(suspended)
        , ran_(ran)
    {
        std::this_thread::sleep_for(20ms); // a thread started too early would run now
        value_ = 7;
    }

protected:
    void Work() override { ran_->store(value_); }

private:
    std::atomic<int>* ran_;
    int value_ = 0;
};

TEST(RtlThread, AThreadStartsOnlyOnceTheWholeObjectIsConstructed)
{
    std::atomic<int> ran{-1};
    auto thread = TThread::Create<TDerived>(false, &ran);
    thread->WaitFor();
    EXPECT_EQ(ran.load(), 7);

    std::atomic<int> later{-1};
    auto suspended = TThread::Create<TDerived>(true, &later);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(later.load(), -1);
    EXPECT_FALSE(suspended->Started());
    suspended->Start();
    suspended->Start(); // once only
    suspended->WaitFor();
    EXPECT_EQ(later.load(), 7);
    EXPECT_TRUE(suspended->Finished());
}

class TThrowing : public TThread
{
public:
    TThrowing() : TThread(false) {}

protected:
    void Execute() override { throw std::runtime_error("lost"); }
};

TEST(RtlThread, AnExceptionThatEscapesExecuteIsKept)
{
    auto thread = TThread::Create<TThrowing>();
    thread->WaitFor();
    ASSERT_TRUE(thread->FatalException());
    EXPECT_THROW(std::rethrow_exception(thread->FatalException()), std::runtime_error);
}

class TSelfFreeing : public TThread
{
public:
    explicit TSelfFreeing(std::atomic<int>* freed) : TThread(true), freed_(freed) { SetFreeOnTerminate(true); }

protected:
    ~TSelfFreeing() override { ++*freed_; }
    void Execute() override {}

private:
    std::atomic<int>* freed_;
};

TEST(RtlThread, AFreeOnTerminateThreadDeletesItself)
{
    std::atomic<int> freed{0};
    (new TSelfFreeing(&freed))->Start();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return freed == 1; }, 2000));
}

TEST(RtlThread, SynchronizeRunsOnTheMainThreadAndPassesExceptionsBack)
{
    std::atomic<bool> onMain{false};
    std::atomic<bool> thrown{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        TThread::Synchronize([&] { onMain = QThread::currentThread() == QCoreApplication::instance()->thread(); });
        try {
            TThread::Synchronize([] { throw std::runtime_error("in main"); });
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        done = true;
    });
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return done.load(); }, 3000));
    worker.join();
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(thrown);

    bool direct = false;
    TThread::Synchronize([&] { direct = true; }); // on the main thread: at once
    EXPECT_TRUE(direct);
}

} // namespace
