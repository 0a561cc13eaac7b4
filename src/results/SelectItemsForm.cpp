#include "results/SelectItemsForm.h"

#include <algorithm>
#include <limits>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassWildcards.h"
#include "lib/LibGenPaths.h"
#include "widgets/FocusMark.h"
#include "widgets/LibGenControls.h"
#include "lib/LibGenSizeTexts.h"
#include "widgets/PageControl.h"
#include "platform/FileNameCodec.h"
#include "platform/Font.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"
#include "platform/SystemPath.h"
#include "widgets/ToggleSwitch.h"
#include "results/ScanResults.h"
#include "results/SelectionView.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "themes/ThemeDraw.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"

namespace {

TfSelectItems::TFolderPicker& FolderPicker()
{
    static TfSelectItems::TFolderPicker picker;
    return picker;
}

// "(Supported wildcards: * ?)"
QString WildcardsText()
{
    return u'(' + GetLangText(11633) + QStringLiteral(" * ?)");
}

// A hint's key name on its own line, after blanks that line it up.
QString ArrowHint(int id, int blanks, const char* keys)
{
    return GetLangText(id) + QStringLiteral("\r\n") + QString(blanks, u' ') + QLatin1String(keys);
}

QLabel* NewLabel(QWidget* parent, const char* name, int x, int y, int width = -1)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    if (width > 0)
        label->resize(width, label->sizeHint().height());
    return label;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, int x, int y, int width)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(x, y, width, 21);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}

// An edit that takes digits only, at most maxLength of them.
QLineEdit* NewNumberEdit(QWidget* parent, const char* name, int x, int y, int width, int maxLength,
                         const QString& text)
{
    QLineEdit* edit = NewEdit(parent, name, x, y, width);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setMaxLength(maxLength);
    edit->setText(text);
    return edit;
}

QCheckBox* NewCheck(QWidget* parent, const char* name, int x, int y, bool checked)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->move(x, y);
    box->setChecked(checked);
    return box;
}

TToggleSwitch* NewSwitch(QWidget* parent, const char* name, int x, int y)
{
    auto* toggle = new TToggleSwitch(parent);
    toggle->setObjectName(QLatin1String(name));
    toggle->setGeometry(x, y, 40, 16);
    return toggle;
}

QPushButton* NewButton(QWidget* parent, const char* name, int x, int y, int width, int height)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, y, width, height);
    return button;
}

QComboBox* NewUnitList(QWidget* parent, const char* name, int x, int y, int index)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setGeometry(x, y, 60, 21);
    list->addItems({QStringLiteral("B"), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")});
    list->setCurrentIndex(index);
    return list;
}

QToolButton* NewArrow(QWidget* parent, const char* name, int x, int y, Qt::ArrowType arrow)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(x, y, 34, 34);
    button->setArrowType(arrow);
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

void ApplyFont(QWidget& widget, const TThemeFont& value)
{
    TFont font = TFont::FromWidget(widget);
    ApplyThemeFont(font, value, kThemeFontAll, 1.0f);
    font.ApplyTo(widget);
}

// The size of a size field and the unit list's index: a size of 1 TiB or
// more is given in GB, which the list ends with.
void SizeFieldValue(std::uint64_t size, bool largest, std::uint32_t& value, int& unit)
{
    std::int32_t split = 0;
    std::int32_t power = 0;
    SplitByteSize(std::int64_t(size), split, power);
    if (power <= 3) {
        value = std::uint32_t(split) + (largest ? 1 : 0);
        unit = power;
        return;
    }
    value = std::uint32_t(std::min<std::uint64_t>((size >> 30) + (largest ? 1 : 0), 9999));
    unit = 3;
}

} // namespace

// --- Construction ----------------------------------------------------------------------

