// The main window's message hub and its side of a search's life: the guarded
// start request, the end of identification, the start and end of each
// search with the progress timer, the locked controls, the crash record, the
// end sound and the sleep countdown, the progress tick with the taskbar and
// the keep-awake step, the close of a page, and the network's idle check.

#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "devices/SysInfo.h"
#include "widgets/LibClassMediaPlayer.h"
#include "lib/LibClassStringsBank.h"
#include "lib/LibGenInput.h"
#include "lib/LibGenSysMessages.h"
#include "lib/LibSpec.h"
#include "lib/MemLeak.h"
#include "lib/TimerEx.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RtlExceptions.h"
#include "platform/Logind.h"
#include "results/ScanPageView.h"
#include "scan/FileIdentify.h"
#include "scan/ScanMessages.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/CrashFiles.h"
#include "startup/Settings.h"
#include "ui/DeferredMediaPlayer.h"
#include "ui/Main.h"
#include "ui/NetworkNodes.h"
#include "ui/SleepMode.h"
#include "ui/TaskbarProgress.h"
#include "ui/Tip.h"

namespace {

const QString kUnit = QStringLiteral("Main");
// A tip shows again on every tenth occasion.
constexpr std::int32_t kTipRepeatCount = 10;
// The first search's tip asks again this often while another page is in
// front.
constexpr int kTipRetryMs = 5000;

// Start requests closer than this are one request (a double click).
constexpr std::uint64_t kStartRepeatMs = 1500;
// The system is asked to stay awake at most this often.
constexpr std::uint64_t kKeepAwakeEveryMs = 20000;

// The search, when the scans manager still holds it.
TScan* HeldScan(TScan* scan)
{
    return ScansManager != nullptr && ScansManager->HasScan(scan) ? scan : nullptr;
}

TScanPageView* PageOf(TScan* scan)
{
    return scan != nullptr ? dynamic_cast<TScanPageView*>(scan->Page()) : nullptr;
}

void Ignore(TfMain&, WPARAM, LPARAM) {}

struct sRoute
{
    unsigned msg;
    void (*handler)(TfMain& main, WPARAM wParam, LPARAM lParam);
};

// The window's own messages; every other number goes on to the base class.
const sRoute kRoutes[] = {
    {WM_ProgressTick, [](TfMain& m, WPARAM w, LPARAM l) { m.WM_ScanProgressTick(w, l); }},
    {WM_ScanDeleted, [](TfMain& m, WPARAM w, LPARAM l) { m.WM_ScanDeleted(w, l); }},
    {WM_ShowTip, [](TfMain& m, WPARAM w, LPARAM) { m.ShowTip(std::int32_t(w)); }},
    {WM_CloseMainWindow, [](TfMain& m, WPARAM, LPARAM) { m.close(); }},
    // Entries handed over to the window before its log receiver took them.
    {WM_LogFromThread,
     [](TfMain&, WPARAM w, LPARAM l) {
         if (TLogs* logs = gLogs)
             logs->AddPosted(WM_LogFromThread, w, l);
     }},
    {WM_MainCreated, Ignore},
    {WM_USER + 66, Ignore},
    {WM_USER + 67, Ignore},
    {WM_NetworkDiscoveryEnded,
     [](TfMain& m, WPARAM, LPARAM) {
         if (INetworkNodes* nodes = m.NetworkNodes())
             nodes->RefreshNetworkNodes();
     }},
    {WM_NetworkIdleCheck, [](TfMain& m, WPARAM w, LPARAM l) { m.WM_NetworkIdleCheck(w, l); }},
};

} // namespace

std::uint64_t TfMain::Now() const
{
    return TickClock ? TickClock() : TickCount64();
}

bool TfMain::Dispatch(unsigned msg, WPARAM wParam, LPARAM lParam)
{
    for (const sRoute& route : kRoutes) {
        if (route.msg == msg) {
            route.handler(*this, wParam, lParam);
            return true;
        }
    }
    return false;
}

