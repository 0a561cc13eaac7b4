#pragma once

// The media reader's start and stop. The reader stands on the FFmpeg
// libraries (there is no system media framework to start), so starting it
// means finding those libraries loaded. The start-up calls MFStartup once and
// the shut-down MFShutdownOnce; workers only read the state.

#include <atomic>
#include <cstdint>

// 0 not started (at first and after MFShutdownOnce), 1 started, -1 the start
// failed.
extern std::atomic<std::int32_t> MFStartupState;

// 1 when the FFmpeg libraries are loaded; otherwise logs "MMF: MFStartup
// failed!" (Warning) and gives -1. The result is also the new state.
std::int32_t MFStartup();
// Forgets a start (or a failed one); nothing when none was made.
void MFShutdownOnce();
