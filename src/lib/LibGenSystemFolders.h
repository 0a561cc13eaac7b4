#pragma once

// Folders and files: the test that keeps system folders out of searches and
// clean-ups, the Trash folder tests, the network name of a mounted share,
// path comparison and cutting, file-name character checks, folder creation
// and file copying with error codes. Paths are POSIX texts without a
// trailing "/"; inside a folder means the folder's text, "/" and more. Only
// IsSystemFolder keeps state (its folder set, computed once); every function
// may run on any thread.

#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/MountTable.h"

// mode 0: the path is the folder; 1: it is the folder or lies inside it;
// 2: it lies strictly inside it; any other mode gives false. "/" contains
// every other absolute path; any other folder that ends with "/" contains
// nothing. Linux names are case-sensitive: pass caseSensitive true unless the
// volume folds case (vfat, exfat, ntfs, cifs: IsPathOnCaseFoldingVolume);
// without it the characters are compared through their lower- and
// upper-case mappings.
bool IsPathInFolder(const QString& folder, const QString& path, int mode, bool caseSensitive);

// n <= 0: empty; otherwise the text before the n-th "/" (/home/ann/x with
// n = 2 gives /home), the whole path when it has fewer.
QString GetPathHead(const QString& path, int n);

// The path without its last n components: the text before its last "/",
// n times; empty as soon as a step finds no "/" (/a/b/c: 1 gives /a/b, 3 an
// empty text, which stands for the root).
QString ExtractParentDir(const QString& path, int n);

// A network name as the user sees it: smb://server/share...
bool IsUNCPath(const QString& path);

// Folders of the system, of other users and the user's own configuration:
// true for the user's configuration folder ($XDG_CONFIG_HOME); false for the
// temporary folder, /var/tmp and the rest of the user's home; true for the
// usual base of homes (/home) outside the user's home, for the home of every
// other account of the system's user database, and for /usr, /etc, /var,
// /opt, /boot, /proc ... (the user's home excepted). The folder beside the
// user's home is not another user's merely by being there.
// named: a folder the user named to search (or empty), which the path is or
// lies in: a system folder that holds it is one the user chose, so only
// those met below it count (with the home named, its configuration folder is
// a system folder; with a folder inside the configuration folder named,
// nothing in it is).
bool IsSystemFolder(const QString& path, const QString& named = QString());

// The folders IsSystemFolder tells apart, made once from the user's home,
// the other accounts' homes, the temporary folder and the configuration
// folder. Another account's home that is the root, or that holds the
// user's home, is no other user's: it would take the user's own files.
struct TSystemFolders
{
    QStringList system;
    QString notSystem; // as WINDIR\temp
    QStringList usersRoots; // other users' homes and the usual base of homes
    QString profile;
    QString temp;
    QString appData;
};
TSystemFolders MakeSystemFolders(const QString& home, const QStringList& otherHomes, const QString& temp,
                                 const QString& config);
// IsSystemFolder over the given folders.
bool IsSystemFolderIn(const TSystemFolders& folders, const QString& path, const QString& named = QString());

// A Trash folder of the desktop (freedesktop.org Trash): the user's own
// ($XDG_DATA_HOME/Trash) or one of a volume's (a folder named ".Trash" or
// ".Trash-" + user id). Exact, case-sensitive comparison.
bool IsRecycleBinFolder(const QString& path);
// The entry name of the folder is a Trash folder (IsRecycleBinFolder of
// folder + "/" + name).
bool IsRecycleBinEntry(const QString& folder, const QString& name);

// The network name (smb://server/share) of the CIFS mount that holds the
// path, from /proc/self/mountinfo; empty for a local path or when unknown.
QString GetMappedDriveUNC(const QByteArray& path);
// The same from a given mount table or mountinfo text (the mount that holds
// the path decides).
QString MappedNetworkName(const std::vector<sMountEntry>& mounts, const QString& path);
QString MappedNetworkName(const QByteArray& mountInfo, const QString& path);

// Creates the folder with all missing parents (rights 0777 less the umask);
// 0 on success, else the error code (also the thread's last error).
int ForceDirectoriesErr(const QString& folder);
// As ForceDirectoriesErr, and then the folder must be a real folder (not a
// link) owned by the user; rights for group and others are removed. A folder
// that belongs to someone else gives ERROR_ACCESS_DENIED. For folders that
// hold what the program loads or keeps private (media libraries, settings).
int ForcePrivateDirErr(const QString& folder);

// CopyFileW; when that fails with ERROR_PATH_NOT_FOUND, creates the target's
// folder and, when that succeeds, copies once more. 0 or the last error code.
int CopyFileMakeDir(const QString& source, const QString& target, bool failIfExists);

// Replaces each NUL, / : * ? < > | and the double quote (with includeBackslash
// also \) by the replacement. The set keeps names valid on every file system
// the program writes to, Windows shares included.
QString ReplaceInvalidFileNameChars(QString text, QChar replacement, bool includeBackslash);
// Index of the first NUL, ", *, /, :, <, >, ?, \ or |; -1 when none.
int FindInvalidFileNameChar(const QString& name);
