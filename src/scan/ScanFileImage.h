#pragma once

// Image files of a search: the facts the image criteria compare (width,
// height, bit depth, EXIF orientation), read once and kept in the item's
// cache row, and the seven decoding methods that turn a file into the
// luminance grid of the worker's image hash.
//
// Facts: TScanFileImage::RetrieveInfo takes them from the row when an
// earlier search stored them, else reads the file with the cheapest reader
// its card's CodecInfo names (a header check, the program's EXIF and PSD
// readers, the desktop's properties, Qt's image readers, FFmpeg) and writes
// them back.
//
// Decoding: each method decodes the file with one decoder, admits the
// picture's size (sImageLimits), hands the rows to the worker's luminance
// sampler top row first, runs the grid and leaves the picture's facts
// (width, height, bit depth, rotation, codec id) in the sampler. A method
// that fails throws ExceptionEx (level Verbose, code -1) named after it.
//
// Thread-safety: one TImageWorkerContext per thread, used by that thread
// only; RetrieveInfo may run on several threads at once, the item's row lock
// keeping one file to one reader.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>

#include "decode/ImageFileReader.h"
#include "decode/JpegDecoder.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"

class TAVcodec;
class TBitmapEx;
class TScanItem;

class TScanFileImage
{
public:
    // Makes the item's image facts known, from its row or from the file, and
    // writes them to the row. A failure sets the item's row state 2 and
    // leaves as ExceptionEx. decoder: the calling thread's FFmpeg decoder,
    // or null; stop: its stop flag, or null.
    static void RetrieveInfo(TScanItem* item, TAVcodec* decoder, const std::atomic<bool>* stop);
    // Reads the facts from the file into the item and marks them known
    // (a PSD its reader cannot parse stays unknown).
    static void RetrieveInfoNext(TScanItem* item, TAVcodec* decoder, const std::atomic<bool>* stop);
};

// A picture that the caller decoded already (from a picture embedded in the
// file's metadata). It belongs to the caller.
struct sPreparedPicture
{
    QImage graphic;               // what the JPEG method samples
    TBitmapEx* bitmap = nullptr;  // what the bitmap method samples
    std::int32_t gridAngle = 0;   // the grid's rotation, degrees
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitDepth = 0;
    std::int32_t sourceRotation = 0;
};

// What an image worker decodes with: its stop flag, the image limits, the
// image hash and the luminance sampler that fills its grid, the FFmpeg
// decoder (driving the same sampler), the JPEG decoder and the file buffer
// kept from one picture to the next, and the slots of the objects of the
// method that runs (empty between methods).
class TImageWorkerContext
{
public:
    // The FFmpeg decoder stays null when FFmpeg is not loaded.
    TImageWorkerContext(const std::atomic<bool>* stopFlag, const sImageLimits& limits);
    ~TImageWorkerContext();
    TImageWorkerContext(const TImageWorkerContext&) = delete;
    TImageWorkerContext& operator=(const TImageWorkerContext&) = delete;

    bool Stopped() const { return StopFlag != nullptr && StopFlag->load(); }

    const std::atomic<bool>* StopFlag;
    sImageLimits Limits;
    TImageHash Hash{24};
    TLuminanceSampler Sampler;
    std::unique_ptr<TAVcodec> Decoder;
    TJpegDecoder Jpeg;
    std::vector<std::uint8_t> FileBytes;
    // The slots.
    std::unique_ptr<TBitmapEx> WorkBitmap;
    QImage PngImage;
    QImage GifImage;
};

// The admitted sizes of the search's settings.
sImageLimits ImageLimitsOf(const TScanItem* item);

// 256 x 256 bytes: entry [a][v] is v laid with opacity a over white,
// (255 - a) + floor(a x v / 255).
const std::uint8_t* AlphaOverWhiteTable();
// Every pixel of an ARGB32 picture (not premultiplied) becomes the grey of
// its luminance (3R + 6G + B) / 10 laid with its alpha over white, opaque;
// grey receives the same values as 8-bit rows when given (same size).
void CompositeRgbaOverWhite(QImage& image, QImage* grey);

// The methods. Each reads the item's analysis path (a copy for a portable
// device's file or an archive member) and sets the worker's grid, histogram
// and source facts.
void File2HashMethod_TPngImage(TImageWorkerContext& worker, TScanItem* item);
void File2HashMethod_TJPEGImage(TImageWorkerContext& worker, TScanItem* item, std::int32_t gridAngle,
                                const sPreparedPicture* prepared);
void File2HashMethod_TBitmap(TImageWorkerContext& worker, TScanItem* item, const sPreparedPicture* prepared);
void File2HashMethod_TGIFImage(TImageWorkerContext& worker, TScanItem* item);
void File2HashMethod_TWICImage(TImageWorkerContext& worker, TScanItem* item, std::int32_t gridAngle);
void File2HashMethod_Thumbnail2Image(TImageWorkerContext& worker, TScanItem* item);
void File2HashMethod_LibAvCodec(TImageWorkerContext& worker, TScanItem* item);
