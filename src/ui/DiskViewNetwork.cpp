// The network heading of the source tree: discovery runs, the server nodes
// and those the user added by hand, and each server's shares: the desktop's
// mounts (platform/ShareMounts.h), listed at once, and what the server
// lists (platform/ShareTools.h), asked on a thread of its own and added when
// it answers. Below a share, folders list as local ones through the share's
// mount, which is made on a thread of its own when the share is opened, or
// by the search's walk when it is searched.

#include <algorithm>
#include <memory>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>

#include "app/Lang.h"
#include "devices/NetworkServers.h"
#include "devices/SysInfoVolumes.h"
#include "lib/BackgroundTasks.h"
#include "lib/LibGenNetServers.h"
#include "lib/LibGenPaths.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/NetProviders.h"
#include "platform/ShareMounts.h"
#include "platform/ShareNames.h"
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
        known.insert(NetworkNameKey(server));
    // The names added by hand, less their "smb://"; never removed here.
    for (const QString& host : gSettings.EnumManualHostNames.Names()) {
        const QString name = host.startsWith(kNetworkPathPrefix) ? host.mid(kNetworkPathPrefix.size()) : host;
        if (!name.isEmpty() && !known.contains(NetworkNameKey(name))) {
            known.insert(NetworkNameKey(name));
            servers.append(name);
        }
    }
    bool changed = false;
    // From the end: removing a node never skips the one after it.
    for (int i = Network->ChildCount() - 1; i >= 0; --i) {
        TTeDir* child = Network->GetChild(i);
        if (!known.contains(NetworkNameKey(child->PathPart))) {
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
    // A name from the network or the user: one that is no host name could
    // leave the server's place in the paths below it.
    if (Network == nullptr || !IsHostName(name) || Network->FindChildByPath(name) != nullptr)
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

} // namespace

void TDiskView::ShowShare(TTeDir* server, const QString& share)
{
    const QString root = kNetworkPathPrefix + server->PathPart;
    const QString path = root + QChar(PathDelim) + share;
    // A name as the server gave it: one that is no share's would stand for
    // another place below the share's mount, or outside it.
    if (!IsShareName(share) || server->FindChildByPath(share) != nullptr)
        return;
    const bool showHidden = ShowHiddenShares && ShowHiddenShares();
    if (!showHidden && IsHiddenShare(share, path))
        return;
    Tree->AddNode(server, tenShare, DisplayFileName(share), share, QString(), nullptr);
    if (TDeviceList* devices = GetDeviceList())
        AddServerToDevices(*devices, root);
}

void TDiskView::LogShareFound(const QString& server, std::int32_t algo, const SHARE_INFO_1& share)
{
    const QString details =
        algo == 2 ? QStringLiteral("WNetServerEnum found:") + FileNameForLog(share.netname)
                  : QStringLiteral("NetShareEnum found:") + FileNameForLog(kNetworkPathPrefix + server + QChar(PathDelim)
                                                                           + share.netname)
                        + QStringLiteral("  Shi1Type:") + QString::number(share.type);
    LogAdd(kUnit, __LINE__, QStringLiteral("ShareEnum"), QStringLiteral("NetShareEnum"), eLogLevel::Verbose, details);
}

int TDiskView::ShareEnum(TTeDir* server)
{
    if (server == nullptr || Tree == nullptr)
        return 0;
    const QString root = kNetworkPathPrefix + server->PathPart;
    const std::int32_t algo = gSettings.NetEnumAlgo.load();
    // The mounted shares are listed now, from the mount table; the server's
    // own list adds the others when the server answers.
    QStringList mounted;
    switch (algo) {
    case 2: {
        NETRESOURCE resource;
        resource.remoteName = root;
        QStringList found;
        WNetServerEnum(resource, found);
        const QString prefix = root + QChar(PathDelim);
        for (const QString& remote : found) {
            if (remote.size() <= prefix.size()
                || CompareNetworkNames(QStringView(remote).left(prefix.size()), prefix) != 0)
                continue;
            SHARE_INFO_1 share;
            share.netname = remote.mid(prefix.size());
            mounted.append(share.netname);
            LogShareFound(server->PathPart, algo, share);
            ShowShare(server, share.netname);
        }
        break;
    }
    case 1: {
        std::vector<SHARE_INFO_1> shares;
        const int code = NetShareEnum(server->PathPart, shares, false);
        for (const SHARE_INFO_1& entry : shares) {
            mounted.append(entry.netname);
            LogShareFound(server->PathPart, algo, entry);
            if (entry.type == STYPE_DISKTREE)
                ShowShare(server, entry.netname);
        }
        if (code != ERROR_SUCCESS && code != ERROR_MORE_DATA) {
            LogAdd(kUnit, __LINE__, QStringLiteral("ShareEnum"), QStringLiteral("NetShareEnum error"),
                   eLogLevel::Warning, QString(), code);
            return 1;
        }
        break;
    }
    default:
        return 0;
    }
    AskServerShares(server, algo, mounted);
    return 0;
}

void TDiskView::AskServerShares(TTeDir* server, std::int32_t algo, const QStringList& mounted)
{
    const QString name = server->PathPart;
    const QString key = NetworkNameKey(name);
    server->SetSuffix(kDiscoveryMark);
    // A list already asked for serves this expansion too.
    if (const auto pending = serverLists_.find(key); pending != serverLists_.end()) {
        *pending = {algo, mounted};
        return;
    }
    serverLists_.insert(key, {algo, mounted});
    const bool started = networkTasks_->Run([this, name](const std::atomic<bool>* stop) {
        std::vector<SHARE_INFO_1> listed;
        const int code = ListServerShares(name, listed, stop);
        return TBackgroundTasks::TAnswer(
            [this, name, code, listed = std::move(listed)] { OnServerSharesListed(name, code, listed); });
    });
    if (!started) {
        serverLists_.remove(key);
        server->SetSuffix(QString());
    }
}

void TDiskView::TicksNotFound(const std::vector<sTreeWay>& ways)
{
    std::vector<sTreeWay> gone;
    for (const sTreeWay& way : ways) {
        // A share its server has not listed yet.
        if (way.TopKind == tenNetwork && way.Parts.size() >= 2 && serverLists_.contains(NetworkNameKey(way.Parts[0])))
            awaitedTicks_.push_back(way);
        else
            gone.push_back(way);
    }
    TellTicksGone(gone);
}

void TDiskView::OnServerSharesListed(const QString& name, int code, const std::vector<SHARE_INFO_1>& listed)
{
    const sServerList asked = serverLists_.take(NetworkNameKey(name));
    // The ticks that waited for this list: ticked below the server's node
    // once it shows the shares, else gone.
    std::vector<sTreeWay> awaited;
    const auto waits = [&name](const sTreeWay& way) { return CompareNetworkNames(way.Parts[0], name) == 0; };
    std::copy_if(awaitedTicks_.begin(), awaitedTicks_.end(), std::back_inserter(awaited), waits);
    std::erase_if(awaitedTicks_, waits);
    TTeDir* server = Network != nullptr ? Network->FindChildByPath(name) : nullptr;
    if (server == nullptr) {
        TellTicksGone(awaited);
        return;
    }
    // The server's node says why it gave no list, when the desktop's tools
    // are missing or want a password.
    server->SetSuffix(ToolNotice(code, 18180));
    // A server closed meanwhile shows its shares when it is opened again.
    if (server->Layout.Expanded) {
        for (const SHARE_INFO_1& entry : listed) {
            if (std::any_of(asked.mounted.begin(), asked.mounted.end(), [&](const QString& mounted) {
                    return CompareNetworkNames(mounted, entry.netname) == 0;
                }))
                continue;
            // The network walk lists disk shares only; the share list all,
            // showing its plain disk shares.
            if (asked.algo == 2 && (entry.type & ~STYPE_SPECIAL) != STYPE_DISKTREE)
                continue;
            LogShareFound(server->PathPart, asked.algo, entry);
            if (asked.algo == 2 || entry.type == STYPE_DISKTREE)
                ShowShare(server, entry.netname);
        }
    }
    if (asked.algo == 1 && code != ERROR_SUCCESS)
        LogAdd(kUnit, __LINE__, QStringLiteral("ShareEnum"), QStringLiteral("NetShareEnum error"), eLogLevel::Warning,
               QString(), code);
    // Opening a server closed meanwhile asks its list again: they wait
    // once more.
    std::vector<sTreeWay> missing;
    for (const sTreeWay& way : awaited) {
        if (Tree->TickWay(way) == nullptr)
            missing.push_back(way);
    }
    TicksNotFound(missing);
    Tree->Refresh(true);
}

namespace {

// Has the desktop mount the share, and logs how it went; on a thread that
// may wait.
int MountShareLogged(const QString& server, const QString& share, const std::atomic<bool>* stop)
{
    const int code = MountNetworkShare(server, share, stop);
    const QString root = kNetworkPathPrefix + server + QChar(PathDelim) + share;
    LogAdd(kUnit, __LINE__, QStringLiteral("MountShare"),
           code == ERROR_SUCCESS ? QStringLiteral("Share mounted") : QStringLiteral("Share not mounted"),
           code == ERROR_SUCCESS ? eLogLevel::Info : eLogLevel::Warning, FileNameForLog(root), code);
    return code;
}

} // namespace

int MountShareForSearch(const QString& server, const QString& share, const std::atomic<bool>* stop)
{
    const int code = MountShareLogged(server, share, stop);
    // The tree's node of the share shows the outcome.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [server, share, code] {
                if (DiskView != nullptr)
                    DiskView->OnShareMounted(server, share, code);
            },
            Qt::QueuedConnection);
    }
    return code;
}

