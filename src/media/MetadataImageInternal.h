#pragma once

// Helpers shared by the image metadata readers; not for other units.

#include <cstdint>
#include <exception>

#include <QString>
#include <QtEndian>

class ExceptionEx;

namespace metadataimage {

// The source that the readers' log entries and exceptions name.
inline const QString kImageUnit = QStringLiteral("MetadataImage");

// True when the count bytes at offset lie within a block of size bytes;
// no sum is formed that could wrap.
inline bool InBlock(std::uint64_t size, std::uint64_t offset, std::uint64_t count)
{
    return count <= size && offset <= size - count;
}

// Numbers of a block in its byte order; the caller has checked the bytes.
inline std::uint16_t Read16(const std::uint8_t* p, bool littleEndian)
{
    return littleEndian ? qFromLittleEndian<std::uint16_t>(p) : qFromBigEndian<std::uint16_t>(p);
}

inline std::uint32_t Read32(const std::uint8_t* p, bool littleEndian)
{
    return littleEndian ? qFromLittleEndian<std::uint32_t>(p) : qFromBigEndian<std::uint32_t>(p);
}

inline std::uint64_t Read64(const std::uint8_t* p, bool littleEndian)
{
    return littleEndian ? qFromLittleEndian<std::uint64_t>(p) : qFromBigEndian<std::uint64_t>(p);
}

// Big-endian numbers, as the JPEG segments, Photoshop documents and RAW
// containers store them.
inline std::uint16_t BE16(const std::uint8_t* p)
{
    return Read16(p, false);
}

inline std::uint32_t BE32(const std::uint8_t* p)
{
    return Read32(p, false);
}

// "Filename=" + fileName: the details of the readers' entries.
QString FileDetails(const QString& fileName);

// Raises the readers' ExceptionEx of a damaged block: level Warning, details
// "Filename=" + fileName, code -1.
[[noreturn]] void RaiseDamaged(int line, const QString& function, const QString& message, const QString& fileName);
// "Exif Out of data!" from "CheckOutOfData".
[[noreturn]] void RaiseOutOfData(int line, const QString& fileName);
// In place of a caught exception of the run-time library: its message, level
// Error, no details, code -1.
ExceptionEx WrapException(int line, const QString& function, const std::exception& e);


} // namespace metadataimage
