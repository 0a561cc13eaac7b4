#include "scan/Scan.h"

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassMediaPlayer.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenSysMessages.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/VolumeQuery.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/ScanDispatcher.h"
#include "scan/ScanFileX.h"
#include "scan/ScanMessages.h"

namespace {

const QString kUnit = QStringLiteral("Scan");

void LogInfo(int line, const QString& function, const QString& description, const QString& details)
{
    LogAdd(kUnit, line, function, description, eLogLevel::Info, details);
}

void LogUnexpected(int line, const QString& function, const QString& details)
{
    LogAdd(kUnit, line, function, QStringLiteral("Unexpected case"), eLogLevel::Error, details);
}

// a - b, 0 rather than a wrap below zero.
std::uint64_t Elapsed(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : 0;
}

QString Number(std::uint64_t value)
{
    return QString::number(value);
}

} // namespace

std::int8_t HashAlgoCode(std::int32_t hashAlgoSetting)
{
    return hashAlgoSetting >= 1 && hashAlgoSetting <= 3 ? std::int8_t(hashAlgoSetting) : std::int8_t(4);
}

std::unique_ptr<TGroupPool> MakeGroupPool(TScan* scan, std::int32_t kind, bool asFileX)
{
    // The media pools come with their workers; until then a media kind is a
    // pool base over the program's devices.
    std::unique_ptr<TGroupPool> pool =
        asFileX ? std::make_unique<TScanFileX>(scan, kind) : std::make_unique<TGroupPool>(scan, kind);
    pool->InitDevicePools();
    return pool;
}

TScan::TScan(const sCriteria& criteria, const sScanParams& params, std::int32_t hashAlgoSetting)
    : Criteria(criteria)
    , Params(params)
    , HashAlgo(HashAlgoCode(hashAlgoSetting))
    , TickCount(TickCount64)
    , PostDelayed(PostMessageDelayed)
{
    TCaseFoldingVolumes volumes;
    CaseFoldingQuery = [volumes](const QString& path) { return volumes.IsCaseFolding(path); };
    dispatcher_ = std::make_unique<TWM_Dispatcher>(this);
    dispatcherHandle_ = dispatcher_->Handle();
    CreationTick = TickCount();
    MakePools([](TScan* scan, std::int32_t kind, bool) { return std::make_unique<TGroupPool>(scan, kind); });
}

TScan::TScan(const sScanServices& services, const sScanParams& params, const sCriteria& criteria,
             const QStringList& folders, bool automaticStart)
    : Criteria(criteria)
    , Params(params)
    , HashAlgo(HashAlgoCode(services.hashAlgoSetting))
    , MainWindow(services.mainWindow)
    , TabStrip(services.tabStrip)
    , PageHost(services.pageHost)
    , AutomaticStart(automaticStart)
    , TickCount(TickCount64)
    , PostDelayed(PostMessageDelayed)
{
    LogInfo(__LINE__, QStringLiteral("TScan"), QStringLiteral("Create scan"),
            QStringLiteral("Search Id:") + QString::number(Params.SearchId));
    managed_ = true;
    dispatcher_ = std::make_unique<TWM_Dispatcher>(this);
    dispatcherHandle_ = dispatcher_->Handle();
    TCaseFoldingVolumes volumes;
    CaseFoldingQuery = [volumes](const QString& path) { return volumes.IsCaseFolding(path); };
    Folders = folders;
    CreationTick = TickCount();
    MakePools(services.poolFactory ? services.poolFactory : TGroupPoolFactory(MakeGroupPool));
}

void TScan::MakePools(const TGroupPoolFactory& factory)
{
    Pools.push_back(factory(this, eMediaKind::FileX, true));
    for (std::int32_t kind = eMediaKind::Image; kind <= eMediaKind::Audio; ++kind)
        Pools.push_back(factory(this, kind, Criteria.bModeMediaInModeFileX));
}

TScan::~TScan()
{
    if (managed_)
        LogInfo(__LINE__, QStringLiteral("~TScan"), QStringLiteral("Delete scan"),
                QStringLiteral("Search Id:") + QString::number(Params.SearchId));
    if (MediaPlayer != nullptr && IsMediaPlaying())
        StopMediaFile();
    // The page first: its grid shows the pools' groups.
    Page.reset();
    DuplicateFolders.reset();
    dispatcher_.reset();
    Pools.clear();
}

