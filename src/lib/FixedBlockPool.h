#pragma once

// Blocks of one size carved from chunks of about 64 KiB, for objects a
// program holds by the million: each block costs its own bytes only, where
// the general allocator adds a head of 8 bytes and rounds up to 16. A block
// given back waits in the pool for the next request; the chunks go back to
// the general allocator together, when no block is handed out any more (for
// the items of searches: when the last search is closed).
//
// Thread-safety: every operation may be called from any thread (one lock).

#include <cstddef>
#include <cstdint>
#include <mutex>

class TFixedBlockPool
{
public:
    // blockSize: at least a pointer's size, a multiple of 8, at most 4 KiB.
    explicit TFixedBlockPool(std::size_t blockSize);
    // Frees the chunks; no block may be used after it.
    ~TFixedBlockPool();
    TFixedBlockPool(const TFixedBlockPool&) = delete;
    TFixedBlockPool& operator=(const TFixedBlockPool&) = delete;

    // A block of the pool's size, aligned on 8 bytes; std::bad_alloc when
    // there is no memory.
    void* Allocate();
    // Gives back a block that Allocate returned; nothing for null.
    void Free(void* block);

    std::size_t BlockSize() const { return blockSize_; }
    // Blocks handed out and not given back, and chunks held.
    std::size_t LiveBlocks();
    std::size_t Chunks();

    // A chunk's bytes: 64 KiB less the general allocator's head, so that a
    // chunk takes 64 KiB of the heap.
    static constexpr std::size_t kChunkBytes = 64 * 1024 - 16;

private:
    void ReleaseChunks();

    const std::size_t blockSize_;
    std::mutex lock_;
    void* chunks_ = nullptr;   // each chunk's first word links the one made before
    void* freeList_ = nullptr; // blocks given back, each holding the next
    std::uint8_t* fresh_ = nullptr; // the current chunk's blocks never handed out
    std::uint8_t* freshEnd_ = nullptr;
    std::size_t live_ = 0;
    std::size_t chunkCount_ = 0;
};

// Class-level allocation from a pool of blocks of the class's size, for a
// class made by the million: the class derives from TPoolAllocated<itself>.
// A class derived from it again (of another size) gets the general
// allocator. The pool is never destroyed: objects may outlive every other
// static object.
template <class T>
class TPoolAllocated
{
public:
    static void* operator new(std::size_t size)
    {
        return size == sizeof(T) ? Blocks().Allocate() : ::operator new(size);
    }
    static void operator delete(void* object, std::size_t size)
    {
        if (size == sizeof(T))
            Blocks().Free(object);
        else
            ::operator delete(object);
    }

private:
    static TFixedBlockPool& Blocks()
    {
        static TFixedBlockPool* blocks = new TFixedBlockPool(sizeof(T));
        return *blocks;
    }
};
