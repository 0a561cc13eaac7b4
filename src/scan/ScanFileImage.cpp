// The image facts of a scan item, read once through the reader its card
// names and kept in its cache row; and the image pool's grouping.

#include "scan/ScanFileImage.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <exception>

#include "decode/AVcodec.h"
#include "decode/Thumbnail2Image.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MetadataImage.h"
#include "media/Psd.h"
#include "mediabase/ImageHeaders.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "scan/GroupItems.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("ScanFileImage");

// Sides as the row's 16-bit columns keep them.
std::uint16_t Side(std::int64_t value)
{
    return std::uint16_t(std::clamp<std::int64_t>(value, 0, 0xFFFF));
}

void SetFacts(TScanItem* item, std::int64_t width, std::int64_t height, std::int32_t depth, std::int32_t orientation)
{
    sItemFacts& facts = item->EditFacts();
    facts.width = Side(width);
    facts.height = Side(height);
    facts.depth = std::int8_t(depth);
    facts.orientation = std::int8_t(orientation);
    facts.hasFacts = 1;
}

[[noreturn]] void Fail(int line, const QString& message, int level, const TScanItem* item)
{
    throw ExceptionEx(kUnit, line, QStringLiteral("RetrieveInfoNext"), message, level, item->ToText(2), -1);
}

// The facts of the EXIF reader when it opens and analyses the file; false
// otherwise. Sides exchanged for a picture shown turned a quarter.
struct sExifFacts
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;
    std::int32_t orientation = 0;
    bool hasRecord = false;
    bool consistent = false;
};

bool ReadExifFacts(const QString& path, sExifFacts& facts)
{
    TExif exif;
    if (exif.Open(path) != 0 || exif.Analyse() != 0)
        return false;
    exif.GetDimensions(facts.width, facts.height);
    facts.depth = exif.GetBitsPerPixel();
    facts.orientation = exif.GetOrientation();
    facts.hasRecord = exif.ExifData != nullptr;
    facts.consistent = exif.IsConsistent();
    return true;
}

// Qt's reader over the file, as the platform's general image class loads
// it: its sides, or "LoadFromFile failed!".
QSize LoadedSize(const QString& path, const TScanItem* item, int line)
{
    // Every picture the comparison admits must fit in Qt's limit.
    FitImageAllocationLimit(ImageLimitsOf(item));
    QImage image;
    const sImageRead read = ReadImageFile(path, nullptr, nullptr, image);
    if (read.Result != eImageRead::Read)
        Fail(line, QStringLiteral("LoadFromFile failed!"), eLogLevel::Verbose, item);
    return image.size();
}

