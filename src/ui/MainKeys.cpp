// The search page's keys, taken on release through the window's key
// preview, with the modifiers held when the key went down: Ctrl and a digit
// loads a profile of the menu, F3 and F4 start a search, Ctrl+Del clears the
// caches, Ctrl+P opens the profiles window, Ctrl+U saves the checked
// profile, F5 reloads the source tree and F11 switches to full screen. Also
// the starting tip's strip, and Ctrl+Tab on the results sheet.

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "lib/LibGenSysMessages.h"
#include "scan/ScanMessages.h"
#include "ui/Main.h"
#include "ui/Profiles.h"
#include "ui/ProfilesForm.h"
#include "ui/Quenlowe.h"

namespace {

// The xkb codes of the top row's keys 1 to 9 and 0.
constexpr quint32 kXkbDigitOne = 10;
constexpr quint32 kXkbDigitZero = 19;
// The starting tip comes this long after the pointer's second entry.
constexpr int kStartingTipDelayMs = 1000;

// The keys with which a text control edits, selects and moves; the desktop
// decides which key sequences they are.
constexpr QKeySequence::StandardKey kEditingKeys[] = {
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::Cut,
    QKeySequence::Copy,
    QKeySequence::Paste,
    QKeySequence::Delete,
    QKeySequence::Backspace,
    QKeySequence::SelectAll,
    QKeySequence::Deselect,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteEndOfLine,
    QKeySequence::DeleteCompleteLine,
    QKeySequence::InsertParagraphSeparator,
    QKeySequence::InsertLineSeparator,
    QKeySequence::MoveToNextChar,
    QKeySequence::MoveToPreviousChar,
    QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord,
    QKeySequence::MoveToNextLine,
    QKeySequence::MoveToPreviousLine,
    QKeySequence::MoveToNextPage,
    QKeySequence::MoveToPreviousPage,
    QKeySequence::MoveToStartOfLine,
    QKeySequence::MoveToEndOfLine,
    QKeySequence::MoveToStartOfBlock,
    QKeySequence::MoveToEndOfBlock,
    QKeySequence::MoveToStartOfDocument,
    QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectNextChar,
    QKeySequence::SelectPreviousChar,
    QKeySequence::SelectNextWord,
    QKeySequence::SelectPreviousWord,
    QKeySequence::SelectNextLine,
    QKeySequence::SelectPreviousLine,
    QKeySequence::SelectNextPage,
    QKeySequence::SelectPreviousPage,
    QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine,
    QKeySequence::SelectStartOfBlock,
    QKeySequence::SelectEndOfBlock,
    QKeySequence::SelectStartOfDocument,
    QKeySequence::SelectEndOfDocument,
};

// A control in which the user types text.
bool IsTextControl(const QWidget* widget)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(widget))
        return !memo->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

// True when the key is, on this desktop, one with which the focused text
// control edits: that control alone has it.
bool IsEditingKeyOf(const QWidget* focus, const QKeyEvent& event)
{
    if (!IsTextControl(focus))
        return false;
    for (const QKeySequence::StandardKey key : kEditingKeys) {
        if (event.matches(key))
            return true;
    }
    return false;
}

// The digit 0 to 9 of the keypad or of the top row; -1 for another key.
// With xkb codes the top row is known by its codes, so that Shift or a
// layout that puts other characters there changes nothing.
int ShortcutDigit(const QKeyEvent& event, bool xkbKeyCodes)
{
    const int key = event.key();
    const bool digitKey = key >= Qt::Key_0 && key <= Qt::Key_9;
    if (event.modifiers().testFlag(Qt::KeypadModifier))
        return digitKey ? key - Qt::Key_0 : -1;
    if (xkbKeyCodes) {
        const quint32 code = event.nativeScanCode();
        if (code < kXkbDigitOne || code > kXkbDigitZero)
            return -1;
        return int(code - kXkbDigitOne + 1) % 10;
    }
    return digitKey ? key - Qt::Key_0 : -1;
}

} // namespace

QWidget* TfMain::KeyPreviewTarget()
{
    QWidget* focus = focusWidget();
    return focus != nullptr ? focus : this;
}

