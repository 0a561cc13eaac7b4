#include "scan/ScanFileX.h"

#include <algorithm>
#include <exception>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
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
    foundGroups->SetLocking(true);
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
    const bool searchFiles = scan != nullptr && scan->Params.SearchFilesMode;
    for (const auto& [first, last] : runs.runs) {
        if (searchFiles
            && std::none_of(items.begin() + first, items.begin() + last + 1,
                            [](const std::unique_ptr<TScanItem>& item) { return item->folderSet != 0; }))
            continue;
        if (pool_->toleranceCriteria)
            IncrementalLoop(items, first, last);
        else
            PairwiseLoop(items, first, last);
        if (Terminated())
            return;
    }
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
