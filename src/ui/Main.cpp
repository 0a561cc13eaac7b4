#include "ui/Main.h"

#include "app/Logs.h"
#include "lib/LibClassMediaPlayer.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "startup/CrashFiles.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "startup/StartFile.h"

TfMain* fMain = nullptr;

namespace {

const QString kUnit = QStringLiteral("Main");

} // namespace

TfMain::TfMain(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fMain"));
    setWindowTitle(QStringLiteral("Quenlowe"));
    resize(1024, 700);
    // Before any window can play anything.
    MediaPlayer = new TMediaPlayerEx(CreateSystemMediaPlayer());
    gCrashFiles = new TCrashFiles();
    const TStartFileOptions& start = gStartFileOptions;
    if (start.DebugMode) {
        if (gLogs != nullptr)
            gLogs->SetLevel(3);
        gCrashFiles->SetCrashMode(true);
    }
    if (start.CrashMode)
        gCrashFiles->SetCrashMode(true);
    ManageCrashFiles();
    logReceiver_.PrepareLogsStep2();
}

TfMain::~TfMain()
{
    delete gCrashFiles;
    gCrashFiles = nullptr;
    delete MediaPlayer;
    MediaPlayer = nullptr;
    if (gInitExe != nullptr)
        gInitExe->ExitExe();
}

void TfMain::ManageCrashFiles()
{
    const QString mode = gCrashFiles->CrashModeOn ? QStringLiteral("On") : QStringLiteral("Off");
    QString text = QStringLiteral("Crash mode=") + mode;
    if (gCrashFiles->CrashDetected) {
        IncAppliCrashCount();
        text += QStringLiteral("\r\nAppli crash detected on last VRX execution!\r\nTotal num appli crashes=")
                + QString::number(gSettings.NumAppliCr) + QStringLiteral("\r\n") + GetLastScanParams();
    }
    text += QStringLiteral("\r\n") + gCrashFiles->GetReport(false, false);
    LogAdd(kUnit, __LINE__, QStringLiteral("ManageCrashFiles"), QStringLiteral("Crash files defense: ") + mode,
           eLogLevel::Init, text);
}
