#pragma once

// Archives whose listing lies about their members, made byte for byte by a
// test: the archive tool lists what their headers say and writes what their
// data holds; and zips of members named as no archiver would name them,
// made by Python's zipfile.

#include <cstdint>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

namespace testutil {

// A gzip file of the content (deflated) whose trailer gives listedSize as
// the member's size; an honest one gives the content's size modulo 2^32.
QByteArray MakeGzip(const QByteArray& content, std::uint32_t listedSize);

// count xz streams one after the other, each holding the content in one
// block of stored LZMA2 chunks, whose index gives listedSize as the block's
// uncompressed size (the tool lists the sum over the streams). An honest
// one gives the content's size.
QByteArray MakeXzStreams(const QByteArray& content, int count, std::uint64_t listedSize);

// A member of a zip: its name as it stands (a backslash, a ".." or a name
// given twice included) and its content.
using TZipMember = std::pair<QString, QByteArray>;
// Writes the zip of the members, deflated, in their order, each dated
// January 2nd of the year, 03:04:06, with Python's zipfile; an empty text,
// or what failed.
QString MakeZip(const QString& archive, const std::vector<TZipMember>& members, int year = 2020);

} // namespace testutil
