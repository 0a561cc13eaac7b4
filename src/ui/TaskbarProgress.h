#pragma once

// The main window's progress on its launcher entry, for the docks that follow
// the launcher-entry signal. Connect keeps the session bus; without one every
// call does nothing. There is no moving bar for a search whose progress is
// not known yet: the bar shows from the first value above 0. Main thread
// only.

#include <cstdint>

#include "platform/LauncherEntry.h"
#include "platform/WinMessages.h"

class TTaskbarProgress
{
public:
    TTaskbarProgress();
    // Disconnects.
    ~TTaskbarProgress();
    TTaskbarProgress(const TTaskbarProgress&) = delete;
    TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

    // window: whose entry shows the progress; connect: whether the desktop
    // is to be told at all. Connected, the bar is hidden until a value comes.
    void Connect(HWND window, bool connect);
    // value out of 100; 0 hides the bar.
    void SetValue(std::int32_t value);
    // Hides the bar and forgets the bus; nothing when not connected.
    void Disconnect();

    HWND Window() const { return Window_; }
    bool Connected() const { return Taskbar.Connected(); }
    // The last value given (-1: none since Connect), shown or not.
    std::int32_t Value() const { return value_; }

private:
    HWND Window_{};
    TLauncherEntry Taskbar;
    std::int32_t value_ = -1;
};

// Made by the main window; null before and after it.
extern TTaskbarProgress* gTaskbarProgress;

// The launcher entry the progress goes to.
extern const char* const kLauncherAppUri;
