#include "platform/ThreadId.h"

#include <unistd.h>

std::uint32_t GetCurrentThreadId()
{
    thread_local const std::uint32_t id = static_cast<std::uint32_t>(gettid());
    return id;
}
