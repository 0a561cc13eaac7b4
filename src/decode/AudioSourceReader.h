#pragma once

// The audio source reader both system-style readers (TMMF and TWMF) stand on:
// a file opened through FFmpeg, its streams' wave formats, one selected audio
// stream decoded to interleaved 16-bit PCM block by block, positions in
// 100-ns units, and results as HRESULT values. The readers keep their own
// logic (types, ranges, budgets, messages) above it.
//
// One reader belongs to one thread and holds at most one open file.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

// HRESULT values of the readers.
namespace eHResult {
constexpr std::int32_t Ok = 0;
constexpr std::int32_t False = 1;
constexpr std::int32_t Fail = std::int32_t(0x80004005u);
constexpr std::int32_t InvalidArg = std::int32_t(0x80070057u);
constexpr std::int32_t NotImpl = std::int32_t(0x80004001u);
constexpr std::int32_t OutOfMemory = std::int32_t(0x8007000Eu);
constexpr std::int32_t FileNotFound = std::int32_t(0x80070002u);
constexpr std::int32_t InvalidPosition = std::int32_t(0xC00D36E5u); // MF_E_INVALID_POSITION
constexpr std::int32_t NoMoreSamples = std::int32_t(0xC00D0BCFu);   // NS_E_NO_MORE_SAMPLES
constexpr std::int32_t InvalidMediaType = std::int32_t(0xC00D36B4u); // MF_E_INVALIDMEDIATYPE
constexpr std::int32_t AttributeNotFound = std::int32_t(0xC00D36E6u); // MF_E_ATTRIBUTENOTFOUND
} // namespace eHResult

// The fields of a WAVEFORMATEX that the readers use.
struct sWaveFormat
{
    std::uint16_t FormatTag = 0;
    std::uint16_t Channels = 0;
    std::uint32_t SamplesPerSec = 0;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
};

// The wave format tag of an FFmpeg codec id (the readers' codec table read
// backwards: the first tag of the codec); 0 for a codec outside it.
std::uint16_t CodecIdToWaveFormatTag(std::int32_t codecId);
// The FFmpeg codec id of a wave format tag; 0 for a tag outside the table.
std::int32_t WaveFormatTagToCodecId(std::uint16_t formatTag);

// The PCM of one decoded frame: its samples interleaved as channels channels
// of width bytes (2, 3 or 4), little-endian. In 16 bits integer samples keep
// their top bits and floating-point ones are scaled by 32768, truncated and
// saturated; wider PCM takes the top bytes of each sample at full scale
// (floating point clamped to [-1, 1]). NaN is silence. A frame with fewer
// channels repeats its last one, one with more gives its first ones.
// The bytes written to out (resized to them); 0 for a frame of another
// sample format or without samples or channels.
std::int32_t FrameToPcm(const AVFrame* frame, std::int32_t channels, std::int32_t width,
                        std::vector<std::uint8_t>& out);

class TAudioSourceReader
{
public:
    TAudioSourceReader() = default;
    virtual ~TAudioSourceReader();
    TAudioSourceReader(const TAudioSourceReader&) = delete;
    TAudioSourceReader& operator=(const TAudioSourceReader&) = delete;

    // Opens the file and reads its stream information. A reader that is open
    // closes its file first. FileNotFound for an empty path or a file that
    // does not open, InvalidMediaType for one FFmpeg cannot read.
    virtual std::int32_t Open(const QString& path);
    // Closes the file (and the decoder); nothing when none is open.
    virtual void Close();
    bool IsOpen() const { return format_ != nullptr; }

    // Streams: their number, whether one is audio (or video).
    std::int32_t StreamCount() const;
    bool IsAudioStream(std::int32_t index) const;
    bool IsVideoStream(std::int32_t index) const;
    // The first audio stream's index, -1 without one.
    std::int32_t FirstAudioStream() const;
    // The stream's coded wave format: the container's format tag where it has
    // one, else the tag of its codec; bits per coded sample; average bytes
    // per second from the stream's (or the file's) bit rate.
    sWaveFormat CodedFormat(std::int32_t index) const;
    std::int32_t CodecId(std::int32_t index) const;

    // Opens the decoder of an audio stream: the stream decoded from then on.
    // InvalidMediaType when the stream is not audio or has no decoder.
    virtual std::int32_t SelectAudioStream(std::int32_t index);
    // The decoded PCM's format (tag 1): 16 bits, or the source's own width
    // when its raw samples are wider; block alignment and average bytes per
    // second follow. Valid once a stream is selected; the rate is the one of
    // the last block read (the decoder's at the selection before the first),
    // which a decoder may change from the stream's.
    sWaveFormat PcmFormat() const { return pcm_; }

    // The file's duration in 100-ns units; AttributeNotFound when unknown.
    virtual std::int32_t GetDuration(std::int64_t& duration100ns) const;
    // The encoding bit rate in bits per second; AttributeNotFound when unknown.
    virtual std::int32_t GetBitRate(std::uint32_t& bitsPerSecond) const;
    // Moves the reading position; InvalidPosition beyond the file's end.
    virtual std::int32_t SetPosition(std::int64_t position100ns);
    // Drops what the decoder holds.
    virtual void Flush();

    // The next block of decoded PCM of the selected stream: Ok with data and
    // length (the data stays valid until the next call), False at the end of
    // the stream, or a negative HRESULT. Blocks are whole frames.
    virtual std::int32_t ReadSample(const std::uint8_t*& data, std::uint32_t& length);

    // The last FFmpeg error code met (0 none), for the log.
    std::int32_t LastAvError() const { return avError_; }

private:
    std::int32_t Convert(const AVFrame* frame);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::int32_t stream_ = -1;
    bool draining_ = false;
    bool ended_ = false;
    sWaveFormat pcm_;
    std::vector<std::uint8_t> samples_;
    std::int32_t badPackets_ = 0;
    QByteArray pathBytes_;
    std::int32_t avError_ = 0;
};
