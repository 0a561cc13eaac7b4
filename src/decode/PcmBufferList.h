#pragma once

// Decoded PCM collected in large blocks together with the 44-byte header of
// a RIFF WAVE file, so that the sound can be written as a plain WAV file in
// one pass. A frame is one sample of every channel; its size is the header's
// block align, and frames never straddle two blocks.
//
// The creator chooses the block size; the decoder sets the format when the
// first decoded audio arrives (SetFormat, then Clear) and appends frames.
// A list belongs to one thread.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

class TPcmBufferList
{
public:
    static constexpr std::int32_t kHeaderBytes = 44;

    // No blocks; the header with its fixed texts, format tag 0, every format
    // field 0, data size 0 and RIFF size 36.
    explicit TPcmBufferList(std::int32_t blockBytes);
    ~TPcmBufferList();

    TPcmBufferList(const TPcmBufferList&) = delete;
    TPcmBufferList& operator=(const TPcmBufferList&) = delete;

    // Frees every block, marks the last block full (the next append starts a
    // block) and sets TotalFrames, the data size and the RIFF size back to
    // nothing stored.
    void Clear();

    // Copies whole frames of interleaved data to the end of the list and
    // returns how many it copied: frames, or fewer when the data size would
    // no longer fit its 32 bits. Nothing is copied (0) without a format, with
    // a block align above BlockBytes or a negative count.
    std::int32_t Append(const void* data, std::int32_t frames);

    // Writes the PCM format (tag 1) into the header: channels of bits 8 or 16
    // per sample, the block align and byte rate that follow from them.
    void SetFormat(std::int32_t channels, std::int32_t sampleRate, std::int32_t bitsPerSample);

    std::uint16_t FormatTag() const;
    std::uint16_t ChannelCount() const;
    std::uint32_t SampleRate() const;
    std::uint16_t BlockAlign() const;
    std::uint16_t BitsPerSample() const;
    std::uint32_t DataSize() const;
    std::uint32_t RiffSize() const;
    // Frames one block holds: BlockBytes / block align (0 without a format).
    std::int32_t FramesPerBlock() const;

    const std::int32_t BlockBytes;
    std::vector<std::unique_ptr<std::uint8_t[]>> Blocks;
    std::int32_t FramesInLastBlock = 0;
    std::array<std::uint8_t, kHeaderBytes> Header{};
    std::int32_t TotalFrames = 0;

private:
    void SetSizes();
};

// Writes the list as a WAV file (the header, then exactly the data size in
// sample bytes), replacing an existing file. True when the file cannot be
// created or fully written (a partial file is deleted), false when written.
bool SaveWaveFile(const TPcmBufferList* list, const QString& path);
