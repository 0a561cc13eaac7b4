#include "devices/NetworkServers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/MsgRecorder.h"
#include "platform/NetProviders.h"
#include "platform/WinError.h"

namespace {

using NetServNS::TNetServSettings;
using NetServNS::TNetworkServers;

// Every test here stays on loopback: adapters are injected on 127.0.0.0/8,
// probes are recorded fakes or real connections to 127.0.0.x, names come
// from a fake resolver and the neighbourhood from a fake provider.

const QString kUnit = QStringLiteral("NetworkServers.cpp");
constexpr unsigned kEndMessage = WM_USER + 73;
constexpr int kWaitMs = 30000;

TNetServSettings Defaults(int port = 445)
{
    return {.NumThMin = 127,
            .NumThMax = 500,
            .Port = port,
            .TimeoutMin = 250,
            .TimeoutMax = 400,
            .CMin = 16,
            .CMax = 30,
            .NamedHostsOnly = true};
}

sNetUnicastAddress Address(int family, const char* text, int prefix)
{
    sNetUnicastAddress a;
    a.family = family;
    EXPECT_EQ(::inet_pton(family, text, a.bytes.data()), 1) << text;
    a.prefixLength = prefix;
    return a;
}

sNetAdapter Adapter(const char* name, int hardwareLength, const char* ipv4 = nullptr, int prefix = 0,
                    const char* ipv6 = nullptr, eNetAdapterKind kind = eNetAdapterKind::Other)
{
    sNetAdapter a;
    a.description = QString::fromLatin1(name);
    a.physicalAddressLength = hardwareLength;
    a.kind = kind;
    if (ipv6 != nullptr)
        a.unicast.push_back(Address(AF_INET6, ipv6, 64));
    if (ipv4 != nullptr)
        a.unicast.push_back(Address(AF_INET, ipv4, prefix));
    return a;
}

// Holds the probes that pass it until opened.
class TGate
{
public:
    void Pass()
    {
        std::unique_lock<std::mutex> guard(lock_);
        ++held_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return open_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitHeld(int count)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return held_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int held_ = 0;
    bool open_ = false;
};

// The fakes of one test, shared with the discovery threads (which may
// outlive the module); gone is fulfilled when the last of them lets go.
struct sFakeNet
{
    struct sProbe
    {
        std::string address;
        int port;
        int timeoutMs;
        std::thread::id thread;
    };

    ~sFakeNet() { gone.set_value(); }

    std::mutex lock;
    std::vector<sProbe> probes;
    std::set<std::string> answering;          // hosts that accept a fake probe
    std::map<std::string, std::string> names; // the resolver's answers; a missing address fails
    std::vector<sNetAdapter> adapters;
    int adaptersError = 0;
    bool realProbe = false;
    std::shared_ptr<TGate> gate;
    std::atomic<bool> waitFor{false};
    int waitAsked = 0;
    std::condition_variable asked;
    std::promise<void> gone;

    // Waits until discovery threads have read the wait setting count times:
    // a thread asked to end reads it as it ends.
    bool WaitAsked(int count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return asked.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return waitAsked >= count; });
    }

    std::vector<sProbe> Probes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return probes;
    }
};

NetServNS::sNetServServices Services(const std::shared_ptr<sFakeNet>& net)
{
    NetServNS::sNetServServices s;
    s.adapters = [net](std::vector<sNetAdapter>& out) {
        std::lock_guard<std::mutex> guard(net->lock);
        out = net->adapters;
        return net->adaptersError;
    };
    s.lookup = [net](const std::string& address, std::string& name) {
        std::lock_guard<std::mutex> guard(net->lock);
        const auto found = net->names.find(address);
        if (found == net->names.end())
            return false;
        name = found->second;
        return true;
    };
    s.probe = [net](const std::string& address, int port, int timeoutMs) {
        std::shared_ptr<TGate> gate;
        {
            std::lock_guard<std::mutex> guard(net->lock);
            net->probes.push_back({address, port, timeoutMs, std::this_thread::get_id()});
            gate = net->gate;
        }
        if (gate)
            gate->Pass();
        if (net->realProbe)
            return int(NetServNS::TestServerConnection(address, port, timeoutMs));
        std::lock_guard<std::mutex> guard(net->lock);
        return net->answering.count(address) != 0 ? 0 : 1;
    };
    s.waitFor = [net, main = std::this_thread::get_id()](std::int32_t) {
        std::lock_guard<std::mutex> guard(net->lock);
        if (std::this_thread::get_id() != main) // a discovery thread, not a list letting its networks go
            ++net->waitAsked;
        net->asked.notify_all();
        return net->waitFor.load();
    };
    return s;
}

