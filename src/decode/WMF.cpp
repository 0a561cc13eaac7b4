#include "decode/WMF.h"

#include <algorithm>

#include "decode/AVcodec.h"
#include "mediabase/MediaItemServices.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

const QString kReaderUnit = QStringLiteral("WMFreader");
const QString kUnit = QStringLiteral("WindowsMediaFormat");

QString ItemText(TScanItem* item)
{
    const sThumbnailWriters services = GetThumbnailWriters();
    return services.ItemLogText != nullptr && item != nullptr ? services.ItemLogText(item) : QString();
}

} // namespace

std::int32_t WaveFormatBytesPerSample(std::uint16_t tag, std::uint16_t bits)
{
    if (tag == 0x0050 || tag == 0x0161 || tag == 0xFFFE)
        return bits / 8;
    if (tag == 0x0055)
        return 2;
    return bits != 0 ? bits / 8 : 2;
}

CReader::CReader(const std::atomic<bool>* abortFlag)
    : abortFlag_(abortFlag)
    , audioHash_(GetThumbnailWriters())
{
}

CReader::~CReader() = default;

std::unique_ptr<TAudioSourceReader> CReader::CreateSyncReader()
{
    if (GetAVcodecLibraryHandle(AVLibCodec) == nullptr || GetAVcodecLibraryHandle(AVLibFormat) == nullptr)
        return nullptr;
    return std::make_unique<TAudioSourceReader>();
}

void CReader::Log(int line, const char* function, const QString& message, std::int32_t code) const
{
    LogAdd(kReaderUnit, line, QString::fromLatin1(function), message, eLogLevel::Error, ItemText(item_), code);
}

std::int32_t CReader::Open(TScanItem* item, TAudioStreamInfo* info)
{
    item_ = item;
    if (syncReader_ == nullptr)
        syncReader_ = CreateSyncReader();
    if (syncReader_ == nullptr) {
        Log(__LINE__, "Open", QStringLiteral("WMF: Could not create reader"), eHResult::Fail);
        return eHResult::Fail;
    }
    const sThumbnailWriters services = GetThumbnailWriters();
    const QString path = services.AnalysisPath != nullptr ? services.AnalysisPath(item, abortFlag_) : QString();
    std::int32_t r = syncReader_->Open(path);
    if (r < 0) {
        Log(__LINE__, "Open", QStringLiteral("WMF: Could not open file"), r);
        return r;
    }
    std::int64_t duration = 0;
    r = syncReader_->GetDuration(duration);
    if (r < 0) {
        info->DurationMs = 0xFFFFFFFFu;
        LogAdd(kReaderUnit, __LINE__, QStringLiteral("GetDuration"), QStringLiteral("WMF: GetDuration failed"),
               eLogLevel::Error, ItemText(item_), r);
    } else {
        info->DurationMs = std::uint32_t(std::min<std::int64_t>(duration / 10000, 0xFFFFFFFF));
    }
    r = GetStreamNumbers(info);
    info->FrameCount = 0;
    if (r < 0)
        Log(__LINE__, "Open", QStringLiteral("WMF: Could not stream numbers"), r);
    return r;
}

std::int32_t CReader::GetStreamNumbers(TAudioStreamInfo* info)
{
    audioStreamNumber = 0;
    videoStreamNumber = 0;
    for (std::int32_t i = 0; i < syncReader_->StreamCount(); ++i) {
        if (syncReader_->IsAudioStream(i)) {
            // With several audio streams the last one is read.
            audioStreamNumber = std::uint16_t(i + 1);
            const sWaveFormat f = syncReader_->CodedFormat(i);
            info->Channels = f.Channels;
            info->BitRate = std::int32_t(f.AvgBytesPerSec * 8);
            info->SampleRate = std::int32_t(f.SamplesPerSec);
            info->CodecId = WaveFormatTagToCodecId(f.FormatTag);
            info->BytesPerSample = WaveFormatBytesPerSample(f.FormatTag, f.BitsPerSample);
        } else if (syncReader_->IsVideoStream(i)) {
            videoStreamNumber = std::uint16_t(i + 1);
        }
    }
    // A file without sound has no facts to give.
    return audioStreamNumber != 0 ? eHResult::Ok : eHResult::InvalidMediaType;
}

