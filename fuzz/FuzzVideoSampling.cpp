// A libFuzzer target of video frame sampling: the bytes become a file in
// memory (a memfd, opened by its /proc path as any file would be) and go
// through TAVcodec::ProcessVideo's full run into a fake scan item: stream
// facts, the windows' frames decoded, converted and hashed, gap completion,
// the thumbnail and the stripes. The system's FFmpeg is loaded once; it is
// not instrumented, the program's own code is. A run must end (the fuzzer's
// time limit catches one that does not) with 0 or 3. Decoded pictures are held
// to 4 megapixels: a few bytes can declare a frame of 100 megapixels, whose
// conversions take seconds of honest work, which would pass for a hang.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "common/FakeVideoItem.h"
#include "FuzzDecoders.h"
#include "FuzzMemFile.h"
#include "decode/AVcodec.h"

namespace {

constexpr std::int64_t kMaxPixels = 2048 * 2048;

decltype(sAVFunctions::avcodec_open2) gOpen = nullptr;

int OpenCapped(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    context->max_pixels = kMaxPixels;
    return gOpen(context, codec, options);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzutil::LoadDecoders([] {
        gOpen = AV().avcodec_open2;
        AV().avcodec_open2 = &OpenCapped;
    });
    const fuzzutil::TMemFile file("video", data, size);
    static TAVcodec decoder(true, nullptr, nullptr);
    testutil::sFakeVideoItem item;
    item.Path = file.Path();
    TVideoStreamInfo info;
    const std::int32_t result = decoder.ProcessVideo(item.Item(), info, false, false, 0);
    if (result != 0 && result != 3)
        __builtin_trap();
    return 0;
}
