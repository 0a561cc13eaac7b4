#pragma once

// What the decoding targets share: the system's FFmpeg loaded once, with the
// fake scan item's operations installed. The process aborts when the
// libraries do not load, which is a fault of the machine, not of the decoder
// under test.

#include <cstddef>
#include <cstdlib>
#include <string>

#include <dlfcn.h>

#include <QString>

#include "common/FakeVideoItem.h"
#include "decode/AVcodec.h"

namespace fuzzutil {

// setup, when given, runs once after the loading (fakes of FFmpeg calls).
inline void LoadDecoders(void (*setup)() = nullptr)
{
    static const bool loaded = [setup] {
        if (LoadRessources(QString()))
            return false;
        SetThumbnailWriters(testutil::FakeVideoItemServices());
        if (setup != nullptr)
            setup();
        return true;
    }();
    if (!loaded)
        std::abort();
}

// Holds FFmpeg's own allocations to 32 MiB (av_max_alloc of the loaded
// libavutil): a few bytes can declare a WAV INFO tag of 2 GiB, which
// libavformat allocates and zeroes before it finds the file short, seconds
// of its honest work that would pass for a hang of the code under test.
// False when the loaded libavutil cannot be reached.
inline bool CapFFmpegAllocations()
{
    constexpr std::size_t kMaxFFmpegAlloc = 32u << 20;
    const std::string name = "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return false;
    auto* maxAlloc = reinterpret_cast<void (*)(std::size_t)>(dlsym(library, "av_max_alloc"));
    if (maxAlloc != nullptr)
        maxAlloc(kMaxFFmpegAlloc);
    dlclose(library);
    return maxAlloc != nullptr;
}

} // namespace fuzzutil
