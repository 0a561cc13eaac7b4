#include "ui/Main.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QScreen>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTimer>

#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "dblite/DBLite.h"
#include "dblite/DBLiteDesc.h"
#include "decode/AVcodec.h"
#include "devices/SysInfoVolumes.h"
#include "widgets/Align.h"
#include "widgets/FocusMark.h"
#include "widgets/LibClassMediaPlayer.h"
#include "widgets/LibGenControls.h"
#include "lib/LibGenInput.h"
#include "lib/LibSpec.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "themes/ThemeDraw.h"
#include "lib/TimerEx.h"
#include "media/IdCards.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/Logind.h"
#include "widgets/ToggleSwitch.h"
#include "results/ScanGrid.h"
#include "results/ScanPage.h"
#include "scan/ForceSimilarity.h"
#include "scan/GroupPool.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/CrashFiles.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "startup/StartFile.h"
#include "themes/Hint.h"
#include "platform/Font.h"
#include "themes/ThemeFonts.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/DeferredMediaPlayer.h"
#include "ui/DiskView.h"
#include "ui/FormMurvo.h"
#include "ui/MainControls.h"
#include "ui/MainCrashReports.h"
#include "ui/NetworkNodes.h"
#include "ui/SensibilitySlider.h"
#include "ui/TaskbarProgress.h"
#include "ui/TreeEx.h"

TfMain* fMain = nullptr;
TThemeFonts* gThemeFonts = nullptr;
TScansManager* ScansManager = nullptr;

namespace {

const QString kUnit = QStringLiteral("Main");
const QString kMainCreate = QStringLiteral("MainCreate");

void LogInit(int line, const QString& function, const QString& description, const QString& details = QString())
{
    LogAdd(kUnit, line, function, description, eLogLevel::Init, details);
}

// A numbered step: the next number, "Begin Step", the work, "End Step" with
// the counter's value then.
template <class F>
void NumberedStep(int line, const QString& function, F&& work)
{
    ++InitStepCount;
    LogInit(line, function, QStringLiteral("Begin Step ") + QString::number(InitStepCount));
    work();
    LogInit(line, function, QStringLiteral("End Step ") + QString::number(InitStepCount));
}

template <class T>
void FreeAndClear(T*& pointer)
{
    T* object = pointer;
    pointer = nullptr;
    delete object;
}

// A tab of the window's page controls as the theme paints it: the caption of
// the page at the tab's index (a hidden page keeps its index in the tab bar),
// the same offsets in both states.
void DrawWindowTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active,
                   TColor selectedBack, const TImageList* images, QPoint textOffset = {})
{
    TThemeTabParams params;
    params.SelectedTextOffset = textOffset;
    params.TextOffset = textOffset;
    params.SelectedBack = selectedBack;
    params.Caption = control.tabText(index);
    params.Images = images;
    params.Active = active;
    DrawThemedTab(control, canvas, index, rect, params);
}

QWidget& ScrollContent(QScrollArea& box)
{
    return *box.widget();
}

// The result page's templates take their fonts by pixel height, as they
// were designed; the form description knows only point sizes.
void SetResultTemplateFonts(QWidget& form)
{
    struct sTemplateFont
    {
        const char* name;
        const char* family;
        int pixels;
        bool bold;
    };
    static const sTemplateFont kFonts[] = {
        {"pLeftRef", "Arial", 13, false},
        {"lProgressRef", "Arial", 12, true},
        {"lNumThreadsRef", "Arial", 11, false},
        {"lDebugRef", "Arial", 11, false},
        {"sgExifRef", "Arial", 11, false},
        {"dgScanRef", "Consolas", 12, false},
        {"lJobRunningRef", "Trebuchet MS", 13, false},
        {"lCellHintFilenameRef", "Trebuchet MS", 12, false},
        {"lCellHintFolderRef", "Trebuchet MS", 12, false},
        {"lCellHintSizeRef", "Trebuchet MS", 12, false},
        {"lCellHintTimeRef", "Trebuchet MS", 12, false},
        {"sbStatsHistoRef", "Lucida Console", 13, false},
        {"lHistoTitleRef", "Arial", 11, false},
        {"lHistoExtRef", "Lucida Console", 11, false},
        {"lHistoValRef", "Arial", 11, false},
    };
    const auto set = [&form](const char* name, const char* family, int pixels, bool bold) {
        auto* control = form.findChild<QWidget*>(QLatin1String(name));
        if (control == nullptr)
            return;
        QFont font{QString::fromLatin1(family)};
        font.setPixelSize(pixels);
        font.setBold(bold);
        control->setFont(font);
    };
    for (const sTemplateFont& font : kFonts)
        set(font.name, font.family, font.pixels, font.bold);
    // The statistics tabs: values in large bold type, captions below them.
    for (const char* stem : {"lNumFiles2Scan", "lNumGroupsFiles", "lNumFilesDupl", "lVolumeFilesDupl", "lVolumeRecov",
                             "lDurationFiles", "lNumFolders2Scan", "lNumGroupsFolders", "lNumFoldersDupl",
                             "lVolumeFoldersDupl", "lDurationFolders"}) {
        set((QByteArray(stem) + "ValueRef").constData(), "Arial", 20, true);
        set((QByteArray(stem) + "Ref").constData(), "Trebuchet MS", 11, false);
    }
}

