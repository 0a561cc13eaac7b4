#include "results/ScanTab.h"

#include <algorithm>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>

#include "app/Lang.h"
#include "widgets/Align.h"
#include "widgets/FocusMark.h"
#include "widgets/PopupMenu.h"
#include "widgets/Shape.h"
#include "platform/DpiScale.h"
#include "platform/Font.h"
#include "results/ImageControl.h"
#include "scan/Scan.h"
#include "themes/Themes.h"

namespace {

// The background bitmaps of ilTab and the icons of ilTabClose.
enum eTabImage : int { tiDefault = 0, tiSelected = 1, tiRollover = 2 };
enum eCloseIcon : int { ciDefault = 0, ciRollover = 1, ciDown = 2 };

// How far around the close button its focus mark runs.
constexpr int kCloseFocusMargin = 2;

// A key that chooses, as a click does: Space, Return or Enter, with no
// modifier but the keypad's.
bool IsChoosingKey(const QKeyEvent& event)
{
    const int key = event.key();
    return (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
           && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TScanTab::TScanTab(TScan* scan, std::int32_t searchNumber, QWidget* tabParent, IScanTabManager* manager)
    : SearchNumber(searchNumber)
    , OwnerScan(scan)
    , manager_(manager)
{
    setObjectName(QStringLiteral("ScanTab"));
    setFrameShape(QFrame::NoFrame);
    // Reached by Tab; a click shows the page, whose grid takes the focus.
    setFocusPolicy(Qt::TabFocus);
    // As high as the strip, given before the header joins it.
    const int stripHeight = tabParent != nullptr ? tabParent->height() : 0;
    resize(width(), int(float(stripHeight) / DpiScaleFactor));
    // The header paints its own background where its pictures leave room.
    setAutoFillBackground(true);
    setParent(tabParent);

    imTab = new TImage(this);
    imTab->setObjectName(QStringLiteral("imTab"));
    imTab->setProperty("Align", int(alClient));
    imTab->OnClick = [this] { TabClick(); };
    imTab->OnMouseEnter = [this] { TabMouseEnter(); };
    imTab->OnMouseLeave = [this] { RefreshImage(); };

    lTab = new QLabel(this);
    lTab->setObjectName(QStringLiteral("lTab"));
    lTab->setTextFormat(Qt::PlainText);
    lTab->move(10, CaptionTop);
    QFont font = lTab->font();
    font.setPointSize(CaptionFontSize);
    lTab->setFont(font);
    lTab->adjustSize();
    lTab->installEventFilter(this);

    imTabClose = new TImage(this);
    imTabClose->setObjectName(QStringLiteral("imTabClose"));
    imTabClose->setGeometry(0, int(5.0F * DpiScaleFactor), gTheme.ilTabClose.Width(), gTheme.ilTabClose.Height());
    imTabClose->OnClick = [this] { CloseClick(); };
    imTabClose->OnMouseEnter = [this] { CloseMouseEnter(); };
    imTabClose->OnMouseLeave = [this] { CloseMouseLeave(); };
    imTabClose->OnMouseDown = [this](Qt::MouseButton) { CloseMouseDown(); };
    imTabClose->OnMouseUp = [this](Qt::MouseButton) { CloseMouseUp(); };
    imTabClose->SetPicture(gTheme.ilTabClose.Image(ciDefault));
    imTabClose->setFocusPolicy(Qt::TabFocus);
    imTabClose->installEventFilter(this);

    pTabProgress = new QFrame(this);
    pTabProgress->setObjectName(QStringLiteral("pTabProgress"));
    pTabProgress->setFrameShape(QFrame::NoFrame);
    pTabProgress->resize(width(), 2);
    pTabProgress->setProperty("Align", int(alBottom));

    sTabProgress = new TShape(pTabProgress);
    sTabProgress->setObjectName(QStringLiteral("sTabProgress"));
    sTabProgress->resize(0, 2);
    sTabProgress->setProperty("Align", int(alLeft));

    pmTab = new TPopupMenu(this);
    pmTab->setObjectName(QStringLiteral("pmTab"));
    connect(pmTab, &QMenu::aboutToShow, this, [this] { pmTabPopup(); });

    const auto item = [this](const char* name, void (TScanTab::*click)()) {
        auto* action = new QAction(imTab);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, click] { (this->*click)(); });
        pmTab->addAction(action);
        return action;
    };
    miTabClose = item("miTabClose", &TScanTab::miTabCloseClick);
    miTabStop = item("miTabStop", &TScanTab::miTabStopClick);
    miTabCloseCompleted = item("miTabCloseCompleted", &TScanTab::miTabCloseCompletedClick);
    miTabPause = item("miTabPause", &TScanTab::miTabPauseClick);

    InstallAlignment(*this);
    // Sized for the caption to come.
    FitToCaption();
    // The focus along the header's edge, and around the close button.
    new TFocusFrame(*this);
    new TFocusFrame(*imTabClose, [this] {
        return imTabClose->geometry().adjusted(-kCloseFocusMargin, -kCloseFocusMargin, kCloseFocusMargin,
                                               kCloseFocusMargin);
    });
    show();
}

TScanTab::~TScanTab()
{
    // Nothing reaches the handlers while the parts go.
    lTab->removeEventFilter(this);
    imTabClose->removeEventFilter(this);
    for (TImage* image : {imTab, imTabClose}) {
        image->OnClick = nullptr;
        image->OnMouseEnter = nullptr;
        image->OnMouseLeave = nullptr;
        image->OnMouseDown = nullptr;
        image->OnMouseUp = nullptr;
    }
    for (QAction* action : {miTabClose, miTabStop, miTabCloseCompleted, miTabPause})
        delete action;
    delete pmTab;
    delete sTabProgress;
    delete pTabProgress;
    delete lTab;
    delete imTabClose;
    delete imTab;
}

QString TScanTab::GetCaption() const
{
    return GetLangText1(10220, QStringLiteral(" [") + QString::number(SearchNumber) + QStringLiteral("]"));
}

void TScanTab::RefreshCaption()
{
    lTab->setText(GetCaption());
    FitToCaption();
}

void TScanTab::FitToCaption()
{
    lTab->adjustSize();
    imTabClose->move(lTab->x() + lTab->width() + 10, imTabClose->y());
    resize(imTabClose->x() + imTabClose->width() + 2, height());
    // A hidden header gets its resize event only when shown: the bar's strip
    // takes the new width now.
    AlignControls(*this);
    sTabProgress->resize(pTabProgress->width() * Percent / 100, sTabProgress->height());
}

std::vector<TScanTab*> TScanTab::InStrip(const QWidget& strip)
{
    std::vector<TScanTab*> headers;
    for (QObject* child : strip.children())
        if (auto* header = dynamic_cast<TScanTab*>(child))
            headers.push_back(header);
    std::stable_sort(headers.begin(), headers.end(), [](const TScanTab* a, const TScanTab* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    return headers;
}

void TScanTab::OrderTabStops(const QWidget& strip, QWidget& before)
{
    QWidget* previous = &before;
    for (TScanTab* header : InStrip(strip)) {
        QWidget::setTabOrder(previous, header);
        QWidget::setTabOrder(header, header->imTabClose);
        previous = header->imTabClose;
    }
}

void TScanTab::ApplyTheme()
{
    RefreshImage();
    imTabClose->SetPicture(gTheme.ilTabClose.Image(ciDefault));
    RefreshImage();

    // A relative size of the theme counts from the base size; the colour
    // stays the selection's.
    QFont base = lTab->font();
    base.setPointSize(CaptionFontSize);
    lTab->setFont(base);
    TFont font = TFont::FromWidget(*lTab);
    ApplyThemeFont(font, gTheme.TabFont, kThemeFontName | kThemeFontSize | kThemeFontStyle, 1.0F);
    font.ApplyTo(*lTab);
    lTab->adjustSize();

    sTabProgress->SetPenColor(gTheme.ColorProgressTab);
    sTabProgress->SetBrushColor(gTheme.ColorProgressTab);

    // Fonts that stand high or low in their line.
    int top = CaptionTop;
    if (gTheme.TabFont.Name == QLatin1String("Segoe Print"))
        top = CaptionTop - 3;
    else if (gTheme.DefaultFont.Name == QLatin1String("Comic Sans MS")
             || gTheme.DefaultFont.Name == QLatin1String("Monotype Corsiva"))
        top = CaptionTop - 1;
    lTab->move(lTab->x(), top);
}

void TScanTab::Select()
{
    Selected = true;
    RefreshImage();
}

void TScanTab::Unselect()
{
    Selected = false;
    RefreshImage();
}

void TScanTab::SetProgress(std::int32_t percent)
{
    Percent = percent;
    sTabProgress->resize(percent * pTabProgress->width() / 100, sTabProgress->height());
}

void TScanTab::RefreshImage()
{
    imTab->SetPicture(gTheme.ilTab.Image(Selected ? tiSelected : tiDefault));
    QPalette palette = lTab->palette();
    palette.setColor(QPalette::WindowText,
                     ColorToQColor(Selected ? gTheme.ColorTabSelectedFont : gTheme.ColorTabNotSelectedFont));
    lTab->setPalette(palette);
}

// --- The mouse --------------------------------------------------------------------------

bool TScanTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imTabClose && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!IsChoosingKey(*key))
            return false;
        // The search may go with its header, this button among its parts:
        // it closes once the key's event is over, unless the header went
        // meanwhile.
        if (!key->isAutoRepeat())
            QMetaObject::invokeMethod(this, [this] { CloseClick(); }, Qt::QueuedConnection);
        return true;
    }
    if (watched != lTab)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        TabMouseEnter();
        break;
    case QEvent::Leave:
        RefreshImage();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            captionClicking_ = true;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const bool click = captionClicking_ && lTab->rect().contains(mouse->position().toPoint());
        captionClicking_ = false;
        if (click)
            TabClick();
        return true;
    }
    default:
        break;
    }
    return false;
}

