#include "platform/Registry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RegistryPages.h"
#include "platform/StoreJournal.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "stored texts are UTF-16LE as QString holds them");

namespace {

constexpr std::int64_t kRootId = 1;

// Names and texts are stored as their UTF-16 units, so any character (a lone
// surrogate or a zero included) comes back exactly as written.
QByteArray Units(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QString FromUnits(const void* data, int bytes)
{
    if (!data || bytes < 2)
        return QString();
    return QString(reinterpret_cast<const QChar*>(data), bytes / 2);
}

QByteArray Folded(const QString& name)
{
    return Units(name.toCaseFolded());
}

QString Quoted(const QString& name)
{
    return QLatin1Char('\'') + name + QLatin1Char('\'');
}

[[noreturn]] void ThrowGetFailed(const QString& name)
{
    throw ERegistryException(QStringLiteral("Failed to get data for ") + Quoted(name));
}

[[noreturn]] void ThrowInvalidType(const QString& name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for ") + Quoted(name));
}

[[noreturn]] void ThrowSetFailed(const QString& name)
{
    throw ERegistryException(QStringLiteral("Failed to set data for ") + Quoted(name));
}

QString DefaultStoreFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Quenlowe/Registry.db");
}

// Gives the file, when there is one, rights for its owner alone (a link is
// not followed).
void MakePrivate(const QString& path)
{
    QByteArray file;
    if (!EncodePath(path, file))
        return;
    const TFileHandle fd(::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.IsOpen())
        ::fchmod(fd.Get(), 0600);
}

// A damaged store set aside is kept this long for inspection.
constexpr qint64 kSetAsideKeptMs = qint64(28) * 24 * 3600 * 1000;

// The damaged stores set aside beside the store named name in folder
// ("<name>.damaged-<milliseconds>", with its "-wal"): those set aside more
// than four weeks ago go, the others are made the owner's alone.
void TendSetAsideCopies(const QString& folder, const QString& name)
{
    const QString prefix = name + QStringLiteral(".damaged-");
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    TFindFile find;
    WIN32_FIND_DATAW entry;
    for (bool found = find.First(folder + QLatin1Char('/') + prefix + QLatin1Char('*'), entry); found;
         found = find.Next(entry)) {
        const QString copy = FindDataName(entry);
        if (!copy.startsWith(prefix) || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        QString stamp = copy.mid(prefix.size());
        if (stamp.endsWith(QStringLiteral("-wal")))
            stamp.chop(4);
        bool number = false;
        const qint64 setAside = stamp.toLongLong(&number);
        const QString path = folder + QLatin1Char('/') + copy;
        if (number && setAside >= 0 && now - setAside > kSetAsideKeptMs)
            DeleteFileW(path);
        else
            MakePrivate(path);
    }
}

const char* const kSchema =
    // Key ids are never reused, so an object still holding a deleted key
    // cannot reach a new key made in its place.
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id),"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_child ON keys(parent, folded);"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name BLOB NOT NULL,"
    " folded BLOB NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_name ON vals(key, folded);"
    "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(1, NULL, x'', x'');";

// The statements of the store, each prepared once per connection. All are
// prepared when the store opens: a schema that damage has changed fails
// there, and the store starts over, rather than failing every later call.
const char* const kSqlBegin = "BEGIN IMMEDIATE";
const char* const kSqlCommit = "COMMIT";
const char* const kSqlRollback = "ROLLBACK";
const char* const kSqlKeyExists = "SELECT id FROM keys WHERE id = ?1";
const char* const kSqlFindChild = "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2";
const char* const kSqlAddKey = "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)";
// One statement: the subkeys go with the key, their values by cascade.
const char* const kSqlDeleteKey = "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
                                  " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id)"
                                  " DELETE FROM keys WHERE id IN sub";
const char* const kSqlChildNames = "SELECT name FROM keys WHERE parent = ?1 ORDER BY id";
const char* const kSqlHasChildren = "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1";
// The row's own key and names too, read from the row by its id: the lookup
// goes by the index, whose entry may tell another story than a damaged row
// (and whose columns SQLite would give for the row's).
const char* const kSqlReadValue = "SELECT type, data, key, name, folded FROM vals"
                                  " WHERE id = (SELECT id FROM vals WHERE key = ?1 AND folded = ?2)";
// An existing value keeps its place in the listing and its spelling.
const char* const kSqlWriteValue =
    "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data";
const char* const kSqlDeleteValue = "DELETE FROM vals WHERE key = ?1 AND folded = ?2";
const char* const kSqlValueNames = "SELECT name FROM vals WHERE key = ?1 ORDER BY id";
const char* const kSqlKeyName = "SELECT name FROM keys WHERE id = ?1";
// Whether ?2 is ?1 or one of the keys above it.
const char* const kSqlIsAbove = "WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL"
                                " SELECT keys.parent FROM keys JOIN up ON keys.id = up.id"
                                " WHERE keys.parent IS NOT NULL)"
                                " SELECT 1 FROM up WHERE id = ?2 LIMIT 1";
const char* const kSqlMoveKey = "UPDATE keys SET parent = ?2, name = ?3, folded = ?4 WHERE id = ?1";

const char* const kStatements[] = {kSqlBegin,      kSqlCommit,      kSqlRollback,  kSqlKeyExists,
                                   kSqlFindChild,  kSqlAddKey,      kSqlDeleteKey, kSqlChildNames,
                                   kSqlHasChildren, kSqlReadValue,  kSqlWriteValue, kSqlDeleteValue,
                                   kSqlValueNames,  kSqlKeyName,    kSqlIsAbove,   kSqlMoveKey};

// An answer that only a damaged file gives, at any time.
bool IsDamage(int rc)
{
    const int primary = rc & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// At opening also a schema that cannot be read or used (an unsupported file
// format, a changed table, a name index missing or no longer unique), a
// unique name index that cannot be made again because a name is stored
// twice, and a header that marks the file read-only: the file was opened for
// writing, so only its own bytes can say so.
bool IsDamageAtOpening(int rc)
{
    return IsDamage(rc) || rc == SQLITE_ERROR || rc == SQLITE_READONLY || (rc & 0xFF) == SQLITE_CONSTRAINT;
}

// What could still be read of a damaged store, to be copied into the new one.
struct sSalvage
{
    struct sKey
    {
        std::int64_t id = 0;
        std::int64_t parent = 0;
        QByteArray name;
        QByteArray folded;
        bool operator==(const sKey&) const = default;
    };
    struct sValue
    {
        std::int64_t key = 0;
        QByteArray name;
        QByteArray folded;
        std::int64_t type = 0;
        QByteArray data;
        bool operator==(const sValue&) const = default;
    };
    bool pagesFound = false; // false: nothing in the file parses as a page
    std::vector<sKey> keys;     // by id: a parent before its children
    std::vector<sValue> values; // by id: the order they were written
    // The values the damaged store is known to have held: the rows of the
    // values' table found, read or not, and the entries of its name index.
    std::int64_t valuesHeld = 0;
};

bool IsInteger(const sStoreColumn& column)
{
    return column.kind == eStoreColumn::Integer;
}

bool IsBlob(const sStoreColumn& column)
{
    return column.kind == eStoreColumn::Blob;
}

// A name as the store writes it: a blob of UTF-16 units beside a blob of its
// case-folded form.
bool IsStoredName(const sStoreColumn& name, const sStoreColumn& folded)
{
    return IsBlob(name) && IsBlob(folded) && name.bytes.size() % 2 == 0 &&
           Folded(FromUnits(name.bytes.constData(), int(name.bytes.size()))) == folded.bytes;
}

// A key name is never empty and never holds the path separator.
bool IsKeyName(const QByteArray& units)
{
    return !units.isEmpty() && !FromUnits(units.constData(), int(units.size())).contains(QLatin1Char('\\'));
}

// Data as the writers store it for the type.
bool IsStoredData(std::int64_t type, const QByteArray& data)
{
    switch (type) {
    case REG_DWORD: return data.size() == 4;
    case REG_QWORD: return data.size() == 8;
    // Texts as WriteString and WriteExpandString store them: whole UTF-16
    // units ending with a zero one.
    case REG_SZ:
    case REG_EXPAND_SZ:
        return data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 && data[data.size() - 2] == 0;
    case REG_BINARY: return true;
    default: return false;
    }
}

// A row of the keys' table: (id, parent, name, folded), the id in the
// cell. The root, which every store has, is not taken.
bool KeyRowOf(std::int64_t id, const std::vector<sStoreColumn>& c, sSalvage::sKey& key)
{
    if (c.size() != 4 || c[0].kind != eStoreColumn::Null || !IsInteger(c[1]) || !IsStoredName(c[2], c[3]) ||
        !IsKeyName(c[2].bytes) || id <= kRootId || c[1].integer < kRootId || c[1].integer == id)
        return false;
    key = {id, c[1].integer, c[2].bytes, c[3].bytes};
    return true;
}

// A row of the values' table: (id, key, name, folded, type, data).
bool ValueRowOf(const std::vector<sStoreColumn>& c, sSalvage::sValue& value)
{
    if (c.size() != 6 || c[0].kind != eStoreColumn::Null || !IsInteger(c[1]) || !IsStoredName(c[2], c[3]) ||
        !IsInteger(c[4]) || !IsBlob(c[5]) || !IsStoredData(c[4].integer, c[5].bytes))
        return false;
    value = {c[1].integer, c[2].bytes, c[3].bytes, c[4].integer, c[5].bytes};
    return true;
}

// An entry of either name index: (parent or key, folded name, row id).
bool IsIndexEntry(const std::vector<sStoreColumn>& c)
{
    return c.size() == 3 && IsInteger(c[0]) && IsBlob(c[1]) && IsInteger(c[2]);
}

// A row of the schema: (type, name, table, root page, statement).
bool IsSchemaRow(const std::vector<sStoreColumn>& c)
{
    return c.size() == 5 && c[0].kind == eStoreColumn::Text && c[1].kind == eStoreColumn::Text && IsInteger(c[3]);
}

// A cell that the salvage takes for one of the store's rows: a page that is
// scanned for cells its pointers no longer reach gives only these.
bool IsStoreRow(const sStoreCell& cell)
{
    sSalvage::sKey key;
    sSalvage::sValue value;
    return ValueRowOf(cell.columns, value) || KeyRowOf(cell.rowid, cell.columns, key) || IsSchemaRow(cell.columns);
}

// Rows found by id; two different rows with one id (a page copied over
// another) are both dropped: which one was current cannot be told.
template <class Row>
class TRowsById
{
public:
    void Take(std::int64_t id, Row row)
    {
        const auto [it, inserted] = rows.try_emplace(id, std::move(row)); // row stays when not taken
        if (!inserted && !(it->second == row))
            conflicting.insert(id);
    }
    bool Has(std::int64_t id) const { return rows.count(id) != 0 && conflicting.count(id) == 0; }
    const Row* Find(std::int64_t id) const
    {
        const auto it = rows.find(id);
        return it != rows.end() && conflicting.count(id) == 0 ? &it->second : nullptr;
    }
    template <class Each>
    void ForEach(Each each) const
    {
        for (const auto& [id, row] : rows)
            if (conflicting.count(id) == 0)
                each(id, row);
    }

private:
    std::map<std::int64_t, Row> rows;
    std::set<std::int64_t> conflicting;
};

// What can be read of a damaged store's file and of its journal, page by
// page: the rows of the keys' and values' tables are told by their columns
// wherever their pages stand, so a damaged header, first page or interior
// page loses nothing, and a damaged leaf its own rows only. A row that is
// not in the store's form (a name missing or not beside its folded form, a
// type or data no writer stores) is dropped and counted as lost. The keys'
// name index (found through the schema, or by its entries when the schema
// is lost too) gives the keys whose own rows are lost, with their folded
// names, which find them as well; the values' name index tells how many
// values the store held.
sSalvage SalvageOf(const QByteArray& file, const QByteArray& journal)
{
    sSalvage salvage;
    sStorePages store;
    if (ReadStorePages(file, journal, store, &IsStoreRow) != eStoreRead::Read)
        return salvage;
    salvage.pagesFound = true;

    TRowsById<sSalvage::sKey> keys;
    TRowsById<sSalvage::sValue> values;
    std::set<std::int64_t> valueIds;
    std::set<std::uint32_t> valuePages;
    std::map<QByteArray, std::set<std::int64_t>> roots; // schema: name -> root pages
    for (const sStoreCell& cell : store.cells) {
        if (cell.index || !cell.read)
            continue;
        const std::vector<sStoreColumn>& c = cell.columns;
        if (c.size() == 6) {
            valueIds.insert(cell.rowid);
            valuePages.insert(cell.page);
            sSalvage::sValue value;
            if (ValueRowOf(c, value))
                values.Take(cell.rowid, std::move(value));
        } else if (c.size() == 4) {
            sSalvage::sKey key;
            if (KeyRowOf(cell.rowid, c, key))
                keys.Take(cell.rowid, std::move(key));
        } else if (IsSchemaRow(c)) {
            roots[c[1].bytes].insert(c[3].integer);
        }
    }
    // A row that does not read on a page of the values still was one.
    for (const sStoreCell& cell : store.cells)
        if (!cell.index && !cell.read && valuePages.count(cell.page))
            valueIds.insert(cell.rowid);

    // The pages of an index, from its root down, while they are index pages.
    const auto indexPages = [&](const char* name) {
        std::set<std::uint32_t> found;
        const auto it = roots.find(QByteArray(name));
        if (it == roots.end() || it->second.size() != 1)
            return found;
        std::vector<std::int64_t> pending{*it->second.begin()};
        while (!pending.empty()) {
            const std::int64_t n = pending.back();
            pending.pop_back();
            if (n < 1 || n > std::int64_t(store.pages.size()) || found.count(std::uint32_t(n)))
                continue;
            const sStorePage& page = store.pages[std::size_t(n - 1)];
            if (page.type != kStoreIndexLeaf && page.type != kStoreIndexInterior)
                continue;
            found.insert(std::uint32_t(n));
            pending.insert(pending.end(), page.children.begin(), page.children.end());
        }
        return found;
    };
    std::set<std::uint32_t> keyIndex = indexPages("keys_child");
    std::set<std::uint32_t> valueIndex = indexPages("vals_name");
    // Without the schema, a page of the values' index is known by an entry
    // that names a value found.
    std::map<std::uint32_t, std::vector<const sStoreCell*>> otherIndexPages;
    for (const sStoreCell& cell : store.cells) {
        if (!cell.index || !IsIndexEntry(cell.columns) || keyIndex.count(cell.page) || valueIndex.count(cell.page))
            continue;
        const sSalvage::sValue* value = values.Find(cell.columns[2].integer);
        if (value && value->key == cell.columns[0].integer && value->folded == cell.columns[1].bytes)
            valueIndex.insert(cell.page);
        else
            otherIndexPages[cell.page].push_back(&cell);
    }
    // And the keys' index: a page whose entries make a tree of their own,
    // one of them below the root and every other below one of them (a page
    // of the values' index would need all its values in the root key). So a
    // store whose schema and keys' table are both lost still finds its keys
    // while they fit on one page, as a program's keys do.
    if (keyIndex.empty()) {
        for (const auto& [page, entries] : otherIndexPages) {
            if (valueIndex.count(page))
                continue;
            std::set<std::int64_t> ids;
            bool belowRoot = false;
            for (const sStoreCell* cell : entries) {
                ids.insert(cell->columns[2].integer);
                belowRoot = belowRoot || cell->columns[0].integer == kRootId;
            }
            bool tree = belowRoot;
            for (const sStoreCell* cell : entries)
                tree = tree && (cell->columns[0].integer == kRootId || ids.count(cell->columns[0].integer) != 0);
            if (tree)
                keyIndex.insert(page);
        }
    }
    TRowsById<sSalvage::sKey> indexKeys;
    // What the values' index says of each value: its key.
    std::map<std::int64_t, std::vector<std::int64_t>> indexed;
    for (const sStoreCell& cell : store.cells) {
        if (!cell.index || !IsIndexEntry(cell.columns))
            continue;
        const std::vector<sStoreColumn>& c = cell.columns;
        if (valueIndex.count(cell.page)) {
            valueIds.insert(c[2].integer);
            indexed[c[2].integer].push_back(c[0].integer);
        } else if (keyIndex.count(cell.page) && !keys.Has(c[2].integer)) {
            sSalvage::sKey key;
            const std::vector<sStoreColumn> row{sStoreColumn(), c[0], c[1], c[1]};
            if (KeyRowOf(c[2].integer, row, key))
                indexKeys.Take(c[2].integer, std::move(key));
        }
    }

    std::map<std::int64_t, sSalvage::sKey> allKeys;
    keys.ForEach([&](std::int64_t id, const sSalvage::sKey& key) { allKeys.emplace(id, key); });
    indexKeys.ForEach([&](std::int64_t id, const sSalvage::sKey& key) { allKeys.emplace(id, key); });
    for (auto& [id, key] : allKeys)
        salvage.keys.push_back(std::move(key));
    // A value whose index entries all name another key: the row or the
    // entry is damaged, and which cannot be told. (A row whose name stands
    // beside its folded form vouches for its name itself.)
    values.ForEach([&](std::int64_t id, const sSalvage::sValue& value) {
        const auto entries = indexed.find(id);
        if (entries == indexed.end() ||
            std::any_of(entries->second.begin(), entries->second.end(),
                        [&](std::int64_t key) { return key == value.key; }))
            salvage.values.push_back(value);
    });
    salvage.valuesHeld = std::int64_t(valueIds.size());
    return salvage;
}

} // namespace

// One database file, one connection per process. Every call takes the lock
// for its whole statement or transaction. A damaged file, found when the
// store opens or by any later statement, is set aside and the store starts
// over with what could be read of it; key ids belong to one such generation
// of the store, and a call with a key of an earlier one finds nothing. A
// store that only reads leaves its file as it is: it makes nothing, writes
// nothing, and reads a damaged file from what could be read of it, kept in
// memory.
class TKeyStore
{
public:
    TKeyStore(QString file, bool readOnly) : path(std::move(file)), readOnly(readOnly) {}
    ~TKeyStore();
    TKeyStore(const TKeyStore&) = delete;
    TKeyStore& operator=(const TKeyStore&) = delete;

