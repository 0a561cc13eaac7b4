#include "dblite/Dbtree.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "platform/CapacitySchedule.h"
#include "platform/WinHeap.h"

// --- Keys ----------------------------------------------------------------------

sDBLiteKey128 sDBLiteKey128::FromBytes(const void* bytes)
{
    sDBLiteKey128 key;
    std::memcpy(&key.lo, bytes, 8);
    std::memcpy(&key.hi, static_cast<const std::uint8_t*>(bytes) + 8, 8);
    return key;
}

// --- Row-offset arrays -----------------------------------------------------------

namespace {

// Storage whose size in bytes does not fit 32 bits is never made.
constexpr std::int32_t kMaxRowEntries = 536870911;

} // namespace

std::int32_t DBLiteRowOffsetArray::NextCapacity(std::int32_t n)
{
    if (n < 0)
        return -1;
    // The small counts one by one (1, 2), then the program's schedule.
    if (n == 1)
        return 1;
    if (n - 1 < kFirstScheduledCapacity)
        return n - 1 >= 1 ? n : 0;
    return CapacityAfter(n - 1);
}

namespace {

void* Reallocate(TPrivateHeap* heap, void* block, std::size_t bytes)
{
    return heap != nullptr ? heap->ReAlloc(block, bytes) : std::realloc(block, bytes);
}

void Deallocate(TPrivateHeap* heap, void* block)
{
    if (heap != nullptr)
        heap->Free(block);
    else
        std::free(block);
}

} // namespace

bool DBLiteRowOffsetArray::Reserve(TPrivateHeap* heap, std::int32_t capacity)
{
    const bool possible = count >= 2 && capacity >= 2 && capacity <= kMaxRowEntries && capacity >= count;
    void* block = possible ? Reallocate(heap, storage, std::size_t(capacity) * sizeof(RowId)) : nullptr;
    if (block == nullptr) {
        if (heap == nullptr)
            throw std::bad_alloc();
        return false;
    }
    storage = static_cast<RowId*>(block);
    return true;
}

std::int32_t DBLiteRowOffsetArray::LowerBound(RowId offset, bool& found) const
{
    // Searched from the end, in steps that double, before halving: rows are
    // placed at growing offsets, so a new row goes last and a young one is
    // found among the last entries, without touching the rest of a long
    // array (every new cache row shares the key of level 2 = 0).
    const RowId* entries = Entries();
    std::int32_t hi = count;
    std::int32_t step = 1;
    while (hi > 0 && entries[hi - 1] >= offset) {
        const std::int32_t next = std::max<std::int32_t>(0, hi - step);
        if (entries[next] < offset) {
            const RowId* at = std::lower_bound(entries + next + 1, entries + hi, offset);
            found = at != entries + count && *at == offset;
            return static_cast<std::int32_t>(at - entries);
        }
        hi = next;
        step *= 2;
    }
    // Every entry before hi is smaller, every one from hi on is not.
    found = hi < count && entries[hi] == offset;
    return hi;
}

void DBLiteRowOffsetArray::InsertAt(TPrivateHeap* heap, std::int32_t position, RowId offset)
{
    assert(position >= 0 && position <= count);
    if (count == 0) {
        one = offset;
        count = 1;
        return;
    }
    if (count == 1) {
        // The record's own entry moves into storage of two.
        const std::int32_t capacity = NextCapacity(2);
        void* block = Reallocate(heap, nullptr, std::size_t(capacity) * sizeof(RowId));
        if (block == nullptr)
            throw std::bad_alloc();
        auto* entries = static_cast<RowId*>(block);
        entries[position == 0 ? 1 : 0] = one;
        entries[position] = offset;
        storage = entries;
        count = 2;
        return;
    }
    const std::int32_t capacity = count == std::numeric_limits<std::int32_t>::max() ? -1 : NextCapacity(count + 1);
    if (capacity != 0 && !Reserve(heap, capacity))
        throw std::bad_alloc();
    std::memmove(storage + position + 1, storage + position, std::size_t(count - position) * sizeof(RowId));
    storage[position] = offset;
    ++count;
}

bool DBLiteRowOffsetArray::Remove(TPrivateHeap* heap, RowId offset)
{
    // The indexes keep the entries sorted, so the offset is found by
    // LowerBound; an array filled in another order is still searched from
    // the first entry.
    RowId* entries = Storage();
    bool found = false;
    std::int32_t at = LowerBound(offset, found);
    if (!found) {
        at = 0;
        while (at < count && entries[at] != offset)
            ++at;
        if (at == count)
            return false;
    }
    if (count <= 2) {
        // One entry left goes back into the record, none leaves it empty.
        const bool keeps = count == 2;
        const RowId kept = keeps ? entries[1 - at] : 0;
        Release(heap);
        if (keeps) {
            one = kept;
            count = 1;
        }
        return true;
    }
    std::memmove(entries + at, entries + at + 1, std::size_t(count - at - 1) * sizeof(RowId));
    const std::int32_t old = count--;
    if (NextCapacity(old) != 0) {
        // A shrink the allocator refuses leaves the larger block, which the
        // schedule tolerates: the capacity is only ever taken from the count.
        void* block = Reallocate(heap, storage, std::size_t(count) * sizeof(RowId));
        if (block != nullptr)
            storage = static_cast<RowId*>(block);
    }
    return true;
}

