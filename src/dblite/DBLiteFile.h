#pragma once

// The layout of a cache-database table file, shared by the table, its mapping
// and the tools that read the file. All numbers are little-endian.
//
//   0    "DBLT", version 3, 'T', 18 x 'X'
//   24   the table's name, 260 UTF-16LE characters, zero-padded
//   544  table header (sDBLiteTableHeader, 64 bytes)
//   608  rows: a 16-byte row header, the field data, free place up to the next row
//
// A row is known by its RowId, the 64-bit file offset of its row header. Rows
// are chained inside a window by 16-bit distances; a row never crosses a
// window. Plain data and inline accessors only; no state.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "table files are used in place, little-endian");

using RowId = std::uint64_t;

constexpr std::uint32_t kDBLitePrefixSize = 544;
constexpr std::uint32_t kDBLiteHeaderOffset = 544;
constexpr std::uint32_t kDBLiteBeginRows = 608;
constexpr std::uint32_t kDBLiteNameOffset = 24;
constexpr std::uint32_t kDBLiteNameChars = 260;
constexpr std::uint8_t kDBLiteVersion = 3;
constexpr std::uint32_t kDBLiteRowHeaderSize = 16;
// 16 + the data size must fit the 16-bit row distances.
constexpr std::uint32_t kDBLiteMaxRowSize = 0xFFFF;
constexpr std::uint32_t kDBLiteMaxDataSize = kDBLiteMaxRowSize - kDBLiteRowHeaderSize;

// Read-write flag of the table header.
constexpr std::uint8_t kDBLiteFlagRead = 'R';
constexpr std::uint8_t kDBLiteFlagWrite = 'W';

// Row statuses.
constexpr std::uint8_t kDBLiteRowNormal = 'C';
constexpr std::uint8_t kDBLiteRowLink = 'L';
constexpr std::uint8_t kDBLiteRowDeleted = 'D';

// The table header at file offset 544, used in place through the header view.
struct sDBLiteTableHeader
{
    std::uint64_t iRowCount;    // normal rows
    std::uint8_t readWrite;     // 'R' at rest, 'W' while a writer holds the table
    std::uint8_t zero[3];
    std::uint16_t schema;
    std::uint16_t fieldCount;   // low 16 bits
    std::uint16_t minRowSize;   // row header included
    std::uint16_t maxRowSize;   // row header included, absolute value
    std::uint32_t autoInc32;    // last value handed out
    std::uint64_t autoInc64;
    std::uint64_t tFirstRowID;  // 608 while the table has rows, else 0
    std::uint64_t tLastRowID;   // last row of the chain (normal or link), else 0
    std::uint64_t searchRow;    // where a search for room starts (tables with the search flag)
    char marker[8];             // "<=DATA=>"
};
static_assert(sizeof(sDBLiteTableHeader) == 64);
static_assert(offsetof(sDBLiteTableHeader, schema) == 12);
static_assert(offsetof(sDBLiteTableHeader, autoInc32) == 20);
static_assert(offsetof(sDBLiteTableHeader, tFirstRowID) == 32);
static_assert(offsetof(sDBLiteTableHeader, marker) == 56);

// Row header fields. Rows start at any byte, so they are read and written by copy.
namespace dblrow {

constexpr std::size_t kStatus = 1;
constexpr std::size_t kDay = 2;
constexpr std::size_t kLockId = 4;
constexpr std::size_t kPrevOff = 8;
constexpr std::size_t kNextOff = 10;
constexpr std::size_t kFieldsSize = 12;

inline std::uint16_t Get16(const std::uint8_t* row, std::size_t at) { std::uint16_t v; std::memcpy(&v, row + at, 2); return v; }
inline void Set16(std::uint8_t* row, std::size_t at, std::uint16_t v) { std::memcpy(row + at, &v, 2); }

inline std::uint8_t Status(const std::uint8_t* row) { return row[kStatus]; }
inline void SetStatus(std::uint8_t* row, std::uint8_t status) { row[kStatus] = status; }
inline std::uint16_t Day(const std::uint8_t* row) { return Get16(row, kDay); }
inline void SetDay(std::uint8_t* row, std::uint16_t day) { Set16(row, kDay, day); }
inline std::uint32_t LockId(const std::uint8_t* row) { std::uint32_t v; std::memcpy(&v, row + kLockId, 4); return v; }
inline void SetLockId(std::uint8_t* row, std::uint32_t id) { std::memcpy(row + kLockId, &id, 4); }
inline std::uint16_t PrevOff(const std::uint8_t* row) { return Get16(row, kPrevOff); }
inline void SetPrevOff(std::uint8_t* row, std::uint16_t off) { Set16(row, kPrevOff, off); }
inline std::uint16_t NextOff(const std::uint8_t* row) { return Get16(row, kNextOff); }
inline void SetNextOff(std::uint8_t* row, std::uint16_t off) { Set16(row, kNextOff, off); }
inline std::uint16_t FieldsSize(const std::uint8_t* row) { return Get16(row, kFieldsSize); }
inline void SetFieldsSize(std::uint8_t* row, std::uint16_t size) { Set16(row, kFieldsSize, size); }
// Header and data of the row, without the free place behind it.
inline std::uint32_t Extent(const std::uint8_t* row) { return kDBLiteRowHeaderSize + FieldsSize(row); }

} // namespace dblrow
