#pragma once

// Reads a file of any size through one mapped window at a time. A caller asks
// for a range; the window is reused when it holds the range, otherwise a new
// window is mapped on the 64 KiB allocation granularity at or below the offset.
// One object is used by one thread at a time.
//
// Reads are guarded: when another process truncates the file while it is
// mapped, the vanished pages read as zeros and the next Map throws
// "File truncated while mapped!" (ERROR_FILE_INVALID) instead of the program
// being killed by SIGBUS.
//
// A reader that streams through a file (the hashers) can have its windows
// filled by reading instead of mapping: the same windows, views and validity
// rules, but the bytes are read on demand into one window-sized buffer, which
// streams through the page cache several times faster than mapping and
// unmapping, and reads only the samples of a sparse walk. Only the bytes a
// view asks for are read, so a reader that needs the start of a window asks
// for that much and widens its view as it goes (views that stay inside one
// window keep their data pointer). Users' files are read this way; mapping is
// for the program's own long-lived files. A closed object leaves its buffer
// to the next one opened on the same thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include <QString>

#include "platform/FileAccess.h"

struct sMappedView
{
    const std::uint8_t* data = nullptr; // first byte of the requested range
    std::uint64_t size = 0;             // readable bytes at data
    bool remapped = false;              // a new window: earlier views are invalid
};

class TMemoryMappedFile
{
public:
    TMemoryMappedFile();
    ~TMemoryMappedFile();
    TMemoryMappedFile(const TMemoryMappedFile&) = delete;
    TMemoryMappedFile& operator=(const TMemoryMappedFile&) = delete;

    // Opens the file and prepares windows of windowGranules granules (at least
    // 2; 0 = one window over all mapped data). maximumSize 0 maps the whole
    // file. Call on a closed object. Throws ExceptionEx on failure, closed.
    void Open(const QString& fileName, std::uint32_t desiredAccess, std::uint32_t shareMode,
              std::uint32_t creationDisposition, std::uint32_t pageProtection, std::uint32_t mapAccess,
              std::uint64_t maximumSize, std::int32_t windowGranules);

    // A descriptor of the file that the next Open (read-only, of an existing
    // file) takes instead of opening it by name, with what its open saw: a
    // reader of many files can open them ahead of their reading. The facts
    // are checked as an Open's own are; any other Open closes it.
    void HandOpened(TFileHandle&& handle, const sOpenedFile& facts)
    {
        handedFile = std::move(handle);
        handedFacts = facts;
    }

    // A view of [offset, offset + size); size 0 means one window's worth. The
    // view is cut at the window's end; an offset at or past the mapped size
    // gives the empty view. Throws ExceptionEx when mapping fails.
    sMappedView Map(std::uint64_t offset, std::uint64_t size);

    void Close();

    // Fills windows by reading (true) or by mapping (false, the default). Only
    // for read-only access; switching drops the current window.
    void UseReadWindows(bool read);

    // For a reader of read windows that walks every byte from where it
    // starts to the end of the mapped data (a hash of the whole file): each
    // window is filled from the first offset asked to its end in one read,
    // instead of the bytes asked and a read-ahead. Off after Open.
    void ReadThrough(bool on) { readThrough = on; }

    // Smallest granularity-aligned offset whose window reaches mappedSize.
    std::uint64_t GetLastWindowOffset() const;

    std::uint64_t MappedSize() const { return mappedSize; }
    std::int64_t FileSize() const { return fileSize; }
    std::uint64_t WindowSize() const { return windowSize; }
    bool IsOpened() const { return opened; }
    const QString& FileName() const { return fileName; }
    // The open file's size now, and its last-write time (FILETIME value);
    // -1 when it cannot be read.
    std::int64_t CurrentSizeAndWriteTime(std::uint64_t& writeTime) const;
    // The same as seen when the file was opened (no look at the file now).
    std::int64_t OpenedSizeAndWriteTime(std::uint64_t& writeTime) const
    {
        writeTime = openedWriteTime;
        return opened ? fileSize : -1;
    }
    // True once a read met a page the file no longer has.
    bool Truncated() const { return truncated.load(std::memory_order_relaxed); }

protected:
    TFileHandle fileHandle;
    std::uint64_t viewOffset = 0;
    std::uint64_t viewSize = 0;
    std::uint8_t* viewBase = nullptr;
    std::uint32_t mapAccess = 0;
    std::uint64_t windowSize = 0;
    std::uint32_t allocationGranularity = kAllocationGranularity;
    QString fileName;
    std::uint64_t mappedSize = 0;
    bool opened = false;
    std::int64_t fileSize = 0;
    std::uint64_t openedWriteTime = 0;

private:
    void Unmap();
    sMappedView ReadView(std::uint64_t offset, std::uint64_t wanted);
    void GrowReadBuffer();
    void FillWindow(std::uint64_t from, std::uint64_t to);
    [[noreturn]] void CloseAndThrow(int line, const QString& function, const QString& message,
                                    const QString& details, int code);

    std::atomic<bool> truncated{false};
    int guardSlot = -1;

    // Read windows: the buffer holds the window's bytes in [validFrom, validTo)
    // (offsets inside the window); bytes read earlier stay where they are.
    TFileHandle handedFile;
    sOpenedFile handedFacts;

    bool readWindows = false;
    bool readThrough = false;
    std::unique_ptr<std::uint8_t[]> readBuffer;
    std::uint64_t readCapacity = 0;
    std::uint64_t validFrom = 0;
    std::uint64_t validTo = 0;
};
