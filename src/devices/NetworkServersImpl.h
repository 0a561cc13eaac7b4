#pragma once

// The inside of network discovery (devices/NetworkServers.h): the module's
// state, the networks of a run in two alternating lists, the threads that
// find their hosts and the cache of host names.
//
// Ownership: the module object holds the core; every discovery thread holds
// the core and its network as well, so whatever a running thread touches
// lives until the thread has ended, whenever the module goes. A network
// lists its running threads; each thread takes itself off that list when it
// ends, so no thread is reached after it is gone.
//
// Locks, each held briefly: the core's (ScanNum, closing, running,
// resultList, the window), a list's (its networks and counts) and a
// network's (its threads, hosts and counters). The main thread takes them in
// that order (Scan, Stop); a discovery thread never holds one while it takes
// another: it takes its network's, lets it go, then the list's, lets it go,
// then the core's to end the run.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "devices/NetworkServers.h"
#include "platform/NetProviders.h"

namespace NetServNS {

class TNetServCore;
class TNetwork;
class TNetworkList;

extern const QString kNetServUnit;

struct TNetworkHost
{
    const TNetwork* network = nullptr;
    std::string address; // dotted; empty for a host of the neighbourhood walk
    QString name;
    std::int32_t method = NetEnum;
};

// Address texts to host names for the life of the module, failed lookups
// (empty names) included. The lock is never held during a lookup.
class TNetworkNameCache
{
public:
    QString GetHostName(const std::string& address, bool force,
                        const std::function<bool(const std::string&, std::string&)>& lookup);

private:
    std::mutex lock_;
    std::map<std::string, QString> names_;
};

// One discovery thread of a network. It runs on a detached thread of its
// own at the lowest priority and is freed when its work has returned and
// its network no longer lists it.
class TNetworkThread
{
public:
    TNetworkThread(std::shared_ptr<TNetServCore> core, std::shared_ptr<TNetwork> network);
    virtual ~TNetworkThread() = default;
    TNetworkThread(const TNetworkThread&) = delete;
    TNetworkThread& operator=(const TNetworkThread&) = delete;

    // Asks the thread to end after its current host.
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }

    // Starts self on its own thread; 0, or the failure (self did not run).
    static int Start(const std::shared_ptr<TNetworkThread>& self);

protected:
    // The work; the end is reported by the caller.
    virtual void Execute() = 0;

    const std::shared_ptr<TNetServCore> core_;
    const std::shared_ptr<TNetwork> network_;

private:
    void Body();

    std::atomic<bool> terminated_{false};
};

// The neighbourhood walk: every server met below the root, shares ignored.
class TNetworkNetEnumTh final : public TNetworkThread
{
public:
    using TNetworkThread::TNetworkThread;

    // Walks one container (null: the root); true when its enumeration was
    // closed without error.
    bool Run(const NETRESOURCE* container);

protected:
    void Execute() override;
};

// The probe of the hosts first, first + step, ... up to last (host order).
class TNetworkIpScanEnumTh final : public TNetworkThread
{
public:
    TNetworkIpScanEnumTh(std::shared_ptr<TNetServCore> core, std::shared_ptr<TNetwork> network,
                         std::int32_t timeoutMs, std::uint32_t first, std::uint32_t step, std::uint32_t last);

protected:
    void Execute() override;

private:
    const std::int32_t timeoutMs_;
    const std::uint32_t first_;
    const std::uint32_t step_;
    const std::uint32_t last_;
};

// One network of a run: the neighbourhood, or one local subnet.
class TNetwork : public std::enable_shared_from_this<TNetwork>
{
public:
    TNetwork(TNetworkList* ownerList, const TNetServSettings* settings, std::int32_t method, QString name,
             std::string ipv4Text, std::string maskText, std::string ipv6Text, std::uint32_t networkAddress,
             std::int32_t prefix);

    // Creates the network's threads (called under its list's lock) and
    // returns how many run.
    std::int32_t StartThreads(std::int32_t count, const std::shared_ptr<TNetServCore>& core);
    void AddHost(const std::string& address, const QString& name);
    // A thread's end: it leaves the list of running threads; with report its
    // time counts and, as the network's last thread, it finishes the network.
    void OnThreadEnded(const TNetworkThread* thread, std::int32_t ms, bool report);
    // Marks the network stopped and asks its threads to end.
    void Stop();
    // The network leaves its list: it waits for its threads when waitFor
    // says so, then lets its threads and hosts go.
    void Release(bool waitFor);