void TScanTab::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // From the keyboard, below the header.
    pmTab->popup(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(0, height()))
                                                                : event->globalPos());
}

void TScanTab::keyPressEvent(QKeyEvent* event)
{
    if (IsChoosingKey(*event)) {
        if (!event->isAutoRepeat())
            TabClick();
        return;
    }
    const int key = event->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        FocusHeaderOf(key);
        return;
    }
    QFrame::keyPressEvent(event);
}

void TScanTab::FocusHeaderOf(int key)
{
    if (parentWidget() == nullptr)
        return;
    const std::vector<TScanTab*> headers = InStrip(*parentWidget());
    const auto self = std::find(headers.begin(), headers.end(), this);
    if (self == headers.end())
        return;
    TScanTab* target = this;
    if (key == Qt::Key_Left && self != headers.begin())
        target = *std::prev(self);
    else if (key == Qt::Key_Right && std::next(self) != headers.end())
        target = *std::next(self);
    else if (key == Qt::Key_Home)
        target = headers.front();
    else if (key == Qt::Key_End)
        target = headers.back();
    target->setFocus(Qt::OtherFocusReason);
}

void TScanTab::TabClick()
{
    if (manager_ != nullptr)
        manager_->SelectScan(OwnerScan);
}

void TScanTab::TabMouseEnter()
{
    imTab->SetPicture(gTheme.ilTab.Image(tiRollover));
}

