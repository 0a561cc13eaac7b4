// The viewer's first show of a photo: TfViewer::LoadImageW of a 24 MP JPEG
// (6000 x 4000, quality 90, a plasma with sensor grain) fitted to a
// 1920 x 1080 screen, its cache emptied before each show, beside the floor:
// the file read, libjpeg-turbo decoding it at the smallest DCT scale not
// below the fitted 1620 x 1080 (3/8: 2250 x 1500), then one smooth scale to
// 1620 x 1080. Compare the two times; the goal is 1.5 times the floor.

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include "BenchApplication.h"
#include "BenchGroups.h"
#include "common/FixedPerceivedTypes.h"
#include "common/ImageFixtures.h"
#include "common/TestUtil.h"
#include "media/IdCards.h"
#include "mediabase/BitmapEx.h"
#include "platform/FileAccess.h"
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
    item->card = &cards.GetCard(QStringLiteral(".jpg"));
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

} // namespace