// A menu's pictures: its list, which its submenus share, and each listed
// item's index in it (the style shows the same picture beside the caption).
void SetMenuPictures(QMenu& menu, const TImageList& images, std::initializer_list<std::pair<QAction*, int>> items)
{
    SetMenuImages(menu, &images);
    const auto entries = menu.actions();
    for (QAction* entry : entries) {
        if (QMenu* sub = entry->menu())
            SetMenuPictures(*sub, images, {});
    }
    for (const auto& [item, image] : items) {
        item->setProperty("ImageIndex", image);
        if (image < images.Count())
            item->setIcon(QIcon(QPixmap::fromImage(images.Image(image))));
    }
}

} // namespace

TfMainForm::TfMainForm(QWidget* parent)
    : QWidget(parent)
{
    setupUi(this);
    SetResultTemplateFonts(*this);
    setAttribute(Qt::WA_StaticContents);
    InstallAlignment(*this);
}

TBalloonHint::TBalloonHint(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("bhHint"));
}

TfMain::TfMain(QWidget* parent)
    : TfMainForm(parent)
{
    bhHint = new TBalloonHint(this);
    MainCreate();
}

void TfMain::MainCreate()
{
    // 1
    NumScansStarted = 0;
    FirstActivationDone = false;
    ScanStartTick = 0;
    LastStartTick = 0;
    HelpPageList.reset();
    CloseAccepted = false;
    DebugModeOn = false;

    // 2: the menus the theme draws, in this order.
    PopupMenus = {pmFiles, pmDirs, pmRibbon, pmLogs, pmClearExcludedFiles, pmSelectParams, pmClearCaches, pmPathWildcards};
    // Every window's theme-drawn menu items come here.
    SetDrawMenuItemHook([this](QAction& item, QPainter& canvas, const QRect& rect, bool selected) {
        DrawMenuItem(item, canvas, rect, selected);
    });
    // The three menus with pictures take them from the image-list form; the
    // folder menu's items have their indexes beside their handlers.
    if (fFormMurvo != nullptr) {
        SetMenuPictures(*pmFiles, fFormMurvo->ilPopupFiles,
                        {{miFilesOpen, 0}, {miFilesExplorer, 1}, {miFilesProperties, 2}});
        SetMenuPictures(*pmSelectParams, fFormMurvo->ilPopupSelectParams,
                        {{miProfiles->menuAction(), 0},
                         {miProfilesManage, 1},
                         {miProfileCurrentUpdate, 2},
                         {miCriteriaFiltersUnselectAll, 3},
                         {miScanConfigDefault, 4}});
        SetMenuPictures(*pmDirs, fFormMurvo->ilPopupDirs, {});
    }

    // 3
    FillControlLists();

    // 4
    if (gCommandLineParams.WindowState == -1)
        setWindowState(windowState() | Qt::WindowMinimized);
    else if (gCommandLineParams.WindowState == 1)
        setWindowState(windowState() | Qt::WindowMaximized);

    // 5
    if (fHint == nullptr)
        fHint = new TfHint();

    // 6
    pcMain->setCurrentWidget(tsScanConfig);
    pcParams->setCurrentWidget(tsParamsGeneral);
    pcParamsExpert->setCurrentWidget(tsParamsExpert0);
    pcParams->setTabVisible(pcParams->indexOf(tsParamsExpert), false);

    // 7
    for (QScrollArea* box : {sbCriteriaImage, sbCriteriaVideo, sbCriteriaAudio})
        box->verticalScrollBar()->setValue(0);

    // 8
    bhHint->HideAfter = 4000;

    // 9
    gTaskbarProgress = new TTaskbarProgress();
    gTaskbarProgress->Connect(Handle(), true);

    // 10
    gCrashFiles = new TCrashFiles();

    // 11
    FillMaxThreads();

    // The configuration page's switches run their handlers from the load on.
    ConnectParamsPage();
    ConnectHelpPages();

    // 12
    RegistryLoadStep2(*this);

    // 13: crash defence and the previous run's crash report.
    ManageCrashFiles();

    // 14
    LogForceSimilarity();

    // 15
    NumberedStep(__LINE__, kMainCreate, [] {
        const sDarkExtLists dark{gSettings.ImageDarkExt.Get(), gSettings.VideoDarkExt.Get(), gSettings.AudioDarkExt.Get(),
                                 gSettings.TextDarkExt.Get(), gSettings.DocDarkExt.Get()};
        IdCardsExt = new TIdCardsExt(dark);
        IdCardsCodec = new TIdCardsCodec();
    });

    // 16
    sgFiles->setRowCount(1);

    // 17
    PrepareWorkingDirectoryStep3();

    // 18: the debug page shows the cache database's tables.
    if (gDBLiteDesc != nullptr) {
        const std::pair<TDBLiteTable*, QTableWidget*> grids[] = {
            {gDBLiteDesc->TA, sgDebugAdmin}, {gDBLiteDesc->TF, sgDebugFiles}, {gDBLiteDesc->TISH, sgDebugISH},
            {gDBLiteDesc->TVSH, sgDebugVSH}, {gDBLiteDesc->TASH, sgDebugASH}, {gDBLiteDesc->TM, sgDebugMETA}};
        for (const auto& [table, grid] : grids) {
            if (table != nullptr)
                table->SetDebugGrid(grid);
        }
    }

    // 19
    imFondMouseEnter(nullptr);
    imFond->installEventFilter(this);

    // 20
    SensibilitySlider = new TSensibilitySlider(sSensibilityVert, sSensibilityCursor, lSensibilityRollover, 7);

    // 21
    NumberedStep(__LINE__, kMainCreate, [] { CreateDeviceList(); });

    // 22
    NumberedStep(__LINE__, kMainCreate, [this] {
        if (fFormMurvo == nullptr)
            throw ExceptionEx(kUnit, __LINE__, kMainCreate, QStringLiteral("No image-list form"), eLogLevel::Error,
                              QString(), -1);
        TreeEx = new TTreeEx();
        TreeEx->Init([this](TTeDir* node, int event) { TreeNodeEvent(node, event); }, sbDirs, pbDirs,
                     &fFormMurvo->ilTreeExArrow, &fFormMurvo->ilTreeExDirs, &gTheme.ilTreeExCheckBox);
    });

    // 23
    NumberedStep(__LINE__, kMainCreate, [this] {
        DiskView = new TDiskView(TreeEx, sgFiles, cbDateFormat->currentIndex(), true, CloudFolderBoxes());
        DiskView->DiscoveryWindow = Handle();
        DiskView->ShowHiddenShares = [this] { return cbShowHiddenShares->isChecked(); };
    });

    // The source tree's panel and menu, the file grid and its menu.
    ConnectDirsPanel();
    ConnectFilesGrid();
    // Every control with the focus shows it, after a click as after Tab.
    KeepFocusShown(*this);
    // Neither paints the keyboard's focus itself; in the file list the
    // arrows go from row to row and Tab on to the next control.
    new TFocusFrame(*sbDirs);
    new TFocusFrame(*sgFiles);
    sgFiles->setTabKeyNavigation(false);
    // The read-only lists scroll, select and copy with the keys; they show
    // no focus of their own either.
    for (QPlainTextEdit* memo : {mExcludedFiles, mConfigIssues})
        new TFocusFrame(*memo);
    // The sheets' scroll boxes are no stops: Tab goes to the controls they
    // hold, and they scroll each into sight.
    for (QScrollArea* box : {sbCriteriaImage, sbCriteriaVideo, sbCriteriaAudio, sbParams, sbClouds, sbHelp, sbAbout})
        box->setFocusPolicy(Qt::NoFocus);

    // 24: the default search configuration, then the start-up profile.
    ConnectModePanel();
    ConnectCriteriaPage();
    ConnectFilterPage();
    miScanConfigDefaultClick(nullptr);
    PrepareProfile();
    ConnectCachesPage();

    // 25
    gThemeFonts = new TThemeFonts();
    TThemeTargets& targets = gThemeFonts->Targets;
    targets.imgRibbon = imgRibbon;
    targets.imScanConfig = imScanConfig;
    targets.imScanResultLeft = imScanResultLeft;
    targets.imParamsLeft = imParamsLeft;
    targets.imAboutLeft = imAboutLeft;
    targets.imHelpLeft = imHelpLeft;
    targets.sbImages = sbImages;
    targets.sbVideos = sbVideos;
    targets.sbAudios = sbAudios;
    targets.pRightRef = pRightRef;
    targets.dgScanRef = dgScanRef;
    targets.imLeftRef = imLeftRef;
    targets.imProgressRef = imProgressRef;
    targets.imStatsFilesRef = imStatsFilesRef;
    targets.imStatsFoldersRef = imStatsFoldersRef;
    targets.sbPauseContinueRef = sbPauseContinueRef;
    targets.sbStopRef = sbStopRef;
    targets.sbFilterFTimageRef = sbFilterFTimageRef;
    targets.sbFilterFTvideoRef = sbFilterFTvideoRef;
    targets.sbFilterFTaudioRef = sbFilterFTaudioRef;
    targets.sbFilterFilesRef = sbFilterFilesRef;
    targets.sbFilterFoldersRef = sbFilterFoldersRef;
    gThemeFonts->Init(*cbThemes, gSettings.Theme.Get());
    ApplyTheme(false);
    connect(cbThemes, &QComboBox::activated, this, [this] { cbThemesChange(); });

    // 26: the program's one player; the system's player behind it is built
    // when the first sound plays.
    MediaPlayer = new TMediaPlayerEx(std::make_unique<TDeferredMediaPlayer>());

    // 27: the slider takes its colours with the layout, on every theme.

    // 28
    ShowHint = cbShowHint->isChecked();
    AutoHideEmptyGroups = cbAutoHideEmptyGroups->isChecked();
    ProcessExcludedFiles = cbProcessExcludedFiles->isChecked();
    connect(cbProcessExcludedFiles, &QCheckBox::toggled, this, [this](bool on) { ProcessExcludedFiles = on; });
    KeepSystemAwakeOn = cbKeepSystemAwake->isChecked();
    connect(cbKeepSystemAwake, &QCheckBox::toggled, this, [this](bool on) { KeepSystemAwakeOn = on; });
    connect(bStart, &QPushButton::clicked, this, [this] { bStartClick(); });
    ScansManager = new TScansManager();
    ScanPages = new TScanPages(*ScansManager, &tabStrip_, this);
    // The results' options as loaded, and at every change.
    ConnectResultsOptions();
    ResultsOptionChange();

    // 29
    ProgressTimer = new TTimerEx(2, 800, true);
    ProgressTimer->SetTargetWindow(Handle(), WM_ProgressTick, 0, 0);

    // 30
    pcMain->setTabVisible(pcMain->indexOf(tsDebug), false);
    lVersionLang->hide();
    AttachEditLabels();
    leDeleteCacheTooOldDays->hide();

    // 31
    ApplyThemeLayout();
    ApplyTexts();
    TellHeldProfileFailure();

    // 32
    PrepareLogsStep2();

    // 33
    KeyPreview = true;
    XkbKeyCodes = QGuiApplication::platformName() == QStringLiteral("xcb")
                  || QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
    qApp->installEventFilter(this);
    setAcceptDrops(true);
    // The start request asks whether Escape is held.
    TrackKeyboardState();
    ownNetworkNodes_ = std::make_unique<TNetworkNodes>(DiskView);
    networkNodes_ = ownNetworkNodes_.get();
    PostMessage(Handle(), WM_MainCreated, 123, 456);

    // 34
    CmdLineAutoStart();
    // 35
    ConfigIssues();

    // 36
    const TStartFileOptions& start = gStartFileOptions;
    if (start.DebugMode) {
        if (gLogs != nullptr)
            gLogs->SetLevel(3);
        gCrashFiles->SetCrashMode(true);
        DebugModeOn = true;
        // The developer's page shows in debug mode only.
        pcMain->setTabVisible(pcMain->indexOf(tsDebug), true);
        UpdateCaption();
    }

    // 37
    if (start.CrashMode)
        gCrashFiles->SetCrashMode(true);

    // 38
    CheckReady4Release();

    // 39, 40
    ApplyGeometry();

    // 41
    LogInit(__LINE__, kMainCreate, QStringLiteral("Begin/End Step (All steps finished)"));
}

