// The indexes' B+ tree and row-offset arrays: the capacity schedule in both
// directions, splits, borrowing, merging and the root coming and going, the
// order of keys, allocation failures that must change nothing, and a
// randomized walk checked against std::map / std::set after every step.

#include "dblite/Dbtree.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <set>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "DbtreeCheck.h"
#include "platform/WinHeap.h"

namespace {

using namespace dbltest;

constexpr std::size_t kRecord = sizeof(DBLiteRowOffsetArray);

// --- Row-offset arrays -------------------------------------------------------------

TEST(DBLiteRowOffsetArray, NextCapacityFollowsTheList)
{
    const struct
    {
        std::int32_t n;
        std::int32_t capacity;
    } cases[] = {
        {1, 1},       {2, 2},       {3, 3},      {4, 4},           {5, 6},       {6, 0},
        {7, 8},       {8, 0},       {9, 9},      {10, 11},         {11, 0},      {12, 13},
        {14, 19},     {20, 28},     {0, 0},      {40966, 81912},   {81913, 98296}, {98297, 134105},
        {134106, 174337}, {1695944113, 2147483647}, {2147483647, 0}, {std::numeric_limits<std::int32_t>::min(), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DBLiteRowOffsetArray::NextCapacity(c.n), c.capacity) << c.n;
}

// The heap shows the storage: the record, which holds a single entry itself,
// and capacity entries from two on.
TEST(DBLiteRowOffsetArray, StorageFollowsTheCountBothWays)
{
    TPrivateHeap heap;
    DBLiteRowOffsetArray* array = DBLiteRowOffsetArray::New(&heap);
    const std::size_t growing[] = {0, 2, 3, 4, 6, 6, 8, 8, 9, 11, 11, 13};
    for (int n = 1; n <= 12; ++n) {
        array->InsertAt(&heap, array->count, RowId(n) * 100);
        EXPECT_EQ(heap.Size(), kRecord + growing[n - 1] * 8) << "count " << n;
    }
    // Down again: a shrink when the count falls back to a capacity.
    const std::size_t shrinking[] = {0, 0, 2, 3, 4, 6, 6, 8, 8, 9, 11, 11};
    for (int n = 11; n >= 0; --n) {
        ASSERT_TRUE(array->Remove(&heap, RowId(n + 1) * 100));
        EXPECT_EQ(heap.Size(), kRecord + shrinking[n] * 8) << "count " << n;
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(array->Entries()[k], RowId(k + 1) * 100);
    }
    EXPECT_EQ(array->count, 0);
    EXPECT_EQ(array->Entries(), nullptr) << "the last entry takes the storage along";
    DBLiteRowOffsetArray::Free(&heap, array);
    EXPECT_EQ(heap.Size(), 0u);
}

// Between one entry, held in the record, and two, held in storage: either
// order of insertion, either entry removed, and a refused growth.
TEST(DBLiteRowOffsetArray, OneEntryMovesBetweenTheRecordAndTheStorage)
{
    const struct
    {
        RowId first, second, removed, kept;
    } cases[] = {{10, 20, 10, 20}, {10, 20, 20, 10}, {20, 10, 10, 20}, {20, 10, 20, 10}, {0, 5, 0, 5}, {5, 0, 5, 0}};
    for (const auto& c : cases) {
        TPrivateHeap heap;
        DBLiteRowOffsetArray* array = DBLiteRowOffsetArray::New(&heap);
        for (const RowId offset : {c.first, c.second}) {
            bool found = true;
            const std::int32_t at = array->LowerBound(offset, found);
            ASSERT_FALSE(found);
            array->InsertAt(&heap, at, offset);
        }
        ASSERT_EQ(array->count, 2);
        EXPECT_EQ(array->Entries()[0], std::min(c.first, c.second));
        EXPECT_EQ(array->Entries()[1], std::max(c.first, c.second));
        ASSERT_TRUE(array->Remove(&heap, c.removed));
        ASSERT_EQ(array->count, 1);
        EXPECT_EQ(array->Entries()[0], c.kept) << c.first << " " << c.second << " less " << c.removed;
        EXPECT_EQ(heap.Size(), kRecord) << "one entry needs no storage";
        EXPECT_FALSE(array->Remove(&heap, c.removed));
        ASSERT_TRUE(array->Remove(&heap, c.kept));
        EXPECT_EQ(array->count, 0);
        DBLiteRowOffsetArray::Free(&heap, array);
        EXPECT_EQ(heap.Size(), 0u);
    }

    // No room for storage of two: the record keeps its entry.
    TPrivateHeap full(kRecord + 8);
    DBLiteRowOffsetArray* array = DBLiteRowOffsetArray::New(&full);
    array->InsertAt(&full, 0, 30);
    EXPECT_THROW(array->InsertAt(&full, 0, 10), std::bad_alloc);
    ASSERT_EQ(array->count, 1);
    EXPECT_EQ(array->Entries()[0], 30u);
    DBLiteRowOffsetArray::Free(&full, array);
}

TEST(DBLiteRowOffsetArray, InsertingAtTheFrontOfAFullArrayGrowsItFirst)
{
    TPrivateHeap heap;
    DBLiteRowOffsetArray* array = DBLiteRowOffsetArray::New(&heap);
    for (RowId offset : {10u, 20u, 30u, 40u})
        array->InsertAt(&heap, array->count, offset);
    bool found = true;
    const std::int32_t at = array->LowerBound(5, found);
    EXPECT_EQ(at, 0);
    EXPECT_FALSE(found);
    array->InsertAt(&heap, at, 5);
    ASSERT_EQ(array->count, 5);
    EXPECT_EQ(heap.Size(), kRecord + 6 * 8);
    const RowId expected[] = {5, 10, 20, 30, 40};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(array->Entries()[k], expected[k]);

    EXPECT_EQ(array->LowerBound(30, found), 3);
    EXPECT_TRUE(found);
    EXPECT_EQ(array->LowerBound(std::numeric_limits<RowId>::max(), found), 5) << "unsigned order";
    EXPECT_FALSE(array->Remove(&heap, 25));
    EXPECT_EQ(array->count, 5);
    EXPECT_TRUE(array->Remove(&heap, 20));
    EXPECT_EQ(array->Entries()[2], 30u);
    DBLiteRowOffsetArray::Free(&heap, array);
    EXPECT_EQ(heap.Size(), 0u);

    // The general allocator keeps the same entries.
    DBLiteRowOffsetArray plain;
    for (RowId offset = 1; offset <= 20; ++offset)
        plain.InsertAt(nullptr, 0, offset);
    for (int k = 0; k < 20; ++k)
        ASSERT_EQ(plain.Entries()[k], RowId(20 - k));
    EXPECT_TRUE(plain.Remove(nullptr, 7));
    EXPECT_EQ(plain.count, 19);
    plain.Release(nullptr);
    EXPECT_EQ(plain.Entries(), nullptr);
}

// The search from the end must land where a plain binary search does, for
// every offset around every entry of arrays of many lengths (the steps that
// double cross the array's start at different places).
TEST(DBLiteRowOffsetArray, LowerBoundAgreesWithABinarySearchEverywhere)
{
    for (const std::int32_t length : {0, 1, 2, 3, 7, 8, 9, 100, 1000}) {
        DBLiteRowOffsetArray plain;
        for (std::int32_t k = 0; k < length; ++k)
            plain.InsertAt(nullptr, k, RowId(10 + 3 * k));
        std::vector<RowId> probes = {0, 1, std::numeric_limits<RowId>::max()};
        for (std::int32_t k = 0; k < length; ++k)
            for (RowId d : {0, 1, 2})
                probes.push_back(RowId(10 + 3 * k) + d - 1);
        for (const RowId probe : probes) {
            bool found = false;
            const std::int32_t at = plain.LowerBound(probe, found);
            const RowId* expected = std::lower_bound(plain.Entries(), plain.Entries() + plain.count, probe);
            ASSERT_EQ(at, expected - plain.Entries()) << "length " << length << " probe " << probe;
            ASSERT_EQ(found, expected != plain.Entries() + plain.count && *expected == probe);
        }
        // Removal by halving takes out exactly the entry asked for.
        if (length > 2) {
            EXPECT_TRUE(plain.Remove(nullptr, 13));
            EXPECT_FALSE(plain.Remove(nullptr, 14));
            EXPECT_EQ(plain.count, length - 1);
            EXPECT_EQ(plain.Entries()[0], 10u);
            EXPECT_EQ(plain.Entries()[1], 16u);
        }
        plain.Release(nullptr);
    }
}

TEST(DBLiteRowOffsetArray, ARefusedGrowthLeavesTheArrayAsItWas)
{
    // Room for the record and four entries, not six.
    TPrivateHeap heap(kRecord + 5 * 8);
    DBLiteRowOffsetArray* array = DBLiteRowOffsetArray::New(&heap);
    for (RowId offset : {10u, 20u, 30u, 40u})
        array->InsertAt(&heap, array->count, offset);
    const RowId* before = array->Entries();
    EXPECT_THROW(array->InsertAt(&heap, 0, 5), std::bad_alloc);
    EXPECT_EQ(array->count, 4);
    EXPECT_EQ(array->Entries(), before);
    EXPECT_EQ(array->Entries()[0], 10u);
    EXPECT_EQ(array->Entries()[3], 40u);

    // Entry counts whose bytes pass 32 bits are never granted.
    EXPECT_FALSE(array->Reserve(&heap, 536870912));
    EXPECT_FALSE(array->Reserve(&heap, -1));
    EXPECT_EQ(array->Entries(), before);
    DBLiteRowOffsetArray plain;
    EXPECT_THROW(plain.Reserve(nullptr, 536870912), std::bad_alloc);
    EXPECT_EQ(plain.Entries(), nullptr);
    DBLiteRowOffsetArray::Free(&heap, array);
}

// --- Tree shapes -----------------------------------------------------------------------

using Tree32 = TTreeCheck<std::uint32_t>;

const DBLiteBTreeNode* Child(const DBLiteBTreeNode* node, int i)
{
    return node->slots[i].child;
}

std::uint32_t Key(const DBLiteBTreeNode* node, int i)
{
    return node->Keys<std::uint32_t>()[i];
}

std::vector<std::uint32_t> Keys(const DBLiteBTreeNode* node)
{
    return {node->Keys<std::uint32_t>() + 1, node->Keys<std::uint32_t>() + 1 + node->count};
}

std::vector<std::uint32_t> Range(std::uint32_t from, std::uint32_t to)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t k = from; k <= to; ++k)
        out.push_back(k);
    return out;
}

