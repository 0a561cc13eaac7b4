#include "platform/SharedClaims.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <QByteArray>
#include <QDir>
#include <QList>

#include "platform/FileNameCodec.h"

namespace {

// The most a claims file is read of: far more than the lines of the
// processes of one user.
constexpr qsizetype kMaxClaimsBytes = 1 << 20;

// The threads of this process take their turns here; the file's lock orders
// the processes.
std::mutex gLock;

// A process that still runs (or runs under another user, which the signal
// may not reach).
bool Running(long pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The file opened and locked, read whole; fd -1 when it cannot be.
struct sClaimsFile
{
    int fd = -1;
    QByteArray bytes;
    ~sClaimsFile()
    {
        if (fd >= 0)
            ::close(fd); // lets the lock go
    }
};

bool OpenLocked(const QString& path, sClaimsFile& file)
{
    QByteArray name;
    if (path.isEmpty() || !EncodeFileName(path, name))
        return false;
    file.fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file.fd < 0)
        return false;
    int locked = -1;
    do
        locked = ::flock(file.fd, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        file.bytes.append(buffer, qsizetype(got));
        if (file.bytes.size() > kMaxClaimsBytes)
            return false;
    }
    return true;
}

// One line: "PID VALUE KEY".
struct sClaim
{
    long pid = 0;
    std::uint64_t value = 0;
    QByteArray key;
};

QList<sClaim> Parse(const QByteArray& bytes)
{
    QList<sClaim> claims;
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
            claims.append(claim);
    }
    return claims;
}

// The sum of the claims but this process's for key; that one taken out.
std::uint64_t OthersOf(QList<sClaim>& claims, const QByteArray& key)
{
    const long self = long(::getpid());
    std::uint64_t others = 0;
    for (qsizetype i = claims.size(); i-- > 0;) {
        if (claims[i].pid == self && claims[i].key == key)
            claims.removeAt(i);
        else
            others += claims[i].value;
    }
    return others;
}

QByteArray KeyOf(const QString& key)
{
    QByteArray bytes = key.toUtf8();
    bytes.replace('\n', ' ');
    return bytes;
}

} // namespace

QString SharedClaimsFolder()
{
    static const QString folder = [] {
        const QString path = QDir::tempPath() + QStringLiteral("/quenlowe-claims-") + QString::number(::getuid());
        QByteArray name;
        if (!EncodeFileName(path, name))
            return QString();
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return QString();
        // Only a folder of the user's own, not a link another user put there.
        struct stat info;
        if (::lstat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
            return QString();
        return path;
    }();
    return folder;
}

std::uint64_t ClaimShared(const QString& path, const QString& key, std::uint64_t value)
{
    const std::lock_guard<std::mutex> guard(gLock);
    sClaimsFile file;
    if (!OpenLocked(path, file))
        return 0;
    QList<sClaim> claims = Parse(file.bytes);
    const QByteArray own = KeyOf(key);
    const std::uint64_t others = OthersOf(claims, own);
    if (value > 0)
        claims.append({long(::getpid()), value, own});
    QByteArray bytes;
    for (const sClaim& claim : claims)
        bytes += QByteArray::number(qlonglong(claim.pid)) + ' ' + QByteArray::number(qulonglong(claim.value)) + ' '
                 + claim.key + '\n';
    if (::ftruncate(file.fd, 0) == 0) {
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t put = ::pwrite(file.fd, bytes.constData() + written, std::size_t(bytes.size() - written),
                                         off_t(written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                break;
            written += qsizetype(put);
        }
    }
    return others;
}

std::uint64_t OthersClaims(const QString& path, const QString& key)
{
    const std::lock_guard<std::mutex> guard(gLock);
    sClaimsFile file;
    if (!OpenLocked(path, file))
        return 0;
    QList<sClaim> claims = Parse(file.bytes);
    return OthersOf(claims, KeyOf(key));
}
