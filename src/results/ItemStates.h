#pragma once

// What the results keep of each file they list, beside the engine's item:
// the user's state of the file (selected and its place in the selection
// list, hidden, its highlight subgroup, the file state a file job left),
// and the grid's paint cache with the error a file job left (the picture,
// the media information record, the thumbnail and its state, the text
// preview). TItemStates holds one state per file that has any of it; a file
// gets its state (its slot, a number kept in the item's display record,
// sItemDisplay::resultSlot) on the main thread when its state is first
// written (a selection, a hiding, a highlight, a file job's snapshot) or
// when the grid first needs it (a painting, a request to one of its
// threads), before any other thread can see the file. A file without a
// state reads that of a fresh one: present, not selected, not hidden, in no
// highlight subgroup. Most files of a large result never take one.
//
// The states lie dense, 16 bytes a slot; the paint caches of the same slots
// lie in a table of their own, whose chunks are made (every record of the
// chunk at once) when the main thread first asks for a cache of one of
// their slots: selecting or hiding a million files makes no cache.
//
// The table also answers, on these states, what the results ask of a group:
// its visible files (not hidden, and not deleted or moved where the search
// hides empty groups), the selected ones, its counts and volumes, its
// highlight subgroups.
//
// Thread-safety: records never move while the table lives: the table grows
// by chunks, each twice the size of the one before, and the fixed directory
// of chunk pointers is never reallocated, so a grid thread or a file job may
// look a slot up while the main thread gives new ones; the same holds for
// the caches' chunks. The grid's threads write the paint cache and a file
// job the file state and error while the main thread paints: those fields
// are atomic, and the media information record is handed over whole.
// Everything else is the main thread's.

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>

#include <vector>

#include <QStringList>

#include "lib/SharedFields.h"
#include "scan/ScanItem.h"

class TGroupItems;

// An object of the results grid that an item's state owns.
class TDisplayObject
{
public:
    virtual ~TDisplayObject() = default;
};

// The user's state of a listed file: 16 bytes, kept dense so that a walk
// over a million files (a selection, a hiding) reads a quarter of a cache
// line a file beside the item.
struct sItemState
{
    // The item the record was given to: a slot the item holds from another
    // table (results made and dropped before these) is not taken for its own.
    TScanItem* item = nullptr;
    // Where the selection list keeps the file, counted from 1; 0 while it is
    // not in the list.
    std::uint32_t selectionSlot = 0;
    // The highlight subgroup the file is painted in; kNoSubgroup none.
    std::int16_t highlightSubgroup = 0x7FFF;
    TRelaxed<std::uint8_t> fileState = 0; // 0 present, 1 fault, 3 deleted, 4 moved
    std::uint8_t selected : 1 = 0;
    std::uint8_t hidden : 1 = 0;

    static constexpr std::int16_t kNoSubgroup = 0x7FFF;

    // Hidden by the user, or deleted or moved where the search hides empty
    // groups (autoHideEmptyGroups); on a file state the caller has read
    // once (a file job may write it meanwhile).
    bool IsHiddenOrGone(bool autoHideEmptyGroups, std::uint8_t state) const
    {
        return hidden != 0 || (autoHideEmptyGroups && (state == 3 || state == 4));
    }
    bool IsHiddenOrGone(bool autoHideEmptyGroups) const
    {
        return IsHiddenOrGone(autoHideEmptyGroups, fileState.load());
    }
};
static_assert(sizeof(sItemState) == 16, "a file's state takes 16 bytes");

