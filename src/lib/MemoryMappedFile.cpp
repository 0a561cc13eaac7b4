#include "lib/MemoryMappedFile.h"

#include <algorithm>
#include <cerrno>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ExceptionEx.h"
#include "app/LogLevels.h"
#include "platform/MappedRange.h"
#include "platform/WinError.h"

namespace {
const QString kUnit = QStringLiteral("MemoryMappedFile.cpp");
}

TMemoryMappedFile::TMemoryMappedFile() = default;

TMemoryMappedFile::~TMemoryMappedFile()
{
    Close();
}

void TMemoryMappedFile::Open(const QString& name, std::uint32_t desiredAccess, std::uint32_t shareMode,
                             std::uint32_t creationDisposition, std::uint32_t /*pageProtection*/,
                             std::uint32_t access, std::uint64_t maximumSize, std::int32_t windowGranules)
{
    mapAccess = access;
    fileName = name;
    truncated.store(false, std::memory_order_relaxed);

    fileHandle = OpenFileEx(name, desiredAccess, shareMode, creationDisposition);
    if (fileHandle < 0) {
        fileHandle = -1;
        throw ExceptionEx(kUnit, 161, QStringLiteral("Open"), QStringLiteral("CreateFile failed!"), eLogLevel::Error,
                          fileName, GetLastError());
    }

    struct stat st;
    fileSize = fstat(fileHandle, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    mappedSize = static_cast<std::uint64_t>(fileSize);
    if (maximumSize != 0)
        mappedSize = std::min(maximumSize, mappedSize);

    const std::uint64_t granularity = allocationGranularity;
    if (windowGranules != 0)
        windowSize = granularity * static_cast<std::uint64_t>(std::max<std::int32_t>(2, windowGranules));
    else
        windowSize = std::max<std::uint64_t>(1, (mappedSize + granularity - 1) / granularity) * granularity;

    // No mapping can be made of zero bytes.
    if (mappedSize == 0)
        CloseAndThrow(186, QStringLiteral("Open"), QStringLiteral("CreateFileMapping error"), fileName,
                      ERROR_FILE_INVALID);
    opened = true;
}

sMappedView TMemoryMappedFile::Map(std::uint64_t offset, std::uint64_t size)
{
    if (truncated.load(std::memory_order_relaxed))
        CloseAndThrow(140, QStringLiteral("Map"), QStringLiteral("File truncated while mapped!"), fileName,
                      ERROR_FILE_INVALID);

    sMappedView view;
    if (offset >= mappedSize)
        return view;
    if (size == 0)
        size = windowSize;
    const std::uint64_t wanted = std::min(size, mappedSize - offset);

    if (viewBase != nullptr && viewOffset <= offset && offset + wanted <= viewOffset + viewSize) {
        view.data = viewBase + (offset - viewOffset);
        view.size = wanted;
        return view;
    }

    if (viewBase != nullptr) {
        UnregisterMappedRange(guardSlot);
        guardSlot = -1;
        if (munmap(viewBase, viewSize) != 0) {
            const int code = ErrnoToWinError(errno);
            viewBase = nullptr;
            CloseAndThrow(107, QStringLiteral("Map"), QStringLiteral("UnmapViewOfFile failed!!"),
                          QString::asprintf("%i", code), -1);
        }
        viewBase = nullptr;
    }

    view.remapped = true;
    viewOffset = offset - (offset % allocationGranularity);
    viewSize = std::min(windowSize, mappedSize - viewOffset);
    const bool writable = (mapAccess & FILE_MAP_WRITE) != 0;
    void* base = mmap(nullptr, viewSize, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fileHandle,
                      static_cast<off_t>(viewOffset));
    if (base == MAP_FAILED)
        CloseAndThrow(128, QStringLiteral("Map"), QStringLiteral("MapViewOfFile failed!!"), fileName,
                      ErrnoToWinError(errno));
    viewBase = static_cast<std::uint8_t*>(base);
    guardSlot = RegisterMappedRange(viewBase, viewSize, &truncated);

    view.data = viewBase + (offset - viewOffset);
    view.size = std::min(wanted, viewOffset + viewSize - offset);
    return view;
}

void TMemoryMappedFile::Unmap()
{
    if (viewBase == nullptr)
        return;
    UnregisterMappedRange(guardSlot);
    guardSlot = -1;
    munmap(viewBase, viewSize);
    viewBase = nullptr;
}

void TMemoryMappedFile::Close()
{
    Unmap();
    if (fileHandle >= 0) {
        ::close(fileHandle); // also releases an exclusive lock taken at Open
        fileHandle = -1;
    }
}

void TMemoryMappedFile::CloseAndThrow(int line, const QString& function, const QString& message,
                                      const QString& details, int code)
{
    Close();
    throw ExceptionEx(kUnit, line, function, message, eLogLevel::Error, details, code);
}

std::uint64_t TMemoryMappedFile::GetLastWindowOffset() const
{
    if (mappedSize <= windowSize)
        return 0;
    const std::uint64_t granularity = allocationGranularity;
    return granularity * ((mappedSize - windowSize) / granularity + (mappedSize % granularity != 0 ? 1 : 0));
}
