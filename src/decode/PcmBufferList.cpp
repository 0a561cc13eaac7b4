#include "decode/PcmBufferList.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/FileAccess.h"
#include "platform/FileSystem.h"

namespace {

enum : int {
    kRiffSizeAt = 4,
    kFormatTagAt = 20,
    kChannelsAt = 22,
    kSampleRateAt = 24,
    kByteRateAt = 28,
    kBlockAlignAt = 32,
    kBitsAt = 34,
    kDataSizeAt = 40,
};
// Bytes of the header that the RIFF size leaves out (before "WAVE" and the
// data).
constexpr std::uint32_t kRiffOverhead = 36;

void Put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

std::uint16_t Get16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t Get32(const std::uint8_t* p)
{
    return Get16(p) | (std::uint32_t(Get16(p + 2)) << 16);
}

} // namespace

TPcmBufferList::TPcmBufferList(std::int32_t blockBytes) : BlockBytes(blockBytes)
{
    std::uint8_t* h = Header.data();
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    std::memcpy(h + 36, "data", 4);
    SetSizes();
}

TPcmBufferList::~TPcmBufferList()
{
    Clear();
}

void TPcmBufferList::Clear()
{
    Blocks.clear();
    FramesInLastBlock = FramesPerBlock();
    TotalFrames = 0;
    SetSizes();
}

std::int32_t TPcmBufferList::FramesPerBlock() const
{
    const std::int32_t align = BlockAlign();
    return align == 0 ? 0 : BlockBytes / align;
}

void TPcmBufferList::SetFormat(std::int32_t channels, std::int32_t sampleRate, std::int32_t bitsPerSample)
{
    const std::uint32_t align = std::uint32_t(channels) * std::uint32_t(bitsPerSample / 8);
    std::uint8_t* h = Header.data();
    Put16(h + kFormatTagAt, 1);
    Put16(h + kChannelsAt, std::uint32_t(channels));
    Put32(h + kSampleRateAt, std::uint32_t(sampleRate));
    Put32(h + kByteRateAt, std::uint32_t(sampleRate) * align);
    Put16(h + kBlockAlignAt, align);
    Put16(h + kBitsAt, std::uint32_t(bitsPerSample));
}

std::int32_t TPcmBufferList::Append(const void* data, std::int32_t frames)
{
    const std::int32_t align = BlockAlign();
    const std::int32_t perBlock = FramesPerBlock();
    if (perBlock <= 0 || frames <= 0 || data == nullptr)
        return 0;
    // The data size and the RIFF size are 32-bit fields, TotalFrames an int32.
    const std::int64_t room = std::min<std::int64_t>(
        (std::int64_t(std::numeric_limits<std::uint32_t>::max()) - kRiffOverhead) / align - TotalFrames,
        std::int64_t(std::numeric_limits<std::int32_t>::max()) - TotalFrames);
    const std::int32_t total = std::int32_t(std::min<std::int64_t>(frames, std::max<std::int64_t>(room, 0)));
    const auto* source = static_cast<const std::uint8_t*>(data);
    std::int32_t remaining = total;
    while (remaining > 0) {
        if (FramesInLastBlock >= perBlock || Blocks.empty()) {
            // Only the frames appended are ever read: the block is not cleared first.
            Blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(BlockBytes)));
            FramesInLastBlock = 0;
        }
        const std::int32_t n = std::min(remaining, perBlock - FramesInLastBlock);
        std::memcpy(Blocks.back().get() + std::size_t(FramesInLastBlock) * align, source, std::size_t(n) * align);
        source += std::size_t(n) * align;
        FramesInLastBlock += n;
        TotalFrames += n;
        remaining -= n;
    }
    SetSizes();
    return total;
}

void TPcmBufferList::SetSizes()
{
    const std::uint32_t dataSize = std::uint32_t(TotalFrames) * BlockAlign();
    Put32(Header.data() + kDataSizeAt, dataSize);
    Put32(Header.data() + kRiffSizeAt, dataSize + kRiffOverhead);
}

std::uint16_t TPcmBufferList::FormatTag() const
{
    return Get16(Header.data() + kFormatTagAt);
}

std::uint16_t TPcmBufferList::ChannelCount() const
{
    return Get16(Header.data() + kChannelsAt);
}

std::uint32_t TPcmBufferList::SampleRate() const
{
    return Get32(Header.data() + kSampleRateAt);
}

std::uint16_t TPcmBufferList::BlockAlign() const
{
    return Get16(Header.data() + kBlockAlignAt);
}

std::uint16_t TPcmBufferList::BitsPerSample() const
{
    return Get16(Header.data() + kBitsAt);
}

std::uint32_t TPcmBufferList::DataSize() const
{
    return Get32(Header.data() + kDataSizeAt);
}

std::uint32_t TPcmBufferList::RiffSize() const
{
    return Get32(Header.data() + kRiffSizeAt);
}

bool SaveWaveFile(const TPcmBufferList* list, const QString& path)
{
    if (list == nullptr)
        return true;
    TFileHandle file(OpenFileEx(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
    if (!file.IsOpen())
        return true;
    bool written = WriteAll(file.Get(), list->Header.data(), list->Header.size());
    const std::size_t align = list->BlockAlign();
    const std::size_t blockData = std::size_t(list->FramesPerBlock()) * align;
    for (std::size_t i = 0; written && i < list->Blocks.size(); ++i) {
        const bool last = i + 1 == list->Blocks.size();
        const std::size_t bytes = last ? std::size_t(list->FramesInLastBlock) * align : blockData;
        written = WriteAll(file.Get(), list->Blocks[i].get(), bytes);
    }
    if (!file.Close())
        written = false;
    if (written)
        return false;
    DeleteFileW(path);
    return true;
}
