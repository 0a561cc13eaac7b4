#pragma once

// What the result pages and their results grids read of the main window: its
// handle (for tips), the tips box, the template of a new grid's zoom level,
// the date format, the template grid's colour, the cell hints' box and the
// remembered answers of the grid's questions. The main window serves it;
// tests hand in a fake.
//
// Thread-safety: main thread only.

#include <QColor>
#include <QString>

class QComboBox;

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
    // leCsvSeparator: the text of the CSV field delimiter, as typed.
    virtual QString CsvSeparatorText() const = 0;
    // dgScanRef's Color, which every results grid takes.
    virtual QColor TemplateGridColor() const = 0;
    // cbShowExif: the properties of the selected file are wanted.
    virtual bool ShowExifChecked() const = 0;
    // cbShowCellHint: the hint of the file under the mouse is wanted.
    virtual bool ShowCellHintChecked() const = 0;
    // The remembered answers (for ShowMsgDlg) of deleting every file of a
    // group (cbConfirmRemoveAllDupl: "Always ask", "Always Yes") and of
    // replacing deleted masters (cbConfirmMasterFileReplacement: "Always
    // ask", "Always No", "Always Yes"); null without them.
    virtual QComboBox* ConfirmRemoveAllDuplCombo() const = 0;
    virtual QComboBox* ConfirmMasterFileReplacementCombo() const = 0;
    // cbIgnoreReadOnly: file jobs also move and replace read-only files.
    virtual bool IgnoreReadOnlyChecked() const = 0;
};
