// Camera RAW containers: which RAW files the own reader serves, where the
// TIFF block of each container with a signature of its own lies, and the
// thumbnail box of a CR3 file. Nothing here decodes sensor data.

#include <algorithm>
#include <cstring>
#include <memory>

#include "media/MetadataImage.h"
#include "media/MetadataImageFile.h"
#include "media/MetadataImageInternal.h"
#include "mediabase/FileFormat.h"

using namespace metadataimage;

namespace {

// Each search looks only at the start of the file.
constexpr std::uint64_t kSearchBytes = 4096;    // CMT1, the EXIF identifier
constexpr std::uint64_t kTtwSearchBytes = 512;  // MRW's TTW block
constexpr std::uint64_t kThmbSearchBytes = 40960;
// A CR3 box size or an APP1 length below this leaves no room for a TIFF
// header and a directory: taken as not found.
constexpr std::uint64_t kShortestBlock = 16;

constexpr std::uint16_t kMagicTiff = 42;
constexpr std::uint16_t kMagicOrf = 0x4F52;
constexpr std::uint16_t kMagicOrfS = 0x5352;

const std::uint8_t kCmt1[] = {'C', 'M', 'T', '1'};
const std::uint8_t kThmb[] = {'T', 'H', 'M', 'B'};
const std::uint8_t kExifId[] = {'E', 'x', 'i', 'f', 0, 0};
const std::uint8_t kTtw[] = {0, 'T', 'T', 'W'};
const std::uint8_t kTiffBig[] = {0x4D, 0x4D, 0x00, 0x2A};
const std::uint8_t kTiffLittle[] = {0x49, 0x49, 0x2A, 0x00};

constexpr std::uint64_t kNotFound = ~std::uint64_t(0);

// The bytes of a container: those held in memory, or those of the holder's
// file, read as asked. Offsets are checked against the data's size first; a
// check whose bytes lie past the end counts as failed.
class TContainer
{
public:
    TContainer(const std::uint8_t* bytes, std::uint64_t size, TImageFile* source)
        : bytes_(bytes)
        , size_(size)
        , source_(source)
    {
    }

    const std::uint8_t* Bytes() const { return bytes_; }
    std::uint64_t Size() const { return size_; }

    // The count bytes at offset, or null when they pass the end.
    const std::uint8_t* At(std::uint64_t offset, std::uint64_t count) const
    {
        if (!InBlock(size_, offset, count))
            return nullptr;
        NeedBytes(source_, bytes_ + offset, count);
        return bytes_ + offset;
    }

    bool Equals(std::uint64_t offset, const std::uint8_t* expected, std::uint64_t count) const
    {
        const std::uint8_t* p = At(offset, count);
        return p != nullptr && std::memcmp(p, expected, count) == 0;
    }

    // The first offset in the first window bytes where the whole tag stands.
    std::uint64_t Find(std::uint64_t window, const std::uint8_t* tag, std::uint64_t count) const
    {
        window = std::min(window, size_);
        const std::uint8_t* start = At(0, window);
        if (start == nullptr || window < count)
            return kNotFound;
        const std::uint8_t* end = start + window;
        const std::uint8_t* found = std::search(start, end, tag, tag + count);
        return found == end ? kNotFound : static_cast<std::uint64_t>(found - start);
    }

    // The end of a block that starts at offset and says it is length bytes
    // long, cut at the end of the data; makes the bytes up to it addressable
    // from one base first.
    std::uint64_t BlockLength(std::uint64_t offset, std::uint64_t length)
    {
        const std::uint64_t cut = offset >= size_ ? 0 : std::min(length, size_ - offset);
        if (source_ != nullptr && cut != 0) {
            source_->Reach(offset + cut);
            bytes_ = source_->Base();
            size_ = source_->Size();
        }
        return offset >= size_ ? 0 : std::min(cut, size_ - offset);
    }

private:
    const std::uint8_t* bytes_;
    std::uint64_t size_;
    TImageFile* source_;
};

bool IsTiffHeader(const TContainer& file, std::uint64_t offset)
{
    return file.Equals(offset, kTiffBig, 4) || file.Equals(offset, kTiffLittle, 4);
}

} // namespace

std::int32_t GetExifSupportLevel(std::int32_t formatCode, const QString& extension)
{
    switch (static_cast<std::uint16_t>(formatCode & 0xFFFF)) {
    case ffJPEG:
    case ffTIFF:
    case ffPSD:
        return 3;
    case ffRAW: {
        static const char* const kRead[] = {".raw", ".dng", ".3fr", ".srw", ".arw", ".srf", ".cr2",
                                            ".sr2", ".cr3", ".erf", ".fff", ".rw2", ".nef", ".raf",
                                            ".kdc", ".nrw", ".orf", ".pef", ".x3f", ".mef"};
        for (const char* known : kRead) {
            if (extension == QLatin1String(known))
                return 3;
        }
        if (extension == QLatin1String(".mrw") || extension == QLatin1String(".dcr"))
            return 1;
        return 0;
    }
    default:
        return 0;
    }
}