TTeDir* TDiskView::ShareNode(const QString& server, const QString& share) const
{
    TTeDir* serverNode = Network != nullptr ? Network->FindChildByPath(server) : nullptr;
    return serverNode != nullptr ? serverNode->FindChildByPath(share) : nullptr;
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
    TTeDir* node = ShareNode(server, share);
    if (node != nullptr)
        node->SetSuffix(kDiscoveryMark);
    const QString key = NetworkNameKey(server) + QChar(PathDelim) + NetworkNameKey(share);
    // A mount underway answers this opening too.
    if (mounting_.contains(key))
        return ERROR_IO_PENDING;
    mounting_.insert(key);
    const bool started = networkTasks_->Run([this, server, share](const std::atomic<bool>* stop) {
        const int code = MountShareLogged(server, share, stop);
        return TBackgroundTasks::TAnswer([this, server, share, code] { OnShareMounted(server, share, code); });
    });
    if (!started) {
        mounting_.remove(key);
        if (node != nullptr)
            node->SetSuffix(QString());
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ERROR_IO_PENDING;
}

void TDiskView::OnShareMounted(const QString& server, const QString& share, int code)
{
    mounting_.remove(NetworkNameKey(server) + QChar(PathDelim) + NetworkNameKey(share));
    TTeDir* node = ShareNode(server, share);
    if (node == nullptr || Tree == nullptr)
        return;
    // Why it is not mounted when gio is missing or a password is wanted;
    // nothing otherwise.
    node->SetSuffix(ToolNotice(code, 18181));
    // An open share shows its folders now that its mount does; a share
    // lists its folders only through its mount, so it has none yet.
    if (code == ERROR_SUCCESS && node->Layout.Expanded && node->ChildCount() == 0)
        ListNode(node, true, false);
    Tree->Refresh(true);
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
