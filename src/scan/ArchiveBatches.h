#pragma once

// The archive members a comparison pool will read, gathered when its run
// starts into one queue of copies for the run across their archives
// (devices/ZipQueue.h): the members in the order the run reads them, made
// ahead of their readers in runs of the archive tool, each copy kept from
// the cache's room until its member is read (ArchiveCopyRead). A member of
// no queue whose copy is made while a run is under way is kept until read
// too. The queue, and whatever it keeps, ends with the pool's run. Beside
// it, what the identification's listings told of each archive, for as long
// as the search, and the members whose copies the tool could not make as it
// knows no member by their listed names.
//
// Thread-safety: any thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>

#include "devices/Zip.h"
#include "devices/ZipQueue.h"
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
    TArchiveBatches() = default;
    // Ends every queue.
    ~TArchiveBatches();
    TArchiveBatches(const TArchiveBatches&) = delete;
    TArchiveBatches& operator=(const TArchiveBatches&) = delete;

    // Keeps what a listing told of an archive for as long as the search;
    // its members' items point to it.
    const sArchiveSource* AddSource(const sArchiveSource& source);
    // A member whose copy the tool could not make, as it knows no member by
    // its listed name: left out for its name.
    void CountNameLeftOut() { namesLeftOut_.fetch_add(1, std::memory_order_relaxed); }
    std::int32_t NamesLeftOut() const { return namesLeftOut_.load(std::memory_order_relaxed); }

    // Gathers the members of the pool's run once, in the order it reads
    // them, into one queue across their archives (MakeArchiveQueue) for its
    // readers (the run's workers): the first caller collects them while the
    // others wait; later callers of the same run find them gathered. The
    // queue of a run before ends.
    void PrepareOnce(const void* pool, int readers,
                     const std::function<void(std::vector<TScanItem*>& members)>& collect);
    // The calling reader of the pool's run reads no more, however its share
    // ended: the others wait for its reads no longer. Before the queue is
    // gathered too: the queue counts it as gone.
    void Leave(const void* pool);
    // The queue of the run under way, and the item's place in it; null
    // when the item is not in it.
    std::shared_ptr<TZipQueue> QueueOf(const TScanItem* item, std::size_t& index);
    // A pool's run is under way.
    bool Keeps();
    // The copies of members in no queue, made while a run is under way:
    // kept until read, and let go when the run ends.
    TZipCopyKeep& Strays() { return strays_; }
    // The pool's run ended, its members still there: its queue ends, and
    // no copy is kept for it.
    void Clear();

private:
    // The queue taken out, under the lock, to end outside it.
    std::shared_ptr<TZipQueue> TakeQueue();

    std::mutex lock_;
    const void* prepared_ = nullptr;
    // The readers of the pool's run that left before its queue was gathered.
    const void* leftOf_ = nullptr;
    int left_ = 0;
    // The members gathered, in the queue's order, and their queue.
    std::vector<TScanItem*> members_;
    std::shared_ptr<TZipQueue> queue_;
    std::deque<sArchiveSource> sources_;
    std::atomic<std::int32_t> namesLeftOut_{0};
    TZipCopyKeep strays_;
};

// The queue of the copies of the archive members that a run of readers
// reads, in their order, across their archives (ScanItemCache.cpp).
std::shared_ptr<TZipQueue> MakeArchiveQueue(const std::vector<TScanItem*>& members, int readers);

// The order in which a batch's items are read: their own, but the members
// of one archive together, the archives in the order their first member
// comes (the files of no archive as one more): a run of the archive tool
// makes the copies of one archive only, so that the copies read one after
// another come out of as few runs as the cache's room allows. The
// positions of items, in that order.
std::vector<std::size_t> ArchiveReadOrder(const std::vector<TScanItem*>& items);

// Whether the item is an archive member whose copy was neither made nor
// failed yet in this search: one a run may gather for its batch.
bool AwaitsArchiveCopy(const TScanItem* item);
