// Folder walks as the file identification and the clean-ups use them: a tree
// of small files listed and measured, each entry read with its attributes.
// Compared with QDirIterator, the run-time library's walk.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "lib/LibGenFileSystem.h"

namespace {

// 20 folders of state.range(0) / 20 files each.
class TTree
{
public:
    explicit TTree(int files)
    {
        for (int i = 0; i < files; ++i) {
            const QString folder = dir.path() + QStringLiteral("/f") + QString::number(i % 20);
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/file") + QString::number(i) + QStringLiteral(".jpg"));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
    }
    QString Path() const { return dir.path(); }

private:
    QTemporaryDir dir;
};

void BM_ListDirTree(benchmark::State& state)
{
    TTree tree(int(state.range(0)));
    for (auto _ : state) {
        QStringList files;
        ListDirTree(tree.Path(), &files, nullptr, -1, QStringLiteral("*.*"));
        benchmark::DoNotOptimize(files.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListDirTree)->Arg(2000)->Arg(20000);

void BM_GetDirSize(benchmark::State& state)
{
    TTree tree(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetDirSize(tree.Path(), true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetDirSize)->Arg(2000)->Arg(20000);

void BM_QDirIteratorWithSizes(benchmark::State& state)
{
    TTree tree(int(state.range(0)));
    for (auto _ : state) {
        qint64 size = 0;
        QDirIterator it(tree.Path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            size += it.fileInfo().size();
        }
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QDirIteratorWithSizes)->Arg(2000)->Arg(20000);

} // namespace