void ReadBmpFacts(TScanItem* item, const QString& path)
{
    sBmpHeader header;
    bool isBmp = false;
    {
        const TFileHandle fd(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        if (!fd.IsOpen()) {
            LogAdd(kUnit, __LINE__, QStringLiteral("RetrieveInfoNext"), QStringLiteral("CreateFile failed!"),
                   eLogLevel::Error, item->ToText(2), std::int32_t(GetLastError()));
        } else {
            const std::int64_t size = FileSizeOf(fd.Get());
            std::uint8_t bytes[kBmpHeaderBytes];
            isBmp = size >= std::int64_t(kBmpHeaderBytes) && ReadAllAt(fd.Get(), bytes, sizeof bytes, 0)
                    && ReadBmpHeader(bytes, sizeof bytes, std::uint64_t(size), header);
        }
    }
    if (!isBmp)
        Fail(__LINE__, QStringLiteral("File is not a BMP!"), eLogLevel::Verbose, item);
    SetFacts(item, header.Width, std::abs(std::int64_t(header.Height)), header.BitCount, 1);
}

void ReadPngFacts(TScanItem* item, const QString& path)
{
    const QSize size = LoadedSize(path, item, __LINE__);
    if (size.width() == 0 || size.height() == 0)
        Fail(__LINE__, QStringLiteral("Image with dimension(s)=0"), eLogLevel::Verbose, item);
    int error = 0;
    const QByteArray head = ReadFileStart(path, kPngHeaderBytes, error);
    sPngHeader header;
    const std::int32_t depth =
        ReadPngHeader(reinterpret_cast<const std::uint8_t*>(head.constData()), std::uint64_t(head.size()), header)
            ? PngBitsPerPixel(header)
            : 0;
    SetFacts(item, size.width(), size.height(), depth, 1);
}

void ReadPsdFacts(TScanItem* item, const QString& path)
{
    TExifData record;
    TPsd psd(record);
    if (psd.Open(path) != 0 || psd.Analyse() != 0)
        return; // the facts stay unknown
    SetFacts(item, psd.Width, psd.Height, psd.Depth, 1);
}

void ReadShellFacts(TScanItem* item)
{
    TMediaInfo info;
    TThumbnail2Image::ExtractItem(item, nullptr, &info, item->ExtCards());
    SetFacts(item, info.Width, info.Height, std::int32_t(info.BitDepth), AngleToOrientation(info.RotationAngle));
}

void ReadRawFacts(TScanItem* item, const QString& path)
{
    const TScanContext* scan = item->Scan();
    const bool exifReader = scan == nullptr || scan->Services.settings.ET_Raw != 0;
    sExifFacts exif;
    if (exifReader && ReadExifFacts(path, exif)) {
        if (IsAngleRotated90(OrientationToAngle(std::uint32_t(exif.orientation), false)))
            std::swap(exif.width, exif.height);
        if (exif.width != 0 && exif.height != 0 && exif.consistent) {
            SetFacts(item, exif.width, exif.height, exif.depth, exif.orientation);
            return;
        }
    }
    ReadShellFacts(item);
}

void ReadJpegFacts(TScanItem* item, const QString& path)
{
    sExifFacts exif;
    if (ReadExifFacts(path, exif) && exif.width != 0 && exif.height != 0) {
        const std::int32_t orientation = exif.hasRecord ? exif.orientation : 0;
        if (IsOrientationRotated90(std::uint32_t(orientation)))
            std::swap(exif.width, exif.height);
        SetFacts(item, exif.width, exif.height, exif.depth, orientation);
        return;
    }
    const QSize size = LoadedSize(path, item, __LINE__);
    SetFacts(item, size.width(), size.height(), 24, 0);
}

void ReadFfmpegFacts(TScanItem* item, TAVcodec* decoder)
{
    if (decoder == nullptr)
        Fail(__LINE__, QStringLiteral("Avcodec not found!"), eLogLevel::Error, item);
    TMediaInfo info;
    if (decoder->ProcessImage(item, false, false, &info, nullptr) != 0)
        Fail(__LINE__, QStringLiteral("Retrieve media dimension failed!"), eLogLevel::Verbose, item);
    SetFacts(item, info.Width, info.Height, std::int32_t(info.BitDepth), AngleToOrientation(info.RotationAngle));
}

void ReadOtherFacts(TScanItem* item, const QString& path, std::uint16_t format)
{
    const QSize size = LoadedSize(path, item, __LINE__);
    std::int32_t depth = 0;
    switch (format) {
    case ffGIF: depth = 8; break;
    case ffHEIC: depth = 24; break;
    case ffICO: depth = 32; break;
    default: break;
    }
    SetFacts(item, size.width(), size.height(), depth, 1);
}

} // namespace

void TScanFileImage::RetrieveInfoNext(TScanItem* item, TAVcodec* decoder, const std::atomic<bool>* stop)
{
    const QString path = CacheFile4Analysis(item, true, stop);
    const int codecInfo = item->Card() != nullptr ? int(item->Card()->CodecInfo) : int(ccNone);
    const std::uint16_t format = item->Card() != nullptr ? std::uint16_t(item->Card()->FF) : std::uint16_t(0);
    switch (codecInfo) {
    case ccPngImage: ReadPngFacts(item, path); break;
    case ccBitmap: ReadBmpFacts(item, path); break;
    case ccPsdReader: ReadPsdFacts(item, path); break;
    case ccRawPreview: ReadRawFacts(item, path); break;
    case ccMetadata: ReadJpegFacts(item, path); break;
    case ccFFmpeg: ReadFfmpegFacts(item, decoder); break;
    default: ReadOtherFacts(item, path, format); break;
    }
}

