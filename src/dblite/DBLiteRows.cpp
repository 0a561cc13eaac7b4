// Row access of a table: row locks, inserting, rewriting and deleting rows,
// integer and text fields, and the statistics text that describes a table.

#include "dblite/DBLite.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "platform/ThreadId.h"

namespace {

constexpr std::uint32_t kTextWide2 = 0x4502; // UTF-16 text behind a 2-byte length
constexpr std::uint32_t kTextWide1 = 0x4201; // UTF-16 text behind a 1-byte length
constexpr std::uint32_t kTextFixed = 0x2200; // zero-padded UTF-16 text of the field's size

std::uint32_t TypeCode(const DBLiteFieldDesc& field)
{
    return field.type & 0xFFFF;
}

// Bytes of an integer column, 0 for any other type.
std::uint32_t IntegerBytes(std::uint32_t type)
{
    switch (type & 0xFFFF) {
    case 0x1101: case 0x1201: return 1;
    case 0x1102: case 0x1202: return 2;
    case 0x1104: case 0x1204: return 4;
    case 0x1108: case 0x1208: return 8;
    default: return 0;
    }
}

bool IsUniqueKind(std::uint32_t kind)
{
    return kind == eDBLiteIndexKind::BTreeUnique || kind == eDBLiteIndexKind::BTreeUniqueT2
           || kind == eDBLiteIndexKind::StdUnique;
}

// The text up to its first 0 character, as a zero-terminated text is read.
qsizetype TextLength(const QString& text)
{
    const qsizetype end = text.indexOf(QChar(0));
    return end < 0 ? text.size() : end;
}

QString TextAt(const std::uint8_t* at, qsizetype chars)
{
    QString text(chars, Qt::Uninitialized);
    std::memcpy(text.data(), at, std::size_t(chars) * 2);
    return text;
}

QString Hex8(std::uint64_t value)
{
    return QStringLiteral("%1").arg(qulonglong(value), 8, 16, QChar(u'0')).toUpper();
}

} // namespace

// --- Row locks ---------------------------------------------------------------------

std::uint8_t* TDBLiteTable::RowAt(RowId id)
{
    if (id < beginRows || !map->IsOpen() || id >= map->MappedSize())
        return nullptr;
    DBLiteView* view = map->MapView(map->WindowOf(id));
    if (id - view->windowOffset + kDBLiteRowHeaderSize > view->windowSize)
        return nullptr;
    return view->base + (id - view->windowOffset);
}

bool TDBLiteTable::LockRow(RowId id, int wait)
{
    if (id == 0)
        return false;
    const std::uint32_t me = GetCurrentThreadId();
    for (;;) {
        {
            TDBLiteWriteGuard writer(*this);
            std::uint8_t* row = RowAt(id);
            if (row == nullptr)
                return false;
            if (dblrow::LockId(row) == 0) {
                dblrow::SetLockId(row, me);
                return true;
            }
        }
        if (wait < 0)
            return false;
        // The row is watched with the shared lock until it looks free, so
        // that the waiting keeps no writer out; then it is claimed above.
        for (bool held = true; held;) {
            if (wait == 0)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            std::shared_lock<TSrwLock> reader(rwLock);
            const std::uint8_t* row = RowAt(id);
            if (row == nullptr)
                return false;
            held = dblrow::LockId(row) != 0;
        }
    }
}

bool TDBLiteTable::UnlockRow(RowId id, bool force)
{
    if (id == 0)
        return false;
    TDBLiteWriteGuard writer(*this);
    return UnlockRowHeld(id, force);
}

bool TDBLiteTable::UnlockRowHeld(RowId id, bool force)
{
    if (id == 0)
        return false;
    std::uint8_t* row = RowAt(id);
    if (row == nullptr || dblrow::Status(row) != kDBLiteRowNormal)
        return false;
    const std::uint32_t holder = dblrow::LockId(row);
    if (force || holder == GetCurrentThreadId())
        dblrow::SetLockId(row, 0);
    return holder != 0;
}

// --- Whole rows ---------------------------------------------------------------------

