#pragma once

// One search, from the moment the scans manager makes it until it is
// deleted: its criteria, parameters and services, its identification, its
// four comparison pools and the lock their workers share, its dispatcher,
// its counts, and the status machine that runs the pools one after another.
// It runs the same with or without windows: it publishes what happens to the
// observers registered with it (ScanWindows.h) and waits for none of them.
//
// Thread-safety: everything runs on the main thread but the reports of the
// pools (TScanContext's), which any thread may make: OnGroupPoolChangeStatus
// runs on a pool's worker thread inside the search's lock, where it only
// reads statuses, stores the current pool, logs and posts to the dispatcher.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/WinMessages.h"
#include "scan/ForceSimilarity.h"
#include "scan/ScanContext.h"
#include "scan/ScanSources.h"
#include "scan/ScanWindows.h"

class TFileIdentification;
class TGroupItems;
class TGroupPool;
class TScanItem;
class TWM_Dispatcher;
struct sNewGroups;

// The program's pools, with their device pools from the search's devices.
std::unique_ptr<TGroupPool> MakeGroupPool(TScanContext* scan, std::int32_t kind, bool asFileX);

// The ring of progress samples from which the page estimates the time left.
struct sProgressHistory
{
    std::int32_t capacity = 10;
    std::int32_t index = 0;
    std::int32_t count = 0;
    std::array<std::int32_t, 10> samples{};
    std::uint64_t lastTick = 0;
    std::int32_t minimum = 5;
};

// What the search counts of the groups it hands to its windows: groups
// placed (shown or hidden by a filter), their files and bytes, the bytes of
// their masters, and the numbers given.
struct sGroupCounts
{
    std::int32_t GroupCount = 0;
    std::int32_t ItemCount = 0;
    std::uint64_t TotalVolume = 0;
    std::uint64_t MasterVolume = 0;
    // The number of the next group numbered; also how many were.
    std::int32_t NextGroupId = 0;
};

// The archive members an identification left out, by reason.
struct sArchivesLeftOut
{
    // Past the members an archive or a search takes (kZipMaxMembers).
    std::int32_t pastCap = 0;
    // Named to climb out of their folder, named as another member or as
    // another's folder, or named otherwise than the tool knows them.
    std::int32_t names = 0;
    // At or above the archive member size limit.
    std::int32_t tooLarge = 0;
    // Archives the tool could not list (damaged), none of whose members
    // were searched.
    std::int32_t damaged = 0;
};

// A search record without a status machine, on which pools, items and
// identification work alone: main-thread work is queued to the application
// and new groups stay in their pools.
class TScanRecord : public TScanContext
{
public:
    TScanRecord(const sCriteria& criteria, const sScanParams& params, const sScanServices& services = {});
    void QueueNewGroups(std::unique_ptr<sNewGroups> groups) override;
};

class TScan final : public TScanContext, public IFolderSearchOwner
{
public:
    // A search of the scans manager: copies the records and the folders and
    // makes the four pools. Nothing runs before Identify or Start.
    TScan(const sScanServices& services, const sScanParams& params, const sCriteria& criteria,
          const QStringList& folders, bool automaticStart);
    // The caller makes sure the search is finished (no worker runs).
    ~TScan() override;
    TScan(const TScan&) = delete;
    TScan& operator=(const TScan&) = delete;

    // --- Identification (main thread) ---------------------------------------------------

    // Hands the sources to one thread per device. Its end is published
    // (OnFilesIdentified); after a complete or early end the comparison
    // starts at once.
    void Identify(sIdentifySources sources);
    bool IsIdentifying() const;
    // The identification window's buttons.
    void CancelIdentification();
    void StartEarly();
    // Pauses or resumes the identification; the pause counts as paused
    // time. True when it runs again.
    bool ToggleIdentificationPause();
    // Null before Identify.
    const TFileIdentification* Identification() const { return identification_.get(); }
    // The archive members the identification left out, kept when it ended
    // (none before), with the members whose copies the tool could not make
    // since, as it knows no member by their listed names.
    sArchivesLeftOut ArchivesLeftOut() const;

    // --- Observers (main thread) --------------------------------------------------------

    void AddObserver(IScanObserver* observer);
    void RemoveObserver(IScanObserver* observer);
    // The results asked as groups are placed and before the search counts
    // as finished (null: none); results belong to one search. Results that
    // go are forgotten, and forget the search that goes.
    void SetResults(IScanResults* results);
    const IScanResults* Results() const { return results_; }

