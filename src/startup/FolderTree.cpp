#include "startup/FolderTree.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "platform/WinError.h"

namespace {

// Entry names of a folder (not "." and ".."), sorted; empty when it cannot
// be read.
QStringList EntryNames(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if ((name[0] == '.' && name[1] == 0) || (name[0] == '.' && name[1] == '.' && name[2] == 0))
            continue;
        names.append(QFile::decodeName(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool IsRealFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A link to a folder, or a folder.
bool IsFolder(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ListInto(const QString& folder, const QString& shown, QStringList& lines)
{
    const QStringList names = EntryNames(folder);
    QStringList subfolders;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        if (IsRealFolder(path)) {
            subfolders.append(name);
            continue;
        }
        if (IsFolder(path))
            continue; // a link to a folder
        struct stat st {};
        const QString line = shown + QLatin1Char('/') + name + QLatin1Char('\t');
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            lines.append(line + QString::number(qint64(st.st_size)));
        else
            lines.append(line + QStringLiteral("Error=") + QString::number(ErrnoToWinError(errno)));
    }
    for (const QString& name : subfolders)
        ListInto(folder + QLatin1Char('/') + name, shown + QLatin1Char('/') + name, lines);
}

} // namespace

int DeleteFolderTree(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return ErrnoToWinError(errno, folder);
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0 ? 0 : ErrnoToWinError(errno);
    int first = 0;
    for (const QString& name : EntryNames(folder)) {
        const int code = DeleteFolderTree(folder + QLatin1Char('/') + name);
        if (code != 0 && first == 0)
            first = code;
    }
    if (::rmdir(path.constData()) != 0 && first == 0)
        first = ErrnoToWinError(errno);
    return first;
}

QStringList ListFolderFiles(const QString& folder, const QString& prefix)
{
    QStringList lines;
    if (IsFolder(folder))
        ListInto(folder, prefix, lines);
    return lines;
}

QStringList ListSubfolders(const QString& folder)
{
    QStringList folders;
    for (const QString& name : EntryNames(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (IsRealFolder(path))
            folders.append(path);
    }
    return folders;
}
