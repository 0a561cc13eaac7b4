#include "platform/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>

#include "platform/RenameAt.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"

namespace {

std::uint64_t WriteTimeOf(const struct stat& st)
{
    const FILETIME time = UnixTimeToFileTime(st.st_mtim.tv_sec, std::uint32_t(st.st_mtim.tv_nsec));
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

int OpenFileEx(const QString& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
               std::uint32_t creationDisposition)
{
    return OpenFileEx(path, desiredAccess, shareMode, creationDisposition, nullptr);
}

namespace {

// OpenFileEx; keepNoWait leaves the flag that kept the open from waiting on
// the descriptor (one system call fewer), for readers that heed no such
// flag on a regular file.
int OpenFile(const QString& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
             std::uint32_t creationDisposition, sOpenedFile* opened, bool keepNoWait)
{
    int flags = O_CLOEXEC | O_NONBLOCK; // never block on a pipe or device
    const bool read = (desiredAccess & GENERIC_READ) != 0;
    const bool write = (desiredAccess & GENERIC_WRITE) != 0;
    flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: break;
    case OPEN_EXISTING: break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }

    QByteArray native;
    if (!EncodePath(path, native))
        return -1;
    TFileHandle fd(::open(native.constData(), flags, 0666));
    if (!fd.IsOpen()) {
        SetLastErrorFromErrno(path);
        return -1;
    }

    struct stat st;
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    // The status flags are the ones asked for above, less the one that kept
    // the open from waiting.
    if (!keepNoWait)
        fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);

    if (shareMode == 0 && flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return -1;
    }
    // Truncated only once the file is ours, so a refused opener changes nothing.
    const bool truncate = creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING;
    if (truncate && ftruncate(fd.Get(), 0) != 0) {
        SetLastErrorFromErrno();
        return -1;
    }
    if (opened != nullptr) {
        if (truncate && fstat(fd.Get(), &st) != 0) {
            SetLastErrorFromErrno();
            return -1;
        }
        opened->size = static_cast<std::int64_t>(st.st_size);
        opened->writeTime = WriteTimeOf(st);
    }
    SetLastError(ERROR_SUCCESS);
    return fd.Release();
}

} // namespace

int OpenFileEx(const QString& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
               std::uint32_t creationDisposition, sOpenedFile* opened)
{
    return OpenFile(path, desiredAccess, shareMode, creationDisposition, opened, false);
}

int OpenFileToReadThrough(const QString& path, std::uint32_t shareMode, sOpenedFile* opened)
{
    return OpenFile(path, GENERIC_READ, shareMode, OPEN_EXISTING, opened, true);
}

void AdviseWillRead(int fd, std::uint64_t offset, std::uint64_t length)
{
    if (fd >= 0 && length != 0)
        posix_fadvise(fd, off_t(offset), off_t(length), POSIX_FADV_WILLNEED);
}

void TFileHandle::Reset(int fd)
{
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

bool TFileHandle::Close()
{
    if (fd_ < 0)
        return true;
    // Linux releases the descriptor even when close fails: never retried.
    return ::close(std::exchange(fd_, -1)) == 0;
}

QByteArray ReadFileStart(const QString& path, qint64 maxBytes, int& error)
{
    error = 0;
    const TFileHandle fd(OpenFileEx(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!fd.IsOpen()) {
        error = GetLastError();
        return QByteArray();
    }
    // Sized by the file as it is now; a file that grows meanwhile is read
    // up to that size, one that shrinks up to its end.
    struct stat st {};
    const qint64 size = ::fstat(fd.Get(), &st) == 0 ? std::min<qint64>(st.st_size, maxBytes) : 0;
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, std::size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = ERROR_IO_DEVICE;
            return QByteArray();
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        size -= std::size_t(n);
    }
    return true;
}

std::int64_t FileSizeOf(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileSizeAndWriteTime(int fd, std::uint64_t& writeTime)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return -1;
    writeTime = WriteTimeOf(st);
    return static_cast<std::int64_t>(st.st_size);
}

bool ReadAllAt(int fd, void* data, std::size_t size, std::uint64_t offset)
{
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes += n;
        size -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

int OpenParentFolder(const QString& path, TFileHandle& folder, QByteArray& name)
{
    QByteArray bytes;
    if (!EncodePath(path, bytes))
        return GetLastError();
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    const qsizetype sep = bytes.lastIndexOf('/');
    name = bytes.mid(sep + 1);
    int code = ERROR_SUCCESS;
    if (name.isEmpty())
        code = ERROR_ACCESS_DENIED;
    else if (name == "." || name == "..")
        code = ERROR_INVALID_NAME;
    if (code != ERROR_SUCCESS) {
        SetLastError(code);
        return code;
    }
    const QByteArray parent = sep < 0 ? QByteArray(".") : sep == 0 ? QByteArray("/") : bytes.left(sep);
    folder.Reset(::open(parent.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        code = errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToWinError(errno);
        SetLastError(code);
        return code;
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

QByteArray TemporaryNameBeside(const QByteArray& path)
{
    constexpr qsizetype kNameMax = 255;
    const QByteArray suffix = ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
    const qsizetype nameStart = path.lastIndexOf('/') + 1;
    const qsizetype room = kNameMax - suffix.size();
    const qsizetype keep = std::min(path.size(), nameStart + room);
    return path.left(keep) + suffix;
}

namespace {

// Writes the bytes to a new temporary beside target and hands it to place,
// which gives it the final name; the temporary is removed when anything failed.
template <typename Place>
int WriteThroughTemporary(const QString& path, const void* data, std::size_t size, mode_t mode, Place place)
{
    QByteArray target;
    if (!EncodePath(path, target))
        return GetLastError();
    const QByteArray tmp = TemporaryNameBeside(target);
    TFileHandle fd(::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.IsOpen())
        return SetLastErrorFromErrno(path);
    bool ok = WriteAll(fd.Get(), data, size);
    int err = ok ? 0 : errno;
    if (!fd.Close() && ok) {
        ok = false;
        err = errno;
    }
    if (ok && place(tmp.constData(), target.constData()) != 0) {
        ok = false;
        err = errno;
    }
    if (ok) {
        SetLastError(ERROR_SUCCESS);
        return ERROR_SUCCESS;
    }
    ::unlink(tmp.constData());
    if (err == EEXIST) {
        SetLastError(ERROR_FILE_EXISTS);
        return ERROR_FILE_EXISTS;
    }
    errno = err != 0 ? err : EIO;
    return SetLastErrorFromErrno(path);
}

} // namespace

int WriteFileReplacing(const QString& path, const void* data, std::size_t size, std::uint32_t mode)
{
    return WriteThroughTemporary(path, data, size, mode_t(mode), [](const char* from, const char* to) {
        return ::rename(from, to);
    });
}

int WriteFileNew(const QString& path, const void* data, std::size_t size)
{
    return WriteThroughTemporary(path, data, size, 0644, [](const char* from, const char* to) {
        return RenameAtNoReplace(AT_FDCWD, from, AT_FDCWD, to);
    });
}
