#include "ui/Quenlowe.h"

#include <exception>
#include <memory>

#include <QStringList>
#include <QThread>
#include <QTimer>

#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "app/QtMessages.h"
#include "platform/ExceptionEx.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/RtlExceptions.h"
#include "platform/TermSignals.h"
#include "startup/CommandLine.h"
#include "startup/InitExe.h"
#include "themes/Hint.h"
#include "ui/DiskView.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/MsgDlgForm.h"
#include "ui/ScanPages.h"

namespace {

const QString kUnit = QStringLiteral("Quenlowe.cpp");
const QString kFunction = QStringLiteral("wWinMain");

void LogSysException(int line, const Exception& e)
{
    if (gLogs != nullptr)
        gLogs->AddSysException(kUnit, line, kFunction, e, eLogLevel::Error, e.Message, -1, false);
}

// The arguments after the program's path, byte for byte through the codec.
QStringList ProgramArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(DecodeFileName(QByteArray(argv[i])));
    return arguments;
}

// Every modal window closes as its close button closes it: a message
// answers as closed without a button.
void CloseModalWindows()
{
    for (int i = 0; i < 32; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr)
            return;
        modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
}

// Set once the main window's loop runs: the end of the program then closes
// the main window from that loop, never from a dialog's loop above it.
bool gMainLoopRunning = false;

// The end a signal asked for: the dialogs close; once the loop is back at
// its top, the main window closes without asking and the program ends.
// Before the main window's loop, the entry closes the window itself.
void EndProgram()
{
    CloseModalWindows();
    if (!gMainLoopRunning)
        return;
    if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() != nullptr) {
        QTimer::singleShot(50, qApp, [] { EndProgram(); });
        return;
    }
    if (fMain != nullptr) {
        fMain->EndRequested = true;
        fMain->close();
    }
    QCoreApplication::quit();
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
    // Nobody is there to decide whether the run may go on.
    if (IsUnattendedRun(gCommandLineParams) && fMain != nullptr)
        fMain->EndUnattendedRun(eRunExit::Failed);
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
    // Qt's messages go to the log; whether the run is unattended, which
    // keeps them off standard error, is known before Qt's first one.
    ReadCommandLine(ProgramArguments(argc, argv));
    SetMsgDlgUnattended(IsUnattendedRun(gCommandLineParams));
    InstallQtMessageLog();
    TApplication application(argc, argv);
    InstallMsgDlgWindow();
    gInitExe = new TInitExe();
    fFormMurvo = new TfFormMurvo();

    // A session that ends, or Ctrl+C, ends the program: an open dialog
    // closes, then the main window closes without asking; one that comes
    // before the window exists closes it once made.
    bool closeAsked = false;
    gMainLoopRunning = false;
    TTermSignals termSignals([&closeAsked](int) {
        closeAsked = true;
        EndProgram();
    });

    int exitCode = 0;
    try {
        if (probe)
            probe(eEntryStep::StartUp);
        // As the shell gave them, Qt's own options taken out by the
        // application object.
        if (!gInitExe->InitExe(ProgramArguments(argc, argv))) {
            exitCode = gInitExe->ExitCode;
        } else {
            fMain = nullptr;
            // The source tree lists the MTP devices.
            DiskViewPortableDevices = ProgramWpdMaker();
            fMain = new TfMain();
            fMain->OnClosed = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
            if (probe)
                probe(eEntryStep::MainWindow);
            fMain->show();
            if (closeAsked) {
                fMain->EndRequested = true;
                fMain->close();
            } else {
                gMainLoopRunning = true;
                QApplication::exec();
                gMainLoopRunning = false;
            }
            RegistrySaveStep1();
            exitCode = IsUnattendedRun(gCommandLineParams) ? UnattendedExitCode(gCommandLineParams) : 0;
        }
    } catch (...) {
        HandleTopLevelException();
        exitCode = 1;
    }
    SetMsgDlgUnattended(false);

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
    DiskViewPortableDevices = nullptr;
    delete fHint;
    fHint = nullptr;
    delete fFormMurvo;
    fFormMurvo = nullptr;
    delete gInitExe;
    gInitExe = nullptr;
    SetMsgDlgWindow({});
    return exitCode;
}