std::int32_t TScan::GetNumThreads() const
{
    return Params.NumMaxThread != 0 ? Params.NumMaxThread : GetNumLogicalProcessors();
}

bool TScan::IsCaseFoldingPath(const QString& path) const
{
    return CaseFoldingQuery ? CaseFoldingQuery(path) : false;
}

IScanTab* TScan::Tab() const
{
    return Page ? Page->Tab() : nullptr;
}

IScanGrid* TScan::Grid() const
{
    return Page ? Page->Grid() : nullptr;
}

HWND TScan::MainWindowHandle() const
{
    return MainWindow != nullptr ? MainWindow->Handle() : HWND{};
}

bool TScan::AutoHideEmptyGroups() const
{
    return MainWindow != nullptr && MainWindow->AutoHideEmptyGroups.load();
}

QString TScan::StatusName() const
{
    return GroupPoolStatusText(Status.load());
}

// --- Status machine -------------------------------------------------------------------

void TScan::SetScanStatus(std::int32_t status)
{
    LogInfo(__LINE__, QStringLiteral("SetScanStatus"), QStringLiteral("Scan Change Status"),
            QStringLiteral("Scan Status: ") + StatusName() + QStringLiteral("=>") + GroupPoolStatusText(status));
    Status = status;
    IScanPage* page = Page.get();
    IScanTab* tab = Tab();
    IScanGrid* grid = Grid();
    const auto buttons = [page](int stop, int stopDown, int pause, int pauseDown, int folders) {
        // -1 leaves the state as it is.
        if (page == nullptr)
            return;
        if (stop >= 0)
            page->SetButtonEnabled(eScanButton::Stop, stop != 0);
        if (stopDown >= 0)
            page->SetButtonDown(eScanButton::Stop, stopDown != 0);
        if (pause >= 0)
            page->SetButtonEnabled(eScanButton::PauseContinue, pause != 0);
        if (pauseDown >= 0)
            page->SetButtonDown(eScanButton::PauseContinue, pauseDown != 0);
        if (folders >= 0)
            page->SetButtonEnabled(eScanButton::FilterFolders, folders != 0);
    };
    const auto cursor = [page](bool busy) {
        if (page != nullptr)
            page->SetBusyCursor(busy);
    };
    const auto pausingBar = [page](bool visible) {
        if (page != nullptr)
            page->SetPausingBarVisible(visible);
    };
    const auto endPause = [this] {
        if (PauseStart != 0) {
            PausedTotal += Elapsed(TickCount(), PauseStart);
            PauseStart = 0;
        }
    };
    switch (status) {
    case eSStatus::WaitingRun:
        cursor(false);
        buttons(0, 0, 0, 0, 0);
        if (page != nullptr)
            page->SetButtonDown(eScanButton::FilterFolders, false);
        break;
    case eSStatus::Run:
        if (tab != nullptr)
            tab->OnScanRun();
        if (grid != nullptr && grid->NextGroupId() == 0)
            grid->StartAnimation();
        cursor(false);
        buttons(1, 0, 1, 0, 0);
        endPause();
        break;
    case eSStatus::Pausing:
        cursor(true);
        buttons(1, -1, 0, 1, -1);
        pausingBar(true);
        buttons(-1, -1, -1, -1, 0);
        if (page != nullptr)
            page->SetPausingBarPosition(0);
        break;
    case eSStatus::Pause:
        if (tab != nullptr)
            tab->OnScanStopped();
        if (grid != nullptr)
            grid->StopAnimation();
        if (page != nullptr)
            page->RefreshProgress(false);
        if (grid != nullptr)
            grid->UpdateSelectionInfo(true);
        cursor(false);
        buttons(1, -1, 1, 1, -1);
        pausingBar(false);
        buttons(-1, -1, -1, -1, 0);
        PauseStart = TickCount();
        break;
    case eSStatus::Aborting:
        cursor(true);
        buttons(0, -1, 0, 0, -1);
        pausingBar(false);
        buttons(-1, -1, -1, -1, 0);
        break;
    case eSStatus::Aboarted:
        if (tab != nullptr)
            tab->OnScanStopped();
        if (grid != nullptr) {
            grid->StopAnimation();
            grid->UpdateSelectionInfo(true);
        }
        cursor(false);
        buttons(0, -1, 0, 0, 0);
        endPause();
        if (CloseRequested)
            RequestClose();
        break;
    case eSStatus::Ended:
        if (tab != nullptr)
            tab->OnScanEnded();
        if (grid != nullptr) {
            grid->StopAnimation();
            grid->UpdateSelectionInfo(true);
        }
        cursor(false);
        buttons(0, -1, 0, 0, !Params.CompareFilesMode && !StartedEarly ? 1 : 0);
        if (CloseRequested) {
            RequestClose();
        } else {
            if (MainWindow != nullptr && MainWindow->ShowHint.load()) {
                for (const WPARAM tip : {WPARAM(2), WPARAM(4), WPARAM(5)})
                    PostDelayed(MainWindowHandle(), WM_ShowTip, tip, 0, 500);
            }
            if (EndOfScanAutomation)
                EndOfScanAutomation(this);
        }
        break;
    default:
        // Ending is a report only, never a status to show.
        LogUnexpected(__LINE__, QStringLiteral("SetScanStatus"), QStringLiteral("eScanSStatus=") + QString::number(status));
        break;
    }
}

