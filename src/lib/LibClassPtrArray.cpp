#include "lib/LibClassPtrArray.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "platform/CapacitySchedule.h"
#include "platform/WinHeap.h"

namespace {
// A block whose size in bytes does not fit in 32 bits is never made.
constexpr std::uint64_t kMaxBlockBytes = std::numeric_limits<std::uint32_t>::max();
} // namespace

std::int32_t TPtrArray::NextCapacity(std::int32_t newCount)
{
    if (newCount < 0)
        return -1;
    if (newCount == 1)
        return kFirstScheduledCapacity;
    return CapacityAfter(newCount - 1);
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
