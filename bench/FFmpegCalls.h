#pragma once

// FFmpeg's calls through the program's function table, each marked as
// FFmpeg's for the allocation counter (what FFmpeg allocates inside them is
// not counted) and counted. The benchmarks' allocation figures then hold the
// program's own allocations only.

#include <cstdint>

#include "common/AllocationCount.h"
#include "common/FfmpegMedia.h"
#include "decode/AVcodec.h"

namespace benchutil {

// The real entries, as loaded.
inline sAVFunctions gFFmpeg;

template <auto Member, typename F>
struct TFFmpegCall;

template <auto Member, typename R, typename... A>
struct TFFmpegCall<Member, R (*)(A...)>
{
    static inline std::uint64_t Calls = 0;
    static R Call(A... args)
    {
        ++Calls;
        benchalloc::TForeignScope scope;
        return (gFFmpeg.*Member)(args...);
    }
};

// Loads the system's FFmpeg when it is not loaded and marks every entry of
// the table, once per process: false when the libraries do not load.
inline bool MarkFFmpegCalls()
{
    static const bool marked = [] {
        if (!testutil::LoadSystemFfmpeg())
            return false;
        gFFmpeg = AV();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#define QUENLOWE_MARK(name, library) AV().name = &TFFmpegCall<&sAVFunctions::name, decltype(sAVFunctions::name)>::Call;
        QUENLOWE_AV_FUNCTIONS(QUENLOWE_MARK)
#undef QUENLOWE_MARK
#pragma GCC diagnostic pop
        return true;
    }();
    return marked;
}

} // namespace benchutil
