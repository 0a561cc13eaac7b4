// The results grid's exports (CSV, HTML, XML, JSON) of 100,000 groups of 10
// files, all selected, over 10,000 files of a scratch folder (files share
// them, so the look at each file's times is warm). Beside each, in the same
// run, its floor: the same bytes written with one write, plus one statx per
// exported file.
// Counters, means over the iterations: export_ms, items_per_s,
// floor_write_ms, floor_statx_ms and ratio (export / floor).

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "BenchApplication.h"
#include "BenchGroups.h"
#include "BenchResultsWindow.h"
#include "app/MsgDlg.h"
#include "results/ScanGrid.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kGroups = 100000;
constexpr int kItemsPerGroup = 10;
constexpr int kFiles = 10000;
constexpr int kBatch = 1000;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct sExportSetup
{
    sExportSetup()
    {
        const QByteArray folder = QFile::encodeName(scratch.path());
        for (int f = 0; f < kFiles; ++f) {
            const QByteArray path = folder + "/file" + QByteArray::number(f) + ".jpg";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                ::close(fd);
            paths.push_back(path);
        }
        scan = MakeBenchScan();
        TGroupPool* pool = scan->Pools()[0].get();
        TBenchFiles files(*scan, scratch.path(), kFiles);
        const auto item = [&](int n) { return files.Item(n); };
        results = std::make_unique<TScanResults>(scan.get());
        results->ObserveSearch();
        grid = std::make_unique<TScanDrawGrid>(scan.get(), nullptr, &window, *results);
        int n = 0;
        for (int b = 0; b < kGroups / kBatch; ++b) {
            sNewGroups record;
            record.Init(0);
            for (int g = 0; g < kBatch; ++g) {
                TGroupItems* group = pool->NewGroup(item(n), item(n + 1));
                n += 2;
                for (int i = 2; i < kItemsPerGroup; ++i)
                    group->AddItem(item(n++));
                record.AddGroup(group);
                record.placed.push_back(group);
            }
            results->AddResultGroups(record);
        }
        grid->Results().SelectAll();
    }

    QTemporaryDir scratch;
    std::vector<QByteArray> paths;
    TBenchResultsWindow window;
    std::unique_ptr<TScan> scan;
    std::unique_ptr<TScanResults> results;
    std::unique_ptr<TScanDrawGrid> grid;
};

sExportSetup& Setup()
{
    EnsureApplication();
    static sExportSetup setup;
    return setup;
}

void RunExportBench(benchmark::State& state, eExportFormat format, const char* suffix)
{
    sExportSetup& setup = Setup();
    SetMsgDlgHandler([](const QString&, int, int, int, QObject*) { return mrOk; });
    const QString out = setup.scratch.filePath(QStringLiteral("export.") + QLatin1StringView(suffix));
    const QByteArray floorOut =
        QFile::encodeName(setup.scratch.filePath(QStringLiteral("floor.") + QLatin1StringView(suffix)));
    const std::int64_t items = std::int64_t(kGroups) * kItemsPerGroup;
    Clock::duration exportTotal{}, floorWriteTotal{}, floorStatTotal{};
    double bytesWritten = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        setup.grid->Results().Export(format, out);
        const auto exported = Clock::now() - start;

        state.PauseTiming();
        QFile written(out);
        written.open(QIODevice::ReadOnly);
        const QByteArray bytes = written.readAll();
        state.ResumeTiming();

        const auto writeStart = Clock::now();
        const int fd = ::open(floorOut.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            benchmark::DoNotOptimize(::write(fd, bytes.constData(), std::size_t(bytes.size())));
            ::close(fd);
        }
        const auto floorWrite = Clock::now() - writeStart;
        const auto statStart = Clock::now();
        struct statx stx {};
        for (std::int64_t i = 0; i < items; ++i)
            benchmark::DoNotOptimize(::statx(AT_FDCWD, setup.paths[std::size_t(i % kFiles)].constData(),
                                             AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &stx));
        const auto floorStat = Clock::now() - statStart;

        exportTotal += exported;
        floorWriteTotal += floorWrite;
        floorStatTotal += floorStat;
        bytesWritten = double(bytes.size());
    }
    const double runs = double(state.iterations());
    state.counters["export_ms"] = Milliseconds(exportTotal) / runs;
    state.counters["items_per_s"] = double(items) * runs / std::chrono::duration<double>(exportTotal).count();
    state.counters["floor_write_ms"] = Milliseconds(floorWriteTotal) / runs;
    state.counters["floor_statx_ms"] = Milliseconds(floorStatTotal) / runs;
    state.counters["ratio"] = Milliseconds(exportTotal) / Milliseconds(floorWriteTotal + floorStatTotal);
    state.counters["bytes"] = bytesWritten;
    SetMsgDlgHandler({});
}
void BM_ScanGridExportCSV(benchmark::State& state)
{
    RunExportBench(state, eExportFormat::CSV, "csv");
}
void BM_ScanGridExportHTML(benchmark::State& state)
{
    RunExportBench(state, eExportFormat::HTML, "html");
}
void BM_ScanGridExportXML(benchmark::State& state)
{
    RunExportBench(state, eExportFormat::XML, "xml");
}
void BM_ScanGridExportJSON(benchmark::State& state)
{
    RunExportBench(state, eExportFormat::JSON, "json");
}
BENCHMARK(BM_ScanGridExportCSV)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanGridExportHTML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanGridExportXML)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanGridExportJSON)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