void TScanFileImage::RetrieveInfo(TScanItem* item, TAVcodec* decoder, const std::atomic<bool>* stop)
{
    // Looking the row up is no part of the reading: its failures pass untouched.
    if (!item->TakeRowForFacts())
        return;
    try {
        if (item->Facts().hasFacts == 0) {
            RetrieveInfoNext(item, decoder, stop);
            if (item->Facts().hasFacts != 0)
                item->WriteImageFacts();
        }
        item->UnlockOwnRow();
    } catch (...) {
        RethrowFactsFailure(item, kUnit);
    }
}

sImageLimits ImageLimitsOf(const TScanContext* scan)
{
    sImageLimits limits;
    if (scan != nullptr) {
        limits.SizeMin = scan->Services.settings.ImageSizeMin;
        limits.ResolutionMax = scan->Services.settings.ImageResolutionMax;
    }
    return limits;
}

sImageLimits ImageLimitsOf(const TScanItem* item)
{
    return ImageLimitsOf(item != nullptr ? item->Scan() : nullptr);
}

// --- The pool -------------------------------------------------------------------------------

namespace {

// Lists longer than this keep a sorted copy for the repeat check.
constexpr std::size_t kShortList = 32;

const TImageSubHashes* ImageOf(const TScanItem* item)
{
    const auto* image = HolderOf<TImageSubHashes>(item->SubHashes());
    return image != nullptr && image->values != nullptr ? image : nullptr;
}

std::int32_t Distance(std::uint64_t a, std::uint64_t b)
{
    return std::popcount(a ^ b);
}

// The bucket scans: the indexes of the entries that pass, over words packed
// in the bucket. Made twice, with the processor's bit count where it has
// one.
__attribute__((target_clones("popcnt", "default"))) void ScanDifferenceWords(
    const std::uint64_t* w, std::size_t n, std::uint64_t probe, std::int32_t near, std::int32_t far,
    std::vector<std::uint32_t>& hits)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t d = std::popcount(probe ^ w[i]);
        if (d <= near || d >= far) [[unlikely]]
            hits.push_back(std::uint32_t(i));
    }
}

// g: the newcomer's eight words. Entries of eight words: DCT hashes 3 and 4,
// the wavelet hash, the five variants.
__attribute__((target_clones("popcnt", "default"))) void ScanRotationWords(
    const std::uint64_t* w, std::size_t n, const std::uint64_t* g, std::int32_t dctLimit, std::int32_t waveletLimit,
    std::int32_t inverted, std::int32_t variantMax, std::vector<std::uint32_t>& hits)
{
    for (std::size_t i = 0; i < n; ++i, w += 8) {
        const std::int32_t d = std::popcount(g[0] ^ w[0]) + std::popcount(g[1] ^ w[1]);
        bool pass = (d <= dctLimit && std::popcount(g[2] ^ w[2]) <= waveletLimit) || d >= inverted;
        for (int v = 3; v < 8 && !pass; ++v)
            pass = std::popcount(w[0] ^ g[v]) <= variantMax || std::popcount(g[0] ^ w[v]) <= variantMax;
        if (pass) [[unlikely]]
            hits.push_back(std::uint32_t(i));
    }
}

} // namespace

// SizeRatioMin, KeyMask, DctKnee, WaveletMax, DctMax, WaveletAtDctMax,
// DiffHashMax, VariantMax, InvertedBound. Levels 1 and 2 share one mask.
const sSensibilityImage kImageLevels[7] = {
    {0.0f, 0x0000, 45, 22, 61, 6, 16, 6, 12},  {0.0f, 0x000F, 46, 23, 49, 6, 15, 6, 12},
    {0.0f, 0x000F, 28, 17, 39, 6, 15, 6, 12},  {0.0f, 0x00FF, 27, 14, 35, 6, 14, 6, 12},
    {0.0f, 0x0FFF, 18, 9, 21, 6, 13, 6, 12},   {0.0f, 0xFFFF, 1, 2, 2, 1, 12, 6, 12},
    {0.0f, 0xFFFF, 0, 0, 0, 0, 0, -1, -1},
};

