#pragma once

// The tip window: one piece of advice (a text, an optional picture), an OK
// button and up to two boxes with which the user switches this tip off for
// good or switches off every tooltip and tip. Modeless, on top, centred on
// the main window, freed when closed; several may be open at once, each
// writing only its own counter. Main thread only.

#include <atomic>
#include <cstdint>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "platform/ImageList.h"

class QCheckBox;
class QLabel;
class QPushButton;

class TfTip : public QDialog
{
public:
    // delayMs 0 shows the window at once, another delay once after it;
    // picture -1 shows none, another that picture of ilTip; anyHintBox (the
    // main window's cbShowHint) and notAgainCounter (the tip's settings
    // counter) may be null, which hides their boxes.
    TfTip(QWidget* owner, int delayMs, int picture, QCheckBox* anyHintBox, std::atomic<std::int32_t>* notAgainCounter,
          const QString& text);

    QWidget* pTop;
    QLabel* imIconTip;
    QLabel* lInfo;
    QLabel* imTip;
    QPushButton* bOk;
    QCheckBox* cbDoNotShowThisTipAgain;
    QCheckBox* cbShowDoNotShowAnyHintAgain;
    TImageList ilTip;
    QTimer tShow;

    // The counter goes to -1 when "Hide the tooltips" is ticked; the main
    // window's box takes the opposite of "Hide all tooltips and advice".
    // A box whose window is gone is left alone.
    void FormClose();
    // The text takes the width left of the picture (else of the form) and
    // the panel grows to keep 20 pixels below it; the picture is centred in
    // the panel's height.
    void FormShow();

    // Closing (OK, Enter, the close box) runs FormClose once.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QCheckBox> anyHintBox_;
    std::atomic<std::int32_t>* notAgainCounter_;
    QString text_;
    bool shown_ = false;
    bool closed_ = false;
};
