#pragma once

// The start-up object: one per run, made first by the program's entry point
// and reached through gInitExe; never freed during the run. So far it holds
// what the log needs: the moment the run started. Read-only after construction.

#include <cstdint>

class TInitExe
{
public:
    // Stamps the start time; cannot fail.
    TInitExe();

    // When the run started: a FILETIME count, 100-nanosecond intervals since
    // 1 January 1601, UTC.
    std::uint64_t StartTime;
};

// Null before the entry point makes the start-up object.
extern TInitExe* gInitExe;