TScanFileImage::TScanFileImage(TScanContext* scan)
    : TWorkerPool(scan, 1, false)
    , NumSubHashes(5 * (scan->Criteria.bImageRotSym ? 1 : 0) + 5)
    , level_(std::clamp<std::int32_t>(scan->Criteria.Sensibility, 0, 6))
    , rotSym_(scan->Criteria.bImageRotSym)
    , negative_(scan->Criteria.bImageNegative)
{
    std::copy(std::begin(kImageLevels), std::end(kImageLevels), levels);
    subHashIndex = std::make_unique<sSubHashIndex>(WordsPerEntry());
}

TScanFileImage::~TScanFileImage()
{
    StopFiler();
    FreeSubHashIndex();
}

void TScanFileImage::FreeSubHashIndex()
{
    subHashIndex.reset();
}

void TScanFileImage::EndStep()
{
    TWorkerPool::EndStep();
    // The filing is over: what the main thread has still to make refers to
    // items and groups, never to the index.
    FreeSubHashIndex();
}

std::uint16_t TScanFileImage::KeyMask() const
{
    return scan->Params.SpeedVsAccuracy ? levels[level_].KeyMask : std::uint16_t(0);
}

void TScanFileImage::ItemKeys(const TScanItem* item, std::uint16_t mask, std::vector<std::uint16_t>& keys) const
{
    keys.clear();
    const TImageSubHashes* image = ImageOf(item);
    if (image == nullptr || image->count < NumSubHashes)
        return;
    keys.push_back(std::uint16_t(image->values[3] & mask));
    if (rotSym_)
        for (std::size_t v = 5; v < 10; ++v)
            keys.push_back(std::uint16_t(image->values[v] & mask));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

void TScanFileImage::EntryWords(const std::uint64_t* values, std::uint64_t* words) const
{
    if (!rotSym_) {
        words[0] = values[1];
        return;
    }
    words[0] = values[3];
    words[1] = values[4];
    words[2] = values[2];
    std::copy(values + 5, values + 10, words + 3);
}

bool TScanFileImage::TestPair(const TScanItem* g, const TScanItem* c, float sizeRatioMin, std::int32_t diffHashMax,
                              std::int32_t invertedBound) const
{
    if (sizeRatioMin != 0.0f) {
        const double a = double(g->ContentSize());
        const double b = double(c->ContentSize());
        const double larger = std::max(a, b);
        const double ratio = larger == 0.0 ? 1.0 : std::min(a, b) / larger;
        if (double(sizeRatioMin) > ratio)
            return false;
    }
    if (!rotSym_) {
        const TImageSubHashes* x = ImageOf(g);
        const TImageSubHashes* y = ImageOf(c);
        if (x == nullptr || y == nullptr || x->count < 2 || y->count < 2)
            return false;
        const std::int32_t d = Distance(x->values[1], y->values[1]);
        if (d > diffHashMax && !(negative_ && d >= 64 - invertedBound))
            return false;
    }
    const sCriteria& criteria = scan->Criteria;
    if (criteria.bPropertiesCriteria && !TScanItem::TestPropertiesCriteria(g, c))
        return false;
    if (criteria.ImageMetadataExt != nullptr && !TScanItem::TestMetadataCriteria(g, c))
        return false;
    return TScanItem::TestImageInfo(g, c);
}

void TScanFileImage::TCandidates::Clear()
{
    list_.clear();
    sorted_.clear();
}

void TScanFileImage::TCandidates::Add(TScanItem* item)
{
    if (list_.size() < kShortList) {
        if (std::find(list_.begin(), list_.end(), item) != list_.end())
            return;
        list_.push_back(item);
        if (list_.size() == kShortList) {
            sorted_ = list_;
            std::sort(sorted_.begin(), sorted_.end());
        }
        return;
    }
    const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), item);
    if (at != sorted_.end() && *at == item)
        return;
    sorted_.insert(at, item);
    list_.push_back(item);
}

