// The network heading of the source tree: discovery runs, the server nodes
// and those the user added by hand, and each server's shares: the desktop's
// mounts (platform/ShareMounts.h) and what the server lists
// (platform/ShareTools.h). Below a share, folders list as local ones through
// the share's mount, which is made when the share is opened or searched.

#include <memory>

#include <QSet>

#include "app/Lang.h"
#include "devices/NetworkServers.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibGenNetServers.h"
#include "lib/LibGenPaths.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/NetProviders.h"
#include "platform/ShareMounts.h"
#include "platform/ShareTools.h"
#include "platform/WinError.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/Main.h"
#include "ui/TreeEx.h"

namespace {

const QString kUnit = QStringLiteral("DiskView");

// A server's node: sorted among its siblings, its shares dropped when it
// closes, shown when the network heading is open.
TTeDirOptions ServerOptions(const TTeDir& network)
{
    TTeDirOptions options;
    options.Visible = network.Layout.Expanded;
    options.Sorted = 1;
    options.DropChildrenOnCollapse = 1;
    return options;
}

} // namespace

const QString TDiskView::kDiscoveryMark = QStringLiteral(" (\u23F3)");

std::uint16_t TDiskView::NetworkDiscovery(bool askedByUser)
{
    const bool enumNet = gSettings.EnumNet.load() != 0;
    const bool enumIpScan = gSettings.EnumIpScan.load() != 0;
    bool started = false;
    if (Discovery.Scan)
        started = Discovery.Scan(enumNet, enumIpScan);
    else if (gNetworkServers != nullptr)
        started = gNetworkServers->Scan(DiscoveryWindow, WM_NetworkDiscoveryEnded, enumNet, enumIpScan);
    if (started) {
        if (askedByUser && Network != nullptr) {
            Network->SetSuffix(kDiscoveryMark);
            Tree->Refresh(true);
        }
        LogAdd(kUnit, __LINE__, QStringLiteral("NetworkDiscovery"), QStringLiteral("Network discovery started"),
               eLogLevel::Info,
               askedByUser ? QStringLiteral("Discovery Asked By User") : QStringLiteral("Discovery Not Asked By User"));
    } else if (askedByUser) {
        RefreshServers();
        if (Tree != nullptr)
            Tree->Refresh(true);
    }
    return std::uint16_t((started ? 1 : 0) | (askedByUser ? 0x100 : 0));
}

void TDiskView::OnNetworkDiscoveryEnded()
{
    if (Network == nullptr)
        return;
    Network->SetSuffix(QString());
    RefreshServers();
    Tree->Refresh(true);
}

bool TDiskView::OnNetworkExpanded()
{
    if (Network == nullptr || !Network->Layout.Expanded || Network->ExpandCount != 1)
        return true;
    std::int32_t status = 0;
    if (Discovery.GetStatus)
        status = Discovery.GetStatus();
    else if (gNetworkServers != nullptr)
        status = gNetworkServers->GetStatus();
    switch (status) {
    case 2:
    case 3:
        RefreshServers();
        break;
    case 1:
        Network->SetSuffix(kDiscoveryMark);
        break;
    case 0:
        NetworkDiscovery(true);
        break;
    default:
        break;
    }
    return true;
}

bool TDiskView::RefreshServers()
{
    if (Network == nullptr)
        return false;
    QStringList servers;
    if (Discovery.GetServers)
        Discovery.GetServers(servers);
    else if (gNetworkServers != nullptr)
        gNetworkServers->GetServers(servers, false);
    QSet<QString> known;
    for (const QString& server : servers)
        known.insert(server.toCaseFolded());
    // The names added by hand, less their "smb://"; never removed here.
    for (const QString& host : gSettings.EnumManualHostNames.Names()) {
        const QString name = host.startsWith(kNetworkPathPrefix) ? host.mid(kNetworkPathPrefix.size()) : host;
        if (!name.isEmpty() && !known.contains(name.toCaseFolded())) {
            known.insert(name.toCaseFolded());
            servers.append(name);
        }
    }
    bool changed = false;
    // From the end: removing a node never skips the one after it.
    for (int i = Network->ChildCount() - 1; i >= 0; --i) {
        TTeDir* child = Network->GetChild(i);
        if (!known.contains(child->PathPart.toCaseFolded())) {
            Tree->DeleteNode(child);
            changed = true;
        }
    }
    for (const QString& server : servers) {
        if (Network->FindChildByPath(server) == nullptr && AddServer(server) != nullptr)
            changed = true;
    }
    return changed;
}

