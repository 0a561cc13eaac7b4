// The content comparison of two scan items on files in the page cache,
// without a cache database (every level is computed anew): a pair of equal
// files read whole (level 1 then level 2), and pairs of equal-size files told
// apart by their first 4 KiB (level 1 only), for each hash algorithm. Then the
// identical-files grouping of a generated tree on one thread: 2,000 files of
// log-uniform sizes from 1 KiB to 256 KiB, a quarter of them copies, a tenth
// same-size decoys with one byte changed at the start, middle or end.

#include <cmath>
#include <cstring>
#include <random>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "lib/LibClassStringsBank.h"
#include "platform/FileSystem.h"
#include "scan/ContentHash.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/ScanFileX.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

QByteArray Noise(qsizetype size, std::uint64_t seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    std::uint64_t x = seed | 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        bytes[i] = char(x);
    }
    return bytes;
}

class TBenchSearch
{
public:
    explicit TBenchSearch(std::int32_t hashAlgo)
    {
        // Identical files: equal sizes and contents, nothing else.
        sCriteria criteria;
        criteria.FileName = criteria.FileExt = criteria.FilePath = criteria.FileDay = -1;
        criteria.FileDateTime.Value = -1;
        criteria.FileSize = {0, uPercent, 0, uPercent};
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        // No cache: every level is computed.
        sScanServices services;
        services.settings.HashAlgo = hashAlgo;
        services.caseFolding = [](const QString&) { return false; };
        scan = std::make_unique<TScanRecord>(criteria, sScanParams(), services);
        pool = std::make_unique<TGroupPool>(scan.get(), 0);
        device = std::make_unique<TGroopPoolDevice>(pool.get());
    }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
        return name;
    }
    std::unique_ptr<TScanItem> Item(const QString& name)
    {
        WIN32_FIND_DATAW data = FindData(name);
        sFoundFile found;
        found.folder = dir.path();
        found.findData = &data;
        return std::make_unique<TScanItem>(found, device.get(), pool.get(), true);
    }
    WIN32_FIND_DATAW FindData(const QString& name)
    {
        BY_HANDLE_FILE_INFORMATION info;
        GetFileInformationByPath(dir.filePath(name), info);
        WIN32_FIND_DATAW data{};
        data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        data.nFileSizeHigh = info.nFileSizeHigh;
        data.nFileSizeLow = info.nFileSizeLow;
        data.ftLastWriteTime = info.ftLastWriteTime;
        std::memcpy(data.cFileName, name.utf16(), std::size_t(name.size()) * 2);
        return data;
    }

    QTemporaryDir dir;
    std::unique_ptr<TScanContext> scan;
    std::unique_ptr<TGroupPool> pool;
    std::unique_ptr<TGroopPoolDevice> device;
};

void BM_CompareEqualFiles(benchmark::State& state)
{
    TBenchSearch search(std::int32_t(state.range(0)));
    const QByteArray bytes = Noise(8 << 20, 1);
    search.Write(QStringLiteral("a"), bytes);
    search.Write(QStringLiteral("b"), bytes);
    for (auto _ : state) {
        auto a = search.Item(QStringLiteral("a"));
        auto b = search.Item(QStringLiteral("b"));
        if (!CompareContent(a.get(), b.get(), 100, nullptr))
            state.SkipWithError("not equal");
    }
    state.SetBytesProcessed(state.iterations() * 2 * bytes.size());
}
BENCHMARK(BM_CompareEqualFiles)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_CompareDecoys(benchmark::State& state)
{
    TBenchSearch search(std::int32_t(state.range(0)));
    constexpr int kPairs = 64;
    for (int i = 0; i < kPairs; ++i) {
        QByteArray bytes = Noise(64 << 10, std::uint64_t(i) + 7);
        search.Write(QStringLiteral("x%1").arg(i), bytes);
        bytes[100] = char(bytes[100] ^ 1);
        search.Write(QStringLiteral("y%1").arg(i), bytes);
    }
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            auto a = search.Item(QStringLiteral("x%1").arg(i));
            auto b = search.Item(QStringLiteral("y%1").arg(i));
            if (CompareContent(a.get(), b.get(), 100, nullptr))
                state.SkipWithError("decoy taken for a copy");
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_CompareDecoys)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_GroupIdenticalFiles(benchmark::State& state)
{
    TBenchSearch search(4);
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> logSize(std::log(1024.0), std::log(256.0 * 1024.0));
    std::vector<QString> names;
    std::vector<QByteArray> originals;
    constexpr int kFiles = 2000;
    while (int(names.size()) < kFiles) {
        const int n = int(names.size());
        const QString name = QStringLiteral("f%1").arg(n);
        if (n % 4 == 3 && !originals.empty()) {
            names.push_back(search.Write(name, originals[generator() % originals.size()]));
        } else if (n % 10 == 9 && !originals.empty()) {
            QByteArray decoy = originals[generator() % originals.size()];
            const qsizetype at = n % 3 == 0 ? 0 : n % 3 == 1 ? decoy.size() / 2 : decoy.size() - 1;
            decoy[at] = char(decoy[at] ^ 0x5A);
            names.push_back(search.Write(name, decoy));
        } else {
            originals.push_back(Noise(qsizetype(std::exp(logSize(generator))), std::uint64_t(n) * 977));
            names.push_back(search.Write(name, originals.back()));
        }
    }
    std::int64_t groups = 0;
    for (auto _ : state) {
        TScanFileX pool(search.scan.get(), 0);
        TGroopPoolDevice* device = pool.AddDevicePool(QStringLiteral("disk"), 1, false);
        for (const QString& name : names) {
            WIN32_FIND_DATAW data = search.FindData(name);
            sFoundFile found;
            found.folder = search.dir.path();
            found.findData = &data;
            device->AddNewItem(found, true);
        }
        pool.MergeDevicePools();
        TFileXRunMatcher matcher(&pool, nullptr, nullptr);
        sItemRuns runs;
        while (pool.GetNextContentBatch(runs))
            matcher.MatchBatch(runs);
        delete matcher.TakeNewGroups();
        groups = pool.foundGroups->Count();
    }
    state.counters["groups"] = double(groups);
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_GroupIdenticalFiles)->Unit(benchmark::kMillisecond);

} // namespace