void TfMain::FillControlLists()
{
    FilesPropertiesBoxes.clear();
    FileXOptionsBoxes.clear();
    ImageCriteriaBoxes.clear();
    VideoCriteriaBoxes.clear();
    AudioCriteriaBoxes.clear();
    FilterSwitches.clear();
    const TRect anywhere{-1, -1, -1, -1};
    const auto boxes = InheritsFrom<QCheckBox>;
    GetChildControls(*gbFilesProperties, &FilesPropertiesBoxes, kChildrenByPosition, boxes, QString(), anywhere);
    GetChildControls(*gbSP_OptionsFileX, &FileXOptionsBoxes, kChildrenByPosition, boxes, QString(), anywhere);
    GetChildControls(ScrollContent(*sbCriteriaImage), &ImageCriteriaBoxes, kChildrenByPosition, boxes, QString(), anywhere);
    GetChildControls(ScrollContent(*sbCriteriaVideo), &VideoCriteriaBoxes, kChildrenByPosition, boxes, QString(), anywhere);
    GetChildControls(ScrollContent(*sbCriteriaAudio), &AudioCriteriaBoxes, kChildrenByPosition, boxes, QString(), anywhere);
    const auto switches = InheritsFrom<TToggleSwitch>;
    GetChildControls(*gbFilters01, &FilterSwitches, kChildrenByPosition, switches, QString(), anywhere);
    GetChildControls(*gbFilters02, &FilterSwitches, kChildrenByPosition, switches, QString(), anywhere);
    // Sorted again as one list, each switch by its place in its own group.
    std::stable_sort(FilterSwitches.begin(), FilterSwitches.end(),
                     [](const QWidget* a, const QWidget* b) { return CompareControlsByPosition(a, b) < 0; });
}

