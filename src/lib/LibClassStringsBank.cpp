#include "lib/LibClassStringsBank.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <QHash>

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

constexpr std::size_t kFirstSlots = 1024;

// The 32-bit hash of a text.
std::uint32_t HashOf(QStringView text)
{
    const std::size_t full = qHash(text);
    return std::uint32_t(full ^ (full >> 32));
}

// The slot where a text of hash belongs first, among count: the hash scaled.
std::size_t HomeSlot(std::uint32_t hash, std::size_t count)
{
    return std::size_t((std::uint64_t(hash) * count) >> 32);
}

QStringView TextOf(const char16_t* record)
{
    return QStringView(TPooledText::UnitsOf(record), TPooledText::LengthOf(record));
}
// A block's units: a place counts them in 16 bits.
constexpr std::size_t kBlockUnits = std::size_t(1) << 16;
// 1 + the last place must fit the slot's 32 bits.
constexpr std::size_t kMaxBlocks = (std::size_t(1) << 16) - 1;
} // namespace

TStringsBank::TStringsBank(bool withLock)
    : lock_(withLock ? std::make_unique<std::mutex>() : nullptr)
{
}

TStringsBank::~TStringsBank() = default;

const char16_t* TStringsBank::Record(std::uint32_t text) const
{
    const std::uint32_t place = text - 1;
    return blocks_[place >> 16].get() + (place & 0xFFFF);
}

// The text's record, or null with slot at the free slot where it belongs.
const char16_t* TStringsBank::Find(QStringView text, std::uint32_t hash, std::size_t& slot) const
{
    if (slots_.empty())
        return nullptr;
    const std::size_t count = slots_.size();
    const auto check = std::uint16_t(hash);
    for (slot = HomeSlot(hash, count);; slot = slot + 1 == count ? 0 : slot + 1) {
        const sSlot& s = slots_[slot];
        const std::uint32_t place = s.Text();
        if (place == 0)
            return nullptr;
        // UTF-16 code units compared one by one, case counting.
        if (s.check == check) {
            const char16_t* record = Record(place);
            // An empty view may have no units to compare at all.
            if (TPooledText::LengthOf(record) == text.size()
                && (text.isEmpty()
                    || std::memcmp(TPooledText::UnitsOf(record), text.utf16(), std::size_t(text.size()) * 2) == 0))
                return record;
        }
    }
}

std::uint32_t TStringsBank::Reserve(std::size_t units)
{
    if (units > kBlockUnits || used_ + units > capacity_) {
        if (blocks_.size() >= kMaxBlocks)
            throw std::length_error("strings bank full");
        const std::size_t size = std::max(units, kBlockUnits);
        blocks_.push_back(std::make_unique<char16_t[]>(size));
        blockUsed_.push_back(0);
        // A text longer than a block has its block to itself.
        used_ = 0;
        capacity_ = units > kBlockUnits ? 0 : size;
        if (units > kBlockUnits) {
            blockUsed_.back() = std::uint32_t(units);
            return std::uint32_t((blocks_.size() - 1) << 16);
        }
    }
    const auto place = std::uint32_t(((blocks_.size() - 1) << 16) | used_);
    used_ += units;
    blockUsed_.back() = std::uint32_t(used_);
    return place;
}

TPooledText TStringsBank::Add(QStringView text, std::uint32_t hash, std::size_t slot)
{
    if (text.size() > qsizetype(UINT32_MAX))
        throw std::length_error("text too long for the strings bank");
    if (slots_.empty() || 4 * (count_ + 1) > 3 * slots_.size()) {
        Grow();
        Find(text, hash, slot);
    }
    const std::size_t units = std::size_t(text.size());
    const bool longText = units >= TPooledText::kLongMark;
    const std::size_t head = longText ? 3 : 1;
    const std::uint32_t place = Reserve(head + units);
    char16_t* record = blocks_[place >> 16].get() + (place & 0xFFFF);
    if (longText) {
        record[0] = TPooledText::kLongMark;
        record[1] = char16_t(units & 0xFFFF);
        record[2] = char16_t(units >> 16);
    } else {
        record[0] = char16_t(units);
    }
    if (units != 0)
        std::memcpy(record + head, text.utf16(), units * 2);
    slots_[slot] = sSlot{std::uint16_t(hash), std::uint16_t(place + 1), std::uint16_t((place + 1) >> 16)};
    ++count_;
    return TPooledText(record);
}

void TStringsBank::Grow()
{
    std::vector<sSlot> old(slots_.empty() ? kFirstSlots : slots_.size() + slots_.size() / 2);
    old.swap(slots_);
    const std::size_t count = slots_.size();
    for (const sSlot& s : old) {
        const std::uint32_t place = s.Text();
        if (place == 0)
            continue;
        std::size_t at = HomeSlot(HashOf(TextOf(Record(place))), count);
        while (slots_[at].Text() != 0)
            at = at + 1 == count ? 0 : at + 1;
        slots_[at] = s;
    }
}

void TStringsBank::Rebuild()
{
    std::size_t size = kFirstSlots;
    while (4 * count_ > 3 * size)
        size += size / 2;
    std::vector<sSlot>(size).swap(slots_);
    // The texts lie one after the other from the start of each block.
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
        const char16_t* units = blocks_[block].get();
        for (std::uint32_t at = 0; at < blockUsed_[block];
             at += std::uint32_t(TPooledText::HeadOf(units + at) + TPooledText::LengthOf(units + at))) {
            const std::uint32_t hash = HashOf(TextOf(units + at));
            std::size_t slot = HomeSlot(hash, size);
            while (slots_[slot].Text() != 0)
                slot = slot + 1 == size ? 0 : slot + 1;
            const auto place = std::uint32_t(block << 16 | at) + 1;
            slots_[slot] = sSlot{std::uint16_t(hash), std::uint16_t(place), std::uint16_t(place >> 16)};
        }
    }
}

TPooledText TStringsBank::Intern(QStringView text)
{
    const std::uint32_t hash = HashOf(text);
    TMaybeLock guard(lock_.get());
    if (slots_.empty() && count_ != 0)
        Rebuild();
    std::size_t slot = 0;
    if (const char16_t* found = Find(text, hash, slot))
        return TPooledText(found);
    return Add(text, hash, slot);
}

void TStringsBank::Clear()
{
    TMaybeLock guard(lock_.get());
    std::vector<sSlot>().swap(slots_);
    count_ = 0;
    blocks_.clear();
    blockUsed_.clear();
    used_ = capacity_ = 0;
}

void TStringsBank::ReleaseLookups()
{
    TMaybeLock guard(lock_.get());
    std::vector<sSlot>().swap(slots_);
}

std::size_t TStringsBank::Count()
{
    TMaybeLock guard(lock_.get());
    return count_;
}

TStringsBank* gStringsBank = nullptr;
