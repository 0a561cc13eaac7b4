#include "ui/MainLogReceiver.h"

#include "app/Logs.h"

TMainLogReceiver::TMainLogReceiver(QObject* parent)
    : QObject(parent)
    , window_(this)
{
}

TMainLogReceiver::~TMainLogReceiver()
{
    if (isLogWindow_ && gLogs != nullptr)
        gLogs->SetWindow(HWND{});
}

void TMainLogReceiver::PrepareLogsStep2()
{
    if (gLogs == nullptr)
        return;
    gLogs->SetWindow(window_.Handle());
    isLogWindow_ = true;
}

void TMainLogReceiver::customEvent(QEvent* event)
{
    auto* message = dynamic_cast<TWinMessageEvent*>(event);
    if (message == nullptr || message->Msg() != WM_LogFromThread)
        return;
    if (TLogs* logs = gLogs)
        logs->AddPosted(message->Msg(), message->WParam(), message->LParam());
}
