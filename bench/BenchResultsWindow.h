#pragma once

// The main window as a results grid sees it, for the benchmarks: no tips,
// no properties, a zoom level of the benchmark's choice, the date format 1,
// a grey grid.

#include <QColor>

#include "results/ResultsMainWindow.h"

class TBenchResultsWindow : public IResultsMainWindow
{
public:
    HWND Handle() const override { return HWND{}; }
    const sResultsOptions& ResultsOptions() const override
    {
        options_.CellsSize = zoom;
        return options_;
    }
    int zoom = 2;

private:
    mutable sResultsOptions options_ = [] {
        sResultsOptions o;
        o.DateFormat = 1;
        o.ShowExif = false;
        o.GridColor = QColor(192, 192, 192);
        return o;
    }();
};
