#include "widgets/Shape.h"

#include <QPainter>

#include "platform/Font.h"
#include "platform/ImageList.h"

TShape::TShape(QWidget* parent)
    : QWidget(parent)
{
}

void TShape::SetBrushColor(TColor color)
{
    brush_ = color;
    update();
}

void TShape::SetPenColor(TColor color)
{
    pen_ = color;
    update();
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    canvas.fillRect(rect(), ColorToQColor(brush_));
    if (pen_ != clNone) {
        canvas.setPen(ColorToQColor(pen_));
        canvas.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TShape::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter();
}

void TShape::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave();
}
