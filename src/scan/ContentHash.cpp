#include "scan/ContentHash.h"

#include <algorithm>
#include <exception>

#include <QString>

#include "dblite/DBLite.h"
#include "dblite/DBLiteDesc.h"
#include "lib/Crc3264.h"
#include "lib/FileCompare.h"
#include "lib/Murmurhash3.h"
#include "lib/Xxhash.h"
#include "platform/ExceptionEx.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("ScanCompare2CRC");
constexpr std::uint64_t kLevel1Size = 4096;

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
    const bool copied = item->Archive() != nullptr ? item->Archive()->extractionState == 1
                                                   : item->WpdSource()->flag == 1;
    if (!copied)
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

// Writes the levels named by the masks (bits 1, 2, 4 for levels 1 to 3) of
// the item's image to its row. The row's algorithm code becomes the item's;
// a row whose levels were made by another algorithm loses them, and takes
// every level the item knows instead.
void StoreLevels(TScanItem* item, unsigned levels, sRowRelease* release)
{
    const std::int8_t algo = AlgoOf(item);
    item->row.hashAlgo = algo;
    TDBLiteTable* fileTable = FileTable(item);
    if (item->rowOffset == 0 || fileTable == nullptr)
        return;
    TDBLiteTable& table = *fileTable;
    TDBLiteWriteGuard writer(table);
    std::uint8_t* r = table.Map().RowAddress(item->rowOffset);
    if (r == nullptr)
        return;
    if (std::int8_t(table.GetFieldInt(r, eField::HashAlgo)) != algo) {
        for (int field : {eField::Hash1, eField::Hash2, eField::Hash3, eField::HasHash1, eField::HasHash2,
                          eField::HasHash3})
            table.SetFieldInt(r, field, 0);
        table.SetFieldInt(r, eField::HashAlgo, algo);
        if (item->row.hasHash1 != 0)
            levels |= 1;
        if (item->row.hasHash2 != 0)
            levels |= 2;
        if (item->row.hasHash3 != 0)
            levels |= 4;
    }
    if ((levels & 1) != 0) {
        table.SetFieldInt(r, eField::Hash1, item->row.hash1);
        table.SetFieldInt(r, eField::HasHash1, 1);
    }
    if ((levels & 2) != 0) {
        table.SetFieldInt(r, eField::Hash2, item->row.hash2);
        table.SetFieldInt(r, eField::HasHash2, 1);
    }
    if ((levels & 4) != 0) {
        table.SetFieldInt(r, eField::Hash3, item->row.hash3);
        table.SetFieldInt(r, eField::HasHash3, 1);
    }
    if (release != nullptr && release->row != 0) {
        table.UnlockRowHeld(release->row, false);
        release->done = true;
    }
}

// Level 1; for a file of at most 4096 bytes also level 2. False when cancelled.
bool ComputeLevel1(TScanItem* item, const std::atomic<bool>* cancel, sRowRelease* release)
{
    std::uint64_t hash = 0;
    HashItemContent(item, hash, 0, kLevel1Size, 100, cancel);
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
    StoreLevels(item, levels, release);
    return true;
}

// Level 2, continued from level 1 when it is known.
bool ComputeLevel2(TScanItem* item, const std::atomic<bool>* cancel, sRowRelease* release)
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
    StoreLevels(item, 2, release);
    return true;
}

// Level 3 at the percent, seeded with level 1 (made first when missing, so
// that two equal files always get equal samples).
void ComputeLevel3(TScanItem* item, int percent, const std::atomic<bool>* cancel, sRowRelease* release)
{
    if (item->row.hasHash1 == 0 && !ComputeLevel1(item, cancel, nullptr))
        return;
    std::uint64_t hash = std::uint64_t(item->row.hash1);
    HashItemContent(item, hash, kLevel1Size, 0, percent, cancel);
    if (Cancelled(cancel))
        return;
    item->row.hash3 = std::int64_t(hash);
    item->row.hasHash3 = 1;
    item->hash3Percent.store(std::uint8_t(percent), std::memory_order_relaxed);
    StoreLevels(item, 4, release);
}

int ClampPercent(int percent)
{
    return std::clamp(percent, 1, 100);
}

void LogVerbose(const TScanItem* item, const QString& text)
{
    ScanLog(item->Scan(), kUnit, __LINE__, QStringLiteral("RetreiveData"), text, eLogLevel::Verbose, item->ToText(2));
}

} // namespace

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
    if (item->ContentSize() == 0) {
        hash = 0;
        return;
    }
    const QString function = QStringLiteral("HashItemContent");
    const QString path = ContentPath(item, cancel, function);
    if (path.isEmpty())
        return; // cancelled
    // The open file is checked before and after it is read: a file changed
    // meanwhile gives no level.
    const auto hashWith = [&](auto& hasher, auto&& run) {
        hasher.Open(path, maximumSize);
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

namespace {

// release: the row lock to leave with the last store, or null.
void ComputeLevel(TScanItem* item, int level, int percent, const std::atomic<bool>* cancel, sRowRelease* release)
{
    if (ContentLevelKnown(item, level, percent))
        return;
    switch (level) {
    case 1:
        ComputeLevel1(item, cancel, release);
        break;
    case 2:
        ComputeLevel2(item, cancel, release);
        break;
    case 3:
        ComputeLevel3(item, ClampPercent(percent), cancel, release);
        break;
    case 12:
        if (item->row.hasHash1 == 0 && !ComputeLevel1(item, cancel, nullptr))
            return;
        if (item->row.hasHash2 == 0)
            ComputeLevel2(item, cancel, release);
        break;
    default:
        break;
    }
}

} // namespace

void ComputeContentLevel(TScanItem* item, int level, int percent, const std::atomic<bool>* cancel)
{
    ComputeLevel(item, level, percent, cancel, nullptr);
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
            // A level 3 made in this run is kept over what the row holds: the
            // row's percent is unknown.
            const bool ownLevel3 = item->hash3Percent.load(std::memory_order_relaxed) != 0;
            const std::int64_t hash3 = item->row.hash3;
            const std::int8_t hasHash3 = item->row.hasHash3;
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
            if (ownLevel3) {
                item->row.hash3 = hash3;
                item->row.hasHash3 = hasHash3;
            } else {
                item->hash3Percent.store(0, std::memory_order_relaxed);
            }
        }
        // The item's text is built for each file processed: only when the
        // log takes Verbose entries.
        const TScanContext* scan = item->Scan();
        const bool verbose = scan != nullptr ? scan->LogWants(eLogLevel::Verbose) : LogWants(eLogLevel::Verbose);
        if (verbose)
            LogVerbose(item, QStringLiteral("Processing file"));
        sRowRelease release{locked};
        ComputeLevel(item, level, percent, cancel, locked != 0 ? &release : nullptr);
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
            && a->hash3Percent != 0 && a->row.hash3 != b->row.hash3)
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
        same = a->row.hash3 == b->row.hash3;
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
