#include "ui/Quenlowe.h"

#include <exception>
#include <memory>

#include <QStringList>

#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/RtlExceptions.h"
#include "platform/TermSignals.h"
#include "startup/CommandLine.h"
#include "startup/InitExe.h"
#include "themes/Hint.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/MsgDlgForm.h"

namespace {

const QString kUnit = QStringLiteral("Quenlowe.cpp");
const QString kFunction = QStringLiteral("wWinMain");

void LogSysException(int line, const Exception& e)
{
    if (gLogs != nullptr)
        gLogs->AddSysException(kUnit, line, kFunction, e, eLogLevel::Error, e.Message, -1, false);
}

} // namespace

void ShowTopLevelError(const QString& message)
{
    const QString lead = gLang != nullptr ? GetLangText(10110) : QStringLiteral("An error occurred.");
    ShowMsgDlg(lead + QStringLiteral("\r\n\r\n\"") + message + QLatin1Char('"'), eMsgDlgKind::Error, -1, -1,
               nullptr);
}

void HandleTopLevelException()
{
    try {
        throw;
    } catch (const ExceptionEx& e) {
        if (gLogs != nullptr)
            gLogs->AddException(e, false);
        ShowTopLevelError(e.Message);
    } catch (const EInvalidPointer& e) {
        LogSysException(84, e);
        ShowTopLevelError(e.Message);
    } catch (const EAccessViolation& e) {
        LogSysException(90, e);
        ShowTopLevelError(e.Message);
    } catch (const EDivByZero& e) {
        LogSysException(96, e);
        ShowTopLevelError(e.Message);
    } catch (const EZeroDivide& e) {
        LogSysException(102, e);
        ShowTopLevelError(e.Message);
    } catch (const Exception& e) {
        LogSysException(108, e);
        ShowTopLevelError(e.Message);
    } catch (const std::exception& e) {
        // Not the run-time library's, but an exception with a message all the same.
        const Exception wrapped(QString::fromLocal8Bit(e.what()));
        LogSysException(108, wrapped);
        ShowTopLevelError(wrapped.Message);
    } catch (...) {
        const QString text = QStringLiteral("Generic exception ...!");
        if (gLogs != nullptr)
            gLogs->Add(kUnit, 114, kFunction, text, eLogLevel::Error, QString(), -1, false);
        ShowTopLevelError(text);
    }
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleTopLevelException();
        return false;
    }
}

int wWinMain(int argc, char** argv, const TEntryProbe& probe)
{
    TApplication application(argc, argv);
    InstallMsgDlgWindow();
    gInitExe = new TInitExe();
    fFormMurvo = new TfFormMurvo();

    // A session that ends, or Ctrl+C, closes the main window as the user
    // does; one that comes before the window exists closes it once made.
    bool closeAsked = false;
    TTermSignals termSignals([&closeAsked](int) {
        closeAsked = true;
        if (fMain != nullptr)
            fMain->close();
    });

    int exitCode = 0;
    try {
        if (probe)
            probe(eEntryStep::StartUp);
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        if (!gInitExe->InitExe(BuildCommandLine(arguments))) {
            exitCode = gInitExe->ExitCode;
        } else {
            fMain = nullptr;
            fMain = new TfMain();
            if (probe)
                probe(eEntryStep::MainWindow);
            fMain->show();
            if (closeAsked)
                fMain->close();
            else
                QApplication::exec();
            RegistrySaveStep1();
            exitCode = 0;
        }
    } catch (...) {
        HandleTopLevelException();
        exitCode = 1;
    }

    // The main window's destructor runs the shut-down sequence, which zips
    // the log. Without a main window (the start-up stopped or failed after
    // it made the logger) the sequence runs here, so that the deferred
    // entries are written and the log is zipped all the same.
    if (fMain != nullptr) {
        delete fMain;
        fMain = nullptr;
    } else {
        gInitExe->ExitExe();
    }
    delete fHint;
    fHint = nullptr;
    delete fFormMurvo;
    fFormMurvo = nullptr;
    delete gInitExe;
    gInitExe = nullptr;
    SetMsgDlgWindow({});
    return exitCode;
}
