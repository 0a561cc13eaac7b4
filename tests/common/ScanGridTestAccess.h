#pragma once

// The results grid's own state that the tests set up or read where no
// command shows it: the clicked cell and anchor, the paint and thumbnail
// counts, the saved column widths, the zoom in progress, the checkerboard.

#include <cstdint>
#include <vector>

#include <QImage>

#include "results/ScanGrid.h"

struct TScanDrawGridTestAccess
{
    static std::int32_t& ClickCol(TScanDrawGrid& grid) { return grid.ClickCol; }
    static std::int32_t& ClickRow(TScanDrawGrid& grid) { return grid.ClickRow; }
    static TScanItem*& ClickItem(TScanDrawGrid& grid) { return grid.ClickItem; }
    static std::int32_t& AnchorCol(TScanDrawGrid& grid) { return grid.AnchorCol; }
    static std::int32_t& AnchorRow(TScanDrawGrid& grid) { return grid.AnchorRow; }
    static std::int32_t& PaintCount(TScanDrawGrid& grid) { return grid.PaintCount; }
    static std::int32_t& ThumbnailCount(TScanDrawGrid& grid) { return grid.ThumbnailCount; }
    static std::int32_t& LastTopRow(TScanDrawGrid& grid) { return grid.LastTopRow; }
    static std::vector<std::int32_t>& SavedColWidths(TScanDrawGrid& grid) { return grid.SavedColWidths; }
    static bool& Zooming(TScanDrawGrid& grid) { return grid.Zooming; }
    static const QImage& CheckerBitmap(TScanDrawGrid& grid) { return grid.CheckerBitmap; }
};
