// Network discovery as the window runs it with the program's default
// settings: a started window probes nothing; opening the source tree's
// Network node, and its menu's refresh, each make one run, on the /24 around
// the adapter's own address of a wider subnet, with at most 64 connection
// attempts under way at once. The adapter is the test's own and the probes
// are recorded, never sent.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QTest>

#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/OwnTexts.h"
#include "common/UserFolders.h"
#include "devices/NetworkServers.h"
#include "platform/NetProviders.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/Main.h"
#include "ui/TreeEx.h"
#include "widgets/PaintBox.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

constexpr int kWaitMs = 30000;

// The connection attempts of discovery, written down; each waits at the
// gate until the test opens it, none answers.
struct sRecordingProbe
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> addresses;
    int underWay = 0;
    int mostUnderWay = 0;
    bool open = false;

    int Probe(const std::string& address)
    {
        std::unique_lock<std::mutex> guard(lock);
        addresses.push_back(address);
        mostUnderWay = std::max(mostUnderWay, ++underWay);
        changed.notify_all();
        changed.wait(guard, [this] { return open; });
        --underWay;
        return 1;
    }
    bool WaitUnderWay(int count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return underWay >= count; });
    }
    void Open(bool on)
    {
        std::lock_guard<std::mutex> guard(lock);
        open = on;
        changed.notify_all();
    }
};

class MainDiscoveryTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        // A fresh installation's settings, discovery's among them.
        SetDefaultSettings(true);
        previousProvider = SetNetProvider(&quietNeighbourhood);
        NetServNS::sNetServServices services;
        services.adapters = [](std::vector<sNetAdapter>& adapters) {
            sNetAdapter adapter;
            adapter.description = QStringLiteral("eth0");
            adapter.physicalAddressLength = 6;
            sNetUnicastAddress address;
            address.family = AF_INET;
            ::inet_pton(AF_INET, "127.42.7.9", address.bytes.data());
            address.prefixLength = 16;
            adapter.unicast.push_back(address);
            adapters = {adapter};
            return 0;
        };
        services.lookup = [](const std::string&, std::string&) { return false; };
        services.probe = [probes = probes](const std::string& address, int, int) { return probes->Probe(address); };
        previousServers = gNetworkServers;
        gNetworkServers = new NetServNS::TNetworkServers(NetServSettingsFrom(gSettings), services);
    }
    void TearDown() override
    {
        probes->Open(true);
        // The texts before the window, which frees the language manager.
        texts.reset();
        main.reset();
        delete gNetworkServers;
        gNetworkServers = previousServers;
        SetNetProvider(previousProvider);
    }

    static QPoint Middle(const TTeRect& rect) { return {(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2}; }

    std::set<std::string> Probed()
    {
        std::lock_guard<std::mutex> guard(probes->lock);
        return {probes->addresses.begin(), probes->addresses.end()};
    }
    std::size_t ProbeCount()
    {
        std::lock_guard<std::mutex> guard(probes->lock);
        return probes->addresses.size();
    }

    // One run asked for by the user: its connection attempts held until all
    // its threads are under way, then let go to the run's end.
    void ExpectOneBoundedRun(std::size_t probesBefore)
    {
        // The budget of a /24 with the defaults: 32 threads, one attempt each.
        ASSERT_TRUE(probes->WaitUnderWay(32));
        {
            std::lock_guard<std::mutex> guard(probes->lock);
            EXPECT_LE(probes->mostUnderWay, 64);
        }
        EXPECT_EQ(DiskView->Network->GetSuffix(), TDiskView::kDiscoveryMark);
        probes->Open(true);
        ASSERT_TRUE(testutil::ProcessEventsUntil(
            [&] { return gNetworkServers->GetStatus() == 2 && DiskView->Network->GetSuffix().isEmpty(); }, kWaitMs));
        probes->Open(false);
        EXPECT_EQ(ProbeCount() - probesBefore, 254u);
        const std::set<std::string> probed = Probed();
        EXPECT_EQ(probed.size(), 254u);
        EXPECT_EQ(*probed.begin(), "127.42.7.1");
        for (const std::string& address : probed)
            EXPECT_EQ(address.rfind("127.42.7.", 0), 0u) << address;
        std::lock_guard<std::mutex> guard(probes->lock);
        EXPECT_EQ(probes->mostUnderWay, 32);
    }

    const std::shared_ptr<sRecordingProbe> probes = std::make_shared<sRecordingProbe>();
    // The desktop's provider with no source: no mount table, no announcement.
    TDesktopNetProvider quietNeighbourhood{TDesktopNetProvider::sSources{}};
    TNetProvider* previousProvider = nullptr;
    NetServNS::TNetworkServers* previousServers = nullptr;
    std::unique_ptr<TfMain> main;
    std::unique_ptr<testutil::TOwnTexts> texts;
};

TEST_F(MainDiscoveryTest, NothingAtTheStartAndOneBoundedRunWhenTheNetworkNodeOpens)
{
    testutil::TLogCapture log;
    std::vector<unsigned> delayed;
    main = std::make_unique<TfMain>();
    texts = std::make_unique<testutil::TOwnTexts>();
    main->DelayedPost = [&](HWND, unsigned msg, WPARAM, LPARAM, int) { delayed.push_back(msg); };
    main->resize(1000, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    main->activateWindow();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return main->FirstActivationDone; }, kWaitMs));

    // Started and activated: no discovery check scheduled, no run, no probe.
    EXPECT_TRUE(delayed.empty());
    EXPECT_EQ(main->NetServTimer, nullptr);
    EXPECT_EQ(gNetworkServers->GetStatus(), 0);
    EXPECT_EQ(ProbeCount(), 0u);

    // The user opens the Network node.
    main->TreeEx->Refresh(true);
    QTest::mouseClick(main->pbDirs, Qt::LeftButton, Qt::NoModifier, Middle(DiskView->Network->Layout.ArrowRect));
    ASSERT_TRUE(DiskView->Network->Layout.Expanded);
    ExpectOneBoundedRun(0);

    // And refreshes it from its menu: one more run, as bounded.
    main->miNetworkScan->trigger();
    ExpectOneBoundedRun(254);

    std::vector<QString> asked;
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("DiskView")))
        if (entry.description == QLatin1String("Network discovery started"))
            asked.push_back(testutil::DumpOf(text));
    EXPECT_EQ(asked, (std::vector<QString>(2, QStringLiteral("Discovery Asked By User"))));
}

} // namespace