void DBLiteRowOffsetArray::Release(TPrivateHeap* heap)
{
    if (count >= 2)
        Deallocate(heap, storage);
    storage = nullptr;
    count = 0;
}

DBLiteRowOffsetArray* DBLiteRowOffsetArray::New(TPrivateHeap* heap)
{
    if (heap == nullptr)
        return new DBLiteRowOffsetArray();
    void* record = heap->Alloc(sizeof(DBLiteRowOffsetArray));
    if (record == nullptr)
        throw std::bad_alloc();
    return new (record) DBLiteRowOffsetArray();
}

void DBLiteRowOffsetArray::Free(TPrivateHeap* heap, DBLiteRowOffsetArray* array)
{
    if (array == nullptr)
        return;
    array->Release(heap);
    if (heap != nullptr)
        heap->Free(array);
    else
        delete array;
}

// --- The tree --------------------------------------------------------------------

namespace {

// A key's pair of rows in the place of a record.
RowId* MakePair(void* record, RowId first, RowId second)
{
    static_assert(2 * sizeof(RowId) == sizeof(DBLiteRowOffsetArray), "a pair takes a record");
    auto* pair = static_cast<RowId*>(record);
    new (pair) RowId(first);
    new (pair + 1) RowId(second);
    return pair;
}

// A key's three rows, ascending and each below 2^42, in the place of a
// record.
RowId* MakeThree(void* record, RowId first, RowId second, RowId third)
{
    auto* triple = static_cast<RowId*>(record);
    new (triple) RowId(0);
    new (triple + 1) RowId(0);
    uDBLiteSlot::PackThree(triple, first, second, third);
    return triple;
}

constexpr int kSlots = DBLiteBTreeNode::kSlots;
constexpr int kMaxKeys = DBLiteBTreeNode::kMaxKeys;
constexpr int kMinKeys = DBLiteBTreeNode::kMinKeys;
// A node that reaches this many keys splits at once.
constexpr int kSplitKeys = kMaxKeys + 1;
// More levels than a tree can have: every level below the root multiplies
// the keys by at least 21.
constexpr int kMaxSpareNodes = 24;

} // namespace

template <DBLiteTreeKey K>
struct DBLiteBTreeIndex::TTree
{
    using Node = DBLiteBTreeNode;

    static K* Keys(Node* node) { return static_cast<K*>(node->keys); }
    static const K* Keys(const Node* node) { return static_cast<const K*>(node->keys); }

    // Nodes set aside before an insertion changes anything, one for each
    // split it will make: an insertion that cannot have them fails whole.
    class TSpare
    {
    public:
        explicit TSpare(TPrivateHeap& h)
            : heap(h)
        {
        }
        // The nodes that no split took go back.
        ~TSpare()
        {
            for (std::size_t k = std::size_t(taken); k < nodes.size(); ++k)
                if (nodes[k] != nullptr)
                    FreeNode(heap, nodes[k]);
        }
        TSpare(const TSpare&) = delete;
        TSpare& operator=(const TSpare&) = delete;

        // std::bad_alloc, with nothing kept, when the heap cannot give them.
        void Prepare(int count)
        {
            assert(count <= kMaxSpareNodes);
            for (int k = 0; k < count; ++k) {
                nodes[std::size_t(k)] = NewNode(heap);
                if (nodes[std::size_t(k)] == nullptr)
                    throw std::bad_alloc();
            }
        }
        Node* Take()
        {
            assert(taken < kMaxSpareNodes && nodes[std::size_t(taken)] != nullptr);
            return nodes[std::size_t(taken++)];
        }

    private:
        TPrivateHeap& heap;
        std::array<Node*, kMaxSpareNodes> nodes{};
        int taken = 0;
    };

    // A node is one block of the heap: the record, its keys, then its
    // slots. Three blocks would cost two more block heads of the heap and of
    // the allocator for every node (96 bytes, near a tenth of a node of
    // 16-byte keys).
    static constexpr std::size_t kKeysAt = (sizeof(Node) + alignof(K) - 1) / alignof(K) * alignof(K);
    static constexpr std::size_t kSlotsAt =
        (kKeysAt + kSlots * sizeof(K) + alignof(uDBLiteSlot) - 1) / alignof(uDBLiteSlot) * alignof(uDBLiteSlot);
    static constexpr std::size_t kNodeBytes = kSlotsAt + kSlots * sizeof(uDBLiteSlot);

    static Node* NewNode(TPrivateHeap& heap)
    {
        auto* block = static_cast<std::uint8_t*>(heap.Alloc(kNodeBytes));
        if (block == nullptr)
            return nullptr;
        Node* node = new (block) Node{};
        node->keys = block + kKeysAt;
        node->slots = reinterpret_cast<uDBLiteSlot*>(block + kSlotsAt);
        return node;
    }

    static void FreeNode(TPrivateHeap& heap, Node* node)
    {
        heap.Free(node);
    }

    // How many of the keys at positions 1 to count are not greater than x:
    // the child to descend into, and one before where x goes.
    static int UpperBound(const Node* node, const K& x)
    {
        const K* keys = Keys(node);
        int lo = 1;
        int hi = node->count + 1;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (x < keys[mid])
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo - 1;
    }

    // Position of x in node, -1 when it holds no such key.
    static int Position(const Node* node, const K& x)
    {
        const int at = UpperBound(node, x);
        return at >= 1 && Keys(node)[at] == x ? at : -1;
    }

