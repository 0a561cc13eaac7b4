// A table's indexes: the index object each column gets, keys added and
// removed with their refusals, key orders, rows found by key, by cursor,
// along a run and by scanning, integer columns read, keys read only from
// inside a row, and the build from the rows in file order with its drop.

#include <cstring>
#include <limits>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "DBLiteFixture.h"
#include "DbtreeCheck.h"
#include "dblite/DBLite.h"
#include "platform/WinHeap.h"

namespace {

using namespace dbltest;

// One column of each kind and key width, and two that get no index whatever
// their kind says.
const DBLiteFieldDesc kIndexed[9] = {
    {{}, 2, 0x1410, 16, 1, 0}, // 0: 128-bit, unique
    {{}, 1, 0x1204, 4, 3, 0},  // 1: int32, non-unique
    {{}, 1, 0x1201, 1, 1, 0},  // 2: int8, unique
    {{}, 1, 0x1304, 4, 1, 0},  // 3: float, unique
    {{}, 1, 0x1208, 8, 2, 0},  // 4: int64, unique run
    {{}, 1, 0x1102, 2, 4, 0},  // 5: uint16, ordered map unique
    {{}, 1, 0x1204, 4, 5, 0},  // 6: int32, ordered map non-unique
    {{}, 1, 0x2200, 20, 1, 0}, // 7: fixed text
    {{}, 1, 0x1420, 32, 1, 0}, // 8: 256-bit
};
constexpr std::uint32_t kIndexedData = 91;
const std::uint32_t kAt[9] = {0, 16, 20, 21, 25, 33, 35, 39, 59};

struct sValues
{
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    std::int32_t many = 0;
    std::int8_t small = 0;
    float real = 0;
    std::int64_t run = 0;
    std::uint16_t mapped = 0;
    std::int32_t mappedMany = 0;
};

// Distinct values in every unique column for n, the same n in the others.
sValues Values(int n)
{
    sValues v;
    v.lo = 0x1000 + std::uint64_t(n);
    v.hi = 0xABCDEFu;
    v.many = n;
    v.small = static_cast<std::int8_t>(n);
    v.real = float(n) + 0.5f;
    v.run = 1000 + n;
    v.mapped = static_cast<std::uint16_t>(500 + n);
    v.mappedMany = n;
    return v;
}

QByteArray Encode(const sValues& v)
{
    QByteArray data(kIndexedData, '\0');
    char* p = data.data();
    std::memcpy(p + kAt[0], &v.lo, 8);
    std::memcpy(p + kAt[0] + 8, &v.hi, 8);
    std::memcpy(p + kAt[1], &v.many, 4);
    std::memcpy(p + kAt[2], &v.small, 1);
    std::memcpy(p + kAt[3], &v.real, 4);
    std::memcpy(p + kAt[4], &v.run, 8);
    std::memcpy(p + kAt[5], &v.mapped, 2);
    std::memcpy(p + kAt[6], &v.mappedMany, 4);
    std::memcpy(p + kAt[7], "T\0e\0x\0t\0", 8);
    return data;
}

std::uint32_t FloatBits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

class DBLiteIndexTest : public ::testing::Test
{
protected:
    TDBLiteTable& Open(const DBLiteFieldDesc* fields = kIndexed, int count = 9, const QString& name = "TX")
    {
        table = std::make_unique<TDBLiteTable>(dir.path(), name, fields, count, 1, 0);
        EXPECT_EQ(table->CreateTable(false), eDBLiteResult::Ok);
        EXPECT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
        return *table;
    }

    // Places a row holding data, then adds its keys as an insertion does.
    RowId Insert(const QByteArray& data, int* refused = nullptr)
    {
        const RowId id = PlaceRow(*table, std::uint32_t(data.size()));
        TDBLiteWriteGuard writer(*table);
        std::uint8_t* row = table->Map().RowAddress(id);
        std::memcpy(row + kDBLiteRowHeaderSize, data.constData(), std::size_t(data.size()));
        const int result = table->AddRowKeys(row);
        if (refused != nullptr)
            *refused = result;
        return id;
    }

    int AddKeys(RowId id, int field = -1)
    {
        TDBLiteWriteGuard writer(*table);
        return table->AddRowKeys(table->Map().RowAddress(id), field);
    }

