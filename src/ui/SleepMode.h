#pragma once

// The countdown before the computer is put to sleep after a long search: a
// small window on top of the others that counts 60 seconds down, then asks
// the system to sleep and frees itself. Cancel, the title bar's close button
// and Alt+F4 close it at any time without a request; every way of closing
// destroys it with its timer. Shown modeless; whoever opens it keeps no
// reference. Main thread only.

#include <cstdint>

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

class TfSleepMode : public QWidget
{
public:
    // messagePattern: the countdown text, "%0%" standing for the seconds left.
    TfSleepMode(QWidget* owner, const QString& messagePattern);

    QPushButton* bCancel;
    QWidget* pTop;
    QLabel* iIcon;
    QLabel* lMessage;
    QTimer* tTimer;
    QString MessagePattern;
    std::int32_t SecondsLeft = 60;

    void UpdateMessage();
    // Once a second: one second less, and at 0 the sleep request.
    void tTimerTimer();
    void bCancelClick();
};

// The window's picture, 50 x 50, drawn by the program.
QImage SleepModeIcon();
