#pragma once

// What the result pages and their results grids read of the main window: its
// handle (for tips), the tips box, the template of a new grid's zoom level,
// the date format, the template grid's colour, the cell hints' box, the
// remembered answers of the grid's questions and the options of its file
// actions. The main window serves it;
// tests hand in a fake.
//
// Thread-safety: main thread only.

#include <QColor>
#include <QString>

class QComboBox;
class QWidget;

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
    // The options of the grid's file actions; a window without them (a
    // benchmark's, the headless driver's) keeps these answers.
    // The remembered answers ("Always ask", "Always Yes") of the delete
    // question (cbConfirmRemoveDupl), of the system-file warning before a
    // delete (cbConfirmRemoveSystemFiles) and of the move to the storage
    // folder (cbConfirmMove2StorageFolder); null without them.
    virtual QComboBox* ConfirmRemoveDuplCombo() const { return nullptr; }
    virtual QComboBox* ConfirmRemoveSystemFilesCombo() const { return nullptr; }
    virtual QComboBox* ConfirmMove2StorageFolderCombo() const { return nullptr; }
    // eTrash: the storage folder as typed; and the caption of the tab that
    // holds it (tsParamsAdvanced).
    virtual QString StorageFolderText() const { return QString(); }
    virtual QString StorageFolderTabCaption() const { return QString(); }
    // cbAlsoDeleteEmptySystemDirs: removing empty folders takes system
    // folders too.
    virtual bool AlsoDeleteEmptySystemDirsChecked() const { return false; }
    // leSelectionOpenMaxFiles as typed: the most files the Open command of
    // the selection starts at once (0 or empty: no limit).
    virtual QString SelectionOpenMaxFilesText() const { return QString(); }
    // The main window itself, whose frame and state the grid's full-screen
    // command changes; null for a window without one.
    virtual QWidget* MainForm() { return nullptr; }
    // pRibbon shown or hidden; cbRibbonVisible: the ribbon is wanted.
    virtual void SetRibbonVisible(bool visible) { (void)visible; }
    virtual bool RibbonVisibleChecked() const { return true; }
};
