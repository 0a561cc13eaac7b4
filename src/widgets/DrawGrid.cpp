#include "widgets/DrawGrid.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// How near a column's line the mouse must be to size the column.
constexpr int kSizingMargin = 2;
constexpr int kMinColWidth = 1;

} // namespace

TDrawGrid::TDrawGrid(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    colWidths_.assign(5, defaultColWidth_);
    rowHeights_.assign(5, defaultRowHeight_);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) { TurnPage(true, action); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) { TurnPage(false, action); });
    UpdateScrollBars();
}

TDrawGrid::~TDrawGrid() = default;

// --- Counts and sizes ------------------------------------------------------------------

void TDrawGrid::SetColCount(int count)
{
    count = std::max(count, fixedCols_ + 1);
    colWidths_.resize(std::size_t(count), defaultColWidth_);
    leftCol_ = std::clamp(leftCol_, fixedCols_, std::max(MaxLeftCol(), fixedCols_));
    UpdateScrollBars();
    viewport()->update();
}

void TDrawGrid::SetRowCount(int count)
{
    count = std::max(count, fixedRows_ + 1);
    rowHeights_.resize(std::size_t(count), defaultRowHeight_);
    topRow_ = std::clamp(topRow_, fixedRows_, std::max(MaxTopRow(), fixedRows_));
    UpdateScrollBars();
    viewport()->update();
}

void TDrawGrid::SetFixedCols(int count)
{
    fixedCols_ = std::max(count, 0);
    if (ColCount() <= fixedCols_)
        colWidths_.resize(std::size_t(fixedCols_ + 1), defaultColWidth_);
    // The scrolled part starts again at its first column: with fewer fixed
    // columns than before, the columns freed would otherwise stay scrolled
    // out of sight.
    SetLeftCol(fixedCols_);
}

void TDrawGrid::SetFixedRows(int count)
{
    fixedRows_ = std::max(count, 0);
    if (RowCount() <= fixedRows_)
        rowHeights_.resize(std::size_t(fixedRows_ + 1), defaultRowHeight_);
    SetTopRow(fixedRows_);
}

void TDrawGrid::SetDefaultColWidth(int width)
{
    defaultColWidth_ = std::max(width, 0);
    std::fill(colWidths_.begin(), colWidths_.end(), defaultColWidth_);
    UpdateScrollBars();
    viewport()->update();
}

void TDrawGrid::SetDefaultRowHeight(int height)
{
    defaultRowHeight_ = std::max(height, 0);
    std::fill(rowHeights_.begin(), rowHeights_.end(), defaultRowHeight_);
    UpdateScrollBars();
    viewport()->update();
}

int TDrawGrid::ColWidth(int col) const
{
    return col >= 0 && col < ColCount() ? colWidths_[std::size_t(col)] : -1;
}

void TDrawGrid::SetColWidth(int col, int width)
{
    if (col < 0 || col >= ColCount())
        return;
    colWidths_[std::size_t(col)] = std::max(width, 0);
    UpdateScrollBars();
    viewport()->update();
}

int TDrawGrid::RowHeight(int row) const
{
    return row >= 0 && row < RowCount() ? rowHeights_[std::size_t(row)] : -1;
}

void TDrawGrid::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= RowCount())
        return;
    rowHeights_[std::size_t(row)] = std::max(height, 0);
    UpdateScrollBars();
    viewport()->update();
}

void TDrawGrid::SetGridLineWidth(int width)
{
    lineWidth_ = std::max(width, 0);
    UpdateScrollBars();
    viewport()->update();
}

void TDrawGrid::SetDefaultDrawing(bool on)
{
    defaultDrawing_ = on;
    viewport()->update();
}

QColor TDrawGrid::Color() const
{
    return palette().color(backgroundRole());
}

void TDrawGrid::SetColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(backgroundRole(), color);
    setPalette(colours);
    viewport()->update();
}

void TDrawGrid::SetFixedColor(const QColor& color)
{
    fixedColor_ = color;
    viewport()->update();
}

