#include "platform/SharedClaims.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <QDir>

#include "platform/FileNameCodec.h"

namespace {

// The most a claims file is read of: far more than the lines of the
// processes of one user.
constexpr qsizetype kMaxClaimsBytes = 1 << 20;

// The threads of this process take their turns here; the file's lock orders
// the processes.
std::recursive_mutex gLock;

// A process that still runs (or runs under another user, which the signal
// may not reach).
bool Running(long pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QByteArray KeyOf(const QString& key)
{
    QByteArray bytes = key.toUtf8();
    bytes.replace('\n', ' ');
    return bytes;
}

} // namespace

TSharedClaims::TSharedClaims(const QString& path)
{
    QByteArray name;
    if (path.isEmpty() || !EncodeFileName(path, name))
        return;
    gLock.lock();
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    int locked = -1;
    if (fd_ >= 0) {
        do
            locked = ::flock(fd_, LOCK_EX);
        while (locked != 0 && errno == EINTR);
    }
    QByteArray bytes;
    char buffer[4096];
    while (locked == 0 && bytes.size() <= kMaxClaimsBytes) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, qsizetype(got));
    }
    if (locked != 0 || bytes.size() > kMaxClaimsBytes) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        gLock.unlock();
        return;
    }
    // Lines "PID VALUE KEY"; those of processes gone are left out.
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0)
            continue;
        bool pidRead = false;
        bool valueRead = false;
        sClaim claim;
        claim.pid = line.left(first).toLong(&pidRead);
        claim.value = line.mid(first + 1, second - first - 1).toULongLong(&valueRead);
        claim.key = line.mid(second + 1);
        if (pidRead && valueRead && Running(claim.pid))
            claims_.append(claim);
        else
            changed_ = true;
    }
}

TSharedClaims::~TSharedClaims()
{
    if (fd_ < 0)
        return;
    if (changed_) {
        QByteArray bytes;
        for (const sClaim& claim : std::as_const(claims_))
            bytes += QByteArray::number(qlonglong(claim.pid)) + ' ' + QByteArray::number(qulonglong(claim.value))
                     + ' ' + claim.key + '\n';
        if (::ftruncate(fd_, 0) == 0) {
            qsizetype written = 0;
            while (written < bytes.size()) {
                const ssize_t put = ::pwrite(fd_, bytes.constData() + written,
                                             std::size_t(bytes.size() - written), off_t(written));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0)
                    break;
                written += qsizetype(put);
            }
        }
    }
    ::close(fd_); // lets the lock go
    gLock.unlock();
}

std::uint64_t TSharedClaims::Others(const QString& key) const
{
    const long self = long(::getpid());
    const QByteArray own = KeyOf(key);
    std::uint64_t others = 0;
    for (const sClaim& claim : claims_)
        if (claim.pid != self || claim.key != own)
            others += claim.value;
    return others;
}

void TSharedClaims::Set(const QString& key, std::uint64_t value)
{
    if (fd_ < 0)
        return;
    const long self = long(::getpid());
    const QByteArray own = KeyOf(key);
    for (qsizetype i = claims_.size(); i-- > 0;)
        if (claims_[i].pid == self && claims_[i].key == own)
            claims_.removeAt(i);
    if (value > 0)
        claims_.append({self, value, own});
    changed_ = true;
}

QString SharedClaimsFolder()
{
    static const QString folder = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/quenlowe-claims-") + QString::number(::getuid());
        QByteArray name;
        if (!EncodeFileName(path, name))
            return QString();
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return QString();
        // Only a folder of the user's own that nobody else may write in, not a
        // link another user put there.
        struct stat info;
        if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
            || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return QString();
        return path;
    }();
    return folder;
}

std::uint64_t ClaimShared(const QString& path, const QString& key, std::uint64_t value)
{
    TSharedClaims claims(path);
    const std::uint64_t others = claims.Others(key);
    claims.Set(key, value);
    return others;
}

std::uint64_t OthersClaims(const QString& path, const QString& key)
{
    return TSharedClaims(path).Others(key);
}
