#pragma once

// The main window's part in logging: it receives the entries that worker
// threads hand over (WM_LogFromThread) and passes each back to the logger on
// the main thread. The main window owns one. Lives on the main thread.

#include <QObject>

#include "platform/WinMessages.h"

class TMainLogReceiver : public QObject
{
public:
    explicit TMainLogReceiver(QObject* parent = nullptr);
    // Worker threads log directly again once the window is gone.
    ~TMainLogReceiver() override;

    HWND Handle() const { return window_.Handle(); }

    // Entries handed over from now on come through this window.
    void PrepareLogsStep2();

protected:
    void customEvent(QEvent* event) override;

private:
    TMsgWindow window_;
    bool isLogWindow_ = false;
};
