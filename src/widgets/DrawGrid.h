#pragma once

// An owner-drawn grid of cells: fixed rows at the top and fixed columns at
// the left that never scroll, then data rows and columns that scroll in whole
// cells. Every column has its width and every row its height; a draw-cell
// handler paints each cell that the paint region touches. Painting walks
// from the first visible row and column until the viewport is full, so its
// cost follows the visible cells, never the number of rows. With column
// sizing, dragging a column's line in the fixed rows gives it a new width at
// the release of the left button.
//
// The settings that a copy of the grid carries (CopyComponent) are its
// properties: counts, default sizes, colours, options, drawing flags.
//
// Thread-safety: main thread only, like every control.

#include <cstdint>
#include <functional>
#include <vector>

#include <QAbstractScrollArea>
#include <QColor>

class QPainter;

// Options of a grid, combinable.
namespace eGridOption {
enum : int {
    FixedVertLine = 1,
    FixedHorzLine = 2,
    VertLine = 4,
    HorzLine = 8,
    ColSizing = 16,
    RowSelect = 32,
    ThumbTracking = 64,
};
}

class TDrawGrid : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
    Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
    Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    Q_PROPERTY(int GridLineWidth READ GridLineWidth WRITE SetGridLineWidth)
    Q_PROPERTY(bool DefaultDrawing READ DefaultDrawing WRITE SetDefaultDrawing)
    Q_PROPERTY(int DrawingStyle READ DrawingStyle WRITE SetDrawingStyle)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QColor FixedColor READ FixedColor WRITE SetFixedColor)
    Q_PROPERTY(int Options READ Options WRITE SetOptions)
    Q_PROPERTY(bool DoubleBuffered READ DoubleBuffered WRITE SetDoubleBuffered)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)

public:
    explicit TDrawGrid(QWidget* parent = nullptr);
    ~TDrawGrid() override;

    // Counts. A count never goes below the fixed count + 1; new columns and
    // rows take the default sizes.
    int ColCount() const { return int(colWidths_.size()); }
    void SetColCount(int count);
    int RowCount() const { return int(rowHeights_.size()); }
    void SetRowCount(int count);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int count);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);

    // Sizes in pixels; a default size applies to every column or row.
    int DefaultColWidth() const { return defaultColWidth_; }
    void SetDefaultColWidth(int width);
    int DefaultRowHeight() const { return defaultRowHeight_; }
    void SetDefaultRowHeight(int height);
    // -1 outside the grid's columns or rows.
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    int RowHeight(int row) const;
    void SetRowHeight(int row, int height);
    int GridLineWidth() const { return lineWidth_; }
    void SetGridLineWidth(int width);

    // The first data column and row shown after the fixed ones, kept between
    // the fixed count and the last position that still fills the viewport.
    int LeftCol() const { return leftCol_; }
    void SetLeftCol(int col);
    int TopRow() const { return topRow_; }
    void SetTopRow(int row);
    // Data columns and rows shown whole from LeftCol and TopRow.
    int VisibleColCount() const;
    int VisibleRowCount() const;
    // Scrolls the least that shows the data cell whole: a cell before the
    // view becomes the first one shown, a cell past it the last one shown
    // whole (the first shown when it is larger than the view).
    void ShowCellWhole(int col, int row);

    // The cell under a point of the viewport; (-1, -1) outside every cell.
    void MouseToCell(int x, int y, int& col, int& row) const;
    // The cell's rectangle in the viewport, without its lines; empty when the
    // cell is not shown.
    QRect CellRect(int col, int row) const;
    // Repaints the whole grid, or one cell, at the next paint.
    void InvalidateGrid();
    void InvalidateCell(int col, int row);

    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool on);
    // 0 classic; kept for the copy.
    int DrawingStyle() const { return drawingStyle_; }
    void SetDrawingStyle(int style) { drawingStyle_ = style; }
    // The colour of the data cells and of the space past the last cell: the
    // background of the control's palette.
    QColor Color() const;
    void SetColor(const QColor& color);
    QColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(const QColor& color);
    int Options() const { return options_; }
    void SetOptions(int options);
    // Qt paints every widget through a back buffer; kept for the copy.
    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool on) { doubleBuffered_ = on; }
    // Whether the grid takes the focus with the Tab key.
    bool TabStop() const;
    void SetTabStop(bool on);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool on) { showHint_ = on; }

    // Paints one cell: the painter is clipped to the cell's rectangle and the
    // lines around it, which are drawn first (a cell may cover them).
    std::function<void(QPainter& canvas, int col, int row, const QRect& rect)> OnDrawCell;

protected:
    // A cell to paint: with default drawing its background first, then the
    // draw-cell handler.
    virtual void DrawCell(QPainter& canvas, int col, int row, const QRect& rect);
    // The left button was released over the grid, before the grid's own
    // handling (a column being sized gets its width after this).
    virtual void LeftButtonReleased(QMouseEvent& event);
    // A column got a new width from the mouse.
    virtual void ColWidthsChanged();
    // A column's line is being dragged by the mouse.
    bool SizingColumn() const { return sizingCol_ >= 0; }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The column and row at a coordinate of the viewport, or -1.
    int ColumnAt(int x) const;
    int RowAt(int y) const;
    // The column whose right line is at x within the fixed rows, or -1.
    int SizingColumnAt(int x, int y) const;
    // Left edge of a column, top edge of a row, in the viewport (fixed cells
    // first, then from LeftCol / TopRow); -1 when not shown.
    int ColLeft(int col) const;
    int RowTop(int row) const;
    int FixedWidth() const;
    int FixedHeight() const;
    // The last LeftCol / TopRow from which the rest fills the viewport.
    int MaxLeftCol() const;
    int MaxTopRow() const;
    void UpdateScrollBars();
    // A scroll bar's page action (the Page keys, a press beside the
    // slider): a page forward starts at the first cell not shown whole, a
    // page back ends at the cell before the first shown.
    void TurnPage(bool columns, int action);
    // Whether a scroll bar shown "as needed" is shown against its range.
    bool ScrollBarsStale() const;
    // Shows the scroll bars that the ranges need and hides the others.
    void ShowNeededScrollBars();

    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    int defaultColWidth_ = 64;
    int defaultRowHeight_ = 24;
    int lineWidth_ = 1;
    int leftCol_ = 1;
    int topRow_ = 1;
    bool defaultDrawing_ = true;
    int drawingStyle_ = 0;
    QColor fixedColor_{Qt::lightGray};
    int options_ = eGridOption::FixedVertLine | eGridOption::FixedHorzLine | eGridOption::VertLine
                   | eGridOption::HorzLine;
    bool doubleBuffered_ = false;
    bool showHint_ = false;
    // The column being sized and its left edge; -1 when none.
    int sizingCol_ = -1;
    int sizingLeft_ = 0;
    int sizingX_ = 0;
    bool painting_ = false;
    bool layingOutBars_ = false;
};
