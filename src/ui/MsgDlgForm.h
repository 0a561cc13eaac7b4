#pragma once

// The program's message dialog: an icon and the word-wrapped message on a
// top panel, a title by kind, one of six button sets and, for a question
// whose answer may be kept, the "Always ..." combo box. Titles and captions
// are texts by id with English fallbacks; font and colours come from the
// theme. ShowMsgDlg reaches it once InstallMsgDlgWindow has run. Enter
// presses the default button, Escape does nothing, closing the window gives
// 2. Main thread only.

#include <QDialog>

#include "platform/ImageList.h"

class QComboBox;
class QLabel;
class QPushButton;

class TfMsgDlg : public QDialog
{
public:
    TfMsgDlg(QWidget* owner, const QString& text, int kind, int buttonSet, int formWidth, QComboBox* answerCombo);

    // Title, icon and the buttons of the set (-1: the kind's default).
    void SetKindAndButtons(int kind, int buttonSet);

    QWidget* pTop;
    QLabel* iIcon;
    QLabel* lMessage;
    QPushButton* bOk;
    QPushButton* bYes;
    QPushButton* bNo;
    QPushButton* bCancel;
    QPushButton* bRetry;
    QPushButton* bIgnore;
    QComboBox* cbQuestionAlways;
    // The remembered answer's label, shown with its list.
    QLabel* lQuestionAlways;
    TImageList ilIcons{50, 50, dsTransparent};

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void cbQuestionAlwaysChange(int index);
    void FormClose();

    QComboBox* answerCombo_;
};

// Makes ShowMsgDlg show TfMsgDlg modally (owner: the active modal window,
// else the main window when it exists).
void InstallMsgDlgWindow();

// The four icons of the dialog (warning, information, question, error),
// 50 x 50, drawn by the program.
QImage MsgDlgIcon(int index);
