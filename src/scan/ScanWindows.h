#pragma once

// What a search reaches of the windows around it: its result page with the
// page's tab header and results grid, the strip that holds the tab headers,
// and the main window. The windows stand in the layers above and implement
// these; the search and the scans manager only call them.
//
// Thread-safety: main thread only, except the main window's handle and its
// two mirrors of check boxes, which any thread may read.

#include <atomic>
#include <cstdint>
#include <vector>

#include <QString>

#include "platform/WinMessages.h"

class TGroupItems;
class TScan;
struct sNewGroups;

// The results grid of one search.
class IScanGrid
{
public:
    virtual ~IScanGrid() = default;

    // The next group number: the count of numbered groups.
    virtual std::int32_t NextGroupId() const = 0;
    // The count of groups added.
    virtual std::int32_t GroupCount() const = 0;
    // The count of files in groups.
    virtual std::int32_t ItemCount() const = 0;
    // The duplicate volume in bytes.
    virtual std::uint64_t TotalVolume() const = 0;
    // The searching animation of an empty grid.
    virtual void StartAnimation() = 0;
    virtual void StopAnimation() = 0;
    // Inserts the groups at the top, numbering those without an id.
    virtual void InsertGroups(const std::vector<TGroupItems*>& groups) = 0;
    // True while a file-job thread is attached to the grid.
    virtual bool IsJobRunning() const = 0;
    // Refreshes the selection text and, unless told not to, the properties.
    virtual void UpdateSelectionInfo(bool withProperties) = 0;
    // Hides (or shows again) the groups of a kind: 0 files, 1 folders.
    virtual void FilterGroupsByKind(bool hide, std::int32_t kind) = 0;
    // Hides (or shows again) the groups whose items are all hidden or gone.
    virtual void HideCompletedGroups(bool hide) = 0;
    // The selection-assistant window, when the grid has one.
    virtual void HideSelectItemsForm() = 0;
    virtual void ShowSelectItemsForm() = 0;
    // Receives WM_GridSetFocus.
    virtual HWND Handle() const = 0;
};

// The tab header of one search's page.
class IScanTab
{
public:
    virtual ~IScanTab() = default;

    // "Result [n]" in the user's language.
    virtual QString GetCaption() const = 0;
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

// The page's buttons that follow the search's status.
enum class eScanButton : int { Stop = 0, PauseContinue = 1, FilterFiles = 2, FilterFolders = 3 };

// The result page of one search. The search owns it: freeing the page frees
// every control of it, its tab and its grid included.
class IScanPage
{
public:
    virtual ~IScanPage() = default;

    // Null while the page has none.
    virtual IScanTab* Tab() = 0;
    virtual IScanGrid* Grid() = 0;

    // Hands the record's new and grown groups to the grid and refreshes the
    // page's counters; the caller frees the record.
    virtual void AddNewGroups(const sNewGroups& groups) = 0;
    // The progress of the running pool; with final, 100 percent.
    virtual void RefreshProgress(bool final) = 0;
    // The label of the search's freed volume.
    virtual void RefreshRecoveredVolume() = 0;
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
};

// The panel that holds the tab headers of all searches.
class IScanTabStrip
{
public:
    virtual ~IScanTabStrip() = default;

    virtual int Width() const = 0;
    // The height of its size constraints.
    virtual int MinHeight() const = 0;
    virtual void SetHeight(int height) = 0;
};

// The main window as the searches see it.
class IScanMainWindow
{
public:
    virtual ~IScanMainWindow() = default;

    // The receiver of WM_ScanChangeStatus, WM_ScanCloseRequest, WM_ShowTip.
    virtual HWND Handle() const = 0;
    // A search starts: progress timer, controls, crash record.
    virtual void OnScanStarted(TScan* scan) = 0;
    // Sends the report of a worker thread's crash.
    virtual void SendThreadCrashEvent(const QString& description) = 0;
    // The configuration page (tsScanConfig) or the results page
    // (tsScanResult) of the main page control.
    virtual void ShowScanConfigPage() = 0;
    virtual void ShowScanResultPage() = 0;

    // Mirrors of the check boxes cbShowHint and cbAutoHideEmptyGroups, which
    // the window keeps up to date.
    std::atomic<bool> ShowHint{false};
    std::atomic<bool> AutoHideEmptyGroups{false};
};

// The duplicate-folder search of a search for identical files, as the
// search's folders-view button sees it.
class IDuplicateFolders
{
public:
    virtual ~IDuplicateFolders() = default;

    // True once it has delivered its results.
    virtual bool HasRun() const = 0;
};
