#pragma once

// What the result pages and their results grids reach of the main window:
// its handle (for tips), the options record as it stands (a new grid takes
// it; the window hands every later change to the open results itself), the
// questions whose answer the user may keep, and the frame and ribbon that
// the grid's full-screen command changes. The main window serves it; tests
// hand in a fake.
//
// Thread-safety: main thread only.

#include <QString>

#include "app/MsgDlg.h"
#include "platform/WinMessages.h"
#include "results/ResultsOptions.h"

class QWidget;

class IResultsMainWindow
{
public:
    virtual ~IResultsMainWindow() = default;

    // The receiver of WM_ShowTip.
    virtual HWND Handle() const = 0;
    // The options as the window's controls give them now.
    virtual const sResultsOptions& ResultsOptions() const = 0;
    // Puts the confirmation to the user with the question's remembered
    // answer, which answers at once when one is kept, and which the user
    // may set in the question (the window keeps and stores it): the modal
    // result. A window that keeps no answers asks plainly.
    virtual int AskKeptAnswer(eKeptAnswer question, const QString& text)
    {
        (void)question;
        return ShowMsgDlg(text, eMsgDlgKind::Confirmation);
    }
    // The main window itself, whose frame and state the grid's full-screen
    // command changes; null for a window without one.
    virtual QWidget* MainForm() { return nullptr; }
    // pRibbon shown or hidden.
    virtual void SetRibbonVisible(bool visible) { (void)visible; }
};

// The question put through the window, or plainly without one.
inline int AskKeptAnswer(IResultsMainWindow* window, eKeptAnswer question, const QString& text)
{
    return window != nullptr ? window->AskKeptAnswer(question, text)
                             : ShowMsgDlg(text, eMsgDlgKind::Confirmation);
}
