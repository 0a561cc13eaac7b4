#include "platform/RtlThread.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {
// The thread object whose Execute runs on this thread, if any.
thread_local const TThread* tCurrentThread = nullptr;

// One call handed to the main thread by Synchronize.
struct sSyncCall
{
    std::mutex lock;
    std::condition_variable done;
    const std::function<void()>* method = nullptr;
    std::exception_ptr error;
    bool ran = false;
    bool finished = false;
};

// Carried by the posted event. Whether the event is delivered or dropped
// (the application going away), its end releases the waiting thread.
class TSyncToken
{
public:
    explicit TSyncToken(std::shared_ptr<sSyncCall> call) : call_(std::move(call)) {}
    ~TSyncToken()
    {
        std::lock_guard<std::mutex> guard(call_->lock);
        call_->finished = true;
        call_->done.notify_one();
    }
    TSyncToken(const TSyncToken&) = delete;
    TSyncToken& operator=(const TSyncToken&) = delete;

    void Run()
    {
        std::lock_guard<std::mutex> guard(call_->lock);
        try {
            (*call_->method)();
        } catch (...) {
            call_->error = std::current_exception();
        }
        call_->ran = true;
    }

private:
    std::shared_ptr<sSyncCall> call_;
};
} // namespace

TThread::TThread(bool createSuspended)
    : createSuspended_(createSuspended)
{
}

TThread::~TThread()
{
    // BeforeDestruction has already waited; this is the last guard of a
    // subclass whose override did not call it.
    if (thread_.joinable()) {
        Terminate();
        thread_.join();
    }
}

void TThread::Deleter::operator()(TThread* thread) const
{
    thread->BeforeDestruction();
    delete thread;
}

void TThread::AfterConstruction()
{
    if (!createSuspended_)
        Start();
}

void TThread::BeforeDestruction()
{
    Terminate();
    WaitFor();
}

void TThread::Start()
{
    if (started_.exchange(true))
        return;
    // A free-on-terminate object may be gone as soon as its thread runs:
    // nothing of it is touched after the thread has been started.
    const bool freeOnTerminate = freeOnTerminate_;
    std::thread thread(&TThread::ThreadProc, this);
    if (freeOnTerminate)
        thread.detach();
    else
        thread_ = std::move(thread);
}

void TThread::WaitFor()
{
    if (tCurrentThread == this)
        return;
    if (thread_.joinable())
        thread_.join();
}

void TThread::ThreadProc()
{
    tCurrentThread = this;
    try {
        Execute();
    } catch (...) {
        fatal_ = std::current_exception();
    }
    const bool freeOnTerminate = freeOnTerminate_;
    finished_.store(true);
    if (freeOnTerminate)
        Deleter()(this);
    tCurrentThread = nullptr;
}

void TThread::Synchronize(const std::function<void()>& method)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        method();
        return;
    }
    // The hand-over and the wait go through our own lock, not through the
    // event's internal one, so the call's order is plain to see (and to the
    // thread sanitizer): everything before the post happens before the
    // method, and the method before the return.
    auto call = std::make_shared<sSyncCall>();
    call->method = &method;
    bool posted;
    {
        auto token = std::make_shared<TSyncToken>(call);
        std::lock_guard<std::mutex> guard(call->lock);
        posted = QMetaObject::invokeMethod(app, [token] { token->Run(); }, Qt::QueuedConnection);
    } // the event holds the token now, or nobody does and it has signalled
    std::unique_lock<std::mutex> guard(call->lock);
    call->done.wait(guard, [&] { return call->finished; });
    if (!posted && !call->ran) {
        guard.unlock();
        method(); // no event loop to run it
        return;
    }
    if (call->error)
        std::rethrow_exception(call->error);
}

std::uint32_t TThread::GetTickCount()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}