// Checks the tree's rules and gives its depth (0: one leaf; -1: empty).
int CheckedDepth(const DBLiteBTreeIndex& tree)
{
    Tree32 check(tree);
    std::vector<sTreeEntry<std::uint32_t>> entries;
    EXPECT_TRUE(check.Walk(entries));
    return check.Depth();
}

void AddRange(DBLiteBTreeIndex& tree, std::uint32_t from, std::uint32_t to)
{
    for (std::uint32_t k = from; k <= to; ++k)
        ASSERT_EQ(tree.Add(k, RowId(k) * 16), 0);
}

TEST(DBLiteBTree, TheFirstKeyMakesALeafRootAndTheLastOneFreesIt)
{
    TPrivateHeap heap;
    {
        DBLiteBTreeIndex tree(heap, 4, true);
        EXPECT_EQ(tree.Root(), nullptr);
        EXPECT_EQ(tree.Remove(std::uint32_t(5), 80), 1) << "nothing to remove";
        EXPECT_EQ(tree.Find(std::uint32_t(5)), nullptr);
        ASSERT_EQ(tree.Add(std::uint32_t(5), 80), 0);
        ASSERT_NE(tree.Root(), nullptr);
        EXPECT_EQ(tree.Root()->leaf, 1);
        EXPECT_EQ(tree.Root()->parent, nullptr);
        EXPECT_EQ(Keys(tree.Root()), std::vector<std::uint32_t>{5});
        ASSERT_NE(tree.Find(std::uint32_t(5)), nullptr);
        EXPECT_EQ(tree.Find(std::uint32_t(5))->offset, 80u);
        EXPECT_EQ(tree.Remove(std::uint32_t(5), 80), 0);
        EXPECT_EQ(tree.Root(), nullptr);
        EXPECT_EQ(heap.Size(), 0u) << "the root leaf is freed";
    }
    EXPECT_EQ(heap.Size(), 0u);
}

TEST(DBLiteBTree, TheFortyFirstKeySplitsALeafInto20And21)
{
    TPrivateHeap heap;
    DBLiteBTreeIndex tree(heap, 4, true);
    AddRange(tree, 1, 40);
    EXPECT_EQ(CheckedDepth(tree), 0) << "40 keys fit one leaf";
    ASSERT_EQ(tree.Add(std::uint32_t(0), 0), 0);
    const DBLiteBTreeNode* root = tree.Root();
    ASSERT_EQ(root->leaf, 0);
    EXPECT_EQ(Keys(root), std::vector<std::uint32_t>{20}) << "the right leaf's first key goes up";
    EXPECT_EQ(Keys(Child(root, 0)), Range(0, 19));
    EXPECT_EQ(Keys(Child(root, 1)), Range(20, 40)) << "and stays in the right leaf";
    EXPECT_EQ(Child(root, 0)->nextLeaf, Child(root, 1));
    EXPECT_EQ(CheckedDepth(tree), 1);
}

