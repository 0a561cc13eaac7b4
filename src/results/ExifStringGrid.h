#pragma once

// The properties grid of a result page: two columns, labels on the left and
// values on the right under a fixed header row, as tall as its rows. Fitted
// once to its width, it keeps the sum of both column widths when the divider
// is dragged, and never makes the label column narrower than half of it. The
// row labelled "GPS" opens the position in a web map on a double click.
//
// Thread-safety: main thread only, like every control.

#include <cstdint>

#include <QString>
#include <QStringList>

#include "widgets/StringGrid.h"

// The web map's address for a position given as "latitude,longitude".
QString MapAddress(const QString& position);

class TExifStringGrid : public TStringGrid
{
    Q_OBJECT

public:
    explicit TExifStringGrid(QWidget* parent = nullptr);
    ~TExifStringGrid() override;

    // Column 1 takes the width left of the grid's after column 0; the sum is
    // kept from now on.
    void FitColumns();
    // The header, the rows of labels and values (equal lengths) and, with a
    // latitude and longitude (null: none), the "GPS" row and the map link;
    // a null altitude is left out. The grid grows to show every row, and
    // shows itself when there is at least one label.
    void FillProperties(const QStringList& labels, const QStringList& values, const QString& latitude = QString(),
                        const QString& longitude = QString(), const QString& altitude = QString());

    bool Fitted = false;
    std::int32_t ColumnsWidth = 0;
    std::int32_t HalfWidth = 0;
    QString MapLink;

protected:
    void ColWidthsChanged() override;

private:
    void DrawExifCell(QPainter& canvas, int col, int row, const QRect& rect);
    void DblClick();
};
