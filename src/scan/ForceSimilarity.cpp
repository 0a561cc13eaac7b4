#include "scan/ForceSimilarity.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

QString KeyText(const TScanItem* item)
{
    return QStringLiteral("%1%2")
        .arg(item->row.keyHi, 16, 16, QLatin1Char('0'))
        .arg(item->row.keyLo, 16, 16, QLatin1Char('0'))
        .toUpper();
}

// Above: the first key is the larger one.
bool Above(const TScanItem* a, const TScanItem* b)
{
    if (a->row.keyLo != b->row.keyLo)
        return a->row.keyLo > b->row.keyLo;
    return a->row.keyHi > b->row.keyHi;
}

} // namespace

TForceSimilarity::TForceSimilarity(const QString& name, bool load)
    : keyPath_(GetRegistryKeyPath() + QLatin1Char('\\') + name)
{
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(keyPath_, true))
        return;
    if (load)
        names_ = registry.GetValueNames();
    registry.CloseKey();
    sorted_.assign(names_.begin(), names_.end());
    std::sort(sorted_.begin(), sorted_.end());
    count_ = sorted_.size();
}

TForceSimilarity::TForceSimilarity()
    : keyPath_(GetRegistryKeyPath() + QStringLiteral("\\ForceSimilarity"))
{
}

void TForceSimilarity::GetValueNames(QStringList& list) const
{
    list.append(names_);
}

QString TForceSimilarity::PairKey(const TScanItem* a, const TScanItem* b)
{
    return Above(a, b) ? KeyText(a) + KeyText(b) : KeyText(b) + KeyText(a);
}

bool TForceSimilarity::Contains(const TScanItem* a, const TScanItem* b) const
{
    const QString key = PairKey(a, b);
    std::shared_lock guard(lock_);
    return std::binary_search(sorted_.begin(), sorted_.end(), key);
}

bool TForceSimilarity::IsEmpty() const
{
    return count_.load(std::memory_order_acquire) == 0;
}

QString TForceSimilarity::AddPairs(const QString& text, const std::vector<TScanItem*>& a,
                                   const std::vector<TScanItem*>& b)
{
    if (a.size() != b.size())
        return text;
    QString out = text;
    TRegistry registry(KEY_WRITE);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKey(keyPath_, true))
        return out;
    std::vector<QString> added;
    added.reserve(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const QString name = PairKey(a[i], b[i]);
        registry.WriteInteger(name, 0);
        out += a[i]->ToText(2) + QLatin1Char(' ') + b[i]->ToText(2) + QStringLiteral(" -> ") + name
             + QStringLiteral("\r\n");
        added.push_back(name);
    }
    registry.CloseKey();
    // The pairs count from now on, for this search's later comparisons and
    // its menu too.
    std::sort(added.begin(), added.end());
    added.erase(std::unique(added.begin(), added.end()), added.end());
    std::unique_lock guard(lock_);
    std::vector<QString> merged;
    merged.reserve(sorted_.size() + added.size());
    std::set_union(sorted_.begin(), sorted_.end(), added.begin(), added.end(), std::back_inserter(merged));
    for (const QString& name : added)
        if (!std::binary_search(sorted_.begin(), sorted_.end(), name))
            names_.append(name);
    sorted_.swap(merged);
    count_.store(sorted_.size(), std::memory_order_release);
    return out;
}

QString TForceSimilarity::RemovePair(const TScanItem* a, const TScanItem* b)
{
    const QString name = PairKey(a, b);
    TRegistry registry(KEY_WRITE);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (registry.OpenKey(keyPath_, true)) {
        registry.DeleteValue(name);
        registry.CloseKey();
    }
    std::unique_lock guard(lock_);
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), name);
    if (at != sorted_.end() && *at == name) {
        sorted_.erase(at);
        names_.removeOne(name);
        count_ = sorted_.size();
    }
    return name;
}

void TForceSimilarity::Clear()
{
    TRegistry registry(KEY_ALL_ACCESS);
    registry.SetRootKey(HKEY_CURRENT_USER);
    registry.DeleteKey(keyPath_);
    if (registry.OpenKey(keyPath_, true))
        registry.CloseKey();
    std::unique_lock guard(lock_);
    names_.clear();
    sorted_.clear();
    count_ = 0;
}

bool IsNeverSimilarPair(const TScanItem* a, const TScanItem* b)
{
    const TScanContext* scan = a->Scan();
    const TForceSimilarity* list = scan != nullptr ? scan->NeverSimilar() : nullptr;
    return list != nullptr && !list->IsEmpty() && list->Contains(a, b);
}