TEST(DBLiteBTree, TheFortyFirstKeyOfAnInnerNodeSplitsIt20And20)
{
    TPrivateHeap heap;
    DBLiteBTreeIndex tree(heap, 4, true);
    std::uint32_t key = 0;
    while (tree.Root() == nullptr || tree.Root()->leaf != 0 || Child(tree.Root(), 0)->leaf != 0)
        ASSERT_EQ(tree.Add(++key, 0), 0);
    const DBLiteBTreeNode* root = tree.Root();
    ASSERT_EQ(root->count, 1);
    const DBLiteBTreeNode* left = Child(root, 0);
    const DBLiteBTreeNode* right = Child(root, 1);
    EXPECT_EQ(left->count, 20);
    EXPECT_EQ(right->count, 20);
    // The 21st key moved up: it is the first key of the right half's
    // leftmost leaf and lies in neither inner node.
    EXPECT_EQ(Key(root, 1), Key(Child(right, 0), 1));
    EXPECT_LT(Key(left, 20), Key(root, 1));
    EXPECT_GT(Key(right, 1), Key(root, 1));
    EXPECT_EQ(CheckedDepth(tree), 2);
}

// Leaves built by adding keys in ascending order: 20 keys each but the last.
TEST(DBLiteBTree, ALeafLeftWith19KeysBorrowsOrMerges)
{
    const struct
    {
        const char* name;
        std::uint32_t last;             // keys 1..last
        std::vector<std::uint32_t> add; // then these
        std::vector<std::uint32_t> remove;
        std::vector<std::uint32_t> left;  // afterwards: the leaves, or the root leaf
        std::vector<std::uint32_t> right; // empty: the merged leaf is the root
    } cases[] = {
        {"borrows one key from a right sibling of 21", 41, {}, {1}, Range(2, 21), Range(22, 41)},
        {"borrows ten keys from a right sibling of 40", 60, {}, {1}, Range(2, 30), Range(31, 60)},
        {"merges with a right sibling of 20", 41, {}, {41, 1}, Range(2, 40), {}},
        {"merges into a left sibling of 20", 41, {}, {41, 30}, [] {
             std::vector<std::uint32_t> keys = Range(1, 29);
             for (std::uint32_t k = 31; k <= 40; ++k)
                 keys.push_back(k);
             return keys;
         }(), {}},
        {"borrows one key from a left sibling of 21", 41, {0}, {41, 21}, Range(0, 19), [] {
             std::vector<std::uint32_t> keys = {20};
             for (std::uint32_t k = 22; k <= 40; ++k)
                 keys.push_back(k);
             return keys;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPrivateHeap heap;
        DBLiteBTreeIndex tree(heap, 4, true);
        AddRange(tree, 1, c.last);
        for (std::uint32_t k : c.add)
            ASSERT_EQ(tree.Add(k, 0), 0);
        for (std::uint32_t k : c.remove)
            ASSERT_EQ(tree.Remove(k, 0), 0);
        const DBLiteBTreeNode* root = tree.Root();
        if (c.right.empty()) {
            EXPECT_EQ(root->leaf, 1) << "the root gave way to the merged leaf";
            EXPECT_EQ(root->parent, nullptr);
            EXPECT_EQ(Keys(root), c.left);
        } else {
            ASSERT_EQ(root->leaf, 0);
            EXPECT_EQ(Keys(Child(root, 0)), c.left);
            EXPECT_EQ(Keys(Child(root, 1)), c.right);
            EXPECT_EQ(Keys(root), std::vector<std::uint32_t>{c.right.front()});
        }
        CheckedDepth(tree);
    }
}

TEST(DBLiteBTree, RemovingTheFirstKeyOfALeafRepairsItsSeparator)
{
    TPrivateHeap heap;
    DBLiteBTreeIndex tree(heap, 4, true);
    AddRange(tree, 1, 60);
    ASSERT_EQ(Keys(tree.Root()), std::vector<std::uint32_t>{21});
    const DBLiteBTreeNode* left = Child(tree.Root(), 0);
    ASSERT_EQ(tree.Remove(std::uint32_t(21), 0), 0);
    EXPECT_EQ(Keys(tree.Root()), std::vector<std::uint32_t>{22});
    EXPECT_EQ(Keys(left), Range(1, 20)) << "a leaf of 21 keys or more leaves its siblings alone";
    EXPECT_EQ(Child(tree.Root(), 1)->count, 39);
    EXPECT_EQ(tree.Find(std::uint32_t(21)), nullptr);
    CheckedDepth(tree);
}

// Ascending keys until the root has split and its right child has the given
// number of keys; then keys go from the front until the leftmost leaves have
// merged so often that their parent falls to 19 keys.
TEST(DBLiteBTree, AnInnerNodeLeftWith19KeysTakesOneOrMerges)
{
    {
        SCOPED_TRACE("a sibling of 25 gives one key through the parent");
        TPrivateHeap heap;
        DBLiteBTreeIndex tree(heap, 4, true);
        std::uint32_t key = 0;
        while (CheckedDepth(tree) < 2 || Child(tree.Root(), 1)->count < 25)
            ASSERT_EQ(tree.Add(++key, 0), 0);
        const DBLiteBTreeNode* left = Child(tree.Root(), 0);
        const DBLiteBTreeNode* right = Child(tree.Root(), 1);
        const std::uint32_t separator = Key(tree.Root(), 1);
        const std::uint32_t rightFirst = Key(right, 1);
        const int rightKeys = right->count;
        ASSERT_EQ(left->count, 20);
        std::uint32_t gone = 0;
        while (right->count == rightKeys && gone < separator)
            ASSERT_EQ(tree.Remove(++gone, 0), 0);
        EXPECT_EQ(left->count, 20);
        EXPECT_EQ(right->count, rightKeys - 1);
        EXPECT_EQ(Key(left, 20), separator) << "the separator comes down";
        EXPECT_EQ(Key(tree.Root(), 1), rightFirst) << "the sibling's first key goes up";
        EXPECT_EQ(CheckedDepth(tree), 2);
    }
    {
        SCOPED_TRACE("a sibling of 20 merges and the root gives way");
        TPrivateHeap heap;
        DBLiteBTreeIndex tree(heap, 4, true);
        std::uint32_t key = 0;
        while (CheckedDepth(tree) < 2)
            ASSERT_EQ(tree.Add(++key, 0), 0);
        const DBLiteBTreeNode* left = Child(tree.Root(), 0);
        ASSERT_EQ(Child(tree.Root(), 1)->count, 20);
        std::uint32_t gone = 0;
        while (tree.Root() != left && gone < key)
            ASSERT_EQ(tree.Remove(++gone, 0), 0);
        EXPECT_EQ(tree.Root(), left);
        EXPECT_EQ(left->count, 40) << "19 keys, the separator and the sibling's 20";
        EXPECT_EQ(CheckedDepth(tree), 1);
        // And on down to nothing.
        while (gone < key)
            ASSERT_EQ(tree.Remove(++gone, 0), 0);
        EXPECT_EQ(tree.Root(), nullptr);
        EXPECT_EQ(heap.Size(), 0u);
    }
}

// Leaf key counts in key order.
std::vector<int> LeafCounts(const DBLiteBTreeIndex& tree)
{
    std::vector<int> counts;
    const DBLiteBTreeNode* leaf = tree.Root();
    while (leaf != nullptr && leaf->leaf == 0)
        leaf = Child(leaf, 0);
    for (; leaf != nullptr; leaf = leaf->nextLeaf)
        counts.push_back(leaf->count);
    return counts;
}

// A full leaf passes keys to the emptier sibling under its parent when that
// one has room for two or more; with neither it splits. Each case builds two
// leaves by a split, fills them to the counts given, then adds one key.
TEST(DBLiteBTree, AFullLeafPassesKeysToASiblingWithRoom)
{
    struct sCase
    {
        const char* name;
        int leftKeys;  // keys of the left leaf before the last key
        int rightKeys; // of the right one
        bool intoLeft; // the last key goes into the left leaf's range
        std::vector<int> after;
    };
    const sCase cases[] = {
        {"the left leaf full passes half the right's room", 40, 20, true, {31, 30}},
        {"the right leaf full passes to the left", 20, 40, false, {30, 31}},
        {"the key goes along with the keys passed", 40, 20, false, {30, 31}},
        {"room for two: one key passes", 40, 38, true, {40, 39}},
        {"room for one only: the leaf splits", 40, 39, true, {20, 21, 39}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPrivateHeap heap;
        DBLiteBTreeIndex tree(heap, 4, true);
        // Two leaves of 20 and 21 (keys 1000.. by tens), then filled from
        // each end; the keys of the left leaf stay below 1200.
        for (std::uint32_t k = 0; k < 41; ++k)
            ASSERT_EQ(tree.Add(1000 + 10 * k, 0), 0);
        ASSERT_EQ(LeafCounts(tree), (std::vector<int>{20, 21}));
        for (std::uint32_t k = 1; k <= std::uint32_t(c.leftKeys - 20); ++k)
            ASSERT_EQ(tree.Add(1000 - k, 0), 0);
        std::uint32_t top = 1400;
        while (LeafCounts(tree).back() > c.rightKeys)
            ASSERT_EQ(tree.Remove(top -= 10, 0), 0);
        for (std::uint32_t k = 1; LeafCounts(tree).back() < c.rightKeys; ++k)
            ASSERT_EQ(tree.Add(5000 + k, 0), 0);
        ASSERT_EQ(LeafCounts(tree), (std::vector<int>{c.leftKeys, c.rightKeys}));
        // The last key: into the full leaf's range.
        const bool leftFull = c.leftKeys == 40;
        const std::uint32_t last = leftFull ? (c.intoLeft ? 1001 : 1195) : (c.intoLeft ? 1001 : 9999);
        ASSERT_EQ(tree.Add(last, 0), 0);
        EXPECT_EQ(LeafCounts(tree), c.after);
        ASSERT_NE(tree.Find(last), nullptr);
        CheckedDepth(tree);
    }

    // Random keys fill leaves to about 85 % instead of 70 %.
    TPrivateHeap heap;
    DBLiteBTreeIndex tree(heap, 16, true);
    std::mt19937_64 random(5);
    constexpr int kKeys = 100000;
    for (int k = 0; k < kKeys; ++k)
        ASSERT_EQ(tree.Add(sDBLiteKey128{random(), random()}, RowId(k)), 0);
    const std::size_t leaves = LeafCounts(tree).size();
    EXPECT_GT(double(kKeys) / double(leaves * 40), 0.8);
}

// Packing a tree fills its leaves whole and builds the inner nodes anew: the
// same keys and rows, every rule kept, less heap; the tree works on after.
// A heap that cannot give the new inner nodes leaves the tree as it was.
TEST(DBLiteBTree, PackingFillsTheLeavesAndKeepsTheContents)
{
    struct sCase
    {
        int keys;
        bool unique;
    };
    // One leaf; two that share; a last leaf of 1 and of 19 and of 20 keys
    // after full ones; 41 and 42 leaves (a second inner level, with a last
    // inner node of 1 child); thousands.
    const sCase cases[] = {{30, true},   {45, true},    {81, true},    {99, false},   {100, true},
                           {1640, true}, {1641, false}, {1681, true},  {10000, true}, {10000, false}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys << (c.unique ? " unique" : " non-unique"));
        std::mt19937 random(std::uint32_t(c.keys));
        std::vector<std::uint32_t> order(std::size_t(c.keys));
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = std::uint32_t(k) * 7 + 3;
        std::shuffle(order.begin(), order.end(), random);
        const auto build = [&](DBLiteBTreeIndex& tree) {
            for (std::uint32_t key : order) {
                ASSERT_EQ(tree.Add(key, RowId(key) * 32), 0);
                // Some keys of a non-unique tree have two or three rows.
                if (!c.unique && key % 5 == 0) {
                    ASSERT_EQ(tree.Add(key, RowId(key) * 32 + 16), 0);
                }
                if (!c.unique && key % 15 == 0) {
                    ASSERT_EQ(tree.Add(key, RowId(key) * 32 + 8), 0);
                }
            }
        };
        TPrivateHeap heap;
        DBLiteBTreeIndex tree(heap, 4, c.unique);
        build(tree);
        Tree32 check(tree);
        std::vector<sTreeEntry<std::uint32_t>> before;
        std::vector<sTreeEntry<std::uint32_t>> after;
        ASSERT_TRUE(check.Walk(before));
        const std::size_t heapBefore = heap.Size();
        tree.Pack();
        ASSERT_TRUE(check.Walk(after));
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t k = 0; k < after.size(); ++k) {
            ASSERT_EQ(after[k].key, before[k].key);
            ASSERT_EQ(after[k].Rows(), before[k].Rows());
        }
        const std::vector<int> counts = LeafCounts(tree);
        EXPECT_EQ(counts.size(), std::size_t((c.keys + 39) / 40));
        for (std::size_t k = 0; k + 2 < counts.size(); ++k)
            ASSERT_EQ(counts[k], 40) << "leaf " << k;
        EXPECT_LE(heap.Size(), heapBefore);

        // The packed tree takes keys and gives them up as any other.
        for (std::uint32_t k = 0; k < 200; ++k)
            ASSERT_EQ(tree.Add(k * 7 + 5, 1), 0);
        ASSERT_TRUE(check.Walk(after));
        EXPECT_EQ(after.size(), before.size() + 200);
        std::vector<std::uint32_t> removals = order;
        std::shuffle(removals.begin(), removals.end(), random);
        for (std::uint32_t key : removals)
            while (tree.Remove(key, RowId(key) * 32) == 0 || tree.Remove(key, RowId(key) * 32 + 16) == 0
                   || tree.Remove(key, RowId(key) * 32 + 8) == 0) {
            }
        ASSERT_TRUE(check.Walk(after));
        EXPECT_EQ(after.size(), 200u);
        tree.Clear();
        EXPECT_EQ(heap.Size(), 0u);

        // A heap with no room for one more node: nothing changes.
        if (c.keys > 40) {
            TPrivateHeap tight(heapBefore + 512);
            DBLiteBTreeIndex same(tight, 4, c.unique);
            build(same);
            ASSERT_EQ(tight.Size(), heapBefore);
            const DBLiteBTreeNode* root = same.Root();
            same.Pack();
            EXPECT_EQ(same.Root(), root);
            EXPECT_EQ(tight.Size(), heapBefore);
            Tree32 sameCheck(same);
            ASSERT_TRUE(sameCheck.Walk(after));
            ASSERT_EQ(after.size(), before.size());
        }
    }
}

// Levels below the root, counted down the leftmost path.
int Levels(const DBLiteBTreeIndex& tree)
{
    int levels = -1;
    for (const DBLiteBTreeNode* node = tree.Root(); node != nullptr; node = node->leaf != 0 ? nullptr : Child(node, 0))
        ++levels;
    return levels;
}

// Keys in ascending order leave every node but the last of each level with
// 20 keys; removing keys in random order then merges at nearly every leaf,
// and the repairs of inner nodes climb through two inner levels to the root.
TEST(DBLiteBTree, RepairsClimbThroughFourLevels)
{
    TPrivateHeap heap;
    DBLiteBTreeIndex tree(heap, 4, true);
    std::vector<std::uint32_t> keys;
    while (Levels(tree) < 3) {
        keys.push_back(static_cast<std::uint32_t>(keys.size() + 1) * 3);
        ASSERT_EQ(tree.Add(keys.back(), keys.back()), 0);
    }
    Tree32 check(tree);
    std::vector<sTreeEntry<std::uint32_t>> entries;
    ASSERT_TRUE(check.Walk(entries));
    ASSERT_EQ(entries.size(), keys.size());

    std::mt19937 random(7);
    std::shuffle(keys.begin(), keys.end(), random);
    std::set<std::uint32_t> left(keys.begin(), keys.end());
    const DBLiteBTreeNode* root = tree.Root();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        ASSERT_EQ(tree.Remove(keys[k], 0), 0);
        ASSERT_EQ(tree.Remove(keys[k], 0), 1);
        left.erase(keys[k]);
        // Every rule at every change of the root, and regularly between.
        if (tree.Root() != root || k % 40 == 0) {
            root = tree.Root();
            ASSERT_TRUE(check.Walk(entries)) << "after " << k + 1 << " removals";
            ASSERT_EQ(entries.size(), left.size());
            if (!left.empty()) {
                ASSERT_EQ(entries.front().key, *left.begin());
                ASSERT_EQ(entries.back().key, *left.rbegin());
            }
        }
    }
    EXPECT_EQ(tree.Root(), nullptr);
    EXPECT_EQ(heap.Size(), 0u);
}

