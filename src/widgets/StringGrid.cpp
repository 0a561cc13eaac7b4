#include "widgets/StringGrid.h"

#include <QMouseEvent>
#include <QPainter>

TStringGrid::TStringGrid(QWidget* parent)
    : TDrawGrid(parent)
{
}

TStringGrid::~TStringGrid() = default;

QString TStringGrid::Cell(int col, int row) const
{
    const auto found = cells_.find({col, row});
    return found != cells_.end() ? found->second : QString();
}

void TStringGrid::SetCell(int col, int row, const QString& text)
{
    if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount())
        return;
    if (text.isEmpty())
        cells_.erase({col, row});
    else
        cells_[{col, row}] = text;
    InvalidateCell(col, row);
}

void TStringGrid::SetCurrent(int col, int row)
{
    if (col < FixedCols() || row < FixedRows() || col >= ColCount() || row >= RowCount())
        return;
    col_ = col;
    row_ = row;
}

QString TStringGrid::OneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return line;
}

void TStringGrid::DrawCell(QPainter& canvas, int col, int row, const QRect& rect)
{
    TDrawGrid::DrawCell(canvas, col, row, rect);
    if (!DefaultDrawing())
        return;
    canvas.save();
    canvas.setClipRect(rect, Qt::IntersectClip);
    canvas.setPen(palette().color(QPalette::Text));
    canvas.setFont(font());
    canvas.drawText(rect.left() + 2, rect.top() + 2 + canvas.fontMetrics().ascent(), OneLine(Cell(col, row)));
    canvas.restore();
}

void TStringGrid::MoveCurrent(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return;
    int col = -1;
    int row = -1;
    MouseToCell(int(event.position().x()), int(event.position().y()), col, row);
    SetCurrent(col, row);
}

void TStringGrid::mousePressEvent(QMouseEvent* event)
{
    MoveCurrent(*event);
    TDrawGrid::mousePressEvent(event);
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The double click's second press moves the current cell as a press does.
    MoveCurrent(*event);
    TDrawGrid::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick();
}
