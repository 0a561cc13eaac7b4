#include "lib/LibClassPtrArray.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/WinHeap.h"

namespace {

void* P(std::intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

// The schedule as the program defines it.
const std::vector<std::int32_t> kSchedule = {
    3,         4,         6,          8,          9,          11,         13,        19,        28,
    42,        63,        94,         141,        211,        316,        474,       711,       1066,
    1599,      2398,      3597,       5395,       8092,       12138,      18207,     27310,     40965,
    81912,     98296,     134105,     174337,     226639,     294631,     383021,    497928,    647306,
    841499,    1093949,   1422134,    1848775,    2403408,    3124431,    4061760,   5280289,   6864376,
    8923689,   11600796,  15081035,   19605346,   25486950,   33133036,   43072947,  55994832,  72793282,
    94631267,  123020647, 159926842,  207904895,  270276364,  351359274,  456767057, 593797174, 771936327,
    1003517225, 1304572394, 1695944112, 2147483647};

// Appends in the heap form, as its callers do.
bool HeapAppend(TPtrArray& array, TPrivateHeap& heap, void* pointer)
{
    const std::int32_t capacity = TPtrArray::NextCapacity(array.count + 1);
    if (capacity != 0 && !array.Reserve(&heap, capacity))
        return false;
    array.items[array.count++] = pointer;
    return true;
}

TEST(PtrArray, NextCapacityWalksTheScheduleStepByStep)
{
    EXPECT_EQ(TPtrArray::NextCapacity(1), 3);
    for (std::size_t i = 0; i + 1 < kSchedule.size(); ++i)
        EXPECT_EQ(TPtrArray::NextCapacity(kSchedule[i] + 1), kSchedule[i + 1]) << kSchedule[i];

    const std::int32_t noStep[] = {0,     2,     3,     6,     8,          11,        13,  15, 19,
                                   21,    40965, 40967, 81912, 81914, 2147483646, 2147483647};
    for (std::int32_t n : noStep)
        EXPECT_EQ(TPtrArray::NextCapacity(n), 0) << n;
    EXPECT_EQ(TPtrArray::NextCapacity(std::numeric_limits<std::int32_t>::min()), -1);
    EXPECT_EQ(TPtrArray::NextCapacity(-1), -1);
}

// The heap shows the block's size: the capacity after n appends.
TEST(PtrArray, TheBlockHasTheCapacityOfTheScheduleForItsCount)
{
    const struct
    {
        int appends;
        std::size_t capacity;
    } cases[] = {{1, 3}, {3, 3}, {4, 4}, {5, 6}, {7, 8}, {9, 9}, {10, 11}, {13, 13}, {14, 19}, {20, 28}, {1000, 1066}};
    for (const auto& c : cases) {
        TPrivateHeap heap;
        TPtrArray array{0, nullptr};
        for (int i = 0; i < c.appends; ++i)
            ASSERT_TRUE(HeapAppend(array, heap, P(i + 1)));
        EXPECT_EQ(heap.Size(), c.capacity * sizeof(void*)) << c.appends;
        ASSERT_EQ(array.Count(), c.appends);
        for (int i = 0; i < c.appends; ++i)
            ASSERT_EQ(array.Item(i), P(i + 1));
    }
}

TEST(PtrArray, PlainArraysKeepTheOrderOfAppending)
{
    TPtrArray* array = NewPtrArray();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->Count(), 0);
    EXPECT_EQ(array->items, nullptr);
    for (std::intptr_t i = 1; i <= 5000; ++i)
        ASSERT_EQ(array->Add(P(i)), P(i));
    ASSERT_EQ(array->Count(), 5000);
    for (std::int32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(array->Item(i), P(i + 1));
    // A null pointer is stored, and answered as null.
    EXPECT_EQ(array->Add(nullptr), nullptr);
    EXPECT_EQ(array->Count(), 5001);
    FreePtrArray(array);
    FreePtrArray(nullptr);
}

// A full heap refuses to grow the block; the array stays as it was.
TEST(PtrArray, AHeapThatCannotGrowTheBlockLeavesTheArrayUnchanged)
{
    TPrivateHeap heap(8 * sizeof(void*));
    TPtrArray array{0, nullptr};
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(HeapAppend(array, heap, P(i + 1)));
    EXPECT_FALSE(HeapAppend(array, heap, P(9))); // the 9th needs 9 slots
    ASSERT_EQ(array.Count(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(array.Item(i), P(i + 1));
}

// The limits give refusals, never an overflow or a block too small.
TEST(PtrArray, ReserveAndAddRefuseWhatTheLimitsForbid)
{
    TPtrArray array{0, nullptr};
    for (std::intptr_t i = 1; i <= 5; ++i)
        ASSERT_EQ(array.Add(P(i)), P(i));
    void* const block = array.items;
    // A block whose size in bytes does not fit in 32 bits.
    EXPECT_FALSE(array.Reserve(nullptr, std::int32_t((std::uint64_t(1) << 32) / sizeof(void*))));
    EXPECT_FALSE(array.Reserve(nullptr, std::numeric_limits<std::int32_t>::max()));
    TPrivateHeap heap;
    EXPECT_FALSE(array.Reserve(&heap, std::numeric_limits<std::int32_t>::max()));
    // Less room than the pointers held, none, or the overflow answer.
    EXPECT_FALSE(array.Reserve(nullptr, 4));
    EXPECT_FALSE(array.Reserve(nullptr, 0));
    EXPECT_FALSE(array.Reserve(nullptr, -1));
    EXPECT_EQ(array.items, block);
    EXPECT_EQ(array.Count(), 5);
    std::free(array.items);

    // Counts that only a huge array reaches: the next step's block is too
    // large, and past the largest count the count has overflowed.
    TPtrArray huge{771936327, nullptr};
    EXPECT_EQ(huge.Add(P(1)), nullptr);
    EXPECT_EQ(huge.Count(), 771936327);
    TPtrArray full{std::numeric_limits<std::int32_t>::max(), nullptr};
    EXPECT_EQ(full.Add(P(1)), nullptr);
    EXPECT_EQ(full.Count(), std::numeric_limits<std::int32_t>::max());
}

} // namespace
