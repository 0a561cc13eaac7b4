#include "devices/NetworkServers.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "devices/NetworkServersImpl.h"
#include "lib/LibGenConversions.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/NetSockets.h"
#include "platform/ShareMounts.h"

NetServNS::TNetworkServers* gNetworkServers = nullptr;

namespace NetServNS {

const QString kNetServUnit = QStringLiteral("NetworkServers.cpp");

namespace {

constexpr std::int32_t kNoScanYet = std::numeric_limits<std::int32_t>::max();

// inet_addr of a dotted text: INADDR_NONE (all ones) for a text that does
// not parse.
std::uint32_t InetAddr(const std::string& text)
{
    return ::inet_addr(text.c_str());
}

std::uint32_t GetNetworkAddress(const std::string& ipv4Text, const std::string& maskText)
{
    return InetAddr(ipv4Text) & InetAddr(maskText);
}

// A mask that does not parse counts 32 bits.
std::int32_t MaskToPrefix(const std::string& maskText)
{
    return std::popcount(InetAddr(maskText) & InetAddr("255.255.255.255"));
}

std::string InetNtop(int family, const void* bytes, std::size_t size)
{
    char text[65] = {};
    if (::inet_ntop(family, bytes, text, socklen_t(std::min<std::size_t>(size, sizeof text))) == nullptr)
        return std::string();
    return text;
}

// The mask of the prefix's high bits ("0.0.0.0" for 0).
std::string PrefixToMaskText(int prefix)
{
    const std::uint32_t host = prefix <= 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
    const std::uint32_t net = htonl(host);
    return InetNtop(AF_INET, &net, 22);
}

std::int32_t CheckAdapter(const sNetAdapter& adapter)
{
    if (adapter.physicalAddressLength != 6)
        return 1;
    // VPN interfaces and Wi-Fi Direct groups are not the local network.
    if (adapter.kind != eNetAdapterKind::Other)
        return 2;
    return 0;
}

// The first entry not before text, in the list's order: without the case
// of ASCII letters, as server names compare (platform/ShareMounts.h).
QStringList::iterator LowerBound(QStringList& list, const QString& text)
{
    return std::lower_bound(list.begin(), list.end(), text,
                            [](const QString& a, const QString& b) { return CompareNetworkNames(a, b) < 0; });
}

bool Holds(QStringList& list, const QString& text)
{
    const auto at = LowerBound(list, text);
    return at != list.end() && CompareNetworkNames(*at, text) == 0;
}

// Sorted without regard to case, a text never twice.
void InsertSorted(QStringList& list, const QString& text)
{
    const auto at = LowerBound(list, text);
    if (at == list.end() || CompareNetworkNames(*at, text) != 0)
        list.insert(at, text);
}

void SortList(QStringList& list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& a, const QString& b) { return CompareNetworkNames(a, b) < 0; });
}