// --- The start ------------------------------------------------------------------------

void TfMain::bStartClick()
{
    TryStartScan(false);
}

void TfMain::TryStartScan(bool singleThread)
{
    const auto down = [this](int key) { return KeyDown ? KeyDown(key) : IsKeyDown(key); };
    if (down(VK_CONTROL) || down(VK_MENU))
        return;
    const std::uint64_t now = Now();
    // A clock that went back reads as a long time ago.
    if (!down(VK_ESCAPE) && LastStartTick != 0 && now >= LastStartTick && now - LastStartTick < kStartRepeatMs)
        return;
    LastStartTick = now;
    if (!VerifyDbLiteReady(false))
        return;
    try {
        StartScan(singleThread ? 1 : 0, false);
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        ShowMsgDlg(e.Message, eMsgDlgKind::Error);
    } catch (const Exception& e) {
        // A number or a date of the controls that does not convert.
        LogAdd(kUnit, __LINE__, QStringLiteral("TryStartScan"), e, eLogLevel::Error);
        ShowMsgDlg(e.Message, eMsgDlgKind::Error);
    }
}

void TfMain::WM_FilesIdentified(TScan* held, std::int32_t state)
{
    TScan* scan = HeldScan(held);
    if (scan == nullptr)
        return;
    if (state == eIdentifyState::Running || state == eIdentifyState::StartedEarly) {
        // The search compares now (early for 1) and tells its start
        // (OnScanStarted) next.
        if (!scan->PageBuilt())
            BuildPage(*scan);
        if (ScanPages != nullptr)
            ScanPages->SelectScan(scan);
    }
    // Forgotten first: the message below waits for the user.
    ScansManager->RemovePreparation(scan);
    if (state == eIdentifyState::Nothing) {
        ShowMsgDlg(GetLangText(11113) + QStringLiteral("\r\n\r\n") + GetLangText(11114), eMsgDlgKind::Warning);
        // Logged, not shown, in an unattended run, which has nothing more to do.
        if (scan->AutomaticStart() && IsUnattendedRun(gCommandLineParams))
            EndUnattendedRun(eRunExit::NothingToSearch);
    }
}

void TfMain::OnScanStarted(TScan* scan)
{
    ProgressTimer->Start();
    for (QWidget* control : {static_cast<QWidget*>(bClearCacheAll), static_cast<QWidget*>(bClearExcludedFiles),
                             static_cast<QWidget*>(cbThemes)})
        control->setEnabled(false);
    if (ScanStartTick == 0)
        ScanStartTick = Now();
    if (scan != nullptr && gCrashFiles != nullptr)
        gCrashFiles->SetScanRunning(scan->CriteriaAndParamsToText(true));
}

// --- The end --------------------------------------------------------------------------

void TfMain::WM_ScanChangeStatus(TScan* held, std::int32_t status)
{
    TScan* scan = HeldScan(held);
    if (scan == nullptr)
        return;
    LogAdd(kUnit, __LINE__, QStringLiteral("WM_ScanChangeStatus"), QStringLiteral("Scan Change Status"),
           eLogLevel::Info,
           QStringLiteral("ScanId=") + QString::number(scan->Params.SearchId) + QStringLiteral(" eSStatus=")
               + QString::number(status));
    // The search has applied the status itself.
    if (status == eSStatus::Aborting || status == eSStatus::Ending)
        OnScanEnded(scan);
}

