// A folder of 100,000 files dropped onto "Search for files" of the main
// window's source tree (the folder listed, its files added to the list, the
// file grid filled again), beside the listing of the same folder alone
// (ListDirTree, the floor). Each drop starts from an empty list.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BenchApplication.h"
#include "widgets/LibGenControls.h"
#include "lib/LibGenFileSystem.h"
#include "platform/Registry.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/TreeEx.h"

namespace {

constexpr int kFiles = 100000;

// Made once for the whole run; removed when the process ends.
const QString& DropFolder()
{
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quenlowe-drop-XXXXXX"));
        const QByteArray base = QFile::encodeName(made->path());
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray name = base + "/Holiday photo " + QByteArray::number(i) + ".jpg";
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
        std::atexit([] { delete dir; });
        return made;
    }();
    static const QString path = dir->path();
    return path;
}

void BM_DropListDirTree(benchmark::State& state)
{
    const QString& folder = DropFolder();
    for (auto _ : state) {
        QStringList files;
        ListDirTree(folder, &files, nullptr, -1, QStringLiteral("*.*"));
        benchmark::DoNotOptimize(files.size());
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_DropListDirTree)->Unit(benchmark::kMillisecond);

void BM_DropOntoSearchFiles(benchmark::State& state)
{
    EnsureApplication();
    const QString& folder = DropFolder();
    QTemporaryDir store;
    TRegistry::SetStoreFile(store.filePath(QStringLiteral("Registry.db")));
    if (fFormMurvo == nullptr)
        fFormMurvo = new TfFormMurvo();
    gSettings.NumMaxThreadsX32 = 24;
    {
        auto main = std::make_unique<TfMain>();
        main->resize(1000, 700);
        main->TreeEx->Refresh(true);
        TTeDir* heading = DiskView->SearchHeading;
        const QPoint at = GetControlOffsetInForm(*main->pbDirs)
                          + QPoint(heading->Layout.CaptionRect.Left + 2,
                                   (heading->Layout.RowRect.Top + heading->Layout.RowRect.Bottom) / 2);
        // Selected: the drop fills the grid again.
        main->TreeEx->SetSelected(heading);
        for (auto _ : state) {
            state.PauseTiming();
            DiskView->SearchFiles.Clear();
            main->sgFiles->setRowCount(1);
            state.ResumeTiming();
            main->WMDropFiles(at, {folder});
        }
        if (DiskView->SearchFiles.Count() != kFiles)
            state.SkipWithError("not every file was added");
        state.counters["files"] = kFiles;
    }
    TRegistry::SetStoreFile(QString());
}
BENCHMARK(BM_DropOntoSearchFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
