#pragma once

// A message receiver for tests: records every posted message it handles, with
// the moment and the thread it was handled on.

#include <chrono>
#include <functional>
#include <vector>

#include <QObject>

#include "platform/WinMessages.h"

namespace testutil {

struct sGotMessage
{
    unsigned msg;
    WPARAM wParam;
    LPARAM lParam;
    std::chrono::steady_clock::time_point at;
    bool onMainThread;
};

class TMsgRecorder : public QObject
{
public:
    TMsgRecorder();

    HWND Handle() const { return window.Handle(); }
    std::size_t Count(unsigned msg) const;

    std::vector<sGotMessage> got;
    // Runs for each message before it is recorded (to take a payload ...).
    std::function<void(TWinMessageEvent&)> onMessage;
    TMsgWindow window;

protected:
    void customEvent(QEvent* event) override;
};

} // namespace testutil