void TScan::PostToMainWindow(unsigned message, std::int32_t status)
{
    PostMessage(MainWindowHandle(), message, reinterpret_cast<WPARAM>(this), status);
}

void TScan::OnGroupPoolChangeStatus(std::int32_t poolStatus)
{
    const std::int32_t status = Status.load();
    LogInfo(__LINE__, QStringLiteral("OnGroupPoolChangeStatus"), QStringLiteral("GroupPool change status"),
            QStringLiteral("ScanId=") + QString::number(Params.SearchId) + QStringLiteral(" ScanSStatus=")
                + GroupPoolStatusText(status) + QStringLiteral(" GroupPoolSStatus=") + GroupPoolStatusText(poolStatus)
                + (DuplicateFoldersMode ? QStringLiteral(" Search4DuplicateFolders=On")
                                        : QStringLiteral(" Search4DuplicateFolders=Off")));
    switch (status) {
    case eSStatus::Run: {
        TGroupPool* next = GetNextGroupPool();
        CurrentPool = next;
        if (next != nullptr)
            PostToDispatcher(WM_StartGroupPool, reinterpret_cast<std::intptr_t>(next), 0);
        else
            PostToMainWindow(WM_ScanChangeStatus, eSStatus::Ending);
        break;
    }
    case eSStatus::Pausing:
        if (poolStatus == eSStatus::Ended && GetNextGroupPool() == nullptr)
            PostToMainWindow(WM_ScanChangeStatus, eSStatus::Ending);
        else
            PostToMainWindow(WM_ScanChangeStatus, eSStatus::Pausing);
        break;
    case eSStatus::Aborting:
        PostToMainWindow(WM_ScanChangeStatus, eSStatus::Aborting);
        break;
    case eSStatus::Ended:
        break;
    default:
        LogUnexpected(__LINE__, QStringLiteral("OnGroupPoolChangeStatus"),
                      QStringLiteral("eScanSStatus=") + GroupPoolStatusText(status));
        break;
    }
}

TGroupPool* TScan::GetNextGroupPool()
{
    if (Pools.size() < 4)
        return nullptr;
    const auto ready = [](TGroupPool* pool) { return pool->status == eSStatus::WaitingRun; };
    if (Criteria.IsPoolEnabled(eMediaKind::FileX)) {
        TGroupPool* pool = Pools[0].get();
        return ready(pool) && (pool->GetFilesCount() != 0 || DuplicateFoldersMode) ? pool : nullptr;
    }
    for (std::int32_t kind = eMediaKind::Image; kind <= eMediaKind::Audio; ++kind) {
        TGroupPool* pool = Pools[std::size_t(kind)].get();
        if (Criteria.IsPoolEnabled(kind) && ready(pool) && pool->GetFilesCount() != 0)
            return pool;
    }
    return nullptr;
}

