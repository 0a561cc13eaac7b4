#pragma once

// The main window as a results grid sees it, for the benchmarks: no tips, a
// zoom level of the benchmark's choice, the date format 1, a grey grid.

#include <QColor>

#include "results/ResultsMainWindow.h"

class TBenchResultsWindow : public IResultsMainWindow
{
public:
    HWND Handle() const override { return HWND{}; }
    bool ShowHintChecked() const override { return false; }
    int CellsSizePosition() const override { return zoom; }
    int DateFormatIndex() const override { return 1; }
    QString CsvSeparatorText() const override { return QStringLiteral(","); }
    QColor TemplateGridColor() const override { return QColor(192, 192, 192); }
    bool ShowCellHintChecked() const override { return false; }
    bool ShowExifChecked() const override { return false; }
    QComboBox* ConfirmRemoveAllDuplCombo() const override { return nullptr; }
    QComboBox* ConfirmMasterFileReplacementCombo() const override { return nullptr; }
    bool IgnoreReadOnlyChecked() const override { return false; }
    int zoom = 2;
};