void TfMain::OnScanEnded(TScan* scan)
{
    const QString function = QStringLiteral("OnScanEnded");
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Memory Snapshot"), eLogLevel::Info, GetMemorySnapshot());
    const QString rule = QStringLiteral("|-------------------------------------------|\r\n");
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Scan completed"), eLogLevel::Info,
           QStringLiteral("\r\n") + rule + QStringLiteral("|\t         SCAN   COMPLETED  (")
               + QString::number(scan->Params.SearchId) + QStringLiteral(")            |\r\n") + rule);

    // Heard only when the user is elsewhere; a sound that cannot play is
    // not an error here.
    if (QApplication::activeWindow() == nullptr && !cbNoSoundEffects->isChecked())
        PlayMediaFile(MediaPlayer, GetMisc1Dir() + QStringLiteral("/ScanEnd.mp3"), QString());

    // A search of an unattended run that stops short of its end never runs
    // the automation: the run failed, and its close is not waited for.
    const std::int32_t status = scan->Status();
    if (scan->AutomaticStart() && IsUnattendedRun(gCommandLineParams)
        && (status == eSStatus::Aborting || status == eSStatus::Aboarted)) {
        if (gCommandLineParams.AutoClose)
            EndUnattendedRun(eRunExit::SearchFailed);
        else
            SetRunFailure(gCommandLineParams, eRunExit::SearchFailed);
    }

    if (ScansManager->CountRunningScans() > 0) {
        if (ScanPages != nullptr && ScanPages->GetSelectedScan() == scan && gTaskbarProgress != nullptr)
            gTaskbarProgress->SetValue(100);
        return;
    }
    for (QWidget* control : {static_cast<QWidget*>(bClearCacheAll), static_cast<QWidget*>(bClearExcludedFiles),
                             static_cast<QWidget*>(cbThemes)})
        control->setEnabled(true);
    ProgressTimer->Stop();
    if (gTaskbarProgress != nullptr)
        gTaskbarProgress->SetValue(100);
    ClearScanRunning();
    // No search is left to keep the system awake for.
    ReleaseSystemAwake();

    // An empty or unreadable threshold switches the countdown off.
    bool ok = false;
    const std::uint64_t minutes = leSleepModeThresholdDuration->text().trimmed().toULongLong(&ok);
    const std::uint64_t threshold = ok ? minutes * 60000 : 0;
    const std::uint64_t now = Now();
    if (threshold != 0 && ScanStartTick != 0 && now >= ScanStartTick && now - ScanStartTick > threshold
        && scan->Status() == eSStatus::Ended) {
        auto* countdown = new TfSleepMode(nullptr, GetLangText(10966));
        countdown->show();
    }
    ScanStartTick = 0;
}

// --- While searches run ---------------------------------------------------------------

void TfMain::WM_ScanProgressTick(WPARAM, LPARAM)
{
    ++ProgressTicks;
    if (ScansManager == nullptr)
        return;
    TScan* shown = ScanPages != nullptr ? ScanPages->GetSelectedScan() : nullptr;
    if (cbKeepSystemAwake->isChecked())
        PreventSystemSleep(false);
    if (shown != nullptr && shown->Status() == eSStatus::Run) {
        if (TScanPageView* page = PageOf(shown))
            page->RefreshProgress(false);
        if (gTaskbarProgress != nullptr)
            gTaskbarProgress->SetValue(std::int32_t(shown->LastProgress));
    }
    if ((ProgressTicks & 1) != 0)
        return;
    for (int i = 0; i < ScansManager->GetScanCount(true); ++i) {
        TScan* scan = ScansManager->GetScan(i);
        const std::int32_t status = scan->Status();
        if (scan == shown || status == eSStatus::Aboarted || status == eSStatus::Ended || !scan->PageBuilt())
            continue;
        if (TScanPageView* page = PageOf(scan))
            page->RefreshProgress(false);
    }
}

void TfMain::PreventSystemSleep(bool force)
{
    if (!force && !KeepSystemAwakeOn.load())
        return;
    const std::uint64_t now = Now();
    // The first step arms; two threads arming at once only move the next
    // call by one step.
    if (!KeepAwakeArmed.exchange(true)) {
        KeepAwakeLastTick = now;
        return;
    }
    std::uint64_t last = KeepAwakeLastTick.load();
    if (now <= last + kKeepAwakeEveryMs)
        return;
    // One caller wins the step; the others see the new tick.
    if (!KeepAwakeLastTick.compare_exchange_strong(last, now))
        return;
    if (KeepAwakeCall)
        KeepAwakeCall();
    else
        KeepSystemAwake(QStringLiteral("Searching for duplicates"));
}

