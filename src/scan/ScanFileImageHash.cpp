// The image hashing of an item: its ten sub-hashes from its cache row, from
// the row of a file with the same bytes, or by decoding the file into the
// worker's luminance grid and hashing that; and the image worker that owns
// the decoding context.

#include <exception>

#include <algorithm>
#include <utility>

#include "fingerprint/ImageHash.h"
#include "lib/LibGenProgramHelpers.h"
#include "media/FormatQuality.h"
#include "media/IdCards.h"
#include "media/MetadataImage.h"
#include "mediabase/BitmapEx.h"
#include "mediabase/DecoderSettings.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "scan/ContentHash.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanFileImage.h"
#include "scan/ScanItem.h"
#include "startup/CrashFiles.h"

namespace {

const QString kUnit = QStringLiteral("ScanFileImage");

// The sub-hashes an image's row stores, and those kept without rotations.
constexpr std::int32_t kStoredSubHashes = 10;

TScanFileImageTh& ImageWorker(TPoolWorker& worker)
{
    return dynamic_cast<TScanFileImageTh&>(worker);
}

bool IsJpeg(const TScanItem* item)
{
    return item->Card() != nullptr && item->Card()->FF == ffJPEG;
}

// Whether the item's sub-hashes may come from the row of a file with the
// same bytes: not for a JPEG hashed from its embedded preview.
bool MayCopySameContent(const TScanItem* item, const sScanSettings& settings)
{
    return settings.Crc2Recopy && !(IsJpeg(item) && settings.ET_Jpeg);
}

const TImageSubHashes* ImageOf(const TScanItem* item)
{
    const auto* image = HolderOf<TImageSubHashes>(item->SubHashes());
    return image != nullptr && image->values != nullptr ? image : nullptr;
}

// The smallest usable embedded picture that is not turned; else the
// smallest usable turned one; null when there is none.
const SPicture* SmallestPicture(const TExif& exif)
{
    if (!exif.ExifData)
        return nullptr;
    const SPicture* upright = nullptr;
    const SPicture* turned = nullptr;
    auto pixels = [](const SPicture* p) { return std::int64_t(p->Width) * std::int64_t(p->Height); };
    for (const SPicture* p : exif.ExifData->Pictures) {
        if (p == nullptr || p->Status != ePicUsable)
            continue;
        const SPicture*& best = p->GetRotationAngle() == 0 ? upright : turned;
        if (best == nullptr || pixels(p) < pixels(best))
            best = p;
    }
    return upright != nullptr ? upright : turned;
}

} // namespace

eImageMethod ChooseImageMethod(const ExtIdCard* card, const sScanSettings& settings)
{
    switch (card != nullptr ? card->CodecHash : ccNone) {
    case ccPngImage: return eImageMethod::Png;
    case ccBitmap: return eImageMethod::Bitmap;
    case ccGifImage: return eImageMethod::Gif;
    case ccFFmpeg: return eImageMethod::LibAvCodec;
    case ccMetadata:
        switch (card->FF) {
        case ffJPEG: return settings.JpegAlt ? eImageMethod::LibAvCodec : eImageMethod::Jpeg;
        case ffTIFF: return eImageMethod::Wic;
        case ffRAW: return eImageMethod::Thumbnail;
        // A card that gives the metadata decoder to another format: FFmpeg
        // reads most pictures.
        default: return eImageMethod::LibAvCodec;
        }
    default: return eImageMethod::Wic;
    }
}

// --- The worker ---------------------------------------------------------------------------

TScanFileImageTh::TScanFileImageTh(TScanFileImage* pool, std::int32_t index)
    : TMediaPoolWorker(pool, index)
    , context_(TerminatedFlag(), ImageLimitsOf(scan_))
{
    context_.Sampler.BorderPercent = scan_->Params.ImageMargin100Value;
    context_.Sampler.BorderMode = scan_->Params.ImageMargin100Mode;
    scan_->HandToDecoder(context_.Decoder.get());
}

TScanFileImageTh::~TScanFileImageTh() = default;

TPoolWorker* TScanFileImage::MakeMediaWorker(std::int32_t index)
{
    return TThread::Create<TScanFileImageTh>(this, index).release();
}

// --- Hashing ------------------------------------------------------------------------------

