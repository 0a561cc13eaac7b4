#include "lib/FixedBlockPool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Blocks of three chunks and more: each distinct, aligned, whole (filled
// with its own byte, none overwrites another), reused after being given
// back, and the chunks go back when the last block does.
TEST(FixedBlockPoolTest, BlocksAcrossChunksAreDistinctAndChunksGoBackWithTheLastBlock)
{
    for (const std::size_t size : {std::size_t(8), std::size_t(24), std::size_t(256), std::size_t(4096)}) {
        SCOPED_TRACE(size);
        TFixedBlockPool pool(size);
        const std::size_t perChunk = (TFixedBlockPool::kChunkBytes - 8) / size;
        const std::size_t count = perChunk * 3 + 5;
        std::vector<std::uint8_t*> blocks;
        for (std::size_t i = 0; i < count; ++i) {
            auto* block = static_cast<std::uint8_t*>(pool.Allocate());
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
            std::memset(block, int(i & 0xFF), size);
            blocks.push_back(block);
        }
        EXPECT_EQ(pool.LiveBlocks(), count);
        EXPECT_GE(pool.Chunks(), 4u);
        std::set<std::uint8_t*> distinct(blocks.begin(), blocks.end());
        EXPECT_EQ(distinct.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_TRUE(std::all_of(blocks[i], blocks[i] + size, [&](std::uint8_t b) { return b == (i & 0xFF); }))
                << "block " << i;

        // Every other block back, then as many again: the freed ones serve.
        for (std::size_t i = 0; i < count; i += 2)
            pool.Free(blocks[i]);
        const std::size_t chunks = pool.Chunks();
        std::set<std::uint8_t*> freed;
        for (std::size_t i = 0; i < count; i += 2)
            freed.insert(blocks[i]);
        for (std::size_t i = 0; i < count; i += 2) {
            auto* block = static_cast<std::uint8_t*>(pool.Allocate());
            EXPECT_EQ(freed.count(block), 1u);
            blocks[i] = block;
        }
        EXPECT_EQ(pool.Chunks(), chunks);

        pool.Free(nullptr);
        for (std::size_t i = 0; i + 1 < count; ++i)
            pool.Free(blocks[i]);
        EXPECT_EQ(pool.Chunks(), chunks) << "a block still out keeps the chunks";
        pool.Free(blocks.back());
        EXPECT_EQ(pool.LiveBlocks(), 0u);
        EXPECT_EQ(pool.Chunks(), 0u);

        // And the pool serves again.
        void* again = pool.Allocate();
        EXPECT_EQ(pool.Chunks(), 1u);
        pool.Free(again);
    }
}

// Threads make and free blocks at once (a search's identification threads
// make items, the main thread frees them): no block is handed out twice.
TEST(FixedBlockPoolTest, ThreadsShareThePool)
{
    TFixedBlockPool pool(48);
    constexpr int kThreads = 4;
    constexpr int kBlocks = 5000;
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<void*> mine;
            for (int i = 0; i < kBlocks; ++i) {
                void* block = pool.Allocate();
                std::memset(block, t, 48);
                mine.push_back(block);
                if (i % 3 == 2) {
                    pool.Free(mine[mine.size() - 2]);
                    mine.erase(mine.end() - 2);
                }
            }
            kept[std::size_t(t)] = std::move(mine);
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<void*> all;
    std::size_t total = 0;
    for (int t = 0; t < kThreads; ++t) {
        for (void* block : kept[std::size_t(t)]) {
            const auto* bytes = static_cast<const std::uint8_t*>(block);
            EXPECT_TRUE(std::all_of(bytes, bytes + 48, [&](std::uint8_t b) { return b == t; }));
            all.insert(block);
            ++total;
        }
    }
    EXPECT_EQ(all.size(), total);
    EXPECT_EQ(pool.LiveBlocks(), total);
    for (void* block : all)
        pool.Free(block);
    EXPECT_EQ(pool.Chunks(), 0u);
}

struct sPooled : TPoolAllocated<sPooled>
{
    std::uint64_t words[5] = {1, 2, 3, 4, 5};
};

struct sPooledWider : sPooled
{
    std::uint64_t more[3] = {6, 7, 8};
};

// A class of the pool's size comes from its blocks, a wider derived class
// (deleted as itself) from the general allocator; each keeps its values.
TEST(FixedBlockPoolTest, PoolAllocatedClassesAndWiderDerivedOnes)
{
    std::vector<std::unique_ptr<sPooled>> pooled;
    std::vector<std::unique_ptr<sPooledWider>> wide;
    for (int i = 0; i < 3000; ++i) {
        pooled.push_back(std::make_unique<sPooled>());
        pooled.back()->words[0] = std::uint64_t(i);
        wide.push_back(std::make_unique<sPooledWider>());
        wide.back()->more[0] = std::uint64_t(i);
    }
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(pooled[std::size_t(i)]->words[0], std::uint64_t(i));
        ASSERT_EQ(pooled[std::size_t(i)]->words[4], 5u);
        ASSERT_EQ(wide[std::size_t(i)]->more[0], std::uint64_t(i));
        ASSERT_EQ(wide[std::size_t(i)]->words[4], 5u);
    }
    pooled.clear();
    wide.clear();
}

} // namespace