    // The leaf reached from node for x; childIndex receives the leaf's
    // index in its parent, position the key's place in it or -1.
    static Node* Search(Node* node, const K& x, int* childIndex, int* position)
    {
        int child = 0;
        while (node->leaf == 0) {
            child = UpperBound(node, x);
            node = node->slots[child].child;
        }
        if (childIndex != nullptr)
            *childIndex = child;
        if (position != nullptr)
            *position = Position(node, x);
        return node;
    }

    // Moves count entries (key and slot) from source position from to target
    // position at, opening a gap there first; unless keepSource, the gap in
    // source closes. Moved children take target as their parent.
    static void MoveEntries(Node* source, int from, Node* target, int at, int count, bool keepSource)
    {
        K* targetKeys = Keys(target);
        const int tail = target->count + 1 - at; // entries at..count of target
        if (target->count > 0 && tail > 0) {
            std::memmove(&targetKeys[at + count], &targetKeys[at], std::size_t(tail) * sizeof(K));
            std::memmove(&target->slots[at + count], &target->slots[at], std::size_t(tail) * sizeof(uDBLiteSlot));
        }
        std::memcpy(&targetKeys[at], &Keys(source)[from], std::size_t(count) * sizeof(K));
        std::memcpy(&target->slots[at], &source->slots[from], std::size_t(count) * sizeof(uDBLiteSlot));
        if (!keepSource) {
            const int rest = source->count + 1 - (from + count);
            if (rest > 0) {
                std::memmove(&Keys(source)[from], &Keys(source)[from + count], std::size_t(rest) * sizeof(K));
                std::memmove(&source->slots[from], &source->slots[from + count],
                             std::size_t(rest) * sizeof(uDBLiteSlot));
            }
            source->count = static_cast<std::uint16_t>(source->count - count);
        }
        target->count = static_cast<std::uint16_t>(target->count + count);
        if (target->leaf == 0)
            for (int k = at; k < at + count; ++k)
                target->slots[k].child->parent = target;
    }

    // Key and child at position of an inner node go.
    static void RemoveInnerEntry(Node* node, int position)
    {
        const int rest = node->count - position;
        std::memmove(&Keys(node)[position], &Keys(node)[position + 1], std::size_t(rest) * sizeof(K));
        std::memmove(&node->slots[position], &node->slots[position + 1], std::size_t(rest) * sizeof(uDBLiteSlot));
        --node->count;
    }

    // Puts x with its slot into node. A leaf takes value; an inner node takes
    // right as the child behind x and, when given, left as the child before
    // it. A node that reaches 41 keys splits. Returns the root made by a
    // root split, else null.
    static Node* Insert(Node* node, const K& x, uDBLiteSlot value, Node* left, Node* right, TSpare& spare)
    {
        const int at = UpperBound(node, x) + 1;
        const int tail = node->count + 1 - at;
        K* keys = Keys(node);
        if (tail > 0) {
            std::memmove(&keys[at + 1], &keys[at], std::size_t(tail) * sizeof(K));
            std::memmove(&node->slots[at + 1], &node->slots[at], std::size_t(tail) * sizeof(uDBLiteSlot));
        }
        keys[at] = x;
        if (node->leaf != 0) {
            node->slots[at] = value;
        } else {
            node->slots[at].child = right;
            if (left != nullptr)
                node->slots[at - 1].child = left;
        }
        ++node->count;
        return node->count < kSplitKeys ? nullptr : Split(node, spare);
    }

    // A leaf keeps 20 keys and gives 21 to the new leaf, whose first key goes
    // up as the separator and stays there too; an inner node keeps 20, gives
    // 20 and sends its 21st key up.
    static Node* Split(Node* full, TSpare& spare)
    {
        Node* fresh = spare.Take();
        fresh->parent = full->parent;
        fresh->nextLeaf = full->nextLeaf;
        fresh->index = full->index;
        fresh->leaf = full->leaf;
        fresh->count = 0;
        if (full->leaf != 0)
            full->nextLeaf = fresh;
        Node* newRoot = nullptr;
        if (full->parent == nullptr) {
            newRoot = spare.Take();
            newRoot->parent = nullptr;
            newRoot->nextLeaf = nullptr;
            newRoot->index = full->index;
            newRoot->leaf = 0;
            newRoot->count = 0;
            full->parent = newRoot;
            fresh->parent = newRoot;
        }
        const K separator = Keys(full)[kMinKeys + 1];
        if (full->leaf != 0) {
            MoveEntries(full, kMinKeys + 1, fresh, 1, kSplitKeys - kMinKeys, false);
        } else {
            MoveEntries(full, kMinKeys + 1, fresh, 0, kSplitKeys - kMinKeys, false);
            fresh->count = kMinKeys; // position 0 held the separator, which leaves both
        }
        Node* grown = Insert(full->parent, separator, uDBLiteSlot{}, newRoot != nullptr ? full : nullptr, fresh, spare);
        return newRoot != nullptr ? newRoot : grown;
    }

    // The first ancestor that holds old (as a separator) takes new instead.
    static void RepairSeparator(Node* leaf, const K& old, const K& replacement)
    {
        for (Node* node = leaf->parent; node != nullptr; node = node->parent) {
            if (node->count == 0)
                continue;
            const int at = Position(node, old);
            if (at > 0) {
                Keys(node)[at] = replacement;
                return;
            }
        }
    }

