#pragma once

// Copying files: CopyFileW as the program calls it, and the copy that the
// actions on users' files build on. A file is copied in blocks
// (copy_file_range where the file systems allow it, else reads and writes)
// into a new file of the target's folder that has no name yet (or a
// temporary one), given the source's permission bits and times, compared in
// size with the source and only then given the target's name: no partial
// file ever stands under the final name, and a failed or cancelled copy
// leaves none behind. Safe on any thread (the last error is per thread).

#include <atomic>
#include <cstdint>
#include <functional>

#include <sys/stat.h>

#include <QByteArray>
#include <QString>

// True on success; otherwise false with the thread's last error set:
// ERROR_FILE_EXISTS when failIfExists and the target exists,
// ERROR_SHARING_VIOLATION when source and target are the same file (which
// would otherwise be truncated), ERROR_PATH_NOT_FOUND when the target's
// folder is missing, ERROR_ACCESS_DENIED for a folder, ERROR_FILE_INVALID
// when the source changed size while it was copied. Without failIfExists an
// existing target is replaced in one step, whole (a link there is replaced,
// not written through).
bool CopyFileW(const QString& source, const QString& target, bool failIfExists);

// Makes the file's written contents, or a folder's entries, durable on the
// disk, as FlushFileBuffers does: after a power cut a file renamed into a
// synced folder is there, and a synced file is whole. False with the
// thread's last error set.
bool FlushFileBuffers(const QString& path);

// FlushFileBuffers of the open folder (any descriptor of it, O_PATH too).
// 0, or -1 with errno.
int SyncFolderAt(int dirFd);

// What the caller of a long copy sees of it, and how it stops one.
struct sCopyControl
{
    // The bytes the whole operation has copied so far; called on the copying
    // thread at most once per MiB copied, and once more at the end.
    std::function<void(std::uint64_t bytesDone)> progress;
    // Read between blocks: once it holds true, the copy stops, removes what
    // it made and gives ERROR_CANCELLED. Any thread may set it.
    const std::atomic<bool>* cancel = nullptr;
};

// The bytes one operation copies, over one file or many, reported through
// its control (which may be null). Belongs to the copying thread.
class TCopyProgress
{
public:
    explicit TCopyProgress(const sCopyControl* control) : control_(control) {}
    bool Cancelled() const;
    void Add(std::uint64_t bytes);
    // Reports what was copied since the last report.
    void Finish();
    std::uint64_t Done() const { return done_; }

private:
    const sCopyControl* control_;
    std::uint64_t done_ = 0;
    std::uint64_t reported_ = 0;
};

// The largest block one step of a copy moves (copy_file_range, or a read and
// a write); the cancel flag is read between blocks.
constexpr std::uint64_t kCopyBlockSize = 1 << 20;

struct sCopyPlacing
{
    // The final name may be taken, and is then replaced in one step;
    // otherwise a taken name gives ERROR_FILE_EXISTS.
    bool replace = false;
    // A move's copy: its contents are flushed to the disk before the rename,
    // and its folder after it, so that the source may go; its owner is kept
    // where the system allows.
    bool durable = false;
};

// Copies the open regular file in (from: its fstat, taken before) as
// targetName in the open folder targetDir: contents, permission bits, access
// and modification times. The copy is made as a file of that folder without
// a name (O_TMPFILE) that is linked under the target's name when whole, or
// where the file system has none, and for a replacement, under a temporary
// name beside it (TemporaryNameBeside) that is renamed. Its size is compared
// with the source's first (ERROR_FILE_INVALID when the source changed
// meanwhile). On any failure nothing of the copy is left and the target is
// as it was. ERROR_SUCCESS or the Windows error, also the thread's last error.
int CopyFileIntoFolder(int in, const struct stat& from, int targetDir, const QByteArray& targetName,
                       const sCopyPlacing& placing, TCopyProgress& progress);

// Fault injection for tests: while one lives, every copy of its thread fails
// with errnum (ENOSPC: a full disk) instead of writing the bytes of a file
// beyond the first failAfter. One at a time per thread.
class TCopyWriteFault
{
public:
    TCopyWriteFault(std::uint64_t failAfter, int errnum);
    ~TCopyWriteFault();
    TCopyWriteFault(const TCopyWriteFault&) = delete;
    TCopyWriteFault& operator=(const TCopyWriteFault&) = delete;
};
