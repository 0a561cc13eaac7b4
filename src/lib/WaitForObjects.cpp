#include "lib/WaitForObjects.h"

#include <utility>

#include <poll.h>

#include "platform/LogLevels.h"
#include "platform/LogSink.h"

TWaitForObjects::TWaitForObjects(std::uint32_t timeOutMs, int mode, TCallback callback, HWND window, bool waitAll)
    : TThread(true)
    , timeOut_(timeOutMs)
    , mode_(mode)
    , waitAll_(waitAll)
    , window_(window)
    , callback_(std::move(callback))
{
    SetFreeOnTerminate(true);
    handles_.fill(-1);
    handles_[0] = control_.Handle();
}

TWaitForObjects::~TWaitForObjects() = default;

int TWaitForObjects::Add(int handle, void* data, bool force)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ >= kMaxSlots)
        return 1;
    if (current_ == eArray::Handles && !force)
        return 2;
    for (int i = 1; i < count_; ++i)
        if (handles_[i] == handle)
            return 3;
    handles_[count_] = handle;
    data_[count_] = data;
    ++count_;
    return 0;
}

int TWaitForObjects::Remove(int handle, bool force)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (current_ == eArray::Handles && !force)
        return 2;
    int slot = 1;
    while (slot < count_ && handles_[slot] != handle)
        ++slot;
    if (slot >= count_)
        return 1;
    for (int i = slot; i + 1 < count_; ++i) {
        handles_[i] = handles_[i + 1];
        data_[i] = data_[i + 1];
    }
    --count_;
    handles_[count_] = -1;
    data_[count_] = nullptr;
    return 0;
}

void TWaitForObjects::Arm()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        const bool started = current_ != eArray::None;
        current_ = eArray::Handles;
        if (started) {
            rearm_ = true;
            control_.Set();
            return;
        }
    }
    Start();
}

void TWaitForObjects::Stop()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (current_ != eArray::None) {
            rearm_ = false;
            control_.Set();
            return;
        }
    }
    // Never started: the thread runs only to see that it is to end, and so
    // frees the object.
    Terminate();
    Start();
}

int TWaitForObjects::Count() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
}

void TWaitForObjects::ApplyMode()
{
    if (mode_ == 2)
        current_ = eArray::Idle;
    else if (mode_ == 0)
        Terminate();
}

void TWaitForObjects::Report(int handle, void* data, int kind)
{
    if (callback_) {
        Synchronize([&] { callback_(handle, data, kind); });
    } else if (window_ != HWND{}) {
        const WPARAM wParam = handle < 0 ? 0 : static_cast<WPARAM>(handle);
        PostMessage(window_, WM_WaitForObjects, wParam, kind);
    }
}

void TWaitForObjects::Fail()
{
    LogAdd(QStringLiteral("WaitForObjects.cpp"), __LINE__, QStringLiteral("Execute"),
           QStringLiteral("WaitForMultipleObjects error"), eLogLevel::Error);
    Terminate();
}

void TWaitForObjects::Execute()
{
    std::array<pollfd, kMaxSlots> fds;
    std::array<int, kMaxSlots> handles;
    std::array<void*, kMaxSlots> data;
    while (!Terminated()) {
        int n = 1;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (current_ == eArray::Handles && !waitAll_)
                n = count_;
            for (int i = 0; i < n; ++i) {
                handles[i] = handles_[i];
                data[i] = data_[i];
                fds[i] = pollfd{handles_[i], POLLIN, 0};
            }
        }

        const int ready = PollDescriptors(fds.data(), static_cast<std::size_t>(n), timeOut_);
        if (ready < 0) {
            Fail();
            continue;
        }
        if (ready == 0) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                ApplyMode();
            }
            Report(-1, nullptr, kTimeOut);
            continue;
        }

        // As a wait on several handles does, the lowest ready slot wins.
        int slot = 0;
        while (fds[slot].revents == 0)
            ++slot;
        const short revents = fds[slot].revents;

        std::unique_lock<std::mutex> guard(lock_);
        if (slot == 0) {
            if (revents & (POLLNVAL | POLLERR)) {
                guard.unlock();
                Fail();
            } else if (rearm_) {
                control_.Reset();
                rearm_ = false;
                // An Arm that came while the last event was reported may have
                // been overtaken by the mode's switch to idle: it still holds.
                current_ = eArray::Handles;
            } else {
                Terminate();
            }
            continue;
        }
        // A descriptor that the owner removed while we waited is no news;
        // the next wait takes the set as it is now.
        bool watched = false;
        for (int i = 1; i < count_ && !watched; ++i)
            watched = handles_[i] == handles[slot] && data_[i] == data[slot];
        if (!watched || current_ != eArray::Handles)
            continue;
        if (revents & POLLNVAL) {
            guard.unlock();
            Fail(); // a watched descriptor that was closed
            continue;
        }
        ApplyMode();
        guard.unlock();
        Report(handles[slot], data[slot], (revents & POLLIN) ? kSignalled : kAbandoned);
    }
}
