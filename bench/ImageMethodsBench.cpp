// The image comparison's decoding methods, one thread, each on a file beside
// the same library's bare decode of that file, so that the share of the
// grid (its sampling of the decoded rows) shows:
// - the JPEG method on the 12 MP JPEG (quality 90, 4:2:0) beside
//   TJpegDecoder's bare decode with the method's settings, and beside
//   libjpeg-turbo at 1/8 with its defaults into a reused buffer, as
//   `djpeg -scale 1/8` decodes (the file read from the page cache in all
//   three); the FFmpeg method on the same file reported beside;
// - the PNG, bitmap, GIF and general (TIFF, WebP) methods on a 3 MP picture
//   beside Qt's reader of the same file.
// "allocs/file" and "bytes/file" count the allocations of one picture after
// the first (the libraries' own included).
// BM_JpegScaleDistance/N: the 12 MP JPEG's grid decoded at 1/N against its
// grid at full size: the bits of the DCT hash (D) and of the wavelet hash
// (E) that differ, as CompareImageHashes counts them, and the decoding time
// at that scale.
// Skipped when the pictures cannot be written.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "JpegEighth.h"
#include "fingerprint/BitCount.h"
#include "common/AllocationCount.h"
#include "common/FfmpegMedia.h"
#include "common/ImageFixtures.h"
#include "common/ImageMagick.h"
#include "decode/AVcodec.h"
#include "decode/ImageFileReader.h"
#include "decode/JpegDecoder.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"
#include "media/IdCards.h"
#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "scan/ScanFileImage.h"
#include "scan/ScanItem.h"

namespace {

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The file of the benchmark's pictures; empty when it cannot be written.
QString Picture(const QString& name)
{
    const QString path = Folder().filePath(name);
    if (QFile::exists(path))
        return path;
    if (name == QLatin1String("photo12mp.jpg")) {
        QFile file(path);
        const std::vector<unsigned char>& jpeg = benchjpeg::Jpeg12MP();
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size())) != qint64(jpeg.size()))
            return QString();
        return path;
    }
    static const QImage photo = testutil::PlasmaImage(2000, 1500, 2024, 6);
    const QString suffix = name.section(u'.', -1);
    if (suffix == QLatin1String("gif")) {
        const QString png = Picture(QStringLiteral("photo3mp.png"));
        return !png.isEmpty() && testutil::RunConvert({png, path}).isEmpty() ? path : QString();
    }
    return photo.save(path, suffix.toUpper().toLatin1().constData(), 90) ? path : QString();
}

// A scan item of the file with a card of the format (no search, no cache).
struct sBenchItem
{
    explicit sBenchItem(const QString& path, FileFormatCode format)
    {
        const QString name = path.section(u'/', -1);
        for (qsizetype i = 0; i < name.size() && i < MAX_PATH - 1; ++i)
            find.cFileName[i] = name[i].unicode();
        sFoundFile found;
        found.folder = path.section(u'/', 0, -2);
        found.findData = &find;
        card.FT = MediaKind::Image;
        card.FF = format;
        item = std::make_unique<TScanItem>(found, nullptr, nullptr, false);
        item->SetCard(&card);
    }
    WIN32_FIND_DATAW find{};
    ExtIdCard card{};
    std::unique_ptr<TScanItem> item;
};

using TMethod = std::function<void(TImageWorkerContext&, TScanItem*)>;

