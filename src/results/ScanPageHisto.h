#pragma once

// A chart tab of a result page's statistics: the tab sheet, its scroll box,
// its title and its popup menu (by volume, by number of files, copy to the
// clipboard). The chart is made the first time the tab is shown and counted
// again at every later show and at every choice of the menu. The first tab
// (mode 1) charts every file of the search, the second (mode 2) the files in
// the groups the grid shows.
//
// Thread-safety: main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

#include "results/ScanHisto.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QTabWidget;
class QWidget;

// Makes the chart of a tab in its scroll box; mode 1 or 2.
using TScanHistoFactory = std::function<std::unique_ptr<IScanHisto>(QScrollArea& box, std::int32_t mode)>;

class TStatsHistoTab
{
public:
    // Adds the tab to pcStats at index. Its controls are named after the
    // main window's templates: "tsStatsHisto", "sbStatsHisto", "lHistoTitle",
    // "pmStatsHisto", "miStatsHistoVolume" ... for mode 1, and the same with
    // "Histo2" for mode 2.
    TStatsHistoTab(QTabWidget& pcStats, int index, const QWidget& templates, std::int32_t mode,
                   TScanHistoFactory factory);
    ~TStatsHistoTab();
    TStatsHistoTab(const TStatsHistoTab&) = delete;
    TStatsHistoTab& operator=(const TStatsHistoTab&) = delete;

    // The tab is shown: the chart is made the first time, then counted.
    void tsStatsHistoShow();
    // Before the menu opens: its captions in the current language.
    void pmStatsHistoPopup();
    void miStatsHistoVolumeClick();
    void miStatsHistoCountClick();
    // The chart's tally as plain text on the clipboard.
    void miStatsHistoCopyClick();
    // Counts again with the menu's choice, when the chart exists.
    void Refresh();
    void ApplyColours();

    // Null until the tab was first shown.
    IScanHisto* Histo() const { return histo_.get(); }

    QWidget* tsStatsHisto = nullptr;
    QScrollArea* sbStatsHisto = nullptr;
    QLabel* lHistoTitle = nullptr;
    QMenu* pmStatsHisto = nullptr;
    QAction* miStatsHistoVolume = nullptr;
    QAction* miStatsHistoCount = nullptr;
    QAction* miStatsHistoSep = nullptr;
    QAction* miStatsHistoCopy = nullptr;
    // Replaced by tests before the first show.
    TScanHistoFactory MakeHisto;

private:
    std::int32_t mode_;
    std::unique_ptr<IScanHisto> histo_;
};