void TfMain::FillMaxThreads()
{
    cbMaxThreads->clear();
    // A negative setting counts as 0, so "0" is always there.
    const int n = std::min<int>(GetNumLogicalProcessors(), std::max<int>(0, gSettings.NumMaxThreadsX32.load()));
    for (int i = 0; i <= n; ++i)
        cbMaxThreads->addItem(QString::number(i));
}

void TfMain::LogForceSimilarity()
{
    QStringList names;
    {
        const TForceSimilarity pairs(QStringLiteral("ForceSimilarity"), true);
        pairs.GetValueNames(names);
    }
    QString dump;
    for (const QString& name : names)
        dump += name + QStringLiteral("\r\n");
    if (names.isEmpty())
        dump = QStringLiteral("Empty list");
    LogInit(__LINE__, kMainCreate, QStringLiteral("Force similarity"), dump);
}

void TfMain::PrepareWorkingDirectoryStep3()
{
    NumberedStep(__LINE__, QStringLiteral("PrepareWorkingDirectoryStep3"), [this] {
        if (eTrash->text().isEmpty())
            eTrash->setText(GetStorageDir());
    });
}

QList<QLabel*> TfMain::RolloverLabels() const
{
    return {lModeFileXRollover, lModeMediaSimilarContentRollover, lModeMediaNotSimilarContentRollover,
            lImagesRollover,    lVideosRollover,                  lAudiosRollover,
            lSensibilityRollover};
}

