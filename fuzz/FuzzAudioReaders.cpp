// A libFuzzer target of the two audio readers over FFmpeg: the bytes become
// a file in memory (a memfd, opened by its /proc path as any file would be)
// and go through TMMF and TWMF, the stream facts and then the fingerprint,
// into a fake scan item. A reader may refuse the file with its ExceptionEx;
// anything else leaving it, a crash or a hang is a fault. FFmpeg's own
// allocations keep to the program's cap.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QString>

#include "common/FakeVideoItem.h"
#include "FuzzDecoders.h"
#include "FuzzMemFile.h"
#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "decode/WMF.h"
#include "platform/ExceptionEx.h"

namespace {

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
    fuzzutil::LoadDecoders();
    static const bool ready = MFStartup() == 1;
    if (!ready)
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
