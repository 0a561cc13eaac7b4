// The subnet probe of network discovery on loopback: an injected adapter on
// 127.0.0.0/16 with nothing listening on the port, so every connection is
// refused at once and the cost is the probing itself. One run with the
// discovery's 500 threads (counters: the time Scan takes to create them and
// the peak memory of the run) beside one thread making the same 65,534
// non-blocking connections in a loop. Nothing leaves loopback.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "BenchApplication.h"
#include "BenchLoopbackPort.h"
#include "devices/NetworkServers.h"
#include "platform/WinMessages.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kEndMessage = WM_USER + 73;

class TEndReceiver : public QObject
{
public:
    std::atomic<bool> ended{false};
    TMsgWindow window{this};

protected:
    void customEvent(QEvent* event) override
    {
        if (unsigned(event->type()) == kEndMessage)
            ended = true;
    }
};

// A value in kB of /proc/self/status ("VmHWM", "VmRSS").
double StatusKiB(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ':';
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stod(line.substr(key.size()));
    return 0;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_ProbeSubnetDiscoveryThreads(benchmark::State& state)
{
    EnsureApplication();
    const TLoopbackPort port;
    if (port.Port() == 0) {
        state.SkipWithError("no loopback port");
        return;
    }
    NetServNS::sNetServServices services = NetServNS::sNetServServices::System();
    services.adapters = [](std::vector<sNetAdapter>& adapters) {
        sNetAdapter adapter;
        adapter.description = QStringLiteral("bench0");
        adapter.physicalAddressLength = 6;
        sNetUnicastAddress address;
        address.family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", address.bytes.data());
        address.prefixLength = 16;
        adapter.unicast.push_back(address);
        adapters = {adapter};
        return 0;
    };
    services.lookup = [](const std::string&, std::string&) { return false; };
    const NetServNS::TNetServSettings settings{.NumThMin = 127,
                                               .NumThMax = 500,
                                               .Port = port.Port(),
                                               .TimeoutMin = 250,
                                               .TimeoutMax = 400,
                                               .CMin = 16,
                                               .CMax = 30,
                                               .NamedHostsOnly = true,
                                               .WholeSubnets = true};
    double createMs = 0;
    double peakMiB = 0;
    for (auto _ : state) {
        TEndReceiver receiver;
        ResetPeakMemory();
        const double before = StatusKiB("VmRSS");
        NetServNS::TNetworkServers servers(settings, services);
        const auto start = Clock::now();
        if (!servers.Scan(receiver.window.Handle(), kEndMessage, false, true)) {
            state.SkipWithError("no run started");
            return;
        }
        createMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        while (!receiver.ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        peakMiB = (StatusKiB("VmHWM") - before) / 1024.0;
    }
    state.counters["create_ms"] = createMs;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["threads"] = 500;
    state.SetItemsProcessed(state.iterations() * 65534);
}
BENCHMARK(BM_ProbeSubnetDiscoveryThreads)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ProbeSubnetOneThread(benchmark::State& state)
{
    const TLoopbackPort port;
    if (port.Port() == 0) {
        state.SkipWithError("no loopback port");
        return;
    }
    const std::uint32_t first = (127u << 24) + 1;
    const std::uint32_t last = (127u << 24) + 65534;
    int answered = 0;
    for (auto _ : state) {
        for (std::uint32_t host = first; host <= last; ++host)
            answered += NetServNS::TestServerConnection(NetServNS::Ipv4ToText(htonl(host), 4), port.Port(), 250) == 0;
    }
    state.counters["answered"] = answered;
    state.SetItemsProcessed(state.iterations() * 65534);
}
BENCHMARK(BM_ProbeSubnetOneThread)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