void TfMain::imFondMouseEnter(QObject*)
{
    for (QLabel* label : RolloverLabels())
        SetTransparent(*label, true);
}

QSize TfMain::ReachableSize() const
{
    // The Start button, a margin beside and under it.
    constexpr int kMargin = 8;
    // The source tree keeps at least this much of its width.
    constexpr int kTreeWidth = 160;
    const QRect start(bStart->mapTo(this, QPoint(0, 0)), bStart->size());
    int width = start.right() + 1 + kMargin;
    int height = start.bottom() + 1 + kMargin;
    width = std::max(width, pScanConfigRight->mapTo(this, QPoint(0, 0)).x() + kTreeWidth);
    // Every tab of the main and configuration page controls.
    width = std::max(width, pcMain->tabBar()->sizeHint().width());
    width = std::max(width, pcConfig->mapTo(this, QPoint(0, 0)).x() + pcConfig->tabBar()->sizeHint().width());
    height = std::max(height, pcConfig->mapTo(this, QPoint(0, 0)).y() + pcConfig->tabBar()->sizeHint().height());
    return {width, height};
}

void TfMain::ApplyGeometry()
{
    // The size the description gave, before the saved geometry; on a screen
    // too small for it, as much of it as the screen holds, never less than
    // what keeps Start, the tabs and the tree in the window.
    QSize least = size();
    if (const QScreen* shown = screen())
        least = least.boundedTo(shown->availableGeometry().size());
    setMinimumSize(least.expandedTo(ReachableSize()));
    const TSettings& s = gSettings;
    const int top = s.AppliTop.load();
    const int left = s.AppliLeft.load();
    const int width = s.AppliWidth.load();
    const int height = s.AppliHeight.load();
    if (top != -1)
        move(x(), top);
    if (left != -1)
        move(left, y());
    if (width != -1)
        resize(width + 14, this->height());
    if (height != -1)
        resize(this->width(), height + 7);
    // A place saved on a screen that is gone leaves the window where the
    // platform puts it.
    if (const QScreen* shown = screen(); shown != nullptr && (top != -1 || left != -1)
                                         && !shown->availableGeometry().intersects(frameGeometry()))
        move(shown->availableGeometry().topLeft());
    normalPlace_ = QRect(pos(), size());
    // Maximised as it was closed, unless the command line says otherwise.
    if (SavedWindowState == 1 && gCommandLineParams.WindowState == 0)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfMain::NoteNormalPlace()
{
    if (windowState().testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    normalPlace_ = QRect(pos(), size());
}

void TfMain::KeepGeometry()
{
    TSettings& s = gSettings;
    const Qt::WindowStates state = windowState();
    const bool large = state.testAnyFlags(Qt::WindowMaximized | Qt::WindowFullScreen);
    SavedWindowState = large ? 1 : 0;
    QRect place = normalPlace_;
    if (!large && !state.testFlag(Qt::WindowMinimized))
        place = QRect(pos(), size());
    if (place.isEmpty())
        return;
    // ApplyGeometry adds 14 and 7 to the stored width and height.
    s.AppliLeft = place.x();
    s.AppliTop = place.y();
    s.AppliWidth = place.width() - 14;
    s.AppliHeight = place.height() - 7;
}

void TfMain::KeepMinimumSize()
{
    const QSize least = minimumSize();
    if (isMinimized() || isMaximized() || isFullScreen() || least.isEmpty())
        return;
    const QSize now = size();
    if (now.width() >= least.width() && now.height() >= least.height()) {
        refusedSize_ = QSize();
        return;
    }
    // Asked once per size: a system that insists keeps the last word.
    if (now == refusedSize_)
        return;
    refusedSize_ = now;
    QTimer::singleShot(0, this, [this] { resize(size().expandedTo(minimumSize())); });
}

QList<TPageControl*> TfMain::ThemedPageControls() const
{
    return {pcMain, pcConfig, pcCriteria, pcFilters, pcParams, pcParamsExpert};
}

void TfMain::ApplyTheme(bool relayout)
{
    gThemeFonts->LoadTheme(cbThemes->currentText());
    // The template grid has the theme's colour, which the results take.
    ResultsOptionChange();
    if (TreeEx != nullptr)
        TreeEx->ApplyTheme();

    using TDrawMember = void (TfMain::*)(TPageControl&, QPainter&, int, const QRect&, bool);
    const TDrawMember handlers[] = {&TfMain::pcMainDrawTab,   &TfMain::pcConfigDrawTab, &TfMain::pcCriteriaDrawTab,
                                    &TfMain::pcFiltersDrawTab, &TfMain::pcParamsDrawTab, &TfMain::pcParamsExpertDrawTab};
    const QList<TPageControl*> controls = ThemedPageControls();
    for (qsizetype i = 0; i < controls.size(); ++i) {
        TPageControl& control = *controls[i];
        if (gThemeFonts->Styled) {
            control.OnDrawTab = nullptr;
            control.SetOwnerDraw(false);
        } else {
            const TDrawMember handler = handlers[i];
            control.OnDrawTab = [this, handler](TPageControl& c, QPainter& canvas, int index, const QRect& rect,
                                                bool active) { (this->*handler)(c, canvas, index, rect, active); };
            control.tabBar()->update();
        }
    }

    for (TPopupMenu* menu : PopupMenus) {
        menu->OwnerDraw = gTheme.MenuOwnerDraw;
        SetMenuOwnerDraw(*menu, gTheme.MenuOwnerDraw);
    }

    if (!relayout)
        return;
    // The window goes on in what is set when a step fails; the error is
    // logged and shown once.
    try {
        if (ThemeLayoutStep) {
            ThemeLayoutStep();
        } else {
            ApplyThemeLayout();
            ApplyTexts();
        }
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        ShowMsgDlg(e.Message, eMsgDlgKind::Error);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("ApplyTheme"), e, eLogLevel::Error);
        ShowMsgDlg(QString::fromUtf8(e.what()), eMsgDlgKind::Error);
    }
}

void TfMain::cbThemesChange()
{
    gSettings.Theme.Set(cbThemes->currentText());
    ApplyTheme(true);
}

void TfMain::DrawMenuItem(QAction& item, QPainter& canvas, const QRect& rect, bool selected)
{
    DrawThemedMenuItem(item, canvas, rect, selected);
}

void TfMain::pcMainDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active)
{
    DrawWindowTab(control, canvas, index, rect, active, gTheme.ColorTabSelectedMainBack, &gTheme.ilMainTabs, QPoint(6, 0));
}

