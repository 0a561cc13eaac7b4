#include "scan/ScanFileX.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "dblite/DBLiteDesc.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "scan/ArchiveBatches.h"
#include "scan/ContentHash.h"
#include "scan/GroupItems.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("ScanFileX");

TGroupItems* GroupOf(const TScanItem* item)
{
    return item->display ? static_cast<TGroupItems*>(item->display->group) : nullptr;
}

bool Free(const TScanItem* item)
{
    return item->IsWorkable() && GroupOf(item) == nullptr;
}

QString ExtensionList(const sScanSettings& settings, std::int32_t kind)
{
    switch (kind) {
    case eMediaKind::FileX: return settings.ListExtFileX;
    case eMediaKind::Image: return settings.ListExtImage;
    case eMediaKind::Video: return settings.ListExtVideo;
    case eMediaKind::Audio: return settings.ListExtAudio;
    default: return QString();
    }
}

// The archive members of the pool whose content the run will read: those
// of runs of two or more items of equal key, not empty, whose whole-file
// level no row holds yet. In the order the run reads them, so that a batch
// of copies made together is read before the next one is needed: a run's
// items by their exact criteria's key (those whose key no other item of the
// run shares are not read), then by their place, unless tolerances compare
// them one by one in their place.
void CollectArchiveMembersToRead(const TGroupPool* pool, std::vector<TScanItem*>& members)
{
    if (pool->scan == nullptr || !pool->scan->Criteria.bCompareContentWithSameCRC2 || !pool->comparers.SameSortKey)
        return;
    const auto& same = pool->comparers.SameSortKey;
    struct sRead
    {
        std::uint64_t key;
        std::size_t index;
    };
    std::vector<sRead> run;
    std::vector<std::pair<std::int32_t, std::int32_t>> runs;
    std::vector<TScanItem*> batch;
    for (const auto& device : pool->devicePools) {
        const TItemList& items = device->items;
        // Batch by batch, as the workers take them, each read in its order
        // (ArchiveReadOrder).
        for (std::int32_t last = -1; last + 1 < std::int32_t(items.size());) {
            last = device->ContentCut(last, runs);
            batch.clear();
            for (const auto& [a, b] : runs) {
                run.clear();
                for (std::int32_t k = a; k <= b; ++k)
                    run.push_back({pool->toleranceCriteria ? 0 : TScanItem::ExactCriteriaKey(items[std::size_t(k)].get()),
                                   std::size_t(k)});
                std::sort(run.begin(), run.end(), [](const sRead& x, const sRead& y) {
                    return x.key != y.key ? x.key < y.key : x.index < y.index;
                });
                for (std::size_t i = 0; i < run.size();) {
                    std::size_t end = i + 1;
                    while (end < run.size() && run[end].key == run[i].key)
                        ++end;
                    for (std::size_t k = i; end - i >= 2 && k < end; ++k) {
                        TScanItem* item = items[run[k].index].get();
                        if (!AwaitsArchiveCopy(item) || item->size == 0 || item->row.hasHash2 != 0
                            || (item->size <= 4096 && item->row.hasHash1 != 0))
                            continue;
                        batch.push_back(item);
                    }
                    i = end;
                }
            }
            for (const std::size_t i : ArchiveReadOrder(batch))
                members.push_back(batch[i]);
        }
    }
}

// Both items are members of one archive's listing.
bool SameArchive(const TScanItem* a, const TScanItem* b)
{
    const sArchiveRef* x = a->Archive();
    const sArchiveRef* y = b->Archive();
    return x != nullptr && y != nullptr && x->source != nullptr && x->source == y->source;
}

} // namespace

bool Test2Items(TScanItem* a, TScanItem* b, const std::atomic<bool>* cancel)
{
    try {
        if (TScanItem::IsSameFile(a, b))
            return false;
        if (!TScanItem::TestPropertiesCriteria(a, b) || !TScanItem::TestMetadataCriteria(a, b))
            return false;
        const TScanContext* scan = a->Scan();
        if (scan == nullptr)
            return true;
        if (scan->Criteria.bModeMediaInModeFileX && !TScanItem::TestMediaInfo(a, b))
            return false;
        if (scan->Criteria.bCompareContentWithSameCRC2)
            return CompareContent(a, b, 100, cancel);
        return true;
    } catch (const ExceptionEx& e) {
        ScanLog(a->Scan(), e);
    } catch (const std::exception& e) {
        ScanLog(a->Scan(), kUnit, __LINE__, QStringLiteral("Test2Items"), e, eLogLevel::Error);
    } catch (...) {
        ScanLog(a->Scan(), kUnit, __LINE__, QStringLiteral("Test2Items"), QStringLiteral("Exception ..."),
                eLogLevel::Error);
    }
    return false;
}

