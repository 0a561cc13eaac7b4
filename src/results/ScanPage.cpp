#include "results/ScanPage.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

#include "app/Lang.h"
#include "devices/Zip.h"
#include "widgets/Align.h"
#include "lib/LibClassColorHSL.h"
#include "widgets/LibGenControls.h"
#include "lib/LibGenDateTexts.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenSysMessages.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "widgets/Shape.h"
#include "lib/TimerEx.h"
#include "media/IdCards.h"
#include "platform/DpiScale.h"
#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/Font.h"
#include "platform/FormatSettings.h"
#include "platform/ImageList.h"
#include "platform/LogLevels.h"
#include "results/ExifStringGrid.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGrid.h"
#include "results/ScanGridMenu.h"
#include "results/ScanGrid2.h"
#include "results/ScanTab.h"
#include "results/SearchDescription.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "startup/Settings.h"
#include "themes/Hint.h"
#include "themes/Themes.h"

namespace {

const char* const kTag = "Tag";
// A statistics caption's font as the page texts gave it, before any fitting.
const char* const kCaptionFont = "CaptionFont";

int Tag(const QWidget* control)
{
    return control->property(kTag).toInt();
}

void SetTag(QWidget* control, int tag)
{
    control->setProperty(kTag, tag);
}

QString Count(std::uint64_t value)
{
    return InsertThousandSeparators(QString::number(value), QStringLiteral(" "));
}

QString Volume(std::uint64_t bytes)
{
    return ByteSizeToStr(std::int64_t(bytes), 2, QStringLiteral(" ")) + GetLangText(11041);
}

// A size limit as the options give it, in the largest unit it is a whole
// number of: 10,485,760 bytes is "10 MB", 1,000,000 "1 000 000 B"; kept on
// one line.
QString SizeLimit(std::uint64_t bytes)
{
    static const char* const kPrefixes[] = {"", "K", "M", "G", "T"};
    std::size_t power = 0;
    while (power + 1 < std::size(kPrefixes) && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++power;
    }
    QString limit = Count(bytes) + u' ' + QLatin1String(kPrefixes[power]) + GetLangText(11041);
    return limit.replace(u' ', QChar(0xA0));
}

// a - b, 0 when b is later.
std::uint64_t Since(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : 0;
}

// The caption's font as the page texts gave it, made smaller (to 8 pixels
// or 6 points at least) until fits takes it.
QFont CaptionFontThatFits(const QLabel* caption, const std::function<bool(const QFont&)>& fits)
{
    constexpr double kLeastPoints = 6.0;
    const QVariant given = caption->property(kCaptionFont);
    QFont font = given.isValid() ? given.value<QFont>() : caption->font();
    while (!fits(font)) {
        if (font.pixelSize() > 8)
            font.setPixelSize(font.pixelSize() - 1);
        else if (font.pixelSize() <= 0 && font.pointSizeF() - 0.5 >= kLeastPoints)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        else
            break;
    }
    return font;
}

} // namespace

QString DurationToStr(std::int64_t ms)
{
    const bool colons = gTheme.StatsDurationFormat == 1;
    if (ms >= 6000000)
        return MsToHmsStr(ms, colons ? QStringLiteral("%.1d:%.2d:%.2d") : QStringLiteral("%.1dh %.2dm %.2ds"), false);
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral(" ms");
    // Every minute counts below 100 of them, whole hours included.
    const int minutes = int(ms / 60000);
    const int seconds = int(ms / 1000 % 60);
    return colons ? QString::asprintf("%.1d:%.2d", minutes, seconds)
                  : QString::asprintf("%.1d min  %.2d s", minutes, seconds);
}

// --- Construction ------------------------------------------------------------------------

std::function<void(int row)> gOnScanPageRow;

TScanPage::TScanPage(TScan& scan, const QWidget& templates) : scan_(scan), templates_(templates) {}

TScanPage::~TScanPage()
{
    // Nothing the results tell reaches a page whose controls are going.
    if (results_)
        results_->RemoveView(this);
    // The page's tree: every control of the page once, through its root.
    delete top_.data();
    for (auto& tab : HistoTabs)
        tab.reset();
    // Children of the cell hint, so already gone with the tree.
    for (const QPointer<QLabel>& image : CellHintImages)
        delete image.data();
    CellHintImages.clear();
    // The menus went with their controls, the header's goes with the header.
    PopupMenus.clear();
    // The header belongs to the strip, which may have gone before.
    delete ScanTab.data();
}

TScanTabView* TScanPage::Tab()
{
    return ScanTab.data();
}

QWidget* TScanPage::Template(const char* name) const
{
    if (templates_.objectName() == QLatin1String(name))
        return const_cast<QWidget*>(&templates_);
    return templates_.findChild<QWidget*>(QLatin1String(name));
}

void TScanPage::CopyFrom(QWidget* control, const char* templateName) const
{
    if (control == nullptr)
        return;
    if (const QWidget* source = Template(templateName))
        CopyComponent(*control, *source);
}

namespace {

// The docking and anchors of a template, which are no properties of the
// control's class.
void CopyPlacement(QWidget& control, const QWidget& source)
{
    for (const char* name : {"Align", "Anchors"})
        if (const QVariant value = source.property(name); value.isValid())
            control.setProperty(name, value);
}

// The clone step: a control of the page named name, made in parent and
// copied from the template named ref (name + "Ref" when null) when the main
// window has one.
template <typename T>
T* Make(QWidget* parent, const char* name, const QWidget& templates, const char* ref = nullptr)
{
    auto* control = new T(parent);
    control->setObjectName(QLatin1String(name));
    const QString source = ref != nullptr ? QLatin1String(ref) : QLatin1String(name) + QStringLiteral("Ref");
    if (const QWidget* from = templates.findChild<QWidget*>(source)) {
        CopyComponent(*control, *from);
        CopyPlacement(*control, *from);
    }
    return control;
}

// A speed button: its template's current caption, and a press toggles it
// alone.
QToolButton* MakeButton(QWidget* parent, const char* name, const QWidget& templates)
{
    auto* button = Make<QToolButton>(parent, name, templates);
    button->setCheckable(true);
    button->setAutoExclusive(false);
    const QString ref = QLatin1String(name) + QStringLiteral("Ref");
    if (const auto* source = templates.findChild<const QToolButton*>(ref))
        button->setText(source->text());
    return button;
}

// A panel without template that fills a statistics tab.
QFrame* MakeTabPanel(QWidget* tab, const char* name)
{
    auto* panel = new QFrame(tab);
    panel->setObjectName(QLatin1String(name));
    panel->setProperty("Align", int(alClient));
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    panel->setGeometry(tab->rect());
    return panel;
}

// The caption and value labels of a statistics tab; a value is named as
// its caption + "Value".
struct sCounterLabels
{
    QLabel** caption;
    QLabel** value;
    const char* name;
};

void Counters(QWidget* panel, const QWidget& templates, std::initializer_list<sCounterLabels> rows)
{
    for (const sCounterLabels& row : rows) {
        *row.caption = Make<QLabel>(panel, row.name, templates);
        const QByteArray value = QByteArray(row.name) + "Value";
        *row.value = Make<QLabel>(panel, value.constData(), templates);
    }
}

// The filter buttons of a search: which it may press and which it shows.
struct sFilterRule
{
    QToolButton* button;
    bool enabled;
    bool visible;
};

} // namespace

