#include "results/ItemStates.h"

#include <new>

#include "media/IdCards.h"

TItemStates::~TItemStates()
{
    const std::uint32_t count = count_.load();
    for (std::uint32_t slot = 1; slot <= count; ++slot)
        At(slot)->~sItemState();
    for (std::size_t k = 0; k < chunks_.size(); ++k) {
        sItemState* chunk = chunks_[k].load();
        if (chunk != nullptr)
            ::operator delete(chunk, std::align_val_t(alignof(sItemState)));
    }
}

sItemState& TItemStates::Give(TScanItem* item)
{
    if (sItemState* held = Find(item))
        return *held;
    // An item outside any group has no record to keep the slot in: it takes
    // one that names no group.
    if (item->display == nullptr)
        item->CreateDisplay(false);
    const std::uint32_t slot = count_.load(std::memory_order_relaxed) + 1;
    const std::uint64_t n = std::uint64_t(slot) - 1 + kFirstChunk;
    const int high = int(std::bit_width(n)) - 1;
    const std::size_t k = std::size_t(high - kFirstChunkBits);
    if (chunks_[k].load(std::memory_order_relaxed) == nullptr) {
        // Raw storage: a record is made when its slot is given, so the pages
        // of a chunk's unused end are never touched.
        auto* chunk = static_cast<sItemState*>(::operator new(
            sizeof(sItemState) * (kFirstChunk << k), std::align_val_t(alignof(sItemState))));
        chunks_[k].store(chunk, std::memory_order_release);
    }
    sItemState* state = new (At(slot)) sItemState;
    state->item = item;
    if (item->card != nullptr && item->card->CodecThumb == ccNoThumbnail)
        state->thumbState = 3;
    item->display->resultSlot = slot;
    count_.store(slot, std::memory_order_release);
    return *state;
}
