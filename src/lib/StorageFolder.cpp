#include "lib/StorageFolder.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <QSet>

#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"
#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/FolderEntryActions.h"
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

// One line of a record: the path and, when known, the facts of the copy
// the program moved there.
struct sRecorded
{
    QByteArray relative;
    bool known = false;
    sExpectedFacts facts;
};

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

bool ParseNumber(const QByteArray& field, std::uint64_t& value)
{
    bool ok = false;
    value = field.toULongLong(&ok);
    return ok && !field.isEmpty() && field.front() >= '0' && field.front() <= '9';
}

// The facts after the path: device, inode, size and last-write time.
bool ParseFacts(const QList<QByteArray>& fields, sExpectedFacts& facts)
{
    std::uint64_t device = 0;
    std::uint64_t size = 0;
    if (fields.size() != 5 || !ParseNumber(fields[1], device) || !ParseNumber(fields[2], facts.inode)
        || !ParseNumber(fields[3], size) || !ParseNumber(fields[4], facts.writeTime)
        || device > 0xFFFFFFFFu || size > std::uint64_t(std::numeric_limits<std::int64_t>::max())
        || facts.writeTime == 0)
        return false;
    facts.kind = eExpectedKind::File;
    facts.identityKnown = true;
    facts.device = std::uint32_t(device);
    facts.size = std::int64_t(size);
    return true;
}

// The record's lines and whose record it is; false when the folder holds
// no marker of the program's: none, not a plain file, another first line,
// too large or unreadable. A line may end in "\r" as well.
bool ReadRecord(const QString& folder, std::vector<sRecorded>& lines, eStorageRecord& whose)
{
    lines.clear();
    whose = eStorageRecord::None;
    QByteArray text;
    sFileWriters writers;
    if (ReadFileBelow(Trimmed(folder), StorageMarkerName().toUtf8(), kMaxRecordBytes, text, writers) != ERROR_SUCCESS)
        return false;
    QList<QByteArray> all = text.split('\n');
    for (QByteArray& line : all)
        if (line.endsWith('\r'))
            line.chop(1);
    if (all.isEmpty() || all.front() != kHeader)
        return false;
    // Another account that could write it could have written anything.
    whose = !writers.ownedByUser         ? eStorageRecord::OtherOwner
            : writers.writableByOthers ? eStorageRecord::WritableByOthers
                                       : eStorageRecord::Own;
    for (qsizetype i = 1; i < all.size(); ++i) {
        if (all[i].isEmpty())
            continue;
        const QList<QByteArray> fields = all[i].split('\t');
        sRecorded line;
        line.relative = QByteArray::fromPercentEncoding(fields[0]);
        if (!IsRecordable(line.relative))
            continue;
        // A line of another form is kept as one without facts.
        line.known = ParseFacts(fields, line.facts);
        lines.push_back(std::move(line));
    }
    return true;
}

bool WriteRecord(const QString& folder, const std::vector<sRecorded>& lines)
{
    QByteArray text = kHeader + '\n';
    for (const sRecorded& line : lines) {
        // Percent-encoded, the path holds no tab and no line break.
        text += line.relative.toPercentEncoding("/");
        if (line.known) {
            const sExpectedFacts& f = line.facts;
            text += '\t' + QByteArray::number(f.device) + '\t' + QByteArray::number(qulonglong(f.inode)) + '\t'
                    + QByteArray::number(qlonglong(f.size)) + '\t' + QByteArray::number(qulonglong(f.writeTime));
        }
        text += '\n';
    }
    // The list of the user's moved files is the user's alone.
    const int error = WriteFileReplacing(MarkerPath(folder), text.constData(), std::size_t(text.size()), 0600);
    if (error == ERROR_SUCCESS)
        return true;
    LogAdd(kUnit, __LINE__, QStringLiteral("WriteRecord"), QStringLiteral("Storage folder record not written"),
           eLogLevel::Warning, FileNameForLog(folder), error);
    return false;
}

// Still the copy the program moved there.
bool IsProgramsCopy(const QString& folder, const sRecorded& line)
{
    return line.known && CheckFileFactsBelow(folder, line.relative, line.facts) == ERROR_SUCCESS;
}

// Something stands under the recorded name.
bool IsTaken(const QString& folder, const sRecorded& line)
{
    sExpectedFacts facts;
    return ReadFileFactsBelow(folder, line.relative, facts) == ERROR_SUCCESS;
}

// The recorded files still the program's copies, those of a record not the
// user's own only with anyRecord; staying receives how many others are there.
qsizetype CountFiles(const QString& folder, bool anyRecord, qsizetype* staying)
{
    if (staying != nullptr)
        *staying = 0;
    std::vector<sRecorded> lines;
    eStorageRecord whose = eStorageRecord::None;
    {
        std::lock_guard<std::mutex> guard(gRecordLock);
        if (!ReadRecord(folder, lines, whose))
            return 0;
    }
    const QString base = Trimmed(folder);
    QSet<QString> recorded;
    for (const sRecorded& line : lines) {
        if ((anyRecord || whose == eStorageRecord::Own) && IsProgramsCopy(base, line))
            recorded.insert(base + u'/' + DecodeFileName(line.relative));
    }
    if (staying != nullptr) {
        // Every other file there stays: the user's own, the copies changed
        // since, those whose record an earlier emptying let go. A link to a
        // folder is not entered.
        QStringList files;
        ListDirTree(base, &files, nullptr, -1, QStringLiteral("*.*"));
        const QString marker = MarkerPath(folder);
        for (const QString& file : files) {
            if (file != marker && !recorded.contains(file))
                ++*staying;
        }
    }
    return recorded.size();
}

} // namespace

QString StorageMarkerName()
{
    return QStringLiteral(".quenlowe-storage");
}

