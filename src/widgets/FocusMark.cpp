#include "widgets/FocusMark.h"

#include <QEvent>
#include <QPainter>
#include <QPen>

namespace {

// How far inside the control's edge the frame of TFocusFrame runs.
constexpr int kFrameInset = 2;

// Tells its window to show the focus each time the window is shown.
class TFocusShown : public QObject
{
public:
    explicit TFocusShown(QWidget& window) : QObject(&window), window_(window)
    {
        setObjectName(QStringLiteral("FocusShown"));
        window.installEventFilter(this);
        window.setAttribute(Qt::WA_KeyboardFocusChange);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && event->type() == QEvent::Show)
            window_.setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }

private:
    QWidget& window_;
};

} // namespace

void KeepFocusShown(QWidget& window)
{
    if (window.findChild<QObject*>(QStringLiteral("FocusShown"), Qt::FindDirectChildrenOnly) == nullptr)
        new TFocusShown(window);
}

bool ShowsFocusMark(const QWidget& control)
{
    const QWidget* window = control.window();
    return control.hasFocus() && window != nullptr && window->testAttribute(Qt::WA_KeyboardFocusChange);
}

void DrawFocusMark(QPainter& canvas, const QRect& rect)
{
    if (rect.width() < 2 || rect.height() < 2)
        return;
    canvas.save();
    // Whole pixels: a dot half on one pixel, half on the next, would mix them.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    // White in exclusive or: each dot takes the opposite of what it covers.
    canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    canvas.setPen(QPen(Qt::white, 1, Qt::DotLine));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect.adjusted(0, 0, -1, -1));
    canvas.restore();
}

TFocusFrame::TFocusFrame(QWidget& control) : QWidget(&control), control_(control)
{
    Init();
}

TFocusFrame::TFocusFrame(QWidget& control, std::function<QRect()> area)
    : QWidget(control.parentWidget()), control_(control), area_(std::move(area))
{
    Init();
}

void TFocusFrame::Init()
{
    setObjectName(QStringLiteral("FocusFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    control_.installEventFilter(this);
    // A frame beside its control goes with it.
    connect(&control_, &QObject::destroyed, this, [this] { delete this; });
    Follow();
}

bool TFocusFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &control_) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::ChildAdded:
            Follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFocusFrame::Follow()
{
    const bool shown = ShowsFocusMark(control_);
    if (area_) {
        if (shown)
            setGeometry(area_());
    } else {
        setGeometry(control_.rect());
    }
    setVisible(shown);
    // Over what the control holds, its view and bars included.
    raise();
    update();
}

void TFocusFrame::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    // Around an area the mark runs along its edge, outside what it holds.
    const int inset = area_ ? 0 : kFrameInset;
    DrawFocusMark(canvas, rect().adjusted(inset, inset, -inset, -inset));
}
