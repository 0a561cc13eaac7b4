#include "common/TiffBuilder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <QtEndian>

namespace testutil {

namespace {

std::uint32_t Even(std::uint32_t offset)
{
    return offset + (offset & 1);
}

void Put(QByteArray& out, std::uint32_t at, const QByteArray& bytes)
{
    std::memcpy(out.data() + at, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

TTiffBuilder::TTiffBuilder(bool littleEndian) : littleEndian_(littleEndian) {}

QByteArray TTiffBuilder::U16(std::uint32_t value) const
{
    QByteArray out(2, '\0');
    if (littleEndian_)
        qToLittleEndian(static_cast<std::uint16_t>(value), out.data());
    else
        qToBigEndian(static_cast<std::uint16_t>(value), out.data());
    return out;
}

QByteArray TTiffBuilder::U32(std::uint32_t value) const
{
    QByteArray out(4, '\0');
    if (littleEndian_)
        qToLittleEndian(value, out.data());
    else
        qToBigEndian(value, out.data());
    return out;
}

QByteArray TTiffBuilder::U64(std::uint64_t value) const
{
    QByteArray out(8, '\0');
    if (littleEndian_)
        qToLittleEndian(value, out.data());
    else
        qToBigEndian(value, out.data());
    return out;
}

int TTiffBuilder::AddIfd()
{
    ifds_.emplace_back();
    return static_cast<int>(ifds_.size()) - 1;
}

void TTiffBuilder::SetFirst(int ifd)
{
    first_ = ifd;
}

void TTiffBuilder::Link(int from, int to)
{
    ifds_.at(static_cast<std::size_t>(from)).link = to;
}

void TTiffBuilder::Chain(const std::vector<int>& ifds)
{
    SetFirst(ifds.empty() ? -1 : ifds.front());
    for (std::size_t i = 0; i < ifds.size(); ++i)
        Link(ifds[i], i + 1 < ifds.size() ? ifds[i + 1] : -1);
}

void TTiffBuilder::SetStart(std::uint32_t start, const QByteArray& tail)
{
    tail_ = tail;
    start_ = std::max<std::uint32_t>(start, 8 + static_cast<std::uint32_t>(tail.size()));
}

TTiffBuilder::sEntry& TTiffBuilder::NewEntry(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                                             eValue kind)
{
    sEntry& entry = ifds_.at(static_cast<std::size_t>(ifd)).entries.emplace_back();
    entry.tag = tag;
    entry.type = type;
    entry.count = count;
    entry.kind = kind;
    return entry;
}

void TTiffBuilder::Add(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, const QByteArray& values)
{
    NewEntry(ifd, tag, type, count, values.size() <= 4 ? eValue::Inline : eValue::Placed).values = values;
}

void TTiffBuilder::AddAtOffset(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                               const QByteArray& values)
{
    NewEntry(ifd, tag, type, count, eValue::Placed).values = values;
}

void TTiffBuilder::AddField(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t field)
{
    NewEntry(ifd, tag, type, count, eValue::Field).field = field;
}

void TTiffBuilder::AddDataOffset(int ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, int data)
{
    NewEntry(ifd, tag, type, count, eValue::Data).data = data;
}

void TTiffBuilder::AddDataOffsets(int ifd, std::uint16_t tag, const std::vector<int>& data)
{
    NewEntry(ifd, tag, kTiffLong, static_cast<std::uint32_t>(data.size()), eValue::DataArray).targets = data;
}

void TTiffBuilder::AddPointer(int ifd, std::uint16_t tag, const std::vector<int>& targets, std::uint16_t type)
{
    NewEntry(ifd, tag, type, static_cast<std::uint32_t>(targets.size()), eValue::Pointer).targets = targets;
}

void TTiffBuilder::AddBytes(int ifd, std::uint16_t tag, const std::vector<std::uint8_t>& values, std::uint16_t type)
{
    QByteArray bytes;
    for (const std::uint8_t v : values)
        bytes += static_cast<char>(v);
    Add(ifd, tag, type, static_cast<std::uint32_t>(values.size()), bytes);
}

void TTiffBuilder::AddShorts(int ifd, std::uint16_t tag, const std::vector<std::uint16_t>& values,
                             std::uint16_t type)
{
    QByteArray bytes;
    for (const std::uint16_t v : values)
        bytes += U16(v);
    Add(ifd, tag, type, static_cast<std::uint32_t>(values.size()), bytes);
}

void TTiffBuilder::AddLongs(int ifd, std::uint16_t tag, const std::vector<std::uint32_t>& values, std::uint16_t type)
{
    QByteArray bytes;
    for (const std::uint32_t v : values)
        bytes += U32(v);
    Add(ifd, tag, type, static_cast<std::uint32_t>(values.size()), bytes);
}

void TTiffBuilder::AddRationals(int ifd, std::uint16_t tag,
                                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values, std::uint16_t type)
{
    QByteArray bytes;
    for (const auto& [numerator, denominator] : values)
        bytes += U32(numerator) + U32(denominator);
    Add(ifd, tag, type, static_cast<std::uint32_t>(values.size()), bytes);
}

void TTiffBuilder::AddFloat(int ifd, std::uint16_t tag, float value)
{
    Add(ifd, tag, kTiffFloat, 1, U32(std::bit_cast<std::uint32_t>(value)));
}

void TTiffBuilder::AddDouble(int ifd, std::uint16_t tag, double value)
{
    Add(ifd, tag, kTiffDouble, 1, U64(std::bit_cast<std::uint64_t>(value)));
}

void TTiffBuilder::AddAscii(int ifd, std::uint16_t tag, const QByteArray& text)
{
    Add(ifd, tag, kTiffAscii, static_cast<std::uint32_t>(text.size() + 1), text + '\0');
}

int TTiffBuilder::AddData(const QByteArray& bytes)
{
    data_.push_back(bytes);
    return static_cast<int>(data_.size()) - 1;
}

TTiffBuilder::sLayout TTiffBuilder::Layout() const
{
    sLayout layout;
    std::uint32_t offset = start_;
    for (const sIfd& ifd : ifds_) {
        layout.ifds.push_back(offset);
        offset += 2 + 12 * static_cast<std::uint32_t>(ifd.entries.size()) + 4;
    }
    for (const sIfd& ifd : ifds_) {
        for (const sEntry& entry : ifd.entries) {
            std::uint32_t bytes = 0;
            if (entry.kind == eValue::Placed)
                bytes = static_cast<std::uint32_t>(entry.values.size());
            else if ((entry.kind == eValue::Pointer || entry.kind == eValue::DataArray) && entry.targets.size() > 1)
                bytes = 4 * static_cast<std::uint32_t>(entry.targets.size());
            else
                continue;
            offset = Even(offset);
            layout.placed.push_back(offset);
            offset += bytes;
        }
    }
    for (const QByteArray& data : data_) {
        offset = Even(offset);
        layout.data.push_back(offset);
        offset += static_cast<std::uint32_t>(data.size());
    }
    layout.size = offset;
    return layout;
}

std::uint32_t TTiffBuilder::IfdOffset(int ifd) const
{
    return Layout().ifds.at(static_cast<std::size_t>(ifd));
}

std::uint32_t TTiffBuilder::DataOffset(int data) const
{
    return Layout().data.at(static_cast<std::size_t>(data));
}

QByteArray TTiffBuilder::OffsetValues(const sEntry& entry, const sLayout& layout) const
{
    const std::vector<std::uint32_t>& offsets = entry.kind == eValue::DataArray ? layout.data : layout.ifds;
    QByteArray values;
    for (const int target : entry.targets)
        values += U32(offsets.at(static_cast<std::size_t>(target)));
    return values;
}

QByteArray TTiffBuilder::Build(std::uint16_t magic) const
{
    const sLayout layout = Layout();
    QByteArray out(static_cast<qsizetype>(layout.size), '\0');
    Put(out, 0, littleEndian_ ? QByteArray("II") : QByteArray("MM"));
    Put(out, 2, U16(magic));
    Put(out, 4, U32(first_ >= 0 ? layout.ifds.at(static_cast<std::size_t>(first_)) : 0));
    Put(out, 8, tail_);
    std::size_t placed = 0;
    for (std::size_t i = 0; i < ifds_.size(); ++i) {
        const sIfd& ifd = ifds_[i];
        std::uint32_t at = layout.ifds[i];
        Put(out, at, U16(static_cast<std::uint32_t>(ifd.entries.size())));
        at += 2;
        for (const sEntry& entry : ifd.entries) {
            Put(out, at, U16(entry.tag) + U16(entry.type) + U32(entry.count));
            QByteArray field;
            switch (entry.kind) {
            case eValue::Inline:
                field = entry.values;
                break;
            case eValue::Placed:
                field = U32(layout.placed[placed]);
                Put(out, layout.placed[placed++], entry.values);
                break;
            case eValue::Field:
                field = U32(entry.field);
                break;
            case eValue::Data:
                field = U32(layout.data.at(static_cast<std::size_t>(entry.data)));
                break;
            case eValue::Pointer:
            case eValue::DataArray:
                if (entry.targets.size() > 1) {
                    field = U32(layout.placed[placed]);
                    Put(out, layout.placed[placed++], OffsetValues(entry, layout));
                } else {
                    field = OffsetValues(entry, layout);
                }
                break;
            }
            Put(out, at + 8, field);
            at += 12;
        }
        Put(out, at, U32(ifd.link >= 0 ? layout.ifds.at(static_cast<std::size_t>(ifd.link)) : 0));
    }
    for (std::size_t i = 0; i < data_.size(); ++i)
        Put(out, layout.data[i], data_[i]);
    return out;
}

TTiffBuilder SampleCameraBlock(bool littleEndian, const QByteArray& thumbnail)
{
    TTiffBuilder b(littleEndian);
    for (int ifd = kSampleIfd0; ifd <= kSampleIfd2; ++ifd)
        b.AddIfd();
    b.AddAscii(kSampleIfd0, 271, "Canon");
    b.AddAscii(kSampleIfd0, 272, "Canon EOS 5D");
    b.AddShorts(kSampleIfd0, 274, {6});
    b.AddRationals(kSampleIfd0, 282, {{72, 1}});
    b.AddPointer(kSampleIfd0, 0x8769, {kSampleExif});
    b.AddPointer(kSampleIfd0, 0x8825, {kSampleGps});

    b.AddRationals(kSampleExif, 0x829A, {{1, 125}});
    b.AddShorts(kSampleExif, 0x8827, {200});
    b.Add(kSampleExif, 0x9000, kTiffUndefined, 4, "0230");
    b.AddAscii(kSampleExif, 0x9003, "2021:06:15 10:20:30");
    b.AddRationals(kSampleExif, 0x9201, {{0xFFFFFFFF, 2}}, kTiffSRational);
    b.AddDouble(kSampleExif, 0x9202, 2.5);
    b.AddFloat(kSampleExif, 0x9203, 1.5f);
    b.Add(kSampleExif, 0xA300, kTiffUndefined, 1, "\x03");
    b.AddLongs(kSampleExif, 0xA002, {4000});
    b.AddLongs(kSampleExif, 0xA003, {3000});

    b.Add(kSampleGps, 1, kTiffAscii, 2, QByteArray("N\0", 2));
    b.AddRationals(kSampleGps, 2, {{48, 1}, {51, 1}, {2400, 100}});
    b.Add(kSampleGps, 3, kTiffAscii, 2, QByteArray("W\0", 2));
    b.AddRationals(kSampleGps, 4, {{2, 1}, {21, 1}, {0, 1}});
    b.AddBytes(kSampleGps, 5, {1});
    b.AddRationals(kSampleGps, 6, {{1234, 10}});

    const int jpeg = b.AddData(thumbnail);
    b.AddShorts(kSampleIfd1, 259, {6});
    b.AddDataOffset(kSampleIfd1, 513, kTiffLong, 1, jpeg);
    b.AddLongs(kSampleIfd1, 514, {static_cast<std::uint32_t>(thumbnail.size())});

    const int strip = b.AddData(QByteArray(36, '\x7F'));
    b.AddShorts(kSampleIfd2, 259, {1});
    b.AddShorts(kSampleIfd2, 262, {2});
    b.AddShorts(kSampleIfd2, 258, {8, 8, 8});
    b.AddShorts(kSampleIfd2, 277, {3});
    b.AddShorts(kSampleIfd2, 256, {4});
    b.AddShorts(kSampleIfd2, 257, {3});
    b.AddDataOffsets(kSampleIfd2, 273, {strip});
    b.AddLongs(kSampleIfd2, 279, {36});

    b.Chain({kSampleIfd0, kSampleIfd1, kSampleIfd2});
    return b;
}

} // namespace testutil
