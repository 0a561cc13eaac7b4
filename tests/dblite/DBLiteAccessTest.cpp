// Row access: row locks between threads, inserting with autoincrement and
// refused unique keys, rows built field by field and committed, rewriting a
// row, integer and text fields, deleting by key for each index kind, and the
// statistics text of a table.

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "DBLiteFixture.h"
#include "dblite/DBLite.h"
#include "platform/ThreadId.h"

namespace {

using namespace dbltest;

// A unique 64-bit key, a non-unique 64-bit value, a run key (kind 2), a
// 16-bit field and a 32-bit autoincrement: 8 + 8 + 4 + 2 + 4 = 26 bytes.
const DBLiteFieldDesc kKeyed[5] = {
    Field(0x1208, 8, 1), Field(0x1208, 8, 3), Field(0x1204, 4, 2), Field(0x1202, 2), Field(0x1204, 4, 0, 4),
};

struct sKeyed
{
    std::int64_t key;
    std::int64_t group;
    std::int32_t run;
    std::int16_t small;
    std::int32_t number;
};

std::vector<std::uint8_t> KeyedData(const sKeyed& v)
{
    std::vector<std::uint8_t> data(26, 0);
    std::memcpy(data.data() + 0, &v.key, 8);
    std::memcpy(data.data() + 8, &v.group, 8);
    std::memcpy(data.data() + 16, &v.run, 4);
    std::memcpy(data.data() + 20, &v.small, 2);
    std::memcpy(data.data() + 22, &v.number, 4);
    return data;
}

class DBLiteAccessTest : public ::testing::Test
{
protected:
    TDBLiteTable& Open(const DBLiteFieldDesc* fields = kKeyed, int count = 5)
    {
        table = std::make_unique<TDBLiteTable>(dir.path(), QStringLiteral("TK"), fields, count, 1, 0);
        EXPECT_EQ(table->CreateTable(false), eDBLiteResult::Ok);
        EXPECT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
        return *table;
    }

    RowId Insert(const sKeyed& v, bool lock = false)
    {
        TDBLiteWriteGuard writer(*table);
        const std::vector<std::uint8_t> data = KeyedData(v);
        std::uint8_t* row = table->InsertRow(data.data(), 0, lock);
        return row != nullptr ? table->Map().RowIdOf(row) : 0;
    }

    // The RowId the index gives for a unique key, 0 when absent.
    RowId Find(std::int64_t key)
    {
        std::shared_lock<TSrwLock> reader(table->RowLock());
        std::uint8_t* row = table->FindRow(0, std::uint64_t(key));
        return row != nullptr ? table->Map().RowIdOf(row) : 0;
    }

    std::uint64_t FieldOf(RowId id, int field)
    {
        std::shared_lock<TSrwLock> reader(table->RowLock());
        return table->GetFieldInt(table->Map().RowAddress(id), field);
    }

    std::uint32_t LockIdOf(RowId id)
    {
        return dblrow::LockId(reinterpret_cast<const std::uint8_t*>(RowHeader(*table, id).constData()));
    }

    const sDBLiteTableHeader& H() const { return *table->Header(); }

