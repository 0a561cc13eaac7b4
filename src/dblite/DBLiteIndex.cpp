// A table's indexes: building and dropping them, keeping them in step with
// the rows, and finding rows through them or by walking.

#include "dblite/DBLiteIndex.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dblite/DBLite.h"
#include "platform/WinHeap.h"

namespace {

// Calls f with key narrowed to the type of a tree of width bytes.
template <class F>
auto WithTreeKey(int width, const sDBLiteKey128& key, F&& f)
{
    switch (width) {
    case 1: return f(static_cast<std::uint8_t>(key.lo));
    case 2: return f(static_cast<std::uint16_t>(key.lo));
    case 4: return f(static_cast<std::uint32_t>(key.lo));
    case 8: return f(key.lo);
    default: return f(key);
    }
}

// Bytes of an integer column, 0 for any other type.
std::uint32_t IntegerWidth(std::uint32_t type)
{
    switch (type & 0xFFFF) {
    case 0x1101: case 0x1201: return 1;
    case 0x1102: case 0x1202: return 2;
    case 0x1104: case 0x1204: return 4;
    case 0x1108: case 0x1208: return 8;
    default: return 0;
    }
}

} // namespace

int DBLiteKeyWidth(std::uint32_t type)
{
    switch (type & 0xFFFF) {
    case 0x1304: return 4; // a float, by its bit pattern
    case 0x1410: return 16;
    default: return static_cast<int>(IntegerWidth(type));
    }
}

// --- Ordered-map indexes ------------------------------------------------------------

DBLiteStdIndex::DBLiteStdIndex(int width, bool isUnique)
    : keyWidth(width)
    , unique(isUnique)
{
}

bool DBLiteStdIndex::AddUnique(const sDBLiteKey128& key, RowId offset)
{
    return offsets.try_emplace(key, offset).second;
}

int DBLiteStdIndex::AddNonUnique(const sDBLiteKey128& key, RowId offset)
{
    const auto [it, inserted] = rows.try_emplace(key);
    DBLiteRowOffsetArray& array = it->second;
    bool found = false;
    const std::int32_t at = array.LowerBound(offset, found);
    if (found)
        return 2;
    try {
        array.InsertAt(nullptr, at, offset);
    } catch (...) {
        if (inserted)
            rows.erase(it);
        throw;
    }
    return 0;
}

bool DBLiteStdIndex::RemoveUnique(const sDBLiteKey128& key)
{
    return offsets.erase(key) != 0;
}

int DBLiteStdIndex::RemoveNonUnique(const sDBLiteKey128& key, RowId offset)
{
    const auto it = rows.find(key);
    if (it == rows.end() || !it->second.Remove(nullptr, offset))
        return 1;
    if (it->second.count == 0)
        rows.erase(it);
    return 0;
}

RowId DBLiteStdIndex::FindOffset(const sDBLiteKey128& key) const
{
    const auto it = offsets.find(key);
    return it != offsets.end() ? it->second : 0;
}

const DBLiteRowOffsetArray* DBLiteStdIndex::FindRows(const sDBLiteKey128& key) const
{
    const auto it = rows.find(key);
    return it != rows.end() ? &it->second : nullptr;
}

void DBLiteStdIndex::Clear()
{
    for (auto& [key, array] : rows)
        array.Release(nullptr);
    rows.clear();
    offsets.clear();
}

// --- Building and dropping -------------------------------------------------------------

