#pragma once

// The list of searches, and the one way a search is made: CreateScan takes
// the sources, the parameters, the criteria and the services, makes the
// search and starts its identification. The manager keeps the searches whose
// identification runs (the preparations), deletes a search whose
// identification was cancelled or found nothing once its windows have been
// told, closes finished searches and, at shut-down, stops the running ones
// and waits for them. The main window, the command line and the headless
// driver use it alike; the windows of a search follow the search itself.
//
// Thread-safety: main thread only.

#include <chrono>
#include <memory>
#include <vector>

#include "scan/Scan.h"
#include "scan/ScanShared.h"

class TScansManager : private IScanObserver
{
public:
    TScansManager();
    // Deletes the preparations, then stops and closes every search.
    ~TScansManager() override;
    TScansManager(const TScansManager&) = delete;
    TScansManager& operator=(const TScansManager&) = delete;

    // A search of the sources; its identification starts at once, and
    // observers registered before the caller returns to the event loop miss
    // nothing of it.
    TScan* CreateScan(const sScanServices& services, sIdentifySources sources, const sScanParams& params,
                      const sCriteria& criteria, bool automaticStart);
    // Cancels the identification of a search that has not started and
    // deletes the search.
    void DeletePreparation(TScan* scan);
    // The identification of the search has ended: it stays in the list.
    void RemovePreparation(TScan* scan);
    // Deletes a search of the list (any other pointer is ignored); its index
    // in the list, or -1.
    int DeleteScan(TScan* scan);
    // Closes finished searches; with stop, also stops the others and waits
    // for them, the main thread's events processed meanwhile.
    void CloseScans(bool stop);
    // Deletes the preparations, then CloseScans with stop.
    void CloseAll();
    // All searches, or only those past their identification.
    int GetScanCount(bool all) const;
    // Searches not finished, or whose grid runs a file job.
    int CountRunningScans() const;
    int CountCompletedScans() const;
    TScan* GetScan(int index) const;
    bool HasScan(const TScan* scan) const;
    bool IsPreparation(const TScan* scan) const;

    // The pause between two checks of the wait of CloseScans.
    std::chrono::milliseconds pollInterval{100};

private:
    void OnFilesIdentified(TScan& scan, std::int32_t state) override;
    // Removes and destroys a search of the list; its index, or -1.
    int RemoveScan(TScan* scan);

    std::vector<std::unique_ptr<TScan>> scans_;
    std::vector<TScan*> preparations_;
    // What the manager's searches share.
    std::shared_ptr<sScanShared> shared_ = std::make_shared<sScanShared>();
    // Expires with the manager: deletions it queued check it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