// A neighbourhood of the test's own: containers by name, an open failure
// where asked.
class TFakeNeighbourhood : public TNetProvider
{
public:
    TFakeNeighbourhood() { previous_ = SetNetProvider(this); }
    ~TFakeNeighbourhood() override { SetNetProvider(previous_); }

    int OpenEnum(const NETRESOURCE* parent, std::unique_ptr<TNetEnum>& enumeration) override
    {
        const QString key = parent == nullptr ? QString() : parent->remoteName;
        if (failing.contains(key))
            return ERROR_NO_NETWORK;
        enumeration = std::make_unique<TEnum>(children[key]);
        return ERROR_SUCCESS;
    }
    bool GetLastError(int&, QString&, QString&) override { return false; }

    std::map<QString, std::vector<NETRESOURCE>> children;
    QStringList failing;

private:
    class TEnum : public TNetEnum
    {
    public:
        explicit TEnum(std::vector<NETRESOURCE> entries) : entries_(std::move(entries)) {}
        int Next(std::vector<NETRESOURCE>& entries) override
        {
            entries.clear();
            if (done_)
                return ERROR_NO_MORE_ITEMS;
            done_ = true;
            entries = entries_;
            return ERROR_SUCCESS;
        }
        int Close() override { return ERROR_SUCCESS; }

    private:
        std::vector<NETRESOURCE> entries_;
        bool done_ = false;
    };

    TNetProvider* previous_ = nullptr;
};

// A listening TCP socket on a loopback address.
class TListener
{
public:
    TListener(const char* address, int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(std::uint16_t(port));
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(fd_, 64) == 0;
        socklen_t size = sizeof sa;
        if (ok_ && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &size) == 0)
            port_ = ntohs(sa.sin_port);
    }
    ~TListener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Ok() const { return ok_; }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    int port_ = 0;
};

struct sLogged
{
    QString function;
    QString description;
    QString details;
    QString level;
};

std::vector<sLogged> Logged(const testutil::TLogCapture& log)
{
    std::vector<sLogged> out;
    for (const auto& [entry, text] : log.EntriesOf(kUnit))
        out.push_back({entry.function, entry.description, testutil::DumpOf(text), entry.level});
    return out;
}

std::vector<QString> DetailsOf(const testutil::TLogCapture& log, const char* description)
{
    std::vector<QString> out;
    for (const sLogged& e : Logged(log))
        if (e.description == QLatin1String(description))
            out.push_back(e.details);
    return out;
}

QStringList Servers(const TNetworkServers& servers, bool withAddress = false)
{
    QStringList list;
    servers.GetServers(list, withAddress);
    return list;
}

// Waits for the end messages of the runs so far.
bool WaitEnds(const testutil::TMsgRecorder& recorder, std::size_t count)
{
    return testutil::ProcessEventsUntil([&] { return recorder.Count(kEndMessage) >= count; }, kWaitMs);
}