TEST(DBLiteBTree, KeysOrderAsUnsignedNumbers)
{
    TPrivateHeap heap;
    DBLiteBTreeIndex ints(heap, 4, true);
    // int32 values as the column stores them.
    for (std::int32_t v : {-1, 2147483647, 0, -2, 1})
        ASSERT_EQ(ints.Add(static_cast<std::uint32_t>(v), 0), 0);
    EXPECT_EQ(Keys(ints.Root()), (std::vector<std::uint32_t>{0, 1, 2147483647, 4294967294u, 4294967295u}))
        << "-1 sorts after 2,147,483,647";

    DBLiteBTreeIndex wide(heap, 16, true);
    auto key = [](std::uint8_t first, std::uint8_t last) {
        std::uint8_t bytes[16] = {};
        bytes[0] = first;  // low byte of the first word
        bytes[7] = 0;
        bytes[8] = last;   // low byte of the second word
        bytes[15] = last;  // and its high byte
        return sDBLiteKey128::FromBytes(bytes);
    };
    ASSERT_EQ(wide.Add(key(2, 0), 1), 0);
    ASSERT_EQ(wide.Add(key(1, 9), 2), 0);
    ASSERT_EQ(wide.Add(key(1, 3), 3), 0);
    EXPECT_EQ(wide.Add(key(1, 3), 4), 1);
    TTreeCheck<sDBLiteKey128> check(wide);
    std::vector<sTreeEntry<sDBLiteKey128>> entries;
    ASSERT_TRUE(check.Walk(entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].offset, 3u) << "the first eight bytes decide first";
    EXPECT_EQ(entries[1].offset, 2u);
    EXPECT_EQ(entries[2].offset, 1u);
    EXPECT_EQ(entries[0].key.hi, 0x0300000000000003u);
}