    // An inner node left with 19 keys takes one through its parent from a
    // sibling of more than 20, or merges with it, pulling the separator
    // down; a parent left short is repaired in turn. Returns the node that
    // became the root, or null.
    static Node* RebalanceInner(TPrivateHeap& heap, Node* node)
    {
        for (;;) {
            Node* parent = node->parent;
            K* parentKeys = Keys(parent);
            const int j = UpperBound(parent, Keys(node)[1]);
            assert(parent->slots[j].child == node);
            Node* merged = nullptr;
            if (j > 0) {
                Node* sibling = parent->slots[j - 1].child;
                if (sibling->count > kMinKeys) {
                    K* keys = Keys(node);
                    std::memmove(&keys[2], &keys[1], std::size_t(node->count) * sizeof(K));
                    std::memmove(&node->slots[1], &node->slots[0], std::size_t(node->count + 1) * sizeof(uDBLiteSlot));
                    keys[1] = parentKeys[j];
                    node->slots[0].child = sibling->slots[sibling->count].child;
                    node->slots[0].child->parent = node;
                    parentKeys[j] = Keys(sibling)[sibling->count];
                    --sibling->count;
                    ++node->count;
                    return nullptr;
                }
                const K separator = parentKeys[j];
                const int at = sibling->count + 1;
                MoveEntries(node, 0, sibling, at, node->count + 1, true);
                Keys(sibling)[at] = separator;
                RemoveInnerEntry(parent, j);
                FreeNode(heap, node);
                merged = sibling;
            } else {
                Node* sibling = parent->slots[1].child;
                if (sibling->count > kMinKeys) {
                    const int at = node->count + 1;
                    Keys(node)[at] = parentKeys[1];
                    node->slots[at].child = sibling->slots[0].child;
                    node->slots[at].child->parent = node;
                    ++node->count;
                    parentKeys[1] = Keys(sibling)[1];
                    K* keys = Keys(sibling);
                    std::memmove(&keys[1], &keys[2], std::size_t(sibling->count - 1) * sizeof(K));
                    std::memmove(&sibling->slots[0], &sibling->slots[1], std::size_t(sibling->count) * sizeof(uDBLiteSlot));
                    --sibling->count;
                    return nullptr;
                }
                const K separator = parentKeys[1];
                const int at = node->count + 1;
                MoveEntries(sibling, 0, node, at, sibling->count + 1, true);
                Keys(node)[at] = separator;
                RemoveInnerEntry(parent, 1);
                FreeNode(heap, sibling);
                merged = node;
            }
            if (parent->parent == nullptr) {
                if (parent->count > 0)
                    return nullptr;
                FreeNode(heap, parent);
                merged->parent = nullptr;
                return merged;
            }
            if (parent->count >= kMinKeys)
                return nullptr;
            node = parent;
        }
    }

    // After a leaf merge: a root left without keys gives way to the merged
    // node; a short inner parent is repaired.
    static void AfterMerge(DBLiteBTreeIndex& index, Node* parent, Node* merged)
    {
        if (parent->parent == nullptr) {
            if (parent->count == 0) {
                FreeNode(index.heap, parent);
                merged->parent = nullptr;
                index.root = merged;
            }
            return;
        }
        if (parent->count < kMinKeys)
            if (Node* root = RebalanceInner(index.heap, parent))
                index.root = root;
    }

    // A full leaf about to take x passes keys to a sibling under its parent
    // that has room for two or more, half the room, when one has: random
    // keys then fill leaves to about 85 % instead of the 70 % that splits
    // alone leave, and a node of 16-byte keys holds a kilobyte. Returns the
    // leaf that x now goes into, which has room; the full leaf itself when
    // neither sibling has room (it splits). child: the leaf's place in its
    // parent. Nothing is allocated, so nothing can fail.
    static Node* MakeRoom(Node* leaf, int child, const K& x)
    {
        Node* parent = leaf->parent;
        Node* left = child > 0 ? parent->slots[child - 1].child : nullptr;
        Node* right = child < parent->count ? parent->slots[child + 1].child : nullptr;
        if (left != nullptr && right != nullptr)
            (left->count <= right->count ? right : left) = nullptr;
        K* parentKeys = Keys(parent);
        if (right != nullptr && right->count <= kMaxKeys - 2) {
            const int moved = (kMaxKeys - right->count) / 2;
            MoveEntries(leaf, leaf->count - moved + 1, right, 1, moved, false);
            parentKeys[child + 1] = Keys(right)[1];
            return x < Keys(right)[1] ? leaf : right;
        }
        if (left != nullptr && left->count <= kMaxKeys - 2) {
            const int moved = (kMaxKeys - left->count) / 2;
            MoveEntries(leaf, 1, left, left->count + 1, moved, false);
            parentKeys[child] = Keys(leaf)[1];
            return x < Keys(leaf)[1] ? left : leaf;
        }
        return leaf;
    }