void TDBLiteTable::CopyRowData(const std::uint8_t* row, void* buffer, std::uint32_t length) const
{
    if (row == nullptr || buffer == nullptr)
        return;
    const std::uint32_t held = dblrow::FieldsSize(row);
    if (length == 0)
        length = held;
    const std::uint32_t copied = std::min(length, held);
    std::memcpy(buffer, row + kDBLiteRowHeaderSize, copied);
    std::memset(static_cast<std::uint8_t*>(buffer) + copied, 0, length - copied);
}

bool TDBLiteTable::ReadRowData(RowId id, void* buffer, std::uint32_t length, std::uint32_t& holder) const
{
    if (buffer == nullptr || id < beginRows || !map->IsOpen() || id >= map->MappedSize())
        return false;
    // The header and the data asked for in one read when the file holds them
    // (a short row reads bytes of its neighbours that are not copied).
    std::array<std::uint8_t, 256> bytes;
    const std::uint64_t room = map->MappedSize() - id;
    const std::uint32_t wanted = std::min<std::uint32_t>(kDBLiteRowHeaderSize + length, bytes.size());
    const std::uint32_t first = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, room));
    if (first < kDBLiteRowHeaderSize || !map->ReadBytes(id, bytes.data(), first))
        return false;
    holder = dblrow::LockId(bytes.data());
    const std::uint32_t copied = std::min<std::uint32_t>(length, dblrow::FieldsSize(bytes.data()));
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (kDBLiteRowHeaderSize + copied <= first)
        std::memcpy(out, bytes.data() + kDBLiteRowHeaderSize, copied);
    else if (!map->ReadBytes(id + kDBLiteRowHeaderSize, out, copied))
        return false;
    std::memset(out + copied, 0, length - copied);
    return true;
}

bool TDBLiteTable::IsAutoIncrement(int field) const
{
    const DBLiteFieldDesc& f = fields[field];
    return (f.autoIncrement == 8 && TypeCode(f) == 0x1208) || (f.autoIncrement == 4 && TypeCode(f) == 0x1204);
}

std::uint64_t TDBLiteTable::NextAutoIncrement(int field)
{
    sDBLiteTableHeader* h = Header();
    if (fields[field].autoIncrement == 8)
        return ++h->autoInc64;
    return ++h->autoInc32; // wraps at 2^32
}

void TDBLiteTable::WriteRowData(std::uint8_t* row, const void* data, std::uint32_t length, bool fill)
{
    if (row == nullptr)
        return;
    const std::uint32_t bytes = std::min<std::uint32_t>(length, dblrow::FieldsSize(row));
    if (data != nullptr)
        std::memcpy(row + kDBLiteRowHeaderSize, data, bytes);
    else
        std::memset(row + kDBLiteRowHeaderSize, 0, bytes);
    if (!fill)
        return;
    for (int i = 0; i < fieldCount; ++i) {
        if (!IsAutoIncrement(i))
            continue;
        const std::uint32_t width = fields[i].autoIncrement;
        auto* at = const_cast<std::uint8_t*>(FieldInRow(row, i, width));
        if (at == nullptr)
            continue;
        const std::uint64_t value = NextAutoIncrement(i);
        std::memcpy(at, &value, width);
    }
}

std::int64_t TDBLiteTable::NewRowDataSize(std::int32_t size) const
{
    const std::int64_t table = std::abs(std::int64_t(maxDataSize));
    const std::int64_t bytes = size == 0 ? table : size < 0 ? table + size : size;
    // A row shorter than the fixed part of the columns is one the next
    // opening refuses as damaged.
    const std::int64_t fixed = std::abs(std::int64_t(minRowSize)) - kDBLiteRowHeaderSize;
    return bytes < fixed || bytes > std::int64_t(kDBLiteMaxDataSize) ? -1 : bytes;
}

