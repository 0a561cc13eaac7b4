// A libFuzzer target of the FFmpeg decoder object: the bytes become a file in
// memory (a memfd, opened by its /proc path as any file would be) and go
// through the decoder's shared steps: open, stream facts, Decode and
// AVFrame2BMP for a video frame hash and an image grid. The system's FFmpeg is
// loaded once; it is not instrumented, the program's own code is.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "common/AVDecodeSteps.h"
#include "FuzzMemFile.h"
#include "decode/AVcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool loaded = !LoadRessources(QString());
    if (!loaded)
        std::abort();
    const fuzzutil::TMemFile file("avcodec", data, size);
    static TAVcodec decoder(true, nullptr, nullptr);
    const testutil::sDecodeRun run =
        testutil::RunDecodeSteps(decoder, file.Path(), 5);
    // Every frame that decoded converts: a failed conversion of a good frame is a fault.
    if (run.Pictures != run.Frames * 2)
        __builtin_trap();
    return 0;
}
