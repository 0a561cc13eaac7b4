#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>

#include "platform/FileNameCodec.h"
#include "platform/ShareMounts.h"
#include "platform/SystemPath.h"
#include "platform/FileTimesReader.h"
#include "platform/RenameAt.h"
#include "platform/WinError.h"

namespace {

// What one entry's lstat gives, with the two facts that need a second call.
struct sEntryStat
{
    struct statx stx {};
    bool linkToFolder = false;
};

bool StatEntry(int dirFd, const char* name, sEntryStat& out)
{
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &out.stx) != 0)
        return false;
    out.linkToFolder = false;
    if (S_ISLNK(out.stx.stx_mode)) {
        struct stat target {};
        out.linkToFolder = ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    return true;
}

bool IsHiddenName(const QByteArray& name)
{
    return name.startsWith('.') && name != "." && name != "..";
}

std::uint32_t AttributesOf(const sEntryStat& e, const QByteArray& name)
{
    const mode_t mode = e.stx.stx_mode;
    std::uint32_t attributes = 0;
    if (S_ISLNK(mode))
        attributes = FILE_ATTRIBUTE_REPARSE_POINT | (e.linkToFolder ? FILE_ATTRIBUTE_DIRECTORY : 0);
    else if (S_ISDIR(mode))
        attributes = FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(mode))
        attributes = FILE_ATTRIBUTE_SYSTEM;
    if (!S_ISLNK(mode) && (mode & S_IWUSR) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (IsHiddenName(name))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

FILETIME ToFileTime(const struct statx_timestamp& t)
{
    return UnixTimeToFileTime(t.tv_sec, t.tv_nsec);
}

void FillAttributeData(const sEntryStat& e, const QByteArray& name, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    data.dwFileAttributes = AttributesOf(e, name);
    data.ftLastWriteTime = ToFileTime(e.stx.stx_mtime);
    data.ftLastAccessTime = ToFileTime(e.stx.stx_atime);
    data.ftCreationTime = (e.stx.stx_mask & STATX_BTIME) != 0 ? ToFileTime(e.stx.stx_btime) : data.ftLastWriteTime;
    // Folders and links have no size of their own, as on Windows.
    const std::uint64_t size = S_ISREG(e.stx.stx_mode) ? e.stx.stx_size : 0;
    data.nFileSizeHigh = std::uint32_t(size >> 32);
    data.nFileSizeLow = std::uint32_t(size);
}

QByteArray LastComponent(const QByteArray& path)
{
    const qsizetype sep = path.lastIndexOf('/');
    return sep < 0 ? path : path.mid(sep + 1);
}

// Stats a path itself (never its link target).
bool StatPath(const QString& path, QByteArray& encoded, sEntryStat& e)
{
    if (!EncodePath(path, encoded))
        return false;
    if (!StatEntry(AT_FDCWD, encoded.constData(), e)) {
        SetLastErrorFromErrno(path);
        return false;
    }
    return true;
}

// What the path names, links followed: the basic facts and the birth time.
bool StatFollowed(const QString& path, QByteArray& encoded, struct statx& stx)
{
    if (!EncodePath(path, encoded))
        return false;
    if (::statx(AT_FDCWD, encoded.constData(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    return true;
}

bool MatchFrom(const QString& mask, qsizetype m, const QString& name, qsizetype n)
{
    // Backtracking over the last "*" only: linear for the masks the program uses.
    qsizetype starM = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size()
                   && (mask[m] == u'?' || mask[m] == name[n] || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

} // namespace

bool ListFolderNames(int dirFd, const QString& mask, std::size_t maxEntries,
                     std::vector<std::pair<QByteArray, unsigned char>>& entries)
{
    // A description of its own, closed on exec: a dup would share dirFd's
    // position and reach a child started meanwhile.
    TFileHandle readFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = readFd.IsOpen() ? ::fdopendir(readFd.Get()) : nullptr;
    if (dir == nullptr) {
        const int err = errno;
        readFd.Reset();
        errno = err;
        return false;
    }
    readFd.Release(); // closedir closes it
    const bool everything = mask == QLatin1String("*") || mask == QLatin1String("*.*");
    bool whole = true;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (everything || MatchFindMask(mask, DecodeFileName(name))) {
            if (entries.size() == maxEntries) {
                whole = false;
                break;
            }
            entries.emplace_back(name, entry->d_type);
        }
    }
    ::closedir(dir);
    if (!whole) {
        errno = E2BIG;
        return false;
    }
    std::sort(entries.begin(), entries.end());
    return true;
}

bool FolderEntryFacts(int dirFd, const QByteArray& name, unsigned char type, WIN32_FILE_ATTRIBUTE_DATA& attributes,
                      std::uint64_t& volumeId, std::uint64_t& fileId, std::uint32_t& links)
{
    sEntryStat e;
    if (StatEntry(dirFd, name.constData(), e)) {
        FillAttributeData(e, name, attributes);
    } else if (errno == ENOENT) {
        return false;
    } else {
        std::memset(&e.stx, 0, sizeof e.stx);
        attributes = WIN32_FILE_ATTRIBUTE_DATA();
        attributes.dwFileAttributes = type == DT_DIR   ? FILE_ATTRIBUTE_DIRECTORY
                                      : type == DT_LNK ? FILE_ATTRIBUTE_REPARSE_POINT
                                                       : FILE_ATTRIBUTE_NORMAL;
        if (IsHiddenName(name))
            attributes.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    volumeId = makedev(e.stx.stx_dev_major, e.stx.stx_dev_minor);
    fileId = e.stx.stx_ino;
    links = e.stx.stx_nlink;
    return true;
}

WIN32_FIND_DATAW& MakeFindData(WIN32_FIND_DATAW& findData, const WIN32_FILE_ATTRIBUTE_DATA& data,
                               const char16_t* name)
{
    findData.dwFileAttributes = data.dwFileAttributes;
    findData.ftCreationTime = data.ftCreationTime;
    findData.ftLastAccessTime = data.ftLastAccessTime;
    findData.ftLastWriteTime = data.ftLastWriteTime;
    findData.nFileSizeHigh = data.nFileSizeHigh;
    findData.nFileSizeLow = data.nFileSizeLow;
    findData.dwReserved0 = 0;
    findData.dwReserved1 = 0;
    std::size_t length = 0;
    if (name != nullptr)
        while (length < MAX_PATH - 1 && name[length] != 0)
            ++length;
    std::fill(std::begin(findData.cFileName), std::end(findData.cFileName), char16_t(0));
    std::copy(name, name + length, findData.cFileName);
    findData.cAlternateFileName[0] = 0;
    findData.volumeId = 0;
    findData.fileId = 0;
    findData.numberOfLinks = 0;
    return findData;
}

QString FindDataName(const WIN32_FIND_DATAW& data)
{
    std::size_t length = 0;
    while (length < MAX_PATH && data.cFileName[length] != 0)
        ++length;
    // Not fromUtf16, which takes a leading U+FEFF for a byte order mark and
    // drops it: the name would lose its first character.
    return QString(reinterpret_cast<const QChar*>(data.cFileName), qsizetype(length));
}

std::uint64_t FindDataSize(const WIN32_FIND_DATAW& data)
{
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool MatchFindMask(const QString& mask, const QString& name)
{
    if (mask == QLatin1String("*") || mask == QLatin1String("*.*"))
        return true;
    return MatchFrom(mask, 0, name, 0);
}

TFindFile::~TFindFile()
{
    Close();
}

void TFindFile::Close()
{
    dirFd_.Reset();
    names_.clear();
    types_.clear();
    next_ = 0;
}

bool TFindFile::First(const QString& pattern, WIN32_FIND_DATAW& data)
{
    Close();
    const qsizetype sep = pattern.lastIndexOf(u'/');
    const QString folder = sep < 0 ? QStringLiteral(".") : sep == 0 ? QStringLiteral("/") : pattern.left(sep);
    const QString mask = pattern.mid(sep + 1);
    QByteArray encoded;
    if (!EncodePath(folder, encoded))
        return false;
    dirFd_.Reset(::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd_.IsOpen()) {
        // Named by the pattern, a missing folder or a file in its place is a
        // path not found.
        SetLastErrorFromErrno(pattern);
        return false;
    }
    std::vector<std::pair<QByteArray, unsigned char>> entries;
    if (!ListFolderNames(dirFd_.Get(), mask, std::size_t(-1), entries)) {
        const int err = SetLastErrorFromErrno();
        Close();
        SetLastError(err);
        return false;
    }
    for (auto& [name, type] : entries) {
        names_.push_back(std::move(name));
        types_.push_back(type);
    }
    if (Next(data))
        return true;
    Close();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

bool TFindFile::Next(WIN32_FIND_DATAW& data)
{
    while (dirFd_.IsOpen() && next_ < names_.size()) {
        if (Fill(data))
            return true;
    }
    SetLastError(ERROR_NO_MORE_FILES);
    return false;
}

bool TFindFile::Fill(WIN32_FIND_DATAW& data)
{
    const QByteArray& name = names_[next_];
    const unsigned char type = types_[next_];
    ++next_;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    std::uint64_t volumeId = 0;
    std::uint64_t fileId = 0;
    std::uint32_t links = 0;
    if (!FolderEntryFacts(dirFd_.Get(), name, type, attributes, volumeId, fileId, links))
        return false; // gone since the folder was read
    const QString text = DecodeFileName(name);
    MakeFindData(data, attributes, reinterpret_cast<const char16_t*>(text.utf16()));
    data.volumeId = volumeId;
    data.fileId = fileId;
    data.numberOfLinks = links;
    return true;
}

bool PathIsDirectoryEmptyW(const QString& path)
{
    QByteArray encoded;
    if (!EncodePath(path, encoded))
        return false;
    DIR* dir = ::opendir(encoded.constData());
    if (dir == nullptr) {
        SetLastErrorFromErrno(path);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    SetLastError(ERROR_SUCCESS);
    return empty;
}

std::uint32_t GetFileAttributesW(const QString& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path, data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool GetFileAttributesExW(const QString& path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    QByteArray encoded;
    sEntryStat e;
    if (!StatPath(path, encoded, e))
        return false;
    FillAttributeData(e, LastComponent(encoded), data);
    SetLastError(ERROR_SUCCESS);
    return true;
}

namespace {

void TimesOf(const struct statx& stx, FILETIME& creation, FILETIME& lastAccess, FILETIME& lastWrite)
{
    lastWrite = ToFileTime(stx.stx_mtime);
    lastAccess = ToFileTime(stx.stx_atime);
    creation = (stx.stx_mask & STATX_BTIME) != 0 ? ToFileTime(stx.stx_btime) : lastWrite;
    SetLastError(ERROR_SUCCESS);
}

} // namespace

bool GetFileTimes(const QString& path, FILETIME& creation, FILETIME& lastAccess, FILETIME& lastWrite)
{
    QByteArray encoded;
    struct statx stx {};
    if (!StatFollowed(path, encoded, stx))
        return false;
    TimesOf(stx, creation, lastAccess, lastWrite);
    return true;
}

bool TFileTimesReader::Read(const QString& folder, const QString& name, FILETIME& creation, FILETIME& lastAccess,
                            FILETIME& lastWrite)
{
    if (name.isEmpty())
        return GetFileTimes(folder, creation, lastAccess, lastWrite);
    // A "/" stands between the folder's bytes and the name's, so no sequence
    // of escaped bytes spans both: the two encoded apart give the bytes of
    // the whole path.
    if (!known_ || !(folder_.isSharedWith(folder) || folder_ == folder)) {
        folder_ = folder;
        known_ = true;
        // A network folder is encoded as its place below the share's mount.
        encoded_ = IsNetworkName(folder) ? EncodePath(folder, path_) : EncodeFileName(folder, path_);
        path_ += '/';
        folderBytes_ = path_.size();
    }
    if (!encoded_ || !EncodeFileName(name, name_)) {
        SetLastError(!encoded_ && IsNetworkName(folder) ? ERROR_BAD_NETPATH : ERROR_INVALID_NAME);
        return false;
    }
    path_.truncate(folderBytes_);
    path_ += name_;
    struct statx stx {};
    if (::statx(AT_FDCWD, path_.constData(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        SetLastErrorFromErrno(folder + u'/' + name);
        return false;
    }
    TimesOf(stx, creation, lastAccess, lastWrite);
    return true;
}

bool GetFileIdentity(const QString& path, std::uint64_t& volumeId, std::uint64_t& fileId)
{
    QByteArray encoded;
    struct statx stx {};
    if (!EncodePath(path, encoded))
        return false;
    if (::statx(AT_FDCWD, encoded.constData(), AT_NO_AUTOMOUNT, STATX_INO, &stx) != 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    volumeId = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    fileId = stx.stx_ino;
    SetLastError(ERROR_SUCCESS);
    return true;
}

sFileStamp GetFileStamp(const QString& path)
{
    QByteArray encoded;
    return EncodePath(path, encoded) ? FileStampOfBytes(encoded) : sFileStamp();
}

bool DirectoryExists(const QString& path)
{
    QByteArray encoded;
    struct statx stx {};
    if (!EncodePath(path, encoded))
        return false;
    if (::statx(AT_FDCWD, encoded.constData(), AT_NO_AUTOMOUNT, STATX_TYPE, &stx) != 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return S_ISDIR(stx.stx_mode);
}

eFolderReach FolderReach(const QString& path, int* errnum)
{
    int error = 0;
    const auto answer = [&error, errnum](eFolderReach reach) {
        if (errnum != nullptr)
            *errnum = error;
        return reach;
    };
    QByteArray encoded;
    if (!EncodePath(path, encoded)) {
        error = ENOENT;
        return answer(eFolderReach::Missing);
    }
    struct stat st {};
    if (::stat(encoded.constData(), &st) != 0) {
        error = errno;
        return answer(error == ENOENT || error == ENOTDIR ? eFolderReach::Missing : eFolderReach::Unreachable);
    }
    if (!S_ISDIR(st.st_mode))
        return answer(eFolderReach::NotAFolder);
    // Its entries are listed through reading and looked at through searching.
    if (::faccessat(AT_FDCWD, encoded.constData(), R_OK | X_OK, AT_EACCESS) != 0) {
        error = errno;
        return answer(eFolderReach::Unreadable);
    }
    DIR* dir = ::opendir(encoded.constData());
    if (dir == nullptr) {
        error = errno;
        return answer(eFolderReach::Unreadable);
    }
    ::closedir(dir);
    return answer(eFolderReach::Walkable);
}

bool IsMountPointFolder(const QString& path)
{
    std::uint64_t device = 0;
    std::uint64_t parentDevice = 0;
    std::uint64_t inode = 0;
    if (!DirectoryExists(path) || !GetFileIdentity(path, device, inode))
        return false;
    // The parent of what the path names: ".." is resolved after the links.
    if (!GetFileIdentity(path + QStringLiteral("/.."), parentDevice, inode))
        return false;
    return device != parentDevice;
}

QString GetCurrentFolder()
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    while (::getcwd(buffer.data(), std::size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE)
            return QStringLiteral("/");
        buffer.resize(buffer.size() * 2);
    }
    return DecodeFileName(buffer.constData(), qsizetype(std::strlen(buffer.constData())));
}

// Cleaning works on the text alone: "/", "." and ".." are ASCII, and an
// escaped byte is never one of them.
QString AbsoluteCleanPath(const QString& path)
{
    return QDir::cleanPath(path.startsWith(u'/') ? path : GetCurrentFolder() + u'/' + path);
}

bool GetFinalPathName(const QString& path, QString& finalPath)
{
    QByteArray encoded;
    if (!EncodePath(path, encoded))
        return false;
    char* resolved = ::realpath(encoded.constData(), nullptr);
    if (resolved == nullptr) {
        SetLastErrorFromErrno(path);
        return false;
    }
    finalPath = DecodeFileName(resolved, qsizetype(std::strlen(resolved)));
    std::free(resolved);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool GetFileInformationByPath(const QString& path, BY_HANDLE_FILE_INFORMATION& info)
{
    QByteArray encoded;
    struct statx stx {};
    if (!StatFollowed(path, encoded, stx))
        return false;
    if (S_ISDIR(stx.stx_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    sEntryStat e;
    e.stx = stx;
    WIN32_FILE_ATTRIBUTE_DATA data;
    FillAttributeData(e, LastComponent(encoded), data);
    info.dwFileAttributes = data.dwFileAttributes;
    info.ftCreationTime = data.ftCreationTime;
    info.ftLastAccessTime = data.ftLastAccessTime;
    info.ftLastWriteTime = data.ftLastWriteTime;
    info.dwVolumeSerialNumber = FoldDeviceId(makedev(stx.stx_dev_major, stx.stx_dev_minor));
    info.nFileSizeHigh = data.nFileSizeHigh;
    info.nFileSizeLow = data.nFileSizeLow;
    info.nNumberOfLinks = stx.stx_nlink;
    info.nFileIndexHigh = std::uint32_t(stx.stx_ino >> 32);
    info.nFileIndexLow = std::uint32_t(stx.stx_ino);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool DeleteFileW(const QString& path)
{
    QByteArray encoded;
    if (!EncodePath(path, encoded))
        return false;
    if (::unlink(encoded.constData()) != 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool RemoveDirectoryW(const QString& path)
{
    QByteArray encoded;
    sEntryStat e;
    if (!StatPath(path, encoded, e))
        return false;
    int result = 0;
    if (S_ISLNK(e.stx.stx_mode)) {
        if (!e.linkToFolder) {
            SetLastError(ERROR_DIRECTORY);
            return false;
        }
        result = ::unlink(encoded.constData());
    } else if (!S_ISDIR(e.stx.stx_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return false;
    } else {
        result = ::rmdir(encoded.constData());
    }
    if (result != 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

int RenameNoReplace(const char* from, const char* to)
{
    return RenameAtNoReplace(AT_FDCWD, from, AT_FDCWD, to);
}

bool MoveFileExW(const QString& from, const QString& to, std::uint32_t flags)
{
    QByteArray source;
    QByteArray target;
    if (!EncodePath(from, source) || !EncodePath(to, target))
        return false;
    const int result = (flags & MOVEFILE_REPLACE_EXISTING) != 0 ? ::rename(source.constData(), target.constData())
                                                                : RenameNoReplace(source.constData(), target.constData());
    if (result != 0) {
        SetLastErrorFromErrno(from);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool MoveFileW(const QString& from, const QString& to)
{
    return MoveFileExW(from, to, 0);
}

bool SetFileTime(const QString& path, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime)
{
    (void)creationTime;
    QByteArray encoded;
    if (!EncodePath(path, encoded))
        return false;
    struct stat st {};
    // utimensat changes nothing and succeeds on a missing file when both
    // times are kept, so the file is looked at first.
    if (::stat(encoded.constData(), &st) != 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    const auto toTimespec = [](const FILETIME* ft) {
        timespec ts {};
        if (ft == nullptr) {
            ts.tv_nsec = UTIME_OMIT;
            return ts;
        }
        const std::int64_t units = std::int64_t(FileTimeToUInt64(*ft)) - std::int64_t(kFileTimeUnixEpoch);
        std::int64_t seconds = units / std::int64_t(kFileTimePerSecond);
        std::int64_t rest = units % std::int64_t(kFileTimePerSecond);
        if (rest < 0) {
            rest += std::int64_t(kFileTimePerSecond);
            --seconds;
        }
        ts.tv_sec = time_t(seconds);
        ts.tv_nsec = long(rest * 100);
        return ts;
    };
    const timespec times[2] = {toTimespec(lastAccessTime), toTimespec(lastWriteTime)};
    if (::utimensat(AT_FDCWD, encoded.constData(), times, 0) != 0) {
        SetLastErrorFromErrno(path);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool CreateSymbolicLinkW(const QString& link, const QString& target, std::uint32_t flags)
{
    (void)flags;
    if (link.isEmpty() || target.isEmpty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    QByteArray encodedLink;
    QByteArray encodedTarget;
    if (!EncodePath(link, encodedLink) || !EncodePath(target, encodedTarget))
        return false;
    if (::symlink(encodedTarget.constData(), encodedLink.constData()) != 0) {
        SetLastErrorFromErrno(link);
        return false;
    }
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool ReadSymbolicLink(const QString& link, QString& target)
{
    QByteArray encoded;
    if (!EncodePath(link, encoded))
        return false;
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(encoded.constData(), buffer.data(), std::size_t(buffer.size()));
        if (n < 0) {
            SetLastErrorFromErrno(link);
            return false;
        }
        if (n < buffer.size()) { // else the target may have been cut
            target = DecodeFileName(buffer.constData(), n);
            SetLastError(ERROR_SUCCESS);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

QString CreateFreshFolder(const QString& parent, const QString& prefix)
{
    QByteArray pattern;
    if (!EncodePath(parent + u'/' + prefix + QStringLiteral("XXXXXX"), pattern))
        return QString();
    if (::mkdtemp(pattern.data()) == nullptr) {
        SetLastErrorFromErrno(parent);
        return QString();
    }
    SetLastError(ERROR_SUCCESS);
    return DecodeFileName(pattern);
}

int CreateFolderPath(const QString& folder, std::uint32_t mode)
{
    QString clean = folder;
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    QByteArray path;
    if (!EncodePath(clean, path))
        return GetLastError();
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_SUCCESS);
        return ERROR_SUCCESS;
    }
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/')
            continue;
        // A part there already is a folder (perhaps made meanwhile by another
        // process) or, when the next step fails, something else.
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), mode_t(mode)) != 0 && errno != EEXIST)
            return SetLastErrorFromErrno(DecodeFileName(part));
    }
    if (::stat(path.constData(), &st) != 0)
        return SetLastErrorFromErrno(clean);
    if (!S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ALREADY_EXISTS); // a file holds the name
        return ERROR_ALREADY_EXISTS;
    }
    SetLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}