std::uint8_t* TDBLiteTable::PlaceNewRow(std::uint32_t dataSize)
{
    // Rows placed one after another would keep every page they filled in
    // the process: every so many bytes placed, the mapping's pages go (the
    // file's cache keeps what was written).
    placedSinceRelease += kDBLiteRowHeaderSize + dataSize;
    if (placedSinceRelease >= kPlacedBytesPerRelease) {
        map->ReleasePages();
        placedSinceRelease = 0;
    }
    std::uint8_t* previous = nullptr;
    std::uint8_t* place = nullptr;
    char kind = 0;
    if (FindPlace(previous, place, kind, kDBLiteRowHeaderSize + dataSize) != eDBLiteResult::Ok)
        return nullptr;
    // A link row keeps its distances: the chain does not change.
    if (kind == 'L')
        Header()->iRowCount += 1;
    else
        LinkNewRow(previous, place);
    dblrow::SetStatus(place, kDBLiteRowNormal);
    dblrow::SetDay(place, dayNumber);
    dblrow::SetLockId(place, 0);
    dblrow::SetFieldsSize(place, static_cast<std::uint16_t>(dataSize));
    return place;
}

int TDBLiteTable::AddKeysOrUndo(std::uint8_t* row)
{
    if (indexList == nullptr)
        return -1;
    int field = 0;
    auto undo = [&] {
        for (int k = 0; k < field; ++k)
            RemoveRowKeys(row, k);
        DeleteRow(row);
    };
    try {
        for (; field < fieldCount; ++field) {
            if ((*indexList)[static_cast<std::size_t>(field)] == nullptr)
                continue;
            if (AddRowKeys(row, field) >= 0) {
                undo();
                return field;
            }
        }
    } catch (...) {
        undo(); // the failing column added nothing
        throw;
    }
    return -1;
}

std::uint8_t* TDBLiteTable::InsertRow(const void* data, std::int32_t size, bool lock)
{
    const std::int64_t bytes = NewRowDataSize(size);
    if (bytes < 0)
        return nullptr;
    std::uint8_t* row = PlaceNewRow(static_cast<std::uint32_t>(bytes));
    if (row == nullptr)
        return nullptr;
    WriteRowData(row, data, static_cast<std::uint32_t>(bytes), true);
    if (lock)
        dblrow::SetLockId(row, GetCurrentThreadId());
    return AddKeysOrUndo(row) < 0 ? row : nullptr;
}

bool TDBLiteTable::UpdateRow(std::uint8_t* row, const void* data)
{
    const std::uint32_t bytes = static_cast<std::uint32_t>(std::abs(maxDataSize));
    // Field values are taken at fixed offsets of data and the whole data
    // size is written: only a fixed-size row of that size can take it.
    if (row == nullptr || data == nullptr || firstVarField >= 0 || dblrow::FieldsSize(row) < bytes)
        return false;
    const auto* in = static_cast<const std::uint8_t*>(data);
    const RowId id = map->RowIdOf(row);
    for (int i = 0; i < fieldCount; ++i) {
        if (!IsUniqueKind(IndexKind(i)))
            continue;
        const std::uint32_t type = TypeCode(fields[i]);
        const std::uint32_t width = type == 0x1410 ? 16 : type == 0x1420 ? 32 : IntegerBytes(type);
        if (width == 0)
            continue;
        const std::uint8_t* value = in + (fieldOffsets[static_cast<std::size_t>(i)] - kDBLiteRowHeaderSize);
        std::uint64_t owner = 0;
        if (width == 16) {
            owner = LookupKey128(i, sDBLiteKey128::FromBytes(value));
        } else if (width == 32) {
            owner = LookupKey256(i, value);
        } else {
            std::uint64_t key = 0;
            std::memcpy(&key, value, width);
            owner = LookupKey(i, key);
        }
        if (owner != 0 && owner != id)
            return false;
    }
    RemoveRowKeys(row, -1);
    std::memcpy(row + kDBLiteRowHeaderSize, data, bytes);
    AddRowKeys(row, -1);
    return true;
}

std::uint8_t* TDBLiteTable::NewRow(std::int32_t size, bool lock)
{
    const std::int64_t bytes = NewRowDataSize(size);
    if (bytes < 0)
        return nullptr;
    LockExclusive();
    std::uint8_t* row = nullptr;
    try {
        row = PlaceNewRow(static_cast<std::uint32_t>(bytes));
    } catch (...) {
        UnlockExclusive();
        throw;
    }
    if (row == nullptr) {
        UnlockExclusive();
        return nullptr;
    }
    if (lock)
        dblrow::SetLockId(row, GetCurrentThreadId());
    return row;
}

