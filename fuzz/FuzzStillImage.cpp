// A libFuzzer target of still pictures: the bytes become a file in memory (a
// memfd, opened by its /proc path as any file would be) and go through
// TAVcodec::ProcessImage three times into a fake scan item: the facts, the
// grey picture for the image grid and the viewer's BMP. The fake item's card
// is TIFF for every other input, so that the EXIF reader's rotation runs too.
// The system's FFmpeg is loaded once; it is not instrumented, the program's
// own code is. Each run must end (the fuzzer's time limit catches one that
// does not) with 0 or 3, and a picture made must be a whole BMP.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/FakeVideoItem.h"
#include "FuzzDecoders.h"
#include "FuzzMemFile.h"
#include "decode/AVcodec.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"
#include "media/MediaInfo.h"
#include "mediabase/BitmapEx.h"
#include "mediabase/FileFormatCode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzutil::LoadDecoders();
    const fuzzutil::TMemFile file("still", data, size);
    static TImageHash hash(24);
    static TLuminanceSampler sampler = [] {
        TLuminanceSampler s;
        s.ImageHash = &hash;
        return s;
    }();
    static TAVcodec decoder(true, nullptr, &sampler);
    testutil::sFakeVideoItem item;
    item.Path = file.Path();
    item.FormatCode = (size & 1) != 0 ? ffTIFF : 0;

    TMediaInfo facts;
    const std::int32_t r1 = decoder.ProcessImage(item.Item(), false, false, &facts, nullptr);
    TMediaInfo hashed;
    const std::int32_t r2 = decoder.ProcessImage(item.Item(), false, true, &hashed, nullptr);
    sBmpBuffer picture;
    const std::int32_t r3 = decoder.ProcessImage(item.Item(), false, false, nullptr, &picture);
    const std::unique_ptr<std::uint8_t[]> bytes(picture.Data);
    for (const std::int32_t r : {r1, r2, r3})
        if (r != 0 && r != 3)
            __builtin_trap();
    if (r3 == 0) {
        TBitmapEx bitmap;
        if (bytes == nullptr || bitmap.LoadBmpFromMemory(bytes.get(), std::uint64_t(picture.Size)) != 0x1003)
            __builtin_trap();
    }
    return 0;
}