TfSelectItems::TfSelectItems(QWidget* owner, std::int32_t dateFormat, bool showHints, const QString& fileName,
                             const QString& folder, TScanResults& results, ISelectionView& view)
    : QDialog(owner)
    , results_(results)
    , view_(view)
    , groupList_(&results.Groups())
    , scan_(results.Scan())
    , dateFormat_(dateFormat)
{
    setObjectName(QStringLiteral("fSelectItems"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFixedSize(516, 593);
    BuildControls(showHints);
    // Every control with the focus shows it, after a click as after Tab.
    KeepFocusShown(*this);

    ePath->setText(folder);
    pcSelect->setCurrentIndex(0);
    if (gTheme.VclStyle.isEmpty())
        pcSelect->OnDrawTab = [this](TPageControl& control, QPainter& canvas, int index, const QRect& rect,
                                     bool active) { pcSelectDrawTab(control, canvas, index, rect, active); };

    const bool similar = scan_ != nullptr && scan_->Criteria.bModeMediaSimilar;
    tsSelectDegSim->setEnabled(similar);
    lSelectDegSim->setEnabled(similar);

    if (fileName.isEmpty()) {
        eFilename->setText(QStringLiteral("*.*"));
    } else {
        const qsizetype dot = fileName.lastIndexOf(u'.');
        const bool hasExt = dot >= 0 && fileName.indexOf(u'/', dot) < 0;
        eFilename->setText(u'*' + (hasExt ? fileName.mid(dot) : QString()));
    }

    ApplyTheme();
    for (auto [button, edit] : {std::pair<QPushButton*, QLineEdit*>{bbDateFrom, leDateFrom}, {bbDateTo, leDateTo},
                                {bSelectDir, ePath}, {bHavingDuplicateInDir, leHavingDuplicateInDir}}) {
        const int side = edit->height() + 1;
        button->setGeometry(button->x(), edit->y(), side, side);
    }
    SetTexts();

    InitSizeAndDateBounds();
    UpdateNumSelected();
    FillSizeAndDateFields();
    ConnectHandlers();
}

TfSelectItems::~TfSelectItems() = default;

void TfSelectItems::BuildControls(bool showHints)
{
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setGeometry(0, 0, 516, 529);

    pcSelect = new TPageControl(pTop);
    pcSelect->setObjectName(QStringLiteral("pcSelect"));
    pcSelect->setGeometry(8, 8, 500, 362);
    pcSelect->SetOwnerDraw(true);
    pcSelect->SetTabHeight(30);
    pSelect0 = new QWidget;
    pSelect0->setObjectName(QStringLiteral("pSelect0"));
    pSelect1 = new QWidget;
    pSelect1->setObjectName(QStringLiteral("pSelect1"));
    pcSelect->addTab(pSelect0, QString());
    pcSelect->addTab(pSelect1, QString());

    // File name and folder.
    QWidget* p = pSelect0;
    tsSelectFilename = NewSwitch(p, "tsSelectFilename", 10, 14);
    lSelectFilename = NewLabel(p, "lSelectFilename", 56, 14, 360);
    eFilename = NewEdit(p, "eFilename", 10, 38, 415);
    lFilenameWildcards = NewLabel(p, "lFilenameWildcards", 10, 62, 415);
    lFilenameWildcards->setAlignment(Qt::AlignRight);
    lSelectFilenameInv = NewLabel(p, "lSelectFilenameInv", 440, 18, 40);
    cbSelectFilenameInv = NewCheck(p, "cbSelectFilenameInv", 444, 40, false);

    tsSelectInDir = NewSwitch(p, "tsSelectInDir", 10, 100);
    lSelectInDir = NewLabel(p, "lSelectInDir", 56, 100, 360);
    ePath = NewEdit(p, "ePath", 10, 124, 385);
    bSelectDir = NewButton(p, "bSelectDir", 400, 124, 22, 22);
    bSelectDir->setText(QStringLiteral("..."));
    cbIncludeSubDirs = NewCheck(p, "cbIncludeSubDirs", 10, 152, true);
    cbWildcardsKeepTreeStruct = NewCheck(p, "cbWildcardsKeepTreeStruct", 190, 152, true);
    cbWildcardsKeepTreeStruct->setLayoutDirection(Qt::RightToLeft);
    cbWildcardsKeepTreeStruct->resize(235, cbWildcardsKeepTreeStruct->sizeHint().height());
    lPathWildcards = NewLabel(p, "lPathWildcards", 10, 176, 415);
    lPathWildcards->setAlignment(Qt::AlignRight);
    lSelectDirInv = NewLabel(p, "lSelectDirInv", 440, 104, 40);
    cbSelectDirInv = NewCheck(p, "cbSelectDirInv", 444, 126, false);
    lHavingDuplicateInDir = NewLabel(p, "lHavingDuplicateInDir", 10, 204, 415);
    leHavingDuplicateInDir = NewEdit(p, "leHavingDuplicateInDir", 10, 222, 385);
    lHavingDuplicateInDir->setBuddy(leHavingDuplicateInDir);
    bHavingDuplicateInDir = NewButton(p, "bHavingDuplicateInDir", 400, 222, 22, 22);
    bHavingDuplicateInDir->setText(QStringLiteral("..."));
    cbHavingDuplicateInDirIncludeSubDirs = NewCheck(p, "cbHavingDuplicateInDirIncludeSubDirs", 10, 250, true);

    // Size, date and degree of similarity.
    p = pSelect1;
    tsSelectSize = NewSwitch(p, "tsSelectSize", 10, 14);
    lSelectSize = NewLabel(p, "lSelectSize", 56, 14, 360);
    lSizeFrom = NewLabel(p, "lSizeFrom", 10, 42, 40);
    leSizeFrom = NewNumberEdit(p, "leSizeFrom", 52, 40, 50, 4, QStringLiteral("0"));
    cbSizeFrom = NewUnitList(p, "cbSizeFrom", 106, 40, 0);
    lSizeTo = NewLabel(p, "lSizeTo", 200, 42, 40);
    leSizeTo = NewNumberEdit(p, "leSizeTo", 242, 40, 50, 4, QStringLiteral("1"));
    cbSizeTo = NewUnitList(p, "cbSizeTo", 296, 40, 3);
    lSelectSizeInv = NewLabel(p, "lSelectSizeInv", 440, 18, 40);
    cbSelectSizeInv = NewCheck(p, "cbSelectSizeInv", 444, 40, false);

    tsSelectDate = NewSwitch(p, "tsSelectDate", 10, 90);
    lSelectDate = NewLabel(p, "lSelectDate", 56, 90, 360);
    lDateFrom = NewLabel(p, "lDateFrom", 10, 118, 40);
    leDateFrom = NewEdit(p, "leDateFrom", 52, 116, 90);
    leDateFrom->setMaxLength(10);
    bbDateFrom = NewButton(p, "bbDateFrom", 146, 116, 22, 22);
    bbDateFrom->setProperty("Tag", 0);
    lDateTo = NewLabel(p, "lDateTo", 200, 118, 40);
    leDateTo = NewEdit(p, "leDateTo", 242, 116, 90);
    leDateTo->setMaxLength(10);
    bbDateTo = NewButton(p, "bbDateTo", 336, 116, 22, 22);
    bbDateTo->setProperty("Tag", 1);
    for (QPushButton* button : {bbDateFrom, bbDateTo})
        button->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    lSelectDateInv = NewLabel(p, "lSelectDateInv", 440, 94, 40);
    cbSelectDateInv = NewCheck(p, "cbSelectDateInv", 444, 116, false);

    tsSelectDegSim = NewSwitch(p, "tsSelectDegSim", 10, 166);
    lSelectDegSim = NewLabel(p, "lSelectDegSim", 56, 166, 360);
    lSelectDegSimFrom = NewLabel(p, "lSelectDegSimFrom", 10, 194, 40);
    leSelectDegSimFrom = NewNumberEdit(p, "leSelectDegSimFrom", 52, 192, 40, 3, QStringLiteral("0"));
    lSelectDegSimFrom100 = NewLabel(p, "lSelectDegSimFrom100", 96, 194, 20);
    lSelectDegSimTo = NewLabel(p, "lSelectDegSimTo", 200, 194, 40);
    leSelectDegSimTo = NewNumberEdit(p, "leSelectDegSimTo", 242, 192, 40, 3, QStringLiteral("100"));
    lSelectDegSimTo100 = NewLabel(p, "lSelectDegSimTo100", 286, 194, 20);
    lSelectDegSimInv = NewLabel(p, "lSelectDegSimInv", 440, 170, 40);
    cbSelectDegSimInv = NewCheck(p, "cbSelectDegSimInv", 444, 192, false);

    // The buttons, the count, the slider and the arrows.
    bSelect = NewButton(pTop, "bSelect", 8, 380, 120, 25);
    bSelect->setDefault(true);
    // The default button looks the same with the focus and without.
    new TFocusFrame(*bSelect);
    bUnselect = NewButton(pTop, "bUnselect", 136, 380, 120, 25);
    bUnselectAll = NewButton(pTop, "bUnselectAll", 264, 380, 120, 25);
    cbAddToCurrentSelection = NewCheck(pTop, "cbAddToCurrentSelection", 8, 414, false);
    lNumSelectedItems = NewLabel(pTop, "lNumSelectedItems", 8, 444, 370);
    lTransparency = NewLabel(pTop, "lTransparency", 8, 480, 100);
    tbTransparency = new QSlider(Qt::Horizontal, pTop);
    tbTransparency->setObjectName(QStringLiteral("tbTransparency"));
    tbTransparency->setGeometry(110, 476, 200, 24);
    tbTransparency->setRange(180, 255);
    tbTransparency->setValue(255);
    tbTransparency->setTickPosition(QSlider::NoTicks);

    gbSearchItem = new QGroupBox(pTop);
    gbSearchItem->setObjectName(QStringLiteral("gbSearchItem"));
    gbSearchItem->setGeometry(392, 376, 116, 146);
    sbSearchSelectedGroupPrev = NewArrow(gbSearchItem, "sbSearchSelectedGroupPrev", 41, 18, Qt::UpArrow);
    sbSearchSelectedItemPrev = NewArrow(gbSearchItem, "sbSearchSelectedItemPrev", 7, 56, Qt::LeftArrow);
    sbSearchSelectedItemNext = NewArrow(gbSearchItem, "sbSearchSelectedItemNext", 75, 56, Qt::RightArrow);
    sbSearchSelectedGroupNext = NewArrow(gbSearchItem, "sbSearchSelectedGroupNext", 41, 94, Qt::DownArrow);

    mcDate = new QCalendarWidget(pTop);
    mcDate->setObjectName(QStringLiteral("mcDate"));
    mcDate->resize(225, 160);
    mcDate->setProperty("Tag", 0);
    mcDate->hide();

    bClose = NewButton(this, "bClose", (516 - 100) / 2, 529 + (593 - 529 - 28) / 2, 100, 28);

    // Every criterion's controls but its switch and title start disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{
             eFilename, lFilenameWildcards, lSelectFilenameInv, cbSelectFilenameInv, ePath, bSelectDir,
             cbIncludeSubDirs, cbWildcardsKeepTreeStruct, lPathWildcards, lSelectDirInv, cbSelectDirInv,
             leHavingDuplicateInDir, bHavingDuplicateInDir, cbHavingDuplicateInDirIncludeSubDirs, leSizeFrom,
             cbSizeFrom, leSizeTo, cbSizeTo, lSelectSizeInv, cbSelectSizeInv, leDateFrom, bbDateFrom, leDateTo,
             bbDateTo, lSelectDateInv, cbSelectDateInv, leSelectDegSimFrom, leSelectDegSimTo, lSelectDegSimFrom100,
             lSelectDegSimTo100, lSelectDegSimInv, cbSelectDegSimInv, bSelect, bUnselect})
        w->setEnabled(false);

    setProperty("ShowHint", showHints);
}