    QTemporaryDir dir;
    std::unique_ptr<TDBLiteTable> table;
};

// --- Row locks -------------------------------------------------------------------------

TEST_F(DBLiteAccessTest, RowLocksBetweenThreads)
{
    TDBLiteTable& t = Open();
    const RowId row = Insert({1, 0, 1, 0, 0});
    std::promise<void> held;
    std::promise<void> release;
    std::shared_future<void> releaseSignal = release.get_future().share();
    std::atomic<bool> unlocked{false};
    std::thread other([&] {
        t.RegisterThread(0);
        EXPECT_TRUE(t.LockRow(row, -1));
        held.set_value();
        releaseSignal.wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        unlocked = true;
        EXPECT_TRUE(t.UnlockRow(row, false));
        t.UnregisterThread(0);
    });
    held.get_future().wait();

    EXPECT_FALSE(t.LockRow(row, -1)) << "wait -1 fails at once on a held row";
    EXPECT_TRUE(t.UnlockRow(row, false)) << "the row had a holder";
    EXPECT_NE(LockIdOf(row), 0u) << "another thread's hold stays without force";
    EXPECT_FALSE(t.LockRow(row, -1));

    release.set_value();
    EXPECT_TRUE(t.LockRow(row, 0)) << "wait 0 yields until the other thread unlocks";
    EXPECT_TRUE(unlocked.load());
    other.join();
    EXPECT_EQ(LockIdOf(row), GetCurrentThreadId());
    EXPECT_FALSE(t.LockRow(row, -1)) << "row locks do not nest";
    EXPECT_EQ(H().readWrite, 'R');
}

TEST_F(DBLiteAccessTest, ForcedUnlockAndRowsThatCannotBeLocked)
{
    TDBLiteTable& t = Open();
    const RowId a = Insert({1, 0, 1, 0, 0});
    const RowId b = Insert({2, 0, 1, 0, 0});
    {
        TDBLiteWriteGuard writer(t);
        dblrow::SetLockId(t.Map().RowAddress(a), 0x12345); // held by a thread of another run
    }
    EXPECT_TRUE(t.UnlockRow(a, false));
    EXPECT_EQ(LockIdOf(a), 0x12345u);
    EXPECT_TRUE(t.UnlockRow(a, true));
    EXPECT_EQ(LockIdOf(a), 0u);
    EXPECT_FALSE(t.UnlockRow(a, false)) << "no holder any more";

    RemoveRow(t, b); // the last row of its window folds into a: a 'D' header
    EXPECT_FALSE(t.UnlockRow(b, true)) << "not a normal row";
    EXPECT_FALSE(t.LockRow(0, -1));
    EXPECT_FALSE(t.UnlockRow(0, true));
    EXPECT_FALSE(t.LockRow(100, -1)) << "inside the file header";
    EXPECT_FALSE(t.LockRow(t.Map().MappedSize() - 8, -1)) << "a header that would pass the file's end";
    EXPECT_FALSE(t.LockRow(t.Map().MappedSize() * 4, -1));
    EXPECT_EQ(H().readWrite, 'R');
}

// --- Inserting, committing, rewriting -------------------------------------------------------

TEST_F(DBLiteAccessTest, InsertFillsAutoincrementAndIndexesEveryKey)
{
    TDBLiteTable& t = Open();
    const RowId a = Insert({10, 7, 3, -2, 999});
    const RowId b = Insert({11, 7, 3, 5, 999});
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(FieldOf(a, 4), 1u) << "the value in the data is replaced";
    EXPECT_EQ(FieldOf(b, 4), 2u);
    EXPECT_EQ(H().autoInc32, 2u);
    EXPECT_EQ(FieldOf(a, 3), 65534u);
    EXPECT_EQ(Find(10), a);
    EXPECT_EQ(Find(11), b);

    std::shared_lock<TSrwLock> reader(t.RowLock());
    DBLiteCursor cursor;
    EXPECT_EQ(t.Map().RowIdOf(t.FindNextRow(1, 7, cursor)), a);
    EXPECT_EQ(t.Map().RowIdOf(t.FindNextRow(1, 7, cursor)), b);
    EXPECT_EQ(t.FindNextRow(1, 7, cursor), nullptr);
    EXPECT_EQ(t.Map().RowIdOf(t.FindNextRowT2(2, 3, nullptr)), a);
    const std::uint8_t* row = t.Map().RowAddress(a);
    EXPECT_EQ(dblrow::Status(row), 'C');
    EXPECT_EQ(dblrow::Day(row), t.DayNumber());
    EXPECT_EQ(dblrow::FieldsSize(row), 26);
}

TEST_F(DBLiteAccessTest, RefusedUniqueKeyLeavesCountAndIndexesAsTheyWere)
{
    // The key of the second unique column is refused after the first
    // column's key went in: that one must go again.
    const DBLiteFieldDesc twoKeys[3] = {Field(0x1208, 8, 1), Field(0x1204, 4, 1), Field(0x1204, 4, 0, 4)};
    TDBLiteTable& t = Open(twoKeys, 3);
    auto insert = [&](std::int64_t a, std::int32_t b) -> std::uint8_t* {
        std::uint8_t data[16] = {};
        std::memcpy(data, &a, 8);
        std::memcpy(data + 8, &b, 4);
        TDBLiteWriteGuard writer(t);
        return t.InsertRow(data, 0, false);
    };
    ASSERT_NE(insert(1, 100), nullptr);
    const sDBLiteTableHeader before = H();
    const std::vector<RowId> chain = Chain(t);

    struct sCase
    {
        const char* what;
        std::int64_t a;
        std::int32_t b;
    };
    const sCase refused[] = {{"first key taken", 1, 200}, {"second key taken", 2, 100}};
    std::uint32_t counter = before.autoInc32;
    for (const sCase& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(insert(c.a, c.b), nullptr);
        EXPECT_EQ(H().iRowCount, before.iRowCount);
        EXPECT_EQ(H().tLastRowID, before.tLastRowID);
        EXPECT_EQ(H().autoInc32, ++counter) << "the counter keeps the value it gave";
        EXPECT_EQ(Chain(t), chain);
        std::shared_lock<TSrwLock> reader(t.RowLock());
        EXPECT_EQ(t.LookupKey(0, 2), 0u) << "no key of the refused row stays";
        EXPECT_EQ(t.LookupKey(1, 200), 0u);
        EXPECT_EQ(t.LookupKey(0, 1), chain[0]);
        EXPECT_EQ(t.LookupKey(1, 100), chain[0]);
    }
    EXPECT_NE(insert(2, 200), nullptr);
    EXPECT_EQ(H().iRowCount, 2u);
}

TEST_F(DBLiteAccessTest, SizesThatCannotBePlacedGiveNull)
{
    TDBLiteTable& t = Open();
    TDBLiteWriteGuard writer(t);
    EXPECT_EQ(t.InsertRow(nullptr, -27, false), nullptr) << "less than nothing";
    EXPECT_EQ(t.InsertRow(nullptr, -4, false), nullptr) << "below the fixed columns";
    EXPECT_EQ(t.NewRow(1, false), nullptr);
    EXPECT_EQ(t.InsertRow(nullptr, 70000, false), nullptr);
    EXPECT_EQ(t.NewRow(70000, false), nullptr) << "and the lock NewRow took is released";
    EXPECT_EQ(H().iRowCount, 0u);
}

TEST_F(DBLiteAccessTest, NewRowHoldsTheTableUntilCommit)
{
    TDBLiteTable& t = Open();
    ASSERT_NE(Insert({5, 0, 1, 0, 0}), 0u);

    std::uint8_t* row = t.NewRow(0, true);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(H().readWrite, 'W') << "the lock stays held with its flag";
    EXPECT_EQ(dblrow::LockId(row), GetCurrentThreadId());
    EXPECT_EQ(H().iRowCount, 2u) << "in the chain and counted, but in no index";
    const std::vector<std::uint8_t> data = KeyedData({6, 0, 2, 0, 0});
    t.WriteRowData(row, data.data(), 26, true);
    const RowId id = t.Map().RowIdOf(row);
    EXPECT_FALSE(t.CommitRow(row));
    EXPECT_EQ(H().readWrite, 'R');
    EXPECT_EQ(Find(6), id);
    EXPECT_EQ(FieldOf(id, 4), 2u);

    // A refused key: the row goes again, the lock is released all the same.
    row = t.NewRow(0, false);
    ASSERT_NE(row, nullptr);
    t.WriteRowData(row, KeyedData({6, 0, 3, 0, 0}).data(), 26, false);
    EXPECT_TRUE(t.CommitRow(row));
    EXPECT_EQ(H().readWrite, 'R');
    EXPECT_EQ(H().iRowCount, 2u);
    EXPECT_EQ(Find(6), id);
    EXPECT_TRUE(t.RowLock().try_lock());
    t.RowLock().unlock();
}

TEST_F(DBLiteAccessTest, UpdateRowRewritesUnlessAKeyBelongsToAnotherRow)
{
    TDBLiteTable& t = Open();
    const RowId a = Insert({1, 7, 1, 0, 0});
    const RowId b = Insert({2, 7, 2, 0, 0});
    TDBLiteWriteGuard writer(t);
    std::uint8_t* row = t.Map().RowAddress(b);
    EXPECT_FALSE(t.UpdateRow(row, KeyedData({1, 8, 2, 0, 50}).data())) << "key 1 is a's";
    EXPECT_EQ(t.GetFieldInt(row, 1), 7u);
    EXPECT_TRUE(t.UpdateRow(row, KeyedData({2, 8, 2, 3, 50}).data())) << "its own key";
    EXPECT_TRUE(t.UpdateRow(row, KeyedData({3, 8, 2, 3, 50}).data()));
    EXPECT_EQ(t.GetFieldInt(row, 4), 50u) << "autoincrement fields take the data's value";
    EXPECT_EQ(t.LookupKey(0, 2), 0u);
    EXPECT_EQ(t.LookupKey(0, 3), b);
    EXPECT_EQ(t.LookupKey(0, 1), a);
    DBLiteCursor cursor;
    EXPECT_EQ(t.Map().RowIdOf(t.FindNextRow(1, 8, cursor)), b);
    EXPECT_EQ(t.FindNextRow(1, 8, cursor), nullptr);
    EXPECT_FALSE(t.UpdateRow(nullptr, KeyedData({4, 0, 0, 0, 0}).data()));
}

TEST_F(DBLiteAccessTest, UpdateRowRefusesRowsThatCannotTakeTheData)
{
    TDBLiteTable& t = Open();
    // Insertion refuses a row below the fixed columns: one only damage makes.
    const RowId shortId = PlaceRow(t, 22);
    ASSERT_NE(shortId, 0u);
    TDBLiteWriteGuard writer(t);
    std::uint8_t* shortRow = t.Map().RowAddress(shortId);
    EXPECT_FALSE(t.UpdateRow(shortRow, KeyedData({1, 0, 0, 0, 9}).data())) << "22 bytes cannot take 26";

    TDBLiteTable meta(dir.path(), QStringLiteral("TX"), kMeta, 9, 1, 0);
    ASSERT_EQ(meta.CreateTable(false), eDBLiteResult::Ok);
    ASSERT_EQ(meta.OpenTable(2), eDBLiteResult::Ok);
    TDBLiteWriteGuard metaWriter(meta);
    std::uint8_t* row = meta.InsertRow(nullptr, 0, false);
    ASSERT_NE(row, nullptr);
    std::vector<std::uint8_t> data(731, 0);
    EXPECT_FALSE(meta.UpdateRow(row, data.data())) << "variable-size rows are not rewritten whole";
}

// --- Fields ------------------------------------------------------------------------------

TEST_F(DBLiteAccessTest, TextFieldsAreWrittenAndReadWithOneCursor)
{
    const DBLiteFieldDesc texts[4] = {Field(0x1204, 4), Field(0x4201, 100), Field(0x4502, 600), Field(0x2200, 640)};
    TDBLiteTable& t = Open(texts, 4);
    TDBLiteWriteGuard writer(t);
    std::uint8_t* row = t.InsertRow(nullptr, 0, false);
    ASSERT_NE(row, nullptr);

    struct sCase
    {
        int field;
        QString text;
        qsizetype stored;   // characters kept
        std::int64_t moved; // bytes the cursor moves
        std::uint32_t prefix;
    };
    const QString sixty(60, u'x');
    const QString fourHundred(400, u'y');
    const sCase cases[] = {
        {1, sixty, 49, 101, 100},       // 1-byte prefix 100, 49 characters and a 0
        {2, fourHundred, 299, 602, 600}, // 2-byte prefix
        {3, QStringLiteral("short"), 5, 640, 0},
    };
    std::uint8_t* cursor = nullptr;
    t.WriteStrField(row, cursor, 1, sixty);
    EXPECT_EQ(cursor - row, 16 + 4 + 101);
    for (const sCase& c : cases) {
        if (c.field == 1)
            continue;
        std::uint8_t* before = cursor;
        t.WriteStrField(row, cursor, c.field, c.text);
        EXPECT_EQ(cursor - before, c.moved) << c.field;
    }
    EXPECT_EQ(row[20], 100);
    EXPECT_EQ(dblrow::Get16(row, 20 + 101), 600);
    EXPECT_EQ(dblrow::Get16(row, 21 + 98), 0) << "a 0 character behind the text";

    std::uint8_t* reading = nullptr;
    for (const sCase& c : cases) {
        std::uint8_t* before = reading;
        const QString text = t.ReadStrField(row, &reading, c.field);
        EXPECT_EQ(text, c.text.left(c.stored)) << c.field;
        if (before != nullptr) {
            EXPECT_EQ(reading - before, c.moved) << c.field;
        }
    }
    EXPECT_EQ(reading, row + 16 + dblrow::FieldsSize(row)) << "behind the last text";
    EXPECT_EQ(t.ReadStrField(row, nullptr, 2), fourHundred.left(299)) << "found by walking the prefixes";
    EXPECT_EQ(t.ReadStrField(row, nullptr, 0), QString()) << "not a text";
    EXPECT_EQ(t.ReadStrField(nullptr, nullptr, 1), QString());
}

TEST_F(DBLiteAccessTest, DamagedTextsAreNeverReadOrWrittenOutsideTheRow)
{
    const DBLiteFieldDesc texts[3] = {Field(0x1204, 4), Field(0x4502, 600), Field(0x4201, 100)};
    TDBLiteTable& t = Open(texts, 3);
    TDBLiteWriteGuard writer(t);
    std::uint8_t* row = t.InsertRow(nullptr, -600, false); // 4 + 2 + 101 bytes
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(dblrow::FieldsSize(row), 107);

    std::uint8_t* cursor = nullptr;
    t.WriteStrField(row, cursor, 1, QString(300, u'z'));
    EXPECT_EQ(dblrow::Get16(row, 20), 2 + 2 * 49) << "cut to the 103 bytes the row has left";
    EXPECT_EQ(cursor, row + 16 + 106);
    std::uint8_t* end = cursor;
    t.WriteStrField(row, cursor, 2, QStringLiteral("no room left"));
    EXPECT_EQ(cursor, end);

    dblrow::Set16(row, 20, 0xFFF0); // a length far past the row
    std::uint8_t* reading = nullptr;
    EXPECT_EQ(t.ReadStrField(row, &reading, 1), QString());
    EXPECT_EQ(t.ReadStrField(row, nullptr, 2), QString()) << "the walk to it passes the end";
    dblrow::Set16(row, 20, 0); // never written: no characters
    EXPECT_EQ(t.ReadStrField(row, nullptr, 1), QString());
}

TEST_F(DBLiteAccessTest, SetFieldIntKeepsIndexesAndTakesAutoincrement)
{
    TDBLiteTable& t = Open();
    const RowId a = Insert({1, 7, 1, 0, 0});
    const RowId b = Insert({2, 7, 2, 0, 0});
    TDBLiteWriteGuard writer(t);
    std::uint8_t* row = t.Map().RowAddress(b);
    EXPECT_FALSE(t.SetFieldInt(row, 0, 1)) << "key 1 is a's";
    EXPECT_EQ(t.GetFieldInt(row, 0), 2u);
    EXPECT_TRUE(t.SetFieldInt(row, 0, 20));
    EXPECT_EQ(t.LookupKey(0, 20), b);
    EXPECT_EQ(t.LookupKey(0, 2), 0u);

    EXPECT_TRUE(t.SetFieldInt(row, 1, 9));
    DBLiteCursor seven;
    EXPECT_EQ(t.Map().RowIdOf(t.FindNextRow(1, 7, seven)), a);
    EXPECT_EQ(t.FindNextRow(1, 7, seven), nullptr);

    EXPECT_TRUE(t.SetFieldInt(row, 3, -1));
    EXPECT_EQ(t.GetFieldInt(row, 3), 0xFFFFu) << "the low 16 bits";
    EXPECT_TRUE(t.SetFieldInt(row, 4, 1000));
    EXPECT_EQ(t.GetFieldInt(row, 4), 3u) << "the counter's next value, not the one given";
    EXPECT_FALSE(t.SetFieldInt(row, 5, 1)) << "no such field";
}

TEST_F(DBLiteAccessTest, CopyRowDataStaysInsideTheRow)
{
    TDBLiteTable& t = Open();
    const RowId a = Insert({0x0102030405060708, 0, 0, 0, 0});
    std::shared_lock<TSrwLock> reader(t.RowLock());
    const std::uint8_t* row = t.Map().RowAddress(a);
    std::uint8_t buffer[40];
    std::memset(buffer, 0xEE, sizeof(buffer));
    t.CopyRowData(row, buffer, 0);
    EXPECT_EQ(buffer[0], 0x08);
    EXPECT_EQ(buffer[26], 0xEE) << "length 0 copies the row's 26 bytes";
    t.CopyRowData(row, buffer, 40);
    EXPECT_EQ(buffer[39], 0) << "what the row does not hold is zero";
    t.CopyRowData(nullptr, buffer, 40);
}

TEST_F(DBLiteAccessTest, ReadRowDataReadsWhatTheMappingHolds)
{
    TDBLiteTable& t = Open();
    const RowId a = Insert({0x0102030405060708, 0, 0, 0, 0}, true);
    const RowId b = Insert({9, 0, 0, 0, 0});
    {
        TDBLiteWriteGuard writer(t);
        EXPECT_TRUE(t.SetFieldInt(t.Map().RowAddress(b), 3, 0x1234));
    }
    // Pages written through the mapping and then dropped from the process
    // keep their bytes, for the mapping and for the file alike.
    t.Map().ReleasePages();
    auto check = [&](const char* when, std::uint32_t holderOfA) {
        SCOPED_TRACE(when);
        std::shared_lock<TSrwLock> reader(t.RowLock());
        for (const RowId id : {a, b}) {
            std::uint8_t mapped[40];
            std::uint8_t read[40];
            std::memset(read, 0xEE, sizeof(read));
            t.CopyRowData(t.Map().RowAddress(id), mapped, sizeof(mapped));
            std::uint32_t holder = 7;
            ASSERT_TRUE(t.ReadRowData(id, read, sizeof(read), holder));
            EXPECT_EQ(std::memcmp(mapped, read, sizeof(read)), 0) << "the row's 26 bytes, then zeros";
            EXPECT_EQ(holder, id == a ? holderOfA : 0u);
        }
        EXPECT_EQ(t.GetFieldInt(t.Map().RowAddress(b), 3), 0x1234u);
        std::uint8_t buffer[40];
        std::uint32_t holder = 0;
        const std::uint64_t size = t.Map().MappedSize();
        for (const RowId id : {RowId(0), RowId(t.BeginRows() - 1), RowId(size - 8), RowId(size)})
            EXPECT_FALSE(t.ReadRowData(id, buffer, sizeof(buffer), holder)) << "no row header at " << id;
    };
    check("open", GetCurrentThreadId());
    // Closed, the file ends behind its last row: that row reads to its end.
    EXPECT_TRUE(t.UnlockRow(a, true));
    EXPECT_EQ(t.CloseTable(), eDBLiteResult::Ok);
    EXPECT_EQ(t.OpenTable(2), eDBLiteResult::Ok);
    ASSERT_LT(t.Map().MappedSize(), b + 16 + 40);
    check("reopened", 0);
}

TEST_F(DBLiteAccessTest, RowsPlacedAcrossDroppedPagesKeepTheirBytes)
{
    // Rows of 30 KB: the table drops the mapping's pages every 8 MiB placed,
    // a few times over 700 rows; each row keeps what was written into it.
    constexpr std::uint32_t kText = 30000;
    const DBLiteFieldDesc wide[2] = {Field(0x1208, 8, 1), Field(0x2200, kText)};
    TDBLiteTable& t = Open(wide, 2);
    std::vector<std::uint8_t> data(8 + kText);
    for (std::int64_t k = 1; k <= 700; ++k) {
        std::memcpy(data.data(), &k, 8);
        std::memset(data.data() + 8, int('a' + k % 26), kText);
        TDBLiteWriteGuard writer(t);
        ASSERT_NE(t.InsertRow(data.data(), 0, false), nullptr) << k;
    }
    std::shared_lock<TSrwLock> reader(t.RowLock());
    for (std::int64_t k = 1; k <= 700; ++k) {
        const std::uint8_t* row = t.FindRow(0, std::uint64_t(k));
        ASSERT_NE(row, nullptr) << k;
        std::vector<std::uint8_t> read(8 + kText);
        t.CopyRowData(row, read.data(), std::uint32_t(read.size()));
        std::int64_t key = 0;
        std::memcpy(&key, read.data(), 8);
        EXPECT_EQ(key, k);
        EXPECT_EQ(read[8], std::uint8_t('a' + k % 26)) << k;
        EXPECT_EQ(read.back(), std::uint8_t('a' + k % 26)) << k;
    }
}

// --- Deleting by key ----------------------------------------------------------------------

TEST_F(DBLiteAccessTest, DeleteRowsByKeyForEachIndexKind)
{
    TDBLiteTable& t = Open();
    // Runs of the run key 5 and 6 interleaved as a scan writes them.
    const RowId r1 = Insert({1, 70, 5, 4, 0});
    const RowId r2 = Insert({2, 70, 5, 4, 0});
    const RowId r3 = Insert({3, 71, 6, 4, 0});
    const RowId r4 = Insert({4, 70, 5, 9, 0}, true); // held by this thread
    const RowId r5 = Insert({5, 72, 6, 4, 0});
    (void)r3;
    (void)r5;
    TDBLiteWriteGuard writer(t);
    auto alive = [&](RowId id) { return dblrow::Status(t.Map().RowAddress(id)) == 'C'; };

    EXPECT_EQ(t.DeleteRowsByKey(2, 5), 3) << "the run of 5, the held row counted too";
    EXPECT_EQ(H().iRowCount, 3u);
    EXPECT_TRUE(alive(r4));
    EXPECT_FALSE(alive(r1));
    EXPECT_FALSE(alive(r2));
    EXPECT_EQ(t.LookupKey(0, 1), 0u);
    EXPECT_EQ(t.LookupKey(0, 2), 0u);
    DBLiteCursor cursor;
    EXPECT_EQ(t.Map().RowIdOf(t.FindNextRow(1, 70, cursor)), r4) << "the other indexes lost the deleted rows";
    EXPECT_EQ(t.FindNextRow(1, 70, cursor), nullptr);

    EXPECT_EQ(t.DeleteRowsByKey(1, 70), 1) << "kind 3: the held row is counted, not deleted";
    EXPECT_EQ(H().iRowCount, 3u);
    EXPECT_EQ(t.DeleteRowsByKey(3, 4), 2) << "kind 0: a scan";
    EXPECT_EQ(H().iRowCount, 1u);
    EXPECT_EQ(t.DeleteRowsByKey(0, 4), 1) << "kind 1";
    EXPECT_EQ(H().iRowCount, 1u);
    EXPECT_EQ(t.DeleteRowsByKey(0, 99), 0);
}

TEST_F(DBLiteAccessTest, DeleteRowsByKeyEmptiesATableAndItsIndexes)
{
    TDBLiteTable& t = Open();
    for (int k = 0; k < 300; ++k)
        ASSERT_NE(Insert({k, k % 3, k / 100, 0, 0}), 0u);
    TDBLiteWriteGuard writer(t);
    EXPECT_EQ(t.DeleteRowsByKey(1, 0), 100);
    EXPECT_EQ(t.DeleteRowsByKey(1, 1), 100);
    EXPECT_EQ(t.DeleteRowsByKey(1, 2), 100);
    EXPECT_EQ(H().iRowCount, 0u);
    EXPECT_EQ(H().tFirstRowID, 0u);
    for (int k = 0; k < 300; k += 37)
        EXPECT_EQ(t.LookupKey(0, std::uint64_t(k)), 0u) << k;
    EXPECT_EQ(t.LookupKey(2, 0), 0u);
    EXPECT_NE(t.InsertRow(KeyedData({1, 0, 0, 0, 0}).data(), 0, false), nullptr) << "usable again";
    EXPECT_EQ(H().tFirstRowID, 608u);
}

TEST_F(DBLiteAccessTest, OrderedMapKindsDeleteNothing)
{
    const DBLiteFieldDesc maps[2] = {Field(0x1208, 8, 4), Field(0x1208, 8, 5)};
    TDBLiteTable& t = Open(maps, 2);
    TDBLiteWriteGuard writer(t);
    std::uint64_t data[2] = {3, 4};
    ASSERT_NE(t.InsertRow(data, 0, false), nullptr);
    EXPECT_EQ(t.DeleteRowsByKey(0, 3), 0);
    EXPECT_EQ(t.DeleteRowsByKey(1, 4), 0);
    EXPECT_EQ(H().iRowCount, 1u);
}

// --- Statistics text ----------------------------------------------------------------------

TEST_F(DBLiteAccessTest, StatisticsTextOfAnOpenTable)
{
    TDBLiteTable& t = Open(kSmall, 2);
    QStringList lines;
    t.StatisticsText(lines);
    const QStringList empty = {
        QStringLiteral("Table opened Level 2"),
        QStringLiteral("Filesize: 24000 bytes"),
        QStringLiteral("# Row normal (Header/Count): 0/0"),
        QStringLiteral("# Row link (Count): 0"),
        QStringLiteral("BFLS=00000260000000000000000000000000"),
        QStringLiteral("# ExtendId: 1"),
        QStringLiteral("File size: 24000 bytes. 23 kb. (1 MapViews)"),
        QStringLiteral("Free place b/t rows: 0%"),
        QStringLiteral("Free place at end of file: 23392 bytes. (974 rows.)"),
        QString(),
        QStringLiteral("# LR=0"),
    };
    EXPECT_EQ(lines, empty);

    for (int k = 0; k < 4; ++k) {
        TDBLiteWriteGuard writer(t);
        std::int32_t data[2] = {k, k};
        ASSERT_NE(t.InsertRow(data, 0, k == 1), nullptr);
    }
    RemoveRow(t, 632); // the held row: folded into the first
    RemoveRow(t, 608); // the first row of the window: a link row
    {
        TDBLiteWriteGuard writer(t);
        dblrow::SetLockId(t.Map().RowAddress(656), 77);
    }
    lines.clear();
    t.StatisticsText(lines);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[2], QStringLiteral("# Row normal (Header/Count): 2/2"));
    EXPECT_EQ(lines[3], QStringLiteral("# Row link (Count): 1"));
    EXPECT_EQ(lines[4], QStringLiteral("BFLS=" "00000260" "00000260" "000002A8" "00000260"));
    // Room for 4 rows of 24 bytes up to the last, 2 of them taken.
    EXPECT_EQ(lines[7], QStringLiteral("Free place b/t rows: 50%"));
    EXPECT_EQ(lines[8], QStringLiteral("Free place at end of file: 23296 bytes. (970 rows.)"));
    EXPECT_EQ(lines[10], QStringLiteral("# LR=1"));

