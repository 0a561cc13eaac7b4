#pragma once

// How the program asks for a file: access, sharing, creation and mapping
// flags with the program's names, and their meaning on Linux; the holder of
// an open descriptor and the loop that writes a whole block.

#include <cstddef>
#include <cstdint>
#include <utility>

#include <QByteArray>
#include <QString>

constexpr std::uint32_t GENERIC_READ = 0x1;
constexpr std::uint32_t GENERIC_WRITE = 0x2;

// Sharing: 0 asks for the file alone; on Linux an exclusive advisory lock
// (flock) stands in for it, so two such openers of one file exclude each other.
constexpr std::uint32_t FILE_SHARE_READ = 0x1;
constexpr std::uint32_t FILE_SHARE_WRITE = 0x2;
constexpr std::uint32_t FILE_SHARE_DELETE = 0x4;

constexpr std::uint32_t CREATE_NEW = 1;
constexpr std::uint32_t CREATE_ALWAYS = 2;
constexpr std::uint32_t OPEN_EXISTING = 3;
constexpr std::uint32_t OPEN_ALWAYS = 4;
constexpr std::uint32_t TRUNCATE_EXISTING = 5;

constexpr std::uint32_t PAGE_READONLY = 0x1;
constexpr std::uint32_t PAGE_READWRITE = 0x2;

constexpr std::uint32_t FILE_MAP_READ = 0x1;
constexpr std::uint32_t FILE_MAP_WRITE = 0x2;
constexpr std::uint32_t FILE_MAP_ALL_ACCESS = FILE_MAP_READ | FILE_MAP_WRITE;

// Windows maps files on 64 KiB boundaries; the program's window sizes and the
// cache database's layout are built on it, so it is kept here too.
constexpr std::uint32_t kAllocationGranularity = 65536;

// Opens a regular file as CreateFile would: returns a descriptor, or -1 with
// the thread's last error set (a folder, device or pipe gives
// ERROR_ACCESS_DENIED; a conflicting exclusive opener ERROR_SHARING_VIOLATION;
// a text that names no file ERROR_INVALID_NAME).
int OpenFileEx(const QString& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
               std::uint32_t creationDisposition);

// The file as it was opened: its size and last-write time (FILETIME value).
struct sOpenedFile
{
    std::int64_t size = 0;
    std::uint64_t writeTime = 0;
};
// The same open; opened (unless null) receives what the open's own look at
// the file saw, so a caller needs no second look.
int OpenFileEx(const QString& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
               std::uint32_t creationDisposition, sOpenedFile* opened);

// The same open of an existing regular file for reading, one system call
// cheaper, for a reader that reads the file through and closes it (the
// content hashers): the descriptor keeps the no-wait flag that kept the open
// from waiting on a pipe or device. Reads and mappings of a regular file do
// not heed it; a folder, device or pipe is refused as by OpenFileEx.
int OpenFileToReadThrough(const QString& path, std::uint32_t shareMode, sOpenedFile* opened);

// Tells the system that the bytes [offset, offset + length) of the open file
// will be read soon: their reading from the disk starts now, without waiting,
// so that the readings of several files overlap. Only a hint: nothing is
// reported, and a file whose bytes are in memory already costs one call.
void AdviseWillRead(int fd, std::uint64_t offset, std::uint64_t length);

// The first maxBytes bytes of a regular file (all of a shorter one). error
// receives 0, or the Windows error code of the failure (ERROR_FILE_NOT_FOUND
// for a missing file; a folder, device or pipe is refused, never waited on).
QByteArray ReadFileStart(const QString& path, qint64 maxBytes, int& error);

// Owns one file descriptor and closes it when it goes; moved, never copied.
// -1 holds nothing. A holder belongs to one thread at a time.
class TFileHandle
{
public:
    TFileHandle() = default;
    explicit TFileHandle(int fd) : fd_(fd) {}
    ~TFileHandle() { Reset(); }

    TFileHandle(TFileHandle&& other) noexcept : fd_(other.Release()) {}
    TFileHandle& operator=(TFileHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(fd_, -1); }
    // Closes the descriptor held (a failure is not reported) and holds fd.
    void Reset(int fd = -1);
    // Closes the descriptor held now: true, or false with errno set when the
    // system reports a failure (a network file system may report a failed
    // write only here). The descriptor is gone either way; true when none
    // was held.
    bool Close();

private:
    int fd_ = -1;
};

// Writes the whole block, carrying on after short writes and interruptions
// (EINTR). True when every byte was written; false with errno set otherwise
// (EIO for a write that makes no progress).
bool WriteAll(int fd, const void* data, std::size_t size);

// The size of the open file; -1 with errno set when it cannot be read.
std::int64_t FileSizeOf(int fd);
// The same, and its last-write time as a FILETIME value (left alone on -1).
std::int64_t FileSizeAndWriteTime(int fd, std::uint64_t& writeTime);

// Reads size bytes at offset (pread), carrying on after short reads and
// interruptions. True when every byte was read; false with errno set
// otherwise (EIO when the file ends first).
bool ReadAllAt(int fd, void* data, std::size_t size, std::uint64_t offset);

// Opens the folder that holds the path's last component, as a descriptor for
// the *at calls (O_PATH), and gives that component's bytes; trailing "/" are
// ignored. ERROR_SUCCESS; ERROR_PATH_NOT_FOUND when the folder is missing or
// is no folder; ERROR_ACCESS_DENIED for a path without a last component (the
// root); ERROR_INVALID_NAME for "." or ".." as the last component; else the
// error of the codec or the open. Also the thread's last error.
int OpenParentFolder(const QString& path, TFileHandle& folder, QByteArray& name);

// The name of a temporary beside a file: its last component + ".tmp" and a
// random hexadecimal number, that component cut first where the whole would
// exceed the 255 bytes a name may hold. Bytes in, bytes out (a name or a path).
QByteArray TemporaryNameBeside(const QByteArray& path);

// Writes the file through a temporary beside it (TemporaryNameBeside) and a
// rename, so that an existing file is replaced whole or not at all and a
// failed write leaves no partial file; a new file takes mode (less the
// umask). ERROR_SUCCESS, or the Windows error code of the failure, also set
// as the thread's last error.
int WriteFileReplacing(const QString& path, const void* data, std::size_t size, std::uint32_t mode = 0644);

// Writes a new file the same way, but never replaces: the temporary, whole,
// takes the name only when nothing holds it. ERROR_FILE_EXISTS when something
// does (it is left as it was); else as WriteFileReplacing.
int WriteFileNew(const QString& path, const void* data, std::size_t size);
