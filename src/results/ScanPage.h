#pragma once

// A search's result page made of widgets: a left panel with the search's
// buttons, the zoom track bar, the pausing bar and the statistics tabs, a
// right panel with the results grid, its status bar, the cell hint and the
// job-running overlay. BuildScanPage copies every control from the main
// window's hidden templates (the names ending in "Ref") and hands the page
// to its search. The page keeps the counters of its Files tab current: files
// to analyse, groups, duplicate files and volume, recovered volume, and the
// search's duration or the time left; when the search left archive members
// out, the tab says how many, by reason.
//
// Thread-safety: main thread only.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "widgets/PageControl.h"
#include "results/ScanPageHisto.h"
#include "results/ScanPageView.h"

class IResultsMainWindow;
class QFrame;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSlider;
class QStatusBar;
class TExifStringGrid;
class QToolButton;
class QWidget;
class TImageList;
class TPopupMenu;
class TScanDrawGrid;
class TScanTab;
class IScanTabManager;
class TShape;

// Called with the number of each row of the page's construction once its
// controls are made (1 to 54); a test makes a row fail through it. Empty:
// nothing.
extern std::function<void(int row)> gOnScanPageRow;

// "999 ms" below a second, minutes and seconds below 100 minutes, else
// hours, minutes and seconds; colon or word forms by the theme's
// StatsDurationFormat.
QString DurationToStr(std::int64_t ms);

class TScanPage : public TScanPageView
{
public:
    ~TScanPage() override;
    TScanPage(const TScanPage&) = delete;
    TScanPage& operator=(const TScanPage&) = delete;

    // Null without a tab strip, or once the strip took the header with it.
    TScanTabView* Tab() override;
    TScanGridView* Grid() override;
    TScanResults& Results() override { return *results_; }
    // tbCellsSize moves by the step, or back to position 2 with 0.
    void ZoomCells(int step) override;

    // --- The search's side ---------------------------------------------------------------

    void AddNewGroups(const sNewGroups& groups) override;
    void InsertFolderGroups(const std::vector<TGroupItems*>& groups) override;
    // The percentage of the running pool, capped at 99.9 until the search is
    // over; forced, 100%. The page's bar, the header's bar, the duration and
    // the search's LastProgress follow; a pause changes only the debug line.
    void RefreshProgress(bool forced) override;
    void RefreshRecoveredVolume() override;
    // The templates, the language's texts and the theme again, then the
    // counters.
    void RefreshPageTexts() override;
    // The texts, the left panel's menu, the search description and every
    // counter again.
    void RefreshPage() override;
    bool IsVisible() const override;
    void SetVisible(bool visible) override;
    bool IsButtonEnabled(eScanButton button) const override;
    void SetButtonEnabled(eScanButton button, bool enabled) override;
    bool IsButtonDown(eScanButton button) const override;
    void SetButtonDown(eScanButton button, bool down) override;
    void SetPausingBarVisible(bool visible) override;
    void SetPausingBarMaximum(int maximum) override;
    void SetPausingBarPosition(int position) override;
    void SetBusyCursor(bool busy) override;
    // Shows the Folders tab and its values once the duplicate-folder search
    // has run.
    void RefreshFoldersStats(TScan& scan) override;
    // Centres the overlay over the grid and shows or hides it.
    void ShowJobRunning(bool running) override;

    // --- The grid's side -----------------------------------------------------------------

    void ShowSelectionInStatusBar(std::int32_t count, std::uint64_t size) override;
    void ShowItemInStatusBar(TScanItem* item) override;
    void HideExif() override;
    void ShowExif(const QStringList* labels, const QStringList* values, const QString& latitude = QString(),
                  const QString& longitude = QString(), const QString& altitude = QString()) override;
    void ShowCellHint(const QRect& gridRect, const QRect& zone, int col, int row, TScanItem* item) override;
    void HideCellHint() override;
    void RefreshCounters() override { RefreshGroupCounters(); }
    // The comparison has begun: its number of files is known.
    void OnScanStarted(TScan& scan) override;

