#pragma once

// The desktop's own tools for the shares of a server that are not mounted:
// smbclient (Samba's client) lists the shares a server offers, gio (GLib's
// tool over the desktop's GVfs) lists them too and mounts one, so that its
// files are read through the desktop's mount (platform/ShareMounts.h).
//
// Each tool runs as a child process (platform/ChildProcess.h) in the C
// locale, with no input, and is bounded in time: one still running at its
// time limit is killed with its process group. Nothing asks for a password:
// a server or a share that wants one is reported as such, and the user logs
// in with the desktop's file manager, whose mount the program then finds.
//
// Results are Windows error numbers: ERROR_SUCCESS; ERROR_NOT_SUPPORTED
// when no tool that could do it is installed (nor GVfs's network support
// behind gio); ERROR_ACCESS_DENIED when the server or share wants a user
// name and password; ERROR_TIMEOUT when the tool did not end in time;
// ERROR_BAD_NETPATH for any other failure (a server that does not answer, a
// name that names none).
//
// Thread safety: any thread; the tools in use are set before use (tests set
// stand-ins, and the test programs start with none).

#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/NetProviders.h"

struct sShareTools
{
    QString smbclient; // the program; empty: none
    QString gio;       // the program; empty: none
    int listTimeoutMs = 10000;
    int mountTimeoutMs = 20000;
};

// smbclient and gio as the PATH finds them.
sShareTools DefaultShareTools();
// The tools in use: the defaults unless others were set.
sShareTools ShareTools();
void SetShareTools(const sShareTools& tools);
void ResetShareTools();

// The shares the server ("nas", no "smb://") offers, appended to shares:
// "smbclient -L //server -N -g" lists each with its type (disk, printer,
// IPC; a name ending in "$" is also special); where smbclient is not
// installed, or the server refuses it without a password, "gio list
// smb://server/" lists the server's disk shares.
int ListServerShares(const QString& server, std::vector<SHARE_INFO_1>& shares);

// Mounts the share with "gio mount smb://server/share". A share that is
// mounted already is left as it is (ERROR_SUCCESS).
int MountNetworkShare(const QString& server, const QString& share);

// Appends the shares of smbclient's grepable listing ("Disk|photos|comment"
// lines; printer and IPC lines give shares of those types, other lines
// nothing).
void ParseSmbclientShares(const QByteArray& output, std::vector<SHARE_INFO_1>& shares);