// Lets the module go and waits until every discovery thread has let the
// fakes go too.
void DestroyAndWaitForThreads(std::unique_ptr<TNetworkServers>& servers, std::shared_ptr<sFakeNet>& net)
{
    std::future<void> gone = net->gone.get_future();
    servers.reset();
    net.reset();
    ASSERT_EQ(gone.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
}

TEST(NetworkServers, TextsOfAddressesAndNames)
{
    std::uint32_t address = 0;
    ASSERT_EQ(::inet_pton(AF_INET, "192.168.1.10", &address), 1);
    const struct
    {
        int parts;
        const char* text;
    } parts[] = {{0, "Error!"}, {1, "192"}, {2, "192.168"}, {3, "192.168.1"}, {4, "192.168.1.10"}, {5, "Error!"}};
    for (const auto& c : parts)
        EXPECT_EQ(NetServNS::Ipv4ToText(address, c.parts), c.text) << c.parts;

    const struct
    {
        const char* answer; // null: the lookup fails
        const char* name;
    } names[] = {{"nas.home", "nas"}, {"nas.HOME", "nas.HOME"}, {"nas.home.lan", "nas.home.lan"},
                 {"10.0.0.7", "10.0.0.7"}, {".home", ""}, {nullptr, ""}};
    for (const auto& c : names) {
        const auto lookup = [&](const std::string&, std::string& name) {
            if (c.answer != nullptr)
                name = c.answer;
            return c.answer != nullptr;
        };
        EXPECT_EQ(NetServNS::ResolveHostName("10.0.0.7", lookup), c.name) << (c.answer ? c.answer : "(fails)");
    }
}

TEST(NetworkServers, ProbeOnLoopback)
{
    TListener listener("127.0.0.5", 0);
    ASSERT_TRUE(listener.Ok());
    testutil::TLogCapture log;
    // Refused at once: no answer, nothing logged (a subnet of closed hosts
    // must not flood the log).
    EXPECT_EQ(NetServNS::TestServerConnection("127.0.0.5", listener.Port(), 400), 0);
    EXPECT_EQ(NetServNS::TestServerConnection("127.0.0.6", listener.Port(), 400), 1);
    EXPECT_EQ(NetServNS::TestServerConnection("127.0.0.5", listener.Port(), -5), 0);
    EXPECT_TRUE(Logged(log).empty());
    // Names are never resolved: only numbers are probed.
    EXPECT_EQ(NetServNS::TestServerConnection("localhost", listener.Port(), 400), 2);
    EXPECT_EQ(NetServNS::TestServerConnection("127.0.0.5", 70000, 400), 2);
    const auto logged = Logged(log);
    ASSERT_EQ(logged.size(), 2u);
    for (const sLogged& e : logged) {
        EXPECT_EQ(e.function, QStringLiteral("TestServerConnection"));
        EXPECT_EQ(e.description, QStringLiteral("getaddrinfo failed!"));
        EXPECT_TRUE(e.details.startsWith(QStringLiteral("iStatus="))) << e.details.toStdString();
        EXPECT_EQ(e.level, QStringLiteral("Error"));
    }
}

TEST(NetworkServers, AdaptersFilteredAndNotFiltered)
{
    auto net = std::make_shared<sFakeNet>();
    net->adapters = {
        Adapter("lo", 0, "127.0.0.1", 8),
        Adapter("tap0", 6, "127.4.0.1", 24, nullptr, eNetAdapterKind::TunTap),
        Adapter("p2p-wlan0-0", 6, "127.5.0.1", 24, nullptr, eNetAdapterKind::WifiDirect),
        Adapter("eth1", 6, nullptr, 0, "fe80::2"),
        Adapter("test0", 6, "127.0.0.20", 24, "fe80::1"),
        Adapter("test1", 6, "127.0.0.99", 24),
        // Its /24 around 127.0.0.50 is test0's, probed already.
        Adapter("wide1", 6, "127.0.0.50", 16),
        Adapter("wide0", 6, "127.16.0.1", 12),
        Adapter("ptp0", 6, "127.3.3.2", 31),
    };
    testutil::TLogCapture log;
    testutil::TMsgRecorder recorder;
    auto servers = std::make_unique<TNetworkServers>(Defaults(), Services(net));
    ASSERT_TRUE(servers->Scan(recorder.Handle(), kEndMessage, false, true));
    ASSERT_TRUE(WaitEnds(recorder, 1));

    const auto adapters = DetailsOf(log, "Adapters Filtered/NotFiltered");
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0], QStringLiteral("Filtred:\r\n"
                                          "\t- lo (Rejected code A1)\r\n"
                                          "\t- tap0 (Rejected code A2)\r\n"
                                          "\t- p2p-wlan0-0 (Rejected code A2)\r\n"
                                          "\t- eth1 (Rejected code B1)\r\n"
                                          "\t- test1 (Rejected code B2)\r\n"
                                          "\t- wide1 (Rejected code B2)\r\n"
                                          "\t- wide0 (Rejected code B3)\r\n"
                                          "\t- ptp0 (Rejected code B3)\r\n"
                                          "Not filtred:\r\n"
                                          "\t- test0 (127.0.0.20 255.255.255.0)\r\n"))
        << adapters[0].toStdString();
    // Only the accepted subnet was probed, each of its hosts once.
    std::set<std::string> probed;
    for (const auto& p : net->Probes())
        probed.insert(p.address);
    EXPECT_EQ(probed.size(), 254u);
    EXPECT_EQ(*probed.begin(), "127.0.0.1");

    const auto ended = DetailsOf(log, "Network discovery ended");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].startsWith(QStringLiteral("ScanNum=1\r\nNetwork 0 : [Method=ScanEnum]\t[test0]\t"
                                                   "[IPv4=127.0.0.0]\t[IPv4Mask=255.255.255.0]\t[CIDR=24]\t"
                                                   "[IPv6=fe80::1]\r\n\tThreads mean duration=")))
        << ended[0].toStdString();
    EXPECT_TRUE(ended[0].endsWith(QStringLiteral("ms\t#Threads=127\tTimeout=400ms\r\n\tHosts:\r\n\r\nFinal Servers:")))
        << ended[0].toStdString();

    // A failed query probes nothing; the walk, when asked, runs alone.
    net->adaptersError = ERROR_NOT_SUPPORTED;
    TFakeNeighbourhood neighbourhood;
    neighbourhood.children[QString()] = {{RESOURCEDISPLAYTYPE_SERVER, 0, QStringLiteral("smb://NAS"), QString()}};
    const std::size_t probes = net->Probes().size();
    ASSERT_TRUE(servers->Scan(recorder.Handle(), kEndMessage, true, true));
    ASSERT_TRUE(WaitEnds(recorder, 2));
    EXPECT_EQ(net->Probes().size(), probes);
    EXPECT_EQ(DetailsOf(log, "Adapters Filtered/NotFiltered").back(), QStringLiteral("Filtred:\r\nNot filtred:\r\n"));
    EXPECT_EQ(Servers(*servers), QStringList{QStringLiteral("NAS")});
    DestroyAndWaitForThreads(servers, net);
}