    // Counts the times the store was started over.
    std::uint64_t Generation() const { return generation.load(); }

    // Id of the key below base named by the parts (base itself when there
    // are none); 0 when missing and not created, or on failure. The root
    // key belongs to every generation; keyGeneration receives the
    // generation of the id returned.
    std::int64_t ResolveKey(std::int64_t base, std::uint64_t baseGeneration, const QStringList& parts, bool create,
                            std::uint64_t& keyGeneration);
    bool DeleteKey(std::int64_t id, std::uint64_t keyGeneration);
    // In one transaction: the key named name below parent goes (its
    // spelling stays for the moved key), and source moves there.
    bool MoveKey(std::int64_t source, std::uint64_t sourceGeneration, std::int64_t parent,
                 std::uint64_t parentGeneration, const QString& name);
    QStringList ChildNames(std::int64_t id, std::uint64_t keyGeneration);
    bool HasChildren(std::int64_t id, std::uint64_t keyGeneration);

    bool ReadValue(std::int64_t key, std::uint64_t keyGeneration, const QString& name, std::uint32_t& type,
                   QByteArray& data);
    bool WriteValue(std::int64_t key, std::uint64_t keyGeneration, const QString& name, std::uint32_t type,
                    const QByteArray& data);
    bool DeleteValue(std::int64_t key, std::uint64_t keyGeneration, const QString& name);
    QStringList ValueNames(std::int64_t key, std::uint64_t keyGeneration);
    // SQLite's whole check, indexes against tables too; damage found sets
    // the store aside. True when sound (checked once per generation).
    bool CheckWhole();
    // Whether the store opens: true when it does, and for a store only read
    // when its file is not there; else false and why.
    bool Opens(QString* why);

private:
    // Resets a cached statement when the call is done with it, and notes an
    // answer that tells of a damaged file.
    class TStatement
    {
    public:
        TStatement(sqlite3_stmt* s, bool& damaged) : stmt(s), damaged(damaged) {}
        ~TStatement()
        {
            if (stmt) {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
            }
        }
        TStatement(const TStatement&) = delete;
        TStatement& operator=(const TStatement&) = delete;
        explicit operator bool() const { return stmt != nullptr; }
        void Bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt, i, v); }
        void Bind(int i, const QByteArray& bytes)
        {
            if (bytes.isEmpty())
                sqlite3_bind_zeroblob(stmt, i, 0);
            else
                sqlite3_bind_blob(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        int Step()
        {
            const int rc = sqlite3_step(stmt);
            if (IsDamage(rc))
                damaged = true;
            return rc;
        }
        std::int64_t Int(int col) { return sqlite3_column_int64(stmt, col); }
        QByteArray Blob(int col)
        {
            const void* p = sqlite3_column_blob(stmt, col);
            const int n = sqlite3_column_bytes(stmt, col);
            return p && n > 0 ? QByteArray(static_cast<const char*>(p), n) : QByteArray();
        }
        QString Text(int col)
        {
            const void* p = sqlite3_column_blob(stmt, col);
            return FromUnits(p, sqlite3_column_bytes(stmt, col));
        }

    private:
        sqlite3_stmt* stmt;
        bool& damaged;
    };

    // Runs body, whose statements are all reset when it returns, on an open
    // connection and with a key of the current generation; sets the store
    // aside when a statement found it damaged. failed is the answer without
    // a connection or for a key of an earlier generation.
    template <class Body, class Result>
    Result Run(std::int64_t key, std::uint64_t keyGeneration, Result failed, Body body);

    sqlite3* Db();
    bool OpenDb();
    // A store only read: its file and journal read into memory, opened there.
    bool OpenReadOnly();
    static bool CreateStoreFile(const QByteArray& file);
    // Connects to the file and checks it: SQLITE_OK, or the answer that
    // refused it (the connection is closed then). A file only read gets no
    // schema; one written (writable) gets it, tables made where missing.
    // With image, the file is ":memory:" and holds the image, only read.
    int Connect(const QByteArray& file, bool writable, const QByteArray* image = nullptr);
    int QuickCheck();
    int CheckNameIndexes();
    // Sets the damaged file aside and connects to a new store that holds
    // what could be read of it; no connection when that fails.
    void SetAside();
    // Logs the entry of the last set-aside once a log takes entries.
    void LogKeptNote();
    // Copies the keys and values read from a damaged store into the new
    // one; the count of values copied.
    std::int64_t CopySalvage(const sSalvage& salvage);
    void Abandon(bool close);
    TStatement Statement(const char* sql) { return TStatement(Prepare(sql), damaged); }
    sqlite3_stmt* Prepare(const char* sql);
    bool Exec(const char* sql);
    std::int64_t FindChild(std::int64_t parent, const QString& name);
    std::int64_t ResolveKeyOnce(std::int64_t base, const QStringList& parts, bool create);

    // Guards every member below and the connection.
    std::mutex mutex;
    QString path;
    const bool readOnly;
    sqlite3* db = nullptr;
    pid_t owner = 0;
    bool damaged = false; // a statement of the current call met a damaged file
    QString keptNote;     // details of a set-aside not logged yet: no log was open
    QString keptWhat;     // its description
    QString failure;      // why the last opening failed; empty: it did not, or there is no store to read
    sStoreBytes readBytes; // a store only read: the bytes its image was made of, for a salvage
    std::uint64_t checkedSound = ~std::uint64_t(0); // the generation CheckWhole found sound
    std::atomic<std::uint64_t> generation{0};
    std::unordered_map<const char*, sqlite3_stmt*> statements;
};

TKeyStore::~TKeyStore()
{
    std::lock_guard<std::mutex> lock(mutex);
    Abandon(owner == ::getpid());
}

void TKeyStore::Abandon(bool close)
{
    // A connection inherited through fork() belongs to the parent: closing it
    // here could checkpoint or remove the parent's journal, so it is dropped
    // (a last resort: a process that forks should close its store first).
    if (close) {
        for (auto& entry : statements)
            sqlite3_finalize(entry.second);
        if (db)
            sqlite3_close_v2(db);
    }
    statements.clear();
    db = nullptr;
}

sqlite3* TKeyStore::Db()
{
    if (db && owner != ::getpid())
        Abandon(false);
    if (!db && !OpenDb())
        return nullptr;
    return db;
}

template <class Body, class Result>
Result TKeyStore::Run(std::int64_t key, std::uint64_t keyGeneration, Result failed, Body body)
{
    LogKeptNote();
    if (!Db() || (key != kRootId && keyGeneration != generation.load()))
        return failed;
    damaged = false;
    Result result = body();
    if (damaged) {
        damaged = false;
        SetAside();
        return failed;
    }
    return result;
}

int TKeyStore::CheckNameIndexes()
{
    // Both name indexes unique, as the schema makes them: a store whose index
    // was dropped or made again without it may hold a name twice, which no
    // look-up can tell.
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db,
                                "SELECT count(*) FROM sqlite_schema WHERE type = 'index'"
                                " AND name IN ('keys_child', 'vals_name') AND sql LIKE 'CREATE UNIQUE INDEX %'",
                                -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            rc = sqlite3_column_int(stmt, 0) == 2 ? SQLITE_OK : SQLITE_CORRUPT;
    }
    sqlite3_finalize(stmt);
    return rc;
}

