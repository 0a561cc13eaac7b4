// Thumbnails of a results grid from empty caches: 200 photos of 12 MP and 30
// one-minute 1080p videos made by the ffmpeg command, in one grid at zoom
// level 4 in a 1280 x 800 viewport. Every item goes through the grid's
// thumbnail thread (photos through the desktop's cache, videos into the
// program's), fed as fast as its queue takes them, while the viewport is
// painted again and again.
// Three rounds, each counter of a rate the best round's.
// Counters: thumbs_per_s, the thread's rate; floor_per_s, the same pictures
// made by the same decoders and written in a bare loop on one thread (PNG
// into a cache of the desktop's layout, JPEG into the program's); ratio,
// thread time / floor time (goal: at most 1.25); frame_max_ms, frame_p99_ms
// and frame_mean_ms of the paints while the thread works, one a 60 Hz
// refresh (goal: under 16 ms), frame_first_ms the first paint, which loads
// the MIME database and the icon theme;
// gdk_per_s, gdk-pixbuf-thumbnailer at 512 on the photos, one process each
// (0 when it is missing). Skipped when ffmpeg or FFmpeg's libraries are
// missing.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BenchApplication.h"
#include "BenchResultsWindow.h"
#include "common/FfmpegMedia.h"
#include "common/FixedPerceivedTypes.h"
#include "common/ScanGridTestAccess.h"
#include "decode/AVcodec.h"
#include "decode/Thumbnail2Image.h"
#include "media/IdCards.h"
#include "mediabase/BitmapEx.h"
#include "platform/DesktopThumbnails.h"
#include "results/ScanGrid.h"
#include "results/ScanGrid2.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 200;
constexpr int kVideos = 30;
constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 800;
constexpr std::int32_t kSide = 512;
constexpr std::chrono::microseconds kFrame{16667};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The photos and videos, made once per process.
struct sMedia
{
    sMedia()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
            || !(IsAVcodecUsable() || !LoadRessources(QString())))
            return;
        QDir(dir.path()).mkpath(QStringLiteral("media"));
        const QString media = dir.filePath(QStringLiteral("media/"));
        // Each frame of the pattern differs: 200 different photos.
        QString error = testutil::RunFfmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=4000x3000:rate=1"), QStringLiteral("-frames:v"), QString::number(kPhotos),
             QStringLiteral("-q:v"), QStringLiteral("3"), media + QStringLiteral("photo%03d.jpg")});
        if (error.isEmpty())
            error = testutil::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("testsrc2=size=1920x1080:rate=25"), QStringLiteral("-t"),
                                         QStringLiteral("60"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                         QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"),
                                         QStringLiteral("250"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                         media + QStringLiteral("video00.mp4")});
        // The other videos: the same stream, each file its own.
        for (int v = 1; v < kVideos && error.isEmpty(); ++v)
            error = testutil::RunFfmpeg({QStringLiteral("-i"), media + QStringLiteral("video00.mp4"),
                                         QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata"),
                                         QStringLiteral("title=video %1").arg(v),
                                         media + QStringLiteral("video%1.mp4").arg(v, 2, 10, QLatin1Char('0'))});
        if (!error.isEmpty())
            return;
        for (int p = 1; p <= kPhotos; ++p)
            photos.push_back(media + QStringLiteral("photo%1.jpg").arg(p, 3, 10, QLatin1Char('0')));
        for (int v = 0; v < kVideos; ++v)
            videos.push_back(media + QStringLiteral("video%1.mp4").arg(v, 2, 10, QLatin1Char('0')));
        ok = true;
    }
    QTemporaryDir dir;
    std::vector<QString> photos;
    std::vector<QString> videos;
    bool ok = false;
};

sMedia& Media()
{
    EnsureApplication();
    static sMedia media;
    return media;
}

// A search of the files in groups of two, its thumbnails going into the
// folder given.
struct sSearch
{
    sSearch(const sMedia& media, const QString& thumbnails)
        : cards(sDarkExtLists(), testutil::TFixedPerceivedTypes())
    {
        sScanServices services;
        services.caseFolding = [](const QString&) { return false; };
        services.poolFactory = [](TScanContext* s, std::int32_t kind, bool) {
            return std::make_unique<TGroupPool>(s, kind);
        };
        services.thumbnailFolder = thumbnails;
        sCriteria criteria;
        criteria.FileName = 0;
        criteria.FileExt = 0;
        criteria.CalculateConstants();
        scan = std::make_unique<TScan>(services, sScanParams(), criteria, QStringList(), false);
        TGroupPool* pool = scan->Pools()[0].get();
        TGroopPoolDevice* device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
        std::vector<QString> paths = media.photos;
        paths.insert(paths.end(), media.videos.begin(), media.videos.end());
        for (const QString& path : paths) {
            WIN32_FIND_DATAW data{};
            const QString name = QFileInfo(path).fileName();
            const qint64 size = QFileInfo(path).size();
            data.nFileSizeLow = std::uint32_t(size);
            data.nFileSizeHigh = std::uint32_t(std::uint64_t(size) >> 32);
            std::memcpy(data.cFileName, name.utf16(), std::size_t(name.size()) * 2);
            sFoundFile found;
            found.folder = QFileInfo(path).path();
            found.findData = &data;
            TScanItem* item = device->AddNewItem(found, true);
            item->SetCard(&cards.GetCard(name.mid(name.lastIndexOf(u'.'))));
            items.push_back(item);
        }
        record.Init(0);
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            TGroupItems* group = pool->NewGroup(items[i], items[i + 1]);
            for (TScanItem* member : group->items)
                member->CreateDisplay(false);
            record.AddGroup(group);
            record.placed.push_back(group);
        }
    }
    TIdCardsExt cards;
    std::unique_ptr<TScan> scan;
    std::vector<TScanItem*> items;
    sNewGroups record;
};

