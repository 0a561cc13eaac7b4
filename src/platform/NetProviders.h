#pragma once

// The network neighbourhood as a tree of resources, in place of the Windows
// network providers: the root holds servers, a server holds its shares.
// Names are the program's network names: "smb://server" and
// "smb://server/share". The walk goes through a provider interface; the
// desktop's provider lists what the desktop's network browsing offers, tests
// set a provider of their own.
//
// Thread safety: the provider is set once before use (tests set theirs at
// the start). TDesktopNetProvider keeps no state between calls but its
// sources and may run on any thread; an enumeration belongs to one thread.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "platform/ShareTools.h"

constexpr std::uint32_t RESOURCEDISPLAYTYPE_GENERIC = 0;
constexpr std::uint32_t RESOURCEDISPLAYTYPE_DOMAIN = 1;
constexpr std::uint32_t RESOURCEDISPLAYTYPE_SERVER = 2;
constexpr std::uint32_t RESOURCEDISPLAYTYPE_SHARE = 3;
constexpr std::uint32_t RESOURCEDISPLAYTYPE_NETWORK = 6;

constexpr std::uint32_t RESOURCEUSAGE_CONNECTABLE = 1;
constexpr std::uint32_t RESOURCEUSAGE_CONTAINER = 2;

struct NETRESOURCE
{
    std::uint32_t dwDisplayType = RESOURCEDISPLAYTYPE_GENERIC;
    std::uint32_t dwUsage = 0;
    QString remoteName;
    QString provider;
};

// One open enumeration of a container's entries.
class TNetEnum
{
public:
    virtual ~TNetEnum() = default;
    // Fills entries with the next ones (possibly none) and returns 0;
    // ERROR_NO_MORE_ITEMS after the last; any other value is a failure.
    virtual int Next(std::vector<NETRESOURCE>& entries) = 0;
    // 0 or the failure.
    virtual int Close() = 0;
};

class TNetProvider
{
public:
    virtual ~TNetProvider() = default;
    // Opens the enumeration of the root (parent null) or of a container.
    // 0 with enumeration set, or the failure.
    virtual int OpenEnum(const NETRESOURCE* parent, std::unique_ptr<TNetEnum>& enumeration) = 0;
    // The provider's extended error of the calling thread's last failure:
    // false when it holds none.
    virtual bool GetLastError(int& code, QString& text, QString& providerName) = 0;
};

// Servers from the network mounts (CIFS in the mount table, the desktop's
// "smb-share:" mounts) and, where avahi-browse is installed, the SMB
// services announced on the local network (_smb._tcp).
class TDesktopNetProvider : public TNetProvider
{
public:
    struct sSources
    {
        QString mountInfo;   // a mount table like /proc/self/mountinfo; empty: none
        QString gvfsFolder;  // the desktop's mount folder ($XDG_RUNTIME_DIR/gvfs); empty: none
        QString avahiBrowse; // the avahi-browse program; empty: none
        // avahi-browse runs bounded (platform/ToolRun.h): killed with what
        // it started at the limit, its output kept up to the bound.
        int avahiTimeoutMs = 5000;
        qsizetype avahiMaxOutput = 256 * 1024;
    };
    // The share mounts' sources in use (platform/ShareMounts.h) and the
    // avahi-browse found in the PATH.
    static sSources DefaultSources();

    // Follows the share mounts' sources in use, read again when they change.
    TDesktopNetProvider();
    explicit TDesktopNetProvider(sSources sources);
    int OpenEnum(const NETRESOURCE* parent, std::unique_ptr<TNetEnum>& enumeration) override;
    bool GetLastError(int& code, QString& text, QString& providerName) override;

    // Each server ("smb://name") with the shares known of it, servers in the
    // order found, a server named once whatever the case of its name. The
    // announcements are asked for only with withAnnouncements (they name no
    // share, and asking waits for the network).
    std::vector<std::pair<QString, QStringList>> Servers(bool withAnnouncements = true) const;

private:
    sSources sources_;
    bool followShareMounts_ = false;
};

// The provider in use: the desktop's unless another was set.
TNetProvider& NetProvider();
// Sets the provider (null: the desktop's again) and returns the previous one
// (null when it was the desktop's). The caller keeps ownership.
TNetProvider* SetNetProvider(TNetProvider* provider);

// The share list of a server ("nas" or "smb://nas"): the shares the
// provider lists below "smb://" + server (the mounted ones), each by its
// name, then, withServerList, those the server itself lists
// (ListServerShares, platform/ShareTools.h, which waits for the server) that
// the provider did not; a name ending in "$" is a special share.
// ERROR_SUCCESS, or the provider's failure, or the server's list's (shares
// keeps what was listed before it).
int NetShareEnum(const QString& server, std::vector<SHARE_INFO_1>& shares, bool withServerList = true);

// avahi-browse --parsable output: the host names of resolved services, or
// the service names where none was resolved; a name that is no host name
// (IsHostName) is left out, and logged.
QStringList ParseAvahiBrowse(const QByteArray& output);

