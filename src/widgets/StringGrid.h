#pragma once

// A draw grid whose cells hold texts. With default drawing a cell shows its
// text on one line at (left + 2, top + 2), clipped to the cell; an owner-drawn
// grid (default drawing off) reads the texts in its draw-cell handler. The
// current cell follows the left button's press on a data cell; a double click
// calls OnDblClick after the press has moved it.
//
// Thread-safety: main thread only, like every control.

#include <functional>
#include <map>
#include <utility>

#include <QString>

#include "widgets/DrawGrid.h"

class QMouseEvent;

class TStringGrid : public TDrawGrid
{
    Q_OBJECT

public:
    explicit TStringGrid(QWidget* parent = nullptr);
    ~TStringGrid() override;

    // The text of a cell; empty for a cell never written or outside the grid.
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);

    // The current cell: the first data cell until a press moves it.
    int Col() const { return col_; }
    int Row() const { return row_; }
    void SetCurrent(int col, int row);

    std::function<void()> OnDblClick;

    // A text as one line: line breaks and other control characters become
    // blanks, so a cell never shows more than its one line.
    static QString OneLine(const QString& text);

protected:
    void DrawCell(QPainter& canvas, int col, int row, const QRect& rect) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A left press moves the current cell to the data cell under it.
    void MoveCurrent(const QMouseEvent& event);

    std::map<std::pair<int, int>, QString> cells_;
    int col_ = 0;
    int row_ = 1;
};