TEST(NetworkServers, ThreadBudgetAndTimeouts)
{
    struct sCase
    {
        const char* name;
        bool whole; // every host of a wide subnet, not its /24 around the adapter
        std::vector<sNetAdapter> adapters;
        std::vector<const char*> expected; // per network: "#Threads=...\tTimeout=...ms"
        std::size_t hosts;
    };
    const sCase cases[] = {
        {"a /24 alone", false, {Adapter("test0", 6, "127.0.0.1", 24)}, {"#Threads=127\tTimeout=400ms"}, 254},
        {"a /16 with a /24, whole",
         true,
         {Adapter("wide0", 6, "127.1.0.1", 16), Adapter("test0", 6, "127.0.0.1", 24)},
         {"#Threads=250\tTimeout=250ms", "#Threads=250\tTimeout=400ms"},
         65534 + 254},
        {"a /20 alone, whole", true, {Adapter("mid0", 6, "127.2.0.1", 20)}, {"#Threads=313\tTimeout=325ms"}, 4094},
        // Narrowed, a wide subnet counts as the /24 it is probed on.
        {"a /16 with a /24",
         false,
         {Adapter("wide0", 6, "127.1.0.1", 16), Adapter("test0", 6, "127.0.0.1", 24)},
         {"[IPv4=127.1.0.0]\t[IPv4Mask=255.255.255.0]\t[CIDR=24]", "#Threads=63\tTimeout=400ms"},
         2 * 254},
        {"a /20 alone", false, {Adapter("mid0", 6, "127.2.7.9", 20)},
         {"[IPv4=127.2.7.0]\t[IPv4Mask=255.255.255.0]\t[CIDR=24]", "#Threads=127\tTimeout=400ms"}, 254},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto net = std::make_shared<sFakeNet>();
        net->adapters = c.adapters;
        testutil::TLogCapture log;
        testutil::TMsgRecorder recorder;
        TNetServSettings settings = Defaults();
        settings.WholeSubnets = c.whole;
        auto servers = std::make_unique<TNetworkServers>(settings, Services(net));
        ASSERT_TRUE(servers->Scan(recorder.Handle(), kEndMessage, false, true));
        ASSERT_TRUE(WaitEnds(recorder, 1));
        const auto ended = DetailsOf(log, "Network discovery ended");
        ASSERT_EQ(ended.size(), 1u);
        for (const char* expected : c.expected)
            EXPECT_TRUE(ended[0].contains(QLatin1String(expected))) << ended[0].toStdString();
        std::set<std::thread::id> threads;
        std::set<std::string> hosts;
        for (const auto& p : net->Probes()) {
            threads.insert(p.thread);
            hosts.insert(p.address);
        }
        EXPECT_GE(threads.size(), 2u); // spread over threads (several may reuse an id once ended)
        EXPECT_EQ(hosts.size(), c.hosts);
        EXPECT_EQ(net->Probes().size(), c.hosts);
        DestroyAndWaitForThreads(servers, net);
    }
}

