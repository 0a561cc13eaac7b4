#pragma once

// A minimal growable array of untyped pointers: a count and a block of slots,
// with no capacity field. The capacity is a fixed function of the count: the
// block is regrown only when an append makes the count a step count (1, and
// each capacity of the schedule plus one), and then gets the next capacity.
//
// Two forms share the record and the schedule. The plain form (NewPtrArray,
// Add, FreePtrArray) takes its blocks from the run-time allocator. In the
// heap form the caller appends itself, growing the block with Reserve on a
// private heap first when NextCapacity asks for it; such arrays go with
// their heap and are never given to Add or FreePtrArray.
//
// Thread-safety: none; an array belongs to one thread at a time.

#include <cassert>
#include <cstdint>

class TPrivateHeap;

struct TPtrArray
{
    std::int32_t count;
    void** items; // null until the first append; exactly the capacity for count

    // Appends pointer and returns it; null when the block could not grow, and
    // the array is then unchanged (a null pointer appended also gives null).
    void* Add(void* pointer);
    std::int32_t Count() const { return count; }
    // Precondition: 0 <= index < count.
    void* Item(std::int32_t index) const { assert(index >= 0 && index < count); return items[index]; }

    // The capacity that the block must get when the count becomes newCount:
    // the next capacity of the schedule at a step count, 0 when the block is
    // large enough, -1 for a count that has overflowed (any negative one).
    static std::int32_t NextCapacity(std::int32_t newCount);
    // Gives the block room for capacity slots, on heap or, without one, from
    // the run-time allocator; the pointers held are kept. False, with the
    // block as it was, when the allocation fails, when the block's size in
    // bytes does not fit in 32 bits, or when capacity is below the count or
    // not positive.
    bool Reserve(TPrivateHeap* heap, std::int32_t capacity);
};

// A new empty array from the run-time allocator; null when there is no memory.
TPtrArray* NewPtrArray();
// Frees the block and the array; nothing for null.
void FreePtrArray(TPtrArray* array);