void TScanFileImage::RetrieveData(TPoolWorker& poolWorker, TScanItem* item)
{
    TScanFileImageTh& worker = ImageWorker(poolWorker);
    const bool verbose = scan->LogWants(eLogLevel::Verbose);
    if (verbose)
        Log(__LINE__, QStringLiteral("RetrieveData"), QStringLiteral("Begin processing file"), eLogLevel::Verbose,
            item->ToText(2) + QStringLiteral(" FileSize=") + QString::number(item->size));
    // The stored sub-hashes; false (the item leaves the search) when the
    // table holds too few.
    auto load = [&] {
        const std::int32_t loaded = item->LoadSubHashes(NumSubHashes);
        if (loaded > 0)
            cached.fetch_add(1);
        if (loaded != -1)
            return;
        item->SetState(3);
        Log(__LINE__, QStringLiteral("RetrieveData"), QStringLiteral("Wrong number of SubHash"), eLogLevel::Warning,
            item->ToText(2) + QStringLiteral("\r\nNumSubHash=") + QStringLiteral("-1") + QStringLiteral(" Expected=")
                + QString::number(NumSubHashes));
    };
    if (item->rowOffset != 0 && item->Facts().subHashCount != 0) {
        load();
    } else if (scan->Database() == nullptr) {
        // Without a cache the picture is hashed each time.
        RequireAnalysisCopy(item, worker.TerminatedFlag(), failed);
        item->AllocSubHashArray(kStoredSubHashes);
        CalculateHash(worker, item);
        if (!rotSym_)
            TScanItem::ShrinkImageSubHash(item->SubHashes());
    } else {
        bool stopped = false;
        HashWithRowHeld(item, kUnit, __LINE__, QStringLiteral("Exception..."), [&] {
            if (item->Facts().subHashCount != 0) {
                load();
                return;
            }
            RequireAnalysisCopy(item, worker.TerminatedFlag(), failed);
            bool copied = false;
            if (MayCopySameContent(item, scan->Services.settings)) {
                if (!item->row.hasHash2)
                    ComputeContentLevel(item, 12, 100, worker.TerminatedFlag());
                if ((stopped = worker.Terminated()))
                    return;
                if (const RowId other = item->FindSameContentRow()) {
                    item->CopyCacheFromRow(other);
                    // A copy whose rows are missing leaves nothing: the file
                    // is decoded then.
                    copied = ImageOf(item) != nullptr;
                    sameContentCopies.fetch_add(copied ? 1 : 0);
                }
            }
            if (!copied) {
                item->AllocSubHashArray(kStoredSubHashes);
                CalculateHash(worker, item);
            }
            if (!rotSym_)
                TScanItem::ShrinkImageSubHash(item->SubHashes());
        });
        if (stopped)
            return;
    }
    if (verbose)
        Log(__LINE__, QStringLiteral("RetrieveData"), QStringLiteral("End processing file"), eLogLevel::Verbose,
            item->ToText(2));
}

bool TScanFileImage::ReadsItemFile(TScanItem* item)
{
    return MediaHashReadsFile(item, MayCopySameContent(item, scan->Services.settings));
}

void TScanFileImage::CalculateHash(TScanFileImageTh& worker, TScanItem* item)
{
    // Recorded whatever the crash mode: a decoder fault ends the process, and
    // the next start finds the file in the list.
    const QString record = item->ToText(1);
    TCrashFiles* crashFiles = scan->Services.crashFiles;
    if (crashFiles != nullptr)
        crashFiles->AddProcessingFile(record, true);
    try {
        if (scan->Services.onImageDecode)
            scan->Services.onImageDecode(item->GetItemPathFilename());
        File2Hash(worker, item);
        item->SaveSubHashes();
        const TLuminanceSampler& sampler = worker.Context().Sampler;
        sItemFacts& facts = item->EditFacts();
        facts.hasFacts = 1;
        facts.subHashCount = kStoredSubHashes;
        facts.width = std::uint16_t(sampler.SourceWidth);
        facts.height = std::uint16_t(sampler.SourceHeight);
        facts.depth = std::int8_t(sampler.SourceBitDepth);
        facts.orientation = std::int8_t(AngleToOrientation(sampler.SourceRotation));
        facts.codec = sampler.SourceCodecId;
        item->WriteImageHashFacts();
        decoded.fetch_add(1);
    } catch (...) {
        if (crashFiles != nullptr)
            crashFiles->RemoveProcessingFile(record, true);
        // A stop is no fault of the file.
        if (!worker.Terminated()) {
            item->SetState(1);
            bool refusal = false;
            try {
                throw;
            } catch (const ExceptionEx& e) {
                refusal = e.Level == eLogLevel::Verbose;
            } catch (...) {
            }
            (refusal ? refused : failed).fetch_add(1);
        }
        RethrowAsProgramException(kUnit, __LINE__, QStringLiteral("CalculateHash"), QStringLiteral("Exception ..."));
    }
    if (crashFiles != nullptr)
        crashFiles->RemoveProcessingFile(record, true);
}