TEST(NetworkServers, HostsDealtToThreads)
{
    using tHosts = std::vector<std::string>;
    struct sCase
    {
        const char* name;
        std::vector<sNetAdapter> adapters;
        TNetServSettings settings;
        std::size_t threads;
        std::size_t hosts;
        std::vector<tHosts> someThreads; // hosts of some of the threads, in the order probed
    };
    TNetServSettings one = Defaults();
    one.NumThMin = 1;
    one.NumThMax = 1;
    TNetServSettings wide = Defaults();
    wide.CMax = 32;
    const sCase cases[] = {
        {"127 threads on a /24", {Adapter("test0", 6, "127.0.0.1", 24)}, Defaults(), 127, 254,
         {{"127.0.0.1", "127.0.0.128"}, {"127.0.0.126", "127.0.0.253"}, {"127.0.0.127", "127.0.0.254"}}},
        {"a /30 with a large budget", {Adapter("test0", 6, "127.0.5.1", 30)}, Defaults(), 2, 2,
         {{"127.0.5.1"}, {"127.0.5.2"}}},
        // One thread for two subnets: none for each, and the run ends all the same.
        {"a count of 0", {Adapter("test0", 6, "127.0.0.1", 24), Adapter("test1", 6, "127.0.1.1", 24)}, one, 0, 0, {}},
        // Allowed here, a /31 has no host to probe and a /32 none either.
        {"subnets without hosts", {Adapter("p0", 6, "127.0.6.0", 31), Adapter("p1", 6, "127.0.7.7", 32)}, wide, 0, 0,
         {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto net = std::make_shared<sFakeNet>();
        net->adapters = c.adapters;
        // Every thread holds its first host until all have started, so no
        // two threads share an id.
        net->gate = std::make_shared<TGate>();
        testutil::TLogCapture log;
        testutil::TMsgRecorder recorder;
        auto servers = std::make_unique<TNetworkServers>(c.settings, Services(net));
        ASSERT_TRUE(servers->Scan(recorder.Handle(), kEndMessage, false, true));
        ASSERT_TRUE(net->gate->WaitHeld(int(c.threads)));
        net->gate->Open();
        ASSERT_TRUE(WaitEnds(recorder, 1));
        EXPECT_EQ(servers->GetStatus(), 2);

        std::map<std::thread::id, tHosts> byThread;
        std::set<std::string> all;
        for (const auto& p : net->Probes()) {
            byThread[p.thread].push_back(p.address);
            EXPECT_TRUE(all.insert(p.address).second) << p.address << " probed twice";
        }
        EXPECT_EQ(byThread.size(), c.threads);
        EXPECT_EQ(all.size(), c.hosts);
        // Never the network or the broadcast address.
        EXPECT_EQ(all.count("127.0.0.0") + all.count("127.0.0.255") + all.count("127.0.5.0") + all.count("127.0.5.3"),
                  0u);
        std::map<std::string, tHosts> byFirst;
        for (const auto& [thread, hosts] : byThread)
            byFirst[hosts.front()] = hosts;
        for (const tHosts& hosts : c.someThreads)
            EXPECT_EQ(byFirst[hosts.front()], hosts);

        const auto ended = DetailsOf(log, "Network discovery ended");
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_TRUE(ended[0].contains(QStringLiteral("\t#Threads=") + QString::number(c.threads) + u'\t'))
            << ended[0].toStdString();
        if (c.threads == 0) { // no thread took no time
            EXPECT_TRUE(ended[0].contains(QStringLiteral("Threads mean duration=0ms\t")));
        }
        DestroyAndWaitForThreads(servers, net);
    }
}

// The whole road on loopback: the walk and the probe of 127.0.0.0/24 with
// three hosts listening, named through the resolver.
TEST(NetworkServers, ServersOfWalkAndProbe)
{
    TListener nas("127.0.0.5", 0);
    ASSERT_TRUE(nas.Ok());
    TListener echo("127.0.0.77", nas.Port());
    TListener mute("127.0.0.99", nas.Port());
    ASSERT_TRUE(echo.Ok() && mute.Ok()) << "port " << nas.Port() << " is taken on 127.0.0.77 or .99";

    struct sCase
    {
        bool namedHostsOnly;
        QStringList servers;
        QStringList withAddress;
    };
    const sCase cases[] = {
        // .77 gives its own address back and .99 no name: both left out.
        {true, {QStringLiteral("NAS"), QStringLiteral("Printer")},
         {QStringLiteral("NAS ()"), QStringLiteral("nas (127.0.0.5)"), QStringLiteral("Printer ()")}},
        {false, {QString(), QStringLiteral("127.0.0.77"), QStringLiteral("NAS"), QStringLiteral("Printer")},
         {QStringLiteral(" (127.0.0.99)"), QStringLiteral("127.0.0.77 (127.0.0.77)"), QStringLiteral("NAS ()"),
          QStringLiteral("nas (127.0.0.5)"), QStringLiteral("Printer ()")}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.namedHostsOnly);
        TFakeNeighbourhood neighbourhood;
        const auto container = [](const char* name, std::uint32_t type) {
            return NETRESOURCE{type, RESOURCEUSAGE_CONTAINER, QString::fromLatin1(name), QString()};
        };
        neighbourhood.children[QString()] = {container("smb://NAS", RESOURCEDISPLAYTYPE_SERVER),
                                             container("smb://Workgroup", RESOURCEDISPLAYTYPE_DOMAIN),
                                             container("smb://Broken", RESOURCEDISPLAYTYPE_DOMAIN)};
        neighbourhood.children[QStringLiteral("smb://NAS")] = {
            {RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE, QStringLiteral("smb://NAS/public"), QString()}};
        neighbourhood.children[QStringLiteral("smb://Workgroup")] = {
            container("smb://Printer", RESOURCEDISPLAYTYPE_SERVER)};
        neighbourhood.failing = {QStringLiteral("smb://Broken")};

        auto net = std::make_shared<sFakeNet>();
        net->adapters = {Adapter("test0", 6, "127.0.0.1", 24)};
        net->realProbe = true;
        net->names = {{"127.0.0.5", "nas.home"}, {"127.0.0.77", "127.0.0.77"}};
        TNetServSettings settings = Defaults(nas.Port());
        settings.NamedHostsOnly = c.namedHostsOnly;
        testutil::TLogCapture log;
        testutil::TMsgRecorder recorder;
        auto servers = std::make_unique<TNetworkServers>(settings, Services(net));
        ASSERT_TRUE(servers->Scan(recorder.Handle(), kEndMessage, true, true));
        ASSERT_TRUE(WaitEnds(recorder, 1));
        ASSERT_EQ(recorder.got.size(), 1u);
        EXPECT_EQ(recorder.got[0].wParam, 0u);
        EXPECT_EQ(recorder.got[0].lParam, 0);

        EXPECT_EQ(Servers(*servers), c.servers);
        EXPECT_EQ(Servers(*servers, true), c.withAddress);
        // The list handed in is sorted too, and no name comes twice.
        QStringList list{QStringLiteral("zeta"), QStringLiteral("nas")};
        EXPECT_FALSE(servers->GetServers(list, false));
        EXPECT_EQ(list.first(), c.namedHostsOnly ? QStringLiteral("nas") : QString());
        EXPECT_EQ(list.count(QStringLiteral("NAS")), 0);
        // A name that only Unicode's case folding makes "NAS" (a long s)
        // is another server's: it hides none of the run.
        QStringList lookAlike{QString::fromUtf8("NA\xC5\xBF")};
        EXPECT_FALSE(servers->GetServers(lookAlike, false));
        EXPECT_EQ(lookAlike.filter(QStringLiteral("NAS")), QStringList{"NAS"});

        const auto logged = Logged(log);
        // Refused hosts are no errors; the broken container is.
        std::vector<sLogged> errors;
        std::copy_if(logged.begin(), logged.end(), std::back_inserter(errors),
                     [](const sLogged& e) { return e.level == QStringLiteral("Error"); });
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].function, QStringLiteral("Run"));
        EXPECT_EQ(errors[0].description, QStringLiteral("WNetServerEnum failed!"));

        const auto ended = DetailsOf(log, "Network discovery ended");
        ASSERT_EQ(ended.size(), 1u);
        const QString& d = ended[0];
        EXPECT_TRUE(d.startsWith(QStringLiteral("ScanNum=1\r\nNetwork 0 : [Method=NetEnum]\t[NetEnum]\t[IPv4=]\t"
                                                "[IPv4Mask=]\t[IPv6=]\r\n\tThreads mean duration=")))
            << d.toStdString();
        EXPECT_TRUE(d.contains(QStringLiteral("ms\t#Threads=1\r\n\tHosts:\r\n\t\t- NAS ()\r\n\t\t- Printer ()\r\n"
                                              "Network 1 : [Method=ScanEnum]\t[test0]\t[IPv4=127.0.0.0]\t")))
            << d.toStdString();
        EXPECT_TRUE(d.contains(QStringLiteral("\t#Threads=127\tTimeout=400ms\r\n\tHosts:\r\n\t\t- ")))
            << d.toStdString();
        EXPECT_TRUE(d.contains(QStringLiteral("\r\n\t\t- nas (127.0.0.5)"))) << d.toStdString();
        QString finals = QStringLiteral("\r\nFinal Servers:");
        for (const QString& s : c.servers)
            finals += QStringLiteral("\r\n\t- ") + s;
        EXPECT_TRUE(d.endsWith(finals)) << d.toStdString();

        // The names are kept: .99's failed lookup too.
        EXPECT_EQ(servers->GetHostName("127.0.0.5"), "nas");
        EXPECT_EQ(servers->GetHostName("127.0.0.99"), "");
        {
            std::lock_guard<std::mutex> guard(net->lock);
            net->names["127.0.0.99"] = "late";
        }
        EXPECT_EQ(servers->GetHostName("127.0.0.99"), "");
        DestroyAndWaitForThreads(servers, net);
    }
}

