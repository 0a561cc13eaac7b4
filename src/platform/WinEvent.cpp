#include "platform/WinEvent.h"

#include <cerrno>
#include <chrono>
#include <ctime>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/WinError.h"

TWinEvent::TWinEvent(bool signalled)
    : fd_(eventfd(signalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!fd_.IsOpen()) {
        const int code = SetLastErrorFromErrno();
        throw ExceptionEx(QStringLiteral("WinEvent.cpp"), __LINE__, QStringLiteral("TWinEvent"),
                          QStringLiteral("CreateEvent failed!"), eLogLevel::Error, WinErrorText(code), code);
    }
}

TWinEvent::~TWinEvent() = default;

void TWinEvent::Set()
{
    // The counter only needs to be above zero; a second Set adds to it and
    // one Reset still drains it all.
    const std::uint64_t one = 1;
    while (write(fd_.Get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TWinEvent::Reset()
{
    std::uint64_t value;
    while (read(fd_.Get(), &value, sizeof value) < 0 && errno == EINTR) {
    }
}

bool TWinEvent::Wait(std::uint32_t timeoutMs)
{
    pollfd fd{fd_.Get(), POLLIN, 0};
    return PollDescriptors(&fd, 1, timeoutMs) > 0;
}

bool TWinEvent::IsSet() const
{
    pollfd fd{fd_.Get(), POLLIN, 0};
    return PollDescriptors(&fd, 1, 0) > 0;
}

int PollDescriptors(pollfd* fds, std::size_t count, std::uint32_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        timespec left{};
        timespec* wait = nullptr;
        if (timeoutMs != INFINITE) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
            if (ns > 0) {
                left.tv_sec = static_cast<time_t>(ns / 1000000000);
                left.tv_nsec = static_cast<long>(ns % 1000000000);
            }
            wait = &left;
        }
        const int ready = ppoll(fds, count, wait, nullptr);
        if (ready >= 0 || errno != EINTR)
            return ready;
    }
}