void RunMethod(benchmark::State& state, const QString& name, FileFormatCode format, const TMethod& method)
{
    const QString path = Picture(name);
    if (path.isEmpty() || !testutil::LoadSystemFfmpeg()) {
        state.SkipWithError("no picture or no FFmpeg");
        return;
    }
    InstallThumbnailWriters();
    std::atomic<bool> stop{false};
    TImageWorkerContext worker(&stop, sImageLimits{});
    sBenchItem item(path, format);
    method(worker, item.item.get()); // the first picture allocates the buffers
    benchalloc::Start();
    method(worker, item.item.get());
    benchalloc::Stop();
    const benchalloc::sCount count = benchalloc::Counted();
    for (auto _ : state) {
        method(worker, item.item.get());
        benchmark::DoNotOptimize(worker.Hash.grid.Cells());
    }
    state.counters["allocs/file"] = double(count.Calls);
    state.counters["bytes/file"] = double(count.Bytes);
    state.counters["images/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(QStringLiteral("%1 x %2 decoded").arg(worker.Sampler.Width).arg(worker.Sampler.Height).toStdString());
}

// The file read whole into a reused buffer, as the JPEG method reads it.
void ReadFile(const QString& path, std::vector<std::uint8_t>& bytes)
{
    const TFileHandle fd(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    const std::int64_t size = FileSizeOf(fd.Get());
    if (size <= 0)
        return;
    bytes.resize(std::size_t(size));
    ReadAllAt(fd.Get(), bytes.data(), bytes.size(), 0);
}

void BM_JpegMethod12MP(benchmark::State& state)
{
    RunMethod(state, QStringLiteral("photo12mp.jpg"), ffJPEG,
              [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TJPEGImage(w, i, 0, nullptr); });
}
BENCHMARK(BM_JpegMethod12MP)->Unit(benchmark::kMillisecond);

// The same library and settings as the method, without the grid.
void BM_JpegBareDecode12MP(benchmark::State& state)
{
    const QString path = Picture(QStringLiteral("photo12mp.jpg"));
    TJpegDecoder decoder;
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        ReadFile(path, bytes);
        decoder.ReadHeader(bytes.data(), bytes.size());
        decoder.Decode(96);
        benchmark::DoNotOptimize(decoder.Pixels);
    }
    state.counters["images/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(QStringLiteral("1/%1").arg(decoder.Denominator).toStdString());
}
BENCHMARK(BM_JpegBareDecode12MP)->Unit(benchmark::kMillisecond);

// libjpeg-turbo at 1/8 with its own defaults, as djpeg -scale 1/8 decodes.
void BM_JpegEighthDefaults12MP(benchmark::State& state)
{
    const QString path = Picture(QStringLiteral("photo12mp.jpg"));
    benchjpeg::TJpegEighth decoder;
    std::vector<std::uint8_t> bytes;
    std::vector<unsigned char> file;
    for (auto _ : state) {
        ReadFile(path, bytes);
        file.assign(bytes.begin(), bytes.end());
        decoder.Decode(file);
        benchmark::DoNotOptimize(decoder.Pixels.data());
    }
    state.counters["images/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_JpegEighthDefaults12MP)->Unit(benchmark::kMillisecond);

// The hash block of a decoded picture's grid.
std::array<std::uint32_t, kImageHashWords> GridHash(const TJpegDecoder& decoder)
{
    static TImageHash hash(24);
    TLuminanceSampler sampler;
    sampler.ImageHash = &hash;
    std::array<std::uint32_t, kImageHashWords> block{};
    InitLuminanceSampling(sampler, decoder.Pixels, decoder.Stride, decoder.BitsPerPixel, decoder.OutWidth,
                          decoder.OutHeight, 0, 0, nullptr);
    ComputeLuminanceGrid(sampler, 0);
    HistogramSignature(sampler.Histogram, block.data());
    hash.ComputeHash(block.data());
    return block;
}

std::int32_t BitsApart(const std::array<std::uint32_t, kImageHashWords>& a,
                       const std::array<std::uint32_t, kImageHashWords>& b, int first, int count)
{
    std::int32_t bits = 0;
    for (int i = first; i < first + count; ++i)
        bits += std::int32_t(BitCount32(a[std::size_t(i)] ^ b[std::size_t(i)]));
    return bits;
}

void BM_JpegScaleDistance(benchmark::State& state)
{
    const std::vector<unsigned char>& file = benchjpeg::Jpeg12MP();
    const std::int32_t denominator = std::int32_t(state.range(0));
    // The smaller side the decoder is asked to keep picks the scale.
    const std::int32_t minSide = denominator == 1 ? 0 : 3000 / denominator;
    TJpegDecoder decoder;
    decoder.ReadHeader(file.data(), file.size());
    decoder.Decode(0);
    const auto full = GridHash(decoder);
    for (auto _ : state) {
        decoder.ReadHeader(file.data(), file.size());
        decoder.Decode(minSide);
        benchmark::DoNotOptimize(decoder.Pixels);
    }
    const auto scaled = GridHash(decoder);
    state.counters["D"] = BitsApart(full, scaled, 6, 4);
    state.counters["E"] = BitsApart(full, scaled, 4, 2);
    state.SetLabel(QStringLiteral("1/%1: %2 x %3").arg(decoder.Denominator).arg(decoder.OutWidth)
                       .arg(decoder.OutHeight).toStdString());
}
BENCHMARK(BM_JpegScaleDistance)->Arg(8)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FfmpegMethod12MP(benchmark::State& state)
{
    RunMethod(state, QStringLiteral("photo12mp.jpg"), ffJPEG,
              [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_LibAvCodec(w, i); });
}
BENCHMARK(BM_FfmpegMethod12MP)->Unit(benchmark::kMillisecond);

// The methods through Qt's readers, each beside the bare read of its file.
struct sQtCase
{
    const char* file;
    FileFormatCode format;
    TMethod method;
};

void RegisterQtMethods()
{
    static const sQtCase cases[] = {
        {"photo3mp.png", ffPNG, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TPngImage(w, i); }},
        {"photo3mp.bmp", ffBMP,
         [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TBitmap(w, i, nullptr); }},
        {"photo3mp.gif", ffGIF, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TGIFImage(w, i); }},
        {"photo3mp.tif", ffTIFF, [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TWICImage(w, i, 0); }},
        {"photo3mp.webp", ffWebP,
         [](TImageWorkerContext& w, TScanItem* i) { File2HashMethod_TWICImage(w, i, 0); }},
    };
    for (const sQtCase& c : cases) {
        const std::string stem = QString::fromLatin1(c.file).section(u'.', -1).toStdString();
        benchmark::RegisterBenchmark(("BM_Method/" + stem).c_str(), [&c](benchmark::State& state) {
            RunMethod(state, QString::fromLatin1(c.file), c.format, c.method);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_BareRead/" + stem).c_str(), [&c](benchmark::State& state) {
            const QString path = Picture(QString::fromLatin1(c.file));
            QImage image;
            for (auto _ : state) {
                ReadImageFile(path, nullptr, nullptr, image);
                benchmark::DoNotOptimize(image.constBits());
            }
            state.counters["images/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
        })->Unit(benchmark::kMillisecond);
    }
}

const bool gRegistered = (RegisterQtMethods(), true);

} // namespace
