// The viewer's first show of a photo: TfViewer::LoadImageW of a 24 MP JPEG
// (6000 x 4000, quality 90, a plasma with sensor grain) fitted to a
// 1920 x 1080 screen, its cache emptied before each show, beside the floor:
// the file read, libjpeg-turbo decoding it at the smallest DCT scale not
// below the fitted 1620 x 1080 (3/8: 2250 x 1500), then one smooth scale to
// 1620 x 1080. Compare the two times; the goal is 1.5 times the floor.
//
// The walk through a group of cached pictures: a viewer of 1920 x 1080 over
// a grid whose one group holds 25 files, each with its own 1920 x 1080
// picture in the viewer's cache; Right and Left in turn, each step showing
// the cell, placing the picture and painting the window into an image. Its
// floor, in the same run: QPainter drawing the same picture, as the window
// shows it (fitted into the picture area, smooth), into an image of the
// window's size. The goal: each step within one frame (16.7 ms) and within
// twice the floor (medians of wall times: the raster engine draws on
// several threads); the allocations of a step are counted too.

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "BenchApplication.h"
#include "BenchGroups.h"
#include "BenchResultsWindow.h"
#include "common/AllocationCount.h"
#include "common/FixedPerceivedTypes.h"
#include "common/ImageFixtures.h"
#include "common/TestUtil.h"
#include "media/IdCards.h"
#include "mediabase/BitmapEx.h"
#include "platform/FileAccess.h"
#include "results/ScanGrid.h"
#include "results/Viewer.h"
#include "startup/Settings.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// The folder of the photo, "file0.jpg".
const QTemporaryDir& PhotoFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        const QImage photo = testutil::PlasmaImage(6000, 4000, 2024, 6);
        testutil::WriteFile(dir, QStringLiteral("file0.jpg"), testutil::EncodedImage(photo, "JPEG", 90));
        return true;
    }();
    (void)made;
    return dir;
}

void BM_ViewerFirstShow(benchmark::State& state)
{
    EnsureApplication();
    const QTemporaryDir& folder = PhotoFolder();
    TIdCardsExt cards{sDarkExtLists(), testutil::TFixedPerceivedTypes()};
    TIdCardsExt* const savedCards = IdCardsExt;
    IdCardsExt = &cards;
    gSettings.Resize = 1;
    gSettings.ImageResolutionMax = 50000000;
    gSettings.CacheNumFilesMax = 25;
    gSettings.CacheBytesMax = 50000000;
    const std::unique_ptr<TScan> scan = MakeBenchScan();
    TBenchFiles files(*scan, folder.path());
    TScanItem* item = files.Item(0);
    item->SetCard(&cards.GetCard(QStringLiteral(".jpg")));
    TfViewer viewer;
    viewer.ScreenWidth = kScreenWidth;
    viewer.ScreenHeight = kScreenHeight;
    for (auto _ : state) {
        viewer.Cache.clear();
        viewer.CachePixels = 0;
        const TBitmapEx* picture = viewer.LoadImageW(item);
        if (picture == nullptr || picture->Width() != 1620 || picture->Height() != 1080) {
            state.SkipWithError("the photo was not shown at 1620 x 1080");
            break;
        }
        benchmark::DoNotOptimize(picture);
    }
    IdCardsExt = savedCards;
}
BENCHMARK(BM_ViewerFirstShow)->Unit(benchmark::kMillisecond);

