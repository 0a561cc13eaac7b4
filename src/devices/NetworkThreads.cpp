// The threads of network discovery (the neighbourhood walk and the subnet
// probe), the connection probe, the reverse lookup and its cache.

#include <cstring>

#include <netinet/in.h>

#include "devices/NetworkServersImpl.h"
#include "lib/LibGenNetServers.h"
#include "platform/DetachedThread.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/NetSockets.h"
#include "platform/ThreadPriority.h"
#include "platform/WinError.h"

namespace NetServNS {

namespace {

// A probe or a lookup needs little: many threads at once stay cheap.
constexpr std::size_t kThreadStackBytes = 256 * 1024;

void LogProbe(int line, const QString& description, const QString& details = QString())
{
    LogAdd(kNetServUnit, line, QStringLiteral("TestServerConnection"), description, eLogLevel::Error, details, -1);
}

void LogWalk(int line, const QString& details, int code)
{
    LogAdd(kNetServUnit, line, QStringLiteral("Run"), QStringLiteral("WNetServerEnum failed!"), eLogLevel::Error, details,
           code);
}

} // namespace

std::string Ipv4ToText(std::uint32_t address, std::int32_t parts)
{
    if (parts < 1 || parts > 4)
        return "Error!";
    std::uint8_t bytes[4];
    std::memcpy(bytes, &address, 4);
    std::string text;
    for (std::int32_t i = 0; i < parts; ++i) {
        if (i != 0)
            text += '.';
        text += std::to_string(bytes[i]);
    }
    return text;
}

std::int32_t TestServerConnection(const std::string& address, std::int32_t port, std::int32_t timeoutMs)
{
    const sTcpConnect probe = TcpConnect(address.c_str(), port, timeoutMs);
    switch (probe.result) {
    case eTcpConnect::Connected: return 0;
    case eTcpConnect::NoAnswer: return 1;
    case eTcpConnect::BadAddress:
        LogProbe(__LINE__, QStringLiteral("getaddrinfo failed!"), QStringLiteral("iStatus=") + QString::number(probe.status));
        return 2;
    case eTcpConnect::NoSocket: LogProbe(__LINE__, QStringLiteral("socket failed!")); return 2;
    case eTcpConnect::WaitFailed: LogProbe(__LINE__, QStringLiteral("select failed!")); return 2;
    case eTcpConnect::SocketError: LogProbe(__LINE__, QStringLiteral("getsockopt failed!")); return 2;
    }
    return 2;
}

std::string ResolveHostName(const std::string& address,
                            const std::function<bool(const std::string&, std::string&)>& lookup)
{
    std::string name;
    if (!lookup || !lookup(address, name))
        return std::string();
    static const std::string kHome = ".home";
    if (name.size() >= kHome.size() && name.compare(name.size() - kHome.size(), kHome.size(), kHome) == 0)
        name.resize(name.size() - kHome.size());
    return name;
}

QString TNetworkNameCache::GetHostName(const std::string& address, bool force,
                                       const std::function<bool(const std::string&, std::string&)>& lookup)
{
    if (!force) {
        std::lock_guard<std::mutex> guard(lock_);
        if (const auto found = names_.find(address); found != names_.end())
            return found->second;
    }
    // Two threads may look the same address up at once; the later answer stays.
    const std::string resolved = ResolveHostName(address, lookup);
    const QString name = QString::fromUtf8(resolved.data(), qsizetype(resolved.size()));
    std::lock_guard<std::mutex> guard(lock_);
    names_[address] = name;
    return name;
}

// ---------------------------------------------------------- TNetworkThread

TNetworkThread::TNetworkThread(std::shared_ptr<TNetServCore> core, std::shared_ptr<TNetwork> network)
    : core_(std::move(core)), network_(std::move(network))
{
}

int TNetworkThread::Start(const std::shared_ptr<TNetworkThread>& self)
{
    return StartDetachedThread([self] { self->Body(); }, kThreadStackBytes);
}

void TNetworkThread::Body()
{
    SetCurrentThreadPriority(eThreadPriority::Lowest);
    const std::uint64_t start = NetTickCount();
    Execute();
    const std::int32_t ms = std::int32_t(NetTickCount() - start);
    // A thread asked to end reports its time only when its network waits
    // for it; it leaves its network's list either way.
    const bool report = !Terminated() || core_->WaitFor(network_->method);
    network_->OnThreadEnded(this, ms, report);
}

// ------------------------------------------------------- TNetworkNetEnumTh

void TNetworkNetEnumTh::Execute()
{
    // The walk runs to the end of its enumeration, asked to end or not.
    Run(nullptr);
}

bool TNetworkNetEnumTh::Run(const NETRESOURCE* container)
{
    std::unique_ptr<TNetEnum> enumeration;
    if (const int opened = NetProvider().OpenEnum(container, enumeration); opened != ERROR_SUCCESS || !enumeration) {
        LogWalk(__LINE__, GetWNetErrorText(QString()), opened != ERROR_SUCCESS ? opened : ERROR_INVALID_HANDLE);
        return false;
    }
    std::vector<NETRESOURCE> entries;
    int code = ERROR_SUCCESS;
    while ((code = enumeration->Next(entries)) == ERROR_SUCCESS) {
        for (const NETRESOURCE& entry : entries) {
            if (entry.dwDisplayType == RESOURCEDISPLAYTYPE_SERVER) {
                // "smb://NAS" is the server NAS.
                QString server = entry.remoteName;
                server.remove(QStringLiteral("smb://"), Qt::CaseInsensitive);
                network_->AddHost(std::string(), server);
            }
            // Servers too: their shares are walked, not kept.
            if ((entry.dwUsage & RESOURCEUSAGE_CONTAINER) != 0)
                Run(&entry);
        }
    }
    // A failure inside one container ends that container only.
    if (code != ERROR_NO_MORE_ITEMS)
        LogWalk(__LINE__, GetWNetErrorText(QString()), code);
    if (const int closed = enumeration->Close(); closed != ERROR_SUCCESS) {
        LogWalk(__LINE__, GetWNetErrorText(QString()), closed);
        return false;
    }
    return true;
}

// ---------------------------------------------------- TNetworkIpScanEnumTh

TNetworkIpScanEnumTh::TNetworkIpScanEnumTh(std::shared_ptr<TNetServCore> core, std::shared_ptr<TNetwork> network,
                                           std::int32_t timeoutMs, std::uint32_t first, std::uint32_t step,
                                           std::uint32_t last)
    : TNetworkThread(std::move(core), std::move(network)),
      timeoutMs_(timeoutMs),
      first_(first),
      step_(step),
      last_(last)
{
}

void TNetworkIpScanEnumTh::Execute()
{
    const TNetServSettings& settings = core_->settings;
    const auto& probe = core_->services.probe;
    if (!probe || step_ == 0)
        return;
    for (std::uint64_t host = first_; host <= last_; host += step_) {
        const std::string text = Ipv4ToText(htonl(std::uint32_t(host)), 4);
        if (probe(text, settings.Port, timeoutMs_) == 0) {
            const std::string resolved = core_->GetHostName(text);
            const QString name = QString::fromUtf8(resolved.data(), qsizetype(resolved.size()));
            // An answering host without a name of its own is passed over
            // without looking at the request to end.
            if (settings.NamedHostsOnly && (name.isEmpty() || resolved == text))
                continue;
            network_->AddHost(text, name);
        }
        if (Terminated())
            break;
    }
}

} // namespace NetServNS
