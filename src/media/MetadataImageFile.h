#pragma once

// A user's image file as the image metadata readers see it: all its bytes at
// fixed addresses from Base(), but read (never mapped) only where a reader
// asks for them. The readers walk offsets found in the file, so a 50 MB RAW
// file's metadata costs reads of a few blocks, not of the whole file.
//
// The bytes lie in a read window of TMemoryMappedFile. The first window is
// 4 MiB, the thread's reused buffer, which covers most JPEG files whole and
// the head of every file; a reader that may reach further asks for Reach
// first, which moves every byte to one window over the whole file.
//
// Thread-safety: one object belongs to one thread at a time.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QString>

#include "lib/MemoryMappedFile.h"
#include "platform/ExceptionEx.h"

// Thrown by TImageFile::Need for bytes past the current window, before
// anything is read. Deliberately no std::exception: it passes through the
// marker reader's handlers to the holder, which then moves to a whole-file
// window and walks again, instead of being logged as a failure.
struct sWiderWindowNeeded
{
};

class TImageFile
{
public:
    TImageFile();
    ~TImageFile();
    TImageFile(const TImageFile&) = delete;
    TImageFile& operator=(const TImageFile&) = delete;

    // Opens the file for reading, through the file-name codec. Throws the
    // ExceptionEx of TMemoryMappedFile::Open: "CreateFile failed!", or
    // "CreateFileMapping error" for an empty file.
    void Open(const QString& path);
    // Reads the file's first 64 KiB (all of a smaller file). Throws
    // ExceptionEx when the file cannot be read.
    void ReadHead();
    void Close();

    bool IsOpen() const { return base_ != nullptr; }
    // File byte 0; null before ReadHead. Moves only in Reach.
    const std::uint8_t* Base() const { return base_; }
    // The file's size when it was opened.
    std::uint64_t Size() const { return size_; }

    // Makes the count bytes at offset readable at Base() + offset, reading
    // only the 16 KiB blocks not read before. The range must lie in the file.
    // Throws sWiderWindowNeeded when it lies past the current window, and
    // ExceptionEx when the file cannot be read ("File truncated while
    // mapped!" for a file cut since it was opened).
    void Need(std::uint64_t offset, std::uint64_t count);
    // The same for the count bytes at p, which points into the file's bytes.
    void Need(const std::uint8_t* p, std::uint64_t count);
    // Makes the first end bytes addressable from one base: when they pass the
    // current window, the file is read from then on in one window over all
    // of it, and Base() moves (every earlier pointer is invalid). Reads only
    // the first block again. Throws ExceptionEx as Open and ReadHead do.
    void Reach(std::uint64_t end);

private:
    void OpenWindow(std::int32_t granules);
    void ReadFirst(std::uint64_t bytes);
    void Read(std::uint64_t from, std::uint64_t to);

    TMemoryMappedFile file_;
    QString path_;
    const std::uint8_t* base_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t window_ = 0; // bytes from base_ that one window holds
    // The ranges read, sorted and apart from each other.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> read_;
    // The failure of a read: the file was closed by it.
    std::optional<ExceptionEx> failure_;
};

// Lets a reader ask for bytes of an image file; without a file, the bytes are
// all in memory and nothing is done.
inline void NeedBytes(TImageFile* file, const std::uint8_t* p, std::uint64_t count)
{
    if (file != nullptr && count != 0)
        file->Need(p, count);
}
