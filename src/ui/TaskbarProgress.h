#pragma once

// The main window's progress on the desktop's launcher entry. Until the
// desktop is told (the launcher-entry signal comes with the search's progress
// display), every call keeps its arguments and does nothing else. Main thread
// only.

#include <cstdint>

#include "platform/WinMessages.h"

class TTaskbarProgress
{
public:
    // create: whether the desktop interface is to be used at all.
    TTaskbarProgress(HWND window, bool create);
    // Clears the progress state.
    ~TTaskbarProgress();
    TTaskbarProgress(const TTaskbarProgress&) = delete;
    TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

    // value out of 100.
    void SetProgressValue(std::int32_t value);
    void SetNoProgress();

    HWND Window() const { return window_; }
    bool Created() const { return created_; }
    std::int32_t Value() const { return value_; }

private:
    HWND window_;
    bool created_;
    std::int32_t value_ = -1;
};

// Made by the main window; null before and after it.
extern TTaskbarProgress* gTaskbarProgress;
