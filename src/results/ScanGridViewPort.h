#pragma once

// What the results grid's controller needs of the view it drives: the widget
// (the parent of menus and dialogs, its cells and scrolling), the cells as
// painted, the repaint and the few layout changes a command asks for. The
// view paints and lays the grid out; the controller turns the user's input
// into calls on the results and on this port. Main thread only.

#include <QRect>
#include <Qt>

class IResultsMainWindow;
class IScanGridPage;
class TDrawGrid;
class TGroupItems;
class TMediaPlayerEx;
class TScan;
class TScanItem;
class TScanResults;

class IScanGridViewPort
{
public:
    virtual ~IScanGridViewPort() = default;

    // The grid's widget: the parent of the menu and the dialogs.
    virtual TDrawGrid& GridWidget() = 0;
    // The results shown, the search (may be null), the main window that
    // asks the questions (may be null), the page (null without one) and
    // the player of the sounds (may be null).
    virtual TScanResults& Results() = 0;
    virtual TScan* Search() const = 0;
    virtual IResultsMainWindow* MainWindow() const = 0;
    virtual IScanGridPage* GridPage() const = 0;
    virtual TMediaPlayerEx* MediaPlayer() const = 0;

    // --- Cells ------------------------------------------------------------------------------

    // The cell at (x, y) of the viewport; (-1, -1) outside the cells.
    virtual void CellAtPoint(int x, int y, int& col, int& row) const = 0;
    // The cell's rectangle in the viewport; empty when it is not shown.
    virtual QRect CellBounds(int col, int row) const = 0;
    // The file's card as painted in the cell: the cell less its margin at
    // the zoom level; empty when the cell is not shown.
    virtual QRect CardBounds(int col, int row) const = 0;
    // Null outside the data cells and past a group's visible files.
    virtual TScanItem* GetItemAt(int col, int row) const = 0;
    // (-1, -1) when the item is not shown.
    virtual void GetCellOfItem(const TScanItem* item, int& col, int& row) const = 0;
    // Null for rows 0 and -1 and past the last group.
    virtual TGroupItems* GetGroupOfRow(int row) const = 0;
    // Data columns and rows; data rows that hold a group.
    virtual void GetCellCounts(int& cols, int& rows) const = 0;
    virtual int GetGroupRowCount() const = 0;
    // The card's text lines at (col, row) as painted; empty when the cell is
    // not shown.
    virtual QRect HintZone(int col, int row, const TScanItem* item) const = 0;
    // The client area in the grid's parent.
    virtual QRect ClientRectInParent() const = 0;

    // --- Showing ----------------------------------------------------------------------------

    // The cells painted again.
    virtual void Repaint() = 0;
    // The repaint held back, and let go again.
    virtual void SetRedraw(bool on) = 0;
    // Makes the column the left one and the row the top one when they are
    // not shown whole.
    virtual void ScrollIntoView(int col, int row) = 0;
    // Scrolls the least that shows the cell whole (a step of the keys).
    virtual void ShowCell(int col, int row) = 0;
    // One notch of the wheel: a row, or a column; forward goes down or right.
    virtual void ScrollNotch(bool columns, bool forward) = 0;
    // The mouse's cursor over the cells.
    virtual void SetCellCursor(Qt::CursorShape shape) = 0;
    // What the selection building blocks changed is told; an unchanged
    // selection is shown again.
    virtual void SelectionRefresh() = 0;
    // The selection shown again: a repaint, the status bar's text and,
    // unless skipProperties, the properties.
    virtual void UpdateSelectionInfo(bool skipProperties) = 0;
    // The grid takes the input focus.
    virtual void FocusView() = 0;
    // The grid's colour and line heights from the theme.
    virtual void ApplyTheme() = 0;
    // Column 0 at 10 pixels, or at its zoom level's width.
    virtual bool IsGroupColumnCollapsed() const = 0;
    virtual void SetGroupColumnCollapsed(bool collapsed) = 0;
    // The held thumbnails of the files shown are dropped and asked for
    // again as their cells are painted.
    virtual void ForgetThumbnails() = 0;
    // The viewer on the cell, modal; freed when it closes.
    virtual void OpenViewer(int col, int row) = 0;
};