void TDrawGrid::SetOptions(int options)
{
    options_ = options;
    viewport()->update();
}

bool TDrawGrid::TabStop() const
{
    return (focusPolicy() & Qt::TabFocus) != 0;
}

void TDrawGrid::SetTabStop(bool on)
{
    setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

// --- Positions -------------------------------------------------------------------------

int TDrawGrid::FixedWidth() const
{
    int width = 0;
    for (int c = 0; c < fixedCols_ && c < ColCount(); ++c)
        width += colWidths_[std::size_t(c)] + lineWidth_;
    return width;
}

int TDrawGrid::FixedHeight() const
{
    int height = 0;
    for (int r = 0; r < fixedRows_ && r < RowCount(); ++r)
        height += rowHeights_[std::size_t(r)] + lineWidth_;
    return height;
}

int TDrawGrid::MaxLeftCol() const
{
    const int available = viewport()->width() - FixedWidth();
    int c = ColCount();
    int used = 0;
    while (c > fixedCols_ && used + colWidths_[std::size_t(c - 1)] + lineWidth_ <= available) {
        used += colWidths_[std::size_t(c - 1)] + lineWidth_;
        --c;
    }
    return std::max(std::min(c, ColCount() - 1), fixedCols_);
}

int TDrawGrid::MaxTopRow() const
{
    const int available = viewport()->height() - FixedHeight();
    int r = RowCount();
    int used = 0;
    while (r > fixedRows_ && used + rowHeights_[std::size_t(r - 1)] + lineWidth_ <= available) {
        used += rowHeights_[std::size_t(r - 1)] + lineWidth_;
        --r;
    }
    return std::max(std::min(r, RowCount() - 1), fixedRows_);
}

void TDrawGrid::SetLeftCol(int col)
{
    leftCol_ = std::clamp(col, fixedCols_, MaxLeftCol());
    UpdateScrollBars();
    viewport()->update();
}

void TDrawGrid::SetTopRow(int row)
{
    topRow_ = std::clamp(row, fixedRows_, MaxTopRow());
    UpdateScrollBars();
    viewport()->update();
}

int TDrawGrid::VisibleColCount() const
{
    const int width = viewport()->width();
    int x = FixedWidth();
    int count = 0;
    for (int c = leftCol_; c < ColCount(); ++c) {
        x += colWidths_[std::size_t(c)] + lineWidth_;
        if (x - lineWidth_ > width)
            break;
        ++count;
    }
    return count;
}

int TDrawGrid::VisibleRowCount() const
{
    const int height = viewport()->height();
    int y = FixedHeight();
    int count = 0;
    for (int r = topRow_; r < RowCount(); ++r) {
        y += rowHeights_[std::size_t(r)] + lineWidth_;
        if (y - lineWidth_ > height)
            break;
        ++count;
    }
    return count;
}

namespace {

// The first of the sizes (each with its line) from which those up to last
// fit in the room; last itself when even it does not.
int FirstFitting(const std::vector<int>& sizes, int fixed, int last, int line, int room)
{
    int first = last;
    int used = sizes[std::size_t(last)] + line;
    while (first - 1 >= fixed && used + sizes[std::size_t(first - 1)] + line <= room) {
        --first;
        used += sizes[std::size_t(first)] + line;
    }
    return first;
}

} // namespace

void TDrawGrid::TurnPage(bool columns, int action)
{
    if (action != QAbstractSlider::SliderPageStepAdd && action != QAbstractSlider::SliderPageStepSub)
        return;
    // Forward, the first cell not shown whole comes first; back, the last
    // cell before the first shown comes last shown whole: with cells of one
    // size both move by the cells a page shows.
    const std::vector<int>& sizes = columns ? colWidths_ : rowHeights_;
    const int fixed = columns ? fixedCols_ : fixedRows_;
    const int first = columns ? leftCol_ : topRow_;
    int target = first;
    if (action == QAbstractSlider::SliderPageStepAdd)
        target = first + std::max(columns ? VisibleColCount() : VisibleRowCount(), 1);
    else if (first > fixed)
        target = FirstFitting(sizes, fixed, first - 1, lineWidth_,
                              (columns ? viewport()->width() - FixedWidth() : viewport()->height() - FixedHeight())
                                  + lineWidth_);
    QScrollBar* bar = columns ? horizontalScrollBar() : verticalScrollBar();
    bar->setSliderPosition(std::clamp(target - fixed, bar->minimum(), bar->maximum()));
}

void TDrawGrid::ShowCellWhole(int col, int row)
{
    // A cell is shown whole when its far edge, less its line, is inside the
    // viewport (VisibleColCount, VisibleRowCount).
    if (col >= fixedCols_ && col < ColCount()) {
        if (col < leftCol_)
            SetLeftCol(col);
        else if (col >= leftCol_ + VisibleColCount())
            SetLeftCol(FirstFitting(colWidths_, fixedCols_, col, lineWidth_,
                                    viewport()->width() - FixedWidth() + lineWidth_));
    }
    if (row >= fixedRows_ && row < RowCount()) {
        if (row < topRow_)
            SetTopRow(row);
        else if (row >= topRow_ + VisibleRowCount())
            SetTopRow(FirstFitting(rowHeights_, fixedRows_, row, lineWidth_,
                                   viewport()->height() - FixedHeight() + lineWidth_));
    }
}

int TDrawGrid::ColLeft(int col) const
{
    if (col < 0 || col >= ColCount())
        return -1;
    int x = 0;
    if (col < fixedCols_) {
        for (int c = 0; c < col; ++c)
            x += colWidths_[std::size_t(c)] + lineWidth_;
        return x;
    }
    if (col < leftCol_)
        return -1;
    x = FixedWidth();
    const int width = viewport()->width();
    for (int c = leftCol_; c < col; ++c) {
        x += colWidths_[std::size_t(c)] + lineWidth_;
        if (x >= width)
            return -1;
    }
    return x < width ? x : -1;
}

int TDrawGrid::RowTop(int row) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    int y = 0;
    if (row < fixedRows_) {
        for (int r = 0; r < row; ++r)
            y += rowHeights_[std::size_t(r)] + lineWidth_;
        return y;
    }
    if (row < topRow_)
        return -1;
    y = FixedHeight();
    const int height = viewport()->height();
    for (int r = topRow_; r < row; ++r) {
        y += rowHeights_[std::size_t(r)] + lineWidth_;
        if (y >= height)
            return -1;
    }
    return y < height ? y : -1;
}

