#include "lib/MD5.h"

#include <QCryptographicHash>

namespace {

// One group of eight hexadecimal digits as a signed 32-bit value; 0 when the
// group is incomplete or holds a character that is no hexadecimal digit.
std::int32_t ReadGroup(const QByteArray& digest, qsizetype from)
{
    if (digest.size() < from + 8)
        return 0;
    std::uint32_t value = 0;
    for (qsizetype i = from; i < from + 8; ++i) {
        const char c = digest[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return 0;
        value = value << 4 | digit;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

QByteArray MD5Digest(const void* data, std::size_t length)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(QByteArrayView(static_cast<const char*>(data), static_cast<qsizetype>(length)));
    return hash.result().toHex();
}

QByteArray MD5String(const QByteArray& text)
{
    return MD5Digest(text.constData(), static_cast<std::size_t>(text.size()));
}

std::uint64_t MD5DigestTo64(const QByteArray& digest, bool firstHalf)
{
    const qsizetype from = firstHalf ? 0 : 16;
    // Two's-complement arithmetic modulo 2^64: a negative low group borrows one from the high part.
    const auto high = static_cast<std::uint64_t>(static_cast<std::int64_t>(ReadGroup(digest, from)));
    const auto low = static_cast<std::uint64_t>(static_cast<std::int64_t>(ReadGroup(digest, from + 8)));
    return (high << 32) + low;
}

std::uint64_t MD5StringTo64(const QByteArray& text, bool firstHalf)
{
    return MD5DigestTo64(MD5String(text), firstHalf);
}
