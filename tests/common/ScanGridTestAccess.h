#pragma once

// The results grid's own state that the tests set up or read where no
// command shows it: the controller's clicked cell, anchor and hover, the
// view's paint and thumbnail counts, saved column widths, zoom in progress,
// checkerboard, thumbnail thread and animation timer, and where a group
// header's lines stand.

#include <cstdint>
#include <vector>

#include <QImage>

#include "lib/TimerEx.h"
#include "results/ScanGrid.h"

struct TScanDrawGridTestAccess
{
    static std::int32_t& ClickCol(TScanDrawGrid& grid) { return grid.Controller().ClickCol; }
    static std::int32_t& ClickRow(TScanDrawGrid& grid) { return grid.Controller().ClickRow; }
    static TScanItem*& ClickItem(TScanDrawGrid& grid) { return grid.Controller().ClickItem; }
    static std::int32_t& AnchorCol(TScanDrawGrid& grid) { return grid.Controller().AnchorCol; }
    static std::int32_t& AnchorRow(TScanDrawGrid& grid) { return grid.Controller().AnchorRow; }
    static sGridHover& Hover(TScanDrawGrid& grid) { return *grid.Controller().hover_; }
    static std::int32_t& PaintCount(TScanDrawGrid& grid) { return grid.PaintCount; }
    static std::int32_t& ThumbnailCount(TScanDrawGrid& grid) { return grid.ThumbnailCount; }
    static std::int32_t& LastTopRow(TScanDrawGrid& grid) { return grid.LastTopRow; }
    static std::vector<std::int32_t>& SavedColWidths(TScanDrawGrid& grid) { return grid.SavedColWidths; }
    static bool& Zooming(TScanDrawGrid& grid) { return grid.Zooming; }
    static const QImage& CheckerBitmap(TScanDrawGrid& grid) { return grid.CheckerBitmap; }
    static TThread::Ptr<TStackExtractThumbnailTh>& ThumbnailThread(TScanDrawGrid& grid)
    {
        return grid.ThumbnailThread;
    }
    static TTimerEx& AnimationTimer(TScanDrawGrid& grid) { return *grid.AnimationTimer; }
    // The top of a group header's second label (its volume's) at the level.
    static int VolumeLabelTop(const TScanDrawGrid& grid, int level, int top, const QFont& valueFont,
                              const QFont& labelFont)
    {
        return grid.GroupHeaderRows(level, top, valueFont, labelFont).Label2;
    }
    // The top of a group header's volume.
    static int VolumeTop(const TScanDrawGrid& grid, int level, int top, const QFont& valueFont, const QFont& labelFont)
    {
        return grid.GroupHeaderRows(level, top, valueFont, labelFont).Volume;
    }
};
