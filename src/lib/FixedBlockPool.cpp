#include "lib/FixedBlockPool.h"

#include <cassert>
#include <new>

namespace {

// The link to the chunk made before, ahead of the blocks.
constexpr std::size_t kHeadBytes = 8;

} // namespace

TFixedBlockPool::TFixedBlockPool(std::size_t blockSize)
    : blockSize_(blockSize)
{
    assert(blockSize >= sizeof(void*) && blockSize % 8 == 0 && blockSize <= 4096);
}

TFixedBlockPool::~TFixedBlockPool()
{
    ReleaseChunks();
}

void TFixedBlockPool::ReleaseChunks()
{
    while (chunks_ != nullptr) {
        void* before = *static_cast<void**>(chunks_);
        ::operator delete(chunks_);
        chunks_ = before;
    }
    freeList_ = nullptr;
    fresh_ = freshEnd_ = nullptr;
    chunkCount_ = 0;
}

void* TFixedBlockPool::Allocate()
{
    std::lock_guard<std::mutex> hold(lock_);
    void* block;
    if (freeList_ != nullptr) {
        block = freeList_;
        freeList_ = *static_cast<void**>(block);
    } else {
        if (std::size_t(freshEnd_ - fresh_) < blockSize_) {
            auto* chunk = static_cast<std::uint8_t*>(::operator new(kChunkBytes));
            *reinterpret_cast<void**>(chunk) = chunks_;
            chunks_ = chunk;
            ++chunkCount_;
            fresh_ = chunk + kHeadBytes;
            freshEnd_ = chunk + kChunkBytes;
        }
        block = fresh_;
        fresh_ += blockSize_;
    }
    ++live_;
    return block;
}

void TFixedBlockPool::Free(void* block)
{
    if (block == nullptr)
        return;
    std::lock_guard<std::mutex> hold(lock_);
    assert(live_ > 0);
    --live_;
    if (live_ == 0) {
        ReleaseChunks();
        return;
    }
    *static_cast<void**>(block) = freeList_;
    freeList_ = block;
}

std::size_t TFixedBlockPool::LiveBlocks()
{
    std::lock_guard<std::mutex> hold(lock_);
    return live_;
}

std::size_t TFixedBlockPool::Chunks()
{
    std::lock_guard<std::mutex> hold(lock_);
    return chunkCount_;
}
