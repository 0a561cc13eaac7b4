// The item's row in the cache table TF: finding, loading, checking,
// inserting, writing and copying it. Every TF access holds the table's
// reader/writer lock (shared to read, exclusive with the write bracket to
// change); the sub-hash tables and TM are taken only while TF is held, in
// the order TF, TISH, TVSH, TASH, TM.

#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "dblite/DBLite.h"
#include "dblite/DBLiteDesc.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ThreadId.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("ScanItem");

constexpr std::size_t kClearFrom = offsetof(sTFRow, hash1);           // field 3
constexpr std::size_t kClearTo23 = offsetof(sTFRow, fileId);          // end of field 23
constexpr std::size_t kClearTo24 = sizeof(sTFRow);                    // end of field 24

void ClearFields(sTFRow& image, std::size_t end)
{
    std::memset(reinterpret_cast<std::uint8_t*>(&image) + kClearFrom, 0, end - kClearFrom);
}

sDBLiteKey128 KeyOf(const sTFRow& image)
{
    return sDBLiteKey128::FromBytes(&image.keyLo);
}

TDBLiteTable& TF(TDBLiteDesc* db)
{
    return *db->TF;
}

// Without a cache database (none made, or its file table missing) an item
// keeps no row: every row operation leaves the image and position alone.
bool HasCache(const TDBLiteDesc* db)
{
    return db != nullptr && db->TF != nullptr;
}

} // namespace

bool TScanItem::SameHashAlgo(const sTFRow& image) const
{
    const TScanContext* scan = Scan();
    return scan == nullptr || image.hashAlgo == scan->HashAlgo;
}

// A row whose hash levels were made by another algorithm than the search's
// holds no level for this search.
static void DropForeignLevels(sTFRow& image)
{
    image.hash1 = image.hash2 = image.hash3 = 0;
    image.hasHash1 = image.hasHash2 = image.hasHash3 = 0;
}

std::uint8_t* TScanItem::RowByPosition()
{
    return TF(Database()).Map().RowAddress(rowOffset);
}

void TScanItem::FindRow()
{
    if (!HasCache(Database()))
        return;
    TDBLiteTable& table = TF(Database());
    std::shared_lock<TSrwLock> reader(table.RowLock());
    const std::uint8_t* found = table.FindRow128(eTFField::Key, KeyOf(row));
    rowOffset = found != nullptr ? table.Map().RowIdOf(found) : 0;
}

void TScanItem::LoadRow(bool retry)
{
    if (!HasCache(Database()))
        return;
    TDBLiteTable& table = TF(Database());
    int attempts = 0;
    for (;;) {
        bool foundByKey = false;
        bool busy = false;
        {
            // Read from the file, not the mapping: a search loads every
            // file's row once, and the pages read so would stay in its memory.
            std::shared_lock<TSrwLock> reader(table.RowLock());
            RowId position = rowOffset;
            if (position == 0) {
                position = table.LookupKey128(eTFField::Key, KeyOf(row));
                foundByKey = position != 0;
            }
            sTFRow image;
            std::uint32_t owner = 0;
            if (position == 0 || !table.ReadRowData(position, &image, sizeof image, owner))
                return;
            if (foundByKey)
                rowOffset = position;
            if (owner == 0 || owner == GetCurrentThreadId()) {
                row = image;
                if (!SameHashAlgo(row))
                    DropForeignLevels(row);
            } else {
                busy = true;
            }
        }
        if (foundByKey && (row.size != ContentSize() || row.writeTime != ContentWriteTime()))
            EraseRowFilesAndDependencies();
        if (!busy || !retry)
            return;
        ++attempts;
        gScanItemSleep(100 * attempts);
        if (attempts >= 5)
            retry = false;
    }
}

bool TScanItem::EraseRowFilesAndDependencies()
{
    if (!HasCache(Database()))
        return rowOffset == 0;
    TDBLiteTable& table = TF(Database());
    {
        TDBLiteWriteGuard writer(table);
        std::uint8_t* r = table.FindRow128(eTFField::Key, KeyOf(row));
        if (r == nullptr) {
            rowOffset = 0;
        } else {
            table.CopyRowData(r, &row, sizeof row);
            if (!SameHashAlgo(row))
                DropForeignLevels(row);
            if (row.size != ContentSize() || row.writeTime != ContentWriteTime()) {
                const TScanContext* scan = Scan();
                if (scan != nullptr ? scan->LogWants(eLogLevel::Verbose) : LogWants(eLogLevel::Verbose))
                    ScanLog(scan, kUnit, __LINE__, QStringLiteral("EraseRowFilesAndDependencies"),
                            QStringLiteral("Obsoleted row erased."), eLogLevel::Verbose, ToText(2));
                EraseDependentRows();
                ClearFields(row, kClearTo23);
                row.size = ContentSize();
                row.writeTime = ContentWriteTime();
                table.UpdateRow(r, &row);
            }
            rowOffset = table.Map().RowIdOf(r);
        }
    }
    return rowOffset == 0;
}

bool TScanItem::InsertRow(bool rowLock, bool reload)
{
    if (!HasCache(Database()))
        return false;
    ClearFields(row, kClearTo24);
    row.size = ContentSize();
    row.writeTime = ContentWriteTime();
    TDBLiteTable& table = TF(Database());
    bool inserted = false;
    {
        TDBLiteWriteGuard writer(table);
        std::uint8_t* r = table.InsertRow(&row, 0, rowLock);
        if (r != nullptr) {
            inserted = true;
            rowOffset = table.Map().RowIdOf(r);
            row.fileId = std::int32_t(table.GetFieldInt(r, eTFField::FileId));
        } else {
            rowOffset = 0;
        }
    }
    if (!inserted && reload)
        LoadRow(true);
    return inserted;
}

