#pragma once

// What a search tells the windows that follow it, and what it keeps of them.
// A search publishes its identification's progress and end, each status
// change, the pausing progress of its workers, each batch of new groups, and
// its end to the observers registered with it (none, one or several); the
// windows decide their own buttons, cursors and layout. The search owns its
// result page (an observer made by the windows), and reads of it only the
// caption it goes by; it asks the results registered with it how their view
// filters the groups it places and whether a file job runs on its files.
//
// Thread-safety: main thread only. Events are queued: each reaches the
// observers registered when it is delivered, in the order the search
// published them, never an observer that has gone; OnScanDeleted alone is
// called at once, from the search's destruction.

#include <cstdint>
#include <vector>

#include <QString>

class TGroupItems;
class TScan;
struct sIdentifyProgress;
struct sNewGroups;

class IScanObserver
{
public:
    // Leaves every search it still observes.
    virtual ~IScanObserver();

    // Identification's totals and where one of its threads is.
    virtual void OnIdentifyProgress(TScan& scan, const sIdentifyProgress& progress);
    // Identification ended: 0 complete, 1 started early by the user, 2
    // cancelled, 3 nothing to scan (eIdentifyState). After 0 and 1 the
    // search compares; after 2 and 3 its manager deletes it.
    virtual void OnFilesIdentified(TScan& scan, std::int32_t state);
    // The comparison starts (also the duplicate-folder search): progress
    // timer, crash record.
    virtual void OnScanStarted(TScan& scan);
    // The status changed from oldStatus (eSStatus); a page that joins gets
    // the current status once, as both.
    virtual void OnScanStatus(TScan& scan, std::int32_t oldStatus, std::int32_t status);
    // Of the running pool's workers, how many have reached their pause point.
    virtual void OnPausingProgress(TScan& scan, std::int32_t workers, std::int32_t paused);
    // A batch of new and grown groups, counted by the search already.
    virtual void OnNewGroups(TScan& scan, const sNewGroups& groups);
    // The end-of-scan automation asks to press the folders-view button.
    virtual void OnToggleFoldersView(TScan& scan);
    // The duplicate-folder search delivered its groups (kind 2), to be shown
    // at the top of the results; its statistics are final.
    virtual void OnFolderGroups(TScan& scan, const std::vector<TGroupItems*>& groups);
    // The search's freed volume grew.
    virtual void OnRecoveredVolume(TScan& scan);
    // The search is finished and asks to be closed.
    virtual void OnCloseRequest(TScan& scan);
    // A comparison worker crashed on the file.
    virtual void OnThreadCrash(TScan& scan, const QString& description);
    // At once: the search is being destroyed.
    virtual void OnScanDeleted(TScan& scan);

private:
    friend class TScan;
    std::vector<TScan*> observed_;
};

// The results of a search as the search asks them. Their view filter, as
// the search places a group: a group filtered out then is counted but not
// numbered; it takes its number when it is shown. Without results every
// placed group is numbered, no file job runs and the files of a group keep
// the order they were found in.
class IScanResults
{
public:
    IScanResults() = default;
    IScanResults(const IScanResults&) = delete;
    IScanResults& operator=(const IScanResults&) = delete;
    // The search they belong to no longer asks them.
    virtual ~IScanResults();
    virtual bool IsFilteredOut(const TGroupItems& group) const = 0;
    // True while a file job runs on the search's files.
    virtual bool IsJobRunning() const = 0;
    // The order the files of a group placed now take (an item order, 1 to
    // 17, negative descending; 0 leaves them as found).
    virtual std::int32_t ItemOrderCode() const = 0;

private:
    friend class TScan;
    TScan* search_ = nullptr;
};

// The tab header of a search's page.
class IScanTab
{
public:
    virtual ~IScanTab() = default;
    // "Result [n]" in the user's language: how the search names itself in
    // its log.
    virtual QString GetCaption() const = 0;
};

// A search's result page: the search owns it (freed with the search), and
// it observes the search from the moment it is handed over.
class IScanPage : public IScanObserver
{
public:
    // Null while the page has none.
    virtual IScanTab* Tab() = 0;
    // The cell size's control moves by the step (+1, -1), or back to the
    // default position with 0; the grid follows it.
    virtual void ZoomCells(int /*step*/) {}
    // Shows the page, selects its tab header and gives its grid the focus.
    virtual void ShowPage() {}
    // The end-of-scan automation is due (TScan::EndOfScanAutomation's
    // default): the page runs it on its results.
    virtual void RunEndOfScanAutomation(TScan& /*scan*/) {}
};

// What the duplicate-folder search found, for its statistics tab.
struct sDuplicateFoldersStats
{
    std::uint64_t folders = 0;          // folder records at the end
    std::uint64_t groups = 0;           // groups found
    std::uint64_t duplicateFolders = 0; // folders beyond the first of each group
    std::uint64_t volume = 0;           // bytes beyond the first folder of each group
    std::uint64_t duration = 0;         // milliseconds
    // Folders left out of the comparison because their tree was not walked
    // whole (a hidden sub-folder not walked, one that could not be listed,
    // a mounted volume not entered): each holds more than was recorded.
    std::uint64_t notWalkedWhole = 0;
};

// The duplicate-folder search of a search for identical files.
class IDuplicateFolders
{
public:
    virtual ~IDuplicateFolders() = default;

    // True once it has delivered its results.
    virtual bool HasRun() const = 0;
    // The progress display's values while it runs.
    virtual void GetProgress(std::int32_t& done, std::int32_t& total) const
    {
        done = 0;
        total = 0;
    }
    virtual sDuplicateFoldersStats Stats() const { return {}; }
};
