#include "platform/RenameAt.h"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int RenameAtByLink(int fromDir, const char* fromName, int toDir, const char* toName)
{
    if (::linkat(fromDir, fromName, toDir, toName, 0) != 0)
        return -1;
    if (::unlinkat(fromDir, fromName, 0) != 0) {
        const int err = errno;
        ::unlinkat(toDir, toName, 0);
        errno = err;
        return -1;
    }
    return 0;
}

int RenameAtNoReplace(int fromDir, const char* fromName, int toDir, const char* toName)
{
    if (::renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL is also the answer for a folder moved into itself: the plain
    // rename below gives it again.
    if (errno != EINVAL)
        return -1;
    struct stat from {};
    if (::fstatat(fromDir, fromName, &from, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISDIR(from.st_mode)) {
        if (RenameAtByLink(fromDir, fromName, toDir, toName) == 0)
            return 0;
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
            return -1; // EEXIST among them: the name is taken
        // A file system without hard links: the look before the rename.
    }
    struct stat existing {};
    if (::fstatat(toDir, toName, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, fromName, toDir, toName);
}
