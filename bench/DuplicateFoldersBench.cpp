// The duplicate-folder search on a tree of 100,000 folders (100 folders of
// 1,000 leaves, each leaf two small files; 5 % of the leaves are copies of
// others), warm: the normal-mode walk that records the tree alone, with the
// bytes the tree holds per folder record and per file; and beside it the
// search step alone (index, listing hashes, comparisons, groups) with the
// files' content levels read from a filled cache.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <memory>
#include <random>

#include <QDir>
#include <QTemporaryDir>

#include "BenchDatabase.h"
#include "common/ScanCriteriaFixtures.h"
#include "dblite/DBLiteDesc.h"
#include "lib/LibClassStringsBank.h"
#include "platform/SystemPath.h"
#include "scan/DuplicateFolders.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"

namespace {

constexpr int kParents = 100;
constexpr int kLeaves = 1000;

void WriteFile(const QString& path, const std::vector<char>& bytes)
{
    QByteArray encoded;
    EncodePath(path, encoded);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    (void)!::write(fd, bytes.data(), bytes.size());
    ::close(fd);
}

class TFolderTree
{
public:
    TFolderTree()
    {
        std::mt19937_64 random(5);
        std::vector<std::vector<char>> first;
        std::vector<std::vector<char>> second;
        const auto content = [&random] {
            std::vector<char> bytes(1 + random() % 1023);
            for (char& c : bytes)
                c = char(random());
            return bytes;
        };
        for (int p = 0; p < kParents; ++p) {
            const QString parent = dir.path() + QStringLiteral("/p") + QString::number(p);
            for (int l = 0; l < kLeaves; ++l) {
                const QString leaf = parent + QStringLiteral("/l") + QString::number(l);
                QDir().mkpath(leaf);
                // One leaf in twenty is a copy of a leaf made before.
                if (!first.empty() && random() % 20 == 0) {
                    const std::size_t of = random() % first.size();
                    WriteFile(leaf + QStringLiteral("/a"), first[of]);
                    WriteFile(leaf + QStringLiteral("/b"), second[of]);
                    continue;
                }
                first.push_back(content());
                second.push_back(content());
                WriteFile(leaf + QStringLiteral("/a"), first.back());
                WriteFile(leaf + QStringLiteral("/b"), second.back());
            }
        }
        db = OpenBenchDatabase(dbDir.path());
        db->RegisterThread(0);
        services.database = db.get();
        services.stringsBank = &bank;
        sCriteria criteria = testutil::IdenticalFilesCriteria();
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        scan = std::make_unique<TScan>(services, sScanParams(), criteria, QStringList{dir.path()}, false);
    }
    QString Path() const { return dir.path(); }
    TGroupPool* Pool() const { return scan->Pools()[0].get(); }

    QTemporaryDir dir;
    QTemporaryDir dbDir;
    TStringsBank bank{true};
    std::unique_ptr<TDBLiteDesc> db;
    sScanServices services;
    std::unique_ptr<TScan> scan;
};

TFolderTree& Tree()
{
    static TFolderTree tree;
    return tree;
}

std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

void BM_DuplicateFoldersWalk(benchmark::State& state)
{
    TFolderTree& tree = Tree();
    std::size_t folders = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto search = std::make_unique<TDuplicateFolders>(tree.scan.get(), tree.scan.get(), false);
        search->ScanFolders({tree.Path()}, nullptr);
        state.PauseTiming();
        folders = search->Folders().size();
        bytes = HeapInUse() - before;
        search.reset();
        state.ResumeTiming();
    }
    state.counters["folders"] = double(folders);
    state.counters["bytes_per_folder"] = double(bytes) / double(folders);
    state.counters["bytes_per_file"] = double(bytes) / double(2 * kParents * kLeaves);
    state.SetItemsProcessed(state.iterations() * std::int64_t(folders));
}
BENCHMARK(BM_DuplicateFoldersWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare folder walk of the same tree, for scale.
std::int64_t Walk(const QString& folder)
{
    std::int64_t count = 1;
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(folder + QStringLiteral("/*"), data))
        return count;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            count += Walk(folder + u'/' + FindDataName(data));
    } while (find.Next(data));
    return count;
}

void BM_FindFileWalkOfFolders(benchmark::State& state)
{
    TFolderTree& tree = Tree();
    std::int64_t folders = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(folders = Walk(tree.Path()));
    state.counters["folders"] = double(folders);
    state.SetItemsProcessed(state.iterations() * folders);
}
BENCHMARK(BM_FindFileWalkOfFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuplicateFoldersSearch(benchmark::State& state)
{
    TFolderTree& tree = Tree();
    TGroupPool* pool = tree.Pool();
    // A first search fills the cache with the content levels it needs.
    {
        TDuplicateFolders search(tree.scan.get(), tree.scan.get(), false);
        search.ScanFolders({tree.Path()}, nullptr);
        search.Search(pool, nullptr, nullptr);
    }
    std::size_t groups = 0;
    std::size_t folders = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& device : pool->devicePools)
            device->FreeItems();
        auto search = std::make_unique<TDuplicateFolders>(tree.scan.get(), tree.scan.get(), false);
        search->ScanFolders({tree.Path()}, nullptr);
        folders = search->Folders().size();
        state.ResumeTiming();
        search->Search(pool, nullptr, nullptr);
        state.PauseTiming();
        groups = search->Results().size();
        search.reset();
        state.ResumeTiming();
    }
    state.counters["folders"] = double(folders);
    state.counters["groups"] = double(groups);
    state.SetItemsProcessed(state.iterations() * std::int64_t(folders));
}
BENCHMARK(BM_DuplicateFoldersSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
