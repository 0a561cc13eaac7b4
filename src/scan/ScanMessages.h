#pragma once

// The window messages of a search, all posted, numbered from WM_USER. Each
// receiver gives its own meaning to its own numbers: WM_USER+37 and +38 mean
// one thing to the main window, another to a search's dispatcher and to a
// results grid.

#include "platform/WinMessages.h"

// To a search's dispatcher, from its pools' workers: wParam the TScan,
// lParam the status to apply (2 Pausing, 4 Aborting, 6 Ending).
constexpr unsigned WM_ScanChangeStatus = WM_USER + 33;
// To a search's dispatcher: wParam the pool's workers, lParam those paused.
constexpr unsigned WM_ScanThreadsProgress = WM_USER + 34;
// To the main window: wParam the TScan to delete, lParam 0.
constexpr unsigned WM_ScanCloseRequest = WM_USER + 36;
// To the main window: a cancelled or impossible identification has deleted
// its search (lParam 0).
constexpr unsigned WM_ScanDeleted = WM_USER + 37;
// To a search's dispatcher: wParam the TGroupPool to start, lParam 0.
constexpr unsigned WM_StartGroupPool = WM_USER + 37;
// To a search's dispatcher: press the folders-view button.
constexpr unsigned WM_ToggleFoldersView = WM_USER + 38;
// To the main window: wParam the identification window, lParam 0 complete,
// 1 started early by the user, 2 cancelled, 3 nothing to scan.
constexpr unsigned WM_FilesIdentified = WM_USER + 38;
// To a results grid: it takes the input focus.
constexpr unsigned WM_GridSetFocus = WM_USER + 37;
// To the main window: wParam the tip number.
constexpr unsigned WM_ShowTip = WM_USER + 40;
// To the main window: close, as its close button does (the last step of the
// end-of-scan automation); wParam 0, lParam 0.
constexpr unsigned WM_CloseMainWindow = WM_USER + 90;
