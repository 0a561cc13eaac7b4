#pragma once

// The file identification window: made by the main window when a search
// starts, it creates the search, hands the chosen sources to one thread per
// device (the identification engine of the scan folder), shows the running
// counts and the position, and lets the user pause, cancel or start the
// comparison early. It appears only after one second, so a short
// identification never shows it. It frees itself when it closes; when
// cancelled or when there was nothing to identify it deletes its search and
// posts WM_ScanDeleted to the main window.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "scan/FileIdentify.h"
#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"

class QLabel;
class QPushButton;
class QTimer;
class TScan;
class TScansManager;
class TTreeEx;

// The sources of a search as the source tree holds them: the ticked paths
// and the object ids of the ticked portable-device folders (a node's owner
// text), with the "Search for files" and "Compare files" lists.
sIdentifySources SourcesFromTree(const TTreeEx& tree, const QStringList& searchFiles, const QStringList& compareFiles);

class TfPrepareGroopPool : public QWidget
{
public:
    // owner: the main window; the copies of params and criteria are the
    // window's. host reaches the main window from the threads; scans makes
    // the search.
    TfPrepareGroopPool(QWidget* owner, bool autoStart, const sScanParams& params, const sCriteria& criteria,
                       sIdentifySources sources, sIdentifyHost host, TScansManager* scans, bool showHints);
    ~TfPrepareGroopPool() override;

    // Called once right after construction.
    bool StartDevicePathsThreads();

    void bCancelClick();
    void bScanClick();
    void bPauseClick();
    void tStatusTimer();
    void tProgressTimer();

    std::int32_t State() const { return engine_->State(); }
    TScan* Scan() const { return scan_; }
    TFileIdentification& Engine() { return *engine_; }
    std::int32_t LabelCapacity() const { return engine_->labelCapacity; }

    QWidget* pTop;
    QLabel* imProgress;
    QLabel* imNumItems;
    QLabel* imNumFiles;
    QLabel* lNumItemsValue;
    QLabel* lNumFilesValue;
    QLabel* lNumItems;
    QLabel* lNumFiles;
    QLabel* lFileInProgress;
    QPushButton* bCancel;
    QPushButton* bPause;
    QPushButton* bScan;
    QTimer* tStatus;
    QTimer* tProgress;

protected:
    // Closing the window while identification runs cancels it, so the main
    // window still learns how it ended.
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyTheme(bool showHints);
    void DisableButtons();

    TScansManager* scans_;
    TScan* scan_ = nullptr;
    std::unique_ptr<TFileIdentification> engine_;
    HWND mainWindow_{};
    std::int32_t frame_ = 0;
    bool finished_ = false;
};
