#pragma once

// The decoder's shared steps run over one file, as the decoding paths run
// them: open the container, read its facts (streams, rotation, duration),
// open the best video stream's decoder, decode a few frames with Decode and
// turn each into BMP pictures with AVFrame2BMP (a video frame hash with the
// blank test, and the grey grid of an image). For the damaged-file tests and
// the fuzzing target: whatever the bytes, the steps end without a crash.
// FFmpeg must be loaded.

#include <cstdint>

#include <QString>

class TAVcodec;

namespace testutil {

struct sDecodeRun
{
    int Open = 0;             // OpenInput's code
    int Frames = 0;           // frames received
    int Pictures = 0;         // AVFrame2BMP calls that succeeded
    std::int64_t Duration = 0; // GetStreamDurationTB of the stream, when one was found
};

// maxFrames: frames decoded at most; packets read at most 20 times as many.
sDecodeRun RunDecodeSteps(TAVcodec& decoder, const QString& path, int maxFrames);

} // namespace testutil
