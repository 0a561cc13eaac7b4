#pragma once

// The fuzzer's bytes as a file in memory that the decoders open by path:
// an anonymous memory file and its /proc path. The process aborts when the
// file cannot be made or filled, which is a fault of the machine, not of the
// reader under test.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#include <QString>

namespace fuzzutil {

class TMemFile
{
public:
    TMemFile(const char* name, const std::uint8_t* data, std::size_t size)
        : fd_(memfd_create(name, 0))
    {
        if (fd_ < 0)
            std::abort();
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = write(fd_, data + written, size - written);
            if (n <= 0)
                std::abort();
            written += std::size_t(n);
        }
    }
    ~TMemFile() { close(fd_); }
    TMemFile(const TMemFile&) = delete;
    TMemFile& operator=(const TMemFile&) = delete;

    QString Path() const { return QStringLiteral("/proc/self/fd/") + QString::number(fd_); }

private:
    const int fd_;
};

} // namespace fuzzutil
