#pragma once

// What the results keep of each file they list, beside the engine's item:
// the grid's paint cache (the picture, the media information record, the
// thumbnail and its state, the text preview). TItemStates holds one record
// per file the view needed; a file gets its record (its slot, a number kept
// in the item's display record, sItemDisplay::resultSlot) on the main thread
// when the grid first needs it (a painting, a request to one of its
// threads), before any grid thread can see the file. A file never painted
// takes no record: most files of a large result never are.
//
// Thread-safety: records never move while the table lives: the table grows
// by chunks, each twice the size of the one before, and the fixed directory
// of chunk pointers is never reallocated, so a grid thread may look a slot
// up while the main thread gives new ones. The grid's threads write the
// shared fields while the main thread paints: they are atomic, and the
// media information record is handed over whole.

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>

#include <QStringList>

#include "lib/SharedFields.h"
#include "scan/ScanItem.h"

// An object of the results grid that an item's state owns.
class TDisplayObject
{
public:
    virtual ~TDisplayObject() = default;
};

// The state of a listed file: 56 bytes, the fields widest first.
struct sItemState
{
    // The item the record was given to: a slot the item holds from another
    // table (results made and dropped before these) is not taken for its own.
    const TScanItem* item = nullptr;
    std::unique_ptr<TDisplayObject> picture;
    TPublished<TDisplayObject> mediaInfo;
    std::unique_ptr<TDisplayObject> thumbnail;
    // The first lines of a text file, read once for its preview (main thread).
    std::unique_ptr<QStringList> textPreview;
    // The earliest time (TickCount64) of the next thumbnail request.
    TRelaxed<std::uint64_t> retryTick = 0;
    TRelaxed<std::uint16_t> gridFlags = 0; // bit 0: media information requested
    TRelaxed<std::uint8_t> thumbState = 0;
    TRelaxed<std::uint8_t> thumbAttempts = 0;
};

class TItemStates
{
public:
    TItemStates() = default;
    ~TItemStates();
    TItemStates(const TItemStates&) = delete;
    TItemStates& operator=(const TItemStates&) = delete;

    // The item's record, given now when it has none of this table (main
    // thread; the item must sit in a group). A file whose card says it has
    // no thumbnail starts with its thumbnail judged.
    sItemState& Give(TScanItem* item);
    // The item's record; null when the table gave it none (any thread).
    sItemState* Find(const TScanItem* item) const
    {
        const std::uint32_t slot = SlotOf(item);
        if (slot == 0 || slot > count_.load(std::memory_order_acquire))
            return nullptr;
        sItemState* state = At(slot);
        return state->item == item ? state : nullptr;
    }
    // The records given so far.
    std::uint32_t Count() const { return count_.load(std::memory_order_relaxed); }

private:
    // Chunk k holds kFirstChunk << k records: 23 chunks cover every 32-bit slot.
    static constexpr int kFirstChunkBits = 10;
    static constexpr std::uint64_t kFirstChunk = std::uint64_t(1) << kFirstChunkBits;
    static constexpr int kChunks = 33 - kFirstChunkBits;

    static std::uint32_t SlotOf(const TScanItem* item)
    {
        return item != nullptr && item->display != nullptr ? item->display->resultSlot : 0;
    }
    // The record of a slot given already: chunk k starts at slot
    // (kFirstChunk << k) - kFirstChunk + 1.
    sItemState* At(std::uint32_t slot) const
    {
        const std::uint64_t n = std::uint64_t(slot) - 1 + kFirstChunk;
        const int high = int(std::bit_width(n)) - 1;
        return chunks_[std::size_t(high - kFirstChunkBits)].load(std::memory_order_acquire)
               + (n - (std::uint64_t(1) << high));
    }

    std::array<std::atomic<sItemState*>, kChunks> chunks_{};
    std::atomic<std::uint32_t> count_{0};
};
