#include "lib/Base64.h"

#include <array>
#include <cstdint>

const std::string Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Value of each character in the alphabet, -1 for any other byte.
constexpr std::array<std::int8_t, 256> MakeDecodeTable()
{
    std::array<std::int8_t, 256> table{};
    for (auto& v : table)
        v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto kDecode = MakeDecodeTable();

} // namespace

std::string Base64Encode(const void* bytes, std::size_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::string out;
    out.reserve((count + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        const std::uint32_t v = std::uint32_t(p[i]) << 16 | std::uint32_t(p[i + 1]) << 8 | p[i + 2];
        out += Base64Alphabet[(v >> 18) & 63];
        out += Base64Alphabet[(v >> 12) & 63];
        out += Base64Alphabet[(v >> 6) & 63];
        out += Base64Alphabet[v & 63];
    }
    const std::size_t rest = count - i;
    if (rest > 0) {
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        if (rest == 2)
            v |= std::uint32_t(p[i + 1]) << 8;
        out += Base64Alphabet[(v >> 18) & 63];
        out += Base64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? Base64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(const char* text, std::size_t count)
{
    std::string out;
    out.reserve(count / 4 * 3 + 2);
    std::uint32_t group = 0;
    int pending = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int8_t c = kDecode[static_cast<std::uint8_t>(text[i])];
        if (c < 0)
            break; // "=" or any character outside the alphabet ends the text
        group = group << 6 | static_cast<std::uint32_t>(c);
        if (++pending == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            pending = 0;
        }
    }
    if (pending == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (pending == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

std::string Base64Decode(const std::string& text)
{
    return Base64Decode(text.data(), text.size());
}

QByteArray Base64EncodeStr(const QByteArray& bytes)
{
    const std::string text = Base64Encode(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray Base64DecodeStr(const QByteArray& text)
{
    const std::string bytes = Base64Decode(text.constData(), static_cast<std::size_t>(text.size()));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QByteArray Base64UrlSafe(const QByteArray& text)
{
    QByteArray out = text;
    out.replace('+', '-').replace('/', '_');
    out.replace("=", "");
    return out;
}
