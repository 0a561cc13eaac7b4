#pragma once

// What a table's indexes are made of besides the B+ trees: the index kinds of
// a column, which column types can carry a key, the ordered-map indexes
// (kinds 4 and 5) and the cursor of a walk over the rows of one key.
//
// Thread-safety: none of its own; the owning table's lock serialises changes
// (exclusive) against lookups (shared).

#include <cstdint>
#include <map>

#include "dblite/Dbtree.h"

// Index kinds of a column description.
namespace eDBLiteIndexKind {
enum : std::uint32_t {
    None = 0,
    BTreeUnique = 1,
    BTreeUniqueT2 = 2, // a run of rows with one key: only the first is indexed
    BTreeNonUnique = 3,
    StdUnique = 4,
    StdNonUnique = 5
};
}

// Bytes of the key a column of type (its low 16 bits) gives: 1, 2, 4, 8 or
// 16; 0 for a column that carries no index whatever its index kind (texts,
// byte strings, 256-bit values).
int DBLiteKeyWidth(std::uint32_t type);

// The ordered-map index of one column: kind 4 keeps one row offset per key,
// kind 5 the key's row-offset array. Keys of every width are kept widened to
// 16 bytes with zeros, which keeps their unsigned order. Blocks come from
// the general allocator, which raises std::bad_alloc.
class DBLiteStdIndex final : public DBLiteIndex
{
public:
    DBLiteStdIndex(int keyWidth, bool unique);

    // Kind 4: false when the key is there already (the map is unchanged).
    bool AddUnique(const sDBLiteKey128& key, RowId offset);
    // Kind 5: 0 added, 2 the offset is already listed for the key.
    int AddNonUnique(const sDBLiteKey128& key, RowId offset);
    // Kind 4: the key goes, whatever row it designates; false when absent.
    bool RemoveUnique(const sDBLiteKey128& key);
    // Kind 5: 0 removed, 1 the key or the offset under it is not there. A key
    // whose last offset goes leaves the map.
    int RemoveNonUnique(const sDBLiteKey128& key, RowId offset);

    // Kind 4: the key's row offset, 0 when absent.
    RowId FindOffset(const sDBLiteKey128& key) const;
    // Kind 5: the key's rows, null when absent.
    const DBLiteRowOffsetArray* FindRows(const sDBLiteKey128& key) const;
    // Frees every key's row-offset array and empties the map.
    void Clear();
    ~DBLiteStdIndex() override { Clear(); }

    bool Unique() const { return unique; }
    int KeyWidth() const { return keyWidth; }
    std::size_t Size() const { return unique ? offsets.size() : rows.size(); }

private:
    int keyWidth;
    bool unique;
    std::map<sDBLiteKey128, RowId> offsets;
    std::map<sDBLiteKey128, DBLiteRowOffsetArray> rows;
};

// A caller's walk over the rows of one key of a non-unique index
// (TDBLiteTable::FindNextRow). A fresh walk needs a fresh cursor. It sees the
// count the key had when the walk began.
struct DBLiteCursor
{
    std::int32_t count = -1;    // -1 until the key was looked up
    std::int32_t position = -1; // of the row offset last given
    const DBLiteRowOffsetArray* offsets = nullptr; // the key's array; null for a key of one to three rows
    RowId one = 0;                                 // the first row of a key of one to three rows
    RowId two = 0;                                 // the second row of a key of two or three
    RowId three = 0;                               // the third row of a key of three
};
