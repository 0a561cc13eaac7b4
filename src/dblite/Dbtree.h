#pragma once

// The in-memory indexes of the cache database's tables: B+ trees over keys
// of 1, 2, 4, 8 or 16 bytes, and the sorted arrays of row offsets that keep
// the rows of a key of many rows in a non-unique index. Nothing of them is
// stored: they are built from the rows each time a table opens.
//
// A tree keeps its nodes, their key and slot arrays, and the row-offset
// arrays of its keys on the owning table's private heap, so that a table
// going away can drop them all at once with the heap.
//
// Keys compare as unsigned numbers of their width (a signed -1 sorts after
// every non-negative key, a float by its bits); a 16-byte key by its first
// eight bytes, then its last eight, each a little-endian number.
//
// Thread-safety: none. Changes run one at a time (the table's lock held in
// exclusive mode); searches may run side by side with each other only.

#include <compare>
#include <concepts>
#include <cstdint>

#include "dblite/DBLiteFile.h"

class TPrivateHeap;

// One column's index object; the index kinds derive from it.
class DBLiteIndex
{
public:
    virtual ~DBLiteIndex() = default;
};

// A 16-byte key as a row holds it: bytes 0-7, then bytes 8-15, each a
// little-endian number. The defaulted order compares lo first.
struct sDBLiteKey128
{
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;

    static sDBLiteKey128 FromBytes(const void* bytes);
    friend constexpr auto operator<=>(const sDBLiteKey128&, const sDBLiteKey128&) = default;
};

// The key types a tree is made for.
template <class K>
concept DBLiteTreeKey = std::same_as<K, std::uint8_t> || std::same_as<K, std::uint16_t>
                        || std::same_as<K, std::uint32_t> || std::same_as<K, std::uint64_t>
                        || std::same_as<K, sDBLiteKey128>;

// The offsets of the rows that hold one key, ascending (unsigned), none
// twice. A single offset, the common case (most keys of a content hash have
// one row), is held in the record itself; two or more live in storage of
// their own. There is no capacity field: the storage always holds the
// capacity that NextCapacity's schedule gives for the count, so only a count
// that crosses a step of the schedule reallocates.
//
// The storage comes from a private heap when one is given, else from the
// general allocator; the same heap (or none) must be given to every call on
// one array.
struct DBLiteRowOffsetArray
{
    std::int32_t count = 0;
    union {
        RowId* storage = nullptr; // count >= 2
        RowId one;                // count == 1
    };

    // The count entries; null while count is 0.
    const RowId* Entries() const { return count == 1 ? &one : storage; }

    // The capacity the storage must take when the count becomes n (n = count
    // + 1 before an insertion, the old count before a removal): the next
    // capacity of the schedule when n is 1 or one more than a capacity, else
    // 0; -1 for a count that has passed the largest int32.
    static std::int32_t NextCapacity(std::int32_t n);
    // Gives the storage of an array of two or more entries room for capacity
    // entries, keeping the entries. On a heap, false when it cannot (the
    // array is unchanged); on the general allocator std::bad_alloc. More than
    // 536870911 entries are never granted, nor fewer than two or the count.
    bool Reserve(TPrivateHeap* heap, std::int32_t capacity);
    // The position where offset belongs (binary search); found tells whether
    // it is there already.
    std::int32_t LowerBound(RowId offset, bool& found) const;
    // Puts offset at position (0 <= position <= count), growing the storage
    // by the schedule first. std::bad_alloc when it cannot grow; the array is
    // then unchanged.
    void InsertAt(TPrivateHeap* heap, std::int32_t position, RowId offset);
    // Takes offset out (found by halving, else searched from the first
    // entry); false when it is not there. The storage shrinks with the
    // schedule when the allocator lets it, and is freed when one entry is
    // left, which the record then holds.
    bool Remove(TPrivateHeap* heap, RowId offset);
    // Frees the storage; the array is empty afterwards.
    void Release(TPrivateHeap* heap);

    // A new empty array record on heap (or the general allocator);
    // std::bad_alloc when there is no memory.
    static DBLiteRowOffsetArray* New(TPrivateHeap* heap);
    // Frees the storage and the record; nothing for null.
    static void Free(TPrivateHeap* heap, DBLiteRowOffsetArray* array);

private:
    RowId* Storage() { return count == 1 ? &one : storage; }
};
static_assert(sizeof(DBLiteRowOffsetArray) == 16, "a count and one offset or a pointer");

struct DBLiteBTreeNode;

