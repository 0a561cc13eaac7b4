#include "ui/NetworkNodes.h"

#include "devices/NetworkServers.h"
#include "lib/LibGenPaths.h"
#include "platform/FileSystem.h"
#include "platform/MountTable.h"
#include "platform/NetProviders.h"
#include "ui/DiskView.h"
#include "ui/TreeEx.h"

bool TNetworkNodes::IsScanning() const
{
    return gNetworkServers != nullptr && gNetworkServers->IsScanning();
}

std::int32_t TNetworkNodes::GetMsSinceLastScan() const
{
    return gNetworkServers != nullptr ? gNetworkServers->GetMsSinceLastScan() : 2147483647;
}

void TNetworkNodes::NetworkDiscovery(bool askedByUser)
{
    if (diskView_ != nullptr)
        diskView_->NetworkDiscovery(askedByUser);
}

void TNetworkNodes::RefreshNetworkNodes()
{
    if (diskView_ != nullptr)
        diskView_->OnNetworkDiscoveryEnded();
}

TTeDir* TNetworkNodes::AddServerNode(const QString& server)
{
    return diskView_ != nullptr ? diskView_->AddServer(server) : nullptr;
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
