#pragma once

// What the decoding paths of TAVcodec share inside the layer: the input and
// the decoder context of the stream being decoded, released on every way out.

#include "decode/AVcodec.h"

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
