// The item's row in the cache table TF: finding, loading, checking,
// inserting, writing and copying it. Every TF access holds the table's
// reader/writer lock (shared to read, exclusive with the write bracket to
// change); the sub-hash tables and TM are taken only while TF is held, in
// the order TF, TISH, TVSH, TASH, TM.

#include <cstring>
#include <exception>
#include <mutex>
#include <shared_mutex>

#include "dblite/DBLite.h"
#include "dblite/DBLiteDesc.h"
#include "platform/ExceptionEx.h"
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

sDBLiteKey128 KeyOf(const sItemRow& columns)
{
    return sDBLiteKey128::FromBytes(&columns.keyLo);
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

bool TScanItem::SameHashAlgo(std::int8_t hashAlgo) const
{
    const TScanContext* scan = Scan();
    return scan == nullptr || hashAlgo == scan->HashAlgo;
}

const sItemFacts& TScanItem::Facts() const
{
    static const sItemFacts kNone;
    const sItemRare* block = rare_.load(std::memory_order_acquire);
    return block != nullptr ? block->facts : kNone;
}

std::int64_t TScanItem::RowSizeOfRecords() const
{
    if (row.times == 1)
        return ContentSize();
    const sItemRare* block = rare_.load(std::memory_order_acquire);
    return row.times == 2 && block != nullptr ? block->rowSize : 0;
}

std::int64_t TScanItem::RowWriteTime() const
{
    if (row.times == 1)
        return ContentWriteTime();
    const sItemRare* block = rare_.load(std::memory_order_acquire);
    return row.times == 2 && block != nullptr ? block->rowWriteTime : 0;
}

void TScanItem::SetRowTimes(std::int64_t size, std::int64_t writeTime)
{
    if (size == ContentSize() && writeTime == ContentWriteTime()) {
        row.times = 1;
    } else if (size == 0 && writeTime == 0) {
        row.times = 0;
    } else {
        sItemRare& block = RareBlock();
        block.rowSize = size;
        block.rowWriteTime = writeTime;
        row.times = 2;
    }
}

sTFRow TScanItem::RowImage() const
{
    sTFRow image;
    image.keyLo = row.keyLo;
    image.keyHi = row.keyHi;
    image.size = RowSize();
    image.writeTime = RowWriteTime();
    image.hash1 = row.hash1;
    image.hash2 = row.hash2;
    image.hash3 = Hash3();
    image.state = row.state;
    image.hasHash1 = std::int8_t(row.hasHash1);
    image.hasHash2 = std::int8_t(row.hasHash2);
    image.hasHash3 = std::int8_t(row.hasHash3);
    image.hashAlgo = row.hashAlgo;
    image.fileId = row.fileId;
    const sItemFacts& facts = Facts();
    image.depth = facts.depth;
    image.hasFacts = facts.hasFacts;
    image.hasMetadata = facts.hasMetadata;
    image.winThumbFailed = facts.winThumbFailed;
    image.subHashCount = facts.subHashCount;
    image.orientation = facts.orientation;
    image.width = facts.width;
    image.height = facts.height;
    image.rate = facts.rate;
    image.bitrate = facts.bitrate;
    image.duration = facts.duration;
    image.audibleDuration = facts.audibleDuration;
    image.codec = facts.codec;
    return image;
}

void TScanItem::SetRowImage(const sTFRow& image)
{
    row.keyLo = image.keyLo;
    row.keyHi = image.keyHi;
    SetRowTimes(image.size, image.writeTime);
    row.hash1 = image.hash1;
    row.hash2 = image.hash2;
    SetHash3(image.hash3);
    row.state = image.state;
    row.hasHash1 = image.hasHash1 != 0;
    row.hasHash2 = image.hasHash2 != 0;
    row.hasHash3 = image.hasHash3 != 0;
    row.hashAlgo = image.hashAlgo;
    row.fileId = image.fileId;
    const bool anyFact = image.depth != 0 || image.hasFacts != 0 || image.hasMetadata != 0
                         || image.winThumbFailed != 0 || image.subHashCount != 0 || image.orientation != 0
                         || image.width != 0 || image.height != 0 || image.rate != 0 || image.bitrate != 0
                         || image.duration != 0 || image.audibleDuration != 0 || image.codec != 0;
    if (!anyFact && rare_.load(std::memory_order_acquire) == nullptr)
        return;
    sItemFacts& facts = EditFacts();
    facts.depth = image.depth;
    facts.hasFacts = image.hasFacts;
    facts.hasMetadata = image.hasMetadata;
    facts.winThumbFailed = image.winThumbFailed;
    facts.subHashCount = image.subHashCount;
    facts.orientation = image.orientation;
    facts.width = image.width;
    facts.height = image.height;
    facts.rate = image.rate;
    facts.bitrate = image.bitrate;
    facts.duration = image.duration;
    facts.audibleDuration = image.audibleDuration;
    facts.codec = image.codec;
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
                if (!SameHashAlgo(image.hashAlgo))
                    DropForeignLevels(image);
                SetRowImage(image);
            } else {
                busy = true;
            }
        }
        if (foundByKey && (RowSize() != ContentSize() || RowWriteTime() != ContentWriteTime()))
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
            sTFRow image;
            table.CopyRowData(r, &image, sizeof image);
            if (!SameHashAlgo(image.hashAlgo))
                DropForeignLevels(image);
            SetRowImage(image);
            if (RowSize() != ContentSize() || RowWriteTime() != ContentWriteTime()) {
                const TScanContext* scan = Scan();
                if (scan != nullptr ? scan->LogWants(eLogLevel::Verbose) : LogWants(eLogLevel::Verbose))
                    ScanLog(scan, kUnit, __LINE__, QStringLiteral("EraseRowFilesAndDependencies"),
                            QStringLiteral("Obsoleted row erased."), eLogLevel::Verbose, ToText(2));
                EraseDependentRows();
                ClearFields(image, kClearTo23);
                image.size = ContentSize();
                image.writeTime = ContentWriteTime();
                SetRowImage(image);
                table.UpdateRow(r, &image);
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
    sTFRow image = RowImage();
    ClearFields(image, kClearTo24);
    image.size = ContentSize();
    image.writeTime = ContentWriteTime();
    SetRowImage(image);
    TDBLiteTable& table = TF(Database());
    bool inserted = false;
    {
        TDBLiteWriteGuard writer(table);
        std::uint8_t* r = table.InsertRow(&image, 0, rowLock);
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
    const sTFRow image = RowImage();
    TDBLiteWriteGuard writer(table);
    table.UpdateRow(RowByPosition(), &image);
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

void RethrowAsProgramException(const QString& unit, int line, const QString& function, const QString& other)
{
    try {
        throw;
    } catch (const ExceptionEx&) {
        throw;
    } catch (const std::exception& e) {
        throw ExceptionEx::FromException(unit, line, function, e, eLogLevel::Error, QString(), -1);
    } catch (...) {
        throw ExceptionEx(unit, line, function, other, eLogLevel::Error, QString(), -1);
    }
}

void RethrowFactsFailure(TScanItem* item, const QString& unit)
{
    item->GiveRowBackFailed();
    RethrowAsProgramException(unit, __LINE__, QStringLiteral("RetrieveInfo"), QStringLiteral("Exception..."));
}

bool TScanItem::TakeRowForFacts()
{
    if (rowOffset != 0) {
        if (Facts().hasFacts != 0)
            return false;
        LockOwnRow();
        LoadRow(false);
        return true;
    }
    InsertRow(true, false);
    if (rowOffset == 0) {
        FindRow();
        LockOwnRow();
        LoadRow(false);
    }
    return true;
}

void TScanItem::GiveRowBackFailed()
{
    try {
        UnlockOwnRow();
        SetState(2);
    } catch (...) {
        // The reading's failure is the one reported.
    }
}

void TScanItem::WriteFactFields(std::initializer_list<std::pair<int, std::int64_t>> fields)
{
    if (!HasCache(Database()) || rowOffset == 0)
        return;
    TDBLiteTable& table = TF(Database());
    TDBLiteWriteGuard writer(table);
    std::uint8_t* r = RowByPosition();
    if (r == nullptr)
        return;
    for (const auto& [field, value] : fields)
        table.SetFieldInt(r, field, value);
}

void TScanItem::WriteAudioFacts()
{
    const sItemFacts& facts = Facts();
    WriteFactFields({{21, facts.duration}, {22, facts.audibleDuration}, {19, facts.rate}, {7, facts.depth},
                     {20, facts.bitrate}, {23, facts.codec}, {11, facts.hasFacts}});
}

void TScanItem::WriteAudioHashFacts()
{
    const sItemFacts& facts = Facts();
    WriteFactFields({{21, facts.duration}, {22, facts.audibleDuration}, {19, facts.rate}, {7, facts.depth},
                     {20, facts.bitrate}, {23, facts.codec}, {11, facts.hasFacts}, {14, facts.subHashCount}});
}

void TScanItem::WriteImageFacts()
{
    const sItemFacts& facts = Facts();
    WriteFactFields({{7, facts.depth}, {17, facts.width}, {18, facts.height}, {16, facts.orientation},
                     {11, facts.hasFacts}});
}

void TScanItem::WriteImageHashFacts()
{
    const sItemFacts& facts = Facts();
    WriteFactFields({{7, facts.depth}, {17, facts.width}, {18, facts.height}, {16, facts.orientation},
                     {11, facts.hasFacts}, {14, facts.subHashCount}, {23, facts.codec}});
}

void TScanItem::WriteVideoFacts()
{
    const sItemFacts& facts = Facts();
    WriteFactFields({{21, facts.duration}, {19, facts.rate}, {23, facts.codec}, {16, facts.orientation},
                     {17, facts.width}, {18, facts.height}, {11, facts.hasFacts}});
}

void TScanItem::WriteVideoHashFacts()
{
    const sItemFacts& facts = Facts();
    WriteFactFields({{21, facts.duration}, {19, facts.rate}, {20, facts.bitrate}, {17, facts.width},
                     {18, facts.height}, {23, facts.codec}, {7, facts.depth}, {16, facts.orientation},
                     {11, facts.hasFacts}, {14, facts.subHashCount}});
}

void TScanItem::SetWinThumbnailFailed(std::int8_t flag)
{
    EditFacts().winThumbFailed = flag;
    if (rowOffset == 0)
        InsertRow(false, true);
    EditFacts().winThumbFailed = flag;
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
        if (!SameHashAlgo(other.hashAlgo) || other.hasHash2 == 0 || other.size != ContentSize()
            || other.subHashCount == 0)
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
    const sItemRow own = row;
    const std::int64_t ownWriteTime = RowWriteTime();
    const bool ownMetadata = Facts().hasMetadata != 0;
    TDBLiteTable& table = TF(Database());
    sTFRow image;
    {
        std::shared_lock<TSrwLock> reader(table.RowLock());
        table.CopyRowData(table.Map().RowAddress(position), &image, sizeof image);
    }
    const sTFRow other = image;
    image.keyLo = own.keyLo;
    image.keyHi = own.keyHi;
    image.fileId = own.fileId;
    image.writeTime = ownWriteTime;
    image.state = own.state;
    SetRowImage(image);
    WriteRow();
    CopySubHashesFrom(other.fileId);
    CopyThumbnailFolder(UInt128ToHex(&other.keyLo));
    CopyMetadataFrom(other.fileId, ownMetadata, other.hasMetadata != 0);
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
