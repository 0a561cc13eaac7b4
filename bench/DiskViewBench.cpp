// The source tree's listing of one folder of 100,000 files and 5,000
// subfolders: the files into the file grid and the folders into the tree,
// beside a bare walk of the folder's entries (the floor); then the refresh of
// the folder's subtree after one subfolder was added, beside the listing of
// its folders alone.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>

#include "BenchApplication.h"
#include "widgets/PaintBox.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "ui/DiskView.h"
#include "ui/TreeEx.h"

namespace {

constexpr int kFiles = 100000;
constexpr int kFolders = 5000;

// Made once for the whole run; removed when the process ends.
const QString& BigFolder()
{
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quenlowe-diskview-XXXXXX"));
        const QByteArray base = QFile::encodeName(made->path());
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray name = base + "/Holiday photo " + QByteArray::number(i) + ".jpg";
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        for (int i = 0; i < kFolders; ++i)
            ::mkdir((base + "/Album " + QByteArray::number(i)).constData(), 0755);
        std::atexit([] { delete dir; });
        return made;
    }();
    static const QString path = dir->path();
    return path;
}

struct DiskViewBench
{
    DiskViewBench()
    {
        grid.setColumnCount(3);
        grid.setRowCount(1);
        box = new TPaintBox;
        host.setWidget(box);
        tree.Init([](TTeDir*, int) {}, &host, box, nullptr, nullptr, nullptr);
        view = std::make_unique<TDiskView>(&tree, &grid, 1, true, TCloudFolderBoxes{});
    }
    ~DiskViewBench()
    {
        tree.Clear();
        view.reset();
    }

    // The folder as a volume node of its own, without children.
    TTeDir* FreshNode()
    {
        delete node;
        const TTeDirOptions options{1, 0, 1, 1, 1, 0, 0};
        node = tree.AddNode(view->Computer, tenDiskFixed, BigFolder(), BigFolder(), QString(), &options);
        return node;
    }

    // Before any widget member.
    bool application = (EnsureApplication(), true);
    QTableWidget grid;
    QScrollArea host;
    TPaintBox* box = nullptr;
    TTreeEx tree;
    std::unique_ptr<TDiskView> view;
    TTeDir* node = nullptr;
};

void BM_DiskViewFloorWalk(benchmark::State& state)
{
    const QString pattern = BigFolder() + QStringLiteral("/*");
    for (auto _ : state) {
        TFindFile find;
        WIN32_FIND_DATAW data;
        std::int64_t entries = 0;
        for (bool any = find.First(pattern, data); any; any = find.Next(data)) {
            benchmark::DoNotOptimize(FindDataName(data));
            ++entries;
        }
        if (entries != kFiles + kFolders)
            state.SkipWithError("the folder lost entries");
    }
    state.SetItemsProcessed(state.iterations() * (kFiles + kFolders));
}
BENCHMARK(BM_DiskViewFloorWalk)->Iterations(3)->Unit(benchmark::kMillisecond);

// files 1: the files into the grid and the folders into the tree; files 0:
// the folders alone.
void BM_DiskViewListFolder(benchmark::State& state)
{
    const bool files = state.range(0) != 0;
    BigFolder();
    DiskViewBench bench;
    for (auto _ : state) {
        state.PauseTiming();
        TTeDir* node = bench.FreshNode();
        state.ResumeTiming();
        bench.view->ListFolder(node, true, files);
        benchmark::DoNotOptimize(node->ChildCount());
        if (node->ChildCount() != kFolders || (files && bench.grid.rowCount() != kFiles + 1))
            state.SkipWithError("the listing lost entries");
    }
    state.SetItemsProcessed(state.iterations() * (files ? kFiles + kFolders : kFolders));
}
BENCHMARK(BM_DiskViewListFolder)->Arg(1)->Arg(0)->ArgName("files")->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DiskViewRefreshSubTree(benchmark::State& state)
{
    BigFolder();
    DiskViewBench bench;
    TTeDir* node = bench.FreshNode();
    bench.view->ListFolder(node, true, false);
    node->ToggleExpand();
    const QByteArray added = QFile::encodeName(BigFolder() + QStringLiteral("/Album new"));
    for (auto _ : state) {
        state.PauseTiming();
        if (TTeDir* old = node->FindChildByPath(QStringLiteral("Album new")))
            delete old;
        ::mkdir(added.constData(), 0755);
        state.ResumeTiming();
        bench.view->RefreshSubTree(node);
        state.PauseTiming();
        ::rmdir(added.constData());
        if (node->ChildCount() != kFolders + 1)
            state.SkipWithError("the refresh missed the new folder");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kFiles + kFolders));
}
BENCHMARK(BM_DiskViewRefreshSubTree)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
