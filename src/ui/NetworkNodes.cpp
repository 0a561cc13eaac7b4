#include "ui/NetworkNodes.h"

#include "app/Logs.h"
#include "lib/LibGenPaths.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/MountTable.h"
#include "platform/NetProviders.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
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

void TNetworkNodes::NetworkDiscovery(bool askedByUser)
{
    LogAdd(kUnit, __LINE__, QStringLiteral("NetworkDiscovery"), QStringLiteral("Network discovery started"),
           eLogLevel::Info,
           askedByUser ? QStringLiteral("Discovery Asked By User") : QStringLiteral("Discovery Not Asked By User"));
    // No run starts: the user sees the servers known now.
    if (askedByUser)
        RefreshNetworkNodes();
}

void TNetworkNodes::RefreshNetworkNodes()
{
    if (diskView_ == nullptr || diskView_->Network == nullptr)
        return;
    for (const QString& host : gSettings.EnumManualHostNames.Names()) {
        const QString root = GetPathRoot(host);
        if (root.startsWith(kNetworkPathPrefix))
            AddServerNode(root.mid(kNetworkPathPrefix.size()));
    }
    diskView_->Tree->Refresh(true);
}

TTeDir* TNetworkNodes::AddServerNode(const QString& server)
{
    if (diskView_ == nullptr || diskView_->Network == nullptr || server.isEmpty())
        return nullptr;
    TTeDir* network = diskView_->Network;
    if (network->FindChildByPath(server) != nullptr)
        return nullptr;
    const TTeDirOptions options = ServerOptions(*network);
    return diskView_->Tree->AddNode(network, tenServer, server, server, QString(), &options);
}

bool TNetworkNodes::NetworkFolderExists(const QString& path) const
{
    // "smb://server/share/rest": through the share's mount, when mounted.
    if (!path.startsWith(kNetworkPathPrefix))
        return false;
    const QStringList parts = path.mid(kNetworkPathPrefix.size()).split(QChar(PathDelim));
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return false;
    for (const sMountEntry& mount : ReadMountTable()) {
        QString server;
        QString share;
        if (!IsSmbMount(mount) || !ParseShareSource(mount.source, server, share))
            continue;
        if (server.compare(parts[0], Qt::CaseInsensitive) != 0 || share.compare(parts[1], Qt::CaseInsensitive) != 0)
            continue;
        QString local = mount.mountPoint;
        for (qsizetype i = 2; i < parts.size(); ++i)
            if (!parts[i].isEmpty())
                local += QChar(PathDelim) + parts[i];
        if (DirectoryExists(local))
            return true;
    }
    return false;
}