void TfMain::pcConfigDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active)
{
    DrawWindowTab(control, canvas, index, rect, active, gTheme.ColorTabSelectedConfigBack, &gTheme.ilMainTabs);
}

void TfMain::pcCriteriaDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active)
{
    DrawWindowTab(control, canvas, index, rect, active, gTheme.ColorTabSelectedCriteriaBack, nullptr);
}

void TfMain::pcFiltersDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active)
{
    DrawWindowTab(control, canvas, index, rect, active, gTheme.ColorTabSelectedCriteriaBack, nullptr);
}

void TfMain::pcParamsDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active)
{
    DrawWindowTab(control, canvas, index, rect, active, gTheme.ColorTabSelectedParamsBack, nullptr);
}

void TfMain::pcParamsExpertDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect, bool active)
{
    DrawWindowTab(control, canvas, index, rect, active, gTheme.ColorTabSelectedParamsBack, nullptr);
}

void TfMain::ApplyStatsTemplateFonts()
{
    // Each value with its caption, in the statistics' order.
    const std::pair<QLabel*, QLabel*> stats[] = {
        {lNumFiles2ScanValueRef, lNumFiles2ScanRef},         {lNumGroupsFilesValueRef, lNumGroupsFilesRef},
        {lNumFilesDuplValueRef, lNumFilesDuplRef},           {lVolumeFilesDuplValueRef, lVolumeFilesDuplRef},
        {lVolumeRecovValueRef, lVolumeRecovRef},             {lDurationFilesValueRef, lDurationFilesRef},
        {lNumFolders2ScanValueRef, lNumFolders2ScanRef},     {lNumGroupsFoldersValueRef, lNumGroupsFoldersRef},
        {lNumFoldersDuplValueRef, lNumFoldersDuplRef},       {lVolumeFoldersDuplValueRef, lVolumeFoldersDuplRef},
        {lDurationFoldersValueRef, lDurationFoldersRef}};
    for (const auto& [value, caption] : stats) {
        for (const auto& [control, themeFont] :
             {std::pair{value, &gTheme.StatsValuesFont}, std::pair{caption, &gTheme.StatsDescFont}}) {
            TFont font = TFont::FromWidget(*control);
            ApplyThemeFont(font, *themeFont, kThemeFontAll, 1.0f);
            font.ApplyTo(*control);
        }
    }
}

int TScanTabStrip::Width() const
{
    return panel_.width();
}

int TScanTabStrip::MinHeight() const
{
    return panel_.minimumHeight();
}

void TScanTabStrip::SetHeight(int height)
{
    panel_.resize(panel_.width(), height);
    // The result area below follows the strip.
    if (panel_.parentWidget() != nullptr)
        AlignControls(*panel_.parentWidget());
}

void TScanTabStrip::OrderTabStops()
{
    TScanTab::OrderTabStops(panel_, before_);
}

void TfMain::SetRibbonVisible(bool visible)
{
    pRibbon->setVisible(visible);
}

void TfMain::BuildPage(TScan& scan)
{
    TScanPage* page = BuildScanPage(scan, *pScanResultRef, pScanResultRight, this,
                                    fFormMurvo != nullptr ? &fFormMurvo->ilCellHint : nullptr,
                                    fFormMurvo != nullptr ? &fFormMurvo->ilPopupMenuGrid : nullptr, pScanResultTabs,
                                    ScanPages);
    // The grid plays its sounds, and its viewer's, on the program's player.
    page->dgScan->SetMediaPlayer(MediaPlayer);
}