    void RemoveKeys(RowId id, int field = -1)
    {
        TDBLiteWriteGuard writer(*table);
        table->RemoveRowKeys(table->Map().RowAddress(id), field);
    }

    RowId IdOf(const std::uint8_t* row) { return row != nullptr ? table->Map().RowIdOf(row) : 0; }

    RowId Find(int field, std::uint64_t key)
    {
        std::shared_lock<TSrwLock> reader(table->RowLock());
        return IdOf(table->FindRow(field, key));
    }

    RowId Find128(std::uint64_t lo, std::uint64_t hi)
    {
        std::shared_lock<TSrwLock> reader(table->RowLock());
        return IdOf(table->FindRow128(0, sDBLiteKey128{lo, hi}));
    }

    // Every row of a key of a non-unique column, through a fresh cursor.
    std::vector<RowId> Rows(int field, std::uint64_t key)
    {
        std::shared_lock<TSrwLock> reader(table->RowLock());
        DBLiteCursor cursor;
        std::vector<RowId> out;
        while (const std::uint8_t* row = table->FindNextRow(field, key, cursor))
            out.push_back(IdOf(row));
        EXPECT_EQ(table->FindNextRow(field, key, cursor), nullptr) << "null again after the end";
        return out;
    }

    std::vector<RowId> RunRows(int field, std::uint64_t key, bool scan)
    {
        std::shared_lock<TSrwLock> reader(table->RowLock());
        std::vector<RowId> out;
        std::uint8_t* row = nullptr;
        while ((row = scan ? table->FindNextRowScan(field, key, row) : table->FindNextRowT2(field, key, row)))
            out.push_back(IdOf(row));
        return out;
    }

    template <class T>
    const T* IndexAt(int field)
    {
        return dynamic_cast<const T*>(table->IndexOf(field));
    }

    QTemporaryDir dir;
    std::unique_ptr<TDBLiteTable> table;
};

TEST_F(DBLiteIndexTest, EachIndexedColumnGetsItsObject)
{
    TDBLiteTable& t = Open();
    ASSERT_TRUE(t.HasIndexes());
    const struct
    {
        int field;
        bool tree;
        int width;
        bool unique;
    } expected[] = {{0, true, 16, true}, {1, true, 4, false}, {2, true, 1, true}, {3, true, 4, true},
                    {4, true, 8, true},  {5, false, 2, true}, {6, false, 4, false}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.field);
        if (e.tree) {
            const auto* tree = IndexAt<DBLiteBTreeIndex>(e.field);
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(tree->KeyWidth(), e.width);
            EXPECT_EQ(tree->Unique(), e.unique);
            EXPECT_EQ(tree->Root(), nullptr) << "no rows, no keys";
        } else {
            const auto* map = IndexAt<DBLiteStdIndex>(e.field);
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->KeyWidth(), e.width);
            EXPECT_EQ(map->Unique(), e.unique);
            EXPECT_EQ(map->Size(), 0u);
        }
    }
    EXPECT_EQ(t.IndexOf(7), nullptr) << "a text column declared unique gets no index";
    EXPECT_EQ(t.IndexOf(8), nullptr) << "nor does a 256-bit column";
    EXPECT_EQ(t.IndexOf(9), nullptr);

    // Its rows add no key there and are found by nothing.
    const RowId a = Insert(Encode(Values(1)));
    EXPECT_EQ(t.LookupKey(7, 0x65005400u), 0u);
    std::uint8_t key256[32] = {};
    EXPECT_EQ(t.LookupKey256(8, key256), 0u);
    EXPECT_EQ(Find128(Values(1).lo, Values(1).hi), a);
}

TEST_F(DBLiteIndexTest, ATableWithoutIndexedColumnsKeepsEmptyEntries)
{
    TDBLiteTable& t = Open(kSmall, 2, "TS");
    EXPECT_TRUE(t.HasIndexes());
    EXPECT_EQ(t.IndexOf(0), nullptr);
    EXPECT_EQ(t.IndexOf(1), nullptr);
    int refused = 0;
    const RowId a = Insert(QByteArray(8, '\x01'), &refused);
    EXPECT_EQ(refused, -1);
    RemoveKeys(a);
    EXPECT_EQ(t.LookupKey(0, 0x01010101u), 0u);
    EXPECT_EQ(t.Heap().Size(), 0u);
}

