#include "lib/FileCompare.h"

#include <algorithm>
#include <cstring>

#include "lib/MemoryMappedFile.h"

namespace {

// The hashers' windows: 16 granules of the allocation granularity.
constexpr std::int32_t kWindowGranules = 16;

void OpenForReading(TMemoryMappedFile& file, const QString& path)
{
    file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READONLY, FILE_MAP_READ, 0, kWindowGranules);
    file.UseReadWindows(true);
}

} // namespace

int CompareFileBytes(const QString& pathA, const QString& pathB, std::uint64_t size,
                     const std::atomic<bool>* cancel)
{
    if (size == 0)
        return eSameBytes::Same;
    TMemoryMappedFile a;
    TMemoryMappedFile b;
    OpenForReading(a, pathA);
    OpenForReading(b, pathB);
    if (a.MappedSize() < size || b.MappedSize() < size)
        return eSameBytes::Different;
    std::uint64_t offset = 0;
    while (offset < size) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return eSameBytes::Cancelled;
        // One window of A, the same range of B (read windows never fail to
        // give what lies inside the file).
        const sMappedView viewA = a.Map(offset, std::min(a.WindowSize(), size - offset));
        const sMappedView viewB = b.Map(offset, viewA.size);
        const std::uint64_t length = std::min(viewA.size, viewB.size);
        if (length == 0 || std::memcmp(viewA.data, viewB.data, std::size_t(length)) != 0)
            return eSameBytes::Different;
        offset += length;
    }
    return eSameBytes::Same;
}