std::int32_t CReader::SetRange(std::uint32_t startMs, std::uint32_t endMs, std::int32_t compressed,
                               std::int32_t audio, std::int32_t video, std::int32_t byFrame)
{
    if (endMs - 1u < startMs)
        return eHResult::InvalidArg;
    rangeStart = std::uint64_t(startMs) * 10000u;
    rangeEnd = std::uint64_t(endMs) * 10000u;
    readCompressed = compressed;
    readAudio = audio;
    readVideo = video;
    rangeByFrame = byFrame;
    return eHResult::Ok;
}

std::int32_t CReader::ProcessSamples(TAudioStreamInfo* info)
{
    audioHash_.InitNewAudio(item_, info);
    if (info->Error != 0)
        return eHResult::Ok;
    std::int32_t result = eHResult::Ok;
    if (audioStreamNumber == 0 || readAudio == 0 || syncReader_ == nullptr) {
        result = eHResult::InvalidArg;
        Log(__LINE__, "ProcessSamples", QStringLiteral("WMF: SetStreamsSelected failed"), result);
    } else if ((result = syncReader_->SelectAudioStream(audioStreamNumber - 1)) < 0) {
        Log(__LINE__, "ProcessSamples", QStringLiteral("WMF: SetReadStreamSamples failed"), result);
    } else if (rangeStart != 0 && (result = syncReader_->SetPosition(std::int64_t(rangeStart))) < 0) {
        Log(__LINE__, "ProcessSamples", QStringLiteral("WMF: SetRange failed"), result);
    } else {
        const std::int32_t channels = syncReader_->PcmFormat().Channels;
        const std::uint32_t width = syncReader_->PcmFormat().BitsPerSample / 8u;
        for (;;) {
            const std::uint8_t* data = nullptr;
            std::uint32_t length = 0;
            std::int32_t r = syncReader_->ReadSample(data, length);
            if (r == eHResult::False)
                r = eHResult::NoMoreSamples;
            if (r == eHResult::NoMoreSamples) {
                result = eHResult::Ok;
                break;
            }
            if (r < 0) {
                Log(__LINE__, "ProcessSamples", QStringLiteral("WMF: GetNextSample failed"), r);
                result = r;
                break;
            }
            // The decoded PCM is read as 16-bit samples of the coded stream's
            // channel count; wider PCM is refused before this point.
            if (width != 2 || data == nullptr)
                continue;
            // The fingerprint picks its samples at the PCM's own rate, which
            // the decoder may change from the coded format's: taken up while
            // no sound is held, else the sound ends before the change.
            const std::int32_t rate = std::int32_t(syncReader_->PcmFormat().SamplesPerSec);
            if (rate > 0 && rate != info->SampleRate && !audioHash_.SetRate(rate))
                break;
            const std::int32_t frames = std::int32_t(length / (std::uint32_t(channels) * 2u));
            if (audioHash_.PushSamples(reinterpret_cast<const std::int16_t*>(data), frames, channels) == 0)
                break;
        }
    }
    audioHash_.ComputeHash(info);
    return result;
}

std::int32_t CReader::Close()
{
    if (syncReader_ != nullptr)
        syncReader_->Close();
    return eHResult::Ok;
}

TWMF::TWMF(const std::atomic<bool>* abortFlag)
    : reader_(std::make_unique<CReader>(abortFlag))
    , abortFlag_(abortFlag)
{
}

TWMF::~TWMF() = default;

void TWMF::GetInfo(TAudioStreamInfo* info, TScanItem* item)
{
    const std::int32_t opened = reader_->Open(item, info);
    const std::int32_t r = reader_->Close();
    // A file that did not open has no facts either.
    if (r < 0 || opened < 0)
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("GetInfo"), QStringLiteral("WMF: Cannot retrive info."),
                          eLogLevel::Verbose, QStringLiteral("Filename=") + ItemText(item), -1);
}

void TWMF::GetInfoData(TAudioStreamInfo* info, TScanItem* item)
{
    std::int32_t r = reader_->Open(item, info);
    if (r >= 0)
        r = reader_->SetRange(0, info->DurationMs, 0, 1, 0, 0);
    if (r >= 0)
        r = reader_->ProcessSamples(info);
    const std::int32_t closed = reader_->Close();
    if (closed < 0 || r < 0)
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("GetInfoData"),
                          QStringLiteral("WMF: Cannot process this file."), eLogLevel::Verbose,
                          QStringLiteral("Filename=") + ItemText(item), -1);
}
