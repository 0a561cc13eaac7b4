#include "scan/FolderPrefetch.h"

#include <system_error>

#include "platform/ThreadPriority.h"

TFolderPrefetch::TFolderPrefetch(int helpers, std::size_t window, std::size_t maxEntries)
    : budget_(window * (maxEntries + 1))
    , maxEntries_(maxEntries)
{
    for (int i = 0; i < helpers; ++i) {
        try {
            helpers_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            break; // fewer helpers; without any, the walk reads every folder itself
        }
    }
}

TFolderPrefetch::~TFolderPrefetch()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

void TFolderPrefetch::Want(const std::vector<QString>& folders)
{
    if (folders.empty())
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
            if (slots_.contains(*folder))
                continue;
            slots_.insert(*folder, std::make_shared<sSlot>());
            waiting_.push_front(*folder);
        }
    }
    work_.notify_all();
}

bool TFolderPrefetch::Take(const QString& folder, std::vector<sFolderEntryFacts>& entries)
{
    std::unique_lock<std::mutex> guard(lock_);
    const auto found = slots_.find(folder);
    if (found == slots_.end())
        return false;
    const std::shared_ptr<sSlot> slot = found.value();
    done_.wait(guard, [&] { return slot->state != eSlot::Reading; });
    slots_.remove(folder);
    if (slot->state != eSlot::Read)
        return false; // not begun (the walk is quicker) or failed
    busy_ -= slot->entries.size() + 1;
    entries = std::move(slot->entries);
    guard.unlock();
    work_.notify_one();
    return true;
}

void TFolderPrefetch::Drop(const std::vector<QString>& folders)
{
    bool freed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const QString& folder : folders) {
            const auto found = slots_.find(folder);
            if (found == slots_.end())
                continue;
            sSlot& slot = *found.value();
            if (slot.state == eSlot::Reading) {
                slot.dropped = true; // its helper frees it
            } else if (slot.state == eSlot::Read) {
                busy_ -= slot.entries.size() + 1;
                freed = true;
            }
            slots_.erase(found);
        }
    }
    if (freed)
        work_.notify_all();
}

std::size_t TFolderPrefetch::Held() const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t held = 0;
    for (const auto& slot : slots_)
        held += slot->state == eSlot::Read ? slot->entries.size() + 1 : 0;
    return held;
}

void TFolderPrefetch::Run()
{
    SetCurrentThreadPriority(eThreadPriority::Lowest);
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        work_.wait(guard, [this] { return stop_ || (busy_ + maxEntries_ + 1 <= budget_ && !waiting_.empty()); });
        if (stop_)
            return;
        const QString folder = std::move(waiting_.front());
        waiting_.pop_front();
        const auto found = slots_.find(folder);
        if (found == slots_.end() || found.value()->state != eSlot::Waiting)
            continue; // taken or dropped before it was begun
        const std::shared_ptr<sSlot> slot = found.value();
        slot->state = eSlot::Reading;
        busy_ += maxEntries_ + 1;
        guard.unlock();
        std::vector<sFolderEntryFacts> entries;
        bool read = false;
        try {
            read = ReadFolderFacts(folder, maxEntries_, entries);
        } catch (...) {
            read = false; // the walk reads it itself and reports what fails
        }
        guard.lock();
        busy_ -= maxEntries_ + 1;
        if (read && !slot->dropped) {
            busy_ += entries.size() + 1;
            slot->entries = std::move(entries);
            slot->state = eSlot::Read;
        } else {
            slot->state = eSlot::Failed;
        }
        done_.notify_all();
        // A folder of fewer entries than it was counted for leaves room.
        work_.notify_one();
    }
}
