#pragma once

// The text scrambler. Encode turns a text into a scrambled text that carries
// its own seed and length; DecodeStr turns a stored scrambled constant back
// into its text at each use. Both share one key table fixed at build time.
// Constants are produced at compile time by ScrambleConst, so their plain
// texts never reach the program file.
//
// Encode draws its seed from a per-thread generator; DecodeStr and the
// ByteBuffer operations keep no shared state and may run on any thread.

#include <array>
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

class QImage;

namespace CharCrypt {

constexpr std::size_t kKeyCount = 255;

namespace detail {
constexpr std::array<std::uint16_t, kKeyCount> MakeKeyTable()
{
    std::array<std::uint16_t, kKeyCount> table{};
    std::uint32_t x = 0x6D2B79F5u;
    for (auto& key : table) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        key = static_cast<std::uint16_t>(x ^ (x >> 16));
    }
    return table;
}
} // namespace detail

// Index 0 to 254; a key sequence runs on from 254 to 0.
inline constexpr std::array<std::uint16_t, kKeyCount> KeyTable = detail::MakeKeyTable();

// Exchanges element j with element n - 1 - j for even j below n / 2; its own inverse.
template <class Seq>
constexpr void MirrorSwap(Seq& seq, std::size_t n)
{
    for (std::size_t j = 0; j < n / 2; j += 2) {
        auto t = seq[j];
        seq[j] = seq[n - 1 - j];
        seq[n - 1 - j] = t;
    }
}

// Scrambles a text of at most 65,535 units into n + 2 units (raw 16-bit
// values: store them as they are, never through a text conversion).
// Throws ExceptionEx "String not encoded! String too long" for longer texts.
QString Encode(const QString& text);
// count -1 takes the units up to the terminating zero.
QString Encode(const char16_t* units, int count);

// The text of a stored scrambled constant: byte 0 = count XOR byte 1, byte 1 =
// seed XOR 0x5A, then count scrambled bytes. Never fails.
QByteArray DecodeStr(const std::uint8_t* constant);
// The same, as UTF-8 text.
QString DecodeText(const std::uint8_t* constant);

// Produces a stored constant at compile time: N is the length of the text
// literal with its terminating zero; seed is any 8-bit value.
template <std::size_t N>
constexpr std::array<std::uint8_t, N + 1> ScrambleConst(const char (&text)[N], std::uint8_t seed)
{
    static_assert(N >= 1 && N - 1 <= 255, "a stored constant holds at most 255 bytes");
    constexpr std::size_t count = N - 1;
    std::array<std::uint8_t, N + 1> out{};
    std::array<std::uint8_t, count + 1> body{};
    for (std::size_t k = 0; k < count; ++k)
        body[k] = static_cast<std::uint8_t>(text[k]);
    MirrorSwap(body, count);
    const std::size_t start = (count + seed) % kKeyCount;
    for (std::size_t k = 0; k < count; ++k)
        body[k] = static_cast<std::uint8_t>(body[k] ^ ((KeyTable[(start + k) % kKeyCount] + count) & 0xFF));
    out[1] = static_cast<std::uint8_t>(seed ^ 0x5A);
    out[0] = static_cast<std::uint8_t>(count ^ out[1]);
    for (std::size_t k = 0; k < count; ++k)
        out[k + 2] = body[k];
    return out;
}

} // namespace CharCrypt

// A whole file in memory. A plain record: Init before the first use, Free
// after the last. One thread at a time.
struct ByteBuffer
{
    std::uint8_t* data;
    std::int32_t length;

    void Init();
    void Free();
    // 0 success; 1 when the file is missing, empty, in use, too large or
    // unreadable (the old contents then stay), or memory runs out (then empty).
    int LoadFromFile(const QString& path);
    // 0 success; 1 when the file cannot be created or fully written.
    int SaveToFile(const QString& path) const;
    // XORs every byte with the key repeated from its first byte; an empty key
    // changes nothing.
    void XorWithKey(const QByteArray& key);
    // Loads the bytes as an image of the given format (PNG, JPG ...), or of
    // any format the image readers recognise; 0 success, 1 failure.
    int LoadGraphic(QImage& image, const char* format) const;
    int LoadPicture(QImage& image) const;
};

// Loads the file, XORs it with the key and writes it back in place (same
// length); the buffer is released afterwards. 0 success; 1 when the file
// cannot be loaded (it is then left untouched) or written.
int XorFile(ByteBuffer& buffer, const QString& path, const QByteArray& key);
int XorFile(ByteBuffer& buffer, const QString& path, const std::uint8_t* key, int keyLength);