int TKeyStore::QuickCheck()
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            rc = answer && std::strcmp(answer, "ok") == 0 ? SQLITE_OK : SQLITE_CORRUPT;
        }
    }
    sqlite3_finalize(stmt);
    return rc;
}

int TKeyStore::Connect(const QByteArray& file, bool writable, const QByteArray* image)
{
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(image ? ":memory:" : file.constData(), &handle,
                             (writable || image ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY)
                                 | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK && image) {
        // SQLite owns the copy and frees it with the connection.
        const auto size = sqlite3_int64(image->size());
        auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(size)));
        rc = bytes == nullptr ? SQLITE_NOMEM : SQLITE_OK;
        if (bytes != nullptr) {
            std::memcpy(bytes, image->constData(), std::size_t(size));
            rc = sqlite3_deserialize(handle, "main", bytes, size, size,
                                     SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
        }
    }
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(handle);
        return rc;
    }
    db = handle;
    owner = ::getpid();
    sqlite3_busy_timeout(db, 10000);
    sqlite3_extended_result_codes(db, 1);
    // WAL with synchronous NORMAL: a commit is in the journal file when the
    // call returns, so a killed process loses nothing it wrote. Deleted rows
    // and freed pages are overwritten with zeros, so the salvage of a damaged
    // file, which reads every page that parses, never finds a deleted value.
    rc = sqlite3_exec(db,
                      writable ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
                                 " PRAGMA secure_delete=ON;"
                               : "PRAGMA foreign_keys=ON;",
                      nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = QuickCheck();
    if (rc == SQLITE_OK && writable)
        rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = CheckNameIndexes();
    for (const char* sql : kStatements) {
        if (rc == SQLITE_OK && !Prepare(sql))
            rc = sqlite3_extended_errcode(db);
    }
    if (rc != SQLITE_OK)
        Abandon(true);
    return rc;
}

