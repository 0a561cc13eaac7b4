// A libFuzzer target of one audio tag reader. The reader's one view is an
// exact heap copy of the input, so AddressSanitizer reports any read past
// the data; nothing is written to disk. The format code that picks the
// reader comes from the build (QUENLOWE_FUZZ_FORMAT).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <QGuiApplication>

#include "media/MediaInfo.h"
#include "media/MetadataAudio.h"

#ifndef QUENLOWE_FUZZ_FORMAT
#error "QUENLOWE_FUZZ_FORMAT names the format code of the reader to fuzz"
#endif

namespace {

// The frame with the input as its whole file, held in one window.
class TMemoryTagReader : public TMetadataAudio
{
public:
    TMemoryTagReader(const std::uint8_t* data, std::size_t size)
        : bytes_(size != 0 ? new std::uint8_t[size] : nullptr)
    {
        FileFormatCode = QUENLOWE_FUZZ_FORMAT;
        if (size == 0)
            return; // an empty file cannot be opened
        std::memcpy(bytes_.get(), data, size);
        fileName = QStringLiteral("fuzz-input");
        fileSize = static_cast<std::int64_t>(size);
        mappedSize = size;
        const std::int32_t granules = (FileFormatCode & ~1u) == 0x4008 ? kTagWindowGranulesOgg : kTagWindowGranules;
        windowSize = std::uint64_t(granules) * kAllocationGranularity;
        // One view over everything: every Map of the readers is answered from it.
        viewBase = bytes_.get();
        viewOffset = 0;
        viewSize = size;
        opened = true;
    }

    ~TMemoryTagReader()
    {
        viewBase = nullptr; // not a mapping: nothing to unmap
    }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
};

constexpr std::int64_t kAllTags = 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x8000000 | 0x80000000LL;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Image decoding of covers wants an application object, as in the program.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input must not exceed one window: the memory view stands for the first window only.
    if (size > std::size_t(kTagWindowGranules) * kAllocationGranularity)
        return 0;
    for (const std::int64_t mask : {kAllTags, kAllTags & ~std::int64_t(0x80000000)}) {
        TMemoryTagReader reader(data, size);
        TMediaInfo info;
        const int result = reader.GetMetadata(mask, info);
        if (result < 0 || result > 4)
            __builtin_trap();
    }
    return 0;
}
