#pragma once

// The identical-files comparison: files that are the same by their
// properties, their metadata, their media facts and, when the criteria ask
// for it, their content. TScanFileX is the pool; TFileXRunMatcher is the
// grouping work its workers do on each batch of runs of equal sort key.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scan/ContentHash.h"
#include "scan/GroupPool.h"
#include "scan/PoolWorkers.h"
#include "scan/ScanItem.h"

class TGroupItems;
class TScanItem;
struct sNewGroups;

// The pair test of the identical-files pool. Two paths of one file (a link
// counts as its target) are never a pair. Whatever the test throws (a file
// that cannot be read, a file changed during the search) is logged and the
// pair counts as different; cancel stops the content comparison, and the pair
// then counts as different too.
bool Test2Items(TScanItem* a, TScanItem* b, const std::atomic<bool>* cancel);

// The pool of identical files (kind 0), or of a media kind whose criteria
// ask for equal files. Its workers make groups on their own threads, so its
// found-groups list is locked.
class TScanFileX : public TWorkerPool
{
public:
    TScanFileX(TScanContext* scan, std::int32_t kind);

    // Each worker groups its runs with a matcher of its own.
    std::unique_ptr<TRunWork> MakeRunWork(TScanFileXTh& worker) override;
};

// Groups the runs of one batch. One matcher belongs to one worker; the items
// of its runs are touched by no other worker meanwhile.
//
// Without tolerance criteria the pair test is transitive inside a run: each
// ungrouped item is the master candidate for the later ones (pairwise loop).
// The runs are grouped by keys to the same effect (keyed loop): the items
// are bucketed by their exact criteria and, when content is compared, a
// bucket of two or more by the level-1 hash, then by the whole-file hash,
// each item's levels read once (by several readers on a long run); the
// keyed runs of one batch read each level together, so that their rows are
// taken and given back in batches of files of several runs. The pairwise
// loop then runs inside each last bucket, where no file is read any more. Pairs of different buckets would fail the pair test, so the groups,
// their masters, members and order are the pairwise loop's over the whole
// run, at about n log n instead of n^2. The pairwise loop stays as the
// reference. With tolerance criteria an item joins the group of the first
// grouped item it matches, else makes a group with the ungrouped ones it
// matches (incremental loop). No group ever holds two paths of one file.
class TFileXRunMatcher
{
public:
    // pausePoint runs before every pair test (pairwise) or after every item
    // (incremental); the terminated flag ends the loops and cancels hashing.
    TFileXRunMatcher(TGroupPool* pool, const std::atomic<bool>* terminated, std::function<void()> pausePoint);
    ~TFileXRunMatcher();
    TFileXRunMatcher(const TFileXRunMatcher&) = delete;
    TFileXRunMatcher& operator=(const TFileXRunMatcher&) = delete;

    // Every run of the batch in order; with the scan parameter
    // SearchFilesMode, runs without an item of the searched files are passed
    // over. A stop while the keyed runs read leaves the whole batch without
    // a group.
    void MatchBatch(const sItemRuns& runs);
    void PairwiseLoop(const TItemList& items, std::int32_t first, std::int32_t last);
    void KeyedLoop(const TItemList& items, std::int32_t first, std::int32_t last);
    void IncrementalLoop(const TItemList& items, std::int32_t first, std::int32_t last);
    // The groups made and items added since the last call; null when none.
    // The caller owns the record.
    sNewGroups* TakeNewGroups();

    std::int32_t itemsTreated = 0;

private:
    // An item of a run in the keyed loop: its index in the run's list and
    // the key of the current bucketing.
    struct sKeyed
    {
        std::uint64_t key;
        std::int32_t index;
        TScanItem* item;
    };
    // A group the keyed loop found: its master first, the members in run
    // order.
    struct sPlannedGroup
    {
        std::int32_t masterIndex;
        std::vector<TScanItem*> items;
    };
    // The entries of one run in keyed_: [first, second).
    using tSpan = std::pair<std::size_t, std::size_t>;
    // Keeps, in each run's span, the entries that share their key with
    // another one of the run, sorted by key then run order; the spans follow.
    static void KeepSharedKeys(std::vector<sKeyed>& entries, std::vector<tSpan>& spans);
    // The keyed loop over the runs of a batch, in run order.
    void KeyedRuns(const TItemList& items, const std::vector<std::pair<std::int32_t, std::int32_t>>& runs);
    // Reads a content level of count items; read[i] tells whether item i
    // has it: not when it failed (logged, the item leaves the search) or the
    // worker was stopped.
    void ReadBatch(TScanItem* const* items, std::size_t count, int level, char* read);
    // Reads the level of each item of the list, with helper readers when a
    // run of it is long (runLength: the longest run's items in the list) and
    // the device takes several; read[i] tells whether item i has it. False
    // when the worker was stopped.
    bool ReadLevels(const std::vector<TScanItem*>& list, std::size_t runLength, int level, std::vector<char>& read);
    // The level-2 pass of the keyed loop over the level-1 buckets of every
    // run; false when the worker was stopped.
    bool ReadWholeFileLevel();
    // The pairwise loop over one last bucket, in run order; groups are
    // planned, not made.
    bool PlanBucket(const sKeyed* first, const sKeyed* last, std::vector<sPlannedGroup>& planned);
    bool Terminated() const;
    void AddPair(TScanItem* a, TScanItem* b);
    // Adds the item to the group unless the group holds its file already.
    bool Join(TGroupItems* group, TScanItem* item);
    sNewGroups& NewGroups();

    TGroupPool* pool_;
    const std::atomic<bool>* terminated_;
    std::function<void()> pausePoint_;
    sNewGroups* newGroups_ = nullptr;
    TGroupItems* currentGroup_ = nullptr;
    bool archivesGathered_ = false;
    std::vector<TScanItem*> unmatched_;
    std::vector<TScanItem*> matched_;
    // The keyed loop's buffers, reused from run to run.
    std::vector<sKeyed> keyed_;
    std::vector<sKeyed> next_;
    std::vector<tSpan> spans_;
    std::vector<tSpan> nextSpans_;
    std::vector<std::pair<std::int32_t, std::int32_t>> keyedRuns_;
    std::vector<std::int32_t> readSlot_; // per entry of keyed_: its place in toRead_, or kept or dropped
    std::vector<sPlannedGroup> planned_;
    std::vector<char> taken_;
    // The files of the group PlanBucket plans: device and inode.
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, sFolderIdentityHash> files_;
    std::vector<TScanItem*> toRead_;
    std::vector<char> read_;
    std::vector<char> readInOrder_; // read_ in the order of toRead_
    // The whole-file levels of the runs' small files, made with their level 1.
    TPendingWholeLevels pending_;

    // Items a helper reader takes at the least, and the readers of a run at
    // the most.
    static constexpr std::size_t kItemsPerReader = 64;
    static constexpr std::size_t kMaxReaders = 4;
    // Items a reader reads at a time, their rows taken and given back
    // together: at most kReadBatch files, and no more files once what they
    // read reaches kReadBatchBytes (LevelReadingSize); but for the members
    // of one archive that follow, up to kReadBatchMembers files.
    static constexpr std::size_t kReadBatch = 32;
    static constexpr std::size_t kReadBatchMembers = 8 * kReadBatch;
    static constexpr std::uint64_t kReadBatchBytes = 1 << 20;
};
