#include "dblite/DBLite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>

#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"
#include "platform/WinHeap.h"

namespace {

const QString kUnit = QStringLiteral("DBLite");

// Every table of one run stamps its new rows with the day the first table was
// built, also when the run goes on past midnight.
std::atomic<std::uint16_t> gDayNumber{0};

// The file's size as its attributes give it, links followed; -1 when they
// cannot be read.
std::int64_t FileSizeOf(const QString& path)
{
    struct stat st;
    QByteArray bytes;
    if (!EncodePath(path, bytes) || ::stat(bytes.constData(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

// What stands at the path when it is not a table's file, links followed:
// "a folder", "a fifo", "a device", "a socket", "a link to nothing"; empty
// for a regular file or nothing at all.
QString NotAFile(const QString& path)
{
    struct stat st;
    QByteArray bytes;
    if (!EncodePath(path, bytes) || ::lstat(bytes.constData(), &st) != 0)
        return QString();
    if (::stat(bytes.constData(), &st) != 0)
        return QStringLiteral("a link to nothing");
    if (S_ISREG(st.st_mode))
        return QString();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a fifo");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

int TypeClass(std::uint32_t type)
{
    return static_cast<int>((type >> 12) & 0xF);
}

bool IsVariable(std::uint32_t type)
{
    return TypeClass(type) == 4;
}

// Width of the length prefix of a variable-size field.
std::uint32_t PrefixWidth(std::uint32_t type)
{
    return (type & 0xFF) == 2 ? 2 : 1;
}

// Bytes a fixed-size field takes in a row; a type outside the defined
// classes takes none, in the offsets as in the row sizes.
std::uint32_t FixedSize(const DBLiteFieldDesc& field)
{
    const int cls = TypeClass(field.type);
    return cls == 1 || cls == 2 ? field.size : 0;
}

// The step of the growth schedule for a size; logarithms as the schedule
// has always computed them, so sizes stay on the same steps.
int GrowthStep(std::int64_t size, std::int64_t base)
{
    if (size <= 0)
        return 0;
    if (size < base)
        return 1;
    const double ratio = (std::log(double(size)) - std::log(double(base))) / double(std::log(1.5f));
    return static_cast<int>(std::ceil(static_cast<float>(1.0 + ratio)));
}

std::int64_t ScheduleSize(int step, std::int64_t base)
{
    const double size = std::pow(1.5, step) * double(base);
    if (size >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(size);
}

} // namespace

// --- TDBLiteTable: construction ----------------------------------------------

TDBLiteTable::TDBLiteTable(const QString& tableFolder, const QString& tableName, const DBLiteFieldDesc* fieldDescs,
                           int count, std::uint16_t schemaNumber, std::uint8_t search)
    : folder(tableFolder)
    , name(tableName)
    , searchFlag(search)
    , fields(fieldDescs)
    , fieldCount(count)
    , schema(schemaNumber)
    , heap(std::make_unique<TPrivateHeap>())
{
    if (gDayNumber.load() == 0) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
        std::uint16_t expected = 0;
        gDayNumber.compare_exchange_strong(expected, static_cast<std::uint16_t>(seconds.count() / 86400));
    }
    dayNumber = gDayNumber.load();
    ComputeFieldOffsets();
    map = std::make_unique<TDBLiteMap>(GetFileName(), beginRows);
}

TDBLiteTable::~TDBLiteTable()
{
    try {
        CloseTable();
    } catch (...) {
        // The mapping's destructor releases what is left.
    }
    // After a stop the trees are not freed node by node: their blocks all go
    // with the heap, after the list.
    if (indexList != nullptr && stop)
        for (auto& index : *indexList)
            if (auto* tree = dynamic_cast<DBLiteBTreeIndex*>(index.get()))
                tree->Abandon();
    indexList.reset();
    heap.reset();
}

void TDBLiteTable::ComputeFieldOffsets()
{
    fieldOffsets.assign(static_cast<std::size_t>(std::max(fieldCount, 0)), -1);
    firstVarField = -1;
    std::int64_t offset = kDBLiteRowHeaderSize;
    std::int64_t minSize = kDBLiteRowHeaderSize;
    std::int64_t maxSize = kDBLiteRowHeaderSize;
    for (int i = 0; i < fieldCount; ++i) {
        const DBLiteFieldDesc& field = fields[i];
        if (firstVarField < 0)
            fieldOffsets[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(offset);
        if (IsVariable(field.type)) {
            if (firstVarField < 0)
                firstVarField = i;
            minSize += PrefixWidth(field.type);
            maxSize += PrefixWidth(field.type) + std::int64_t(field.size);
        } else {
            const std::uint32_t size = FixedSize(field);
            minSize += size;
            maxSize += size;
            if (firstVarField < 0)
                offset += size;
        }
    }
    const bool variable = firstVarField >= 0;
    minRowSize = static_cast<std::int32_t>(minSize);
    maxRowSize = static_cast<std::int32_t>(variable ? -maxSize : maxSize);
    maxDataSize = static_cast<std::int32_t>(variable ? -(maxSize - kDBLiteRowHeaderSize)
                                                     : maxSize - kDBLiteRowHeaderSize);
}

std::uint8_t* TDBLiteTable::LocateField(std::uint8_t* row, int field) const
{
    const std::int32_t offset = fieldOffsets[static_cast<std::size_t>(field)];
    if (offset >= 0)
        return row + offset;
    std::uint8_t* at = row + fieldOffsets[static_cast<std::size_t>(firstVarField)];
    for (int k = firstVarField; k < field; ++k) {
        const std::uint32_t type = fields[k].type;
        if (!IsVariable(type)) {
            at += FixedSize(fields[k]);
        } else if (PrefixWidth(type) == 1) {
            at += 1 + at[0];
        } else {
            at += 2 + dblrow::Get16(at, 0);
        }
    }
    return at;
}

const std::uint8_t* TDBLiteTable::FieldInRow(const std::uint8_t* row, int field, std::uint32_t width) const
{
    // 64-bit arithmetic: prefixes add at most 65,537 bytes a field.
    const std::uint64_t end = dblrow::Extent(row);
    const std::int32_t fixed = fieldOffsets[static_cast<std::size_t>(field)];
    std::uint64_t at = 0;
    if (fixed >= 0) {
        at = static_cast<std::uint64_t>(fixed);
    } else {
        at = static_cast<std::uint64_t>(fieldOffsets[static_cast<std::size_t>(firstVarField)]);
        for (int k = firstVarField; k < field && at <= end; ++k) {
            const std::uint32_t type = fields[k].type;
            if (!IsVariable(type))
                at += FixedSize(fields[k]);
            else if (PrefixWidth(type) == 1)
                at = at + 1 > end ? end + 1 : at + 1 + row[at];
            else
                at = at + 2 > end ? end + 1 : at + 2 + dblrow::Get16(row, static_cast<std::size_t>(at));
        }
    }
    return at + width <= end ? row + at : nullptr;
}

void TDBLiteTable::SetStop()
{
    stop = true;
}

void TDBLiteTable::SetDebugGrid(QObject* grid)
{
    debugGrid = grid;
}

// --- The file ------------------------------------------------------------------

QString TDBLiteTable::GetFileName() const
{
    return folder + u'/' + name + QStringLiteral(".dbl");
}

bool TDBLiteTable::TableFileExists() const
{
    return FileSizeOf(GetFileName()) > 0;
}

std::int64_t TDBLiteTable::NextFileSize() const
{
    const std::int64_t base = 1000 * std::int64_t(std::abs(maxRowSize));
    const std::int64_t current = map->IsOpen() ? static_cast<std::int64_t>(map->MappedSize()) : 0;
    return ScheduleSize(GrowthStep(current, base), base);
}

int TDBLiteTable::ExtendId(std::int64_t size) const
{
    return GrowthStep(size, 1000 * std::int64_t(std::abs(maxRowSize)));
}

void TDBLiteTable::WritePrefixAndHeader(std::uint8_t readWrite)
{
    std::uint8_t* view = map->HeaderView();
    std::memset(view + 5, 'X', kDBLitePrefixSize - 5);
    std::memcpy(view, "DBLT", 4);
    view[4] = kDBLiteVersion;
    const qsizetype chars = std::min<qsizetype>(name.size(), kDBLiteNameChars);
    std::uint8_t* text = view + kDBLiteNameOffset;
    std::memset(text, 0, kDBLiteNameChars * 2);
    for (qsizetype k = 0; k < chars; ++k)
        dblrow::Set16(text, std::size_t(k) * 2, name.at(k).unicode());
    view[5] = 'T';

    sDBLiteTableHeader* h = map->Header();
    h->iRowCount = 0;
    h->readWrite = readWrite;
    std::memset(h->zero, 0, sizeof(h->zero));
    h->schema = schema;
    h->fieldCount = static_cast<std::uint16_t>(fieldCount);
    h->minRowSize = static_cast<std::uint16_t>(std::abs(minRowSize));
    h->maxRowSize = static_cast<std::uint16_t>(std::abs(maxRowSize));
    h->autoInc32 = 0;
    h->autoInc64 = 0;
    h->tFirstRowID = 0;
    h->tLastRowID = 0;
    h->searchRow = 0;
    std::memcpy(h->marker, "<=DATA=>", 8);
}

int TDBLiteTable::CreateTable(bool overwrite)
{
    // Only for closed tables, but a thread may still be giving up its view
    // of the table: that must not meet the header view coming and going.
    std::lock_guard<std::mutex> hold(mutex);
    lastResult = eDBLiteResult::Ok;
    if (state != eDBLiteState::Closed)
        return lastResult = eDBLiteResult::WrongState;
    if (TableFileExists() && !overwrite)
        return lastResult = eDBLiteResult::FileExists;
    state = eDBLiteState::Busy;
    try {
        map->CreateTableMap(static_cast<std::uint64_t>(NextFileSize()));
        WritePrefixAndHeader(kDBLiteFlagRead);
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        lastResult = e.Code == ERROR_SHARING_VIOLATION ? eDBLiteResult::InUse : eDBLiteResult::Failure;
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("CreateTable"), e, eLogLevel::Error);
        lastResult = eDBLiteResult::Failure;
    }
    try {
        map->CloseTableMap(-1);
    } catch (...) {
        state = eDBLiteState::Closed;
        throw;
    }
    state = eDBLiteState::Closed;
    return lastResult;
}

void TDBLiteTable::LogHeaderError() const
{
    LogAdd(kUnit, __LINE__, QStringLiteral("CheckTable"), QStringLiteral("DBLite: Header error"), eLogLevel::Error,
           QStringLiteral("Table = ") + name);
}

int TDBLiteTable::CheckTable()
{
    const std::uint8_t* view = map->HeaderView();
    const sDBLiteTableHeader* h = map->Header();
    int code = eDBLiteResult::Ok;
    if (std::memcmp(view, "DBLT", 4) != 0)
        code = eDBLiteResult::BadMagic;
    else if (view[4] != kDBLiteVersion)
        code = eDBLiteResult::BadVersion;
    else if (view[5] != 'T')
        code = eDBLiteResult::BadLetter;
    else if (h->schema != schema)
        code = eDBLiteResult::BadVersion;
    else if (h->fieldCount != static_cast<std::uint16_t>(fieldCount) || h->minRowSize != std::abs(minRowSize)
             || h->maxRowSize != std::abs(maxRowSize))
        code = eDBLiteResult::BadLayout;
    else if (map->MappedSize() < beginRows) // the header itself is cut short
        code = eDBLiteResult::BadLayout;
    if (code != eDBLiteResult::Ok) {
        LogHeaderError();
        return code;
    }
    return CheckTableIntegrity();
}

int TDBLiteTable::IntegrityError(const char* message) const
{
    LogAdd(kUnit, __LINE__, QStringLiteral("CheckTableIntegrity"), QString::fromLatin1(message), eLogLevel::Error,
           QStringLiteral("Table: ") + name);
    return eDBLiteResult::BadLayout;
}

int TDBLiteTable::CheckTableIntegrity()
{
    static constexpr char kRowError[] = "DBLite integrity error: row integrity error.";
    const sDBLiteTableHeader* h = map->Header();
    const std::uint64_t fileSize = map->MappedSize();
    const RowId first = h->tFirstRowID;
    const RowId last = h->tLastRowID;
    const RowId search = h->searchRow;

    if (last < first)
        return IntegrityError("DBLite integrity error: First row > Last row.");
    // Rows start at BeginRows: a first row anywhere else lies in the header or
    // off the chain's start.
    if (fileSize < first || (first != 0 && first != beginRows))
        return IntegrityError("DBLite integrity error: First row out of DB file.");
    if (fileSize < last)
        return IntegrityError("DBLite integrity error: Last row out of DB file.");
    if (last < search)
        return IntegrityError("DBLite integrity error: Search row > Last row.");
    if (h->readWrite != kDBLiteFlagRead)
        return IntegrityError("DBLite integrity error: ReadWrite flag set to Write! Expected Read.");

    // Every normal row holds at least the fixed part of the columns, and no
    // row holds a number its column's counter has yet to hand out: the next
    // row would get a number another row owns.
    const std::uint32_t fixedData = static_cast<std::uint32_t>(std::abs(minRowSize)) - kDBLiteRowHeaderSize;
    std::vector<int> counted;
    for (int i = 0; i < fieldCount; ++i)
        if (IsAutoIncrement(i))
            counted.push_back(i);
    std::uint64_t largest32 = 0;
    std::uint64_t largest64 = 0;

    DBLiteView* view = map->ThreadView(0);
    std::uint64_t count = 0;
    if (first != 0) {
        if (first + kDBLiteRowHeaderSize > fileSize)
            return IntegrityError(kRowError);
        std::uint8_t* row = map->RowAddress(first, view);
        if (dblrow::PrevOff(row) != 0)
            return IntegrityError("DBLite integrity error: uiPrevRowOff should de 0 for 1st row.");

        // Distances only go forward, so the walk ends; every header is bounded
        // by the window before it is read, and so is the row's data, which the
        // row operations later read without looking.
        RowId previous = first;
        bool reachedLast = false;
        bool metSearch = search == 0;
        while (row != nullptr) {
            const std::uint8_t* end = view->base + view->windowSize;
            if (row < view->base || row >= end || end - row < std::ptrdiff_t(kDBLiteRowHeaderSize))
                return IntegrityError(kRowError);
            const std::uint64_t room = static_cast<std::uint64_t>(end - row);
            const RowId id = map->RowIdOf(row, view);
            const std::uint8_t status = dblrow::Status(row);
            const std::uint32_t next = dblrow::NextOff(row);
            const std::uint32_t extent = dblrow::Extent(row);
            const bool fits = next != 0 ? extent <= next && next + kDBLiteRowHeaderSize <= room : extent <= room;
            if (id + kDBLiteRowHeaderSize > fileSize || (status != kDBLiteRowNormal && status != kDBLiteRowLink)
                || !fits || id > last)
                return IntegrityError(kRowError);
            // The first row of a window has no back distance; any other row's
            // leads exactly to the row before it.
            const bool windowStart = id == view->windowOffset || id == beginRows;
            const RowId expectedBack = windowStart ? 0 : id - previous;
            if (dblrow::PrevOff(row) != expectedBack)
                return IntegrityError("DBLite integrity error: back link error.");
            if (dblrow::LockId(row) != 0) {
                dblrow::SetLockId(row, 0);
                LogAdd(kUnit, __LINE__, QStringLiteral("CheckTableIntegrity"),
                       QStringLiteral("Row unlocked opening table."), eLogLevel::Warning,
                       QStringLiteral("Table: ") + name + QStringLiteral("RowId=0x")
                           + QString::number(id, 16).toUpper());
            }
            if (status == kDBLiteRowNormal) {
                if (dblrow::FieldsSize(row) < fixedData)
                    return IntegrityError("DBLite integrity error: row data shorter than its fields.");
                for (const int field : counted) {
                    std::uint64_t value = 0;
                    ReadFieldInt(row, field, value);
                    std::uint64_t& largest = fields[field].autoIncrement == 8 ? largest64 : largest32;
                    largest = std::max(largest, value);
                }
                ++count;
            }
            metSearch = metSearch || id == search;
            reachedLast = id == last;
            previous = id;
            row = map->NextRow(row, true);
        }
        // The header's last row and search row must be rows of the chain: the
        // row placement starts from them.
        if (!reachedLast || !metSearch)
            return IntegrityError(kRowError);
    } else if (last != 0) {
        // No chain, yet a last row: closing would read a row header there,
        // which may lie at the very end of the mapping.
        return IntegrityError(kRowError);
    }
    if (count != h->iRowCount)
        return IntegrityError("DBLite integrity error: mismatch row count.");
    if (largest32 > h->autoInc32 || largest64 > h->autoInc64)
        return IntegrityError("DBLite integrity error: autoincrement below a row's number.");
    return eDBLiteResult::Ok;
}

int TDBLiteTable::ClearTable()
{
    std::lock_guard<std::mutex> hold(mutex);
    if (state != eDBLiteState::Level2)
        return eDBLiteResult::Missing;
    state = eDBLiteState::Busy;
    struct sBackToLevel2
    {
        std::atomic<int>& state;
        ~sBackToLevel2() { state = eDBLiteState::Level2; }
    } backToLevel2{state};

    // Under the lock, and with the flag left at 'W' until the lock goes: a
    // run killed in the middle leaves a file that the next opening refuses.
    TDBLiteWriteGuard writer(*this);
    WritePrefixAndHeader(kDBLiteFlagWrite);
    DropIndexes();
    BuildIndexes();
    return eDBLiteResult::Ok;
}

bool TDBLiteTable::DeleteObject()
{
    const QString path = GetFileName();
    // What stands in the file's place is taken away as well: a folder is set
    // aside with what it holds, as a damaged database is; anything else
    // (a fifo, a link, a device's node) is only a name, removed.
    if (const QString what = NotAFile(path); !what.isEmpty()) {
        QByteArray from;
        QByteArray to;
        const QString aside =
            path + u'_' + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
        const bool folder = what == QStringLiteral("a folder");
        const bool gone = EncodePath(path, from)
                          && (folder ? EncodePath(aside, to) && std::rename(from.constData(), to.constData()) == 0
                                     : ::unlink(from.constData()) == 0);
        LogAdd(kUnit, __LINE__, QStringLiteral("DeleteObject"),
               gone ? QStringLiteral("DBLite: not a table file, taken away")
                    : QStringLiteral("DbLite Failed! Cannot delete DBLite file!"),
               gone ? eLogLevel::Warning : eLogLevel::Error,
               path + QStringLiteral(" (") + what + (gone && folder ? QStringLiteral("), moved to ") + aside : QStringLiteral(")")));
        return gone;
    }
    if (!TableFileExists())
        return true;
    // Another opener holds the file: it stays, as a file in use stays on Windows.
    TFileHandle fd(OpenFileEx(path, GENERIC_READ, 0, OPEN_EXISTING));
    int code = fd.IsOpen() ? 0 : GetLastError();
    if (code != ERROR_SHARING_VIOLATION) {
        QByteArray bytes;
        if (!EncodePath(path, bytes))
            code = GetLastError();
        else
            code = ::unlink(bytes.constData()) == 0 ? 0 : ErrnoToWinError(errno, path);
    }
    fd.Reset();
    if (code == 0)
        return true;
    LogAdd(kUnit, __LINE__, QStringLiteral("DeleteObject"), QStringLiteral("DbLite Failed! Cannot delete DBLite file!"),
           eLogLevel::Error, QString::asprintf("%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(code))));
    return false;
}

// --- Lifecycle -----------------------------------------------------------------

void TDBLiteTable::CloseMapAfterFailure()
{
    try {
        map->CloseTableMap(-1);
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        map->CloseTableMap(-1); // the descriptor is gone after the first try
    }
}

int TDBLiteTable::OpenTable(int level, std::uint64_t size)
{
    std::lock_guard<std::mutex> hold(mutex);
    const int was = state;
    lastResult = eDBLiteResult::Ok;
    const bool allowed = (level == 2 && was < eDBLiteState::Level2) || (level == 1 && was == eDBLiteState::Closed);
    if (!allowed)
        return lastResult = eDBLiteResult::WrongState;
    // Something in the file's place that is not a file is never opened (a
    // fifo would never answer, a device never end): the table is damaged,
    // and the opening sequence sets it aside as any other damaged table.
    if (const QString what = NotAFile(GetFileName()); !what.isEmpty()) {
        LogAdd(kUnit, __LINE__, QStringLiteral("OpenTable"), QStringLiteral("DBLite: table file is not a file"),
               eLogLevel::Error, GetFileName() + QStringLiteral(" (") + what + u')');
        return lastResult = eDBLiteResult::Failure;
    }
    if (!TableFileExists())
        return lastResult = eDBLiteResult::Missing;

    state = eDBLiteState::Busy;
    try {
        if (was == eDBLiteState::Closed) {
            map->OpenTableMap(size);
            lastResult = CheckTable();
            if (lastResult != eDBLiteResult::Ok) {
                map->CloseTableMap(-1); // a refused file is left as it is
                state = eDBLiteState::Closed;
                return lastResult;
            }
        }
        // The checks and the indexes walk every row: the walked pages leave
        // the process again (the file's cache keeps them).
        if (level == 1) {
            map->ReleasePages();
            state = eDBLiteState::Level1;
            return lastResult;
        }
        {
            TDBLiteWriteGuard writer(*this);
            map->AddView(0);
        }
        BuildIndexes();
        map->ReleasePages();
        state = eDBLiteState::Level2;
        return lastResult;
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        lastResult = e.Code == ERROR_SHARING_VIOLATION ? eDBLiteResult::InUse : eDBLiteResult::Failure;
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, QStringLiteral("OpenTable"), e, eLogLevel::Error);
        lastResult = eDBLiteResult::Failure;
    }
    DropIndexes();
    try {
        CloseMapAfterFailure();
    } catch (...) {
        // Closed either way: the descriptor does not outlive a failed close.
    }
    state = eDBLiteState::Closed;
    return lastResult;
}

int TDBLiteTable::CloseTable()
{
    std::lock_guard<std::mutex> hold(mutex);
    if (state == eDBLiteState::Closed)
        return eDBLiteResult::Missing;
    state = eDBLiteState::Busy;
    try {
        {
            TDBLiteWriteGuard writer(*this);
            map->AddView(0);
        }
        // The file is cut behind its last row; the next growth returns to the
        // schedule. A table whose mapping a failed growth could not restore
        // has no header to tell where that is: its file keeps its length.
        std::int64_t length = -1;
        if (const sDBLiteTableHeader* h = Header()) {
            length = beginRows;
            const RowId last = h->tLastRowID;
            if (last != 0) {
                const std::uint8_t* row = map->RowAddress(last);
                length = static_cast<std::int64_t>(
                    std::min<std::uint64_t>(last + dblrow::Extent(row), map->MappedSize()));
            }
        }
        map->CloseTableMap(length);
    } catch (...) {
        try {
            CloseMapAfterFailure();
        } catch (...) {
        }
        if (!stop)
            DropIndexes();
        state = eDBLiteState::Closed;
        throw;
    }
    if (!stop)
        DropIndexes();
    state = eDBLiteState::Closed;
    return eDBLiteResult::Ok;
}

// --- Locks and registration ------------------------------------------------------

void TDBLiteTable::SetReadWriteFlag(std::uint8_t flag)
{
    if (sDBLiteTableHeader* h = map->Header())
        h->readWrite = flag;
}

void TDBLiteTable::LockExclusive()
{
    rwLock.lock();
    SetReadWriteFlag(kDBLiteFlagWrite);
}

void TDBLiteTable::UnlockExclusive()
{
    SetReadWriteFlag(kDBLiteFlagRead);
    rwLock.unlock();
}

TDBLiteWriteGuard::TDBLiteWriteGuard(TDBLiteTable& t)
    : table(t)
{
    table.LockExclusive();
}

TDBLiteWriteGuard::~TDBLiteWriteGuard()
{
    table.UnlockExclusive();
}

// The mutex first: opening the file registers the opening thread under the
// mutex alone, and a registration must not change the view table meanwhile.
DBLiteView* TDBLiteTable::RegisterThread(std::uint32_t threadId)
{
    std::lock_guard<std::mutex> hold(mutex);
    TDBLiteWriteGuard writer(*this);
    return map->AddView(threadId);
}

int TDBLiteTable::UnregisterThread(std::uint32_t threadId)
{
    std::lock_guard<std::mutex> hold(mutex);
    TDBLiteWriteGuard writer(*this);
    return map->RemoveView(threadId);
}

// --- Rows ----------------------------------------------------------------------

std::int64_t TDBLiteTable::FreeSpaceAfterRow(const std::uint8_t* row) const
{
    const std::uint16_t next = dblrow::NextOff(row);
    if (next != 0)
        return std::int64_t(next) - dblrow::Extent(row);
    const DBLiteView* view = map->ThreadView(0);
    return (view->base + view->windowSize) - (row + dblrow::Extent(row));
}

std::int64_t TDBLiteTable::LinkRowSpace(const std::uint8_t* row) const
{
    const std::uint16_t next = dblrow::NextOff(row);
    if (next != 0)
        return next;
    const DBLiteView* view = map->ThreadView(0);
    return (view->base + view->windowSize) - row;
}

int TDBLiteTable::FindPlace(std::uint8_t*& previous, std::uint8_t*& place, char& kind, std::uint32_t needed)
{
    previous = nullptr;
    place = nullptr;
    kind = 'D';
    if (!map->IsOpen() || Header() == nullptr)
        return eDBLiteResult::WrongState;
    // A row never crosses a window, and its distances are 16-bit: a larger
    // row has no place, and growing the file would never make one.
    if (needed < kDBLiteRowHeaderSize || needed > kDBLiteMaxRowSize || needed > map->ViewSize() - beginRows)
        return eDBLiteResult::RowTooLarge;

    for (;;) {
        if (Header()->iRowCount == 0) {
            while (map->MappedSize() < std::uint64_t(beginRows) + needed)
                ExtendFile();
            place = map->RowAddress(beginRows);
            Header()->tFirstRowID = beginRows;
            Header()->searchRow = beginRows;
            break;
        }

        const RowId start = searchFlag != 0 && Header()->searchRow != 0 ? Header()->searchRow : Header()->tLastRowID;
        for (std::uint8_t* row = map->RowAddress(start); row != nullptr; row = map->NextRow(row, true)) {
            const std::uint8_t status = dblrow::Status(row);
            if (status == kDBLiteRowLink && LinkRowSpace(row) >= needed) {
                place = row;
                kind = 'L';
                const std::uint16_t back = dblrow::PrevOff(row);
                previous = back != 0 ? row - back : nullptr;
                break;
            }
            if (status == kDBLiteRowNormal && FreeSpaceAfterRow(row) >= needed) {
                place = row + dblrow::Extent(row);
                previous = row;
                break;
            }
        }
        if (place != nullptr)
            break;

        // Nothing behind the last row: the next window, when the file has one
        // that can hold the row, else a larger file.
        const std::uint32_t window = map->WindowOf(Header()->tLastRowID);
        if (window + 1 < map->ViewCount() && map->WindowLength(window + 1) >= needed) {
            place = map->MapView(window + 1)->base;
            break;
        }
        ExtendFile();
        Header()->searchRow = Header()->tLastRowID;
    }
    if (searchFlag != 0)
        Header()->searchRow = map->RowIdOf(place);
    return eDBLiteResult::Ok;
}

void TDBLiteTable::LinkNewRow(std::uint8_t* previous, std::uint8_t* row)
{
    sDBLiteTableHeader* h = Header();
    const RowId id = map->RowIdOf(row);
    h->iRowCount += 1;
    h->searchRow = id;

    std::uint8_t* next = nullptr;
    if (previous != nullptr) {
        next = map->NextRow(previous, false);
        const auto back = static_cast<std::uint16_t>(row - previous);
        dblrow::SetPrevOff(row, back);
        dblrow::SetNextOff(previous, back);
        if (next != nullptr) {
            const auto ahead = static_cast<std::uint16_t>(next - row);
            dblrow::SetNextOff(row, ahead);
            dblrow::SetPrevOff(next, ahead);
        } else {
            dblrow::SetNextOff(row, 0);
        }
    } else {
        dblrow::SetPrevOff(row, 0);
        dblrow::SetNextOff(row, 0);
    }
    if (h->iRowCount == 1 || id > h->tLastRowID)
        h->tLastRowID = id;
    if (next != nullptr && dblrow::Status(next) == kDBLiteRowLink
        && std::uint32_t(dblrow::PrevOff(next)) + dblrow::NextOff(next) <= 0x10000)
        DeleteRow(next);
}

void TDBLiteTable::DeleteRow(std::uint8_t* row)
{
    sDBLiteTableHeader* h = Header();
    if (h->iRowCount == 1) {
        h->iRowCount = 0;
        h->searchRow = 0;
        h->tLastRowID = 0;
        h->tFirstRowID = 0;
        return;
    }
    const DBLiteView* view = map->ThreadView(0);
    const RowId id = map->RowIdOf(row, view);
    const std::uint32_t back = dblrow::PrevOff(row);
    const std::uint32_t ahead = dblrow::NextOff(row);
    const RowId windowFirst = view->windowIndex == 0 ? RowId(beginRows) : view->windowOffset;
    const RowId before = back != 0 ? id - back : windowFirst;
    if (h->searchRow >= id)
        h->searchRow = before;
    if (h->tLastRowID == id)
        h->tLastRowID = before;

    const bool normal = dblrow::Status(row) == kDBLiteRowNormal;
    if (back != 0 && ahead != 0) {
        if (back + ahead < 0x10000) {
            if (normal)
                h->iRowCount -= 1;
            dblrow::SetStatus(row, kDBLiteRowDeleted);
            dblrow::SetNextOff(row - back, static_cast<std::uint16_t>(back + ahead));
            dblrow::SetPrevOff(row + ahead, static_cast<std::uint16_t>(back + ahead));
        } else if (normal) {
            h->iRowCount -= 1;
            dblrow::SetStatus(row, kDBLiteRowLink);
        }
    } else if (back != 0) {
        if (normal)
            h->iRowCount -= 1;
        dblrow::SetStatus(row, kDBLiteRowDeleted);
        dblrow::SetNextOff(row - back, 0);
    } else if (normal) {
        h->iRowCount -= 1;
        dblrow::SetStatus(row, kDBLiteRowLink);
        dblrow::SetFieldsSize(row, 0); // its distances are kept (both 0 when alone in its window)
    }
}

void TDBLiteTable::ExtendFile()
{
    const auto previous = static_cast<std::int64_t>(map->MappedSize());
    LogAdd(kUnit, __LINE__, QStringLiteral("ExtendFile"), QStringLiteral("Extending table Begin"), eLogLevel::Info,
           QStringLiteral("Table=") + name + QStringLiteral(".  Prev file size=") + QString::number(previous)
               + QStringLiteral(" bytes.  PrevExtendId=") + QString::number(ExtendId(previous)));
    const std::int64_t size = NextFileSize();
    if (size <= previous)
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("ExtendFile"),
                          QStringLiteral("Error Opening table (CreateFileMapping)"), eLogLevel::Error,
                          QStringLiteral("File=") + map->FilePath(), ERROR_FILE_TOO_LARGE);
    map->GrowTableMap(static_cast<std::uint64_t>(size));
    LogAdd(kUnit, __LINE__, QStringLiteral("ExtendFile"), QStringLiteral("Extending table End"), eLogLevel::Info,
           QStringLiteral("Table=") + name + QStringLiteral(".  New file size=") + QString::number(size)
               + QStringLiteral(" bytes.  NewExtendId=") + QString::number(ExtendId(size)));
}

// --- TDBLite -------------------------------------------------------------------

TDBLite::TDBLite(const QString& databaseFolder)
    : folder(databaseFolder)
{
}

TDBLite::~TDBLite()
{
    for (auto& table : tables)
        table.reset();
}

TDBLiteTable* TDBLite::AddTable(const QString& tableFolder, const QString& name, const DBLiteFieldDesc* fields,
                                int fieldCount, std::uint16_t schema, std::uint8_t searchFlag)
{
    tables.push_back(std::make_unique<TDBLiteTable>(tableFolder, name, fields, fieldCount, schema, searchFlag));
    return tables.back().get();
}