bool TKeyStore::OpenDb()
{
    if (readOnly)
        return OpenReadOnly();
    const QFileInfo info(path);
    QByteArray file;
    if (!EncodePath(path, file)) {
        failure = WinErrorText(GetLastError());
        return false;
    }
    // The store holds settings such as the proxy password: its folders
    // are the user's alone.
    if (const int made = CreateFolderPath(info.absolutePath(), kFolderModePrivate); made != ERROR_SUCCESS) {
        failure = QStringLiteral("its folder cannot be made: ") + WinErrorText(made);
        return false;
    }
    if (!CreateStoreFile(file)) {
        failure = ErrnoReason(errno);
        return false;
    }
    // So are the store and its journal, whatever rights they were given
    // before, and the damaged stores set aside beside it.
    for (const QString& journal : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        MakePrivate(path + journal);
    TendSetAsideCopies(info.absolutePath(), info.fileName());
    const int rc = Connect(file, true);
    failure.clear();
    if (rc == SQLITE_OK)
        return true;
    if (!IsDamageAtOpening(rc)) {
        failure = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    SetAside();
    return db != nullptr;
}

bool TKeyStore::OpenReadOnly()
{
    // SQLite's own reader of a store with a journal would make the journal's
    // index beside it, and needs the folder writable to do so: the file and
    // its journal are read instead, and the database they make together is
    // opened in memory. Nothing beside the store is made or changed, and a
    // store in a folder the reader cannot write is read all the same.
    // An empty file holds no store, as no file does.
    sStoreBytes bytes;
    QByteArray image;
    QString why;
    const eStoreFiles state = ReadStoreImage(path, bytes, image, why);
    failure = state == eStoreFiles::Refused ? why : QString();
    if (state != eStoreFiles::Read)
        return false;
    readBytes = std::move(bytes);
    const int rc = Connect(QByteArray(), false, &image);
    if (rc == SQLITE_OK)
        return true;
    if (!IsDamageAtOpening(rc)) {
        failure = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    SetAside();
    return db != nullptr;
}

bool TKeyStore::Opens(QString* why)
{
    std::lock_guard<std::mutex> lock(mutex);
    LogKeptNote();
    if (Db() != nullptr)
        return true;
    if (why != nullptr)
        *why = failure;
    return readOnly && failure.isEmpty();
}

bool TKeyStore::CreateStoreFile(const QByteArray& file)
{
    // Created by hand so that the file and its journal (which takes the
    // file's rights) are readable by the user alone; a file made earlier
    // with other rights is given these.
    const TFileHandle fd(::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.IsOpen())
        return false;
    ::fchmod(fd.Get(), 0600);
    return true;
}

void TKeyStore::SetAside()
{
    // A damaged store is kept aside for inspection and a new one takes its
    // place, with every key and value that could still be read from the
    // damaged one. Keys found in the old store are not looked for in the
    // new one: their users look them up again by their paths.
    Abandon(true);
    ++generation;
    const QString lost = QStringLiteral("\r\nValues kept: %1, lost: %2");
    if (readOnly) {
        // Salvaged from the bytes the store was read from: the same answer
        // however the file changes meanwhile.
        const sSalvage salvage = SalvageOf(readBytes.file, readBytes.journal);
        // The file stays as it is: what could be read of it is read from
        // memory, the same each time the file is read.
        const std::int64_t kept = Connect(":memory:", true) == SQLITE_OK ? CopySalvage(salvage) : 0;
        keptWhat = QStringLiteral("Settings store damaged: what could be read of it is read, the file left as it is");
        keptNote = path + lost.arg(kept).arg(std::max<std::int64_t>(salvage.valuesHeld - kept, 0));
        LogKeptNote();
        return;
    }
    QByteArray file;
    if (!EncodePath(path, file))
        return;
    int error = 0;
    const sSalvage salvage = SalvageOf(ReadFileStart(path, kLargestStoreBytes, error),
                                       ReadFileStart(path + QStringLiteral("-wal"), kLargestStoreBytes, error));
    const QString aside = path + QStringLiteral(".damaged-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    const auto move = [](const QString& from, const QString& to) {
        QByteArray source;
        QByteArray target;
        if (EncodePath(from, source) && EncodePath(to, target))
            ::rename(source.constData(), target.constData());
    };
    move(path, aside);
    move(path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    // The copy keeps what the store held, the proxy password among it.
    for (const QString& copy : {aside, aside + QStringLiteral("-wal")})
        MakePrivate(copy);
    DeleteFileW(path + QStringLiteral("-shm"));
    std::int64_t kept = 0;
    if (CreateStoreFile(file) && Connect(file, true) == SQLITE_OK)
        kept = CopySalvage(salvage);
    QString details = aside + lost.arg(kept).arg(std::max<std::int64_t>(salvage.valuesHeld - kept, 0)) +
                      (salvage.pagesFound ? QString() : QStringLiteral("\r\nNo page of it could be read"));
    // Before the start-up has opened the log, the entry waits for it.
    if (!LogSinkInstalled())
        details += QStringLiteral("\r\nSet aside before the log was open, at ") +
                   QDateTime::currentDateTime().toString(Qt::ISODate);
    keptWhat = QStringLiteral("Settings store damaged: set aside, a new one is started");
    keptNote = details;
    LogKeptNote();
}

void TKeyStore::LogKeptNote()
{
    if (keptNote.isEmpty() || !LogSinkInstalled())
        return;
    LogAdd(QStringLiteral("Registry"), __LINE__, QStringLiteral("Open"), keptWhat, eLogLevel::Warning,
           std::exchange(keptNote, QString()));
}

std::int64_t TKeyStore::CopySalvage(const sSalvage& salvage)
{
    if (salvage.keys.empty() || !Exec(kSqlBegin))
        return 0;
    sqlite3_stmt* addKey = nullptr;
    sqlite3_stmt* addValue = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES(?1, ?2, ?3, ?4)", -1, &addKey,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)", -1,
                       &addValue, nullptr);
    const auto bindBytes = [](sqlite3_stmt* stmt, int i, const QByteArray& bytes) {
        if (bytes.isEmpty())
            sqlite3_bind_zeroblob(stmt, i, 0);
        else
            sqlite3_bind_blob(stmt, i, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    };
    // A key goes in only under a parent that went in before it (a parent's
    // id is always the smaller); a value only in a key that went in. A key
    // stored twice (its name index damaged) is one key: the values of both
    // go into the first, a name stored twice in it keeping its first value.
    std::map<std::int64_t, std::int64_t> present{{kRootId, kRootId}}; // id in the damaged store -> in the new one
    for (const sSalvage::sKey& key : salvage.keys) {
        const auto parent = present.find(key.parent);
        if (key.id == kRootId || parent == present.end() || !addKey)
            continue;
        sqlite3_bind_int64(addKey, 1, key.id);
        sqlite3_bind_int64(addKey, 2, parent->second);
        bindBytes(addKey, 3, key.name);
        bindBytes(addKey, 4, key.folded);
        if (sqlite3_step(addKey) == SQLITE_DONE && sqlite3_changes(db) > 0)
            present.emplace(key.id, key.id);
        else if (const std::int64_t first = FindChild(parent->second, FromUnits(key.name.constData(), int(key.name.size())));
                 first != 0)
            present.emplace(key.id, first);
        sqlite3_reset(addKey);
        sqlite3_clear_bindings(addKey);
    }
    std::int64_t kept = 0;
    for (const sSalvage::sValue& value : salvage.values) {
        const auto key = present.find(value.key);
        if (key == present.end() || !addValue)
            continue;
        sqlite3_bind_int64(addValue, 1, key->second);
        bindBytes(addValue, 2, value.name);
        bindBytes(addValue, 3, value.folded);
        sqlite3_bind_int64(addValue, 4, value.type);
        bindBytes(addValue, 5, value.data);
        if (sqlite3_step(addValue) == SQLITE_DONE && sqlite3_changes(db) > 0)
            ++kept;
        sqlite3_reset(addValue);
        sqlite3_clear_bindings(addValue);
    }
    sqlite3_finalize(addKey);
    sqlite3_finalize(addValue);
    if (Exec(kSqlCommit))
        return kept;
    Exec(kSqlRollback);
    return 0;
}

sqlite3_stmt* TKeyStore::Prepare(const char* sql)
{
    auto it = statements.find(sql);
    if (it != statements.end())
        return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    statements.emplace(sql, stmt);
    return stmt;
}

bool TKeyStore::Exec(const char* sql)
{
    TStatement st = Statement(sql);
    return st && st.Step() == SQLITE_DONE;
}

std::int64_t TKeyStore::FindChild(std::int64_t parent, const QString& name)
{
    TStatement st = Statement(kSqlFindChild);
    if (!st)
        return 0;
    st.Bind(1, parent);
    st.Bind(2, Folded(name));
    return st.Step() == SQLITE_ROW ? st.Int(0) : 0;
}

std::int64_t TKeyStore::ResolveKeyOnce(std::int64_t base, const QStringList& parts, bool create)
{
    if (!create) {
        std::int64_t id = 0;
        {
            TStatement st = Statement(kSqlKeyExists);
            if (!st)
                return 0;
            st.Bind(1, base);
            if (st.Step() == SQLITE_ROW)
                id = base;
        }
        for (qsizetype i = 0; id != 0 && i < parts.size(); ++i)
            id = FindChild(id, parts[i]);
        return id;
    }

    if (!Exec(kSqlBegin))
        return 0;
    std::int64_t id = base;
    bool ok = true;
    for (qsizetype i = 0; ok && i < parts.size(); ++i) {
        std::int64_t child = FindChild(id, parts[i]);
        if (child == 0) {
            TStatement st = Statement(kSqlAddKey);
            ok = bool(st);
            if (ok) {
                st.Bind(1, id);
                st.Bind(2, Units(parts[i]));
                st.Bind(3, Folded(parts[i]));
                ok = st.Step() == SQLITE_DONE; // fails when the base key was deleted
                child = sqlite3_last_insert_rowid(db);
            }
        }
        id = child;
    }
    if (ok && parts.isEmpty()) {
        TStatement st = Statement(kSqlKeyExists);
        ok = st && (st.Bind(1, base), st.Step() == SQLITE_ROW);
    }
    if (ok && Exec(kSqlCommit))
        return id;
    Exec(kSqlRollback);
    return 0;
}

std::int64_t TKeyStore::ResolveKey(std::int64_t base, std::uint64_t baseGeneration, const QStringList& parts,
                                   bool create, std::uint64_t& keyGeneration)
{
    std::lock_guard<std::mutex> lock(mutex);
    create = create && !readOnly;
    // A path from the root is looked up again in a store that has just been
    // started over: the caller goes on with the new one.
    for (int round = 0; round < 2; ++round) {
        const std::uint64_t before = generation.load();
        const std::int64_t id = Run(base, baseGeneration, std::int64_t(0),
                                    [&] { return ResolveKeyOnce(base, parts, create); });
        keyGeneration = generation.load();
        if (id != 0 || base != kRootId || keyGeneration == before)
            return id;
    }
    return 0;
}

bool TKeyStore::DeleteKey(std::int64_t id, std::uint64_t keyGeneration)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (id == kRootId || readOnly)
        return false;
    return Run(id, keyGeneration, false, [&] {
        TStatement st = Statement(kSqlDeleteKey);
        if (!st)
            return false;
        st.Bind(1, id);
        return st.Step() == SQLITE_DONE && sqlite3_changes(db) > 0;
    });
}

bool TKeyStore::MoveKey(std::int64_t source, std::uint64_t sourceGeneration, std::int64_t parent,
                        std::uint64_t parentGeneration, const QString& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (source == kRootId || (parent != kRootId && parentGeneration != generation.load()) || readOnly)
        return false;
    return Run(source, sourceGeneration, false, [&] {
        if (!Exec(kSqlBegin))
            return false;
        const auto move = [&] {
            {
                // Both keys still there, and the source not above its new place.
                TStatement exists = Statement(kSqlKeyExists);
                if (!exists || (exists.Bind(1, source), exists.Step() != SQLITE_ROW))
                    return false;
                TStatement above = Statement(kSqlIsAbove);
                if (!above)
                    return false;
                above.Bind(1, parent);
                above.Bind(2, source);
                const int rc = above.Step();
                if (rc != SQLITE_DONE)
                    return false; // a row: the key would hang below itself
            }
            QByteArray units = Units(name);
            const std::int64_t target = FindChild(parent, name);
            if (target == source)
                return true;
            if (target != 0) {
                TStatement spelling = Statement(kSqlKeyName);
                if (!spelling || (spelling.Bind(1, target), spelling.Step() != SQLITE_ROW))
                    return false;
                units = spelling.Blob(0);
                TStatement gone = Statement(kSqlDeleteKey);
                if (!gone || (gone.Bind(1, target), gone.Step() != SQLITE_DONE))
                    return false;
            }
            TStatement st = Statement(kSqlMoveKey);
            if (!st)
                return false;
            st.Bind(1, source);
            st.Bind(2, parent);
            st.Bind(3, units);
            st.Bind(4, Folded(name));
            return st.Step() == SQLITE_DONE && sqlite3_changes(db) == 1;
        };
        if (move() && Exec(kSqlCommit))
            return true;
        Exec(kSqlRollback);
        return false;
    });
}

QStringList TKeyStore::ChildNames(std::int64_t id, std::uint64_t keyGeneration)
{
    std::lock_guard<std::mutex> lock(mutex);
    return Run(id, keyGeneration, QStringList(), [&] {
        QStringList names;
        TStatement st = Statement(kSqlChildNames);
        if (!st)
            return names;
        st.Bind(1, id);
        while (st.Step() == SQLITE_ROW)
            names.append(st.Text(0));
        return names;
    });
}

bool TKeyStore::HasChildren(std::int64_t id, std::uint64_t keyGeneration)
{
    std::lock_guard<std::mutex> lock(mutex);
    return Run(id, keyGeneration, false, [&] {
        TStatement st = Statement(kSqlHasChildren);
        if (!st)
            return false;
        st.Bind(1, id);
        return st.Step() == SQLITE_ROW;
    });
}

bool TKeyStore::ReadValue(std::int64_t key, std::uint64_t keyGeneration, const QString& name, std::uint32_t& type,
                          QByteArray& data)
{
    std::lock_guard<std::mutex> lock(mutex);
    return Run(key, keyGeneration, false, [&] {
        TStatement st = Statement(kSqlReadValue);
        if (!st)
            return false;
        const QByteArray folded = Folded(name);
        st.Bind(1, key);
        st.Bind(2, folded);
        if (st.Step() != SQLITE_ROW)
            return false;
        const std::int64_t storedType = st.Int(0);
        data = st.Blob(1);
        // A row that is not what the writers store is damage that SQLite
        // cannot see: the store is set aside, and its salvage leaves the row out.
        const QByteArray stored = st.Blob(4);
        if (!IsStoredData(storedType, data) || st.Int(2) != key || stored != folded ||
            Folded(st.Text(3)) != stored) {
            damaged = true;
            data.clear();
            return false;
        }
        type = static_cast<std::uint32_t>(storedType);
        return true;
    });
}

bool TKeyStore::WriteValue(std::int64_t key, std::uint64_t keyGeneration, const QString& name, std::uint32_t type,
                           const QByteArray& data)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (readOnly)
        return false;
    return Run(key, keyGeneration, false, [&] {
        TStatement st = Statement(kSqlWriteValue);
        if (!st)
            return false;
        st.Bind(1, key);
        st.Bind(2, Units(name));
        st.Bind(3, Folded(name));
        st.Bind(4, std::int64_t(type));
        st.Bind(5, data);
        return st.Step() == SQLITE_DONE; // a deleted key fails its foreign key
    });
}

bool TKeyStore::DeleteValue(std::int64_t key, std::uint64_t keyGeneration, const QString& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (readOnly)
        return false;
    return Run(key, keyGeneration, false, [&] {
        TStatement st = Statement(kSqlDeleteValue);
        if (!st)
            return false;
        st.Bind(1, key);
        st.Bind(2, Folded(name));
        return st.Step() == SQLITE_DONE && sqlite3_changes(db) > 0;
    });
}

QStringList TKeyStore::ValueNames(std::int64_t key, std::uint64_t keyGeneration)
{
    std::lock_guard<std::mutex> lock(mutex);
    return Run(key, keyGeneration, QStringList(), [&] {
        QStringList names;
        TStatement st = Statement(kSqlValueNames);
        if (!st)
            return names;
        st.Bind(1, key);
        while (st.Step() == SQLITE_ROW)
            names.append(st.Text(0));
        return names;
    });
}

bool TKeyStore::CheckWhole()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (checkedSound == generation.load())
        return true;
    const bool sound = Run(kRootId, 0, false, [&] {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
        bool ok = false;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            const auto* answer = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)) : nullptr;
            ok = answer != nullptr && std::strcmp(answer, "ok") == 0;
            damaged = !ok && (rc == SQLITE_ROW || IsDamage(rc));
        }
        sqlite3_finalize(stmt);
        return ok;
    });
    if (sound)
        checkedSound = generation.load();
    return sound;
}