void TScanFileImage::ScanBucket(const sSubHashBucket& bucket, const TScanItem* g, const std::uint64_t* gWords)
{
    const sSensibilityImage& level = levels[level_];
    const std::size_t n = bucket.items.size();
    pairsTested += n;
    const std::uint64_t* w = bucket.words.data();
    TScanItem* const* items = bucket.items.data();
    // The pair test's difference-hash distance, or with rotations (where the
    // pair test reads no hash) what the final test needs at the least: the
    // DCT hashes within its largest distance and the wavelet hashes within
    // its largest, or (negatives) the DCT hashes nearly inverted, or a
    // variant of either image near the other's DCT hash. Each over words
    // packed in the bucket.
    auto check = [&](TScanItem* c) {
        if (c == nullptr || c == g)
            return;
        if (!TestPair(g, c, level.SizeRatioMin, level.DiffHashMax, level.InvertedBound))
            return;
        (filed.Grouped(c) ? grouped_ : free_).Add(c);
    };
    hits_.clear();
    if (!rotSym_) {
        ScanDifferenceWords(w, n, gWords[0], level.DiffHashMax, negative_ ? 64 - level.InvertedBound : 65, hits_);
    } else {
        const std::int32_t dctLimit = std::min(std::max(level.DctKnee - 1, level.DctMax), 62);
        const std::int32_t waveletLimit = std::min(std::max(level.WaveletMax, level.WaveletAtDctMax), 24);
        ScanRotationWords(w, n, gWords, dctLimit, waveletLimit, negative_ ? 128 - level.VariantMax : 129,
                          level.VariantMax, hits_);
    }
    for (std::uint32_t i : hits_)
        check(items[i]);
}

bool TScanFileImage::CandidateReady(TScanItem* c)
{
    ++finalTests;
    if (c->LoadSubHashes(NumSubHashes) != -1)
        return true;
    Log(__LINE__, QStringLiteral("ManageItems"), QStringLiteral("Wrong number of SubHash"), eLogLevel::Warning,
        c->ToText(2) + QStringLiteral("\r\nNumSubHash=") + QStringLiteral("-1") + QStringLiteral(" Expected=")
            + QString::number(NumSubHashes));
    return false;
}

void TScanFileImage::FileRange(const sItemRange& range, sFiling& filing)
{
    if (!subHashIndex)
        subHashIndex = std::make_unique<sSubHashIndex>(WordsPerEntry());
    const sSensibilityImage& level = levels[level_];
    const sImageTestLimits limits{level.DctKnee, level.WaveletMax,   level.DctMax,
                                  level.WaveletAtDctMax, level.DiffHashMax, level.VariantMax};
    const std::uint16_t mask = KeyMask();
    std::uint64_t gWords[8] = {};
    for (std::int32_t i = range.first; range.items != nullptr && i <= range.last && !filing.Stopped(); ++i) {
        TScanItem* g = (*range.items)[std::size_t(i)].get();
        if (g == nullptr || filed.Grouped(g) || !g->IsWorkable())
            continue;
        grouped_.Clear();
        free_.Clear();
        ItemKeys(g, mask, keys_);
        if (keys_.empty())
            continue;
        EntryWords(ImageOf(g)->values.get(), gWords);
        // A bucket met twice (a key equal to another's inverse) gives the
        // same candidates again: it is read once.
        visited_.clear();
        auto lookUp = [&](std::uint16_t key) {
            if (std::find(visited_.begin(), visited_.end(), key) != visited_.end())
                return;
            visited_.push_back(key);
            if (const sSubHashBucket* bucket = subHashIndex->Find(key))
                ScanBucket(*bucket, g, gWords);
        };
        for (std::uint16_t key : keys_) {
            lookUp(key);
            if (negative_)
                lookUp(std::uint16_t(~key & mask));
        }
        // The first group that matches takes g.
        for (TScanItem* c : grouped_.Items()) {
            if (!CandidateReady(c))
                continue;
            if (TScanItem::IsSimilarImage(g, c, limits, rotSym_, negative_, level_)) {
                filed.Join(c, g, filing);
                break;
            }
        }
        std::int32_t own = filed.GroupOf(g);
        const bool joined = own >= 0;
        for (TScanItem* c : free_.Items()) {
            if (!CandidateReady(c))
                continue;
            if (!TScanItem::IsSimilarImage(g, c, limits, rotSym_, negative_, level_))
                continue;
            if (own < 0)
                own = filed.Make(g, c, filing);
            else
                filed.Add(own, c, joined, filing);
        }
        for (std::uint16_t key : keys_)
            AddToSubHashIndex(*subHashIndex, key, g, gWords);
        g->SubHashes()->filed = true;
    }
    grouped_.Clear();
    free_.Clear();
}
