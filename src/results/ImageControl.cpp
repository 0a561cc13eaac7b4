#include "results/ImageControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

TImage::TImage(QWidget* parent)
    : QWidget(parent)
{
}

void TImage::SetPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter canvas(this);
    canvas.drawImage(rect(), picture_);
}

void TImage::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter();
}

void TImage::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (OnMouseLeave)
        OnMouseLeave();
}

void TImage::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        clicking_ = true;
    if (OnMouseDown)
        OnMouseDown(event->button());
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const Qt::MouseButton button = event->button();
    const bool click = button == Qt::LeftButton && clicking_ && rect().contains(event->position().toPoint());
    if (button == Qt::LeftButton)
        clicking_ = false;
    // The click comes before the release, and either may end the control.
    const QPointer<TImage> alive(this);
    if (click && OnClick)
        OnClick();
    if (alive != nullptr && OnMouseUp)
        OnMouseUp(button);
}