// What the grid keeps of a listed file to paint it, and the error the last
// file job on it left: the picture, the media information record, the
// thumbnail and its state, the text preview.
struct sItemCache
{
    std::unique_ptr<TDisplayObject> picture;
    TPublished<TDisplayObject> mediaInfo;
    std::unique_ptr<TDisplayObject> thumbnail;
    // The first lines of a text file, read once for its preview (main thread).
    std::unique_ptr<QStringList> textPreview;
    // The earliest time (TickCount64) of the next thumbnail request.
    TRelaxed<std::uint64_t> retryTick = 0;
    // The system error of the last file job on the file; the platform's
    // numbers for errors without a Windows one need 32 bits.
    TRelaxed<std::uint32_t> errorCode = 0;
    TRelaxed<std::uint16_t> gridFlags = 0; // bit 0: media information requested
    TRelaxed<std::uint8_t> thumbState = 0;
    TRelaxed<std::uint8_t> thumbAttempts = 0;
};

// What the results count of a group's files.
struct sGroupStats
{
    std::int32_t Items = 0;
    std::int32_t PresentVisible = 0;
    std::int32_t Selected = 0;
    std::int32_t SelectedPresent = 0;
    std::int32_t Visible = 0;
    std::uint64_t PresentVolume = 0;
    std::uint64_t DuplicateVolume = 0;
};

// Tolerances in percent of the highlight criteria 8, 9, 11 and 12 (the
// defaults of the settings SameDimension100, SameDuration100, SameRate100,
// SameBitrate100).
struct sHighlightTolerances
{
    std::int32_t SameDimension100 = 1;
    std::int32_t SameDuration100 = 1;
    std::int32_t SameRate100 = 1;
    std::int32_t SameBitrate100 = 1;
};
inline constexpr sHighlightTolerances kHighlightTolerances{};

class TItemStates
{
public:
    TItemStates() = default;
    ~TItemStates();
    TItemStates(const TItemStates&) = delete;
    TItemStates& operator=(const TItemStates&) = delete;

    // The item's state, given now when it has none of this table (main
    // thread; the item must sit in a group).
    sItemState& Give(TScanItem* item);
    // The item's paint cache, given now with its state when it has none
    // (main thread). A file whose card says it has no thumbnail starts with
    // its thumbnail judged.
    sItemCache& GiveCache(TScanItem* item);
    // The item's paint cache; null while it has none (any thread).
    sItemCache* FindCache(const TScanItem* item) const
    {
        if (Find(item) == nullptr)
            return nullptr;
        const std::uint32_t slot = item->display->resultSlot;
        sItemCache* chunk = cacheChunks_[ChunkOf(slot)].load(std::memory_order_acquire);
        return chunk != nullptr ? chunk + IndexInChunk(slot) : nullptr;
    }
    // The item's record; null when the table gave it none (any thread).
    sItemState* Find(const TScanItem* item) const
    {
        const std::uint32_t slot = SlotOf(item);
        if (slot == 0 || slot > count_.load(std::memory_order_acquire))
            return nullptr;
        sItemState* state = At(slot);
        return state->item == item ? state : nullptr;
    }
    // The item's state: its record, or that of a fresh one when it has none.
    const sItemState& Read(const TScanItem* item) const
    {
        const sItemState* state = Find(item);
        return state != nullptr ? *state : kFresh;
    }
    // The records given so far.
    std::uint32_t Count() const { return count_.load(std::memory_order_relaxed); }

    // --- A file's state ----------------------------------------------------------------

    // Whether the item is in a group and visible there: not hidden, and not
    // deleted or moved where the search hides empty groups.
    bool IsHiddenOrGone(const TScanItem* item, bool autoHideEmptyGroups) const
    {
        return item != nullptr && item->display != nullptr && Read(item).IsHiddenOrGone(autoHideEmptyGroups);
    }
    // Present (file state 0) or in fault (1), or no state at all.
    bool IsPresent(const TScanItem* item) const { return Read(item).fileState < 2; }
    bool IsSelected(const TScanItem* item) const { return Read(item).selected != 0; }
    std::int16_t Highlight(const TScanItem* item) const { return Read(item).highlightSubgroup; }
    // The file deleted (file state 3), by a job or found gone (main thread).
    void MarkDeleted(TScanItem* item);

    // --- A group's files on their states (main thread) ---------------------------------

