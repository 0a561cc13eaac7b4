#include "lib/LibClassStringsBank.h"

#include <QHash>
#include <QStringView>

namespace {
// A lock only when the bank has one.
class TMaybeLock
{
public:
    explicit TMaybeLock(std::mutex* lock) : lock_(lock)
    {
        if (lock_ != nullptr)
            lock_->lock();
    }
    ~TMaybeLock()
    {
        if (lock_ != nullptr)
            lock_->unlock();
    }
    TMaybeLock(const TMaybeLock&) = delete;
    TMaybeLock& operator=(const TMaybeLock&) = delete;

private:
    std::mutex* lock_;
};
} // namespace

namespace {
constexpr std::size_t kFirstSlots = 1024;
} // namespace

TStringsBank::TStringsBank(bool withLock)
    : lock_(withLock ? std::make_unique<std::mutex>() : nullptr)
{
}

TStringsBank::~TStringsBank() = default;

// The text's entry, or null with slot at the free slot where it belongs.
const QString* TStringsBank::Find(const QString& text, std::uint32_t hash, std::size_t& slot) const
{
    if (slots_.empty())
        return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (slot = hash & mask;; slot = (slot + 1) & mask) {
        const sSlot& s = slots_[slot];
        if (s.text == 0)
            return nullptr;
        // UTF-16 code units compared one by one, case counting.
        if (s.hash == hash) {
            const QString& pooled = texts_[s.text - 1];
            if (pooled == text)
                return &pooled;
        }
    }
}

const QString* TStringsBank::Add(QString&& text, std::uint32_t hash, std::size_t slot)
{
    if (slots_.empty() || 4 * (count_ + 1) > 3 * slots_.size()) {
        Grow();
        Find(text, hash, slot);
    }
    QString* pooled = &texts_.emplace_back(std::move(text));
    slots_[slot] = sSlot{hash, std::uint32_t(texts_.size())};
    ++count_;
    return pooled;
}

void TStringsBank::Grow()
{
    std::vector<sSlot> old(slots_.empty() ? kFirstSlots : slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const sSlot& s : old) {
        if (s.text == 0)
            continue;
        std::size_t at = s.hash & mask;
        while (slots_[at].text != 0)
            at = (at + 1) & mask;
        slots_[at] = s;
    }
}

const QString* TStringsBank::Intern(const QString& text)
{
    return Pool(text, nullptr);
}

const QString* TStringsBank::Intern(QString&& text)
{
    return Pool(text, text.isDetached() ? &text : nullptr);
}

const QString* TStringsBank::Pool(const QString& text, QString* givenUp)
{
    const std::size_t full = qHash(QStringView(text));
    const auto hash = std::uint32_t(full ^ (full >> 32));
    TMaybeLock guard(lock_.get());
    std::size_t slot = 0;
    if (const QString* found = Find(text, hash, slot))
        return found;
    // A buffer of its own unless the caller gave its up: the caller's string
    // may share its buffer elsewhere.
    return Add(givenUp != nullptr ? std::move(*givenUp) : QString(text.constData(), text.size()), hash, slot);
}

void TStringsBank::Clear()
{
    TMaybeLock guard(lock_.get());
    std::vector<sSlot>().swap(slots_);
    count_ = 0;
    texts_.clear();
}

std::size_t TStringsBank::Count()
{
    TMaybeLock guard(lock_.get());
    return count_;
}

TStringsBank* gStringsBank = nullptr;
