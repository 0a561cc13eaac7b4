// The file-name watch of the selected folder under a burst: 10,000 files
// created as fast as a thread can while the main thread handles the watch's
// signals. Reported: the number of times the grid was listed again, the main
// thread's busy time (its processor time over the burst) and one listing of
// the final folder, for comparison; a burst should cost a few listings, not
// one per file.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>

#include "BenchApplication.h"
#include "widgets/PaintBox.h"
#include "platform/SystemPath.h"
#include "ui/DiskView.h"
#include "ui/TreeEx.h"

namespace {

constexpr int kBurstFiles = 10000;

double ThreadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_DiskWatcherFileBurst(benchmark::State& state)
{
    EnsureApplication();
    double relists = 0;
    double busy = 0;
    double listing = 0;
    for (auto _ : state) {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quenlowe-watcher-XXXXXX"));
        QTableWidget grid;
        grid.setColumnCount(3);
        grid.setRowCount(1);
        QScrollArea host;
        auto* box = new TPaintBox;
        host.setWidget(box);
        TTreeEx tree;
        std::unique_ptr<TDiskView> view;
        tree.Init([&](TTeDir* node, int event) { view->TreeNodeEvent(node, event); }, &host, box, nullptr, nullptr,
                  nullptr);
        view = std::make_unique<TDiskView>(&tree, &grid, 1, true, TCloudFolderBoxes{});
        const TTeDirOptions options{1, 0, 1, 1, 1, 0, 0};
        TTeDir* node = tree.AddNode(view->Computer, tenDiskFixed, dir.path(), dir.path(), QString(), &options);
        tree.SetSelected(node);
        TDirWatch* watch = TDiskView::WatchPairOf(node)->Files;
        if (watch == nullptr) {
            state.SkipWithError("no file-name watch");
            break;
        }

        QByteArray base;
        EncodePath(dir.path(), base);
        std::atomic<bool> written{false};
        const double start = ThreadSeconds();
        std::thread writer([&] {
            for (int i = 0; i < kBurstFiles; ++i) {
                const QByteArray name = base + "/burst file " + QByteArray::number(i) + ".dat";
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
            written = true;
        });
        const QDeadlineTimer deadline(60000);
        while (!(written && grid.rowCount() == kBurstFiles + 1) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        writer.join();
        busy += ThreadSeconds() - start;
        relists += watch->Notifications;
        if (grid.rowCount() != kBurstFiles + 1)
            state.SkipWithError("the grid missed files");

        const double before = ThreadSeconds();
        view->ListFolder(node, false, true);
        listing += ThreadSeconds() - before;

        tree.Clear();
        view.reset();
    }
    const double n = double(state.iterations());
    state.counters["relists"] = relists / n;
    state.counters["busy_ms"] = busy * 1000 / n;
    state.counters["listing_ms"] = listing * 1000 / n;
    state.counters["busy_listings"] = listing > 0 ? busy / listing : 0;
}
BENCHMARK(BM_DiskWatcherFileBurst)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
