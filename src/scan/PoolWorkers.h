#pragma once

// The worker threads of the comparison pools and the frame the four pools
// share: a pool's start makes N workers; each takes batches from the pool's
// device pools, works on them and hands them on to be grouped; a worker
// stops at a pause point between two steps when asked; a crashed worker is
// replaced by one with the same index; the last worker to end ends the
// pool's run (a media pool's, once its filing is done).
//
// Identical-files pools (kind 0, and media kinds compared as plain files) run
// TScanFileXTh workers on runs of equal sort key; media pools run
// TMediaPoolWorker workers on item ranges. What a pool does with an item, a
// range or a batch of runs comes through the virtual operations of
// TWorkerPool.
//
// A media pool's finished ranges go to its filing thread (RangeFiler.h),
// which files them in the pool's one order and decides the groups; the main
// thread makes the groups it decided and hands them to the search. An
// identical-files pool's batches make their groups on the workers, and their
// groups reach the search in the order of the batches too. Either way the
// same items give the same groups, in the same order, whatever the workers'
// timing.
//
// Thread-safety: StartScan, Stop, Pause and Resume run on the main thread;
// they and everything a worker changes in the pool (worker list, paused
// count, status) hold the search's lock. A media pool's candidate index (with
// its packed fingerprints or timestamp table) and the filing's groups
// (TFiledGroups) belong to the filing thread;
// the groups themselves (TGroupItems) are made and extended on the main
// thread, queued there by the filer, which never waits for it; neither do
// the workers. A worker object deletes itself when its thread ends; the pool
// never frees one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>

#include "lib/ThreadPause.h"
#include "scan/GroupPool.h"
#include "scan/OrderedFiling.h"

class TGroupItems;
class TPoolWorker;
class TRangeFiler;
class TScanFileXTh;
struct sNewGroups;

// Worker statuses reported to the pool.
namespace eWorkerEnd {
enum : std::int32_t { Ended = 3, Crashed = 4 };
}

// What an identical-files worker does with its batches of runs; one object
// per worker, made on the worker's thread.
class TRunWork
{
public:
    virtual ~TRunWork() = default;
    virtual void MatchBatch(const sItemRuns& runs) = 0;
    // The groups made and grown since the last call, or null; the caller
    // owns the record.
    virtual sNewGroups* TakeNewGroups() = 0;
    virtual std::int32_t ItemsTreated() const = 0;
};

class TWorkerPool : public TGroupPool
{
public:
    // fileX: the workers compare runs of equal sort key (identical files),
    // else they work item by item on ranges (media).
    TWorkerPool(TScanContext* scan, std::int32_t kind, bool fileX);
    ~TWorkerPool() override;

    void StartScan() override;
    void Stop() override;
    void Pause() override { PauseWorkers(); }
    void Resume() override;
    // Only while running: false and nothing changes in any other status.
    bool PauseWorkers();

    // A worker's end (eWorkerEnd::Ended) or crash (eWorkerEnd::Crashed), from
    // the worker's own thread as it is destroyed.
    void ThreadChangingStatus(TPoolWorker* worker, std::int32_t workerStatus);
    // The pause point's bookkeeping of a worker that has stopped.
    void OnWorkerPaused();
    // A media worker's range, hashed (file), or given up with the worker's
    // crash: the filer takes it in its turn.
    void RangeFinished(const sItemRange& range, bool file);
    // An identical-files worker's batch and the groups it made (null: none,
    // or it was stopped): the groups go to the search once every batch
    // before has gone.
    void RunsDone(const sItemRuns& runs, std::unique_ptr<sNewGroups> groups);
    // Runs work on the main thread after what was queued before it; what it
    // throws there is logged apart. Nothing runs once the pool is gone.
    void QueueToMainThread(std::function<void()> work);

    bool FileXWorkers() const { return fileX_; }
    // "ScanFileX", "ScanFileImage", "ScanFileVideo" or "ScanFileAudio".
    QString LogSource() const;
    // The destructor name of the worker class, for "Thread crash!".
    QString WorkerDestructorName() const;
    // Logs to the search under the pool's source.
    void Log(int line, const QString& function, const QString& description, int level,
             const QString& details = QString()) const;

