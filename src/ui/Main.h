#pragma once

// The main window. Its construction makes the program's media player,
// hands the worker threads' log entries to the main thread
// (PrepareLogsStep2), raises the log level in the start file's debug mode and
// sets up the crash bookkeeping; its destruction frees the bookkeeping and
// the player and runs the shut-down sequence (TInitExe::ExitExe), which zips
// the log. Main thread only.

#include <QMainWindow>

#include "ui/MainLogReceiver.h"

class TfMain : public QMainWindow
{
public:
    explicit TfMain(QWidget* parent = nullptr);
    ~TfMain() override;

private:
    void ManageCrashFiles();

    TMainLogReceiver logReceiver_;
};

// Set by the entry function while the main window exists.
extern TfMain* fMain;
