#include "common/AllocationCount.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUENLOWE_ALLOC_COUNT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUENLOWE_ALLOC_COUNT_SANITIZED 1
#endif
#endif

namespace {

std::atomic<std::uint64_t> gCalls{0};
std::atomic<std::uint64_t> gBytes{0};
// Thread-local state of the executable itself: reading it allocates nothing.
thread_local bool tCounting = false;
thread_local int tForeign = 0;

inline void Note(std::size_t size)
{
    if (tCounting && tForeign == 0) {
        gCalls.fetch_add(1, std::memory_order_relaxed);
        gBytes.fetch_add(size, std::memory_order_relaxed);
    }
}

} // namespace

namespace benchalloc {

void Start()
{
    gCalls = 0;
    gBytes = 0;
    tCounting = true;
}

void Stop()
{
    tCounting = false;
}

sCount Counted()
{
    return sCount{gCalls.load(), gBytes.load()};
}

TForeignScope::TForeignScope()
{
    ++tForeign;
}

TForeignScope::~TForeignScope()
{
    --tForeign;
}

} // namespace benchalloc

#ifndef QUENLOWE_ALLOC_COUNT_SANITIZED

// glibc's allocator under its public names; free stays glibc's own.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);

extern "C" void* malloc(std::size_t size) noexcept
{
    Note(size);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept
{
    Note(count * size);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, std::size_t size) noexcept
{
    Note(size);
    return __libc_realloc(p, size);
}

void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

#else

void* operator new(std::size_t size)
{
    Note(size);
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}

#endif

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
