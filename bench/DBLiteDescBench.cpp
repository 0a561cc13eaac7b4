// The file table's daily work, a million rows of it, beside SQLite doing the
// same in the same run: inserting rows keyed by a 128-bit key, finding each
// row by its key and reading a column, and updating one integer column of
// each row. The cache database takes its lock for each row; SQLite gets the
// same columns, an index on the key, WAL, synchronous off and one
// transaction per 10,000 rows. Keys are pseudo-random, as file keys are.
// Rows are found once in the order they were written (a repeated search
// meets its files in the same order) and once in a shuffled order. The
// counters give each side's seconds and SQLite's time divided by ours.

#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <shared_mutex>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "dblite/DBLiteDesc.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kBatch = 10000;
constexpr int kColumns = 25;

std::uint64_t SplitMix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<sDBLiteKey128> MakeKeys()
{
    std::vector<sDBLiteKey128> keys(kRows);
    std::uint64_t state = 42;
    for (sDBLiteKey128& key : keys) {
        key.lo = SplitMix(state);
        key.hi = SplitMix(state);
    }
    return keys;
}

// The values of row i's columns 1 to 24 (column 24, the row number, is the
// database's own on our side).
std::int64_t ColumnValue(int i, int column)
{
    return std::int64_t(i) * 31 + column;
}

// The 96 bytes of a file-table row, laid out as the table's columns.
void FillRow(std::uint8_t* data, const sDBLiteKey128& key, int i, const TDBLiteTable& tf)
{
    std::memset(data, 0, 96);
    std::memcpy(data, &key.lo, 8);
    std::memcpy(data + 8, &key.hi, 8);
    for (int c = 1; c < kColumns - 1; ++c) {
        const std::int64_t value = ColumnValue(i, c);
        const std::uint32_t width = tf.Fields()[c].size;
        std::memcpy(data + tf.FieldOffset(c) - kDBLiteRowHeaderSize, &value, width);
    }
}

double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fixed shuffle of the row indexes.
std::vector<int> MakeOrder()
{
    std::vector<int> order(kRows);
    for (int i = 0; i < kRows; ++i)
        order[std::size_t(i)] = i;
    std::uint64_t state = 7;
    for (int i = kRows - 1; i > 0; --i)
        std::swap(order[std::size_t(i)], order[std::size_t(SplitMix(state) % std::uint64_t(i + 1))]);
    return order;
}

struct sTimes
{
    double insert = 0;
    double find = 0;
    double findShuffled = 0;
    double update = 0;
};

sTimes RunDBLite(const QString& root, const std::vector<sDBLiteKey128>& keys, const std::vector<int>& order)
{
    QDir(root).mkdir(QStringLiteral("DB"));
    QDir(root).mkdir(QStringLiteral("DB_BCK"));
    TDBLiteDesc db(root + QStringLiteral("/DB"), 7);
    db.Open(0, false);
    while (db.GetOpenState() == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TDBLiteTable& tf = *db.TF;
    sTimes times;

    std::uint8_t data[96];
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRows; ++i) {
        FillRow(data, keys[std::size_t(i)], i, tf);
        TDBLiteWriteGuard writer(tf);
        if (tf.InsertRow(data, 0, false) == nullptr)
            throw std::runtime_error("insert refused");
    }
    times.insert = Since(start);

    std::uint64_t sum = 0;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRows; ++i) {
        std::shared_lock<TSrwLock> reader(tf.RowLock());
        sum += tf.GetFieldInt(tf.FindRow128(0, keys[std::size_t(i)]), 24);
    }
    times.find = Since(start);
    benchmark::DoNotOptimize(sum);
    if (sum != std::uint64_t(kRows) * (kRows + 1) / 2)
        throw std::runtime_error("rows not found");

    start = std::chrono::steady_clock::now();
    for (int i : order) {
        std::shared_lock<TSrwLock> reader(tf.RowLock());
        sum += tf.GetFieldInt(tf.FindRow128(0, keys[std::size_t(i)]), 24);
    }
    times.findShuffled = Since(start);
    benchmark::DoNotOptimize(sum);

    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRows; ++i) {
        TDBLiteWriteGuard writer(tf);
        tf.SetFieldInt(tf.FindRow128(0, keys[std::size_t(i)]), 21, i);
    }
    times.update = Since(start);
    return times;
}

void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error != nullptr ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return statement;
}

