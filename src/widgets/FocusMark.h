#pragma once

// The keyboard's focus on controls that paint themselves: a control shows a
// mark while it has the focus and its window shows the focus, as the
// style's own controls do. A window shows it once the keyboard moved the
// focus in it; a window given to KeepFocusShown shows it whatever moved the
// focus there, a click too. The mark is a dotted frame that inverts what it
// covers, so that it shows on any colour. Main thread only.

#include <functional>

#include <QWidget>

class QPainter;
class QRect;

// Whether the control shows its focus mark now.
bool ShowsFocusMark(const QWidget& control);

// The window shows the focus of its controls from now on, however the focus
// reached them (the platform forgets it at each show of a window: the window
// is told again then).
void KeepFocusShown(QWidget& window);

// The mark along the inside of rect.
void DrawFocusMark(QPainter& canvas, const QRect& rect);

// The mark over a control whose painting shows no focus (a scroll area and
// what it holds), a few pixels inside its edge: a frame of its own that
// belongs to the control, follows its size and lets the mouse through.
class TFocusFrame : public QWidget
{
public:
    explicit TFocusFrame(QWidget& control);
    // The mark around an area of the control's parent (in the parent's
    // coordinates, asked again each time the mark shows), for a control that
    // is one part of what it stands for: a row of a panel made of several
    // controls, a slider drawn from shapes. The frame lies over the area,
    // above the parent's other children, and runs along its edge. The
    // control has a parent; the frame goes when the control goes.
    TFocusFrame(QWidget& control, std::function<QRect()> area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Init();
    void Follow();

    QWidget& control_;
    // Empty: the control's own rectangle.
    std::function<QRect()> area_;
};