void TScan::Start(bool startedEarly)
{
    StartedEarly = startedEarly;
    SetScanStatus(eSStatus::Run);
    OnGroupPoolChangeStatus(eSStatus::WaitingRun);
}

void TScan::OnChangeStatus(std::int32_t status)
{
    const QString caption = Tab() != nullptr ? Tab()->GetCaption() : QString();
    const std::uint64_t now = TickCount();
    switch (status) {
    case eSStatus::Pausing:
        SetScanStatus(eSStatus::Pause);
        return;
    case eSStatus::Aborting: {
        EndTick = now;
        const std::uint64_t total = Elapsed(now, ComparisonStart);
        const std::uint64_t identification = IdentificationDuration;
        // Signed: the identification may be the longer of the two.
        const std::int64_t comparison = std::int64_t(total) - std::int64_t(identification);
        LogInfo(__LINE__, QStringLiteral("OnChangeStatus"), QStringLiteral("Aborting Scan."),
                caption + QStringLiteral(" Duration: ") + Number(identification) + QStringLiteral(" + ")
                    + QString::number(comparison) + QStringLiteral(" = ") + Number(total) + QStringLiteral(" ms"));
        SetScanStatus(eSStatus::Aboarted);
        if (Page)
            Page->RefreshProgress(false);
        return;
    }
    case eSStatus::Ending: {
        QString details;
        if (DuplicateFoldersMode) {
            DuplicateFoldersEnd = now;
            details = caption + QStringLiteral(" DuplicateFolders search duration: ")
                      + Number(Elapsed(now, DuplicateFoldersStart)) + QStringLiteral(" ms");
        } else {
            EndTick = now;
            const std::uint64_t identification = IdentificationDuration;
            const std::uint64_t comparison = Elapsed(Elapsed(now, ComparisonStart), PausedTotal);
            details = caption + QStringLiteral(" Files search duration: ") + Number(identification)
                      + QStringLiteral(" + ") + Number(comparison) + QStringLiteral(" = ")
                      + Number(identification + comparison) + QStringLiteral(" ms");
            IScanGrid* grid = Grid();
            const auto count = [grid](std::int32_t (IScanGrid::*field)() const) {
                return grid != nullptr ? (grid->*field)() : 0;
            };
            details += QStringLiteral("\r\nNumber of files to scan:") + IntToStrBlankPadded(std::int32_t(FilesToScan), 6);
            details += QStringLiteral("\r\nNumber of groups:") + IntToStrBlankPadded(count(&IScanGrid::NextGroupId), 6);
            if (Criteria.Mode == 2)
                details += QStringLiteral("\r\nNumber of files:") + IntToStrBlankPadded(count(&IScanGrid::ItemCount), 5);
            else
                details += QStringLiteral("\r\nNumber of groups:") + IntToStrBlankPadded(count(&IScanGrid::GroupCount), 5);
            if (Criteria.bCompareContent) {
                const std::uint64_t volume = grid != nullptr ? grid->TotalVolume() : 0;
                details += QStringLiteral("\r\nVolume:") + ByteSizeToStr(std::int64_t(volume), 2, QStringLiteral(" "))
                           + GetLangText(11041);
            }
        }
        LogInfo(__LINE__, QStringLiteral("OnChangeStatus"), QStringLiteral("Ending Scan."), details);
        SetScanStatus(eSStatus::Ended);
        DuplicateFoldersMode = false;
        if (Page)
            Page->RefreshProgress(true);
        return;
    }
    default:
        LogUnexpected(__LINE__, QStringLiteral("OnChangeStatus"), QStringLiteral("eSStatus=") + GroupPoolStatusText(status));
        return;
    }
}

void TScan::PauseContinueClick()
{
    if (Status == eSStatus::Pause) {
        SetScanStatus(eSStatus::Run);
        int resumed = 0;
        for (const auto& pool : Pools)
            if (pool->status == eSStatus::Pause) {
                pool->Resume();
                ++resumed;
            }
        // The running pool ended while the search was pausing: go on.
        if (resumed == 0)
            OnGroupPoolChangeStatus(eSStatus::Run);
    } else {
        SetScanStatus(eSStatus::Pausing);
        for (const auto& pool : Pools)
            pool->Pause();
    }
    if (Page)
        Page->RefreshProgress(false);
}