QString Latin(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

std::uint64_t NetTickCount()
{
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

sNetServServices sNetServServices::System()
{
    sNetServServices s;
    s.adapters = &GetNetAdapters;
    s.lookup = [](const std::string& address, std::string& name) { return LookupHostName(address.c_str(), name); };
    s.probe = [](const std::string& address, int port, int timeoutMs) {
        return int(TestServerConnection(address, port, timeoutMs));
    };
    return s;
}

// ---------------------------------------------------------------- TNetwork

TNetwork::TNetwork(TNetworkList* ownerList, const TNetServSettings* settings, std::int32_t method, QString name,
                   std::string ipv4Text, std::string maskText, std::string ipv6Text, std::uint32_t networkAddress,
                   std::int32_t prefix)
    : ownerList(ownerList),
      settings(settings),
      method(method),
      name(std::move(name)),
      networkAddress(networkAddress),
      ipv4Text(std::move(ipv4Text)),
      maskText(std::move(maskText)),
      prefix(prefix),
      ipv6Text(std::move(ipv6Text))
{
}

std::int32_t TNetwork::StartThreads(std::int32_t count, const std::shared_ptr<TNetServCore>& core)
{
    // Held until every thread is listed, so none can report its end before.
    std::lock_guard<std::mutex> guard(lock_);
    totalMs_ = 0;
    threadCount_ = 0;
    const auto start = [&](std::shared_ptr<TNetworkThread> thread) {
        threads_.push_back(thread);
        if (const int code = TNetworkThread::Start(thread); code != 0) {
            threads_.pop_back();
            LogAdd(kNetServUnit, __LINE__, QStringLiteral("StartThreads"), QStringLiteral("Thread creation failed!"),
                   eLogLevel::Error, GetDescription(), code);
            return false;
        }
        ++threadCount_;
        return true;
    };

    if (method == NetEnum) {
        start(std::make_shared<TNetworkNetEnumTh>(core, shared_from_this()));
    } else if (method == ScanEnum && settings != nullptr) {
        // Every host of the subnet but the network and broadcast addresses.
        const std::uint64_t base = ntohl(networkAddress);
        const std::uint64_t hosts = prefix >= 31 || prefix < 0 ? 0 : (std::uint64_t(1) << (32 - prefix)) - 2;
        const std::uint64_t first = base + 1;
        const std::uint64_t last = std::min<std::uint64_t>(base + hosts, 0xFFFFFFFFu);
        const std::int32_t table[2][2] = {{settings->CMin, settings->TimeoutMin}, {24, settings->TimeoutMax}};
        timeoutMs_ = std::int32_t(InterpolateI(float(prefix), table, 2));
        if (count >= 1 && first <= last) {
            // Dealt in turn: thread i probes first + i, first + i + count, ...
            for (std::int32_t i = 0; i < count && first + std::uint64_t(i) <= last; ++i) {
                if (!start(std::make_shared<TNetworkIpScanEnumTh>(core, shared_from_this(), timeoutMs_,
                                                                  std::uint32_t(first + std::uint64_t(i)),
                                                                  std::uint32_t(count), std::uint32_t(last))))
                    break;
            }
        }
    }
    return std::int32_t(threads_.size());
}

void TNetwork::AddHost(const std::string& address, const QString& hostName)
{
    std::lock_guard<std::mutex> guard(lock_);
    hosts_.push_back({this, address, hostName, method});
}

void TNetwork::OnThreadEnded(const TNetworkThread* thread, std::int32_t ms, bool report)
{
    bool finished = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (report)
            totalMs_ += ms;
        std::erase_if(threads_, [thread](const std::shared_ptr<TNetworkThread>& t) { return t.get() == thread; });
        // A stopped network never finishes; one that has left its list
        // belongs to no run any more.
        finished = report && !stopped_ && !released_ && threads_.empty();
        threadsChanged_.notify_all();
    }
    // The locks are taken one after the other, never nested, so a thread
    // ending the run cannot meet Stop or Scan in the opposite order.
    if (finished && ownerList->OnNetworkFinished(this))
        ownerList->owner->OnScanEnded(*ownerList);
}

void TNetwork::Stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    stopped_ = true;
    for (const auto& thread : threads_)
        thread->Terminate();
}

void TNetwork::Release(bool waitFor)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        released_ = true;
    }
    if (waitFor) {
        const QString function = QStringLiteral("~TNetwork");
        std::unique_lock<std::mutex> guard(lock_);
        std::size_t remaining = threads_.size();
        guard.unlock();
        LogAdd(kNetServUnit, __LINE__, function, QStringLiteral("Waitting for end of all threads"), eLogLevel::Verbose,
               QStringLiteral("Remaining thread=") + QString::number(remaining));
        while (remaining != 0) {
            LogAdd(kNetServUnit, __LINE__, function, QStringLiteral("Still remaining running threads"),
                   eLogLevel::Verbose, QStringLiteral("Remaining thread=") + QString::number(remaining));
            // Every 100 ms, or as soon as the last thread has gone.
            guard.lock();
            threadsChanged_.wait_for(guard, std::chrono::milliseconds(100), [this] { return threads_.empty(); });
            remaining = threads_.size();
            guard.unlock();
        }
        LogAdd(kNetServUnit, __LINE__, function, QStringLiteral("All threads terminated"), eLogLevel::Verbose,
               QStringLiteral("Network=") + GetDescription());
    }
    std::vector<std::shared_ptr<TNetworkThread>> threads;
    std::vector<TNetworkHost> hosts;
    {
        std::lock_guard<std::mutex> guard(lock_);
        threads.swap(threads_);
        hosts.swap(hosts_);
    }
}

QString TNetwork::GetDescription() const
{
    QString method_;
    switch (method) {
    case NetEnum: method_ = QStringLiteral("NetEnum"); break;
    case ScanEnum: method_ = QStringLiteral("ScanEnum"); break;
    default: method_ = QStringLiteral("Switch error. Unexpected value!"); break;
    }
    QString text = QStringLiteral("[Method=") + method_ + QStringLiteral("]\t[") + name + QStringLiteral("]\t[IPv4=")
                   + Latin(ipv4Text) + QStringLiteral("]\t[IPv4Mask=") + Latin(maskText) + QStringLiteral("]");
    if (prefix >= 0)
        text += QStringLiteral("\t[CIDR=") + QString::number(prefix) + QStringLiteral("]");
    text += QStringLiteral("\t[IPv6=") + Latin(ipv6Text) + QStringLiteral("]");
    return text;
}