TEST(DBLiteBTree, UniqueAndNonUniqueKeysKeepTheirRows)
{
    TPrivateHeap heap;
    {
        DBLiteBTreeIndex unique(heap, 8, true);
        const RowId far = 0x0000123456789ABCu; // past 4 GiB: all 64 bits are kept
        EXPECT_EQ(unique.Add(std::uint64_t(7), far), 0);
        EXPECT_EQ(unique.Add(std::uint64_t(7), 200), 1) << "the first row keeps the key";
        EXPECT_EQ(unique.Find(std::uint64_t(7))->offset, far);
        EXPECT_EQ(unique.Remove(std::uint64_t(7), 555), 0) << "a unique key goes whatever row it names";
        EXPECT_EQ(unique.Find(std::uint64_t(7)), nullptr);

        DBLiteBTreeIndex rows(heap, 8, false);
        for (RowId offset : {RowId(300), RowId(100), far, RowId(200)})
            EXPECT_EQ(rows.Add(std::uint64_t(7), offset), 0);
        EXPECT_EQ(rows.Add(std::uint64_t(7), 200), 2) << "an offset already listed";
        const DBLiteRowOffsetArray* array = rows.Find(std::uint64_t(7))->rows;
        ASSERT_EQ(array->count, 4);
        EXPECT_EQ(std::vector<RowId>(array->Entries(), array->Entries() + 4), (std::vector<RowId>{100, 200, 300, far}));
        EXPECT_EQ(rows.Remove(std::uint64_t(7), 999), 1);
        EXPECT_EQ(rows.Remove(std::uint64_t(8), 100), 1);
        EXPECT_EQ(rows.Remove(std::uint64_t(7), 100), 0);
        EXPECT_EQ(rows.Find(std::uint64_t(7))->rows->count, 3) << "the key stays with its other rows";
        for (RowId offset : {RowId(300), far, RowId(200)})
            EXPECT_EQ(rows.Remove(std::uint64_t(7), offset), 0);
        EXPECT_EQ(rows.Root(), nullptr) << "its last row takes the key out";

        for (std::uint64_t k = 0; k < 500; ++k)
            for (RowId offset = 1; offset <= 3; ++offset)
                ASSERT_EQ(rows.Add(k * 3, offset * 1000 + k), 0);
        EXPECT_GT(heap.Size(), 0u);
    }
    EXPECT_EQ(heap.Size(), 0u) << "destroying the trees frees every node and array";
}