TScanPage* BuildScanPage(TScan& scan, const QWidget& templates, QWidget* parent, IResultsMainWindow* mainWindow,
                         const TImageList* cellHintImages, const TImageList* popupMenuImages, QWidget* tabParent,
                         IScanTabManager* tabManager)
{
    // Whatever raises below frees what was built with the page object; the
    // search never sees a half-built page.
    auto made = std::unique_ptr<TScanPage>(new TScanPage(scan, templates));
    TScanPage& p = *made;
    p.cellHintImages_ = cellHintImages;
    p.popupMenuImages_ = popupMenuImages;
    const auto row = [](int number) {
        if (gOnScanPageRow)
            gOnScanPageRow(number);
    };

    // The search's header in the tab strip.
    if (tabParent != nullptr)
        p.ScanTab = new TScanTab(&scan, scan.Params.SearchId, tabParent, tabManager);

    // 1: the page, shown when the scans manager selects the search.
    p.pScanResult = new QFrame(parent);
    p.top_ = p.pScanResult;
    p.pScanResult->setObjectName(QStringLiteral("pScanResult"));
    p.pScanResult->setVisible(false);
    p.pScanResult->setProperty("Align", int(alClient));
    if (parent != nullptr)
        p.pScanResult->setGeometry(parent->contentsRect());
    row(1);
    p.pRight = Make<QFrame>(p.pScanResult, "pRight", templates);
    row(2);
    // 3: the template takes the default cells of this search first; the
    // grids of earlier pages keep their own.
    QWidget* gridTemplate = p.Template("dgScanRef");
    const QSize cell = TemplateCellSize(scan.Criteria);
    if (gridTemplate != nullptr) {
        gridTemplate->setProperty("DefaultColWidth", cell.width());
        gridTemplate->setProperty("DefaultRowHeight", cell.height());
    }
    // The results of the search, registered before the page (handed over
    // at the end): each batch reaches them, then the grid that shows them,
    // before the page counts it.
    p.results_ = std::make_unique<TScanResults>(&scan);
    p.results_->ObserveSearch();
    p.results_->AddView(&p);
    p.dgScan = new TScanDrawGrid(&scan, p.pRight, mainWindow, *p.results_);
    p.dgScan->SetGridPage(&p);
    p.dgScan->setObjectName(QStringLiteral("dgScan"));
    if (gridTemplate != nullptr) {
        CopyComponent(*p.dgScan, *gridTemplate);
        CopyPlacement(*p.dgScan, *gridTemplate);
    }
    // Whatever its template says, Tab reaches the results: the keyboard
    // alone can go through the files.
    p.dgScan->SetTabStop(true);
    p.dgScan->SetDefaultColWidth(cell.width());
    p.dgScan->SetDefaultRowHeight(cell.height());
    row(3);
    p.sb = Make<QStatusBar>(p.pRight, "sb", templates);
    for (std::size_t i = 0; i < p.sbPanels.size(); ++i) {
        auto* panel = new QLabel(p.sb);
        panel->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        panel->setMinimumWidth(i == 0 ? 100 : 200);
        p.sb->addWidget(panel, i == 0 ? 0 : 1);
        p.sbPanels[i] = panel;
    }
    row(4);
    p.pLeft = Make<QFrame>(p.pScanResult, "pLeft", templates);
    p.pLeft->resize(DivideByDpiScale(p.pLeft->width()), p.pLeft->height());
    row(5);
    p.imLeft = Make<QLabel>(p.pLeft, "imLeft", templates);
    p.imLeft->resize(DivideByDpiScale(p.imLeft->width()), p.imLeft->height());
    // OnDblClick: TogglePanel (ConnectSwitches).
    row(6);
    p.lNumThreads = Make<QLabel>(p.pLeft, "lNumThreads", templates);
    p.lNumThreads->clear();
    p.lNumThreads->move(p.lNumThreads->x(), 22);
    row(7);
    p.sgExif = Make<TExifStringGrid>(p.pLeft, "sgExif", templates);
    // Under the statistics, whatever the template's own top.
    p.sgExif->move(p.sgExif->x(), MultiplyByDpiScale(426));
    p.sgExif->FitColumns();
    p.sgExif->setGeometry(p.sgExif->x(), DivideByDpiScale(p.sgExif->y()), DivideByDpiScale(p.sgExif->width()),
                          p.sgExif->height());
    p.exifTop_ = p.sgExif->y();
    row(8);
    p.sbPauseContinue = MakeButton(p.pLeft, "sbPauseContinue", templates);
    QObject::connect(p.sbPauseContinue, &QToolButton::clicked, p.sbPauseContinue,
                     [page = &p] { page->sbPauseContinueClick(); });
    row(9);
    p.sbStop = MakeButton(p.pLeft, "sbStop", templates);
    QObject::connect(p.sbStop, &QToolButton::clicked, p.sbStop, [page = &p] { page->sbStopClick(); });
    row(10);
    // 11: every Linux desktop has the five cell sizes that a Windows before
    // 8 would lose one of.
    p.tbCellsSize = Make<QSlider>(p.pLeft, "tbCellsSize", templates);
    p.tbCellsSize->setGeometry(p.tbCellsSize->x(), DivideByDpiScale(p.tbCellsSize->y()),
                               DivideByDpiScale(p.tbCellsSize->width()), p.tbCellsSize->height());
    QObject::connect(p.tbCellsSize, &QSlider::valueChanged, p.tbCellsSize, [page = &p](int) {
        page->tbCellsSizeChange();
    });
    row(11);
    // 12 to 16; the kind filters' clicks: ConnectSwitches.
    p.sbFilterFTimage = MakeButton(p.pLeft, "sbFilterFTimage", templates);
    row(12);
    p.sbFilterFTvideo = MakeButton(p.pLeft, "sbFilterFTvideo", templates);
    row(13);
    p.sbFilterFTaudio = MakeButton(p.pLeft, "sbFilterFTaudio", templates);
    row(14);
    p.sbFilterFiles = MakeButton(p.pLeft, "sbFilterFiles", templates);
    row(15);
    p.sbFilterFolders = MakeButton(p.pLeft, "sbFilterFolders", templates);
    QObject::connect(p.sbFilterFolders, &QToolButton::clicked, p.sbFilterFolders,
                     [page = &p] { page->FilterFoldersClick(page->scan_); });
    const sCriteria& criteria = scan.Criteria;
    const bool media = criteria.Mode != 0;
    // The folders button waits for the end of the search to be enabled.
    for (const sFilterRule& rule :
         {sFilterRule{p.sbFilterFTimage, media && criteria.IsPoolEnabled(eMediaKind::Image), media},
          sFilterRule{p.sbFilterFTvideo, media && criteria.IsPoolEnabled(eMediaKind::Video), media},
          sFilterRule{p.sbFilterFTaudio, media && criteria.IsPoolEnabled(eMediaKind::Audio), media},
          sFilterRule{p.sbFilterFiles, true, !media}, sFilterRule{p.sbFilterFolders, false, criteria.bModeFileX}}) {
        rule.button->setEnabled(rule.enabled);
        rule.button->setVisible(rule.visible);
    }
    // The folders button shows no folder group until its first press has
    // searched them: it starts up, whatever its template holds.
    p.sbFilterFolders->setChecked(false);
    row(16);
    p.lDebug = Make<QLabel>(p.pLeft, "lDebug", templates);
    p.lDebug->clear();
    row(17);
    p.pJobRunning = Make<QFrame>(p.pRight, "pJobRunning", templates);
    p.pJobRunning->setVisible(false);
    p.pJobRunning->raise();
    row(18);
    p.aiJobRunning = Make<QProgressBar>(p.pJobRunning, "aiJobRunning", templates);
    row(19);
    p.pJobRunningRight = Make<QFrame>(p.pJobRunning, "pJobRunningRight", templates);
    row(20);
    p.lJobRunning = Make<QLabel>(p.pJobRunningRight, "lJobRunning", templates);
    row(21);
    p.CellHintImages.clear();
    row(22);
    p.pCellHint = Make<QFrame>(p.pRight, "pCellHint", templates);
    p.pCellHint->setVisible(false);
    p.pCellHint->raise();
    row(23);
    p.imCellHint = Make<QLabel>(p.pCellHint, "imCellHint", templates);
    row(24);
    p.imCellHintLink = Make<QLabel>(p.pCellHint, "imCellHintLink", templates);
    row(25);
    // Its picture is the hovered file's icon, scaled to the box.
    p.pbCellHintIcon = Make<QLabel>(p.pCellHint, "pbCellHintIcon", templates);
    p.pbCellHintIcon->setScaledContents(true);
    row(26);
    p.imCellHintVisible = Make<QLabel>(p.pCellHint, "imCellHintVisible", templates);
    p.imCellHintReadOnly = Make<QLabel>(p.pCellHint, "imCellHintReadOnly", templates);
    p.imCellHintZip = Make<QLabel>(p.pCellHint, "imCellHintZip", templates);
    row(27);
    p.lCellHintFilename = Make<QLabel>(p.pCellHint, "lCellHintFilename", templates);
    p.lCellHintFolder = Make<QLabel>(p.pCellHint, "lCellHintFolder", templates);
    p.lCellHintSize = Make<QLabel>(p.pCellHint, "lCellHintSize", templates);
    p.lCellHintTime = Make<QLabel>(p.pCellHint, "lCellHintTime", templates);
    row(28);
    p.sCellHintSeparator2 = Make<QFrame>(p.pCellHint, "sCellHintSeparator2", templates);
    row(29);

    // 30: the statistics take their template's tab layout, nothing more.
    p.pcStats = new TPageControl(p.pLeft);
    p.pcStats->setObjectName(QStringLiteral("pcStats"));
    if (const auto* source = qobject_cast<const QTabWidget*>(p.Template("pcStatsRef")))
        CopyTabControlLayout(*p.pcStats, *source);
    row(30);
    p.tsStatsFiles = Make<QWidget>(nullptr, "tsStatsFiles", templates);
    p.pcStats->addTab(p.tsStatsFiles, QString());
    row(31);
    p.pStatsFiles = MakeTabPanel(p.tsStatsFiles, "pStatsFiles");
    row(32);
    // OnMouseEnter does nothing.
    p.imStatsFiles = Make<QLabel>(p.pStatsFiles, "imStatsFiles", templates);
    row(33);
    // The three values' clicks: ConnectSwitches.
    Counters(p.pStatsFiles, templates,
             {{&p.lNumFiles2Scan, &p.lNumFiles2ScanValue, "lNumFiles2Scan"},
              {&p.lNumGroupsFiles, &p.lNumGroupsFilesValue, "lNumGroupsFiles"},
              {&p.lNumFilesDupl, &p.lNumFilesDuplValue, "lNumFilesDupl"},
              {&p.lVolumeFilesDupl, &p.lVolumeFilesDuplValue, "lVolumeFilesDupl"},
              {&p.lVolumeRecov, &p.lVolumeRecovValue, "lVolumeRecov"},
              {&p.lDurationFiles, &p.lDurationFilesValue, "lDurationFiles"}});
    SetTag(p.lNumFilesDuplValue, gSettings.ModeNFDV.load());
    SetTag(p.lVolumeFilesDuplValue, gSettings.ModeVFDV.load());
    SetTag(p.lDurationFilesValue, gSettings.ModeDFV.load());
    row(34);
    // Its delayed hint: ConnectSwitches.
    p.imNumFiles2Scan = Make<QLabel>(p.pStatsFiles, "imNumFiles2Scan", templates);
    // Said only when the search left archive members out; placed with its
    // text, in the left panel under the cell-size slider (PlaceArchivesLeftOut).
    p.lArchivesLeftOut = new QLabel(p.pLeft);
    p.lArchivesLeftOut->setObjectName(QStringLiteral("lArchivesLeftOut"));
    p.lArchivesLeftOut->setWordWrap(true);
    p.lArchivesLeftOut->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    p.lArchivesLeftOut->setVisible(false);
    row(35);
    // 36 to 45: the two chart tabs with their menus; each chart is made when
    // its tab first shows.
    p.MakeHistoTabs();
    row(45);
    p.tsStatsFolders = Make<QWidget>(nullptr, "tsStatsFolders", templates);
    p.pcStats->addTab(p.tsStatsFolders, QString());
    p.pcStats->setTabVisible(p.pcStats->indexOf(p.tsStatsFolders), false);
    row(46);
    p.pStatsFolders = MakeTabPanel(p.tsStatsFolders, "pStatsFolders");
    row(47);
    p.imStatsFolders = Make<QLabel>(p.pStatsFolders, "imStatsFolders", templates);
    row(48);
    Counters(p.pStatsFolders, templates,
             {{&p.lNumFolders2Scan, &p.lNumFolders2ScanValue, "lNumFolders2Scan"},
              {&p.lNumGroupsFolders, &p.lNumGroupsFoldersValue, "lNumGroupsFolders"},
              {&p.lNumFoldersDupl, &p.lNumFoldersDuplValue, "lNumFoldersDupl"},
              {&p.lVolumeFoldersDupl, &p.lVolumeFoldersDuplValue, "lVolumeFoldersDupl"},
              {&p.lDurationFolders, &p.lDurationFoldersValue, "lDurationFolders"}});
    row(49);
    // The template shows the chart tab; a page opens on its files.
    p.pcStats->setCurrentWidget(p.tsStatsFiles);

    p.pbPausing = Make<QProgressBar>(p.pLeft, "pbPausing", templates);
    row(50);
    p.pProgress = Make<QFrame>(p.pLeft, "pProgress", templates);
    row(51);
    p.imProgress = Make<QLabel>(p.pProgress, "imProgress", templates);
    p.imProgress->resize(0, p.imProgress->height());
    row(52);
    // The bar drawn when the screen is scaled.
    p.sProgress = new TShape(p.pProgress);
    p.sProgress->setObjectName(QStringLiteral("sProgress"));
    p.sProgress->setGeometry(0, 0, 0, 16 - p.pProgress->frameWidth());
    p.sProgress->SetPenColor(clNone);
    row(53);
    p.lProgress = Make<QLabel>(p.pProgress, "lProgress", templates);
    row(54);
    p.RefreshProgress(false);

    // The left panel's menu; its item's caption comes with the refresh.
    p.pmLeft = new TPopupMenu(p.sb);
    p.pmLeft->setObjectName(QStringLiteral("pmLeft"));
    p.miLeftPanel = p.pmLeft->addAction(QString());
    p.miLeftPanel->setObjectName(QStringLiteral("miLeftPanel"));
    p.miLeftPanel->setProperty("ImageIndex", 54);
    SetMenuImages(*p.pmLeft, popupMenuImages);
    if (popupMenuImages != nullptr && popupMenuImages->Count() > 54)
        p.miLeftPanel->setIcon(QIcon(QPixmap::fromImage(popupMenuImages->Image(54))));
    p.imLeft->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(p.imLeft, &QWidget::customContextMenuRequested, p.pmLeft, [page = &p](const QPoint& at) {
        page->pmLeft->popup(page->imLeft->mapToGlobal(at));
    });
    p.ConnectSwitches();

    p.PopupMenus = {p.HistoTabs[0]->pmStatsHisto, p.HistoTabs[1]->pmStatsHisto, p.pmLeft, p.dgScan->Controller().PopupMenu(),
                    p.ScanTab != nullptr ? static_cast<QMenu*>(p.ScanTab->pmTab) : nullptr};
    p.dgScan->Controller().Menu().SetImages(popupMenuImages);
    InstallAlignment(*p.pScanResult);

    p.RefreshPage();
    // The search takes the page: it shows its status, counts the files to
    // compare and marks the page built.
    TScanPage* page = made.get();
    scan.BuildPage(std::move(made));
    return page;
}

