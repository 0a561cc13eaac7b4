// A libFuzzer target of video frame sampling: the bytes become a file in
// memory (a memfd, opened by its /proc path as any file would be) and go
// through TAVcodec::ProcessVideo's full run into a fake scan item: stream
// facts, the windows' frames decoded, converted and hashed, gap completion,
// the thumbnail and the stripes. The system's FFmpeg is loaded once; it is
// not instrumented, the program's own code is. A run must end (the fuzzer's
// time limit catches one that does not) with 0 or 3. Decoded pictures keep to the
// program's pixel limit, as they do in a search.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "common/FakeVideoItem.h"
#include "FuzzDecoders.h"
#include "FuzzMemFile.h"
#include "decode/AVcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzutil::LoadDecoders();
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
