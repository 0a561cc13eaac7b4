#pragma once

// A search's hidden message window: the search's worker threads and its own
// decisions reach the main thread through it, as posted messages (start a
// pool, pausing progress, a pool's status report, the folders-view toggle)
// and as work queued in order with them (new groups, identification
// reports, events for the windows that observe the search). It knows no
// search: what a message means is the handler's.
//
// Thread-safety: lives on the main thread; anyone may post to its handle or
// queue work, and nothing waits. Once detached, nothing that was posted or
// queued runs any more; a post after the dispatcher is gone fails quietly.

#include <atomic>
#include <functional>

#include <QObject>

#include "platform/WinMessages.h"

class TWM_Dispatcher : public QObject
{
public:
    using THandler = std::function<void(unsigned message, WPARAM wParam, LPARAM lParam)>;

    explicit TWM_Dispatcher(THandler handler);

    HWND Handle() const { return window_.Handle(); }
    // Any thread: runs the work on the main thread after everything posted
    // or queued before it.
    void Queue(std::function<void()> work);
    // Main thread: the search goes; nothing runs any more.
    void Detach() { detached_ = true; }
    bool Detached() const { return detached_.load(); }
    // A message or queued work is running now: the dispatcher must outlive it.
    bool Busy() const { return depth_ > 0; }

protected:
    void customEvent(QEvent* event) override;

private:
    // Runs one message or work, counted in depth_.
    void Run(const std::function<void()>& step);

    THandler handler_;
    std::atomic<bool> detached_{false};
    int depth_ = 0;
    TMsgWindow window_;
};
