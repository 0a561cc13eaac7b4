#pragma once

// The archive members a comparison pool will read, gathered by archive when
// its run starts: the first member of an archive that needs its copy brings
// the copies of all of them in one run of the archive tool, rather than one
// run each, as many as the cache's room holds beside the copies kept (the
// others wait for a later batch). A member the batch could not make is told
// so when its own copy is asked for, on its own thread. The copies the
// run's members will read, made or found, are kept from the cache's room
// until each member is read (ArchiveCopyRead). Beside them, what the
// identification's listings told of each archive, for as long as the
// search, and the members whose copies the tool could not make as it knows
// no member by their listed names.
//
// Thread-safety: any thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QHash>
#include <QString>

#include "devices/Zip.h"
#include "platform/FileSystem.h"

class TScanItem;

// What a listing told of an archive: the archive's stamp when it was
// listed, which its members' copies are made from and kept with, and what
// extracting all of it writes; and the folder of those copies.
struct sArchiveSource
{
    sFileStamp stamp;
    sZipTotals totals;
    QString copies;
};

// A hash of the archive's state its stamp tells, which names the folder of
// the copies made from it: another state of the archive (a rewrite, a
// restore of an older copy) has copies of its own.
std::uint64_t ArchiveStateHash(const sFileStamp& stamp);

class TArchiveBatches
{
public:
    // Keeps what a listing told of an archive for as long as the search;
    // its members' items point to it.
    const sArchiveSource* AddSource(const sArchiveSource& source);
    // A member whose copy the tool could not make, as it knows no member by
    // its listed name: left out for its name.
    void CountNameLeftOut() { namesLeftOut_.fetch_add(1, std::memory_order_relaxed); }
    std::int32_t NamesLeftOut() const { return namesLeftOut_.load(std::memory_order_relaxed); }

    // Gathers the members of the pool's run once: the first caller collects
    // them while the others wait; later callers of the same run find them
    // gathered. What a run before left waiting waits no more.
    void PrepareOnce(const void* pool, const std::function<void(std::vector<TScanItem*>& members)>& collect);
    // Whether the member waits for its batch.
    bool Waits(const TScanItem* item);
    // The batch of a waiting member, taken out: the member, then the other
    // members of its archive while their sizes stay within bytes, those
    // gathered after it first (its reader reads on from there), then those
    // before it; the rest wait for a batch of their own. Empty when the
    // member does not wait.
    std::vector<TScanItem*> Take(const QString& archivePath, const TScanItem* asking, std::uint64_t bytes);
    // Members of a batch the cache had no room for: they wait again.
    void PutBack(const std::vector<TScanItem*>& members);
    // What the batch gave a member it could not make, until the member asks.
    void SetFailure(const TScanItem* item, int code);
    // The member's failure, taken out; 0 when none.
    int TakeFailure(const TScanItem* item);
    // The pool's run ended, its members still there: nothing waits any
    // more, and no copy is kept for it.
    void Clear();

    // The copies the run's members will read, kept from the cache's room
    // until each is read, and the run's threads that read them.
    TZipCopyKeep& Keep() { return keep_; }
    // A pool's run is under way: the copies its members read are kept.
    bool Keeps();
    // The member's copy is kept for it until it is read.
    void MarkKept(TScanItem* item);
    bool Kept(const TScanItem* item);
    // Whether the member's copy was kept for it; kept no more.
    bool TakeKept(TScanItem* item);

private:
    // Every gathered member let go; under the lock.
    void Unmark();

    std::mutex lock_;
    const void* prepared_ = nullptr;
    // The members the run gathered for one archive, in their order: whether
    // one still waits is its own flag (sArchiveRef::batchWaiting), set and
    // cleared only here. None before first waits.
    struct sGathered
    {
        std::vector<TScanItem*> members;
        std::size_t first = 0;
    };
    QHash<QString, sGathered> gathered_;
    std::unordered_map<const TScanItem*, int> failures_;
    // The members whose copies are kept for them until read, for this run
    // only.
    std::unordered_set<const TScanItem*> kept_;
    std::deque<sArchiveSource> sources_;
    std::atomic<std::int32_t> namesLeftOut_{0};
    TZipCopyKeep keep_;
};

// Whether the item is an archive member whose copy was neither made nor
// failed yet in this search: one a run may gather for its batch.
bool AwaitsArchiveCopy(const TScanItem* item);