    // --- Counters ------------------------------------------------------------------------

    void RefreshFilesToScan();
    void RefreshGroupCounters();
    // The archive members the search left out, in the current language, in
    // the left panel; hidden when it left none out.
    void RefreshArchivesLeftOut();
    // The search description again, in the current language and the main
    // window's date format.
    void RefreshSearchDescription();
    // Elapsed time, or with the duration label's Tag 1 the time left
    // estimated from the percentage done (0 to 100); exactly 100 shows the
    // duration again.
    void RefreshDuration(float percent);
    void SetDurationMode(bool showElapsed);

    // tbCellsSize's OnChange: the grid takes the zoom level.
    void tbCellsSizeChange();
    // The search's buttons: pause or go on (then the progress again), stop.
    void sbPauseContinueClick();
    void sbStopClick();

    // True while the left panel is collapsed to 10 pixels.
    bool IsLeftPanelReduced() const override;
    // The page's popup menus that exist, in the order of PopupMenus.
    std::vector<QMenu*> PageMenus() const;
    // The pictures of the grid's popup menu (may be null).
    const TImageList* PopupMenuImages() const { return popupMenuImages_; }

    // --- Switches ------------------------------------------------------------------------

    // The kind filters, their Down state already toggled: the pool's groups
    // hide in the grid while its button is up.
    void sbFilterFTimageClick();
    void sbFilterFTvideoClick();
    void sbFilterFTaudioClick();
    void sbFilterFilesClick();
    // The left panel: collapsed to 10 pixels, or as wide as its template.
    // Collapsed means exactly 10 pixels wide, whatever made it so.
    void ReduceLeftPanel() override;
    void EnlargeLeftPanel() override;
    void TogglePanel();
    // The switchable values: duplicates or all files and volume (only when
    // content is compared), elapsed or remaining time (not once a search is
    // over and no file job runs). The modes go to the settings, where the
    // next page starts from.
    void lNumFilesDuplValueClick();
    void lVolumeFilesDuplValueClick();
    void lDurationFilesValueClick();
    // The search's description in the hint window, after a delay; leaving
    // cancels a hint not shown yet.
    void imNumFiles2ScanMouseEnter();
    void imNumFiles2ScanMouseLeave();

    // What the hint of imNumFiles2Scan shows: the search's description,
    // empty until the search is described.
    QString searchDescription;
    // Where the page's delayed hints go: the program's hint window (fHint)
    // unless replaced.
    std::function<void(const QString& text, const QRect& clampRect, int offsetY, int showDelay, int displayTime,
                       bool fadeOn)>
        HintShow;
    std::function<void()> HintCancel;

    // --- Charts --------------------------------------------------------------------------

    // Counts the chart of the duplicate types again, when it exists.
    void RefreshHisto() override;
    // The theme's colours on both charts that exist.
    void ApplyHistoColours();
    // How the chart tabs make their charts (tests record instead).
    void SetHistoFactory(const TScanHistoFactory& factory);
    // The tabs of the analysed file types and of the duplicate types.
    std::array<std::unique_ptr<TStatsHistoTab>, 2> HistoTabs;

    // --- Controls, named as their templates without "Ref" --------------------------------