void TScanTab::CloseClick()
{
    if (manager_ != nullptr)
        manager_->RequestClose(OwnerScan);
}

void TScanTab::CloseMouseEnter()
{
    imTabClose->SetPicture(gTheme.ilTabClose.Image(ciRollover));
    imTab->SetPicture(gTheme.ilTab.Image(tiRollover));
}

void TScanTab::CloseMouseLeave()
{
    imTabClose->SetPicture(gTheme.ilTabClose.Image(ciDefault));
    RefreshImage();
}

void TScanTab::CloseMouseDown()
{
    imTabClose->SetPicture(gTheme.ilTabClose.Image(ciDown));
}

void TScanTab::CloseMouseUp()
{
    imTabClose->SetPicture(gTheme.ilTabClose.Image(ciRollover));
    RefreshImage();
}

// --- The menu ---------------------------------------------------------------------------

void TScanTab::pmTabPopup()
{
    const std::int32_t status = OwnerScan->Status();
    const bool finished = OwnerScan->IsFinished(true);
    const bool running = status == eSStatus::Run || status == eSStatus::Pause;
    const int completed = manager_ != nullptr ? manager_->CountCompletedScans() : 0;

    miTabClose->setText(GetLangText(11195));
    miTabClose->setVisible(finished);
    miTabStop->setText(GetLangText(11196));
    miTabStop->setVisible(running);
    // Only when a completed search other than this one exists.
    miTabCloseCompleted->setText(GetLangText(11199));
    miTabCloseCompleted->setVisible(completed > 1 || (completed == 1 && !finished));
    miTabPause->setText(GetLangText(status == eSStatus::Pause ? 11198 : 11197));
    miTabPause->setVisible(running);
}

void TScanTab::miTabCloseClick()
{
    if (manager_ != nullptr)
        manager_->RequestClose(OwnerScan);
}

void TScanTab::miTabStopClick()
{
    OwnerScan->Stop(false);
}

void TScanTab::miTabCloseCompletedClick()
{
    if (manager_ == nullptr)
        return;
    // The completed searches go with their headers, this one and its menu
    // perhaps among them: they are closed once the menu's event is over,
    // unless the strip (which outlives its headers) has gone meanwhile.
    IScanTabManager* manager = manager_;
    QObject* context = parentWidget();
    if (context == nullptr)
        context = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        context, [manager] { manager->CloseScans(false); }, Qt::QueuedConnection);
}

void TScanTab::miTabPauseClick()
{
    OwnerScan->TogglePause();
}
