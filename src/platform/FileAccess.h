#pragma once

// How the program asks for a file: access, sharing, creation and mapping
// flags with the program's names, and their meaning on Linux.

#include <cstddef>
#include <cstdint>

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

// The first maxBytes bytes of a regular file (all of a shorter one). error
// receives 0, or the Windows error code of the failure (ERROR_FILE_NOT_FOUND
// for a missing file; a folder, device or pipe is refused, never waited on).
QByteArray ReadFileStart(const QString& path, qint64 maxBytes, int& error);

// Writes all of the bytes, carrying on after short writes; false with errno
// set when a write fails (a full disk, a closed pipe).
bool WriteAll(int fd, const void* data, std::size_t size);
