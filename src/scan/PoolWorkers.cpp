#include "scan/PoolWorkers.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "dblite/DBLite.h"
#include "dblite/DBLiteDesc.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/ThreadId.h"
#include "platform/ThreadPriority.h"
#include "scan/ArchiveBatches.h"
#include "scan/DuplicateFolders.h"
#include "scan/GroupItems.h"
#include "scan/RangeFiler.h"
#include "scan/ScanItem.h"
#include "startup/CrashFiles.h"

namespace {

// The setting "STP": 0 idle to 6 time-critical.
eThreadPriority WorkerPriority(const TScanContext& scan)
{
    const int value = std::clamp<int>(scan.Services.settings.STP, 0, int(eThreadPriority::TimeCritical));
    return eThreadPriority(value);
}

// The test seam's gate (PoolWorkers.h); none in the program.
std::atomic<TPausePointGate*> gPausePointGate{nullptr};

// A held worker asked to pause or stop must see it.
void WakeGate()
{
    if (TPausePointGate* gate = gPausePointGate.load(std::memory_order_acquire))
        gate->Wake();
}

} // namespace

void SetPausePointGate(TPausePointGate* gate)
{
    gPausePointGate.store(gate, std::memory_order_release);
}

// --- The pool frame -----------------------------------------------------------------------

TWorkerPool::TWorkerPool(TScanContext* scan, std::int32_t kind, bool fileX)
    : TGroupPool(scan, kind)
    , fileX_(fileX)
{
    // Identical-files workers make their groups on their own threads.
    if (fileX_)
        foundGroups->SetLocking(true);
}

TWorkerPool::~TWorkerPool()
{
    StopFiler();
    // The last worker reports the end inside the search's lock: let it leave
    // the lock before the pool goes.
    if (scan != nullptr)
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
}

void TWorkerPool::StopFiler()
{
    if (filer_)
        filer_->Abandon();
}

QString TWorkerPool::LogSource() const
{
    if (fileX_)
        return QStringLiteral("ScanFileX");
    switch (mediaKind) {
    case 1: return QStringLiteral("ScanFileImage");
    case 2: return QStringLiteral("ScanFileVideo");
    default: return QStringLiteral("ScanFileAudio");
    }
}

QString TWorkerPool::WorkerDestructorName() const
{
    return QStringLiteral("~T") + LogSource() + QStringLiteral("Th");
}

void TWorkerPool::Log(int line, const QString& function, const QString& description, int level,
                      const QString& details) const
{
    ScanLog(scan, LogSource(), line, function, description, level, details);
}

void TWorkerPool::StartScan()
{
    // A filer of an earlier run has ended it already.
    StopFiler();
    std::lock_guard<std::recursive_mutex> guard(scan->CS);
    filer_.reset();
    // A start that arrives after the search was stopped runs nothing: the
    // run ends at once, so the search reaches its stopped state.
    if (status == eSStatus::Aborting) {
        EndRun();
        return;
    }
    if (fileX_) {
        status = eSStatus::Run;
        if (scan->DuplicateFoldersMode) {
            StartWorker(0, true);
            return;
        }
        MergeDevicePools();
        std::lock_guard<std::mutex> publishing(publishLock_);
        published_ = std::make_unique<TBatchOrder<std::unique_ptr<sNewGroups>>>(devicePools);
    } else {
        filed.Clear();
        filer_ = std::make_unique<TRangeFiler>(*this);
        filer_->Start();
    }
    // At least one worker, or nobody would end the run.
    const std::int32_t count = std::max(scan->GetNumThreads(), 1);
    Log(__LINE__, QStringLiteral("StartScan"),
        QStringLiteral("Starting GP(") + QString::number(mediaKind) + QStringLiteral(") Scan. ")
            + QString::number(GetFilesCount()) + QStringLiteral(" files to scan. ") + QString::number(count)
            + QStringLiteral(" thread(s) started."),
        eLogLevel::Info);
    status = eSStatus::Run;
    readers = count;
    for (std::int32_t i = 0; i < count; ++i)
        StartWorker(i, false);
}

