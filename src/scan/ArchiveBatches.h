#pragma once

// The archive members a comparison pool will read, gathered by archive when
// its run starts: the first member of an archive that needs its copy brings
// the copies of all of them in one run of the archive tool, rather than one
// run each. A member the batch could not make is told so when its own copy
// is asked for, on its own thread. Beside them, what the identification's
// listings told of each archive, for as long as the search, and the members
// whose copies the tool could not make as it knows no member by their
// listed names.
//
// Thread-safety: any thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QString>

#include "devices/Zip.h"
#include "platform/FileSystem.h"

class TScanItem;

// What a listing told of an archive: the archive's stamp when it was
// listed, which its members' copies are made from and kept with, and what
// extracting all of it writes.
struct sArchiveSource
{
    sFileStamp stamp;
    sZipTotals totals;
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
    // gathered.
    void PrepareOnce(const void* pool, const std::function<void(std::vector<TScanItem*>& members)>& collect);
    // Whether the member waits for its batch.
    bool Waits(const TScanItem* item);
    // The batch of a waiting member, taken out: the member, then the other
    // members of its archive in the order gathered while their sizes stay
    // within bytes; the rest wait for a batch of their own, so that a
    // batch's copies stay in the cache until they are read. Empty when the
    // member does not wait.
    std::vector<TScanItem*> Take(const QString& archivePath, const TScanItem* asking, std::uint64_t bytes);
    // What the batch gave a member it could not make, until the member asks.
    void SetFailure(const TScanItem* item, int code);
    // The member's failure, taken out; 0 when none.
    int TakeFailure(const TScanItem* item);
    // The pool's run ended, its members still there: nothing waits any
    // more.
    void Clear();

private:
    // Every waiting member unmarked and let go; under the lock.
    void Unmark();

    std::mutex lock_;
    const void* prepared_ = nullptr;
    QHash<QString, std::vector<TScanItem*>> waiting_;
    std::unordered_map<const TScanItem*, int> failures_;
    std::deque<sArchiveSource> sources_;
    std::atomic<std::int32_t> namesLeftOut_{0};
};

// Whether the item is an archive member whose copy was neither made nor
// failed yet in this search: one a run may gather for its batch.
bool AwaitsArchiveCopy(const TScanItem* item);