// A slot of a node: a child in an inner node; in a leaf, the row offset of
// the key (unique tree) or the rows of the key (non-unique tree). Most keys
// of a non-unique index have one row (a content hash that no other file
// shares): such a key keeps the row's offset in its slot, shifted up a bit
// with the low bit set (HoldsOne). Most of the others have two (a file and
// its one copy): such a key keeps the address of a pair of offsets,
// ascending, with the second bit set (HoldsTwo); the pair is a 16-byte
// record of the tree, without storage of its own. A key of three rows (a
// file and two copies) keeps them in such a record too, 42 bits each,
// ascending, its address with the third bit set (HoldsThree), when each is
// below 2^42. A key of more rows keeps the address of its row-offset
// array, which the tree owns; records are aligned, so the three low bits of
// those addresses are clear. An offset of 2^63 or more cannot be shifted:
// its key keeps an array even for one or two rows.
union uDBLiteSlot
{
    DBLiteBTreeNode* child;
    RowId offset;
    DBLiteRowOffsetArray* rows;

    bool HoldsOne() const { return (offset & 1u) != 0; }
    RowId One() const { return offset >> 1; }
    bool HoldsTwo() const { return (offset & 7u) == 2u; }
    bool HoldsThree() const { return (offset & 7u) == 4u; }
    // The record of a pair or a triple.
    const RowId* Record() const { return reinterpret_cast<const RowId*>(offset & ~RowId(7)); }
    // The pair's two offsets, ascending.
    const RowId* Two() const { return Record(); }
    // The triple's three offsets, ascending.
    void Three(RowId rows[3]) const { UnpackThree(Record(), rows); }
    static bool FitsOne(RowId row) { return (row >> 63) == 0; }
    static bool FitsThree(RowId row) { return (row >> 42) == 0; }
    // Three offsets below 2^42 in a record's two words, and back.
    static void PackThree(RowId* record, RowId first, RowId second, RowId third)
    {
        record[0] = first | second << 42;
        record[1] = second >> 22 | third << 20;
    }
    static void UnpackThree(const RowId* record, RowId rows[3])
    {
        rows[0] = record[0] & ((RowId(1) << 42) - 1);
        rows[1] = record[0] >> 42 | (record[1] & ((RowId(1) << 20) - 1)) << 22;
        rows[2] = record[1] >> 20;
    }
    static uDBLiteSlot OfOne(RowId row)
    {
        uDBLiteSlot slot;
        slot.offset = (row << 1) | 1u;
        return slot;
    }
    static uDBLiteSlot OfTwo(const RowId* pair)
    {
        uDBLiteSlot slot;
        slot.offset = reinterpret_cast<RowId>(pair) | 2u;
        return slot;
    }
    static uDBLiteSlot OfThree(const RowId* triple)
    {
        uDBLiteSlot slot;
        slot.offset = reinterpret_cast<RowId>(triple) | 4u;
        return slot;
    }
};
static_assert(sizeof(uDBLiteSlot) == 8, "a slot holds a full pointer or a full 64-bit offset");
static_assert(alignof(DBLiteRowOffsetArray) >= 8 && alignof(RowId) >= 8,
              "a record's address leaves the slot's three low bits clear");

// The rows of one key of a non-unique index, as a walk reads them: the
// key's array, or the one to three rows its slot holds, copied. Valid while
// the index is not changed.
struct sDBLiteKeyRows
{
    std::int32_t count = 0;
    RowId one = 0;                               // the first row of a key of one to three rows
    RowId two = 0;                               // the second row of a key of two or three
    RowId three = 0;                             // the third row of a key of three
    const DBLiteRowOffsetArray* array = nullptr; // else the key's array

    // The row at position (0 <= position < the count at the time).
    RowId At(std::int32_t position) const
    {
        return array != nullptr ? array->Entries()[position] : position == 0 ? one : position == 1 ? two : three;
    }
    // The rows of a slot of a non-unique leaf.
    static sDBLiteKeyRows OfSlot(const uDBLiteSlot& slot)
    {
        sDBLiteKeyRows rows;
        if (slot.HoldsOne()) {
            rows.count = 1;
            rows.one = slot.One();
        } else if (slot.HoldsTwo()) {
            rows.count = 2;
            rows.one = slot.Two()[0];
            rows.two = slot.Two()[1];
        } else if (slot.HoldsThree()) {
            RowId three[3];
            slot.Three(three);
            rows.count = 3;
            rows.one = three[0];
            rows.two = three[1];
            rows.three = three[2];
        } else {
            rows.array = slot.rows;
            rows.count = slot.rows->count;
        }
        return rows;
    }
    // The rows of an array; none for null.
    static sDBLiteKeyRows OfArray(const DBLiteRowOffsetArray* array)
    {
        sDBLiteKeyRows rows;
        if (array != nullptr) {
            rows.array = array;
            rows.count = array->count;
        }
        return rows;
    }
};

