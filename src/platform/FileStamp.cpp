#include "platform/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

sFileStamp FileStampOfBytes(const QByteArray& path)
{
    sFileStamp stamp;
    struct statx stx {};
    if (path.isEmpty() || ::statx(AT_FDCWD, path.constData(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &stx) != 0)
        return stamp;
    const auto ns = [](const struct statx_timestamp& t) { return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    stamp.exists = true;
    stamp.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    stamp.inode = stx.stx_ino;
    stamp.size = std::int64_t(stx.stx_size);
    stamp.modifiedNs = ns(stx.stx_mtime);
    stamp.changedNs = ns(stx.stx_ctime);
    return stamp;
}
