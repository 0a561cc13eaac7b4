#pragma once

// One search, from the moment the identification window asks for it until its
// result page is closed: its criteria and parameters, its four comparison
// pools, the lock their workers share, its dispatcher, its page, and the
// status machine that runs the pools one after another and reports each
// change to the main window by posted messages.
//
// Thread-safety: the status changes, the page and the handlers run on the
// main thread. OnGroupPoolChangeStatus may also run on a pool's worker thread
// inside the search's lock; it only reads statuses, stores the current pool,
// logs and posts. PostToDispatcher may be called from any thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>

#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"
#include "scan/ScanSources.h"
#include "scan/ScanWindows.h"

class QObject;
class TGroupPool;
class TScan;
class TScanItem;
class TWM_Dispatcher;
struct sNewGroups;

// The content-hash algorithm code stored with a file's hash levels: 1 CRC-32,
// 2 CRC-64, 3 MurmurHash3, 4 xxHash for any other setting value.
std::int8_t HashAlgoCode(std::int32_t hashAlgoSetting);

// Makes the pool of a kind (0 identical files, 1 images, 2 videos, 3 audio);
// asFileX asks for an identical-files pool of that kind.
using TGroupPoolFactory = std::function<std::unique_ptr<TGroupPool>(TScan* scan, std::int32_t kind, bool asFileX)>;
// The program's pools, with their device pools from the device list.
std::unique_ptr<TGroupPool> MakeGroupPool(TScan* scan, std::int32_t kind, bool asFileX);

// What a search is made with besides its records.
struct sScanServices
{
    IScanMainWindow* mainWindow = nullptr;
    IScanTabStrip* tabStrip = nullptr;
    // The parent of the page, for the page builder.
    QObject* pageHost = nullptr;
    // Empty: MakeGroupPool.
    TGroupPoolFactory poolFactory;
    std::int32_t hashAlgoSetting = 4;
};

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

class TScan
{
public:
    // A search record without windows: its pools hold no device pool. For
    // the units that read a search's criteria and parameters (items, pools).
    TScan(const sCriteria& criteria, const sScanParams& params, std::int32_t hashAlgoSetting);
    // A search of the scans manager: copies the records and the folders.
    TScan(const sScanServices& services, const sScanParams& params, const sCriteria& criteria,
          const QStringList& folders, bool automaticStart);
    // The caller makes sure the search is finished.
    ~TScan();
    TScan(const TScan&) = delete;
    TScan& operator=(const TScan&) = delete;

    // NumMaxThread, or the number of logical processors when it is 0.
    std::int32_t GetNumThreads() const;

    // Whether the volume that holds the path compares names without case;
    // by default the mount table read when the search is made.
    bool IsCaseFoldingPath(const QString& path) const;

    // --- Status machine (main thread, but OnGroupPoolChangeStatus) ---------------

    // Stores and displays a status.
    void SetScanStatus(std::int32_t status);
    // A pool's workers all paused, or its run ended: tells the main window or
    // the dispatcher what comes next.
    void OnGroupPoolChangeStatus(std::int32_t poolStatus);
    // The pool to start next, or null: identical files, images, videos,
    // audio, each when enabled, waiting and holding files.
    TGroupPool* GetNextGroupPool();
    // The identification has delivered its files.
    void Start(bool startedEarly);
    // The main window's reaction to WM_ScanChangeStatus.
    void OnChangeStatus(std::int32_t status);
    // The page's buttons.
    void PauseContinueClick();
    void StopClick();
    void FilterFoldersClick();
    // Aboarted or Ended; with jobs, also no file job on the grid.
    bool IsFinished(bool jobs) const;
    void RequestClose();
    void Stop(bool closeRequest);
    void TogglePause();

    // The page builder's steps: the page is attached, the identification
    // duration fixed, the comparison starts, the status is shown again.
    void BuildPage(std::unique_ptr<IScanPage> page);

    // --- Services of the search ----------------------------------------------------

    // Any thread. False when the dispatcher is gone.
    bool PostToDispatcher(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);
    // Hands new groups to the page (main thread); takes ownership of the record.
    void AddNewGroups(sNewGroups* groups);
    void AddRecoveredVolume(std::uint64_t bytes);
    // Every workable item of the four pools.
    void GetAllItems(std::vector<TScanItem*>& list) const;
    QString CriteriaAndParamsToText(bool shortForm) const;
    void ReportThreadCrash(const QString& text);
    // The main window's choice to hide empty groups; false without one.
    bool AutoHideEmptyGroups() const;

    IScanTab* Tab() const;
    IScanGrid* Grid() const;
    HWND DispatcherHandle() const { return dispatcherHandle_; }
    HWND MainWindowHandle() const;

    // The search's lock, held across nested calls.
    std::recursive_mutex CS;

    sCriteria Criteria;
    sScanParams Params;
    // The code of the search's content-hash algorithm (HashAlgoCode).
    std::int8_t HashAlgo = 4;
    // The search's portable devices; null when it has none.
    TWpd* Wpd = nullptr;
    // Opens an archive; without one no archive member can be reached.
    TZipFactory ZipFactory;
    // Replaces the volume query (tests, or a search that has its own).
    std::function<bool(const QString&)> CaseFoldingQuery;

    IScanMainWindow* MainWindow = nullptr;
    IScanTabStrip* TabStrip = nullptr;
    QObject* PageHost = nullptr;
    std::unique_ptr<IScanPage> Page;
    // Null until the folder search exists.
    std::unique_ptr<IDuplicateFolders> DuplicateFolders;
    // Always four, by kind.
    std::vector<std::unique_ptr<TGroupPool>> Pools;
    QStringList Folders;
    sProgressHistory ProgressHistory;

    std::atomic<std::int32_t> Status{0};
    std::atomic<TGroupPool*> CurrentPool{nullptr};
    bool PageBuilt = false;
    bool CloseRequested = false;
    std::atomic<bool> DuplicateFoldersMode{false};
    bool AutomaticStart = false;
    bool StartedEarly = false;
    std::int32_t ItemOrder = 0;
    std::int32_t GroupOrder = -4;
    std::int32_t FoldersFound = 0;
    // Milliseconds of the one clock below.
    std::uint64_t CreationTick = 0;
    std::uint64_t IdentificationDuration = 0;
    std::uint64_t PauseStart = 0;
    std::uint64_t PausedTotal = 0;
    std::uint64_t ComparisonStart = 0;
    std::uint64_t EndTick = 0;
    std::uint64_t DuplicateFoldersStart = 0;
    std::uint64_t DuplicateFoldersEnd = 0;
    std::uint64_t RecoveredVolume = 0;
    std::uint64_t FilesToScan = 0;

    // The monotonic millisecond clock of every tick of the search.
    std::function<std::uint64_t()> TickCount;
    // Posts after a delay (the tips at the end).
    std::function<bool(HWND, unsigned, WPARAM, LPARAM, int)> PostDelayed;
    // The end-of-scan automation, run after Ended.
    std::function<void(TScan*)> EndOfScanAutomation;

private:
    void MakePools(const TGroupPoolFactory& factory);
    void PostToMainWindow(unsigned message, std::int32_t status);
    QString StatusName() const;

    std::unique_ptr<TWM_Dispatcher> dispatcher_;
    HWND dispatcherHandle_{};
    // Made by the scans manager: its life is logged.
    bool managed_ = false;
};