void TWorkerPool::StartWorker(std::int32_t index, bool duplicateFolders)
{
    TPoolWorker* worker = nullptr;
    if (fileX_)
        worker = TThread::Create<TScanFileXTh>(this, index, duplicateFolders).release();
    else
        worker = MakeMediaWorker(index);
    // Listed before it runs: its end finds itself in the list. A worker that
    // replaces a crashed one while the pool is pausing pauses too.
    workers.push_back(worker);
    if (status == eSStatus::Pausing)
        worker->TThreadPause::Pause();
    worker->Start();
}

void TWorkerPool::Stop()
{
    std::lock_guard<std::recursive_mutex> guard(scan->CS);
    for (void* worker : workers)
        static_cast<TPoolWorker*>(worker)->TThreadPause::Stop();
    status = eSStatus::Aborting;
    if (filer_)
        filer_->Stop();
    WakeGate();
}

bool TWorkerPool::PauseWorkers()
{
    std::lock_guard<std::recursive_mutex> guard(scan->CS);
    if (status != eSStatus::Run)
        return false;
    status = eSStatus::Pausing;
    for (void* worker : workers)
        static_cast<TPoolWorker*>(worker)->TThreadPause::Pause();
    if (filer_)
        filer_->Pause();
    WakeGate();
    return true;
}

void TWorkerPool::Resume()
{
    std::lock_guard<std::recursive_mutex> guard(scan->CS);
    if (status != eSStatus::Pause)
        return;
    status = eSStatus::Run;
    pausedWorkers = 0;
    for (void* worker : workers)
        static_cast<TPoolWorker*>(worker)->TThreadPause::Resume();
    if (filer_)
        filer_->Resume();
}

void TWorkerPool::OnWorkerPaused()
{
    std::lock_guard<std::recursive_mutex> guard(scan->CS);
    ++pausedWorkers;
    PostThreadCounts();
    // A stop that came meanwhile stays a stop.
    if (pausedWorkers == std::int32_t(workers.size()) && status == eSStatus::Pausing)
        SetPaused();
}

void TWorkerPool::ThreadChangingStatus(TPoolWorker* worker, std::int32_t workerStatus)
{
    std::lock_guard<std::recursive_mutex> guard(scan->CS);
    const auto listed = std::find(workers.begin(), workers.end(), static_cast<void*>(worker));
    switch (workerStatus) {
    case eWorkerEnd::Crashed: {
        if (listed != workers.end())
            workers.erase(listed);
        if (status == eSStatus::Run || status == eSStatus::Pausing) {
            Log(__LINE__, QStringLiteral("ThreadChangingStatus"),
                QStringLiteral("Restarting new thread to replace thread crash"), eLogLevel::Warning,
                QString::asprintf("ThreadIndex:%d CrashThreadId:0x%x", worker->Index(), GetCurrentThreadId()));
            StartWorker(worker->Index(), false);
        } else if (workers.empty()) {
            FinishRun();
        }
        break;
    }
    case eWorkerEnd::Ended:
        if (listed != workers.end())
            workers.erase(listed);
        if (workers.empty())
            FinishRun();
        else if (std::int32_t(workers.size()) == pausedWorkers && status == eSStatus::Pausing)
            SetPaused();
        break;
    default:
        if (!fileX_)
            Log(__LINE__, QStringLiteral("ThreadChangingStatus"), QStringLiteral("Unexpected case"), eLogLevel::Error,
                QStringLiteral("eStatus=") + QString::number(workerStatus));
        break;
    }
}

void TWorkerPool::FinishRun()
{
    if (filer_)
        filer_->WorkersEnded();
    else
        EndRun();
}

void TWorkerPool::FilerPaused()
{
    if (status == eSStatus::Pausing)
        SetPaused();
}

