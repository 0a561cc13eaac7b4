#include "platform/ShellFileOp.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include "platform/FileAccess.h"
#include "platform/FileCopy.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/RenameAt.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

int Fail(int code)
{
    SetLastError(code);
    return code;
}

// The system calls below take texts: the codec gives their bytes, and a text
// that names no file fails with the codec's error. Each sets the last error
// when it fails; the int forms return it (0 on success).
bool StatOf(const QString& path, struct stat& st, bool followLink)
{
    QByteArray bytes;
    if (!EncodePath(path, bytes))
        return false;
    if ((followLink ? ::stat(bytes.constData(), &st) : ::lstat(bytes.constData(), &st)) != 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    return true;
}

bool Lstat(const QString& path, struct stat& st)
{
    return StatOf(path, st, false);
}

bool Stat(const QString& path, struct stat& st)
{
    return StatOf(path, st, true);
}

int Unlink(const QString& path)
{
    QByteArray bytes;
    if (!EncodePath(path, bytes))
        return GetLastError();
    return ::unlink(bytes.constData()) == 0 ? ERROR_SUCCESS : SetLastErrorFromErrno(path);
}

int Rmdir(const QString& path)
{
    QByteArray bytes;
    if (!EncodePath(path, bytes))
        return GetLastError();
    return ::rmdir(bytes.constData()) == 0 ? ERROR_SUCCESS : SetLastErrorFromErrno(path);
}

int Mkdir(const QString& path, mode_t mode)
{
    QByteArray bytes;
    if (!EncodePath(path, bytes))
        return GetLastError();
    return ::mkdir(bytes.constData(), mode) == 0 ? ERROR_SUCCESS : SetLastErrorFromErrno(path);
}

bool IsRealFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode);
}

QStringList ChildNames(const QString& folder, int& error)
{
    QStringList names;
    TFindFile find;
    WIN32_FIND_DATAW data;
    error = ERROR_SUCCESS;
    if (!find.First(folder + QStringLiteral("/*"), data)) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            error = GetLastError();
        return names;
    }
    do
        names.append(FindDataName(data));
    while (find.Next(data));
    return names;
}

// Deletes a file, a link or a whole folder (links are removed, never entered).
int RemoveTree(const QString& path)
{
    struct stat st {};
    if (!Lstat(path, st))
        return GetLastError();
    if (!IsRealFolder(st))
        return Unlink(path);
    int error = ERROR_SUCCESS;
    const QStringList names = ChildNames(path, error);
    if (error != ERROR_SUCCESS)
        return Fail(error);
    for (const QString& name : names)
        if (const int code = RemoveTree(path + u'/' + name); code != ERROR_SUCCESS)
            return code;
    return Rmdir(path);
}

void KeepModeAndTimes(const QString& path, const struct stat& from, bool link)
{
    QByteArray encoded;
    if (!EncodePath(path, encoded))
        return;
    if (!link)
        ::chmod(encoded.constData(), from.st_mode & 0777);
    const timespec times[2] = {from.st_atim, from.st_mtim};
    ::utimensat(AT_FDCWD, encoded.constData(), times, link ? AT_SYMLINK_NOFOLLOW : 0);
}

int CopyLink(const QString& source, const QString& target, const struct stat& from, bool replace)
{
    QString linkTarget;
    if (!ReadSymbolicLink(source, linkTarget))
        return GetLastError();
    struct stat existing {};
    if (replace && Lstat(target, existing)) {
        if (IsRealFolder(existing))
            return Fail(ERROR_ALREADY_EXISTS);
        if (const int code = Unlink(target); code != ERROR_SUCCESS)
            return code;
    }
    if (!CreateSymbolicLinkW(target, linkTarget, 0))
        return GetLastError();
    KeepModeAndTimes(target, from, true);
    return ERROR_SUCCESS;
}

int CopyItem(const QString& source, const struct stat& from, const QString& target, bool replace);

int CopyFolder(const QString& source, const struct stat& from, const QString& target, bool replace)
{
    struct stat existing {};
    bool created = false;
    if (Lstat(target, existing)) {
        if (!replace || !IsRealFolder(existing))
            return Fail(ERROR_ALREADY_EXISTS);
    } else {
        if (const int code = Mkdir(target, 0700); code != ERROR_SUCCESS)
            return code;
        created = true;
    }
    int error = ERROR_SUCCESS;
    const QStringList names = ChildNames(source, error);
    for (qsizetype i = 0; error == ERROR_SUCCESS && i < names.size(); ++i) {
        const QString child = source + u'/' + names[i];
        struct stat st {};
        error = Lstat(child, st) ? CopyItem(child, st, target + u'/' + names[i], true) : GetLastError();
    }
    if (error != ERROR_SUCCESS) {
        if (created)
            RemoveTree(target);
        return Fail(error);
    }
    KeepModeAndTimes(target, from, false);
    return ERROR_SUCCESS;
}

int CopyItem(const QString& source, const struct stat& from, const QString& target, bool replace)
{
    if (S_ISLNK(from.st_mode))
        return CopyLink(source, target, from, replace);
    if (S_ISDIR(from.st_mode))
        return CopyFolder(source, from, target, replace);
    if (!S_ISREG(from.st_mode))
        return Fail(ERROR_NOT_SUPPORTED); // a FIFO or device node has no contents to copy
    struct stat existing {};
    if (replace && Lstat(target, existing)) {
        if (IsRealFolder(existing))
            return Fail(ERROR_ALREADY_EXISTS);
        if (S_ISLNK(existing.st_mode))
            if (const int code = Unlink(target); code != ERROR_SUCCESS)
                return code; // replace the link, not the file it points at
    }
    if (!CopyFileW(source, target, !replace))
        return GetLastError();
    KeepModeAndTimes(target, from, false);
    return ERROR_SUCCESS;
}

int MoveItem(const QString& source, const struct stat& from, const QString& target, bool replace)
{
    QByteArray src;
    QByteArray dst;
    if (!EncodePath(source, src) || !EncodePath(target, dst))
        return GetLastError();
    struct stat existing {};
    const bool targetExists = Lstat(target, existing);
    if (targetExists && !replace)
        return Fail(ERROR_ALREADY_EXISTS);
    if (targetExists && IsRealFolder(existing) != IsRealFolder(from))
        return Fail(ERROR_ALREADY_EXISTS);
    if (targetExists && IsRealFolder(existing)) {
        // A folder moved onto a folder merges into it, as the shell does.
        int error = ERROR_SUCCESS;
        const QStringList names = ChildNames(source, error);
        for (qsizetype i = 0; error == ERROR_SUCCESS && i < names.size(); ++i) {
            const QString child = source + u'/' + names[i];
            struct stat st {};
            error = Lstat(child, st) ? MoveItem(child, st, target + u'/' + names[i], true) : GetLastError();
        }
        if (error != ERROR_SUCCESS)
            return Fail(error);
        return Rmdir(source);
    }

    int result = 0;
    if (targetExists) {
        result = ::rename(src.constData(), dst.constData()); // replaces the file in one step
    } else {
        result = RenameNoReplace(src.constData(), dst.constData());
    }
    if (result == 0)
        return ERROR_SUCCESS;
    if (errno != EXDEV)
        return SetLastErrorFromErrno(source);

    // Another file system: copy, then delete the source. A failed copy has
    // removed its partial target, so the source stays whole.
    if (const int copied = CopyItem(source, from, target, replace); copied != ERROR_SUCCESS)
        return copied;
    return RemoveTree(source);
}

// The first free "name (n).ext" beside the taken target.
QString FreeName(const QString& target)
{
    const qsizetype sep = target.lastIndexOf(u'/');
    const QString folder = target.left(sep + 1);
    const QString name = target.mid(sep + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    struct stat st {};
    for (int n = 2;; ++n) {
        const QString candidate = folder + base + QStringLiteral(" (") + QString::number(n) + u')' + ext;
        if (!Lstat(candidate, st))
            return candidate;
    }
}

int ForceParent(const QString& target)
{
    const qsizetype sep = target.lastIndexOf(u'/');
    if (sep <= 0)
        return ERROR_SUCCESS;
    const QString parent = target.left(sep);
    struct stat st {};
    if (Stat(parent, st))
        return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : Fail(ERROR_PATH_NOT_FOUND);
    return CreateFolderPath(parent, 0777) == ERROR_SUCCESS ? ERROR_SUCCESS : Fail(ERROR_PATH_NOT_FOUND);
}

int OnePair(int func, const QString& source, QString target, std::uint16_t flags, bool& anyAborted)
{
    struct stat from {};
    if (!Lstat(source, from))
        return GetLastError();
    // A target that names no file is refused before anything is compared or made.
    if (QByteArray bytes; !EncodePath(target, bytes))
        return GetLastError();
    const QString cleanSource = AbsoluteCleanPath(source);
    const QString cleanTarget = AbsoluteCleanPath(target);
    if (cleanSource == cleanTarget || cleanTarget.startsWith(cleanSource + u'/'))
        return Fail(ERROR_INVALID_PARAMETER); // onto or into itself
    bool replace = false;
    struct stat existing {};
    if (Lstat(target, existing)) {
        if (existing.st_dev == from.st_dev && existing.st_ino == from.st_ino)
            return Fail(ERROR_INVALID_PARAMETER); // another name of the same file
        if (flags & FOF_RENAMEONCOLLISION) {
            target = FreeName(target);
        } else if (flags & FOF_NOCONFIRMATION) {
            replace = true;
        } else {
            anyAborted = true; // nobody to ask: keep the existing item
            return ERROR_SUCCESS;
        }
    }
    if (const int made = ForceParent(target); made != ERROR_SUCCESS)
        return made;
    return func == FO_MOVE ? MoveItem(source, from, target, replace) : CopyItem(source, from, target, replace);
}

// $XDG_DATA_HOME, else ~/.local/share, read as bytes: the user's Trash is there.
QString DataHome()
{
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (xdg.startsWith('/'))
        return DecodeFileName(xdg);
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return DecodeFileName(home) + QStringLiteral("/.local/share");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// The top folder of the volume that holds the folder: the last one upwards
// still on its device.
QString VolumeTop(const QString& folder, dev_t device)
{
    QString top = folder;
    while (top != QLatin1String("/")) {
        const qsizetype sep = top.lastIndexOf(u'/');
        const QString up = sep <= 0 ? QStringLiteral("/") : top.left(sep);
        struct stat st {};
        if (!Stat(up, st) || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

bool IsPrivateFolder(const QString& folder)
{
    struct stat st {};
    return Lstat(folder, st) && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The Trash that takes an item of the folder (the item itself on device), and
// the base its info paths are written against: the user's own Trash when it
// is on the same volume, else the volume's shared ".Trash/<uid>" (a sticky
// folder that is no link) or the volume's own ".Trash-<uid>". Empty when none
// can be had.
QString TrashFor(const QString& folder, dev_t device, QString& base)
{
    const QString home = DataHome();
    struct stat st {};
    if (!home.isEmpty() && CreateFolderPath(home, 0700) == ERROR_SUCCESS && Stat(home, st) && st.st_dev == device) {
        base.clear(); // absolute paths in the user's own Trash
        const QString trash = home + QStringLiteral("/Trash");
        Mkdir(trash, 0700);
        return trash;
    }
    const QString top = VolumeTop(folder, device);
    base = top;
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    struct stat sharedStat {};
    if (Lstat(shared, sharedStat) && S_ISDIR(sharedStat.st_mode) && (sharedStat.st_mode & S_ISVTX) != 0) {
        const QString mine = shared + u'/' + uid;
        Mkdir(mine, 0700);
        if (IsPrivateFolder(mine))
            return mine;
    }
    const QString own = (top == QLatin1String("/") ? QString() : top) + QStringLiteral("/.Trash-") + uid;
    Mkdir(own, 0700);
    return IsPrivateFolder(own) ? own : QString();
}

// Moves a file, folder or link to the Trash as the freedesktop Trash has it:
// its info file first (made exclusively, which reserves the name), then the
// item itself, renamed into the Trash of its own volume. A link goes as
// itself, whatever it points at. Path= holds the item's bytes percent-encoded.
// The item is the entry of the open folder dirFd that path names.
int TrashItem(const QString& path, const struct stat& item, int dirFd, const QByteArray& entry)
{
    const QString absolute = AbsoluteCleanPath(path);
    const qsizetype sep = absolute.lastIndexOf(u'/');
    const QString folder = sep <= 0 ? QStringLiteral("/") : absolute.left(sep);
    const QString name = absolute.mid(sep + 1);
    if (name.isEmpty())
        return Fail(ERROR_ACCESS_DENIED); // the root
    QString base;
    const QString trash = TrashFor(folder, item.st_dev, base);
    const QString files = trash + QStringLiteral("/files");
    const QString infos = trash + QStringLiteral("/info");
    if (trash.isEmpty() || CreateFolderPath(files, 0700) != ERROR_SUCCESS
        || CreateFolderPath(infos, 0700) != ERROR_SUCCESS)
        return Fail(ERROR_ACCESS_DENIED);
    const QString shown = base.isEmpty() ? absolute : absolute.mid(base.size() + (base == QLatin1String("/") ? 0 : 1));
    QByteArray shownBytes;
    if (!EncodeFileName(shown, shownBytes))
        return GetLastError();
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    const QByteArray info =
        "[Trash Info]\nPath=" + shownBytes.toPercentEncoding("/") + "\nDeletionDate=" + now.toUtf8() + '\n';
    for (int n = 1; n < 10000; ++n) {
        const QString trashed = n == 1 ? name : name + u'.' + QString::number(n);
        QByteArray infoPath;
        QByteArray target;
        if (!EncodePath(infos + u'/' + trashed + QStringLiteral(".trashinfo"), infoPath)
            || !EncodePath(files + u'/' + trashed, target))
            return GetLastError();
        TFileHandle fd(::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.IsOpen()) {
            if (errno == EEXIST)
                continue;
            return Fail(ERROR_ACCESS_DENIED);
        }
        const bool written = WriteAll(fd.Get(), info.constData(), std::size_t(info.size()));
        const bool closed = fd.Close();
        int moved = -1;
        if (written && closed)
            moved = RenameAtNoReplace(dirFd, entry.constData(), AT_FDCWD, target.constData());
        if (moved == 0) {
            SetLastError(ERROR_SUCCESS);
            return ERROR_SUCCESS;
        }
        const int err = errno;
        ::unlink(infoPath.constData());
        if (written && closed && err == EEXIST)
            continue; // a stray item without its info file holds the name
        return Fail(ERROR_ACCESS_DENIED);
    }
    return Fail(ERROR_ACCESS_DENIED);
}

} // namespace

int ShellFileOperation(int func, const QStringList& sources, const QStringList& targets, std::uint16_t flags,
                       bool& anyAborted)
{
    anyAborted = false;
    if ((func != FO_MOVE && func != FO_COPY) || targets.isEmpty()
        || ((flags & FOF_MULTIDESTFILES) && sources.size() != targets.size()))
        return Fail(ERROR_INVALID_PARAMETER);
    bool intoFolder = !(flags & FOF_MULTIDESTFILES);
    if (intoFolder && sources.size() == 1) {
        struct stat st {};
        intoFolder = Stat(targets.front(), st) && S_ISDIR(st.st_mode);
    }
    for (qsizetype i = 0; i < sources.size(); ++i) {
        QString source = sources[i];
        while (source.size() > 1 && source.endsWith(u'/'))
            source.chop(1);
        QString target = (flags & FOF_MULTIDESTFILES) ? targets[i] : targets.front();
        if (intoFolder) {
            const qsizetype sep = source.lastIndexOf(u'/');
            target = (target.endsWith(u'/') ? target : target + u'/') + source.mid(sep + 1);
        }
        if (const int code = OnePair(func, source, target, flags, anyAborted); code != ERROR_SUCCESS)
            return code;
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

int MoveToTrash(const QString& path)
{
    struct stat st {};
    if (!Lstat(path, st))
        return GetLastError();
    TFileHandle dir;
    QByteArray name;
    if (const int code = OpenParentFolder(path, dir, name); code != ERROR_SUCCESS)
        return code;
    return MoveToTrashAt(dir.Get(), name, path);
}

int MoveToTrashAt(int dirFd, const QByteArray& name, const QString& path)
{
    struct stat st {};
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return SetLastErrorFromErrno(path);
    return TrashItem(path, st, dirFd, name);
}
