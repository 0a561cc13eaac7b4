#pragma once

// The main window. TfMainForm is its component tree, built from the form
// description (Main.ui): every page, panel and control named as the
// registry, the profiles and the texts know them, aligned as the description
// docks them. TfMain adds the construction sequence (MainCreate), which makes
// the program-wide objects that belong to the main window, loads its theme
// and applies the saved geometry; its destructor frees them again in a fixed
// order and ends with the program's shut-down sequence. Main thread only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDate>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

#include "platform/WinMessages.h"
#include "results/ResultsMainWindow.h"
#include "ui/DiskView.h"
#include "ui/ScanPages.h"
#include "ui/MainLogReceiver.h"
#include "ui_Main.h"

class IFolderChooser;
class INetworkNodes;
class QAction;
class QToolButton;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QPainter;
struct sProfileLoadFailure;
class TCrashReporter;
class TPageControl;
class TPopupMenu;
class TScansManager;
class TSensibilitySlider;
class TThemeFonts;
class TTimerEx;
class TTreeEx;
class TTeDir;
struct sCriteria;
struct sScanParams;
struct sSearchOptions;

// The component tree alone, as the form description gives it.
class TfMainForm : public QWidget, public Ui::TfMainResource
{
public:
    explicit TfMainForm(QWidget* parent = nullptr);
};

// The progress tick that ProgressTimer posts to the main window.
constexpr unsigned WM_ProgressTick = WM_USER + 35;
// A network discovery run ended (wParam 0, lParam 0).
constexpr unsigned WM_NetworkDiscoveryEnded = WM_USER + 73;
// Time to see whether a discovery not asked by the user is due.
constexpr unsigned WM_NetworkIdleCheck = WM_USER + 80;
// Posted to itself by the construction (wParam 123, lParam 456); accepted
// and ignored, as are WM_USER + 66 and + 67.
constexpr unsigned WM_MainCreated = WM_USER + 64;

// The window's custom hint: shown after Delay ms, hidden after HideAfter ms
// (-1: the system's time).
class TBalloonHint : public QObject
{
public:
    explicit TBalloonHint(QObject* parent);
    int Delay = 800;
    int HideAfter = -1;
};

// The strip of result-page tab headers, as the scans manager sees it.
class TScanTabStrip : public IScanTabStrip
{
public:
    // The headers' Tab stops come right after before's.
    TScanTabStrip(QWidget& panel, QWidget& before) : panel_(panel), before_(before) {}
    int Width() const override;
    int MinHeight() const override;
    void SetHeight(int height) override;
    void OrderTabStops() override;

private:
    QWidget& panel_;
    QWidget& before_;
};

class TfMain : public TfMainForm, public IScanMainWindow, public IResultsMainWindow
{
public:
    // Builds the form, then runs MainCreate; exceptions of a step pass to the
    // caller.
    explicit TfMain(QWidget* parent = nullptr);
    // Frees what the construction made, each program-wide pointer cleared as
    // its object goes, then runs the shut-down sequence and deletes the
    // start-up object.
    ~TfMain() override;
    TfMain(const TfMain&) = delete;
    TfMain& operator=(const TfMain&) = delete;

    HWND Handle() const override { return window_.Handle(); }

    // What the pages of the searches and their grids reach of the window
    // (MainOptions.cpp).
    const sResultsOptions& ResultsOptions() const override { return resultsOptions_; }
    // The question with the remembered answer of its list among the options
    // (cbConfirmRemoveDupl ...), which the user's choice in it sets.
    int AskKeptAnswer(eKeptAnswer question, const QString& text) override;
    QWidget* MainForm() override { return this; }
    void SetRibbonVisible(bool visible) override;
    // The results' options as the controls give them now.
    sResultsOptions ResultsOptionsFromControls() const;
    // A control of the results' options changed (or the theme or the texts,
    // which give the grid colour and a tab caption): the record is filled
    // again and the results of every open search take it.
    void ResultsOptionChange();
    // Wires the controls of the results' options to ResultsOptionChange.
    void ConnectResultsOptions();
    // The search's page, copied from pScanResultRef into pScanResultRight,
    // with the cell hint's and the grid menu's pictures of fFormMurvo.
    void BuildPage(TScan& scan);
    void SendThreadCrashEvent(const QString& description) override;
    // A comparison worker has crashed on the described file: its crash is
    // counted and, when the settings allow, reported to the web service on a
    // thread of its own. Anything that fails is logged.
    void SendThreadCrashEventToServer(const QString& description);
    void ShowScanConfigPage() override;
    void ShowScanResultPage() override;

