#include "common/ScratchVolumes.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QList>

#include "platform/MountTable.h"

namespace testutil {

namespace {

constexpr int kSkipCode = 77;

bool IsTmpfs(const QString& folder)
{
    const std::vector<sMountEntry> mounts = ReadMountTable();
    const int index = FindMountOfPath(mounts, folder);
    return index >= 0 && mounts[std::size_t(index)].fsType == QLatin1String("tmpfs");
}

sChildResult RunChild(const std::function<bool()>& prepare, const std::function<QByteArray()>& body)
{
    sChildResult result;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (!prepare())
            ::_exit(kSkipCode);
        const QByteArray text = body();
        const char* data = text.constData();
        qsizetype left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(pipeFds[1], data, std::size_t(left));
            if (n <= 0)
                ::_exit(2);
            data += n;
            left -= n;
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -1;
    result.skipped = result.exited && result.code == kSkipCode;
    return result;
}

} // namespace

QString FindTmpfsFolder(dev_t excluded)
{
    QList<QByteArray> candidates;
    if (const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"); runtime.startsWith('/'))
        candidates.append(runtime);
    candidates << "/dev/shm" << "/run/shm" << "/tmp";
    for (const QByteArray& folder : candidates) {
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev == excluded
            || ::access(folder.constData(), W_OK | X_OK) != 0 || !IsTmpfs(QString::fromLocal8Bit(folder)))
            continue;
        return QString::fromLocal8Bit(folder);
    }
    return QString();
}

sChildResult RunUnprivileged(const std::function<QByteArray()>& body)
{
    return RunChild(
        [] {
            if (::geteuid() != 0)
                return true;
            return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
                   && ::geteuid() == 65534;
        },
        body);
}

sChildResult RunWithOwnVolume(const QByteArray& folder, const std::function<QByteArray()>& body)
{
    return RunChild(
        [folder] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                   && ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=16m") == 0;
        },
        body);
}

sChildResult RunWithFoldingVolume(const QByteArray& image, const QByteArray& folder,
                                  const std::function<QByteArray()>& body)
{
    return RunChild(
        [image, folder] {
            const QByteArray format = "mkfs.fat -C '" + image + "' 4096 >/dev/null 2>&1";
            const QByteArray mount = "mount -t vfat -o loop '" + image + "' '" + folder + "' >/dev/null 2>&1";
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                   && std::system(format.constData()) == 0 && std::system(mount.constData()) == 0;
        },
        body);
}

} // namespace testutil
