#pragma once

// The calling thread's id as the program stores it (row locks, view tables):
// the kernel's thread id, which is unique among the running threads of the
// system, as a Windows thread id is. Safe on any thread.

#include <cstdint>

std::uint32_t GetCurrentThreadId();
