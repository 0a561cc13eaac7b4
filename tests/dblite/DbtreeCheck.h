#pragma once

// Walks a B+ tree index and checks every rule of its shape: key counts,
// order and bounds, parents, one leaf depth, the leaf chain, separators equal
// to the first key of the leaf to their right, and well-formed row-offset
// arrays. Gives the tree's contents in key order for comparison with a model.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dblite/Dbtree.h"

namespace dbltest {

inline std::string KeyText(std::uint64_t key)
{
    return std::to_string(key);
}

inline std::string KeyText(const sDBLiteKey128& key)
{
    std::ostringstream out;
    out << std::hex << key.lo << ':' << key.hi;
    return out.str();
}

template <DBLiteTreeKey K>
struct sTreeEntry
{
    K key;
    RowId offset;            // unique trees
    std::vector<RowId> rows; // non-unique trees

    std::vector<RowId> Rows() const { return rows.empty() ? std::vector<RowId>{offset} : rows; }
};

template <DBLiteTreeKey K>
class TTreeCheck
{
public:
    explicit TTreeCheck(const DBLiteBTreeIndex& tree)
        : index(tree)
    {
    }

    // The tree's entries in key order; the result tells whether every rule held.
    ::testing::AssertionResult Walk(std::vector<sTreeEntry<K>>& entries)
    {
        entries.clear();
        leaves.clear();
        depth = -1;
        error.clear();
        const DBLiteBTreeNode* root = index.Root();
        if (root != nullptr) {
            if (root->count < 1)
                Fail("a root without keys");
            Visit(root, nullptr, 0, nullptr, nullptr);
        }
        for (std::size_t k = 0; error.empty() && k < leaves.size(); ++k) {
            const DBLiteBTreeNode* next = k + 1 < leaves.size() ? leaves[k + 1] : nullptr;
            if (leaves[k]->nextLeaf != next)
                Fail("the leaf chain skips or ends early");
            const K* keys = leaves[k]->template Keys<K>();
            for (int i = 1; i <= leaves[k]->count; ++i) {
                sTreeEntry<K> entry{keys[i], 0, {}};
                const uDBLiteSlot& slot = leaves[k]->slots[i];
                if (index.Unique()) {
                    entry.offset = slot.offset;
                } else if (slot.HoldsOne()) {
                    entry.rows.push_back(slot.One());
                } else if (slot.HoldsTwo()) {
                    const RowId* pair = slot.Two();
                    if (pair == nullptr) {
                        Fail("a pair without rows: " + KeyText(keys[i]));
                        break;
                    }
                    if (pair[0] >= pair[1])
                        Fail("a pair's offsets not ascending under " + KeyText(keys[i]));
                    entry.rows.assign(pair, pair + 2);
                } else if (slot.HoldsThree()) {
                    if (slot.Record() == nullptr) {
                        Fail("a triple without rows: " + KeyText(keys[i]));
                        break;
                    }
                    RowId three[3];
                    slot.Three(three);
                    if (three[0] >= three[1] || three[1] >= three[2])
                        Fail("a triple's offsets not ascending under " + KeyText(keys[i]));
                    entry.rows.assign(three, three + 3);
                } else {
                    const DBLiteRowOffsetArray* rows = slot.rows;
                    if (rows == nullptr || rows->count < 1 || rows->Entries() == nullptr) {
                        Fail("a key without rows: " + KeyText(keys[i]));
                        break;
                    }
                    // A key of one row holds it in its slot, unless the
                    // offset is too large to be held so.
                    if (rows->count == 1 && uDBLiteSlot::FitsOne(rows->Entries()[0]))
                        Fail("an array of one row that the slot could hold: " + KeyText(keys[i]));
                    if (rows->count == 2 && uDBLiteSlot::FitsOne(rows->Entries()[0])
                        && uDBLiteSlot::FitsOne(rows->Entries()[1]))
                        Fail("an array of two rows that a pair could hold: " + KeyText(keys[i]));
                    if (rows->count == 3 && uDBLiteSlot::FitsThree(rows->Entries()[0])
                        && uDBLiteSlot::FitsThree(rows->Entries()[1]) && uDBLiteSlot::FitsThree(rows->Entries()[2]))
                        Fail("an array of three rows that a triple could hold: " + KeyText(keys[i]));
                    for (std::int32_t r = 1; r < rows->count; ++r)
                        if (rows->Entries()[r - 1] >= rows->Entries()[r])
                            Fail("row offsets not ascending under " + KeyText(keys[i]));
                    entry.rows.assign(rows->Entries(), rows->Entries() + rows->count);
                }
                if (!entries.empty() && !(entries.back().key < entry.key))
                    Fail("leaf keys not ascending across leaves");
                entries.push_back(entry);
            }
        }
        if (!error.empty())
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    int Depth() const { return depth; }

private:
    void Fail(const std::string& text)
    {
        if (error.empty())
            error = text;
    }

    // Returns the first key of the node's leftmost leaf.
    K Visit(const DBLiteBTreeNode* node, const DBLiteBTreeNode* parent, int level, const K* low, const K* high)
    {
        const K* keys = node->template Keys<K>();
        if (node->parent != parent)
            Fail("a wrong parent");
        if (node->index != &index)
            Fail("a node of another index");
        if (node->count > DBLiteBTreeNode::kMaxKeys)
            Fail("a node over 40 keys");
        if (parent != nullptr && node->count < DBLiteBTreeNode::kMinKeys)
            Fail("a node under 20 keys: " + std::to_string(node->count));
        for (int i = 1; i <= node->count; ++i) {
            if (i > 1 && !(keys[i - 1] < keys[i]))
                Fail("keys not ascending in a node");
            if ((low != nullptr && keys[i] < *low) || (high != nullptr && !(keys[i] < *high)))
                Fail("a key outside its parent's bounds: " + KeyText(keys[i]));
        }
        if (node->leaf != 0) {
            if (depth < 0)
                depth = level;
            else if (depth != level)
                Fail("leaves at two depths");
            leaves.push_back(node);
            return node->count > 0 ? keys[1] : K{};
        }
        if (node->nextLeaf != nullptr)
            Fail("an inner node with a next leaf");
        K first{};
        for (int i = 0; i <= node->count && error.empty(); ++i) {
            const DBLiteBTreeNode* child = node->slots[i].child;
            if (child == nullptr) {
                Fail("a missing child");
                break;
            }
            const K* childLow = i > 0 ? &keys[i] : low;
            const K* childHigh = i < node->count ? &keys[i + 1] : high;
            const K leftmost = Visit(child, node, level + 1, childLow, childHigh);
            if (i == 0)
                first = leftmost;
            else if (!(leftmost == keys[i]))
                Fail("a separator that is not the first key to its right: " + KeyText(keys[i]));
        }
        return first;
    }

    const DBLiteBTreeIndex& index;
    std::vector<const DBLiteBTreeNode*> leaves;
    int depth = -1;
    std::string error;
};

} // namespace dbltest
