#pragma once

// The messages of a results grid, posted by its threads, its timers and
// itself (WM_GridSetFocus is the page's, results/ScanPageView.h); numbers
// no other receiver uses.

#include "platform/WinMessages.h"

constexpr unsigned WM_GridThumbnailReady = WM_USER + 101;
constexpr unsigned WM_GridThumbnailsDone = WM_USER + 102;
constexpr unsigned WM_GridInfoReady = WM_USER + 103;
constexpr unsigned WM_GridExifReady = WM_USER + 104;
constexpr unsigned WM_GridEqualColWidths = WM_USER + 105;
constexpr unsigned WM_GridSearchingTick = WM_USER + 106;
