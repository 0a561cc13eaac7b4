#include "lib/LibGenFileSystem.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include <sys/stat.h>

#include <QDir>

#include "lib/LibGenShell.h"
#include "lib/LibGenSystemFolders.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"

namespace {

const QString kUnit = QStringLiteral("LibGen.cpp");
const QString kDeletionFailed = QStringLiteral("File deletion failed!");

constexpr int kOutOfMemory = 14; // ERROR_OUTOFMEMORY

bool IsFolder(const WIN32_FIND_DATAW& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsLink(const WIN32_FIND_DATAW& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens a walk of folder + "/" + mask. An empty folder is a walk with no
// entry (true, empty set), as the Windows walk that always sees "." and ".."
// has it. An empty folder text names no folder: joined with the mask it
// would name the root, and a deletion would walk the whole system.
bool OpenWalk(TFindFile& find, const QString& folder, const QString& mask, WIN32_FIND_DATAW& data, bool& empty)
{
    empty = false;
    if (folder.isEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (find.First(folder + u'/' + mask, data))
        return true;
    empty = GetLastError() == ERROR_FILE_NOT_FOUND;
    return empty;
}

} // namespace

std::uint64_t GetDirSize(const QString& folder, bool recursive)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    bool empty = false;
    if (!OpenWalk(find, folder, QStringLiteral("*.*"), data, empty) || empty)
        return 0;
    std::uint64_t size = 0;
    do {
        if (!IsFolder(data))
            size += FindDataSize(data);
        else if (recursive && !IsLink(data))
            size += GetDirSize(folder + u'/' + FindDataName(data), true);
    } while (find.Next(data));
    return size;
}

void ListDirTree(const QString& folder, QStringList* files, QStringList* folders, int depth, const QString& mask)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    bool empty = false;
    if (!OpenWalk(find, folder, mask, data, empty) || empty)
        return;
    do {
        const QString path = folder + u'/' + FindDataName(data);
        if (!IsFolder(data)) {
            if (files != nullptr)
                files->append(path);
        } else if (!IsLink(data)) {
            if (folders != nullptr)
                folders->append(path);
            if (depth != 0)
                ListDirTree(path, files, folders, depth - 1, QStringLiteral("*.*"));
        }
    } while (find.Next(data));
}

void AppendFileSizes(QStringList& list, const QString& separator)
{
    for (QString& line : list) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(line, data))
            line += separator + QString::number((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        else
            line += separator + QStringLiteral("Error=") + QString::number(GetLastError());
    }
}

void ReplaceListPrefix(QStringList& list, int position, const QString& prefix)
{
    const qsizetype from = position < 1 ? 0 : position - 1;
    for (QString& line : list)
        line = prefix + line.mid(from);
}

std::int64_t GetFileInfos(const QString& path, WIN32_FILE_ATTRIBUTE_DATA* attributeData,
                          BY_HANDLE_FILE_INFORMATION* byHandleInformation, FILETIME* creationTime,
                          FILETIME* lastWriteTime, FILETIME* lastAccessTime, int* errorCode)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, data)) {
        if (errorCode != nullptr)
            *errorCode = GetLastError();
        return -1;
    }
    if (attributeData != nullptr)
        *attributeData = data;
    if (creationTime != nullptr)
        *creationTime = data.ftCreationTime;
    if (lastWriteTime != nullptr)
        *lastWriteTime = data.ftLastWriteTime;
    if (lastAccessTime != nullptr)
        *lastAccessTime = data.ftLastAccessTime;
    if (errorCode != nullptr)
        *errorCode = 0;
    if (byHandleInformation != nullptr && !GetFileInformationByPath(path, *byHandleInformation)) {
        if (errorCode != nullptr)
            *errorCode = GetLastError();
        return -1;
    }
    return std::int64_t((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::uint64_t FileTimeToInt64(const FILETIME& time)
{
    return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

int SetFileTimes(const QString& path, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime)
{
    return SetFileTime(path, creationTime, lastAccessTime, lastWriteTime) ? ERROR_SUCCESS : GetLastError();
}

bool IsDirEmptyOrMissing(const QString& folder)
{
    struct stat st {};
    QByteArray bytes;
    if (!EncodePath(folder, bytes) || ::stat(bytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return true;
    return PathIsDirectoryEmptyW(folder);
}

int RemoveDirLong(const QString& folder)
{
    return RemoveDirectoryW(folder) ? ERROR_SUCCESS : GetLastError();
}

int DeleteFileLong(const QString& file)
{
    // Linux deletes a read-only file without its attribute being cleared.
    return DeleteFileW(file) ? ERROR_SUCCESS : GetLastError();
}

int DeleteDirTree(const QString& folder, bool recycle)
{
    // Given a link to a folder, the link goes and its target stays.
    const std::uint32_t attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return RemoveDirLong(folder);
    QStringList toRecycle;
    {
        TFindFile find;
        WIN32_FIND_DATAW data;
        bool empty = false;
        if (!OpenWalk(find, folder, QStringLiteral("*.*"), data, empty))
            return GetLastError();
        for (bool more = !empty; more; more = find.Next(data)) {
            const QString child = folder + u'/' + FindDataName(data);
            if (IsFolder(data) && IsLink(data)) {
                if (const int code = RemoveDirLong(child); code != ERROR_SUCCESS)
                    return code;
            } else if (IsFolder(data)) {
                if (const int code = DeleteDirTree(child, recycle); code != ERROR_SUCCESS)
                    return code;
            } else if (recycle) {
                toRecycle.append(child);
            } else if (const int code = DeleteFileLong(child); code != ERROR_SUCCESS) {
                return code;
            }
        }
    }
    if (!toRecycle.isEmpty())
        if (const int code = ShellDeleteItems(toRecycle, true, true, FOF_SILENT | FOF_NOCONFIRMATION);
            code != ERROR_SUCCESS)
            return code;
    return RemoveDirLong(folder);
}

int ShellDeleteItems(const QStringList& paths, bool includeReadOnly, bool recycle, unsigned operationFlags)
{
    recycle = recycle || (operationFlags & FOF_ALLOWUNDO) != 0;
    int first = ERROR_SUCCESS;
    for (const QString& path : paths) {
        const std::uint32_t attributes = GetFileAttributesW(path);
        if (!includeReadOnly && (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY)))
            continue;
        int code = ERROR_SUCCESS;
        if (recycle)
            code = MoveToTrash(path);
        else if (attributes == INVALID_FILE_ATTRIBUTES)
            code = GetLastError();
        else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            code = DeleteDirTree(path, false);
        else
            code = DeleteFileLong(path);
        if (first == ERROR_SUCCESS)
            first = code;
    }
    SetLastError(first);
    return first;
}

int RemoveEmptyDirs(const QString& folder, bool includeSystemFolders)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    bool empty = false;
    if (!OpenWalk(find, folder, QStringLiteral("*.*"), data, empty))
        return -1;
    int count = 0;
    for (bool more = !empty; more; more = find.Next(data)) {
        if (!IsFolder(data) || IsLink(data))
            continue;
        const QString child = folder + u'/' + FindDataName(data);
        if (!includeSystemFolders && IsSystemFolder(child))
            continue;
        if (!PathIsDirectoryEmptyW(child)) {
            const int removed = RemoveEmptyDirs(child, includeSystemFolders);
            if (removed == -1)
                return -1;
            if (removed <= 0)
                continue;
            count += removed;
            if (!PathIsDirectoryEmptyW(child))
                continue;
        }
        if (RemoveDirLong(child) != ERROR_SUCCESS)
            return -1;
        ++count;
    }
    return count;
}

int DeleteFileRetry(const QString& file, int retries, int delay)
{
    // The first try is always made: no try at all would report success.
    retries = std::max(retries, 0);
    int error = ERROR_SUCCESS;
    for (int attempt = 0; attempt <= retries; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::int64_t(retries) * delay));
        if (DeleteFileW(file))
            return ERROR_SUCCESS;
        error = GetLastError();
    }
    return error;
}

bool DeleteFilesFromDir(const QString& folder, std::uint64_t sizeLimit, std::uint64_t timeLimit, bool sizeBelow,
                        bool timeBelow, bool recursive)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    bool empty = false;
    if (!OpenWalk(find, folder, QStringLiteral("*"), data, empty))
        return true;
    bool failed = false;
    for (bool more = !empty; more; more = find.Next(data)) {
        const QString child = folder + u'/' + FindDataName(data);
        if (IsFolder(data)) {
            if (recursive && !IsLink(data))
                failed = DeleteFilesFromDir(child, sizeLimit, timeLimit, sizeBelow, timeBelow, true) || failed;
            continue;
        }
        const std::uint64_t size = FindDataSize(data);
        const std::uint64_t written = FileTimeToInt64(data.ftLastWriteTime);
        const bool bySize = sizeBelow ? size < sizeLimit : size > sizeLimit;
        const bool byTime = timeBelow ? written < timeLimit : written > timeLimit;
        if ((bySize || byTime) && !DeleteFileW(child)) {
            LogAdd(kUnit, 2777, QStringLiteral("DeleteFilesFromDir"), kDeletionFailed, eLogLevel::Verbose, child);
            failed = true;
        }
    }
    return failed;
}

