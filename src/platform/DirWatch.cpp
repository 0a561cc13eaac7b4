#include "platform/DirWatch.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

#include <QByteArray>

#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

// Names created, deleted and moved in or out; the folder itself deleted or
// moved (an unmount is reported without being asked for).
constexpr std::uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The watch is over after any of these.
constexpr std::uint32_t kEndMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

TFileHandle OpenDirWatch(const QString& folder, QString* failedCall)
{
    const auto fail = [&](const char* call) {
        if (failedCall != nullptr)
            *failedCall = QString::fromLatin1(call);
        return TFileHandle();
    };
    TFileHandle fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.IsOpen()) {
        SetLastErrorFromErrno();
        return fail("inotify_init1 failed!");
    }
    QByteArray bytes;
    if (!EncodePath(folder, bytes))
        return fail("inotify_add_watch failed!"); // the codec set the error
    if (inotify_add_watch(fd.Get(), bytes.constData(), kWatchMask) < 0) {
        SetLastErrorFromErrno(folder);
        return fail("inotify_add_watch failed!");
    }
    if (failedCall != nullptr)
        failedCall->clear();
    return fd;
}

bool DrainDirWatch(int fd)
{
    // Room for many events at once; a name is at most NAME_MAX bytes.
    alignas(inotify_event) char buffer[16 * 1024];
    bool ended = false;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            SetLastErrorFromErrno();
            return false;
        }
        if (got == 0)
            return false;
        // Each record is a header and its name's length; a cut record ends the
        // walk.
        std::size_t at = 0;
        const auto size = static_cast<std::size_t>(got);
        while (size - at >= sizeof(inotify_event)) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if ((event.mask & kEndMask) != 0)
                ended = true;
            const std::size_t record = sizeof(inotify_event) + event.len;
            if (record > size - at)
                break;
            at += record;
        }
    }
    return !ended;
}