    // --- What each pool does (worker threads unless said) ---------------------------

    // A media worker's next range (GetNextMediaBatch).
    virtual void NextMediaBatch(sItemRange& range) { GetNextMediaBatch(range); }
    // Media item step: the item's facts and sub-hashes.
    virtual void RetrieveData(TPoolWorker& worker, TScanItem* item);
    // Whether RetrieveData will read the item's file, what it gives being
    // known neither from the item's row nor from one it may copy (none by
    // default). Asked of the archive members when the run starts.
    virtual bool ReadsItemFile(TScanItem* item);
    // Gathers, once for the run, the archive members the media item steps
    // will read: each archive's come out in one run of the archive tool
    // (ArchiveBatches.h). A media worker's start.
    void GatherArchiveMembers();
    // The filing thread: files the items of a finished range in the pool's
    // candidate index, in order, and decides the groups they make or join
    // (filed), writing the decisions to filing; stops before an item once
    // filing.Stopped(). Touches no group and no item's display.
    virtual void FileRange(const sItemRange& range, sFiling& filing);
    // Main thread: makes and extends the groups as a filing decided; the new
    // and grown groups, or null.
    sNewGroups* ApplyFiling(sFiling& filing);
    // Both on the calling thread: groups a range; the new and grown groups or
    // null. What was decided before an exception is made before it leaves,
    // as the program's exception of "ManageItems".
    sNewGroups* ManageItems(const sItemRange& range);
    // The grouping of the identical-files worker; null: runs are passed over.
    virtual std::unique_ptr<TRunWork> MakeRunWork(TScanFileXTh& worker);
    // The duplicate-folder search on the one worker of that mode.
    virtual void RunDuplicateFolders(TScanFileXTh& worker);
    // The last worker's step before the run ends.
    virtual void EndStep();
    // A new media worker of the index, not started (a pool whose workers
    // own decoders makes its own kind).
    virtual TPoolWorker* MakeMediaWorker(std::int32_t index);

    // The filing's groups: the filer's alone while the pool runs.
    TFiledGroups filed{this};

protected:
    // Ends the filing thread, wherever it is, and waits for it: each media
    // pool calls it first in its destructor, before what the filing reads
    // goes.
    void StopFiler();

private:
    friend class TRangeFiler;

    // Under the search's lock.
    void StartWorker(std::int32_t index, bool duplicateFolders);
    // The last worker has ended: the run ends, after the filing of what its
    // workers finished.
    void FinishRun();
    void EndRun();
    // The filer's reports, under the search's lock: the workers ended during
    // a pause and ranges wait; the last range is filed (or the pool stopped).
    void FilerPaused();
    void EndRunAfterFiling() { EndRun(); }

    const bool fileX_;
    std::unique_ptr<TRangeFiler> filer_;
    // The groups ApplyFiling made, by the filing's group numbers (main thread).
    std::vector<TGroupItems*> groupsMade_;
    // The identical-files batches waiting for the ones before them.
    std::mutex publishLock_;
    std::unique_ptr<TBatchOrder<std::unique_ptr<sNewGroups>>> published_;
};

// A test seam of the worker frame, out of any user's reach: every pool
// worker passes the gate at its pause point before it looks for a pause, and
// the gate may hold it there. One gate for the process; none (the program's
// case) lets every worker through.
class TPausePointGate
{
public:
    virtual ~TPausePointGate() = default;
    // Called on the worker's thread: true once the gate lets the worker
    // through; false as soon as interrupted() turns true (the worker was
    // asked to pause or to stop), tested on entry and after every Wake.
    virtual bool Pass(std::int32_t mediaKind, const std::function<bool()>& interrupted) = 0;
    // Makes the held workers test interrupted() again.
    virtual void Wake() = 0;
};

// Installs the gate (null: none); before any search starts.
void SetPausePointGate(TPausePointGate* gate);