bool DeleteDirContent(const QString& folder, bool withSubfolders, bool withFiles)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    bool empty = false;
    if (!OpenWalk(find, folder, QStringLiteral("*"), data, empty))
        return true;
    bool failed = false;
    for (bool more = !empty; more; more = find.Next(data)) {
        const QString child = folder + u'/' + FindDataName(data);
        if (IsFolder(data)) {
            // DeleteDirTree removes a link to a folder as a link.
            if (withSubfolders && DeleteDirTree(child, false) != ERROR_SUCCESS) {
                LogAdd(kUnit, 2821, QStringLiteral("DeleteDirContent"), kDeletionFailed, eLogLevel::Verbose, child);
                failed = true;
            }
        } else if (withFiles && !DeleteFileW(child)) {
            LogAdd(kUnit, 2830, QStringLiteral("DeleteDirContent"), kDeletionFailed, eLogLevel::Verbose, child);
            failed = true;
        }
    }
    return failed;
}

namespace {

// The path as it resolves on disk; a missing one as its cleaned text.
QString ResolvedFolder(const QString& path)
{
    QString final;
    if (GetFinalPathName(path, final))
        return final;
    return QDir::cleanPath(path);
}

} // namespace

bool IsFolderTooWideToEmpty(const QString& folder, const QStringList& guarded)
{
    if (folder.isEmpty() || !folder.startsWith(u'/'))
        return true;
    const QString target = ResolvedFolder(folder);
    if (target == QLatin1String("/"))
        return true;
    const QString below = target + u'/';
    for (const QString& guard : guarded) {
        if (guard.isEmpty())
            continue;
        const QString kept = ResolvedFolder(guard);
        if (kept == target || kept.startsWith(below))
            return true;
    }
    return false;
}

