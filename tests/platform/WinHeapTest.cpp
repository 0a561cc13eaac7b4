#include "platform/WinHeap.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(WinHeap, BlocksGrowKeepingTheirContentsAndGoWithTheHeap)
{
    TPrivateHeap heap;
    std::vector<std::uint8_t*> blocks;
    for (int i = 0; i < 50; ++i) {
        auto* block = static_cast<std::uint8_t*>(heap.Alloc(16));
        ASSERT_NE(block, nullptr);
        std::memset(block, i, 16);
        blocks.push_back(block);
    }
    EXPECT_EQ(heap.Size(), 50u * 16);
    for (int i = 0; i < 50; i += 2) {
        auto* grown = static_cast<std::uint8_t*>(heap.ReAlloc(blocks[i], 4096));
        ASSERT_NE(grown, nullptr);
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(grown[k], i);
        blocks[i] = grown;
    }
    EXPECT_EQ(heap.Size(), 25u * 16 + 25u * 4096);
    heap.Free(blocks[1]);
    heap.Free(nullptr);
    EXPECT_EQ(heap.Size(), 24u * 16 + 25u * 4096);
    // The rest goes with the heap (the address sanitizer run checks that nothing leaks).
}

TEST(WinHeap, AHeapWithAMaximumRefusesWhatWouldPassIt)
{
    TPrivateHeap heap(100);
    void* a = heap.Alloc(60);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(heap.Alloc(41), nullptr);
    void* b = heap.Alloc(40);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(heap.ReAlloc(b, 41), nullptr); // refused: the block stays as it was
    EXPECT_EQ(heap.Size(), 100u);
    heap.Free(a);
    EXPECT_NE(heap.ReAlloc(b, 100), nullptr);
    EXPECT_EQ(heap.Alloc(SIZE_MAX), nullptr);
}

} // namespace
