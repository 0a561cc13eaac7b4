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
//
// The pool of similar images (kind 1): its workers give every item its ten
// image sub-hashes (from the cache, from a file of the same bytes, or by
// decoding), and its filing thread files each finished range in turn: a
// new image meets the earlier ones filed under its masked DCT keys (and
// their negatives when asked), passes a cheap pair test, then the final
// comparison; it joins the first group that matches, else forms one with
// the ungrouped images that match.
//
// Thread-safety: the filing (FileRange), the candidate index and the
// filing's groups are the pool's filing thread's; the rest is the worker
// frame's (PoolWorkers.h).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>
#include <QString>

#include "decode/ImageFileReader.h"
#include "decode/JpegDecoder.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"
#include "scan/PoolWorkers.h"
#include "scan/SubHashIndex.h"

class TAVcodec;
class TBitmapEx;
class TScanFileImageTh;
class TScanItem;
struct ExtIdCard;
struct sNewGroups;
struct sScanSettings;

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

// The admitted sizes of the search's settings (the defaults without a search).
sImageLimits ImageLimitsOf(const TScanContext* scan);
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

// How File2Hash obtains an image's picture.
enum class eImageMethod : std::uint8_t { Png, Jpeg, Bitmap, Gif, Wic, Thumbnail, LibAvCodec };

// The method for a file of the card (null: none) once the embedded-preview
// path was not used: by the card's hash decoder, and for the metadata
// decoder (12) by format: JPEG with libjpeg-turbo, or FFmpeg when JpegAlt is
// set; TIFF through the general image class; camera RAW through the
// thumbnail; any other format through FFmpeg.
eImageMethod ChooseImageMethod(const ExtIdCard* card, const sScanSettings& settings);

// One level of the image sensitivity.
struct sSensibilityImage
{
    float SizeRatioMin;           // smallest ratio smaller / larger file size; 0: no size test
    std::uint16_t KeyMask;        // mask of the index keys
    std::int32_t DctKnee;         // final test: DCT distance up to which the wavelet limit is WaveletMax
    std::int32_t WaveletMax;      // final test: wavelet limit below DctKnee
    std::int32_t DctMax;          // final test: largest DCT distance
    std::int32_t WaveletAtDctMax; // final test: wavelet limit at DctMax
    std::int32_t DiffHashMax;     // pre-test: largest difference-hash distance
    std::int32_t VariantMax;      // final test: largest distance of a variant or the negative; -1 none
    std::int32_t InvertedBound;   // pre-test with negatives: a distance of 64 - bound or more is inverted
};

// The seven levels, 0 the most tolerant.
extern const sSensibilityImage kImageLevels[7];

class TScanFileImage : public TWorkerPool
{
public:
    explicit TScanFileImage(TScanContext* scan);
    ~TScanFileImage() override;

    // Makes the item's image facts known, from its row or from the file, and
    // writes them to the row. A failure sets the item's row state 2 and
    // leaves as ExceptionEx. decoder: the calling thread's FFmpeg decoder,
    // or null; stop: its stop flag, or null.
    static void RetrieveInfo(TScanItem* item, TAVcodec* decoder, const std::atomic<bool>* stop);
    // Reads the facts from the file into the item and marks them known
    // (a PSD its reader cannot parse stays unknown).
    static void RetrieveInfoNext(TScanItem* item, TAVcodec* decoder, const std::atomic<bool>* stop);

    // Worker thread: gives the item its sub-hashes, from its cache row, from
    // the row of a file with the same bytes, or by decoding (CalculateHash).
    void RetrieveData(TPoolWorker& worker, TScanItem* item) override;
    // Whether RetrieveData will decode the item, or read it for its content
    // hash: its row holds no sub-hashes, nor may they come from a row of
    // the same bytes known already.
    bool ReadsItemFile(TScanItem* item) override;
    // Decodes and hashes the file, stores its ten sub-hashes and its image
    // facts (fields 7, 17, 18, 16, 11, 14, 23). Around the decoding the file
    // stands in the crash records' list of files in process. On a failure
    // the file's state becomes 1 in its row, unless the worker was stopped.
    void CalculateHash(TScanFileImageTh& worker, TScanItem* item);
    // Obtains the picture through the method ChooseImageMethod names (after
    // the embedded picture, for the metadata decoder) and fills the item's
    // ten sub-hashes in memory.
    void File2Hash(TScanFileImageTh& worker, TScanItem* item);
    // A JPEG, camera RAW or TIFF file (each while its setting allows) is
    // hashed from its smallest usable embedded picture, cut to the image's
    // aspect: true when it was. angle receives the file's EXIF rotation.
    // Throws "Bad image dimension!" (level Verbose) for an image outside the
    // size limits; a camera listed in ETDMM, a picture under the size limits
    // or one that cannot be read leaves the file to its decoding method.
    bool HashEmbeddedPicture(TScanFileImageTh& worker, TScanItem* item, const QString& path, std::int32_t& angle);
    // Makes its workers with their decoders.
    TPoolWorker* MakeMediaWorker(std::int32_t index) override;

