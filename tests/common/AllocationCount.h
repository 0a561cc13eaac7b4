#pragma once

// Counts the operator new calls of the calling thread while an object of
// TAllocationCount lives, for checks that a hot path allocates nothing.
// AllocationCount.cpp replaces the global operator new of the program that
// links it (a test folder or the benchmarks), so it is not part of the shared
// test library: a program adds it on its own.

#include <cstdint>

namespace testutil {

class TAllocationCount
{
public:
    TAllocationCount();
    ~TAllocationCount();

    TAllocationCount(const TAllocationCount&) = delete;
    TAllocationCount& operator=(const TAllocationCount&) = delete;

    std::uint64_t Calls() const;
    std::uint64_t Bytes() const;
};

} // namespace testutil
