#pragma once

// Manual-reset events. An event is an eventfd whose counter is left in place
// while the event is signalled: the descriptor stays readable until Reset, so
// a thread waits for one event alone (Wait) or for several descriptors at once
// with poll() (PollDescriptors), as the wait-for-objects thread does.
//
// Thread-safety: Set, Reset, Wait and IsSet may be called from any thread at
// any time; the kernel orders them.

#include <cstddef>
#include <cstdint>

#include <poll.h>

#include "platform/FileAccess.h"

// The time-out that never expires.
constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

class TWinEvent
{
public:
    // Throws ExceptionEx when the system has no descriptor to give.
    explicit TWinEvent(bool signalled);
    ~TWinEvent();

    TWinEvent(const TWinEvent&) = delete;
    TWinEvent& operator=(const TWinEvent&) = delete;

    void Set();
    void Reset();
    // True when the event is signalled within timeoutMs (INFINITE: no time-out).
    bool Wait(std::uint32_t timeoutMs);
    bool IsSet() const;

    // The descriptor to poll for POLLIN; owned by the event.
    int Handle() const { return fd_.Get(); }

private:
    TFileHandle fd_;
};

// poll() over fds for up to timeoutMs (INFINITE: no time-out), started over
// with the time left when a signal interrupts it. Returns what poll returns:
// the number of ready descriptors, 0 on time-out, -1 with errno on failure.
int PollDescriptors(pollfd* fds, std::size_t count, std::uint32_t timeoutMs);
