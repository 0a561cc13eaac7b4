#include "decode/MMF.h"

#include <algorithm>
#include <cstring>

#include <QIODevice>
#include <QString>

#include "decode/AVcodec.h"
#include "mediabase/MediaItemServices.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

const QString kUnit = QStringLiteral("MicrosoftMediaFoundation");

// 3 hours in 100-ns units: the end of the duration search.
constexpr std::int64_t kSearchEnd = 108'000'000'000LL;
constexpr int kSearchRounds = 100;
// The WAV header of a PCM format: RIFF, WAVE, fmt chunk of 18 bytes, data.
constexpr std::uint32_t kFormatBytes = 18;
constexpr std::uint32_t kHeaderBytes = kFormatBytes + 28;

void Put32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char(v >> (8 * i));
}

void Put16(char* p, std::uint16_t v)
{
    p[0] = char(v);
    p[1] = char(v >> 8);
}

void Log(int line, const char* function, const QString& message, int level, const QString& details, int code)
{
    LogAdd(kUnit, line, QString::fromLatin1(function), message, level, details, code);
}

} // namespace

std::atomic<std::int32_t> MFStartupState{0};

std::int32_t MFStartup()
{
    if (GetAVcodecLibraryHandle(AVLibCodec) == nullptr || GetAVcodecLibraryHandle(AVLibFormat) == nullptr)
        return MFStartupState.load();
    if (IsAVcodecUsable()) {
        MFStartupState = 1;
        return 1;
    }
    LogAdd(QStringLiteral("MMF"), __LINE__, QStringLiteral("MFStartup"), QStringLiteral("MMF: MFStartup failed!"),
           eLogLevel::Warning);
    MFStartupState = -1;
    return -1;
}

void MFShutdownOnce()
{
    // Nothing to stop on this system: the libraries stay loaded until the
    // main window frees them.
    MFStartupState = 0;
}

TMMF::TMMF(const std::atomic<bool>* abortFlag)
    : TAudioHash(GetThumbnailWriters())
    , abortFlag_(abortFlag)
{
    if (GetAVcodecLibraryHandle(AVLibCodec) == nullptr)
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("TMMF"), QStringLiteral("MMF: Mfplat.dll missing."),
                          eLogLevel::Warning, QString(), 0);
    if (GetAVcodecLibraryHandle(AVLibFormat) == nullptr)
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("TMMF"), QStringLiteral("MMF: mfreadwrite.dll missing."),
                          eLogLevel::Warning, QString(), 0);
}

TMMF::~TMMF() = default;

TAudioSourceReader& TMMF::NewReader()
{
    return reader_;
}

QString TMMF::LogText() const
{
    const sThumbnailWriters services = GetThumbnailWriters();
    return services.ItemLogText != nullptr && item_ != nullptr ? services.ItemLogText(item_) : QString();
}

std::int32_t TMMF::ConfigureAudioStream(TAudioSourceReader& reader, sWaveFormat& pcm)
{
    const std::int32_t r = reader.SelectAudioStream(reader.FirstAudioStream());
    if (r < 0) {
        Log(__LINE__, "ConfigureAudioStream", QStringLiteral("MMF: SetCurrentMediaType failed. No codec for this file."),
            eLogLevel::Verbose, LogText(), r);
        return r;
    }
    pcm = reader.PcmFormat();
    return r;
}

std::int32_t TMMF::GetSourceDuration(TAudioSourceReader& reader, std::uint32_t& durationMs)
{
    std::int64_t value = 0;
    if (reader.GetDuration(value) >= 0) {
        durationMs = std::uint32_t(std::min<std::int64_t>(value / 10000, 0xFFFFFFFF));
        return eHResult::Ok;
    }
    std::int64_t lo = 0;
    std::int64_t hi = kSearchEnd;
    std::int64_t mid = 0;
    std::int64_t d = 0;
    int rounds = 0;
    for (; rounds < kSearchRounds; ++rounds) {
        d = hi - lo;
        if (d < 10001)
            break;
        mid = lo + (d >> 1);
        const std::int32_t r = reader.SetPosition(mid);
        if (r >= 0) {
            lo = mid;
        } else {
            hi = mid;
            if (r != eHResult::InvalidPosition)
                break;
        }
    }
    reader.SetPosition(0);
    reader.Flush();
    durationMs = std::uint32_t(std::min<std::int64_t>(mid / 10000, 0xFFFFFFFF));
    return rounds == kSearchRounds && d > 100000 ? eHResult::Fail : eHResult::Ok;
}

