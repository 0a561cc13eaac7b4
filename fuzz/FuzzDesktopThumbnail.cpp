// A libFuzzer target of the reader of the desktop's thumbnail cache: the
// bytes of a thumbnail another program wrote go through the chunk walk and,
// when it accepts them, through the PNG decoder as a lookup decodes them.
// The bytes are an exact heap copy of the input, so AddressSanitizer
// reports any read past them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <QByteArray>
#include <QImage>

#include "platform/DesktopThumbnails.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size != 0)
        std::memcpy(copy.get(), data, size);

    sThumbnailPngFacts facts;
    if (!ReadThumbnailPngFacts(copy.get(), size, facts))
        return 0;
    // An accepted PNG has its sides within the limit.
    if (facts.Width < 1 || facts.Height < 1 || facts.Width > kDesktopThumbMaxSide
        || facts.Height > kDesktopThumbMaxSide)
        __builtin_trap();
    QImage image;
    if (image.loadFromData(QByteArray::fromRawData(reinterpret_cast<const char*>(copy.get()), qsizetype(size)),
                           "PNG")
        && (image.width() > kDesktopThumbMaxSide || image.height() > kDesktopThumbMaxSide))
        __builtin_trap();
    return 0;
}