TEST_F(DBLiteIndexTest, UniqueKeysRefuseDuplicatesAndKeepTheFirstRow)
{
    Open();
    int refused = 0;
    const RowId a = Insert(Encode(Values(1)), &refused);
    ASSERT_EQ(refused, -1);

    // Refused at the int8 column: the keys of columns 0 and 1 went in and
    // stay until the caller takes them out; column 2 still names a.
    sValues v = Values(2);
    v.small = Values(1).small;
    const RowId b = Insert(Encode(v), &refused);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(Find(2, std::uint8_t(Values(1).small)), a);
    EXPECT_EQ(Find128(v.lo, v.hi), b);
    EXPECT_EQ(Rows(1, 2), std::vector<RowId>{b});
    EXPECT_EQ(Find(4, std::uint64_t(v.run)), 0u) << "nothing behind the refused column";
    for (int field = 0; field < refused; ++field)
        RemoveKeys(b, field);
    EXPECT_EQ(Find128(v.lo, v.hi), 0u);
    EXPECT_EQ(Find128(Values(1).lo, Values(1).hi), a);

    // The ordered map refuses the same way.
    v = Values(3);
    v.mapped = Values(1).mapped;
    Insert(Encode(v), &refused);
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(Find(5, Values(1).mapped), a);

    // Removing a unique key takes it out whatever row it names.
    RemoveKeys(b, 2);
    EXPECT_EQ(Find(2, std::uint8_t(Values(1).small)), 0u);
}

TEST_F(DBLiteIndexTest, ARunKeepsItsFirstRow)
{
    TDBLiteTable& t = Open();
    const RowId a = Insert(Encode(Values(1)));
    sValues v = Values(2);
    v.run = Values(1).run;
    int refused = 0;
    const RowId b = Insert(Encode(v), &refused);
    EXPECT_EQ(refused, -1) << "a later row of a run is no refusal";
    EXPECT_EQ(t.LookupKey(4, std::uint64_t(v.run)), a);
    RemoveKeys(b, 4);
    EXPECT_EQ(t.LookupKey(4, std::uint64_t(v.run)), 0u) << "either row takes the key out";
}

TEST_F(DBLiteIndexTest, NonUniqueKeysListTheirRowsInFileOrder)
{
    TDBLiteTable& t = Open();
    const RowId a = Insert(Encode(Values(1)));
    const RowId other = Insert(Encode(Values(2)));
    sValues v = Values(3);
    v.many = 1;
    v.mappedMany = 1;
    const RowId b = Insert(Encode(v));
    ASSERT_LT(a, b);

    for (int field : {1, 6}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(Rows(field, 1), (std::vector<RowId>{a, b}));
        EXPECT_EQ(Rows(field, 2), std::vector<RowId>{other});
        EXPECT_TRUE(Rows(field, 77).empty()) << "an absent key gives null at once";
    }
    EXPECT_EQ(AddKeys(a, 1), 1) << "a row already listed under its key";
    EXPECT_EQ(AddKeys(a, 6), -1) << "the ordered map's result is not looked at";
    EXPECT_EQ(Rows(6, 1), (std::vector<RowId>{a, b}));

    RemoveKeys(a);
    EXPECT_EQ(Find(5, Values(1).mapped), 0u);
    EXPECT_EQ(Rows(1, 1), std::vector<RowId>{b});
    EXPECT_EQ(Rows(6, 1), std::vector<RowId>{b});
    RemoveKeys(b);
    EXPECT_EQ(t.LookupKey(1, 1), 0u) << "its last row takes the key out";
    EXPECT_EQ(t.LookupKey(6, 1), 0u);
    RemoveKeys(b); // keys that are not there: nothing happens
    EXPECT_EQ(Rows(1, 2), std::vector<RowId>{other});
}