// A key of one row keeps the row's offset in its leaf slot, a key of two
// keeps the pair in a record of the tree, a key of three the triple in such
// a record, a key of four or more an array; each goes back to the smaller
// form as rows are removed. An offset too large to be shifted into the slot
// keeps an array, even of one or two; one of 2^42 or more keeps three in an
// array.
TEST(DBLiteBTree, AKeyOfOneRowHoldsItInItsSlot)
{
    const RowId huge = RowId(1) << 63;
    const RowId wide = RowId(1) << 42;
    enum eForm { kSlot, kPair, kTriple, kArray };
    struct sCase
    {
        const char* name;
        std::vector<RowId> added;   // in this order
        std::vector<RowId> removed; // then these
        std::vector<RowId> rows;    // the key's rows at the end
        eForm form;                 // how the slot holds them at the end
    };
    const sCase cases[] = {
        {"one row", {608}, {}, {608}, kSlot},
        {"a second, larger row", {608, 720}, {}, {608, 720}, kPair},
        {"a second, smaller row", {720, 608}, {}, {608, 720}, kPair},
        {"the first of two removed", {608, 720}, {608}, {720}, kSlot},
        {"the second of two removed", {608, 720}, {720}, {608}, kSlot},
        {"a third row before the pair", {720, 832, 608}, {}, {608, 720, 832}, kTriple},
        {"a third row between the pair's", {608, 832, 720}, {}, {608, 720, 832}, kTriple},
        {"a third row after the pair", {608, 720, 832}, {}, {608, 720, 832}, kTriple},
        {"three, then the first one removed", {832, 608, 720}, {608}, {720, 832}, kPair},
        {"three, then the middle one removed", {832, 608, 720}, {720}, {608, 832}, kPair},
        {"three, then the last one removed", {832, 608, 720}, {832}, {608, 720}, kPair},
        {"a fourth row before the triple", {720, 832, 944, 608}, {}, {608, 720, 832, 944}, kArray},
        {"a fourth row inside the triple", {608, 720, 944, 832}, {}, {608, 720, 832, 944}, kArray},
        {"a fourth row after the triple", {608, 720, 832, 944}, {}, {608, 720, 832, 944}, kArray},
        {"four, then one removed", {944, 832, 608, 720}, {832}, {608, 720, 944}, kTriple},
        {"four, then two removed", {944, 832, 608, 720}, {944, 608}, {720, 832}, kPair},
        {"three, then two removed", {832, 608, 720}, {608, 832}, {720}, kSlot},
        {"the largest offsets a triple holds", {wide - 1, wide - 2, 608}, {}, {608, wide - 2, wide - 1}, kTriple},
        {"2^42 after a pair", {608, 720, wide}, {}, {608, 720, wide}, kArray},
        {"2^42 before a pair", {wide, 608, 720}, {}, {608, 720, wide}, kArray},
        {"2^42 removed from four", {608, wide, 720, 832}, {wide}, {608, 720, 832}, kTriple},
        {"2^42 left in three of four", {608, wide, 720, 832}, {720}, {608, 832, wide}, kArray},
        {"the largest offset a slot holds", {huge - 1}, {}, {huge - 1}, kSlot},
        {"a pair with the largest offset a slot holds", {huge - 1, 608}, {}, {608, huge - 1}, kPair},
        {"an offset of 2^63", {huge}, {}, {huge}, kArray},
        {"2^63 beside a smaller row", {608, huge}, {}, {608, huge}, kArray},
        {"2^63 after a pair", {608, 720, huge}, {720}, {608, huge}, kArray},
        {"2^63 removed from three", {608, huge, 720}, {huge}, {608, 720}, kPair},
        {"2^63 left alone of two", {608, huge}, {608}, {huge}, kArray},
        {"2^63 removed from two", {608, huge}, {huge}, {608}, kSlot},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPrivateHeap heap;
        DBLiteBTreeIndex tree(heap, 8, false);
        for (RowId offset : c.added)
            ASSERT_EQ(tree.Add(std::uint64_t(7), offset), 0);
        for (RowId offset : c.added)
            EXPECT_EQ(tree.Add(std::uint64_t(7), offset), 2) << "an offset already listed";
        for (RowId offset : c.removed)
            ASSERT_EQ(tree.Remove(std::uint64_t(7), offset), 0);
        for (RowId offset : c.removed)
            EXPECT_EQ(tree.Remove(std::uint64_t(7), offset), 1) << "an offset no longer listed";
        const uDBLiteSlot* slot = tree.Find(std::uint64_t(7));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->HoldsOne(), c.form == kSlot);
        EXPECT_EQ(slot->HoldsTwo(), c.form == kPair);
        EXPECT_EQ(slot->HoldsThree(), c.form == kTriple);
        const sDBLiteKeyRows rows = sDBLiteKeyRows::OfSlot(*slot);
        std::vector<RowId> listed;
        for (std::int32_t k = 0; k < rows.count; ++k)
            listed.push_back(rows.At(k));
        EXPECT_EQ(listed, c.rows);
        TTreeCheck<std::uint64_t> check(tree);
        std::vector<sTreeEntry<std::uint64_t>> entries;
        ASSERT_TRUE(check.Walk(entries));
        for (RowId offset : c.rows)
            ASSERT_EQ(tree.Remove(std::uint64_t(7), offset), 0);
        EXPECT_EQ(tree.Root(), nullptr);
        EXPECT_EQ(heap.Size(), 0u) << "nothing is left behind";
    }

    // A key of one row costs no more than a unique key.
    TPrivateHeap uniqueHeap;
    TPrivateHeap rowsHeap;
    DBLiteBTreeIndex unique(uniqueHeap, 8, true);
    DBLiteBTreeIndex rows(rowsHeap, 8, false);
    for (std::uint64_t k = 0; k < 1000; ++k) {
        ASSERT_EQ(unique.Add(k * 7919, 608 + 112 * k), 0);
        ASSERT_EQ(rows.Add(k * 7919, 608 + 112 * k), 0);
    }
    EXPECT_EQ(rowsHeap.Size(), uniqueHeap.Size());
}

