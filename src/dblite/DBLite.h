#pragma once

// The cache database's tables. Each table lives in one file of its own
// ("<folder>/<name>.dbl"), used in place through TDBLiteMap, and is described
// by a constant array of column descriptions. A table is opened in two levels:
// level 1 maps the file and checks its header and rows, level 2 also builds
// the in-memory indexes. Operations report small result codes (eDBLiteResult);
// the file layer's exceptions are logged and turned into codes at opening and
// creation, and reach the caller elsewhere.
//
// Thread-safety: OpenTable, ClearTable and CloseTable serialise on the table's
// mutex; rows, the file header and the thread registrations are guarded by the
// table's reader/writer lock, and every holder in exclusive mode goes through
// TDBLiteWriteGuard, which keeps the file's read-write flag. CreateTable and
// DeleteObject are for closed tables only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>

#include "dblite/DBLiteFile.h"
#include "dblite/DBLiteIndex.h"
#include "dblite/DBLiteMap.h"
#include "platform/SrwLock.h"

class QObject;
class TPrivateHeap;

// Result codes of a table.
namespace eDBLiteResult {
enum : int {
    Ok = 0,
    Missing = 1,     // no file or an empty one; not at level 2; already closed
    InUse = 2,       // another opener holds the file (ERROR_SHARING_VIOLATION)
    BadMagic = 3,    // the file does not start with "DBLT"
    BadLetter = 4,   // byte 5 is not 'T'
    BadVersion = 5,  // version byte, or schema number not the table's
    BadLayout = 6,   // field count or row sizes not the table's, or the rows are damaged
    WrongState = 7,
    FileExists = 8,
    Failure = 9,     // any other failure of the file layer
    RowTooLarge = 10 // a row that cannot be placed: over 65,535 bytes or wider than a window
};
}

// Table states.
namespace eDBLiteState {
enum : int { Closed = 0, Level1 = 1, Level2 = 2, Busy = 3 };
}

// The constant description of one column.
struct DBLiteFieldDesc
{
    std::uint8_t name[256];  // scrambled; columns are known by position
    std::uint32_t classWord; // 1 or 2, kept with the column
    std::uint32_t type;      // low 16 bits: the type code
    std::uint32_t size;      // width of a number, capacity of a text
    std::uint32_t indexKind; // 0 none .. 5
    std::uint32_t autoIncrement; // 0, or 4 / 8: the counter that fills the column
};

class TDBLiteTable
{
public:
    TDBLiteTable(const QString& folder, const QString& name, const DBLiteFieldDesc* fields, int fieldCount,
                 std::uint16_t schema, std::uint8_t searchFlag);
    ~TDBLiteTable();
    TDBLiteTable(const TDBLiteTable&) = delete;
    TDBLiteTable& operator=(const TDBLiteTable&) = delete;

    // The file.
    QString GetFileName() const;
    // True when the file exists (links followed) and is not empty.
    bool TableFileExists() const;
    // The file size that comes after the current one on the growth schedule.
    std::int64_t NextFileSize() const;
    // The step of the growth schedule that a size stands on.
    int ExtendId(std::int64_t size) const;
    int CreateTable(bool overwrite);
    int CheckTable();
    int CheckTableIntegrity();
    int ClearTable();
    bool DeleteObject();

    // Lifecycle. size 0 maps the file as it is.
    int OpenTable(int level, std::uint64_t size = 0);
    int CloseTable();
    void SetStop();
    void SetDebugGrid(QObject* grid);

    // Columns.
    void ComputeFieldOffsets();
    // First byte of field's value in row.
    std::uint8_t* LocateField(std::uint8_t* row, int field) const;

    // Thread registration (threadId 0: the calling thread). Takes the table's
    // mutex, so it never meets an opening or closing of the table, and the
    // lock in exclusive mode. Null / 1 when the mapping fails.
    DBLiteView* RegisterThread(std::uint32_t threadId = 0);
    int UnregisterThread(std::uint32_t threadId = 0);

    // Row locks: the row header's LockId holds the id of the thread that
    // holds the row. Advisory; they do not nest (a row held by the calling
    // thread counts as busy). LockRow tries once with wait -1, otherwise
    // retries without limit, sleeping wait milliseconds (0: yielding) between
    // tries; it takes the table's lock itself and holds none while it sleeps.
    // False for a RowId of 0 or one that names no row header of the file.
    bool LockRow(RowId row, int wait);
    // True when row was a normal row with a LockId; it is freed when force is
    // set or when the calling thread holds it.
    bool UnlockRow(RowId row, bool force);
    // The same for a caller that holds the table's lock in exclusive mode.
    bool UnlockRowHeld(RowId row, bool force);

