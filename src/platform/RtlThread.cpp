#include "platform/RtlThread.h"

#include <chrono>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace {
// The thread object whose Execute runs on this thread, if any.
thread_local const TThread* tCurrentThread = nullptr;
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
    std::thread thread(&TThread::ThreadProc, this);
    // A free-on-terminate thread may be gone as soon as it runs: nothing of
    // the object is touched after it has been started.
    if (freeOnTerminate_)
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
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        app,
        [&method, &error] {
            try {
                method();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

std::uint32_t TThread::GetTickCount()
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}
