#include "scan/ContentHash.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <exception>
#include <mutex>

#include <QString>

#include "dblite/DBLite.h"
#include "dblite/DBLiteDesc.h"
#include "lib/Crc3264.h"
#include "lib/FileCompare.h"
#include "lib/Murmurhash3.h"
#include "lib/Xxhash.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ThreadId.h"
#include "platform/WinError.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"
#include "scan/ScanShared.h"

namespace {

const QString kUnit = QStringLiteral("ScanCompare2CRC");
constexpr std::uint64_t kLevel1Size = 4096;
// The files whose rows a batch takes and gives back together.
constexpr std::size_t kRowBatch = 32;
// Files up to this size are read at once when their level 1 is made: the
// whole-file level is made from the same reading, kept until it is asked.
constexpr std::uint64_t kSmallFile = 64 * 1024;

// TF columns of the hash levels.
namespace eField {
enum : int { Hash1 = 3, Hash2 = 4, Hash3 = 5, HasHash1 = 8, HasHash2 = 9, HasHash3 = 10, HashAlgo = 15 };
}

// The file table of the item's search; null without a cache.
TDBLiteTable* FileTable(const TScanItem* item)
{
    const TScanContext* scan = item->Scan();
    TDBLiteDesc* db = scan != nullptr ? scan->Database() : nullptr;
    return db != nullptr ? db->TF : nullptr;
}

bool Cancelled(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

std::int8_t AlgoOf(const TScanItem* item)
{
    const TScanContext* scan = item->Scan();
    return scan != nullptr ? scan->HashAlgo : HashAlgoCode(0);
}

std::uint64_t FileTimeValue(const FILETIME& ft)
{
    return (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

[[noreturn]] void ThrowChanged(const TScanItem* item, const QString& function, std::int64_t size,
                               std::uint64_t time)
{
    throw ExceptionEx(kUnit, __LINE__, function, QStringLiteral("File changed during the search."),
                      eLogLevel::Warning,
                      item->ToText(2) + QStringLiteral("\tNowSize=") + QString::number(size)
                          + QStringLiteral("\tNowTime=") + QString::number(time),
                      -1);
}

// Throws unless the file (a link's target) still has the size and write time
// the item was identified with.
void CheckUnchanged(const TScanItem* item, const QString& path, const QString& function)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByPath(path, info)) {
        const int code = GetLastError();
        throw ExceptionEx(kUnit, __LINE__, function, QStringLiteral("File cannot be read."), eLogLevel::Error,
                          item->ToText(2), code);
    }
    const std::int64_t size = std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    const std::int64_t time = std::int64_t(FileTimeValue(info.ftLastWriteTime));
    if (size != item->ContentSize() || time != item->ContentWriteTime())
        ThrowChanged(item, function, size, std::uint64_t(time));
}

// Only files on the machine's own file systems are read in place.
bool ReadInPlace(const TScanItem* item)
{
    return !item->Archive() && !item->WpdSource();
}

// The same check on a file the hasher holds open: as it was when opened, or
// as it is now. An analysis copy has a time of its own: its size alone is
// checked.
void CheckOpenFile(const TScanItem* item, const TMemoryMappedFile& file, const QString& function, bool now)
{
    std::uint64_t time = 0;
    const std::int64_t size = now ? file.CurrentSizeAndWriteTime(time) : file.OpenedSizeAndWriteTime(time);
    if (size < 0)
        throw ExceptionEx(kUnit, __LINE__, function, QStringLiteral("File cannot be read."), eLogLevel::Error,
                          item->ToText(2), -1);
    if (size != item->ContentSize() || (ReadInPlace(item) && std::int64_t(time) != item->ContentWriteTime()))
        ThrowChanged(item, function, size, time);
}

// The file whose content is the item's: its own, or the analysis copy of an
// archive member or portable-device file, made now when missing. Empty when
// cancel was set meanwhile; a copy that could not be made raises.
QString ContentPath(TScanItem* item, const std::atomic<bool>* cancel, const QString& function)
{
    if (ReadInPlace(item))
        return item->GetItemPathFilename();
    const QString path = CacheFile4Analysis(item, true, cancel);
    if (Cancelled(cancel))
        return QString();
    if (!HasAnalysisCopy(item))
        throw ExceptionEx(kUnit, __LINE__, function, QStringLiteral("No analysis copy of this file."),
                          eLogLevel::Error, item->ToText(2), -1);
    return path;
}

// The row lock that RetreiveData holds, left in the exclusive section that
// stores the level it asked for (a store and an unlock in one pass through
// the table's lock); done once it is left.
struct sRowRelease
{
    RowId row = 0;
    bool done = false;
};

// The item's file opened ahead of its reading by a batch, with what the
// open saw and the path it was opened by: the reading takes the descriptor
// instead of opening the file again. Closed when unused or not opened.
struct sOpenedAhead
{
    TFileHandle handle;
    sOpenedFile facts;
    QString path;
};

// What a computation of levels leaves to its caller: with a deferred mask,
// the levels made are added to it and stored later (by a batch, under one
// exclusive section); else they are stored at once, leaving the row lock of
// release with the last store (release may be null). ahead: the file opened
// for its level 1, or null.
struct sLevelStore
{
    sRowRelease* release = nullptr;
    unsigned* deferred = nullptr;
    sOpenedAhead* ahead = nullptr;
};

// Hands the file opened ahead, if any, to the hasher's next Open; the path
// to open by.
const QString& TakeOpenedAhead(TMemoryMappedFile& hasher, sOpenedAhead* ahead, const QString& path)
{
    if (ahead != nullptr && ahead->handle.IsOpen() && ahead->path == path)
        hasher.HandOpened(std::move(ahead->handle), ahead->facts);
    return path;
}

void HashContent(TScanItem* item, std::uint64_t& hash, std::uint64_t offset, std::uint64_t maximumSize,
                 int coverage, const std::atomic<bool>* cancel, sOpenedAhead* ahead);

// The levels named by the masks (bits 1, 2, 4 for levels 1 to 3) of the
// item's image written into a row's image. The row's algorithm code becomes
// the item's; a row whose levels were made by another algorithm loses them,
// and takes every level the item knows instead.
void LevelsIntoImage(const TScanItem* item, sTFRow& image, unsigned levels)
{
    const std::int8_t algo = item->row.hashAlgo;
    if (image.hashAlgo != algo) {
        image.hash1 = image.hash2 = image.hash3 = 0;
        image.hasHash1 = image.hasHash2 = image.hasHash3 = 0;
        image.hashAlgo = algo;
        if (item->row.hasHash1 != 0)
            levels |= 1;
        if (item->row.hasHash2 != 0)
            levels |= 2;
        if (item->row.hasHash3 != 0)
            levels |= 4;
    }
    if ((levels & 1) != 0) {
        image.hash1 = item->row.hash1;
        image.hasHash1 = 1;
    }
    if ((levels & 2) != 0) {
        image.hash2 = item->row.hash2;
        image.hasHash2 = 1;
    }
    if ((levels & 4) != 0) {
        image.hash3 = item->Hash3();
        image.hasHash3 = 1;
    }
}

// The same as StoreLevels for a caller that holds the table's lock in
// exclusive mode. A field that already holds its value is left as it is:
// rewriting the indexed whole-file level would take the row out of its key
// and put it back, in the section every worker waits for.
void StoreLevelsHeld(TScanItem* item, TDBLiteTable& table, unsigned levels)
{
    std::uint8_t* r = table.Map().RowAddress(item->rowOffset);
    if (r == nullptr)
        return;
    sTFRow was;
    table.CopyRowData(r, &was, sizeof was);
    sTFRow now = was;
    LevelsIntoImage(item, now, levels);
    const auto set = [&](int field, std::int64_t before, std::int64_t after) {
        if (before != after)
            table.SetFieldInt(r, field, after);
    };
    set(eField::Hash1, was.hash1, now.hash1);
    set(eField::Hash2, was.hash2, now.hash2);
    set(eField::Hash3, was.hash3, now.hash3);
    set(eField::HasHash1, was.hasHash1, now.hasHash1);
    set(eField::HasHash2, was.hasHash2, now.hasHash2);
    set(eField::HasHash3, was.hasHash3, now.hasHash3);
    set(eField::HashAlgo, was.hashAlgo, now.hashAlgo);
}

// Writes the levels named by the masks of the item's image to its row, as
// LevelsIntoImage writes them into an image.
void StoreLevels(TScanItem* item, unsigned levels, const sLevelStore& store)
{
    item->row.hashAlgo = AlgoOf(item);
    if (store.deferred != nullptr) {
        *store.deferred |= levels;
        return;
    }
    TDBLiteTable* fileTable = FileTable(item);
    if (item->rowOffset == 0 || fileTable == nullptr)
        return;
    TDBLiteTable& table = *fileTable;
    TDBLiteWriteGuard writer(table);
    StoreLevelsHeld(item, table, levels);
    sRowRelease* release = store.release;
    if (release != nullptr && release->row != 0) {
        table.UnlockRowHeld(release->row, false);
        release->done = true;
    }
}

// Level 1; for a file of at most 4096 bytes also level 2. False when cancelled.
bool ComputeLevel1(TScanItem* item, const std::atomic<bool>* cancel, const sLevelStore& store)
{
    std::uint64_t hash = 0;
    HashContent(item, hash, 0, kLevel1Size, 100, cancel, store.ahead);
    if (Cancelled(cancel))
        return false;
    item->row.hash1 = std::int64_t(hash);
    item->row.hasHash1 = 1;
    unsigned levels = 1;
    if (std::uint64_t(item->ContentSize()) <= kLevel1Size) {
        item->row.hash2 = std::int64_t(hash);
        item->row.hasHash2 = 1;
        levels |= 2;
    }
    StoreLevels(item, levels, store);
    return true;
}

// Level 2, continued from level 1 when it is known.
bool ComputeLevel2(TScanItem* item, const std::atomic<bool>* cancel, const sLevelStore& store)
{
    std::uint64_t hash = 0;
    if (item->row.hasHash1 != 0) {
        hash = std::uint64_t(item->row.hash1);
        if (std::uint64_t(item->ContentSize()) > kLevel1Size)
            HashItemContent(item, hash, kLevel1Size, 0, 100, cancel);
    } else {
        HashItemContent(item, hash, 0, 0, 100, cancel);
    }
    if (Cancelled(cancel))
        return false;
    item->row.hash2 = std::int64_t(hash);
    item->row.hasHash2 = 1;
    StoreLevels(item, 2, store);
    return true;
}

// Level 3 at the percent, seeded with level 1 (made first when missing, so
// that two equal files always get equal samples).
void ComputeLevel3(TScanItem* item, int percent, const std::atomic<bool>* cancel, const sLevelStore& store)
{
    if (item->row.hasHash1 == 0 && !ComputeLevel1(item, cancel, sLevelStore{nullptr, store.deferred, store.ahead}))
        return;
    std::uint64_t hash = std::uint64_t(item->row.hash1);
    HashItemContent(item, hash, kLevel1Size, 0, percent, cancel);
    if (Cancelled(cancel))
        return;
    item->SetHash3(std::int64_t(hash));
    item->row.hasHash3 = 1;
    item->hash3Percent.store(std::uint8_t(percent), std::memory_order_relaxed);
    StoreLevels(item, 4, store);
}

// A level 3 made in this run is kept over what a reload of the row brings:
// the row's percent is unknown.
struct sOwnLevels
{
    explicit sOwnLevels(const TScanItem* item)
        : ownLevel3(item->hash3Percent.load(std::memory_order_relaxed) != 0)
        , hash3(item->Hash3())
        , hasHash3(item->row.hasHash3)
    {
    }
    void Restore(TScanItem* item) const
    {
        if (ownLevel3) {
            item->SetHash3(hash3);
            item->row.hasHash3 = hasHash3;
        } else {
            item->hash3Percent.store(0, std::memory_order_relaxed);
        }
    }

    bool ownLevel3;
    std::int64_t hash3;
    std::int8_t hasHash3;
};

int ClampPercent(int percent)
{
    return std::clamp(percent, 1, 100);
}

void LogVerbose(const TScanItem* item, const QString& text)
{
    ScanLog(item->Scan(), kUnit, __LINE__, QStringLiteral("RetreiveData"), text, eLogLevel::Verbose, item->ToText(2));
}

} // namespace

std::uint64_t LevelReadingSize(const TScanItem* item, int level)
{
    const std::uint64_t size = std::uint64_t(std::max<std::int64_t>(item->ContentSize(), 0));
    return level == 1 ? std::min(size, size <= kSmallFile ? kSmallFile : kLevel1Size) : size;
}

bool ContentLevelKnown(const TScanItem* item, int level, int percent)
{
    switch (level) {
    case 1: return item->row.hasHash1 != 0;
    case 2: return item->row.hasHash2 != 0;
    case 3:
        return item->row.hasHash3 != 0
               && item->hash3Percent.load(std::memory_order_relaxed) == ClampPercent(percent);
    case 12: return item->row.hasHash1 != 0 && item->row.hasHash2 != 0;
    default: return true; // nothing to make
    }
}

void HashItemContent(TScanItem* item, std::uint64_t& hash, std::uint64_t offset, std::uint64_t maximumSize,
                     int coverage, const std::atomic<bool>* cancel)
{
    HashContent(item, hash, offset, maximumSize, coverage, cancel, nullptr);
}

namespace {

void HashContent(TScanItem* item, std::uint64_t& hash, std::uint64_t offset, std::uint64_t maximumSize,
                 int coverage, const std::atomic<bool>* cancel, sOpenedAhead* ahead)
{
    if (item->ContentSize() == 0) {
        hash = 0;
        return;
    }
    const QString function = QStringLiteral("HashItemContent");
    const QString path =
        ahead != nullptr && ahead->handle.IsOpen() ? ahead->path : ContentPath(item, cancel, function);
    if (path.isEmpty())
        return; // cancelled
    // The open file is checked before and after it is read: a file changed
    // meanwhile gives no level.
    const auto hashWith = [&](auto& hasher, auto&& run) {
        hasher.Open(TakeOpenedAhead(hasher, ahead, path), maximumSize);
        CheckOpenFile(item, hasher, function, false);
        hasher.SetCoverage(coverage);
        run(hasher);
        if (Cancelled(cancel))
            return;
        if (hasher.Truncated())
            throw ExceptionEx(kUnit, __LINE__, function, QStringLiteral("File changed during the search."),
                              eLogLevel::Warning, item->ToText(2), -1);
        CheckOpenFile(item, hasher, function, true);
    };
    switch (AlgoOf(item)) {
    case 1:
    case 2: {
        TCrc3264File hasher(0, AlgoOf(item) == 1);
        hashWith(hasher, [&](TCrc3264File& h) { hash = h.Hash(offset, hash, cancel); });
        break;
    }
    case 3: {
        TMurmurHash3File hasher(4096);
        hashWith(hasher, [&](TMurmurHash3File& h) {
            const sHash128 start{hash, 0};
            hash = h.Hash(offset, &start, cancel).h1;
        });
        break;
    }
    default: {
        TXxHashFile hasher(4096);
        hashWith(hasher, [&](TXxHashFile& h) { hash = h.Hash(offset, hash, cancel); });
        break;
    }
    }
}

// Level 1 and the whole-file level of a small file from one reading: the
// file is read whole into the hasher's window, hashed over its first block,
// then on from there as level 2 continues level 1. Checked before and after
// as HashItemContent checks.
// A hasher whose reading can end before the file does: a walk stops at the
// end set, and the window read before keeps its bytes.
template <class THasher>
class TEndedHasher : public THasher
{
public:
    using THasher::THasher;
    void SetReadEnd(std::uint64_t end) { this->mappedSize = std::min(end, std::uint64_t(this->fileSize)); }
};

void HashSmallFile(TScanItem* item, std::uint64_t& first, std::uint64_t& whole, const std::atomic<bool>* cancel,
                   sOpenedAhead* ahead)
{
    const QString function = QStringLiteral("HashItemContent");
    const QString path = ahead != nullptr && ahead->handle.IsOpen() ? ahead->path : item->GetItemPathFilename();
    const std::uint64_t size = std::uint64_t(item->ContentSize());
    const auto hashWith = [&](auto& hasher, auto&& run) {
        hasher.Open(TakeOpenedAhead(hasher, ahead, path), 0);
        CheckOpenFile(item, hasher, function, false);
        hasher.SetCoverage(100);
        hasher.Map(0, size);
        hasher.SetReadEnd(kLevel1Size);
        first = run(hasher, 0, 0);
        if (Cancelled(cancel))
            return;
        hasher.SetReadEnd(size);
        whole = run(hasher, kLevel1Size, first);
        if (Cancelled(cancel))
            return;
        if (hasher.Truncated())
            throw ExceptionEx(kUnit, __LINE__, function, QStringLiteral("File changed during the search."),
                              eLogLevel::Warning, item->ToText(2), -1);
        CheckOpenFile(item, hasher, function, true);
    };
    switch (AlgoOf(item)) {
    case 1:
    case 2: {
        TEndedHasher<TCrc3264File> hasher(0, AlgoOf(item) == 1);
        hashWith(hasher, [&](TCrc3264File& h, std::uint64_t offset, std::uint64_t start) {
            return h.Hash(offset, start, cancel);
        });
        break;
    }
    case 3: {
        TEndedHasher<TMurmurHash3File> hasher(4096);
        hashWith(hasher, [&](TMurmurHash3File& h, std::uint64_t offset, std::uint64_t start) {
            const sHash128 seed{start, 0};
            return std::uint64_t(h.Hash(offset, &seed, cancel).h1);
        });
        break;
    }
    default: {
        TEndedHasher<TXxHashFile> hasher(4096);
        hashWith(hasher, [&](TXxHashFile& h, std::uint64_t offset, std::uint64_t start) {
            return h.Hash(offset, start, cancel);
        });
        break;
    }
    }
}

void ComputeLevel(TScanItem* item, int level, int percent, const std::atomic<bool>* cancel, const sLevelStore& store)
{
    if (ContentLevelKnown(item, level, percent))
        return;
    switch (level) {
    case 1:
        ComputeLevel1(item, cancel, store);
        break;
    case 2:
        ComputeLevel2(item, cancel, store);
        break;
    case 3:
        ComputeLevel3(item, ClampPercent(percent), cancel, store);
        break;
    case 12:
        if (item->row.hasHash1 == 0 && !ComputeLevel1(item, cancel, sLevelStore{nullptr, store.deferred, store.ahead}))
            return;
        if (item->row.hasHash2 == 0)
            ComputeLevel2(item, cancel, store);
        break;
    default:
        break;
    }
}

} // namespace

void ComputeContentLevel(TScanItem* item, int level, int percent, const std::atomic<bool>* cancel)
{
    ComputeLevel(item, level, percent, cancel, sLevelStore{});
}

void RetreiveData(TScanItem* item, int level, int percent, const std::atomic<bool>* cancel)
{
    if (ContentLevelKnown(item, level, percent))
        return;
    RowId locked = 0;
    TDBLiteTable* fileTable = FileTable(item);
    try {
        if (fileTable != nullptr) {
            TDBLiteTable& table = *fileTable;
            // A level 3 made in this run is kept over what the row holds.
            const sOwnLevels own(item);
            if (item->rowOffset == 0 && item->InsertRow(true, false)) {
                locked = item->rowOffset;
            } else {
                // The row of another thread's insert, or one that moved: found
                // again by key when the position names no row.
                for (int attempt = 0; attempt < 2 && locked == 0; ++attempt) {
                    if (item->rowOffset == 0 || attempt == 1)
                        item->FindRow();
                    if (item->rowOffset != 0 && table.LockRow(item->rowOffset, 0)) {
                        locked = item->rowOffset;
                        item->LoadRow(false);
                    }
                }
                // Without a row to hold, the levels stay in memory only.
                if (locked == 0)
                    item->rowOffset = 0;
            }
            own.Restore(item);
        }
        // The item's text is built for each file processed: only when the
        // log takes Verbose entries.
        const TScanContext* scan = item->Scan();
        const bool verbose = scan != nullptr ? scan->LogWants(eLogLevel::Verbose) : LogWants(eLogLevel::Verbose);
        if (verbose)
            LogVerbose(item, QStringLiteral("Processing file"));
        sRowRelease release{locked};
        ComputeLevel(item, level, percent, cancel, sLevelStore{locked != 0 ? &release : nullptr, nullptr});
        if (locked != 0 && !release.done)
            fileTable->UnlockRow(locked, false);
        locked = 0;
        if (verbose)
            LogVerbose(item, QStringLiteral("File processed"));
    } catch (ExceptionEx& e) {
        item->SetState(3);
        if (locked != 0)
            fileTable->UnlockRow(locked, false);
        e.Details += QStringLiteral("\r\n") + item->ToText(2);
        throw;
    } catch (const std::exception& e) {
        item->SetState(3);
        if (locked != 0)
            fileTable->UnlockRow(locked, false);
        throw ExceptionEx::FromException(kUnit, __LINE__, QStringLiteral("RetreiveData"), e, eLogLevel::Error,
                                         item->ToText(2), -1);
    } catch (...) {
        item->SetState(3);
        if (locked != 0)
            fileTable->UnlockRow(locked, false);
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("RetreiveData"), QStringLiteral("Exception..."),
                          eLogLevel::Error, item->ToText(2), -1);
    }
}