// ---------------------------------------------------------------------------

namespace {

std::mutex gStoreLock;
QString gStoreFile; // empty: the default place
eStoreAccess gStoreAccess = eStoreAccess::ReadWrite;
std::shared_ptr<TKeyStore> gStore;

std::shared_ptr<TKeyStore> CurrentStore()
{
    std::lock_guard<std::mutex> lock(gStoreLock);
    if (!gStore)
        gStore = std::make_shared<TKeyStore>(gStoreFile.isEmpty() ? DefaultStoreFile() : gStoreFile,
                                             gStoreAccess == eStoreAccess::ReadOnly);
    return gStore;
}

// Splits a key path into its names; false for an empty name between two
// backslashes. One leading and one trailing backslash are not names.
bool SplitKeyPath(const QString& key, QStringList& parts)
{
    QString s = key;
    if (s.startsWith(QLatin1Char('\\')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('\\')))
        s.chop(1);
    parts.clear();
    if (s.isEmpty())
        return true;
    parts = s.split(QLatin1Char('\\'));
    for (const QString& part : parts)
        if (part.isEmpty())
            return false;
    return true;
}

QByteArray StringData(const QString& value)
{
    QByteArray data = Units(value);
    data.append(2, '\0');
    return data;
}

} // namespace


TRegistry::TRegistry(std::uint32_t rights) : store(CurrentStore()), access(rights) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetStoreFile(const QString& path, eStoreAccess access)
{
    std::lock_guard<std::mutex> lock(gStoreLock);
    gStoreFile = path;
    gStoreAccess = access;
    gStore.reset();
}