    static int Add(DBLiteBTreeIndex& index, const K& x, RowId offset)
    {
        TPrivateHeap& heap = index.heap;
        Node* leaf = nullptr;
        int splits = 0;
        if (index.root != nullptr) {
            int position = -1;
            int child = 0;
            leaf = Search(index.root, x, &child, &position);
            if (position > 0) {
                if (index.unique != 0)
                    return 1;
                uDBLiteSlot& slot = leaf->slots[position];
                if (slot.HoldsOne()) {
                    // The key's second row: its two rows move into a pair,
                    // or into an array when the new one is too large for a
                    // slot to hold alone later; the slot takes either once
                    // it is whole.
                    const RowId held = slot.One();
                    if (held == offset)
                        return 2;
                    if (uDBLiteSlot::FitsOne(offset)) {
                        slot = uDBLiteSlot::OfTwo(offset < held ? index.NewPair(offset, held)
                                                                : index.NewPair(held, offset));
                        return 0;
                    }
                    DBLiteRowOffsetArray* rows = index.NewRecord();
                    rows->InsertAt(&heap, 0, held);
                    try {
                        rows->InsertAt(&heap, offset < held ? 0 : 1, offset);
                    } catch (...) {
                        index.FreeRecord(rows);
                        throw;
                    }
                    slot.rows = rows;
                    return 0;
                }
                if (slot.HoldsTwo()) {
                    // The key's third row: the pair's record takes the three
                    // when each fits 42 bits, with nothing to allocate; else
                    // they move into an array, and the pair stays as it was
                    // until the array is whole.
                    const RowId* pair = slot.Two();
                    if (offset == pair[0] || offset == pair[1])
                        return 2;
                    if (uDBLiteSlot::FitsThree(pair[0]) && uDBLiteSlot::FitsThree(pair[1])
                        && uDBLiteSlot::FitsThree(offset)) {
                        const RowId first = pair[0];
                        const RowId second = pair[1];
                        auto* record = const_cast<RowId*>(pair);
                        slot = uDBLiteSlot::OfThree(offset < first    ? MakeThree(record, offset, first, second)
                                                    : offset < second ? MakeThree(record, first, offset, second)
                                                                      : MakeThree(record, first, second, offset));
                        return 0;
                    }
                    DBLiteRowOffsetArray* rows = index.NewRecord();
                    try {
                        rows->InsertAt(&heap, 0, pair[0]);
                        rows->InsertAt(&heap, 1, pair[1]);
                        rows->InsertAt(&heap, offset < pair[0] ? 0 : offset < pair[1] ? 1 : 2, offset);
                    } catch (...) {
                        index.FreeRecord(rows);
                        throw;
                    }
                    index.FreePair(pair);
                    slot.rows = rows;
                    return 0;
                }
                if (slot.HoldsThree()) {
                    // The key's fourth row: the four move into an array; the
                    // triple stays as it was until the array is whole.
                    RowId held[3];
                    slot.Three(held);
                    if (offset == held[0] || offset == held[1] || offset == held[2])
                        return 2;
                    const std::int32_t at = std::int32_t(std::upper_bound(held, held + 3, offset) - held);
                    DBLiteRowOffsetArray* rows = index.NewRecord();
                    try {
                        for (std::int32_t k = 0; k < 3; ++k)
                            rows->InsertAt(&heap, k, held[k]);
                        rows->InsertAt(&heap, at, offset);
                    } catch (...) {
                        index.FreeRecord(rows);
                        throw;
                    }
                    index.FreePair(slot.Record());
                    slot.rows = rows;
                    return 0;
                }
                DBLiteRowOffsetArray* rows = slot.rows;
                bool found = false;
                const std::int32_t at = rows->LowerBound(offset, found);
                if (found)
                    return 2;
                rows->InsertAt(&heap, at, offset);
                return 0;
            }
            if (leaf->count == kMaxKeys && leaf->parent != nullptr)
                leaf = MakeRoom(leaf, child, x);
            // Every full node on the way up splits; a full root adds a level.
            for (Node* node = leaf; node != nullptr && node->count == kMaxKeys; node = node->parent)
                splits += node->parent == nullptr ? 2 : 1;
        }

        TSpare spare(heap);
        spare.Prepare(leaf == nullptr ? 1 : splits);
        uDBLiteSlot value{};
        if (index.unique != 0) {
            value.offset = offset;
        } else if (uDBLiteSlot::FitsOne(offset)) {
            value = uDBLiteSlot::OfOne(offset);
        } else {
            // A first entry stands in the record: nothing more can fail.
            DBLiteRowOffsetArray* rows = index.NewRecord();
            rows->InsertAt(&heap, 0, offset);
            value.rows = rows;
        }
        // Nothing can fail from here on.
        if (leaf == nullptr) {
            leaf = spare.Take();
            leaf->leaf = 1;
            leaf->index = &index;
            index.root = leaf;
        }
        if (Node* root = Insert(leaf, x, value, nullptr, nullptr, spare))
            index.root = root;
        return 0;
    }

