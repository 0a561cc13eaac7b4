#pragma once

// The main window's side of its searches: the row of tab headers and the
// visible result page, the close requests, the tips at a search's end, the
// crash reports of workers and the start of a search's progress timer. It
// follows every search it watches as an observer and drives the pages
// through their views; the scans manager keeps the searches themselves.
// Also the services with which the program makes its searches.
//
// Thread-safety: main thread only, but for the two mirrors of check boxes of
// IScanMainWindow, which any thread may read.

#include <atomic>
#include <functional>

#include "platform/WinMessages.h"
#include "results/ResultsOptions.h"
#include "results/ScanTab.h"
#include "scan/Scan.h"

class TScanPageView;
class TScansManager;

// The panel that holds the tab headers of all searches.
class IScanTabStrip
{
public:
    virtual ~IScanTabStrip() = default;

    virtual int Width() const = 0;
    // The height of its size constraints.
    virtual int MinHeight() const = 0;
    virtual void SetHeight(int height) = 0;
    // The headers' Tab stops in the order of their places.
    virtual void OrderTabStops() = 0;
};

// The main window as the pages of the searches see it.
class IScanMainWindow
{
public:
    virtual ~IScanMainWindow() = default;

    // The receiver of WM_ShowTip and WM_ScanDeleted.
    virtual HWND Handle() const = 0;
    // The search's life, handed over as the search's events arrive: they
    // came through the search's queue already, so nothing is posted again
    // and their order stays. A search about to compare gets its page
    // (state: its eIdentifyState); a status the search reported and has
    // applied (2 Pausing, 4 Aborting, 6 Ending); a finished search asks to
    // be closed.
    virtual void WM_FilesIdentified(TScan* scan, std::int32_t state) = 0;
    virtual void WM_ScanChangeStatus(TScan* scan, std::int32_t status) = 0;
    virtual void WM_ScanCloseRequest(TScan* scan) = 0;
    // A search starts comparing (also its duplicate-folder search):
    // progress timer, controls, crash record.
    virtual void OnScanStarted(TScan* scan) = 0;
    // The keep-awake step while files are identified (force true); any
    // thread, atomics only.
    virtual void PreventSystemSleep(bool force) = 0;
    // Sends the report of a worker thread's crash.
    virtual void SendThreadCrashEvent(const QString& description) = 0;
    // The configuration page (tsScanConfig) or the results page
    // (tsScanResult) of the main page control.
    virtual void ShowScanConfigPage() = 0;
    virtual void ShowScanResultPage() = 0;

    // Mirrors of the check boxes cbShowHint, cbAutoHideEmptyGroups and
    // cbProcessExcludedFiles, which the window keeps up to date.
    std::atomic<bool> ShowHint{false};
    std::atomic<bool> AutoHideEmptyGroups{false};
    std::atomic<bool> ProcessExcludedFiles{false};
};

// The program's portable devices: MTP devices, logged to the program's log,
// their objects' kinds from its file-type cards, a busy device asked again
// for the settings' retry duration (as it is now).
TWpdMaker ProgramWpdMaker();

// The services of the program's searches: its cache database, strings bank,
// crash records, file-type cards, logger, device list and settings (copied
// now), and the main window's mirrors and keep-awake step.
sScanServices ProgramScanServices(IScanMainWindow* mainWindow);

class TScanPages : private IScanObserver, public IScanTabManager
{
public:
    TScanPages(TScansManager& scans, IScanTabStrip* tabStrip, IScanMainWindow* mainWindow);
    ~TScanPages() override;
    TScanPages(const TScanPages&) = delete;
    TScanPages& operator=(const TScanPages&) = delete;

    // Follows a search of the manager: its start, end, close request and
    // crashes, and its deletion.
    void Watch(TScan* scan);
    // Deletes a search of the manager; with select, shows a neighbouring
    // page, or the configuration page when no page is left.
    void DeleteScan(TScan* scan, bool selectNeighbour);
    // Shows the search's page and hides the one shown before.
    void SelectScan(TScan* scan) override;
    // The first search whose page is built and visible, or null.
    TScan* GetSelectedScan() const;
    // Shows the page after the one shown (step 1) or before it (step -1),
    // round from the last to the first; false, with nothing done, with
    // fewer than two pages.
    bool SelectNeighbourScan(int step);
    // The manager's CloseScans, then a page to show.
    void CloseScans(bool stop) override;
    int CountCompletedScans() const override;
    void CloseAll();
    // Places the tab headers in rows across the strip.
    void LayoutTabs();
    void RefreshAllPageTexts();
    void RefreshAllPages();
    // Every grid hides (or shows again) its groups whose files are all
    // hidden or gone.
    void AutoHideEmptyGroups(bool hide);
    // Every page's results take the window's options.
    void SetResultsOptions(const sResultsOptions& options);
    // Closes a search's page: at once when the search is finished, else
    // after the user agrees to stop it (the page goes at its end).
    void RequestClose(TScan* scan) override;

    // Posts after a delay (the tips at a search's end); replaceable by tests.
    std::function<bool(HWND, unsigned, WPARAM, LPARAM, int)> PostDelayed;

private:
    // The search's life goes to the window (WM_FilesIdentified ...).
    void OnFilesIdentified(TScan& scan, std::int32_t state) override;
    void OnScanStarted(TScan& scan) override;
    void OnScanStatus(TScan& scan, std::int32_t oldStatus, std::int32_t status) override;
    void OnCloseRequest(TScan& scan) override;
    void OnThreadCrash(TScan& scan, const QString& description) override;
    void OnScanDeleted(TScan& scan) override;
    // A page's views, when the search has a page the windows built.
    static TScanPageView* View(const TScan* scan);

    TScansManager& scans_;
    IScanTabStrip* tabStrip_;
    IScanMainWindow* mainWindow_;
};