bool TRegistry::StoreOpens(QString* why)
{
    return CurrentStore()->Opens(why);
}

QString TRegistry::StoreFile()
{
    std::lock_guard<std::mutex> lock(gStoreLock);
    return gStoreFile.isEmpty() ? DefaultStoreFile() : gStoreFile;
}

bool TRegistry::StoreStartedOver()
{
    return CurrentStore()->Generation() != 0;
}

bool TRegistry::CheckStore()
{
    return CurrentStore()->CheckWhole();
}

void TRegistry::SetRootKey(HKEY root)
{
    CloseKey();
    rootKey = root;
}

TRegistry::sKeyRef TRegistry::LiveKey(bool create) const
{
    if (currentKey == 0)
        return {};
    if (currentGeneration == store->Generation())
        return {currentKey, currentGeneration};
    // The store was started over since the key was opened: the key is looked
    // up again by its path (made again for a write). Nothing is kept here, so
    // threads sharing the object never write it.
    QStringList parts;
    SplitKeyPath(currentPath, parts);
    sKeyRef live;
    live.id = store->ResolveKey(kRootId, 0, parts, create, live.generation);
    return live;
}

TRegistry::sKeyRef TRegistry::BaseKey(const QString& key, bool create) const
{
    if (currentKey != 0 && !key.startsWith(QLatin1Char('\\')))
        return LiveKey(create);
    return {rootKey == HKEY_CURRENT_USER ? kRootId : 0, 0};
}

