// The folder tree with 10,000 expanded nodes: one refresh (layout, then
// painting the visible window into an image) beside Qt's QTreeWidget laid out
// and rendered into an image of the same size, and mouse moves over it; the
// sorted insert of 20,000 children beside a sorted std::vector found by
// binary search; the checked paths of a tree of 10,000 folders, some ticked
// whole and some in part, open or closed.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTreeWidget>

#include "BenchApplication.h"
#include "widgets/PaintBox.h"
#include "platform/ImageList.h"
#include "themes/Themes.h"
#include "ui/TreeEx.h"

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 99; // with the folders and the top node: 10,000 rows
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 600;
constexpr int kSortedChildren = 20000;

QImage Solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QString FolderCaption(int i)
{
    return QStringLiteral("Folder %1 of photos").arg(i, 4, 10, QChar(u'0'));
}

QString FileCaption(int folder, int i)
{
    return QStringLiteral("Holiday %1-%2 album").arg(folder).arg(i, 3, 10, QChar(u'0'));
}

// Mixed-case words in a fixed pseudo-random order.
std::vector<QString> RandomCaptions(int count)
{
    std::vector<QString> captions;
    captions.reserve(static_cast<std::size_t>(count));
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < count; ++i) {
        QString caption;
        const int length = 6 + static_cast<int>(state % 10);
        for (int c = 0; c < length; ++c) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const char16_t base = (state & 0x100) ? u'A' : u'a';
            caption.append(QChar(static_cast<char16_t>(base + state % 26)));
        }
        captions.push_back(caption);
    }
    return captions;
}

struct TreeBench
{
    TreeBench()
        : arrows(15, 15, dsTransparent), folders(16, 16, dsTransparent), checks(15, 15, dsTransparent)
    {
        for (int i = 0; i < 4; ++i)
            arrows.Add(Solid(15, 15, QColor(200, 40 * i, 0)));
        for (int i = 0; i <= tenCompareFiles; ++i)
            folders.Add(Solid(16, 16, QColor(0, 4 * i, 200)));
        for (int i = 0; i < 6; ++i)
            checks.Add(Solid(15, 15, QColor(30 * i, 0, 90)));
        gTheme.TreeExCaptionFont = ParseThemeFont(QStringLiteral("(Arial, 9, 0x00, 0x000000)"));
        gTheme.ColorTreeExCaptionBack = 0xFFFFFF;

        host.setFrameShape(QFrame::NoFrame);
        host.resize(kWindowWidth, kWindowHeight);
        box = new TPaintBox;
        host.setWidget(box);
        tree.Init([](TTeDir*, int) {}, &host, box, &arrows, &folders, &checks);
        tree.ApplyTheme();
    }

    void BuildExpanded()
    {
        TTeDir* root = tree.AddNode(nullptr, tenRoot, QString(), QString(), QString(), nullptr);
        TTeDir* computer = tree.AddNode(root, tenComputer, QStringLiteral("Computer"), QString(), QString(), nullptr);
        computer->Layout.Expanded = 1;
        for (int f = 0; f < kFolders; ++f) {
            TTeDir* folder = tree.AddNode(computer, tenDir, FolderCaption(f), FolderCaption(f), QString(), nullptr);
            folder->Layout.Expanded = 1;
            for (int i = 0; i < kFilesPerFolder; ++i)
                tree.AddNode(folder, tenDir, FileCaption(f, i), FileCaption(f, i), QString(), nullptr);
        }
    }

    // Layout, then the visible window painted into an image.
    void RefreshAndPaint(QImage& image)
    {
        tree.Refresh(true);
        box->render(&image, QPoint(), QRegion(0, 0, kWindowWidth, kWindowHeight));
    }

    // Before any widget member.
    bool application = (EnsureApplication(), true);
    TImageList arrows;
    TImageList folders;
    TImageList checks;
    QScrollArea host;
    TPaintBox* box = nullptr;
    TTreeEx tree;
};

