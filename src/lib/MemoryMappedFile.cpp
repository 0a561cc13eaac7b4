#include "lib/MemoryMappedFile.h"

#include <algorithm>
#include <cerrno>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/MappedRange.h"
#include "platform/WinError.h"

namespace {
const QString kUnit = QStringLiteral("MemoryMappedFile.cpp");

// A sequential reader of read windows gets this much more at a time: large
// enough for few system calls, small enough to stay in the processor's cache.
constexpr std::uint64_t kReadAhead = 256 * 1024;

// The read buffer of the last file closed on this thread, handed to the next
// one that needs a buffer: a walk over many files then touches no fresh
// memory per file, and frees none (a large block would go back to the system
// with munmap, which costs more than reading a tag). Only buffers up to
// kSpareLimit are kept.
struct sSpareBuffer
{
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint64_t capacity = 0;
};
thread_local sSpareBuffer tSpareBuffer;
constexpr std::uint64_t kSpareLimit = 4 * 1024 * 1024;
} // namespace

TMemoryMappedFile::TMemoryMappedFile() = default;

TMemoryMappedFile::~TMemoryMappedFile()
{
    Close();
}

std::int64_t TMemoryMappedFile::CurrentSizeAndWriteTime(std::uint64_t& writeTime) const
{
    return opened ? FileSizeAndWriteTime(fileHandle.Get(), writeTime) : -1;
}

void TMemoryMappedFile::Open(const QString& name, std::uint32_t desiredAccess, std::uint32_t shareMode,
                             std::uint32_t creationDisposition, std::uint32_t /*pageProtection*/,
                             std::uint32_t access, std::uint64_t maximumSize, std::int32_t windowGranules)
{
    mapAccess = access;
    fileName = name;
    if ((mapAccess & FILE_MAP_WRITE) != 0)
        readWindows = false; // written bytes must reach the file

    truncated.store(false, std::memory_order_relaxed);
    readThrough = false;

    sOpenedFile facts;
    // A file only read is opened one system call cheaper: the reads of a
    // regular file wait for their bytes whatever the descriptor's flags.
    const bool readOnly = desiredAccess == GENERIC_READ && creationDisposition == OPEN_EXISTING;
    if (readOnly && handedFile.IsOpen()) {
        fileHandle = std::move(handedFile);
        facts = handedFacts;
    } else {
        handedFile.Reset();
        fileHandle.Reset(readOnly ? OpenFileToReadThrough(name, shareMode, &facts)
                                  : OpenFileEx(name, desiredAccess, shareMode, creationDisposition, &facts));
    }
    if (!fileHandle.IsOpen()) {
        throw ExceptionEx(kUnit, 161, QStringLiteral("Open"), QStringLiteral("CreateFile failed!"), eLogLevel::Error,
                          fileName, GetLastError());
    }

    fileSize = facts.size;
    openedWriteTime = facts.writeTime;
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
    if (readWindows)
        return ReadView(offset, wanted);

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
    void* base = mmap(nullptr, viewSize, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fileHandle.Get(),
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

sMappedView TMemoryMappedFile::ReadView(std::uint64_t offset, std::uint64_t wanted)
{
    sMappedView view;
    if (viewBase == nullptr || offset < viewOffset || offset + wanted > viewOffset + viewSize) {
        view.remapped = true;
        viewOffset = offset - (offset % allocationGranularity);
        viewSize = std::min(windowSize, mappedSize - viewOffset);
        if (readCapacity < viewSize)
            GrowReadBuffer();
        viewBase = readBuffer.get();
        validFrom = validTo = 0;
    }
    const std::uint64_t from = offset - viewOffset;
    const std::uint64_t take = std::min(wanted, viewSize - from);
    FillWindow(from, readThrough ? viewSize : from + take);
    view.data = viewBase + from;
    view.size = take;
    return view;
}

void TMemoryMappedFile::GrowReadBuffer()
{
    readBuffer.reset(); // the old window is gone either way
    readCapacity = 0;
    sSpareBuffer& spare = tSpareBuffer;
    if (spare.capacity >= viewSize) {
        readBuffer = std::move(spare.bytes);
        readCapacity = spare.capacity;
        spare.capacity = 0;
        return;
    }
    // Sized for a whole window when it may be kept, so that one buffer serves
    // every file of a walk, small or large.
    const std::uint64_t capacity = windowSize <= kSpareLimit ? windowSize : viewSize;
    readBuffer.reset(new (std::nothrow) std::uint8_t[capacity]);
    if (!readBuffer)
        CloseAndThrow(128, QStringLiteral("Map"), QStringLiteral("MapViewOfFile failed!!"), fileName,
                      ERROR_NOT_ENOUGH_MEMORY);
    readCapacity = capacity;
}

void TMemoryMappedFile::FillWindow(std::uint64_t from, std::uint64_t to)
{
    if (from >= validFrom && to <= validTo)
        return;
    std::uint64_t readFrom = from;
    std::uint64_t readTo = to;
    if (validTo > validFrom && from >= validFrom && from <= validTo) {
        // Reading on from what is there: a sequential reader, so read ahead.
        readFrom = validTo;
        readTo = std::min(viewSize, std::max(to, validTo + kReadAhead));
    }
    std::uint64_t done = readFrom;
    while (done < readTo) {
        const ssize_t n =
            pread(fileHandle.Get(), viewBase + done, readTo - done, static_cast<off_t>(viewOffset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            CloseAndThrow(128, QStringLiteral("Map"), QStringLiteral("MapViewOfFile failed!!"), fileName,
                          ErrnoToWinError(errno));
        if (n == 0) // the file ends before the bytes it had at Open
            CloseAndThrow(140, QStringLiteral("Map"), QStringLiteral("File truncated while mapped!"), fileName,
                          ERROR_FILE_INVALID);
        done += static_cast<std::uint64_t>(n);
    }
    if (readFrom == validTo && validTo > validFrom) {
        validTo = readTo;
    } else {
        validFrom = readFrom;
        validTo = readTo;
    }
}

void TMemoryMappedFile::UseReadWindows(bool read)
{
    if (read == readWindows)
        return;
    Unmap();
    readWindows = read && (mapAccess & FILE_MAP_WRITE) == 0;
}

void TMemoryMappedFile::Unmap()
{
    if (viewBase == nullptr)
        return;
    if (readWindows) {
        viewBase = nullptr; // the buffer is kept for the next window
        return;
    }
    UnregisterMappedRange(guardSlot);
    guardSlot = -1;
    munmap(viewBase, viewSize);
    viewBase = nullptr;
}

void TMemoryMappedFile::Close()
{
    Unmap();
    if (readBuffer && readCapacity <= kSpareLimit) {
        sSpareBuffer& spare = tSpareBuffer;
        if (readCapacity > spare.capacity) {
            spare.bytes = std::move(readBuffer);
            spare.capacity = readCapacity;
        }
    }
    readBuffer.reset();
    readCapacity = 0;
    fileHandle.Reset(); // also releases an exclusive lock taken at Open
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
