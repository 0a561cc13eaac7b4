#pragma once

// ShowMsgDlg: every warning, error, information and confirmation the program
// puts to the user. A remembered answer in the caller's combo box answers at
// once. In an unattended run nobody is there to answer: the message is
// logged and written to standard error, and answered as a closed dialog is.
// Otherwise the message goes to the handler that tests install, else to the
// program's dialog window (which installs itself here: it stands in a higher
// layer, with the theme), else, without a widget application, to standard
// error. It needs no language, so the start-up may call it at any time. Main
// thread only.

#include <functional>

#include <QString>

class QObject;

namespace eMsgDlgKind {
enum : int {
    Warning = 0,
    Error = 1,
    Information = 2,
    Confirmation = 3,
};
}

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// buttonSet 0 OK, 1 OK Cancel, 2 Cancel Retry Ignore, 3 Yes No Cancel, 4 Yes
// No, 5 Retry Cancel; -1 the kind's default (4 for a confirmation, else 0).
// width -1 keeps the dialog's own. answerCombo: the caller's combo box of
// the remembered answer (its dynamic property "Tag": 0 Yes or No may be
// kept, 1 only No, 2 only Yes; its property "currentIndex", the item index:
// 0 always ask, else the kept answer), or null. It is read through its
// properties, so that this layer needs no widget.
// Returns the pressed button's modal result, 2 for a window closed without
// one, or the remembered answer.
int ShowMsgDlg(const QString& text, int kind, int buttonSet = -1, int width = -1, QObject* answerCombo = nullptr);

// Tells the user, as a warning, that no program is set to open the file or
// folder of the path (named as the file grid shows it).
void ShowNoProgramToOpen(const QString& path);

// The answer a combo box of Tag tag remembers at item index index (not 0):
// tag 2 Yes, tag 1 No, tag 0 No at index 1 and Yes otherwise, another tag 0.
int RememberedAnswer(int tag, int index);

using TMsgDlgHandler =
    std::function<int(const QString& text, int kind, int buttonSet, int width, QObject* answerCombo)>;
// Replaces the tests' handler; an empty one gives the message to the window
// or to standard error again.
void SetMsgDlgHandler(TMsgDlgHandler handler);
// The program's dialog window; used only while a widget application exists.
void SetMsgDlgWindow(TMsgDlgHandler window);

// An unattended run from now on (true) or no more (false): no message waits
// for a person. Each is logged at its kind's level (an error as Error, a
// warning as Warning, the others as Info) and written to standard error; the
// answer is OK for a dialog of the OK button alone, else Cancel (mrCancel),
// as for a dialog closed without a button.
void SetMsgDlgUnattended(bool unattended);
bool IsMsgDlgUnattended();