int ShellMoveCopyFiles(int operation, const QStringList& sources, const QStringList& targets, bool allowReadOnly,
                       std::uint16_t flags)
{
    try {
        const bool pairwise = (flags & FOF_MULTIDESTFILES) != 0;
        if (pairwise && sources.size() != targets.size())
            return 1;
        QStringList from;
        QStringList to;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            if (operation == 0 && !allowReadOnly) {
                const std::uint32_t attributes = GetFileAttributesW(sources[i]);
                if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
                    continue;
            }
            from.append(sources[i]);
            if (pairwise)
                to.append(targets[i]);
        }
        if (from.isEmpty())
            return 0;
        if (!pairwise)
            to = targets;
        bool aborted = false;
        const int result = ShellFileOperation(operation + 1, from, to, flags, aborted);
        if (aborted)
            return ERROR_FILE_EXISTS; // kept, as nobody could confirm its replacement
        return result != ERROR_SUCCESS ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

int DeleteCheckedItem(const QString& path, const sExpectedFacts& expected, bool recycle)
{
    if (expected.kind == eExpectedKind::Folder) {
        QString resolved;
        if (IsSystemFolder(path) || (GetFinalPathName(path, resolved) && IsSystemFolder(resolved))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return ERROR_ACCESS_DENIED;
        }
    }
    return DeleteCheckedFile(path, expected, recycle);
}

int ReplaceByLink(const QString& duplicate, const sExpectedFacts& duplicateFacts, const QString& master,
                  const sExpectedFacts& masterFacts, eLinkKind kind)
{
    TLinkReplacement replacement;
    if (const int code = replacement.Begin(duplicate, duplicateFacts, master, masterFacts); code != ERROR_SUCCESS)
        return code;
    int code = ERROR_SUCCESS;
    switch (kind) {
    case eLinkKind::SymbolicLink: code = replacement.MakeSymbolicLink(); break;
    case eLinkKind::HardLink: code = replacement.MakeHardLink(); break;
    case eLinkKind::ShortcutLink:
        if (CreateShortCut(duplicate, master, 0) != 0)
            code = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_ACCESS_DENIED;
        break;
    default: code = ERROR_INVALID_PARAMETER; break;
    }
    if (code != ERROR_SUCCESS) {
        replacement.Undo();
        SetLastError(code);
        return code;
    }
    if (const int committed = replacement.Commit(); committed != ERROR_SUCCESS || !replacement.IsFolder())
        return committed;
    return DeleteDirTree(replacement.TemporaryPath(), true);
}
