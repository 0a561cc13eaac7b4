#include "lib/LibClassStringsBank.h"

#include <QStringView>

namespace {
// Qt's case-sensitive comparison orders by the code units, with vector
// instructions; the texts of one folder share long prefixes.
bool Less(const QString& a, const QString& b)
{
    return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
}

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

bool TStringsBank::sLess::operator()(const std::unique_ptr<QString>& a, const std::unique_ptr<QString>& b) const
{
    return Less(*a, *b);
}

bool TStringsBank::sLess::operator()(const std::unique_ptr<QString>& a, const QString& b) const
{
    return Less(*a, b);
}

bool TStringsBank::sLess::operator()(const QString& a, const std::unique_ptr<QString>& b) const
{
    return Less(a, *b);
}

TStringsBank::TStringsBank(bool withLock)
    : lock_(withLock ? std::make_unique<std::mutex>() : nullptr)
{
}

TStringsBank::~TStringsBank()
{
    Clear();
}

const QString* TStringsBank::Intern(const QString& text)
{
    TMaybeLock guard(lock_.get());
    auto found = texts_.lower_bound(text);
    if (found != texts_.end() && !sLess()(text, *found))
        return found->get();
    // A buffer of its own: the caller's string may share its buffer elsewhere.
    auto copy = std::make_unique<QString>(text.constData(), text.size());
    return texts_.insert(found, std::move(copy))->get();
}

void TStringsBank::Clear()
{
    TMaybeLock guard(lock_.get());
    texts_.clear();
}

std::size_t TStringsBank::Count()
{
    TMaybeLock guard(lock_.get());
    return texts_.size();
}

TStringsBank* gStringsBank = nullptr;
