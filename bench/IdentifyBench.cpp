// File identification of a tree of small files (100 folders of 1000 files),
// warm, with an empty cache database: every file passes the filters, its item
// is built and its row looked up. Beside it, in the same run, the bare
// TFindFile walk of the same tree: identification should stay within twice
// the walk's time.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include <QDir>
#include <QTemporaryDir>

#include "BenchWalk.h"
#include "BenchDatabase.h"
#include "common/FixedPerceivedTypes.h"
#include "common/ScanCriteriaFixtures.h"
#include "dblite/DBLiteDesc.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassStringsBank.h"
#include "media/IdCards.h"
#include "platform/FileSystem.h"
#include "platform/SystemPath.h"
#include "scan/FileIdentify.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"

namespace {

constexpr int kFolders = 100;

class TTree
{
public:
    explicit TTree(int files)
    {
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = dir.path() + QStringLiteral("/folder") + QString::number(f);
            QDir().mkpath(folder);
            for (int i = f; i < files; i += kFolders) {
                QByteArray path;
                EncodePath(folder + QStringLiteral("/file") + QString::number(i) + QStringLiteral(".jpg"), path);
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0) {
                    (void)!::write(fd, "0123456789", std::size_t(1 + i % 10));
                    ::close(fd);
                }
            }
        }
    }
    QString Path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

TTree& Tree(int files)
{
    static TTree tree(files);
    return tree;
}

void BM_FindFileWalk(benchmark::State& state)
{
    const TTree& tree = Tree(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(WalkFileCount(tree.Path()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindFileWalk)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Identify(benchmark::State& state)
{
    const TTree& tree = Tree(int(state.range(0)));
    QTemporaryDir dbDir;
    const std::unique_ptr<TDBLiteDesc> database = OpenBenchDatabase(dbDir.path());
    TDBLiteDesc& db = *database;
    TStringsBank bank(true);
    TIdCardsExt cards(sDarkExtLists{}, testutil::TFixedPerceivedTypes());

    TDeviceList devices;
    devices.push_back(std::make_unique<TDevice>());
    devices.back()->AddPath(devices.back()->GetPathRoot(tree.Path()));
    sScanServices services;
    services.database = &db;
    services.stringsBank = &bank;
    services.cards = &cards;
    services.devices = &devices;
    const sCriteria criteria = testutil::IdenticalFilesCriteria();
    sScanParams params;
    sIdentifySources sources;
    sources.checkedPaths = {tree.Path()};

    std::int64_t items = 0;
    for (auto _ : state) {
        TScanRecord scan(criteria, params, services);
        std::array<std::unique_ptr<TGroupPool>, 4> pools;
        std::array<TGroupPool*, 4> byKind{};
        for (int kind = 0; kind < 4; ++kind) {
            pools[std::size_t(kind)] = std::make_unique<TGroupPool>(&scan, kind);
            pools[std::size_t(kind)]->AddDevicePool(QStringLiteral("0"), 1, false);
            byKind[std::size_t(kind)] = pools[std::size_t(kind)].get();
        }
        TFileIdentification engine(&scan, params, criteria, sources, byKind, &devices);
        engine.CreateDevicesPath();
        engine.Threads()[0]->Run();
        items = engine.Threads()[0]->ItemsAdded();
        state.PauseTiming(); // the items' release is not identification
        pools = {};
        state.ResumeTiming();
    }
    state.counters["items"] = double(items);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Identify)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