void TfMain::ApplyResultTemplateTexts()
{
    const auto caption = [](QLabel* label, int id) { label->setText(GetLangText(id)); };
    const auto hint = [](QWidget* control, int id) { control->setToolTip(GetLangText(id)); };
    caption(lNumFiles2ScanRef, 11152);
    hint(lNumFiles2ScanValueRef, 11153);
    caption(lNumGroupsFilesRef, 11154);
    hint(lNumGroupsFilesValueRef, 11155);
    caption(lNumFilesDuplRef, 11158);
    caption(lVolumeRecovRef, 11162);
    hint(lVolumeRecovValueRef, 11163);
    caption(lDurationFilesRef, 11156);
    hint(lDurationFilesValueRef, 11157);
    caption(lNumFolders2ScanRef, 11167);
    caption(lNumGroupsFoldersRef, 11154);
    caption(lNumFoldersDuplRef, 11158);
    caption(lVolumeFoldersDuplRef, 11160);
    caption(lDurationFoldersRef, 11156);
    hint(sbFilterFTimageRef, 11450);
    hint(sbFilterFTvideoRef, 11451);
    hint(sbFilterFTaudioRef, 11452);
    hint(sbFilterFilesRef, 10536);
    hint(sbFilterFoldersRef, 10537);
    hint(tbCellsSizeRef, 11460);
    sbPauseContinueRef->setToolTip(GetLangText(11182) + QStringLiteral(" / ") + GetLangText(11186));
    hint(sbStopRef, 11184);
    caption(lJobRunningRef, 11304);
    if (ScanPages != nullptr)
        ScanPages->RefreshAllPages();
}

void TfMain::SendThreadCrashEvent(const QString& description)
{
    SendThreadCrashEventToServer(description);
}

void TfMain::SendThreadCrashEventToServer(const QString& description)
{
    const QString function = QStringLiteral("SendThreadCrashEventToServer");
    try {
        if (CrashReporter == nullptr)
            CrashReporter = new TCrashReporter();
        CrashReporter->SendThreadCrashEventToServer(description);
    } catch (const ExceptionEx& e) {
        LogAdd(kUnit, __LINE__, function, e.Message, eLogLevel::Error, e.Details);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, function, e, eLogLevel::Error);
    }
}

void TfMain::ShowScanConfigPage()
{
    pcMain->setCurrentWidget(tsScanConfig);
}

void TfMain::ShowScanResultPage()
{
    pcMain->setCurrentWidget(tsScanResult);
}

TCloudFolderBoxes TfMain::CloudFolderBoxes() const
{
    return {sCloudFolderBoxes{eCloudOneDriveName, eCloudOneDrivePathFilename},
            sCloudFolderBoxes{eCloudGoogleDriveName, eCloudGoogleDrivePathFilename},
            sCloudFolderBoxes{eCloudDropBoxName, eCloudDropBoxPathFilename},
            sCloudFolderBoxes{eCloudICloudDriveName, eCloudIcloudDrivePathFilename},
            sCloudFolderBoxes{eCloudMegaName, eCloudMegaPathFilename},
            sCloudFolderBoxes{eCloudPCloudName, eCloudPCloudPathFilename},
            sCloudFolderBoxes{eCloudBoxName, eCloudBoxPathFilename},
            sCloudFolderBoxes{eCloudKDriveName, eCloudKDrivePathFilename},
            sCloudFolderBoxes{eCloudXName, eCloudXPathFilename}};
}

void TfMain::TreeNodeEvent(TTeDir* node, int event)
{
    // The disk view lists, watches and forgets; the tree's nodes freed at
    // the window's end still reach it, as it goes after the tree.
    if (DiskView != nullptr)
        DiskView->TreeNodeEvent(node, event);
}

void TfMain::miDirsReLoadTreeExClick()
{
    DiskView->Reload(cbDateFormat->currentIndex());
}

void TfMain::customEvent(QEvent* event)
{
    auto* message = dynamic_cast<TWinMessageEvent*>(event);
    if (message != nullptr && Dispatch(message->Msg(), message->WParam(), message->LParam()))
        return;
    QWidget::customEvent(event);
}

void TfMain::closeEvent(QCloseEvent* event)
{
    // A refused close keeps the window; the next request asks again.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    if (OnClosed)
        OnClosed();
}

