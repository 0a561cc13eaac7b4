#pragma once

// Network discovery: the servers of the local network, found by a walk of
// the desktop's network neighbourhood (NetEnum) and by probing every IPv4
// host of each local subnet on one TCP port (ScanEnum), the hosts that
// answer named by a reverse lookup. A run never blocks its caller: Scan
// starts threads and returns, and the thread that finishes last posts the
// end message to the window. The result of a run stays readable while the
// next run fills the other of two lists.
//
// Thread safety: the object's operations belong to the main thread (any one
// thread); the discovery threads hold what they use themselves, so the
// object may be destroyed while some of them still run: they end on their
// own and reach nothing of it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/NetAdapters.h"
#include "platform/WinMessages.h"

namespace NetServNS {

// Passed by value; the discovery keeps its copy, so a change of the stored
// values takes effect at the next start.
struct TNetServSettings
{
    std::int32_t NumThMin = 0;
    std::int32_t NumThMax = 0;
    std::int32_t Port = 0;
    std::int32_t TimeoutMin = 0;
    std::int32_t TimeoutMax = 0;
    std::int32_t CMin = 0;
    std::int32_t CMax = 0;
    // An answering host counts only when its reverse lookup gives a name
    // other than its address text.
    bool NamedHostsOnly = true;
    // Off: a subnet wider than a /24 is probed only on the /24 around the
    // adapter's own address (at most 254 hosts); on: every host of it.
    bool WholeSubnets = false;
};

// The widest range probed around an adapter's address unless the whole
// subnet is asked for.
constexpr std::int32_t kNarrowedPrefix = 24;

// The two methods of a run, as the networks and their hosts keep them.
constexpr std::int32_t NetEnum = 0;
constexpr std::int32_t ScanEnum = 1;

// What discovery asks of the system, each replaceable (tests stay on
// loopback or inside a namespace of their own). Every function is called
// on discovery threads as well as on the caller's.
struct sNetServServices
{
    // The adapters whose subnets are probed: 0 with the list, else a
    // failure (no subnet is probed).
    std::function<int(std::vector<sNetAdapter>&)> adapters;
    // The reverse lookup of a dotted address: false when it fails.
    std::function<bool(const std::string& address, std::string& name)> lookup;
    // The connection probe: 0 connected, 1 no answer, 2 error.
    std::function<int(const std::string& address, int port, int timeoutMs)> probe;
    // Whether a network of the method waits for its threads when it goes and
    // whether a thread asked to end still reports (EnumNetWaitFor,
    // EnumIpScanWaitFor); read at the moment it matters. Null: never.
    std::function<bool(std::int32_t method)> waitFor;

    // The system's own: the adapter query, getnameinfo, TestServerConnection.
    static sNetServServices System();
};

class TNetServCore;

class TNetworkServers
{
public:
    explicit TNetworkServers(TNetServSettings settings, sNetServServices services = sNetServServices::System());
    // Destroys the lists of the two runs (waiting for their threads when the
    // wait settings ask for it); threads still running are asked to end and
    // finish on their own.
    ~TNetworkServers();
    TNetworkServers(const TNetworkServers&) = delete;
    TNetworkServers& operator=(const TNetworkServers&) = delete;

    const TNetServSettings& Settings() const;

    // Starts a run with the methods asked for; true when one started, and
    // then endMessage (wParam 0, lParam 0) is posted to window when it ends.
    // False while closing, while a run is in progress (that run goes on) or
    // when there is nothing to start.
    bool Scan(HWND window, std::uint32_t endMessage, bool enumNet, bool enumIpScan);
    // Adds the servers of the last completed run to list, which is sorted
    // without regard to case and gets no name twice; withAddress appends
    // " (" + address + ")". True when no run has completed yet.
    bool GetServers(QStringList& list, bool withAddress) const;
    // 0 never run, 1 first run in progress, 2 results ready and idle,
    // 3 results ready and a new run in progress.
    std::int32_t GetStatus() const;
    bool IsScanning() const;
    // Milliseconds since the last completed run ended; 2147483647 before any.
    std::int32_t GetMsSinceLastScan() const;
    // Stops discovery for good: a run in progress is stopped without an end
    // message, and no run starts any more.
    void Stop();
    // The host name of a dotted address, looked up once for the life of the
    // object (a failed lookup is remembered as an empty name).
    std::string GetHostName(const std::string& address);

private:
    std::shared_ptr<TNetServCore> core_;
};

// The bytes of an address held in network order, as decimal numbers joined
// by "." (the first parts of them, 1 to 4); "Error!" for another count.
std::string Ipv4ToText(std::uint32_t address, std::int32_t parts);

// A connection attempt to the port of a dotted address, bounded by the
// time-out: 0 connected, 1 refused or no answer in time, 2 error (logged).
std::int32_t TestServerConnection(const std::string& address, std::int32_t port, std::int32_t timeoutMs);

// The reverse name of a dotted address through lookup; empty when it fails.
// A name ending in ".home" loses those five characters.
std::string ResolveHostName(const std::string& address,
                            const std::function<bool(const std::string&, std::string&)>& lookup);

} // namespace NetServNS

// The program's network-discovery object; null before the start-up makes it
// and after the shut-down frees it.
extern NetServNS::TNetworkServers* gNetworkServers;