    t.Header()->iRowCount = 5;
    lines.clear();
    t.StatisticsText(lines);
    EXPECT_EQ(lines[2], QStringLiteral("# Row normal (Header/Count): 5/2 !!!!!"));
    t.Header()->iRowCount = 2;
}

TEST_F(DBLiteAccessTest, StatisticsTextOfClosedAndBusyTablesAndGrowthSteps)
{
    TDBLiteTable& t = Open(kSmall, 2);
    ASSERT_EQ(t.CloseTable(), eDBLiteResult::Ok);
    QStringList lines;
    t.StatisticsText(lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Table closed!!!")});

    // An opening that waits for the table's lock keeps the table busy.
    t.RowLock().lock();
    std::future<int> opening = std::async(std::launch::async, [&] { return t.OpenTable(2); });
    while (t.State() != eDBLiteState::Busy)
        std::this_thread::yield();
    lines.clear();
    t.StatisticsText(lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Table busy!!!")});
    t.RowLock().unlock();
    EXPECT_EQ(opening.get(), eDBLiteResult::Ok);
    t.RegisterThread(0);

    // A closed empty table is cut to 608 bytes, below the first size of the
    // schedule (step 1); its first row grows it to 1.5 times that size (step 2).
    lines.clear();
    t.StatisticsText(lines);
    EXPECT_EQ(lines[1], QStringLiteral("Filesize: 608 bytes"));
    EXPECT_EQ(lines[5], QStringLiteral("# ExtendId: 1"));
    EXPECT_EQ(lines[8], QStringLiteral("Free place at end of file: 0 bytes. (0 rows.)"));
    PlaceRow(t, 8);
    lines.clear();
    t.StatisticsText(lines);
    EXPECT_EQ(lines[1], QStringLiteral("Filesize: 36000 bytes"));
    EXPECT_EQ(lines[5], QStringLiteral("# ExtendId: 2"));
}

TEST(DBLiteHex, UInt128ToHex)
{
    std::uint8_t value[16] = {};
    value[0] = 1;
    EXPECT_EQ(UInt128ToHex(value), QString(31, u'0') + u'1');
    for (int k = 0; k < 16; ++k)
        value[k] = static_cast<std::uint8_t>(0x11 * k);
    EXPECT_EQ(UInt128ToHex(value), QStringLiteral("FFEEDDCCBBAA99887766554433221100")) << "bytes 8 to 15 first";
}

} // namespace
