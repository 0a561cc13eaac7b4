#include "scan/Scan.h"

#include <algorithm>

#include <QCoreApplication>
#include <QThread>

#include "lib/LibGenPaths.h"
#include "lib/LibGenSizeTexts.h"
#include "platform/LogLevels.h"
#include "scan/ArchiveBatches.h"
#include "scan/DuplicateFolders.h"
#include "scan/FileIdentify.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/PoolWorkers.h"
#include "scan/ScanDispatcher.h"
#include "scan/ScanFileAudio.h"
#include "scan/ScanFileImage.h"
#include "scan/ScanFileVideo.h"
#include "scan/ScanFileX.h"
#include "scan/ScanItem.h"
#include "scan/ScanMessages.h"

namespace {

const QString kUnit = QStringLiteral("Scan");

// a - b, 0 rather than a wrap below zero.
std::uint64_t Elapsed(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : 0;
}

QString Number(std::uint64_t value)
{
    return QString::number(value);
}

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

} // namespace

std::unique_ptr<TGroupPool> MakeGroupPool(TScanContext* scan, std::int32_t kind, bool asFileX)
{
    // Every pool runs on the workers' frame; the kinds compared as plain
    // files are identical-files pools.
    std::unique_ptr<TGroupPool> pool;
    if (asFileX)
        pool = std::make_unique<TScanFileX>(scan, kind);
    else if (kind == 1)
        pool = std::make_unique<TScanFileImage>(scan);
    else if (kind == 2)
        pool = std::make_unique<TScanFileVideo>(scan);
    else if (kind == 3)
        pool = std::make_unique<TScanFileAudio>(scan);
    else
        pool = std::make_unique<TWorkerPool>(scan, kind, false);
    pool->InitDevicePools();
    return pool;
}

// --- Observers ------------------------------------------------------------------------

IScanObserver::~IScanObserver()
{
    for (TScan* scan : std::vector<TScan*>(observed_))
        scan->ForgetObserver(this);
}

void IScanObserver::OnIdentifyProgress(TScan&, const sIdentifyProgress&) {}
void IScanObserver::OnFilesIdentified(TScan&, std::int32_t) {}
void IScanObserver::OnScanStarted(TScan&) {}
void IScanObserver::OnScanStatus(TScan&, std::int32_t, std::int32_t) {}
void IScanObserver::OnPausingProgress(TScan&, std::int32_t, std::int32_t) {}
void IScanObserver::OnNewGroups(TScan&, const sNewGroups&) {}
void IScanObserver::OnToggleFoldersView(TScan&) {}
void IScanObserver::OnFolderGroups(TScan&, const std::vector<TGroupItems*>&) {}
void IScanObserver::OnRecoveredVolume(TScan&) {}
void IScanObserver::OnCloseRequest(TScan&) {}
void IScanObserver::OnThreadCrash(TScan&, const QString&) {}
void IScanObserver::OnScanDeleted(TScan&) {}

IScanResults::~IScanResults()
{
    if (search_ != nullptr)
        search_->results_ = nullptr;
}

void TScan::SetResults(IScanResults* results)
{
    if (results == results_)
        return;
    if (results_ != nullptr)
        results_->search_ = nullptr;
    if (results != nullptr && results->search_ != nullptr)
        results->search_->results_ = nullptr;
    results_ = results;
    if (results != nullptr)
        results->search_ = this;
}

