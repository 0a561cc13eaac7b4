// The network heading of the source tree: discovery runs, the server nodes
// and those the user added by hand.

#include <QSet>

#include "devices/NetworkServers.h"
#include "lib/LibGenPaths.h"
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