    QFrame* pScanResult = nullptr;
    QFrame* pLeft = nullptr;
    QLabel* imLeft = nullptr;
    QFrame* pRight = nullptr;
    QToolButton* sbFilterFTimage = nullptr;
    QToolButton* sbFilterFTvideo = nullptr;
    QToolButton* sbFilterFTaudio = nullptr;
    QToolButton* sbPauseContinue = nullptr;
    QToolButton* sbStop = nullptr;
    QToolButton* sbFilterFiles = nullptr;
    QToolButton* sbFilterFolders = nullptr;
    QSlider* tbCellsSize = nullptr;
    // The running pool and its threads, shown with the developer code.
    QLabel* lNumThreads = nullptr;
    QLabel* lDebug = nullptr;
    QProgressBar* pbPausing = nullptr;
    TPageControl* pcStats = nullptr;
    QWidget* tsStatsFiles = nullptr;
    QFrame* pStatsFiles = nullptr;
    QLabel* imStatsFiles = nullptr;
    QLabel* lNumFiles2Scan = nullptr;
    QLabel* lNumGroupsFiles = nullptr;
    QLabel* lNumFilesDupl = nullptr;
    QLabel* lVolumeFilesDupl = nullptr;
    QLabel* lVolumeRecov = nullptr;
    QLabel* lDurationFiles = nullptr;
    QLabel* lNumFiles2ScanValue = nullptr;
    QLabel* lNumGroupsFilesValue = nullptr;
    QLabel* lNumFilesDuplValue = nullptr;
    QLabel* lVolumeFilesDuplValue = nullptr;
    QLabel* lVolumeRecovValue = nullptr;
    QLabel* lDurationFilesValue = nullptr;
    QLabel* imNumFiles2Scan = nullptr;
    // Made plain, without a template; shown only when the search left
    // archive members out.
    QLabel* lArchivesLeftOut = nullptr;
    QWidget* tsStatsFolders = nullptr;
    QFrame* pStatsFolders = nullptr;
    QLabel* imStatsFolders = nullptr;
    QLabel* lNumFolders2Scan = nullptr;
    QLabel* lNumGroupsFolders = nullptr;
    QLabel* lNumFoldersDupl = nullptr;
    QLabel* lVolumeFoldersDupl = nullptr;
    QLabel* lDurationFolders = nullptr;
    QLabel* lNumFolders2ScanValue = nullptr;
    QLabel* lNumGroupsFoldersValue = nullptr;
    QLabel* lNumFoldersDuplValue = nullptr;
    QLabel* lVolumeFoldersDuplValue = nullptr;
    QLabel* lDurationFoldersValue = nullptr;
    QStatusBar* sb = nullptr;
    // The status bar's two panels: the selection (100 px) and the path (200 px).
    std::array<QLabel*, 2> sbPanels{};
    QFrame* pJobRunning = nullptr;
    QProgressBar* aiJobRunning = nullptr;
    QFrame* pJobRunningRight = nullptr;
    QLabel* lJobRunning = nullptr;
    QFrame* pCellHint = nullptr;
    QLabel* imCellHint = nullptr;
    QLabel* pbCellHintIcon = nullptr;
    QLabel* lCellHintFilename = nullptr;
    QLabel* lCellHintFolder = nullptr;
    QLabel* lCellHintSize = nullptr;
    QLabel* lCellHintTime = nullptr;
    QLabel* imCellHintLink = nullptr;
    QLabel* imCellHintVisible = nullptr;
    QLabel* imCellHintReadOnly = nullptr;
    QLabel* imCellHintZip = nullptr;
    QFrame* sCellHintSeparator2 = nullptr;
    QFrame* pProgress = nullptr;
    QLabel* imProgress = nullptr;
    TShape* sProgress = nullptr;
    QLabel* lProgress = nullptr;
    // The left panel's menu and its one item (reduce or enlarge the panel).
    TPopupMenu* pmLeft = nullptr;
    QAction* miLeftPanel = nullptr;
    // The last hinted item.
    TScanItem* CellHintItem = nullptr;
    // The extra pictures of the cell hint (the hinted video's frames),
    // children of pCellHint.
    std::vector<QPointer<QLabel>> CellHintImages;
    // The page's five menus: the two charts', the left panel's, the grid's
    // and the header's (null without a header). The list owns none.
    std::vector<QPointer<QMenu>> PopupMenus;
    TExifStringGrid* sgExif = nullptr;
    TScanDrawGrid* dgScan = nullptr;
    // The search's header in the tab strip: a child of the strip, deleted by
    // the page after its panel.
    QPointer<TScanTab> ScanTab;

private:
    friend TScanPage* BuildScanPage(TScan& scan, const QWidget& templates, QWidget* parent,
                                    IResultsMainWindow* mainWindow, const TImageList* cellHintImages,
                                    const TImageList* popupMenuImages, QWidget* tabParent,
                                    IScanTabManager* tabManager);
    // Shows a mark of the cell hint with the image of the hint's image list.
    void ShowMark(QLabel* mark, int image) const;
    // The hint's colours and border from the theme.
    void ApplyCellHintTheme();
    // The frames of a video's strip under the hint's texts; the panel's
    // width and height grow to hold them. False when none could be shown.
    bool ShowVideoStripe(const TScanItem& item, int margin, int& width, int& height);
    void ClearVideoStripe();
    // The chart tabs, before the Folders tab.
    void MakeHistoTabs();
    // The handlers of the filter buttons, the left panel, the switchable
    // values and the hinted image.
    void ConnectSwitches();
    // A media kind's filter button was clicked.
    void FilterMediaClick(QToolButton* button, std::int32_t kind);
    // A counter's value was clicked: with content compared, its mode flips,
    // goes to the settings, and the caption names what it counts now.
    void SwitchCounter(QLabel* value, QLabel* caption, std::atomic<std::int32_t>& mode, int allText,
                       int duplicatesText);
    TScanPage(TScan& scan, const QWidget& templates);
    // The template of the name inside the main window's result-page template.
    QWidget* Template(const char* name) const;
    // Copies a template's properties onto a control of the page.
    void CopyFrom(QWidget* control, const char* templateName) const;
    QToolButton* Button(eScanButton button) const;
    // Copies a button from its template; it keeps the states the search's
    // status and the user gave it.
    void CopyButton(QToolButton* button) const;
    // The percentage's caption; the label takes the text's width.
    void SetProgressText(const QString& text);
    // The captions and hints of the two switchable values, by their modes.
    void RefreshModeTexts();
    // The statistics captions each as wide as its text; where the panel
    // leaves less room, in a font a step smaller at a time (6 points at
    // least) until the words fit whole. Each starts from the font the page
    // texts gave it.
    void FitCaptions();
    QList<QLabel*> Captions() const;
    // The archive members' text across the left panel, under the cell-size
    // slider, in the captions' font, every line shown; the properties grid
    // stands under it, at its own place when there is room (exifTop_).
    void PlaceArchivesLeftOut();