// --- The pool ----------------------------------------------------------------------------

TScanFileX::TScanFileX(TScanContext* scan, std::int32_t kind)
    : TWorkerPool(scan, kind, true)
{
    if (scan == nullptr)
        return;
    const sScanSettings& settings = scan->Services.settings;
    fileSizeThreshold1 = settings.FileSizeThreshold_1;
    coverage1 = std::clamp(settings.Coverage100_1, 1, 100);
    fileSizeThreshold2 = settings.FileSizeThreshold_2;
    coverage2 = std::clamp(settings.Coverage100_2, 1, 100);
    coverageExtensions = ExtensionList(settings, kind);
}

namespace {

// A worker's matcher, stopped by the worker's stop and pausing at its pause
// point.
class TFileXRunWork : public TRunWork
{
public:
    TFileXRunWork(TGroupPool* pool, TScanFileXTh& worker)
        : matcher_(pool, worker.TerminatedFlag(), [&worker] { worker.PausePoint(); })
    {
    }
    void MatchBatch(const sItemRuns& runs) override { matcher_.MatchBatch(runs); }
    sNewGroups* TakeNewGroups() override { return matcher_.TakeNewGroups(); }
    std::int32_t ItemsTreated() const override { return matcher_.itemsTreated; }

private:
    TFileXRunMatcher matcher_;
};

} // namespace

std::unique_ptr<TRunWork> TScanFileX::MakeRunWork(TScanFileXTh& worker)
{
    return std::make_unique<TFileXRunWork>(this, worker);
}

// --- Grouping the runs of a batch --------------------------------------------------------

TFileXRunMatcher::TFileXRunMatcher(TGroupPool* pool, const std::atomic<bool>* terminated,
                                   std::function<void()> pausePoint)
    : pool_(pool)
    , terminated_(terminated)
    , pausePoint_(std::move(pausePoint))
{
}

TFileXRunMatcher::~TFileXRunMatcher()
{
    delete newGroups_;
}

bool TFileXRunMatcher::Terminated() const
{
    return terminated_ != nullptr && terminated_->load(std::memory_order_relaxed);
}

sNewGroups& TFileXRunMatcher::NewGroups()
{
    if (newGroups_ == nullptr) {
        newGroups_ = new sNewGroups;
        newGroups_->Init(std::int8_t(pool_->mediaKind));
    }
    return *newGroups_;
}

sNewGroups* TFileXRunMatcher::TakeNewGroups()
{
    sNewGroups* taken = newGroups_;
    newGroups_ = nullptr;
    return taken;
}

void TFileXRunMatcher::MatchBatch(const sItemRuns& runs)
{
    if (runs.items == nullptr)
        return;
    const TItemList& items = *runs.items;
    const TScanContext* scan = pool_->scan;
    // The archive members the run reads are extracted together, by archive.
    if (scan != nullptr && !archivesGathered_) {
        archivesGathered_ = true;
        scan->ArchiveBatches().PrepareOnce(static_cast<const TGroupPool*>(pool_), pool_->readers,
                                           [this](std::vector<TScanItem*>& members) {
                                               CollectArchiveMembersToRead(pool_, members);
                                           });
    }
    // Once the batch is matched, its members' copies need not stay, whether
    // they were read or not.
    struct sCopiesRead
    {
        const sItemRuns& runs;
        const TItemList& items;
        ~sCopiesRead()
        {
            for (const auto& [first, last] : runs.runs)
                for (std::int32_t i = first; i <= last; ++i)
                    ArchiveCopyRead(items[std::size_t(i)].get());
        }
    } const copiesRead{runs, items};
    const bool searchFiles = scan != nullptr && scan->Params.SearchFilesMode;
    keyedRuns_.clear();
    for (const auto& [first, last] : runs.runs) {
        if (searchFiles
            && std::none_of(items.begin() + first, items.begin() + last + 1,
                            [](const std::unique_ptr<TScanItem>& item) { return item->folderSet != 0; }))
            continue;
        if (!pool_->toleranceCriteria) {
            keyedRuns_.emplace_back(first, last);
            continue;
        }
        IncrementalLoop(items, first, last);
        if (Terminated())
            return;
    }
    if (!keyedRuns_.empty())
        KeyedRuns(items, keyedRuns_);
}

