#include "lib/LibGenProgramHelpers.h"

#include <cerrno>
#include <limits>

#include <unistd.h>

#include "platform/FileAccess.h"
#include "platform/FileOpenError.h"
#include "platform/RtlExceptions.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"

namespace {


std::int32_t DecimalOrThrow(const QByteArray& part)
{
    bool ok = !part.isEmpty();
    qsizetype i = 0;
    bool negative = false;
    if (ok && (part[0] == '-' || part[0] == '+')) {
        negative = part[0] == '-';
        i = 1;
        ok = part.size() > 1;
    }
    std::int64_t value = 0;
    for (; ok && i < part.size(); ++i) {
        const char c = part[i];
        ok = c >= '0' && c <= '9';
        value = value * 10 + (c - '0');
        ok = ok && value <= std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    }
    if (negative)
        value = -value;
    if (!ok || value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(part));
    return std::int32_t(value);
}

} // namespace

std::uint8_t MakeTriState(bool on, bool inverse)
{
    if (!on)
        return 0;
    return inverse ? 255 : 1;
}

QString ReadFileHeadText(const QString& path, int n)
{
    const TFileHandle fd(OpenFileEx(path, GENERIC_READ, 0, OPEN_EXISTING));
    if (!fd.IsOpen())
        throw EFOpenError(path, GetLastError());
    QByteArray bytes(n > 0 ? n : 0, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::read(fd.Get(), bytes.data() + got, std::size_t(bytes.size() - got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += r;
    }
    bytes.truncate(got);
    if (got >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
        return QString(reinterpret_cast<const QChar*>(bytes.constData()), got / 2);
    return QString::fromLocal8Bit(bytes);
}

TMajorMinor ParseMajorMinor(const QByteArray& text)
{
    const qsizetype point = text.indexOf('.');
    if (point < 0)
        return {0, 0};
    return {DecimalOrThrow(text.left(point)), DecimalOrThrow(text.mid(point + 1, 999))};
}

int PixelFormatToBits(TPixelFormat format)
{
    switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
    }
}

int JpegPixelFormatToBits(TJPEGPixelFormat format)
{
    switch (format) {
    case jf24Bit: return 24;
    case jf8Bit: return 8;
    default: return 0;
    }
}

std::uint64_t NowAsFileTime(bool utc)
{
    const std::uint64_t now = GetSystemTimeAsFileTime();
    FILETIME local;
    if (!utc && FileTimeToLocalFileTime(UInt64ToFileTime(now), local))
        return FileTimeToUInt64(local);
    return now;
}

std::int64_t SecondsToFileTimeTicks(std::int64_t seconds)
{
    return seconds * std::int64_t(kFileTimePerSecond);
}

QString RepeatChar(QChar c, int n)
{
    return n < 1 ? QString() : QString(n, c);
}