void TMMF::GetInfo(TAudioStreamInfo* info, TScanItem* item)
{
    item_ = item;
    bool failed = false;
    if (MFStartupState.load() != 1) {
        Log(__LINE__, "GetInfo", QStringLiteral("MMF: MFStartup failed!"), eLogLevel::Warning, LogText(),
            lastResult);
        failed = true;
    } else {
        TAudioSourceReader& reader = NewReader();
        const sThumbnailWriters services = GetThumbnailWriters();
        const QString path = services.AnalysisPath != nullptr ? services.AnalysisPath(item, nullptr) : QString();
        sWaveFormat pcm;
        lastResult = reader.Open(path);
        if (lastResult < 0) {
            Log(__LINE__, "GetInfo", QStringLiteral("MMF: MFCreateSourceReaderFromURL failed."), eLogLevel::Warning,
                LogText(), lastResult);
        } else if ((lastResult = ConfigureAudioStream(reader, pcm)) < 0) {
            Log(__LINE__, "GetInfo", QStringLiteral("MMF: ConfigureAudioStream failed."), eLogLevel::Warning,
                LogText(), lastResult);
        } else if ((lastResult = GetSourceDuration(reader, info->DurationMs)) < 0) {
            Log(__LINE__, "GetInfo", QStringLiteral("MMF: GetDuration failed."), eLogLevel::Warning, LogText(),
                lastResult);
        } else {
            std::uint32_t bitRate = 0;
            lastResult = reader.GetBitRate(bitRate);
            if (lastResult >= 0)
                info->BitRate = std::int32_t(bitRate);
            else
                Log(__LINE__, "GetInfo", QStringLiteral("MMF: GetBitRate failed."), eLogLevel::Warning, LogText(),
                    lastResult);
            lastResult = eHResult::Ok;
            info->SampleRate = std::int32_t(pcm.SamplesPerSec);
            info->Channels = pcm.Channels;
            info->BytesPerSample = pcm.BitsPerSample / 8;
            info->FrameCount = 0;
        }
        reader.Close();
    }
    if (failed || lastResult < 0)
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("GetInfo"), QStringLiteral("MMF: Cannot process this file."),
                          eLogLevel::Verbose, QString(), -1);
}

void TMMF::GetInfoData(TAudioStreamInfo* info, TScanItem* item)
{
    item_ = item;
    bool failed = false;
    if (MFStartupState.load() != 1) {
        Log(__LINE__, "GetInfoData", QStringLiteral("MMF: MFStartup failed!"), eLogLevel::Warning, LogText(),
            lastResult);
        failed = true;
    } else {
        TAudioSourceReader& reader = NewReader();
        const sThumbnailWriters services = GetThumbnailWriters();
        const QString path = services.AnalysisPath != nullptr ? services.AnalysisPath(item, abortFlag_) : QString();
        lastResult = reader.Open(path);
        if (lastResult < 0) {
            Log(__LINE__, "GetInfoData", QStringLiteral("MMF: MFCreateSourceReaderFromURL failed."),
                eLogLevel::Warning, LogText(), lastResult);
        } else if ((lastResult = GetSourceDuration(reader, info->DurationMs)) < 0) {
            Log(__LINE__, "GetInfoData", QStringLiteral("MMF: GetDuration failed."), eLogLevel::Warning, LogText(),
                lastResult);
        } else {
            std::uint32_t bitRate = 0;
            if (reader.GetBitRate(bitRate) >= 0)
                info->BitRate = std::int32_t(bitRate);
            else
                Log(__LINE__, "GetInfoData", QStringLiteral("MMF: GetBitRate failed."), eLogLevel::Warning,
                    LogText(), eHResult::AttributeNotFound);
            lastResult = DecodeAudioStream(reader, nullptr, info->DurationMs, info);
        }
        reader.Close();
    }
    if (failed || lastResult < 0)
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("GetInfoData"),
                          QStringLiteral("MMF: Cannot process this file."), eLogLevel::Verbose, QString(), -1);
}