    static int Remove(DBLiteBTreeIndex& index, const K& x, RowId offset)
    {
        if (index.root == nullptr)
            return 1;
        TPrivateHeap& heap = index.heap;
        int j = 0;
        int p = -1;
        Node* leaf = Search(index.root, x, &j, &p);
        if (p < 0)
            return 1;
        if (index.unique == 0) {
            uDBLiteSlot& slot = leaf->slots[p];
            if (slot.HoldsOne()) {
                if (slot.One() != offset)
                    return 1;
            } else if (slot.HoldsTwo()) {
                // One row left: the slot holds it and the pair goes.
                const RowId* pair = slot.Two();
                if (offset != pair[0] && offset != pair[1])
                    return 1;
                const RowId kept = offset == pair[0] ? pair[1] : pair[0];
                index.FreePair(pair);
                slot = uDBLiteSlot::OfOne(kept);
                return 0;
            } else if (slot.HoldsThree()) {
                // Two rows left: the triple's record becomes their pair.
                RowId held[3];
                slot.Three(held);
                if (offset != held[0] && offset != held[1] && offset != held[2])
                    return 1;
                const RowId first = offset == held[0] ? held[1] : held[0];
                const RowId second = offset == held[2] ? held[1] : held[2];
                slot = uDBLiteSlot::OfTwo(MakePair(const_cast<RowId*>(slot.Record()), first, second));
                return 0;
            } else {
                DBLiteRowOffsetArray* rows = slot.rows;
                if (!rows->Remove(&heap, offset))
                    return 1;
                if (rows->count == 1 && uDBLiteSlot::FitsOne(rows->one)) {
                    // One row left: the slot holds it and the array goes.
                    slot = uDBLiteSlot::OfOne(rows->one);
                    index.FreeRecord(rows);
                    return 0;
                }
                if (rows->count == 2 && uDBLiteSlot::FitsOne(rows->storage[0])
                    && uDBLiteSlot::FitsOne(rows->storage[1])) {
                    // Two rows left: the array's record becomes their pair,
                    // with nothing to allocate.
                    const RowId first = rows->storage[0];
                    const RowId second = rows->storage[1];
                    rows->Release(&heap);
                    slot = uDBLiteSlot::OfTwo(MakePair(rows, first, second));
                    return 0;
                }
                if (rows->count == 3 && uDBLiteSlot::FitsThree(rows->storage[0])
                    && uDBLiteSlot::FitsThree(rows->storage[1]) && uDBLiteSlot::FitsThree(rows->storage[2])) {
                    // Three rows left: the array's record becomes their
                    // triple, with nothing to allocate.
                    const RowId first = rows->storage[0];
                    const RowId second = rows->storage[1];
                    const RowId third = rows->storage[2];
                    rows->Release(&heap);
                    slot = uDBLiteSlot::OfThree(MakeThree(rows, first, second, third));
                    return 0;
                }
                if (rows->count > 0)
                    return 0;
                index.FreeRecord(rows);
            }
        }

        K* keys = Keys(leaf);
        const int rest = leaf->count - p;
        std::memmove(&keys[p], &keys[p + 1], std::size_t(rest) * sizeof(K));
        std::memmove(&leaf->slots[p], &leaf->slots[p + 1], std::size_t(rest) * sizeof(uDBLiteSlot));
        --leaf->count;

        if (leaf == index.root) {
            if (leaf->count == 0) {
                FreeNode(heap, leaf);
                index.root = nullptr;
                index.FreeRecordPages();
            }
            return 0;
        }
        if (leaf->count >= kMinKeys) {
            if (p == 1)
                RepairSeparator(leaf, x, keys[1]);
            return 0;
        }

        Node* parent = leaf->parent;
        K* parentKeys = Keys(parent);
        if (j > 0) {
            Node* sibling = parent->slots[j - 1].child;
            if (sibling->count <= kMinKeys) {
                // The separator of the leaf (x itself when it was the first
                // key) goes with the leaf.
                MoveEntries(leaf, 1, sibling, sibling->count + 1, leaf->count, true);
                sibling->nextLeaf = leaf->nextLeaf;
                RemoveInnerEntry(parent, j);
                FreeNode(heap, leaf);
                AfterMerge(index, parent, sibling);
                return 0;
            }
            const int m = (sibling->count - (kMinKeys - 1)) / 2;
            MoveEntries(sibling, sibling->count - m + 1, leaf, 1, m, false);
            parentKeys[j] = keys[1];
            if (p == 1)
                RepairSeparator(leaf, x, keys[1]);
            return 0;
        }

        Node* sibling = parent->slots[1].child;
        if (sibling->count <= kMinKeys) {
            MoveEntries(sibling, 1, leaf, leaf->count + 1, sibling->count, true);
            leaf->nextLeaf = sibling->nextLeaf;
            RemoveInnerEntry(parent, 1);
            FreeNode(heap, sibling);
            if (p == 1)
                RepairSeparator(leaf, x, keys[1]);
            AfterMerge(index, parent, leaf);
            return 0;
        }
        const int m = (sibling->count - (kMinKeys - 1)) / 2;
        MoveEntries(sibling, 1, leaf, leaf->count + 1, m, false);
        parentKeys[1] = Keys(sibling)[1];
        if (p == 1)
            RepairSeparator(leaf, x, keys[1]);
        return 0;
    }

    // The inner nodes below node, node included, freed; the leaves stay.
    static void FreeInner(TPrivateHeap& heap, Node* node)
    {
        if (node->leaf != 0)
            return;
        for (int k = 0; k <= node->count; ++k)
            FreeInner(heap, node->slots[k].child);
        FreeNode(heap, node);
    }

    // How many nodes take items entries (keys of leaves, children of inner
    // nodes), at most per each.
    static std::size_t NodesFor(std::size_t items, std::size_t per)
    {
        return (items + per - 1) / per;
    }

