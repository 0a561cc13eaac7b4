#pragma once

// What the result pages and their results grids read of the main window: its
// handle (for tips), the tips box, the template of a new grid's zoom level,
// the date format and the template grid's colour. The main window serves
// it; tests hand in a fake.
//
// Thread-safety: main thread only.

#include <QColor>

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
    // cbDateFormat: 0 day/month/year, 1 year/month/day, 2 month/day/year.
    virtual int DateFormatIndex() const = 0;
    // dgScanRef's Color, which every results grid takes.
    virtual QColor TemplateGridColor() const = 0;
};