SPicture* AddCr3Thumbnail(TExifData& record, const std::uint8_t* jpeg, std::uint32_t length)
{
    TJpeg walk;
    walk.Source = record.Source;
    if (walk.AnalyseData(jpeg, length, QString(), true) != 0)
        return nullptr;
    // Neither classified nor given an orientation: the thumbnail stands as
    // the box gives it.
    std::unique_ptr<SPicture> picture(new SPicture());
    picture->Width = walk.Width;
    picture->Height = walk.Height;
    picture->JpegData = jpeg;
    picture->DataLen = length;
    picture->Source = record.Source;
    record.Pictures.push_back(picture.get());
    return picture.release();
}

int AnalyseRawContainer(TExif& holder, const std::uint8_t* bytes, std::uint64_t size)
{
    TImageFile* source = holder.SourceOf(bytes, size);
    TContainer file(bytes, size, source);
    // Reads the TIFF block into a new record of the holder.
    const auto read = [&](std::uint64_t offset, std::uint64_t length, std::uint16_t magic) {
        length = file.BlockLength(offset, length);
        holder.TakeView(source, bytes, size);
        return holder.NewRecord(source).AnalyseData(file.Bytes() + std::min(offset, file.Size()), length, magic,
                                                    holder.FileName);
    };

    switch (RawSubtypeOf(holder.FormatCode)) {
    case rawCanonCR2:
        return read(0, size, kMagicTiff);
    case rawOlympusIIRO:
    case rawOlympusMMOR:
        return read(0, size, kMagicOrf);
    case rawOlympusIIRS:
        return read(0, size, kMagicOrfS);

    case rawCanonCR3: {
        // Only the first CMT1 counts; its box size stands before the tag.
        const std::uint64_t tag = file.Find(kSearchBytes, kCmt1, sizeof kCmt1);
        if (tag == kNotFound || tag < 4 || !IsTiffHeader(file, tag + 4))
            return 0;
        const std::uint64_t box = BE32(file.At(tag - 4, 4));
        if (box < kShortestBlock)
            return 0;
        const int result = read(tag + 4, box - 8, kMagicTiff);

        // The thumbnail box: its JPEG of S bytes starts 20 bytes after the
        // tag, S standing at 12; it must begin FF D8 FF and end FF D9.
        const std::uint64_t thumb = file.Find(kThmbSearchBytes, kThmb, sizeof kThmb);
        if (thumb == kNotFound)
            return result;
        static const std::uint8_t kSoi[] = {0xFF, 0xD8, 0xFF};
        static const std::uint8_t kEoi[] = {0xFF, 0xD9};
        const std::uint8_t* sizeField = file.At(thumb + 12, 4);
        if (!file.Equals(thumb + 20, kSoi, sizeof kSoi) || sizeField == nullptr)
            return result;
        const std::uint64_t length = BE32(sizeField);
        if (file.BlockLength(thumb + 20, length) != length) // past the end of the file
            return result;
        holder.TakeView(source, bytes, size);
        if (length < 2 || !file.Equals(thumb + 18 + length, kEoi, sizeof kEoi))
            return result;
        AddCr3Thumbnail(*holder.ExifData, file.Bytes() + thumb + 20, static_cast<std::uint32_t>(length));
        return result;
    }

    case rawSigmaX3F:
    case rawFujiRAF:
    case rawPanasonicRW2: {
        // The first "Exif" 00 00 must follow the APP1 marker and its length.
        const std::uint64_t tag = file.Find(kSearchBytes, kExifId, sizeof kExifId);
        static const std::uint8_t kApp1[] = {0xFF, 0xE1};
        if (tag == kNotFound || tag < 4 || !file.Equals(tag - 4, kApp1, sizeof kApp1))
            return 0;
        const std::uint64_t length = BE16(file.At(tag - 2, 2));
        if (length < kShortestBlock)
            return 0;
        return read(tag + 6, length - 8, kMagicTiff);
    }

    case rawMinoltaMRW: {
        const std::uint64_t tag = file.Find(kTtwSearchBytes, kTtw, sizeof kTtw);
        if (tag == kNotFound || !file.Equals(tag + 8, kTiffBig, sizeof kTiffBig))
            return 0;
        return read(tag + 8, BE32(file.At(tag + 4, 4)), kMagicTiff);
    }

    default:
        return 0;
    }
}
