#pragma once

// The archive members a comparison pool will read, gathered by archive when
// its run starts: the first member of an archive that needs its copy brings
// the copies of all of them in one run of the archive tool, rather than one
// run each. A member the batch could not make is told so when its own copy
// is asked for, on its own thread.
//
// Thread-safety: any thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QString>

class TScanItem;

class TArchiveBatches
{
public:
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
};

// Whether the item is an archive member whose copy was neither made nor
// failed yet in this search: one a run may gather for its batch.
bool AwaitsArchiveCopy(const TScanItem* item);
