#include "scan/ScanDispatcher.h"

#include <QMetaObject>

TWM_Dispatcher::TWM_Dispatcher(THandler handler)
    : handler_(std::move(handler))
    , window_(this)
{
}

void TWM_Dispatcher::Queue(std::function<void()> work)
{
    // A queued call to this object: it keeps its place among the messages
    // posted to the same object, and goes with the object.
    QMetaObject::invokeMethod(
        this, [this, work = std::move(work)] { Run(work); }, Qt::QueuedConnection);
}

void TWM_Dispatcher::Run(const std::function<void()>& step)
{
    if (detached_)
        return;
    struct sDepth
    {
        int& depth;
        explicit sDepth(int& d) : depth(d) { ++depth; }
        ~sDepth() { --depth; }
    } depth(depth_);
    step();
}

void TWM_Dispatcher::customEvent(QEvent* event)
{
    auto* message = dynamic_cast<TWinMessageEvent*>(event);
    if (message == nullptr) {
        QObject::customEvent(event);
        return;
    }
    if (handler_)
        Run([this, message] { handler_(message->Msg(), message->WParam(), message->LParam()); });
}
