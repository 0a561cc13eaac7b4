#pragma once

// A picture control: its picture stretched over the whole control, and the
// mouse events a picture of the program reacts to (enter, leave, press and
// release of any button, and the click: the left button pressed and released
// over it). A picture with alpha shows what lies under the control. Main
// thread only.

#include <functional>

#include <QImage>
#include <QWidget>

class TImage : public QWidget
{
public:
    explicit TImage(QWidget* parent = nullptr);

    const QImage& Picture() const { return picture_; }
    // Shows the picture (a null image: nothing) and repaints.
    void SetPicture(const QImage& picture);

    // Each runs when set. A handler may delete the control.
    std::function<void()> OnClick;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    std::function<void(Qt::MouseButton)> OnMouseDown;
    std::function<void(Qt::MouseButton)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    // The left button went down over the control.
    bool clicking_ = false;
};