bool TDBLiteTable::CommitRow(std::uint8_t* row)
{
    if (row == nullptr)
        return true;
    struct sRelease
    {
        TDBLiteTable& table;
        ~sRelease() { table.UnlockExclusive(); }
    } release{*this};
    return AddKeysOrUndo(row) >= 0;
}

// --- Fields -----------------------------------------------------------------------

void TDBLiteTable::WriteStrField(std::uint8_t* row, std::uint8_t*& cursor, int field, const QString& text)
{
    if (row == nullptr || field < 0 || field >= fieldCount)
        return;
    std::uint8_t* const data = row + kDBLiteRowHeaderSize;
    std::uint8_t* const end = row + dblrow::Extent(row);
    if (cursor == nullptr) {
        cursor = const_cast<std::uint8_t*>(FieldInRow(row, field, 0));
        if (cursor == nullptr)
            return;
    }
    if (cursor < data || cursor > end)
        return; // not a place of this row
    const std::uint32_t type = TypeCode(fields[field]);
    const std::uint32_t size = fields[field].size;
    const qsizetype length = TextLength(text);
    const std::int64_t room = end - cursor;

    if (type == kTextWide2 || type == kTextWide1) {
        const std::int64_t prefix = type == kTextWide2 ? 2 : 1;
        // A 1-byte length counts at most 254 bytes.
        const std::int64_t capacity = type == kTextWide2 ? std::int64_t(size) / 2 - 1
                                                         : std::min<std::int64_t>(size / 2 - 1, 126);
        if (capacity < 0 || room < prefix + 2)
            return;
        const std::int64_t chars = std::min({std::int64_t(length), capacity, (room - prefix - 2) / 2});
        const auto bytes = static_cast<std::uint16_t>(2 * chars + 2);
        if (prefix == 2)
            dblrow::Set16(cursor, 0, bytes);
        else
            cursor[0] = static_cast<std::uint8_t>(bytes);
        std::uint8_t* at = cursor + prefix;
        std::memcpy(at, text.constData(), std::size_t(chars) * 2);
        dblrow::Set16(at, std::size_t(chars) * 2, 0);
        cursor = at + bytes;
    } else if (type == kTextFixed) {
        const std::int64_t bytes = std::min<std::int64_t>(size, room);
        const std::int64_t capacity = bytes / 2 - 1;
        if (capacity < 0)
            return;
        const std::int64_t chars = std::min<std::int64_t>(length, capacity);
        std::memcpy(cursor, text.constData(), std::size_t(chars) * 2);
        std::memset(cursor + chars * 2, 0, std::size_t(bytes - chars * 2));
        cursor += bytes;
    }
}

void TDBLiteTable::WriteFieldInt([[maybe_unused]] std::uint8_t* row, std::uint8_t*& cursor, int field,
                                 std::int64_t value)
{
    const std::uint64_t stored = IsAutoIncrement(field) ? NextAutoIncrement(field) : std::uint64_t(value);
    const std::uint32_t width = IntegerBytes(fields[field].type);
    if (width != 0)
        std::memcpy(cursor, &stored, width);
    cursor += fields[field].size;
}

bool TDBLiteTable::SetFieldInt(std::uint8_t* row, int field, std::int64_t value)
{
    if (row == nullptr || field < 0 || field >= fieldCount || ((fields[field].type >> 12) & 0xF) == 4)
        return false;
    const std::uint32_t kind = IndexKind(field);
    if (IsUniqueKind(kind)) {
        const std::uint64_t owner = LookupKey(field, static_cast<std::uint64_t>(value));
        if (owner != 0 && owner != map->RowIdOf(row))
            return false;
    }
    std::uint8_t* cursor = const_cast<std::uint8_t*>(FieldInRow(row, field, fields[field].size));
    if (cursor == nullptr)
        return false;
    if (kind != eDBLiteIndexKind::None)
        RemoveRowKeys(row, field);
    WriteFieldInt(row, cursor, field, value);
    if (kind != eDBLiteIndexKind::None)
        AddRowKeys(row, field);
    return true;
}

