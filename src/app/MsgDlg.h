#pragma once

// The program's message dialog, as far as the start-up needs it before any
// window exists. This stand-in hands the message to the installed handler
// (the windowed dialog installs itself there when it is built; tests record
// messages), or without one writes it to standard error. It needs no
// language, so the start-up may call it at any time. Main thread only.

#include <functional>

#include <QString>

namespace eMsgDlgKind {
enum : int {
    Warning = 0,
    Error = 1,
    Information = 2,
    Confirmation = 3,
};
}

// Modal results.
constexpr int mrOk = 1;

// buttons and defaultButton -1 mean the kind's defaults. Returns the modal
// result: the handler's, else mrOk.
int ShowMsgDlg(const QString& text, int kind, int buttons, int defaultButton);

using TMsgDlgHandler = std::function<int(const QString& text, int kind, int buttons, int defaultButton)>;
// Replaces the handler; an empty one leaves standard error alone.
void SetMsgDlgHandler(TMsgDlgHandler handler);
