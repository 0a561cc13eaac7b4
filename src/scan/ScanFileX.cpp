#include "scan/ScanFileX.h"

#include <algorithm>
#include <exception>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "scan/ContentHash.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "startup/Settings.h"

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

QString ExtensionList(std::int32_t kind)
{
    switch (kind) {
    case eMediaKind::FileX: return gSettings.ListExtFileX.Get();
    case eMediaKind::Image: return gSettings.ListExtImage.Get();
    case eMediaKind::Video: return gSettings.ListExtVideo.Get();
    case eMediaKind::Audio: return gSettings.ListExtAudio.Get();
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
        const TScan* scan = a->Scan();
        if (scan == nullptr)
            return true;
        if (scan->Criteria.bModeMediaInModeFileX && !TScanItem::TestMediaInfo(a, b))
            return false;
        if (scan->Criteria.bCompareContentWithSameCRC2)
            return CompareContent(a, b, 100, cancel);
        return true;
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("Test2Items"), e, eLogLevel::Error);
    } catch (...) {
        LogAdd(kUnit, __LINE__, QStringLiteral("Test2Items"), QStringLiteral("Exception ..."), eLogLevel::Error);
    }
    return false;
}

// --- The pool ----------------------------------------------------------------------------

TScanFileX::TScanFileX(TScan* scan, std::int32_t kind)
    : TGroupPool(scan, kind)
{
    foundGroups->SetLocking(true);
    fileSizeThreshold1 = gSettings.FileSizeThreshold_1.load();
    coverage1 = std::clamp(gSettings.Coverage100_1.load(), 1, 100);
    fileSizeThreshold2 = gSettings.FileSizeThreshold_2.load();
    coverage2 = std::clamp(gSettings.Coverage100_2.load(), 1, 100);
    coverageExtensions = ExtensionList(kind);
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
    const TScan* scan = pool_->scan;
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