eStorageRecord StorageRecordOf(const QString& folder)
{
    std::vector<sRecorded> lines;
    eStorageRecord whose = eStorageRecord::None;
    std::lock_guard<std::mutex> guard(gRecordLock);
    ReadRecord(folder, lines, whose);
    return whose;
}

bool IsStorageFolderMarked(const QString& folder)
{
    return StorageRecordOf(folder) != eStorageRecord::None;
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
    std::vector<sRecorded> added;
    for (const QString& file : files) {
        sRecorded line;
        if (!file.startsWith(prefix) || !EncodeFileName(QStringView(file).mid(prefix.size()), line.relative)
            || !IsRecordable(line.relative))
            continue;
        // What the move left there; anything but a regular file is recorded
        // without facts, never to be deleted.
        line.known = ReadFileFactsBelow(base, line.relative, line.facts) == ERROR_SUCCESS
                     && line.facts.kind == eExpectedKind::File && line.facts.identityKnown;
        added.push_back(std::move(line));
    }
    if (added.empty())
        return true;
    std::lock_guard<std::mutex> guard(gRecordLock);
    std::vector<sRecorded> lines;
    // No marker yet: this is the first time the program puts files there.
    eStorageRecord whose = eStorageRecord::None;
    if (ReadRecord(folder, lines, whose) && whose != eStorageRecord::Own) {
        // What another account could have written is not taken into the
        // user's own record: it starts again with these files.
        LogAdd(kUnit, __LINE__, QStringLiteral("RecordStorageFiles"),
               QStringLiteral("Storage folder record not the user's own: its entries are not kept"),
               eLogLevel::Warning, FileNameForLog(folder));
        lines.clear();
    }
    std::map<QByteArray, std::size_t> known;
    for (std::size_t i = 0; i < lines.size(); ++i)
        known.emplace(lines[i].relative, i);
    for (sRecorded& line : added) {
        // A name moved there again records the copy that stands there now.
        const auto [at, inserted] = known.emplace(line.relative, lines.size());
        if (inserted)
            lines.push_back(std::move(line));
        else
            lines[at->second] = std::move(line);
    }
    return WriteRecord(folder, lines);
}

qsizetype CountStorageFiles(const QString& folder, qsizetype* staying)
{
    return CountFiles(folder, false, staying);
}

qsizetype CountRecordedStorageFiles(const QString& folder, qsizetype* others)
{
    return CountFiles(folder, true, others);
}

bool EmptyStorageFolder(const QString& folder)
{
    const QString function = QStringLiteral("EmptyStorageFolder");
    std::lock_guard<std::mutex> guard(gRecordLock);
    std::vector<sRecorded> lines;
    eStorageRecord whose = eStorageRecord::None;
    if (!ReadRecord(folder, lines, whose))
        return true;
    if (whose != eStorageRecord::Own) {
        LogAdd(kUnit, __LINE__, function,
               whose == eStorageRecord::OtherOwner
                   ? QStringLiteral("Storage folder not emptied: its record belongs to another account")
                   : QStringLiteral("Storage folder not emptied: its record may be changed by other accounts"),
               eLogLevel::Warning, FileNameForLog(folder));
        return true;
    }
    const QString base = Trimmed(folder);
    std::vector<sRecorded> kept;
    // The folders along the paths of the files deleted, deepest first.
    std::set<QByteArray, std::greater<>> folders;
    bool failed = false;
    qsizetype left = 0;
    for (sRecorded& line : lines) {
        // Recorded without facts, gone, or no longer the program's copy: it
        // stays where it is and the record lets it go.
        if (!line.known) {
            left += IsTaken(base, line) ? 1 : 0;
            continue;
        }
        const int error = DeleteCheckedFileBelow(base, line.relative, line.facts);
        if (error == ERROR_SUCCESS) {
            for (qsizetype slash = line.relative.lastIndexOf('/'); slash > 0;
                 slash = line.relative.lastIndexOf('/', slash - 1))
                folders.insert(line.relative.left(slash));
            continue;
        }
        if (error == ERROR_FILE_INVALID) {
            ++left;
            continue;
        }
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            continue;
        LogAdd(kUnit, __LINE__, function, QStringLiteral("File deletion failed!"), eLogLevel::Warning,
               FileNameForLog(base + u'/' + DecodeFileName(line.relative)), error);
        kept.push_back(std::move(line));
        failed = true;
    }
    if (left > 0)
        LogAdd(kUnit, __LINE__, function, QStringLiteral("Files not moved there by the program left in place"),
               eLogLevel::Info, FileNameForLog(base) + QStringLiteral(" Files=") + QString::number(left));
    // Deeper names sort after their folders: the greater order takes them
    // first. Only empty plain folders go.
    for (const QByteArray& relative : folders)
        RemoveEmptyFolderBelow(base, relative);
    if (!WriteRecord(folder, kept))
        failed = true;
    return failed;
}

bool PrepareStorageFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (DirectoryExists(folder))
        return true;
    if (Trimmed(folder) != Trimmed(GetStorageDir()))
        return false;
    // The program's own folder, made on first use and marked as its storage
    // from the start.
    const int error = CreateFolderPath(folder, kFolderModePrivate);
    if (error != ERROR_SUCCESS) {
        LogAdd(kUnit, __LINE__, QStringLiteral("PrepareStorageFolder"), QStringLiteral("Storage folder not created"),
               eLogLevel::Warning, FileNameForLog(folder), error);
        return false;
    }
    std::lock_guard<std::mutex> guard(gRecordLock);
    std::vector<sRecorded> lines;
    eStorageRecord whose = eStorageRecord::None;
    if (!ReadRecord(folder, lines, whose))
        WriteRecord(folder, lines);
    return true;
}