QString TNetwork::GetReport() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // A network without threads took no time.
    const std::int32_t mean = threadCount_ == 0 ? 0 : totalMs_ / threadCount_;
    QString text = GetDescription() + QStringLiteral("\r\n\tThreads mean duration=") + QString::number(mean)
                   + QStringLiteral("ms") + QStringLiteral("\t#Threads=") + QString::number(threadCount_);
    if (method == ScanEnum)
        text += QStringLiteral("\tTimeout=") + QString::number(timeoutMs_) + QStringLiteral("ms");
    text += QStringLiteral("\r\n\tHosts:");
    for (const TNetworkHost& host : hosts_)
        text += QStringLiteral("\r\n\t\t- ") + host.name + QStringLiteral(" (") + Latin(host.address)
                + QStringLiteral(")");
    return text;
}

void TNetwork::AddServers(QStringList& list, bool skipListed, bool withAddress) const
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const TNetworkHost& host : hosts_) {
        if (skipListed && Holds(list, host.name))
            continue;
        InsertSorted(list, withAddress ? host.name + QStringLiteral(" (") + Latin(host.address) + QStringLiteral(")")
                                       : host.name);
    }
}

// ------------------------------------------------------------ TNetworkList

TNetworkList::TNetworkList(TNetServCore* owner, const TNetServSettings* settings)
    : owner(owner), settings(settings)
{
}

void TNetworkList::ReleaseNetworks(const std::function<bool(std::int32_t)>& waitFor)
{
    std::vector<std::shared_ptr<TNetwork>> networks;
    {
        std::lock_guard<std::mutex> guard(lock_);
        networks.swap(networks_);
    }
    for (const auto& network : networks)
        network->Release(waitFor && waitFor(network->method));
}

std::int32_t TNetworkList::Start(bool enumNet, bool enumIpScan, const std::shared_ptr<TNetServCore>& core,
                                 bool& allFinished)
{
    ReleaseNetworks([&core](std::int32_t method) { return core->WaitFor(method); });
    // Held until every network and thread exists: no network can finish,
    // and no run end, before the whole run is set up.
    std::lock_guard<std::mutex> guard(lock_);
    scanNetworkCount_ = 0;
    finishedCount_ = 0;
    std::int32_t started = 0;
    if (enumNet) {
        const auto network = AddNetwork(QStringLiteral("NetEnum"), std::string(), std::string(), std::string(), NetEnum);
        if (network->StartThreads(1, core) == 0)
            ++finishedCount_;
        ++started;
    }
    if (enumIpScan) {
        IdentifyNetworksIpScanEnum();
        std::int32_t perNetwork = 0;
        if (scanNetworkCount_ != 0) {
            // The budget follows the largest subnet and is shared equally.
            std::int32_t smallest = 32;
            for (const auto& network : networks_)
                if (network->method == ScanEnum)
                    smallest = std::min(smallest, network->prefix);
            const std::int32_t table[2][2] = {{settings->CMin, settings->NumThMax}, {24, settings->NumThMin}};
            const std::int32_t total = std::max(1, std::int32_t(InterpolateI(float(smallest), table, 2)));
            perNetwork = total / scanNetworkCount_;
        }
        for (const auto& network : networks_) {
            if (network->method != ScanEnum)
                continue;
            // A subnet without a thread would never finish and the run never
            // end: it counts as finished at once.
            if (network->StartThreads(perNetwork, core) == 0)
                ++finishedCount_;
            ++started;
        }
    }
    allFinished = started > 0 && finishedCount_ == std::int32_t(networks_.size());
    if (allFinished)
        endTick_.store(NetTickCount());
    return started;
}

void TNetworkList::Stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& network : networks_)
        network->Stop();
}

bool TNetworkList::OnNetworkFinished(const TNetwork* network)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Only a network of the run this list holds now counts.
    if (std::none_of(networks_.begin(), networks_.end(), [network](const auto& n) { return n.get() == network; }))
        return false;
    if (++finishedCount_ != std::int32_t(networks_.size()))
        return false;
    endTick_.store(NetTickCount());
    return true;
}

