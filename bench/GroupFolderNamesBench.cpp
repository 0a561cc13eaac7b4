// The folder names of 100,000 groups of 2 files (no cache database) with
// "Group Id", "File name" and "Period" ticked under the default prefix and
// delimiter, as the subfolder dialog builds them when the user presses OK.
// Beside its floor in the same run: a loop over the same groups that makes
// the same lines from the same numbers by hand (the group number padded,
// the name copied up to its dot, the local date and time through
// localtime_r, each field through QString::number). Counters, the best of
// the iterations: op_ms, floor_ms and ratio.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGroups.h"
#include "lib/LibClassPackedDate.h"
#include "platform/WinTime.h"
#include "results/GroupFolderNames.h"
#include "results/ItemStates.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kGroups = 100000;
constexpr int kIterations = 5;

struct sNamedGroups
{
    sNamedGroups()
    {
        scan = MakeBenchScan();
        TGroupPool* pool = scan->Pools()[0].get();
        TBenchFiles files(*scan, QStringLiteral("/photos"));
        sNewGroups record;
        record.Init(0);
        // Dates a little over a minute apart from 2021-07-04 on.
        const std::int64_t start = 1625356800;
        AddBenchGroups(*pool, record, kGroups, 2, [&](int n) {
            TScanItem* item = files.Item(n);
            const std::time_t seconds = start + std::int64_t(n) * 61;
            item->SetCriteriaDate(std::int64_t(kFileTimeUnixEpoch + std::uint64_t(seconds) * kFileTimePerSecond));
            std::tm local{};
            localtime_r(&seconds, &local);
            item->day = std::uint16_t(TPackedDate::Pack(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
            return item;
        });
        groups = record.placed;
    }

    std::unique_ptr<TScan> scan;
    std::vector<TGroupItems*> groups;
    // The results' states of the files (none written: each reads as fresh).
    TItemStates states;
};

template <class Fn>
double Time(Fn fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

QString Padded(int value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

// The same lines, written by hand.
void FloorLines(const std::vector<TGroupItems*>& groups, QStringList& lines)
{
    lines.reserve(qsizetype(groups.size()));
    int number = 0;
    for (const TGroupItems* group : groups) {
        const TScanItem* item = group->items[0];
        const QStringView name = item->name.View();
        const std::time_t seconds =
            std::time_t((std::uint64_t(item->CriteriaDate()) - kFileTimeUnixEpoch) / kFileTimePerSecond);
        std::tm local{};
        localtime_r(&seconds, &local);
        const TPackedDate day(item->day);
        QString line = QStringLiteral("Group_{") + Padded(++number, 6) + QStringLiteral("}{");
        line += name.left(std::max<qsizetype>(0, name.lastIndexOf(u'.')));
        line += QStringLiteral("}{") + Padded(day.Year(), 4) + Padded(day.Month(), 2) + Padded(day.Day(), 2)
                + QLatin1Char(' ') + Padded(local.tm_hour, 2) + Padded(local.tm_min, 2) + Padded(local.tm_sec, 2)
                + QLatin1Char('}');
        lines.append(line);
    }
}

void BM_GroupFolderNames(benchmark::State& state)
{
    static sNamedGroups s;
    const std::vector<std::int32_t> kinds = {eFolderNameKind::GroupId, eFolderNameKind::FileName,
                                             eFolderNameKind::Period};
    const sFolderNaming naming = MakeFolderNaming(false, QStringLiteral("Group_"), QStringLiteral("{}"));
    double opMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        QStringList lines;
        const double ms = Time([&] { BuildGroupFolderNames(s.states, s.groups, kinds, naming, lines); });
        state.PauseTiming();
        QStringList floor;
        const double floorTime = Time([&] { FloorLines(s.groups, floor); });
        if (floor != lines)
            state.SkipWithError("the floor's lines differ from the names");
        state.ResumeTiming();
        opMs = opMs == 0 ? ms : std::min(opMs, ms);
        floorMs = floorMs == 0 ? floorTime : std::min(floorMs, floorTime);
    }
    state.counters["op_ms"] = opMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = opMs / floorMs;
}
BENCHMARK(BM_GroupFolderNames)->Unit(benchmark::kMillisecond)->Iterations(kIterations);

} // namespace
