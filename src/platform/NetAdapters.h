#pragma once

// The machine's network adapters with their addresses, in place of the
// system's adapter-address query: one record per interface, in the order of
// the interface indexes. The description is the interface's name. The
// hardware address length is that of the link layer, 0 for loopback (which
// has no hardware of its own) and for interfaces without a link-layer
// address (TUN). The kind marks the virtual adapters that are no local
// network of their own: TUN/TAP interfaces (VPNs) and Wi-Fi Direct groups
// ("p2p-" interfaces).
//
// Thread safety: no shared state; any thread.

#include <array>
#include <cstdint>
#include <vector>

#include <QString>

enum class eNetAdapterKind : std::uint8_t { Other, TunTap, WifiDirect };

struct sNetUnicastAddress
{
    int family = 0;                   // AF_INET or AF_INET6
    std::array<std::uint8_t, 16> bytes{}; // the address in network order (4 bytes for AF_INET)
    int prefixLength = 0;             // the on-link prefix (of the netmask)
};

struct sNetAdapter
{
    QString description;
    int physicalAddressLength = 0;
    eNetAdapterKind kind = eNetAdapterKind::Other;
    std::vector<sNetUnicastAddress> unicast; // in the order the system lists them
};

// 0 with the adapters, or the failure (a Windows error number); adapters is
// cleared first.
int GetNetAdapters(std::vector<sNetAdapter>& adapters);