    // The count of node k of nodes taking items entries: all full but the
    // last two, which share what is left when the last alone would hold
    // under half.
    static int CountOf(std::size_t k, std::size_t nodes, std::size_t items, std::size_t per)
    {
        const std::size_t rest = items - (nodes - 1) * per; // what the last would hold
        if (nodes == 1 || rest >= (per + 1) / 2)
            return int(k + 1 < nodes ? per : rest);
        if (k + 2 < nodes)
            return int(per);
        const std::size_t pair = per + rest;
        return int(k + 2 == nodes ? pair - pair / 2 : pair / 2);
    }

    static void Pack(DBLiteBTreeIndex& index)
    {
        Node* root = index.root;
        if (root == nullptr || root->leaf != 0)
            return;
        Node* first = root;
        while (first->leaf == 0)
            first = first->slots[0].child;
        std::size_t keys = 0;
        for (const Node* leaf = first; leaf != nullptr; leaf = leaf->nextLeaf)
            keys += leaf->count;
        const std::size_t leaves = NodesFor(keys, kMaxKeys);
        // The inner nodes of the packed tree are all taken before anything
        // changes: a heap that cannot give them leaves the tree as it was.
        std::vector<std::size_t> levels; // nodes of each inner level, from the leaves up
        std::size_t innerCount = 0;
        for (std::size_t below = leaves; below > 1;) {
            const std::size_t nodes = NodesFor(below, kMaxKeys + 1);
            levels.push_back(nodes);
            innerCount += nodes;
            below = nodes;
        }
        std::vector<Node*> inner;
        std::vector<std::pair<Node*, K>> level; // the nodes of a level with the first key under each
        std::vector<std::pair<Node*, K>> upper;
        try {
            level.reserve(leaves);
            upper.reserve(levels.empty() ? 0 : levels.front());
            inner.reserve(innerCount);
            for (std::size_t k = 0; k < innerCount; ++k) {
                Node* node = NewNode(index.heap);
                if (node == nullptr)
                    throw std::bad_alloc();
                inner.push_back(node);
            }
        } catch (const std::bad_alloc&) {
            for (Node* node : inner)
                FreeNode(index.heap, node);
            return;
        }
        FreeInner(index.heap, root);

        // The entries slide towards the first leaf along the chain, forty a
        // leaf: the writing never overtakes the reading, as no leaf held
        // more.
        Node* target = first;
        int at = 1;
        for (Node* source = first; source != nullptr; source = source->nextLeaf) {
            const int count = source->count;
            for (int from = 1; from <= count; ++from) {
                if (at > kMaxKeys) {
                    target->count = std::uint16_t(kMaxKeys);
                    level.emplace_back(target, K{});
                    target = target->nextLeaf;
                    at = 1;
                }
                if (target != source || at != from) {
                    Keys(target)[at] = Keys(source)[from];
                    target->slots[at] = source->slots[from];
                }
                ++at;
            }
        }
        target->count = std::uint16_t(at - 1);
        level.emplace_back(target, K{});
        // The leaves behind the last one used go.
        for (Node* spare = target->nextLeaf; spare != nullptr;) {
            Node* next = spare->nextLeaf;
            FreeNode(index.heap, spare);
            spare = next;
        }
        target->nextLeaf = nullptr;
        // A last leaf under half full takes from the one before it.
        if (level.size() >= 2 && target->count < kMinKeys) {
            Node* before = level[level.size() - 2].first;
            const int pair = before->count + target->count;
            const int moved = pair / 2 - target->count;
            MoveEntries(before, before->count - moved + 1, target, 1, moved, false);
        }
        for (auto& [leaf, key] : level)
            key = Keys(leaf)[1];

        // The inner levels, each from the nodes of the level below (the
        // lists hold what they need already: nothing fails from here on).
        std::size_t taken = 0;
        for (const std::size_t nodes : levels) {
            upper.clear();
            std::size_t child = 0;
            for (std::size_t k = 0; k < nodes; ++k) {
                Node* node = inner[taken++];
                node->parent = nullptr;
                node->nextLeaf = nullptr;
                node->index = &index;
                node->leaf = 0;
                const int children = CountOf(k, nodes, level.size(), kMaxKeys + 1);
                for (int c = 0; c < children; ++c, ++child) {
                    node->slots[c].child = level[child].first;
                    level[child].first->parent = node;
                    if (c > 0)
                        Keys(node)[c] = level[child].second;
                }
                node->count = std::uint16_t(children - 1);
                upper.emplace_back(node, level[child - children].second);
            }
            level.swap(upper);
        }
        index.root = level.front().first;
        index.root->parent = nullptr;
    }

    static const uDBLiteSlot* Find(const DBLiteBTreeIndex& index, const K& x)
    {
        if (index.root == nullptr)
            return nullptr;
        int position = -1;
        Node* leaf = Search(index.root, x, nullptr, &position);
        return position > 0 ? &leaf->slots[position] : nullptr;
    }

    // Frees node and everything below it, with the row-offset arrays of a
    // non-unique tree's leaves.
    static void Destroy(DBLiteBTreeIndex& index, Node* node)
    {
        if (node->leaf == 0) {
            for (int k = 0; k <= node->count; ++k)
                Destroy(index, node->slots[k].child);
        } else if (index.unique == 0) {
            for (int k = 1; k <= node->count; ++k)
                if (!node->slots[k].HoldsOne() && !node->slots[k].HoldsTwo() && !node->slots[k].HoldsThree())
                    node->slots[k].rows->Release(&index.heap);
        }
        FreeNode(index.heap, node);
    }
};

