#include "lib/LibGenSystemFolders.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include "lib/LibGenPaths.h"
#include "platform/FileAccess.h"
#include "platform/FileCopy.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"
#include "platform/SystemPath.h"
#include "platform/UserAccount.h"
#include "platform/WinError.h"

namespace {

QString WithoutTrailingDelim(QString path)
{
    while (path.size() > 1 && path.endsWith(QChar(PathDelim)))
        path.chop(1);
    return path;
}

bool SameText(const QString& a, const QString& b, qsizetype count, bool caseSensitive)
{
    for (qsizetype i = 0; i < count; ++i) {
        const QChar x = a[i];
        const QChar y = b[i];
        if (x == y)
            continue;
        if (caseSensitive || (x.toLower() != y.toLower() && x.toUpper() != y.toUpper()))
            return false;
    }
    return true;
}

bool IsInside(const QString& folder, const QString& path, bool caseSensitive)
{
    if (folder.size() == 1 && folder[0] == QChar(PathDelim)) // the root holds everything
        return path.size() > 1 && path[0] == QChar(PathDelim);
    return path.size() > folder.size() && path[folder.size()] == QChar(PathDelim)
           && SameText(folder, path, folder.size(), caseSensitive);
}

const TSystemFolders& SystemFolders()
{
    static const TSystemFolders folders =
        MakeSystemFolders(GetUserProfileDir(), GetOtherUsersHomes(), QDir::tempPath(),
                          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    return folders;
}

bool In(const QString& folder, const QString& path)
{
    return !folder.isEmpty() && IsPathInFolder(folder, path, 1, true);
}

bool IsTrashName(const QString& name)
{
    if (name == QLatin1String(".Trash"))
        return true;
    if (!name.startsWith(QLatin1String(".Trash-")) || name.size() == 7)
        return false;
    for (qsizetype i = 7; i < name.size(); ++i)
        if (!name[i].isDigit() || name[i].unicode() > 127)
            return false;
    return true;
}

} // namespace

bool IsPathInFolder(const QString& folder, const QString& path, int mode, bool caseSensitive)
{
    const bool same = folder.size() == path.size() && SameText(folder, path, folder.size(), caseSensitive);
    switch (mode) {
    case 0: return same;
    case 1: return same || IsInside(folder, path, caseSensitive);
    case 2: return IsInside(folder, path, caseSensitive);
    default: return false;
    }
}

QString GetPathHead(const QString& path, int n)
{
    if (n <= 0)
        return QString();
    int seen = 0;
    for (qsizetype i = 0; i < path.size(); ++i)
        if (path[i] == QChar(PathDelim) && ++seen == n)
            return path.left(i);
    return path;
}

QString ExtractParentDir(const QString& path, int n)
{
    QString result = path;
    for (int i = 0; i < n; ++i) {
        const qsizetype sep = result.lastIndexOf(QChar(PathDelim));
        if (sep < 0)
            return QString();
        result.truncate(sep);
    }
    return result;
}

bool IsUNCPath(const QString& path)
{
    return path.startsWith(kNetworkPathPrefix);
}

TSystemFolders MakeSystemFolders(const QString& home, const QStringList& otherHomes, const QString& temp,
                                 const QString& config)
{
    // The folders the Windows build knew as WINDIR, the program-files
    // folders and the common application data, in their Linux places.
    TSystemFolders f;
    for (const char* dir : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/proc",
                            "/root", "/run", "/sbin", "/snap", "/sys", "/usr", "/var"})
        f.system.append(QString::fromLatin1(dir));
    f.notSystem = QStringLiteral("/var/tmp");
    f.profile = WithoutTrailingDelim(home);
    if (f.profile == QStringLiteral("/"))
        f.profile.clear(); // a home at the root would hold everything
    f.usersRoots.append(QStringLiteral("/home"));
    for (const QString& given : otherHomes) {
        const QString other = WithoutTrailingDelim(given);
        if (!other.startsWith(QChar(PathDelim)) || other.size() < 2 || f.usersRoots.contains(other))
            continue;
        if (!f.profile.isEmpty() && IsPathInFolder(other, f.profile, 1, true))
            continue;
        f.usersRoots.append(other);
    }
    f.temp = WithoutTrailingDelim(temp);
    f.appData = WithoutTrailingDelim(config);
    return f;
}

bool IsSystemFolder(const QString& path, const QString& named)
{
    return IsSystemFolderIn(SystemFolders(), path, named);
}

bool IsSystemFolderIn(const TSystemFolders& f, const QString& path, const QString& named)
{
    // A system folder the named folder lies in was chosen with it.
    const auto leftOut = [&](const QString& folder) { return In(folder, path) && !In(folder, named); };
    if (IsPathInFolder(f.notSystem, path, 1, true))
        return false;
    if (leftOut(f.appData))
        return true; // the user's own configuration
    if (In(f.temp, path) || In(f.profile, path))
        return false;
    for (const QString& root : f.usersRoots)
        if (leftOut(root))
            return true; // another user's home, or the users' root itself
    for (const QString& dir : f.system)
        if (leftOut(dir))
            return true;
    return false;
}

bool IsRecycleBinFolder(const QString& path)
{
    static const QString homeTrash =
        WithoutTrailingDelim(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        + QStringLiteral("/Trash");
    if (path == homeTrash)
        return true;
    const qsizetype sep = path.lastIndexOf(QChar(PathDelim));
    return sep >= 0 && IsTrashName(path.mid(sep + 1));
}

bool IsRecycleBinEntry(const QString& folder, const QString& name)
{
    if (name.isEmpty() || name.contains(QChar(PathDelim)))
        return false;
    const QString parent = folder.endsWith(QChar(PathDelim)) ? folder.left(folder.size() - 1) : folder;
    return IsRecycleBinFolder(parent + QChar(PathDelim) + name);
}

QString MappedNetworkName(const std::vector<sMountEntry>& mounts, const QString& path)
{
    const int index = FindMountOfPath(mounts, path);
    if (index < 0)
        return QString();
    const sMountEntry& mount = mounts[std::size_t(index)];
    QString source = mount.source;
    if (IsSmbMount(mount) && source.size() > 2) {
        source.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (source.startsWith(QLatin1Char('/')))
            source.remove(0, 1);
        return kNetworkPathPrefix + source;
    }
    return QString();
}

QString MappedNetworkName(const QByteArray& mountInfo, const QString& path)
{
    return MappedNetworkName(ParseMountInfo(mountInfo), path);
}

QString GetMappedDriveUNC(const QByteArray& path)
{
    if (path.isEmpty())
        return QString();
    return MappedNetworkName(ReadMountTable(), DecodeFileName(path));
}

int ForceDirectoriesErr(const QString& folder)
{
    return CreateFolderPath(folder, kFolderModeUser);
}

int ForcePrivateDirErr(const QString& folder)
{
    const int made = CreateFolderPath(folder, kFolderModePrivate);
    if (made != ERROR_SUCCESS)
        return made;
    QByteArray path;
    if (!EncodePath(WithoutTrailingDelim(folder), path))
        return GetLastError();
    // Checked and narrowed through one descriptor, so a link swapped in
    // between cannot redirect the change.
    const TFileHandle fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsOpen()) {
        const int err = errno == ELOOP || errno == ENOTDIR ? ERROR_ACCESS_DENIED : ErrnoToWinError(errno);
        SetLastError(err);
        return err;
    }
    struct stat st {};
    int result = ERROR_SUCCESS;
    if (::fstat(fd.Get(), &st) != 0)
        result = ErrnoToWinError(errno);
    else if (st.st_uid != ::geteuid())
        result = ERROR_ACCESS_DENIED;
    else if ((st.st_mode & 077) != 0 && ::fchmod(fd.Get(), st.st_mode & 0700) != 0)
        result = ErrnoToWinError(errno);
    SetLastError(result);
    return result;
}

int CopyFileMakeDir(const QString& source, const QString& target, bool failIfExists)
{
    if (CopyFileW(source, target, failIfExists))
        return ERROR_SUCCESS;
    const int err = GetLastError();
    if (err != ERROR_PATH_NOT_FOUND)
        return err;
    const int made = ForceDirectoriesErr(ExtractParentDir(target, 1));
    if (made != ERROR_SUCCESS)
        return made;
    return CopyFileW(source, target, failIfExists) ? ERROR_SUCCESS : GetLastError();
}

QString ReplaceInvalidFileNameChars(QString text, QChar replacement, bool includeBackslash)
{
    for (QChar& c : text) { // detaches a shared text first
        switch (c.unicode()) {
        case 0: case u'/': case u':': case u'*': case u'?': case u'<': case u'>': case u'|': case u'"':
            c = replacement;
            break;
        case u'\\':
            if (includeBackslash)
                c = replacement;
            break;
        default:
            break;
        }
    }
    return text;
}

int FindInvalidFileNameChar(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        switch (name[i].unicode()) {
        case 0: case u'"': case u'*': case u'/': case u':': case u'<': case u'>': case u'?': case u'\\': case u'|':
            return int(i);
        default:
            break;
        }
    }
    return -1;
}