    QString GetDescription() const;
    QString GetReport() const;
    void AddServers(QStringList& list, bool skipListed, bool withAddress) const;

    TNetworkList* const ownerList;
    const TNetServSettings* const settings; // null for the neighbourhood
    const std::int32_t method;
    const QString name;
    const std::uint32_t networkAddress; // network order
    const std::string ipv4Text;
    const std::string maskText;
    const std::int32_t prefix; // -1 for the neighbourhood
    const std::string ipv6Text;

private:
    mutable std::mutex lock_;
    std::condition_variable threadsChanged_;
    std::vector<std::shared_ptr<TNetworkThread>> threads_;
    std::vector<TNetworkHost> hosts_;
    std::int32_t totalMs_ = 0;
    std::int32_t threadCount_ = 0;
    std::int32_t timeoutMs_ = 0;
    bool stopped_ = false;
    bool released_ = false;
};

// The networks of one run.
class TNetworkList
{
public:
    TNetworkList(TNetServCore* owner, const TNetServSettings* settings);

    // Lets the networks of the run before last go, then adds and starts the
    // networks of the methods asked for. Returns how many were started;
    // allFinished tells that every one of them finished at once (none got a
    // thread), so the run has ended already.
    std::int32_t Start(bool enumNet, bool enumIpScan, const std::shared_ptr<TNetServCore>& core,
                       bool& allFinished);
    void Stop();
    void ReleaseNetworks(const std::function<bool(std::int32_t)>& waitFor);
    // A network's last thread has ended: true when that ends the run.
    bool OnNetworkFinished(const TNetwork* network);

    QString GetReport() const;
    void AddServers(QStringList& list, bool withAddress) const;
    std::uint64_t EndTick() const { return endTick_.load(); }

    TNetServCore* const owner;
    const TNetServSettings* const settings;

private:
    // Under the lock.
    void IdentifyNetworksIpScanEnum();
    // maskText is the adapter's subnet, probedMaskText the range probed of it.
    std::int32_t CheckNetwork(const std::string& ipv4Text, const std::string& maskText,
                              const std::string& probedMaskText) const;
    std::shared_ptr<TNetwork> AddNetwork(const QString& name, const std::string& ipv4Text,
                                         const std::string& maskText, const std::string& ipv6Text,
                                         std::int32_t method);

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<TNetwork>> networks_;
    std::int32_t scanNetworkCount_ = 0;
    std::int32_t finishedCount_ = 0;
    std::atomic<std::uint64_t> endTick_{0};
};

class TNetServCore : public std::enable_shared_from_this<TNetServCore>
{
public:
    TNetServCore(TNetServSettings settings, sNetServServices services);

    bool Scan(HWND window, std::uint32_t endMessage, bool enumNet, bool enumIpScan);
    bool GetServers(QStringList& list, bool withAddress) const;
    std::int32_t GetStatus() const;
    bool IsScanning() const;
    std::int32_t GetMsSinceLastScan() const;
    void Stop();
    // The module goes: discovery stops and both lists let their networks go.
    void Destroy();
    // Called by the thread whose end completes the last network of list.
    void OnScanEnded(TNetworkList& list);
    std::string GetHostName(const std::string& address);
    bool WaitFor(std::int32_t method) const { return services.waitFor && services.waitFor(method); }

    const TNetServSettings settings;
    const sNetServServices services;
    TNetworkNameCache nameCache;

private:
    TNetworkList& ListToFill() { return resultList_ == listA_.get() ? *listB_ : *listA_; }
    // Under the lock: the run of the list being filled has ended.
    void EndRun();
    void AddServers(QStringList& list, bool withAddress) const;

    mutable std::mutex lock_;
    std::int32_t scanNum_ = 0;
    bool closing_ = false;
    HWND window_{};
    std::uint32_t endMessage_ = 0;
    const std::unique_ptr<TNetworkList> listA_;
    const std::unique_ptr<TNetworkList> listB_;
    bool running_ = false;
    const TNetworkList* resultList_ = nullptr;
};

// Milliseconds of a clock that never goes back, as the tick counts of the
// program's logs.
std::uint64_t NetTickCount();

} // namespace NetServNS
