#pragma once

// Counts the allocations of the program that links it (a test folder or the
// benchmarks) while it is asked to: operator new, and under it malloc,
// calloc and realloc (glibc's own allocator does the work). Only the thread that started counting is counted,
// and not while a TForeignScope lives on it: a library's calls can be marked
// so, leaving the program's own allocations. In sanitizer builds the
// sanitizer owns malloc: only operator new is counted there.
//
// AllocationCount.cpp replaces the allocator's entry points of the program
// that links it, so it is not part of the shared test library: a program
// adds it on its own.
//
// Thread-safety: Start, Stop and Counted from one thread at a time.

#include <cstdint>

namespace benchalloc {

struct sCount
{
    std::uint64_t Calls = 0;
    std::uint64_t Bytes = 0;
};

// Zeroes the count and counts this thread's allocations until Stop.
void Start();
void Stop();
sCount Counted();

// Allocations made on this thread while one lives are not counted.
class TForeignScope
{
public:
    TForeignScope();
    ~TForeignScope();
    TForeignScope(const TForeignScope&) = delete;
    TForeignScope& operator=(const TForeignScope&) = delete;
};

} // namespace benchalloc

namespace testutil {

// Counts the calling thread's allocations while it lives, for checks that a
// hot path allocates nothing.
class TAllocationCount
{
public:
    TAllocationCount() { benchalloc::Start(); }
    ~TAllocationCount() { benchalloc::Stop(); }

    TAllocationCount(const TAllocationCount&) = delete;
    TAllocationCount& operator=(const TAllocationCount&) = delete;

    std::uint64_t Calls() const { return benchalloc::Counted().Calls; }
    std::uint64_t Bytes() const { return benchalloc::Counted().Bytes; }
};

} // namespace testutil
