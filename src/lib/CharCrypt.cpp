#include "lib/CharCrypt.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/LogLevels.h"

namespace CharCrypt {

namespace {

std::uint16_t DrawSeed()
{
    thread_local std::minstd_rand generator(std::random_device{}());
    return static_cast<std::uint16_t>(generator() & 0xFFFF);
}

} // namespace

QString Encode(const QString& text)
{
    return Encode(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int>(text.size()));
}

QString Encode(const char16_t* units, int count)
{
    std::size_t n = 0;
    if (count < 0) {
        while (units[n] != 0)
            ++n;
    } else {
        n = static_cast<std::size_t>(count);
    }
    if (n > 65535)
        throw ExceptionEx(QStringLiteral("CharCrypt.cpp"), __LINE__, QStringLiteral("Encode"),
                          QStringLiteral("String not encoded! String too long"), eLogLevel::Warning,
                          QString(reinterpret_cast<const QChar*>(units), static_cast<qsizetype>(n)), -1);

    const std::uint16_t seed = DrawSeed();
    QString out(static_cast<qsizetype>(n + 2), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto mask = static_cast<std::uint16_t>(seed ^ 0xA55A);
    dst[0] = static_cast<char16_t>(mask ^ n);
    dst[1] = static_cast<char16_t>(mask);
    char16_t* body = dst + 2;
    if (n > 0)
        std::memcpy(body, units, n * sizeof(char16_t));
    MirrorSwap(body, n);
    const std::size_t start = (n + (seed % 256)) % kKeyCount;
    for (std::size_t k = 0; k < n; ++k)
        body[k] = static_cast<char16_t>(body[k] ^ ((KeyTable[(start + k) % kKeyCount] + n) & 0xFFFF));
    return out;
}

QByteArray DecodeStr(const std::uint8_t* constant)
{
    const std::size_t count = constant[0] ^ constant[1];
    const std::size_t seed = constant[1] ^ 0x5A;
    QByteArray out(reinterpret_cast<const char*>(constant + 2), static_cast<qsizetype>(count));
    if (count == 0)
        return out;
    const std::size_t start = (count + seed) % kKeyCount;
    for (std::size_t k = 0; k < count; ++k)
        out[static_cast<qsizetype>(k)] = static_cast<char>(static_cast<std::uint8_t>(out[static_cast<qsizetype>(k)])
                                                           ^ ((KeyTable[(start + k) % kKeyCount] + count) & 0xFF));
    MirrorSwap(out, count);
    return out;
}

QString DecodeText(const std::uint8_t* constant)
{
    return QString::fromUtf8(DecodeStr(constant));
}

} // namespace CharCrypt

void ByteBuffer::Init()
{
    data = nullptr;
    length = 0;
}

void ByteBuffer::Free()
{
    std::free(data);
    data = nullptr;
    length = 0;
}

int ByteBuffer::LoadFromFile(const QString& path)
{
    // Opened for reading and writing with no sharing, as the program asks; read
    // with pread, which costs far less than mapping a small file and unmapping it.
    TFileHandle fd(OpenFileEx(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING));
    if (!fd.IsOpen())
        return 1;
    const std::int64_t size = FileSizeOf(fd.Get());
    // The length is 32-bit: a larger file cannot be held and is refused.
    if (size <= 0 || size > std::numeric_limits<std::int32_t>::max())
        return 1;
    auto* copy = static_cast<std::uint8_t*>(std::malloc(std::size_t(size)));
    if (copy == nullptr) {
        Free();
        return 1;
    }
    if (!ReadAllAt(fd.Get(), copy, std::size_t(size), 0)) {
        // The file shrank while it was read, or the read failed.
        std::free(copy);
        return 1;
    }
    Free();
    data = copy;
    length = static_cast<std::int32_t>(size);
    return 0;
}

int ByteBuffer::SaveToFile(const QString& path) const
{
    const int fd = OpenFileEx(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    if (fd < 0)
        return 1;
    const bool written = length <= 0 || WriteAll(fd, data, std::size_t(length));
    const bool closed = ::close(fd) == 0; // a network file system may report late
    return written && closed ? 0 : 1;
}

void ByteBuffer::XorWithKey(const QByteArray& key)
{
    if (length <= 0 || key.isEmpty())
        return;
    const qsizetype keyLength = key.size();
    qsizetype p = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        data[i] ^= static_cast<std::uint8_t>(key[p]);
        if (++p == keyLength)
            p = 0;
    }
}

int ByteBuffer::LoadGraphic(QImage& image, const char* format) const
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), length > 0 ? length : 0);
    QImage loaded;
    if (!loaded.loadFromData(bytes, format))
        return 1;
    image = loaded;
    return 0;
}

int ByteBuffer::LoadPicture(QImage& image) const
{
    return LoadGraphic(image, nullptr);
}

int XorFile(ByteBuffer& buffer, const QString& path, const QByteArray& key)
{
    return XorFile(buffer, path, reinterpret_cast<const std::uint8_t*>(key.constData()),
                   static_cast<int>(key.size()));
}

int XorFile(ByteBuffer& buffer, const QString& path, const std::uint8_t* key, int keyLength)
{
    if (buffer.LoadFromFile(path) != 0)
        return 1;
    buffer.XorWithKey(QByteArray::fromRawData(reinterpret_cast<const char*>(key), keyLength > 0 ? keyLength : 0));
    const int result = buffer.SaveToFile(path);
    buffer.Free();
    return result;
}