QString TDBLiteTable::ReadStrField(const std::uint8_t* row, std::uint8_t** cursor, int field) const
{
    if (row == nullptr || field < 0 || field >= fieldCount)
        return {};
    const std::uint32_t type = TypeCode(fields[field]);
    if (type != kTextWide2 && type != kTextWide1 && type != kTextFixed)
        return {};
    const std::uint8_t* const data = row + kDBLiteRowHeaderSize;
    const std::uint8_t* const end = row + dblrow::Extent(row);
    const std::uint8_t* at = cursor != nullptr && *cursor != nullptr ? *cursor : FieldInRow(row, field, 0);
    if (at == nullptr || at < data || at > end)
        return {};
    const std::int64_t room = end - at;

    QString text;
    std::int64_t advance = 0;
    if (type == kTextFixed) {
        const std::int64_t chars = std::min<std::int64_t>(fields[field].size, room) / 2;
        qsizetype n = 0;
        while (n < chars && dblrow::Get16(at, std::size_t(n) * 2) != 0)
            ++n;
        text = TextAt(at, n);
        advance = std::min<std::int64_t>(fields[field].size, room);
    } else {
        const std::int64_t prefix = type == kTextWide2 ? 2 : 1;
        if (room < prefix)
            return {};
        const std::int64_t bytes = prefix == 2 ? dblrow::Get16(at, 0) : at[0];
        if (prefix + bytes > room)
            return {}; // the length passes the row's end: a damaged row
        const std::int64_t chars = bytes > 0 ? (bytes - 1) / 2 : 0;
        text = TextAt(at + prefix, chars);
        advance = prefix + bytes;
    }
    if (cursor != nullptr)
        *cursor = const_cast<std::uint8_t*>(at + advance);
    return text;
}

// --- Deleting by key -----------------------------------------------------------------

std::int32_t TDBLiteTable::DeleteRowsByKey(int field, std::uint64_t key)
{
    if (field < 0 || field >= fieldCount || Header() == nullptr)
        return 0;
    std::int32_t count = 0;
    // Keys first, then the row; a row held by a thread stays.
    auto erase = [&](std::uint8_t* row) {
        ++count;
        if (dblrow::LockId(row) != 0)
            return;
        RemoveRowKeys(row, -1);
        DeleteRow(row);
    };
    // A walk looks for the next row before the current one goes, so it never
    // steps on from a header that the deletion changed.
    auto walk = [&](std::uint8_t* row, auto next) {
        while (row != nullptr) {
            const RowId id = map->RowIdOf(row);
            std::uint8_t* following = next(row);
            const RowId followingId = following != nullptr ? map->RowIdOf(following) : 0;
            erase(map->RowAddress(id));
            row = followingId != 0 ? map->RowAddress(followingId) : nullptr;
        }
    };

    switch (IndexKind(field)) {
    case eDBLiteIndexKind::None:
        walk(FindNextRowScan(field, key, nullptr),
             [&](std::uint8_t* row) { return FindNextRowScan(field, key, row); });
        break;
    case eDBLiteIndexKind::BTreeUnique:
        if (std::uint8_t* row = FindRow(field, key))
            erase(row);
        break;
    case eDBLiteIndexKind::BTreeUniqueT2:
        walk(FindNextRowT2(field, key, nullptr), [&](std::uint8_t* row) { return FindNextRowT2(field, key, row); });
        break;
    case eDBLiteIndexKind::BTreeNonUnique: {
        // The key's rows change, and go with its last row, as rows are
        // deleted: they are copied first.
        const sDBLiteKeyRows rows = KeyRows(field, key);
        std::vector<RowId> offsets;
        offsets.reserve(std::size_t(rows.count));
        for (std::int32_t k = 0; k < rows.count; ++k)
            offsets.push_back(rows.At(k));
        for (const RowId offset : offsets)
            erase(map->RowAddress(offset));
        break;
    }
    default:
        break;
    }
    return count;
}

