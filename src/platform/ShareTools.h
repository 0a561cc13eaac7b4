#pragma once

// The desktop's own tools for the shares of a server that are not mounted:
// smbclient (Samba's client) lists the shares a server offers, gio (GLib's
// tool over the desktop's GVfs) lists them too and mounts one, so that its
// files are read through the desktop's mount (platform/ShareMounts.h).
//
// Each tool runs bounded in time and output (platform/ToolRun.h): one still
// running at its time limit, or when the caller's stop flag is set, is killed
// with its process group. Nothing asks for a password: a server or a share
// that wants one is reported as such, and the user logs in with the
// desktop's file manager, whose mount the program then finds.
//
// Results are Windows error numbers: ERROR_SUCCESS; ERROR_NOT_SUPPORTED
// when no tool that could do it is installed (nor GVfs's network support
// behind gio); ERROR_ACCESS_DENIED when the server or share wants a user
// name and password; ERROR_TIMEOUT when the tool did not end in time;
// ERROR_CANCELLED when the stop flag ended it; ERROR_BAD_NETPATH for any
// other failure (a server that does not answer, a name that names none).
//
// Thread safety: any thread; the calling thread waits for the tool, so the
// window's thread never calls these. The tools in use are set before use
// (tests set stand-ins, and the test programs start with none).

#include <atomic>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

// Share types of the share list: a plain disk share, a printer, the IPC
// share, and the bit of the administrative and other special shares.
constexpr std::uint32_t STYPE_DISKTREE = 0;
constexpr std::uint32_t STYPE_PRINTQ = 1;
constexpr std::uint32_t STYPE_IPC = 3;
constexpr std::uint32_t STYPE_SPECIAL = 0x80000000;

struct SHARE_INFO_1
{
    QString netname;
    std::uint32_t type = STYPE_DISKTREE;
};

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
// installed, or the server refuses it without a password, "gio list -u
// smb://server/" lists the server's disk shares. A server that is no host
// name (IsHostName) is not asked: ERROR_BAD_NETPATH.
int ListServerShares(const QString& server, std::vector<SHARE_INFO_1>& shares,
                     const std::atomic<bool>* stop = nullptr);

// Mounts the share with "gio mount smb://server/share". A share that is
// mounted already is left as it is (ERROR_SUCCESS).
int MountNetworkShare(const QString& server, const QString& share, const std::atomic<bool>* stop = nullptr);

// Appends the shares of smbclient's grepable listing ("Disk|photos|comment"
// lines; printer and IPC lines give shares of those types, other lines
// nothing). A name that is no share's (IsShareName) is left out, and logged.
void ParseSmbclientShares(const QByteArray& output, std::vector<SHARE_INFO_1>& shares);
// Appends the disk shares of "gio list -u smb://server/": each line that is
// a location right below the server ("smb://nas/My%20Music", a final "/"
// allowed; the server without case) is a share, its name unescaped; other
// lines are none. A name that is no share's is left out, and logged.
void ParseGioShares(const QString& server, const QByteArray& output, std::vector<SHARE_INFO_1>& shares);
