// Reading an image file's metadata with the holder, from opening to the best
// embedded picture: a 12 MP JPEG (baseline 4:2:0, quality 90, made by Qt,
// tagged by exiftool with about 20 tags, GPS and a 160 x 120 thumbnail) from
// the page cache, which is what a scan pays per photo. Beside it, in the same
// run: open + read of the first 64 KiB + close; open + whole-file mmap +
// touching the first page + munmap + close; and a full decode of the file.

#include <cstdint>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QTemporaryDir>

#include "common/AudioTagBytes.h"
#include "common/Exiftool.h"
#include "common/FixedPerceivedTypes.h"
#include "common/ImageFixtures.h"
#include "common/TestUtil.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "platform/FileAccess.h"
#include "platform/SystemPath.h"

namespace {

using namespace testutil;

struct sPhoto
{
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    QString error;
};

// A photograph's stand-in with a sensor's grain, so the file has the size
// of a real photo.
QByteArray PhotoJpeg(int width, int height)
{
    const QImage image = PlasmaImage(width, height, 2024, 20);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

const sPhoto& Photo()
{
    static sPhoto* photo = [] {
        auto* p = new sPhoto(); // lives for the run
        p->path = WriteFile(p->dir, QStringLiteral("photo.jpg"), PhotoJpeg(4000, 3000));
        const QString thumbnail = WriteFile(p->dir, QStringLiteral("thumb.jpg"), TinyPicture("JPEG", 0x6080A0, 160, 120));
        p->error = RunExiftool(CameraPhotoTags(thumbnail), p->path);
        QFile file(p->path);
        if (file.open(QIODevice::ReadOnly))
            p->bytes = file.readAll();
        return p;
    }();
    return *photo;
}

void BM_ImageHolderJpeg(benchmark::State& state)
{
    const sPhoto& photo = Photo();
    if (!photo.error.isEmpty()) {
        state.SkipWithError(photo.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        TExif holder;
        holder.Open(photo.path);
        holder.Analyse();
        std::int32_t width = 0, height = 0;
        holder.GetDimensions(width, height);
        benchmark::DoNotOptimize(width + height + holder.GetOrientation());
        benchmark::DoNotOptimize(holder.GetBestPicture(512, 512, ePicKindAny, std::numeric_limits<std::int32_t>::max()));
    }
    state.counters["bytes"] = static_cast<double>(photo.bytes.size());
}
BENCHMARK(BM_ImageHolderJpeg);

// The extension cards the retrieval routes by, built once for the run.
const TIdCardsExt* BenchCards()
{
    static const TIdCardsExt* cards = new TIdCardsExt(sDarkExtLists{}, TFixedPerceivedTypes()); // lives for the run
    return cards;
}

// The retrieval of the scan item's request for an image (0x708) and the
// results grid's (0x63001F08): with the own readers on (second argument 1),
// and answered by the property item (0).
void BM_RetreiveInfoJpeg(benchmark::State& state)
{
    const sPhoto& photo = Photo();
    if (!photo.error.isEmpty()) {
        state.SkipWithError(photo.error.toStdString().c_str());
        return;
    }
    const TIdCardsExt* cards = BenchCards();
    const auto mask = static_cast<std::uint32_t>(state.range(0));
    const bool ownReaders = state.range(1) != 0;
    for (auto _ : state) {
        TMediaInfo info;
        info.RetreiveInfo(photo.path, mask, ownReaders, cards);
        benchmark::DoNotOptimize(info.FoundMask);
    }
}
BENCHMARK(BM_RetreiveInfoJpeg)->ArgNames({"mask", "own"})->ArgsProduct({{0x708, 0x63001F08}, {1, 0}});

void BM_ImageOpenRead64KClose(benchmark::State& state)
{
    const sPhoto& photo = Photo();
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        const int handle = OpenFileEx(photo.path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        if (handle < 0) {
            state.SkipWithError("the file does not open");
            break;
        }
        benchmark::DoNotOptimize(pread(handle, buffer.data(), buffer.size(), 0));
        close(handle);
    }
}
BENCHMARK(BM_ImageOpenRead64KClose);

void BM_ImageOpenMapTouchUnmapClose(benchmark::State& state)
{
    const sPhoto& photo = Photo();
    QByteArray native;
    if (!EncodePath(photo.path, native)) {
        state.SkipWithError("the path does not encode");
        return;
    }
    const auto size = static_cast<std::size_t>(photo.bytes.size());
    for (auto _ : state) {
        const int handle = open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (handle < 0) {
            state.SkipWithError("the file does not open");
            break;
        }
        void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, handle, 0);
        if (view == MAP_FAILED) {
            close(handle);
            state.SkipWithError("the file does not map");
            break;
        }
        benchmark::DoNotOptimize(*static_cast<const volatile std::uint8_t*>(view));
        munmap(view, size);
        close(handle);
    }
}
BENCHMARK(BM_ImageOpenMapTouchUnmapClose);

void BM_ImageFullDecode(benchmark::State& state)
{
    const sPhoto& photo = Photo();
    for (auto _ : state) {
        TBitmapEx bitmap;
        benchmark::DoNotOptimize(LoadJpegFromMemory(bitmap, photo.bytes.constData(),
                                                    static_cast<std::uint64_t>(photo.bytes.size()), false));
    }
}
BENCHMARK(BM_ImageFullDecode)->Unit(benchmark::kMillisecond);

} // namespace
