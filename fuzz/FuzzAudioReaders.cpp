// A libFuzzer target of the two audio readers over FFmpeg: the bytes become
// a file in memory (a memfd, opened by its /proc path as any file would be)
// and go through TMMF and TWMF, the stream facts and then the fingerprint,
// into a fake scan item. A reader may refuse the file with its ExceptionEx;
// anything else leaving it, a crash or a hang is a fault. FFmpeg's own
// allocations are held as in the audio decoding target.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <dlfcn.h>

#include <QString>

#include "common/FakeVideoItem.h"
#include "FuzzMemFile.h"
#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "decode/WMF.h"
#include "platform/ExceptionEx.h"

namespace {

constexpr std::size_t kMaxFFmpegAlloc = 32u << 20;

bool CapFFmpegAllocations()
{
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

template <typename Reader>
void Read(Reader& reader, TScanItem* item, bool factsOnly)
{
    TAudioStreamInfo info;
    try {
        if (factsOnly)
            reader.GetInfo(&info, item);
        else
            reader.GetInfoData(&info, item);
    } catch (const ExceptionEx&) {
        return;
    }
    if (!factsOnly && info.Error != 0 && info.Error != 1 && info.Error != 2 && info.Error != 99)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool loaded = [] {
        if (LoadRessources(QString()))
            return false;
        SetThumbnailWriters(testutil::FakeVideoItemServices());
        return MFStartup() == 1 && CapFFmpegAllocations();
    }();
    if (!loaded)
        std::abort();
    const fuzzutil::TMemFile file("audio", data, size);
    static TMMF mmf(nullptr);
    static TWMF wmf(nullptr);
    testutil::sFakeVideoItem item;
    item.Path = file.Path();
    for (const bool factsOnly : {true, false}) {
        Read(mmf, item.Item(), factsOnly);
        Read(wmf, item.Item(), factsOnly);
    }
    return 0;
}