// Runs step(i) for every row, one transaction per batch.
template <class F>
double Batched(sqlite3* db, F&& step)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRows; ++i) {
        if (i % kBatch == 0)
            Exec(db, "BEGIN");
        step(i);
        if (i % kBatch == kBatch - 1 || i == kRows - 1)
            Exec(db, "COMMIT");
    }
    return Since(start);
}

void Run(sqlite3* db, sqlite3_stmt* statement, int expected)
{
    const int result = sqlite3_step(statement);
    if (result != expected)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(statement);
}

sTimes RunSQLite(const QString& root, const std::vector<sDBLiteKey128>& keys, const std::vector<int>& order)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(root + QStringLiteral("/TF.sqlite")).constData(), &db) != SQLITE_OK)
        throw std::runtime_error("sqlite open");
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=OFF");
    std::string create = "CREATE TABLE tf (k BLOB";
    std::string insert = "INSERT INTO tf VALUES (?";
    for (int c = 1; c < kColumns; ++c) {
        create += ", c" + std::to_string(c) + " INTEGER";
        insert += ", ?";
    }
    Exec(db, (create + ")").c_str());
    Exec(db, "CREATE UNIQUE INDEX tf_k ON tf (k)");
    sqlite3_stmt* add = Prepare(db, insert + ")");
    sqlite3_stmt* find = Prepare(db, "SELECT c24 FROM tf WHERE k = ?");
    sqlite3_stmt* update = Prepare(db, "UPDATE tf SET c21 = ? WHERE k = ?");
    sTimes times;

    times.insert = Batched(db, [&](int i) {
        sqlite3_bind_blob(add, 1, &keys[std::size_t(i)], 16, SQLITE_STATIC);
        for (int c = 1; c < kColumns - 1; ++c)
            sqlite3_bind_int64(add, c + 1, ColumnValue(i, c));
        sqlite3_bind_int64(add, kColumns, i + 1);
        Run(db, add, SQLITE_DONE);
    });
    std::uint64_t sum = 0;
    times.find = Batched(db, [&](int i) {
        sqlite3_bind_blob(find, 1, &keys[std::size_t(i)], 16, SQLITE_STATIC);
        if (sqlite3_step(find) != SQLITE_ROW)
            throw std::runtime_error("row not found");
        sum += std::uint64_t(sqlite3_column_int64(find, 0));
        sqlite3_reset(find);
    });
    times.findShuffled = Batched(db, [&](int k) {
        sqlite3_bind_blob(find, 1, &keys[std::size_t(order[std::size_t(k)])], 16, SQLITE_STATIC);
        if (sqlite3_step(find) != SQLITE_ROW)
            throw std::runtime_error("row not found");
        sum += std::uint64_t(sqlite3_column_int64(find, 0));
        sqlite3_reset(find);
    });
    benchmark::DoNotOptimize(sum);
    times.update = Batched(db, [&](int i) {
        sqlite3_bind_int64(update, 1, i);
        sqlite3_bind_blob(update, 2, &keys[std::size_t(i)], 16, SQLITE_STATIC);
        Run(db, update, SQLITE_DONE);
    });
    sqlite3_finalize(add);
    sqlite3_finalize(find);
    sqlite3_finalize(update);
    sqlite3_close(db);
    return times;
}

void BM_TFMillionVsSQLite(benchmark::State& state)
{
    const std::vector<sDBLiteKey128> keys = MakeKeys();
    const std::vector<int> order = MakeOrder();
    for (auto _ : state) {
        QTemporaryDir dir;
        const sTimes ours = RunDBLite(dir.path(), keys, order);
        const sTimes sqlite = RunSQLite(dir.path(), keys, order);
        state.counters["dblite_insert_s"] = ours.insert;
        state.counters["dblite_find_s"] = ours.find;
        state.counters["dblite_find_shuffled_s"] = ours.findShuffled;
        state.counters["dblite_update_s"] = ours.update;
        state.counters["sqlite_insert_s"] = sqlite.insert;
        state.counters["sqlite_find_s"] = sqlite.find;
        state.counters["sqlite_find_shuffled_s"] = sqlite.findShuffled;
        state.counters["sqlite_update_s"] = sqlite.update;
        state.counters["x_insert"] = sqlite.insert / ours.insert;
        state.counters["x_find"] = sqlite.find / ours.find;
        state.counters["x_find_shuffled"] = sqlite.findShuffled / ours.findShuffled;
        state.counters["x_update"] = sqlite.update / ours.update;
    }
}
BENCHMARK(BM_TFMillionVsSQLite)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