void TfSelectItems::SetTexts()
{
    const bool hints = property("ShowHint").toBool();
    setWindowTitle(GetLangText(11606) + GetLangText(213));
    pcSelect->setTabText(0, QStringLiteral("   ") + GetLangText(10507) + QStringLiteral(" 1    "));
    pcSelect->setTabText(1, QStringLiteral("   ") + GetLangText(10507) + QStringLiteral(" 2    "));
    bSelect->setText(GetLangText(11400));
    bUnselect->setText(GetLangText(11401));
    bUnselectAll->setText(GetLangText(11225));
    cbAddToCurrentSelection->setText(GetLangText(11618));
    cbAddToCurrentSelection->adjustSize();
    lTransparency->setText(GetLangText(11641));
    gbSearchItem->setTitle(hints ? GetLangText(11410) : QString());
    bClose->setText(GetLangText(11195));

    lSelectFilename->setText(GetLangText(11632));
    lFilenameWildcards->setText(WildcardsText());
    lSelectInDir->setText(GetLangText(11614));
    cbIncludeSubDirs->setText(GetLangText(11616));
    cbIncludeSubDirs->adjustSize();
    cbWildcardsKeepTreeStruct->setText(GetLangText(11620));
    lPathWildcards->setText(WildcardsText());
    lHavingDuplicateInDir->setText(GetLangText(11636));
    cbHavingDuplicateInDirIncludeSubDirs->setText(GetLangText(11616));
    cbHavingDuplicateInDirIncludeSubDirs->adjustSize();
    lSelectSize->setText(GetLangText(11630));
    lSelectDate->setText(GetLangText(11628));
    lSelectDegSim->setText(GetLangText(11637));
    for (QLabel* label : {lSizeFrom, lDateFrom, lSelectDegSimFrom})
        label->setText(GetLangText(12200));
    for (QLabel* label : {lSizeTo, lDateTo, lSelectDegSimTo})
        label->setText(GetLangText(12202));
    for (QLabel* label : {lSelectDegSimFrom100, lSelectDegSimTo100})
        label->setText(QStringLiteral("%"));
    for (QLabel* label : {lSelectFilenameInv, lSelectDirInv, lSelectSizeInv, lSelectDateInv, lSelectDegSimInv})
        label->setText(GetLangText(11278));

    if (!hints)
        return;
    for (QCheckBox* box : {cbSelectFilenameInv, cbSelectDirInv, cbSelectSizeInv, cbSelectDateInv, cbSelectDegSimInv})
        box->setToolTip(GetLangText(11279));
    sbSearchSelectedGroupPrev->setToolTip(ArrowHint(11415, 15, "[Ctrl+Shift+P]"));
    sbSearchSelectedItemPrev->setToolTip(ArrowHint(11413, 23, "[Ctrl+P]"));
    sbSearchSelectedItemNext->setToolTip(ArrowHint(11412, 23, "[Ctrl+N]"));
    sbSearchSelectedGroupNext->setToolTip(ArrowHint(11414, 15, "[Ctrl+Shift+N]"));
}

