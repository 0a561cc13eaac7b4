#pragma once

// A result page, its tab header and its results grid that record what the
// windows' side of a search does to them.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "common/MsgRecorder.h"
#include "results/ScanPageView.h"

namespace scantest {

class FakeGridView : public TScanGridView
{
public:
    void StartAnimation() override { animating = true; }
    void StopAnimation() override { animating = false; }
    void UpdateSelectionInfo(bool) override { ++selectionInfo; }
    void HideSelectItemsForm() override { selectFormVisible = false; }
    void ShowSelectItemsForm() override { selectFormVisible = true; }
    HWND Handle() const override { return receiver.Handle(); }

    bool animating = false;
    int selectionInfo = 0;
    // Results of no search: their view filters.
    TScanResults results{nullptr};
    bool selectFormVisible = false;
    testutil::TMsgRecorder receiver;
};

// Counts the selection changes told by the results it follows (a filter,
// shown or hidden, clears the selection, which is told).
class ToldSelections : public IResultsView
{
public:
    void OnSelectionChanged() override { ++count; }
    int count = 0;
};

class FakeTabView : public TScanTabView
{
public:
    QString GetCaption() const override { return caption; }
    void Select() override { selected = true; }
    void Unselect() override { selected = false; }
    void OnScanRun() override { notices.push_back("run"); }
    void OnScanEnded() override { notices.push_back("ended"); }
    void OnScanStopped() override { notices.push_back("stopped"); }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetPosition(int l, int t) override
    {
        left = l;
        top = t;
    }

    QString caption = QStringLiteral("Result [1]");
    bool selected = false;
    std::vector<std::string> notices;
    int width = 100;
    int height = 20;
    int left = -1;
    int top = -1;
};

class FakePageView : public TScanPageView
{
public:
    TScanTabView* Tab() override { return &tab; }
    TScanGridView* Grid() override { return &grid; }
    TScanResults& Results() override { return grid.results; }
    void AddNewGroups(const sNewGroups&) override { ++groupBatches; }
    void RefreshProgress(bool final) override { progress.push_back(final); }
    void RefreshRecoveredVolume() override { ++volumeRefreshes; }
    void RefreshPageTexts() override { ++textRefreshes; }
    void RefreshPage() override { ++pageRefreshes; }
    bool IsVisible() const override { return visible; }
    void SetVisible(bool v) override { visible = v; }
    bool IsButtonEnabled(eScanButton b) const override { return enabled[std::size_t(b)]; }
    void SetButtonEnabled(eScanButton b, bool e) override { enabled[std::size_t(b)] = e; }
    bool IsButtonDown(eScanButton b) const override { return down[std::size_t(b)]; }
    void SetButtonDown(eScanButton b, bool d) override { down[std::size_t(b)] = d; }
    void SetPausingBarVisible(bool v) override
    {
        barVisible = v;
        barShown += v ? 1 : 0;
    }
    void SetPausingBarMaximum(int m) override { barMaximum = m; }
    void SetPausingBarPosition(int p) override { barPosition = p; }
    void SetBusyCursor(bool b) override { busy = b; }
    void ShowJobRunning(bool running) override { jobShown = running; }
    void ShowSelectionInStatusBar(std::int32_t count, std::uint64_t size) override
    {
        selectionTexts.emplace_back(count, size);
    }
    void ShowItemInStatusBar(TScanItem* item) override { statusItems.push_back(item); }
    void HideExif() override { ++exifHides; }
    void ShowExif(const QStringList* labels, const QStringList* values, const QString& latitude,
                  const QString& longitude, const QString& altitude) override
    {
        exifShows.push_back({labels != nullptr ? *labels : QStringList(), values != nullptr ? *values : QStringList(),
                             latitude, longitude, altitude});
    }
    void ShowCellHint(const QRect& gridRect, const QRect& zone, int col, int row, TScanItem* item) override
    {
        cellHints.push_back({gridRect, zone, col, row, item});
    }
    void HideCellHint() override { ++cellHintHides; }
    void RefreshCounters() override { ++counterRefreshes; }
    void RefreshHisto() override { ++histoRefreshes; }

    // What the properties grid was given.
    struct sExifRows
    {
        QStringList labels;
        QStringList values;
        QString latitude;
        QString longitude;
        QString altitude;
    };
    struct sCellHint
    {
        QRect gridRect;
        QRect zone;
        int col;
        int row;
        TScanItem* item;
    };

    FakeTabView tab;
    FakeGridView grid;
    int groupBatches = 0;
    std::vector<bool> progress;
    int volumeRefreshes = 0;
    int textRefreshes = 0;
    int pageRefreshes = 0;
    bool visible = false;
    std::array<bool, 4> enabled{};
    std::array<bool, 4> down{};
    bool barVisible = false;
    int barShown = 0;
    int barMaximum = 0;
    int barPosition = 0;
    bool busy = false;
    bool jobShown = false;
    // The status bar's selection texts (count, size) and paths shown, in order.
    std::vector<std::pair<std::int32_t, std::uint64_t>> selectionTexts;
    std::vector<TScanItem*> statusItems;
    int exifHides = 0;
    std::vector<sExifRows> exifShows;
    std::vector<sCellHint> cellHints;
    int cellHintHides = 0;
    int counterRefreshes = 0;
    int histoRefreshes = 0;
};

} // namespace scantest
