#pragma once

// A copy of bytes that ends where an unreadable page begins: a reader handed
// Data and the size that reads one byte past them crashes the test in any
// build (a sanitizer alone misses compares that the compiler inlines).

#include <cstddef>
#include <cstdint>

namespace testutil {

class TGuardedCopy
{
public:
    TGuardedCopy(const void* bytes, std::size_t size);
    ~TGuardedCopy();
    TGuardedCopy(const TGuardedCopy&) = delete;
    TGuardedCopy& operator=(const TGuardedCopy&) = delete;

    const std::uint8_t* Data;

private:
    std::uint8_t* Base;
    std::size_t Length;
};

} // namespace testutil