void TScanItem::WriteRow()
{
    if (rowOffset == 0 || !HasCache(Database()))
        return;
    TDBLiteTable& table = TF(Database());
    TDBLiteWriteGuard writer(table);
    table.UpdateRow(RowByPosition(), &row);
}

void TScanItem::SetState(std::int8_t state)
{
    if (state == 3) {
        row.state = 3; // this search only: never written
        return;
    }
    if (rowOffset == 0)
        InsertRow(false, true);
    if (row.state == state)
        return;
    if (rowOffset != 0) {
        TDBLiteTable& table = TF(Database());
        TDBLiteWriteGuard writer(table);
        table.SetFieldInt(RowByPosition(), eTFField::State, state);
    }
    row.state = state;
}

bool TScanItem::LockOwnRow()
{
    if (!HasCache(Database()) || rowOffset == 0)
        return false;
    return TF(Database()).LockRow(rowOffset, 0);
}

bool TScanItem::UnlockOwnRow()
{
    if (!HasCache(Database()) || rowOffset == 0)
        return false;
    return TF(Database()).UnlockRow(rowOffset, false);
}

void TScanItem::WriteAudioFacts()
{
    if (!HasCache(Database()) || rowOffset == 0)
        return;
    TDBLiteTable& table = TF(Database());
    TDBLiteWriteGuard writer(table);
    std::uint8_t* r = RowByPosition();
    if (r == nullptr)
        return;
    table.SetFieldInt(r, 21, row.duration);
    table.SetFieldInt(r, 22, row.audibleDuration);
    table.SetFieldInt(r, 19, row.rate);
    table.SetFieldInt(r, 7, row.depth);
    table.SetFieldInt(r, 20, row.bitrate);
    table.SetFieldInt(r, 23, row.codec);
    table.SetFieldInt(r, 11, row.hasFacts);
}

void TScanItem::SetWinThumbnailFailed(std::int8_t flag)
{
    row.winThumbFailed = flag;
    if (rowOffset == 0)
        InsertRow(false, true);
    row.winThumbFailed = flag;
    if (rowOffset == 0)
        return;
    TDBLiteTable& table = TF(Database());
    TDBLiteWriteGuard writer(table);
    table.SetFieldInt(RowByPosition(), eTFField::WinThumbFailed, flag);
}

RowId TScanItem::FindSameContentRow()
{
    if (!HasCache(Database()))
        return 0;
    if (row.hasHash2 == 0)
        return 0;
    TDBLiteTable& table = TF(Database());
    std::shared_lock<TSrwLock> reader(table.RowLock());
    DBLiteCursor cursor;
    while (std::uint8_t* r = table.FindNextRow(4, std::uint64_t(row.hash2), cursor)) {
        sTFRow other;
        table.CopyRowData(r, &other, sizeof other);
        if (!SameHashAlgo(other) || other.hasHash2 == 0 || other.size != ContentSize() || other.subHashCount == 0)
            continue;
        const RowId position = table.Map().RowIdOf(r);
        if (position != rowOffset)
            return position;
    }
    return 0;
}

void TScanItem::CopyCacheFromRow(RowId position)
{
    if (!HasCache(Database()) || position == 0)
        return;
    const sTFRow own = row;
    TDBLiteTable& table = TF(Database());
    {
        std::shared_lock<TSrwLock> reader(table.RowLock());
        table.CopyRowData(table.Map().RowAddress(position), &row, sizeof row);
    }
    const sTFRow other = row;
    row.keyLo = own.keyLo;
    row.keyHi = own.keyHi;
    row.fileId = own.fileId;
    row.writeTime = own.writeTime;
    row.state = own.state;
    WriteRow();
    CopySubHashesFrom(other.fileId);
    CopyThumbnailFolder(UInt128ToHex(&other.keyLo));
    CopyMetadataFrom(other.fileId, own.hasMetadata != 0, other.hasMetadata != 0);
}

void TScanItem::EraseDependentRows()
{
    if (!HasCache(Database()))
        return;
    // Every sub-hash table, whatever the pool's kind: a file last seen by a
    // pool of another kind must not keep its old sub-hashes.
    TDBLiteDesc* db = Database();
    for (TDBLiteTable* table : {db->TISH, db->TVSH, db->TASH, db->TM}) {
        if (table == nullptr)
            continue;
        TDBLiteWriteGuard writer(*table);
        table->DeleteRowsByKey(0, std::uint64_t(std::uint32_t(row.fileId)));
    }
}

bool TScanItem::IsWorkable() const
{
    // A failure in this search keeps the item out even before it has a row.
    if (row.state == 3)
        return false;
    if (rowOffset == 0)
        return true;
    const TScanContext* scan = Scan();
    const std::int32_t mode = scan != nullptr ? scan->Criteria.Mode : 0;
    switch (row.state) {
    case 0: return true;
    case 1: return mode != 1;
    case 2: return mode == 0;
    default: return false;
    }
}

bool TScanItem::HasContentHash(int level) const
{
    if (rowOffset == 0)
        return false;
    switch (level) {
    case 1: return row.hasHash1 != 0;
    case 2: return row.hasHash2 != 0;
    case 3: return row.hasHash3 != 0;
    case 12: return row.hasHash1 != 0 && row.hasHash2 != 0;
    default: return false;
    }
}
