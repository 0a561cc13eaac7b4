#include "lib/BackgroundTasks.h"

#include <exception>
#include <system_error>

#include <QMetaObject>
#include <QObject>

#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

const QString kUnit = QStringLiteral("BackgroundTasks");

} // namespace

TBackgroundTasks::TBackgroundTasks() : receiver_(std::make_unique<QObject>()) {}

TBackgroundTasks::~TBackgroundTasks()
{
    stop_ = true;
    for (const std::unique_ptr<sTask>& task : tasks_)
        task->thread.join();
    // Answers already queued go with their receiver.
    receiver_.reset();
}

bool TBackgroundTasks::Run(TWork work)
{
    auto task = std::make_unique<sTask>();
    sTask* raw = task.get();
    QObject* receiver = receiver_.get();
    try {
        raw->thread = std::thread([this, raw, receiver, work = std::move(work)] {
            TAnswer answer;
            try {
                answer = work(&stop_);
            } catch (const std::exception& e) {
                LogAdd(kUnit, __LINE__, QStringLiteral("Run"), e, eLogLevel::Error);
            }
            // The receiver lives until this thread has been joined.
            QMetaObject::invokeMethod(
                receiver, [this, raw, answer = std::move(answer)] { Finish(raw, answer); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("Run"), e, eLogLevel::Error);
        return false;
    }
    tasks_.push_back(std::move(task));
    return true;
}

void TBackgroundTasks::Finish(sTask* task, const TAnswer& answer)
{
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
        if (it->get() == task) {
            (*it)->thread.join();
            tasks_.erase(it);
            break;
        }
    }
    if (answer)
        answer();
    if (onAnswered)
        onAnswered();
}
