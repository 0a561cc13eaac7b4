#pragma once

// What the main window asks of network discovery and of the source tree's
// server nodes: whether a discovery runs and how long ago the last one
// ended, starting one, rebuilding the server nodes, adding a server by hand
// and whether a network folder can be reached. The main window holds the
// program's own; tests hand it one of theirs.
//
// Main thread only.

#include <cstdint>

#include <QString>

class TDiskView;
class TTeDir;

class INetworkNodes
{
public:
    virtual ~INetworkNodes() = default;

    // True while a discovery run is in progress.
    virtual bool IsScanning() const = 0;
    // Milliseconds since the last run ended: 2147483647 when none has
    // completed, 0 when the last one has no end time.
    virtual std::int32_t GetMsSinceLastScan() const = 0;
    // Starts a run, which posts WM_NetworkDiscoveryEnded to the window at
    // its end.
    virtual void NetworkDiscovery(bool askedByUser) = 0;
    // The end of a run: the server nodes rebuilt from its result and the
    // hosts added by hand.
    virtual void RefreshNetworkNodes() = 0;
    // A server node (the name without "smb://") under the network heading
    // unless one of that name is there; the node, or null.
    virtual TTeDir* AddServerNode(const QString& server) = 0;
    // Whether the network folder ("smb://server/share/...") exists.
    virtual bool NetworkFolderExists(const QString& path) const = 0;
};

// The program's own: the program's discovery object and the disk view's
// network heading; a network folder exists when a mounted share holds it.
class TNetworkNodes final : public INetworkNodes
{
public:
    explicit TNetworkNodes(TDiskView*& diskView) : diskView_(diskView) {}

    bool IsScanning() const override;
    std::int32_t GetMsSinceLastScan() const override;
    void NetworkDiscovery(bool askedByUser) override;
    void RefreshNetworkNodes() override;
    TTeDir* AddServerNode(const QString& server) override;
    bool NetworkFolderExists(const QString& path) const override;

private:
    // The disk view comes and goes with the tree.
    TDiskView*& diskView_;
};