    // Row access. Rows are addresses in the calling thread's window; the
    // caller holds the table's lock (exclusive for every change) unless said
    // otherwise. Reads and writes stay inside the row's data: what lies
    // outside is neither read nor written.
    // Copies length bytes of row's data (0: all of it) into buffer; the part
    // of length that the row does not hold is zero-filled. Nothing for null.
    void CopyRowData(const std::uint8_t* row, void* buffer, std::uint32_t length) const;
    // The same for the row at id, read from the file rather than through the
    // mapping, with the id of the thread that holds the row in holder: a
    // search that loads every file's row once keeps none of the table's pages
    // in its memory. False when id names no row header inside the file or
    // the row's data passes the file's end (the buffer may then be changed).
    bool ReadRowData(RowId id, void* buffer, std::uint32_t length, std::uint32_t& holder) const;
    // Copies length bytes of data behind the row header (at most the row's
    // data size); with fill, every autoincrement field then takes the next
    // value of its counter.
    void WriteRowData(std::uint8_t* row, const void* data, std::uint32_t length, bool fill);
    // Places a row of size bytes (0: the table's data size; negative: that
    // size less as many bytes), writes data into it with autoincrement and
    // indexes it; lock makes the calling thread hold it. Null when a unique
    // key was refused (the row is taken out again; the counters keep the
    // values they gave) or when the size cannot be placed or is below the
    // fixed part of the columns. data may be null
    // (zeros).
    std::uint8_t* InsertRow(const void* data, std::int32_t size, bool lock);
    // Rewrites row with the table's data size of data, autoincrement fields
    // included. False, with nothing changed, when a unique key of data belongs
    // to another row; also for a table with variable-size fields and for a
    // row shorter than the table's data size, which cannot take the data.
    bool UpdateRow(std::uint8_t* row, const void* data);
    // Takes the lock in exclusive mode and keeps it: places and links a row
    // of size bytes (as InsertRow) and returns it unindexed, its data being
    // whatever the place held. The same thread fills it and calls CommitRow.
    // Null, with the lock released, when the size cannot be placed.
    std::uint8_t* NewRow(std::int32_t size, bool lock);
    // Indexes a row from NewRow and releases the lock NewRow took. True when
    // a unique key was refused and the row deleted (and for a null row, with
    // nothing to release); false when committed.
    bool CommitRow(std::uint8_t* row);
    // Writes a text field (0x4502, 0x4201 or 0x2200) at cursor, or at the
    // field's place when cursor is null, and moves cursor behind it; the text
    // is cut to the field's capacity and to the row. Several texts are
    // written one after the other by passing the same cursor along.
    void WriteStrField(std::uint8_t* row, std::uint8_t*& cursor, int field, const QString& text);
    // Sets an integer field (an autoincrement field takes its counter's next
    // value instead) and keeps its index in step. False, with nothing changed,
    // when a unique key of value belongs to another row, and for a field that
    // is not a fixed-size field inside the row.
    bool SetFieldInt(std::uint8_t* row, int field, std::int64_t value);
    // A text field read at *cursor (when cursor and *cursor are not null) or at
    // the field's place; *cursor then moves behind it. Empty for a null row, a
    // field that is not a text, and a text that passes the row's end.
    QString ReadStrField(const std::uint8_t* row, std::uint8_t** cursor, int field) const;
    // Deletes the rows whose field holds key, by the field's index kind (0:
    // a scan; 1: the key's row; 2: the key's run and every later row with the
    // key; 3: the key's rows; 4, 5: nothing). Rows held by a thread are counted
    // but stay. Returns the number of rows that carried the key.
    std::int32_t DeleteRowsByKey(int field, std::uint64_t key);

    // Appends the table's statistics text, one line per entry: the state,
    // sizes, row counts, header offsets, growth step, free place and held
    // rows; one line for a closed or busy table. The calling thread must be
    // registered with an open table.
    void StatisticsText(QStringList& lines);

    // Row placement; the caller holds the lock in exclusive mode. Rows are
    // addresses in the calling thread's window.
    // Room for needed bytes (16 + data): the place, the row it follows (or
    // null) and its kind ('L' a link row, 'D' any other place). Returns Ok, or
    // RowTooLarge with nothing changed.
    int FindPlace(std::uint8_t*& previous, std::uint8_t*& place, char& kind, std::uint32_t needed);
    void LinkNewRow(std::uint8_t* previous, std::uint8_t* row);
    void DeleteRow(std::uint8_t* row);
    std::int64_t FreeSpaceAfterRow(const std::uint8_t* row) const;
    std::int64_t LinkRowSpace(const std::uint8_t* row) const;
    void ExtendFile();

    // Indexes: built from the rows in file order at level 2 and at clearing
    // (a raised stop flag ends the walk before the next row), dropped at
    // clearing and at closing (not after a stop: the heap takes them along).
    void BuildIndexes();
    void DropIndexes();
    bool HasIndexes() const { return indexList != nullptr; }
    // The index object of field, null when it has none (or no indexes exist).
    const DBLiteIndex* IndexOf(int field) const;

