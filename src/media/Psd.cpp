// The Photoshop document reader: header, then the image-resource blocks.
// Every number is big-endian; every read is checked against the view first.

#include "media/Psd.h"

#include <algorithm>
#include <cstring>

#include "media/MetadataImage.h"
#include "media/MetadataImageFile.h"
#include "media/MetadataImageInternal.h"
#include "platform/ExceptionEx.h"
#include "platform/LogSink.h"

using namespace metadataimage;

namespace {

// Signature, version, reserved, channels, rows, columns, depth, colour mode.
constexpr std::uint64_t kHeaderBytes = 26;
// The colour-mode data's length stands at 26, the resources' length after
// that data, the first resource block after that.
constexpr std::uint64_t kColourLengthAt = 26;
constexpr std::uint64_t kLengthBytes = 4;
constexpr std::uint16_t kExifResource = 0x0422;

} // namespace

TPsd::TPsd(TExifData& exifData)
    : ExifData(&exifData)
{
}

TPsd::~TPsd()
{
    MappedFile.reset();
    View = nullptr;
    Source = nullptr;
}

int TPsd::Open(const QString& path)
{
    MappedFile = std::make_unique<TImageFile>();
    try {
        MappedFile->Open(path);
    } catch (const ExceptionEx&) {
        return 1; // missing or empty: the caller tries another reader
    }
    try {
        MappedFile->ReadHead();
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        return 1;
    }
    Source = MappedFile.get();
    View = MappedFile->Base();
    ViewSize = MappedFile->Size();
    return 0;
}

int TPsd::AnalyseBuffer(const std::uint8_t* data, std::uint64_t size, const QString& name)
{
    View = data;
    ViewSize = size;
    if (!name.isEmpty())
        FileName = name;
    return Analyse();
}

int TPsd::Analyse()
{
    if (View == nullptr)
        return 1;
    if (ViewSize < kHeaderBytes)
        return 2;
    try {
        // The bytes at offset, when they lie in the view; read from the file
        // as asked.
        const auto at = [this](std::uint64_t offset, std::uint64_t count) -> const std::uint8_t* {
            if (!InBlock(ViewSize, offset, count))
                return nullptr;
            NeedBytes(Source, View + offset, count);
            return View + offset;
        };
        const std::uint8_t* header = at(0, kHeaderBytes);
        if (std::memcmp(header, "8BPS", 4) != 0 || BE16(header + 4) != 1)
            return 2;
        Height = BE32(header + 14);
        Width = BE32(header + 18);
        Depth = BE16(header + 22);

        // 64-bit offsets: 30 + C + R cannot wrap.
        const std::uint8_t* colourLength = at(kColourLengthAt, kLengthBytes);
        if (colourLength == nullptr)
            return 0;
        const std::uint64_t resourcesAt = kColourLengthAt + kLengthBytes + BE32(colourLength);
        const std::uint8_t* resourcesLength = at(resourcesAt, kLengthBytes);
        if (resourcesLength == nullptr)
            return 0;
        const std::uint64_t length = BE32(resourcesLength);
        if (length == 0)
            return 0;
        const std::uint64_t first = resourcesAt + kLengthBytes;
        const std::uint64_t sectionEnd = first + length;
        if (Source != nullptr) {
            // The section may pass the first window: one window over the file.
            Source->Reach(std::min(sectionEnd, ViewSize));
            View = Source->Base();
            ViewSize = Source->Size();
        }
        // The last offset where a signature still lies wholly in the section.
        const std::uint64_t limit = sectionEnd - 4;
        const std::uint64_t blocksEnd = std::min(ViewSize, sectionEnd);

        std::uint64_t block = first;
        const std::uint8_t* signature = at(block, 4);
        if (signature == nullptr || std::memcmp(signature, "8BIM", 4) != 0)
            return 0;
        for (;;) {
            // Identifier, then the name: a length byte and its characters,
            // padded to an even size.
            const std::uint8_t* head = at(block + 4, 3);
            if (head == nullptr)
                return 0;
            const std::uint16_t id = BE16(head);
            const std::uint64_t n = head[2];
            const std::uint64_t nameBytes = n + 2 - (n % 2);
            const std::uint8_t* sizeField = at(block + 6 + nameBytes, kLengthBytes);
            if (sizeField == nullptr)
                return 0;
            const std::uint64_t size = BE32(sizeField);
            const std::uint64_t data = block + 10 + nameBytes;
            // An EXIF block is read only when it lies in the view and in its
            // section; its failures are the TIFF reader's.
            if (id == kExifResource && InBlock(blocksEnd, data, size)) {
                ExifData->Source = Source;
                ExifData->AnalyseData(View + data, size, 42, FileName);
            }
            const std::uint64_t next = data + size + (size % 2);
            if (next > limit)
                return 0;
            signature = at(next, 4);
            if (signature == nullptr || std::memcmp(signature, "8BIM", 4) != 0)
                return 0;
            block = next;
        }
    } catch (const ExceptionEx& e) {
        // The file could not be read (cut since it was opened).
        LogAdd(e);
        return 1;
    }
}
