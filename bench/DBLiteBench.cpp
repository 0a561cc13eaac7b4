// Cost of the cache database's file layer: placing a row behind the last one
// (file growth included, as it comes), and opening a table, which walks and
// checks every row. Rows of 112 bytes, the size of the file table's rows.
// Files go to a temporary folder; making them is not timed.

#include <cstring>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "dblite/DBLite.h"

namespace {

const DBLiteFieldDesc kRow112[2] = {
    {{}, 2, 0x1410, 16, 1, 0},
    {{}, 1, 0x2100, 80, 0, 0},
};
constexpr std::uint32_t kData = 96;

void Place(TDBLiteTable& table)
{
    TDBLiteWriteGuard writer(table);
    std::uint8_t* previous = nullptr;
    std::uint8_t* place = nullptr;
    char kind = 0;
    table.FindPlace(previous, place, kind, kDBLiteRowHeaderSize + kData);
    if (kind == 'L')
        table.Header()->iRowCount += 1;
    else
        table.LinkNewRow(previous, place);
    dblrow::SetStatus(place, kDBLiteRowNormal);
    dblrow::SetLockId(place, 0);
    dblrow::SetFieldsSize(place, kData);
    std::memset(place + kDBLiteRowHeaderSize, 0x5A, kData);
}

void BM_PlaceRow(benchmark::State& state)
{
    QTemporaryDir dir;
    TDBLiteTable table(dir.path(), QStringLiteral("TF"), kRow112, 2, 9, 0);
    table.CreateTable(true);
    table.OpenTable(2);
    for (auto _ : state)
        Place(table);
    state.SetItemsProcessed(state.iterations());
    state.counters["file MB"] = double(table.Map().MappedSize()) / 1e6;
}
BENCHMARK(BM_PlaceRow);

void BM_OpenAndCheck(benchmark::State& state)
{
    QTemporaryDir dir;
    TDBLiteTable table(dir.path(), QStringLiteral("TF"), kRow112, 2, 9, 0);
    table.CreateTable(true);
    table.OpenTable(2);
    for (std::int64_t k = 0; k < state.range(0); ++k)
        Place(table);
    table.CloseTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.OpenTable(1));
        state.PauseTiming();
        table.CloseTable();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenAndCheck)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
