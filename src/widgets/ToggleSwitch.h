#pragma once

// A toggle switch: a small checkable control drawn as a track with a knob,
// on or off, and the focus mark along its edge while it shows the focus.
// Main thread only.

#include <QAbstractButton>

enum TToggleSwitchState { tssOff, tssOn };

class TToggleSwitch : public QAbstractButton
{
public:
    explicit TToggleSwitch(QWidget* parent = nullptr);

    TToggleSwitchState State() const { return isChecked() ? tssOn : tssOff; }
    void SetState(TToggleSwitchState state) { setChecked(state == tssOn); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
