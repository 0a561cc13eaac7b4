// A libFuzzer target of the FFmpeg decoder object: the bytes become a file in
// memory (a memfd, opened by its /proc path as any file would be) and go
// through the decoder's shared steps: open, stream facts, Decode and
// AVFrame2BMP for a video frame hash and an image grid. The system's FFmpeg is
// loaded once; it is not instrumented, the program's own code is.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#include <QString>

#include "common/AVDecodeSteps.h"
#include "decode/AVcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool loaded = !LoadRessources(QString());
    if (!loaded)
        std::abort();
    const int fd = memfd_create("avcodec", 0);
    if (fd < 0)
        std::abort();
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            std::abort();
        written += std::size_t(n);
    }
    static TAVcodec decoder(true, nullptr, nullptr);
    const testutil::sDecodeRun run =
        testutil::RunDecodeSteps(decoder, QStringLiteral("/proc/self/fd/") + QString::number(fd), 5);
    close(fd);
    // Every frame that decoded converts: a failed conversion of a good frame is a fault.
    if (run.Pictures != run.Frames * 2)
        __builtin_trap();
    return 0;
}
