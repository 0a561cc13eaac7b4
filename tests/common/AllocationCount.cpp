#include "common/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local std::uint64_t tCalls = 0;
thread_local std::uint64_t tBytes = 0;

} // namespace

void* operator new(std::size_t size)
{
    if (tCounting) {
        ++tCalls;
        tBytes += size;
    }
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace testutil {

TAllocationCount::TAllocationCount()
{
    tCalls = 0;
    tBytes = 0;
    tCounting = true;
}

TAllocationCount::~TAllocationCount()
{
    tCounting = false;
}

std::uint64_t TAllocationCount::Calls() const
{
    return tCalls;
}

std::uint64_t TAllocationCount::Bytes() const
{
    return tBytes;
}

} // namespace testutil
