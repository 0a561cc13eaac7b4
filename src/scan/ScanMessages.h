#pragma once

// The window messages of a search, all posted, numbered from WM_USER. A
// number means one thing to every receiver: the search's dispatcher, the
// main window and a results grid (results/GridMessages.h, from WM_USER + 101)
// never share one. No message carries an address: what a receiver must
// find travels as a place or a typed call.

#include "platform/WinMessages.h"

// To a search's dispatcher, from its pools' workers: lParam the status to
// apply (2 Pausing, 4 Aborting, 6 Ending); wParam 0.
constexpr unsigned WM_ScanChangeStatus = WM_USER + 33;
// To a search's dispatcher: wParam the pool's workers, lParam those paused.
constexpr unsigned WM_ScanThreadsProgress = WM_USER + 34;
// The main window's close request of a finished search (a typed call of
// the pages, IScanMainWindow::WM_ScanCloseRequest).
constexpr unsigned WM_ScanCloseRequest = WM_USER + 36;
// To the main window: a cancelled or impossible identification has deleted
// its search (lParam 0).
constexpr unsigned WM_ScanDeleted = WM_USER + 37;
// The main window's end of an identification (a typed call of the pages,
// IScanMainWindow::WM_FilesIdentified): 0 complete, 1 started early by the
// user, 2 cancelled, 3 nothing to scan.
constexpr unsigned WM_FilesIdentified = WM_USER + 38;
// To the main window: wParam the tip number.
constexpr unsigned WM_ShowTip = WM_USER + 40;
// To a search's dispatcher: wParam the place of the pool to start among the
// search's pools, lParam 0.
constexpr unsigned WM_StartGroupPool = WM_USER + 41;
// To a search's dispatcher: press the folders-view button.
constexpr unsigned WM_ToggleFoldersView = WM_USER + 42;
// To the main window: close, as its close button does (the last step of the
// end-of-scan automation); wParam 0, lParam 0.
constexpr unsigned WM_CloseMainWindow = WM_USER + 90;