namespace {

// How a batch holds an item's row.
enum class eBatchRow : std::uint8_t {
    Known,   // nothing to make
    Stored,  // made without reading, stored and given back where its row was taken
    Held,    // held by the batch: computed, stored and given back with it
    New,     // no row yet: computed, then inserted with its levels
    Refused, // its new row's key came meanwhile from another thread: found again, then as Alone
    Alone,   // the row is busy: made one by one after
    Memory,  // no row can be held: made in memory only
};

// The exception of a failed item as RetreiveData throws it, with the item's
// text in its details; the item gets state 3.
ExceptionEx FailureOf(TScanItem* item, std::exception_ptr error)
{
    item->SetState(3);
    try {
        std::rethrow_exception(error);
    } catch (ExceptionEx& e) {
        e.Details += QStringLiteral("\r\n") + item->ToText(2);
        return e;
    } catch (const std::exception& e) {
        return ExceptionEx::FromException(kUnit, __LINE__, QStringLiteral("RetreiveData"), e, eLogLevel::Error,
                                          item->ToText(2), -1);
    } catch (...) {
        return ExceptionEx(kUnit, __LINE__, QStringLiteral("RetreiveData"), QStringLiteral("Exception..."),
                           eLogLevel::Error, item->ToText(2), -1);
    }
}

// The image of the item's new row as TScanItem::InsertRow inserts it (its
// key, size and write time, nothing else), which the item takes.
sTFRow NewRowImage(TScanItem* item)
{
    sTFRow image = item->RowImage();
    std::memset(reinterpret_cast<std::uint8_t*>(&image) + offsetof(sTFRow, hash1), 0,
                sizeof image - offsetof(sTFRow, hash1));
    image.size = item->ContentSize();
    image.writeTime = item->ContentWriteTime();
    item->SetRowImage(image);
    return image;
}

// The item's new row inserted with image, for a caller that holds the
// table's lock in exclusive mode; false when its key was refused.
bool InsertNewRow(TScanItem* item, TDBLiteTable& table, const sTFRow& image)
{
    std::uint8_t* r = table.InsertRow(&image, 0, false);
    if (r == nullptr) {
        item->rowOffset = 0;
        return false;
    }
    item->rowOffset = table.Map().RowIdOf(r);
    item->row.fileId = std::int32_t(table.GetFieldInt(r, eTFField::FileId));
    return true;
}

// The row at the item's position held by the calling thread when nobody
// holds it, for a caller that holds the table's lock in exclusive mode.
bool HoldRow(const TScanItem* item, TDBLiteTable& table)
{
    const RowId id = item->rowOffset;
    if (id < table.BeginRows() || id + kDBLiteRowHeaderSize > table.Map().MappedSize())
        return false;
    std::uint8_t* r = table.Map().RowAddress(id);
    if (r == nullptr || dblrow::Status(r) != kDBLiteRowNormal || dblrow::LockId(r) != 0)
        return false;
    dblrow::SetLockId(r, GetCurrentThreadId());
    return true;
}

// The row the calling thread holds read into the item, as TScanItem::LoadRow
// reads it: the levels of another algorithm are none. Holding it has just
// touched its header in the mapping, so it is copied from there, inside the
// exclusive section, without a system call; a row that would reach past the
// mapping is read from the file.
void LoadHeldRow(TScanItem* item, TDBLiteTable& table)
{
    sTFRow image;
    std::uint32_t owner = 0;
    const RowId id = item->rowOffset;
    const std::uint8_t* r = table.Map().RowAddress(id);
    if (r != nullptr
        && id + kDBLiteRowHeaderSize + std::min<std::uint64_t>(sizeof image, dblrow::FieldsSize(r))
               <= table.Map().MappedSize()) {
        owner = dblrow::LockId(r);
        table.CopyRowData(r, &image, sizeof image);
    } else if (!table.ReadRowData(id, &image, sizeof image, owner)) {
        return;
    }
    if (owner != 0 && owner != GetCurrentThreadId())
        return;
    if (image.hashAlgo != AlgoOf(item)) {
        image.hash1 = image.hash2 = image.hash3 = 0;
        image.hasHash1 = image.hasHash2 = image.hasHash3 = 0;
    }
    item->SetRowImage(image);
}

// Whether the level 1 of the item is made from a reading of the whole file,
// which gives its whole-file level too: a file of the machine's own file
// systems, larger than the first block and small enough, without level 2.
bool ReadsWholeWithLevel1(const TScanItem* item)
{
    const std::uint64_t size = std::uint64_t(item->ContentSize());
    return size > kLevel1Size && size <= kSmallFile && ReadInPlace(item) && item->row.hasHash2 == 0;
}

// The whole-file level that the reading of a small file's level 1 left in
// pending, taken into the item's image while its level 1 is still the one it
// was made with; false when there is none to take.
bool TakeWholeLevel(TScanItem* item, TPendingWholeLevels& pending)
{
    std::uint64_t whole = 0;
    if (item->row.hasHash1 == 0 || !pending.Take(item, std::uint64_t(item->row.hash1), whole))
        return false;
    item->row.hash2 = std::int64_t(whole);
    item->row.hasHash2 = 1;
    item->row.hashAlgo = AlgoOf(item);
    return true;
}

// Makes the level of a held item without storing it (the levels made go to
// levels): a small file's level 1 with its whole-file level, kept in
// pending; a level 2 taken from pending when its level 1 is still the one
// it was made with.
void ComputeHeldLevel(TScanItem* item, int level, const std::atomic<bool>* cancel, TPendingWholeLevels* pending,
                      unsigned& levels, sOpenedAhead* ahead)
{
    if (pending != nullptr && level == 1 && !ContentLevelKnown(item, 1, 100) && ReadsWholeWithLevel1(item)) {
        std::uint64_t first = 0;
        std::uint64_t whole = 0;
        HashSmallFile(item, first, whole, cancel, ahead);
        if (Cancelled(cancel))
            return;
        item->row.hash1 = std::int64_t(first);
        item->row.hasHash1 = 1;
        item->row.hashAlgo = AlgoOf(item);
        levels |= 1;
        pending->Put(item, first, whole);
        return;
    }
    if (pending != nullptr && level == 2 && !ContentLevelKnown(item, 2, 100) && TakeWholeLevel(item, *pending)) {
        levels |= 2;
        return;
    }
    // An archive member's copy, made whole for it, is read whole at once:
    // its whole-file level comes with its level 1, and the copy need not
    // stay for a second reading.
    if (level == 1 && item->Archive() != nullptr && item->ContentSize() > std::int64_t(kLevel1Size))
        level = 12;
    ComputeLevel(item, level, 100, cancel, sLevelStore{nullptr, &levels, ahead});
}

// A level 2 that needs no reading (a small file's whole-file level, made
// with its level 1) is made, stored and its row given back by a caller that
// holds the row and the table's lock in exclusive mode, without leaving
// the section: false when the level must be computed.
bool StoreWholeLevelHeld(TScanItem* item, TDBLiteTable& table, int level, TPendingWholeLevels* pending)
{
    if (pending == nullptr || level != 2)
        return false;
    if (!ContentLevelKnown(item, 2, 100)) {
        if (!TakeWholeLevel(item, *pending))
            return false;
        StoreLevelsHeld(item, table, 2);
    }
    table.UnlockRowHeld(item->rowOffset, false);
    return true;
}

// The bytes the level-1 reading of a held item takes from its file: the
// first block, or the whole of a small file read with it; 0 when its level
// 1 is known or its file is no file of the machine's own.
std::uint64_t Level1Reading(const TScanItem* item, TPendingWholeLevels* pending)
{
    if (ContentLevelKnown(item, 1, 100) || !ReadInPlace(item) || item->ContentSize() <= 0)
        return 0;
    if (pending != nullptr && ReadsWholeWithLevel1(item))
        return std::uint64_t(item->ContentSize());
    return std::min(std::uint64_t(item->ContentSize()), kLevel1Size);
}

// Descriptors taken from the searches' budget (none: the batch's own
// share), given back when it goes.
class TOpenAheadShare
{
public:
    TOpenAheadShare(std::atomic<int>* budget, int wanted) : budget_(budget)
    {
        if (budget_ == nullptr) {
            taken_ = wanted;
            return;
        }
        int left = budget_->load(std::memory_order_relaxed);
        do
            taken_ = std::clamp(left, 0, wanted);
        while (taken_ != 0 && !budget_->compare_exchange_weak(left, left - taken_, std::memory_order_relaxed));
    }
    ~TOpenAheadShare()
    {
        if (budget_ != nullptr)
            budget_->fetch_add(taken_, std::memory_order_relaxed);
    }
    TOpenAheadShare(const TOpenAheadShare&) = delete;
    TOpenAheadShare& operator=(const TOpenAheadShare&) = delete;
    int Taken() const { return taken_; }

private:
    std::atomic<int>* budget_;
    int taken_ = 0;
};

// Opens the files of a batch whose level 1 is read next and has the system
// read their first bytes at once: the readings of the batch's files overlap
// on the disk instead of waiting one after another. At most share files are
// opened; the others, and a file that cannot be opened, are opened by their
// reading, which reports a failure.
void OpenLevel1Ahead(TScanItem* const* batch, std::size_t n, const eBatchRow* how, TPendingWholeLevels* pending,
                     sOpenedAhead* ahead, int share)
{
    for (std::size_t i = 0; i < n && share > 0; ++i) {
        if (how[i] != eBatchRow::Held && how[i] != eBatchRow::New)
            continue;
        const std::uint64_t bytes = Level1Reading(batch[i], pending);
        if (bytes == 0)
            continue;
        --share;
        ahead[i].path = batch[i]->GetItemPathFilename();
        ahead[i].handle.Reset(OpenFileToReadThrough(ahead[i].path, FILE_SHARE_READ, &ahead[i].facts));
        AdviseWillRead(ahead[i].handle.Get(), 0, bytes);
    }
}

} // namespace