void TScan::AddObserver(IScanObserver* observer)
{
    if (observer == nullptr || std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
        return;
    observers_.push_back(observer);
    observer->observed_.push_back(this);
}

void TScan::RemoveObserver(IScanObserver* observer)
{
    if (observer == nullptr)
        return;
    ForgetObserver(observer);
    auto& observed = observer->observed_;
    observed.erase(std::remove(observed.begin(), observed.end(), this), observed.end());
}

void TScan::ForgetObserver(IScanObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TScan::Publish(std::function<void(IScanObserver&)> event)
{
    TWM_Dispatcher* dispatcher = dispatcher_.get();
    dispatcher->Queue([this, dispatcher, event = std::move(event)] {
        // Observers that leave meanwhile are skipped; the search itself may
        // be deleted by an observer, and then nobody else is told.
        const std::vector<IScanObserver*> snapshot = observers_;
        for (IScanObserver* observer : snapshot) {
            if (dispatcher->Detached())
                return;
            if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
                event(*observer);
        }
    });
}

// --- A search record ------------------------------------------------------------------

TScanRecord::TScanRecord(const sCriteria& criteria, const sScanParams& params, const sScanServices& services)
    : TScanContext(criteria, params, services)
{
}

void TScanRecord::QueueNewGroups(std::unique_ptr<sNewGroups>)
{
    // The groups stay with their pool.
}

// --- The search -----------------------------------------------------------------------

void TScan::SetLeftOutFolders(const QStringList& folders)
{
    leftOutFolders_.clear();
    for (const QString& folder : folders)
        leftOutFolders_.insert(WithoutFinalDelimiter(folder));
}

TScan::TScan(const sScanServices& services, const sScanParams& params, const sCriteria& criteria,
             const QStringList& folders, bool automaticStart)
    : TScanContext(criteria, params, services)
    , forceSimilarity_(services.forceSimilarityStore
                           ? std::make_unique<TForceSimilarity>(QStringLiteral("ForceSimilarity"), true)
                           : std::make_unique<TForceSimilarity>())
    , folders_(folders)
    , automaticStart_(automaticStart)
{
    Log(kUnit, __LINE__, QStringLiteral("TScan"), QStringLiteral("Create scan"), eLogLevel::Info,
        QStringLiteral("Search Id:") + QString::number(Params.SearchId));
    dispatcher_ = std::make_unique<TWM_Dispatcher>(
        [this](unsigned message, WPARAM wParam, LPARAM lParam) { Dispatch(message, wParam, lParam); });
    dispatcherHandle_ = dispatcher_->Handle();
    creationTick_ = Now();
    MakePools(services.poolFactory ? services.poolFactory : TGroupPoolFactory(MakeGroupPool));
    if (Criteria.Mode == 0)
        duplicateFolders_ = std::make_unique<TDuplicateFolders>(this, this, Params.DuplicateFoldersFastMode);
    if (services.commandLine != nullptr)
        EndOfScanAutomation = [](TScan* scan) {
            if (IScanPage* page = scan->Page())
                page->RunEndOfScanAutomation(*scan);
        };
}

void TScan::ZoomCells(int step)
{
    if (page_)
        page_->ZoomCells(step);
}

void TScan::ShowPage()
{
    if (page_)
        page_->ShowPage();
}

void TScan::MakePools(const TGroupPoolFactory& factory)
{
    pools_.push_back(factory(this, eMediaKind::FileX, true));
    for (std::int32_t kind = eMediaKind::Image; kind <= eMediaKind::Audio; ++kind)
        pools_.push_back(factory(this, kind, Criteria.bModeMediaInModeFileX));
}

TScan::~TScan()
{
    Log(kUnit, __LINE__, QStringLiteral("~TScan"), QStringLiteral("Delete scan"), eLogLevel::Info,
        QStringLiteral("Search Id:") + QString::number(Params.SearchId));
    // The identification's threads first: they queue their reports.
    identification_.reset();
    // Nothing posted or queued runs any more. A dispatcher that is handing
    // out an event now (an observer deletes the search) goes once it is done.
    dispatcher_->Detach();
    if (dispatcher_->Busy())
        dispatcher_.release()->deleteLater();
    else
        dispatcher_.reset();
    SetResults(nullptr);
    // The observers forget the search, the page among them.
    while (!observers_.empty()) {
        IScanObserver* observer = observers_.back();
        observers_.pop_back();
        auto& observed = observer->observed_;
        observed.erase(std::remove(observed.begin(), observed.end(), this), observed.end());
        observer->OnScanDeleted(*this);
    }
    page_.reset();
    duplicateFolders_.reset();
    pools_.clear();
}

IScanTab* TScan::Tab() const
{
    return page_ ? page_->Tab() : nullptr;
}

QString TScan::Caption() const
{
    const IScanTab* tab = Tab();
    return tab != nullptr ? tab->GetCaption() : QString();
}

void TScan::SetDuplicateFolders(std::unique_ptr<IDuplicateFolders> search)
{
    duplicateFolders_ = std::move(search);
}

TDuplicateFolders* TScan::FolderSearch() const
{
    return dynamic_cast<TDuplicateFolders*>(duplicateFolders_.get());
}

void TScan::AddFolderGroups(const std::vector<TGroupItems*>& groups)
{
    // The folder groups count among the search's groups, numbered before
    // the windows show them.
    for (TGroupItems* group : groups)
        PlaceGroup(*group);
    if (!pools_.empty())
        pools_[0]->foundGroups->AddGroups(groups);
    Publish([this, groups](IScanObserver& o) { o.OnFolderGroups(*this, groups); });
}

// --- Identification -------------------------------------------------------------------

void TScan::Identify(sIdentifySources sources)
{
    std::array<TGroupPool*, 4> pools{};
    for (std::size_t kind = 0; kind < pools.size() && kind < pools_.size(); ++kind)
        pools[kind] = pools_[kind].get();
    identification_ = std::make_unique<TFileIdentification>(this, Params, Criteria, std::move(sources), pools);
    // In fast mode the folder walks record the duplicate-folder search's tree.
    if (TDuplicateFolders* folders = FolderSearch(); folders != nullptr && folders->FastMode())
        identification_->folderSearch = folders;
    identification_->onProgress = [this](const sIdentifyProgress& progress) {
        Publish([this, progress](IScanObserver& o) { o.OnIdentifyProgress(*this, progress); });
    };
    identification_->onFinished = [this](std::int32_t state, std::int32_t folders) {
        OnFilesIdentified(state, folders);
    };
    identifying_ = true;
    identification_->CreateDevicesPath();
    identification_->StartDevicePathsThreads();
}

bool TScan::IsIdentifying() const
{
    return identifying_;
}

void TScan::CancelIdentification()
{
    if (identifying_ && identification_)
        identification_->Cancel();
}

void TScan::StartEarly()
{
    if (identifying_ && identification_)
        identification_->StartEarly();
}

bool TScan::ToggleIdentificationPause()
{
    if (!identifying_ || !identification_)
        return false;
    identification_->TogglePause();
    identificationPaused_ = !identificationPaused_;
    // The search's pause bookkeeping covers the identification's pauses.
    if (identificationPaused_)
        pauseStart_ = Now();
    else
        EndPause();
    return !identificationPaused_;
}

sArchivesLeftOut TScan::ArchivesLeftOut() const
{
    sArchivesLeftOut leftOut = archivesLeftOut_;
    leftOut.names += ArchiveBatches().NamesLeftOut();
    return leftOut;
}

void TScan::OnFilesIdentified(std::int32_t state, std::int32_t folders)
{
    identifying_ = false;
    foldersFound_ = folders;
    // The threads have ended: their counts are final, and the windows read
    // them from the search.
    if (identification_) {
        const TLeftOutCounts leftOut = identification_->LeftOut();
        archivesLeftOut_.pastCap = leftOut[eLeftOut::ArchiveCap];
        archivesLeftOut_.names = leftOut[eLeftOut::ArchiveName];
        archivesLeftOut_.tooLarge = leftOut[eLeftOut::ArchiveSize];
        archivesLeftOut_.damaged = leftOut[eLeftOut::ArchiveDamaged];
    }
    // The items hold their names and folders: the bank's table that finds
    // a text by its units (a few bytes a file) is built again when a text
    // is next interned, not kept through the comparison.
    Strings().ReleaseLookups();
    const bool compare = state == eIdentifyState::Running || state == eIdentifyState::StartedEarly;
    Publish([this, state](IScanObserver& o) { o.OnFilesIdentified(*this, state); });
    if (compare)
        Start(state == eIdentifyState::StartedEarly);
}

void TScan::BeginComparison()
{
    // A pause of the identification that was never ended counts up to now.
    EndPause();
    const std::uint64_t now = Now();
    identificationDuration_ = Elapsed(Elapsed(now, creationTick_), pausedTotal_);
    comparisonStart_ = now;
    pausedTotal_ = 0;
    std::uint64_t files = 0;
    for (const auto& pool : pools_)
        files += std::uint64_t(pool->GetFilesCount());
    filesToScan_ = files;
}

// --- Status machine -------------------------------------------------------------------

void TScan::EndPause()
{
    if (pauseStart_ != 0) {
        pausedTotal_ += Elapsed(Now(), pauseStart_);
        pauseStart_ = 0;
    }
}

void TScan::SetScanStatus(std::int32_t status)
{
    Log(kUnit, __LINE__, QStringLiteral("SetScanStatus"), QStringLiteral("Scan Change Status"), eLogLevel::Info,
        QStringLiteral("Scan Status: ") + GroupPoolStatusText(Status()) + QStringLiteral("=>")
            + GroupPoolStatusText(status));
    const std::int32_t old = status_.exchange(status);
    if (status < eSStatus::WaitingRun || status > eSStatus::Ended || status == eSStatus::Ending) {
        // Ending is a report only, never a status to show.
        Log(kUnit, __LINE__, QStringLiteral("SetScanStatus"), QStringLiteral("Unexpected case"), eLogLevel::Error,
            QStringLiteral("eScanSStatus=") + QString::number(status));
        return;
    }
    Publish([this, old, status](IScanObserver& o) { o.OnScanStatus(*this, old, status); });
    switch (status) {
    case eSStatus::Run:
        EndPause();
        break;
    case eSStatus::Pause:
        pauseStart_ = Now();
        break;
    case eSStatus::Aboarted:
        EndPause();
        if (closeRequested_)
            RequestClose();
        break;
    case eSStatus::Ended:
        if (closeRequested_)
            RequestClose();
        else if (EndOfScanAutomation)
            // Behind the events published so far, the last groups among
            // them: the automation works on a page that holds every group.
            dispatcher_->Queue([this] {
                if (!closeRequested_ && Status() == eSStatus::Ended && EndOfScanAutomation)
                    EndOfScanAutomation(this);
            });
        break;
    default:
        break;
    }
}

void TScan::OnGroupPoolChangeStatus(std::int32_t poolStatus)
{
    const std::int32_t status = Status();
    Log(kUnit, __LINE__, QStringLiteral("OnGroupPoolChangeStatus"), QStringLiteral("GroupPool change status"),
        eLogLevel::Info,
        QStringLiteral("ScanId=") + QString::number(Params.SearchId) + QStringLiteral(" ScanSStatus=")
            + GroupPoolStatusText(status) + QStringLiteral(" GroupPoolSStatus=") + GroupPoolStatusText(poolStatus)
            + (DuplicateFoldersMode ? QStringLiteral(" Search4DuplicateFolders=On")
                                    : QStringLiteral(" Search4DuplicateFolders=Off")));
    const auto report = [this](std::int32_t value) {
        PostToDispatcher(WM_ScanChangeStatus, 0, value);
    };
    switch (status) {
    case eSStatus::Run: {
        TGroupPool* next = GetNextGroupPool();
        currentPool_ = next;
        if (next != nullptr) {
            const auto at = std::find_if(pools_.begin(), pools_.end(), [next](const auto& p) { return p.get() == next; });
            PostToDispatcher(WM_StartGroupPool, at - pools_.begin(), 0);
        }
        else
            report(eSStatus::Ending);
        break;
    }
    case eSStatus::Pausing:
        if (poolStatus == eSStatus::Ended && GetNextGroupPool() == nullptr)
            report(eSStatus::Ending);
        else
            report(eSStatus::Pausing);
        break;
    case eSStatus::Aborting:
        report(eSStatus::Aborting);
        break;
    case eSStatus::Ended:
        break;
    default:
        Log(kUnit, __LINE__, QStringLiteral("OnGroupPoolChangeStatus"), QStringLiteral("Unexpected case"),
            eLogLevel::Error, QStringLiteral("eScanSStatus=") + GroupPoolStatusText(status));
        break;
    }
}

TGroupPool* TScan::GetNextGroupPool()
{
    if (pools_.size() < 4)
        return nullptr;
    const auto ready = [](TGroupPool* pool) { return pool->status == eSStatus::WaitingRun; };
    if (Criteria.IsPoolEnabled(eMediaKind::FileX)) {
        TGroupPool* pool = pools_[0].get();
        return ready(pool) && (pool->GetFilesCount() != 0 || DuplicateFoldersMode) ? pool : nullptr;
    }
    for (std::int32_t kind = eMediaKind::Image; kind <= eMediaKind::Audio; ++kind) {
        TGroupPool* pool = pools_[std::size_t(kind)].get();
        if (Criteria.IsPoolEnabled(kind) && ready(pool) && pool->GetFilesCount() != 0)
            return pool;
    }
    return nullptr;
}

void TScan::Start(bool startedEarly)
{
    startedEarly_ = startedEarly;
    BeginComparison();
    Publish([this](IScanObserver& o) { o.OnScanStarted(*this); });
    SetScanStatus(eSStatus::Run);
    OnGroupPoolChangeStatus(eSStatus::WaitingRun);
}

void TScan::Dispatch(unsigned message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ScanChangeStatus:
        OnChangeStatus(std::int32_t(lParam));
        break;
    case WM_ToggleFoldersView:
        // Only a search for identical files has the button.
        if (Criteria.Mode == 0)
            Publish([this](IScanObserver& o) { o.OnToggleFoldersView(*this); });
        break;
    case WM_StartGroupPool:
        // The pool's place among the search's pools; any other number starts none.
        if (wParam < pools_.size())
            pools_[std::size_t(wParam)]->StartScan();
        break;
    case WM_ScanThreadsProgress: {
        const std::int32_t workers = std::int32_t(wParam);
        const std::int32_t paused = std::int32_t(lParam);
        Publish([this, workers, paused](IScanObserver& o) { o.OnPausingProgress(*this, workers, paused); });
        break;
    }
    default:
        break;
    }
}

void TScan::OnChangeStatus(std::int32_t status)
{
    const QString caption = Caption();
    const std::uint64_t now = Now();
    switch (status) {
    case eSStatus::Pausing:
        SetScanStatus(eSStatus::Pause);
        return;
    case eSStatus::Aborting: {
        // A stopped folder search leaves the files search's end as it was,
        // and the search out of its folder mode, as an ended one does.
        if (DuplicateFoldersMode) {
            duplicateFoldersEnd_ = now;
            DuplicateFoldersMode = false;
        } else {
            endTick_ = now;
        }
        const std::uint64_t total = Elapsed(now, comparisonStart_);
        const std::uint64_t identification = identificationDuration_;
        // Signed: the identification may be the longer of the two.
        const std::int64_t comparison = std::int64_t(total) - std::int64_t(identification);
        Log(kUnit, __LINE__, QStringLiteral("OnChangeStatus"), QStringLiteral("Aborting Scan."), eLogLevel::Info,
            caption + QStringLiteral(" Duration: ") + Number(identification) + QStringLiteral(" + ")
                + QString::number(comparison) + QStringLiteral(" = ") + Number(total) + QStringLiteral(" ms"));
        SetScanStatus(eSStatus::Aboarted);
        return;
    }
    case eSStatus::Ending: {
        QString details;
        if (DuplicateFoldersMode) {
            duplicateFoldersEnd_ = now;
            details = caption + QStringLiteral(" DuplicateFolders search duration: ")
                      + Number(Elapsed(now, duplicateFoldersStart_)) + QStringLiteral(" ms");
        } else {
            endTick_ = now;
            const std::uint64_t identification = identificationDuration_;
            const std::uint64_t comparison = Elapsed(Elapsed(now, comparisonStart_), pausedTotal_);
            details = caption + QStringLiteral(" Files search duration: ") + Number(identification)
                      + QStringLiteral(" + ") + Number(comparison) + QStringLiteral(" = ")
                      + Number(identification + comparison) + QStringLiteral(" ms");
            details += QStringLiteral("\r\nNumber of files to scan:") + IntToStrBlankPadded(std::int32_t(filesToScan_), 6);
            details += QStringLiteral("\r\nNumber of groups:") + IntToStrBlankPadded(counts_.NextGroupId, 6);
            if (Criteria.Mode == 2)
                details += QStringLiteral("\r\nNumber of files:") + IntToStrBlankPadded(counts_.ItemCount, 5);
            else
                details += QStringLiteral("\r\nNumber of groups:") + IntToStrBlankPadded(counts_.GroupCount, 5);
            if (Criteria.bCompareContent)
                details += QStringLiteral("\r\nVolume:")
                           + ByteSizeToStr(std::int64_t(counts_.TotalVolume), 2, QStringLiteral(" ")) + Text(11041);
        }
        Log(kUnit, __LINE__, QStringLiteral("OnChangeStatus"), QStringLiteral("Ending Scan."), eLogLevel::Info,
            details);
        DuplicateFoldersMode = false;
        SetScanStatus(eSStatus::Ended);
        return;
    }
    default:
        Log(kUnit, __LINE__, QStringLiteral("OnChangeStatus"), QStringLiteral("Unexpected case"), eLogLevel::Error,
            QStringLiteral("eSStatus=") + GroupPoolStatusText(status));
        return;
    }
}

void TScan::PauseContinueClick()
{
    if (Status() == eSStatus::Pause) {
        SetScanStatus(eSStatus::Run);
        int resumed = 0;
        for (const auto& pool : pools_)
            if (pool->status == eSStatus::Pause) {
                pool->Resume();
                ++resumed;
            }
        // The running pool ended while the search was pausing: go on.
        if (resumed == 0)
            OnGroupPoolChangeStatus(eSStatus::Run);
    } else {
        SetScanStatus(eSStatus::Pausing);
        for (const auto& pool : pools_)
            pool->Pause();
    }
}

void TScan::StopClick()
{
    SetScanStatus(eSStatus::Aborting);
    for (const auto& pool : pools_)
        pool->Stop();
}

bool TScan::StartFolderSearch()
{
    // Only a finished search starts it: asked again while it runs (the
    // end-of-scan automation and the folders-view button ask at the same
    // end), a second worker would search the same folder tree at once, and
    // the end of the running one brings the automation back anyway.
    if (duplicateFolders_ == nullptr || duplicateFolders_->HasRun() || pools_.empty() || !IsFinished(false))
        return false;
    duplicateFoldersStart_ = Now();
    DuplicateFoldersMode = true;
    Publish([this](IScanObserver& o) { o.OnScanStarted(*this); });
    SetScanStatus(eSStatus::Run);
    pools_[0]->ResetStatus();
    OnGroupPoolChangeStatus(eSStatus::WaitingRun);
    return true;
}

bool TScan::IsFinished(bool jobs) const
{
    const std::int32_t status = Status();
    if (status != eSStatus::Aboarted && status != eSStatus::Ended)
        return false;
    return !jobs || results_ == nullptr || !results_->IsJobRunning();
}

bool TScan::RequestClose()
{
    if (!IsFinished(true))
        return false;
    Publish([this](IScanObserver& o) { o.OnCloseRequest(*this); });
    return true;
}

void TScan::Stop(bool closeRequest)
{
    closeRequested_ = closeRequest;
    if (Status() == eSStatus::Run || Status() == eSStatus::Pause)
        StopClick();
}

void TScan::TogglePause()
{
    if (Status() == eSStatus::Run || Status() == eSStatus::Pause)
        PauseContinueClick();
}

void TScan::BuildPage(std::unique_ptr<IScanPage> page)
{
    page_ = std::move(page);
    AddObserver(page_.get());
    pageBuilt_ = true;
    // The page shows the status the search has.
    SetScanStatus(Status());
}

// --- Services -------------------------------------------------------------------------

bool TScan::PostToDispatcher(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)
{
    return PostMessage(dispatcherHandle_, message, WPARAM(wParam), lParam);
}

void TScan::PostThreadsProgress(std::int32_t workers, std::int32_t paused)
{
    PostToDispatcher(WM_ScanThreadsProgress, workers, paused);
}

void TScan::ReportThreadCrash(const QString& text)
{
    Publish([this, text](IScanObserver& o) { o.OnThreadCrash(*this, text); });
}

void TScan::QueueToMainThread(std::function<void()> work)
{
    dispatcher_->Queue(std::move(work));
}

void TScan::QueueNewGroups(std::unique_ptr<sNewGroups> groups)
{
    if (!groups)
        return;
    if (OnMainThread()) {
        AddNewGroups(std::move(groups));
        return;
    }
    std::shared_ptr<sNewGroups> shared(std::move(groups));
    dispatcher_->Queue([this, shared]() mutable { AddNewGroups(std::make_unique<sNewGroups>(std::move(*shared))); });
}

void TScan::NumberGroup(TGroupItems& group)
{
    if (group.GroupId == -1)
        group.GroupId = counts_.NextGroupId++;
}

void TScan::PlaceGroup(TGroupItems& group)
{
    // A group that the results' filter hides is counted, not numbered.
    if (results_ == nullptr || !results_->IsFilteredOut(group))
        NumberGroup(group);
    group.Placed = true;
    counts_.GroupCount += 1;
    counts_.ItemCount += group.Count();
    counts_.TotalVolume += group.TotalSize;
    if (group.Count() > 0)
        counts_.MasterVolume += group[0]->size;
}

void TScan::AddNewGroups(std::unique_ptr<sNewGroups> groups)
{
    if (!groups)
        return;
    // In SearchFilesMode a group counts once it holds a searched file and
    // another one.
    const bool searchFiles = Params.SearchFilesMode;
    // The files of a group by the order the results show them in.
    const std::int32_t itemOrder = results_ != nullptr ? results_->ItemOrderCode() : 0;
    const auto sortItems = [this, itemOrder](TGroupItems& group) {
        counts_.MasterVolume += std::uint64_t(group.SortItems(itemOrder, TScanItem::CompareByOrder));
    };
    for (TGroupItems* group : groups->groups) {
        if (searchFiles && !group->MixesFolderSets())
            continue;
        PlaceGroup(*group);
        groups->placed.push_back(group);
        sortItems(*group);
    }
    for (TScanItem* item : groups->updatedItems) {
        auto* group = item->display ? static_cast<TGroupItems*>(item->display->group) : nullptr;
        if (group == nullptr)
            continue;
        if (!searchFiles || group->Placed) {
            counts_.ItemCount += 1;
            counts_.TotalVolume += item->size;
        } else if (!group->MixesFolderSets()) {
            continue;
        } else {
            PlaceGroup(*group);
            groups->placed.push_back(group);
        }
        sortItems(*group);
    }
    std::shared_ptr<const sNewGroups> record(std::move(groups));
    Publish([this, record](IScanObserver& o) { o.OnNewGroups(*this, *record); });
}

void TScan::AddRecoveredVolume(std::uint64_t bytes)
{
    recoveredVolume_ += bytes;
    Publish([this](IScanObserver& o) { o.OnRecoveredVolume(*this); });
}

void TScan::GetAllItems(std::vector<TScanItem*>& list) const
{
    for (const auto& pool : pools_)
        pool->CollectItems(list, false);
}

QString TScan::CriteriaAndParamsToText(bool shortForm) const
{
    return QStringLiteral("sCriteria:\r\n=========\r\n") + Criteria.ToText(shortForm)
           + QStringLiteral("\r\nsScanParams:\r\n===========\r\n") + ScanParamsToText(Params, shortForm);
}

QString TScan::CriterionValueText(const sCriterionValue& value, bool withBlank, bool asEntered)
{
    return QString::number(asEntered ? value.Value : value.BaseValue) + value.UnitText(withBlank, asEntered);
}

QString TScan::CriterionValueText64(const sCriterionValue64& value, bool withBlank, bool asEntered)
{
    return QString::number(asEntered ? value.Value : value.BaseValue) + value.UnitText(withBlank, asEntered);
}