bool TFileXRunMatcher::Join(TGroupItems* group, TScanItem* item)
{
    for (const TScanItem* member : group->items)
        if (TScanItem::IsSameFile(member, item))
            return false;
    group->AddItem(item);
    return true;
}

void TFileXRunMatcher::AddPair(TScanItem* a, TScanItem* b)
{
    if (currentGroup_ != nullptr) {
        Join(currentGroup_, b);
        return;
    }
    currentGroup_ = pool_->NewGroup(a, b);
    NewGroups().AddGroup(currentGroup_);
}

void TFileXRunMatcher::PairwiseLoop(const TItemList& items, std::int32_t first, std::int32_t last)
{
    itemsTreated += last - first + 1;
    for (std::int32_t i = first; i < last; ++i) {
        currentGroup_ = nullptr;
        TScanItem* a = items[std::size_t(i)].get();
        if (!Free(a))
            continue;
        for (std::int32_t j = i + 1; j <= last; ++j) {
            TScanItem* b = items[std::size_t(j)].get();
            if (!Free(b))
                continue;
            if (pausePoint_)
                pausePoint_();
            if (Terminated())
                return;
            if (Test2Items(a, b, terminated_))
                AddPair(a, b);
            if (!a->IsWorkable())
                break;
        }
    }
    currentGroup_ = nullptr;
}

void TFileXRunMatcher::KeepSharedKeys(std::vector<sKeyed>& entries, std::vector<tSpan>& spans)
{
    std::size_t kept = 0;
    for (tSpan& span : spans) {
        std::sort(entries.begin() + std::ptrdiff_t(span.first), entries.begin() + std::ptrdiff_t(span.second),
                  [](const sKeyed& x, const sKeyed& y) { return x.key != y.key ? x.key < y.key : x.index < y.index; });
        const std::size_t begin = kept;
        for (std::size_t i = span.first; i < span.second;) {
            std::size_t end = i + 1;
            while (end < span.second && entries[end].key == entries[i].key)
                ++end;
            if (end - i >= 2)
                for (std::size_t k = i; k < end; ++k)
                    entries[kept++] = entries[k];
            i = end;
        }
        span = {begin, kept};
    }
    entries.resize(kept);
}

void TFileXRunMatcher::ReadBatch(TScanItem* const* items, std::size_t count, int level, char* read)
{
    // A failure is logged as the pair test logs it; the item failed for this
    // search.
    RetreiveDataBatch(
        items, count, level, terminated_, [](TScanItem* item, const ExceptionEx& e) { ScanLog(item->Scan(), e); },
        &pending_);
    for (std::size_t i = 0; i < count; ++i) {
        TScanItem* item = items[i];
        // A member's copy is read whole with its level 1: it need not stay.
        ArchiveCopyRead(item);
        read[i] = !Terminated() && item->IsWorkable()
                          && (level == 1 ? item->row.hasHash1 != 0 : item->row.hasHash2 != 0)
                      ? 1
                      : 0;
    }
}