class TPoolWorker : public TThreadPause
{
public:
    std::int32_t Index() const { return index_; }
    bool DuplicateFolders() const { return duplicateFolders_; }
    TWorkerPool* Pool() const { return pool_; }
    // Stops here while a pause is asked: counts itself paused in the pool,
    // then waits to be resumed or stopped. A gate (the test seam) that holds
    // the worker gives way to a pause, and holds it again once resumed.
    void PausePoint();
    // Whether the body ran to its end (false) or was left by an exception.
    bool Running() const { return running_.load(); }

protected:
    TPoolWorker(TWorkerPool* pool, std::int32_t index, bool duplicateFolders);
    ~TPoolWorker() override;

    void Execute() override;
    // Reports the end or the crash while the object is whole.
    void BeforeDestruction() override;

    // The work between the start and end logs; sets running false when it
    // ends normally.
    virtual void Body() = 0;
    // Whether the worker crashed, and the steps of a crash.
    virtual bool Crashed() const = 0;
    virtual void CrashSteps() = 0;
    virtual std::int32_t ItemsTreated() const = 0;

    std::atomic<bool> running_{true};
    TWorkerPool* pool_;
    TScanContext* scan_;
    const std::int32_t index_;
    const bool duplicateFolders_;

    friend class TWorkerPool;
};

// A media pool's worker: ranges of consecutive items, item by item.
class TMediaPoolWorker : public TPoolWorker
{
public:
    TMediaPoolWorker(TWorkerPool* pool, std::int32_t index);

    TScanItem* CurrentItem() const { return currentItem_; }

protected:
    void Body() override;
    bool Crashed() const override;
    void CrashSteps() override;
    std::int32_t ItemsTreated() const override { return itemsTreated_; }

private:
    void ItemStep(TScanItem* item);

    std::atomic<TScanItem*> currentItem_{nullptr};
    std::int32_t itemsTreated_ = 0;
    sItemRange range_;
    // The range went to the filer (or there is none).
    bool rangeReported_ = true;
};

// --- What the media pools share ----------------------------------------------------------

// Holds the row of an item about to be hashed on a worker thread: its own
// row locked and reloaded (waiting while another thread holds it), or a new
// row inserted locked, or, when another thread inserted it first, that row
// once found, locked and reloaded. Whether a row is held; none is when it
// throws.
bool HoldRowForHashing(TScanItem* item);

// Whether a media worker reads the item's file for its sub-hashes: not
// when its row counts some, nor when sameContent (the pool may take them
// from the row of a file with the same bytes) and its row's content hash
// finds such a row with sub-hashes.
bool MediaHashReadsFile(TScanItem* item, bool sameContent);

// Makes the analysis copy of an archive member or a device's file that a
// media pool is about to read (a plain file needs none): one whose copy
// cannot be made fails in this search, counted in failed, and raises; it is
// neither read nor its row written. A stop (stop set) raises nothing.
void RequireAnalysisCopy(TScanItem* item, const std::atomic<bool>* stop, std::atomic<std::int32_t>& failed);

// Runs body with the item's row held for hashing, and gives the row back
// however body ends (a return included); an exception leaves as unit's
// "RetrieveData" one of line, with the message other for a foreign one.
void HashWithRowHeld(TScanItem* item, const QString& unit, int line, const QString& other,
                     const std::function<void()>& body);

// An identical-files pool's worker: batches of runs of equal sort key, or
// the duplicate-folder search.
class TScanFileXTh : public TPoolWorker
{
public:
    TScanFileXTh(TWorkerPool* pool, std::int32_t index, bool duplicateFolders);

protected:
    void Body() override;
    bool Crashed() const override { return Running(); }
    void CrashSteps() override;
    std::int32_t ItemsTreated() const override { return itemsTreated_; }

private:
    std::int32_t itemsTreated_ = 0;
    sItemRuns runs_;
    // The batch was reported to the pool (or there is none).
    bool runsReported_ = true;
};
