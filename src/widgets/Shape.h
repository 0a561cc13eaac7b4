#pragma once

// A shape: a rectangle filled with a brush colour and outlined with a pen
// colour (clNone: no outline), as the sensitivity slider draws its bar and
// cursor. A class of its own, so class filters tell shapes from other
// controls. Main thread only.

#include <functional>

#include <QWidget>

#include "platform/Color.h"

class TShape : public QWidget
{
public:
    explicit TShape(QWidget* parent = nullptr);

    TColor BrushColor() const { return brush_; }
    TColor PenColor() const { return pen_; }
    void SetBrushColor(TColor color);
    void SetPenColor(TColor color);

    // Run when the mouse enters or leaves the shape (also while it is
    // disabled); empty: nothing.
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TColor brush_ = 0xFFFFFF;
    TColor pen_ = 0;
};