void TWorkerPool::EndRun()
{
    Log(__LINE__, QStringLiteral("ThreadChangingStatus"),
        QStringLiteral("Ending GP(") + QString::number(mediaKind) + QStringLiteral(") Scan."), eLogLevel::Info);
    EndStep();
    {
        // A batch that never reported (its worker lost it) holds up no
        // group: what waits goes before the run's end is reported.
        std::lock_guard<std::mutex> publishing(publishLock_);
        std::unique_ptr<sNewGroups> groups;
        while (published_ && published_->NextPassingGaps(groups))
            if (groups)
                scan->QueueNewGroups(std::move(groups));
    }
    OnGroupPoolTerminated();
}

void TWorkerPool::RangeFinished(const sItemRange& range, bool file)
{
    if (filer_)
        filer_->Finished(range, file);
}

void TWorkerPool::RunsDone(const sItemRuns& runs, std::unique_ptr<sNewGroups> groups)
{
    if (runs.items == nullptr || runs.devicePool == nullptr)
        return;
    std::lock_guard<std::mutex> publishing(publishLock_);
    if (!published_) {
        if (groups)
            scan->QueueNewGroups(std::move(groups));
        return;
    }
    published_->Put(runs.devicePool, runs.first, runs.first + std::max(runs.count, 1) - 1, std::move(groups));
    // Queued under the lock: the batches reach the main thread in their order.
    std::unique_ptr<sNewGroups> next;
    while (published_->Next(next))
        if (next)
            scan->QueueNewGroups(std::move(next));
}

void TWorkerPool::QueueToMainThread(std::function<void()> work)
{
    // The caller goes on at once; the pool may be gone when the work runs
    // (the search drops what it has not run when it goes).
    TWorkerPool* pool = this;
    TScanContext* context = scan;
    std::weak_ptr<int> alive = Alive();
    scan->QueueToMainThread([pool, context, alive, work = std::move(work)] {
        if (alive.expired())
            return;
        try {
            work();
        } catch (const ExceptionEx& e) {
            context->Log(e);
        } catch (const std::exception& e) {
            context->Log(pool->LogSource(), __LINE__, QStringLiteral("Synchronize"), e, eLogLevel::Error);
        } catch (...) {
            pool->Log(__LINE__, QStringLiteral("Synchronize"), QStringLiteral("Exception..."), eLogLevel::Error);
        }
    });
}

void TWorkerPool::RetrieveData(TPoolWorker&, TScanItem*) {}

bool TWorkerPool::ReadsItemFile(TScanItem*)
{
    return false;
}

void TWorkerPool::GatherArchiveMembers()
{
    if (scan == nullptr || !scan->Criteria.bCompareContent)
        return;
    scan->ArchiveBatches().PrepareOnce(static_cast<const TGroupPool*>(this), readers,
                                       [this](std::vector<TScanItem*>& members) {
        for (const auto& device : devicePools)
            for (const auto& owned : device->items) {
                TScanItem* item = owned.get();
                if (!AwaitsArchiveCopy(item) || !item->IsWorkable())
                    continue;
                // A row that cannot be read counts as read: the item's own
                // step meets the fault and logs it.
                bool reads = true;
                try {
                    reads = ReadsItemFile(item);
                } catch (...) {
                }
                if (reads)
                    members.push_back(item);
            }
    });
}

void TWorkerPool::FileRange(const sItemRange&, sFiling&) {}

sNewGroups* TWorkerPool::ApplyFiling(sFiling& filing)
{
    auto record = std::make_unique<sNewGroups>();
    record->Init(std::int8_t(mediaKind));
    for (sFilingStep& step : filing.steps) {
        const auto number = std::size_t(step.group);
        if (step.kind == sFilingStep::eKind::NewGroup) {
            TGroupItems* group =
                step.made != nullptr ? step.made.release() : new TGroupItems(foundGroups->owner, 0);
            foundGroups->Add(group);
            group->AddItemSharing(step.item, nullptr, std::move(step.display));
            group->AddItemSharing(step.second, step.sameContent, std::move(step.secondDisplay));
            if (groupsMade_.size() <= number)
                groupsMade_.resize(std::max(number + 1, 2 * groupsMade_.size()), nullptr);
            groupsMade_[number] = group;
            record->AddGroup(group);
            continue;
        }
        // A group whose making failed takes nothing.
        TGroupItems* group = number < groupsMade_.size() ? groupsMade_[number] : nullptr;
        if (group == nullptr)
            continue;
        group->AddItemSharing(step.item, step.sameContent, std::move(step.display));
        if (step.updated)
            record->AddUpdatedItem(step.item);
    }
    if (record->IsEmpty())
        return nullptr;
    return record.release();
}