QRect TDrawGrid::CellRect(int col, int row) const
{
    const int x = ColLeft(col);
    const int y = RowTop(row);
    if (x < 0 || y < 0)
        return QRect();
    return QRect(x, y, colWidths_[std::size_t(col)], rowHeights_[std::size_t(row)]);
}

int TDrawGrid::ColumnAt(int x) const
{
    int edge = 0;
    for (int c = 0; c < fixedCols_ && c < ColCount(); ++c) {
        edge += colWidths_[std::size_t(c)] + lineWidth_;
        if (x < edge)
            return c;
    }
    for (int c = leftCol_; c < ColCount() && edge < viewport()->width(); ++c) {
        edge += colWidths_[std::size_t(c)] + lineWidth_;
        if (x < edge)
            return c;
    }
    return -1;
}

int TDrawGrid::RowAt(int y) const
{
    int edge = 0;
    for (int r = 0; r < fixedRows_ && r < RowCount(); ++r) {
        edge += rowHeights_[std::size_t(r)] + lineWidth_;
        if (y < edge)
            return r;
    }
    for (int r = topRow_; r < RowCount() && edge < viewport()->height(); ++r) {
        edge += rowHeights_[std::size_t(r)] + lineWidth_;
        if (y < edge)
            return r;
    }
    return -1;
}

