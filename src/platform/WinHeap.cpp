#include "platform/WinHeap.h"

#include <cstddef>
#include <cstdlib>
#include <limits>

// Every block carries its links and size in front of it, so the heap can free
// them all at once and a block grows in place of itself.
struct alignas(std::max_align_t) TPrivateHeap::sBlockHead
{
    sBlockHead* prev;
    sBlockHead* next;
    std::size_t bytes;
};

TPrivateHeap::TPrivateHeap(std::size_t maximumBytes)
    : maximum_(maximumBytes)
{
}

TPrivateHeap::~TPrivateHeap()
{
    while (first_ != nullptr) {
        sBlockHead* next = first_->next;
        std::free(first_);
        first_ = next;
    }
}

bool TPrivateHeap::Fits(std::size_t oldBytes, std::size_t newBytes) const
{
    if (newBytes > std::numeric_limits<std::size_t>::max() - sizeof(sBlockHead))
        return false;
    return maximum_ == 0 || (newBytes <= maximum_ && used_ - oldBytes <= maximum_ - newBytes);
}

void TPrivateHeap::Link(sBlockHead* head)
{
    head->prev = nullptr;
    head->next = first_;
    if (first_ != nullptr)
        first_->prev = head;
    first_ = head;
}

void TPrivateHeap::Unlink(sBlockHead* head)
{
    if (head->prev != nullptr)
        head->prev->next = head->next;
    else
        first_ = head->next;
    if (head->next != nullptr)
        head->next->prev = head->prev;
}

void* TPrivateHeap::Alloc(std::size_t bytes)
{
    if (!Fits(0, bytes))
        return nullptr;
    auto* head = static_cast<sBlockHead*>(std::malloc(sizeof(sBlockHead) + bytes));
    if (head == nullptr)
        return nullptr;
    head->bytes = bytes;
    Link(head);
    used_ += bytes;
    return head + 1;
}

void* TPrivateHeap::ReAlloc(void* block, std::size_t bytes)
{
    if (block == nullptr)
        return Alloc(bytes);
    sBlockHead* head = static_cast<sBlockHead*>(block) - 1;
    if (!Fits(head->bytes, bytes))
        return nullptr;
    // Out of the list while realloc may move it; back in whatever happens.
    Unlink(head);
    auto* grown = static_cast<sBlockHead*>(std::realloc(head, sizeof(sBlockHead) + bytes));
    if (grown == nullptr) {
        Link(head);
        return nullptr;
    }
    used_ = used_ - grown->bytes + bytes;
    grown->bytes = bytes;
    Link(grown);
    return grown + 1;
}

void TPrivateHeap::Free(void* block)
{
    if (block == nullptr)
        return;
    sBlockHead* head = static_cast<sBlockHead*>(block) - 1;
    Unlink(head);
    used_ -= head->bytes;
    std::free(head);
}