TEST_F(DBLiteIndexTest, KeysAreTheColumnsBytesAsUnsignedNumbers)
{
    Open();
    sValues v = Values(1);
    v.small = -1;
    v.real = 0.0f;
    const RowId a = Insert(Encode(v));
    v = Values(2);
    v.small = 127;
    v.real = -0.0f;
    int refused = 0;
    const RowId b = Insert(Encode(v), &refused);
    EXPECT_EQ(refused, -1) << "0.0 and -0.0 are two keys";
    EXPECT_EQ(Find(3, FloatBits(0.0f)), a);
    EXPECT_EQ(Find(3, FloatBits(-0.0f)), b);

    EXPECT_EQ(Find(2, 255), a) << "an int8 -1 is the key 255";
    EXPECT_EQ(Find(2, std::numeric_limits<std::uint64_t>::max()), a) << "only the column's width counts";
    const auto* tree = IndexAt<DBLiteBTreeIndex>(2);
    TTreeCheck<std::uint8_t> check(*tree);
    std::vector<sTreeEntry<std::uint8_t>> entries;
    ASSERT_TRUE(check.Walk(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, 127);
    EXPECT_EQ(entries[1].key, 255) << "and sorts after 127";

    // 16-byte keys that differ only in their last eight bytes.
    v = Values(1);
    v.small = 3;
    v.real = 3;
    v.run = 3;
    v.mapped = 3;
    v.hi = 0x1;
    const RowId c = Insert(Encode(v), &refused);
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(Find128(Values(1).lo, 0x1), c);
    EXPECT_EQ(Find128(Values(1).lo, Values(1).hi), a);
}

TEST_F(DBLiteIndexTest, FindersKeepToTheirKinds)
{
    TDBLiteTable& t = Open();
    const RowId a = Insert(Encode(Values(1)));
    EXPECT_EQ(Find(1, 1), 0u) << "FindRow on a non-unique column";
    EXPECT_EQ(Find(6, 1), 0u);
    EXPECT_EQ(Find(4, 1001), a) << "FindRow on a run column";
    EXPECT_EQ(Find(5, 501), a) << "and on an ordered map";
    EXPECT_EQ(Find(5, (std::uint64_t(1) << 16) + 501), a) << "of the key, the column's width counts";
    EXPECT_EQ(Find(0, Values(1).lo), 0u) << "a 64-bit key does not search a 16-byte column";
    {
        std::shared_lock<TSrwLock> reader(t.RowLock());
        DBLiteCursor cursor;
        EXPECT_EQ(t.FindNextRow(2, 1, cursor), nullptr);
        EXPECT_EQ(cursor.position, -1) << "the cursor is not touched";
        EXPECT_EQ(cursor.offsets, nullptr);
        EXPECT_EQ(t.FindNextRowT2(1, 1, nullptr), nullptr);
        EXPECT_EQ(t.FindRow(42, 1), nullptr);
        EXPECT_EQ(t.FindNextRowScan(-1, 1, nullptr), nullptr);
    }
    EXPECT_EQ(t.LookupKey(3, FloatBits(1.5f)), a);
    EXPECT_EQ(t.LookupKey(1, 1), 1u) << "a non-unique key gives the number of its rows";
}

// Rows of the similarity-hash tables: a file's number in a 4-byte run column.
const DBLiteFieldDesc kHash[3] = {
    {{}, 1, 0x1204, 4, 2, 0},
    {{}, 1, 0x1202, 2, 0, 0},
    {{}, 1, 0x1208, 8, 0, 0},
};

QByteArray Hash(std::int32_t file, std::int16_t part)
{
    QByteArray data(14, '\0');
    std::memcpy(data.data(), &file, 4);
    std::memcpy(data.data() + 4, &part, 2);
    return data;
}

TEST_F(DBLiteIndexTest, RunsAreWalkedFromTheirIndexedRowToTheTableEnd)
{
    TDBLiteTable& t = Open(kHash, 3, "TH");
    const RowId a = Insert(Hash(5, 1));
    const RowId b = Insert(Hash(5, 2));
    const RowId other = Insert(Hash(7, 1));
    const RowId c = Insert(Hash(5, 3));
    EXPECT_EQ(RunRows(0, 5, false), (std::vector<RowId>{a, b, c})) << "rows of other keys between are stepped over";
    EXPECT_EQ(RunRows(0, 7, false), std::vector<RowId>{other});
    EXPECT_TRUE(RunRows(0, 6, false).empty());

    // The key's index moves to b: a row of the key before it is never given.
    RemoveKeys(a);
    EXPECT_EQ(AddKeys(b), -1);
    EXPECT_EQ(RunRows(0, 5, false), (std::vector<RowId>{b, c}));
    EXPECT_EQ(RunRows(0, 5, true), (std::vector<RowId>{a, b, c})) << "the scan starts at the first row";

    // The lookup takes the column's four bytes; the walks compare all 64 bits.
    const std::uint64_t wide = (std::uint64_t(1) << 32) + 5;
    EXPECT_EQ(Find(0, wide), b);
    EXPECT_TRUE(RunRows(0, wide, false).empty());
    EXPECT_TRUE(RunRows(0, wide, true).empty());

    EXPECT_EQ(RunRows(1, 1, true), (std::vector<RowId>{a, other})) << "a column without an index";

    // A link row whose bytes still hold the key is no row of the run.
    RemoveRow(t, a);
    {
        TDBLiteWriteGuard writer(t);
        dblrow::SetFieldsSize(t.Map().RowAddress(a), 14);
    }
    EXPECT_EQ(RunRows(0, 5, true), (std::vector<RowId>{b, c}));
    {
        std::shared_lock<TSrwLock> reader(t.RowLock());
        std::uint8_t* row = t.Map().RowAddress(a);
        EXPECT_EQ(t.GetFieldInt(row, 0), 5u);
        EXPECT_EQ(t.GetFieldInt(nullptr, 0), 0u);
    }
}

TEST_F(DBLiteIndexTest, IntegerColumnsReadWidenedWithZeros)
{
    const DBLiteFieldDesc fields[4] = {Field(0x1202, 2), Field(0x1304, 4), Field(0x1201, 1), Field(0x2200, 8)};
    TDBLiteTable& t = Open(fields, 4, "TI");
    QByteArray data(15, '\0');
    const std::int16_t minusTwo = -2;
    const float real = 2.5f;
    std::memcpy(data.data(), &minusTwo, 2);
    std::memcpy(data.data() + 2, &real, 4);
    data[6] = char(0x80);
    const RowId a = Insert(data);
    const RowId b = Insert(QByteArray(15, '\x01'));
    std::shared_lock<TSrwLock> reader(t.RowLock());
    std::uint8_t* row = t.Map().RowAddress(a);
    EXPECT_EQ(t.GetFieldInt(row, 0), 65534u);
    EXPECT_EQ(t.GetFieldInt(row, 1), 0u) << "a float is not read";
    EXPECT_EQ(t.GetFieldInt(row, 2), 128u);
    EXPECT_EQ(t.GetFieldInt(row, 3), 0u);
    EXPECT_EQ(t.FindNextRowScan(0, 65534, nullptr), row);
    std::uint8_t* first = t.FindNextRowScan(3, 0, nullptr);
    EXPECT_EQ(IdOf(first), a) << "on a text column every normal row matches 0";
    EXPECT_EQ(IdOf(t.FindNextRowScan(3, 0, first)), b);
}

// A row's keys are read only from inside its data: a row too short for a
// column, or a length prefix that points past the row, gives the column as
// refused and reads nothing behind the row.
TEST_F(DBLiteIndexTest, KeysOutsideTheRowAreRefused)
{
    const DBLiteFieldDesc fields[3] = {Field(0x1204, 4, 1), Field(0x4201, 50), Field(0x1204, 4, 1)};
    TDBLiteTable& t = Open(fields, 3, "TV");
    QByteArray good(4 + 1 + 10 + 4, '\0');
    good[0] = 1;
    good[4] = 10;
    good[15] = 7;
    const RowId a = Insert(good);
    EXPECT_EQ(Find(2, 7), a) << "found behind the text by its prefix";

    QByteArray lying = good;
    lying[0] = 2;
    lying[4] = char(200); // the text would end far beyond the row
    int refused = 0;
    const RowId b = Insert(lying, &refused);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(Find(0, 2), b) << "the keys before it went in";

    int shortRefused = 0;
    Insert(QByteArray(3, '\x09'), &shortRefused);
    EXPECT_EQ(shortRefused, 0) << "three bytes cannot hold a four-byte key";
    EXPECT_EQ(Find(0, 0x090909), 0u);

    std::shared_lock<TSrwLock> reader(t.RowLock());
    EXPECT_EQ(t.GetFieldInt(t.Map().RowAddress(b), 2), 0u);
    EXPECT_EQ(t.FindNextRowScan(2, 0, nullptr), nullptr) << "a column outside the row matches nothing";
}

TEST_F(DBLiteIndexTest, AThreadThatNeverRegisteredCannotAddKeys)
{
    TDBLiteTable& t = Open();
    const RowId a = PlaceRow(t, kIndexedData);
    std::string error;
    {
        TDBLiteWriteGuard writer(t);
        std::uint8_t* row = t.Map().RowAddress(a);
        std::memcpy(row + kDBLiteRowHeaderSize, Encode(Values(1)).constData(), kIndexedData);
        std::thread([&] {
            try {
                t.AddRowKeys(row);
            } catch (const std::out_of_range& e) {
                error = e.what();
            }
        }).join();
    }
    EXPECT_EQ(error, "invalid map<K, T> key");
    EXPECT_EQ(Find128(Values(1).lo, Values(1).hi), 0u) << "nothing added";
    EXPECT_EQ(IndexAt<DBLiteBTreeIndex>(0)->Root(), nullptr);
}

// --- Build and drop -------------------------------------------------------------------------

TEST_F(DBLiteIndexTest, OpeningBuildsFromTheRowsAndClosingDrops)
{
    TDBLiteTable& t = Open();
    std::vector<RowId> rows;
    for (int n = 1; n <= 200; ++n)
        rows.push_back(Insert(Encode(Values(n))));
    const std::size_t heapUsed = t.Heap().Size();
    ASSERT_EQ(t.CloseTable(), eDBLiteResult::Ok);
    EXPECT_FALSE(t.HasIndexes());
    EXPECT_EQ(t.Heap().Size(), 0u) << "dropped node by node";

    ASSERT_EQ(t.OpenTable(1), eDBLiteResult::Ok);
    EXPECT_FALSE(t.HasIndexes()) << "level 1 has none";
    ASSERT_EQ(t.OpenTable(2), eDBLiteResult::Ok);
    const std::size_t packed = t.Heap().Size();
    EXPECT_LT(packed, heapUsed) << "the same keys in fuller nodes";
    for (int n : {1, 150, 200}) {
        EXPECT_EQ(Find128(Values(n).lo, Values(n).hi), rows[std::size_t(n - 1)]);
        EXPECT_EQ(Find(5, Values(n).mapped), rows[std::size_t(n - 1)]);
        EXPECT_EQ(Rows(1, std::uint64_t(n)), std::vector<RowId>{rows[std::size_t(n - 1)]});
    }
    t.BuildIndexes(); // a list exists: nothing changes
    EXPECT_EQ(t.Heap().Size(), packed);

    ASSERT_EQ(t.ClearTable(), eDBLiteResult::Ok);
    EXPECT_NE(IndexAt<DBLiteBTreeIndex>(0), nullptr) << "clearing leaves empty indexes of the same kinds";
    EXPECT_EQ(IndexAt<DBLiteBTreeIndex>(0)->Root(), nullptr);
    EXPECT_EQ(IndexAt<DBLiteStdIndex>(6)->Size(), 0u);
    EXPECT_EQ(t.Heap().Size(), 0u);
    EXPECT_EQ(Find128(Values(1).lo, Values(1).hi), 0u);

    ASSERT_EQ(t.CloseTable(), eDBLiteResult::Ok);
    t.DropIndexes(); // no list: nothing happens
    EXPECT_FALSE(t.HasIndexes());
}

// Damage written into a closed file: a link row whose bytes still hold a
// key, and a normal row that repeats the unique key of a row before it.
TEST_F(DBLiteIndexTest, TheBuildSkipsLinkRowsAndKeepsTheFirstOfTwoKeys)
{
    TDBLiteTable& t = Open();
    const RowId a = Insert(Encode(Values(1)));
    const RowId b = Insert(Encode(Values(2)));
    const RowId c = Insert(Encode(Values(3)));
    const RowId d = Insert(Encode(Values(4)));
    RemoveKeys(a);
    RemoveRow(t, a); // the first row of its window stays as a link row
    ASSERT_EQ(RowHeader(t, a).at(1), 'L');
    ASSERT_EQ(t.CloseTable(), eDBLiteResult::Ok);

    const QString path = t.GetFileName();
    Write16(path, a + 12, kIndexedData); // its data is all there again
    WriteAt(path, c + 16 + kAt[2], QByteArray(1, char(Values(2).small)));

    ASSERT_EQ(t.OpenTable(2), eDBLiteResult::Ok);
    EXPECT_EQ(Find128(Values(1).lo, Values(1).hi), 0u) << "a link row adds no key";
    EXPECT_EQ(Rows(1, 1), std::vector<RowId>{});
    EXPECT_EQ(Find(2, 2), b) << "the first row in file order keeps the key";
    EXPECT_EQ(Find128(Values(3).lo, Values(3).hi), c) << "the keys before the refused column stay";
    EXPECT_EQ(Rows(1, 3), std::vector<RowId>{c});
    EXPECT_EQ(Find(3, FloatBits(Values(3).real)), 0u) << "none behind it";
    EXPECT_EQ(Find128(Values(4).lo, Values(4).hi), d) << "the build goes on behind it";
    EXPECT_EQ(Find(2, 4), d);
}

TEST_F(DBLiteIndexTest, AfterAStopTheIndexesAreLeftToTheHeap)
{
    TDBLiteTable& t = Open();
    for (int n = 1; n <= 50; ++n)
        Insert(Encode(Values(n)));
    ASSERT_EQ(t.CloseTable(), eDBLiteResult::Ok);

    t.SetStop();
    ASSERT_EQ(t.OpenTable(2), eDBLiteResult::Ok);
    ASSERT_TRUE(t.HasIndexes());
    EXPECT_NE(IndexAt<DBLiteBTreeIndex>(0), nullptr) << "the objects are made";
    EXPECT_EQ(IndexAt<DBLiteBTreeIndex>(0)->Root(), nullptr) << "the walk stops before the next row";
    EXPECT_EQ(t.Heap().Size(), 0u);

    // Keys added since stay in place when the table closes.
    Insert(Encode(Values(99)));
    const std::size_t used = t.Heap().Size();
    ASSERT_GT(used, 0u);
    ASSERT_EQ(t.CloseTable(), eDBLiteResult::Ok);
    EXPECT_TRUE(t.HasIndexes());
    EXPECT_EQ(t.Heap().Size(), used) << "nothing freed one by one";
    table.reset(); // the heap takes them along
}

// A sparse file over 4 GiB: rows placed at its end have offsets that 32 bits
// cannot hold, and the index gives them back whole, also after a build.
TEST_F(DBLiteIndexTest, RowOffsetsPastFourGiBAreKeptWhole)
{
    const DBLiteFieldDesc fields[2] = {Field(0x1410, 16, 1), Field(0x1204, 4, 3)};
    auto big = std::make_unique<TDBLiteTable>(dir.path(), QStringLiteral("TBIG"), fields, 2, 1, 0);
    ASSERT_EQ(big->CreateTable(false), eDBLiteResult::Ok);
    const QString path = big->GetFileName();
    constexpr std::uint32_t kView = 655360;
    const std::uint32_t windows = std::uint32_t((std::uint64_t(1) << 32) / kView) + 2;
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(std::uint64_t(kView) * windows + 70000)), 0);
        std::uint8_t row[16 + 20] = {};
        row[1] = 'C';
        row[12] = 20;
        ASSERT_EQ(pwrite(fd, row, sizeof(row), 608), off_t(sizeof(row)));
        std::uint8_t link[16] = {};
        link[1] = 'L';
        for (std::uint64_t k = 1; k <= windows; ++k)
            ASSERT_EQ(pwrite(fd, link, 16, off_t(k * kView)), 16);
        ::close(fd);
    }
    const RowId lastLink = std::uint64_t(kView) * windows;
    Write64(path, 544, 1);
    Write64(path, 576, 608);
    Write64(path, 584, lastLink);

    table = std::move(big);
    ASSERT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    QByteArray data(20, '\0');
    data[0] = 0x42;
    data[16] = 9;
    const RowId a = Insert(data);
    data[0] = 0x43;
    const RowId b = Insert(data);
    ASSERT_EQ(a, lastLink);
    ASSERT_GT(b, std::uint64_t(1) << 32);
    EXPECT_EQ(Find128(0x42, 0), a);
    EXPECT_EQ(Rows(1, 9), (std::vector<RowId>{a, b}));

    ASSERT_EQ(table->CloseTable(), eDBLiteResult::Ok);
    ASSERT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    EXPECT_EQ(Find128(0x43, 0), b);
    EXPECT_EQ(Rows(1, 9), (std::vector<RowId>{a, b}));
    EXPECT_EQ(Find128(0, 0), 608u) << "the row at the start";
    table.reset();
    QFile::remove(path);
}

} // namespace
