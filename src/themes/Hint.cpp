#include "themes/Hint.h"

#include <algorithm>

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

#include "widgets/LibGenControls.h"
#include "platform/Font.h"
#include "themes/Themes.h"

namespace {

constexpr int kMargin = 10;
constexpr int kFadeInStart = 150;
constexpr int kFadeInStep = 4;
constexpr int kFadeOutStart = 200;
constexpr int kFadeOutStep = -7;
constexpr int kFadeOutEnd = 30;

} // namespace

TfHint* fHint = nullptr;

void ApplyPanelBorderStyle(QFrame& panel)
{
    panel.setLineWidth(1);
    panel.setMidLineWidth(0);
    switch (gTheme.CellHintBorderStyle) {
    case 1:
        panel.setFrameStyle(QFrame::Panel | QFrame::Raised);
        break;
    case 2:
        panel.setFrameStyle(QFrame::Panel | QFrame::Sunken);
        break;
    case 3:
        panel.setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
        break;
    case 4:
        panel.setFrameStyle(QFrame::Box | QFrame::Plain);
        break;
    default:
        panel.setFrameStyle(QFrame::NoFrame | QFrame::Plain);
        break;
    }
}

TfHint::TfHint(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fHint"));
    QFont design(QStringLiteral("Tahoma"));
    design.setPixelSize(11);
    setFont(design);
    resize(397, 218);

    pText = new QFrame(this);
    pText->setObjectName(QStringLiteral("pText"));
    pText->setFrameStyle(QFrame::NoFrame);
    pText->setMouseTracking(true);
    pText->installEventFilter(this);

    lText = new QLabel(pText);
    lText->setObjectName(QStringLiteral("lText"));
    lText->setWordWrap(false);
    lText->setMouseTracking(true);
    lText->installEventFilter(this);

    tShowHide.setSingleShot(false);
    tFadding.setInterval(10);
    QObject::connect(&tShowHide, &QTimer::timeout, this, [this] { tShowHideTimer(QCursor::pos()); });
    QObject::connect(&tFadding, &QTimer::timeout, this, [this] { tFaddingTimer(); });
}

void TfHint::ShowText(const QString& text, const QRect& area, int offset, int showDelay, int display, bool fade)
{
    tShowHide.start(showDelay);
    clampRect = area;
    offsetY = offset;
    displayTime = display;
    fadeOn = fade;
    if (!fadeOn) {
        tFadding.stop();
        fadeStep_ = 0;
        SetAlpha(false, 255);
    }
    ApplyPanelBorderStyle(*pText);

    TFont themed = TFont::FromWidget(*this);
    ApplyThemeFont(themed, gTheme.DefaultFont, kThemeFontName | kThemeFontSize | kThemeFontStyle, 1.0f);
    setFont(themed.Font);
    SetBackgroundColor(*pText, gTheme.ColorCellHintBack);
    SetTextColor(*lText, gTheme.ColorCellHintFont);

    lText->setText(text);
    lText->adjustSize();
    lText->move(kMargin, kMargin);
    resize(lText->width() + 2 * kMargin, lText->height() + 2 * kMargin);
    pText->setGeometry(0, 0, width(), height());
}

void TfHint::CancelShow()
{
    tShowHide.stop();
}

void TfHint::tShowHideTimer(const QPoint& cursor)
{
    if (isVisible()) {
        StartFadeOrClose();
        return;
    }
    int left = cursor.x() - width() / 2;
    int top = cursor.y() + offsetY;
    if (clampRect.width() != 0 || clampRect.height() != 0) {
        // QRect's right and bottom are inclusive; the hint's edges are not.
        const int rectRight = clampRect.right() + 1;
        const int rectBottom = clampRect.bottom() + 1;
        if (top < clampRect.top())
            top = clampRect.top();
        if (left < clampRect.left())
            left = clampRect.left();
        if (top + height() > rectBottom)
            top = rectBottom - height();
        if (left + width() > rectRight)
            left = rectRight - width();
    }
    move(left, top);
    show();
    tShowHide.start(displayTime);
    if (fadeOn) {
        SetAlpha(true, kFadeInStart);
        fadeStep_ = kFadeInStep;
        tFadding.start();
    }
}

void TfHint::tFaddingTimer()
{
    const int value = alpha_ + fadeStep_;
    if (fadeStep_ > 0) {
        SetAlpha(alphaBlend_, std::min(value, 255));
        if (alpha_ == 255)
            tFadding.stop();
    } else if (fadeStep_ < 0) {
        SetAlpha(alphaBlend_, std::max(value, kFadeOutEnd));
        if (alpha_ == kFadeOutEnd) {
            tFadding.stop();
            // A hint that faded out is done: it must not come back one
            // display time later.
            tShowHide.stop();
            CloseHint();
        }
    }
}

void TfHint::lTextMouseLeave()
{
    StartFadeOrClose();
}

void TfHint::pTextMouseMove(Qt::MouseButtons buttons, int x, int y)
{
    if (tShowHide.isActive())
        tShowHide.start(displayTime);
    else
        tShowHide.setInterval(displayTime);
    if (buttons & Qt::LeftButton)
        move(this->x() + x - dragStartX, this->y() + y - dragStartY);
}

void TfHint::lTextMouseDown(int x, int y)
{
    dragStartX = x;
    dragStartY = y;
}

bool TfHint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != pText && watched != lText)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        // Handled here, so that a move over the label does not reach the
        // panel a second time.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        pTextMouseMove(mouse->buttons(), at.x(), at.y());
        return true;
    }
    case QEvent::MouseButtonPress:
        if (watched == lText) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const QPoint at = mouse->position().toPoint();
                lTextMouseDown(at.x(), at.y());
            }
            return true;
        }
        break;
    case QEvent::Leave:
        lTextMouseLeave();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfHint::leaveEvent(QEvent* event)
{
    lTextMouseLeave();
    QWidget::leaveEvent(event);
}

void TfHint::SetAlpha(bool blend, int alpha)
{
    alphaBlend_ = blend;
    alpha_ = alpha;
    setWindowOpacity(blend ? alpha / 255.0 : 1.0);
}

void TfHint::StartFadeOrClose()
{
    if (fadeOn) {
        SetAlpha(true, kFadeOutStart);
        fadeStep_ = kFadeOutStep;
        tFadding.start();
        return;
    }
    tShowHide.stop();
    CloseHint();
}

void TfHint::CloseHint()
{
    hide();
}