// --- Statistics text -------------------------------------------------------------------

void TDBLiteTable::StatisticsText(QStringList& lines)
{
    const int now = state;
    if (now == eDBLiteState::Closed) {
        lines << QStringLiteral("Table closed!!!");
        return;
    }
    if (now == eDBLiteState::Busy) {
        lines << QStringLiteral("Table busy!!!");
        return;
    }
    lines << QStringLiteral("Table opened Level ") + QString::number(now);

    std::shared_lock<TSrwLock> reader(rwLock);
    const sDBLiteTableHeader* h = Header();
    const std::uint64_t size = map->MappedSize();
    lines << QStringLiteral("Filesize: ") + QString::number(size) + QStringLiteral(" bytes");

    std::uint64_t normal = 0;
    std::uint64_t links = 0;
    std::uint64_t held = 0;
    if (h->tFirstRowID != 0) {
        for (std::uint8_t* row = map->RowAddress(h->tFirstRowID); row != nullptr; row = map->NextRow(row, true)) {
            const std::uint8_t status = dblrow::Status(row);
            normal += status == kDBLiteRowNormal ? 1 : 0;
            links += status == kDBLiteRowLink ? 1 : 0;
            held += dblrow::LockId(row) != 0 ? 1 : 0;
        }
        // The walk leaves no page of the file in the process's memory.
        map->ReleasePages();
    }
    QString rows = QStringLiteral("# Row normal (Header/Count): ") + QString::number(h->iRowCount) + u'/'
                   + QString::number(normal);
    if (normal != h->iRowCount)
        rows += QStringLiteral(" !!!!!");
    lines << rows;
    lines << QStringLiteral("# Row link (Count): ") + QString::number(links);
    lines << QStringLiteral("BFLS=") + Hex8(beginRows) + Hex8(h->tFirstRowID) + Hex8(h->tLastRowID)
                 + Hex8(h->searchRow);
    lines << QStringLiteral("# ExtendId: ") + QString::number(ExtendId(static_cast<std::int64_t>(size)));

    const std::uint32_t viewSize = map->ViewSize();
    const auto views = viewSize != 0 ? static_cast<std::int64_t>(std::ceil(float(size) / float(viewSize))) : 0;
    lines << QStringLiteral("File size: ") + QString::number(size) + QStringLiteral(" bytes. ")
                 + QString::number(size / 1024) + QStringLiteral(" kb. (") + QString::number(views)
                 + QStringLiteral(" MapViews)");

    const std::int64_t widest = std::abs(std::int64_t(maxRowSize));
    std::int64_t percent = 0;
    if (h->tLastRowID != 0 && widest != 0) {
        const std::uint64_t slots = (h->tLastRowID - beginRows + std::uint64_t(widest)) / std::uint64_t(widest);
        if (slots != 0)
            percent = static_cast<std::int64_t>((1.0 - double(h->iRowCount) / double(slots)) * 100.0);
    }
    lines << QStringLiteral("Free place b/t rows: ") + QString::number(percent) + u'%';

    std::int64_t atEnd = static_cast<std::int64_t>(size) - beginRows;
    if (h->iRowCount != 0)
        atEnd = h->tLastRowID != 0 ? FreeSpaceAfterRow(map->RowAddress(h->tLastRowID)) : 0;
    lines << QStringLiteral("Free place at end of file: ") + QString::number(atEnd) + QStringLiteral(" bytes. (")
                 + QString::number(widest != 0 ? atEnd / widest : 0) + QStringLiteral(" rows.)");
    lines << QString();
    lines << QStringLiteral("# LR=") + QString::number(held);
}

QString UInt128ToHex(const void* value)
{
    const sDBLiteKey128 key = sDBLiteKey128::FromBytes(value);
    return QStringLiteral("%1%2").arg(qulonglong(key.hi), 16, 16, QChar(u'0')).arg(qulonglong(key.lo), 16, 16, QChar(u'0')).toUpper();
}
