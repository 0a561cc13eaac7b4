#pragma once

// Priorities of the program's worker threads, as the calling thread's own
// nice value (Linux schedules threads one by one): idle is SCHED_IDLE,
// lowest nice 10, lower nice 5, normal nice 0. An unprivileged process
// cannot raise a thread above its start, so the higher ones run as normal.

#include <cstdint>

enum class eThreadPriority : std::int8_t { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

// Sets the calling thread's priority; false (with the last error) when the
// system refuses. A priority above normal gives normal, logged once.
bool SetCurrentThreadPriority(eThreadPriority priority);