sNewGroups* TWorkerPool::ManageItems(const sItemRange& range)
{
    sFiling filing;
    try {
        FileRange(range, filing);
    } catch (...) {
        std::unique_ptr<sNewGroups> made(ApplyFiling(filing));
        RethrowAsProgramException(LogSource(), __LINE__, QStringLiteral("ManageItems"), QStringLiteral("Exception..."));
    }
    return ApplyFiling(filing);
}

std::unique_ptr<TRunWork> TWorkerPool::MakeRunWork(TScanFileXTh&)
{
    return nullptr;
}

void TWorkerPool::RunDuplicateFolders(TScanFileXTh& worker)
{
    if (TDuplicateFolders* search = scan->FolderSearch())
        search->Run(*this, worker.TerminatedFlag(), [&worker] { worker.PausePoint(); });
}

TPoolWorker* TWorkerPool::MakeMediaWorker(std::int32_t index)
{
    return TThread::Create<TMediaPoolWorker>(this, index).release();
}

void TWorkerPool::EndStep()
{
    if (fileX_)
        FreeWorkData(true);
    else
        filed.Clear();
}

// --- The worker frame ---------------------------------------------------------------------

TPoolWorker::TPoolWorker(TWorkerPool* pool, std::int32_t index, bool duplicateFolders)
    : TThreadPause(true, true)
    , pool_(pool)
    , scan_(pool->scan)
    , index_(index)
    , duplicateFolders_(duplicateFolders)
{
    SetFreeOnTerminate(true);
}

TPoolWorker::~TPoolWorker() = default;

void TPoolWorker::Execute()
{
    SetCurrentThreadPriority(WorkerPriority(*scan_));
    const QString source = pool_->LogSource();
    QString details = QStringLiteral("ThreadIndex:") + QString::number(index_);
    if (duplicateFolders_)
        details += QStringLiteral("\tSearch for DuplicateFolders");
    pool_->Log(__LINE__, QStringLiteral("Execute"), QStringLiteral("Starting thread"), eLogLevel::Info, details);
    if (TDBLiteDesc* db = scan_->Database())
        db->RegisterThread(0);
    try {
        Body();
    } catch (const ExceptionEx& e) {
        scan_->Log(e);
        Terminate();
    } catch (const std::exception& e) {
        scan_->Log(source, __LINE__, QStringLiteral("Execute"), e, eLogLevel::Error);
        Terminate();
    } catch (...) {
        const bool plain = !pool_->FileXWorkers() && pool_->mediaKind == 1;
        pool_->Log(__LINE__, QStringLiteral("Execute"),
                   plain ? QStringLiteral("Exception") : QStringLiteral("Exception..."), eLogLevel::Error);
        Terminate();
    }
    // Its share is done, however it ended: the other readers of the run's
    // archive members wait for its reads no longer.
    if (!duplicateFolders_)
        scan_->ArchiveBatches().Leave(static_cast<const TGroupPool*>(pool_));
    pool_->Log(__LINE__, QStringLiteral("Execute"), QStringLiteral("Ending thread"), eLogLevel::Info,
               QString::number(ItemsTreated()) + QStringLiteral(" items treated."));
}

void TPoolWorker::BeforeDestruction()
{
    TThreadPause::BeforeDestruction();
    std::int32_t status = eWorkerEnd::Ended;
    if (Crashed()) {
        CrashSteps();
        status = eWorkerEnd::Crashed;
    }
    if (TDBLiteDesc* db = scan_->Database())
        db->UnregisterThread(0);
    // The last report: the pool and its search may be gone right after it.
    pool_->ThreadChangingStatus(this, status);
}