TEST(NetworkServers, RunsStatusesAndAlternatingLists)
{
    auto net = std::make_shared<sFakeNet>();
    net->adapters = {Adapter("test0", 6, "127.0.0.1", 30)}; // hosts .1 and .2
    net->names = {{"127.0.0.1", "alpha"}, {"127.0.0.2", "beta"}};
    testutil::TLogCapture log;
    testutil::TMsgRecorder recorder;
    auto servers = std::make_unique<TNetworkServers>(Defaults(), Services(net));

    // Before any run.
    QStringList none{QStringLiteral("b"), QStringLiteral("A")};
    EXPECT_TRUE(servers->GetServers(none, false));
    EXPECT_EQ(none, (QStringList{QStringLiteral("A"), QStringLiteral("b")}));
    EXPECT_EQ(servers->GetStatus(), 0);
    EXPECT_FALSE(servers->IsScanning());
    EXPECT_EQ(servers->GetMsSinceLastScan(), 2147483647);
    // Nothing to start: no run, no count of it ended.
    EXPECT_FALSE(servers->Scan(recorder.Handle(), kEndMessage, false, false));
    EXPECT_EQ(servers->GetStatus(), 0);

    // A run, and a second Scan while it runs.
    const auto run = [&](const char* answering) {
        auto gate = std::make_shared<TGate>();
        {
            std::lock_guard<std::mutex> guard(net->lock);
            net->answering = {answering};
            net->gate = gate;
        }
        EXPECT_TRUE(servers->Scan(recorder.Handle(), kEndMessage, false, true));
        EXPECT_TRUE(servers->IsScanning());
        return gate;
    };
    auto gate = run("127.0.0.1");
    EXPECT_EQ(servers->GetStatus(), 1);
    EXPECT_FALSE(servers->Scan(recorder.Handle(), kEndMessage, false, true));
    gate->Open();
    ASSERT_TRUE(WaitEnds(recorder, 1));
    EXPECT_EQ(servers->GetStatus(), 2);
    EXPECT_FALSE(servers->IsScanning());
    EXPECT_GE(servers->GetMsSinceLastScan(), 0);
    EXPECT_LT(servers->GetMsSinceLastScan(), kWaitMs);
    EXPECT_EQ(Servers(*servers), QStringList{QStringLiteral("alpha")});
    // Its threads have ended with its end: one message for the two Scans.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.Count(kEndMessage), 1u);

    // The next run fills the other list: the last result stays readable.
    gate = run("127.0.0.2");
    EXPECT_EQ(servers->GetStatus(), 3);
    EXPECT_EQ(Servers(*servers), QStringList{QStringLiteral("alpha")});
    gate->Open();
    ASSERT_TRUE(WaitEnds(recorder, 2));
    EXPECT_EQ(Servers(*servers), QStringList{QStringLiteral("beta")});
    // And the one after that the first list again, the second's result kept.
    gate = run("127.0.0.1");
    EXPECT_EQ(Servers(*servers), QStringList{QStringLiteral("beta")});
    gate->Open();
    ASSERT_TRUE(WaitEnds(recorder, 3));
    EXPECT_EQ(Servers(*servers), QStringList{QStringLiteral("alpha")});

    // Stopped during a run: no more Scan, the run stays in progress, and no
    // end message follows.
    gate = run("127.0.0.2");
    ASSERT_TRUE(gate->WaitHeld(2));
    servers->Stop();
    EXPECT_FALSE(servers->Scan(recorder.Handle(), kEndMessage, false, true));
    EXPECT_TRUE(servers->IsScanning());
    EXPECT_EQ(servers->GetStatus(), 3);
    gate->Open();
    // Asked to end, with the wait setting off, they do not report; yet they
    // leave their network's list, so the wait of the destruction (the
    // setting on by then) finds none of them.
    ASSERT_TRUE(net->WaitAsked(2));
    net->waitFor = true;
    DestroyAndWaitForThreads(servers, net);
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.Count(kEndMessage), 3u);

    std::vector<QString> started = DetailsOf(log, "Network discovery started");
    EXPECT_EQ(started, (std::vector<QString>{QStringLiteral("ScanNum=1"), QStringLiteral("ScanNum=2"),
                                             QStringLiteral("ScanNum=3"), QStringLiteral("ScanNum=4"),
                                             QStringLiteral("ScanNum=5"), QStringLiteral("ScanNum=6")}));
    EXPECT_EQ(DetailsOf(log, "Network discovery ended").size(), 3u);
}

TEST(NetworkServers, DestroyedWhileThreadsRun)
{
    for (const bool waitFor : {true, false}) {
        SCOPED_TRACE(waitFor);
        auto net = std::make_shared<sFakeNet>();
        net->adapters = {Adapter("test0", 6, "127.0.0.1", 30)};
        net->gate = std::make_shared<TGate>();
        net->waitFor = waitFor;
        testutil::TLogCapture log(3);
        testutil::TMsgRecorder recorder;
        auto servers = std::make_unique<TNetworkServers>(Defaults(), Services(net));
        ASSERT_TRUE(servers->Scan(recorder.Handle(), kEndMessage, false, true));
        const std::shared_ptr<TGate> gate = net->gate;
        ASSERT_TRUE(gate->WaitHeld(2)); // both threads are inside a probe
        std::future<void> gone = net->gone.get_future();
        std::thread opener;
        if (waitFor) {
            // The probes stay blocked a while after the destruction has
            // begun, as probes in their time-out do.
            opener = std::thread([gate] {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                gate->Open();
            });
        }
        servers.reset();
        net.reset();
        // Without the wait the module is gone while its threads still
        // probe; they end on their own, holding what they use.
        gate->Open();
        if (opener.joinable())
            opener.join();
        ASSERT_EQ(gone.wait_for(std::chrono::milliseconds(kWaitMs)), std::future_status::ready);
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.Count(kEndMessage), 0u);

        std::vector<std::pair<QString, QString>> waits;
        for (const sLogged& e : Logged(log))
            if (e.function == QStringLiteral("~TNetwork"))
                waits.emplace_back(e.description, e.details);
        if (!waitFor) {
            EXPECT_TRUE(waits.empty());
            continue;
        }
        ASSERT_GE(waits.size(), 3u);
        EXPECT_EQ(waits[0], std::make_pair(QStringLiteral("Waitting for end of all threads"),
                                           QStringLiteral("Remaining thread=2")));
        EXPECT_EQ(waits[1], std::make_pair(QStringLiteral("Still remaining running threads"),
                                           QStringLiteral("Remaining thread=2")));
        for (std::size_t i = 1; i + 1 < waits.size(); ++i)
            EXPECT_EQ(waits[i].first, QStringLiteral("Still remaining running threads"));
        EXPECT_EQ(waits.back().first, QStringLiteral("All threads terminated"));
        EXPECT_EQ(waits.back().second, QStringLiteral("Network=[Method=ScanEnum]\t[test0]\t[IPv4=127.0.0.0]\t"
                                                      "[IPv4Mask=255.255.255.252]\t[CIDR=30]\t[IPv6=]"));
    }
}

