#include "platform/FileCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileAccess.h"
#include "platform/RenameAt.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

struct sWriteFault
{
    bool active = false;
    std::uint64_t failAfter = 0;
    int errnum = 0;
};

thread_local sWriteFault tWriteFault;
// The block buffer of the reads and writes where copy_file_range cannot
// serve; kept for the thread's next copies.
thread_local std::vector<char> tCopyBuffer;

int Fail(int code)
{
    SetLastError(code);
    return code;
}

int FailFromErrno()
{
    return Fail(ErrnoToWinError(errno != 0 ? errno : EIO));
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int Fsync(int fd)
{
    int rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR)
        rc = ::fsync(fd);
    return rc;
}

// Gives the open unnamed file a name in the folder, never replacing: by the
// descriptor itself where the process may (CAP_DAC_READ_SEARCH), else through
// its /proc entry. 0, or -1 with errno.
int LinkOpenFile(int fd, int dirFd, const char* name)
{
    if (::linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0)
        return 0;
    if (errno != ENOENT && errno != EPERM)
        return -1;
    char entry[32];
    std::snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, entry, dirFd, name, AT_SYMLINK_FOLLOW);
}

// Copies the open file in, from its current offset, to the open file out:
// up to size bytes (the size it was seen with; a file that grew meanwhile is
// told by its size afterwards), or to its end when it is shorter.
// ERROR_SUCCESS, ERROR_CANCELLED, or the Windows error of the read or write
// that failed; written receives the bytes copied.
int CopyFileContents(int in, int out, std::uint64_t size, TCopyProgress& progress, std::uint64_t& written)
{
    bool useRange = true;
    written = 0;
    while (written < size) {
        if (progress.Cancelled())
            return ERROR_CANCELLED;
        std::uint64_t want = std::min(kCopyBlockSize, size - written);
        if (tWriteFault.active) {
            want = std::min(want, tWriteFault.failAfter - std::min(written, tWriteFault.failAfter));
            if (want == 0)
                return ErrnoToWinError(tWriteFault.errnum);
        }
        ssize_t n = 0;
        if (useRange) {
            n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(want), 0);
            if (n < 0 && errno == EINTR)
                continue;
            // Between some file systems, and on some that report nothing to
            // copy, the bytes go through reads and writes.
            if ((n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
                || (n == 0 && written == 0)) {
                useRange = false;
                continue;
            }
        } else {
            if (tCopyBuffer.size() < kCopyBlockSize)
                tCopyBuffer.resize(kCopyBlockSize);
            n = ::read(in, tCopyBuffer.data(), std::size_t(want));
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0 && !WriteAll(out, tCopyBuffer.data(), std::size_t(n)))
                return ErrnoToWinError(errno);
        }
        if (n < 0)
            return ErrnoToWinError(errno);
        if (n == 0)
            return ERROR_SUCCESS;
        written += std::uint64_t(n);
        progress.Add(std::uint64_t(n));
    }
    return ERROR_SUCCESS;
}

} // namespace