// --- The index -------------------------------------------------------------------

DBLiteBTreeIndex::DBLiteBTreeIndex(TPrivateHeap& h, int width, bool isUnique)
    : unique(isUnique ? 1 : 0)
    , keyWidth(width)
    , heap(h)
{
    assert(width == 1 || width == 2 || width == 4 || width == 8 || width == 16);
}

DBLiteBTreeIndex::~DBLiteBTreeIndex()
{
    Clear();
}

void DBLiteBTreeIndex::Clear()
{
    if (root == nullptr)
        return;
    switch (keyWidth) {
    case 1: TTree<std::uint8_t>::Destroy(*this, root); break;
    case 2: TTree<std::uint16_t>::Destroy(*this, root); break;
    case 4: TTree<std::uint32_t>::Destroy(*this, root); break;
    case 8: TTree<std::uint64_t>::Destroy(*this, root); break;
    default: TTree<sDBLiteKey128>::Destroy(*this, root); break;
    }
    root = nullptr;
    FreeRecordPages();
}

void DBLiteBTreeIndex::Pack()
{
    switch (keyWidth) {
    case 1: TTree<std::uint8_t>::Pack(*this); break;
    case 2: TTree<std::uint16_t>::Pack(*this); break;
    case 4: TTree<std::uint32_t>::Pack(*this); break;
    case 8: TTree<std::uint64_t>::Pack(*this); break;
    default: TTree<sDBLiteKey128>::Pack(*this); break;
    }
}

void DBLiteBTreeIndex::Abandon()
{
    root = nullptr;
    recordPages = nullptr;
    spareRecords = nullptr;
}

struct DBLiteBTreeIndex::sRecordPage
{
    sRecordPage* next;
    std::int32_t capacity;
    std::int32_t carved;

    DBLiteRowOffsetArray* Records() { return reinterpret_cast<DBLiteRowOffsetArray*>(this + 1); }
};
DBLiteRowOffsetArray* DBLiteBTreeIndex::NewRecord()
{
    static_assert(sizeof(sRecordPage) % alignof(DBLiteRowOffsetArray) == 0, "records follow the page's head");
    if (spareRecords != nullptr) {
        DBLiteRowOffsetArray* record = spareRecords;
        spareRecords = reinterpret_cast<DBLiteRowOffsetArray*>(record->storage);
        return new (record) DBLiteRowOffsetArray();
    }
    sRecordPage* page = recordPages;
    if (page == nullptr || page->carved == page->capacity) {
        const std::int32_t capacity = page == nullptr ? 1 : std::min(page->capacity * 2, 256);
        void* block = heap.Alloc(sizeof(sRecordPage) + std::size_t(capacity) * sizeof(DBLiteRowOffsetArray));
        if (block == nullptr)
            throw std::bad_alloc();
        page = new (block) sRecordPage{recordPages, capacity, 0};
        recordPages = page;
    }
    return new (page->Records() + page->carved++) DBLiteRowOffsetArray();
}

void DBLiteBTreeIndex::FreeRecord(DBLiteRowOffsetArray* record)
{
    record->Release(&heap);
    record->storage = reinterpret_cast<RowId*>(spareRecords);
    spareRecords = record;
}

const RowId* DBLiteBTreeIndex::NewPair(RowId first, RowId second)
{
    return MakePair(NewRecord(), first, second);
}

void DBLiteBTreeIndex::FreePair(const RowId* pair)
{
    auto* record = new (const_cast<RowId*>(pair)) DBLiteRowOffsetArray();
    record->storage = reinterpret_cast<RowId*>(spareRecords);
    spareRecords = record;
}

void DBLiteBTreeIndex::FreeRecordPages()
{
    while (recordPages != nullptr) {
        sRecordPage* next = recordPages->next;
        heap.Free(recordPages);
        recordPages = next;
    }
    spareRecords = nullptr;
}

template <DBLiteTreeKey K>
int DBLiteBTreeIndex::Add(const K& key, RowId offset)
{
    assert(int(sizeof(K)) == keyWidth);
    return TTree<K>::Add(*this, key, offset);
}

template <DBLiteTreeKey K>
int DBLiteBTreeIndex::Remove(const K& key, RowId offset)
{
    assert(int(sizeof(K)) == keyWidth);
    return TTree<K>::Remove(*this, key, offset);
}

template <DBLiteTreeKey K>
const uDBLiteSlot* DBLiteBTreeIndex::Find(const K& key) const
{
    assert(int(sizeof(K)) == keyWidth);
    return TTree<K>::Find(*this, key);
}

#define DBLITE_TREE_KEY(K)                                                                                            \
    template int DBLiteBTreeIndex::Add<K>(const K&, RowId);                                                          \
    template int DBLiteBTreeIndex::Remove<K>(const K&, RowId);                                                       \
    template const uDBLiteSlot* DBLiteBTreeIndex::Find<K>(const K&) const;
DBLITE_TREE_KEY(std::uint8_t)
DBLITE_TREE_KEY(std::uint16_t)
DBLITE_TREE_KEY(std::uint32_t)
DBLITE_TREE_KEY(std::uint64_t)
DBLITE_TREE_KEY(sDBLiteKey128)
#undef DBLITE_TREE_KEY
