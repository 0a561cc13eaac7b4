#include "common/MsgRecorder.h"

#include <algorithm>

#include <QCoreApplication>
#include <QThread>

namespace testutil {

TMsgRecorder::TMsgRecorder()
    : window(this)
{
}

std::size_t TMsgRecorder::Count(unsigned msg) const
{
    return std::size_t(std::count_if(got.begin(), got.end(), [msg](const sGotMessage& m) { return m.msg == msg; }));
}

void TMsgRecorder::customEvent(QEvent* event)
{
    auto* message = dynamic_cast<TWinMessageEvent*>(event);
    if (message == nullptr)
        return;
    if (onMessage)
        onMessage(*message);
    got.push_back({message->Msg(), message->WParam(), message->LParam(), std::chrono::steady_clock::now(),
                   QThread::currentThread() == QCoreApplication::instance()->thread()});
}

} // namespace testutil
