#include "results/SelectedItems.h"

#include <cassert>

void TSelectedItems::Clear()
{
    // A long list is cleared by one sweep of the dense states, which reads
    // no item: the states it holds are those with a place.
    if (count_ != 0 && count_ >= states_.Count() / 8) {
        states_.ForEachState([](sItemState& state) {
            if (state.selectionSlot != 0) {
                state.selected = 0;
                state.selectionSlot = 0;
            }
        });
        slots_.clear();
        count_ = 0;
        return;
    }
    for (TScanItem* item : slots_)
        if (item != nullptr)
            if (sItemState* state = states_.Find(item)) {
                state->selected = 0;
                state->selectionSlot = 0;
            }
    slots_.clear();
    count_ = 0;
}

const std::vector<TScanItem*>& TSelectedItems::Items()
{
    if (slots_.size() != count_)
        Compact();
    return slots_;
}

void TSelectedItems::Compact()
{
    std::size_t to = 0;
    for (TScanItem* item : slots_) {
        if (item == nullptr)
            continue;
        slots_[to++] = item;
        if (sItemState* state = states_.Find(item))
            state->selectionSlot = std::uint32_t(to);
    }
    assert(to == count_);
    slots_.resize(to);
}
