#pragma once

// A search's result page as the windows drive it: what its buttons, cursor,
// pausing bar, tab header and results grid do when the search's status
// changes, when its workers pause, when groups arrive and when the
// end-of-scan automation presses the folders-view button. The page object of
// the results folder derives from TScanPageView and supplies the widgets;
// the effects follow the search's events, so the search itself never names
// a control.
//
// Thread-safety: main thread only.

#include <cstdint>
#include <vector>

#include "platform/WinMessages.h"
#include "results/ScanGridPage.h"
#include "results/ResultsView.h"
#include "results/ScanResults.h"
#include "scan/ScanWindows.h"

// The tab header of a search's page, as the page and the main window drive it.
class TScanTabView : public IScanTab
{
public:
    virtual void Select() = 0;
    virtual void Unselect() = 0;
    virtual void OnScanRun() = 0;
    virtual void OnScanEnded() = 0;
    // On Pause and on Aboarted.
    virtual void OnScanStopped() = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetPosition(int left, int top) = 0;
};

// To a results grid: it takes the input focus.
constexpr unsigned WM_GridSetFocus = WM_USER + 107;

// The results grid of a search's page, as the page and the main window drive it.
class TScanGridView
{
public:
    // The searching animation of an empty grid.
    virtual void StartAnimation() = 0;
    virtual void StopAnimation() = 0;
    // Refreshes the selection text and, unless skipProperties, the properties.
    virtual void UpdateSelectionInfo(bool skipProperties) = 0;
    // The selection-assistant window, when the grid has one.
    virtual void HideSelectItemsForm() = 0;
    virtual void ShowSelectItemsForm() = 0;
    // Receives WM_GridSetFocus.
    virtual HWND Handle() const = 0;
};

// The page's buttons that follow the search's status.
enum class eScanButton : int { Stop = 0, PauseContinue = 1, FilterFiles = 2, FilterFolders = 3 };

// The page follows its results too, once the page that makes them has
// registered it with them: files reordered count again in its counters,
// the other view counts its chart again, and a file job shows its panel
// while it runs.
class TScanPageView : public IScanPage, public IScanGridPage, public IResultsView
{
public:
    // Null while the page has none.
    TScanTabView* Tab() override = 0;
    virtual TScanGridView* Grid() = 0;
    // The results of the page's search, which its grid shows.
    virtual TScanResults& Results() = 0;

    // --- The search's events -----------------------------------------------------------

    // The status table: tab, animation, progress, selection text, cursor,
    // buttons and pausing bar of each status.
    void OnScanStatus(TScan& scan, std::int32_t oldStatus, std::int32_t status) override;
    // The pausing bar: shown at the first paused worker, hidden when all are.
    void OnPausingProgress(TScan& scan, std::int32_t workers, std::int32_t paused) override;
    void OnNewGroups(TScan& scan, const sNewGroups& groups) override;
    void OnRecoveredVolume(TScan& scan) override;
    // Presses the folders-view button when it is enabled in a search for
    // identical files.
    void OnToggleFoldersView(TScan& scan) override;
    // The duplicate-folder groups are at the top of the results: the
    // counters, then the folders statistics.
    void OnFolderGroups(TScan& scan, const std::vector<TGroupItems*>& groups) override;

    // Shows the page, selects its tab header, shows the grid's selection
    // assistant again if it has one and posts WM_GridSetFocus to the grid.
    void ShowPage() override;

    // The folders-view button was clicked (its Down state already changed):
    // its first press starts the duplicate-folder search.
    void FilterFoldersClick(TScan& scan);
    // The files-view button was clicked: the groups of files leave the
    // results' shown list when it is up, and come back when it is down.
    void FilterFilesClick(TScan& scan);
    // The end-of-scan automation's press of the files-view button, when it
    // is enabled: its Down state turns and its action runs.
    void ToggleFilesView(TScan& scan);
    // The end-of-scan automation on the page's results, pressing the page's
    // buttons.
    void RunEndOfScanAutomation(TScan& scan) override;

    // --- What the results tell ---------------------------------------------------------

    void OnGroupsChanged(std::uint32_t what) override;
    void OnViewSwitched(bool singles) override;
    void OnJobStarted(TJobTh& job) override;
    void OnJobEnded(TJobTh& job, const sJobCompletion& done) override;

    // --- The widgets --------------------------------------------------------------------

    // The record's new and grown groups are in the results (which observe
    // the search before the page): the page's counters.
    virtual void AddNewGroups(const sNewGroups& groups) = 0;
    // The progress of the running pool; with final, 100 percent.
    virtual void RefreshProgress(bool final) = 0;
    // The label of the search's freed volume.
    virtual void RefreshRecoveredVolume() = 0;
    // The duplicate-folder groups are at the top of the results: the
    // page's counters; a page without them has nothing to do.
    virtual void InsertFolderGroups(const std::vector<TGroupItems*>& groups) { (void)groups; }
    // The duplicate-folder statistics tab, once the search has delivered
    // (IDuplicateFolders::Stats); nothing on a page without one.
    virtual void RefreshFoldersStats(TScan& scan) { (void)scan; }
    // Texts and template properties again; a full refresh.
    virtual void RefreshPageTexts() = 0;
    virtual void RefreshPage() = 0;

    // The page's top control.
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;

    virtual bool IsButtonEnabled(eScanButton button) const = 0;
    virtual void SetButtonEnabled(eScanButton button, bool enabled) = 0;
    virtual bool IsButtonDown(eScanButton button) const = 0;
    virtual void SetButtonDown(eScanButton button, bool down) = 0;

    // The bar that shows how many workers have paused.
    virtual void SetPausingBarVisible(bool visible) = 0;
    virtual void SetPausingBarMaximum(int maximum) = 0;
    virtual void SetPausingBarPosition(int position) = 0;

    // The application's cursor: the hourglass, or the default one.
    virtual void SetBusyCursor(bool busy) = 0;
    // The panel that shows a file job at work over the grid.
    virtual void ShowJobRunning(bool running) = 0;
};