bool TScanFileImage::HashEmbeddedPicture(TScanFileImageTh& worker, TScanItem* item, const QString& path,
                                         std::int32_t& angle)
{
    angle = 0;
    const sScanSettings& settings = scan->Services.settings;
    const FileFormatCode format = item->Card() != nullptr ? item->Card()->FF : ffNone;
    if (!((format == ffJPEG && settings.ET_Jpeg) || (format == ffRAW && settings.ET_Raw)
          || (format == ffTIFF && settings.ET_Tiff)))
        return false;
    TExif exif;
    if (exif.Open(path) != 0 || exif.Analyse() != 0)
        return false;
    const bool excluded = IsDeviceNameListed(exif.GetDeviceName(), settings.ETDMM);
    angle = OrientationToAngle(std::uint32_t(exif.GetOrientation()), false);
    const SPicture* picture = SmallestPicture(exif);
    std::int32_t w = 0;
    std::int32_t h = 0;
    exif.GetDimensions(w, h);
    if (angle == 90 || angle == 270)
        std::swap(w, h);
    if (excluded || picture == nullptr || w == 0 || h == 0 || !exif.IsConsistent())
        return false;
    TImageWorkerContext& context = worker.Context();
    if (IsImageRefused(w, h, context.Limits))
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("File2Hash"), QStringLiteral("Bad image dimension!"),
                          eLogLevel::Verbose,
                          item->ToText(2) + u' ' + QString::number(w) + u'x' + QString::number(h), -1);
    if (IsImageTooSmall(picture->Width, picture->Height, context.Limits.SizeMin))
        return false;
    // A picture that cannot be read or hashed leaves the file to its
    // decoding method.
    try {
        TBitmapEx preview;
        if (picture->LoadToGraphic(preview) != 0 || preview.Width() == 0)
            return false;
        const std::int32_t rotation = picture->GetRotationAngle();
        const bool turned = rotation == 90 || rotation == 270;
        const std::int32_t pw = turned ? preview.Height() : preview.Width();
        const std::int32_t ph = turned ? preview.Width() : preview.Height();
        // The picture of the image's aspect inside the preview: the bands
        // the camera added around it are left out.
        TRect fit = GetAspectFitRect(w, h, pw, ph);
        TBitmapEx cut;
        TBitmapEx* sampled = &preview;
        if (fit.Left != 0 || fit.Top != 0) {
            if (turned)
                fit = TRect{fit.Top, fit.Left, fit.Bottom, fit.Right};
            cut.CopyRectFrom(preview, fit.Left, fit.Top, fit.Right, fit.Bottom);
            if (cut.Width() == 0)
                return false;
            sampled = &cut;
        }
        sPreparedPicture prepared;
        prepared.bitmap = sampled;
        prepared.gridAngle = rotation;
        prepared.width = w;
        prepared.height = h;
        prepared.bitDepth = exif.GetBitsPerPixel();
        prepared.sourceRotation = angle;
        File2HashMethod_TBitmap(context, item, &prepared);
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (const ExceptionEx&) {
        return false;
    }
}

void TScanFileImage::File2Hash(TScanFileImageTh& worker, TScanItem* item)
{
    // Portable-device files and archive members are copied first.
    const QString path = CacheFile4Analysis(item, true, worker.TerminatedFlag());
    const sScanSettings& settings = scan->Services.settings;
    TImageWorkerContext& context = worker.Context();
    std::int32_t angle = 0;
    const bool embedded = item->Card() != nullptr && item->Card()->CodecHash == ccMetadata
                          && HashEmbeddedPicture(worker, item, path, angle);
    if (!embedded) {
        switch (ChooseImageMethod(item->Card(), settings)) {
        case eImageMethod::Png: File2HashMethod_TPngImage(context, item); break;
        case eImageMethod::Bitmap: File2HashMethod_TBitmap(context, item, nullptr); break;
        case eImageMethod::Gif: File2HashMethod_TGIFImage(context, item); break;
        case eImageMethod::Jpeg:
            // Without the embedded-picture path the orientation is not read yet.
            if (!settings.ET_Jpeg)
                angle = GetExifRotationAngle(path);
            File2HashMethod_TJPEGImage(context, item, angle, nullptr);
            break;
        case eImageMethod::Wic: File2HashMethod_TWICImage(context, item, angle); break;
        case eImageMethod::Thumbnail: File2HashMethod_Thumbnail2Image(context, item); break;
        case eImageMethod::LibAvCodec: File2HashMethod_LibAvCodec(context, item); break;
        }
    }
    std::uint32_t block[kImageHashWords] = {};
    context.Hash.ComputeHash(block);
    HistogramSignature(context.Sampler.Histogram, block);
    auto* image = HolderOf<TImageSubHashes>(item->SubHashes());
    if (image == nullptr || image->values == nullptr || image->count < kStoredSubHashes)
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("File2Hash"), QStringLiteral("No SubHash array!"),
                          eLogLevel::Error, item->ToText(2), -1);
    for (std::int32_t k = 0; k < kStoredSubHashes; ++k)
        image->values[std::size_t(k)] = block[2 * k] | std::uint64_t(block[2 * k + 1]) << 32;
}
