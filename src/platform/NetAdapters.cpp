#include "platform/NetAdapters.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/WinError.h"

namespace {

// The driver behind an interface, as ethtool names it ("tun" for TUN and
// TAP); empty when the interface does not say. Asked through a socket of the
// calling thread's network namespace, so it is right inside a namespace too.
QString DriverOf(int sock, const char* name)
{
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char*>(&info);
    if (sock < 0 || ::ioctl(sock, SIOCETHTOOL, &request) != 0)
        return QString();
    return QString::fromLatin1(info.driver, int(strnlen(info.driver, sizeof info.driver)));
}

sNetAdapter& AdapterOf(std::vector<sNetAdapter>& adapters, const QString& name)
{
    for (sNetAdapter& a : adapters)
        if (a.description == name)
            return a;
    adapters.emplace_back();
    adapters.back().description = name;
    return adapters.back();
}

int PrefixOf(const sockaddr* mask)
{
    if (mask == nullptr)
        return 0;
    if (mask->sa_family == AF_INET) {
        const auto* m = reinterpret_cast<const sockaddr_in*>(mask);
        return std::popcount(std::uint32_t(m->sin_addr.s_addr));
    }
    if (mask->sa_family == AF_INET6) {
        const auto* m = reinterpret_cast<const sockaddr_in6*>(mask);
        int bits = 0;
        for (std::uint8_t b : m->sin6_addr.s6_addr)
            bits += std::popcount(b);
        return bits;
    }
    return 0;
}

} // namespace

int GetNetAdapters(std::vector<sNetAdapter>& adapters)
{
    adapters.clear();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return ErrnoToWinError(errno);
    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_name == nullptr)
            continue;
        const QString name = QString::fromUtf8(i->ifa_name);
        sNetAdapter& adapter = AdapterOf(adapters, name);
        if (i->ifa_addr == nullptr)
            continue;
        switch (i->ifa_addr->sa_family) {
        case AF_PACKET: {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
            adapter.physicalAddressLength = (i->ifa_flags & IFF_LOOPBACK) != 0 ? 0 : link->sll_halen;
            if (name.startsWith(QLatin1String("p2p-")))
                adapter.kind = eNetAdapterKind::WifiDirect;
            else if (DriverOf(sock, i->ifa_name) == QLatin1String("tun"))
                adapter.kind = eNetAdapterKind::TunTap;
            break;
        }
        case AF_INET: {
            sNetUnicastAddress address;
            address.family = AF_INET;
            std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, 4);
            address.prefixLength = PrefixOf(i->ifa_netmask);
            adapter.unicast.push_back(address);
            break;
        }
        case AF_INET6: {
            sNetUnicastAddress address;
            address.family = AF_INET6;
            std::memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, 16);
            address.prefixLength = PrefixOf(i->ifa_netmask);
            adapter.unicast.push_back(address);
            break;
        }
        default: break;
        }
    }
    if (sock >= 0)
        ::close(sock);
    ::freeifaddrs(list);
    return ERROR_SUCCESS;
}