    // Keeping the indexes in step with the rows; the caller holds the lock in
    // exclusive mode, and row is in the calling thread's window. field is a
    // column, or -1 for every column.
    // Returns -1 when every key went in, else the first column whose key was
    // refused: a unique key that another row holds, a row already listed
    // under its key, or a key that lies outside the row's data. Keys added
    // for earlier columns stay. Raises std::bad_alloc when memory runs out
    // (that key is not added, nothing is half done) and std::out_of_range
    // "invalid map<K, T> key" for a thread not registered with the table.
    int AddRowKeys(std::uint8_t* row, int field = -1);
    // Keys that are not in their index are no error. A unique key goes
    // whatever row it designates.
    void RemoveRowKeys(std::uint8_t* row, int field = -1);

    // Finding rows; the caller holds the lock at least shared for as long as
    // it uses what it gets. Rows are addresses in the calling thread's
    // window, valid until it maps another window of the table.
    // The index value of a key: the row offset (kinds 1, 2, 4) or the
    // number of the key's rows (kinds 3, 5); 0 when absent, for a column
    // without an index or of another width. Only the low bytes of key count
    // for narrower columns.
    std::uint64_t LookupKey(int field, std::uint64_t key) const;
    std::uint64_t LookupKey128(int field, const sDBLiteKey128& key) const;
    // The rows of a key of a column of kind 3 or 5 (none otherwise), valid
    // until the index changes.
    sDBLiteKeyRows KeyRows(int field, std::uint64_t key) const;
    // No 32-byte column carries an index: always 0.
    std::uint64_t LookupKey256(int field, const void* key) const;
    // The row of a key in a column of kind 1, 2 or 4; null otherwise.
    std::uint8_t* FindRow(int field, std::uint64_t key);
    std::uint8_t* FindRow128(int field, const sDBLiteKey128& key);
    // The next row of a key in a column of kind 3 or 5, in file order; null
    // at the end, for an absent key and for other kinds.
    std::uint8_t* FindNextRow(int field, std::uint64_t key, DBLiteCursor& cursor);
    // Kind 2: the first row of the key's run, then (given the row last
    // found) each later normal row whose column equals key, to the table's end.
    std::uint8_t* FindNextRowT2(int field, std::uint64_t key, std::uint8_t* previous);
    // Any column: the next normal row whose integer value equals key, from
    // the first row or behind previous.
    std::uint8_t* FindNextRowScan(int field, std::uint64_t key, std::uint8_t* previous);
    // An integer column widened with zeros (an int8 -1 reads 255); 0 for a
    // null row, another type, or a column outside the row's data.
    std::uint64_t GetFieldInt(const std::uint8_t* row, int field) const;

    // The reader/writer lock in exclusive mode with the read-write flag: use
    // TDBLiteWriteGuard rather than these.
    void LockExclusive();
    void UnlockExclusive();
    TSrwLock& RowLock() { return rwLock; }

    const QString& Name() const { return name; }
    const QString& Folder() const { return folder; }
    int State() const { return state.load(); }
    int LastResult() const { return lastResult; }
    TDBLiteMap& Map() { return *map; }
    sDBLiteTableHeader* Header() const { return map->Header(); }
    int FieldCount() const { return fieldCount; }
    const DBLiteFieldDesc* Fields() const { return fields; }
    std::int32_t FieldOffset(int field) const { return fieldOffsets[static_cast<std::size_t>(field)]; }
    int FirstVarField() const { return firstVarField; }
    std::int32_t MinRowSize() const { return minRowSize; }
    std::int32_t MaxRowSize() const { return maxRowSize; }
    std::int32_t MaxDataSize() const { return maxDataSize; }
    std::uint32_t BeginRows() const { return beginRows; }
    std::uint16_t Schema() const { return schema; }
    std::uint16_t DayNumber() const { return dayNumber; }
    std::uint8_t SearchFlag() const { return searchFlag; }
    bool Stopped() const { return stop.load(); }
    // The blocks of the B+ tree indexes.
    TPrivateHeap& Heap() { return *heap; }

private:
    // The first byte of field in row when its width bytes lie inside the
    // row's data; null otherwise. Every length prefix on the way is checked.
    const std::uint8_t* FieldInRow(const std::uint8_t* row, int field, std::uint32_t width) const;
    // The key field gives in row, widened to 16 bytes; false when the field
    // lies outside the row's data.
    bool ReadKey(const std::uint8_t* row, int field, sDBLiteKey128& key) const;
    // An integer column's value (0 for other types); false when the field
    // lies outside the row's data.
    bool ReadFieldInt(const std::uint8_t* row, int field, std::uint64_t& value) const;
    // From row on, the first normal row whose field equals key.
    std::uint8_t* NextMatch(std::uint8_t* row, int field, std::uint64_t key);
    std::uint32_t IndexKind(int field) const;
    // key narrowed to the width of field's index and widened again with
    // zeros; false for a field without an index or with a 16-byte key.
    bool WideKey(int field, std::uint64_t key, sDBLiteKey128& wide) const;
    // The row header at id when its 16 bytes lie in the row area of the
    // file, mapped through the calling thread's window; null otherwise.
    std::uint8_t* RowAt(RowId id);
    // Data size asked of InsertRow and NewRow, or -1 when none can be placed.
    std::int64_t NewRowDataSize(std::int32_t size) const;
    // Places, links and stamps a normal row of dataSize bytes; null when it
    // cannot be placed.
    std::uint8_t* PlaceNewRow(std::uint32_t dataSize);
    // Adds row's keys column by column. On a refusal (returns the column) or
    // an exception (raised again) the keys added are removed and the row is
    // deleted; -1 when every key went in.
    int AddKeysOrUndo(std::uint8_t* row);
    bool IsAutoIncrement(int field) const;
    std::uint64_t NextAutoIncrement(int field);
    // Writes value (or the next autoincrement) into an integer field at
    // cursor and moves cursor past the field.
    void WriteFieldInt(std::uint8_t* row, std::uint8_t*& cursor, int field, std::int64_t value);
    void WritePrefixAndHeader(std::uint8_t readWrite);
    void SetReadWriteFlag(std::uint8_t flag);
    void LogHeaderError() const;
    int IntegrityError(const char* message) const;
    void CloseMapAfterFailure();

