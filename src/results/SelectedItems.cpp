#include "results/SelectedItems.h"

#include <cassert>

void TSelectedItems::Clear()
{
    for (sItemState* state : slots_)
        if (state != nullptr) {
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
    items_.clear();
    items_.reserve(slots_.size());
    for (const sItemState* state : slots_)
        items_.push_back(state->item);
    return items_;
}

void TSelectedItems::Compact()
{
    std::size_t to = 0;
    for (sItemState* state : slots_) {
        if (state == nullptr)
            continue;
        slots_[to++] = state;
        state->selectionSlot = std::uint32_t(to);
    }
    assert(to == count_);
    slots_.resize(to);
}
