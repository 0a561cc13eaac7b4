// The main window's checks near the end of its construction: the second log
// step, the desktop settings that spoil thumbnails or secure requests, and
// the ribbon's label of the maintenance modes in force.

#include <algorithm>
#include <exception>

#include <QLabel>
#include <QPlainTextEdit>

#include "app/Logs.h"
#include "devices/SysInfoSummary.h"
#include "lib/LibSpec.h"
#include "platform/DesktopSettings.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "startup/CrashFiles.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "startup/StartFile.h"
#include "ui/Main.h"

namespace {

const QString kUnit = QStringLiteral("Main");

const QString kFileManager = QStringLiteral("org.gnome.nautilus.preferences");
const QString kImageThumbnails = QStringLiteral("show-image-thumbnails");
const QString kThumbnailers = QStringLiteral("org.gnome.desktop.thumbnailers");
const QString kDisableAll = QStringLiteral("disable-all");

void LogInit(int line, const QString& function, const QString& description, const QString& details = QString())
{
    LogAdd(kUnit, line, function, description, eLogLevel::Init, details);
}

// The text of an exception caught around one check or one entry.
QString Reason(const ExceptionEx& e)
{
    return e.Message + QStringLiteral("\r\n") + e.SourceFile + QLatin1Char(':') + QString::number(e.Line)
           + QLatin1Char(' ') + e.Function;
}

} // namespace

void TfMain::PrepareLogsStep2()
{
    const QString function = QStringLiteral("PrepareLogsStep2");
    ++InitStepCount;
    LogInit(__LINE__, function, QStringLiteral("Begin Step ") + QString::number(InitStepCount));
    // The worker threads' log entries come through the window from now on.
    logReceiver_.PrepareLogsStep2();
    // The summary asks the firmware and the disks; one that cannot answer
    // leaves its reason in the entry instead of ending the construction.
    QString computer;
    try {
        const TSettings& s = gSettings;
        computer = GetComputerSummary({s.NumStarts.load(), s.NumAppliCr.load(), s.NumThreadCr.load()});
    } catch (const ExceptionEx& e) {
        computer = Reason(e);
    } catch (const std::exception& e) {
        computer = QString::fromUtf8(e.what());
    }
    LogInit(__LINE__, function, QStringLiteral("Computer"), computer + QStringLiteral("\r\n"));
    LogInit(__LINE__, function, QStringLiteral("Thumbnail windows cache"), ListThumbnailCacheFiles());
    LogInit(__LINE__, function, QStringLiteral("End Step ") + QString::number(InitStepCount));
}

void TfMain::AddConfigIssue(const QString& title, const QString& text)
{
    for (const QString& line : {title, text, QString()})
        mConfigIssues->appendPlainText(line);
}

void TfMain::ConfigIssues()
{
    const QString function = QStringLiteral("ConfigIssues");
    TDesktopSettingsReader& desktop = DesktopSettings();
    // Each check on its own: one that fails is logged and the next runs.
    const auto check = [&](int line, auto&& work) {
        try {
            work();
        } catch (const ExceptionEx& e) {
            LogAdd(kUnit, line, function, e.Message, eLogLevel::Warning, Reason(e));
        } catch (const std::exception& e) {
            LogAdd(kUnit, line, function, e, eLogLevel::Warning);
        }
    };
    const QString restoreImageThumbnails =
        QStringLiteral("gsettings set ") + kFileManager + QLatin1Char(' ') + kImageThumbnails + QStringLiteral(" 'always'");
    // The file manager's image thumbnails: "local-only" leaves network
    // folders without them, "never" leaves every folder without them.
    check(__LINE__, [&] {
        const std::optional<QString> value = desktop.Get(kFileManager, kImageThumbnails);
        if (value && (*value == QLatin1String("local-only") || *value == QLatin1String("never")))
            AddConfigIssue(kImageThumbnails + QStringLiteral(" is set to ") + *value + QLatin1Char('!'),
                           restoreImageThumbnails);
    });
    // The desktop's thumbnailers switched off altogether.
    check(__LINE__, [&] {
        const std::optional<QString> value = desktop.Get(kThumbnailers, kDisableAll);
        if (value && *value == QLatin1String("true"))
            AddConfigIssue(kDisableAll + QStringLiteral(" is set to true!"),
                           QStringLiteral("gsettings set ") + kThumbnailers + QLatin1Char(' ') + kDisableAll
                               + QStringLiteral(" false"));
    });
    // Secure web requests need the TLS library; a check that fails counts as
    // its absence.
    bool secure = false;
    check(__LINE__, [&] { secure = desktop.SecureRequestsSupported(); });
    if (!secure)
        AddConfigIssue(QStringLiteral("TLS 1.2 not activated!"), QStringLiteral("Install the OpenSSL 3 library (libssl3)"));

    // The memo's lines as the log keeps texts: each ended by CR LF.
    const QString memo = mConfigIssues->toPlainText();
    if (memo.isEmpty()) {
        // Nothing to warn of.
        LogAdd(kUnit, __LINE__, function, QStringLiteral("Configuration Issues"), eLogLevel::Info,
               QStringLiteral("No issues detected"));
    } else {
        QString text;
        for (const QString& line : memo.split(QLatin1Char('\n')))
            text += line + QStringLiteral("\r\n");
        LogAdd(kUnit, __LINE__, function, QStringLiteral("Configuration Issues"), eLogLevel::Warning,
               QStringLiteral("\r\n") + text);
    }
}

void TfMain::CheckReady4Release()
{
    QString text;
    if (gStartFileOptions.StartFileFound)
        text += QStringLiteral("<vrx.ini file present> ");
    if (gLogs != nullptr && gLogs->LevelIndex() == 3)
        text += QStringLiteral("<Log set to level 3> ");
    if (DebugModeOn)
        text += QStringLiteral("<Debug mode set> ");
    if (gCrashFiles != nullptr && gCrashFiles->CrashModeOn.load())
        text += QStringLiteral("<Crash mode set> ");
    // Shown for a mode in force; never hidden here.
    if (!text.isEmpty()) {
        lReady4Release->setVisible(true);
        lReady4Release->setText(text);
        // As wide as its text, its right edge kept: it grows to the left,
        // never past the ribbon's start.
        const int right = lReady4Release->geometry().right();
        const int width = std::min(lReady4Release->sizeHint().width(), right + 1);
        if (width > lReady4Release->width())
            lReady4Release->setGeometry(right + 1 - width, lReady4Release->y(), width, lReady4Release->height());
    }
}