void TNetworkList::IdentifyNetworksIpScanEnum()
{
    QString rejected;
    QString accepted;
    std::vector<sNetAdapter> adapters;
    // A failed query leaves no adapter to examine; the log shows both lists empty.
    if (owner->services.adapters && owner->services.adapters(adapters) == 0) {
        for (const sNetAdapter& adapter : adapters) {
            const QString& description = adapter.description;
            if (const std::int32_t code = CheckAdapter(adapter); code != 0) {
                rejected += QStringLiteral("\t- ") + description + QStringLiteral(" (Rejected code A")
                            + QString::number(code) + QStringLiteral(")\r\n");
                continue;
            }
            // The last address of each family counts.
            std::string ipv4;
            std::string mask;
            std::string ipv6;
            for (const sNetUnicastAddress& address : adapter.unicast) {
                if (address.family == AF_INET6) {
                    ipv6 = InetNtop(AF_INET6, address.bytes.data(), 65);
                } else if (address.family == AF_INET) {
                    ipv4 = InetNtop(AF_INET, address.bytes.data(), 65);
                    mask = PrefixToMaskText(address.prefixLength);
                }
            }
            // A wide subnet is probed around the adapter's own address
            // unless the whole of it is asked for.
            const std::string probed =
                settings->WholeSubnets || MaskToPrefix(mask) >= kNarrowedPrefix ? mask : PrefixToMaskText(kNarrowedPrefix);
            if (const std::int32_t code = CheckNetwork(ipv4, mask, probed); code != 0) {
                rejected += QStringLiteral("\t- ") + description + QStringLiteral(" (Rejected code B")
                            + QString::number(code) + QStringLiteral(")\r\n");
                continue;
            }
            accepted += QStringLiteral("\t- ") + description + QStringLiteral(" (") + Latin(ipv4) + QStringLiteral(" ")
                        + Latin(mask) + QStringLiteral(")\r\n");
            AddNetwork(description, ipv4, probed, ipv6, ScanEnum);
            ++scanNetworkCount_;
        }
    }
    LogAdd(kNetServUnit, __LINE__, QStringLiteral("IdentifyNetworksIpScanEnum"),
           QStringLiteral("Adapters Filtered/NotFiltered"), eLogLevel::Info,
           QStringLiteral("Filtred:\r\n") + rejected + QStringLiteral("Not filtred:\r\n") + accepted);
}

std::int32_t TNetworkList::CheckNetwork(const std::string& ipv4Text, const std::string& maskText,
                                       const std::string& probedMaskText) const
{
    if (ipv4Text.empty())
        return 1;
    // The range probed is never probed twice in a run.
    const std::uint32_t address = GetNetworkAddress(ipv4Text, probedMaskText);
    for (const auto& network : networks_)
        if (network->networkAddress == address)
            return 2;
    // The bounds are the adapter's own subnet's.
    const std::int32_t prefix = MaskToPrefix(maskText);
    if (prefix < settings->CMin || prefix > settings->CMax)
        return 3;
    return 0;
}

std::shared_ptr<TNetwork> TNetworkList::AddNetwork(const QString& name, const std::string& ipv4Text,
                                                   const std::string& maskText, const std::string& ipv6Text,
                                                   std::int32_t method)
{
    const std::uint32_t address = GetNetworkAddress(ipv4Text, maskText);
    std::shared_ptr<TNetwork> network;
    if (method == ScanEnum)
        network = std::make_shared<TNetwork>(this, settings, method, name, Ipv4ToText(address, 4), maskText, ipv6Text,
                                             address, MaskToPrefix(maskText));
    else
        network = std::make_shared<TNetwork>(this, nullptr, method, name, std::string(), std::string(), std::string(),
                                             address, -1);
    networks_.push_back(network);
    return network;
}

QString TNetworkList::GetReport() const
{
    std::lock_guard<std::mutex> guard(lock_);
    QString text;
    for (std::size_t i = 0; i < networks_.size(); ++i)
        text += QStringLiteral("Network ") + QString::number(i) + QStringLiteral(" : ") + networks_[i]->GetReport()
                + QStringLiteral("\r\n");
    return text;
}

void TNetworkList::AddServers(QStringList& list, bool withAddress) const
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& network : networks_)
        network->AddServers(list, true, withAddress);
}

// ------------------------------------------------------------ TNetServCore

TNetServCore::TNetServCore(TNetServSettings settings, sNetServServices services)
    : settings(settings),
      services(std::move(services)),
      listA_(std::make_unique<TNetworkList>(this, &this->settings)),
      listB_(std::make_unique<TNetworkList>(this, &this->settings))
{
}