// The same pictures, decoders and writers in a bare loop.
double FloorSeconds(const sMedia& media, const QString& root)
{
    const TDesktopThumbnailCache cache(root + QStringLiteral("/thumbnails"));
    TThumbnail2Image pictures(nullptr, sDecoderSettings(), nullptr, nullptr);
    TBitmapEx picture;
    const auto start = Clock::now();
    for (const QString& photo : media.photos) {
        std::int64_t mtime = 0;
        TDesktopThumbnailCache::FileMTime(photo, mtime);
        if (pictures.MakePicture(photo, MediaKind::Image, kSide, picture) == 0)
            cache.Store(photo, mtime, picture.ToImage(), kSide);
    }
    int n = 0;
    for (const QString& video : media.videos) {
        std::int32_t rotation = 0;
        if (pictures.FirstVideoFrame(video, kSide, false, picture, rotation) == 0)
            SaveBitmapAsJpeg(picture, root + QStringLiteral("/v%1.jpg").arg(n++), 80);
    }
    return Seconds(Clock::now() - start);
}

double GdkSeconds(const sMedia& media, const QString& root)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gdk-pixbuf-thumbnailer"));
    if (tool.isEmpty())
        return 0;
    const auto start = Clock::now();
    int n = 0;
    for (const QString& photo : media.photos) {
        QProcess process;
        process.start(tool, {QStringLiteral("-s"), QString::number(kSide), photo,
                             root + QStringLiteral("/g%1.png").arg(n++)});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            return 0;
    }
    return Seconds(Clock::now() - start);
}

void BM_ThumbnailsFromEmptyCaches(benchmark::State& state)
{
    sMedia& media = Media();
    if (!media.ok) {
        state.SkipWithError("ffmpeg or FFmpeg's libraries are missing");
        return;
    }
    const int total = int(media.photos.size() + media.videos.size());
    // The best of the rounds for each: the machine's other work only slows.
    double thread = std::numeric_limits<double>::infinity();
    double floor = std::numeric_limits<double>::infinity();
    double gdk = 0;
    double frameFirst = 0;
    std::vector<double> frameTimes;
    double frameSum = 0;
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    for (auto _ : state) {
        QTemporaryDir root;
        // Empty caches: the desktop's of this run (the thread reads the
        // environment as it starts) and the program's.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root.path()));
        sSearch search(media, root.filePath(QStringLiteral("THUMB")));
        TBenchResultsWindow mainWindow;
        mainWindow.zoom = 4;
        TScanResults results(search.scan.get());
        results.ObserveSearch();
        TScanDrawGrid grid(search.scan.get(), nullptr, &mainWindow, results);
        grid.SetDefaultDrawing(false);
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.resize(kViewWidth, kViewHeight);
        results.AddResultGroups(search.record);
        grid.show();
        QImage image(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
        std::size_t next = 0;
        const auto done = [&] {
            for (TScanItem* item : search.items)
                if (grid.Results().GiveCache(item).thumbState < 2)
                    return false;
            return true;
        };
        // The first frame looks up the file types' icons (the MIME database
        // and the icon theme load once per process): timed apart.
        auto frameStart = Clock::now();
        grid.viewport()->render(&image);
        if (frameFirst == 0)
            frameFirst = Seconds(Clock::now() - frameStart) * 1000.0;
        const auto start = Clock::now();
        while (!done()) {
            // The queue takes what it can; a full one asks again later.
            while (next < search.items.size()
                   && !TScanDrawGridTestAccess::ThumbnailThread(grid)->QueueItem(search.items[next], grid.Results().GiveCache(search.items[next]),
                                                       kSide, grid.Handle(), false))
                ++next;
            // One frame per refresh of a 60 Hz screen, the grid's messages
            // handled in between.
            frameStart = Clock::now();
            grid.viewport()->render(&image);
            const double ms = Seconds(Clock::now() - frameStart) * 1000.0;
            frameTimes.push_back(ms);
            frameSum += ms;
            QCoreApplication::processEvents();
            std::this_thread::sleep_until(frameStart + kFrame);
        }
        thread = std::min(thread, Seconds(Clock::now() - start));
        QTemporaryDir floorRoot;
        floor = std::min(floor, FloorSeconds(media, floorRoot.path()));
        if (gdk == 0) {
            QTemporaryDir gdkRoot;
            const double seconds = GdkSeconds(media, gdkRoot.path());
            gdk = seconds > 0 ? double(media.photos.size()) / seconds : -1.0;
        }
    }
    state.counters["gdk_per_s"] = std::max(gdk, 0.0);
    qputenv("XDG_CACHE_HOME", cacheHome);
    state.counters["thumbs_per_s"] = total / thread;
    state.counters["floor_per_s"] = total / floor;
    state.counters["ratio"] = thread / floor;
    std::sort(frameTimes.begin(), frameTimes.end());
    const std::size_t frames = frameTimes.size();
    state.counters["frame_first_ms"] = frameFirst;
    state.counters["frame_max_ms"] = frames > 0 ? frameTimes.back() : 0.0;
    state.counters["frame_p99_ms"] = frames > 0 ? frameTimes[frames * 99 / 100] : 0.0;
    state.counters["frame_mean_ms"] = frames > 0 ? frameSum / double(frames) : 0.0;
    state.counters["frames"] = double(frames);
}
BENCHMARK(BM_ThumbnailsFromEmptyCaches)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace
