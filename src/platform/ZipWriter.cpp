#include "platform/ZipWriter.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QByteArray>

#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {

constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
constexpr std::uint32_t kEndRecordSig = 0x06054b50;
constexpr std::uint16_t kVersionNeeded = 20;            // Deflate
constexpr std::uint16_t kVersionMadeBy = (3 << 8) | 20; // Unix, so the mode bits are kept
constexpr std::uint16_t kFlagUtf8Name = 1 << 11;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::size_t kChunk = 64 * 1024;

class TLittleEndian
{
public:
    void U16(std::uint16_t v)
    {
        bytes.append(char(v & 0xFF));
        bytes.append(char(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(std::uint16_t(v & 0xFFFF));
        U16(std::uint16_t(v >> 16));
    }
    QByteArray bytes;
};

// 0, or the thread's last error after a failed write.
int WriteBlock(int fd, const char* data, std::size_t size)
{
    return WriteAll(fd, data, size) ? 0 : SetLastErrorFromErrno();
}

void DosDateTime(std::time_t when, std::uint16_t& date, std::uint16_t& time)
{
    std::tm local{};
    localtime_r(&when, &local);
    if (local.tm_year < 80) { // the format begins in 1980
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    date = std::uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = std::uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

int WriteArchive(int out, int in, const struct stat& st, const QByteArray& name, std::uint16_t flags)
{
    std::uint16_t dosDate;
    std::uint16_t dosTime;
    DosDateTime(st.st_mtime, dosDate, dosTime);

    // Local header; its CRC and sizes are filled in once the data is written.
    TLittleEndian local;
    local.U32(kLocalHeaderSig);
    local.U16(kVersionNeeded);
    local.U16(flags);
    local.U16(kMethodDeflate);
    local.U16(dosTime);
    local.U16(dosDate);
    local.U32(0);
    local.U32(0);
    local.U32(0);
    local.U16(std::uint16_t(name.size()));
    local.U16(0);
    local.bytes.append(name);
    if (int rc = WriteBlock(out, local.bytes.constData(), std::size_t(local.bytes.size())))
        return rc;

    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return ERROR_NOT_ENOUGH_MEMORY;
    std::vector<unsigned char> input(kChunk);
    std::vector<unsigned char> output(kChunk);
    std::uint64_t plainSize = 0;
    std::uint64_t packedSize = 0;
    uLong crc = crc32(0, nullptr, 0);
    int rc = 0;
    bool end = false;
    while (rc == 0 && !end) {
        const ssize_t n = ::read(in, input.data(), input.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            rc = SetLastErrorFromErrno();
            break;
        }
        end = n == 0;
        plainSize += std::uint64_t(n);
        crc = crc32(crc, input.data(), uInt(n));
        z.next_in = input.data();
        z.avail_in = uInt(n);
        int status;
        do {
            z.next_out = output.data();
            z.avail_out = uInt(output.size());
            status = deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t produced = output.size() - z.avail_out;
            packedSize += produced;
            rc = WriteBlock(out, reinterpret_cast<const char*>(output.data()), produced);
        } while (rc == 0 && z.avail_out == 0 && status != Z_STREAM_END);
    }
    deflateEnd(&z);
    if (rc != 0)
        return rc;
    if (plainSize > 0xFFFFFFFFu || packedSize > 0xFFFFFFFFu)
        return ERROR_FILE_TOO_LARGE;

    TLittleEndian sums;
    sums.U32(std::uint32_t(crc));
    sums.U32(std::uint32_t(packedSize));
    sums.U32(std::uint32_t(plainSize));
    if (::pwrite(out, sums.bytes.constData(), std::size_t(sums.bytes.size()), 14) != sums.bytes.size())
        return SetLastErrorFromErrno();

    const std::uint64_t centralOffset = std::uint64_t(local.bytes.size()) + packedSize;
    TLittleEndian central;
    central.U32(kCentralHeaderSig);
    central.U16(kVersionMadeBy);
    central.U16(kVersionNeeded);
    central.U16(flags);
    central.U16(kMethodDeflate);
    central.U16(dosTime);
    central.U16(dosDate);
    central.U32(std::uint32_t(crc));
    central.U32(std::uint32_t(packedSize));
    central.U32(std::uint32_t(plainSize));
    central.U16(std::uint16_t(name.size()));
    central.U16(0); // extra field
    central.U16(0); // comment
    central.U16(0); // disk
    central.U16(0); // internal attributes
    central.U32(std::uint32_t((S_IFREG | (st.st_mode & 0777)) << 16));
    central.U32(0); // offset of the local header
    central.bytes.append(name);
    const std::uint32_t centralSize = std::uint32_t(central.bytes.size());
    central.U32(kEndRecordSig);
    central.U16(0);
    central.U16(0);
    central.U16(1);
    central.U16(1);
    central.U32(centralSize);
    central.U32(std::uint32_t(centralOffset));
    central.U16(0);
    if (centralOffset + std::uint64_t(central.bytes.size()) > 0xFFFFFFFFu)
        return ERROR_FILE_TOO_LARGE;
    return WriteBlock(out, central.bytes.constData(), std::size_t(central.bytes.size()));
}

} // namespace

int ZipSingleFile(const QString& zipPath, const QString& filePath, const QString& entryName)
{
    const QByteArray name = entryName.toUtf8();
    if (name.isEmpty() || name.size() > 0xFFFF)
        return ERROR_INVALID_PARAMETER;
    bool ascii = true;
    for (char c : name)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    const std::uint16_t flags = ascii ? 0 : kFlagUtf8Name;

    const TFileHandle in(OpenFileEx(filePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!in.IsOpen())
        return GetLastError();
    struct stat st;
    if (fstat(in.Get(), &st) != 0)
        return SetLastErrorFromErrno();

    TFileHandle out(OpenFileEx(zipPath, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
    if (!out.IsOpen())
        return GetLastError();
    int rc = WriteArchive(out.Get(), in.Get(), st, name, flags);
    const bool closed = out.Close();
    if (rc == 0 && !closed)
        rc = SetLastErrorFromErrno();
    if (rc != 0)
        DeleteFileW(zipPath); // the name it was made under, bytes and all
    return rc;
}