    // Loads the theme named in cbThemes and applies it: the folder tree's
    // fonts, the page controls' draw-tab handlers (none with a theme that
    // names a visual style), the popup menus' owner drawing; with relayout
    // also the layout and the control texts, whose error is logged and shown
    // once, what they set before it staying.
    void ApplyTheme(bool relayout);
    // The theme chosen in cbThemes becomes the setting and is applied with
    // the layout and the texts, also when it is the loaded one.
    void cbThemesChange();
    // The layout and text steps of a theme applied with relayout
    // (ApplyThemeLayout and ApplyTexts without one); tests replace it.
    std::function<void()> ThemeLayoutStep;
    // The layout of the current theme (MainLayout.cpp): the fonts, colours,
    // tab heights, tab and button pictures, highlight frames, icon and the
    // result pages' templates, each set whole from the theme and from the
    // sizes and places of the design, so that no run depends on the theme
    // before; the open result pages take their templates again. Runs at
    // construction and after every theme load with relayout, before the
    // texts, which measure in its fonts.
    void ApplyThemeLayout();
    // The captions and hints of the result page's templates in the current
    // language, then every open page takes them.
    void ApplyResultTemplateTexts();
    // Numbered step: an empty storage-folder edit receives the storage folder.
    void PrepareWorkingDirectoryStep3();
    // Puts the option controls kept in the settings store to their defaults
    // (MainControls.cpp).
    void SetControlDefaults();
    // The mode page's background under the mouse: the seven rollover labels
    // become transparent.
    void imFondMouseEnter(QObject* sender);