// --- The search's side -------------------------------------------------------------------

TScanGridView* TScanPage::Grid()
{
    return dgScan;
}

void TScanPage::AddNewGroups(const sNewGroups&)
{
    RefreshGroupCounters();
}

void TScanPage::InsertFolderGroups(const std::vector<TGroupItems*>&)
{
    RefreshGroupCounters();
}

void TScanPage::RefreshPageTexts()
{
    // 1, 2: the histogram titles, each a shade of the one before.
    TColor titleColor = 0;
    bool firstTitle = true;
    for (const auto& [name, text] : {std::pair{"lHistoTitle", 11308}, std::pair{"lHistoTitle2", 11310}}) {
        auto* title = pScanResult->findChild<QLabel*>(QLatin1String(name));
        if (title == nullptr)
            continue;
        CopyFrom(title, "lHistoTitleRef");
        if (firstTitle)
            titleColor = QColorToColor(title->palette().color(QPalette::WindowText));
        firstTitle = false;
        titleColor = ShiftColorHSL(titleColor, -0.05F, -0.1F, 0.02F);
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, ColorToQColor(titleColor));
        title->setPalette(palette);
        title->setText(GetLangText(text));
    }

    // 3: the captions of the statistics tabs; a language may enlarge or
    // shrink them by its text 18000.
    bool isNumber = false;
    int enlarge = GetLangText(18000).trimmed().toInt(&isNumber);
    if (!isNumber)
        enlarge = 0;
    for (QLabel* caption : Captions()) {
        const QByteArray ref = caption->objectName().toLatin1() + "Ref";
        CopyFrom(caption, ref.constData());
        QFont font = caption->font();
        if (enlarge != 0 && font.pixelSize() > 0)
            font.setPixelSize(std::max(1, font.pixelSize() + enlarge));
        else if (enlarge != 0)
            font.setPointSizeF(std::max(1.0, font.pointSizeF() + enlarge));
        caption->setFont(font);
        caption->setProperty(kCaptionFont, QVariant::fromValue(font));
    }
    // 4: the values; their mode lives in the Tag, which the template must
    // not reset.
    for (QLabel* value : {lNumFiles2ScanValue, lNumGroupsFilesValue, lNumFilesDuplValue, lVolumeFilesDuplValue,
                          lVolumeRecovValue, lDurationFilesValue, lNumFolders2ScanValue, lNumGroupsFoldersValue,
                          lNumFoldersDuplValue, lVolumeFoldersDuplValue, lDurationFoldersValue}) {
        const QVariant tag = value->property(kTag);
        const QByteArray ref = value->objectName().toLatin1() + "Ref";
        CopyFrom(value, ref.constData());
        value->setProperty(kTag, tag);
    }
    // 5: the captions and hints of the switchable values follow their modes.
    RefreshModeTexts();
    lDurationFiles->setText(GetLangText(Tag(lDurationFilesValue) == 0 ? 11156 : 11170));
    FitCaptions();

    // 6: the search's buttons keep the states its status gave them.
    for (QToolButton* button : {sbPauseContinue, sbStop})
        CopyButton(button);
    CopyFrom(lJobRunning, "lJobRunningRef");
    CopyFrom(pRight, "pRightRef");
    for (const auto& [panel, name] : {std::pair{pLeft, "pLeftRef"}, std::pair{pRight, "pRightRef"}}) {
        if (const QWidget* source = Template(name)) {
            QPalette palette = panel->palette();
            palette.setColor(QPalette::Window, source->palette().color(QPalette::Window));
            panel->setPalette(palette);
        }
    }
    // 7
    if (dgScan != nullptr)
        dgScan->ApplyTheme();
    // 8
    for (QToolButton* button : {sbFilterFTimage, sbFilterFTvideo, sbFilterFTaudio, sbFilterFiles, sbFilterFolders})
        CopyButton(button);
    // 9
    for (const auto& [picture, name] : {std::pair{imLeft, "imLeftRef"}, std::pair{imProgress, "imProgressRef"}})
        if (const auto* source = qobject_cast<const QLabel*>(Template(name)))
            picture->setPixmap(source->pixmap());
    sProgress->SetBrushColor(gTheme.ColorExifFixedBack);
    // 10
    if (const auto* source = qobject_cast<const QTabWidget*>(Template("pcStatsRef")))
        CopyTabControlLayout(*pcStats, *source);
    for (const char* name : {"sbStatsHisto", "sbStatsHisto2"})
        if (auto* box = pScanResult->findChild<QWidget*>(QLatin1String(name)))
            CopyFrom(box, "sbStatsHistoRef");
    for (const auto& [picture, name] :
         {std::pair{imStatsFiles, "imStatsFilesRef"}, std::pair{imStatsFolders, "imStatsFoldersRef"}})
        if (const auto* source = qobject_cast<const QLabel*>(Template(name)))
            picture->setPixmap(source->pixmap());
    // The statistics tabs show the theme's pictures: files, the two charts,
    // folders.
    for (int i = 0; i < pcStats->count(); ++i) {
        const QString name = pcStats->widget(i)->objectName();
        const int image = name == QLatin1String("tsStatsFiles")    ? 0
                          : name == QLatin1String("tsStatsHisto")  ? 1
                          : name == QLatin1String("tsStatsHisto2") ? 2
                          : name == QLatin1String("tsStatsFolders") ? 3
                                                                    : -1;
        if (image >= 0 && image < gTheme.ilStatsTabs.Count())
            pcStats->setTabIcon(i, QPixmap::fromImage(gTheme.ilStatsTabs.Image(image)));
    }
    // 11: the percentage stays.
    CopyFrom(pProgress, "pProgressRef");
    const QString percent = lProgress->text();
    CopyFrom(lProgress, "lProgressRef");
    SetProgressText(percent);
    // 12: repainted in the current style; its hint is the template's, in
    // the language shown now.
    if (const QWidget* source = Template("tbCellsSizeRef"))
        tbCellsSize->setToolTip(source->toolTip());
    tbCellsSize->setEnabled(false);
    tbCellsSize->setEnabled(true);
    // 13
    ApplyHistoColours();
    // 14: a visual style draws the menus itself.
    const bool ownerDraw = gTheme.VclStyle.isEmpty();
    for (QMenu* menu : PageMenus()) {
        if (auto* popup = dynamic_cast<TPopupMenu*>(menu))
            popup->OwnerDraw = ownerDraw;
        SetMenuOwnerDraw(*menu, ownerDraw);
    }
    // 15
    if (dgScan != nullptr)
        dgScan->SetAnimationInterval(std::uint32_t(gTheme.AnimSearchingTimer > 0 ? gTheme.AnimSearchingTimer : 100));
    // 16
    if (ScanTab != nullptr) {
        ScanTab->ApplyTheme();
        ScanTab->RefreshCaption();
    }
    // 17
    AlignControls(*pScanResult);
    RefreshFilesToScan();
    RefreshGroupCounters();
    RefreshRecoveredVolume();
    RefreshDuration(scan_.LastProgress);
    RefreshFoldersStats(scan_);
}

