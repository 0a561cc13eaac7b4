#pragma once

// What the result pages and their results grids read of the main window: its
// handle (for tips), the tips box and the template of a new grid's zoom
// level. The main window serves it; tests hand in a fake.
//
// Thread-safety: main thread only.

#include "platform/WinMessages.h"

class IResultsMainWindow
{
public:
    virtual ~IResultsMainWindow() = default;

    // The receiver of WM_ShowTip.
    virtual HWND Handle() const = 0;
    // cbShowHint: tips and hints are wanted.
    virtual bool ShowHintChecked() const = 0;
    // tbCellsSizeRef: the zoom level of a new grid, 0 to 4.
    virtual int CellsSizePosition() const = 0;
};
