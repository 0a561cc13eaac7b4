#pragma once

// Holds the pool workers of a search at their pause point until the test
// lets them through: each pass takes one permit; an open gate lets everyone
// through. A held worker asked to pause or stop leaves the gate at once.
// Install it with SetPausePointGate before the search starts and remove it
// after the workers have ended.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "scan/PoolWorkers.h"

namespace testutil {

class TWorkerGate : public TPausePointGate
{
public:
    bool Pass(std::int32_t, const std::function<bool()>& interrupted) override
    {
        std::unique_lock<std::mutex> guard(lock_);
        ++held_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return open_ || permits_ > 0 || interrupted(); });
        --held_;
        const bool through = open_ || permits_ > 0;
        if (!open_ && through) {
            --permits_;
            ++passed_;
        }
        changed_.notify_all();
        return through;
    }
    void Wake() override
    {
        std::lock_guard<std::mutex> guard(lock_);
        changed_.notify_all();
    }

    // Lets count more passes through.
    void Let(std::int64_t count)
    {
        std::lock_guard<std::mutex> guard(lock_);
        permits_ += count;
        changed_.notify_all();
    }
    // Lets every pass through from now on.
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    // Closed again: the permits not taken are dropped.
    void Close()
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = false;
        permits_ = 0;
    }
    // Workers waiting at the gate now.
    int Held() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return held_;
    }
    // Permits let and not taken yet.
    std::int64_t Permits() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return permits_;
    }
    std::int64_t Passed() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return passed_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    int held_ = 0;
    std::int64_t permits_ = 0;
    std::int64_t passed_ = 0;
    bool open_ = false;
};

} // namespace testutil