class DBLiteBTreeIndex;

// One node of a tree. Keys stand at positions 1 to count (position 0 holds
// none but for a moment during an inner split). Inner node: slot i is child
// i, holding the keys k with key[i] <= k < key[i + 1]. Leaf: slot i is the
// value of key i; slot 0 is unused. At rest a node holds at most 40 keys,
// and every node but the root at least 20; all leaves lie at one depth, and
// every inner key is the first key of the leftmost leaf to its right.
struct DBLiteBTreeNode
{
    static constexpr int kSlots = 42;
    static constexpr int kMaxKeys = 40;
    static constexpr int kMinKeys = 20;

    DBLiteBTreeNode* parent;   // null for the root
    DBLiteBTreeNode* nextLeaf; // leaves: the next leaf in key order; inner nodes: null
    DBLiteBTreeIndex* index;
    void* keys;                // kSlots keys of the tree's width
    uDBLiteSlot* slots;        // kSlots slots
    std::uint16_t count;
    std::uint8_t leaf;

    template <DBLiteTreeKey K>
    const K* Keys() const { return static_cast<const K*>(keys); }
};

// The B+ tree of one column (index kinds 1 and 2: unique; kind 3: every row
// of a key, in its slot or its row-offset array).
class DBLiteBTreeIndex final : public DBLiteIndex
{
public:
    // keyWidth: 1, 2, 4, 8 or 16 bytes. The heap outlives the tree.
    DBLiteBTreeIndex(TPrivateHeap& heap, int keyWidth, bool unique);
    // Frees every node and row-offset array one by one.
    ~DBLiteBTreeIndex() override;
    DBLiteBTreeIndex(const DBLiteBTreeIndex&) = delete;
    DBLiteBTreeIndex& operator=(const DBLiteBTreeIndex&) = delete;

    // 0 added; 1 the key is already in a unique tree; 2 the offset is
    // already listed for the key. std::bad_alloc when the heap cannot give
    // what the key needs, with the tree unchanged. K's size is the width.
    template <DBLiteTreeKey K>
    int Add(const K& key, RowId offset);
    // 0 removed; 1 the key (non-unique: the offset under it) is not there. A
    // unique tree removes the key whatever row it designates.
    template <DBLiteTreeKey K>
    int Remove(const K& key, RowId offset);
    // The leaf slot of key, null when the key is absent.
    template <DBLiteTreeKey K>
    const uDBLiteSlot* Find(const K& key) const;

    // Frees every node; the tree is empty afterwards.
    void Clear();
    // Fills the leaves whole (the last two may share what is left) and
    // builds the inner nodes anew over them, with the same keys and slots:
    // a tree built by insertions holds its keys in leaves filled to about
    // 85 %. Unchanged when the heap cannot give the inner nodes.
    void Pack();
    // Forgets the nodes without freeing them: the heap that holds them is
    // about to go as a whole.
    void Abandon();

    const DBLiteBTreeNode* Root() const { return root; }
    bool Unique() const { return unique != 0; }
    int KeyWidth() const { return keyWidth; }
    TPrivateHeap& Heap() const { return heap; }

private:
    // The tree's algorithms for one key type.
    template <DBLiteTreeKey K>
    struct TTree;

    // The row-offset arrays of a non-unique tree's keys of two or more rows
    // are carved from pages of the heap, each page twice the one before up to 256 records: a record
    // of 16 bytes on its own would cost the heap's block head and the
    // allocator's as much again. A freed record waits for the next key; the
    // pages go when the tree is emptied.
    struct sRecordPage;
    // std::bad_alloc when the heap cannot give a page.
    DBLiteRowOffsetArray* NewRecord();
    // Frees the record's storage and keeps the record for the next key.
    void FreeRecord(DBLiteRowOffsetArray* record);
    // A key's pair of rows, ascending, in a record; std::bad_alloc as
    // NewRecord.
    const RowId* NewPair(RowId first, RowId second);
    // Keeps the record of a pair or a triple for the next key.
    void FreePair(const RowId* pair);
    void FreeRecordPages();

    DBLiteBTreeNode* root = nullptr;
    std::uint8_t unique;
    int keyWidth;
    TPrivateHeap& heap;
    sRecordPage* recordPages = nullptr; // the newest first
    DBLiteRowOffsetArray* spareRecords = nullptr; // linked through their storage
};