void TfSelectItems::ApplyTheme()
{
    ApplyFont(*this, gTheme.DefaultFont);
    ApplyFont(*pSelect0, gTheme.DefaultFont);
    ApplyFont(*pSelect1, gTheme.DefaultFont);
    ApplyFont(*pcSelect->tabBar(), gTheme.TabFont);

    const QString& name = gTheme.DefaultFont.Name;
    int up = 0;
    int down = 0;
    if (name == QLatin1String("Segoe Print")) {
        up = 4;
        down = 5;
    } else if (name == QLatin1String("Comic Sans MS") || name == QLatin1String("Monotype Corsiva")) {
        up = 2;
        down = 3;
    }
    for (QLabel* title : {lSelectFilename, lSelectInDir, lSelectSize, lSelectDate, lSelectDegSim})
        title->move(title->x(), title->y() - up);
    for (QCheckBox* box : {cbIncludeSubDirs, cbHavingDuplicateInDirIncludeSubDirs})
        box->move(box->x(), box->y() + down);

    SetBackgroundColor(*pTop, gTheme.ColorMsgBoxTopBack);
    SetBackgroundColor(*this, gTheme.ColorMsgBoxBottomBack);
}

void TfSelectItems::pcSelectDrawTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect,
                                    bool active)
{
    TThemeTabParams params;
    params.SelectedBack = gTheme.ColorTabSelectedParamsBack;
    params.Caption = control.tabText(index);
    params.Active = active;
    DrawThemedTab(control, canvas, index, rect, params);
}