void TPoolWorker::PausePoint()
{
    TPausePointGate* gate = gPausePointGate.load(std::memory_order_acquire);
    for (;;) {
        const bool through = gate == nullptr || gate->Pass(pool_->mediaKind, [this] {
            return state_.load() == 1 || Terminated();
        });
        if (state_.load() == 1) {
            state_.store(2);
            pool_->OnWorkerPaused();
            PauseManual();
        }
        if (through || Terminated())
            return;
    }
}

// --- Media workers ------------------------------------------------------------------------

TMediaPoolWorker::TMediaPoolWorker(TWorkerPool* pool, std::int32_t index)
    : TPoolWorker(pool, index, false)
{
}

void TMediaPoolWorker::Body()
{
    pool_->GatherArchiveMembers();
    while (!Terminated()) {
        TGroopPoolDevice* before = range_.devicePool;
        pool_->NextMediaBatch(range_);
        if (range_.devicePool != nullptr && range_.devicePool != before)
            pool_->Log(__LINE__, QStringLiteral("Run"), QStringLiteral("Thread assigned to new TGroopPoolDevice"),
                       eLogLevel::Info, QStringLiteral("GPD=") + range_.devicePool->name);
        if (range_.items == nullptr) {
            pool_->Log(__LINE__, QStringLiteral("Run"),
                       pool_->mediaKind == 3 ? QStringLiteral("Thread not assigned to new TGroopPoolDevice.")
                                             : QStringLiteral("Thread not assigned to new TGroopPoolDevice"),
                       eLogLevel::Info, QStringLiteral("GPD=None"));
            break;
        }
        rangeReported_ = false;
        itemsTreated_ += range_.last - range_.first + 1;
        for (std::int32_t i = range_.first; i <= range_.last; ++i) {
            PausePoint();
            if (Terminated()) {
                running_ = false;
                return;
            }
            TScanItem* item = (*range_.items)[std::size_t(i)].get();
            currentItem_ = item;
            if (item->IsWorkable()) {
                ItemStep(item);
            } else if (scan_->LogWants(eLogLevel::Verbose)) {
                pool_->Log(__LINE__, QStringLiteral("Run"), QStringLiteral("File excluded (NotWorkable)!"),
                           eLogLevel::Verbose,
                           item->ToText(2) + QStringLiteral(" Status=") + QString::number(item->row.state));
            }
            // The item is done with: its copy need not stay.
            ArchiveCopyRead(item);
        }
        // The range is filed in its turn while the worker goes on with its
        // next one.
        if (!Terminated())
            pool_->RangeFinished(range_, true);
        rangeReported_ = true;
    }
    running_ = false;
}

void TMediaPoolWorker::ItemStep(TScanItem* item)
{
    try {
        if (scan_->Criteria.bCompareContent) {
            item->CreateSubHash();
            pool_->RetrieveData(*this, item);
        }
        if (item->rowOffset == 0)
            item->InsertRow(false, true);
        if (pool_->HasMetadataExtensionSet() && item->Metadata() == nullptr)
            item->LoadMetadata();
    } catch (const ExceptionEx& e) {
        item->SetState(3);
        ExceptionEx logged = e;
        logged.Details += QStringLiteral("\r\n") + item->ToText(2);
        scan_->Log(logged);
    } catch (const std::exception& e) {
        item->SetState(3);
        scan_->Log(pool_->LogSource(), __LINE__, QStringLiteral("Run"), e, eLogLevel::Error, item->ToText(2));
    } catch (...) {
        item->SetState(3);
        pool_->Log(__LINE__, QStringLiteral("Run"),
                   pool_->mediaKind == 3 ? QStringLiteral("Exception") : QStringLiteral("Exception..."),
                   eLogLevel::Error, item->ToText(2));
    }
}

bool TMediaPoolWorker::Crashed() const
{
    return Running() && currentItem_.load() != nullptr;
}

