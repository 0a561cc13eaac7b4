#pragma once

// What a results grid asks of its result page as the user selects and
// hovers: the status bar's selection text and the path under the mouse, the
// cell hint, the properties grid and the counters. The page serves it.
//
// Thread-safety: main thread only.

#include <cstdint>

#include <QRect>
#include <QString>
#include <QStringList>

class TScanItem;

class IScanGridPage
{
public:
    virtual ~IScanGridPage() = default;

    // The count and volume of the selected files; an empty text for none.
    virtual void ShowSelectionInStatusBar(std::int32_t count, std::uint64_t size) = 0;
    // The path of the file under the mouse or gone to; empty for null.
    virtual void ShowItemInStatusBar(TScanItem* item) = 0;
    // Hides the properties grid of the selected file.
    virtual void HideExif() = 0;
    // The rows of the selected file's properties, with its position as
    // texts (null: none); without a label the grid is hidden.
    virtual void ShowExif(const QStringList* labels, const QStringList* values, const QString& latitude = QString(),
                          const QString& longitude = QString(), const QString& altitude = QString()) = 0;
    // The hint of the file at (col, row): gridRect is the grid's client area
    // in its parent, zone the card's text lines in the grid's viewport (both
    // with their right and bottom edges outside).
    virtual void ShowCellHint(const QRect& gridRect, const QRect& zone, int col, int row, TScanItem* item) = 0;
    virtual void HideCellHint() = 0;
    // The page's counters of groups, files and volumes again.
    virtual void RefreshCounters() = 0;
    // The chart of the duplicate types counted again from the grid's groups.
    virtual void RefreshHisto() {}
    // The page's left panel: collapsed to 10 pixels, or as wide as its
    // template; whether it is collapsed.
    virtual bool IsLeftPanelReduced() const { return false; }
    virtual void ReduceLeftPanel() {}
    virtual void EnlargeLeftPanel() {}
};