    // Every file of the group hidden, deleted or moved (files with no
    // display state make it false).
    bool AllItemsGone(const TGroupItems& group) const;
    // Hidden by the user, or its files all hidden or gone where the search
    // hides empty groups (the results' view filters hide groups too).
    bool IsHidden(const TGroupItems& group) const;
    // Criterion 1 to 12 numbers the subgroups of the visible files (7: the
    // same-content subgroups); 0 clears them; 13 gives the visible selected
    // files the subgroup value (unless the group shows 13 already: then only
    // the value is given).
    void HighlightSubgroups(TGroupItems& group, std::int32_t criterion, std::int16_t value);
    // The files by subgroup, the master's subgroup first and the master first.
    void SortBySubgroup(TGroupItems& group) const;
    // The hidden files shown again; how many.
    int UnhideItems(const TGroupItems& group);
    // The selected files hidden; how many.
    int HideSelectedItems(const TGroupItems& group);
    // The index of the first selected file from index on (backwards for
    // Prev; INT32_MAX the last file); -1 none.
    int NextSelectedIndex(const TGroupItems& group, int index) const;
    int PrevSelectedIndex(const TGroupItems& group, int index) const;
    void GetSelectedItems(const TGroupItems& group, std::vector<TScanItem*>& list) const;
    // The index of the first visible file after the n-th visible one (present
    // too when asked); -1 none.
    int NextVisibleIndex(const TGroupItems& group, int n, bool present) const;
    // The n-th visible file; null none.
    TScanItem* GetVisibleItem(const TGroupItems& group, int n) const;
    sGroupStats GetStats(const TGroupItems& group) const;
    int GetVisibleCount(const TGroupItems& group) const;
    int GetSelectedCount(const TGroupItems& group, bool present) const;
    // The first visible file was deleted and a present visible one is left.
    bool MasterDeleted(const TGroupItems& group) const;
    // A deleted first visible file gives its place to the next present
    // visible one: false when nothing changed.
    bool ReplaceDeletedMaster(TGroupItems& group) const;

private:
    // Chunk k holds kFirstChunk << k records: 23 chunks cover every 32-bit slot.
    static constexpr int kFirstChunkBits = 10;
    static constexpr std::uint64_t kFirstChunk = std::uint64_t(1) << kFirstChunkBits;
    static constexpr int kChunks = 33 - kFirstChunkBits;

    static std::uint32_t SlotOf(const TScanItem* item)
    {
        return item != nullptr && item->display != nullptr ? item->display->resultSlot : 0;
    }
    // Chunk k starts at slot (kFirstChunk << k) - kFirstChunk + 1.
    static std::size_t ChunkOf(std::uint32_t slot)
    {
        const std::uint64_t n = std::uint64_t(slot) - 1 + kFirstChunk;
        return std::size_t(int(std::bit_width(n)) - 1 - kFirstChunkBits);
    }
    static std::uint64_t IndexInChunk(std::uint32_t slot)
    {
        const std::uint64_t n = std::uint64_t(slot) - 1 + kFirstChunk;
        return n - (std::uint64_t(1) << (std::bit_width(n) - 1));
    }
    // The state of a slot given already.
    sItemState* At(std::uint32_t slot) const
    {
        return chunks_[ChunkOf(slot)].load(std::memory_order_acquire) + IndexInChunk(slot);
    }
    // A cache for a file whose card says it has no thumbnail starts with
    // the thumbnail judged.
    static void StartCache(sItemCache& cache, const TScanItem* item);

    // Numbers the subgroups of the visible files by one key each (the
    // equality criteria), every former mark taken off.
    void NumberEqualSubgroups(TGroupItems& group, std::int32_t criterion);

    // What a file without a record reads.
    static const sItemState kFresh;

    std::array<std::atomic<sItemState*>, kChunks> chunks_{};
    std::array<std::atomic<sItemCache*>, kChunks> cacheChunks_{};
    std::atomic<std::uint32_t> count_{0};
};
