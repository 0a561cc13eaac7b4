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
