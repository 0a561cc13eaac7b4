#include "lib/StorageFolder.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"

namespace {

const QString kUnit = QStringLiteral("StorageFolder.cpp");

// The marker's first line.
const QByteArray kHeader = QByteArrayLiteral("Quenlowe storage folder");

// A record past this size is not read: the folder counts as unmarked.
constexpr qint64 kMaxRecordBytes = 64 * 1024 * 1024;

// Each change of a record, and each emptying, whole.
std::mutex gRecordLock;

// The folder's path without its trailing "/" (the root stays "/").
QString Trimmed(const QString& folder)
{
    QString path = folder;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString MarkerPath(const QString& folder)
{
    return Trimmed(folder) + u'/' + StorageMarkerName();
}

bool IsPlainFile(std::uint32_t attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES
           && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_SYSTEM)) == 0;
}

bool IsPlainFolder(std::uint32_t attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
           && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// A recorded path: relative, each part a name (no "", ".", ".." or NUL).
bool IsRecordable(const QByteArray& relative)
{
    if (relative.isEmpty() || relative.contains('\0'))
        return false;
    for (const QByteArray& part : relative.split('/'))
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}

// The record's paths (bytes, relative to the folder); false when the folder
// holds no marker of the program's: none, not a plain file, another first
// line, too large or unreadable.
bool ReadRecord(const QString& folder, std::vector<QByteArray>& paths)
{
    paths.clear();
    const QString marker = MarkerPath(folder);
    if (!IsPlainFile(GetFileAttributesW(marker)))
        return false;
    int error = 0;
    const QByteArray text = ReadFileStart(marker, kMaxRecordBytes + 1, error);
    if (error != 0 || text.size() > kMaxRecordBytes)
        return false;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.front() != kHeader)
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QByteArray relative = QByteArray::fromPercentEncoding(lines[i]);
        if (IsRecordable(relative))
            paths.push_back(relative);
    }
    return true;
}

bool WriteRecord(const QString& folder, const std::vector<QByteArray>& paths)
{
    QByteArray text = kHeader + '\n';
    for (const QByteArray& relative : paths)
        text += relative.toPercentEncoding("/") + '\n';
    // The list of the user's moved files is the user's alone.
    const int error = WriteFileReplacing(MarkerPath(folder), text.constData(), std::size_t(text.size()), 0600);
    if (error == ERROR_SUCCESS)
        return true;
    LogAdd(kUnit, __LINE__, QStringLiteral("WriteRecord"), QStringLiteral("Storage folder record not written"),
           eLogLevel::Warning, FileNameForLog(folder), error);
    return false;
}

// The path of a recorded name below the folder when every folder on the way
// (the name itself too, with throughLast) is a folder, not a link; empty
// otherwise.
QString Reach(const QString& folder, const QByteArray& relative, bool throughLast = false)
{
    const QList<QByteArray> parts = relative.split('/');
    QString path = Trimmed(folder);
    if (path == QLatin1String("/"))
        path.clear();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        path += u'/' + DecodeFileName(parts[i]);
        if ((throughLast || i + 1 < parts.size()) && !IsPlainFolder(GetFileAttributesW(path)))
            return QString();
    }
    return path;
}

} // namespace

QString StorageMarkerName()
{
    return QStringLiteral(".quenlowe-storage");
}

bool IsStorageFolderMarked(const QString& folder)
{
    std::vector<QByteArray> paths;
    std::lock_guard<std::mutex> guard(gRecordLock);
    return ReadRecord(folder, paths);
}

bool IsAcceptableStorageFolder(const QString& folder)
{
    if (!folder.startsWith(u'/'))
        return false;
    const std::uint32_t attributes = GetFileAttributesW(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
    if (!DirectoryExists(folder))
        return false;
    return PathIsDirectoryEmptyW(folder) || IsStorageFolderMarked(folder);
}

bool RecordStorageFiles(const QString& folder, const QStringList& files)
{
    const QString base = Trimmed(folder);
    const QString prefix = base == QLatin1String("/") ? base : base + u'/';
    std::vector<QByteArray> added;
    for (const QString& file : files) {
        QByteArray relative;
        if (!file.startsWith(prefix) || !EncodeFileName(QStringView(file).mid(prefix.size()), relative)
            || !IsRecordable(relative))
            continue;
        added.push_back(relative);
    }
    if (added.empty())
        return true;
    std::lock_guard<std::mutex> guard(gRecordLock);
    std::vector<QByteArray> paths;
    // No marker yet: this is the first time the program puts files there.
    ReadRecord(folder, paths);
    std::set<QByteArray> known(paths.begin(), paths.end());
    for (const QByteArray& relative : added)
        if (known.insert(relative).second)
            paths.push_back(relative);
    return WriteRecord(folder, paths);
}

qsizetype CountStorageFiles(const QString& folder)
{
    std::vector<QByteArray> paths;
    {
        std::lock_guard<std::mutex> guard(gRecordLock);
        if (!ReadRecord(folder, paths))
            return 0;
    }
    return std::count_if(paths.begin(), paths.end(), [&](const QByteArray& relative) {
        const QString path = Reach(folder, relative);
        return !path.isEmpty() && IsPlainFile(GetFileAttributesW(path));
    });
}

bool EmptyStorageFolder(const QString& folder)
{
    const QString function = QStringLiteral("EmptyStorageFolder");
    std::lock_guard<std::mutex> guard(gRecordLock);
    std::vector<QByteArray> paths;
    if (!ReadRecord(folder, paths))
        return true;
    std::vector<QByteArray> kept;
    // The folders along the recorded paths, deepest first.
    std::set<QByteArray, std::greater<>> folders;
    bool failed = false;
    for (const QByteArray& relative : paths) {
        for (qsizetype slash = relative.lastIndexOf('/'); slash > 0; slash = relative.lastIndexOf('/', slash - 1))
            folders.insert(relative.left(slash));
        const QString path = Reach(folder, relative);
        // Gone, or no longer a file of the program's: the record lets it go.
        if (path.isEmpty() || !IsPlainFile(GetFileAttributesW(path)))
            continue;
        if (!DeleteFileW(path)) {
            LogAdd(kUnit, __LINE__, function, QStringLiteral("File deletion failed!"), eLogLevel::Warning,
                   FileNameForLog(path), int(GetLastError()));
            kept.push_back(relative);
            failed = true;
        }
    }
    // Deeper names sort after their folders: the greater order takes them
    // first. Only empty plain folders go.
    for (const QByteArray& relative : folders) {
        const QString path = Reach(folder, relative, true);
        if (!path.isEmpty() && PathIsDirectoryEmptyW(path))
            RemoveDirectoryW(path);
    }
    if (!WriteRecord(folder, kept))
        failed = true;
    return failed;
}
