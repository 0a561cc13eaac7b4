#pragma once

// A thread that nobody joins, with a stack of a chosen size: for the many
// short workers that own everything they use and free it themselves when
// their body returns (std::thread cannot choose its stack).
//
// Thread safety: any thread.

#include <cstddef>
#include <functional>

// Runs body on a new detached thread with a stack of stackBytes (raised to
// the system's minimum). 0 when the thread runs, else the failure (a Windows
// error number) and body was not run and has been destroyed.
int StartDetachedThread(std::function<void()> body, std::size_t stackBytes);