void TfSelectItems::ConnectHandlers()
{
    for (TToggleSwitch* toggle : {tsSelectFilename, tsSelectInDir, tsSelectSize, tsSelectDate, tsSelectDegSim})
        connect(toggle, &QAbstractButton::clicked, this, [this, toggle] { SwitchClicked(toggle); });
    connect(ePath, &QLineEdit::textChanged, this, [this] { UpdateDirOptions(); });
    connect(cbIncludeSubDirs, &QCheckBox::clicked, this, [this] { UpdateDirOptions(); });
    connect(cbWildcardsKeepTreeStruct, &QCheckBox::clicked, this, [this] { UpdateDirOptions(); });
    connect(leHavingDuplicateInDir, &QLineEdit::textChanged, this, [this] { HavingDuplicateInDirChanged(); });
    connect(bSelectDir, &QPushButton::clicked, this, [this] { PickFolder(ePath); });
    connect(bHavingDuplicateInDir, &QPushButton::clicked, this, [this] { PickFolder(leHavingDuplicateInDir); });
    connect(bbDateFrom, &QPushButton::clicked, this, [this] { DateButtonClicked(0); });
    connect(bbDateTo, &QPushButton::clicked, this, [this] { DateButtonClicked(1); });
    connect(mcDate, &QCalendarWidget::clicked, this, [this] { CalendarClicked(); });
    connect(tbTransparency, &QSlider::valueChanged, this, [this](int position) { TransparencyChanged(position); });
    connect(bClose, &QPushButton::clicked, this, &QWidget::close);
    connect(bSelect, &QPushButton::clicked, this, [this] { bSelectClick(); });
    connect(bUnselect, &QPushButton::clicked, this, [this] { bUnselectClick(); });
    connect(bUnselectAll, &QPushButton::clicked, this, [this] { bUnselectAllClick(); });
    connect(sbSearchSelectedItemPrev, &QToolButton::clicked, this, [this] { sbSearchSelectedItemPrevClick(); });
    connect(sbSearchSelectedItemNext, &QToolButton::clicked, this, [this] { sbSearchSelectedItemNextClick(); });
    connect(sbSearchSelectedGroupPrev, &QToolButton::clicked, this, [this] { sbSearchSelectedGroupPrevClick(); });
    connect(sbSearchSelectedGroupNext, &QToolButton::clicked, this, [this] { sbSearchSelectedGroupNextClick(); });
    // The window sees every key before its controls.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{leDateFrom, leDateTo, leSelectDegSimFrom, leSelectDegSimTo, mcDate})
        w->installEventFilter(this);
}