// The end of a run meets Stop many times, in either order: neither waits
// for the other, and the two agree: either the run ended (one message) or
// it stays in progress without one.
TEST(NetworkServers, RunEndingWhileStopping)
{
    testutil::TMsgRecorder recorder;
    int ended = 0;
    for (int i = 0; i < 200; ++i) {
        auto net = std::make_shared<sFakeNet>();
        net->adapters = {Adapter("test0", 6, "127.0.0.1", 30)};
        net->gate = std::make_shared<TGate>();
        auto servers = std::make_unique<TNetworkServers>(Defaults(), Services(net));
        ASSERT_TRUE(servers->Scan(recorder.Handle(), kEndMessage, false, true));
        const std::shared_ptr<TGate> gate = net->gate;
        ASSERT_TRUE(gate->WaitHeld(2));
        std::barrier both(2);
        std::thread opener([&] {
            both.arrive_and_wait();
            gate->Open();
        });
        both.arrive_and_wait();
        servers->Stop();
        opener.join();
        net->waitFor = true;
        const bool scanning = servers->IsScanning();
        const std::size_t before = recorder.Count(kEndMessage);
        DestroyAndWaitForThreads(servers, net);
        QCoreApplication::processEvents();
        const std::size_t messages = recorder.Count(kEndMessage) - before;
        // A run that ended did so before Stop took hold: its message was
        // posted already, and none comes later.
        EXPECT_EQ(messages, scanning ? 0u : 1u) << "round " << i;
        ended += scanning ? 0 : 1;
    }
    RecordProperty("RunsEndedBeforeStop", ended);
}

} // namespace
