#pragma once

// Files and folders as the program's Windows code expects them: attribute
// records, folder walks, deletion, file times and symbolic links, on POSIX
// calls. Attributes are made from lstat: a folder is DIRECTORY; a symbolic
// link is REPARSE_POINT (plus DIRECTORY when it points at a folder) and
// reports itself, never its target; READONLY means the owner has no write
// bit; HIDDEN means the name begins with "."; a FIFO, socket or device node
// is SYSTEM; a file with none of these is NORMAL. The creation time is the
// birth time where the file system keeps one, else the last write time.
// Paths and names cross to the system through the file-name codec; a text
// that names no file fails with ERROR_INVALID_NAME. Failures set the thread's
// last error (WinError.h).
//
// Thread safety: no shared state; a TFindFile belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/FileAccess.h"
#include "platform/FileStamp.h"
#include "platform/WinTime.h"

constexpr std::uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr std::uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr std::uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr int MAX_PATH = 260;

struct WIN32_FILE_ATTRIBUTE_DATA
{
    std::uint32_t dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    std::uint32_t nFileSizeHigh = 0;
    std::uint32_t nFileSizeLow = 0;
};

// One entry of a folder walk. The fields after cAlternateFileName are our
// own: the file's identity and link count, so a walk needs no second call.
struct WIN32_FIND_DATAW
{
    std::uint32_t dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    std::uint32_t nFileSizeHigh = 0;
    std::uint32_t nFileSizeLow = 0;
    std::uint32_t dwReserved0 = 0;
    std::uint32_t dwReserved1 = 0;
    char16_t cFileName[MAX_PATH] = {};
    char16_t cAlternateFileName[14] = {};
    std::uint64_t volumeId = 0;      // st_dev
    std::uint64_t fileId = 0;        // st_ino
    std::uint32_t numberOfLinks = 0; // st_nlink
};

// st_dev folded to 32 bits, as dwVolumeSerialNumber and a search's file
// identities hold it.
inline std::uint32_t FoldDeviceId(std::uint64_t device)
{
    return std::uint32_t(device ^ (device >> 32));
}

struct BY_HANDLE_FILE_INFORMATION
{
    std::uint32_t dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    std::uint32_t dwVolumeSerialNumber = 0; // st_dev folded to 32 bits
    std::uint32_t nFileSizeHigh = 0;
    std::uint32_t nFileSizeLow = 0;
    std::uint32_t nNumberOfLinks = 0;
    std::uint32_t nFileIndexHigh = 0; // st_ino
    std::uint32_t nFileIndexLow = 0;
};

// Copies the attributes, the three times and the size from the attribute
// data, the name into cFileName (cut to MAX_PATH - 1 units, the rest of the
// field zero; a null name leaves it empty), and clears dwReserved0,
// dwReserved1, cAlternateFileName and our identity fields. Returns findData.
WIN32_FIND_DATAW& MakeFindData(WIN32_FIND_DATAW& findData, const WIN32_FILE_ATTRIBUTE_DATA& data,
                               const char16_t* name);

QString FindDataName(const WIN32_FIND_DATAW& data);
std::uint64_t FindDataSize(const WIN32_FIND_DATAW& data);

// One walk over the entries of a folder, in byte order of their names; "."
// and ".." are never reported. Links are reported, never entered.
class TFindFile
{
public:
    TFindFile() = default;
    ~TFindFile();
    TFindFile(const TFindFile&) = delete;
    TFindFile& operator=(const TFindFile&) = delete;

    // pattern: folder + "/" + mask ("*" and "?", compared without case; "*"
    // and "*.*" take every name). False when nothing is found, with the last
    // error ERROR_PATH_NOT_FOUND (no such folder, or not a folder),
    // ERROR_FILE_NOT_FOUND (no entry matches) or the open's error.
    bool First(const QString& pattern, WIN32_FIND_DATAW& data);
    // False with ERROR_NO_MORE_FILES after the last entry.
    bool Next(WIN32_FIND_DATAW& data);
    void Close();

private:
    bool Fill(WIN32_FIND_DATAW& data);

    TFileHandle dirFd_;
    std::vector<QByteArray> names_;
    std::vector<unsigned char> types_; // d_type of each name, for entries that cannot be read
    std::size_t next_ = 0;
};

// True when the name matches the mask as the folder walk matches it.
bool MatchFindMask(const QString& mask, const QString& name);

// The names of the folder open at dirFd that the mask takes ("." and ".."
// never), in byte order, each with its entry type (d_type), as a walk lists
// them. False with errno set when the folder cannot be read, or when it
// holds more than maxEntries of them (E2BIG).
bool ListFolderNames(int dirFd, const QString& mask, std::size_t maxEntries,
                     std::vector<std::pair<QByteArray, unsigned char>>& entries);

// What a walk reports of the entry name (of the type it was listed with) of
// the folder open at dirFd: false when the entry is gone since the folder
// was listed. An entry that is listed but cannot be looked at (a folder
// without search right) is known by its type.
bool FolderEntryFacts(int dirFd, const QByteArray& name, unsigned char type, WIN32_FILE_ATTRIBUTE_DATA& attributes,
                      std::uint64_t& volumeId, std::uint64_t& fileId, std::uint32_t& links);

// True for a folder (links followed) that holds no entry; false for one that
// holds some, and for anything that is not a readable folder.
bool PathIsDirectoryEmptyW(const QString& path);