// --- Bounds and counts ------------------------------------------------------------------

void TfSelectItems::InitSizeAndDateBounds()
{
    MinDate = TPackedDate::MaxDate();
    MaxDate = TPackedDate::MinDate();
    MinSize = std::numeric_limits<std::uint64_t>::max();
    MaxSize = 0;
    if (groupList_ == nullptr)
        return;
    for (const TGroupItems* group : *groupList_) {
        const bool autoHide = group->AutoHide();
        for (const TScanItem* item : group->items) {
            if (results_.States().IsHiddenOrGone(item, autoHide))
                continue;
            MinSize = std::min(MinSize, item->size);
            MaxSize = std::max(MaxSize, item->size);
            MinDate.SetMin(TPackedDate(item->day));
            MaxDate.SetMax(TPackedDate(item->day));
        }
    }
}

void TfSelectItems::FillSizeAndDateFields()
{
    if (MinSize > MaxSize) {
        // No shown file: the designed sizes and the whole range of days.
        leDateFrom->setText(TPackedDate::MinDate().ToStr(dateFormat_));
        leDateTo->setText(TPackedDate::MaxDate().ToStr(dateFormat_));
        return;
    }
    std::uint32_t value = 0;
    int unit = 0;
    SizeFieldValue(MinSize, false, value, unit);
    leSizeFrom->setText(QString::number(value));
    cbSizeFrom->setCurrentIndex(unit);
    SizeFieldValue(MaxSize, true, value, unit);
    leSizeTo->setText(QString::number(value));
    cbSizeTo->setCurrentIndex(unit);
    leDateFrom->setText(MinDate.ToStr(dateFormat_));
    leDateTo->setText(MaxDate.ToStr(dateFormat_));
}

