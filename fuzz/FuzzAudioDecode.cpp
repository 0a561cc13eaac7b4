// A libFuzzer target of audio decoding: the bytes become a file in memory (a
// memfd, opened by its /proc path as any file would be) and go through
// TAVcodec::ProcessAudio three times into a fake scan item: the stream facts,
// the fingerprint and the WAV buffer list. The system's FFmpeg is loaded
// once; it is not instrumented, the program's own code is. Each run must end
// (the fuzzer's time limit catches one that does not) with 0 or 3, and a
// fingerprint run that fails never leaves Error 0. FFmpeg's own allocations
// keep to the program's cap.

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
    const fuzzutil::TMemFile file("audio", data, size);
    static TAVcodec decoder(true, nullptr, nullptr);
    testutil::sFakeVideoItem item;
    item.Path = file.Path();

    TAudioStreamInfo facts;
    const std::int32_t r1 = decoder.ProcessAudio(item.Item(), &facts, true, nullptr);
    TAudioStreamInfo hashed;
    const std::int32_t r2 = decoder.ProcessAudio(item.Item(), &hashed, false, nullptr);
    TPcmBufferList list(786432);
    TAudioStreamInfo listed;
    const std::int32_t r3 = decoder.ProcessAudio(item.Item(), &listed, false, &list);
    for (const std::int32_t r : {r1, r2, r3})
        if (r != 0 && r != 3)
            __builtin_trap();
    if (r2 == 3 && hashed.Error == 0)
        __builtin_trap();
    if (list.DataSize() != std::uint32_t(list.TotalFrames) * list.BlockAlign())
        __builtin_trap();
    return 0;
}