void TfMain::KeyPreviewEvent(QKeyEvent& event)
{
    // A held key repeats its press and its release; the key counts once,
    // when let go.
    if (event.isAutoRepeat())
        return;
    const int key = event.key();
    const bool modifierKey = key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt
                             || key == Qt::Key_AltGr || key == Qt::Key_Meta || key == Qt::Key_Super_L
                             || key == Qt::Key_Super_R || key == Qt::Key_CapsLock;
    if (event.type() == QEvent::KeyPress) {
        if (!modifierKey)
            PressedKey = sPressedKey{key, event.modifiers(), event.nativeScanCode(), event.text()};
        return;
    }
    // The release of the key last pressed here takes the modifiers of its
    // press: a tap lets Ctrl go a moment before the key, or after it.
    const bool same = !modifierKey && PressedKey.has_value()
                      && (PressedKey->scanCode != 0 ? PressedKey->scanCode == event.nativeScanCode()
                                                    : PressedKey->key == key);
    if (!same) {
        if (!modifierKey)
            PressedKey.reset();
        FormKeyUp(event);
        return;
    }
    const sPressedKey pressed = *PressedKey;
    PressedKey.reset();
    QKeyEvent asPressed(QEvent::KeyRelease, pressed.key, pressed.modifiers, pressed.scanCode,
                        event.nativeVirtualKey(), event.nativeModifiers(), pressed.text);
    FormKeyUp(asPressed);
}

bool TfMain::ResultPagesKey(const QKeyEvent& event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers held = event.modifiers() & ~Qt::KeypadModifier;
    if ((key != Qt::Key_Tab && key != Qt::Key_Backtab) || (held & ~Qt::ShiftModifier) != Qt::ControlModifier)
        return false;
    const bool back = key == Qt::Key_Backtab || held.testFlag(Qt::ShiftModifier);
    return ScanPages != nullptr && ScanPages->SelectNeighbourScan(back ? -1 : 1);
}

void TfMain::FormKeyUp(QKeyEvent& event)
{
    if (pcMain->currentWidget() != tsScanConfig)
        return;
    const Qt::KeyboardModifiers shift = event.modifiers();
    // Alt and Super keys belong to the desktop.
    if (shift.testAnyFlags(Qt::AltModifier | Qt::MetaModifier))
        return;
    if (IsEditingKeyOf(focusWidget(), event))
        return;
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    const auto beep = [this] {
        if (cbNoSoundEffects->isChecked())
            return;
        if (Beep)
            Beep();
        else
            QApplication::beep();
    };
    try {
        if (ctrl) {
            const int digit = ShortcutDigit(event, XkbKeyCodes);
            if (digit >= 0) {
                if (QAction* item = GetProfileMenuItem(*miProfilesLoad, digit))
                    LoadProfileNamed(ProfileMenuItemName(*item), true);
                return;
            }
        }
        switch (event.key()) {
        case Qt::Key_F3:
            TryStartScan(true);
            break;
        case Qt::Key_F4:
            TryStartScan(false);
            break;
        case Qt::Key_Delete:
            if (ctrl && bClearCacheAll->isEnabled()) {
                beep();
                ClearAllCaches(false);
            }
            break;
        case Qt::Key_P:
            if (ctrl)
                ShowProfilesForm(*this);
            break;
        case Qt::Key_U:
            if (ctrl) {
                beep();
                UpdateCurrentProfile(false);
            }
            break;
        case Qt::Key_F5:
            miDirsReLoadTreeExClick();
            break;
        case Qt::Key_F11:
            ToggleFullScreen();
            break;
        default:
            break;
        }
    } catch (...) {
        HandleTopLevelException();
    }
}

void TfMain::ToggleFullScreen()
{
    const Qt::WindowStates state = windowState();
    if (state.testAnyFlags(Qt::WindowFullScreen | Qt::WindowMinimized)) {
        showNormal();
        SetRibbonVisible(cbRibbonVisible->isChecked());
    } else if (state.testFlag(Qt::WindowMaximized)) {
        showFullScreen();
        SetRibbonVisible(false);
    } else {
        showMaximized();
        SetRibbonVisible(false);
    }
}

void TfMain::pbTipOnStarting1MouseEnter()
{
    const int entries = pbTipOnStarting1->property("Tag").toInt() + 1;
    pbTipOnStarting1->setProperty("Tag", entries);
    if (entries != 2)
        return;
    if (DelayedPost)
        DelayedPost(Handle(), WM_ShowTip, 0, 0, kStartingTipDelayMs);
    else
        PostMessageDelayed(Handle(), WM_ShowTip, 0, 0, kStartingTipDelayMs);
}