void TfSelectItems::UpdateNumSelected()
{
    const sResultsTotals totals = results_.Totals();
    lNumSelectedItems->setText(GetLangText(11640) + u' ' + QString::number(totals.SelectedCount) + u'/'
                               + QString::number(totals.VisibleItems));
}

// --- Enabling ------------------------------------------------------------------------------

void TfSelectItems::SwitchClicked(TToggleSwitch* toggle)
{
    const auto follow = [](bool on, std::initializer_list<QWidget*> controls) {
        for (QWidget* w : controls)
            w->setEnabled(on);
    };
    const bool on = toggle->State() == tssOn;
    if (toggle == tsSelectFilename) {
        follow(on, {eFilename, lFilenameWildcards, lSelectFilenameInv, cbSelectFilenameInv});
    } else if (toggle == tsSelectInDir) {
        follow(on, {ePath, bSelectDir, lPathWildcards, lSelectDirInv, cbSelectDirInv, leHavingDuplicateInDir,
                    bHavingDuplicateInDir});
        cbHavingDuplicateInDirIncludeSubDirs->setEnabled(on && !leHavingDuplicateInDir->text().isEmpty());
        UpdateDirOptions();
        if (!on)
            cbWildcardsKeepTreeStruct->setEnabled(false);
    } else if (toggle == tsSelectSize) {
        follow(on, {leSizeFrom, cbSizeFrom, leSizeTo, cbSizeTo, lSelectSizeInv, cbSelectSizeInv});
    } else if (toggle == tsSelectDate) {
        follow(on, {leDateFrom, bbDateFrom, leDateTo, bbDateTo, lSelectDateInv, cbSelectDateInv});
    } else if (toggle == tsSelectDegSim) {
        follow(on, {leSelectDegSimFrom, leSelectDegSimTo, lSelectDegSimFrom100, lSelectDegSimTo100, lSelectDegSimInv,
                    cbSelectDegSimInv});
    }
    bool any = false;
    for (TToggleSwitch* t : {tsSelectFilename, tsSelectInDir, tsSelectSize, tsSelectDate, tsSelectDegSim})
        any = any || t->State() == tssOn;
    bSelect->setEnabled(any);
    bUnselect->setEnabled(any);
}

void TfSelectItems::UpdateDirOptions()
{
    cbWildcardsKeepTreeStruct->setEnabled(HasDosWildcards(ePath->text()));
    cbIncludeSubDirs->setEnabled(tsSelectInDir->State() == tssOn
                                 && (!cbWildcardsKeepTreeStruct->isEnabled() || cbWildcardsKeepTreeStruct->isChecked()));
}

void TfSelectItems::HavingDuplicateInDirChanged()
{
    cbHavingDuplicateInDirIncludeSubDirs->setEnabled(tsSelectInDir->State() == tssOn
                                                     && !leHavingDuplicateInDir->text().isEmpty());
}

// --- Folders ------------------------------------------------------------------------------

void TfSelectItems::SetFolderPicker(TFolderPicker picker)
{
    FolderPicker() = std::move(picker);
}

void TfSelectItems::PickFolder(QLineEdit* edit)
{
    const QUrl start = LocalFileUrl(edit->text());
    const QUrl chosen = FolderPicker() ? FolderPicker()(this, start)
                                       : QFileDialog::getExistingDirectoryUrl(this, QString(), start);
    if (chosen.isEmpty())
        return;
    // The location as the program names it: a folder's path with its own
    // bytes, or a share's network name with its server. What is neither
    // (another computer's file URL, sftp:, ftp: ...) names no file of a
    // search: the edit keeps its text.
    const QString name = PathFromUri(chosen.toEncoded());
    if (name.isEmpty()) {
        ShowMsgDlg(GetLangText(10870), eMsgDlgKind::Warning);
        return;
    }
    edit->setText(NormalizeSelectedDir(name));
}