void TDBLiteTable::BuildIndexes()
{
    if (indexList != nullptr)
        return;
    // One entry per field, in field order; a field whose type gives no key
    // keeps an empty entry whatever its index kind.
    indexList = std::make_unique<std::vector<std::unique_ptr<DBLiteIndex>>>(
        static_cast<std::size_t>(std::max(fieldCount, 0)));
    for (int i = 0; i < fieldCount; ++i) {
        const int width = DBLiteKeyWidth(fields[i].type);
        if (width == 0)
            continue;
        std::unique_ptr<DBLiteIndex>& entry = (*indexList)[static_cast<std::size_t>(i)];
        switch (IndexKind(i)) {
        case eDBLiteIndexKind::BTreeUnique:
        case eDBLiteIndexKind::BTreeUniqueT2:
            entry = std::make_unique<DBLiteBTreeIndex>(*heap, width, true);
            break;
        case eDBLiteIndexKind::BTreeNonUnique:
            entry = std::make_unique<DBLiteBTreeIndex>(*heap, width, false);
            break;
        case eDBLiteIndexKind::StdUnique:
            entry = std::make_unique<DBLiteStdIndex>(width, true);
            break;
        case eDBLiteIndexKind::StdNonUnique:
            entry = std::make_unique<DBLiteStdIndex>(width, false);
            break;
        default:
            break;
        }
    }

    const RowId first = Header()->tFirstRowID;
    if (first == 0)
        return;
    // In file order; a key refused by a unique index leaves that row out and
    // the walk goes on. Link rows hold no key, whatever their bytes say.
    for (std::uint8_t* row = map->RowAddress(first); row != nullptr && !stop; row = map->NextRow(row, true))
        if (dblrow::Status(row) == kDBLiteRowNormal)
            AddRowKeys(row, -1);
    // Keys come in the rows' order, which is no order of theirs: the trees
    // are packed once whole, their leaves full where insertions leave them
    // about 85 % full. A stopped build is about to be dropped.
    if (stop)
        return;
    for (const std::unique_ptr<DBLiteIndex>& entry : *indexList)
        if (auto* tree = dynamic_cast<DBLiteBTreeIndex*>(entry.get()))
            tree->Pack();
}

void TDBLiteTable::DropIndexes()
{
    indexList.reset();
}

const DBLiteIndex* TDBLiteTable::IndexOf(int field) const
{
    if (indexList == nullptr || field < 0 || field >= fieldCount)
        return nullptr;
    return (*indexList)[static_cast<std::size_t>(field)].get();
}

std::uint32_t TDBLiteTable::IndexKind(int field) const
{
    return fields[field].indexKind;
}

// --- Keys of a row ------------------------------------------------------------------------

bool TDBLiteTable::ReadKey(const std::uint8_t* row, int field, sDBLiteKey128& key) const
{
    const int width = DBLiteKeyWidth(fields[field].type);
    const std::uint8_t* at = FieldInRow(row, field, static_cast<std::uint32_t>(width));
    if (at == nullptr || width == 0)
        return false;
    key = {};
    if (width == 16)
        key = sDBLiteKey128::FromBytes(at);
    else
        std::memcpy(&key.lo, at, static_cast<std::size_t>(width));
    return true;
}

bool TDBLiteTable::ReadFieldInt(const std::uint8_t* row, int field, std::uint64_t& value) const
{
    value = 0;
    const std::uint32_t width = IntegerWidth(fields[field].type);
    if (width == 0)
        return true;
    const std::uint8_t* at = FieldInRow(row, field, width);
    if (at == nullptr)
        return false;
    std::memcpy(&value, at, width);
    return true;
}

int TDBLiteTable::AddRowKeys(std::uint8_t* row, int field)
{
    if (indexList == nullptr || field >= fieldCount)
        return -1;
    const int from = field < 0 ? 0 : field;
    const int to = field < 0 ? fieldCount - 1 : field;
    RowId offset = 0; // taken from the calling thread's window when a column needs it
    for (int i = from; i <= to; ++i) {
        DBLiteIndex* index = (*indexList)[static_cast<std::size_t>(i)].get();
        if (index == nullptr)
            continue;
        sDBLiteKey128 key;
        if (!ReadKey(row, i, key))
            return i;
        if (offset == 0)
            offset = map->RowIdOf(row);
        switch (IndexKind(i)) {
        case eDBLiteIndexKind::BTreeUnique:
        case eDBLiteIndexKind::BTreeNonUnique: {
            auto* tree = static_cast<DBLiteBTreeIndex*>(index);
            if (WithTreeKey(tree->KeyWidth(), key, [&](const auto& k) { return tree->Add(k, offset); }) != 0)
                return i;
            break;
        }
        case eDBLiteIndexKind::BTreeUniqueT2: {
            // A later row of the run: the key keeps designating the first.
            auto* tree = static_cast<DBLiteBTreeIndex*>(index);
            WithTreeKey(tree->KeyWidth(), key, [&](const auto& k) { return tree->Add(k, offset); });
            break;
        }
        case eDBLiteIndexKind::StdUnique:
            if (!static_cast<DBLiteStdIndex*>(index)->AddUnique(key, offset))
                return i;
            break;
        case eDBLiteIndexKind::StdNonUnique:
            static_cast<DBLiteStdIndex*>(index)->AddNonUnique(key, offset);
            break;
        default:
            break;
        }
    }
    return -1;
}

