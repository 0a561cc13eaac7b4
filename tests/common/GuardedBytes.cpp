#include "common/GuardedBytes.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

namespace testutil {

TGuardedCopy::TGuardedCopy(const void* bytes, std::size_t size)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    Length = (size + page - 1) / page * page + page;
    void* base = mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    Base = static_cast<std::uint8_t*>(base);
    if (mprotect(Base + Length - page, page, PROT_NONE) != 0) {
        munmap(Base, Length);
        throw std::runtime_error("mprotect failed");
    }
    std::uint8_t* data = Base + Length - page - size;
    if (size != 0)
        std::memcpy(data, bytes, size);
    Data = data;
}

TGuardedCopy::~TGuardedCopy()
{
    munmap(Base, Length);
}

} // namespace testutil
