#include "platform/SharedClaims.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QRandomGenerator>

#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

const QString kUnit = QStringLiteral("SharedClaims");

// The most a claims file is read of: far more than the lines of the
// processes of one user.
constexpr qsizetype kMaxClaimsBytes = 1 << 20;
// The longest the file's lock is waited for: another process holds it only
// while it reads and writes a few lines.
constexpr auto kLockWait = std::chrono::seconds(3);

// The threads of this process take their turns here; the file's lock orders
// the processes.
std::recursive_mutex gLock;

// This process's lock of life in each folder of claims files, under gLock:
// the open file the lock is held on, and the name that the process's lines
// carry. A process made by fork has none of its parent's.
struct sLife
{
    int fd = -1;
    QByteArray name;
};
std::map<QByteArray, sLife> gLives;
pid_t gLivesOf = 0;

void ForgetParentsLives()
{
    const pid_t self = ::getpid();
    if (gLivesOf == self)
        return;
    // Closing the copies a fork gave leaves the parent's locks to the parent.
    for (const auto& [folder, life] : gLives)
        ::close(life.fd);
    gLives.clear();
    gLivesOf = self;
}

QByteArray KeyOf(const QString& key)
{
    QByteArray bytes = key.toUtf8();
    bytes.replace('\n', ' ');
    return bytes;
}

// A name of life: the process id, a dash and hexadecimal digits.
bool IsLifeName(const QByteArray& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'))
            return false;
    return true;
}

// Whether the life file at path is held by a process that runs; a file
// nobody holds is deleted.
bool Alive(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        // Short of resources the claim is not given up on.
        return errno == EMFILE || errno == ENFILE || errno == ENOMEM;
    struct stat info;
    bool alive = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        int locked = -1;
        do
            locked = ::flock(fd, LOCK_SH | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        alive = locked != 0;
        if (!alive)
            ::unlink(path.constData());
    }
    ::close(fd);
    return alive;
}

// Deletes the life files of folder that no process holds, but own.
void SweepLives(const QByteArray& folder, const QByteArray& own)
{
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith("life-") && name != "life-" + own)
            Alive(folder + '/' + name);
    }
    ::closedir(dir);
}

// This process's life name in folder, its lock taken first; empty when it
// cannot be had.
QByteArray LifeIn(const QByteArray& folder, bool make)
{
    ForgetParentsLives();
    const auto found = gLives.find(folder);
    if (found != gLives.end())
        return found->second.name;
    if (!make)
        return QByteArray();
    const QByteArray name = QByteArray::number(qlonglong(::getpid())) + '-'
                            + QByteArray::number(qulonglong(QRandomGenerator::system()->generate64()), 16);
    // Made and locked under a name the readers do not look at, then named:
    // a life file is never seen unlocked while its process runs.
    const QByteArray fresh = folder + "/new-" + name;
    const int fd = ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QByteArray();
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.constData(), (folder + "/life-" + name).constData()) != 0) {
        ::unlink(fresh.constData());
        ::close(fd);
        return QByteArray();
    }
    gLives[folder] = {fd, name};
    SweepLives(folder, name);
    return name;
}

// Waits for the file's exclusive lock, within kLockWait. The lock rings no
// bell when it is let go: it is tried again at growing pauses.
bool LockWithin(int fd)
{
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

QByteArray ReadAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    off_t at = 0;
    while (bytes.size() <= kMaxClaimsBytes) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, qsizetype(got));
        at += off_t(got);
    }
    return bytes;
}

// Moves what is at name out of the way, under a name of its own beside it.
bool SetAside(const QByteArray& name, const QString& path, const QString& why)
{
    const QString asidePath = path + QStringLiteral(".aside-") + QString::number(::getpid()) + u'-'
                              + QString::number(QDateTime::currentMSecsSinceEpoch());
    QByteArray aside;
    if (!EncodeFileName(asidePath, aside) || ::rename(name.constData(), aside.constData()) != 0) {
        LogAdd(kUnit, __LINE__, QStringLiteral("TSharedClaims"),
               QStringLiteral("Shared claims file could not be set aside: nothing shared"), eLogLevel::Warning,
               path + QStringLiteral(" (") + why + u')', errno);
        return false;
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("TSharedClaims"), QStringLiteral("Shared claims file set aside: ") + why,
           eLogLevel::Warning, path + QStringLiteral(" -> ") + asidePath);
    return true;
}

} // namespace

