#pragma once

// Helpers shared by the image metadata readers; not for other units.

#include <cstdint>
#include <exception>

#include <QString>

class ExceptionEx;

namespace metadataimage {

// True when the count bytes at offset lie within a block of size bytes;
// no sum is formed that could wrap.
inline bool InBlock(std::uint64_t size, std::uint64_t offset, std::uint64_t count)
{
    return count <= size && offset <= size - count;
}

// Raises the readers' out-of-data ExceptionEx: "Exif Out of data!", function
// "CheckOutOfData", level Warning, details "Filename=" + fileName, code -1.
[[noreturn]] void RaiseOutOfData(int line, const QString& fileName);

// Log entries of the readers' entries, when the logger exists: a caught
// ExceptionEx unchanged, another exception at level Error with the file's
// name as details and no system code.
void LogException(const ExceptionEx& e);
void LogSysException(int line, const QString& function, const std::exception& e, const QString& fileName);

} // namespace metadataimage