// --- Pages and searches that go -------------------------------------------------------

void TfMain::WM_ScanCloseRequest(TScan* held)
{
    TScan* scan = HeldScan(held);
    if (scan == nullptr)
        return;
    if (ScanPages != nullptr)
        ScanPages->DeleteScan(scan, true);
    else
        ScansManager->DeleteScan(scan);
    if (ScansManager->GetScanCount(true) != 0)
        return;
    if (gTaskbarProgress != nullptr)
        gTaskbarProgress->SetValue(0);
    if (gStringsBank != nullptr)
        gStringsBank->Clear();
    QString report;
    gMemLeak.Dump(report, true);
}

void TfMain::WM_ScanDeleted(WPARAM, LPARAM)
{
    if (ScansManager != nullptr && ScansManager->GetScanCount(true) == 0 && gStringsBank != nullptr)
        gStringsBank->Clear();
}

// Tips 0, 1, 2, 4 and 5 count their occasions down in their settings
// counter (0 dormant, -1 off); the occasion that reaches 1 shows the tip
// window and sets the counter to 10. Tip 0 waits, asking again every 5000 ms,
// until the search page is in front.
void TfMain::ShowTip(std::int32_t tip)
{
    if (!cbShowHint->isChecked())
        return;
    struct sTip
    {
        std::atomic<std::int32_t>* counter;
        int text;
    };
    TSettings& s = gSettings;
    sTip shown{nullptr, 0};
    switch (tip) {
    case 0:
        shown = {&s.TipOnStarting1, 11910};
        break;
    case 1:
        shown = {&s.TipOn1stDoublon, 11911};
        break;
    case 2:
        shown = {&s.TipMinMaxPanels, 11912};
        break;
    case 4:
        shown = {&s.TipClicTabSearch, 11914};
        break;
    case 5:
        shown = {&s.TipMoveCell, 11915};
        break;
    default:
        return;
    }
    const std::int32_t count = shown.counter->load();
    // 0: dormant until the counters are reset; -1: switched off.
    if (count <= 0)
        return;
    // The first search's tip waits until the search page is in front.
    if (tip == 0 && pcMain->currentWidget() != tsScanConfig) {
        if (DelayedPost)
            DelayedPost(Handle(), WM_ShowTip, 0, 0, kTipRetryMs);
        else
            PostMessageDelayed(Handle(), WM_ShowTip, 0, 0, kTipRetryMs);
        return;
    }
    shown.counter->store(count - 1);
    if (count != 1)
        return;
    shown.counter->store(kTipRepeatCount);
    // The tab's name in tip 4 is the caption of a result page without its
    // number.
    const QString text = tip == 4 ? GetLangText1(shown.text, GetLangText1(10220, QString())) : GetLangText(shown.text);
    new TfTip(nullptr, 0, tip, cbShowHint, shown.counter, text);
}

// --- The network ----------------------------------------------------------------------

INetworkNodes* TfMain::NetworkNodes() const
{
    return networkNodes_;
}

void TfMain::SetNetworkNodes(INetworkNodes* nodes)
{
    networkNodes_ = nodes != nullptr ? nodes : ownNetworkNodes_.get();
}

void TfMain::WM_NetworkIdleCheck(WPARAM, LPARAM)
{
    if (ScansManager != nullptr && ScansManager->GetScanCount(true) > 0)
        return;
    INetworkNodes* nodes = NetworkNodes();
    if (nodes == nullptr)
        return;
    const std::int64_t period = std::int64_t(gSettings.PeriodDiscov.load()) * 1000;
    if (std::int64_t(nodes->GetMsSinceLastScan()) > period && !nodes->IsScanning())
        nodes->NetworkDiscovery(false);
}
