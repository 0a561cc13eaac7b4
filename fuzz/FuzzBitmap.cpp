// A libFuzzer target of the pictures read from users' files and of the BMP
// frames read in place: the bytes go through LoadImageFromMemory (cover art)
// and AttachBmp; on an accepted BMP the content rectangle, the band share and
// the video frame hash run. The bytes are an exact heap copy of the input, so
// AddressSanitizer reports any read past them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fingerprint/VideoHash.h"
#include "mediabase/BitmapEx.h"

namespace {

// A content rectangle is all -1, all -2, or lies inside the bitmap.
bool Sound(const TRect& r, const TBitmapEx& b)
{
    if (r == TRect{-1, -1, -1, -1} || r == TRect{-2, -2, -2, -2})
        return true;
    return r.Left >= 0 && r.Top >= 0 && r.Left <= r.Right && r.Top <= r.Bottom && r.Right < b.width &&
           r.Bottom < b.height;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size != 0)
        std::memcpy(copy.get(), data, size);

    TBitmapEx picture;
    const std::uint16_t code = LoadImageFromMemory(picture, copy.get(), size, true);
    if (code != 0 && code != 0x1001 && code != 0x1002 && code != 0x1003 && code != 0x1005)
        __builtin_trap();
    if (code == 0 && picture.width != 0)
        __builtin_trap();

    TBitmapEx frame;
    for (const bool atLeast : {false, true}) {
        if (frame.AttachBmp(copy.get(), size, atLeast) == 0) {
            if (frame.scanBase != nullptr)
                __builtin_trap();
            continue;
        }
        const TRect box = frame.FindContentRect(0, 8, 2, false, 5, 40);
        if (!Sound(box, frame) || !Sound(frame.FindContentRect(20, 200, 10, true, 1, 0), frame))
            __builtin_trap();
        float share = -1.0f;
        const auto band = frame.GetDominantBandShare(20, 1000, -1, 0, 0, 0, &share);
        if (band.second != band.first + 20 || share < 0.0f || share > 100.0f)
            __builtin_trap();
        if (box.Left >= 0)
            frame.GetDominantBandShare(20, 1000, box.Left, box.Top, box.Right, box.Bottom, &share);
    }

    static TVideoHash hasher;
    for (const int rotation : {0, 90}) {
        VideoSubHash result;
        hasher.HashFrame(copy.get(), size, rotation, result, true, rotation == 0);
        if (result.Quality > 2 || result.Blank < -1 || result.Blank > 1 || hasher.frame->scanBase != nullptr)
            __builtin_trap();
    }
    return 0;
}