bool TRegistry::Open(const QString& key, bool canCreate, std::uint32_t rights)
{
    QStringList parts;
    const bool relative = currentKey != 0 && !key.startsWith(QLatin1Char('\\'));
    const sKeyRef base = BaseKey(key, canCreate);
    if (base.id == 0 || !SplitKeyPath(key, parts))
        return false;
    std::uint64_t generation = 0;
    const std::int64_t id = store->ResolveKey(base.id, base.generation, parts, canCreate, generation);
    if (id == 0)
        return false;
    const QString joined = parts.join(QLatin1Char('\\'));
    if (relative && !currentPath.isEmpty())
        currentPath = joined.isEmpty() ? currentPath : currentPath + QLatin1Char('\\') + joined;
    else
        currentPath = joined;
    currentKey = id;
    currentGeneration = generation;
    currentAccess = rights;
    return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    return Open(key, canCreate, access);
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    return Open(key, false, KEY_READ);
}

void TRegistry::CloseKey()
{
    currentKey = 0;
    currentGeneration = 0;
    currentAccess = 0;
    currentPath.clear();
}

bool TRegistry::CreateKey(const QString& key)
{
    QStringList parts;
    const sKeyRef base = BaseKey(key, true);
    std::uint64_t generation = 0;
    if (base.id == 0 || !SplitKeyPath(key, parts)
        || store->ResolveKey(base.id, base.generation, parts, true, generation) == 0)
        throw ERegistryException(QStringLiteral("Failed to create key ") + key);
    return true;
}