bool TFileXRunMatcher::ReadLevels(const std::vector<TScanItem*>& list, std::size_t runLength, int level,
                                  std::vector<char>& read)
{
    const std::size_t count = list.size();
    read.assign(count, 0);
    // Files are read by several threads when the run is long and its device
    // takes several readers; each reader registers with the cache database.
    // Each reader takes a batch of files at a time: their rows are taken and
    // given back together.
    const TGroopPoolDevice* device = count != 0 ? list.front()->devicePool : nullptr;
    const TScanContext* scan = pool_->scan;
    TDBLiteDesc* db = scan != nullptr ? scan->Database() : nullptr;
    std::size_t helpers = device != nullptr ? std::size_t(std::max(device->threadLimit, 1) - 1) : 0;
    helpers = std::min({helpers, std::min(runLength, count) / kItemsPerReader, kMaxReaders - 1});
    // A batch is cut after kReadBatch files or kReadBatchBytes of reading,
    // so that a pause waits for little reading; level 1 of a large file
    // reads only its first block. Members of one archive that follow each
    // other stay in one batch, up to kReadBatchMembers files: their copies,
    // made together, are read by one reader rather than kept for another.
    const auto batchEnd = [&](std::size_t first) {
        std::uint64_t bytes = 0;
        std::size_t end = first;
        while (end < count && end - first < kReadBatch) {
            bytes += LevelReadingSize(list[end], level);
            ++end;
            if (bytes >= kReadBatchBytes)
                break;
        }
        while (end < count && end - first < kReadBatchMembers && SameArchive(list[end - 1], list[end]))
            ++end;
        return end;
    };
    if (helpers == 0) {
        for (std::size_t i = 0; i < count;) {
            if (pausePoint_)
                pausePoint_();
            if (Terminated())
                return false;
            const std::size_t end = batchEnd(i);
            ReadBatch(list.data() + i, end - i, level, read.data() + i);
            i = end;
        }
        return !Terminated();
    }
    // The readers share the list; the helpers hold still while this worker
    // is at its pause point, so a paused search reads no more batches.
    std::size_t next = 0;
    std::mutex cutLock;
    std::mutex holdLock;
    std::condition_variable released;
    bool hold = false;
    const auto readNext = [&] {
        std::size_t i = 0;
        std::size_t end = 0;
        {
            std::lock_guard<std::mutex> guard(cutLock);
            i = next;
            end = batchEnd(i);
            next = end;
        }
        if (i >= count)
            return false;
        ReadBatch(list.data() + i, end - i, level, read.data() + i);
        return true;
    };
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (std::size_t h = 0; h < helpers; ++h)
        threads.emplace_back([&] {
            if (db != nullptr)
                db->RegisterThread(0);
            try {
                for (;;) {
                    {
                        std::unique_lock<std::mutex> guard(holdLock);
                        released.wait(guard, [&] { return !hold || Terminated(); });
                    }
                    if (Terminated() || !readNext())
                        break;
                }
            } catch (...) {
                // An item that could not be read stays unread; the worker
                // reads what is left.
            }
            // Its share is read: the other readers of the run's archive
            // members wait for its reads no longer.
            if (scan != nullptr)
                scan->ArchiveBatches().Leave(static_cast<const TGroupPool*>(pool_));
            if (db != nullptr)
                db->UnregisterThread(0);
        });
    for (;;) {
        if (pausePoint_) {
            {
                std::lock_guard<std::mutex> guard(holdLock);
                hold = true;
            }
            pausePoint_();
            {
                std::lock_guard<std::mutex> guard(holdLock);
                hold = false;
            }
            released.notify_all();
        }
        if (Terminated() || !readNext())
            break;
    }
    {
        std::lock_guard<std::mutex> guard(holdLock);
        hold = false;
    }
    released.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    return !Terminated();
}

bool TFileXRunMatcher::PlanBucket(const sKeyed* first, const sKeyed* last, std::vector<sPlannedGroup>& planned)
{
    const std::size_t count = std::size_t(last - first);
    taken_.assign(count, 0);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        TScanItem* a = first[i].item;
        if (taken_[i] != 0 || !a->IsWorkable())
            continue;
        sPlannedGroup group{first[i].index, {a}};
        // The files the group holds, so that a joining item is told apart
        // from every member at once: a group of n equal files costs n.
        files_.clear();
        if (const sFileIdentity id = a->Identity(); id.known)
            files_.insert({id.device, id.inode});
        for (std::size_t j = i + 1; j < count; ++j) {
            TScanItem* b = first[j].item;
            if (taken_[j] != 0 || !b->IsWorkable())
                continue;
            if (pausePoint_)
                pausePoint_();
            if (Terminated())
                return false;
            if (Test2Items(a, b, terminated_)) {
                const sFileIdentity id = b->Identity();
                if (!id.known || files_.insert({id.device, id.inode}).second) {
                    group.items.push_back(b);
                    taken_[j] = 1;
                }
            }
            if (!a->IsWorkable())
                break;
        }
        if (group.items.size() >= 2)
            planned.push_back(std::move(group));
    }
    return true;
}

