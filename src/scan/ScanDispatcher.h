#pragma once

// A search's hidden message window: the search's worker threads and its own
// decisions reach the main thread through it. It starts the next comparison
// pool, shows how many workers have paused, and presses the folders-view
// button for the end-of-scan automation. Lives on the main thread; anyone may
// post to its handle, and a post after the search is gone fails quietly.

#include <QObject>

#include "platform/WinMessages.h"

class TScan;

class TWM_Dispatcher : public QObject
{
public:
    explicit TWM_Dispatcher(TScan* scan);

    HWND Handle() const { return window_.Handle(); }

protected:
    void customEvent(QEvent* event) override;

private:
    TScan* scan_;
    TMsgWindow window_;
};
