#include "startup/InitExe.h"

#include <chrono>

TInitExe* gInitExe = nullptr;

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kFileTimeOf1970 = 116444736000000000ULL;

std::uint64_t GetSystemTimeAsFileTime()
{
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto sinceEpoch = std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return kFileTimeOf1970 + std::uint64_t(sinceEpoch.count());
}

} // namespace

TInitExe::TInitExe()
    : StartTime(GetSystemTimeAsFileTime())
{
}