void TMediaPoolWorker::CrashSteps()
{
    TScanItem* item = currentItem_.load();
    const QString path = item->ToText(1);
    // Later searches leave the file out.
    if (TCrashFiles* crashFiles = scan_->Services.crashFiles)
        crashFiles->AddCrashFile(path);
    scan_->ReportThreadCrash(path);
    if (TDBLiteDesc* db = scan_->Database(); db != nullptr && db->TF != nullptr && item->rowOffset != 0)
        db->TF->UnlockRow(item->rowOffset, false);
    if (range_.items != nullptr && range_.devicePool != nullptr) {
        range_.devicePool->ReleaseThread();
        // Its items are not filed; the ranges behind it need not wait.
        if (!rangeReported_)
            pool_->RangeFinished(range_, false);
    }
    pool_->Log(__LINE__, pool_->WorkerDestructorName(), QStringLiteral("Thread crash!"), eLogLevel::Error,
               item->ToText(2));
}

// --- What the media pools share ----------------------------------------------------------

bool HoldRowForHashing(TScanItem* item)
{
    if (item->rowOffset == 0) {
        if (item->InsertRow(true, false))
            return true;
        // Another thread inserted it first: its row, once that thread is
        // done with it.
        item->FindRow();
    }
    const bool locked = item->LockOwnRow();
    try {
        item->LoadRow(true);
    } catch (...) {
        if (locked)
            item->UnlockOwnRow();
        throw;
    }
    return locked;
}

bool MediaHashReadsFile(TScanItem* item, bool sameContent)
{
    if (item->rowOffset != 0 && item->Facts().subHashCount != 0)
        return false;
    return !sameContent || item->FindSameContentRow() == 0;
}

void RequireAnalysisCopy(TScanItem* item, const std::atomic<bool>* stop, std::atomic<std::int32_t>& failed)
{
    if (item->Archive() == nullptr && item->WpdSource() == nullptr)
        return;
    try {
        CacheFile4Analysis(item, true, stop);
    } catch (...) {
        failed.fetch_add(1);
        throw;
    }
    if ((stop != nullptr && stop->load(std::memory_order_relaxed)) || HasAnalysisCopy(item))
        return;
    failed.fetch_add(1);
    throw ExceptionEx(QStringLiteral("PoolWorkers"), __LINE__, QStringLiteral("RequireAnalysisCopy"),
                      QStringLiteral("No analysis copy of this file."), eLogLevel::Error, item->ToText(2), -1);
}

void HashWithRowHeld(TScanItem* item, const QString& unit, int line, const QString& other,
                     const std::function<void()>& body)
{
    bool locked = false;
    try {
        locked = HoldRowForHashing(item);
        body();
    } catch (...) {
        if (locked)
            item->UnlockOwnRow();
        RethrowAsProgramException(unit, line, QStringLiteral("RetrieveData"), other);
    }
    if (locked)
        item->UnlockOwnRow();
}

// --- Identical-files workers --------------------------------------------------------------

TScanFileXTh::TScanFileXTh(TWorkerPool* pool, std::int32_t index, bool duplicateFolders)
    : TPoolWorker(pool, index, duplicateFolders)
{
}

void TScanFileXTh::Body()
{
    if (duplicateFolders_) {
        pool_->RunDuplicateFolders(*this);
        running_ = false;
        return;
    }
    std::unique_ptr<TRunWork> work = pool_->MakeRunWork(*this);
    while (!Terminated()) {
        if (!pool_->GetNextContentBatch(runs_))
            break;
        runsReported_ = false;
        std::unique_ptr<sNewGroups> groups;
        if (work) {
            work->MatchBatch(runs_);
            itemsTreated_ = work->ItemsTreated();
            groups.reset(work->TakeNewGroups());
        }
        // The groups go to the main thread in the batches' order; the worker
        // does not wait there. A stopped batch hands over nothing, and holds
        // up nothing.
        if (Terminated())
            groups.reset();
        pool_->RunsDone(runs_, std::move(groups));
        runsReported_ = true;
    }
    running_ = false;
}

void TScanFileXTh::CrashSteps()
{
    if (runs_.devicePool != nullptr) {
        runs_.devicePool->ReleaseThread();
        if (!runsReported_)
            pool_->RunsDone(runs_, nullptr);
    }
    pool_->Log(__LINE__, pool_->WorkerDestructorName(), QStringLiteral("Thread crash!"), eLogLevel::Error);
}
