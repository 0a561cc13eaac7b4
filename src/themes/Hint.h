#pragma once

// The program's hint window: a borderless window shown after a delay near the
// mouse cursor, kept inside a given screen rectangle, staying for a display
// time or until the mouse leaves it, dragged with the left mouse button, and
// fading in and out. Its border, font and colours follow the theme. The
// result pages show their texts in the one instance the main window makes.
//
// States: idle (hidden, tShowHide off) -> scheduled (ShowText: tShowHide
// runs the show delay) -> shown (first tick: visible, tShowHide runs the
// display time, fading in) -> hiding (second tick or mouse leave: fading out)
// -> closed, idle again. A ShowText while shown changes text and size in
// place. Main thread only.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

class QFrame;
class QLabel;

// Applies the theme's CellHintBorderStyle to a panel: 1 raised panel,
// 2 sunken panel, 3 styled panel, 4 single box, any other value no frame.
void ApplyPanelBorderStyle(QFrame& panel);

class TfHint : public QWidget
{
public:
    explicit TfHint(QWidget* owner = nullptr);

    // Schedules text: shown showDelay ms later centred on the cursor's x,
    // offsetY pixels below its y, clamped into clampRect (screen coordinates;
    // a rectangle of no width and no height clamps nothing),
    // staying displayTime ms.
    void ShowText(const QString& text, const QRect& clampRect, int offsetY, int showDelay, int displayTime,
                  bool fadeOn);
    // A scheduled hint is not shown; a shown one is left to the mouse or the
    // fade.
    void CancelShow();

    // The handlers, with the cursor position or the mouse coordinates they
    // act on (the timers and the mouse events call them with the real ones).
    void tShowHideTimer(const QPoint& cursor);
    void tFaddingTimer();
    void lTextMouseLeave();
    // (x, y) in the coordinates of the panel or label the mouse is over.
    void pTextMouseMove(Qt::MouseButtons buttons, int x, int y);
    void lTextMouseDown(int x, int y);

    // The alpha of the window (255 opaque), which windowOpacity shows.
    int AlphaBlendValue() const { return alpha_; }
    bool AlphaBlend() const { return alphaBlend_; }
    // The alpha step of the running fade: +4 in, -7 out, 0 none.
    int FadeStep() const { return fadeStep_; }

    QFrame* pText = nullptr;
    QLabel* lText = nullptr;
    QTimer tShowHide;
    QTimer tFadding;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetAlpha(bool blend, int alpha);
    void StartFadeOrClose();
    void CloseHint();

    int dragStartX = 0;
    int dragStartY = 0;
    int displayTime = 0;
    int offsetY = 0;
    QRect clampRect;
    bool fadeOn = false;

    int fadeStep_ = 0;
    int alpha_ = 255;
    bool alphaBlend_ = false;
};

// The one hint window, made by the main window; null before.
extern TfHint* fHint;