int SyncFolderAt(int dirFd)
{
    // The folder may be held by a descriptor that cannot be synced (O_PATH).
    const TFileHandle folder(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.IsOpen() ? Fsync(folder.Get()) : -1;
}

bool TCopyProgress::Cancelled() const
{
    return control_ != nullptr && control_->cancel != nullptr && control_->cancel->load(std::memory_order_relaxed);
}

void TCopyProgress::Add(std::uint64_t bytes)
{
    done_ += bytes;
    if (control_ != nullptr && control_->progress && done_ - reported_ >= kCopyBlockSize) {
        reported_ = done_;
        control_->progress(done_);
    }
}

void TCopyProgress::Finish()
{
    if (control_ != nullptr && control_->progress && done_ != reported_) {
        reported_ = done_;
        control_->progress(done_);
    }
}

TCopyWriteFault::TCopyWriteFault(std::uint64_t failAfter, int errnum)
{
    tWriteFault = {true, failAfter, errnum};
}

TCopyWriteFault::~TCopyWriteFault()
{
    tWriteFault = {};
}

int CopyFileIntoFolder(int in, const struct stat& from, int targetDir, const QByteArray& targetName,
                       const sCopyPlacing& placing, TCopyProgress& progress)
{
    // Without replacing, the copy is an unnamed file of the folder (O_TMPFILE)
    // that takes its name by a link, which fails on a taken name; a process
    // killed meanwhile leaves nothing. Where the file system has no unnamed
    // files, and for a replacement, the copy has a temporary name beside the
    // target and is renamed.
    // Made with the source's permission bits, so that mostly they need no
    // second setting (the umask may take some away); a named temporary is
    // the user's alone until it is whole.
    const mode_t wanted = from.st_mode & 0777;
    TFileHandle out;
    QByteArray temporary;
    if (!placing.replace)
        out.Reset(::openat(targetDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, wanted));
    const bool unnamed = out.IsOpen();
    if (!unnamed) {
        temporary = TemporaryNameBeside(targetName);
        out.Reset(::openat(targetDir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!out.IsOpen())
            return FailFromErrno();
    }
    std::uint64_t written = 0;
    int code = CopyFileContents(in, out.Get(), std::uint64_t(from.st_size), progress, written);
    // A source written to while it was copied may have given a mixture.
    struct stat source {};
    if (code == ERROR_SUCCESS && ::fstat(in, &source) != 0)
        code = ErrnoToWinError(errno);
    if (code == ERROR_SUCCESS
        && (written != std::uint64_t(source.st_size) || source.st_size != from.st_size
            || !SameTime(source.st_mtim, from.st_mtim)))
        code = ERROR_FILE_INVALID;
    if (code == ERROR_SUCCESS) {
        mode_t mode = wanted;
        // Only a kept owner keeps the set-id bits.
        if (placing.durable && ::fchown(out.Get(), from.st_uid, from.st_gid) == 0)
            mode = from.st_mode & 07777;
        struct stat made {};
        const bool modeSet = unnamed && mode == wanted && ::fstat(out.Get(), &made) == 0
                             && (made.st_mode & 07777) == mode;
        const timespec times[2] = {from.st_atim, from.st_mtim};
        if ((!modeSet && ::fchmod(out.Get(), mode) != 0) || ::futimens(out.Get(), times) != 0)
            code = ErrnoToWinError(errno);
    }
    if (code == ERROR_SUCCESS && placing.durable && Fsync(out.Get()) != 0)
        code = ErrnoToWinError(errno);
    bool placed = false;
    if (code == ERROR_SUCCESS && unnamed) {
        placed = LinkOpenFile(out.Get(), targetDir, targetName.constData()) == 0;
        if (!placed)
            code = errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWinError(errno);
    }
    if (!out.Close() && code == ERROR_SUCCESS) // a network file system may report late
        code = ErrnoToWinError(errno);
    if (code == ERROR_SUCCESS && !unnamed) {
        const int rc = placing.replace
                           ? ::renameat(targetDir, temporary.constData(), targetDir, targetName.constData())
                           : RenameAtNoReplace(targetDir, temporary.constData(), targetDir, targetName.constData());
        placed = rc == 0;
        if (!placed)
            code = errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWinError(errno);
    }
    if (code == ERROR_SUCCESS && placing.durable && SyncFolderAt(targetDir) != 0)
        code = ErrnoToWinError(errno);
    if (code != ERROR_SUCCESS) {
        if (placed) // not known to be whole on the disk: not there
            ::unlinkat(targetDir, targetName.constData(), 0);
        else if (!unnamed)
            ::unlinkat(targetDir, temporary.constData(), 0);
        return Fail(code);
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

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
    // What the rename would refuse is refused before anything is copied.
    if (::lstat(dst.constData(), &existing) == 0 && (failIfExists || S_ISDIR(existing.st_mode))) {
        SetLastError(failIfExists ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
        return false;
    }
    TFileHandle dir;
    QByteArray name;
    if (OpenParentFolder(target, dir, name) != ERROR_SUCCESS)
        return false;
    TCopyProgress progress(nullptr);
    return CopyFileIntoFolder(in.Get(), from, dir.Get(), name, sCopyPlacing{!failIfExists, false}, progress)
           == ERROR_SUCCESS;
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
    const int rc = Fsync(fd);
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
