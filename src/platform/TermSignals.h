#pragma once

// SIGTERM and SIGINT as requests to close, the way a desktop session ending
// or Ctrl+C in a terminal asks: the signal handler only writes the signal's
// number to a pipe, and the callback runs on the main thread from the event
// loop. While an object exists it owns both signals; its destruction gives
// them their default action back. One object at a time; main thread only.

#include <functional>
#include <memory>

#include <QObject>

class QSocketNotifier;

class TTermSignals : public QObject
{
public:
    // onSignal receives the signal's number. Throws ExceptionEx when the pipe
    // or the handlers cannot be set up.
    explicit TTermSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~TTermSignals() override;

private:
    void Read();

    std::function<void(int)> onSignal_;
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};
