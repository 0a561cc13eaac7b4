// The main window's start of a search: the cache database's readiness, the
// controls read into the search's options in one place (the scan parameters
// and the criteria are made of those values), the search made through the
// scans manager with its identification window, and the unattended start of
// the command line.

#include <chrono>
#include <thread>

#include <QCheckBox>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "dblite/DBLiteDesc.h"
#include "devices/SysInfo.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RtlExceptions.h"
#include "widgets/ToggleSwitch.h"
#include "scan/ScanContext.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/Main.h"
#include "ui/OptionBinders.h"
#include "ui/PrepareGroupPool.h"
#include "scan/OptionTable.h"
#include "scan/SearchOptions.h"
#include "scan/StoredOptions.h"
#include "ui/SensibilitySlider.h"
#include "ui/TaskbarProgress.h"
#include "ui/TreeEx.h"

namespace {

const QString kUnit = QStringLiteral("Main");
const QString kProgramName = QStringLiteral("Quenlowe");

bool HeadingMode(const TTeDir* heading, const TFilesList& files)
{
    return heading != nullptr && heading->Layout.Enabled != 0 && heading->Layout.Check == 1
           && !files.Paths().isEmpty();
}

} // namespace

bool TfMain::VerifyDbLiteReady(bool silent)
{
    std::int32_t state = 2;
    if (DbOpenState)
        state = DbOpenState();
    else if (gDBLiteDesc != nullptr)
        state = gDBLiteDesc->GetOpenState();
    if (state == 0)
        return true;
    const int id = state == 1 ? 10146 : 10137;
    LogAdd(kUnit, __LINE__, QStringLiteral("VerifyDbLiteReady"), QStringLiteral("DB lite"),
           state == 1 ? eLogLevel::Warning : eLogLevel::Error, GetLangText(id));
    if (!silent)
        ShowMsgDlg(GetLangText1(id, kProgramName), eMsgDlgKind::Warning);
    return false;
}

sSearchOptions TfMain::SearchOptionsFromControls() const
{
    sSearchOptions o;
    for (const sOptionRow& row : OptionRows()) {
        if (row.field != nullptr && row.control != nullptr)
            ReadOptionField(*this, row, o);
    }
    o.Mode = ScanMode;
    o.Sensibility = SensibilitySlider != nullptr ? SensibilitySlider->Level() : 3;
    o.DebugMode = DebugModeOn;
    o.SearchFilesMode = DiskView != nullptr && HeadingMode(DiskView->SearchHeading, DiskView->SearchFiles);
    o.CompareFilesMode = DiskView != nullptr && HeadingMode(DiskView->CompareHeading, DiskView->CompareFiles);

    SetSettingsRecordOptions(gSettings, o);
    return o;
}

void TfMain::MakeScanRecords(std::int32_t searchId, std::int32_t threadOverride, sScanParams& p, sCriteria& c)
{
    ::MakeScanRecords(SearchOptionsFromControls(), searchId, threadOverride, p, c);
}

void TfMain::StartScan(std::int32_t threadOverride, bool unattended)
{
    const QString function = QStringLiteral("StartScan");
    CreateAllCacheDirectories();
    ForceDirectoriesErr(GetTempDir());
    if (gTaskbarProgress != nullptr)
        gTaskbarProgress->SetValue(0);

    sScanParams params;
    sCriteria criteria;
    const std::int32_t searchId = ++NumScansStarted;
    MakeScanRecords(searchId, threadOverride, params, criteria);

    const QString rule = QStringLiteral("|-------------------------------------------|\r\n");
    const QString banner = QStringLiteral("\r\n") + rule + QStringLiteral("|\t         STARTING   SCAN   (")
                           + QString::number(searchId) + QStringLiteral(")            |\r\n") + rule
                           + QStringLiteral("sScanParams:\r\n===========\r\n") + ScanParamsToText(params, false)
                           + QStringLiteral("\r\nsCriteria:\r\n=========\r\n") + criteria.ToText(false);
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Starting new scan"), eLogLevel::Info, banner);
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Memory Snapshot"), eLogLevel::Info, GetMemorySnapshot());

    if (ScansManager == nullptr || TreeEx == nullptr)
        return;
    const QStringList none;
    sIdentifySources sources = SourcesFromTree(*TreeEx, DiskView != nullptr ? DiskView->SearchFiles.Paths() : none,
                                               DiskView != nullptr ? DiskView->CompareFiles.Paths() : none);
    sCriteria copy;
    copy.CopyFrom(criteria);
    TScan* scan = ScansManager->CreateScan(ProgramScanServices(this), std::move(sources), params, copy, unattended);
    if (ScanPages != nullptr)
        ScanPages->Watch(scan);
    new TfPrepareGroopPool(nullptr, scan, cbShowHint->isChecked());
}

void TfMain::CmdLineAutoStart()
{
    const TCommandLineParams& line = gCommandLineParams;
    if (line.Profile.isEmpty() || !line.AutoStart)
        return;
    // The run was meant to search by itself: a start that cannot happen ends it.
    if (line.ProfileFailed != 0) {
        EndUnattendedRun(eRunExit::SearchFailed);
        return;
    }
    const QString function = QStringLiteral("CmdLineAutoStart");
    const std::uint64_t start = Now();
    if (!VerifyDbLiteReady(true)) {
        for (int loop = 1;; ++loop) {
            const QString details = QStringLiteral("LoopId=") + QString::number(loop);
            if (Now() - start > 10000) {
                LogAdd(kUnit, __LINE__, function, QStringLiteral("Waitting for DbLite Ready. TimeOut!"),
                       eLogLevel::Error, details);
                EndUnattendedRun(eRunExit::SearchFailed);
                return;
            }
            LogAdd(kUnit, __LINE__, function, QStringLiteral("Waitting for DbLite Ready"), eLogLevel::Warning,
                   details);
            if (SleepMs)
                SleepMs(200);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (VerifyDbLiteReady(true))
                break;
        }
    }
    // A control that does not convert must not end the program at start-up:
    // the window stays idle, as after a time-out.
    try {
        StartScan(0, true);
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        EndUnattendedRun(eRunExit::SearchFailed);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, function, e, eLogLevel::Error);
        EndUnattendedRun(eRunExit::SearchFailed);
    }
}