void TDBLiteTable::RemoveRowKeys(std::uint8_t* row, int field)
{
    if (indexList == nullptr || field >= fieldCount)
        return;
    const int from = field < 0 ? 0 : field;
    const int to = field < 0 ? fieldCount - 1 : field;
    RowId offset = 0;
    for (int i = from; i <= to; ++i) {
        DBLiteIndex* index = (*indexList)[static_cast<std::size_t>(i)].get();
        sDBLiteKey128 key;
        if (index == nullptr || !ReadKey(row, i, key))
            continue;
        const std::uint32_t kind = IndexKind(i);
        if (kind == eDBLiteIndexKind::StdUnique) {
            static_cast<DBLiteStdIndex*>(index)->RemoveUnique(key);
            continue;
        }
        if (offset == 0)
            offset = map->RowIdOf(row);
        if (kind == eDBLiteIndexKind::StdNonUnique) {
            static_cast<DBLiteStdIndex*>(index)->RemoveNonUnique(key, offset);
        } else {
            auto* tree = static_cast<DBLiteBTreeIndex*>(index);
            WithTreeKey(tree->KeyWidth(), key, [&](const auto& k) { return tree->Remove(k, offset); });
        }
    }
}

// --- Finding ------------------------------------------------------------------------------------

namespace {

// The rows of a key of a non-unique index (kinds 3 and 5); none for an
// absent key and for other kinds.
sDBLiteKeyRows IndexRows(std::uint32_t kind, const DBLiteIndex* index, const sDBLiteKey128& key)
{
    switch (kind) {
    case eDBLiteIndexKind::BTreeNonUnique: {
        const auto* tree = static_cast<const DBLiteBTreeIndex*>(index);
        const uDBLiteSlot* slot = WithTreeKey(tree->KeyWidth(), key, [&](const auto& k) { return tree->Find(k); });
        return slot != nullptr ? sDBLiteKeyRows::OfSlot(*slot) : sDBLiteKeyRows{};
    }
    case eDBLiteIndexKind::StdNonUnique:
        return sDBLiteKeyRows::OfArray(static_cast<const DBLiteStdIndex*>(index)->FindRows(key));
    default:
        return {};
    }
}

std::uint64_t IndexValue(std::uint32_t kind, const DBLiteIndex* index, const sDBLiteKey128& key)
{
    switch (kind) {
    case eDBLiteIndexKind::BTreeUnique:
    case eDBLiteIndexKind::BTreeUniqueT2: {
        const auto* tree = static_cast<const DBLiteBTreeIndex*>(index);
        const uDBLiteSlot* slot = WithTreeKey(tree->KeyWidth(), key, [&](const auto& k) { return tree->Find(k); });
        return slot != nullptr ? slot->offset : 0;
    }
    case eDBLiteIndexKind::StdUnique:
        return static_cast<const DBLiteStdIndex*>(index)->FindOffset(key);
    case eDBLiteIndexKind::BTreeNonUnique:
    case eDBLiteIndexKind::StdNonUnique:
        return std::uint64_t(IndexRows(kind, index, key).count);
    default:
        return 0;
    }
}

} // namespace

bool TDBLiteTable::WideKey(int field, std::uint64_t key, sDBLiteKey128& wide) const
{
    const int width = IndexOf(field) != nullptr ? DBLiteKeyWidth(fields[field].type) : 0;
    if (width == 0 || width == 16)
        return false;
    wide.lo = width == 8 ? key : key & ((std::uint64_t(1) << (8 * width)) - 1);
    wide.hi = 0;
    return true;
}

std::uint64_t TDBLiteTable::LookupKey(int field, std::uint64_t key) const
{
    sDBLiteKey128 wide;
    return WideKey(field, key, wide) ? IndexValue(IndexKind(field), IndexOf(field), wide) : 0;
}

sDBLiteKeyRows TDBLiteTable::KeyRows(int field, std::uint64_t key) const
{
    sDBLiteKey128 wide;
    return WideKey(field, key, wide) ? IndexRows(IndexKind(field), IndexOf(field), wide) : sDBLiteKeyRows{};
}

std::uint64_t TDBLiteTable::LookupKey128(int field, const sDBLiteKey128& key) const
{
    const DBLiteIndex* index = IndexOf(field);
    if (index == nullptr || DBLiteKeyWidth(fields[field].type) != 16)
        return 0;
    return IndexValue(IndexKind(field), index, key);
}

