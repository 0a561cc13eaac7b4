#pragma once

// Whether a process still runs, for the tests of child processes that must
// not outlive their call.

#include <sys/types.h>

namespace testutil {

// True while the process exists and is no zombie (one nobody reaps has ended).
bool ProcessRuns(pid_t pid);
// Waits (up to 10 s) for the end of a process that was sent its end; true
// once it has ended.
bool ProcessEnds(pid_t pid);

} // namespace testutil