void TScanPage::CopyButton(QToolButton* button) const
{
    const bool enabled = button->isEnabled();
    const bool down = button->isChecked();
    const bool hidden = button->isHidden();
    const QByteArray ref = button->objectName().toLatin1() + "Ref";
    CopyFrom(button, ref.constData());
    button->setEnabled(enabled);
    button->setChecked(down);
    button->setHidden(hidden);
}

void TScanPage::RefreshModeTexts()
{
    const bool content = scan_.Criteria.bCompareContent;
    const bool allFiles = !content || Tag(lNumFilesDuplValue) == 1;
    const bool allVolume = !content || Tag(lVolumeFilesDuplValue) == 1;
    lNumFilesDupl->setText(GetLangText(allFiles ? 11164 : 11169));
    lNumFilesDuplValue->setToolTip(GetLangText(content ? 11159 : 11165));
    lVolumeFilesDupl->setText(GetLangText(allVolume ? 11176 : 11160));
    lVolumeFilesDuplValue->setToolTip(GetLangText(allVolume ? 11166 : 11161));
    FitCaptions();
}

QList<QLabel*> TScanPage::Captions() const
{
    return {lNumFiles2Scan,   lNumGroupsFiles,   lNumFilesDupl,   lVolumeFilesDupl,   lVolumeRecov,    lDurationFiles,
            lNumFolders2Scan, lNumGroupsFolders, lNumFoldersDupl, lVolumeFoldersDupl, lDurationFolders};
}

void TScanPage::FitCaptions()
{
    for (QLabel* caption : Captions()) {
        const QWidget* panel = caption != nullptr ? caption->parentWidget() : nullptr;
        if (panel == nullptr)
            continue;
        const int room = panel->width() - caption->x();
        const auto needs = [caption](const QFont& f) {
            const int frame = 2 * (caption->frameWidth() + caption->margin());
            return QFontMetrics(f).horizontalAdvance(caption->text()) + frame + 1;
        };
        const QFont font = CaptionFontThatFits(caption, [&](const QFont& f) { return needs(f) <= room; });
        caption->setFont(font);
        const int width = std::min(needs(font), std::max(room, 1));
        caption->setMinimumWidth(0);
        caption->setMaximumWidth(QWIDGETSIZE_MAX);
        caption->resize(std::max(width, 1), caption->height());
    }
}