    // The filing thread: files the items of the range and decides their
    // groups.
    void FileRange(const sItemRange& range, sFiling& filing) override;
    // Whether the pair may be similar: file sizes, the difference hashes
    // (without rotations; an inverted one passes with negatives), the
    // property and metadata criteria, the image facts.
    bool TestPair(const TScanItem* g, const TScanItem* c, float sizeRatioMin, std::int32_t diffHashMax,
                  std::int32_t invertedBound) const;
    // The keys of an item under the mask, ascending, each once: sub-hash 3,
    // with rotations also 5 to 9. None when the item holds too few.
    void ItemKeys(const TScanItem* item, std::uint16_t mask, std::vector<std::uint16_t>& keys) const;
    void FreeSubHashIndex();
    // The mask of the keys: the level's, or 0 (every item one bucket)
    // when the search prefers accuracy to speed.
    std::uint16_t KeyMask() const;
    std::int32_t Level() const { return level_; }

    sSensibilityImage levels[7];
    // Null once freed.
    std::unique_ptr<sSubHashIndex> subHashIndex;
    // The sub-hashes an image keeps in memory: 5, or 10 with rotations.
    const std::int32_t NumSubHashes;
    // Pairs met in the index, and pairs given the final test (the filing
    // thread), for the measures.
    std::uint64_t pairsTested = 0;
    std::uint64_t finalTests = 0;
    // Files hashed by decoding, loaded from the cache, copied from the row
    // of a file with the same bytes, refused by the decoding (a picture too
    // small or too large, one it cannot read) and failed otherwise.
    std::atomic<std::int32_t> decoded{0};
    std::atomic<std::int32_t> cached{0};
    std::atomic<std::int32_t> sameContentCopies{0};
    std::atomic<std::int32_t> refused{0};
    std::atomic<std::int32_t> failed{0};

protected:
    // Frees the index once the last range is filed.
    void EndStep() override;

private:
    // The candidates of one list in discovery order, each once.
    class TCandidates
    {
    public:
        void Clear();
        void Add(TScanItem* item);
        const std::vector<TScanItem*>& Items() const { return list_; }

    private:
        std::vector<TScanItem*> list_;
        std::vector<TScanItem*> sorted_; // made when the list grows long
    };

    // The words filed with an item: the difference hash, or with rotations
    // the DCT hashes (sub-hashes 3 and 4), the wavelet hash and the five
    // variants.
    std::int32_t WordsPerEntry() const { return rotSym_ ? 8 : 1; }
    void EntryWords(const std::uint64_t* values, std::uint64_t* words) const;
    // Collects the bucket's items that pass the pre-test with g.
    void ScanBucket(const sSubHashBucket& bucket, const TScanItem* g, const std::uint64_t* gWords);
    // Loads c's sub-hashes; false (logged) when the cache holds too few.
    bool CandidateReady(TScanItem* c);

    const std::int32_t level_;
    const bool rotSym_;
    const bool negative_;
    TCandidates grouped_;
    TCandidates free_;
    std::vector<std::uint16_t> keys_;
    std::vector<std::uint16_t> visited_;
    std::vector<std::uint32_t> hits_;
};

// The image worker: a media worker with the decoding context of its own
// (the decoders, the image hash and the luminance sampler).
class TScanFileImageTh : public TMediaPoolWorker
{
public:
    // A decoder that cannot be made is logged; the worker goes on without.
    TScanFileImageTh(TScanFileImage* pool, std::int32_t index);
    ~TScanFileImageTh() override;

    TImageWorkerContext& Context() { return context_; }

private:
    TImageWorkerContext context_;
};
