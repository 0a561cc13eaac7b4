// A libFuzzer target of the image comparison's readers: the first byte picks
// a file type, the rest becomes a file in memory (a memfd, opened by its
// /proc path as any file would be), and a scan item of that type with the
// built-in card of its extension goes through its facts and through the
// decoding method its card picks for hashing. The system's FFmpeg is loaded
// once. Each run must end (the fuzzer's time limit catches one that does
// not) with the facts read or an ExceptionEx, and a hash or an ExceptionEx;
// the worker's slots are empty afterwards.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzMemFile.h"
#include "decode/AVcodec.h"
#include "media/IdCards.h"
#include "platform/ExceptionEx.h"
#include "platform/FileSystem.h"
#include "scan/ScanFileImage.h"
#include "scan/ScanItem.h"

namespace {

struct sKind
{
    const char16_t* extension;
    ExtIdCard card;
};

ExtIdCard Card(FileFormatCode format, CodecChoice info, CodecChoice hash)
{
    ExtIdCard card{};
    card.FT = MediaKind::Image;
    card.FF = format;
    card.CodecInfo = info;
    card.CodecHash = hash;
    return card;
}

// The built-in cards' choices of the types the comparison reads most.
const sKind kKinds[] = {
    {u"png", Card(ffPNG, ccPngImage, ccPngImage)},          {u"bmp", Card(ffBMP, ccBitmap, ccBitmap)},
    {u"gif", Card(ffGIF, ccImagingComponent, ccGifImage)},  {u"jpg", Card(ffJPEG, ccMetadata, ccMetadata)},
    {u"tif", Card(ffTIFF, ccMetadata, ccImagingComponent)}, {u"webp", Card(ffWebP, ccFFmpeg, ccFFmpeg)},
    {u"psd", Card(ffPSD, ccPsdReader, ccFFmpeg)},           {u"nef", Card(ffRAW, ccRawPreview, ccImagingComponent)},
};

void Hash(TImageWorkerContext& worker, TScanItem* item)
{
    switch (item->Card()->CodecHash) {
    case ccPngImage: File2HashMethod_TPngImage(worker, item); break;
    case ccBitmap: File2HashMethod_TBitmap(worker, item, nullptr); break;
    case ccGifImage: File2HashMethod_TGIFImage(worker, item); break;
    case ccMetadata: File2HashMethod_TJPEGImage(worker, item, 0, nullptr); break;
    case ccFFmpeg: File2HashMethod_LibAvCodec(worker, item); break;
    default: File2HashMethod_TWICImage(worker, item, 0); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool loaded = [] {
        if (LoadRessources(QString()))
            std::abort();
        InstallThumbnailWriters();
        return true;
    }();
    static std::atomic<bool> stop{false};
    static TImageWorkerContext worker(&stop, sImageLimits{});
    (void)loaded;
    if (size == 0)
        return 0;
    const sKind& kind = kKinds[data[0] % (sizeof kKinds / sizeof kKinds[0])];
    const fuzzutil::TMemFile file("image", data + 1, size - 1);
    const QString path = file.Path();

    WIN32_FIND_DATAW find{};
    const QString name = path.section(u'/', -1);
    for (qsizetype i = 0; i < name.size() && i < MAX_PATH - 1; ++i)
        find.cFileName[i] = name[i].unicode();
    find.nFileSizeLow = std::uint32_t(size - 1);
    sFoundFile found;
    found.folder = path.section(u'/', 0, -2);
    found.findData = &find;
    TScanItem item(found, nullptr, nullptr, false);
    item.SetCard(&kind.card);

    try {
        TScanFileImage::RetrieveInfoNext(&item, worker.Decoder.get(), &stop);
    } catch (const ExceptionEx&) {
    }
    try {
        Hash(worker, &item);
    } catch (const ExceptionEx&) {
    }
    if (worker.WorkBitmap != nullptr || !worker.PngImage.isNull() || !worker.GifImage.isNull())
        __builtin_trap();
    return 0;
}