void TScanPage::RefreshPage()
{
    // 1
    if (const QWidget* source = Template("aiJobRunningRef"))
        aiJobRunning->setToolTip(source->toolTip());
    // 2: the properties of the one selected file, their names in the
    // language shown now; the selection's volume under the grid likewise.
    if (dgScan != nullptr) {
        dgScan->ShowItemProperties(nullptr);
        ShowSelectionInStatusBar(std::int32_t(dgScan->Results().SelectedItems().size()), dgScan->Results().SelectedSize());
    }
    // 3
    if (dgScan != nullptr)
        dgScan->Controller().Menu().SetMenuTexts();
    // 4, 5
    RefreshPageTexts();
    RefreshGroupCounters();
    // 6
    if (ScanTab != nullptr)
        ScanTab->RefreshCaption();
    // 7
    miLeftPanel->setText(GetLangText(IsLeftPanelReduced() ? 11352 : 11350));
    // 8
    RefreshSearchDescription();
    // 9
    RefreshFilesToScan();
    RefreshGroupCounters();
    RefreshRecoveredVolume();
    RefreshDuration(scan_.LastProgress);
    RefreshFoldersStats(scan_);
}

void TScanPage::RefreshSearchDescription()
{
    searchDescription = SearchDescription(scan_.Criteria, scan_.Params, scan_.Folders(),
                                          dgScan != nullptr ? dgScan->Results().Options().DateFormat : 0,
                                          [](std::int32_t id) { return GetLangText(id); });
}

bool TScanPage::IsLeftPanelReduced() const
{
    return pLeft->width() == 10;
}

std::vector<QMenu*> TScanPage::PageMenus() const
{
    std::vector<QMenu*> menus;
    for (const QPointer<QMenu>& menu : PopupMenus)
        if (menu != nullptr)
            menus.push_back(menu.data());
    return menus;
}

void TScanPage::OnScanStarted(TScan&)
{
    RefreshFilesToScan();
}

bool TScanPage::IsVisible() const
{
    return top_ != nullptr && !top_->isHidden();
}

void TScanPage::SetVisible(bool visible)
{
    if (top_ != nullptr)
        top_->setVisible(visible);
}

QToolButton* TScanPage::Button(eScanButton button) const
{
    switch (button) {
    case eScanButton::Stop:
        return sbStop;
    case eScanButton::PauseContinue:
        return sbPauseContinue;
    case eScanButton::FilterFiles:
        return sbFilterFiles;
    case eScanButton::FilterFolders:
        return sbFilterFolders;
    }
    return nullptr;
}

bool TScanPage::IsButtonEnabled(eScanButton button) const
{
    return Button(button)->isEnabled();
}

void TScanPage::SetButtonEnabled(eScanButton button, bool enabled)
{
    Button(button)->setEnabled(enabled);
}

bool TScanPage::IsButtonDown(eScanButton button) const
{
    return Button(button)->isChecked();
}

void TScanPage::SetButtonDown(eScanButton button, bool down)
{
    QToolButton* b = Button(button);
    b->setCheckable(true);
    b->setChecked(down);
}

void TScanPage::SetPausingBarVisible(bool visible)
{
    pbPausing->setVisible(visible);
}

void TScanPage::SetPausingBarMaximum(int maximum)
{
    pbPausing->setMaximum(maximum);
}

void TScanPage::SetPausingBarPosition(int position)
{
    pbPausing->setValue(position);
}

