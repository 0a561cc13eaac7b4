#include "ui/NetworkNodes.h"

#include "devices/NetworkServers.h"
#include "lib/LibGenPaths.h"
#include "platform/FileSystem.h"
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
    // "smb://server/share/rest" exists through the share's mount, when
    // mounted.
    return path.startsWith(kNetworkPathPrefix) && DirectoryExists(path);
}
