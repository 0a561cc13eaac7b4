// 100,000 groups of 10 files arriving at a results grid in batches of 1,000,
// each batch listed, its rows sized and the grid repainted; beside them the
// same batches inserted into a QTableView over a QAbstractTableModel, its new
// rows sized and the view repainted. Counters: the whole insertion, the first
// and the last batch, in milliseconds.

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include "BenchApplication.h"
#include "results/ScanGrid.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kGroups = 100000;
constexpr int kItemsPerGroup = 10;
constexpr int kBatch = 1000;
constexpr int kViewWidth = 1200;
constexpr int kViewHeight = 800;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The search and its 100,000 groups, made once (no cache database).
struct sResults
{
    sResults()
    {
        sScanServices services;
        services.caseFolding = [](const QString&) { return false; };
        services.poolFactory = [](TScanContext* s, std::int32_t kind, bool) {
            return std::make_unique<TGroupPool>(s, kind);
        };
        sCriteria criteria;
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        scan = std::make_unique<TScan>(services, sScanParams(), criteria, QStringList(), false);
        TGroupPool* pool = scan->Pools()[0].get();
        TGroopPoolDevice* device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
        WIN32_FIND_DATAW data{};
        sFoundFile found;
        found.folder = QStringLiteral("/photos");
        found.findData = &data;
        const auto item = [&](int n) {
            data.nFileSizeLow = std::uint32_t(1000 + n % 977);
            const QString name = QStringLiteral("file%1.jpg").arg(n);
            std::memset(data.cFileName, 0, sizeof data.cFileName);
            std::memcpy(data.cFileName, name.utf16(), std::size_t(name.size()) * 2);
            return device->AddNewItem(found, false);
        };
        int n = 0;
        for (int b = 0; b < kGroups / kBatch; ++b) {
            auto record = std::make_unique<sNewGroups>();
            record->Init(0);
            for (int g = 0; g < kBatch; ++g) {
                TGroupItems* group = pool->NewGroup(item(n), item(n + 1));
                n += 2;
                for (int i = 2; i < kItemsPerGroup; ++i)
                    group->AddItem(item(n++));
                record->AddGroup(group);
                record->placed.push_back(group);
            }
            batches.push_back(std::move(record));
        }
    }
    void ForgetNumbers()
    {
        for (const auto& record : batches)
            for (TGroupItems* group : record->groups)
                group->GroupId = -1;
    }

    std::unique_ptr<TScan> scan;
    std::vector<std::unique_ptr<sNewGroups>> batches;
};

sResults& Results()
{
    EnsureApplication();
    static sResults results;
    return results;
}

void Report(benchmark::State& state, Clock::duration total, Clock::duration first, Clock::duration last)
{
    state.counters["total_ms"] = Milliseconds(total);
    state.counters["first_batch_ms"] = Milliseconds(first);
    state.counters["last_batch_ms"] = Milliseconds(last);
}

void BM_ResultsGridAddResultGroups(benchmark::State& state)
{
    sResults& results = Results();
    for (auto _ : state) {
        state.PauseTiming();
        results.ForgetNumbers();
        TScanDrawGrid grid(results.scan.get(), nullptr, nullptr);
        grid.resize(kViewWidth, kViewHeight);
        grid.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        Clock::duration first{};
        Clock::duration last{};
        const auto start = Clock::now();
        for (const auto& record : results.batches) {
            const auto batchStart = Clock::now();
            grid.AddResultGroups(*record);
            QCoreApplication::processEvents();
            last = Clock::now() - batchStart;
            if (first == Clock::duration{})
                first = last;
        }
        Report(state, Clock::now() - start, first, last);
        benchmark::DoNotOptimize(grid.RowCount());
    }
}
BENCHMARK(BM_ResultsGridAddResultGroups)->Unit(benchmark::kMillisecond)->Iterations(3);

// A model of rows and columns only: the view asks it for nothing but counts.
class TGroupsModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : columns; }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
    void Append(int count, int width)
    {
        beginInsertRows(QModelIndex(), rows, rows + count - 1);
        rows += count;
        columns = std::max(columns, width);
        endInsertRows();
    }
    int rows = 0;
    int columns = 1;
};

void BM_QTableViewInsertRows(benchmark::State& state)
{
    sResults& results = Results();
    for (auto _ : state) {
        state.PauseTiming();
        TGroupsModel model;
        model.columns = kItemsPerGroup + 1;
        QTableView view;
        view.setModel(&model);
        view.resize(kViewWidth, kViewHeight);
        view.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        Clock::duration first{};
        Clock::duration last{};
        const auto start = Clock::now();
        for (const auto& record : results.batches) {
            const auto batchStart = Clock::now();
            const int from = model.rows;
            model.Append(int(record->groups.size()), kItemsPerGroup + 1);
            for (int row = from; row < model.rows; ++row)
                view.setRowHeight(row, 120);
            QCoreApplication::processEvents();
            last = Clock::now() - batchStart;
            if (first == Clock::duration{})
                first = last;
        }
        Report(state, Clock::now() - start, first, last);
        benchmark::DoNotOptimize(model.rows);
    }
}
BENCHMARK(BM_QTableViewInsertRows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
