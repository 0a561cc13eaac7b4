#pragma once

// The media reader: the start and stop of the module, and TMMF, the audio
// reader of the files whose card names it. The reader stands on the FFmpeg
// libraries through TAudioSourceReader (there is no system media framework to
// start), so starting it means finding those libraries loaded. The start-up
// calls MFStartup once and the shut-down MFShutdownOnce; workers only read
// the state.

#include <atomic>
#include <cstdint>

#include "decode/AudioSourceReader.h"
#include "fingerprint/AudioHash.h"

class QIODevice;

class TScanItem;

// 0 not started (at first and after MFShutdownOnce), 1 started, -1 the start
// failed.
extern std::atomic<std::int32_t> MFStartupState;

// Without the reader's libraries (libavcodec and libavformat handles) gives
// the state unchanged and logs nothing; 1 when the FFmpeg libraries are
// usable; otherwise logs "MMF: MFStartup failed!" (Warning) and gives -1. The
// result is also the new state.
std::int32_t MFStartup();
// Forgets a start (or a failed one); nothing when none was made.
void MFShutdownOnce();

// The reader is its own audio fingerprint engine. Failures are logged; the
// two entry points throw ExceptionEx "MMF: Cannot process this file."
// (Verbose) when the last step's result is negative.
class TMMF : public TAudioHash
{
public:
    // Throws ExceptionEx "MMF: Mfplat.dll missing." (libavcodec not loaded) or
    // "MMF: mfreadwrite.dll missing." (libavformat not loaded), Warning, code 0.
    explicit TMMF(const std::atomic<bool>* abortFlag);
    ~TMMF();

    // The stream facts of the item's file (CodecId left to the caller).
    void GetInfo(TAudioStreamInfo* info, TScanItem* item);
    // The facts and the fingerprint.
    void GetInfoData(TAudioStreamInfo* info, TScanItem* item);

    // Configures the reader for 16-bit PCM of its first audio stream; the
    // PCM format in pcm. Logs each failure (Verbose).
    std::int32_t ConfigureAudioStream(TAudioSourceReader& reader, sWaveFormat& pcm);
    // The duration in ms: from the reader's duration, else by a search of
    // seeks up to 3 hours (E_FAIL when it does not close in 100 rounds).
    std::int32_t GetSourceDuration(TAudioSourceReader& reader, std::uint32_t& durationMs);
    // Configures, decodes and hashes at most the stream's duration in PCM
    // bytes; with an output device also writes a WAV file of what was taken.
    std::int32_t DecodeAudioStream(TAudioSourceReader& reader, QIODevice* output, std::uint32_t durationMs,
                                   TAudioStreamInfo* info);
    // Pushes the blocks to the fingerprint until the budget or the
    // fingerprint is full or the stream ends; then ComputeHash.
    std::int32_t WriteWaveData(QIODevice* output, TAudioSourceReader& reader, std::uint32_t budget,
                               TAudioStreamInfo* info, std::uint32_t& taken);

    std::int32_t lastResult = 0;

protected:
    // The reader of the next file (tests hand in fakes).
    virtual TAudioSourceReader& NewReader();

private:
    QString LogText() const;

    TScanItem* item_ = nullptr;
    const std::atomic<bool>* abortFlag_ = nullptr;
    TAudioSourceReader reader_;
};