    // --- Status machine (main thread, but OnGroupPoolChangeStatus) ----------------------

    // Stores a status and publishes it.
    void SetScanStatus(std::int32_t status);
    // A pool's workers all paused, or its run ended: the search's dispatcher
    // learns what comes next.
    void OnGroupPoolChangeStatus(std::int32_t poolStatus) override;
    // The pool to start next, or null: identical files, images, videos,
    // audio, each when enabled, waiting and holding files.
    TGroupPool* GetNextGroupPool();
    // The identification has delivered its files: its duration is fixed and
    // the comparison starts.
    void Start(bool startedEarly);
    // The reaction to a status report (Pausing, Aborting, Ending).
    void OnChangeStatus(std::int32_t status);
    // The page's buttons.
    void PauseContinueClick();
    void StopClick();
    // The duplicate-folder search of a search for identical files, when it
    // has not run and the search is finished (ended or stopped): the search
    // runs again for it (its windows see it start). False, changing
    // nothing, when there is none to run or the search is still running.
    bool StartFolderSearch();
    // Aboarted or Ended; with jobs, also no file job on its results.
    bool IsFinished(bool jobs) const;
    // Finished with no file job: the windows are asked to close the search
    // (OnCloseRequest) and true is returned. Otherwise false and nothing
    // changes: the windows confirm with the user, then Stop(true).
    bool RequestClose();
    void Stop(bool closeRequest);
    void TogglePause();

    // The windows hand over the page they built for the search: the search
    // owns it, it observes the search, and it is shown the current status.
    void BuildPage(std::unique_ptr<IScanPage> page);

    // --- Services of the search -----------------------------------------------------------

    // Any thread. False when the dispatcher is gone.
    bool PostToDispatcher(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);
    void PostThreadsProgress(std::int32_t workers, std::int32_t paused) override;
    void ReportThreadCrash(const QString& text) override;
    void QueueToMainThread(std::function<void()> work) override;
    // On the main thread the groups are handled at once, else queued.
    void QueueNewGroups(std::unique_ptr<sNewGroups> groups) override;
    // Main thread: counts and numbers the record's groups, then publishes it.
    void AddNewGroups(std::unique_ptr<sNewGroups> groups);
    // Gives the group the next number unless it has one.
    void NumberGroup(TGroupItems& group);
    void AddRecoveredVolume(std::uint64_t bytes);
    // Every workable item of the four pools.
    void GetAllItems(std::vector<TScanItem*>& list) const;
    QString CriteriaAndParamsToText(bool shortForm) const;
    // A criterion's value as text: Value (asEntered) or BaseValue in plain
    // decimal, directly followed by UnitText with the same flags. Never
    // rounded or converted.
    static QString CriterionValueText(const sCriterionValue& value, bool withBlank, bool asEntered);
    static QString CriterionValueText64(const sCriterionValue64& value, bool withBlank, bool asEntered);
    // How the search names itself in its log: its tab's caption; empty
    // without a tab.
    QString Caption() const;

    // --- What the search is (main thread) ---------------------------------------------------

    std::int32_t Status() const { return status_.load(); }
    TGroupPool* CurrentPool() const { return currentPool_.load(); }
    IScanPage* Page() const { return page_.get(); }
    IScanTab* Tab() const;
    bool PageBuilt() const { return pageBuilt_; }
    bool CloseRequested() const { return closeRequested_; }
    bool AutomaticStart() const { return automaticStart_; }
    bool StartedEarly() const { return startedEarly_; }
    const QStringList& Folders() const override { return folders_; }
    const QSet<QString>& LeftOutFolders() const override { return leftOutFolders_; }
    // Before the identification starts: the folders inside the search's
    // folders that the user left out.
    void SetLeftOutFolders(const QStringList& folders);
    const std::vector<std::unique_ptr<TGroupPool>>& Pools() const { return pools_; }
    IDuplicateFolders* DuplicateFolders() const { return duplicateFolders_.get(); }
    void SetDuplicateFolders(std::unique_ptr<IDuplicateFolders> search);
    // The program's own duplicate-folder search, null when the search has
    // none or was handed another.
    TDuplicateFolders* FolderSearch() const override;
    // Main thread: the duplicate-folder search's groups join the
    // identical-files pool's found groups and go to the windows.
    void AddFolderGroups(const std::vector<TGroupItems*>& groups) override;
    std::int32_t FoldersFound() const override { return foldersFound_; }
    const sGroupCounts& Counts() const { return counts_; }
    // The windows moved other files to the head of groups: the masters'
    // volume changes by the difference of the sizes (64-bit, wrapping).
    void AddMasterVolume(std::int64_t difference) { counts_.MasterVolume += std::uint64_t(difference); }
    // Filled and read by the page.
    sProgressHistory& ProgressHistory() { return progressHistory_; }
    // The pairs never reported similar, as the key held them when the search
    // was made.
    TForceSimilarity& ForceSimilarity() const { return *forceSimilarity_; }
    const TForceSimilarity* NeverSimilar() const override { return forceSimilarity_.get(); }
    // The page's cell size moves by the step (+1, -1), or back to the
    // default with 0; nothing without a page.
    void ZoomCells(int step);
    // Brings the page to the front; nothing without a page.
    void ShowPage();
    // The percentage the page's progress display showed last (0 to 100),
    // for the taskbar.
    float LastProgress = 0.0F;