std::uint64_t TDBLiteTable::LookupKey256(int, const void*) const
{
    return 0;
}

std::uint8_t* TDBLiteTable::FindRow(int field, std::uint64_t key)
{
    const std::uint32_t kind = field >= 0 && field < fieldCount ? IndexKind(field) : eDBLiteIndexKind::None;
    if (kind != eDBLiteIndexKind::BTreeUnique && kind != eDBLiteIndexKind::BTreeUniqueT2
        && kind != eDBLiteIndexKind::StdUnique)
        return nullptr;
    const RowId offset = LookupKey(field, key);
    return offset != 0 ? map->RowAddress(offset) : nullptr;
}

std::uint8_t* TDBLiteTable::FindRow128(int field, const sDBLiteKey128& key)
{
    const std::uint32_t kind = field >= 0 && field < fieldCount ? IndexKind(field) : eDBLiteIndexKind::None;
    if (kind != eDBLiteIndexKind::BTreeUnique && kind != eDBLiteIndexKind::BTreeUniqueT2
        && kind != eDBLiteIndexKind::StdUnique)
        return nullptr;
    const RowId offset = LookupKey128(field, key);
    return offset != 0 ? map->RowAddress(offset) : nullptr;
}

std::uint8_t* TDBLiteTable::FindNextRow(int field, std::uint64_t key, DBLiteCursor& cursor)
{
    const std::uint32_t kind = field >= 0 && field < fieldCount ? IndexKind(field) : eDBLiteIndexKind::None;
    if (kind != eDBLiteIndexKind::BTreeNonUnique && kind != eDBLiteIndexKind::StdNonUnique)
        return nullptr;
    ++cursor.position;
    if (cursor.count < 0) {
        const sDBLiteKeyRows rows = KeyRows(field, key);
        if (rows.count == 0)
            return nullptr;
        cursor.count = rows.count;
        cursor.offsets = rows.array;
        cursor.one = rows.one;
        cursor.two = rows.two;
        cursor.three = rows.three;
    }
    // Bounded by the array's own count too: rows removed since the walk
    // began must not send it past the entries. A key of one to three rows
    // was copied whole into the cursor.
    if (cursor.position >= cursor.count
        || (cursor.offsets != nullptr && cursor.position >= cursor.offsets->count))
        return nullptr;
    const RowId offset = cursor.offsets != nullptr ? cursor.offsets->Entries()[cursor.position]
                         : cursor.position == 0    ? cursor.one
                         : cursor.position == 1    ? cursor.two
                                                   : cursor.three;
    return offset != 0 ? map->RowAddress(offset) : nullptr;
}

std::uint8_t* TDBLiteTable::NextMatch(std::uint8_t* row, int field, std::uint64_t key)
{
    for (; row != nullptr; row = map->NextRow(row, true)) {
        std::uint64_t value = 0;
        if (dblrow::Status(row) == kDBLiteRowNormal && ReadFieldInt(row, field, value) && value == key)
            return row;
    }
    return nullptr;
}

std::uint8_t* TDBLiteTable::FindNextRowT2(int field, std::uint64_t key, std::uint8_t* previous)
{
    if (field < 0 || field >= fieldCount || IndexKind(field) != eDBLiteIndexKind::BTreeUniqueT2)
        return nullptr;
    std::uint8_t* start = nullptr;
    if (previous != nullptr) {
        start = map->NextRow(previous, true);
    } else {
        const RowId offset = LookupKey(field, key);
        if (offset == 0)
            return nullptr;
        start = map->RowAddress(offset);
    }
    return NextMatch(start, field, key);
}

std::uint8_t* TDBLiteTable::FindNextRowScan(int field, std::uint64_t key, std::uint8_t* previous)
{
    if (field < 0 || field >= fieldCount || Header() == nullptr)
        return nullptr;
    std::uint8_t* start = nullptr;
    if (previous != nullptr) {
        start = map->NextRow(previous, true);
    } else {
        const RowId first = Header()->tFirstRowID;
        if (first == 0)
            return nullptr;
        start = map->RowAddress(first);
    }
    return NextMatch(start, field, key);
}

std::uint64_t TDBLiteTable::GetFieldInt(const std::uint8_t* row, int field) const
{
    std::uint64_t value = 0;
    if (row == nullptr || field < 0 || field >= fieldCount || !ReadFieldInt(row, field, value))
        return 0;
    return value;
}