void TScan::StopClick()
{
    SetScanStatus(eSStatus::Aborting);
    for (const auto& pool : Pools)
        pool->Stop();
}

void TScan::FilterFoldersClick()
{
    const bool exists = DuplicateFolders != nullptr;
    if (exists && !DuplicateFolders->HasRun() && !Pools.empty()) {
        DuplicateFoldersStart = TickCount();
        DuplicateFoldersMode = true;
        if (MainWindow != nullptr)
            MainWindow->OnScanStarted(this);
        SetScanStatus(eSStatus::Run);
        Pools[0]->ResetStatus();
        OnGroupPoolChangeStatus(eSStatus::WaitingRun);
    }
    const bool hasRun = exists && DuplicateFolders->HasRun();
    const bool down = Page && Page->IsButtonDown(eScanButton::FilterFolders);
    if (!Pools.empty()) {
        if (hasRun && !down)
            Pools[0]->displayFilter |= 2;
        else
            Pools[0]->displayFilter &= ~2;
    }
    if (IScanGrid* grid = Grid())
        grid->FilterGroupsByKind(hasRun && !down, 1);
}

bool TScan::IsFinished(bool jobs) const
{
    const std::int32_t status = Status.load();
    if (status != eSStatus::Aboarted && status != eSStatus::Ended)
        return false;
    return !jobs || Grid() == nullptr || !Grid()->IsJobRunning();
}

void TScan::RequestClose()
{
    if (IsFinished(true)) {
        PostMessage(MainWindowHandle(), WM_ScanCloseRequest, reinterpret_cast<WPARAM>(this), 0);
        return;
    }
    if (ShowMsgDlg(GetLangText(11210), eMsgDlgKind::Confirmation) != mrYes)
        return;
    CloseRequested = true;
    if (Status == eSStatus::Run || Status == eSStatus::Pause)
        StopClick();
}

void TScan::Stop(bool closeRequest)
{
    CloseRequested = closeRequest;
    if (Status == eSStatus::Run || Status == eSStatus::Pause)
        StopClick();
}

void TScan::TogglePause()
{
    if (Status == eSStatus::Run || Status == eSStatus::Pause)
        PauseContinueClick();
}

void TScan::BuildPage(std::unique_ptr<IScanPage> page)
{
    const std::uint64_t now = TickCount();
    IdentificationDuration = Elapsed(Elapsed(now, CreationTick), PausedTotal);
    ComparisonStart = now;
    PausedTotal = 0;
    Page = std::move(page);
    SetScanStatus(Status);
    std::uint64_t files = 0;
    for (const auto& pool : Pools)
        files += std::uint64_t(pool->GetFilesCount());
    FilesToScan = files;
    PageBuilt = true;
}

// --- Services -------------------------------------------------------------------------

bool TScan::PostToDispatcher(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    return PostMessage(dispatcherHandle_, message, WPARAM(wParam), lParam);
}

void TScan::AddNewGroups(sNewGroups* groups)
{
    std::unique_ptr<sNewGroups> owned(groups);
    if (Page && owned)
        Page->AddNewGroups(*owned);
}

void TScan::AddRecoveredVolume(std::uint64_t bytes)
{
    RecoveredVolume += bytes;
    if (Page)
        Page->RefreshRecoveredVolume();
}

void TScan::GetAllItems(std::vector<TScanItem*>& list) const
{
    for (const auto& pool : Pools)
        pool->CollectItems(list, false);
}

QString TScan::CriteriaAndParamsToText(bool shortForm) const
{
    return QStringLiteral("sCriteria:\r\n=========\r\n") + Criteria.ToText(shortForm)
           + QStringLiteral("\r\nsScanParams:\r\n===========\r\n") + ScanParamsToText(Params, shortForm);
}

void TScan::ReportThreadCrash(const QString& text)
{
    if (MainWindow != nullptr)
        MainWindow->SendThreadCrashEvent(text);
}