struct sJpegFailure
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void BM_ViewerFloor(benchmark::State& state)
{
    const QString path = PhotoFolder().filePath(QStringLiteral("file0.jpg"));
    for (auto _ : state) {
        int error = 0;
        const QByteArray bytes = ReadFileStart(path, qint64(1) << 30, error);
        jpeg_decompress_struct info{};
        sJpegFailure failure{};
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = [](j_common_ptr common) {
            std::longjmp(reinterpret_cast<sJpegFailure*>(common->err)->jump, 1);
        };
        if (setjmp(failure.jump) != 0) {
            jpeg_destroy_decompress(&info);
            state.SkipWithError("libjpeg-turbo refused the photo");
            break;
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        info.scale_num = 3;
        info.scale_denom = 8;
        info.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&info);
        QImage decoded(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = decoded.scanLine(int(info.output_scanline));
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        const QImage fitted = decoded.scaled(1620, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(fitted.constBits());
    }
}
BENCHMARK(BM_ViewerFloor)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The middle of the times: the machine's other work lengthens some of them.
double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

void BM_ViewerWalkCached(benchmark::State& state)
{
    EnsureApplication();
    constexpr int kFiles = 25;
    gSettings.CacheNumFilesMax = kFiles;
    // Room for the 25 pictures: the default bound keeps about 8 of this size.
    gSettings.CacheBytesMax = 200000000;
    const std::unique_ptr<TScan> scan = MakeBenchScan();
    TBenchFiles files(*scan, QStringLiteral("/nowhere"));
    sNewGroups record;
    record.Init(0);
    AddBenchGroups(*scan->Pools()[0], record, 1, kFiles, [&](int n) { return files.Item(n); });
    TBenchResultsWindow mainWindow;
    TScanResults results(scan.get());
    results.ObserveSearch();
    TScanDrawGrid grid(scan.get(), nullptr, &mainWindow, results);
    results.AddResultGroups(record);
    TfViewer viewer(nullptr, 1, 1, &grid.Controller());
    viewer.ScreenWidth = kScreenWidth;
    viewer.ScreenHeight = kScreenHeight;
    // Each picture its own: a plasma, so that no two steps paint the same.
    std::vector<QImage> pictures;
    for (int col = 1; col <= kFiles; ++col) {
        pictures.push_back(testutil::PlasmaImage(kScreenWidth, kScreenHeight, std::uint32_t(col)));
        auto bitmap = std::make_unique<TBitmapEx>();
        bitmap->Assign(pictures.back());
        viewer.AddToCache(grid.GetItemAt(col, 1), std::move(bitmap));
    }
    if (viewer.Cache.size() != std::size_t(kFiles)) {
        state.SkipWithError("the cache does not hold the 25 pictures");
        return;
    }
    viewer.resize(kScreenWidth, kScreenHeight);
    viewer.show();
    QCoreApplication::processEvents();
    QImage window(kScreenWidth, kScreenHeight, QImage::Format_ARGB32_Premultiplied);
    // Warm: both pictures shown and painted once.
    for (const int key : {39, 37}) {
        viewer.FormKeyDown(key, false);
        viewer.render(&window);
    }
    bool right = true;
    std::vector<double> steps;
    std::vector<double> shows;
    std::uint64_t allocations = 0;
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchalloc::Start();
        viewer.FormKeyDown(right ? 39 : 37, false);
        const auto shown = Clock::now();
        viewer.render(&window);
        benchalloc::Stop();
        steps.push_back(Milliseconds(Clock::now() - start));
        shows.push_back(Milliseconds(shown - start));
        allocations += benchalloc::Counted().Calls;
        allocated += benchalloc::Counted().Bytes;
        right = !right;
    }
    const double stepMs = Median(steps);
    // The floor: the picture shown last, drawn as the window draws it.
    const QRect shown(viewer.imPicture->mapTo(&viewer, QPoint(0, 0)), viewer.imPicture->size());
    const QImage picture = viewer.imPicture->Image();
    constexpr int kFloorFrames = 40;
    std::vector<double> floors;
    for (int i = 0; i < kFloorFrames; ++i) {
        const auto start = Clock::now();
        QPainter painter(&window);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(shown, picture);
        painter.end();
        floors.push_back(Milliseconds(Clock::now() - start));
    }
    const double floorMs = Median(floors);
    state.counters["step_ms"] = stepMs;
    state.counters["show_ms"] = Median(shows);
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = stepMs / floorMs;
    state.counters["allocs_per_step"] = double(allocations) / double(state.iterations());
    state.counters["bytes_per_step"] = double(allocated) / double(state.iterations());
    gSettings.CacheBytesMax = 50000000;
}
BENCHMARK(BM_ViewerWalkCached)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace
