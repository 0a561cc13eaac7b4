#include "platform/SharedClaims.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QRandomGenerator>

#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RenameAt.h"
#include "platform/UserAccount.h"
#include "platform/WinError.h"

namespace {

const QString kUnit = QStringLiteral("SharedClaims");

// The most a claims file is read of: far more than the lines of the
// processes of one user.
constexpr qsizetype kMaxClaimsBytes = 1 << 20;
// The longest the file's lock is waited for: another process holds it only
// while it reads and writes a few lines.
constexpr auto kLockWait = std::chrono::seconds(3);
// What was set aside is kept this long for whoever looks into why.
constexpr qint64 kAsideKeptMs = 60 * 60 * 1000;
// A set-aside name: the file's, this, the process id, "-" and the time in
// milliseconds since 1970.
constexpr char kAside[] = ".aside-";
// The claims' folder in the runtime folder; the start of one made in the
// temporary folder; the file that names that one, and its lock.
constexpr char kRuntimeName[] = "quenlowe-claims";
const QString kFreshPrefix = QStringLiteral("quenlowe-claims-");
constexpr char kNameFile[] = "folder";
constexpr char kNameLock[] = "folder.lock";
// The most the file that names the folder holds.
constexpr off_t kMaxNameBytes = 4096;

// A folder of claims files as this process holds it.
struct sFolder
{
    int fd = -1;         // opened and checked once, never closed; -1: nothing shared there
    bool locks = true;   // false once its file system turned out to lock no file
    int lifeFd = -1;     // this process's lock of life there
    QByteArray lifeName; // and the name its lines carry; empty until it claims
};

// The process's tables, under lock; no file work is done under it.
struct sTables
{
    std::mutex lock;
    std::map<QByteArray, sFolder> folders; // by encoded path
    pid_t livesOf = 0;                     // the process the locks of life are of
    // Rung each time a thread of this process lets a claims file go.
    std::condition_variable letGo;
    std::uint64_t letGoCount = 0;
    std::set<QString> said; // the folders said not to share
    TSharedClaimsNotice notice;
    bool told = false;
};

sTables& Tables()
{
    // Never destroyed: threads may still claim while the process exits.
    static sTables* const tables = new sTables;
    return *tables;
}

std::atomic<TClaimsLockCall> gLockCall{nullptr};

int LockFile(int fd, int operation)
{
    const TClaimsLockCall call = gLockCall.load();
    return call != nullptr ? call(fd, operation) : ::flock(fd, operation);
}

// A process made by fork holds none of its parent's locks of life: closing
// the copies it was given leaves them to the parent. Under the tables' lock.
void ForgetParentsLives(sTables& tables)
{
    const pid_t self = ::getpid();
    if (tables.livesOf == self)
        return;
    for (auto& [folder, entry] : tables.folders) {
        if (entry.lifeFd >= 0)
            ::close(entry.lifeFd);
        entry.lifeFd = -1;
        entry.lifeName.clear();
    }
    tables.livesOf = self;
}

// Says in the log that nothing is shared in folder, once a folder, and tells
// the notice the first time after it was installed.
void SayNotShared(const QString& folder, const QString& why, int error)
{
    sTables& tables = Tables();
    TSharedClaimsNotice notice;
    {
        const std::lock_guard<std::mutex> guard(tables.lock);
        if (!tables.said.insert(folder).second)
            return;
        if (!tables.told && tables.notice) {
            tables.told = true;
            notice = tables.notice;
        }
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("SharedClaims"),
           QStringLiteral("Shared claims folder not used: each search keeps its own margin alone"), eLogLevel::Warning,
           folder + QStringLiteral(" (") + why + u')', error);
    if (notice)
        notice(folder, why);
}

// Why an open folder cannot hold claims: empty for a folder of the user's
// that nobody else may write in.
QString Distrust(int fd, int& error)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        error = errno;
        return QStringLiteral("cannot be read: ") + ErrnoReason(error);
    }
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("owned by user ") + QString::number(info.st_uid);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("others may write in it");
    return QString();
}

// The folder name of at opened without following a link in its place and
// checked: its descriptor, or -1 with why (and the system's error, -1 for
// none).
int OpenFolderAt(int at, const QByteArray& name, QString& why, int& error)
{
    error = -1;
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        why = error == ELOOP    ? QStringLiteral("a link")
              : error == ENOTDIR ? QStringLiteral("not a folder")
                                 : QStringLiteral("cannot be opened: ") + ErrnoReason(error);
        return -1;
    }
    why = Distrust(fd, error);
    if (why.isEmpty())
        return fd;
    ::close(fd);
    return -1;
}

// The names in the open folder, listed through a description of its own.
QList<QByteArray> EntryNames(int folderFd)
{
    QList<QByteArray> names;
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
        names.append(QByteArray(entry->d_name));
    ::closedir(dir);
    return names;
}

// Removes what was set aside in the folder kAsideKeptMs ago or more (a
// folder set aside only when it is empty).
void RemoveOldAsides(int folderFd)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QByteArray& name : EntryNames(folderFd)) {
        const qsizetype at = name.lastIndexOf(kAside);
        if (at < 0)
            continue;
        const QByteArray stamp = name.mid(at + qsizetype(sizeof kAside) - 1);
        const qsizetype dash = stamp.indexOf('-');
        bool read = false;
        const qint64 when = dash < 0 ? 0 : stamp.mid(dash + 1).toLongLong(&read);
        if (!read || now - when < kAsideKeptMs)
            continue;
        if (::unlinkat(folderFd, name.constData(), 0) != 0 && errno == EISDIR)
            ::unlinkat(folderFd, name.constData(), AT_REMOVEDIR);
    }
}

// Enters the folder's descriptor in the tables, the first one opened
// winning (fd -1: nothing is shared there, unless a descriptor comes
// later); what was set aside there long ago goes when it is entered. The
// descriptor the tables hold for it, -1 when nothing is shared there.
int Register(const QByteArray& folder, int fd)
{
    sTables& tables = Tables();
    bool entered = false;
    int held = -1;
    {
        const std::lock_guard<std::mutex> guard(tables.lock);
        sFolder& entry = tables.folders[folder];
        if (entry.fd < 0 && fd >= 0) {
            entry.fd = fd;
            entered = true;
        } else if (fd >= 0) {
            ::close(fd); // another thread opened it first
        }
        held = entry.locks ? entry.fd : -1;
    }
    if (entered)
        RemoveOldAsides(fd);
    return held;
}

// The descriptor through which the files of the folder (encoded path) are
// reached: opened and checked the first time the process asks, never again.
// -1 when nothing is shared there.
int FolderFd(const QByteArray& folder)
{
    sTables& tables = Tables();
    {
        const std::lock_guard<std::mutex> guard(tables.lock);
        const auto found = tables.folders.find(folder);
        if (found != tables.folders.end())
            return found->second.locks ? found->second.fd : -1;
    }
    QString why;
    int error = -1;
    const int fd = OpenFolderAt(AT_FDCWD, folder, why, error);
    if (fd < 0)
        SayNotShared(DecodeFileName(folder), why, error);
    return Register(folder, fd);
}

// The folder's file system locks no file: nothing is shared there any more.
void NoLocksIn(const QByteArray& folder, int error)
{
    sTables& tables = Tables();
    {
        const std::lock_guard<std::mutex> guard(tables.lock);
        tables.folders[folder].locks = false;
    }
    SayNotShared(DecodeFileName(folder), QStringLiteral("its files cannot be locked: ") + ErrnoReason(error), error);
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

// Whether the life file of the folder is held by a process that runs; a
// file nobody holds is deleted.
bool Alive(int folderFd, const QByteArray& name)
{
    const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        // Short of resources the claim is not given up on.
        return errno == EMFILE || errno == ENFILE || errno == ENOMEM;
    struct stat info;
    bool alive = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        int locked = -1;
        do
            locked = LockFile(fd, LOCK_SH | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        alive = locked != 0;
        if (!alive)
            ::unlinkat(folderFd, name.constData(), 0);
    }
    ::close(fd);
    return alive;
}

// Deletes the life files of the folder that no process holds, but own.
void SweepLives(int folderFd, const QByteArray& own)
{
    for (const QByteArray& name : EntryNames(folderFd))
        if (name.startsWith("life-") && name != "life-" + own)
            Alive(folderFd, name);
}

// This process's life name in the folder, its lock taken first when make
// asks for it; empty when there is none.
QByteArray LifeIn(const QByteArray& folder, int folderFd, bool make)
{
    sTables& tables = Tables();
    {
        const std::lock_guard<std::mutex> guard(tables.lock);
        ForgetParentsLives(tables);
        const QByteArray name = tables.folders[folder].lifeName;
        if (!name.isEmpty() || !make)
            return name;
    }
    const QByteArray name = QByteArray::number(qlonglong(::getpid())) + '-'
                            + QByteArray::number(qulonglong(QRandomGenerator::system()->generate64()), 16);
    // Made and locked under a name the readers do not look at, then named:
    // a life file is never seen unlocked while its process runs.
    const QByteArray fresh = "new-" + name;
    const QByteArray life = "life-" + name;
    int fd = ::openat(folderFd, fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QByteArray();
    if (LockFile(fd, LOCK_EX | LOCK_NB) != 0 || ::renameat(folderFd, fresh.constData(), folderFd, life.constData()) != 0) {
        ::unlinkat(folderFd, fresh.constData(), 0);
        ::close(fd);
        return QByteArray();
    }
    QByteArray held;
    {
        const std::lock_guard<std::mutex> guard(tables.lock);
        ForgetParentsLives(tables);
        sFolder& entry = tables.folders[folder];
        if (entry.lifeName.isEmpty()) {
            entry.lifeFd = std::exchange(fd, -1);
            entry.lifeName = name;
        }
        held = entry.lifeName;
    }
    if (fd >= 0) {
        // Another thread made one meanwhile.
        ::unlinkat(folderFd, life.constData(), 0);
        ::close(fd);
        return held;
    }
    SweepLives(folderFd, name);
    return name;
}

enum class eFileLock
{
    Taken,
    HeldTooLong, // by another process or thread, past kLockWait
    Unsupported, // the file system locks no file (error says how)
};

// Waits for the file's exclusive lock, within kLockWait. Another process
// rings no bell when it lets the lock go: it is tried again at growing
// pauses, or at once when a thread of this process lets a file go.
eFileLock LockWithin(int fd, int& error)
{
    sTables& tables = Tables();
    const auto until = std::chrono::steady_clock::now() + kLockWait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        std::uint64_t rung = 0;
        {
            const std::lock_guard<std::mutex> guard(tables.lock);
            rung = tables.letGoCount;
        }
        if (LockFile(fd, LOCK_EX | LOCK_NB) == 0)
            return eFileLock::Taken;
        error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            return eFileLock::Unsupported;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return eFileLock::HeldTooLong;
        std::unique_lock<std::mutex> guard(tables.lock);
        tables.letGo.wait_until(guard, std::min(until, now + pause), [&] { return tables.letGoCount != rung; });
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// Closes a claims file, which lets its lock go, and rings for the threads
// of this process that wait for it.
void LetGo(int fd)
{
    ::close(fd);
    sTables& tables = Tables();
    {
        const std::lock_guard<std::mutex> guard(tables.lock);
        ++tables.letGoCount;
    }
    tables.letGo.notify_all();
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

// Moves what is at file in the folder out of the way, under a name of its
// own beside it, and removes what was set aside there long ago.
bool SetAside(int folderFd, const QByteArray& file, const QString& path, const QString& why)
{
    const QByteArray stamp = kAside + QByteArray::number(qlonglong(::getpid())) + '-'
                             + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    if (RenameAtNoReplace(folderFd, file.constData(), folderFd, (file + stamp).constData()) != 0) {
        LogAdd(kUnit, __LINE__, QStringLiteral("TSharedClaims"),
               QStringLiteral("Shared claims file could not be set aside: nothing shared"), eLogLevel::Warning,
               path + QStringLiteral(" (") + why + u')', errno);
        return false;
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("TSharedClaims"), QStringLiteral("Shared claims file set aside: ") + why,
           eLogLevel::Warning, path + QStringLiteral(" -> ") + path + QString::fromLatin1(stamp));
    RemoveOldAsides(folderFd);
    return true;
}

// Why nothing can be shared: the place and the reason.
struct sNotShared
{
    QString place;
    QString why;
    int error = -1;
};

QString WithoutTrailingSlashes(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The claims' folder in the user's runtime folder, made there when missing
// and entered in the tables: its path, or empty with why.
QString RuntimeFolder(const QString& runtime, sNotShared& fault)
{
    fault.place = runtime;
    QByteArray bytes;
    if (!runtime.startsWith(u'/') || !EncodeFileName(runtime, bytes)) {
        fault.why = QStringLiteral("not an absolute path");
        return QString();
    }
    const TFileHandle base(OpenFolderAt(AT_FDCWD, bytes, fault.why, fault.error));
    if (!base.IsOpen())
        return QString();
    const QString path = WithoutTrailingSlashes(runtime) + u'/' + QLatin1String(kRuntimeName);
    fault.place = path;
    if (::mkdirat(base.Get(), kRuntimeName, 0700) != 0 && errno != EEXIST) {
        fault.error = errno;
        fault.why = QStringLiteral("cannot be made: ") + ErrnoReason(fault.error);
        return QString();
    }
    const int fd = OpenFolderAt(base.Get(), kRuntimeName, fault.why, fault.error);
    QByteArray key;
    if (fd < 0 || !EncodeFileName(path, key)) {
        if (fd >= 0)
            ::close(fd);
        return QString();
    }
    Register(key, fd);
    return path;
}

// The folder named in the keep folder, as bytes; empty when none is named
// there, or by a file that is not the user's alone.
QByteArray ReadNamed(int keepFd)
{
    const TFileHandle fd(::openat(keepFd, kNameFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info;
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_size > kMaxNameBytes)
        return QByteArray();
    QByteArray bytes = ReadAll(fd.Get());
    if (bytes.size() > kMaxNameBytes || !bytes.endsWith('\n'))
        return QByteArray();
    bytes.chop(1);
    if (!bytes.startsWith('/') || bytes.contains('\n') || bytes.contains('\0'))
        return QByteArray();
    return bytes;
}

// Names the folder in the keep folder: written whole beside, then renamed
// over what named another.
bool KeepName(int keepFd, const QByteArray& folder)
{
    const QByteArray temporary = TemporaryNameBeside(kNameFile);
    TFileHandle fd(::openat(keepFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsOpen())
        return false;
    const QByteArray line = folder + '\n';
    const bool written = WriteAll(fd.Get(), line.constData(), std::size_t(line.size())) && fd.Close();
    if (written && ::renameat(keepFd, temporary.constData(), keepFd, kNameFile) == 0)
        return true;
    ::unlinkat(keepFd, temporary.constData(), 0);
    return false;
}

// The claims' folder that the keep folder names, made in the temporary
// folder when none that can be trusted is named, and entered in the tables:
// its path, or empty with why.
QString KeptFolder(const sClaimsPlaces& places, sNotShared& fault)
{
    fault.place = places.keep;
    QByteArray keep;
    if (!places.keep.startsWith(u'/') || !EncodeFileName(places.keep, keep)) {
        fault.why = QStringLiteral("no folder of the user's to keep the name of the claims' folder in");
        return QString();
    }
    if (const int made = CreateFolderPath(places.keep, kFolderModePrivate); made != 0) {
        fault.why = QStringLiteral("cannot be made");
        fault.error = made;
        return QString();
    }
    const TFileHandle folder(OpenFolderAt(AT_FDCWD, keep, fault.why, fault.error));
    if (!folder.IsOpen())
        return QString();
    // One process at a time looks for the folder and makes it, so that all
    // end up sharing one. A lock that cannot be had within its bound is gone
    // around: at worst two folders are made, each shared by some.
    const TFileHandle lock(::openat(folder.Get(), kNameLock, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    int lockError = 0;
    if (lock.IsOpen())
        LockWithin(lock.Get(), lockError);
    QList<QByteArray> made;
    for (int attempt = 0;; ++attempt) {
        const QByteArray named = ReadNamed(folder.Get());
        if (!named.isEmpty()) {
            QString why;
            int error = -1;
            const int fd = OpenFolderAt(AT_FDCWD, named, why, error);
            if (fd >= 0) {
                // Folders made here that another process's name replaced.
                for (const QByteArray& mine : made)
                    if (mine != named)
                        ::rmdir(mine.constData());
                Register(named, fd);
                return DecodeFileName(named);
            }
            LogAdd(kUnit, __LINE__, QStringLiteral("SharedClaimsFolder"),
                   QStringLiteral("Shared claims folder named not used: another is made"), eLogLevel::Warning,
                   DecodeFileName(named) + QStringLiteral(" (") + why + u')', error);
        }
        if (attempt == 2) {
            fault.place = places.temp;
            fault.why = QStringLiteral("the folders made there cannot be trusted");
            return QString();
        }
        const QString fresh = CreateFreshFolder(places.temp, kFreshPrefix);
        QByteArray bytes;
        if (fresh.isEmpty() || !EncodeFileName(fresh, bytes)) {
            fault.place = places.temp;
            fault.why = QStringLiteral("no folder can be made in it");
            fault.error = GetLastError();
            return QString();
        }
        made.append(bytes);
        if (!KeepName(folder.Get(), bytes)) {
            fault.error = errno;
            fault.why = QStringLiteral("the name of the claims' folder cannot be kept in it: ") + ErrnoReason(fault.error);
            ::rmdir(bytes.constData());
            return QString();
        }
    }
}

} // namespace

sClaimsPlaces DefaultClaimsPlaces()
{
    sClaimsPlaces places;
    places.runtime = DecodeFileName(qgetenv("XDG_RUNTIME_DIR"));
    places.temp = QDir::tempPath();
    QString cache = DecodeFileName(qgetenv("XDG_CACHE_HOME"));
    if (!cache.startsWith(u'/')) {
        const QString home = GetUserProfileDir();
        cache = home.startsWith(u'/') ? WithoutTrailingSlashes(home) + QStringLiteral("/.cache") : QString();
    }
    if (!cache.isEmpty())
        places.keep = WithoutTrailingSlashes(cache) + QStringLiteral("/quenlowe-claims");
    return places;
}

QString SharedClaimsFolderOf(const sClaimsPlaces& places)
{
    sNotShared fault;
    if (!places.runtime.isEmpty()) {
        const QString folder = RuntimeFolder(places.runtime, fault);
        if (!folder.isEmpty())
            return folder;
        LogAdd(kUnit, __LINE__, QStringLiteral("SharedClaimsFolder"),
               QStringLiteral("Runtime folder not used for the shared claims: they go to the temporary folder"),
               eLogLevel::Warning, fault.place + QStringLiteral(" (") + fault.why + u')', fault.error);
        fault = sNotShared();
    }
    const QString folder = KeptFolder(places, fault);
    if (folder.isEmpty())
        SayNotShared(fault.place, fault.why, fault.error);
    return folder;
}

QString SharedClaimsFolder()
{
    static const QString folder = SharedClaimsFolderOf(DefaultClaimsPlaces());
    return folder;
}

void SetSharedClaimsNotice(TSharedClaimsNotice notice)
{
    sTables& tables = Tables();
    const std::lock_guard<std::mutex> guard(tables.lock);
    tables.notice = std::move(notice);
    tables.told = false;
}

void SetSharedClaimsLockCall(TClaimsLockCall call)
{
    gLockCall.store(call);
}

TSharedClaims::TSharedClaims(const QString& path)
{
    QByteArray name;
    if (path.isEmpty() || !EncodeFileName(path, name))
        return;
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray file = name.mid(slash + 1);
    if (file.isEmpty() || file == "." || file == "..")
        return;
    folder_ = slash > 0 ? name.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    folderFd_ = FolderFd(folder_);
    if (folderFd_ < 0)
        return;
    QByteArray carried; // the lines of a file set aside while its lock was held
    // A few tries: what is in the file's place may be set aside, by this
    // process or another, between them.
    for (int attempt = 0; attempt < 4 && fd_ < 0; ++attempt) {
        const int fd = ::openat(folderFd_, file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0) {
            // A link, a folder or a socket.
            if ((errno == ELOOP || errno == EISDIR || errno == ENXIO)
                && SetAside(folderFd_, file, path, QStringLiteral("not a regular file of the user")))
                continue;
            break;
        }
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1) {
            ::close(fd);
            if (SetAside(folderFd_, file, path, QStringLiteral("not a regular file of the user")))
                continue;
            break;
        }
        int error = 0;
        const eFileLock locked = LockWithin(fd, error);
        if (locked == eFileLock::Unsupported) {
            // Nothing set aside: no file there can be locked.
            ::close(fd);
            NoLocksIn(folder_, error);
            break;
        }
        if (locked == eFileLock::HeldTooLong) {
            carried = ReadAll(fd);
            ::close(fd);
            if (SetAside(folderFd_, file, path, QStringLiteral("its lock was held too long")))
                continue;
            break;
        }
        // Still the file of that name, not one set aside meanwhile.
        struct stat named;
        if (::fstatat(folderFd_, file.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != info.st_ino
            || named.st_dev != info.st_dev) {
            LetGo(fd);
            continue;
        }
        fd_ = fd;
    }
    const QByteArray bytes = fd_ >= 0 ? ReadAll(fd_) : QByteArray();
    if (fd_ < 0 || bytes.size() > kMaxClaimsBytes) {
        if (fd_ >= 0)
            LetGo(fd_);
        fd_ = -1;
        return;
    }
    self_ = LifeIn(folder_, folderFd_, false);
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
                                                                           || Alive(folderFd_, "life-" + claim.holder))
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
    LetGo(fd_);
}

std::uint64_t TSharedClaims::Others(const QString& key, std::uint64_t most, int* disbelieved) const
{
    const QByteArray own = KeyOf(key);
    std::uint64_t others = 0;
    for (const sClaim& claim : claims_) {
        if (!self_.isEmpty() && claim.holder == self_ && claim.key == own)
            continue;
        if (claim.value > most) {
            if (disbelieved != nullptr)
                ++*disbelieved;
            continue;
        }
        others += std::min(claim.value, ~std::uint64_t(0) - others);
    }
    return others;
}

void TSharedClaims::Set(const QString& key, std::uint64_t value)
{
    if (fd_ < 0)
        return;
    if (self_.isEmpty() && value > 0)
        self_ = LifeIn(folder_, folderFd_, true);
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
