#pragma once

// The selected items of a results grid, in the order in which they were
// selected. An item is in the list exactly when the selected flag of its
// state in the results' table is set, so membership is a look at the flag;
// the item's place in the list lives in its state too (0 while it is not in
// the list), so an item leaves the list at once, whatever its place. The
// list holds the items' states, each of which names its item: clearing and
// compacting it write the dense states without reading the items. The places it leaves
// are reused by compacting the list when they outnumber the items, so every
// operation costs O(1) on average and a walk costs O(size).
//
// Thread-safety: main thread only, like the grid.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "results/ItemStates.h"
#include "scan/ScanItem.h"

class TSelectedItems
{
public:
    // Walks the items in selection order, past the places left empty.
    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TScanItem*;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TScanItem*;

        const_iterator() = default;
        TScanItem* operator*() const { return (*at_)->item; }
        const_iterator& operator++()
        {
            ++at_;
            Skip();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        friend class TSelectedItems;
        const_iterator(sItemState* const* at, sItemState* const* end) : at_(at), end_(end) { Skip(); }
        void Skip()
        {
            while (at_ != end_ && *at_ == nullptr)
                ++at_;
        }
        sItemState* const* at_ = nullptr;
        sItemState* const* end_ = nullptr;
    };

    // The list of the states of the table; the states record the items'
    // membership and places.
    explicit TSelectedItems(TItemStates& states) : states_(states) {}
    TSelectedItems(const TSelectedItems&) = delete;
    TSelectedItems& operator=(const TSelectedItems&) = delete;

    // Present (file state 0) or in fault (1), in a group: a file the user
    // may still act on, the only kind ever selected.
    bool Selectable(const TScanItem* item) const
    {
        return item != nullptr && item->display && states_.Read(item).fileState <= 1;
    }
    // Whether the item is selected (its flag); false without a display state.
    bool Contains(const TScanItem* item) const { return item != nullptr && states_.Read(item).selected != 0; }
    // Sets the item's flag and puts it last. False, changing nothing, when
    // it has no display state or is in the list already. (Inline: selecting
    // all files of a large result calls it a million times.)
    bool Append(TScanItem* item)
    {
        if (item == nullptr || item->display == nullptr)
            return false;
        return Append(states_.Give(item));
    }
    // The same with the item's state in hand (a walk that has read it).
    bool Append(sItemState& state)
    {
        if (state.selected != 0)
            return false;
        state.selected = 1;
        slots_.push_back(&state);
        state.selectionSlot = std::uint32_t(slots_.size());
        ++count_;
        return true;
    }
    // Clears the item's flag and takes it out. False when it was not in.
    bool Remove(TScanItem* item)
    {
        sItemState* state = states_.Find(item);
        if (state == nullptr || state->selected == 0)
            return false;
        state->selected = 0;
        // A flag set by hand, outside the list, names no place of it.
        const std::size_t place = state->selectionSlot;
        if (place == 0 || place > slots_.size())
            return false;
        state->selectionSlot = 0;
        slots_[place - 1] = nullptr;
        if (--count_ == 0 || slots_.size() - count_ > std::max(count_, kCompactFloor))
            Compact();
        return true;
    }
    // Clears every item's flag and empties the list.
    void Clear();

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The first item selected; null when none is.
    TScanItem* front() const { return empty() ? nullptr : *begin(); }
    const_iterator begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
    const_iterator end() const { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }
    // The items in selection order, without gaps: a copy for walks that
    // change the selection or the groups.
    std::vector<TScanItem*> Items() const
    {
        std::vector<TScanItem*> items;
        items.reserve(count_);
        items.insert(items.end(), begin(), end());
        return items;
    }

private:
    // Fewer empty places than this are left as they are: compacting a short
    // list often would cost more than skipping its gaps.
    static constexpr std::size_t kCompactFloor = 64;

    // Moves the items together, keeping their order.
    void Compact();

    TItemStates& states_;
    // The items' states by place; null where an item left.
    std::vector<sItemState*> slots_;
    std::size_t count_ = 0;
};