    // The themed tab drawing of the six page controls.
    // The draw-item hook of every theme-drawn menu item.
    void DrawMenuItem(QAction& item, QPainter& canvas, const QRect& rect, bool selected);
    void pcMainDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active);
    void pcConfigDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active);
    void pcCriteriaDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active);
    void pcFiltersDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active);
    void pcParamsDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active);
    void pcParamsExpertDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active);

    // The source tree built again from the disk: its nodes, their captions
    // and the file grid cut to its header; the user's two lists of files stay.
    void miDirsReLoadTreeExClick();

    // --- The mode panel and the criteria page (MainMode.cpp) ---------------------------

    // The search mode: 0 identical files, 1 similar media content, 2 media
    // sorted by criteria; the mode pictures' Tags show it.
    int GetScanMode() const { return ScanMode; }
    // Shows mode 0, 1 or 2: the Tags, the pictures, the background and the
    // rollover zones; another value only sets the zones. A media mode while
    // no media comparison exists gives mode 0, with an Info entry.
    void SetScanMode(int mode);
    // A mode picture or label: its mode when it differs, then the
    // configuration is refreshed in every case.
    void imModeFileXClick(QObject* sender);
    // A media row's paint box or label: its button toggles, then the
    // configuration is refreshed.
    void lImagesClick(QObject* sender);
    void lVideosClick(QObject* sender);
    void lAudiosClick(QObject* sender);
    // A sensitivity label or paint box: the slider goes to its Tag.
    void lSensibilityNormalClick(QObject* sender);
    // Dragging the slider's cursor: with the left button held and the
    // pointer (in pMode's coordinates) on the bar, the cursor snaps to a
    // tick within 2 pixels.
    void sSensibilityCursorMouseMove(Qt::MouseButtons buttons, const QPoint& inMode);
    // A press on the bar moves the cursor one tick toward it.
    void sSensibilityVertMouseDown(const QPoint& inMode);
    // Brings tabs, enabled states, the sensitivity controls and the Start
    // button in line with the mode and the check states.
    void UpdateScanConfig();
    // True when a search may start with the page as it is.
    bool CanStartScan() const;

    // The criteria page (MainCriteria.cpp). A criterion box's handler: its
    // Checked state becomes the Enabled state of the controls of its row, in
    // their order; a file-property row then refreshes the configuration.
    // Connected to the boxes' state change, so a change made in code runs it.
    void CriterionBoxClick(QCheckBox* box);
    // The entry "unselect all" of the page's menu shows only on the criteria
    // and filter pages.
    void pmSelectParamsPopup();
    // Unchecks the check boxes of the active criteria tab, or switches the
    // filter toggles off, each through its own handler.
    void miCriteriaFiltersUnselectAllClick();
    // The criteria page shown: its first showing in a media mode brings the
    // first chosen media kind's tab forward, once in the program's run.
    void tsCriteriaShow();
    // The theme's statistics fonts on the result pages' templates: each value
    // label its values font, each caption its captions font.
    void ApplyStatsTemplateFonts();
    // The results sheet shown: its placeholder panel only without searches.
    void tsScanResultShow();
    // The expert options whose change clears the cache: the value on entering
    // is remembered in the control's Tag; a change asks for the cache
    // clearing and puts the remembered value back unless it is accepted.
    void leImageMargin100ValueEnter();
    void leImageMargin100ValueKeyUp();
    void cbImageMargin100ModeEnter();
    void cbImageMargin100ModeClick();
    void cbVideoAnalysisModeEnter();
    void cbVideoAnalysisModeClick();
    // Asks whether the cache may be cleared; true on Yes.
    bool ConfirmCacheClearing();
    // Empties the cache database and the cache and temporary folders;
    // refused with a Warning while a search identifies or compares.
    void ClearCacheDbLite();
    // One wheel notch over a media tab's scroll box scrolls it one line.
    void sbCriteriaImageMouseWheelDown();
    void sbCriteriaImageMouseWheelUp();
    void sbCriteriaVideoMouseWheelDown();
    void sbCriteriaVideoMouseWheelUp();
    void sbCriteriaAudioMouseWheelDown();
    void sbCriteriaAudioMouseWheelUp();

    // --- The filters and the configuration reset (MainFilters.cpp) -------------------

    // A filter switch's handler: its Enabled state goes to the controls of
    // its row, in their order; then the filter tab's caption. Connected to
    // the switch's state change, so a change made in code runs it.
    void tsFilenameWildcardsClick();
    void tsPathWildcardsClick();
    void tsMinMaxFileDateClick();
    void tsMinMaxFileSizeClick();
    // The path memo changed: the keep-tree box is usable exactly when the
    // text holds a wildcard.
    void mPathWildcardsChange();
    // Appends each folder the user picks as a line of its path and "/",
    // unless the list holds that line already (without case on a volume
    // that folds case).
    void miPathWildcardsAddFoldersClick();
    // The calendar buttons: hide the calendar when shown, else show it for
    // the button's edit. A date that does not parse throws Exception
    // "Invalid date format", the calendar left hidden.
    void bbDateFromClick();
    void bbDateToClick();
    void ShowDateCalendar(QToolButton* button);
    // A day clicked writes the edit the calendar serves; the pointer
    // leaving it hides it.
    void mcMinMaxFileDateClick();
    void mcMinMaxFileDateMouseLeave();
    // A date edit left with a text that does not parse: the range message,
    // and the focus goes back to the edit.
    void leDateFromExit();
    void leDateToExit();
    void ShowDateRangeError();
    // The cache-age edit: the setting takes its number at every change; a
    // text that is no number throws EConvertError, the setting kept.
    void leDeleteCacheTooOldDaysChange();
    // The window-level handlers; each does nothing without the searches'
    // pages.
    void cbAutoHideEmptyGroupsClick();
    void FormResize();
    void pcMainChange();
    // The filter tab's caption with its count of filters on.
    void UpdateFiltersTabCaption();
    // Puts the whole search configuration to its defaults: the first pages,
    // mode 1, every criterion and filter. Called with the menu entry
    // miScanConfigDefault as sender, the checked profile is unchecked too.
    void miScanConfigDefaultClick(QObject* sender);
    // The checked entry of the profiles menu, or null.
    QAction* CheckedProfileMenuItem() const;
    // The file-name masks the configuration reset offers, in their order.
    static const QStringList& FilenameWildcardsPresets();
    // Today's local date for the configuration reset; tests replace it.
    std::function<QDate()> Today;
    // The folder and file dialogs of the path list, the black list and the
    // storage folder (null: the desktop's); tests replace it.
    std::shared_ptr<IFolderChooser> PathFolderChooser;

    // --- Named search profiles (MainProfiles.cpp) -------------------------------------

    // Loads the profile named by the text, a name or a profiles-menu caption
    // (the name before its "[Ctrl+" suffix). A success checks the profile's
    // entry; a failure leaves the check where it was and, with report, tells
    // the user: text 12028 for a profile that does not exist, else which
    // value stopped the load. True when the load failed.
    bool LoadProfile(const QString& text, bool report = false);
    // Loads the profile of exactly this name (LoadProfile without the
    // caption's suffix); failure, when given, receives why it failed.
    bool LoadProfileNamed(const QString& name, bool report, sProfileLoadFailure* failure = nullptr);
    // A profiles-menu entry clicked: loads the profile of exactly its name,
    // and tells the user when that fails.
    void ProfileMenuItemClick(QAction* item);
    // Saves the search configuration into the checked profile, after text
    // 12216 when ask is set; nothing without a checked entry or an answer
    // other than Yes. An edit that holds no number throws EConvertError and
    // writes nothing.
    void UpdateCurrentProfile(bool ask);
    // The profiles menu filled again from the store, no entry checked.
    void RebuildProfilesMenu();
    // The profiles menu's entries: the profiles window, and the update of the
    // checked profile after text 12216.
    void miProfilesManageClick();
    void miProfileCurrentUpdateClick();
    // Numbered construction step: drops a save cut short, makes "Profile 0"
    // when there is no profile, fills the menu and loads the command line's
    // profile (its failure sets ProfileFailed), else the default one; a
    // failure is told (once the controls have their texts, which name its
    // damaged value: TellHeldProfileFailure) and the start goes on.
    void PrepareProfile();
    // Tells the failure of the start-up profile's load that PrepareProfile
    // held, once.
    void TellHeldProfileFailure();

    // --- The configuration page (MainParams.cpp) -------------------------------------

    // Wires the page's buttons, switches and the ribbon's menu; the switches'
    // handlers run whenever their state changes, also by code (the settings
    // load and the defaults rely on it).
    void ConnectParamsPage();
    // The normal settings and every option to their defaults, "VRX Blue"
    // selected when listed, and the theme applied with layout and texts.
    void bParamsDefaultClick();
    // After text 10586 answered Yes: every setting and every option to their
    // defaults; the theme stays.
    void bParamsDefaultLowLevelClick();
    // The ribbon follows cbRibbonVisible.
    void cbRibbonVisibleClick();
    // The ribbon's menu entry and a double click on its picture untick
    // cbRibbonVisible.
    void miHideRibbonClick();
    void imgRibbonDblClick();
    // Log level 3 when ticked, else 2.
    void cbLogLevel3Click();
    // Ticked: log level 3, crash mode and the window's debug flag on;
    // unticked: level 2 (whatever cbLogLevel3 says), both off.
    void cbDebugModeClick();
    void cbCrashModeClick();
    // The files the program moved into the storage folder (its record,
    // lib/StorageFolder.h) are deleted for good after text 10898, with the
    // folder and their count, answered Yes; what cannot go stays. A folder
    // that is no folder of its own (IsFolderTooWideToEmpty) or has no
    // marker of the program's is refused with error 10901 and nothing is
    // deleted; a missing one gives 10900. Ends with 11494 once emptied or
    // found missing.
    void bTrashEmptyClick();
    // The storage folder in the file manager, or through the desktop.
    void bTrashOpenExplorerClick();
    // The Expert sheet shows while cbShowParamsExpert is ticked, and comes
    // forward as it appears.
    void cbShowParamsExpertClick();
    // The scroll box fits the page, 8 pixels short of it.
    void tsParamsShow();
    // The proxy dialog, modal, freed when closed.
    void bProxyClick();

    // --- The help, about and debug pages (MainHelp.cpp) -------------------------------

    // Wires the link labels of the help and about pages and the debug
    // page's buttons.
    void ConnectHelpPages();
    // The help page built on each show: the user guide's heading, picture
    // and link, then one link a tutorial of the language table (texts 17001
    // to 17010, a title and an address each), 38 pixels apart; a tutorial
    // without title or address takes no room. Hiding the page frees them.
    void tsHelpShow();
    void tsHelpHide();
    // The link handlers of both pages: the address opens in the browser when
    // it is an http or https address, else it is logged and left.
    void VideoLinkClick(const QString& link);
    void llHelpUserGuideLinkClick(const QString& link);
    void ll7ZipLinkClick(const QString& link);
    void llWebSiteLinkClick(const QString& link);
    // The debug page's calculator: A and B in hexadecimal ("0x" optional),
    // their digits and bits, then the result of the operation on all 64
    // bits. A text that is no number raises EConvertError, the memo kept.
    enum class eBitOperation { Xor, And };
    void DebugBitOperation(eBitOperation operation);
    void bDebugXORClick();
    void bDebugANDClick();
    void bHide_tsDebugClick();
    // A tutorial link and its picture, made by tsHelpShow.
    struct sHelpLink
    {
        QPointer<QLabel> Link;
        QPointer<QLabel> Picture;
    };
    // The links of the help page while it is shown; null between visits.
    std::unique_ptr<std::vector<sHelpLink>> HelpPageList;

    // --- The search page's keys (MainKeys.cpp) ----------------------------------------

    // Normal gives maximised, maximised gives full screen, both without the
    // ribbon; full screen (or minimised) gives the normal window with the
    // ribbon as cbRibbonVisible says.
    void ToggleFullScreen();
    // The pointer entered the starting tip's strip: the second time in the
    // program's run, the starting tip is asked for 1000 ms later.
    void pbTipOnStarting1MouseEnter();
    // The system's beep (QApplication::beep); tests replace it.
    std::function<void()> Beep;
    // The key events carry xkb key codes (X11, Wayland): the digits of the
    // top row are known by their codes, whatever the layout and Shift.
    bool XkbKeyCodes = false;

    // --- Caches, excluded files and control texts (MainCaches.cpp, MainTexts.cpp) -----

    // Empties the pairs never reported similar.
    void ClearCacheForceSimilarity();
    // Empties the three lists of excluded files, then the memo shows them.
    void ExcludedFilesClearAll();
    // Every cache, after text 12216 when confirm is set; the database only
    // when it is ready (its message shown otherwise).
    void ClearAllCaches(bool confirm);
    // The memo shows the report of the excluded files, read again.
    void RefreshExcludedFilesMemo();
    // The expert page's memo shows the crash bookkeeping's report of its
    // three lists (TCrashFiles::GetReport, first form) under headings a
    // user reads, "none" under an empty list.
    void ShowExcludedFiles(const QString& report);
    void bClearCacheAllClick();
    void miClearCacheDbLiteClick();
    void miClearCacheForceSimilarityClick();
    void miClearCacheExcludedFilesClick();
    void bClearExcludedFilesClick();
    void miExcludedFilesClearCrashOnlyClick();
    void miExcludedFilesClearProcessingOnlyClick();
    void miExcludedFilesClearBlackListOnlyClick();
    void bRefreshExcludedFilesClick();
    // The chosen files join the black list in order (PathFolderChooser).
    void bExcludedFilesAdd2BlackListClick();
    // The chosen folder becomes the storage folder when it is empty or
    // marked as the program's storage already (IsAcceptableStorageFolder);
    // any other is refused with 10980.
    void btTrashClick();
    // A path typed into eTrash is checked as a chosen one when the field is
    // left: refused with 10980 (10900 for a path that is not a full one),
    // the field takes back its text from before the typing.
    void eTrashEditingFinished();
    // The window's hints, and the searches' mirror, follow cbShowHint; serves
    // cbShowCellHint and cbNoSoundEffects too.
    void cbShowHintClick();
    // After a mouse release on cbShowHint left ticked: every tip counter
    // starts again, switched-off tips included.
    void cbShowHintMouseUp();
    // Whether the window shows its controls' hints.
    bool HintsShown = true;

    // The control-text step: every caption, hint, edit label, menu entry,
    // list and header cell of the window from the current language, the
    // theme's tab margins and the settings, each written whole, so that a
    // second run gives the same texts; the open result pages take their
    // templates' new texts. Runs at construction, after a theme is applied
    // with its layout and after a change of language.
    void ApplyTexts();
    // The window's caption: the version banner, after "<Debug mode set> "
    // while the debug flag is set.
    void UpdateCaption();
    // The language chosen in cbLang is loaded and the texts applied again;
    // one that does not load leaves the previous one, with an error message.
    // An error of the text step is logged and shown once; the texts it
    // wrote before stay.
    void cbLangChange();
    // The captions of the source tree's menu.
    void SetDirsMenuTexts();
    // The text step of a change of language (ApplyTexts without one); tests
    // replace it.
    std::function<void()> LanguageTextStep;
    void SetStartTexts();
    // Japanese and Russian with a tab font that cannot show them: "Arial".
    void FixTabFontForLanguage();
    // The criteria tab's caption with its count of criteria on.
    void UpdateCriteriaTabCaption();

    // The six page controls whose tabs the theme draws, in their order.
    QList<TPageControl*> ThemedPageControls() const;
    // The seven rollover labels, in their order.
    QList<QLabel*> RolloverLabels() const;

    std::int32_t NumScansStarted = 0;
    bool FirstActivationDone = false;
    // The moment of the last accepted start request, and of the first start
    // of overlapping searches (0: none), on the one monotonic clock
    // (TickClock), whose milliseconds never wrap.
    std::uint64_t LastStartTick = 0;
    bool DebugModeOn = false;
    std::uint64_t ScanStartTick = 0;
    QList<TPopupMenu*> PopupMenus;
    QList<QWidget*> FilesPropertiesBoxes;
    QList<QWidget*> FileXOptionsBoxes;
    QList<QWidget*> ImageCriteriaBoxes;
    QList<QWidget*> VideoCriteriaBoxes;
    QList<QWidget*> AudioCriteriaBoxes;
    QList<QWidget*> FilterSwitches;
    // Freed when its thread ends: told to quit, never deleted here.
    TTimerEx* ProgressTimer = nullptr;
    TTimerEx* NetServTimer = nullptr;
    TSensibilitySlider* SensibilitySlider = nullptr;
    // The worker crash reports on their threads; made by the first one.
    TCrashReporter* CrashReporter = nullptr;
    // The answer of the close query; identification threads may read it.
    std::atomic<bool> CloseAccepted{false};
    TTreeEx* TreeEx = nullptr;
    // Key preview: the window sees key releases before the focused control.
    bool KeyPreview = false;
    // The last key that went down at the key preview's target, as it went
    // down: its release acts with the modifiers held at the press, so a
    // quick tap whose Ctrl comes up first still counts as Ctrl and the key.
    struct sPressedKey
    {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode = 0;
        QString text;
    };
    std::optional<sPressedKey> PressedKey;
    TBalloonHint* bhHint = nullptr;
    // The searches' tab headers and pages; made with the scans manager.
    TScanPages* ScanPages = nullptr;
    // The window's state when it was last closed, as the settings store keeps
    // it (value "WindowState" of "Controls"): 1 maximised, 0 not.
    std::int32_t SavedWindowState = 0;

    // Starting a search (MainScan.cpp). True when the cache database has
    // opened every table; otherwise logs why, shows it unless silent, and
    // returns false.
    bool VerifyDbLiteReady(bool silent);
    // Turns the controls into the scan parameters and the criteria, logs
    // them and makes the search with its identification window; a thread
    // override of 0 means none. A number edit without a number or a date
    // that does not parse raises EConvertError or Exception, the search
    // number used up.
    void StartScan(std::int32_t threadOverride, bool unattended);
    // The search as the controls set it now, in one place.
    sSearchOptions SearchOptionsFromControls() const;
    // The records StartScan makes of the controls, for the search number:
    // those of SearchOptionsFromControls (SearchOptions.h).
    void MakeScanRecords(std::int32_t searchId, std::int32_t threadOverride, sScanParams& params,
                         sCriteria& criteria);
    // The unattended start of the command line (a profile that loaded and
    // AutoStart): waits up to 10 s for the cache database, then starts. A
    // start that cannot happen (the profile failed, the database never got
    // ready, the controls did not convert) ends the unattended run.
    void CmdLineAutoStart();
    // The cache database's open state (0 ready, 1 opening, else failed),
    // the tick clock and the pause of the unattended wait; tests replace them.
    // The clock is read by identification threads too: set it before any
    // search.
    std::function<std::int32_t()> DbOpenState;
    std::function<std::uint64_t()> TickClock;
    std::function<void(int)> SleepMs;
    // Milliseconds of TickClock (the steady clock without one).
    std::uint64_t Now() const;

    // --- A search's life on the window (MainHub.cpp) ----------------------------------

    // The window's own messages, WM_USER + 35 to WM_USER + 90, in one table;
    // false for a message that goes on to the base class. A message naming
    // a search the scans manager no longer holds is taken and ignored.
    bool Dispatch(unsigned msg, WPARAM wParam, LPARAM lParam);
    // The Start button, and F3 (single thread) and F4.
    void bStartClick();
    // The guarded start request: nothing while Ctrl or Alt is down, nor
    // within 1500 ms of the last accepted one (unless Escape is down); then
    // the cache database's readiness and StartScan, whose conversion error
    // is logged and shown. singleThread: one worker per pool.
    void TryStartScan(bool singleThread);
    // Identification ended (the search and its eIdentifyState):
    // a search about to compare gets its page and is shown; nothing to scan
    // is told (and ends an unattended run); the manager forgets the
    // preparation in every case.
    void WM_FilesIdentified(TScan* scan, std::int32_t state) override;
    // The search began comparing: progress timer, locked controls, the
    // first start's tick, the crash record.
    void OnScanStarted(TScan* scan) override;
    // A status the search reported and applied: logged; Aborting and
    // Ending end it on the window.
    void WM_ScanChangeStatus(TScan* scan, std::int32_t status) override;
    // The end of a search: log, sound, and when it was the last running
    // one the timer, the controls, the taskbar, the crash record, the
    // keep-awake lock and the sleep countdown. A stopped search of an
    // unattended run is its failure; with AutoClose the run ends.
    void OnScanEnded(TScan* scan);
    // Each 800 ms while searches run: the shown search's progress and the
    // taskbar; every second tick the others' with a page.
    void WM_ScanProgressTick(WPARAM wParam, LPARAM lParam);
    // The keep-awake step: when cbKeepSystemAwake is ticked (or forced), the
    // first call arms, later calls ask the system to stay awake at most
    // every 20 s. Any thread: atomics only.
    void PreventSystemSleep(bool force) override;
    // A finished search's page closes; the last one leaves the taskbar at
    // 0, the strings bank empty and a leak report.
    void WM_ScanCloseRequest(TScan* scan) override;
    // A search that never compared is gone.
    void WM_ScanDeleted(WPARAM wParam, LPARAM lParam);
    // The tip of the number.
    void ShowTip(std::int32_t tip);
    // A discovery not asked by the user, when one is due and no search
    // exists.
    void WM_NetworkIdleCheck(WPARAM wParam, LPARAM lParam);
    // Files and folders dropped on the source tree (MainDrop.cpp): onto
    // "Search for files" or "Compare files" they fill its list; anywhere
    // else in the tree each folder is ticked as a source. names are the
    // dropped paths in drop order, point is in the window's coordinates.
    void WMDropFiles(const QPoint& point, const QStringList& names);

    // --- The source tree's panel and its file grid (MainDirs.cpp, MainFiles.cpp) ------

    // The tree's paint box and scroll box: the mouse in the paint box's
    // coordinates, a click beside the rows, one line per wheel notch; the
    // scroll range follows the paint box. Each returns true when it used
    // the event up.
    bool DirsPanelEvent(QObject* watched, QEvent* event);
    // The hint over a node of the tree: for a partly ticked folder, whether
    // its own files are searched; else none.
    QString DirsNodeHint(const TTeDir* node) const;
    void pbDirsMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& at);
    void pbDirsMouseMove(Qt::KeyboardModifiers shift, const QPoint& at);
    void pbDirsMouseLeave();
    void pbDirsDblClick(const QPoint& at);
    void sbDirsClick();
    // One wheel notch: one vertical increment, 22 pixels times the system's
    // wheel-scroll lines.
    void sbDirsMouseWheelDown();
    void sbDirsMouseWheelUp();
    // The tree's menu about to open at the point (paint-box coordinates):
    // the popup node, the captions in the current language and the items
    // the node's kind offers.
    void pmDirsPopup(const QPoint& at);
    // The items act on the popup node as it is when they run: a node
    // destroyed since the menu opened is never touched.
    void miDirsOpenExplorerClick();
    void miDirsAddFiles2ListClick();
    void miDirsClearFiles2ListClick();
    void miNetworkScanClick();
    void miDirsAddHostNameClick();
    void miRemoveHostNameClick();
    void miDirsUncheckAllClick();
    // The file grid: the header row is the grid's one fixed row whenever
    // files follow it; the current row leaves it then.
    void FixFilesGridHeader();
    // One cell in the theme's tree colours, its text cut with the ellipsis
    // to the column.
    void sgFilesDrawCell(QPainter& canvas, int col, int row, const QRect& rect, bool selected);
    // The header texts and the grid menu's captions in the current language.
    void SetFilesGridTexts();
    void sgFilesDblClick();
    void pmFilesPopup();
    void miFilesOpenClick();
    void miFilesExplorerClick();
    void miFilesPropertiesClick();
    // The real path of the grid's current file; empty without a selected
    // tree node or a current file row.
    QString GetSelectedFilePath() const;
    // The file dialog of the tree menu's "Add files to the list" (null: the
    // desktop's); tests replace it.
    std::shared_ptr<IFolderChooser> FilesChooser;
    // The server-name dialog: the modal result (1 OK) with the name typed;
    // null: the program's own (ShowAddServerName); tests replace it.
    std::function<int(QString& name)> AddServerNameDialog;

    // The network layer as the window reaches it; null: the program's own.
    INetworkNodes* NetworkNodes() const;
    void SetNetworkNodes(INetworkNodes* nodes);
    // Whether a key is down (IsKeyDown); tests replace it.
    std::function<bool(int)> KeyDown;
    // The system's keep-awake request (KeepSystemAwake); any thread; tests
    // replace it before a search.
    std::function<void()> KeepAwakeCall;
    // Mirror of cbKeepSystemAwake for the identification threads.
    std::atomic<bool> KeepSystemAwakeOn{false};
    // The tick counter of WM_ScanProgressTick.
    std::uint32_t ProgressTicks = 0;
    // The keep-awake state: armed, and the tick of the last call.
    std::atomic<bool> KeepAwakeArmed{false};
    std::atomic<std::uint64_t> KeepAwakeLastTick{0};

    // --- First activation and start-up checks (MainWeb.cpp, MainChecks.cpp) -----------

    // The first activation, once a run and only while AS2S is not 0: the
    // update check, the installation statistic and the discovery timers, in
    // this order. Each is a numbered step that logs and survives its own
    // failure. Activations reach it through the event queue.
    void FormActivate();
    // Showing the window does nothing of its own.
    void FormShow();
    // The update check: due from the third start, with cbCheckNewVersion
    // ticked and more than five days (unsigned) since LastCheckUpdate, or
    // always with force. LastCheckUpdate takes the time before the request;
    // the request goes out without the window waiting for it, and its
    // answer comes back through the event queue: a version later than the
    // running one and than LastCheckUpdateVersion is remembered there and
    // shown in the new-version dialog.
    void CheckNewVersion(bool force);
    // The installation statistic, sent once at the third start (or with
    // force); nothing at all while AS2S is 0. Its answer is not read.
    void StatNewVrxInstall(bool force);
    // The update check's answer (its result and payload), on the main thread.
    void OnUpdateCheckAnswer(std::int32_t result, const QString& answer);
    // The web requests of the window whose answer has not come back yet.
    int WebRequestsPending = 0;
    // With ScanOnStart a discovery check (WM_NetworkIdleCheck) 4000 ms from
    // now; with PeriodDiscov n > 0 a repeating one every n s (NetServTimer).
    void PrepareNetServStep2();
    // Seconds since 1970 UTC of UnixClock, or of the system's clock.
    std::uint32_t UnixNow() const;
    // The clock of the update check, the delayed post of the first discovery
    // check and the new-version dialog (null: the program's own); tests
    // replace them.
    std::function<std::uint32_t()> UnixClock;
    std::function<void(HWND, unsigned, WPARAM, LPARAM, int)> DelayedPost;
    std::function<void(const QString&)> NewVersionDialog;

    // Numbered construction step: worker threads' entries come through the
    // window from now on; the computer's summary and the desktop's thumbnail
    // cache go to the log.
    void PrepareLogsStep2();
    // The desktop settings that spoil thumbnails or secure requests
    // (DesktopSettings), each found one in mConfigIssues, and the outcome
    // logged as a Warning.
    void ConfigIssues();
    // Three lines in mConfigIssues: the issue, its remedy, an empty line.
    void AddConfigIssue(const QString& title, const QString& text);
    // lReady4Release shows the maintenance modes in force (start file, log
    // level 3, debug mode, crash mode); none leaves it as it was.
    void CheckReady4Release();

    // Closing (MainClose.cpp). The close query: true when the window may
    // close; asks while searches are open, unless a profile was named or the
    // end was requested.
    bool FormCloseQuery();
    // The session or Ctrl+C asked the program to end: the close asks
    // nothing.
    bool EndRequested = false;
    // Called once the window has accepted a close: the program ends with its
    // main window, whatever other window is still open.
    std::function<void()> OnClosed;
    // An unattended run that cannot go on: the failure recorded for the exit
    // code and the window's close posted (once; nothing after a close).
    void EndUnattendedRun(int code);
    // Stops every search, saves the kept controls, purges the caches; each
    // step catches and logs its own failure.
    void FormClose();
    void PurgeFilesInCache();

