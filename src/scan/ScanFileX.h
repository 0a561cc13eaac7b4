#pragma once

// The identical-files comparison: files that are the same by their
// properties, their metadata, their media facts and, when the criteria ask
// for it, their content. TScanFileX is the pool; TFileXRunMatcher is the
// grouping work its workers do on each batch of runs of equal sort key.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "scan/GroupPool.h"
#include "scan/PoolWorkers.h"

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
// With tolerance criteria an item joins the group of the first grouped item
// it matches, else makes a group with the ungrouped ones it matches
// (incremental loop). No group ever holds two paths of one file.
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
    // over.
    void MatchBatch(const sItemRuns& runs);
    void PairwiseLoop(const TItemList& items, std::int32_t first, std::int32_t last);
    void IncrementalLoop(const TItemList& items, std::int32_t first, std::int32_t last);
    // The groups made and items added since the last call; null when none.
    // The caller owns the record.
    sNewGroups* TakeNewGroups();

    std::int32_t itemsTreated = 0;

private:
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
    std::vector<TScanItem*> unmatched_;
    std::vector<TScanItem*> matched_;
};