// The second row of a key needs a record for the pair, the fourth (or a
// third beside an offset of 2^42 or more) an array with storage: when the
// heap cannot give them, the key keeps its rows as they were and nothing
// else changes. The third row takes the pair's record and needs nothing.
TEST(DBLiteBTree, ARowThatCannotGetItsRecordChangesNothing)
{
    const RowId wide = RowId(1) << 42;
    enum eForm { kSlot, kPair, kTriple };
    struct sCase
    {
        const char* name;
        std::vector<RowId> held; // the key's rows before
        RowId added;
        eForm before; // how the slot holds the rows before
        bool allocates;
    };
    const sCase cases[] = {
        {"a second row", {608}, 720, kSlot, true},
        {"a third row", {608, 720}, 832, kPair, false},
        {"a third row before the pair", {608, 720}, 496, kPair, false},
        {"a third row beside 2^42", {608, wide}, 720, kPair, true},
        {"a fourth row", {608, 720, 832}, 944, kTriple, true},
        {"a fourth row before the triple", {608, 720, 832}, 496, kTriple, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        int refused = 0;
        int taken = 0;
        for (std::size_t ceiling = 520; ceiling <= 900; ceiling += 4) {
            SCOPED_TRACE(testing::Message() << "ceiling " << ceiling);
            TPrivateHeap heap(ceiling);
            DBLiteBTreeIndex tree(heap, 4, false);
            try {
                for (RowId offset : c.held)
                    tree.Add(std::uint32_t(5), offset);
            } catch (const std::bad_alloc&) {
                continue; // not even the rows before fit
            }
            const std::size_t before = heap.Size();
            try {
                ASSERT_EQ(tree.Add(std::uint32_t(5), c.added), 0);
            } catch (const std::bad_alloc&) {
                ++refused;
                const uDBLiteSlot* slot = tree.Find(std::uint32_t(5));
                ASSERT_NE(slot, nullptr);
                EXPECT_EQ(slot->HoldsOne(), c.before == kSlot);
                EXPECT_EQ(slot->HoldsTwo(), c.before == kPair);
                EXPECT_EQ(slot->HoldsThree(), c.before == kTriple);
                const sDBLiteKeyRows rows = sDBLiteKeyRows::OfSlot(*slot);
                std::vector<RowId> listed;
                for (std::int32_t k = 0; k < rows.count; ++k)
                    listed.push_back(rows.At(k));
                EXPECT_EQ(listed, c.held);
                EXPECT_LE(heap.Size() - before, sizeof(DBLiteRowOffsetArray) * 8)
                    << "at most a page of records is kept for the next key";
                TTreeCheck<std::uint32_t> check(tree);
                std::vector<sTreeEntry<std::uint32_t>> entries;
                EXPECT_TRUE(check.Walk(entries));
                EXPECT_EQ(tree.Remove(std::uint32_t(5), c.added), 1);
                for (RowId offset : c.held)
                    EXPECT_EQ(tree.Remove(std::uint32_t(5), offset), 0);
                EXPECT_EQ(heap.Size(), 0u) << "the page goes with the tree's last key";
                continue;
            }
            ++taken;
            const uDBLiteSlot* slot = tree.Find(std::uint32_t(5));
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(sDBLiteKeyRows::OfSlot(*slot).count, std::int32_t(c.held.size() + 1));
            if (!c.allocates) {
                EXPECT_EQ(heap.Size(), before) << "nothing taken from the heap";
            }
        }
        if (c.allocates) {
            EXPECT_GT(refused, 0) << "some ceiling refuses what the row needs";
        } else {
            EXPECT_EQ(refused, 0) << "no ceiling refuses a row that needs nothing";
        }
        EXPECT_GT(taken, 0) << "some ceiling gives it";
    }
}

// A heap with a ceiling: keys are added until one cannot be; the tree must
// then be exactly as before, and go on working once room is made.
TEST(DBLiteBTree, AFailedAllocationChangesNothing)
{
    for (bool unique : {true, false}) {
        for (std::size_t ceiling : {std::size_t(600), std::size_t(3000), std::size_t(9000), std::size_t(40000),
                                    std::size_t(200000)}) {
            SCOPED_TRACE(testing::Message() << (unique ? "unique" : "non-unique") << " ceiling " << ceiling);
            TPrivateHeap heap(ceiling);
            DBLiteBTreeIndex tree(heap, 4, unique);
            std::map<std::uint32_t, std::set<RowId>> model;
            std::mt19937 random(static_cast<std::uint32_t>(ceiling));
            bool failed = false;
            for (int step = 0; step < 100000 && !failed; ++step) {
                const std::uint32_t key = random() % 20000;
                const RowId offset = unique ? 1 : 1 + random() % 6;
                try {
                    const int result = tree.Add(key, offset);
                    if (result == 0)
                        model[key].insert(offset);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            }
            ASSERT_TRUE(failed);
            Tree32 check(tree);
            std::vector<sTreeEntry<std::uint32_t>> entries;
            ASSERT_TRUE(check.Walk(entries));
            ASSERT_EQ(entries.size(), model.size());
            std::size_t k = 0;
            for (const auto& [key, offsets] : model) {
                ASSERT_EQ(entries[k].key, key);
                ASSERT_EQ(entries[k].Rows(), std::vector<RowId>(offsets.begin(), offsets.end()));
                ++k;
            }
            // Room made, keys go in again.
            const std::uint32_t gone = model.begin()->first;
            for (RowId offset : model.begin()->second)
                ASSERT_EQ(tree.Remove(gone, offset), 0);
            ASSERT_EQ(tree.Add(gone, 1), 0);
            ASSERT_TRUE(check.Walk(entries));
        }
    }
}

// --- The model walk -------------------------------------------------------------------------

// Keys i of a small domain spread over the whole width, so that the high
// bit and, for 16-byte keys, both words take part in the order.
template <DBLiteTreeKey K>
K MakeKey(std::uint64_t i)
{
    if constexpr (std::is_same_v<K, sDBLiteKey128>) {
        return sDBLiteKey128{(i % 61) * 0x9E3779B97F4A7C15u, i * 0xD1B54A32D192ED03u};
    } else {
        return static_cast<K>(i * 0x9E3779B97F4A7C15u);
    }
}

// Keys of a domain of at most count values, as many as the width allows.
template <DBLiteTreeKey K>
std::uint64_t Domain(std::uint64_t count)
{
    return sizeof(K) < 8 ? std::min<std::uint64_t>(count, std::uint64_t(1) << (8 * sizeof(K))) : count;
}

// Grows the tree towards target keys, then shrinks it to nothing, again and
// again, comparing with the model and checking every rule after each step.
// A unique tree is modelled by a std::map, a non-unique one by a std::set of
// (key, row) pairs; the vector beside them picks entries to remove.
template <DBLiteTreeKey K>
void ModelWalk(bool unique, std::uint32_t seed, int steps, std::size_t target, std::uint64_t keys)
{
    SCOPED_TRACE(testing::Message() << (unique ? "unique" : "non-unique") << " width " << sizeof(K) << " seed "
                                    << seed);
    using Entry = std::pair<K, RowId>;
    TPrivateHeap heap;
    DBLiteBTreeIndex tree(heap, int(sizeof(K)), unique);
    TTreeCheck<K> check(tree);
    std::map<K, RowId> uniqueModel;
    std::set<Entry> rowsModel;
    std::vector<Entry> present;
    std::mt19937_64 random(seed);
    const std::uint64_t domain = Domain<K>(keys);
    target = std::min<std::size_t>(target, domain * 3 / 4);
    bool growing = true;
    std::vector<sTreeEntry<K>> entries;
    int deepest = -1;
    auto forget = [&](std::size_t at) {
        present[at] = present.back();
        present.pop_back();
    };
    for (int step = 0; step < steps; ++step) {
        if (growing && present.size() >= target)
            growing = false;
        else if (!growing && present.empty())
            growing = true;
        const bool add = (random() % 100) < (growing ? 70u : 30u);
        if (add) {
            const K key = MakeKey<K>(random() % domain);
            const RowId offset = unique ? RowId(608 + random() % 1000000) : RowId(608 + 16 * (random() % 5));
            const bool fresh = unique ? uniqueModel.emplace(key, offset).second : rowsModel.insert({key, offset}).second;
            ASSERT_EQ(tree.Add(key, offset), fresh ? 0 : unique ? 1 : 2) << KeyText(key);
            if (fresh)
                present.push_back({key, offset});
        } else {
            // Mostly an entry that is there; now and then a key picked blindly.
            Entry entry{K{}, 7}; // 7: never a row offset of the walk
            std::size_t at = present.size();
            if (!present.empty() && random() % 8 != 0) {
                at = std::size_t(random() % present.size());
                entry = present[at];
                if (unique && random() % 2 == 0)
                    entry.second = 1; // the row named plays no part
            } else {
                entry.first = MakeKey<K>(random() % domain);
                if (unique) {
                    at = std::size_t(std::find_if(present.begin(), present.end(),
                                                  [&](const Entry& e) { return e.first == entry.first; })
                                     - present.begin());
                }
            }
            const bool there = at < present.size();
            if (there) {
                if (unique)
                    uniqueModel.erase(entry.first);
                else
                    rowsModel.erase(entry);
                forget(at);
            }
            ASSERT_EQ(tree.Remove(entry.first, entry.second), there ? 0 : 1) << KeyText(entry.first);
        }

        ASSERT_TRUE(check.Walk(entries)) << "step " << step;
        deepest = std::max(deepest, check.Depth());
        if (unique) {
            ASSERT_EQ(entries.size(), uniqueModel.size()) << "step " << step;
            std::size_t k = 0;
            for (const auto& [key, offset] : uniqueModel) {
                ASSERT_TRUE(entries[k].key == key) << "step " << step;
                ASSERT_EQ(entries[k].offset, offset) << "step " << step;
                ++k;
            }
        } else {
            std::size_t k = 0;
            std::int32_t r = 0;
            for (const auto& [key, offset] : rowsModel) {
                ASSERT_LT(k, entries.size()) << "step " << step;
                ASSERT_TRUE(entries[k].key == key) << "step " << step;
                ASSERT_EQ(entries[k].rows[std::size_t(r)], offset) << "step " << step;
                if (++r == std::int32_t(entries[k].rows.size())) {
                    r = 0;
                    ++k;
                }
            }
            ASSERT_EQ(k, entries.size()) << "step " << step;
            ASSERT_EQ(r, 0) << "step " << step;
        }
    }
    // The walk must have reached the levels whose repairs it means to test.
    if (target >= 2500) {
        EXPECT_GE(deepest, 2);
    }
    tree.Clear();
    EXPECT_EQ(heap.Size(), 0u);
}

template <class K>
class DbtreeModel : public ::testing::Test
{
};
using KeyTypes = ::testing::Types<std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, sDBLiteKey128>;
TYPED_TEST_SUITE(DbtreeModel, KeyTypes);

TYPED_TEST(DbtreeModel, MatchesTheModelAfterEveryStep)
{
    ModelWalk<TypeParam>(true, 1, 12000, 2500, 40000);
    ModelWalk<TypeParam>(false, 2, 12000, 2500, 40000);
}

// The same walk, longer, over more keys and more cycles: label "long".
template <class K>
class DbtreeModelLong : public ::testing::Test
{
};
TYPED_TEST_SUITE(DbtreeModelLong, KeyTypes);

TYPED_TEST(DbtreeModelLong, MatchesTheModelAfterEveryStep)
{
    ModelWalk<TypeParam>(true, 11, 100000, 8000, 400000);
    ModelWalk<TypeParam>(false, 12, 100000, 8000, 400000);
}

} // namespace