void TScanPage::SetBusyCursor(bool busy)
{
    if (busy == busyCursor_)
        return;
    busyCursor_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TScanPage::RefreshFoldersStats(TScan& scan)
{
    const IDuplicateFolders* search = scan.DuplicateFolders();
    if (search == nullptr || !search->HasRun())
        return;
    pcStats->setTabVisible(pcStats->indexOf(tsStatsFolders), true);
    const sDuplicateFoldersStats stats = search->Stats();
    lNumFolders2ScanValue->setText(Count(stats.folders));
    lNumGroupsFoldersValue->setText(Count(stats.groups));
    lNumFoldersDuplValue->setText(Count(stats.duplicateFolders));
    lVolumeFoldersDuplValue->setText(Volume(stats.volume));
    lDurationFoldersValue->setText(DurationToStr(std::int64_t(stats.duration)));
}

void TScanPage::ShowJobRunning(bool running)
{
    pJobRunning->move((dgScan->width() - pJobRunning->width()) / 2, (dgScan->height() - pJobRunning->height()) / 2);
    pJobRunning->setVisible(running);
    pJobRunning->raise();
    // The busy indicator runs while its range is empty.
    aiJobRunning->setRange(0, running ? 0 : 1);
}

void TScanPage::RefreshProgress(bool forced)
{
    // 1: the running pool and its threads, for the developer only.
    if (gSettings.DbgCode.load() == kDeveloperCode) {
        const TGroupPool* pool = scan_.CurrentPool();
        lNumThreads->setVisible(true);
        lNumThreads->setText((pool != nullptr ? QStringLiteral("GP") + QString::number(pool->mediaKind)
                                              : QStringLiteral("GP-"))
                             + QStringLiteral("     # Threads: ")
                             + QString::number(pool != nullptr ? pool->GetThreadCount() : 0));
    }
    // 2: a pause keeps what was shown.
    const std::int32_t status = scan_.Status();
    if (status == eSStatus::Pause)
        return;
    // 3: a media search counts its media pools, a search of identical files
    // its own pool, or the folder search while that runs. Before the
    // comparison starts the pools are still being filled by the
    // identification, and a pool keeps the first count it gives.
    std::int32_t done = 0;
    std::int32_t total = 0;
    const auto& pools = scan_.Pools();
    if (scan_.IsIdentifying() || status == eSStatus::WaitingRun) {
        // Nothing compared yet.
    } else if (scan_.Criteria.Mode != 0) {
        for (std::size_t i = 1; i < pools.size(); ++i)
            pools[i]->AddProgress(done, total);
    } else if (scan_.DuplicateFoldersMode.load() && scan_.DuplicateFolders() != nullptr) {
        scan_.DuplicateFolders()->GetProgress(done, total);
    } else if (!pools.empty()) {
        pools[0]->AddProgress(done, total);
    }
    // 4
    float percent = 0.0F;
    if (total != 0)
        percent = float(double(std::uint32_t(done)) * 100.0 / double(std::uint32_t(total)));
    // 5: 100% is for the end alone; the running search stops at 99.9%.
    if (forced) {
        SetProgressText(QStringLiteral("100%"));
        percent = 100.0F;
    } else {
        if (status != eSStatus::Aboarted && status != eSStatus::Ended && percent > 99.9F)
            percent = 99.9F;
        SetProgressText(QString::number(double(percent), 'f', 1).replace(QLatin1Char('.'),
                                                                        GetFormatSettings().DecimalSeparator)
                        + QLatin1Char('%'));
    }
    // 6: the picture bar, or the drawn one on a scaled screen.
    const int usable = pProgress->width() - 2 * pProgress->frameWidth();
    const int bar = int(double(percent) * double(usable) / 100.0);
    if (DpiScaleFactor == 1.0F)
        imProgress->resize(bar, imProgress->height());
    else
        sProgress->resize(bar, sProgress->height());
    // 7
    if (ScanTab != nullptr)
        ScanTab->SetProgress(std::int32_t(percent));
    // 8
    RefreshDuration(percent);
    // 9: the chart of the duplicate types while its tab shows, never the
    // chart of the search's files.
    const TStatsHistoTab* duplicateTypes = HistoTabs[1].get();
    if (duplicateTypes != nullptr && duplicateTypes->Histo() != nullptr
        && pcStats->currentWidget() == duplicateTypes->tsStatsHisto)
        RefreshHisto();
    // 10
    scan_.LastProgress = percent;
}

void TScanPage::SetProgressText(const QString& text)
{
    // The label is as wide as its text, from its left edge.
    lProgress->setText(text);
    lProgress->resize(lProgress->sizeHint().width(), lProgress->height());
}

void TScanPage::sbPauseContinueClick()
{
    scan_.PauseContinueClick();
    RefreshProgress(false);
}

void TScanPage::sbStopClick()
{
    scan_.StopClick();
}

void TScanPage::ZoomCells(int step)
{
    // The slider keeps the value inside its range; its change handler zooms.
    tbCellsSize->setValue(step == 0 ? 2 : tbCellsSize->value() + step);
}

void TScanPage::tbCellsSizeChange()
{
    const int level = tbCellsSize->value();
    scan_.Log(QStringLiteral("Scan"), __LINE__, QStringLiteral("tbCellsSizeChange"),
              QStringLiteral("Zoom level has changed"), eLogLevel::Info,
              QStringLiteral("New level:") + QString::number(level));
    dgScan->SetZoomLevel(level);
    dgScan->setFocus();
}

// --- Counters ----------------------------------------------------------------------------

void TScanPage::RefreshFilesToScan()
{
    lNumFiles2ScanValue->setText(Count(scan_.FilesToScan()));
    RefreshArchivesLeftOut();
}

void TScanPage::RefreshArchivesLeftOut()
{
    const sArchivesLeftOut& leftOut = scan_.ArchivesLeftOut();
    if (leftOut.pastCap <= 0 && leftOut.names <= 0 && leftOut.tooLarge <= 0 && leftOut.damaged <= 0) {
        lArchivesLeftOut->clear();
        lArchivesLeftOut->setVisible(false);
        PlaceArchivesLeftOut();
        return;
    }
    // Counts as the page's others, each kept whole on its line.
    const auto count = [](std::int32_t value) { return Count(std::uint64_t(value)).replace(u' ', QChar(0xA0)); };
    QStringList reasons;
    if (leftOut.pastCap > 0)
        reasons.append(GetLangText2(18151, count(leftOut.pastCap), count(kZipMaxMembers)));
    if (leftOut.names > 0)
        reasons.append(GetLangText1(18152, count(leftOut.names)));
    if (leftOut.tooLarge > 0)
        reasons.append(GetLangText2(18153, count(leftOut.tooLarge), SizeLimit(scan_.Params.ArchivesFileSizeMax)));
    if (leftOut.damaged > 0)
        reasons.append(GetLangText1(18154, count(leftOut.damaged)));
    lArchivesLeftOut->setText(GetLangText(18150) + u' ' + reasons.join(QStringLiteral("; ")));
    lArchivesLeftOut->setVisible(true);
    PlaceArchivesLeftOut();
}

void TScanPage::PlaceArchivesLeftOut()
{
    if (lArchivesLeftOut == nullptr)
        return;
    const bool shown = !lArchivesLeftOut->isHidden();
    // Back in the left panel unless it is shown and does not fit there.
    const auto intoPanel = [this, shown](QWidget* panel, int align) {
        if (lArchivesLeftOut->parentWidget() == panel)
            return;
        QWidget* before = lArchivesLeftOut->parentWidget();
        lArchivesLeftOut->setParent(panel);
        lArchivesLeftOut->setProperty("Align", align);
        lArchivesLeftOut->setVisible(shown);
        if (before != nullptr)
            AlignControls(*before);
    };
    if (!shown) {
        intoPanel(pLeft, alNone);
        sgExif->move(sgExif->x(), exifTop_);
        return;
    }
    // The width of the left panel's controls, under the cell-size slider,
    // in the captions' look, every line shown: the properties grid goes
    // down to make room when the lines need more than there is. When the
    // panel ends before the last line (a small window), the text goes
    // across the bottom of the results, above the status bar.
    constexpr int kGap = 3;
    const int left = tbCellsSize->x();
    const int width = std::max(tbCellsSize->width(), 1);
    const int top = tbCellsSize->geometry().bottom() + 1 + kGap;
    lArchivesLeftOut->setPalette(lNumFiles2Scan->palette());
    lArchivesLeftOut->setAutoFillBackground(lNumFiles2Scan->autoFillBackground());
    const QFont font = lNumFiles2Scan->font();
    const QFontMetrics metrics(font);
    // A count wider than the column breaks between its groups; a wider
    // word is cut at the column's edge.
    QString text = lArchivesLeftOut->text();
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (std::any_of(words.cbegin(), words.cend(), [&](const QString& word) {
            return word.contains(QChar(0xA0)) && metrics.horizontalAdvance(word) > width;
        })) {
        text.replace(QChar(0xA0), u' ');
        lArchivesLeftOut->setText(text);
    }
    const auto heightAt = [&metrics, &text](int columns) {
        return metrics
            .boundingRect(QRect(0, 0, columns, std::numeric_limits<int>::max() / 2),
                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text)
            .height();
    };
    lArchivesLeftOut->setFont(font);
    const int height = heightAt(width);
    if (top + height <= pLeft->height() || pRight == nullptr) {
        intoPanel(pLeft, alNone);
        lArchivesLeftOut->setContentsMargins(0, 0, 0, 0);
        lArchivesLeftOut->setMinimumSize(0, 0);
        lArchivesLeftOut->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        lArchivesLeftOut->setGeometry(left, top, width, height);
        lArchivesLeftOut->raise();
        sgExif->move(sgExif->x(), std::max(exifTop_, top + height + kGap));
        return;
    }
    sgExif->move(sgExif->x(), exifTop_);
    const int across = std::max(pRight->width() - 2 * kGap, 1);
    lArchivesLeftOut->setContentsMargins(kGap, 0, kGap, 0);
    lArchivesLeftOut->setFixedHeight(heightAt(across));
    intoPanel(pRight, alBottom);
    AlignControls(*pRight);
}

void TScanPage::RefreshGroupCounters()
{
    std::uint64_t groups = std::uint32_t(dgScan->GroupCount());
    std::uint64_t items = std::uint32_t(dgScan->ItemCount());
    std::uint64_t total = dgScan->TotalVolume();
    std::uint64_t master = dgScan->MasterVolume();
    // The groups count while the page's buttons show them: those its filters
    // hide are left out.
    const sFilteredCounts filtered = dgScan->Results().FilteredOutCounts();
    groups -= std::min(groups, filtered.Groups);
    items -= std::min(items, filtered.Items);
    total -= std::min(total, filtered.Volume);
    master -= std::min(master, filtered.MasterVolume);
    lNumGroupsFilesValue->setText(Count(groups));
    const bool content = scan_.Criteria.bCompareContent;
    const bool allFiles = !content || Tag(lNumFilesDuplValue) == 1;
    const bool allVolume = !content || Tag(lVolumeFilesDuplValue) == 1;
    lNumFilesDuplValue->setText(Count(allFiles ? items : std::uint32_t(items - groups)));
    lVolumeFilesDuplValue->setText(Volume(allVolume ? total : total - std::min(total, master)));
    RefreshModeTexts();
}

void TScanPage::RefreshRecoveredVolume()
{
    lVolumeRecovValue->setText(Volume(scan_.RecoveredVolume()));
}

void TScanPage::RefreshDuration(float percent)
{
    const std::uint64_t now = scan_.Now();
    std::uint64_t elapsed = scan_.IdentificationDuration();
    // A search that ended before its comparison started has no comparison time.
    if (scan_.ComparisonStart() != 0)
        elapsed += Since(scan_.EndTick() != 0 ? scan_.EndTick() : now, scan_.ComparisonStart());
    elapsed = Since(elapsed, scan_.PausedTotal());

    if (percent == 100.0F) {
        SetTag(lDurationFilesValue, 0);
        lDurationFiles->setText(GetLangText(11156));
        FitCaptions();
    }
    if (Tag(lDurationFilesValue) == 0) {
        lDurationFilesValue->setText(DurationToStr(std::int64_t(elapsed)));
        return;
    }
    const QString waiting = QStringLiteral("       ") + QChar(0x23F3);
    if (!(percent > 0.0F)) {
        lDurationFilesValue->setText(waiting);
        return;
    }
    constexpr double kLongest = std::numeric_limits<std::int32_t>::max();
    const double total = double(elapsed) * 100.0 / double(percent);
    const auto remaining = std::int32_t(std::clamp(total - double(elapsed), 0.0, kLongest));

    sProgressHistory& ring = scan_.ProgressHistory();
    const std::int64_t age = std::int64_t(Since(now, ring.lastTick));
    for (std::int32_t i = 0; i < ring.count; ++i) {
        std::int32_t& sample = ring.samples[std::size_t(i)];
        sample = std::int32_t(std::max<std::int64_t>(0, std::int64_t(sample) - age));
    }
    const std::int32_t capacity = std::clamp<std::int32_t>(ring.capacity, 1, std::int32_t(ring.samples.size()));
    ring.samples[std::size_t(ring.index % capacity)] = remaining;
    ring.count = std::min(ring.count + 1, capacity);
    ring.index = (ring.index + 1) % capacity;
    ring.lastTick = now;
    if (ring.count < ring.minimum) {
        lDurationFilesValue->setText(waiting);
        return;
    }
    std::int64_t sum = 0;
    std::int64_t weights = 0;
    std::int32_t at = ring.index;
    for (std::int32_t weight = ring.count; weight >= 1; --weight) {
        at = (at + capacity - 1) % capacity;
        sum += std::int64_t(weight) * ring.samples[std::size_t(at)];
        weights += weight;
    }
    lDurationFilesValue->setText(QStringLiteral("-") + DurationToStr(sum / weights));
}

void TScanPage::SetDurationMode(bool showElapsed)
{
    SetTag(lDurationFilesValue, showElapsed ? 0 : 1);
    lDurationFiles->setText(GetLangText(showElapsed ? 11156 : 11170));
    FitCaptions();
}

// --- The grid's side ---------------------------------------------------------------------

void TScanPage::ShowSelectionInStatusBar(std::int32_t count, std::uint64_t size)
{
    sbPanels[0]->setText(count == 0 ? QString()
                                    : ByteSizeToStr(std::int64_t(size), 2, QStringLiteral(" ")) + GetLangText(11041)
                                          + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")"));
}

