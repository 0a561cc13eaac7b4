#include "platform/FileActions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/FolderEntryActions.h"
#include "platform/MountTable.h"
#include "platform/RenameAt.h"
#include "platform/ShellFileOp.h"
#include "platform/SystemPath.h"
#include "platform/UserAccount.h"
#include "platform/WinError.h"

namespace {

int Fail(int code)
{
    SetLastError(code);
    return code;
}

int FailFromErrno()
{
    return Fail(ErrnoToWinError(errno != 0 ? errno : EIO));
}

int Succeed()
{
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

// An entry named through its open folder, and what a look at it saw.
struct sPlace
{
    TFileHandle dir;
    QByteArray name;
    QString path;
    struct stat st {};
};

int OpenPlace(const QString& path, sPlace& place)
{
    place.path = path;
    return OpenParentFolder(path, place.dir, place.name);
}

int LookAt(sPlace& place)
{
    if (::fstatat(place.dir.Get(), place.name.constData(), &place.st, AT_SYMLINK_NOFOLLOW) != 0)
        return FailFromErrno();
    return ERROR_SUCCESS;
}

std::uint64_t WriteTimeOf(const struct stat& st)
{
    return FileTimeToUInt64(UnixTimeToFileTime(st.st_mtim.tv_sec, std::uint32_t(st.st_mtim.tv_nsec)));
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameState(const struct stat& a, const struct stat& b)
{
    return SameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
           && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool KindMatches(eExpectedKind kind, mode_t mode)
{
    switch (kind) {
    case eExpectedKind::File: return S_ISREG(mode);
    case eExpectedKind::Link: return S_ISLNK(mode);
    case eExpectedKind::Folder: return S_ISDIR(mode);
    }
    return false;
}

eExpectedKind KindOf(mode_t mode)
{
    return S_ISLNK(mode) ? eExpectedKind::Link : S_ISDIR(mode) ? eExpectedKind::Folder : eExpectedKind::File;
}

// The identity, size and time of what st describes.
void TakeIdentity(const struct stat& st, sExpectedFacts& facts)
{
    facts.identityKnown = true;
    facts.device = FoldDeviceId(st.st_dev);
    facts.inode = st.st_ino;
    facts.size = S_ISREG(st.st_mode) ? std::int64_t(st.st_size) : -1;
    facts.writeTime = WriteTimeOf(st);
}

// The facts compared with what the file (a link's target) is now.
bool FactsMatch(const sExpectedFacts& expected, const struct stat& st)
{
    if (expected.identityKnown && (FoldDeviceId(st.st_dev) != expected.device || st.st_ino != expected.inode))
        return false;
    if (expected.size >= 0 && S_ISREG(st.st_mode) && std::int64_t(st.st_size) != expected.size)
        return false;
    return expected.writeTime == 0 || WriteTimeOf(st) == expected.writeTime;
}

// The look of an action: the entry is still the file of the facts.
int CheckPlace(sPlace& place, const sExpectedFacts& expected)
{
    if (const int code = LookAt(place); code != ERROR_SUCCESS)
        return code;
    if (!KindMatches(expected.kind, place.st.st_mode))
        return Fail(ERROR_FILE_INVALID);
    const bool targetKnown = expected.identityKnown || expected.size >= 0 || expected.writeTime != 0;
    struct stat subject = place.st;
    if (S_ISLNK(place.st.st_mode) && targetKnown
        && ::fstatat(place.dir.Get(), place.name.constData(), &subject, 0) != 0)
        return Fail(ERROR_FILE_INVALID); // no longer leads to the recorded file
    if (S_ISLNK(place.st.st_mode) && !targetKnown)
        return ERROR_SUCCESS; // recorded dangling: only its being a link is known
    return FactsMatch(expected, subject) ? ERROR_SUCCESS : Fail(ERROR_FILE_INVALID);
}

int OpenAndCheck(const QString& path, const sExpectedFacts& expected, sPlace& place)
{
    if (const int code = OpenPlace(path, place); code != ERROR_SUCCESS)
        return code;
    return CheckPlace(place, expected);
}

// The names in an open folder but "." and "..".
int ListNames(int dirFd, std::vector<QByteArray>& names)
{
    names.clear();
    TFileHandle readFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = readFd.IsOpen() ? ::fdopendir(readFd.Get()) : nullptr;
    if (dir == nullptr)
        return FailFromErrno();
    readFd.Release(); // closedir closes it
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0) {
        errno = err;
        return FailFromErrno();
    }
    return ERROR_SUCCESS;
}

// Opens the folder name of dirFd (never through a link) and looks at it;
// when expected is given, it must still be that folder (ERROR_FILE_INVALID).
int OpenFolderAt(int dirFd, const QByteArray& name, const struct stat* expected, TFileHandle& folder,
                 struct stat& st)
{
    folder.Reset(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.IsOpen() || ::fstat(folder.Get(), &st) != 0)
        return FailFromErrno();
    if (expected != nullptr && !SameFile(st, *expected))
        return Fail(ERROR_FILE_INVALID); // swapped since it was looked at
    return ERROR_SUCCESS;
}

int SyncFolder(int dirFd)
{
    return SyncFolderAt(dirFd) == 0 ? ERROR_SUCCESS : FailFromErrno();
}

// Removes the folder name of dirFd with everything in it, for good. Links are
// removed, never followed; a folder of another volume inside stops the
// removal (ERROR_ACCESS_DENIED) before it is entered. removedAny tells
// whether anything went before a failure.
int RemoveTreeAt(int dirFd, const QByteArray& name, dev_t device, bool& removedAny,
                 const struct stat* expected = nullptr)
{
    TFileHandle folder;
    struct stat st {};
    if (const int code = OpenFolderAt(dirFd, name, expected, folder, st); code != ERROR_SUCCESS)
        return code;
    if (st.st_dev != device)
        return Fail(ERROR_ACCESS_DENIED);
    std::vector<QByteArray> names;
    if (const int code = ListNames(folder.Get(), names); code != ERROR_SUCCESS)
        return code;
    for (const QByteArray& entry : names) {
        struct stat child {};
        if (::fstatat(folder.Get(), entry.constData(), &child, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue; // gone meanwhile
            return FailFromErrno();
        }
        if (S_ISDIR(child.st_mode)) {
            if (const int code = RemoveTreeAt(folder.Get(), entry, device, removedAny); code != ERROR_SUCCESS)
                return code;
        } else if (::unlinkat(folder.Get(), entry.constData(), 0) != 0) {
            return FailFromErrno();
        } else {
            removedAny = true;
        }
    }
    if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0)
        return FailFromErrno();
    removedAny = true;
    return ERROR_SUCCESS;
}

// Removes the checked entry for good: a file or link, or a folder with its tree.
int RemoveEntry(const sPlace& place, bool& removedAny)
{
    removedAny = false;
    if (!S_ISDIR(place.st.st_mode)) {
        if (::unlinkat(place.dir.Get(), place.name.constData(), 0) != 0)
            return FailFromErrno();
        removedAny = true;
        return ERROR_SUCCESS;
    }
    return RemoveTreeAt(place.dir.Get(), place.name, place.st.st_dev, removedAny, &place.st);
}

// True when the resolved folder path is, or lies inside, the folder.
bool IsSameOrInside(const QString& folder, const QString& path)
{
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/');
}

// A folder that must not be deleted: a mount point or one that holds one (a
// deletion would reach into another volume), the user's home or one that
// holds it.
bool IsProtectedFolder(sPlace& place)
{
    struct statx stx {};
    if (::statx(place.dir.Get(), place.name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS,
                &stx)
            == 0
        && (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return true;
    struct stat parent {};
    if (::fstat(place.dir.Get(), &parent) != 0 || parent.st_dev != place.st.st_dev)
        return true;
    QString resolved;
    if (!GetFinalPathName(place.path, resolved))
        return true; // what cannot be placed is not deleted
    QString home;
    struct stat homeStat {};
    QByteArray homeBytes;
    const QString profile = GetUserProfileDir();
    if (!profile.isEmpty() && EncodePath(profile, homeBytes) && ::stat(homeBytes.constData(), &homeStat) == 0) {
        if (SameFile(homeStat, place.st))
            return true;
        if (GetFinalPathName(profile, home) && IsSameOrInside(resolved, home))
            return true;
    }
    for (const sMountEntry& mount : ReadMountTable())
        if (IsSameOrInside(resolved, mount.mountPoint))
            return true;
    return false;
}

int FailIfTaken(const sPlace& place)
{
    struct stat existing {};
    if (::fstatat(place.dir.Get(), place.name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return Fail(ERROR_FILE_EXISTS);
    return ERROR_SUCCESS;
}

// Where an action puts its item: the target's folder (made when missing) and
// name. Whether the name is free is the caller's to ask: the rename and the
// link that place an item refuse a taken one anyway, and a look first saves
// only a copy's work.
int OpenTarget(const QString& target, sPlace& place)
{
    int code = OpenPlace(target, place);
    if (code == ERROR_PATH_NOT_FOUND) {
        const qsizetype sep = target.lastIndexOf(u'/');
        if (sep > 0 && CreateFolderPath(target.left(sep), kFolderModeUser) == ERROR_SUCCESS)
            code = OpenPlace(target, place);
    }
    return code;
}

// True when the open folder is the folder of the identity, or lies inside it.
bool FolderIsInside(int dirFd, const struct stat& folder)
{
    TFileHandle current(::openat(dirFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; current.IsOpen() && depth < 4096; ++depth) {
        struct stat st {};
        if (::fstat(current.Get(), &st) != 0)
            return false;
        if (SameFile(st, folder))
            return true;
        TFileHandle up(::openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat upStat {};
        if (!up.IsOpen() || ::fstat(up.Get(), &upStat) != 0 || SameFile(upStat, st))
            return false; // the root
        current = std::move(up);
    }
    return false;
}

int CopyEntryInto(int fromDir, const QByteArray& fromName, const struct stat& from, int toDir,
                  const QByteArray& toName, const sCopyPlacing& placing, TCopyProgress& progress);

// The regular file, its identity checked once more on the open descriptor.
int CopyRegularFile(int fromDir, const QByteArray& fromName, const struct stat& from, int toDir,
                    const QByteArray& toName, const sCopyPlacing& placing, TCopyProgress& progress)
{
    const TFileHandle in(
        ::openat(fromDir, fromName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!in.IsOpen())
        return FailFromErrno();
    struct stat opened {};
    if (::fstat(in.Get(), &opened) != 0)
        return FailFromErrno();
    if (!SameState(opened, from))
        return Fail(ERROR_FILE_INVALID);
    return CopyFileIntoFolder(in.Get(), opened, toDir, toName, placing, progress);
}

// A link as a link, made under a temporary name and renamed into place.
int CopyLink(int fromDir, const QByteArray& fromName, const struct stat& from, int toDir, const QByteArray& toName,
             const sCopyPlacing& placing)
{
    QByteArray target(std::max<qsizetype>(from.st_size, 255) + 1, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(fromDir, fromName.constData(), target.data(), std::size_t(target.size()));
    if (length < 0)
        return FailFromErrno();
    if (length >= target.size())
        return Fail(ERROR_FILE_INVALID); // grew since it was looked at
    target.truncate(length);
    const QByteArray temporary = TemporaryNameBeside(toName);
    if (::symlinkat(target.constData(), toDir, temporary.constData()) != 0)
        return FailFromErrno();
    const timespec times[2] = {from.st_atim, from.st_mtim};
    ::utimensat(toDir, temporary.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (RenameAtNoReplace(toDir, temporary.constData(), toDir, toName.constData()) != 0) {
        const int code = errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWinError(errno);
        ::unlinkat(toDir, temporary.constData(), 0);
        return Fail(code);
    }
    if (placing.durable)
        return SyncFolder(toDir);
    return ERROR_SUCCESS;
}

// The entries of one folder into another that the copy made (no name there
// is taken): files, links and folders, in turn. Another volume inside is
// not copied (ERROR_ACCESS_DENIED), nor a pipe, socket or device
// (ERROR_NOT_SUPPORTED).
int CopyFolderEntries(int fromFolder, dev_t device, int toFolder, const sCopyPlacing& placing,
                      TCopyProgress& progress)
{
    std::vector<QByteArray> names;
    if (const int code = ListNames(fromFolder, names); code != ERROR_SUCCESS)
        return code;
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        struct stat child {};
        if (::fstatat(fromFolder, name.constData(), &child, AT_SYMLINK_NOFOLLOW) != 0)
            return FailFromErrno();
        if (S_ISDIR(child.st_mode) && child.st_dev != device)
            return Fail(ERROR_ACCESS_DENIED);
        if (const int code = CopyEntryInto(fromFolder, name, child, toFolder, name, placing, progress);
            code != ERROR_SUCCESS)
            return code;
    }
    return ERROR_SUCCESS;
}

// A folder's tree, made under a temporary name and renamed into place whole;
// a failure removes what was made.
int CopyFolder(int fromDir, const QByteArray& fromName, const struct stat& from, int toDir, const QByteArray& toName,
               const sCopyPlacing& placing, TCopyProgress& progress)
{
    TFileHandle source;
    struct stat opened {};
    if (const int code = OpenFolderAt(fromDir, fromName, &from, source, opened); code != ERROR_SUCCESS)
        return code;
    const QByteArray temporary = TemporaryNameBeside(toName);
    if (::mkdirat(toDir, temporary.constData(), 0700) != 0)
        return FailFromErrno();
    TFileHandle copy;
    struct stat made {};
    int code = OpenFolderAt(toDir, temporary, nullptr, copy, made);
    // Within the temporary tree every name is new: nothing to replace, and the
    // files need no temporaries of their own beyond CopyFileIntoFolder's.
    if (code == ERROR_SUCCESS)
        code = CopyFolderEntries(source.Get(), opened.st_dev, copy.Get(), placing, progress);
    if (code == ERROR_SUCCESS) {
        const timespec times[2] = {opened.st_atim, opened.st_mtim};
        if (::fchmod(copy.Get(), opened.st_mode & 07777) != 0 || ::futimens(copy.Get(), times) != 0)
            code = ErrnoToWinError(errno);
    }
    if (code == ERROR_SUCCESS && placing.durable)
        code = SyncFolder(copy.Get());
    if (code == ERROR_SUCCESS && RenameAtNoReplace(toDir, temporary.constData(), toDir, toName.constData()) != 0)
        code = errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWinError(errno);
    if (code == ERROR_SUCCESS && placing.durable)
        code = SyncFolder(toDir);
    if (code != ERROR_SUCCESS) {
        // What was made goes: under the temporary name, or under the final
        // one when only the folder's sync failed.
        if (!copy.IsOpen())
            ::unlinkat(toDir, temporary.constData(), AT_REMOVEDIR);
        bool removedAny = false;
        for (const QByteArray& name : {temporary, toName}) {
            struct stat now {};
            if (copy.IsOpen() && ::fstatat(toDir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
                && SameFile(now, made)) {
                RemoveTreeAt(toDir, name, made.st_dev, removedAny, &made);
                break;
            }
        }
        return Fail(code);
    }
    return ERROR_SUCCESS;
}

int CopyEntryInto(int fromDir, const QByteArray& fromName, const struct stat& from, int toDir,
                  const QByteArray& toName, const sCopyPlacing& placing, TCopyProgress& progress)
{
    if (progress.Cancelled())
        return Fail(ERROR_CANCELLED);
    if (S_ISREG(from.st_mode))
        return CopyRegularFile(fromDir, fromName, from, toDir, toName, placing, progress);
    if (S_ISLNK(from.st_mode))
        return CopyLink(fromDir, fromName, from, toDir, toName, placing);
    if (S_ISDIR(from.st_mode))
        return CopyFolder(fromDir, fromName, from, toDir, toName, placing, progress);
    return Fail(ERROR_NOT_SUPPORTED); // a pipe, socket or device has no contents to copy
}

// The checked source placed at the target, or the first error with nothing
// made there.
int CopyPlace(const sPlace& source, const sPlace& target, bool durable, const sCopyControl* control)
{
    if (S_ISDIR(source.st.st_mode) && FolderIsInside(target.dir.Get(), source.st))
        return Fail(ERROR_INVALID_PARAMETER); // a folder into itself
    TCopyProgress progress(control);
    const int code = CopyEntryInto(source.dir.Get(), source.name, source.st, target.dir.Get(), target.name,
                                   sCopyPlacing{false, durable}, progress);
    progress.Finish();
    return code;
}

// Removes the copy that a failed move placed at the target, if it is still
// the one it made.
void RemovePlacedCopy(const sPlace& target)
{
    struct stat placed {};
    if (::fstatat(target.dir.Get(), target.name.constData(), &placed, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    bool removedAny = false;
    if (S_ISDIR(placed.st_mode))
        RemoveTreeAt(target.dir.Get(), target.name, placed.st_dev, removedAny);
    else
        ::unlinkat(target.dir.Get(), target.name.constData(), 0);
    SyncFolder(target.dir.Get());
}

} // namespace

int ReadFileFacts(const QString& path, sExpectedFacts& facts)
{
    sPlace place;
    if (const int code = OpenPlace(path, place); code != ERROR_SUCCESS)
        return code;
    if (const int code = LookAt(place); code != ERROR_SUCCESS)
        return code;
    facts = sExpectedFacts{};
    facts.kind = KindOf(place.st.st_mode);
    struct stat subject = place.st;
    if (S_ISLNK(place.st.st_mode) && ::fstatat(place.dir.Get(), place.name.constData(), &subject, 0) != 0)
        return Succeed(); // a dangling link: nothing of a target to know
    TakeIdentity(subject, facts);
    return Succeed();
}

int CheckFileFacts(const QString& path, const sExpectedFacts& expected)
{
    sPlace place;
    const int code = OpenAndCheck(path, expected, place);
    return code == ERROR_SUCCESS ? Succeed() : code;
}

int DeleteCheckedFile(const QString& path, const sExpectedFacts& expected, bool toTrash)
{
    sPlace place;
    if (const int code = OpenPlace(path, place); code != ERROR_SUCCESS)
        return code;
    // A protected folder is refused before its facts are even compared.
    if (expected.kind == eExpectedKind::Folder) {
        if (const int code = LookAt(place); code != ERROR_SUCCESS)
            return code;
        if (S_ISDIR(place.st.st_mode) && IsProtectedFolder(place))
            return Fail(ERROR_ACCESS_DENIED);
    }
    if (const int code = CheckPlace(place, expected); code != ERROR_SUCCESS)
        return code;
    if (toTrash)
        return MoveToTrashAt(place.dir.Get(), place.name, path);
    bool removedAny = false;
    const int code = RemoveEntry(place, removedAny);
    return code == ERROR_SUCCESS ? Succeed() : code;
}

namespace {

// The entry at relative below folder, each folder on the way entered through
// the one before it without following a link, and looked at.
int LookBelow(const QString& folder, const QByteArray& relative, sPlace& place)
{
    QByteArray base;
    if (!EncodePath(folder, base))
        return Fail(GetLastError());
    const QList<QByteArray> parts = relative.split('/');
    for (const QByteArray& part : parts)
        if (part.isEmpty() || part == "." || part == ".." || part.contains('\0'))
            return Fail(ERROR_INVALID_NAME);
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    TFileHandle dir(::open(base.constData(), kFolderFlags));
    for (qsizetype i = 0; dir.IsOpen() && i + 1 < parts.size(); ++i)
        dir.Reset(::openat(dir.Get(), parts[i].constData(), kFolderFlags));
    if (!dir.IsOpen())
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Fail(ERROR_PATH_NOT_FOUND) : FailFromErrno();
    place.dir = std::move(dir);
    place.name = parts.back();
    return LookAt(place);
}

// The same, the entry still the regular file of the facts.
int CheckBelow(const QString& folder, const QByteArray& relative, const sExpectedFacts& expected, sPlace& place)
{
    if (const int code = LookBelow(folder, relative, place); code != ERROR_SUCCESS)
        return code;
    return S_ISREG(place.st.st_mode) && FactsMatch(expected, place.st) ? ERROR_SUCCESS : Fail(ERROR_FILE_INVALID);
}

} // namespace

int ReadFileFactsBelow(const QString& folder, const QByteArray& relative, sExpectedFacts& facts)
{
    sPlace place;
    if (const int code = LookBelow(folder, relative, place); code != ERROR_SUCCESS)
        return code;
    // The entry itself: a link's target is no business of a look below a folder.
    facts = sExpectedFacts{};
    facts.kind = KindOf(place.st.st_mode);
    if (!S_ISLNK(place.st.st_mode))
        TakeIdentity(place.st, facts);
    return Succeed();
}

int CheckFileFactsBelow(const QString& folder, const QByteArray& relative, const sExpectedFacts& expected)
{
    sPlace place;
    const int code = CheckBelow(folder, relative, expected, place);
    return code == ERROR_SUCCESS ? Succeed() : code;
}

int DeleteCheckedFileBelow(const QString& folder, const QByteArray& relative, const sExpectedFacts& expected)
{
    sPlace place;
    if (const int code = CheckBelow(folder, relative, expected, place); code != ERROR_SUCCESS)
        return code;
    if (::unlinkat(place.dir.Get(), place.name.constData(), 0) != 0)
        return FailFromErrno();
    return Succeed();
}

int ReadFileBelow(const QString& folder, const QByteArray& relative, qint64 maxBytes, QByteArray& bytes,
                  sFileWriters& writers)
{
    bytes.clear();
    writers = sFileWriters();
    sPlace place;
    if (const int code = LookBelow(folder, relative, place); code != ERROR_SUCCESS)
        return code;
    // What is read is what this descriptor shows: a link swapped in since the
    // look is not followed, a pipe not waited on.
    const TFileHandle fd(
        ::openat(place.dir.Get(), place.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen())
        return errno == ELOOP ? Fail(ERROR_FILE_INVALID) : FailFromErrno();
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return FailFromErrno();
    if (!S_ISREG(st.st_mode))
        return Fail(ERROR_FILE_INVALID);
    if (st.st_size > maxBytes)
        return Fail(ERROR_FILE_TOO_LARGE);
    writers.ownedByUser = st.st_uid == ::geteuid();
    writers.writableByOthers = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    QByteArray read(qsizetype(st.st_size), Qt::Uninitialized);
    if (!ReadAllAt(fd.Get(), read.data(), std::size_t(read.size()), 0))
        return FailFromErrno();
    bytes = std::move(read);
    return Succeed();
}

int RemoveEmptyFolderBelow(const QString& folder, const QByteArray& relative)
{
    sPlace place;
    if (const int code = LookBelow(folder, relative, place); code != ERROR_SUCCESS)
        return code;
    if (!S_ISDIR(place.st.st_mode))
        return Fail(ERROR_FILE_INVALID);
    if (::unlinkat(place.dir.Get(), place.name.constData(), AT_REMOVEDIR) != 0)
        return errno == ENOTEMPTY || errno == EEXIST ? Fail(ERROR_DIR_NOT_EMPTY) : FailFromErrno();
    return Succeed();
}

int MoveCheckedFile(const QString& source, const sExpectedFacts& expected, const QString& target,
                    const sCopyControl* control)
{
    sPlace from;
    if (const int code = OpenAndCheck(source, expected, from); code != ERROR_SUCCESS)
        return code;
    if (S_ISDIR(from.st.st_mode) && IsProtectedFolder(from))
        return Fail(ERROR_ACCESS_DENIED);
    sPlace to;
    if (const int code = OpenTarget(target, to); code != ERROR_SUCCESS)
        return code;
    if (RenameAtNoReplace(from.dir.Get(), from.name.constData(), to.dir.Get(), to.name.constData()) == 0)
        return Succeed();
    if (errno == EEXIST)
        return Fail(ERROR_FILE_EXISTS);
    if (errno != EXDEV)
        return FailFromErrno();

    // Another file system: the copy first, whole and on the disk.
    if (const int code = FailIfTaken(to); code != ERROR_SUCCESS)
        return code;
    if (const int code = CopyPlace(from, to, true, control); code != ERROR_SUCCESS)
        return code;
    // The source goes only when its name still holds the file that was copied.
    struct stat now {};
    int code = ERROR_SUCCESS;
    if (::fstatat(from.dir.Get(), from.name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        code = ErrnoToWinError(errno);
    else if (!SameState(now, from.st))
        code = ERROR_FILE_INVALID;
    bool removedAny = false;
    if (code == ERROR_SUCCESS)
        code = RemoveEntry(from, removedAny);
    if (code == ERROR_SUCCESS) {
        SyncFolder(from.dir.Get());
        return Succeed();
    }
    // Whole or not at all: the copy goes again, unless part of a folder's
    // source is gone already, which then lives on in the copy only.
    if (!removedAny)
        RemovePlacedCopy(to);
    return Fail(code);
}

int CopyCheckedFile(const QString& source, const sExpectedFacts& expected, const QString& target,
                    const sCopyControl* control)
{
    sPlace from;
    if (const int code = OpenAndCheck(source, expected, from); code != ERROR_SUCCESS)
        return code;
    sPlace to;
    if (const int code = OpenTarget(target, to); code != ERROR_SUCCESS)
        return code;
    if (const int code = FailIfTaken(to); code != ERROR_SUCCESS)
        return code;
    const int code = CopyPlace(from, to, false, control);
    return code == ERROR_SUCCESS ? Succeed() : code;
}

namespace {

// A name of one folder entry, as the system takes it.
bool IsPlainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0')
           && name.size() <= NAME_MAX;
}

// The name the folder lists for the file of st; empty when none is found.
QByteArray ListedNameOf(int dirFd, const struct stat& st)
{
    std::vector<QByteArray> names;
    if (ListNames(dirFd, names) != ERROR_SUCCESS)
        return {};
    for (const QByteArray& name : names) {
        struct stat entry {};
        if (::fstatat(dirFd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(entry, st))
            return name;
    }
    return {};
}

// The rename of place to name through a free temporary name of the same
// folder; the file goes back to its name when the second step fails.
int RenameThroughTemporary(const sPlace& place, const QByteArray& name)
{
    const int dir = place.dir.Get();
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = ".~rename-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(attempt);
        if (RenameAtNoReplace(dir, place.name.constData(), dir, temporary.constData()) == 0)
            break;
        if (errno != EEXIST || attempt >= 100)
            return FailFromErrno();
    }
    if (RenameAtNoReplace(dir, temporary.constData(), dir, name.constData()) == 0)
        return ERROR_SUCCESS;
    const int code = errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWinError(errno);
    RenameAtNoReplace(dir, temporary.constData(), dir, place.name.constData());
    return Fail(code);
}

} // namespace

int RenameCheckedFile(const QString& path, const sExpectedFacts& expected, const QString& newName, QString* listed)
{
    if (listed != nullptr)
        listed->clear();
    QByteArray name;
    if (!EncodeFileName(newName, name) || !IsPlainName(name))
        return Fail(ERROR_INVALID_NAME);
    sPlace place;
    if (const int code = OpenAndCheck(path, expected, place); code != ERROR_SUCCESS)
        return code;
    const int dir = place.dir.Get();
    int code = ERROR_SUCCESS;
    if (name != place.name && RenameAtNoReplace(dir, place.name.constData(), dir, name.constData()) != 0) {
        if (errno != EEXIST)
            return FailFromErrno();
        // Taken by the file itself: a folder that folds names.
        struct stat there {};
        if (::fstatat(dir, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(there, place.st))
            return Fail(ERROR_FILE_EXISTS);
        code = RenameThroughTemporary(place, name);
    }
    // The name the folder shows now decides; a folder that may not be read
    // is asked for the name itself.
    std::vector<QByteArray> names;
    bool asGiven = false;
    if (ListNames(dir, names) == ERROR_SUCCESS) {
        asGiven = std::find(names.begin(), names.end(), name) != names.end();
    } else {
        struct stat there {};
        asGiven = ::fstatat(dir, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(there, place.st);
    }
    if (listed != nullptr) {
        const QByteArray now = asGiven && code == ERROR_SUCCESS ? name : ListedNameOf(dir, place.st);
        if (!now.isEmpty())
            *listed = DecodeFileName(now);
    }
    if (code != ERROR_SUCCESS)
        return Fail(code);
    return asGiven ? Succeed() : Fail(ERROR_INVALID_NAME);
}

// --- Link replacement ------------------------------------------------------------------

TLinkReplacement::~TLinkReplacement()
{
    if (aside_)
        Undo();
}

int TLinkReplacement::Begin(const QString& duplicate, const sExpectedFacts& duplicateFacts, const QString& master,
                            const sExpectedFacts& masterFacts)
{
    if (aside_)
        return Fail(ERROR_INVALID_PARAMETER); // one replacement at a time
    sPlace dup;
    if (const int code = OpenAndCheck(duplicate, duplicateFacts, dup); code != ERROR_SUCCESS)
        return code;
    sPlace mst;
    if (const int code = OpenAndCheck(master, masterFacts, mst); code != ERROR_SUCCESS)
        return code;
    // What the master resolves to now, to be found again once the duplicate
    // has gone aside.
    struct stat resolved {};
    if (::fstatat(mst.dir.Get(), mst.name.constData(), &resolved, 0) != 0)
        return FailFromErrno();
    QByteArray masterBytes;
    if (!EncodePath(master, masterBytes))
        return GetLastError();

    const QByteArray temporary = dup.name + kLinkTemporarySuffix.latin1();
    if (RenameAtNoReplace(dup.dir.Get(), dup.name.constData(), dup.dir.Get(), temporary.constData()) != 0)
        return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWinError(errno));
    dir_ = std::move(dup.dir);
    name_ = dup.name;
    temporary_ = temporary;
    duplicate_ = duplicate;
    masterBytes_ = masterBytes;
    masterDir_ = std::move(mst.dir);
    masterName_ = mst.name;
    folder_ = S_ISDIR(dup.st.st_mode);
    made_ = false;
    aside_ = true;

    // A master reached through a link into the duplicate now dangles or loops.
    struct stat again {};
    int code = ERROR_SUCCESS;
    if (::stat(masterBytes.constData(), &again) != 0)
        code = ErrnoToWinError(errno);
    else if (!SameFile(again, resolved))
        code = ERROR_FILE_INVALID;
    if (code != ERROR_SUCCESS) {
        Undo();
        return Fail(code);
    }
    return Succeed();
}

int TLinkReplacement::Made()
{
    if (::fstatat(dir_.Get(), name_.constData(), &madeStat_, AT_SYMLINK_NOFOLLOW) != 0)
        return FailFromErrno();
    made_ = true;
    return Succeed();
}

int TLinkReplacement::MakeSymbolicLink()
{
    if (!aside_ || made_)
        return Fail(ERROR_INVALID_PARAMETER);
    if (::symlinkat(masterBytes_.constData(), dir_.Get(), name_.constData()) != 0)
        return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWinError(errno));
    return Made();
}

int TLinkReplacement::MakeHardLink()
{
    if (!aside_ || made_)
        return Fail(ERROR_INVALID_PARAMETER);
    if (::linkat(masterDir_.Get(), masterName_.constData(), dir_.Get(), name_.constData(), AT_SYMLINK_FOLLOW) != 0)
        return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWinError(errno));
    return Made();
}

int TLinkReplacement::Commit()
{
    if (!aside_)
        return Fail(ERROR_INVALID_PARAMETER);
    aside_ = false;
    made_ = false;
    if (folder_)
        return Succeed(); // the caller sends the tree to the Trash
    if (::unlinkat(dir_.Get(), temporary_.constData(), 0) != 0)
        return FailFromErrno();
    return Succeed();
}

int TLinkReplacement::Undo()
{
    if (!aside_)
        return Fail(ERROR_INVALID_PARAMETER);
    if (made_) {
        // Only the link made here is removed, never what another put there.
        struct stat now {};
        if (::fstatat(dir_.Get(), name_.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, madeStat_)
            && now.st_mode == madeStat_.st_mode)
            ::unlinkat(dir_.Get(), name_.constData(), 0);
        made_ = false;
    }
    if (RenameAtNoReplace(dir_.Get(), temporary_.constData(), dir_.Get(), name_.constData()) != 0)
        return Fail(errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWinError(errno));
    aside_ = false;
    return Succeed();
}
