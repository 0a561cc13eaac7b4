#pragma once

// Private heaps: an arena of blocks that are allocated, grown and freed one
// by one and all go at once with the heap. A heap may be given a maximum
// size; an allocation beyond it fails as it would on a full heap.
//
// Thread-safety: none; a heap is used by one thread at a time (the program's
// heaps are made without serialisation).

#include <cstddef>

class TPrivateHeap
{
public:
    // maximumBytes 0: the heap grows as long as the system gives memory.
    explicit TPrivateHeap(std::size_t maximumBytes = 0);
    // Frees every block still allocated.
    ~TPrivateHeap();

    TPrivateHeap(const TPrivateHeap&) = delete;
    TPrivateHeap& operator=(const TPrivateHeap&) = delete;

    // A block of bytes (aligned for any type), null when it cannot be made.
    void* Alloc(std::size_t bytes);
    // Grows or shrinks a block of this heap, keeping its contents up to the
    // smaller size; null when it cannot, and the block then stays as it was.
    void* ReAlloc(void* block, std::size_t bytes);
    // Frees a block of this heap; nothing for null.
    void Free(void* block);

    // Bytes held in blocks now.
    std::size_t Size() const { return used_; }

private:
    struct sBlockHead;

    bool Fits(std::size_t oldBytes, std::size_t newBytes) const;
    void Link(sBlockHead* head);
    void Unlink(sBlockHead* head);

    const std::size_t maximum_;
    std::size_t used_ = 0;
    sBlockHead* first_ = nullptr;
};