protected:
    bool event(QEvent* event) override;
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The record the results read; see ResultsOptionChange.
    sResultsOptions resultsOptions_;
    // The mode SetScanMode set.
    int ScanMode = 0;
    void MainCreate();
    // Each labelled edit's label is shown, hidden, enabled and disabled with
    // its edit.
    void AttachEditLabels();
    void ManageCrashFiles();
    bool unattendedEndPosted_ = false;
    void LogForceSimilarity();
    void FillMaxThreads();
    void FillControlLists();
    void ApplyGeometry();
    // The least size of the window that shows the Start button, the main and
    // configuration tabs and a strip of the source tree, as laid out now.
    QSize ReachableSize() const;
    // A window system that ignores the minimum size (no window manager) gets
    // the window back to it once.
    void KeepMinimumSize();
    QSize refusedSize_;
    // The window's place (of its frame) and size while it is neither
    // maximised, full screen nor minimised: what a maximised window comes
    // back to.
    QRect normalPlace_;
    void NoteNormalPlace();
    // The window comes back as it was closed: its size and place in the
    // settings' AppliLeft, AppliTop, AppliWidth and AppliHeight (as
    // ApplyGeometry reads them), maximised or not in SavedWindowState.
    void KeepGeometry();
    void TreeNodeEvent(TTeDir* node, int event);
    // The rows of the cloud-folder table, in the source tree's order.
    TCloudFolderBoxes CloudFolderBoxes() const;
    // The key preview's handler of a key release (MainKeys.cpp): on the
    // search page, the profile, start, cache, profiles, tree and full-screen
    // keys; never a key of the desktop (Alt, Super) nor an editing key of
    // the focused text control.
    void FormKeyUp(QKeyEvent& event);
    // The key preview's events at its target: a press is kept, its release
    // goes to FormKeyUp as the key was pressed.
    void KeyPreviewEvent(QKeyEvent& event);
    // The widget that receives the window's keys first: the focused one, or
    // the window.
    QWidget* KeyPreviewTarget();
    // A key that a control of the results sheet left to its parents
    // (MainKeys.cpp): Ctrl+Tab and Ctrl+Shift+Tab show the next or the
    // previous search's page, as the page controls' own do with their pages;
    // with fewer than two pages they go on to the main pages. True when the
    // key was used up.
    bool ResultPagesKey(const QKeyEvent& event);
    // Wires the state changes that refresh the configuration.
    void ConnectModePanel();
    // The mode panel's background picture of the mode, fitted to the panel.
    void ShowModeBackground();
    // The mode panel's mouse events and keys; true when the event was used
    // up.
    bool ModePanelEvent(QObject* watched, QEvent* event);
    // A key pressed on a mode's row or on the slider with the focus: the
    // rows go up and down and Space chooses one's mode; the slider goes a
    // tick up or down, or to either end. True when the key was used up.
    bool ModePanelKey(QObject* watched, const QKeyEvent& event);
    // The rollover label whose zone the control lights (a rollover label
    // its own); null for another control.
    QLabel* RolloverZoneOf(const QObject* control) const;
    // Wires the criteria rows, the page's menu and the expert options.
    void ConnectCriteriaPage();
    // The criteria page's focus, key, show and wheel events; true when the
    // event was used up.
    bool CriteriaPageEvent(QObject* watched, QEvent* event);
    // The change of an expert option needing the cache cleared: true when
    // accepted; false when refused while a search identifies or runs, or
    // declined.
    bool AcceptCacheClearingChange(const QString& function, const QString& value);
    // A drop-down's choice that needs the cache cleared.
    void ConfirmedChoice(QComboBox& box, const QString& function);
    // Wires the tree's panel and menu, and the file grid with its menu.
    void ConnectDirsPanel();
    void ConnectFilesGrid();
    // Wheel angle over the tree not yet amounting to a notch.
    int dirsWheelRest_ = 0;
    // Wires the filter switches, the path memo and its menu, the calendar,
    // the date edits, the cache-age edit and the window-level handlers.
    void ConnectFilterPage();
    // The date edits' focus loss and the calendar's pointer leaving; false:
    // the event goes on.
    bool FilterPageEvent(QObject* watched, QEvent* event);
    // Set while a date's range message is shown and the focus goes back, so
    // that the other date edit, left on the way, is not checked too.
    bool dateErrorShowing_ = false;
    // A date edit left: its text checked, the range message when it is no
    // date.
    void DateEditExit(QLineEdit& edit);
    // True while a search identifies its files or compares them.
    bool AnySearchBusy() const;
    // The ribbon's double click and menu, and the show and hide of the
    // configuration and help pages; true when the event was used up.
    bool ParamsPageEvent(QObject* watched, QEvent* event);
    // Wires the buttons and menu entries of the caches, the excluded files,
    // the storage folder, the hint switch and the language.
    void ConnectCachesPage();
    // The hints hidden, and the hint switch's mouse release; true when the
    // event was used up.
    bool CachesPageEvent(QObject* watched, QEvent* event);
    // Asks text 12216; on Yes empties the chosen lists, logs and refreshes
    // the memo.
    void ClearExcludedList(int list, const char* function, const char* message);
    // A configuration tab's caption: its text and its count as a circled
    // number (an invisible run as wide for none), between the trims.
    void SetConfigTabCaption(QWidget* tab, int textId, int count);
    // Wheel angle not yet amounting to a notch, per media scroll box.
    int wheelRest_[3] = {0, 0, 0};

    // The checked profile entry when the pointer last rested on an entry of
    // the profiles menu, before a click moved the check; none: not known.
    std::optional<QPointer<QAction>> profileCheckBeforeClick_;
    // The start-up profile's failure, told once the controls have their
    // texts.
    std::function<void()> heldProfileFailure_;
    TMsgWindow window_{this};
    std::unique_ptr<INetworkNodes> ownNetworkNodes_;
    INetworkNodes* networkNodes_ = nullptr;
    // The strip's Tab stops after the main tabs'.
    TScanTabStrip tabStrip_{*pScanResultTabs, *pcMain->tabBar()};
    TMainLogReceiver logReceiver_;
};

// Set at the first showing of the criteria page in a media mode; never
// cleared in the program's run.
extern bool CriteriaFirstShowDone;
// Set by the entry function while the main window exists.
extern TfMain* fMain;
// The private fonts of the themes and the current theme's name; made by the
// main window, freed by it.
extern TThemeFonts* gThemeFonts;
// The searches of the run; made and freed by the main window.
extern TScansManager* ScansManager;