void TDrawGrid::MouseToCell(int x, int y, int& col, int& row) const
{
    col = -1;
    row = -1;
    if (x < 0 || y < 0 || x >= viewport()->width() || y >= viewport()->height())
        return;
    const int c = ColumnAt(x);
    const int r = RowAt(y);
    if (c < 0 || r < 0)
        return;
    col = c;
    row = r;
}

void TDrawGrid::InvalidateGrid()
{
    viewport()->update();
}

void TDrawGrid::InvalidateCell(int col, int row)
{
    const QRect rect = CellRect(col, row);
    if (!rect.isEmpty())
        viewport()->update(rect.adjusted(0, 0, lineWidth_, lineWidth_));
}

// --- Scrolling -------------------------------------------------------------------------

void TDrawGrid::UpdateScrollBars()
{
    QScrollBar* horizontal = horizontalScrollBar();
    QScrollBar* vertical = verticalScrollBar();
    const QSignalBlocker blockHorizontal(horizontal);
    const QSignalBlocker blockVertical(vertical);
    const int maxLeft = MaxLeftCol();
    const int maxTop = MaxTopRow();
    leftCol_ = std::clamp(leftCol_, fixedCols_, maxLeft);
    topRow_ = std::clamp(topRow_, fixedRows_, maxTop);
    horizontal->setRange(0, maxLeft - fixedCols_);
    horizontal->setPageStep(std::max(VisibleColCount(), 1));
    horizontal->setValue(leftCol_ - fixedCols_);
    vertical->setRange(0, maxTop - fixedRows_);
    vertical->setPageStep(std::max(VisibleRowCount(), 1));
    vertical->setValue(topRow_ - fixedRows_);
    ShowNeededScrollBars();
}

bool TDrawGrid::ScrollBarsStale() const
{
    // The scroll area shows a bar of policy "as needed" in a container of
    // its own, which it hides while the bar's range is empty.
    const auto stale = [](const QScrollBar* bar, Qt::ScrollBarPolicy policy) {
        const QWidget* container = bar->parentWidget();
        if (policy != Qt::ScrollBarAsNeeded || container == nullptr)
            return false;
        return container->isHidden() == (bar->maximum() > bar->minimum());
    };
    return stale(horizontalScrollBar(), horizontalScrollBarPolicy())
           || stale(verticalScrollBar(), verticalScrollBarPolicy());
}

void TDrawGrid::ShowNeededScrollBars()
{
    // The ranges are set with the bars' signals blocked, so the scroll area
    // never hears that a bar became needed or useless: it is asked to lay
    // itself out again. A bar that comes or goes changes the viewport and so
    // the ranges, hence a second pass; the nested calls from the viewport's
    // resize stop here.
    if (layingOutBars_ || !ScrollBarsStale())
        return;
    if (painting_) {
        // Not while the viewport paints: the next turn of the event loop.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        return;
    }
    layingOutBars_ = true;
    for (int pass = 0; pass < 3 && ScrollBarsStale(); ++pass) {
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
    }
    layingOutBars_ = false;
}

void TDrawGrid::scrollContentsBy(int, int)
{
    // The scroll bars count whole cells.
    leftCol_ = std::clamp(fixedCols_ + horizontalScrollBar()->value(), fixedCols_, MaxLeftCol());
    topRow_ = std::clamp(fixedRows_ + verticalScrollBar()->value(), fixedRows_, MaxTopRow());
    viewport()->update();
}

void TDrawGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// --- Painting --------------------------------------------------------------------------

void TDrawGrid::DrawCell(QPainter& canvas, int col, int row, const QRect& rect)
{
    if (defaultDrawing_)
        canvas.fillRect(rect, col < fixedCols_ || row < fixedRows_ ? fixedColor_ : Color());
    if (OnDrawCell)
        OnDrawCell(canvas, col, row, rect);
}

