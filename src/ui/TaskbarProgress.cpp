#include "ui/TaskbarProgress.h"

TTaskbarProgress* gTaskbarProgress = nullptr;

const char* const kLauncherAppUri = "application://quenlowe.desktop";

TTaskbarProgress::TTaskbarProgress() : Taskbar(QString::fromLatin1(kLauncherAppUri))
{
}

TTaskbarProgress::~TTaskbarProgress()
{
    Disconnect();
}

void TTaskbarProgress::Connect(HWND window, bool connect)
{
    Window_ = window;
    Taskbar.Disconnect();
    value_ = -1;
    if (connect && Taskbar.Connect())
        Taskbar.SendProgress(0.0, false);
}

void TTaskbarProgress::SetValue(std::int32_t value)
{
    value_ = value;
    // A bar at 0 would show an empty frame on the entry.
    Taskbar.SendProgress(value / 100.0, value > 0);
}

void TTaskbarProgress::Disconnect()
{
    if (!Taskbar.Connected())
        return;
    Taskbar.SendProgress(0.0, false);
    Taskbar.Disconnect();
}