std::int32_t TMMF::DecodeAudioStream(TAudioSourceReader& reader, QIODevice* output, std::uint32_t durationMs,
                                     TAudioStreamInfo* info)
{
    sWaveFormat pcm;
    std::int32_t r = ConfigureAudioStream(reader, pcm);
    if (r < 0)
        return r;
    if (output != nullptr) {
        char header[kHeaderBytes] = {};
        std::memcpy(header, "RIFF", 4);
        std::memcpy(header + 8, "WAVEfmt ", 8);
        Put32(header + 16, kFormatBytes);
        Put16(header + 20, pcm.FormatTag);
        Put16(header + 22, pcm.Channels);
        Put32(header + 24, pcm.SamplesPerSec);
        Put32(header + 28, pcm.AvgBytesPerSec);
        Put16(header + 32, pcm.BlockAlign);
        Put16(header + 34, pcm.BitsPerSample);
        std::memcpy(header + 38, "data", 4);
        if (output->write(header, kHeaderBytes) != kHeaderBytes)
            return eHResult::Fail;
    }
    info->SampleRate = std::int32_t(pcm.SamplesPerSec);
    info->Channels = pcm.Channels;
    info->BytesPerSample = pcm.BitsPerSample / 8;
    lastResult = eHResult::Ok;

    std::uint64_t budget = std::uint64_t(pcm.AvgBytesPerSec) * durationMs / 1000;
    budget = std::min<std::uint64_t>(budget, 0xFFFFFFFFu - kHeaderBytes);
    if (pcm.BlockAlign != 0)
        budget -= budget % pcm.BlockAlign;
    info->FrameCount = 0;
    std::uint32_t taken = 0;
    r = WriteWaveData(output, reader, std::uint32_t(budget), info, taken);
    if (output != nullptr && r >= 0) {
        char size[4];
        Put32(size, taken);
        if (!output->seek(kHeaderBytes - 4) || output->write(size, 4) != 4) {
            Log(__LINE__, "FixUpChunkSizes", QStringLiteral("MMF: SetFilePointerEx failed."), eLogLevel::Warning,
                LogText(), -1);
            return eHResult::Fail;
        }
        Put32(size, kHeaderBytes + taken - 8);
        if (!output->seek(4) || output->write(size, 4) != 4)
            return eHResult::Fail;
    }
    return r;
}

std::int32_t TMMF::WriteWaveData(QIODevice* output, TAudioSourceReader& reader, std::uint32_t budget,
                                 TAudioStreamInfo* info, std::uint32_t& taken)
{
    taken = 0;
    InitNewAudio(item_, info);
    if (info->Error != 0)
        return eHResult::Ok;
    std::int32_t result = eHResult::Ok;
    const std::int32_t channels = info->Channels;
    for (;;) {
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        const std::int32_t r = reader.ReadSample(data, length);
        if (r < 0) {
            Log(__LINE__, "WriteWaveData", QStringLiteral("MMF: ReadSample failed."), eLogLevel::Warning, LogText(), r);
            result = r;
            break;
        }
        if (r == eHResult::False) {
            Log(__LINE__, "WriteWaveData", QStringLiteral("MMF: End of input file."), eLogLevel::Warning, LogText(),
                r);
            break;
        }
        if (data == nullptr) {
            Log(__LINE__, "WriteWaveData", QStringLiteral("MMF: No sample."), eLogLevel::Warning, LogText(), r);
            continue;
        }
        const std::uint32_t n = std::min(length, budget - taken);
        if (output != nullptr && output->write(reinterpret_cast<const char*>(data), n) != qint64(n))
            Log(__LINE__, "WriteToFile", QStringLiteral("MMF: WriteFile failed."), eLogLevel::Warning, LogText(), -1);
        // channels >= 1: InitNewAudio refuses a stream without.
        const std::int32_t left = PushSamples(reinterpret_cast<const std::int16_t*>(data),
                                              std::int32_t(n / (std::uint32_t(channels) * 2)), channels);
        taken += n;
        if (taken >= budget || left == 0)
            break;
    }
    ComputeHash(info);
    return result;
}
