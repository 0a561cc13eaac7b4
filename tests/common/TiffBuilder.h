#pragma once

// A builder of TIFF blocks for the tests and the fuzzing seeds: the header in
// either byte order, directories with entries of any type, their values in
// the value field or at offsets computed when the block is built, pointer
// entries to other directories (one or an array), links of the chain, and
// data such as thumbnails and strips placed after the values. Every builder
// call writes what it is told, so a test can also build damaged blocks.
//
// Layout: the 8-byte header (and a tail, SetStart), the directories in the
// order made, the values
// that do not fit in a value field (in the order of their entries, each on an
// even offset), then the data (likewise). Nothing follows the last of them.

#include <cstdint>
#include <utility>
#include <vector>

#include <QByteArray>

namespace testutil {

enum : std::uint16_t {
    kTiffByte = 1,
    kTiffAscii = 2,
    kTiffShort = 3,
    kTiffLong = 4,
    kTiffRational = 5,
    kTiffSByte = 6,
    kTiffUndefined = 7,
    kTiffSShort = 8,
    kTiffSLong = 9,
    kTiffSRational = 10,
    kTiffFloat = 11,
    kTiffDouble = 12,
};

class TTiffBuilder
{
public:
    explicit TTiffBuilder(bool littleEndian = true);

    bool LittleEndian() const { return littleEndian_; }
    // Numbers in the block's byte order.
    QByteArray U16(std::uint32_t value) const;
    QByteArray U32(std::uint32_t value) const;
    QByteArray U64(std::uint64_t value) const;

    // A new directory, numbered from 0 in the order made. The header points
    // at directory 0 and no directory links to another until told.
    int AddIfd();
    // The header's first directory (-1: first offset 0).
    void SetFirst(int ifd);
    // The link word after from's entries points at to (-1: 0, the end).
    void Link(int from, int to);
    // The header points at the first, each links to the next, the last to none.
    void Chain(const std::vector<int>& ifds);
    // tail right after the 8-byte header (a CR2's "CR" and its version), and
    // the directories from offset start on (zeros between), for blocks whose
    // directories stand far from their header.
    void SetStart(std::uint32_t start, const QByteArray& tail = QByteArray());

    // An entry whose values are given in the block's order: in the value
    // field when they fit in four bytes (padded with zeros), else placed
    // after the directories with the field holding their offset.
    void Add(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, const QByteArray& values);
    // Add with the values placed after the directories whatever their size.
    void AddAtOffset(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, const QByteArray& values);
    // An entry whose value field is the number given, in the block's order.
    void AddField(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t field);
    // An entry whose value field is the offset of data (AddData).
    void AddDataOffset(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, int data);
    // LONG offsets of data (strips): one in the value field, more as an array.
    void AddDataOffsets(int ifd, std::uint16_t tag, const std::vector<int>& data);
    // A pointer entry to these directories: one offset in the value field,
    // more as an array at an offset.
    void AddPointer(int ifd, std::uint16_t tag, const std::vector<int>& targets, std::uint16_t type = kTiffLong);

    // Typed values; the count is the number of values.
    void AddBytes(int ifd, std::uint16_t tag, const std::vector<std::uint8_t>& values, std::uint16_t type = kTiffByte);
    void AddShorts(int ifd, std::uint16_t tag, const std::vector<std::uint16_t>& values,
                   std::uint16_t type = kTiffShort);
    void AddLongs(int ifd, std::uint16_t tag, const std::vector<std::uint32_t>& values, std::uint16_t type = kTiffLong);
    void AddRationals(int ifd, std::uint16_t tag, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values,
                      std::uint16_t type = kTiffRational);
    void AddFloat(int ifd, std::uint16_t tag, float value);
    void AddDouble(int ifd, std::uint16_t tag, double value);
    // The text and a closing zero byte; the count includes the zero.
    void AddAscii(int ifd, std::uint16_t tag, const QByteArray& text);

    // Bytes placed after the values; returns their number.
    int AddData(const QByteArray& bytes);

    std::uint32_t IfdOffset(int ifd) const;
    std::uint32_t DataOffset(int data) const;
    QByteArray Build(std::uint16_t magic = 42) const;

private:
    enum class eValue { Inline, Placed, Field, Data, Pointer, DataArray };
    struct sEntry
    {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        eValue kind = eValue::Inline;
        QByteArray values;
        std::uint32_t field = 0;
        int data = -1;
        std::vector<int> targets; // directories, or data for DataArray
    };
    struct sIfd
    {
        std::vector<sEntry> entries;
        int link = -1;
    };
    struct sLayout
    {
        std::vector<std::uint32_t> ifds;
        std::vector<std::uint32_t> placed; // per placed entry, in entry order
        std::vector<std::uint32_t> data;
        std::uint32_t size = 0;
    };
    sEntry& NewEntry(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, eValue kind);
    sLayout Layout() const;
    QByteArray OffsetValues(const sEntry& entry, const sLayout& layout) const;

    bool littleEndian_;
    int first_ = 0;
    std::uint32_t start_ = 8;
    QByteArray tail_;
    std::vector<sIfd> ifds_;
    std::vector<QByteArray> data_;
};

// A camera's TIFF block with entries of every kind the reader knows: IFD0
// (Make, Model, Orientation 6, a resolution) points at its EXIF directory
// (exposure, ISO, version, date, SRATIONAL, DOUBLE, FLOAT, file source, pixel
// dimensions 4,000 x 3,000) and its GPS directory (latitude, longitude,
// altitude) and links to IFD1, a JPEG thumbnail (data 0), which links to
// IFD2, a 4 x 3 RGB picture in one strip (data 1).
enum : int { kSampleIfd0, kSampleExif, kSampleGps, kSampleIfd1, kSampleIfd2 };
TTiffBuilder SampleCameraBlock(bool littleEndian, const QByteArray& thumbnail);

} // namespace testutil
