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

std::size_t TStringsBank::sHash::operator()(const std::unique_ptr<QString>& text) const
{
    return qHash(QStringView(*text));
}

std::size_t TStringsBank::sHash::operator()(const QString& text) const
{
    return qHash(QStringView(text));
}

// UTF-16 code units compared one by one, case counting.
bool TStringsBank::sEqual::operator()(const std::unique_ptr<QString>& a, const std::unique_ptr<QString>& b) const
{
    return *a == *b;
}

bool TStringsBank::sEqual::operator()(const std::unique_ptr<QString>& a, const QString& b) const
{
    return *a == b;
}

bool TStringsBank::sEqual::operator()(const QString& a, const std::unique_ptr<QString>& b) const
{
    return a == *b;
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
    auto found = texts_.find(text);
    if (found != texts_.end())
        return found->get();
    // A buffer of its own: the caller's string may share its buffer elsewhere.
    auto copy = std::make_unique<QString>(text.constData(), text.size());
    return texts_.insert(std::move(copy)).first->get();
}

const QString* TStringsBank::Intern(QString&& text)
{
    if (!text.isDetached())
        return Intern(static_cast<const QString&>(text));
    TMaybeLock guard(lock_.get());
    auto found = texts_.find(text);
    if (found != texts_.end())
        return found->get();
    return texts_.insert(std::make_unique<QString>(std::move(text))).first->get();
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