QString TfSelectItems::NormalizeSelectedDir(const QString& name)
{
    if (name.startsWith(u'/') || name.startsWith(QLatin1String("\\\\")) || name.startsWith(kNetworkPathPrefix))
        return name;
    if (name.size() >= 2 && name[0] >= u'A' && name[0] <= u'Z' && name[1] == u':')
        return name;
    const QString device = u'#' + name;
    const TDeviceList* devices = GetDeviceList();
    if (devices != nullptr && FindDeviceByPath(*devices, device) != nullptr)
        return device;
    return QString();
}

// --- Dates, degrees and translucency ------------------------------------------------------

void TfSelectItems::DateButtonClicked(int tag)
{
    if (mcDate->isVisible()) {
        mcDate->hide();
        return;
    }
    Guarded([this, tag] { ShowCalendar(tag); });
}

void TfSelectItems::ShowCalendar(int tag)
{
    const TPackedDate date(TPackedDate::Parse((tag == 1 ? leDateTo : leDateFrom)->text(), dateFormat_));
    mcDate->setProperty("Tag", tag);
    mcDate->setSelectedDate(QDate(date.Year(), date.Month(), date.Day()));
    const int top = pcSelect->tabBar()->height() + pcSelect->y() + leDateFrom->y() + leDateFrom->height() + 12;
    const int left = tag == 1 ? leDateTo->x() - 35 : leDateFrom->x() - 5;
    mcDate->move(left, top);
    mcDate->show();
    mcDate->raise();
}

void TfSelectItems::CalendarClicked()
{
    const QDate day = mcDate->selectedDate();
    TPackedDate date;
    date.Set(day.year(), day.month(), day.day());
    (mcDate->property("Tag").toInt() == 1 ? leDateTo : leDateFrom)->setText(date.ToStr(dateFormat_));
}

bool TfSelectItems::CheckDateField(QLineEdit* edit)
{
    try {
        TPackedDate::Parse(edit->text(), dateFormat_);
        return true;
    } catch (const Exception&) {
    }
    ShowMsgDlg(GetLangText2(12208, TPackedDate::MinDate().ToStr(dateFormat_), TPackedDate::MaxDate().ToStr(dateFormat_)),
               eMsgDlgKind::Warning);
    edit->setFocus();
    return false;
}

void TfSelectItems::DegreeFieldLeft(QLineEdit* edit)
{
    Guarded([edit] {
        if (StrToInt(edit->text()) >= 101)
            edit->setText(QString::asprintf("%i", 100));
    });
}

void TfSelectItems::TransparencyChanged(int position)
{
    setWindowOpacity(position < tbTransparency->maximum() ? position / 255.0 : 1.0);
}

void TfSelectItems::Guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const Exception& e) {
        ShowMsgDlg(e.Message, eMsgDlgKind::Error);
    }
}

// --- Events ------------------------------------------------------------------------------

bool TfSelectItems::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // A key the focused control leaves goes on to its parents: only its
        // first receiver counts.
        const QWidget* focused = focusWidget();
        const auto* receiver = qobject_cast<QWidget*>(watched);
        const bool passedOn = focused != nullptr && receiver != nullptr && receiver != focused
                              && receiver->isAncestorOf(focused);
        if (!passedOn) {
            const auto* key = static_cast<QKeyEvent*>(event);
            FormKeyDown(key->key(), key->modifiers());
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched == mcDate && event->type() == QEvent::Leave) {
        mcDate->hide();
    } else if (event->type() == QEvent::FocusOut && !checkingDate_) {
        if (watched == leDateFrom || watched == leDateTo) {
            // The warning takes the focus too: one check at a time.
            checkingDate_ = true;
            CheckDateField(static_cast<QLineEdit*>(watched));
            checkingDate_ = false;
        } else if (watched == leSelectDegSimFrom || watched == leSelectDegSimTo) {
            DegreeFieldLeft(static_cast<QLineEdit*>(watched));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfSelectItems::reject()
{
    close();
}

void TfSelectItems::closeEvent(QCloseEvent* event)
{
    view_.DetachSelectItemsForm();
    event->accept();
}