void TScanPage::ShowItemInStatusBar(TScanItem* item)
{
    if (item == nullptr) {
        sbPanels[1]->clear();
        return;
    }
    QString text = item->GetItemPathFilename();
    if (item->IsLink())
        text += QStringLiteral(" -> ") + item->Link()->targetPath;
    // The file's state in the results this page shows (the grid's).
    const sItemState* state = dgScan != nullptr ? dgScan->Results().States().Find(item) : nullptr;
    const sItemCache* cache = dgScan != nullptr ? dgScan->Results().States().FindCache(item) : nullptr;
    if (results_ != nullptr && results_->ChangedSinceSearch(item) != nullptr) {
        // What its card says, on one line.
        QString changed = GetLangText(18124);
        changed.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        changed.replace(u'\n', u' ');
        text += QStringLiteral("  ") + changed;
    } else if (item->display != nullptr && state != nullptr && cache != nullptr && state->fileState == 1
               && cache->errorCode != 0) {
        const int language = gLang != nullptr ? gLang->GetPrimaryLanguage() : 0;
        text += QStringLiteral("  Err=\"") + GetSystemErrorText(int(std::uint32_t(cache->errorCode)), language)
                + QStringLiteral("\"");
    }
    sbPanels[1]->setText(DisplayFileName(text));
}

void TScanPage::HideExif()
{
    sgExif->setVisible(false);
}

void TScanPage::ShowExif(const QStringList* labels, const QStringList* values, const QString& latitude,
                         const QString& longitude, const QString& altitude)
{
    if (labels == nullptr || labels->isEmpty()) {
        sgExif->setVisible(false);
        return;
    }
    sgExif->FillProperties(*labels, values != nullptr ? *values : QStringList(), latitude, longitude, altitude);
}

void TScanPage::ShowMark(QLabel* mark, int image) const
{
    mark->setProperty("ImageIndex", image);
    mark->setPixmap(cellHintImages_ != nullptr ? QPixmap::fromImage(cellHintImages_->Image(image)) : QPixmap());
    mark->setVisible(true);
}

void TScanPage::ShowCellHint(const QRect& gridRect, const QRect& zone, int col, int row, TScanItem* item)
{
    (void)col;
    (void)row;
    if (item == nullptr)
        return;
    pCellHint->setVisible(true);
    pCellHint->raise();
    const int margin = pbCellHintIcon->x();
    CellHintItem = item;

    // One query of the file; a folder has no by-handle facts.
    const bool folder = item->Card() != nullptr && item->Card()->FF == ffFolder;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    BY_HANDLE_FILE_INFORMATION handle{};
    const std::int64_t size = GetFileInfos(item->GetItemPathFilename(), &data, folder ? nullptr : &handle, nullptr,
                                           nullptr, nullptr, nullptr);
    if (size == -1) {
        lCellHintTime->clear();
        imCellHintLink->setVisible(false);
        imCellHintVisible->setVisible(false);
        imCellHintReadOnly->setVisible(false);
    } else {
        switch (scan_.Params.ItemDateType) {
        case 0:
            lCellHintTime->setText(FileTimeToLocalTimeStr(data.ftCreationTime, true));
            break;
        case 1:
            lCellHintTime->setText(FileTimeToLocalTimeStr(data.ftLastAccessTime, true));
            break;
        case 2:
            lCellHintTime->setText(FileTimeToLocalTimeStr(data.ftLastWriteTime, true));
            break;
        default:
            break;
        }
        ShowMark(imCellHintVisible, (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0 ? 2 : 1);
        ShowMark(imCellHintReadOnly, (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 4 : 3);
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            ShowMark(imCellHintLink, 5);
        else if (folder)
            imCellHintLink->setVisible(false);
        else
            ShowMark(imCellHintLink, handle.nNumberOfLinks >= 9 ? 14 : 5 + int(std::max<std::uint32_t>(handle.nNumberOfLinks, 1)));
    }
    if (scan_.Params.ScanArchives && item->Archive() != nullptr)
        ShowMark(imCellHintZip, GetArchiveType(item->GetArchivePath()) == 1 ? 15 : 16);
    else
        imCellHintZip->setVisible(false);

    lCellHintFilename->setText(DisplayFileName(item->name.ToString()));
    lCellHintFolder->setText(DisplayFileName(item->folder.ToString()));
    // A file a job found changed since the search: the size it has now.
    std::uint64_t shownSize = item->size;
    if (const sExpectedFacts* now = results_ != nullptr ? results_->ChangedSinceSearch(item) : nullptr) {
        if (size >= 0)
            shownSize = std::uint64_t(size);
        else if (now->size >= 0)
            shownSize = std::uint64_t(now->size);
    }
    lCellHintSize->setText(Count(shownSize) + QStringLiteral(" ") + GetLangText(11040));
    int right = 0;
    for (QLabel* label : {lCellHintFilename, lCellHintFolder, lCellHintSize, lCellHintTime}) {
        label->adjustSize();
        right = std::max(right, label->x() + label->width());
    }
    int width = right + margin;
    // Without a strip the panel ends where the separator starts.
    int height = sCellHintSeparator2->y();
    ApplyCellHintTheme();
    ClearVideoStripe();
    if (item->Card() != nullptr && item->Card()->FT == MediaKind::Video)
        ShowVideoStripe(*item, margin, width, height);
    pCellHint->resize(width, height);

    // Placed by the mouse, inside the grid.
    const QPoint mouse = GetCursorPosInControl(*pRight);
    int left = mouse.x() - 35;
    if (left + width > gridRect.right() + 1)
        left = gridRect.right() + 1 - width - 25;
    left = std::max(0, left);
    int top = zone.bottom() + 1 + 8;
    if (top + height > gridRect.bottom() + 1)
        top = zone.top() - height - 5;
    pCellHint->move(left, top);

    // The icon of the file's type, from a cache of its own.
    TFileIconCache icons(2);
    const QPixmap* icon = icons.GetIcon(item);
    pbCellHintIcon->setPixmap(icon != nullptr ? *icon : QPixmap());
}

void TScanPage::HideCellHint()
{
    pCellHint->setVisible(false);
}

void TScanPage::ApplyCellHintTheme()
{
    const QColor back = ColorToQColor(gTheme.ColorCellHintBack);
    const QColor font = ColorToQColor(gTheme.ColorCellHintFont);
    QPalette panel = pCellHint->palette();
    panel.setColor(QPalette::Window, back);
    pCellHint->setPalette(panel);
    pCellHint->setAutoFillBackground(true);
    for (QLabel* label : {lCellHintFilename, lCellHintFolder, lCellHintSize, lCellHintTime}) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, font);
        colours.setColor(QPalette::Window, back);
        label->setPalette(colours);
    }
    lCellHintTime->setAutoFillBackground(true);
    ApplyPanelBorderStyle(*pCellHint);
}

void TScanPage::ClearVideoStripe()
{
    for (const QPointer<QLabel>& frame : CellHintImages)
        delete frame.data();
    CellHintImages.clear();
}

