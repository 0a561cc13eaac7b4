#pragma once

// The audio fingerprint: the first 15 seconds of audible sound of a stream
// become 24 words of 32 bits (768 bits), compared later by the number of
// differing bits.
//
// The audio decoders feed interleaved 16-bit PCM block by block. The engine
// skips the leading silence (the sound starts at the first loud frame, moved
// on to the next turning point of the waveform, so that copies which differ
// only in their leading silence line up), reduces the sound to one channel at
// 6300 samples per second by picking every (rate / 6300)-th frame, and asks
// for no more once it holds 94500 samples. Its hash takes 24 frames of 2048
// samples (8 segments of 3 frames, 204 samples apart) and keeps, per frame,
// the signs of a 32-point DCT of the logarithms of 32 mel-band energies.
//
// Calling order for every decoder: fill a cleared TAudioStreamInfo, call
// InitNewAudio; only when Error is then 0, call PushSamples for each block
// until it returns 0 or the stream ends; then ComputeHash, and read Error.
//
// One engine per decoder object serves file after file and allocates nothing
// per file. It belongs to one thread.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "fingerprint/Dct1d.h"
#include "fingerprint/Dft1d.h"
#include "mediabase/MediaItemServices.h"


// The facts of an audio stream, filled by the decoder (cleared by the caller
// first), and the result code of the fingerprint.
struct TAudioStreamInfo
{
    std::int32_t SampleRate = 0;     // samples per second and channel
    std::int32_t Channels = 0;
    std::int32_t BytesPerSample = 0; // of the PCM to be pushed; only 2 is accepted
    std::int32_t BitRate = 0;
    std::int32_t CodecId = 0;
    std::int32_t Reserved1 = 0;
    std::int64_t FrameCount = 0;       // 0 when the decoder does not know it
    std::uint32_t DurationMs = 0;
    std::int32_t AudibleDurationMs = 0; // DurationMs less the skipped silence, set when the sound starts
    // 0 success; 1 the buffer was not full when the hash was asked for;
    // 2 stream too short; 99 stream not usable (rate, sample size, channels,
    // or the decoder's own failure).
    std::int32_t Error = 0;
    std::int32_t Reserved2 = 0;
};
static_assert(sizeof(TAudioStreamInfo) == 48, "twelve 32-bit words");

// The number of words of an audio fingerprint: word s x 3 + f is frame f of
// segment s.
constexpr std::int32_t kAudioSubHashCount = 24;

// What the engine needs of a scan item (its log text and its fingerprint
// words) comes through the item operations, handed in by the engine's owner;
// either entry may be null.
using sAudioItemOps = sThumbnailWriters;

// One triangular band of the filter bank over the bins of a 2048-point
// spectrum at 6300 Hz.
struct TMelFilter
{
    // startBin <= endBin.
    TMelFilter(std::int32_t startBin, std::int32_t endBin);

    std::int32_t startBin;
    std::int32_t endBin; // inclusive
    std::int32_t width;  // endBin - startBin + 1
    std::int32_t half;   // width >> 1
    bool even;
    // [1] for width 1, [1, 1] for 2; else 0 at both ends, rising by
    // 1 / half to 1 in the middle (odd widths) or by 1 / (half - 1) to a top of
    // two ones (even widths), and falling back the same way.
    std::vector<float> weights;
};

// count bands equally spaced on the mel scale between lowHz and highHz, each
// spanning three points of a grid of count + 2 points.
struct TMelFilterBank
{
    TMelFilterBank(std::int32_t count, float lowHz, float highHz);

    std::int32_t count;
    std::vector<TMelFilter> filters;
    std::vector<float> energies; // ln(E + 1) of each band of the frame being hashed
};

class TAudioHash
{
public:
    explicit TAudioHash(const sAudioItemOps& itemOps = {});
    ~TAudioHash();

    TAudioHash(const TAudioHash&) = delete;
    TAudioHash& operator=(const TAudioHash&) = delete;

    // Starts a new stream of the item. Refuses, with a warning and the code in
    // info->Error, a stream under 15000 ms (2), under 6300 Hz (99), of a
    // channel sample size other than 2 bytes (99) or without channels (99),
    // tested in this order; an accepted stream leaves Error as it was.
    void InitNewAudio(TScanItem* item, TAudioStreamInfo* info);

    // One block of frames x channels interleaved samples. Returns the number
    // of samples that the buffer still lacks: 0 when it is full (decoding may
    // stop); a full buffer, a refused stream, and an engine without a stream
    // take nothing and return 0. A block of no frame, of a negative frame
    // count or of no channel is taken as empty.
    std::int32_t PushSamples(const std::int16_t* pcm, std::int32_t frames, std::int32_t channels);

    // The decoded PCM comes at rate rather than at the rate the stream gave
    // (a decoder may change it: HE-AAC's doubles it once it meets its high
    // band). Before the sound started the engine goes on at the new rate,
    // the silence skipped kept as a time, and info->SampleRate becomes rate
    // (a rate under 6300 Hz refuses the stream as InitNewAudio does). False
    // once sound is in the buffer: the samples taken cannot be picked again,
    // and the caller ends the stream there. True without a stream or for the
    // same rate.
    bool SetRate(std::int32_t rate);

    // The frame of the block where the sound starts, or -1 (used by
    // PushSamples while it waits for sound). A frame's value is the mean of
    // its first two channels (0 without channels); the sound starts where
    // two frames differ by more than 6000000 / rate, or at a frame above 300
    // in magnitude, and moves on to the next turning point in the block. A
    // block of one frame is sound when that frame is not 0.
    std::int32_t FindSoundStart(const std::int16_t* pcm, std::int32_t frames, std::int32_t channels) const;

    // Writes the 24 words into the item's array; info->Error = 0, or 1 when
    // the buffer is not full (nothing written). An item without an array gets
    // nothing (said in the log at Verbose).
    void ComputeHash(TAudioStreamInfo* info);

    // The bits of one frame's DCT coefficients c[0..31]: bit 0 when
    // c[2] > c[3], bit k (1 to 31) when c[k] > 0; c[0] does not count, and a
    // NaN sets no bit.
    static std::uint32_t HashWord(const float* c);

    static constexpr std::int32_t kRate = 6300;      // of the decimated sound
    static constexpr std::int32_t kFrameSize = 2048; // samples of one hashed frame

    sAudioItemOps itemOps;
    TAudioStreamInfo* info = nullptr; // of the current stream, not owned
    std::int64_t skipped = 0;         // frames skipped as leading silence
    std::int64_t consumed = 0;        // frames taken in since the start of the sound
    static constexpr std::int32_t requiredBytesPerSample = 2;
    std::unique_ptr<std::int16_t[]> buffer; // the decimated mono sound
    static constexpr std::int32_t capacity = 94500; // 15 s at 6300 Hz
    std::int32_t filled = 0;
    float step = 1.0f; // rate / 6300
    std::unique_ptr<TDft1d> dft;
    std::unique_ptr<TDct1d> dct;
    std::unique_ptr<TMelFilterBank> melBank;
    TScanItem* item = nullptr; // of the current stream, not owned

private:
    QString ItemText() const;

    bool accepting_ = false;    // a stream was accepted: blocks are taken
    std::int32_t threshold_ = 0; // 6000000 / rate
};