    TScan& scan_;
    const QWidget& templates_;
    // The search's results, which the grid shows; they go after the grid
    // (freed with top_).
    std::unique_ptr<TScanResults> results_;
    // The page's top control; the page deletes it unless its parent did.
    QPointer<QFrame> top_;
    const TImageList* cellHintImages_ = nullptr;
    const TImageList* popupMenuImages_ = nullptr;
    bool busyCursor_ = false;
    // The properties grid's top as the page was built.
    int exifTop_ = 0;
};

// Builds the search's page inside parent from the main window's hidden
// page template (pScanResultRef) and hands it to the search, which owns it
// from then on. Returns the page (owned by the search). cellHintImages:
// the marks of the cell hint; popupMenuImages: the pictures of the grid's
// menu (each may be null). With a tab strip (tabParent) the page gets its
// header there, which asks tabManager (may be null) to show, close and
// count the searches. The page is built hidden, row by row in a fixed order,
// and handed over only when it is whole: a row that raises frees what was
// built, header included, and the exception leaves to the caller.
TScanPage* BuildScanPage(TScan& scan, const QWidget& templates, QWidget* parent, IResultsMainWindow* mainWindow,
                         const TImageList* cellHintImages = nullptr, const TImageList* popupMenuImages = nullptr,
                         QWidget* tabParent = nullptr, IScanTabManager* tabManager = nullptr);
