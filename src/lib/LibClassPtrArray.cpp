#include "lib/LibClassPtrArray.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <new>

#include "platform/WinHeap.h"

namespace {
// Small steps first, then about 1.5 times each step up to 40965; after that
// the schedule nearly doubles once, then grows by 1.2, about 1.36 and from
// 134105 on by about 1.3, up to the largest int32.
constexpr std::array<std::int32_t, 67> kCapacities = {
    3,         4,         6,         8,         9,          11,         13,         19,         28,
    42,        63,        94,        141,       211,        316,        474,        711,        1066,
    1599,      2398,      3597,      5395,      8092,       12138,      18207,      27310,      40965,
    81912,     98296,     134105,    174337,    226639,     294631,     383021,     497928,     647306,
    841499,    1093949,   1422134,   1848775,   2403408,    3124431,    4061760,    5280289,    6864376,
    8923689,   11600796,  15081035,  19605346,  25486950,   33133036,   43072947,   55994832,   72793282,
    94631267,  123020647, 159926842, 207904895, 270276364,  351359274,  456767057,  593797174,  771936327,
    1003517225, 1304572394, 1695944112, 2147483647};

// A block whose size in bytes does not fit in 32 bits is never made.
constexpr std::uint64_t kMaxBlockBytes = std::numeric_limits<std::uint32_t>::max();
} // namespace

std::int32_t TPtrArray::NextCapacity(std::int32_t newCount)
{
    if (newCount < 0)
        return -1;
    if (newCount == 1)
        return kCapacities[0];
    const auto last = kCapacities.end() - 1; // no step after the largest capacity
    const auto found = std::lower_bound(kCapacities.begin(), last, newCount - 1);
    if (found != last && *found == newCount - 1)
        return *(found + 1);
    return 0;
}

bool TPtrArray::Reserve(TPrivateHeap* heap, std::int32_t capacity)
{
    if (capacity <= 0 || capacity < count)
        return false;
    const std::uint64_t bytes = std::uint64_t(capacity) * sizeof(void*);
    if (bytes > kMaxBlockBytes)
        return false;
    void* block = heap != nullptr ? heap->ReAlloc(items, bytes) : std::realloc(items, bytes);
    if (block == nullptr)
        return false;
    items = static_cast<void**>(block);
    return true;
}

void* TPtrArray::Add(void* pointer)
{
    const std::int32_t capacity = count == std::numeric_limits<std::int32_t>::max() ? -1 : NextCapacity(count + 1);
    if (capacity != 0 && !Reserve(nullptr, capacity))
        return nullptr;
    items[count] = pointer;
    ++count;
    return pointer;
}

TPtrArray* NewPtrArray()
{
    return new (std::nothrow) TPtrArray{0, nullptr};
}

void FreePtrArray(TPtrArray* array)
{
    if (array == nullptr)
        return;
    std::free(array->items);
    delete array;
}
