#pragma once

// Measuring, listing, deleting, copying, moving and stamping files and
// folders. Paths are POSIX texts without a trailing "/"; a child is folder +
// "/" + name. Results are Windows error numbers (0 = success) unless a
// function says otherwise; nothing throws. Walks never enter a symbolic link
// to a folder: such a link is measured as nothing, listed as nothing and, when
// deleted, removed as a link with its target untouched. An empty folder text
// names no folder (ERROR_PATH_NOT_FOUND), never the root. The extended-length
// form of a path is the path itself here.
//
// Thread safety: no shared state; any thread, worker threads included.

#include <cstdint>

#include <QString>
#include <QStringList>

#include "platform/FileActions.h"
#include "platform/FileSystem.h"
#include "platform/ShellFileOp.h"
#include "platform/WinTime.h"

// Sum of the sizes of the folder's files; with recursive, plus its subfolders
// (links not entered). 0 when the folder cannot be read.
std::uint64_t GetDirSize(const QString& folder, bool recursive);

// Lists folder + "/" + mask: files (full paths) into files, folders that are
// not links into folders (either list may be null). A folder is listed in
// turn, with the mask "*.*", while depth is not 0 (depth - 1 each level): 0
// lists one level, a negative depth has no limit. The mask filters the top
// level only.
void ListDirTree(const QString& folder, QStringList* files, QStringList* folders, int depth, const QString& mask);

// Appends to each line (a file path) the separator and the file's size in
// decimal, or the separator, "Error=" and the error number in decimal.
void AppendFileSizes(QStringList& list, const QString& separator);

// Each line becomes prefix + the line from position on (positions count from
// 1; a position below 1 keeps the whole line).
void ReplaceListPrefix(QStringList& list, int position, const QString& prefix);

// The file's size, or -1 with *errorCode set to the error. Every output may
// be null. The attribute data and times describe the path itself (a link
// reports itself); byHandleInformation follows links, and a folder cannot be
// asked for it (-1, ERROR_ACCESS_DENIED).
std::int64_t GetFileInfos(const QString& path, WIN32_FILE_ATTRIBUTE_DATA* attributeData,
                          BY_HANDLE_FILE_INFORMATION* byHandleInformation, FILETIME* creationTime,
                          FILETIME* lastWriteTime, FILETIME* lastAccessTime, int* errorCode);

// High word x 2^32 + low word.
std::uint64_t FileTimeToInt64(const FILETIME& time);

// Each time optional (null = keep); links are followed. The creation time
// cannot be set on Linux and is left as it is. 0 or the error.
int SetFileTimes(const QString& path, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);

// True when the folder does not exist (links followed), is not a folder, or
// holds no entry.
bool IsDirEmptyOrMissing(const QString& folder);

// Remove one empty folder (or a link to a folder) / delete one file or link.
// A portable-device path is passed on unchanged. 0 or the error.
int RemoveDirLong(const QString& folder);
int DeleteFileLong(const QString& file);

// Deletes the folder with all its content; with recycle every file goes to
// the Trash, one operation per folder, and the emptied folders are removed.
// A link to a folder (the folder itself or an entry) is removed as a link.
// Stops at the first failure and returns its error; a missing folder gives
// ERROR_PATH_NOT_FOUND.
int DeleteDirTree(const QString& folder, bool recycle);

// Deletes the listed files and folders, to the Trash with recycle (or with
// FOF_ALLOWUNDO in operationFlags). Without includeReadOnly, read-only paths
// and paths that cannot be read are left out. Every path is tried; 0 when all
// went, else the error of the first that failed. An empty selection gives 0.
int ShellDeleteItems(const QStringList& paths, bool includeReadOnly, bool recycle, unsigned operationFlags);

// Removes the subfolders that are empty or become empty (links and, unless
// includeSystemFolders, system folders are left alone); the folder itself
// stays. The number removed, or -1 when a folder cannot be read or removed.
int RemoveEmptyDirs(const QString& folder, bool includeSystemFolders);

// Tries to delete the file retries + 1 times, sleeping retries x delay ms
// before each retry (a negative count makes one try). 0 or the last error.
int DeleteFileRetry(const QString& file, int retries, int delay);

// Deletes each file whose size is below sizeLimit (sizeBelow) or above it
// (otherwise), or whose last write time (a FILETIME count) is below timeLimit
// (timeBelow) or above it (otherwise); strict comparisons, so a limit that
// cannot be passed switches its test off. With recursive, subfolders too.
// True when something failed (each failed deletion is logged).
bool DeleteFilesFromDir(const QString& folder, std::uint64_t sizeLimit, std::uint64_t timeLimit, bool sizeBelow,
                        bool timeBelow, bool recursive);

// Empties the folder: its files (withFiles) and its subfolders (withSubfolders);
// the folder stays. True when something failed (each failure is logged).
bool DeleteDirContent(const QString& folder, bool withSubfolders, bool withFiles);

// True when a folder may not be emptied as a whole, because that could reach
// what is not the folder's own: an empty or relative path, the root, and a
// folder that is one of the guarded folders or holds one. Both sides are
// compared as they resolve, links followed (a missing folder as its cleaned
// text), so a link to the home folder is the home folder.
bool IsFolderTooWideToEmpty(const QString& folder, const QStringList& guarded);

// operation 0 move, 1 copy; the i-th source goes to the i-th target with
// FOF_MULTIDESTFILES in flags, else into the folder targets[0] (see
// ShellFileOperation). A move without allowReadOnly leaves read-only sources
// (and sources that cannot be read) where they are. 0 when done (or nothing
// to do), ERROR_FILE_EXISTS when an item was skipped because its target
// exists and nobody could confirm the replacement (ERROR_CANCELLED is kept
// for a cancel by the user), 1 when the operation failed, 14 when memory ran
// out.
int ShellMoveCopyFiles(int operation, const QStringList& sources, const QStringList& targets, bool allowReadOnly,
                       std::uint16_t flags);

// DeleteCheckedFile: the checked file, link or folder to the Trash (recycle)
// or for good; and a folder of the system (IsSystemFolder, by the path given
// or the one it resolves to) is refused too, before anything is touched
// (ERROR_ACCESS_DENIED).
int DeleteCheckedItem(const QString& path, const sExpectedFacts& expected, bool recycle);

// The kinds of link a duplicate can be replaced by.
enum class eLinkKind : std::int32_t { SymbolicLink = 0, HardLink = 1, ShortcutLink = 2 };

// Replaces the duplicate by a link to the master, as one undoable step
// (TLinkReplacement): a symbolic link at the duplicate's path, a hard link
// there, or a link file named the duplicate's path + ".desktop"
// (CreateShortCut), none of them replacing anything. On any failure the
// duplicate is back under its own name, unchanged, and the error returned.
// Once the link stands, the duplicate goes: a file for good, a folder's tree
// to the Trash (DeleteDirTree); when that fails its error is returned, the
// link standing and what is left of the tree under its temporary name.
int ReplaceByLink(const QString& duplicate, const sExpectedFacts& duplicateFacts, const QString& master,
                  const sExpectedFacts& masterFacts, eLinkKind kind);
