// The JPEG marker reader: the segment headers from the start of image to the
// first start of scan.

#include <cstring>
#include <exception>

#include "media/MetadataImage.h"
#include "media/MetadataImageFile.h"
#include "media/MetadataImageInternal.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

using namespace metadataimage;

namespace {

// A segment: marker (2 bytes), length L (2 bytes, counting itself and the
// payload), payload. The next marker stands 2 + L bytes on.
constexpr std::uint64_t kMarkerBytes = 2;
constexpr std::uint64_t kLengthBytes = 2;
// The frame facts and the EXIF identifier lie in the 6 bytes after the length.
constexpr std::uint64_t kHeadBytes = 6;
// More segments than this before the start of scan end the walk: it bounds
// the walk on any input.
constexpr int kMaxSegments = 1001;

constexpr std::uint16_t kSOI = 0xFFD8;
constexpr std::uint16_t kSOF0 = 0xFFC0;
constexpr std::uint16_t kSOF2 = 0xFFC2;
constexpr std::uint16_t kAPP1 = 0xFFE1;
constexpr std::uint16_t kAPP13 = 0xFFED;
constexpr std::uint16_t kSOS = 0xFFDA;

// The identifiers that open an XMP and a Photoshop segment's payload.
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";
constexpr char kPhotoshopId[] = "Photoshop 3.0";

} // namespace

bool TJpeg::PayloadAfter(std::uint64_t head, std::uint64_t length, const char* id, std::uint64_t idBytes,
                         const std::uint8_t*& data, std::uint64_t& size) const
{
    // The length counts its own two bytes; the identifier's zero follows it.
    const std::uint64_t skipped = idBytes + 1;
    if (length < kLengthBytes + skipped)
        return false;
    CheckOutOfData(head, skipped);
    if (std::memcmp(Data + head, id, skipped) != 0)
        return false;
    // The walk checks the rest of the segment when it steps past it.
    data = Data + head + skipped;
    size = length - kLengthBytes - skipped;
    return true;
}

void TJpeg::CheckOutOfData(std::uint64_t offset, std::uint64_t count) const
{
    if (Data == nullptr || !InBlock(Size, offset, count))
        RaiseOutOfData(__LINE__, FileName);
    NeedBytes(Source, Data + offset, count);
}

int TJpeg::ReadMarkers(bool readFrame)
{
    // Every offset is checked against Size before a pointer is formed from it.
    CheckOutOfData(0, kMarkerBytes);
    if (BE16(Data) != kSOI)
        return 1;
    std::uint64_t p = kMarkerBytes;
    CheckOutOfData(p, kMarkerBytes);
    std::uint16_t marker = BE16(Data + p);
    int segments = 0;
    for (;;) {
        CheckOutOfData(p + kMarkerBytes, kLengthBytes);
        const std::uint64_t length = BE16(Data + p + kMarkerBytes);
        const std::uint64_t head = p + kMarkerBytes + kLengthBytes;
        if (marker == kSOF0 || marker == kSOF2) {
            (marker == kSOF0 ? Sof0Segment : Sof2Segment) = Data + p;
            if (readFrame) {
                CheckOutOfData(head, kHeadBytes);
                const std::uint8_t* frame = Data + head;
                Precision = frame[0];
                Height = BE16(frame + 1);
                Width = BE16(frame + 3);
                Components = frame[5];
            }
        } else if (marker == kAPP1) {
            if (ExifSegment == nullptr) {
                CheckOutOfData(head, kHeadBytes);
                if (std::memcmp(Data + head, "Exif\0\0", kHeadBytes) == 0)
                    ExifSegment = Data + p;
            }
            if (XmpPacket == nullptr && ExifSegment != Data + p)
                PayloadAfter(head, length, kXmpId, sizeof kXmpId - 1, XmpPacket, XmpSize);
        } else if (marker == kAPP13 && PhotoshopResources == nullptr) {
            PayloadAfter(head, length, kPhotoshopId, sizeof kPhotoshopId - 1, PhotoshopResources, PhotoshopSize);
        }
        // p + 4 <= Size and length < 65,536: the sum cannot wrap.
        p += kMarkerBytes + length;
        CheckOutOfData(p, kMarkerBytes);
        if (++segments > kMaxSegments)
            return 1;
        marker = BE16(Data + p);
        if (marker == kSOS)
            return 0;
    }
}

int TJpeg::AnalyseData(const std::uint8_t* data, std::uint64_t size, const QString& fileName, bool readFrame)
{
    Data = data;
    Size = size;
    FileName = fileName;
    try {
        return ReadMarkers(readFrame);
    } catch (const ExceptionEx& e) {
        LogAdd(e);
    } catch (const std::exception& e) {
        LogAdd(kImageUnit, __LINE__, QStringLiteral("AnalyseData"), e, eLogLevel::Error, FileDetails(FileName));
    }
    return 1;
}