void BM_TreeExRefresh(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    TreeBench bench;
    bench.BuildExpanded();
    QImage image(kWindowWidth, kWindowHeight, QImage::Format_ARGB32_Premultiplied);
    bench.RefreshAndPaint(image);
    for (auto _ : state) {
        // Cold: the same font set again, so every caption is measured anew.
        if (cold)
            bench.tree.SetSurfaceFont(bench.tree.SurfaceFont());
        bench.RefreshAndPaint(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TreeExRefresh)->Arg(0)->Arg(1)->ArgName("cold")->Unit(benchmark::kMillisecond);

void BM_QTreeWidgetRefresh(benchmark::State& state)
{
    EnsureApplication();
    QTreeWidget widget;
    widget.setHeaderHidden(true);
    widget.setFrameShape(QFrame::NoFrame);
    widget.resize(kWindowWidth, kWindowHeight);
    auto* computer = new QTreeWidgetItem(&widget, QStringList{QStringLiteral("Computer")});
    for (int f = 0; f < kFolders; ++f) {
        auto* folder = new QTreeWidgetItem(computer, QStringList{FolderCaption(f)});
        for (int i = 0; i < kFilesPerFolder; ++i)
            new QTreeWidgetItem(folder, QStringList{FileCaption(f, i)});
    }
    widget.expandAll();
    QImage image(kWindowWidth, kWindowHeight, QImage::Format_ARGB32_Premultiplied);
    widget.render(&image);
    for (auto _ : state) {
        widget.doItemsLayout();
        widget.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QTreeWidgetRefresh)->Unit(benchmark::kMillisecond);

// 5,000 moves over the visible window; painted: after each move, what the
// paint event for its row does (the rows touching the row's area drawn
// through the surface into the image).
void BM_TreeExMouseMoves(benchmark::State& state)
{
    const bool painted = state.range(0) != 0;
    TreeBench bench;
    bench.BuildExpanded();
    QImage image(kWindowWidth, kWindowHeight, QImage::Format_ARGB32_Premultiplied);
    bench.RefreshAndPaint(image);
    constexpr int kMoves = 5000;
    for (auto _ : state) {
        QPainter canvas(&image);
        for (int i = 0; i < kMoves; ++i) {
            const int x = 10 + (i * 37) % 200;
            const int y = (i * 13) % kWindowHeight;
            bench.tree.MouseMove({}, x, y);
            if (painted && bench.tree.Hover) {
                const TTeRect& row = bench.tree.Hover->Layout.RowRect;
                bench.box->OnPaint(canvas, QRect(0, row.Top, kWindowWidth, row.Bottom - row.Top));
            }
        }
        benchmark::DoNotOptimize(bench.tree.Hover);
    }
    state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_TreeExMouseMoves)->Arg(0)->Arg(1)->ArgName("painted")->Unit(benchmark::kMillisecond);

void BM_TreeExSortedInsert(benchmark::State& state)
{
    TreeBench bench;
    const std::vector<QString> captions = RandomCaptions(kSortedChildren);
    TTeDirOptions sorted;
    sorted.Sorted = 1;
    for (auto _ : state) {
        state.PauseTiming();
        bench.tree.Clear();
        TTeDir* root = bench.tree.AddNode(nullptr, tenRoot, QString(), QString(), QString(), nullptr);
        TTeDir* parent = bench.tree.AddNode(root, tenDir, QStringLiteral("parent"), QString(), QString(), nullptr);
        state.ResumeTiming();
        for (const QString& caption : captions)
            bench.tree.AddNode(parent, tenDir, caption, caption, QString(), &sorted);
        benchmark::DoNotOptimize(parent->ChildCount());
    }
    bench.tree.Clear();
    state.SetItemsProcessed(state.iterations() * kSortedChildren);
}
BENCHMARK(BM_TreeExSortedInsert)->Unit(benchmark::kMillisecond);

void BM_VectorSortedInsert(benchmark::State& state)
{
    const std::vector<QString> captions = RandomCaptions(kSortedChildren);
    for (auto _ : state) {
        std::vector<QString> sorted;
        for (const QString& caption : captions)
            sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), caption), caption);
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * kSortedChildren);
}
BENCHMARK(BM_VectorSortedInsert)->Unit(benchmark::kMillisecond);

// 100 folders of 99 folders each on one volume: ten ticked whole, and five
// subfolders ticked in each of ten others. open 1: every folder open; 0:
// every one closed. The counter is the number of paths listed.
void BM_TreeExCheckedPaths(benchmark::State& state)
{
    const bool open = state.range(0) != 0;
    TreeBench bench;
    TTeDir* root = bench.tree.AddNode(nullptr, tenRoot, QString(), QString(), QString(), nullptr);
    TTeDir* computer = bench.tree.AddNode(root, tenComputer, QStringLiteral("Computer"), QString(), QString(), nullptr);
    TTeDir* volume = bench.tree.AddNode(computer, tenDiskFixed, QStringLiteral("/data"), QStringLiteral("/data"),
                                        QString(), nullptr);
    std::vector<TTeDir*> folders;
    for (int f = 0; f < kFolders; ++f) {
        TTeDir* folder = bench.tree.AddNode(volume, tenDir, FolderCaption(f), FolderCaption(f), QString(), nullptr);
        folders.push_back(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            bench.tree.AddNode(folder, tenDir, FileCaption(f, i), FileCaption(f, i), QString(), nullptr);
    }
    for (int f = 0; f < 10; ++f)
        folders[std::size_t(f)]->ToggleCheck();
    for (int f = 10; f < 20; ++f)
        for (int i = 0; i < kFilesPerFolder; i += 20)
            folders[std::size_t(f)]->GetChild(i)->ToggleCheck();
    for (TTeDir* node : {computer, volume})
        node->Layout.Expanded = 1;
    for (TTeDir* folder : folders)
        folder->Layout.Expanded = open ? 1 : 0;
    qsizetype listed = 0;
    for (auto _ : state) {
        QStringList paths;
        bench.tree.GetCheckedPaths(paths);
        listed = paths.size();
        benchmark::DoNotOptimize(paths.constData());
    }
    state.counters["paths"] = double(listed);
    bench.tree.Clear();
}
BENCHMARK(BM_TreeExCheckedPaths)->Arg(0)->Arg(1)->ArgName("open")->Unit(benchmark::kMicrosecond);

} // namespace
