// The file-name codec in a folder walk: a tree of 100,000 files listed by the
// walk the program uses (readdir, sort, lstat of each entry, the path of each
// file), once decoding names with the codec and once with QString::fromUtf8,
// which loses the bytes that are not UTF-8 but is what a walk would cost
// without the codec. The program's own ListDirTree over the same tree is
// measured beside them, and the two decoders alone over the tree's names.
// The walks depend on the machine's load: compare them with repetitions run
// interleaved, for example
//   tools/bench.sh --benchmark_filter=100k --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QStringList>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "lib/LibGenFileSystem.h"
#include "platform/FileNameCodec.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

// 100 folders of 1,000 files: most names ASCII, some with accents in UTF-8,
// some in Latin-1, as a collection of photos and music gathered over years.
class TTree
{
public:
    TTree()
    {
        const QByteArray base = dir.path().toUtf8();
        for (int f = 0; f < kFolders; ++f) {
            const QByteArray folder = base + "/Album " + QByteArray::number(f);
            ::mkdir(folder.constData(), 0755);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                QByteArray name = "IMG_" + QByteArray::number(f * kFilesPerFolder + i);
                if (i % 20 == 0)
                    name += " caf\xE9"; // Latin-1
                else if (i % 7 == 0)
                    name += " f\xC3\xAAte \xC3\xA0 Montr\xC3\xA9\x61l"; // UTF-8
                const int fd = ::open((folder + '/' + name + ".jpg").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
                names.push_back(name + ".jpg");
            }
        }
    }
    ~TTree() { DeleteDirTree(dir.path(), false); } // QTemporaryDir cannot remove the Latin-1 names

    QString Path() const { return dir.path(); }
    QByteArray Bytes() const { return dir.path().toUtf8(); }

    QTemporaryDir dir;
    std::vector<QByteArray> names;
};

TTree& Tree()
{
    static TTree tree;
    return tree;
}

QString Utf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

QString Codec(const QByteArray& bytes)
{
    return DecodeFileName(bytes);
}

// The walk of TFindFile and ListDirTree, with the name decoder as a parameter.
template <QString (*Decode)(const QByteArray&)>
void Walk(const QByteArray& folder, const QString& folderText, QStringList& files)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    const std::vector<QByteArray> names = testutil::FolderEntries(folder); // read and sorted as TFindFile does
    for (const QByteArray& name : names) {
        struct statx stx {};
        if (::statx(fd, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &stx)
            != 0)
            continue;
        const QString path = folderText + u'/' + Decode(name);
        if (S_ISDIR(stx.stx_mode))
            Walk<Decode>(folder + '/' + name, path, files);
        else
            files.append(path);
    }
    ::close(fd);
}

template <QString (*Decode)(const QByteArray&)>
void BM_WalkTree(benchmark::State& state)
{
    TTree& tree = Tree();
    for (auto _ : state) {
        QStringList files;
        Walk<Decode>(tree.Bytes(), tree.Path(), files);
        benchmark::DoNotOptimize(files.size());
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK_TEMPLATE(BM_WalkTree, Codec)->Name("WalkTree100k/codec")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WalkTree, Utf8)->Name("WalkTree100k/fromUtf8")->Unit(benchmark::kMillisecond);

void BM_ListDirTree100k(benchmark::State& state)
{
    TTree& tree = Tree();
    for (auto _ : state) {
        QStringList files;
        ListDirTree(tree.Path(), &files, nullptr, -1, QStringLiteral("*.*"));
        benchmark::DoNotOptimize(files.size());
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_ListDirTree100k)->Unit(benchmark::kMillisecond);

template <QString (*Decode)(const QByteArray&)>
void BM_DecodeNames(benchmark::State& state)
{
    TTree& tree = Tree();
    for (auto _ : state)
        for (const QByteArray& name : tree.names)
            benchmark::DoNotOptimize(Decode(name));
    state.SetItemsProcessed(state.iterations() * std::int64_t(tree.names.size()));
}
BENCHMARK_TEMPLATE(BM_DecodeNames, Codec)->Name("DecodeNames100k/codec")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DecodeNames, Utf8)->Name("DecodeNames100k/fromUtf8")->Unit(benchmark::kMillisecond);

void BM_EncodeNames(benchmark::State& state)
{
    TTree& tree = Tree();
    std::vector<QString> texts;
    for (const QByteArray& name : tree.names)
        texts.push_back(DecodeFileName(name));
    QByteArray bytes;
    for (auto _ : state)
        for (const QString& text : texts)
            benchmark::DoNotOptimize(EncodeFileName(text, bytes));
    state.SetItemsProcessed(state.iterations() * std::int64_t(texts.size()));
}
BENCHMARK(BM_EncodeNames)->Name("EncodeNames100k/codec")->Unit(benchmark::kMillisecond);

} // namespace