// INVALID_FILE_ATTRIBUTES when the path cannot be read.
std::uint32_t GetFileAttributesW(const QString& path);
bool GetFileAttributesExW(const QString& path, WIN32_FILE_ATTRIBUTE_DATA& data);
// What an open handle tells of a file: links are followed, as opening a file
// does; a folder cannot be opened this way (ERROR_ACCESS_DENIED).
bool GetFileInformationByPath(const QString& path, BY_HANDLE_FILE_INFORMATION& info);

// The three times of what the path names, links followed, folders too: the
// creation time is the birth time where the file system keeps one, else the
// last-write time. False with the last error when it cannot be read.
bool GetFileTimes(const QString& path, FILETIME& creation, FILETIME& lastAccess, FILETIME& lastWrite);

// The device and inode of what the path names, links followed (folders
// too). False with the last error when it cannot be read.
bool GetFileIdentity(const QString& path, std::uint64_t& volumeId, std::uint64_t& fileId);

// The stamp (platform/FileStamp.h) of what the path names; exists false
// when it cannot be read.
sFileStamp GetFileStamp(const QString& path);

// True when the path names a folder, links followed.
bool DirectoryExists(const QString& path);
// How far a folder can be walked, links followed: Walkable when its entries
// can be listed and looked at; Missing when nothing is there (or a name on
// the way is no folder); NotAFolder; Unreachable when the path cannot be
// looked at (a folder on the way refuses it); Unreadable when the folder's
// entries cannot be listed or looked at. errnum, when given, receives the
// system's error number of a failure (0 for NotAFolder).
enum class eFolderReach { Walkable, Missing, NotAFolder, Unreachable, Unreadable };
eFolderReach FolderReach(const QString& path, int* errnum = nullptr);

// True for a folder (links followed) on another file system than its
// parent: its device differs from that of path + "/..".
bool IsMountPointFolder(const QString& path);

// The process's current folder, read as bytes (Qt's would lose the bytes
// that are not UTF-8); "/" when it cannot be read.
QString GetCurrentFolder();
// The path made absolute from the current folder (GetCurrentFolder: Qt's
// QFileInfo and QDir would lose its bytes that are not UTF-8) and cleaned of
// ".", ".." and doubled or final "/" by its text alone.
QString AbsoluteCleanPath(const QString& path);

// The absolute path without links, "." or ".." that the path resolves to
// (realpath). False with the last error when a part of it is missing.
bool GetFinalPathName(const QString& path, QString& finalPath);

// Deletes a file or a link (never a folder: ERROR_ACCESS_DENIED).
bool DeleteFileW(const QString& path);
// Removes an empty folder, or a link to a folder (the link alone). A file
// gives ERROR_DIRECTORY, a folder with entries ERROR_DIR_NOT_EMPTY.
bool RemoveDirectoryW(const QString& path);

// Renames a file or a folder within its file system in one step. An existing
// target (file, folder or link) gives ERROR_ALREADY_EXISTS and both stay as
// they were, unless MOVEFILE_REPLACE_EXISTING is given: then a file replaces
// a file, and a folder may take the name of an empty folder (one with entries
// gives ERROR_DIR_NOT_EMPTY). False with the last error.
constexpr std::uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
bool MoveFileExW(const QString& from, const QString& to, std::uint32_t flags);
// MoveFileExW without flags: never replaces.
bool MoveFileW(const QString& from, const QString& to);

// rename(2) that never replaces the target: RenameAtNoReplace on paths
// (renameat2 with RENAME_NOREPLACE; where the file system refuses that flag,
// a file is linked under the new name and its old name removed, a folder's
// new name looked for first). 0, or -1 with errno (EEXIST: the name is
// taken).
int RenameNoReplace(const char* from, const char* to);

// Sets the last access and last write times (null keeps a time); links are
// followed. Linux cannot set a creation time: it is not changed.
bool SetFileTime(const QString& path, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);

// A symbolic link at link pointing at target; the flags of the Windows call
// (directory, unprivileged) change nothing here.
bool CreateSymbolicLinkW(const QString& link, const QString& target, std::uint32_t flags);

// The target of a symbolic link as it is written in the link. False with the
// last error when the path is no link (ERROR_INVALID_PARAMETER) or cannot be read.
bool ReadSymbolicLink(const QString& link, QString& target);

// Rights of the folders CreateFolderPath makes (less the umask): a folder of
// the user's takes them all; the program's own folders (working folder, log,
// settings store, Trash) are the user's alone.
constexpr std::uint32_t kFolderModeUser = 0777;
constexpr std::uint32_t kFolderModePrivate = 0700;

// Creates the folder (trailing "/" ignored) and every missing parent, each new
// one with mode. 0 when the folder exists afterwards (also when another
// process made it meanwhile); ERROR_ALREADY_EXISTS when something other than
// a folder holds its name; ERROR_PATH_NOT_FOUND for an empty path, or when a
// file stands where a parent folder should be; else the error of the step
// that failed. The result is also the thread's last error.
int CreateFolderPath(const QString& folder, std::uint32_t mode);

// Makes a new folder inside parent that nobody else can have made or entered:
// a random name beginning with prefix (mkdtemp), the user's alone. Its path,
// or an empty text with the last error set.
QString CreateFreshFolder(const QString& parent, const QString& prefix);
