#pragma once

// The main window's list of searches: it makes each search for an
// identification window, keeps the identification windows whose search has
// not started, chooses the visible result page, lays out the row of tab
// headers, closes finished searches and, at shut-down, stops and waits for
// the running ones. Main thread only.

#include <chrono>
#include <memory>
#include <vector>

#include <QStringList>

#include "scan/Scan.h"

class QObject;

class TScansManager
{
public:
    // pageHost and tabStrip: the main window's panels that hold the pages and
    // the tab headers; poolFactory empty: the program's pools.
    TScansManager(QObject* pageHost, IScanTabStrip* tabStrip, IScanMainWindow* mainWindow,
                  TGroupPoolFactory poolFactory = {});
    // Deletes the preparations with their searches, then stops and closes
    // every search.
    ~TScansManager();
    TScansManager(const TScansManager&) = delete;
    TScansManager& operator=(const TScansManager&) = delete;

    // A search for the identification window, which stays a preparation
    // until RemovePreparation or DeletePreparation.
    TScan* CreateScan(QObject* preparation, const sScanParams& params, const sCriteria& criteria,
                      const QStringList& folders, bool automaticStart);
    // Destroys the identification window, then its search when it is still
    // in the list.
    void DeletePreparation(QObject* preparation);
    // Forgets the identification window; its search stays.
    void RemovePreparation(QObject* preparation);
    // Deletes a search of the list (any other pointer is ignored); with
    // select, shows a neighbouring page, or the configuration page.
    void DeleteScan(TScan* scan, bool selectNeighbour);
    void SelectScan(TScan* scan);
    // The first search whose page is built and visible, or null.
    TScan* GetSelectedScan() const;
    // Closes finished searches; with stop, also stops the others and waits
    // for them, the main thread's messages processed meanwhile.
    void CloseScans(bool stop);
    void CloseAll();
    void LayoutTabs();
    // All searches, or only those past their identification.
    int GetScanCount(bool all) const;
    // Searches not finished, or whose grid runs a file job.
    int CountRunningScans() const;
    int CountCompletedScans() const;
    TScan* GetScan(int index) const;
    bool HasScan(const TScan* scan) const;
    void RefreshAllPageTexts();
    void RefreshAllPages();
    void AutoHideEmptyGroups(bool hide);

    // The pause between two checks of the wait of CloseScans.
    std::chrono::milliseconds pollInterval{100};

private:
    struct sPreparation
    {
        QObject* window;
        TScan* scan;
    };

    // Removes and destroys a search of the list; false when it is not there.
    bool RemoveScan(TScan* scan);

    std::vector<std::unique_ptr<TScan>> scans_;
    std::vector<sPreparation> preparations_;
    QObject* pageHost_;
    IScanTabStrip* tabStrip_;
    IScanMainWindow* mainWindow_;
    TGroupPoolFactory poolFactory_;
};