bool TfMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        NoteNormalPlace();
    if (event->type() == QEvent::Resize) {
        if (watched == this)
            KeepMinimumSize();
        // The tabs of the searches take the strip's new width in rows.
        if (watched == pScanResultTabs && ScanPages != nullptr)
            ScanPages->LayoutTabs();
    }
    if (watched == pbTipOnStarting1 && event->type() == QEvent::Enter)
        pbTipOnStarting1MouseEnter();
    if (watched == imFond && event->type() == QEvent::Enter) {
        imFondMouseEnter(watched);
    } else if (watched == imFond && event->type() == QEvent::Resize) {
        ShowModeBackground();
    } else if (watched == tsScanResult && event->type() == QEvent::Show) {
        tsScanResultShow();
    } else if (watched == tsScanResult && event->type() == QEvent::KeyPress
               && ResultPagesKey(*static_cast<QKeyEvent*>(event))) {
        return true;

    } else if (ModePanelEvent(watched, event) || CriteriaPageEvent(watched, event)
               || FilterPageEvent(watched, event) || CachesPageEvent(watched, event)
               || ParamsPageEvent(watched, event)) {
        return true;
    } else if (DirsPanelEvent(watched, event)) {
        return true;
    } else if (KeyPreview && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
               && watched == KeyPreviewTarget()) {
        // Key preview: the window sees the key before the focused control.
        // A key the control leaves goes on to its parents, and this filter
        // sees it again at each: only its first receiver counts.
        KeyPreviewEvent(*static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void TfMain::ManageCrashFiles()
{
    const QString function = QStringLiteral("ManageCrashFiles");
    // Each step on its own: a counter that cannot be written, a bookkeeping
    // or a report that fails is logged, and the construction goes on.
    const auto guarded = [&function](int line, const QString& step, const std::function<void()>& work) {
        try {
            work();
        } catch (const ExceptionEx& e) {
            LogAdd(kUnit, line, function, step + QStringLiteral(": ") + e.Message, eLogLevel::Error, e.Details);
        } catch (const std::exception& e) {
            LogAdd(kUnit, line, function, step + QStringLiteral(": ") + QString::fromUtf8(e.what()), eLogLevel::Error);
        } catch (...) {
            LogAdd(kUnit, line, function, step, eLogLevel::Error);
        }
    };
    const bool crashModeOn = gCrashFiles != nullptr && gCrashFiles->CrashModeOn;
    const QString mode = crashModeOn ? QStringLiteral("On") : QStringLiteral("Off");
    // The previous run died during a search: counted, then reported.
    QString crashReport;
    if (gCrashFiles != nullptr && gCrashFiles->CrashDetected) {
        guarded(__LINE__, QStringLiteral("Crash counter"), [] { IncAppliCrashCount(); });
        crashReport = QStringLiteral("\r\nAppli crash detected on last VRX execution!\r\nTotal num appli crashes=")
                      + QString::number(gSettings.NumAppliCr) + QStringLiteral("\r\n") + GetLastScanParams()
                      + QStringLiteral("\r\n\r\n");
        guarded(__LINE__, QStringLiteral("Crash report"), [] { SendAppliCrashEventToServer(); });
    }
    // The lists as loaded, in the expert page's memo.
    QString lists;
    guarded(__LINE__, QStringLiteral("Crash files"), [&lists] {
        if (gCrashFiles != nullptr)
            lists = gCrashFiles->GetReport(false, false);
    });
    if (!lists.isEmpty())
        ShowExcludedFiles(lists);
    else
        lists = QStringLiteral("Empty list");
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Crash files defense:") + mode, eLogLevel::Init,
           crashReport + lists);
    cbCrashMode->setChecked(crashModeOn);
}

TfMain::~TfMain()
{
    qApp->removeEventFilter(this);
    // The window's controls outlive its own part: they go with its QWidget
    // part, after this, and what they signal on their way (a field whose
    // edit ends as its focus goes, a box unchecked) must not reach the
    // window's handlers any more, nor while the steps below take its parts.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    // 1: its destructor cancels the identifications and closes all
    // searches; then their pages' side goes.
    FreeAndClear(ScansManager);
    FreeAndClear(ScanPages);
    // No search reports a crash any more: the report under way ends before
    // the web client goes, those not begun are dropped.
    FreeAndClear(CrashReporter);
    // Searches stopped by the close end without the window hearing of it:
    // none runs any more, so the next start finds no crash.
    if (ScanStartTick != 0) {
        ClearScanRunning();
        ScanStartTick = 0;
    }
    // No search is left to keep the system awake for, however they ended.
    ReleaseSystemAwake();
    // 2: the timers end their threads and free themselves.
    if (ProgressTimer != nullptr) {
        ProgressTimer->Quit();
        ProgressTimer = nullptr;
    }
    if (NetServTimer != nullptr) {
        NetServTimer->Quit();
        NetServTimer = nullptr;
    }
    // 3
    FreeDeviceList();
    // 4, 5
    FreeAndClear(gLang);
    FreeAndClear(gDBLiteDesc);
    // 6: the private fonts go with the theme fonts.
    FreeAndClear(gThemeFonts);
    // 7
    FreeAndClear(MediaPlayer);
    // 8
    FreeAndClear(IdCardsExt);
    FreeAndClear(IdCardsCodec);
    // 9: the media decoders' libraries.
    FreeRessources();
    // 10
    FreeAndClear(TreeEx);
    // 11: after the tree, whose nodes have gone.
    FreeAndClear(DiskView);
    // 12
    if (gTaskbarProgress != nullptr)
        gTaskbarProgress->Disconnect();
    FreeAndClear(gTaskbarProgress);
    // 13
    FreeAndClear(gCrashFiles);
    // 14
    FreeAndClear(SensibilitySlider);
    // 15
    SetDrawMenuItemHook(nullptr);
    PopupMenus.clear();
    FilesPropertiesBoxes.clear();
    FileXOptionsBoxes.clear();
    ImageCriteriaBoxes.clear();
    VideoCriteriaBoxes.clear();
    AudioCriteriaBoxes.clear();
    FilterSwitches.clear();
    // 16: the shut-down sequence; nothing may log after it.
    if (gInitExe != nullptr) {
        gInitExe->ExitExe();
        FreeAndClear(gInitExe);
    }
}
