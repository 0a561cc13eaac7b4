#pragma once

// Archives whose listing lies about their members, made byte for byte by a
// test: the archive tool lists what their headers say and writes what their
// data holds.

#include <cstdint>

#include <QByteArray>

namespace testutil {

// A gzip file of the content (deflated) whose trailer gives listedSize as
// the member's size; an honest one gives the content's size modulo 2^32.
QByteArray MakeGzip(const QByteArray& content, std::uint32_t listedSize);

// count xz streams one after the other, each holding the content in one
// block of stored LZMA2 chunks, whose index gives listedSize as the block's
// uncompressed size (the tool lists the sum over the streams). An honest
// one gives the content's size.
QByteArray MakeXzStreams(const QByteArray& content, int count, std::uint64_t listedSize);

} // namespace testutil