bool TNetServCore::Scan(HWND window, std::uint32_t endMessage, bool enumNet, bool enumIpScan)
{
    std::lock_guard<std::mutex> guard(lock_);
    window_ = window;
    endMessage_ = endMessage;
    if (closing_)
        return false;
    ++scanNum_;
    LogAdd(kNetServUnit, __LINE__, QStringLiteral("Scan"), QStringLiteral("Network discovery started"), eLogLevel::Info,
           QStringLiteral("ScanNum=") + QString::number(scanNum_));
    if (running_)
        return false;
    bool allFinished = false;
    running_ = ListToFill().Start(enumNet, enumIpScan, shared_from_this(), allFinished) > 0;
    // Nothing got a thread: the run is over as soon as it began.
    if (running_ && allFinished)
        EndRun();
    return running_ || allFinished;
}

void TNetServCore::OnScanEnded(TNetworkList& list)
{
    std::lock_guard<std::mutex> guard(lock_);
    // After Stop nothing ends any more, even a run whose last thread ended
    // while Stop was on its way.
    if (closing_ || !running_ || &list != &ListToFill())
        return;
    EndRun();
}

void TNetServCore::EndRun()
{
    resultList_ = &ListToFill();
    QStringList servers;
    AddServers(servers, false);
    QString details = QStringLiteral("ScanNum=") + QString::number(scanNum_) + QStringLiteral("\r\n")
                      + resultList_->GetReport() + QStringLiteral("\r\nFinal Servers:");
    for (const QString& server : servers)
        details += QStringLiteral("\r\n\t- ") + server;
    LogAdd(kNetServUnit, __LINE__, QStringLiteral("OnScanEnded"), QStringLiteral("Network discovery ended"),
           eLogLevel::Info, details);
    running_ = false;
    PostMessage(window_, endMessage_, 0, 0);
}

void TNetServCore::AddServers(QStringList& list, bool withAddress) const
{
    if (resultList_ != nullptr)
        resultList_->AddServers(list, withAddress);
}

bool TNetServCore::GetServers(QStringList& list, bool withAddress) const
{
    SortList(list);
    std::lock_guard<std::mutex> guard(lock_);
    if (resultList_ == nullptr)
        return true;
    AddServers(list, withAddress);
    return false;
}

std::int32_t TNetServCore::GetStatus() const
{
    std::lock_guard<std::mutex> guard(lock_);
    if (resultList_ != nullptr)
        return running_ ? 3 : 2;
    return running_ ? 1 : 0;
}

bool TNetServCore::IsScanning() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return running_;
}

std::int32_t TNetServCore::GetMsSinceLastScan() const
{
    std::lock_guard<std::mutex> guard(lock_);
    if (resultList_ == nullptr)
        return kNoScanYet;
    const std::uint64_t end = resultList_->EndTick();
    if (end == 0)
        return 0;
    // Past 24 days the count stays at its largest rather than turning negative.
    return std::int32_t(std::min<std::uint64_t>(NetTickCount() - end, std::uint64_t(kNoScanYet)));
}

void TNetServCore::Stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    closing_ = true;
    ListToFill().Stop();
}

void TNetServCore::Destroy()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        closing_ = true;
        // Nobody reads what running threads would still find.
        listA_->Stop();
        listB_->Stop();
    }
    const auto waitFor = [this](std::int32_t method) { return WaitFor(method); };
    listA_->ReleaseNetworks(waitFor);
    listB_->ReleaseNetworks(waitFor);
}

std::string TNetServCore::GetHostName(const std::string& address)
{
    return nameCache.GetHostName(address, false, services.lookup).toUtf8().toStdString();
}

// --------------------------------------------------------- TNetworkServers

TNetworkServers::TNetworkServers(TNetServSettings settings, sNetServServices services)
    : core_(std::make_shared<TNetServCore>(settings, std::move(services)))
{
}

TNetworkServers::~TNetworkServers()
{
    core_->Destroy();
}

const TNetServSettings& TNetworkServers::Settings() const
{
    return core_->settings;
}

bool TNetworkServers::Scan(HWND window, std::uint32_t endMessage, bool enumNet, bool enumIpScan)
{
    return core_->Scan(window, endMessage, enumNet, enumIpScan);
}

bool TNetworkServers::GetServers(QStringList& list, bool withAddress) const
{
    return core_->GetServers(list, withAddress);
}

std::int32_t TNetworkServers::GetStatus() const
{
    return core_->GetStatus();
}

bool TNetworkServers::IsScanning() const
{
    return core_->IsScanning();
}

std::int32_t TNetworkServers::GetMsSinceLastScan() const
{
    return core_->GetMsSinceLastScan();
}

void TNetworkServers::Stop()
{
    core_->Stop();
}

std::string TNetworkServers::GetHostName(const std::string& address)
{
    return core_->GetHostName(address);
}

} // namespace NetServNS
