#pragma once

// Byte-for-byte comparison of two files, read (never mapped) in the windows
// the file hashers read, stopping at the first difference. Used where a
// hash alone must not decide that two files are the same.

#include <atomic>
#include <cstdint>

#include <QString>

// The answer of CompareFileBytes.
namespace eSameBytes {
enum : int { Different = 0, Same = 1, Cancelled = 2 };
}

// Compares the first size bytes of the two files. A file shorter than size
// is different. A raised cancel flag (may be null) stops the comparison
// between windows. A file that cannot be opened or read throws ExceptionEx.
int CompareFileBytes(const QString& pathA, const QString& pathB, std::uint64_t size,
                     const std::atomic<bool>* cancel);
