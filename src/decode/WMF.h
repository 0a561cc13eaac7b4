#pragma once

// The Windows Media reader: TWMF, the audio reader of the files whose card
// names it, over CReader, a synchronous reader of the file's streams standing
// on TAudioSourceReader. It reports the facts of the file's (last) audio
// stream from its coded wave format and, for hashing, decodes that stream
// alone and feeds its PCM to the audio fingerprint.

#include <atomic>
#include <cstdint>
#include <memory>

#include "decode/AudioSourceReader.h"
#include "fingerprint/AudioHash.h"

class TScanItem;

// The bytes per sample the reader reports for a coded wave format: the coded
// bits / 8 for tags 0x0050, 0x0161 and 0xFFFE (0 when not given), 2 for MP3
// (0x0055), else bits / 8, or 2 when not given.
std::int32_t WaveFormatBytesPerSample(std::uint16_t formatTag, std::uint16_t bitsPerSample);

class CReader
{
public:
    explicit CReader(const std::atomic<bool>* abortFlag);
    virtual ~CReader();
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    // Opens the item's file and reads its duration and stream facts into
    // info; the HRESULT of the first failed step (logged).
    std::int32_t Open(TScanItem* item, TAudioStreamInfo* info);
    // E_INVALIDARG when endMs - 1 < startMs (unsigned).
    std::int32_t SetRange(std::uint32_t startMs, std::uint32_t endMs, std::int32_t readCompressed,
                          std::int32_t readAudio, std::int32_t readVideo, std::int32_t rangeByFrame);
    // Decodes the audio stream within the range into the fingerprint.
    std::int32_t ProcessSamples(TAudioStreamInfo* info);
    // Closes the file; 0.
    std::int32_t Close();

    // Stream numbers (index + 1, 0 for none) and the range in 100-ns units.
    std::uint16_t audioStreamNumber = 0;
    std::uint16_t videoStreamNumber = 0;
    std::uint64_t rangeStart = 0;
    std::uint64_t rangeEnd = 0;
    std::int32_t readCompressed = 0;
    std::int32_t readAudio = 1;
    std::int32_t readVideo = 1;
    std::int32_t rangeByFrame = 0;

    // The reader of the files (made at the first Open and kept).
    TAudioSourceReader* SyncReader() { return syncReader_.get(); }

protected:
    // Makes the synchronous reader (tests hand in fakes); null when it
    // cannot be made.
    virtual std::unique_ptr<TAudioSourceReader> CreateSyncReader();

private:
    std::int32_t GetStreamNumbers(TAudioStreamInfo* info);
    void Log(int line, const char* function, const QString& message, std::int32_t code) const;

    const std::atomic<bool>* abortFlag_ = nullptr;
    TScanItem* item_ = nullptr;
    std::unique_ptr<TAudioSourceReader> syncReader_;
    TAudioHash audioHash_;
};

class TWMF
{
public:
    explicit TWMF(const std::atomic<bool>* abortFlag);
    ~TWMF();

    // Throws ExceptionEx "WMF: Cannot retrive info." (Verbose) when closing
    // fails.
    void GetInfo(TAudioStreamInfo* info, TScanItem* item);
    // Throws ExceptionEx "WMF: Cannot process this file." (Verbose) when
    // closing fails.
    void GetInfoData(TAudioStreamInfo* info, TScanItem* item);

    CReader& Reader() { return *reader_; }

private:
    std::unique_ptr<CReader> reader_;
    const std::atomic<bool>* abortFlag_ = nullptr;
};