bool TScanPage::ShowVideoStripe(const TScanItem& item, int margin, int& width, int& height)
{
    // Frames are small pictures; anything larger is not one.
    constexpr qint64 kLargestFrame = 16 * 1024 * 1024;
    QStringList files;
    ListDirTree(item.GetStripePath(), &files, nullptr, 0, QStringLiteral("*.jpg"));
    files.sort();
    const double scale = gSettings.VideoStripeHorizStretch.load() / 100.0;
    const int left = sCellHintSeparator2->x();
    const int top = sCellHintSeparator2->y();
    int x = left + 3;
    const int y = top + 3;
    int lastHeight = 0;
    for (const QString& file : files) {
        // A frame that cannot be read or decoded is left out; the others show.
        int error = 0;
        const QByteArray bytes = ReadFileStart(file, kLargestFrame + 1, error);
        QImage picture;
        if (error != 0 || bytes.size() > kLargestFrame || !picture.loadFromData(bytes) || picture.isNull())
            continue;
        int frameWidth = picture.width();
        // Wide frames are narrowed by the setting; tall ones keep their size.
        if (scale != 1.0 && scale * picture.width() > picture.height())
            frameWidth = int(scale * picture.width());
        auto* frame = new QLabel(pCellHint);
        frame->setObjectName(QStringLiteral("CellHintStripe%1").arg(CellHintImages.size()));
        frame->setScaledContents(true);
        frame->setPixmap(QPixmap::fromImage(picture));
        frame->setGeometry(x, y, frameWidth, picture.height());
        frame->show();
        frame->raise();
        CellHintImages.push_back(frame);
        x += frameWidth + 4;
        lastHeight = picture.height();
    }
    if (CellHintImages.empty())
        return false;
    QPalette strip = sCellHintSeparator2->palette();
    strip.setColor(QPalette::Window, ColorToQColor(gTheme.ColorDataBack));
    sCellHintSeparator2->setPalette(strip);
    sCellHintSeparator2->setAutoFillBackground(true);
    sCellHintSeparator2->setGeometry(left, top, x - left, lastHeight + 7);
    width = std::max(width, margin + left + (x - left));
    height = top + sCellHintSeparator2->height() + 4;
    return true;
}

// --- Switches ----------------------------------------------------------------------------

namespace {

// Runs a handler on one kind of event of a control.
class TEventHandler : public QObject
{
public:
    TEventHandler(QWidget* control, QEvent::Type type, std::function<void()> handler)
        : QObject(control), type_(type), handler_(std::move(handler))
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == type_) {
            // A click is the left button's.
            const bool mouse = type_ == QEvent::MouseButtonRelease || type_ == QEvent::MouseButtonDblClick;
            if (!mouse || static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                handler_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type type_;
    std::function<void()> handler_;
};

} // namespace

void TScanPage::ConnectSwitches()
{
    const auto click = [this](QToolButton* button, void (TScanPage::*handler)()) {
        QObject::connect(button, &QToolButton::clicked, button, [this, handler] { (this->*handler)(); });
    };
    click(sbFilterFTimage, &TScanPage::sbFilterFTimageClick);
    click(sbFilterFTvideo, &TScanPage::sbFilterFTvideoClick);
    click(sbFilterFTaudio, &TScanPage::sbFilterFTaudioClick);
    click(sbFilterFiles, &TScanPage::sbFilterFilesClick);
    QObject::connect(miLeftPanel, &QAction::triggered, pmLeft, [this] { TogglePanel(); });
    new TEventHandler(imLeft, QEvent::MouseButtonDblClick, [this] { TogglePanel(); });
    new TEventHandler(lNumFilesDuplValue, QEvent::MouseButtonRelease, [this] { lNumFilesDuplValueClick(); });
    new TEventHandler(lVolumeFilesDuplValue, QEvent::MouseButtonRelease, [this] { lVolumeFilesDuplValueClick(); });
    new TEventHandler(lDurationFilesValue, QEvent::MouseButtonRelease, [this] { lDurationFilesValueClick(); });
    new TEventHandler(imNumFiles2Scan, QEvent::Enter, [this] { imNumFiles2ScanMouseEnter(); });
    new TEventHandler(imNumFiles2Scan, QEvent::Leave, [this] { imNumFiles2ScanMouseLeave(); });
    // The captions' room is their panel's width.
    new TEventHandler(pStatsFiles, QEvent::Resize, [this] {
        FitCaptions();
        PlaceArchivesLeftOut();
    });
    new TEventHandler(pStatsFolders, QEvent::Resize, [this] { FitCaptions(); });
    // Whether the text of the members left out fits under the slider.
    new TEventHandler(pLeft, QEvent::Resize, [this] { PlaceArchivesLeftOut(); });
    HintShow = [](const QString& text, const QRect& clampRect, int offsetY, int showDelay, int displayTime,
                  bool fadeOn) {
        if (fHint != nullptr)
            fHint->ShowText(text, clampRect, offsetY, showDelay, displayTime, fadeOn);
    };
    HintCancel = [] {
        if (fHint != nullptr)
            fHint->CancelShow();
    };
}

// --- Filters -----------------------------------------------------------------------------

void TScanPage::FilterMediaClick(QToolButton* button, std::int32_t kind)
{
    // The results' filter of the kind follows the button.
    const bool up = !button->isChecked();
    Results().FilterGroupsByKind(kind, up, 0);
    RefreshCounters();
}

void TScanPage::sbFilterFTimageClick()
{
    FilterMediaClick(sbFilterFTimage, 1);
}

void TScanPage::sbFilterFTvideoClick()
{
    FilterMediaClick(sbFilterFTvideo, 2);
}

void TScanPage::sbFilterFTaudioClick()
{
    FilterMediaClick(sbFilterFTaudio, 3);
}

void TScanPage::sbFilterFilesClick()
{
    FilterFilesClick(scan_);
}

// --- Left panel --------------------------------------------------------------------------

void TScanPage::ReduceLeftPanel()
{
    miLeftPanel->setText(GetLangText(11352));
    pLeft->resize(10, pLeft->height());
}

void TScanPage::EnlargeLeftPanel()
{
    miLeftPanel->setText(GetLangText(11350));
    // The template's width as it is now, not scaled as at the page's making.
    if (const QWidget* source = Template("pLeftRef"))
        pLeft->resize(source->width(), pLeft->height());
}

void TScanPage::TogglePanel()
{
    if (IsLeftPanelReduced())
        EnlargeLeftPanel();
    else
        ReduceLeftPanel();
}

// --- Switchable values -------------------------------------------------------------------

void TScanPage::SwitchCounter(QLabel* value, QLabel* caption, std::atomic<std::int32_t>& mode, int allText,
                              int duplicatesText)
{
    if (!scan_.Criteria.bCompareContent)
        return;
    const int tag = Tag(value) == 0 ? 1 : 0;
    SetTag(value, tag);
    mode = tag;
    caption->setText(GetLangText(tag == 1 ? allText : duplicatesText));
    RefreshGroupCounters();
}

void TScanPage::lNumFilesDuplValueClick()
{
    SwitchCounter(lNumFilesDuplValue, lNumFilesDupl, gSettings.ModeNFDV, 11164, 11169);
}

void TScanPage::lVolumeFilesDuplValueClick()
{
    SwitchCounter(lVolumeFilesDuplValue, lVolumeFilesDupl, gSettings.ModeVFDV, 11176, 11160);
}

void TScanPage::lDurationFilesValueClick()
{
    if (scan_.IsFinished(true))
        return;
    // The value itself follows at the next progress refresh.
    SetDurationMode(Tag(lDurationFilesValue) != 0);
    gSettings.ModeDFV = Tag(lDurationFilesValue);
}

// --- Hint --------------------------------------------------------------------------------

void TScanPage::imNumFiles2ScanMouseEnter()
{
    // Inside the main window, 15 pixels from its sides.
    const QRect window = imNumFiles2Scan->window()->frameGeometry();
    const QRect clamp(window.left() + 15, window.top(), window.width() - 30, window.height());
    if (HintShow)
        HintShow(searchDescription, clamp, -35, 1000, 20000, true);
}

void TScanPage::imNumFiles2ScanMouseLeave()
{
    if (HintCancel)
        HintCancel();
}
