#include "results/ExifStringGrid.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "app/Lang.h"
#include "platform/Font.h"
#include "platform/ShellOpen.h"
#include "themes/Themes.h"

namespace {

// OpenStreetMap's search centres its map on a position typed as
// "latitude,longitude".
const char* const kMapAddress = "https://www.openstreetmap.org/search?query=";
const char* const kFontFamily = "Arial";
const char* const kGpsLabel = "GPS";

QFont CellFont(const QFont& base, bool header)
{
    QFont font = base;
    font.setFamily(QLatin1String(kFontFamily));
    font.setPointSize(header ? 9 : 8);
    font.setBold(header);
    return font;
}

} // namespace

QString MapAddress(const QString& position)
{
    return QLatin1String(kMapAddress) + position;
}

TExifStringGrid::TExifStringGrid(QWidget* parent)
    : TStringGrid(parent)
{
    QFont own = font();
    own.setFamily(QLatin1String(kFontFamily));
    setFont(own);
    OnDrawCell = [this](QPainter& canvas, int col, int row, const QRect& rect) {
        DrawExifCell(canvas, col, row, rect);
    };
    OnDblClick = [this] { DblClick(); };
}

TExifStringGrid::~TExifStringGrid() = default;

void TExifStringGrid::FitColumns()
{
    SetColWidth(1, width() - ColWidth(0) - 1);
    ColumnsWidth = ColWidth(0) + ColWidth(1);
    HalfWidth = ColumnsWidth / 2;
    Fitted = true;
}

void TExifStringGrid::ColWidthsChanged()
{
    if (Fitted)
        SetColWidth(1, ColumnsWidth - ColWidth(0));
}

void TExifStringGrid::FillProperties(const QStringList& labels, const QStringList& values, const QString& latitude,
                                     const QString& longitude, const QString& altitude)
{
    SetCell(0, 0, QStringLiteral(" ") + GetLangText(15950));
    SetCell(1, 0, QStringLiteral(" ") + GetLangText(15951));
    QStringList rowLabels = labels;
    QStringList rowValues = values;
    while (rowValues.size() < rowLabels.size())
        rowValues.append(QString());
    if (!latitude.isNull() && !longitude.isNull()) {
        QString a = latitude;
        a.replace(QLatin1Char(','), QLatin1Char('.'));
        QString b = longitude;
        b.replace(QLatin1Char(','), QLatin1Char('.'));
        QString shown = a.left(6) + QStringLiteral(", ") + b.left(6);
        if (!altitude.isNull())
            shown += QStringLiteral(" (") + altitude + QStringLiteral("m)");
        MapLink = MapAddress(a + QLatin1Char(',') + b);
        rowLabels.append(QLatin1String(kGpsLabel));
        rowValues.append(shown);
    } else {
        MapLink.clear();
    }
    SetRowCount(int(rowLabels.size()) + FixedRows());

    int widest = QFontMetrics(CellFont(font(), true)).horizontalAdvance(Cell(0, 0));
    const QFontMetrics labelMetrics(CellFont(font(), false));
    for (int i = 0; i < rowLabels.size(); ++i) {
        SetCell(0, 1 + i, rowLabels[i]);
        SetCell(1, 1 + i, rowValues[i]);
        widest = std::max(widest, labelMetrics.horizontalAdvance(OneLine(rowLabels[i])));
    }
    SetColWidth(0, std::max(widest + 4, HalfWidth));
    ColWidthsChanged();

    resize(width(), (GridLineWidth() + DefaultRowHeight()) * RowCount() + 1);
    if (!labels.isEmpty())
        setVisible(true);
}

void TExifStringGrid::DrawExifCell(QPainter& canvas, int col, int row, const QRect& rect)
{
    // One pixel taller: the cell covers the horizontal line under it.
    const QRect cell = rect.adjusted(0, 0, 0, 1);
    const bool header = row < FixedRows();
    canvas.save();
    canvas.setClipRect(cell, Qt::IntersectClip);
    canvas.fillRect(cell, ColorToQColor(header ? gTheme.ColorExifFixedBack : gTheme.ColorExifBack));
    canvas.setPen(ColorToQColor(gTheme.ColorExifFont));
    canvas.setFont(CellFont(font(), header));
    canvas.drawText(cell.left() + 3, cell.top() + 2 + canvas.fontMetrics().ascent(), OneLine(Cell(col, row)));
    canvas.restore();
}

void TExifStringGrid::DblClick()
{
    if (Cell(0, Row()) == QLatin1String(kGpsLabel) && !MapLink.isEmpty())
        ShellOpener().OpenAddress(MapLink);
}