TTeDir* TDiskView::AddServer(const QString& name)
{
    if (Network == nullptr || name.isEmpty() || Network->FindChildByPath(name) != nullptr)
        return nullptr;
    const TTeDirOptions options = ServerOptions(*Network);
    return Tree->AddNode(Network, tenServer, name, name, QString(), &options);
}

namespace {

// A share is hidden by a final "$", by the hidden attribute of its root, or
// when its mount's root cannot be read. A share that is not mounted is not
// read for this (that would mount every share listed): it shows, and is
// mounted when it is opened.
bool IsHiddenShare(const QString& share, const QString& path)
{
    if (share.endsWith(u'$'))
        return true;
    QString local;
    if (!ResolveNetworkName(path, local))
        return false;
    const std::uint32_t attributes = GetFileAttributesW(path);
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

// What a server's or a share's node says after its caption when the
// desktop's tools cannot list or mount it: that they are missing
// (toolsText), or that a user name and password are wanted; nothing else.
QString ToolNotice(int code, int toolsText)
{
    const int text = code == ERROR_NOT_SUPPORTED ? toolsText : code == ERROR_ACCESS_DENIED ? 18182 : 0;
    return text == 0 ? QString() : QStringLiteral(" (") + GetLangText(text) + u')';
}

// The server and share of a network name ("smb://nas/photos/2024").
bool ShareOfNetworkName(const QString& path, QString& server, QString& share)
{
    return path.startsWith(kNetworkPathPrefix)
           && ParseShareSource(path.mid(kNetworkPathPrefix.size() - 2), server, share);
}

} // namespace

int TDiskView::ShareEnum(TTeDir* server)
{
    if (server == nullptr || Tree == nullptr)
        return 0;
    const QString function = QStringLiteral("ShareEnum");
    const QString root = kNetworkPathPrefix + server->PathPart;
    const bool showHidden = ShowHiddenShares && ShowHiddenShares();
    const auto show = [&](const QString& share) {
        const QString path = root + QChar(PathDelim) + share;
        if (share.isEmpty() || server->FindChildByPath(share) != nullptr)
            return;
        if (!showHidden && IsHiddenShare(share, path))
            return;
        Tree->AddNode(server, tenShare, DisplayFileName(share), share, QString(), nullptr);
        if (TDeviceList* devices = GetDeviceList())
            AddServerToDevices(*devices, root);
    };

    // How the server's own list went: the server's node says why it gave
    // none, when the desktop's tools are missing or want a password.
    int listing = ERROR_SUCCESS;
    switch (gSettings.NetEnumAlgo.load()) {
    case 2: {
        NETRESOURCE resource;
        resource.remoteName = root;
        QStringList found;
        WNetServerEnum(resource, found);
        const QString prefix = root + QChar(PathDelim);
        // The provider walks what is mounted; the server lists the rest.
        std::vector<SHARE_INFO_1> listed;
        listing = ListServerShares(server->PathPart, listed);
        for (const SHARE_INFO_1& entry : listed) {
            const QString remote = prefix + entry.netname;
            if ((entry.type & ~STYPE_SPECIAL) == STYPE_DISKTREE && !found.contains(remote, Qt::CaseInsensitive))
                found.append(remote);
        }
        for (const QString& remote : found) {
            if (!remote.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const QString share = remote.mid(prefix.size());
            LogAdd(kUnit, __LINE__, function, QStringLiteral("NetShareEnum"), eLogLevel::Verbose,
                   QStringLiteral("WNetServerEnum found:") + FileNameForLog(share));
            show(share);
        }
        server->SetSuffix(ToolNotice(listing, 18180));
        return 0;
    }
    case 1: {
        // The mounted shares, then what the server lists.
        std::vector<SHARE_INFO_1> shares;
        const int code = NetShareEnum(server->PathPart, shares);
        server->SetSuffix(ToolNotice(code, 18180));
        for (const SHARE_INFO_1& entry : shares) {
            const QString path = root + QChar(PathDelim) + entry.netname;
            LogAdd(kUnit, __LINE__, function, QStringLiteral("NetShareEnum"), eLogLevel::Verbose,
                   QStringLiteral("NetShareEnum found:") + FileNameForLog(path) + QStringLiteral("  Shi1Type:")
                       + QString::number(entry.type));
            if (entry.type == STYPE_DISKTREE)
                show(entry.netname);
        }
        if (code != ERROR_SUCCESS && code != ERROR_MORE_DATA) {
            LogAdd(kUnit, __LINE__, function, QStringLiteral("NetShareEnum error"), eLogLevel::Warning, QString(), code);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

int TDiskView::MountShare(const QString& path)
{
    QString server;
    QString share;
    if (!ShareOfNetworkName(path, server, share))
        return ERROR_BAD_NETPATH;
    QString local;
    if (ResolveNetworkName(path, local))
        return ERROR_SUCCESS;
    const QString root = kNetworkPathPrefix + server + QChar(PathDelim) + share;
    int code = ERROR_SUCCESS;
    {
        const TBusyCursor busy;
        code = MountNetworkShare(server, share);
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("MountShare"),
           code == ERROR_SUCCESS ? QStringLiteral("Share mounted") : QStringLiteral("Share not mounted"),
           code == ERROR_SUCCESS ? eLogLevel::Info : eLogLevel::Warning, FileNameForLog(root), code);
    TTeDir* serverNode = Network != nullptr ? Network->FindChildByPath(server) : nullptr;
    if (TTeDir* shareNode = serverNode != nullptr ? serverNode->FindChildByPath(share) : nullptr) {
        shareNode->SetSuffix(ToolNotice(code, 18181));
        Tree->Refresh(true);
    }
    return code;
}

void TDiskView::MountShares(const QStringList& paths)
{
    QStringList tried;
    for (const QString& path : paths) {
        QString server;
        QString share;
        if (!ShareOfNetworkName(path, server, share))
            continue;
        const QString root = server + QChar(PathDelim) + share;
        if (tried.contains(root, Qt::CaseInsensitive))
            continue;
        tried.append(root);
        MountShare(path);
    }
}

int TDiskView::WNetServerEnum(const NETRESOURCE& resource, QStringList& list)
{
    const QString function = QStringLiteral("WNetServerEnum");
    const QString failed = QStringLiteral("WNetServerEnum failed!");
    std::unique_ptr<TNetEnum> enumeration;
    if (const int opened = NetProvider().OpenEnum(&resource, enumeration); opened != ERROR_SUCCESS || !enumeration) {
        LogAdd(kUnit, __LINE__, function, failed, eLogLevel::Error, GetWNetErrorText(QString()),
               opened != ERROR_SUCCESS ? opened : ERROR_INVALID_HANDLE);
        return 0;
    }
    std::vector<NETRESOURCE> entries;
    int code = ERROR_SUCCESS;
    while ((code = enumeration->Next(entries)) == ERROR_SUCCESS) {
        for (const NETRESOURCE& entry : entries) {
            if (entry.dwDisplayType == RESOURCEDISPLAYTYPE_SHARE)
                list.append(entry.remoteName);
            if ((entry.dwUsage & RESOURCEUSAGE_CONTAINER) != 0)
                WNetServerEnum(entry, list);
        }
    }
    if (code != ERROR_NO_MORE_ITEMS)
        LogAdd(kUnit, __LINE__, function, failed, eLogLevel::Error, GetWNetErrorText(QString()), code);
    if (const int closed = enumeration->Close(); closed != ERROR_SUCCESS) {
        LogAdd(kUnit, __LINE__, function, failed, eLogLevel::Error, GetWNetErrorText(QString()), closed);
        return 0;
    }
    return 1;
}
