#pragma once

// What the searches of one program share, whatever their number: the file
// descriptors their content batches hold open ahead, and the locks of the
// copies they make in the cache folder. The scans manager holds one and
// hands it to every search it makes (sScanServices::shared); a search made
// without one keeps its own.
//
// Thread-safety: any thread.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <QString>


// One lock per destination path of the cache: two threads that want the
// same copy make it once, the second one finding it made. The entry goes
// with its last user.
class TPathLocks
{
public:
    class TGuard
    {
    public:
        // Waits for the path's lock; with cancel (may be null), only until
        // the flag is set, and then the guard holds nothing (Held).
        TGuard(TPathLocks& locks, const QString& path, const std::atomic<bool>* cancel = nullptr)
            : locks_(locks), path_(path)
        {
            std::timed_mutex* entry = nullptr;
            {
                std::lock_guard guard(locks_.lock_);
                sEntry& e = locks_.entries_[path_];
                if (!e.mutex)
                    e.mutex = std::make_unique<std::timed_mutex>();
                ++e.users;
                entry = e.mutex.get();
            }
            if (entry->try_lock()) {
                held_ = entry;
                return;
            }
            if (cancel == nullptr) {
                entry->lock();
                held_ = entry;
                return;
            }
            // The flag rings no bell: it is looked at now and then.
            while (!cancel->load(std::memory_order_relaxed)) {
                if (entry->try_lock_for(std::chrono::milliseconds(20))) {
                    held_ = entry;
                    return;
                }
            }
        }
        ~TGuard()
        {
            if (held_ != nullptr)
                held_->unlock();
            std::lock_guard guard(locks_.lock_);
            auto at = locks_.entries_.find(path_);
            if (at != locks_.entries_.end() && --at->second.users == 0)
                locks_.entries_.erase(at);
        }
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;
        bool Held() const { return held_ != nullptr; }

    private:
        TPathLocks& locks_;
        QString path_;
        std::timed_mutex* held_ = nullptr;
    };

private:
    struct sEntry
    {
        std::unique_ptr<std::timed_mutex> mutex;
        int users = 0;
    };
    std::mutex lock_;
    std::unordered_map<QString, sEntry> entries_;
};

// The descriptors that the content batches of all the searches hold open
// ahead at most, so that many readers on a machine of many processors never
// run the process out of descriptors; and those one batch holds.
constexpr int kOpenAheadBudget = 128;
constexpr int kOpenAheadPerBatch = 16;

struct sScanShared
{
    // The descriptors left to hold open ahead.
    std::atomic<int> openAheadLeft{kOpenAheadBudget};
    // One lock per destination path of the cache folder.
    TPathLocks copyLocks;
};