bool TRegistry::DeleteKey(const QString& key)
{
    QStringList parts;
    const sKeyRef base = BaseKey(key, false);
    if (base.id == 0 || !SplitKeyPath(key, parts) || parts.isEmpty())
        return false;
    std::uint64_t generation = 0;
    const std::int64_t id = store->ResolveKey(base.id, base.generation, parts, false, generation);
    return id != 0 && store->DeleteKey(id, generation);
}

bool TRegistry::MoveKey(const QString& source, const QString& target)
{
    QStringList from;
    QStringList to;
    const sKeyRef sourceBase = BaseKey(source, false);
    const sKeyRef targetBase = BaseKey(target, false);
    if (sourceBase.id == 0 || targetBase.id == 0 || !SplitKeyPath(source, from) || from.isEmpty()
        || !SplitKeyPath(target, to) || to.isEmpty())
        return false;
    const QString name = to.takeLast();
    std::uint64_t sourceGeneration = 0;
    std::uint64_t parentGeneration = 0;
    const std::int64_t id = store->ResolveKey(sourceBase.id, sourceBase.generation, from, false, sourceGeneration);
    const std::int64_t parent = store->ResolveKey(targetBase.id, targetBase.generation, to, false, parentGeneration);
    return id != 0 && parent != 0 && store->MoveKey(id, sourceGeneration, parent, parentGeneration, name);
}

bool TRegistry::KeyExists(const QString& key)
{
    QStringList parts;
    const sKeyRef base = BaseKey(key, false);
    std::uint64_t generation = 0;
    return base.id != 0 && SplitKeyPath(key, parts)
           && store->ResolveKey(base.id, base.generation, parts, false, generation) != 0;
}

QStringList TRegistry::GetKeyNames()
{
    const sKeyRef key = LiveKey(false);
    return key.id != 0 ? store->ChildNames(key.id, key.generation) : QStringList();
}

bool TRegistry::HasSubKeys()
{
    const sKeyRef key = LiveKey(false);
    return key.id != 0 && store->HasChildren(key.id, key.generation);
}

bool TRegistry::ReadValue(const QString& name, std::uint32_t& type, QByteArray& data)
{
    const sKeyRef key = LiveKey(false);
    return key.id != 0 && store->ReadValue(key.id, key.generation, name, type, data);
}

bool TRegistry::ValueExists(const QString& name)
{
    std::uint32_t type = REG_NONE;
    QByteArray data;
    return ReadValue(name, type, data);
}

std::uint32_t TRegistry::GetValueKind(const QString& name)
{
    std::uint32_t type = REG_NONE;
    QByteArray data;
    return ReadValue(name, type, data) ? type : REG_NONE;
}

TRegDataType TRegistry::GetDataType(const QString& name)
{
    switch (GetValueKind(name)) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_QWORD: return rdInt64;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
    }
}

int TRegistry::GetDataSize(const QString& name)
{
    std::uint32_t type = REG_NONE;
    QByteArray data;
    return ReadValue(name, type, data) ? int(data.size()) : -1;
}

QStringList TRegistry::GetValueNames()
{
    const sKeyRef key = LiveKey(false);
    return key.id != 0 ? store->ValueNames(key.id, key.generation) : QStringList();
}

bool TRegistry::DeleteValue(const QString& name)
{
    if (currentKey == 0 || (currentAccess & KEY_SET_VALUE) == 0)
        return false;
    const sKeyRef key = LiveKey(false);
    return key.id != 0 && store->DeleteValue(key.id, key.generation, name);
}

std::int32_t TRegistry::ReadInteger(const QString& name)
{
    std::uint32_t type = REG_NONE;
    QByteArray data;
    if (!ReadValue(name, type, data))
        ThrowGetFailed(name);
    if (type != REG_DWORD || data.size() != 4)
        ThrowInvalidType(name);
    return qFromLittleEndian<std::int32_t>(data.constData());
}

std::int64_t TRegistry::ReadInt64(const QString& name)
{
    std::uint32_t type = REG_NONE;
    QByteArray data;
    if (!ReadValue(name, type, data))
        ThrowGetFailed(name);
    if (type != REG_QWORD || data.size() != 8)
        ThrowInvalidType(name);
    return qFromLittleEndian<std::int64_t>(data.constData());
}

QString TRegistry::ReadString(const QString& name)
{
    std::uint32_t type = REG_NONE;
    QByteArray data;
    if (!ReadValue(name, type, data) || data.isEmpty())
        return QString();
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        ThrowInvalidType(name);
    QString text = FromUnits(data.constData(), int(data.size()));
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

QByteArray TRegistry::ReadBinaryData(const QString& name)
{
    std::uint32_t type = REG_NONE;
    QByteArray data;
    if (!ReadValue(name, type, data))
        return QByteArray();
    if (type != REG_BINARY)
        ThrowInvalidType(name);
    return data;
}

int TRegistry::ReadBinaryData(const QString& name, void* buffer, int bufferSize)
{
    const QByteArray data = ReadBinaryData(name);
    if (data.size() > bufferSize)
        ThrowInvalidType(name);
    if (!data.isEmpty())
        std::memcpy(buffer, data.constData(), std::size_t(data.size()));
    return int(data.size());
}

void TRegistry::WriteValue(const QString& name, std::uint32_t type, const QByteArray& data)
{
    // Nothing lands anywhere but in the open key: no key, no write.
    if (currentKey == 0 || (currentAccess & KEY_SET_VALUE) == 0)
        ThrowSetFailed(name);
    // A write that finds the store damaged lands in the new store that
    // replaces it, so a start that meets the damage goes on.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const sKeyRef key = LiveKey(true);
        if (key.id != 0 && store->WriteValue(key.id, key.generation, name, type, data))
            return;
        if (key.id != 0 && key.generation == store->Generation())
            break;
    }
    ThrowSetFailed(name);
}

void TRegistry::WriteInteger(const QString& name, std::int32_t value)
{
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian(value, data.data());
    WriteValue(name, REG_DWORD, data);
}

void TRegistry::WriteInt64(const QString& name, std::int64_t value)
{
    QByteArray data(8, Qt::Uninitialized);
    qToLittleEndian(value, data.data());
    WriteValue(name, REG_QWORD, data);
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    WriteValue(name, REG_SZ, StringData(value));
}

void TRegistry::WriteExpandString(const QString& name, const QString& value)
{
    WriteValue(name, REG_EXPAND_SZ, StringData(value));
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& data)
{
    WriteValue(name, REG_BINARY, data);
}

void TRegistry::WriteBinaryData(const QString& name, const void* buffer, int size)
{
    WriteBinaryData(name, size > 0 ? QByteArray(static_cast<const char*>(buffer), size) : QByteArray());
}