TSharedClaims::TSharedClaims(const QString& path)
{
    QByteArray name;
    if (path.isEmpty() || !EncodeFileName(path, name))
        return;
    const qsizetype slash = name.lastIndexOf('/');
    folder_ = slash > 0 ? name.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    gLock.lock();
    QByteArray carried; // the lines of a file set aside while its lock was held
    // A few tries: what is in the file's place may be set aside, by this
    // process or another, between them.
    for (int attempt = 0; attempt < 4 && fd_ < 0; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            // A link, a folder or a socket.
            if ((errno == ELOOP || errno == EISDIR || errno == ENXIO)
                && SetAside(name, path, QStringLiteral("not a regular file of the user")))
                continue;
            break;
        }
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1) {
            ::close(fd);
            if (SetAside(name, path, QStringLiteral("not a regular file of the user")))
                continue;
            break;
        }
        if (!LockWithin(fd)) {
            carried = ReadAll(fd);
            ::close(fd);
            if (SetAside(name, path, QStringLiteral("its lock was held too long")))
                continue;
            break;
        }
        // Still the file of that name, not one set aside meanwhile.
        struct stat named;
        if (::stat(name.constData(), &named) != 0 || named.st_ino != info.st_ino || named.st_dev != info.st_dev) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
    }
    const QByteArray bytes = fd_ >= 0 ? ReadAll(fd_) : QByteArray();
    if (fd_ < 0 || bytes.size() > kMaxClaimsBytes) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        gLock.unlock();
        return;
    }
    self_ = LifeIn(folder_, false);
    ReadClaims(bytes);
    if (!carried.isEmpty()) {
        ReadClaims(carried);
        changed_ = true;
    }
}

void TSharedClaims::ReadClaims(const QByteArray& bytes)
{
    QHash<QByteArray, bool> alive;
    // Lines "HOLDER VALUE KEY"; those of processes gone are left out.
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0) {
            changed_ = changed_ || !line.isEmpty();
            continue;
        }
        bool valueRead = false;
        sClaim claim;
        claim.holder = line.left(first);
        claim.value = line.mid(first + 1, second - first - 1).toULongLong(&valueRead);
        claim.key = line.mid(second + 1);
        bool lives = false;
        if (valueRead && IsLifeName(claim.holder)) {
            const auto known = alive.constFind(claim.holder);
            lives = known != alive.cend() ? known.value()
                                          : alive.insert(claim.holder, claim.holder == self_
                                                                           || Alive(folder_ + "/life-" + claim.holder))
                                                .value();
        }
        bool twice = false;
        for (const sClaim& had : std::as_const(claims_))
            twice = twice || (had.holder == claim.holder && had.key == claim.key);
        if (lives && !twice)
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
            bytes += claim.holder + ' ' + QByteArray::number(qulonglong(claim.value)) + ' ' + claim.key + '\n';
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
    const QByteArray own = KeyOf(key);
    std::uint64_t others = 0;
    for (const sClaim& claim : claims_)
        if (self_.isEmpty() || claim.holder != self_ || claim.key != own)
            others += claim.value;
    return others;
}

void TSharedClaims::Set(const QString& key, std::uint64_t value)
{
    if (fd_ < 0)
        return;
    if (self_.isEmpty() && value > 0)
        self_ = LifeIn(folder_, true);
    if (self_.isEmpty())
        return; // without a lock of life no line may be written: it would outlive the process
    const QByteArray own = KeyOf(key);
    for (qsizetype i = claims_.size(); i-- > 0;)
        if (claims_[i].holder == self_ && claims_[i].key == own)
            claims_.removeAt(i);
    if (value > 0)
        claims_.append({self_, value, own});
    changed_ = true;
}

QString SharedClaimsFolderIn(const QString& parent)
{
    const QString path = parent + QStringLiteral("/quenlowe-claims-") + QString::number(::getuid());
    QByteArray name;
    if (!EncodeFileName(path, name))
        return QString();
    const auto distrust = [&](const QString& why, int error) {
        LogAdd(kUnit, __LINE__, QStringLiteral("SharedClaimsFolder"),
               QStringLiteral("Shared claims folder not used: each search keeps its own margin alone"),
               eLogLevel::Warning, path + QStringLiteral(" (") + why + u')', error);
        return QString();
    };
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return distrust(QStringLiteral("cannot be made"), errno);
    // Only a folder of the user's own that nobody else may write in, not a
    // link another user put there.
    struct stat info;
    if (::lstat(name.constData(), &info) != 0)
        return distrust(QStringLiteral("cannot be read"), errno);
    if (!S_ISDIR(info.st_mode))
        return distrust(QStringLiteral("not a folder"), -1);
    if (info.st_uid != ::geteuid())
        return distrust(QStringLiteral("owned by user ") + QString::number(info.st_uid), -1);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return distrust(QStringLiteral("others may write in it"), -1);
    return path;
}

QString SharedClaimsFolder()
{
    static const QString folder = SharedClaimsFolderIn(QDir::tempPath());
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