    // Milliseconds of the search's clock.
    std::uint64_t CreationTick() const { return creationTick_; }
    std::uint64_t IdentificationDuration() const { return identificationDuration_; }
    std::uint64_t PauseStart() const { return pauseStart_; }
    std::uint64_t PausedTotal() const { return pausedTotal_; }
    std::uint64_t ComparisonStart() const { return comparisonStart_; }
    std::uint64_t EndTick() const { return endTick_; }
    std::uint64_t DuplicateFoldersStart() const { return duplicateFoldersStart_; }
    std::uint64_t DuplicateFoldersEnd() const { return duplicateFoldersEnd_; }
    std::uint64_t RecoveredVolume() const { return recoveredVolume_; }
    std::uint64_t FilesToScan() const { return filesToScan_; }

    // The end-of-scan automation, run after Ended unless a close is pending,
    // once the windows have been told everything published before the end:
    // when the services hold the command line, the page's
    // (IScanPage::RunEndOfScanAutomation); whoever drives a search without
    // a page sets its own.
    std::function<void(TScan*)> EndOfScanAutomation;
    // Set by the end-of-scan automation once it has asked for the
    // duplicate-folder search (it asks once per search).
    bool FolderSearchAsked = false;

private:
    void MakePools(const TGroupPoolFactory& factory);
    // The dispatcher's messages.
    void Dispatch(unsigned message, WPARAM wParam, LPARAM lParam);
    // The identification's end (main thread).
    void OnFilesIdentified(std::int32_t state, std::int32_t folders);
    // Identification's duration is fixed and the comparison's clock starts.
    void BeginComparison();
    // Hands an event to every observer registered when it is delivered.
    void Publish(std::function<void(IScanObserver&)> event);
    // Places a group in the counts (numbered unless the results' filter hides it).
    void PlaceGroup(TGroupItems& group);
    void EndPause();
    void ForgetObserver(IScanObserver* observer);
    friend class IScanObserver;
    friend class IScanResults;

    std::unique_ptr<TWM_Dispatcher> dispatcher_;
    HWND dispatcherHandle_{};
    std::unique_ptr<TFileIdentification> identification_;
    std::unique_ptr<IScanPage> page_;
    std::unique_ptr<IDuplicateFolders> duplicateFolders_;
    std::unique_ptr<TForceSimilarity> forceSimilarity_;
    // Always four, by kind.
    std::vector<std::unique_ptr<TGroupPool>> pools_;
    std::vector<IScanObserver*> observers_;
    IScanResults* results_ = nullptr;
    QStringList folders_;
    QSet<QString> leftOutFolders_;
    sProgressHistory progressHistory_;
    sGroupCounts counts_;
    sArchivesLeftOut archivesLeftOut_;

    std::atomic<std::int32_t> status_{0};
    std::atomic<TGroupPool*> currentPool_{nullptr};
    bool pageBuilt_ = false;
    bool closeRequested_ = false;
    bool automaticStart_ = false;
    bool startedEarly_ = false;
    bool identifying_ = false;
    bool identificationPaused_ = false;
    // The automation has asked for the duplicate-folder search.
    std::int32_t foldersFound_ = 0;
    std::uint64_t creationTick_ = 0;
    std::uint64_t identificationDuration_ = 0;
    std::uint64_t pauseStart_ = 0;
    std::uint64_t pausedTotal_ = 0;
    std::uint64_t comparisonStart_ = 0;
    std::uint64_t endTick_ = 0;
    std::uint64_t duplicateFoldersStart_ = 0;
    std::uint64_t duplicateFoldersEnd_ = 0;
    std::uint64_t recoveredVolume_ = 0;
    std::uint64_t filesToScan_ = 0;
};
