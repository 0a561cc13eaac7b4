#include "platform/RegistryPages.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/GuardedBytes.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A database made by SQLite itself with the statements given, closed.
QByteArray MakeDb(const QString& path, int pageSize, const char* sql)
{
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const QByteArray setup = "PRAGMA page_size=" + QByteArray::number(pageSize) + ";";
    EXPECT_EQ(sqlite3_exec(db, setup.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return ReadAll(path);
}

// The rows of the test's table that read whole (the schema's rows, with
// five columns, left out): row id -> columns.
std::map<std::int64_t, std::vector<sStoreColumn>> RowsOf(const sStorePages& pages)
{
    std::map<std::int64_t, std::vector<sStoreColumn>> rows;
    for (const sStoreCell& cell : pages.cells)
        if (!cell.index && cell.read && cell.columns.size() < 5)
            rows[cell.rowid] = cell.columns;
    return rows;
}

// The texts of column 0 of the rows, by row id.
std::map<std::int64_t, QByteArray> TextsOf(const sStorePages& pages)
{
    std::map<std::int64_t, QByteArray> texts;
    for (const auto& [rowid, columns] : RowsOf(pages))
        if (!columns.empty() && columns[0].kind == eStoreColumn::Text)
            texts[rowid] = columns[0].bytes;
    return texts;
}

std::uint32_t Get16(const QByteArray& b, qsizetype at)
{
    return std::uint32_t(std::uint8_t(b[at])) << 8 | std::uint8_t(b[at + 1]);
}

void Put32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

std::uint32_t Get32(const QByteArray& b, qsizetype at)
{
    return Get16(b, at) << 16 | Get16(b, at + 2);
}

// The pages of one kind of a closed database (dbstat's page types), or
// with column "name", of one b-tree.
std::vector<int> PagesOf(const QString& path, const char* type, const char* column = "pagetype")
{
    std::vector<int> pages;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = "SELECT pageno FROM dbstat WHERE " + QByteArray(column) + " = ?1 ORDER BY pageno";
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    sqlite3_bind_text(st, 1, type, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW)
        pages.push_back(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return pages;
}

TEST(RegistryPages, InputWithoutPagesGivesNoPages)
{
    QByteArray headerOnly(8192, '\0');
    headerOnly.replace(0, 16, QByteArray("SQLite format 3", 16));
    headerOnly[16] = 0x10; // 4096
    struct sCase
    {
        const char* what;
        QByteArray file;
    };
    const sCase cases[] = {
        {"empty", QByteArray()},
        {"shorter than the smallest page", QByteArray(511, char(0x0D))},
        {"zeros", QByteArray(16384, '\0')},
        {"a header and zeroed pages", headerOnly},
        {"a text", QByteArray(4096, 'x')},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const testutil::TGuardedCopy guarded(c.file.constData(), std::size_t(c.file.size()));
        sStorePages pages;
        pages.pageSize = 1;
        EXPECT_EQ(ReadStorePages(QByteArray::fromRawData(reinterpret_cast<const char*>(guarded.Data), c.file.size()),
                                 QByteArray(), pages),
                  eStoreRead::NoPages);
        EXPECT_TRUE(pages.cells.empty());
        EXPECT_EQ(pages.pageSize, 0u);
    }
}

// The page size comes from the pages themselves when the header is damaged
// or lies, for every size SQLite writes; the rows read are the rows written.
TEST(RegistryPages, PageSizeFoundWithoutTheHeader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    for (int pageSize : {512, 1024, 4096, 65536}) {
        const QByteArray good = MakeDb(path, pageSize,
                                       "CREATE TABLE t(a);"
                                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                                       " INSERT INTO t(a) SELECT printf('row %05d', i) FROM n;");
        ASSERT_EQ(good.size() % pageSize, 0);
        struct sCase
        {
            const char* what;
            std::function<void(QByteArray&)> damage;
        };
        const sCase cases[] = {
            {"sound", [](QByteArray&) {}},
            {"the header zeroed", [](QByteArray& b) { b.replace(0, 100, QByteArray(100, '\0')); }},
            {"the header's page size another", [&](QByteArray& b) {
                 b[16] = pageSize == 1024 ? 0x02 : 0x04;
                 b[17] = 0;
             }},
            {"the header's page size not one", [](QByteArray& b) { b[16] = 0x7F; b[17] = 0x01; }},
            {"the header's bytes kept at the end of each page", [](QByteArray& b) { b[20] = 32; }},
        };
        for (const sCase& c : cases) {
            SCOPED_TRACE(testing::Message() << pageSize << ": " << c.what);
            QByteArray file = good;
            c.damage(file);
            sStorePages pages;
            ASSERT_EQ(ReadStorePages(file, QByteArray(), pages), eStoreRead::Read);
            EXPECT_EQ(pages.pageSize, std::uint32_t(pageSize));
            const auto texts = TextsOf(pages);
            ASSERT_EQ(texts.size(), 400u);
            EXPECT_EQ(texts.begin()->second, QByteArray("row 00001"));
            EXPECT_EQ(texts.rbegin()->first, 400);
            EXPECT_EQ(texts.rbegin()->second, QByteArray("row 00400"));
        }
    }
}

// Row ids are read across their whole range: every length of the
// variable-length integer, the nine-byte form at both ends included.
TEST(RegistryPages, RowIdsAcrossTheWholeRange)
{
    QTemporaryDir dir;
    const std::int64_t ids[] = {0,
                                1,
                                127,
                                128,
                                16383,
                                16384,
                                (std::int64_t(1) << 56) - 1,
                                std::int64_t(1) << 56,
                                std::numeric_limits<std::int64_t>::max() - 1,
                                std::numeric_limits<std::int64_t>::max(),
                                -1,
                                std::numeric_limits<std::int64_t>::min()};
    QByteArray sql = "CREATE TABLE t(id INTEGER PRIMARY KEY, v);";
    for (std::int64_t id : ids)
        sql += "INSERT INTO t VALUES(" + QByteArray::number(qint64(id)) + ", " + QByteArray::number(qint64(id)) + ");";
    const QByteArray file = MakeDb(dir.filePath(QStringLiteral("t.db")), 4096, sql.constData());
    sStorePages pages;
    ASSERT_EQ(ReadStorePages(file, QByteArray(), pages), eStoreRead::Read);
    const auto rows = RowsOf(pages);
    ASSERT_EQ(rows.size(), std::size(ids));
    for (std::int64_t id : ids) {
        SCOPED_TRACE(id);
        ASSERT_EQ(rows.count(id), 1u);
        const auto& columns = rows.at(id);
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_EQ(columns[0].kind, eStoreColumn::Null); // the row id's own column
        EXPECT_EQ(columns[1].kind, eStoreColumn::Integer);
        EXPECT_EQ(columns[1].integer, id);
    }
}

// A damaged cell, record or overflow chain loses its own row: the cell is
// reported unread (a table cell still tells its row id) and every other
// row reads as written.
TEST(RegistryPages, DamagedCellsLoseTheirOwnRowOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    const QByteArray good = MakeDb(path, 1024,
                                   "CREATE TABLE t(a, b);"
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
                                   " INSERT INTO t(a, b) SELECT printf('row %03d', i), i FROM n;"
                                   "INSERT INTO t(a, b) VALUES('big', CAST(printf('%.5000c', 'x') AS BLOB));");
    const std::vector<int> overflow = PagesOf(path, "overflow");
    ASSERT_GE(overflow.size(), 4u);
    constexpr std::int64_t kBig = 61;

    // The cell of row 30: its pointer on its leaf page.
    const qsizetype text = good.indexOf("row 030");
    ASSERT_GT(text, 0);
    const qsizetype leaf = text / 1024 * 1024;
    ASSERT_EQ(good[leaf], char(0x0D));
    const int cells = int(Get16(good, leaf + 3));
    qsizetype pointerAt = -1;
    qsizetype cellAt = -1;
    for (int i = 0; i < cells; ++i) {
        const qsizetype at = leaf + Get16(good, leaf + 8 + 2 * i);
        if (at < text && at > cellAt) {
            cellAt = at;
            pointerAt = leaf + 8 + 2 * i;
        }
    }
    ASSERT_GT(cellAt, 0);

    struct sCase
    {
        const char* what;
        std::int64_t lost; // the row that must not read
        bool reported;     // its cell is still reported, unread
        std::function<void(QByteArray&)> damage;
    };
    const sCase cases[] = {
        {"a cell pointer past the page", 30, false, [&](QByteArray& b) { b[pointerAt] = char(0xFF); }},
        // The size's four bytes cover the row id too: the cell tells no row.
        {"a payload size past the file", 30, false,
         [&](QByteArray& b) { b.replace(cellAt, 4, QByteArray("\xFF\xFF\xFF\x7F", 4)); }},
        {"a payload longer than its record", 30, true, [&](QByteArray& b) { b[cellAt] = 0x7F; }},
        {"a record header longer than its payload", 30, true, [&](QByteArray& b) { b[cellAt + 2] = 0x7F; }},
        {"a serial type kept for SQLite's own use", 30, true, [&](QByteArray& b) { b[cellAt + 3] = 10; }},
        {"a record whose columns overrun it", 30, true, [&](QByteArray& b) { b[cellAt + 3] = 0x21; }},
        {"an overflow chain into itself", kBig, true,
         [&](QByteArray& b) {
             for (int page : overflow)
                 Put32(b, (page - 1) * 1024, std::uint32_t(page));
         }},
        {"an overflow chain past the file", kBig, true,
         [&](QByteArray& b) {
             for (int page : overflow)
                 if (Get32(b, (page - 1) * 1024) != 0)
                     Put32(b, (page - 1) * 1024, 0x7FFFFFFF);
         }},
        {"an overflow chain that ends early", kBig, true,
         [&](QByteArray& b) {
             for (int page : overflow)
                 Put32(b, (page - 1) * 1024, 0);
         }},
        {"an overflow chain that goes on past its payload", kBig, true,
         [&](QByteArray& b) {
             for (int page : overflow)
                 if (Get32(b, (page - 1) * 1024) == 0)
                     Put32(b, (page - 1) * 1024, std::uint32_t(overflow.front()));
         }},
        {"an overflow page zeroed", kBig, true,
         [&](QByteArray& b) { b.replace((overflow[1] - 1) * 1024, 1024, QByteArray(1024, '\0')); }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray file = good;
        c.damage(file);
        const testutil::TGuardedCopy guarded(file.constData(), std::size_t(file.size()));
        sStorePages pages;
        ASSERT_EQ(ReadStorePages(QByteArray::fromRawData(reinterpret_cast<const char*>(guarded.Data), file.size()),
                                 QByteArray(), pages),
                  eStoreRead::Read);
        const auto rows = RowsOf(pages);
        EXPECT_EQ(rows.size(), 60u);
        EXPECT_EQ(rows.count(c.lost), 0u);
        bool reported = false;
        for (const sStoreCell& cell : pages.cells)
            reported = reported || (!cell.index && !cell.read && cell.rowid == c.lost);
        EXPECT_EQ(reported, c.reported);
        for (std::int64_t id = 1; id <= kBig; ++id) {
            if (id == c.lost)
                continue;
            ASSERT_EQ(rows.count(id), 1u) << id;
            const auto& columns = rows.at(id);
            ASSERT_EQ(columns.size(), 2u);
            if (id == kBig) {
                EXPECT_EQ(columns[1].bytes, QByteArray(5000, 'x'));
            } else {
                EXPECT_EQ(columns[0].bytes, QByteArray("row ") + QByteArray::number(id).rightJustified(3, '0'));
                EXPECT_EQ(columns[1].integer, id);
            }
        }
    }
}

// A table leaf whose cell pointers are lost, or that the file's end cuts,
// is scanned for the cells that the caller takes for its rows: every live
// row comes back once, a row deleted into a free block does not, nothing is
// read past the input, and without the caller's test nothing is scanned.
TEST(RegistryPages, APageWithoutItsPointersIsScannedForItsRows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    const QByteArray good = MakeDb(path, 4096,
                                   "CREATE TABLE t(a, b);"
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40)"
                                   " INSERT INTO t(a, b) SELECT printf('row %03d', i), i * 1000 FROM n;"
                                   "DELETE FROM t WHERE rowid % 5 = 0;");
    const std::vector<int> leaves = PagesOf(path, "leaf"); // the schema's, then the table's
    ASSERT_EQ(leaves.size(), 2u);
    const int leaf = leaves[1];
    const qsizetype at = qsizetype(leaf - 1) * 4096;
    ASSERT_NE(Get16(good, at + 1), 0u); // the deleted rows left free blocks
    const int cells = int(Get16(good, at + 3));
    ASSERT_EQ(cells, 32);
    const auto isRow = [](const sStoreCell& cell) {
        return cell.columns.size() == 2 && cell.columns[0].kind == eStoreColumn::Text &&
               cell.columns[0].bytes.startsWith("row ") && cell.columns[1].kind == eStoreColumn::Integer;
    };
    QByteArray overwritten = good;
    overwritten.replace(at + 8, 2 * cells, QByteArray(2 * cells, char(0xFF)));
    QByteArray zeroed = good;
    zeroed.replace(at + 8, 2 * cells, QByteArray(2 * cells, '\0'));
    // The first half of the pointers lead elsewhere in the content area.
    QByteArray shifted = good;
    for (int i = 0; i < cells / 2; ++i)
        shifted[at + 8 + 2 * i + 1] = char(shifted[at + 8 + 2 * i + 1] + 3);

    struct sCase
    {
        const char* what;
        QByteArray file;
        bool scan;
        std::size_t rows;
        bool onlyWhole; // pointers outside the content area: no unread cell reported
    };
    const sCase cases[] = {
        {"pointers overwritten", overwritten, true, 32, true},
        {"pointers zeroed", zeroed, true, 32, true},
        {"half the pointers off their cells", shifted, true, 32, false},
        {"pointers overwritten, no test of rows", overwritten, false, 0, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const testutil::TGuardedCopy guarded(c.file.constData(), std::size_t(c.file.size()));
        sStorePages pages;
        ASSERT_EQ(ReadStorePages(QByteArray::fromRawData(reinterpret_cast<const char*>(guarded.Data), c.file.size()),
                                 QByteArray(), pages, c.scan ? TStoreRowTest(isRow) : TStoreRowTest()),
                  eStoreRead::Read);
        std::map<std::int64_t, int> seen;
        for (const sStoreCell& cell : pages.cells) {
            if (cell.index || cell.page != std::uint32_t(leaf))
                continue;
            if (c.onlyWhole) {
                EXPECT_TRUE(cell.read); // a stray pointer's row id is not reported
            }
            if (!cell.read || !isRow(cell))
                continue;
            ++seen[cell.rowid];
            EXPECT_EQ(cell.columns[0].bytes, QByteArray("row ") + QByteArray::number(cell.rowid).rightJustified(3, '0'));
            EXPECT_EQ(cell.columns[1].integer, cell.rowid * 1000);
            EXPECT_NE(cell.rowid % 5, 0) << cell.rowid; // deleted
        }
        EXPECT_EQ(seen.size(), c.rows);
        for (const auto& [rowid, times] : seen)
            EXPECT_EQ(times, 1) << rowid;
    }
}

// A cell count larger than the page holds, or a page that moved: the page's
// header is looked for in both places, and a page that cannot hold what its
// header says gives nothing.
TEST(RegistryPages, PagesMovedOrBeyondTheirHeaders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    const QByteArray good = MakeDb(path, 1024,
                                   "CREATE TABLE t(a);"
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)"
                                   " INSERT INTO t(a) SELECT printf('row %03d', i) FROM n;");
    const std::vector<int> leaves = PagesOf(path, "leaf");
    ASSERT_GE(leaves.size(), 6u);
    const int last = leaves.back();
    QByteArray swapped = good;
    swapped.replace(0, 1024, good.mid((last - 1) * 1024, 1024));
    swapped.replace((last - 1) * 1024, 1024, good.left(1024));
    QByteArray counted = good;
    counted[(leaves[3] - 1) * 1024 + 3] = char(0x7F); // 32,000 cells

    sStorePages pages;
    ASSERT_EQ(ReadStorePages(good, QByteArray(), pages), eStoreRead::Read);
    const auto all = TextsOf(pages);
    ASSERT_EQ(all.size(), 300u);
    std::size_t onFourth = 0;
    for (const sStoreCell& cell : pages.cells)
        onFourth += cell.page == std::uint32_t(leaves[3]) ? 1 : 0;
    ASSERT_GT(onFourth, 0u);

    ASSERT_EQ(ReadStorePages(swapped, QByteArray(), pages), eStoreRead::Read);
    EXPECT_EQ(TextsOf(pages), all);
    bool schema = false; // page 1's own rows, read where page 1 now stands
    for (const sStoreCell& cell : pages.cells)
        schema = schema || (cell.page == std::uint32_t(last) && cell.read && cell.columns.size() == 5 &&
                            cell.columns[1].bytes == "t");
    EXPECT_TRUE(schema);

    ASSERT_EQ(ReadStorePages(counted, QByteArray(), pages), eStoreRead::Read);
    EXPECT_EQ(TextsOf(pages).size(), 300u - onFourth);
    EXPECT_EQ(pages.pages[std::size_t(leaves[3] - 1)].type, 0);
}

// The journal's frames stand for their pages up to the last commit whose
// checksums hold; anything else of the journal is not read.
TEST(RegistryPages, JournalFramesStandForTheirPagesUpToTheLastSoundCommit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE t(a, b);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50)"
                           " INSERT INTO t(a, b) SELECT 'old ' || i, zeroblob(100) FROM n;"
                           "PRAGMA wal_checkpoint(TRUNCATE);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Commit A (three leaves), then commit B, both in the journal only.
    ASSERT_EQ(sqlite3_exec(db,
                           "BEGIN; UPDATE t SET a = 'new 10' WHERE rowid = 10; DELETE FROM t WHERE rowid = 20;"
                           " INSERT INTO t(rowid, a) VALUES(51, 'new 51'); COMMIT;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QByteArray journalA = ReadAll(path + QStringLiteral("-wal"));
    ASSERT_EQ(sqlite3_exec(db, "UPDATE t SET a = 'new 11' WHERE rowid = 11;", nullptr, nullptr, nullptr), SQLITE_OK);
    const QByteArray file = ReadAll(path);
    const QByteArray journal = ReadAll(path + QStringLiteral("-wal"));
    sqlite3_close(db);
    ASSERT_GT(journal.size(), journalA.size());
    const qsizetype frame = 24 + 1024;
    ASSERT_EQ((journal.size() - 32) % frame, 0);
    ASSERT_GE((journalA.size() - 32) / frame, 2);

    QByteArray lastFrameDamaged = journal;
    lastFrameDamaged[journal.size() - 100] = char(lastFrameDamaged[journal.size() - 100] ^ 0x01);
    QByteArray journalHeaderDamaged = journal;
    journalHeaderDamaged[12] = char(journalHeaderDamaged[12] ^ 0x01);
    QByteArray fileHeaderZeroed = file;
    fileHeaderZeroed.replace(0, 100, QByteArray(100, '\0'));

    struct sState
    {
        const char* row10;
        const char* row11;
        bool row20;
        bool row51;
    };
    const sState before{"old 10", "old 11", true, false};
    const sState afterA{"new 10", "old 11", false, true};
    const sState afterB{"new 10", "new 11", false, true};
    struct sCase
    {
        const char* what;
        QByteArray file;
        QByteArray journal;
        sState state;
    };
    const sCase cases[] = {
        {"the file alone", file, QByteArray(), before},
        {"the file and its journal", file, journal, afterB},
        {"the last frame's checksum fails", file, lastFrameDamaged, afterA},
        {"the journal cut inside its last frame", file, journal.left(journal.size() - 10), afterA},
        {"a transaction without its commit frame", file, journalA.left(journalA.size() - frame), before},
        {"the journal's header damaged", file, journalHeaderDamaged, before},
        {"the file's header zeroed, the journal sound", fileHeaderZeroed, journal, afterB},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        sStorePages pages;
        ASSERT_EQ(ReadStorePages(c.file, c.journal, pages), eStoreRead::Read);
        const auto texts = TextsOf(pages);
        EXPECT_EQ(texts.size(), 50u);
        EXPECT_EQ(texts.count(10) ? texts.at(10) : QByteArray(), QByteArray(c.state.row10));
        EXPECT_EQ(texts.count(11) ? texts.at(11) : QByteArray(), QByteArray(c.state.row11));
        EXPECT_EQ(texts.count(20) != 0, c.state.row20);
        EXPECT_EQ(texts.count(51) != 0, c.state.row51);
    }
}

// Crafted pages that would cost a reader time and memory by the size of the
// file for each cell: an overflow chain that names itself or loops, and
// an index page whose hundreds of cell pointers all lead to one cell that
// names a long chain. Each ends with work bounded by the input's size (the
// pages looked at once, each overflow page copied once), the sound rows
// read as written, the crafted cells read once at most.
TEST(RegistryPages, CraftedChainsAndCellDensePagesEndWithinTheirBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    const QByteArray file = MakeDb(path, 1024,
                                   "CREATE TABLE t(a, b); CREATE INDEX t_a ON t(a);"
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)"
                                   " INSERT INTO t(a, b) SELECT printf('row %02d', i), zeroblob(10) FROM n;"
                                   "INSERT INTO t(a, b) VALUES('big', randomblob(60000));");
    const std::vector<int> overflow = PagesOf(path, "overflow");
    const std::vector<int> index = PagesOf(path, "t_a", "name");
    ASSERT_GE(overflow.size(), 50u);
    ASSERT_EQ(index.size(), 1u);
    // The chain's first page is the one no other names; its last names none.
    std::set<std::uint32_t> named;
    std::uint32_t last = 0;
    for (int page : overflow) {
        const std::uint32_t next = Get32(file, qsizetype(page - 1) * 1024);
        named.insert(next);
        if (next == 0)
            last = std::uint32_t(page);
    }
    std::uint32_t head = 0;
    for (int page : overflow)
        if (named.count(std::uint32_t(page)) == 0)
            head = std::uint32_t(page);
    ASSERT_NE(head, 0u);
    ASSERT_NE(last, 0u);

    QByteArray namesItself = file;
    Put32(namesItself, qsizetype(head - 1) * 1024, head);
    QByteArray loops = file;
    Put32(loops, qsizetype(last - 1) * 1024, head);
    // An index leaf of 400 pointers to one cell at its end: a record of one
    // blob, whose payload fills the chain's pages exactly when it names
    // them (the least a cell of this page size keeps in its page, 103
    // bytes, then 1020 bytes a page).
    const auto denseIndexPage = [&](bool longChain) {
        const std::uint32_t size = longChain ? 103 + std::uint32_t(overflow.size()) * 1020 : 20;
        QByteArray cell;
        if (longChain) {
            const std::uint32_t serial = (size - 4) * 2 + 12;
            cell += QByteArray(1, char(0x80 | size >> 14)) + char(0x80 | (size >> 7 & 0x7F)) + char(size & 0x7F);
            QByteArray local(103, 'd');
            local[0] = 4;
            local[1] = char(0x80 | serial >> 14);
            local[2] = char(0x80 | (serial >> 7 & 0x7F));
            local[3] = char(serial & 0x7F);
            cell += local + QByteArray(4, '\0');
            Put32(cell, cell.size() - 4, head);
        } else {
            cell += char(size);
            cell += char(2);
            cell += char((size - 2) * 2 + 12);
            cell += QByteArray(qsizetype(size) - 2, 'd');
        }
        const int pointers = 400;
        const qsizetype content = 1024 - cell.size();
        QByteArray page(1024, '\0');
        page[0] = char(0x0A);
        page[3] = char(pointers >> 8);
        page[4] = char(pointers & 0xFF);
        page[5] = char(content >> 8);
        page[6] = char(content & 0xFF);
        for (int i = 0; i < pointers; ++i) {
            page[8 + 2 * i] = char(content >> 8);
            page[9 + 2 * i] = char(content & 0xFF);
        }
        page.replace(content, cell.size(), cell);
        QByteArray bytes = file;
        bytes.replace(qsizetype(index[0] - 1) * 1024, 1024, page);
        return bytes;
    };

    struct sCase
    {
        const char* what;
        QByteArray file;
        int longPayloads; // payloads that fill the long chain, read
        int indexCells;   // cells read from the index page, at least
        int indexCellsAtMost;
    } const cases[] = {
        {"the store as written", file, 1, 31, 31},
        {"an overflow chain that names itself", namesItself, 0, 31, 31},
        {"an overflow chain whose last page names its first", loops, 0, 31, 31},
        {"400 cell pointers to one cell", denseIndexPage(false), 1, 1, 1},
        // The row and the crafted cell name one chain: the first read has it.
        {"400 cell pointers to one cell naming the long chain", denseIndexPage(true), 1, 0, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        sStorePages pages;
        const auto isRow = [](const sStoreCell& cell) { return cell.columns.size() == 2; };
        ASSERT_EQ(ReadStorePages(c.file, QByteArray(), pages, isRow), eStoreRead::Read);
        EXPECT_FALSE(pages.stopped);
        EXPECT_LE(pages.work, 3u * std::uint64_t(c.file.size()));
        const auto rows = RowsOf(pages);
        for (int i = 1; i <= 30; ++i)
            EXPECT_EQ(rows.count(i) != 0 ? rows.at(i)[0].bytes : QByteArray(),
                      QByteArray("row ") + QByteArray::number(i).rightJustified(2, '0'));
        int fromIndex = 0;
        int longPayloads = 0;
        for (const sStoreCell& cell : pages.cells) {
            fromIndex += cell.page == std::uint32_t(index[0]) && cell.read ? 1 : 0;
            for (const sStoreColumn& column : cell.columns)
                longPayloads += column.bytes.size() > 50000 ? 1 : 0;
        }
        EXPECT_GE(fromIndex, c.indexCells);
        EXPECT_LE(fromIndex, c.indexCellsAtMost);
        EXPECT_EQ(longPayloads, c.longPayloads);
    }
}

// Random damage anywhere in a file and its journal: whatever is read,
// nothing is read outside the input (the guarded copies end where
// unreadable memory begins), no arithmetic overflows (the sanitizer builds
// run this too) and the work stays within its budget.
TEST(RegistryPages, RandomDamageReadsInsideTheInput)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE t(a, b); CREATE INDEX t_a ON t(a);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                           " INSERT INTO t(a, b) SELECT printf('row %03d', i), zeroblob(i * 17) FROM n;"
                           "PRAGMA wal_checkpoint(TRUNCATE);"
                           "UPDATE t SET b = zeroblob(3000) WHERE rowid % 40 = 0;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QByteArray file = ReadAll(path);
    const QByteArray log = ReadAll(path + QStringLiteral("-wal"));
    sqlite3_close(db);
    ASSERT_GT(log.size(), 32);

    std::mt19937 random(126);
    for (int trial = 0; trial < 300; ++trial) {
        QByteArray f = file;
        QByteArray w = log;
        QByteArray& target = trial % 3 == 2 ? w : f;
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const qsizetype at = qsizetype(random() % std::uint32_t(target.size()));
            const qsizetype length = std::min<qsizetype>(qsizetype(1 + random() % 300), target.size() - at);
            for (qsizetype i = 0; i < length; ++i)
                target[at + i] = e % 2 == 0 ? char(random()) : char(0xFF);
        }
        if (trial % 10 == 9)
            f.truncate(qsizetype(random() % std::uint32_t(f.size())));
        const testutil::TGuardedCopy gf(f.constData(), std::size_t(f.size()));
        const testutil::TGuardedCopy gw(w.constData(), std::size_t(w.size()));
        sStorePages pages;
        // Rows of the table are taken where the scan of a damaged page meets them.
        const auto isRow = [](const sStoreCell& cell) { return cell.columns.size() == 2; };
        ReadStorePages(QByteArray::fromRawData(reinterpret_cast<const char*>(gf.Data), f.size()),
                       QByteArray::fromRawData(reinterpret_cast<const char*>(gw.Data), w.size()), pages, isRow);
        for (const sStoreCell& cell : pages.cells)
            ASSERT_TRUE(cell.page >= 1 && cell.page <= pages.pages.size());
        // Within the budget but for the page or chunk that spent it.
        EXPECT_LE(pages.work, kSalvageWorkFloor + kSalvageWorkPerByte * std::uint64_t(f.size() + w.size()) + 65536);
    }
}

} // namespace
