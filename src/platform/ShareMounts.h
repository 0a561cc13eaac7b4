#pragma once

// Network names ("smb://server/share/folder/...") reach the system through
// the share's mount, as the desktop makes them: a CIFS or SMB3 mount of
// "//server/share" in the mount table, or a folder
// "smb-share:server=...,share=..." in the desktop's gvfs folder. The program
// mounts nothing itself and never asks for a password: it reads what is
// mounted, and has the desktop mount a share that the user opens or
// searches (platform/ShareTools.h). Server and share compare without case,
// the case of ASCII letters alone (CompareNetworkNames).
//
// A path about to reach the system has its network name resolved here
// (EncodePath, platform/SystemPath.h), so listings, walks, hashes, copies and
// watches of a network name all reach the mount. A share that is not mounted
// gives ERROR_BAD_NETPATH.
//
// The mounts are read once and again whenever the mount table or the gvfs
// folder changes, and before a share is reported as not mounted.
//
// Thread safety: any thread; the table read last is shared under a lock.

#include <vector>

#include <QString>
#include <QStringView>

struct sShareMount
{
    QString server;
    QString share;
    // The folder of the share the mount shows ("//nas/photos/2024" shows
    // "2024"); empty for the whole share.
    QString subFolder;
    QString mountPoint;
};

struct sShareMountSources
{
    QString mountInfo;  // a mount table like /proc/self/mountinfo; empty: none
    QString gvfsFolder; // the desktop's mount folder ($XDG_RUNTIME_DIR/gvfs); empty: none
    bool operator==(const sShareMountSources&) const = default;
};

// /proc/self/mountinfo and $XDG_RUNTIME_DIR/gvfs (/run/user/<uid>/gvfs
// without the variable).
sShareMountSources DefaultShareMountSources();
// The sources in use: the defaults unless others were set.
sShareMountSources ShareMountSources();
// Sets the sources in use (tests name temporary folders); the next
// resolution reads them.
void SetShareMountSources(const sShareMountSources& sources);
void ResetShareMountSources();

// The server and share of a gvfs folder name
// ("smb-share:server=nas,share=My%20Music,user=ann"); false for another
// kind of folder or one without both.
bool ParseGvfsShareFolder(const QString& name, QString& server, QString& share);

// The server and share of a mount source such as "//server/share/dir" or
// "\\server\share"; false for anything else.
bool ParseShareSource(const QString& source, QString& server, QString& share);

// The share mounts the sources name: the mount table's in its order, then
// the gvfs folder's sorted by name. A mount whose server is no host name or
// whose share is no share's name (IsHostName, IsShareName,
// platform/ShareNames.h) is left out: it could pass for another.
std::vector<sShareMount> ReadShareMounts(const sShareMountSources& sources);
// The share mounts of the sources in use, read again when they changed.
std::vector<sShareMount> CurrentShareMounts();

// Compares the names of servers, shares and the folders of a share as the
// network does: without the case of the ASCII letters, every other
// character as it stands. Unicode's case folding would make "naſ" (a long s)
// or a name with the Kelvin sign another server's name. Less than, equal to
// or greater than 0, as QString::compare.
int CompareNetworkNames(QStringView a, QStringView b);
// The form under which a server's or share's name is kept once: its ASCII
// letters in lower case, every other character as it stands.
QString NetworkNameKey(QStringView name);

// True for a network name ("smb://...", the scheme without case).
bool IsNetworkName(QStringView path);
// The server and share of a network name ("smb://nas/photos/2024" gives
// "nas" and "photos"); false for one that names no share, that holds a "."
// or ".." part, or whose server is no host name or share no share's name.
bool ShareOfNetworkName(QStringView path, QString& server, QString& share);

// The local path of a network name: the share's mount point followed by the
// rest of the path. False, with the thread's last error ERROR_BAD_NETPATH
// and local emptied, when the path names no mounted share (a server alone,
// a share without a mount, or a folder outside what the share's mounts
// show), or holds a "." or ".." part, which could lead out of the mount, or
// names no server or share (ShareOfNetworkName). The mount of a deeper
// folder of the share wins; of two equal ones, the later.
bool ResolveNetworkName(QStringView path, QString& local);
// The same over a given list of mounts, read nothing.
bool ResolveNetworkNameIn(const std::vector<sShareMount>& mounts, QStringView path, QString& local);
