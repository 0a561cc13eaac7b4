#pragma once

// MD5 digests as 32 lower-case hexadecimal characters, and 64-bit identifiers
// read from 16 of those digits. No state between calls.

#include <cstddef>
#include <cstdint>

#include <QByteArray>

QByteArray MD5Digest(const void* data, std::size_t length);
QByteArray MD5String(const QByteArray& text);

// Digits 1-16 (firstHalf) or 17-32 read as two 32-bit groups, high x 2^32 +
// low with low taken as signed, as the stored identifiers have always been
// made. A group that is short or not hexadecimal reads as 0.
std::uint64_t MD5DigestTo64(const QByteArray& digest, bool firstHalf);
std::uint64_t MD5StringTo64(const QByteArray& text, bool firstHalf);