void TPendingWholeLevels::Put(const TScanItem* item, std::uint64_t first, std::uint64_t whole)
{
    std::lock_guard<std::mutex> guard(lock_);
    levels_.insert_or_assign(item, std::pair(first, whole));
}

bool TPendingWholeLevels::Take(const TScanItem* item, std::uint64_t first, std::uint64_t& whole)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = levels_.find(item);
    if (found == levels_.end())
        return false;
    const bool same = found->second.first == first;
    whole = found->second.second;
    levels_.erase(found);
    return same;
}

void TPendingWholeLevels::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    levels_.clear();
}

void RetreiveDataBatch(TScanItem* const* items, std::size_t count, int level, const std::atomic<bool>* cancel,
                       const std::function<void(TScanItem*, const ExceptionEx&)>& failed, TPendingWholeLevels* pending)
{
    const auto alone = [&](TScanItem* item) {
        try {
            RetreiveData(item, level, 100, cancel);
        } catch (const ExceptionEx& e) {
            failed(item, e);
        }
    };
    for (std::size_t start = 0; start < count; start += kRowBatch) {
        const std::size_t n = std::min(kRowBatch, count - start);
        TScanItem* const* batch = items + start;
        TDBLiteTable* table = FileTable(batch[0]);
        const TScanContext* scan = batch[0]->Scan();
        // The verbose entries of each file keep their order one by one; a
        // level 3 has its own rules.
        const bool verbose = scan != nullptr ? scan->LogWants(eLogLevel::Verbose) : LogWants(eLogLevel::Verbose);
        if (table == nullptr || verbose || (level != 1 && level != 2 && level != 12)) {
            for (std::size_t i = 0; i < n; ++i)
                alone(batch[i]);
            continue;
        }
        std::array<eBatchRow, kRowBatch> how{};
        std::array<unsigned, kRowBatch> levels{};
        std::array<std::exception_ptr, kRowBatch> errors{};
        // The image of each new row; its levels go into it once made.
        std::array<sTFRow, kRowBatch> fresh;
        const auto any = [&](eBatchRow kind) {
            return std::find(how.begin(), how.begin() + std::ptrdiff_t(n), kind) != how.begin() + std::ptrdiff_t(n);
        };
        // 1. A file without a row is made before its row exists: the row is
        // inserted with its levels, once, where the others are given back.
        // The rows that exist are taken in one exclusive section: each held
        // where it is and read again; a level that needs no reading is
        // stored and its row given back there.
        for (std::size_t i = 0; i < n; ++i) {
            TScanItem* item = batch[i];
            if (ContentLevelKnown(item, level, 100)) {
                how[i] = eBatchRow::Known;
            } else if (item->rowOffset != 0) {
                how[i] = eBatchRow::Held;
            } else {
                // A level 3 made in this run is kept over what the row holds.
                const sOwnLevels own(item);
                fresh[i] = NewRowImage(item);
                own.Restore(item);
                how[i] = eBatchRow::New;
            }
        }
        if (any(eBatchRow::Held)) {
            TDBLiteWriteGuard writer(*table);
            for (std::size_t i = 0; i < n; ++i) {
                TScanItem* item = batch[i];
                if (how[i] != eBatchRow::Held)
                    continue;
                const sOwnLevels own(item);
                if (!HoldRow(item, *table)) {
                    how[i] = eBatchRow::Alone;
                    continue;
                }
                LoadHeldRow(item, *table);
                own.Restore(item);
                if (StoreWholeLevelHeld(item, *table, level, pending))
                    how[i] = eBatchRow::Stored;
            }
        }
        // 2. The levels made, outside the table's lock; the files whose level
        // 1 is read opened first, their readings started together.
        std::array<sOpenedAhead, kRowBatch> ahead;
        const TOpenAheadShare share(scan != nullptr ? &scan->Shared().openAheadLeft : nullptr,
                                    level == 1 || level == 12 ? kOpenAheadPerBatch : 0);
        if (share.Taken() != 0)
            OpenLevel1Ahead(batch, n, how.data(), pending, ahead.data(), share.Taken());
        for (std::size_t i = 0; i < n; ++i) {
            if (how[i] != eBatchRow::Held && how[i] != eBatchRow::New)
                continue;
            try {
                ComputeHeldLevel(batch[i], level, cancel, pending, levels[i], &ahead[i]);
                ahead[i].handle.Reset();
            } catch (...) {
                errors[i] = std::current_exception();
            }
            // A member's copy, read whole with its level 1 (or failed), need
            // not stay.
            if (level == 1)
                ArchiveCopyRead(batch[i]);
        }
        // 3. The levels stored, the rows given back and the new rows
        // inserted, in one section.
        if (any(eBatchRow::Held) || any(eBatchRow::New)) {
            TDBLiteWriteGuard writer(*table);
            for (std::size_t i = 0; i < n; ++i) {
                const bool made = levels[i] != 0 && errors[i] == nullptr;
                if (how[i] == eBatchRow::Held) {
                    if (made)
                        StoreLevelsHeld(batch[i], *table, levels[i]);
                    table->UnlockRowHeld(batch[i]->rowOffset, false);
                } else if (how[i] == eBatchRow::New) {
                    if (made)
                        LevelsIntoImage(batch[i], fresh[i], levels[i]);
                    if (!InsertNewRow(batch[i], *table, fresh[i]))
                        how[i] = eBatchRow::Refused;
                }
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (errors[i] != nullptr)
                failed(batch[i], FailureOf(batch[i], errors[i]));
            else if (how[i] == eBatchRow::Alone)
                alone(batch[i]);
            else if (how[i] == eBatchRow::Refused) {
                batch[i]->FindRow();
                alone(batch[i]);
            }
        }
    }
}

bool CompareContent(TScanItem* a, TScanItem* b, int percent, const std::atomic<bool>* cancel)
{
    const std::int64_t size = a->ContentSize();
    if (size != b->ContentSize())
        return false;
    percent = ClampPercent(percent);
    RetreiveData(a, 1, 100, cancel);
    RetreiveData(b, 1, 100, cancel);
    if (Cancelled(cancel) || a->row.hasHash1 == 0 || b->row.hasHash1 == 0)
        return false;
    if (a->row.hash1 != b->row.hash1)
        return false;
    bool same = false;
    if (std::uint64_t(size) <= kLevel1Size) {
        same = true;
    } else if (percent == 100) {
        // A cheap rejection by samples made in this run at one percent.
        if (ContentLevelKnown(a, 3, a->hash3Percent) && ContentLevelKnown(b, 3, a->hash3Percent)
            && a->hash3Percent != 0 && a->Hash3() != b->Hash3())
            return false;
        RetreiveData(a, 2, 100, cancel);
        RetreiveData(b, 2, 100, cancel);
        if (Cancelled(cancel) || a->row.hasHash2 == 0 || b->row.hasHash2 == 0)
            return false;
        same = a->row.hash2 == b->row.hash2;
    } else if (a->row.hasHash2 != 0 && b->row.hasHash2 != 0) {
        same = a->row.hash2 == b->row.hash2;
    } else {
        RetreiveData(a, 3, percent, cancel);
        RetreiveData(b, 3, percent, cancel);
        if (Cancelled(cancel) || !ContentLevelKnown(a, 3, percent) || !ContentLevelKnown(b, 3, percent))
            return false;
        same = a->Hash3() == b->Hash3();
    }
    if (!same)
        return false;
    // Levels may come from the cache: the files must still be the ones they
    // describe.
    for (TScanItem* item : {a, b}) {
        if (!ReadInPlace(item) || item->ContentSize() == 0)
            continue;
        try {
            CheckUnchanged(item, item->GetItemPathFilename(), QStringLiteral("CompareContent"));
        } catch (...) {
            item->SetState(3);
            throw;
        }
    }
    // A CRC is linear: two different files with one CRC are easy to make and
    // occur by chance in large collections. Its equality is confirmed byte by
    // byte.
    const std::int8_t algo = AlgoOf(a);
    if ((algo == 1 || algo == 2) && size > 0) {
        const QString pathA = ContentPath(a, cancel, QStringLiteral("CompareContent"));
        const QString pathB = ContentPath(b, cancel, QStringLiteral("CompareContent"));
        if (pathA.isEmpty() || pathB.isEmpty())
            return false;
        const int bytes = CompareFileBytes(pathA, pathB, std::uint64_t(size), cancel);
        if (bytes == eSameBytes::Cancelled)
            return false;
        if (bytes == eSameBytes::Different) {
            ScanLog(a->Scan(), kUnit, __LINE__, QStringLiteral("CompareContent"),
                    QStringLiteral("Same CRC, different bytes"), eLogLevel::Verbose,
                    a->ToText(2) + QStringLiteral("\r\n") + b->ToText(2));
            return false;
        }
    }
    return true;
}
