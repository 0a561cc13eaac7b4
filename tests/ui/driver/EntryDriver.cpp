// Runs the program's entry function as the program file does, with a fault
// injected at one step (QUENLOWE_FAULT = "<step>-<kind>", steps "startup",
// "window" and "event", kinds "exex", "int", "invalidptr", "access",
// "divzero", "zerodivide", "rtl", "std"). Prints "window" when the main
// window is made and each message of the dialog as "MsgDlg <kind> <text>"
// with CR and LF written as \r and \n, on standard output. With
// QUENLOWE_FAULT = "modal" no fault is injected, and each message is a real
// modal dialog that waits: "modal" is printed once it does. With
// QUENLOWE_KEYS (key sequences separated by blanks, "Ctrl+0 Ctrl+U") no
// fault is injected: once the main window is made, each key is tapped on
// it in order as a user taps it (each message answered OK), then the window
// is closed.

#include <cstdio>
#include <stdexcept>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaObject>
#include <QTimer>

#include "app/MsgDlg.h"
#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/RtlExceptions.h"
#include "ui/Main.h"
#include "ui/Quenlowe.h"

namespace {

[[noreturn]] void Throw(const QString& kind)
{
    if (kind == QLatin1String("exex"))
        throw ExceptionEx(QStringLiteral("Fault.cpp"), 7, QStringLiteral("Inject"), QStringLiteral("Injected fault"),
                          eLogLevel::Error, QStringLiteral("fault details"), 5);
    if (kind == QLatin1String("invalidptr"))
        throw EInvalidPointer(QStringLiteral("Invalid pointer operation"));
    if (kind == QLatin1String("access"))
        throw EAccessViolation(QStringLiteral("Access violation"));
    if (kind == QLatin1String("divzero"))
        throw EDivByZero(QStringLiteral("Division by zero"));
    if (kind == QLatin1String("zerodivide"))
        throw EZeroDivide(QStringLiteral("Floating point division by zero"));
    if (kind == QLatin1String("rtl"))
        throw EConvertError(QStringLiteral("'x' is not a valid integer value"));
    if (kind == QLatin1String("std"))
        throw std::runtime_error("standard failure");
    throw 42;
}

void Print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Taps each key on the window's focused control, or the window: the press
// and the release, as the keyboard delivers them.
void TapKeys(const QString& keys)
{
    for (const QString& text : keys.split(u' ', Qt::SkipEmptyParts)) {
        const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
        if (sequence.isEmpty()) {
            Print(QStringLiteral("no key ") + text);
            continue;
        }
        const QKeyCombination key = sequence[0];
        QWidget* target = fMain->focusWidget() != nullptr ? fMain->focusWidget() : fMain;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key.key(), key.keyboardModifiers());
            QApplication::sendEvent(target, &event);
        }
        Print(QStringLiteral("key ") + text);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const QString fault = qEnvironmentVariable("QUENLOWE_FAULT");
    const QString step = fault.section(QLatin1Char('-'), 0, 0);
    const QString kind = fault.section(QLatin1Char('-'), 1);
    // The program file's folder holds the data packs; the driver lives elsewhere.
    SetInstallFolder(QStringLiteral(QUENLOWE_PACKS_DIR));
    const bool modal = fault == QLatin1String("modal");
    SetMsgDlgHandler([modal](const QString& text, int dlgKind, int, int, QObject*) {
        QString escaped = text;
        escaped.replace(QStringLiteral("\r"), QStringLiteral("\\r")).replace(QStringLiteral("\n"), QStringLiteral("\\n"));
        Print(QStringLiteral("MsgDlg ") + QString::number(dlgKind) + QLatin1Char(' ') + escaped);
        if (!modal)
            return mrOk;
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [] { Print(QStringLiteral("modal")); });
        return dialog.exec();
    });
    return wWinMain(argc, argv, [&](eEntryStep at) {
        if (at == eEntryStep::StartUp && step == QLatin1String("startup"))
            Throw(kind);
        if (at != eEntryStep::MainWindow)
            return;
        Print(QStringLiteral("window"));
        if (step == QLatin1String("window"))
            Throw(kind);
        if (const QString keys = qEnvironmentVariable("QUENLOWE_KEYS"); !keys.isEmpty()) {
            QMetaObject::invokeMethod(
                fMain,
                [keys] {
                    TapKeys(keys);
                    fMain->close();
                },
                Qt::QueuedConnection);
        }
        if (step == QLatin1String("event")) {
            // Thrown from an event handler; the program goes on and closes.
            QMetaObject::invokeMethod(fMain, [kind] { Throw(kind); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(fMain, [] { fMain->close(); }, Qt::QueuedConnection);
        }
    });
}
