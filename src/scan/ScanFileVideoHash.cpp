// The video facts and frame hashes of an item: read from its cache row and
// TVSH, taken from the row of a file with the same bytes, or decoded by the
// worker's decoder and stored; and the video worker that owns the decoder.

#include <algorithm>
#include <exception>
#include <limits>

#include "decode/AVcodec.h"
#include "media/MetadataImage.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "scan/ContentHash.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanContext.h"
#include "scan/ScanFileVideo.h"
#include "scan/ScanItem.h"
#include "startup/CrashFiles.h"

namespace {

const QString kUnit = QStringLiteral("ScanFileVideo");

// With Crc2Recopy, the whole-file hash is computed only up to this size to
// look for a file of the same bytes.
constexpr std::int64_t kRecopyHashLargest = 8191999;

TScanFileVideoTh& VideoWorker(TPoolWorker& worker)
{
    return dynamic_cast<TScanFileVideoTh&>(worker);
}

const TVideoSubHashes* VideoOf(const TScanItem* item)
{
    return HolderOf<TVideoSubHashes>(item->SubHashes());
}

// The row's 16-bit columns hold at most 65535.
std::uint16_t Saturated16(std::int64_t value)
{
    return std::uint16_t(std::clamp<std::int64_t>(value, 0, 0xFFFF));
}

std::int32_t DurationOf(const TVideoStreamInfo& info)
{
    return std::int32_t(std::clamp<std::int64_t>(info.DurationMs, 0, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// --- Facts ----------------------------------------------------------------------------------

void TScanFileVideo::RetrieveInfoNext(TScanItem* item, TAVcodec* decoder)
{
    // Zero facts stored as known would be trusted by every later search.
    if (decoder == nullptr)
        return;
    try {
        TVideoStreamInfo info;
        const std::int32_t result = decoder->ProcessVideo(item, info, true, false, 0);
        if (result != 0)
            throw ExceptionEx(kUnit, __LINE__, QStringLiteral("RetrieveInfoNext"),
                              QStringLiteral("Cannot process this file"), eLogLevel::Warning,
                              QStringLiteral("iReturn=") + QString::number(result), -1);
        sItemFacts& facts = item->EditFacts();
        facts.duration = DurationOf(info);
        facts.rate = std::uint32_t(std::max(info.FpsX1000, 0));
        facts.codec = info.CodecId;
        facts.orientation = std::int8_t(AngleToOrientation(info.Rotation));
        facts.width = Saturated16(info.Width);
        facts.height = Saturated16(info.Height);
        facts.hasFacts = 1;
        item->WriteVideoFacts();
    } catch (const ExceptionEx&) {
        throw;
    } catch (const std::exception& e) {
        throw ExceptionEx::FromException(kUnit, __LINE__, QStringLiteral("RetrieveInfoNext"), e, eLogLevel::Verbose,
                                         item->ToText(2), -1);
    }
}

void TScanFileVideo::RetrieveInfo(TScanItem* item, TAVcodec* decoder)
{
    // Looking the row up is no part of the reading: its failures pass untouched.
    if (!item->TakeRowForFacts())
        return;
    try {
        if (item->Facts().hasFacts == 0)
            RetrieveInfoNext(item, decoder);
        item->UnlockOwnRow();
    } catch (...) {
        RethrowFactsFailure(item, kUnit);
    }
}

// --- The worker -----------------------------------------------------------------------------

TScanFileVideoTh::TScanFileVideoTh(TScanFileVideo* pool, std::int32_t index)
    : TMediaPoolWorker(pool, index)
{
    try {
        decoder_ = std::make_unique<TAVcodec>(true, TerminatedFlag(), nullptr);
        scan_->HandToDecoder(decoder_.get());
    } catch (const ExceptionEx& e) {
        scan_->Log(e);
    }
}

TScanFileVideoTh::~TScanFileVideoTh() = default;

TPoolWorker* TScanFileVideo::MakeMediaWorker(std::int32_t index)
{
    return TThread::Create<TScanFileVideoTh>(this, index).release();
}

// --- Frame hashes ---------------------------------------------------------------------------

void TScanFileVideo::CalculateHash(TScanFileVideoTh& worker, TScanItem* item)
{
    TAVcodec* decoder = worker.Decoder();
    if (decoder == nullptr)
        // FFmpeg is missing, not the file at fault: its row stays as it was.
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("CalculateHash"), QStringLiteral("Avcodec not found!"),
                          eLogLevel::Error, item->ToText(2), -1);
    RequireAnalysisCopy(item, worker.TerminatedFlag(), failed);
    // Recorded whatever the crash mode: a decoder fault ends the process, and
    // the next start finds the file in the list.
    const QString record = item->ToText(1);
    TCrashFiles* crashFiles = scan->Services.crashFiles;
    if (crashFiles != nullptr)
        crashFiles->AddProcessingFile(record, true);
    auto unrecord = [&] {
        if (crashFiles != nullptr)
            crashFiles->RemoveProcessingFile(record, true);
    };
    TVideoStreamInfo info;
    std::int32_t result = 0;
    item->CreateSubHash();
    try {
        if (scan->Services.onVideoDecode)
            scan->Services.onVideoDecode(item->GetItemPathFilename());
        result = decoder->ProcessVideo(item, info, false, false, scan->Params.VideoAnalysisMode);
    } catch (...) {
        // The analysis copy failed (its state set already).
        item->FreeSubHashes();
        unrecord();
        failed.fetch_add(1);
        RethrowAsProgramException(kUnit, __LINE__, QStringLiteral("CalculateHash"), QStringLiteral("Exception..."));
    }
    if (result != 0) {
        item->FreeSubHashes();
        unrecord();
        const QString details = item->ToText(2) + QStringLiteral(" iReturn=") + QString::number(result);
        if (result == 1)
            throw ExceptionEx(kUnit, __LINE__, QStringLiteral("CalculateHash"), QStringLiteral("Scan aborted by user"),
                              eLogLevel::Error, details, -1);
        failed.fetch_add(1);
        item->SetState(1);
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("CalculateHash"), QStringLiteral("Cannot process this file"),
                          eLogLevel::Error, details, -1);
    }
    try {
        const TVideoSubHashes* video = VideoOf(item);
        const std::size_t frames = video != nullptr ? video->FrameCount() : 0;
        if (frames == 0)
            item->SetState(1);
        item->SaveSubHashes();
        sItemFacts& facts = item->EditFacts();
        facts.duration = DurationOf(info);
        facts.rate = std::uint32_t(std::max(info.FpsX1000, 0));
        facts.bitrate = std::uint32_t(std::max(info.Bitrate, 0));
        facts.width = Saturated16(info.Width);
        facts.height = Saturated16(info.Height);
        facts.codec = info.CodecId;
        facts.depth = std::int8_t(std::clamp(info.AudioChannels, 0, 127));
        facts.orientation = std::int8_t(AngleToOrientation(info.Rotation));
        facts.hasFacts = 1;
        facts.subHashCount = Saturated16(std::int64_t(frames));
        item->WriteVideoHashFacts();
        decoded.fetch_add(1);
        framesHashed.fetch_add(std::int64_t(frames));
    } catch (...) {
        unrecord();
        RethrowAsProgramException(kUnit, __LINE__, QStringLiteral("CalculateHash"), QStringLiteral("Exception..."));
    }
    unrecord();
}

bool TScanFileVideo::ReadsItemFile(TScanItem* item)
{
    return MediaHashReadsFile(item, scan->Services.settings.Crc2Recopy);
}

void TScanFileVideo::RetrieveData(TPoolWorker& poolWorker, TScanItem* item)
{
    TScanFileVideoTh& worker = VideoWorker(poolWorker);
    const bool verbose = scan->LogWants(eLogLevel::Verbose);
    if (verbose)
        Log(__LINE__, QStringLiteral("RetrieveData"), QStringLiteral("Begin processing file"), eLogLevel::Verbose,
            item->ToText(2));
    auto load = [&] {
        if (item->LoadSubHashes(0) > 0)
            cached.fetch_add(1);
    };
    if (item->rowOffset != 0 && item->Facts().subHashCount != 0) {
        // Stored already: loaded without holding the row.
        load();
    } else if (scan->Database() == nullptr) {
        // Without a cache the video is decoded each time.
        CalculateHash(worker, item);
    } else {
        HashWithRowHeld(item, kUnit, __LINE__, QStringLiteral("Exception..."), [&] {
            if (item->Facts().subHashCount != 0) {
                load();
                return;
            }
            if (!scan->Services.settings.Crc2Recopy) {
                CalculateHash(worker, item);
                return;
            }
            if (!item->HasContentHash(2) && item->ContentSize() <= kRecopyHashLargest) {
                RequireAnalysisCopy(item, worker.TerminatedFlag(), failed);
                ComputeContentLevel(item, 12, 100, worker.TerminatedFlag());
                if (worker.Terminated())
                    return;
            }
            bool copied = false;
            if (const RowId other = item->FindSameContentRow()) {
                item->CopyCacheFromRow(other);
                // A copy whose rows are missing leaves nothing: the file is
                // decoded then.
                const TVideoSubHashes* video = VideoOf(item);
                copied = video != nullptr && video->FrameCount() != 0;
                sameContentCopies.fetch_add(copied ? 1 : 0);
            }
            if (!copied)
                CalculateHash(worker, item);
        });
    }
    if (verbose)
        Log(__LINE__, QStringLiteral("RetrieveData"), QStringLiteral("End processing file"), eLogLevel::Verbose,
            item->ToText(2));
}