bool TFileXRunMatcher::ReadWholeFileLevel()
{
    // Level 2 for the larger files of a level-1 bucket. A sample hash made in
    // this run at one percent tells two files apart without reading them: an
    // item that every other item of its bucket is told apart from that way
    // can join nobody and is not read. The files of every run are read
    // together.
    constexpr std::int32_t kDropped = -1;
    constexpr std::int32_t kKept = -2; // a file of one block: its level 1 is its whole-file level
    toRead_.clear();
    readSlot_.assign(keyed_.size(), kDropped);
    std::size_t runLength = 0;
    std::map<std::pair<int, std::int64_t>, std::int32_t> samples;
    std::map<int, std::int32_t> samplesAtPercent;
    const auto sampleOf = [](const TScanItem* item) {
        const int percent = item->hash3Percent.load(std::memory_order_relaxed);
        return percent != 0 && item->row.hasHash3 != 0 ? percent : 0;
    };
    for (const tSpan& span : spans_) {
        const std::size_t runStart = toRead_.size();
        for (std::size_t i = span.first; i < span.second;) {
            std::size_t end = i + 1;
            while (end < span.second && keyed_[end].key == keyed_[i].key)
                ++end;
            samples.clear();
            samplesAtPercent.clear();
            for (std::size_t k = i; k < end; ++k)
                if (const int percent = sampleOf(keyed_[k].item); percent != 0) {
                    ++samples[{percent, keyed_[k].item->Hash3()}];
                    ++samplesAtPercent[percent];
                }
            const std::int32_t others = std::int32_t(end - i) - 1;
            for (std::size_t k = i; k < end; ++k) {
                TScanItem* item = keyed_[k].item;
                if (std::uint64_t(item->ContentSize()) <= 4096) {
                    readSlot_[k] = kKept;
                    continue;
                }
                if (const int percent = sampleOf(item); percent != 0) {
                    const std::int32_t apart = samplesAtPercent[percent] - samples[{percent, item->Hash3()}];
                    if (others - apart <= 0)
                        continue;
                }
                readSlot_[k] = std::int32_t(toRead_.size());
                toRead_.push_back(item);
            }
            i = end;
        }
        runLength = std::max(runLength, toRead_.size() - runStart);
    }
    if (!ReadLevels(toRead_, runLength, 2, read_))
        return false;
    // Small and large files never share a level-2 bucket.
    next_.clear();
    nextSpans_.clear();
    for (const tSpan& span : spans_) {
        const std::size_t begin = next_.size();
        for (std::size_t k = span.first; k < span.second; ++k) {
            const std::int32_t slot = readSlot_[k];
            if (slot == kKept)
                next_.push_back({std::uint64_t(keyed_[k].item->row.hash1), keyed_[k].index, keyed_[k].item});
            else if (slot >= 0 && read_[std::size_t(slot)] != 0)
                next_.push_back({std::uint64_t(keyed_[k].item->row.hash2) ^ 0x8000000000000000ull, keyed_[k].index,
                                 keyed_[k].item});
        }
        nextSpans_.emplace_back(begin, next_.size());
    }
    keyed_.swap(next_);
    spans_.swap(nextSpans_);
    KeepSharedKeys(keyed_, spans_);
    return true;
}

void TFileXRunMatcher::KeyedLoop(const TItemList& items, std::int32_t first, std::int32_t last)
{
    keyedRuns_.assign(1, {first, last});
    KeyedRuns(items, keyedRuns_);
}

