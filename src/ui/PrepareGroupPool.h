#pragma once

// The file identification window: a view of the identification of a search
// that the scans manager has made. It shows the running counts and the
// position, and lets the user pause, cancel or start the comparison early.
// It appears only after one second, so a short identification never shows
// it; closing it cancels the identification. It frees itself when it closes,
// and closes when the identification ends or its search goes. The search
// runs the same without it.
//
// Main thread only.

#include <cstdint>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "scan/Scan.h"

class QLabel;
class QPushButton;
class QTimer;
class TTreeEx;

// The sources of a search as the source tree holds them: the ticked paths
// and the object ids of the ticked portable-device folders (a node's owner
// text), with the "Search for files" and "Compare files" lists.
sIdentifySources SourcesFromTree(const TTreeEx& tree, const QStringList& searchFiles, const QStringList& compareFiles);

class TfPrepareGroopPool : public QWidget, private IScanObserver
{
public:
    // owner: the main window; scan: a search whose identification runs.
    TfPrepareGroopPool(QWidget* owner, TScan* scan, bool showHints);
    ~TfPrepareGroopPool() override;

    void bCancelClick();
    void bScanClick();
    void bPauseClick();
    void tStatusTimer();
    void tProgressTimer();

    // Null once the search has gone.
    TScan* Scan() const { return scan_; }
    // Characters of the position label: its width over a blank's.
    std::int32_t LabelCapacity() const { return labelCapacity_; }
    // The position text for a label of capacity characters: the path, or
    // its first three folders, an ellipsis and as much of the name as fits.
    static QString PositionText(const QString& folder, const QString& name, std::int32_t capacity);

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
    void OnIdentifyProgress(TScan& scan, const sIdentifyProgress& progress) override;
    void OnFilesIdentified(TScan& scan, std::int32_t state) override;
    void OnScanDeleted(TScan& scan) override;
    // The identification is over: the window may close now.
    void Finish();

    TScan* scan_;
    std::int32_t labelCapacity_ = 80;
    std::int32_t frame_ = 0;
    bool finished_ = false;
};
