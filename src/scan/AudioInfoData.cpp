#include "scan/AudioInfoData.h"

#include <exception>

#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "decode/WMF.h"
#include "media/IdCards.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("AudioInfoData");

} // namespace

TAudioInfoData::TAudioInfoData(const std::atomic<bool>* stopFlag)
{
    try {
        avcodec_ = std::make_unique<TAVcodec>(true, stopFlag, nullptr);
    } catch (const ExceptionEx& e) {
        avcodecError_ = e.Message;
        LogAdd(e);
    }
    // There is no apartment to enter on this system: "CoInitialize failed."
    // cannot happen.
    try {
        wmf_ = std::make_unique<TWMF>(stopFlag);
    } catch (const ExceptionEx& e) {
        wmfError_ = e.Message;
    }
    try {
        mmf_ = std::make_unique<TMMF>(stopFlag);
    } catch (const ExceptionEx& e) {
        mmfError_ = e.Message;
    }
}

TAudioInfoData::~TAudioInfoData()
{
    avcodec_.reset();
    wmf_.reset();
    mmf_.reset();
}

int TAudioInfoData::Backend(const TScanItem* item) const
{
    const int choice = item != nullptr && item->Card() != nullptr ? int(item->Card()->CodecHash) : int(ccNone);
    return choice == ccWindowsMediaFormat || choice == ccMediaFoundation ? choice : int(ccFFmpeg);
}

void TAudioInfoData::ThrowMissing(const QString& message, const char* function) const
{
    throw ExceptionEx(kUnit, __LINE__, QString::fromLatin1(function),
                      message.isEmpty() ? QStringLiteral("AVcodec: Error with Dlls!") : message, eLogLevel::Verbose,
                      QString(), -1);
}

std::int32_t TAudioInfoData::CalculateHash(TAudioStreamInfo* info, TScanItem* item, bool factsOnly)
{
    switch (Backend(item)) {
    case ccWindowsMediaFormat:
        if (wmf_ == nullptr)
            ThrowMissing(wmfError_.isEmpty() ? QStringLiteral("WMF: Could not create reader") : wmfError_,
                         "CalculateHash");
        factsOnly ? wmf_->GetInfo(info, item) : wmf_->GetInfoData(info, item);
        break;
    case ccMediaFoundation:
        if (mmf_ == nullptr)
            ThrowMissing(mmfError_, "CalculateHash");
        factsOnly ? mmf_->GetInfo(info, item) : mmf_->GetInfoData(info, item);
        info->CodecId = std::int32_t(std::uint16_t(item->Card()->FF));
        break;
    default:
        if (avcodec_ == nullptr)
            ThrowMissing(avcodecError_, "CalculateHash");
        return avcodec_->ProcessAudio(item, info, factsOnly, nullptr);
    }
    return 0;
}

void TAudioInfoData::CopyFacts(const TAudioStreamInfo& info, TScanItem* item)
{
    sItemFacts& facts = item->EditFacts();
    facts.duration = std::int32_t(info.DurationMs);
    facts.audibleDuration = info.AudibleDurationMs;
    facts.rate = std::uint32_t(info.SampleRate);
    facts.depth = std::int8_t(info.Channels & 0xFF);
    facts.bitrate = std::uint32_t(info.BitRate);
    facts.codec = info.CodecId;
    facts.hasFacts = 1;
}

void TAudioInfoData::RetrieveInfoNext(TScanItem* item)
{
    try {
        TAudioStreamInfo info;
        switch (Backend(item)) {
        case ccWindowsMediaFormat:
            if (wmf_ == nullptr)
                ThrowMissing(wmfError_.isEmpty() ? QStringLiteral("WMF: Could not create reader") : wmfError_,
                             "RetrieveInfoNext");
            wmf_->GetInfo(&info, item);
            break;
        case ccMediaFoundation:
            if (mmf_ == nullptr)
                ThrowMissing(mmfError_, "RetrieveInfoNext");
            mmf_->GetInfo(&info, item);
            info.CodecId = std::int32_t(std::uint16_t(item->Card()->FF));
            break;
        default:
            if (avcodec_ == nullptr)
                ThrowMissing(avcodecError_, "RetrieveInfoNext");
            avcodec_->ProcessAudio(item, &info, true, nullptr);
            break;
        }
        CopyFacts(info, item);
        item->WriteAudioFacts();
    } catch (const ExceptionEx&) {
        throw;
    } catch (const std::exception& e) {
        throw ExceptionEx::FromException(kUnit, __LINE__, QStringLiteral("RetrieveInfoNext"), e, eLogLevel::Verbose,
                                         item->ToText(0), -1);
    }
}

void TAudioInfoData::RetrieveInfo(TScanItem* item)
{
    try {
        if (!item->TakeRowForFacts())
            return;
        if (item->Facts().hasFacts == 0)
            RetrieveInfoNext(item);
        item->UnlockOwnRow();
    } catch (...) {
        RethrowFactsFailure(item, kUnit);
    }
}