void TDrawGrid::paintEvent(QPaintEvent* event)
{
    painting_ = true;
    QPainter canvas(viewport());
    const QRegion region = event->region();
    const int width = viewport()->width();
    const int height = viewport()->height();
    canvas.fillRect(event->rect(), Color());
    const auto nextCol = [this](int c) { return c + 1 == fixedCols_ ? std::max(leftCol_, c + 1) : c + 1; };
    const auto nextRow = [this](int r) { return r + 1 == fixedRows_ ? std::max(topRow_, r + 1) : r + 1; };
    const int firstCol = fixedCols_ > 0 ? 0 : leftCol_;
    const int firstRow = fixedRows_ > 0 ? 0 : topRow_;
    int y = 0;
    for (int r = firstRow; r < RowCount() && y < height; r = nextRow(r)) {
        const int h = rowHeights_[std::size_t(r)];
        int x = 0;
        for (int c = firstCol; c < ColCount() && x < width; c = nextCol(c)) {
            const int w = colWidths_[std::size_t(c)];
            const QRect rect(x, y, w, h);
            const QRect withLines(x, y, w + lineWidth_, h + lineWidth_);
            if (region.intersects(withLines)) {
                // The lines first: a cell may paint over the lines around it.
                if (lineWidth_ > 0) {
                    const bool fixed = c < fixedCols_ || r < fixedRows_;
                    const bool vertical = (options_ & (fixed ? eGridOption::FixedVertLine : eGridOption::VertLine)) != 0;
                    const bool horizontal =
                        (options_ & (fixed ? eGridOption::FixedHorzLine : eGridOption::HorzLine)) != 0;
                    if (vertical)
                        canvas.fillRect(QRect(x + w, y, lineWidth_, h + lineWidth_), Qt::black);
                    if (horizontal)
                        canvas.fillRect(QRect(x, y + h, w + lineWidth_, lineWidth_), Qt::black);
                }
                canvas.save();
                canvas.setClipRect(rect.adjusted(-lineWidth_, -lineWidth_, lineWidth_, lineWidth_));
                DrawCell(canvas, c, r, rect);
                canvas.restore();
            }
            x += w + lineWidth_;
        }
        y += h + lineWidth_;
    }
    if (sizingCol_ >= 0)
        canvas.fillRect(QRect(sizingX_, 0, 1, height), Qt::black);
    painting_ = false;
}

// --- Column sizing ---------------------------------------------------------------------

int TDrawGrid::SizingColumnAt(int x, int y) const
{
    if ((options_ & eGridOption::ColSizing) == 0 || y >= FixedHeight())
        return -1;
    for (int c = 0; c < ColCount(); ++c) {
        const int left = ColLeft(c);
        if (left < 0)
            continue;
        const int line = left + colWidths_[std::size_t(c)];
        if (x >= line - kSizingMargin && x <= line + kSizingMargin)
            return c;
        if (line > x + kSizingMargin)
            break;
    }
    return -1;
}

void TDrawGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int x = int(event->position().x());
        const int col = SizingColumnAt(x, int(event->position().y()));
        if (col >= 0) {
            sizingCol_ = col;
            sizingLeft_ = ColLeft(col);
            sizingX_ = x;
            viewport()->update();
            return;
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TDrawGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int x = int(event->position().x());
    if (sizingCol_ >= 0) {
        sizingX_ = std::max(x, sizingLeft_ + kMinColWidth);
        viewport()->update();
        return;
    }
    const bool onLine = SizingColumnAt(x, int(event->position().y())) >= 0;
    viewport()->setCursor(onLine ? Qt::SplitHCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TDrawGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        LeftButtonReleased(*event);
        if (sizingCol_ >= 0) {
            const int col = sizingCol_;
            const int width = std::max(int(event->position().x()) - sizingLeft_, kMinColWidth);
            sizingCol_ = -1;
            SetColWidth(col, width);
            ColWidthsChanged();
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TDrawGrid::LeftButtonReleased(QMouseEvent&) {}

void TDrawGrid::ColWidthsChanged() {}