void TFileXRunMatcher::KeyedRuns(const TItemList& items, const std::vector<std::pair<std::int32_t, std::int32_t>>& runs)
{
    keyed_.clear();
    spans_.clear();
    pending_.Clear();
    for (const auto& [first, last] : runs) {
        itemsTreated += last - first + 1;
        const std::size_t begin = keyed_.size();
        for (std::int32_t i = first; i <= last; ++i) {
            TScanItem* item = items[std::size_t(i)].get();
            if (Free(item))
                keyed_.push_back({TScanItem::ExactCriteriaKey(item), i, item});
        }
        spans_.emplace_back(begin, keyed_.size());
    }
    KeepSharedKeys(keyed_, spans_);

    const TScanContext* scan = pool_->scan;
    if (scan != nullptr && scan->Criteria.bCompareContentWithSameCRC2) {
        // Level 1: the first 4096 bytes, whole files up to that size.
        toRead_.clear();
        std::size_t runLength = 0;
        for (const tSpan& span : spans_)
            runLength = std::max(runLength, span.second - span.first);
        for (const sKeyed& entry : keyed_)
            toRead_.push_back(entry.item);
        // Read with the members of each archive together, as the batch's
        // copies were gathered.
        const std::vector<std::size_t> order = ArchiveReadOrder(toRead_);
        for (std::size_t k = 0; k < order.size(); ++k)
            toRead_[k] = keyed_[order[k]].item;
        if (!ReadLevels(toRead_, runLength, 1, readInOrder_))
            return;
        read_.assign(keyed_.size(), 0);
        for (std::size_t k = 0; k < order.size(); ++k)
            read_[order[k]] = readInOrder_[k];
        next_.clear();
        nextSpans_.clear();
        for (const tSpan& span : spans_) {
            const std::size_t begin = next_.size();
            for (std::size_t i = span.first; i < span.second; ++i)
                if (read_[i] != 0)
                    next_.push_back({std::uint64_t(keyed_[i].item->row.hash1), keyed_[i].index, keyed_[i].item});
            nextSpans_.emplace_back(begin, next_.size());
        }
        keyed_.swap(next_);
        spans_.swap(nextSpans_);
        KeepSharedKeys(keyed_, spans_);
        if (!ReadWholeFileLevel())
            return;
    }

    // The pairwise loop inside each last bucket; the groups of a run are made
    // in the order of their masters in the run, as the loop over the run
    // makes them, and the runs in their order.
    for (const tSpan& span : spans_) {
        planned_.clear();
        for (std::size_t i = span.first; i < span.second;) {
            std::size_t end = i + 1;
            while (end < span.second && keyed_[end].key == keyed_[i].key)
                ++end;
            if (!PlanBucket(keyed_.data() + i, keyed_.data() + end, planned_))
                return;
            i = end;
        }
        std::sort(planned_.begin(), planned_.end(),
                  [](const sPlannedGroup& x, const sPlannedGroup& y) { return x.masterIndex < y.masterIndex; });
        // The plan holds no file twice: its members join without a test.
        for (const sPlannedGroup& planned : planned_) {
            TGroupItems* group = pool_->NewGroup(planned.items[0], planned.items[1]);
            NewGroups().AddGroup(group);
            for (std::size_t k = 2; k < planned.items.size(); ++k)
                group->AddItem(planned.items[k]);
        }
    }
    planned_.clear();
    pending_.Clear();
}

void TFileXRunMatcher::IncrementalLoop(const TItemList& items, std::int32_t first, std::int32_t last)
{
    unmatched_.clear();
    matched_.clear();
    itemsTreated += last - first + 1;
    for (std::int32_t index = first; index <= last; ++index) {
        TScanItem* x = items[std::size_t(index)].get();
        if (!x->IsWorkable())
            continue;
        // The first grouped item x matches takes it into its group.
        for (TScanItem* m : matched_) {
            if (!Test2Items(x, m, terminated_))
                continue;
            if (Join(GroupOf(m), x))
                NewGroups().AddUpdatedItem(x);
            break;
        }
        // Then the ungrouped items it matches join its group, or make one
        // with it as the master.
        TGroupItems* group = GroupOf(x);
        const bool grouped = group != nullptr;
        for (auto u = unmatched_.begin(); u != unmatched_.end();) {
            if (!Test2Items(x, *u, terminated_)) {
                ++u;
                continue;
            }
            if (group == nullptr) {
                group = pool_->NewGroup(x, *u);
                NewGroups().AddGroup(group);
            } else if (!Join(group, *u)) {
                ++u;
                continue;
            } else if (grouped) {
                NewGroups().AddUpdatedItem(*u);
            }
            matched_.push_back(*u);
            u = unmatched_.erase(u);
        }
        (GroupOf(x) != nullptr ? matched_ : unmatched_).push_back(x);
        if (pausePoint_)
            pausePoint_();
        if (Terminated())
            break;
    }
    unmatched_.clear();
    matched_.clear();
}
