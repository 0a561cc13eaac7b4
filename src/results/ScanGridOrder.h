#pragma once

// The orders of a result page: the groups among themselves by a signed group
// order (the magnitude picks one of thirteen keys of the group's master or
// of the group, the sign the direction; groups of equal keys keep their
// places, TGroupItems::Place), and the files of a group by a signed item
// order (TScanItem::CompareByOrder). Each key is read once per group or
// file and sort: a name becomes one collation key.
//
// Thread-safety: main thread only (the lists belong to the grid).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TGroupItems;
class TScanItem;

// The thirteen group orders; 0 or any other magnitude orders nothing.
class TGroupOrder
{
public:
    explicit TGroupOrder(std::int32_t order);
    ~TGroupOrder();
    TGroupOrder(const TGroupOrder&) = delete;
    TGroupOrder& operator=(const TGroupOrder&) = delete;

    // A magnitude of 1 to 13.
    bool Valid() const;
    // Negative when A goes before B, positive after, 0 only for one group
    // (or two with the same keys and the same place). A strict weak order: a
    // master without a metadata record goes after those with one under the
    // metadata keys (7 to 13) in both directions, and the dimensions (6)
    // come after the media kind.
    int Compare(const TGroupItems* a, const TGroupItems* b) const;
    // Sorts the list by Compare and returns, for each new place, the group's
    // former one; nothing (and empty) when not Valid.
    std::vector<std::size_t> Sort(std::vector<TGroupItems*>& groups) const;

private:
    struct sKey;
    sKey MakeKey(const TGroupItems* group) const;
    // The key of the code in the direction (missing records last).
    int ComparePrimary(const sKey& a, const sKey& b) const;
    // The tie-break: the smaller place first, in either direction.
    static int CompareTie(const sKey& a, const sKey& b);

    std::int32_t order_;
    std::int32_t code_;
    struct sCollation;
    std::unique_ptr<sCollation> collation_;
};

// The files of groups by an item order: TGroupItems::SortItems with
// TScanItem::CompareByOrder (ties by creation order), except that the paths,
// names and extensions of the locale orders (1, 2, 5) become one collation
// key per file.
class TItemOrder
{
public:
    explicit TItemOrder(std::int32_t order);
    ~TItemOrder();
    TItemOrder(const TItemOrder&) = delete;
    TItemOrder& operator=(const TItemOrder&) = delete;

    // The master's new size minus its old; 0 and nothing changed for order 0.
    std::int64_t Sort(TGroupItems& group);

private:
    std::int32_t order_;
    struct sCollation;
    std::unique_ptr<sCollation> collation_;
};
