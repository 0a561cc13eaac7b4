#pragma once

// What the decoding paths of the layer share: the input and the decoder
// context of the stream being decoded, released on every way out; the paths
// FFmpeg is given; samples read from a decoded frame's planes.

#include <cstdint>
#include <cstring>

#include <QByteArray>
#include <QString>

#include "decode/AVcodec.h"
#include "platform/SystemPath.h"

// The longest path, in bytes, that the decoding paths hand to FFmpeg: no
// longer one names a file the system opens.
constexpr qsizetype kMaxPathBytes = 4096;

// True when FFmpeg can be given the path: empty (nothing will open), or the
// file-name codec's bytes of it within kMaxPathBytes. The bytes go to the
// caller's kept buffer, so a file's start allocates nothing once it has grown.
inline bool IsPathForFFmpeg(const QString& path, QByteArray& bytes)
{
    return path.isEmpty() || (EncodePath(path, bytes) && bytes.size() <= kMaxPathBytes);
}

// Sample index of a plane of samples of type T, read without alignment.
template <typename T>
T SampleAt(const std::uint8_t* plane, std::int64_t index)
{
    T v;
    std::memcpy(&v, plane + index * std::int64_t(sizeof(T)), sizeof(T));
    return v;
}

struct sOpenStream
{
    AVFormatContext* Format = nullptr;
    AVCodecContext* Context = nullptr;
    ~sOpenStream()
    {
        if (Context != nullptr)
            AV().avcodec_free_context(&Context);
        if (Format != nullptr)
            AV().avformat_close_input(&Format);
    }
};
