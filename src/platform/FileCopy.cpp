#include "platform/FileCopy.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/WinError.h"

bool CopyFileW(const QString& source, const QString& target, bool failIfExists)
{
    QByteArray src;
    QByteArray dst;
    if (!EncodePath(source, src) || !EncodePath(target, dst))
        return false;
    const TFileHandle in(::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in.IsOpen()) {
        SetLastErrorFromErrno(source);
        return false;
    }
    struct stat from {};
    if (::fstat(in.Get(), &from) != 0 || !S_ISREG(from.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    struct stat existing {};
    if (::stat(dst.constData(), &existing) == 0 && existing.st_dev == from.st_dev && existing.st_ino == from.st_ino) {
        SetLastError(failIfExists ? ERROR_FILE_EXISTS : ERROR_SHARING_VIOLATION);
        return false;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    TFileHandle out(::open(dst.constData(), flags, from.st_mode & 0777));
    if (!out.IsOpen()) {
        const int err = errno;
        if (err == EEXIST)
            SetLastError(ERROR_FILE_EXISTS);
        else {
            errno = err;
            SetLastErrorFromErrno(target);
        }
        return false;
    }

    std::vector<char> buffer(1 << 18);
    bool ok = true;
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        if (n < 0 || !WriteAll(out.Get(), buffer.data(), std::size_t(n))) {
            ok = false;
            err = errno;
            break;
        }
    }
    if (ok) {
        const timespec times[2] = {from.st_atim, from.st_mtim};
        ::futimens(out.Get(), times);
    }
    if (!out.Close() && ok) { // a network file system may report late
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(dst.constData());
        errno = err != 0 ? err : EIO;
        SetLastErrorFromErrno(target);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool FlushFileBuffers(const QString& path)
{
    QByteArray native;
    if (!EncodePath(path, native))
        return false;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    int rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR)
        rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        errno = err;
        SetLastErrorFromErrno(path);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}