    QString folder;
    QString name;
    std::uint8_t searchFlag;
    std::atomic<int> state{eDBLiteState::Closed};
    int lastResult = 0;
    std::unique_ptr<std::vector<std::unique_ptr<DBLiteIndex>>> indexList;
    const DBLiteFieldDesc* fields;
    std::atomic<bool> stop{false};
    std::vector<std::int32_t> fieldOffsets;
    int firstVarField = -1;
    // Guards the table's lifecycle (opening, closing, clearing, creating:
    // the state, the mapping coming and going, the indexes built and dropped
    // there) and keeps registrations from meeting it. Not re-entrant: no
    // holder calls another method that takes it.
    std::mutex mutex;
    // Guards the rows, the file header and the thread views.
    TSrwLock rwLock;
    int fieldCount;
    std::int32_t maxDataSize = 0;
    std::int32_t maxRowSize = 0;
    std::int32_t minRowSize = 0;
    std::uint32_t beginRows = kDBLiteBeginRows;
    QObject* debugGrid = nullptr;
    std::uint16_t schema;
    std::uint16_t dayNumber = 0;
    // Bytes of the rows placed since the mapping's pages were last dropped
    // (changed under the exclusive lock).
    static constexpr std::uint64_t kPlacedBytesPerRelease = 8u << 20;
    std::uint64_t placedSinceRelease = 0;
    // Not serialised: the indexes change only under the exclusive lock or
    // while the table is busy. Outlives the index list (see the destructor).
    std::unique_ptr<TPrivateHeap> heap;
    std::unique_ptr<TDBLiteMap> map;
};

// Holds a table's reader/writer lock in exclusive mode. The file's read-write
// flag reads 'W' while it is held and 'R' again once it is released, on every
// way out, so a file found with 'W' was left by a writer that never finished.
// One guard belongs to one thread.
class TDBLiteWriteGuard
{
public:
    explicit TDBLiteWriteGuard(TDBLiteTable& table);
    ~TDBLiteWriteGuard();
    TDBLiteWriteGuard(const TDBLiteWriteGuard&) = delete;
    TDBLiteWriteGuard& operator=(const TDBLiteWriteGuard&) = delete;

private:
    TDBLiteTable& table;
};

// A 128-bit value as 32 upper-case hexadecimal digits: the little-endian
// number in bytes 8 to 15 first, then the one in bytes 0 to 7.
QString UInt128ToHex(const void* value);

// The database: a folder and its tables, which it owns and destroys in the
// order they were added. Build on one thread before others use the tables.
class TDBLite
{
public:
    explicit TDBLite(const QString& folder);
    virtual ~TDBLite();
    TDBLite(const TDBLite&) = delete;
    TDBLite& operator=(const TDBLite&) = delete;

    TDBLiteTable* AddTable(const QString& folder, const QString& name, const DBLiteFieldDesc* fields,
                           int fieldCount, std::uint16_t schema, std::uint8_t searchFlag);

    const QString& Folder() const { return folder; }
    const std::vector<std::unique_ptr<TDBLiteTable>>& Tables() const { return tables; }

protected:
    QString folder;
    QString text2;
    std::vector<std::unique_ptr<TDBLiteTable>> tables;
};
