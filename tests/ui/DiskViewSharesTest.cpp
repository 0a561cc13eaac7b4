// The shares below a server of the source tree's network heading: listed
// from the mounts and from the server's own list (stand-in smbclient and
// gio) as NetEnumAlgo says, hidden ones kept back unless asked for, a share
// mounted when it is opened or searched, the node's line when the desktop's
// tools cannot, and folders below a share listed, shown and watched through
// the share's mount.

#include "ui/DiskView.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSet>
#include <QTableWidget>
#include <QTimer>

#include "app/MsgDlg.h"
#include "common/FakeShares.h"
#include "common/MainWindowTest.h"
#include "common/NetworkNames.h"
#include "common/OwnTexts.h"
#include "common/RecordingLogSink.h"
#include "common/StandInShareTools.h"
#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "devices/SysInfoVolumes.h"
#include "lib/BackgroundTasks.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/NetProviders.h"
#include "platform/WinError.h"
#include "scan/ScanServices.h"
#include "startup/Settings.h"
#include "ui/ScanPages.h"
#include "ui/TreeExFixture.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

QStringList Captions(const TTeDir* node)
{
    QStringList captions;
    for (int i = 0; i < node->ChildCount(); ++i)
        captions << node->GetChild(i)->GetCaption();
    return captions;
}

// A network of the test's own: the entries below each name, or a failure.
class TFakeNetwork : public TNetProvider
{
public:
    TFakeNetwork() { previous_ = SetNetProvider(this); }
    ~TFakeNetwork() override { SetNetProvider(previous_); }

    int OpenEnum(const NETRESOURCE* parent, std::unique_ptr<TNetEnum>& enumeration) override
    {
        const QString key = parent == nullptr ? QString() : parent->remoteName;
        opened << key;
        if (failing)
            return ERROR_NO_NETWORK;
        enumeration = std::make_unique<TEnum>(children[key.toLower()]);
        return ERROR_SUCCESS;
    }
    bool GetLastError(int&, QString&, QString&) override { return false; }

    void Share(const QString& server, const QString& share)
    {
        children[server.toLower()].push_back(
            {RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE, server + u'/' + share, QString()});
    }

    std::map<QString, std::vector<NETRESOURCE>> children;
    QStringList opened;
    bool failing = false;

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

class DiskViewSharesTest : public treetest::TreeExFixture
{
protected:
    DiskViewSharesTest()
    {
        grid.setColumnCount(3);
        grid.setRowCount(1);
        for (std::size_t i = 0; i < names.size(); ++i) {
            names[i] = std::make_unique<QLineEdit>();
            paths[i] = std::make_unique<QLineEdit>();
            boxes[i] = {names[i].get(), paths[i].get()};
        }
        gSettings.EnumManualHostNames.Clear();
        gSettings.NetEnumAlgo = 2;
        gSettings.SkipHiddenDir = 0;
        CreateDeviceList();
        onEvent = [this](TTeDir* node, int event) {
            if (view != nullptr)
                view->TreeNodeEvent(node, event);
        };
        view = std::make_unique<TDiskView>(tree.get(), &grid, 1, true, boxes);
        view->SetCaptions();
        view->Discovery.Scan = [](bool, bool) { return false; };
        view->Discovery.GetServers = [](QStringList& list) { list.clear(); };
        view->Discovery.GetStatus = [] { return 2; };
        view->ShowHiddenShares = [this] { return showHidden; };
    }
    ~DiskViewSharesTest() override
    {
        onEvent = nullptr;
        view.reset();
        tree->Clear();
        FreeDeviceList();
        gSettings.NetEnumAlgo = 2;
        gSettings.EnumManualHostNames.Clear();
    }

    // The server's node under the opened network heading.
    TTeDir* Server(const QString& name)
    {
        if (!view->Network->Layout.Expanded)
            view->Network->ToggleExpand();
        TTeDir* server = view->Network->FindChildByPath(name);
        if (server == nullptr)
            server = view->AddServer(name);
        return server;
    }
    // Runs the main thread's events until every network task has answered
    // (each answer signals it), within limitMs; false when one has not.
    bool Settle(int limitMs = 10000)
    {
        TBackgroundTasks& tasks = view->NetworkTasks();
        if (tasks.Pending() == 0)
            return true;
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        tasks.onAnswered = [&] {
            if (tasks.Pending() == 0)
                loop.quit();
        };
        limit.start(limitMs);
        loop.exec();
        tasks.onAnswered = nullptr;
        return tasks.Pending() == 0;
    }
    // Runs the window's events with a 50 ms timer until done, asked at each
    // tick with the tick's number, says so; false when limitMs pass first.
    // The longest time between two ticks goes to maxGapMs.
    bool Ticks(const std::function<bool(int)>& done, int limitMs = 10000)
    {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer tick;
        tick.setInterval(50);
        QElapsedTimer sinceTick;
        int ticks = 0;
        bool finished = false;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            maxGapMs = std::max(maxGapMs, sinceTick.restart());
            if (done(++ticks)) {
                finished = true;
                loop.quit();
            }
        });
        sinceTick.start();
        tick.start();
        limit.start(limitMs);
        loop.exec();
        return finished;
    }
    // Opens the node and lets what it asked of the network answer.
    void Open(TTeDir* node)
    {
        if (!node->Layout.Expanded)
            node->ToggleExpand();
        EXPECT_TRUE(Settle());
    }
    bool ServerInDevices(const QString& path) const
    {
        return FindDeviceIndex(*GetDeviceList(), 1, path) >= 0;
    }
    QStringList GridNames() const
    {
        QStringList texts;
        for (int row = 1; row < grid.rowCount(); ++row)
            texts << grid.item(row, 0)->data(Qt::UserRole).toString();
        return texts;
    }

    const testutil::TOwnTexts texts;
    testutil::TFakeShares shares;
    QTableWidget grid;
    std::array<std::unique_ptr<QLineEdit>, kCloudFolders> names;
    std::array<std::unique_ptr<QLineEdit>, kCloudFolders> paths;
    TCloudFolderBoxes boxes;
    bool showHidden = false;
    qint64 maxGapMs = 0;
    std::unique_ptr<TDiskView> view;
};

TEST_F(DiskViewSharesTest, SharesFollowTheMethodAndHiddenOnesWaitToBeAskedFor)
{
    // Mounted: photos, admin$ and a share whose root is hidden; "gone" is
    // listed but not mounted: its root is not read, and it shows.
    shares.Mount(QStringLiteral("//nas/photos"));
    shares.Mount(QStringLiteral("//nas/admin$"));
    const QString secret = shares.Mount(QStringLiteral("//nas/secret"));
    ASSERT_TRUE(QDir().rename(secret, shares.Path(QStringLiteral("mnt/.secret"))));
    shares.Unmount(QStringLiteral("//nas/secret"));
    // The mount point of the share is now a dot folder.
    {
        QFile table(shares.MountInfo());
        ASSERT_TRUE(table.open(QIODevice::Append));
        table.write("300 1 0:300 / " + testutil::PathBytes(shares.Path(QStringLiteral("mnt/.secret")))
                    + " rw - cifs //nas/secret rw\n");
    }
    TFakeNetwork network;
    for (const char* share : {"photos", "admin$", "secret", "gone"})
        network.Share(QStringLiteral("smb://nas"), QLatin1String(share));

    struct sCase
    {
        std::int32_t algo;
        bool showHidden;
        QStringList shown;
    };
    const sCase cases[] = {
        {2, false, {"photos", "gone"}},
        {2, true, {"photos", "admin$", "secret", "gone"}},
        // The share list leaves the special shares out, hidden or not.
        {1, false, {"photos", "gone"}},
        {1, true, {"photos", "secret", "gone"}},
        {0, true, {}},
        {3, true, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.algo << ' ' << c.showHidden);
        testutil::TRecordingLogSink log;
        FreeDeviceList();
        CreateDeviceList();
        gSettings.NetEnumAlgo = c.algo;
        showHidden = c.showHidden;
        TTeDir* server = Server(QStringLiteral("nas"));
        ASSERT_NE(server, nullptr);
        Open(server);
        EXPECT_EQ(Captions(server), c.shown);
        for (int i = 0; i < server->ChildCount(); ++i) {
            EXPECT_EQ(server->GetChild(i)->Kind, tenShare);
            EXPECT_EQ(server->GetChild(i)->GetFullPath(), QStringLiteral("smb://nas/") + c.shown[i]);
        }
        // A server with a share shown is a device of the search.
        EXPECT_EQ(ServerInDevices(QStringLiteral("smb://nas")), !c.shown.isEmpty());

        QStringList found;
        for (const testutil::sLogged& e : log.Entries()) {
            if (e.description == QStringLiteral("NetShareEnum")) {
                EXPECT_EQ(e.function, QStringLiteral("ShareEnum"));
                EXPECT_EQ(e.level, eLogLevel::Verbose);
                found << e.details;
            }
        }
        if (c.algo == 2)
            EXPECT_EQ(found, (QStringList{"WNetServerEnum found:photos", "WNetServerEnum found:admin$",
                                          "WNetServerEnum found:secret", "WNetServerEnum found:gone"}));
        else if (c.algo == 1)
            EXPECT_EQ(found, (QStringList{"NetShareEnum found:smb://nas/photos  Shi1Type:0",
                                          "NetShareEnum found:smb://nas/admin$  Shi1Type:2147483648",
                                          "NetShareEnum found:smb://nas/secret  Shi1Type:0",
                                          "NetShareEnum found:smb://nas/gone  Shi1Type:0"}));
        else
            EXPECT_TRUE(found.isEmpty());

        // Collapsed, the shares go; each expansion asks again.
        server->ToggleExpand();
        EXPECT_EQ(server->ChildCount(), 0);
    }
}

TEST_F(DiskViewSharesTest, AFailedShareListIsLoggedAndListsNothing)
{
    TFakeNetwork network;
    network.failing = true;
    struct sCase
    {
        std::int32_t algo;
        int result;
        const char* description;
        int level;
    };
    const sCase cases[] = {
        {1, 1, "NetShareEnum error", eLogLevel::Warning},
        {2, 0, "WNetServerEnum failed!", eLogLevel::Error},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.algo);
        testutil::TRecordingLogSink log;
        gSettings.NetEnumAlgo = c.algo;
        TTeDir* server = Server(QStringLiteral("nas"));
        EXPECT_EQ(view->ShareEnum(server), c.result);
        EXPECT_TRUE(Settle());
        EXPECT_EQ(server->ChildCount(), 0);
        int logged = 0;
        for (const testutil::sLogged& e : log.Entries())
            if (e.description == QLatin1String(c.description) && e.level == c.level)
                ++logged;
        EXPECT_EQ(logged, 1);
    }
}

// The program's own provider lists what is mounted: a CIFS mount and the
// desktop's, server and share without case.
TEST_F(DiskViewSharesTest, TheMountedSharesOfAServerAreItsShares)
{
    shares.Mount(QStringLiteral("//NAS/Photos"));
    shares.MountGvfs(QStringLiteral("nas"), QStringLiteral("My Music"));
    shares.Mount(QStringLiteral("//other/x"));
    for (const std::int32_t algo : {1, 2}) {
        SCOPED_TRACE(algo);
        gSettings.NetEnumAlgo = algo;
        TTeDir* server = Server(QStringLiteral("nas"));
        Open(server);
        EXPECT_EQ(Captions(server), (QStringList{"Photos", "My Music"}));
        server->ToggleExpand();
    }
    // A hand-added server without mounts has no shares.
    TTeDir* lone = Server(QStringLiteral("lonely"));
    Open(lone);
    EXPECT_EQ(lone->ChildCount(), 0);
}

// Beside the mounted shares, those the server lists; a listed share is
// mounted by the desktop when it is opened, then lists its folders through
// that mount.
TEST_F(DiskViewSharesTest, ListedSharesAreMountedWhenOpened)
{
    shares.Mount(QStringLiteral("//nas/photos"));
    testutil::TStandInShareTools tools;
    tools.Tool("smbclient", testutil::TStandInShareTools::Replay(
                                "Disk|photos|\nDisk|music|Songs\nDisk|admin$|\nPrinter|laser|\nIPC|IPC$|\n", 0));
    // gio mounts any share of nas with a folder "2024" in it.
    tools.Tool("gio", "[ \"$1\" = mount ] || exit 2\nshare=${2#smb://nas/}\nmkdir -p '" + shares.GvfsFolder().toUtf8()
                          + "/smb-share:server=nas,share='\"$share\"/2024\nexit 0");
    tools.Apply();
    for (const std::int32_t algo : {1, 2}) {
        SCOPED_TRACE(algo);
        gSettings.NetEnumAlgo = algo;
        TTeDir* server = Server(QStringLiteral("nas"));
        Open(server);
        EXPECT_EQ(Captions(server), (QStringList{"photos", "music"}));
        EXPECT_EQ(server->GetSuffix(), QString());
        server->ToggleExpand();
    }
    EXPECT_TRUE(tools.Calls("gio").isEmpty()) << "listing mounts nothing";

    TTeDir* server = Server(QStringLiteral("nas"));
    Open(server);
    TTeDir* music = server->FindChildByPath(QStringLiteral("music"));
    ASSERT_NE(music, nullptr);
    Open(music);
    EXPECT_EQ(tools.Calls("gio"), QStringList{"C mount smb://nas/music"});
    EXPECT_EQ(Captions(music), QStringList{"2024"});
    EXPECT_EQ(music->GetSuffix(), QString());
    // Mounted now: opened again, it is not mounted again.
    music->ToggleExpand();
    Open(music);
    EXPECT_EQ(tools.Calls("gio").size(), 1);
    EXPECT_EQ(Captions(music), QStringList{"2024"});
}

// A share ticked on a tree made anew waits for its server's list, which
// comes on its own thread: a share still listed is ticked again, one the
// server no longer lists is named to the user as gone; a second reload
// before the list comes keeps them waiting.
TEST_F(DiskViewSharesTest, ATickedShareWaitsForItsServersListAfterAReload)
{
    using testutil::TStandInShareTools;
    gSettings.EnumManualHostNames.Add(QStringLiteral("smb://nas"));
    TStandInShareTools tools;
    tools.Tool("smbclient", TStandInShareTools::Replay("Disk|docs|\nDisk|music|\nDisk|video|\n", 0));
    tools.Apply();
    TTeDir* server = Server(QStringLiteral("nas"));
    Open(server);
    ASSERT_EQ(Captions(server), (QStringList{"docs", "music", "video"}));
    for (const char* share : {"music", "video"})
        server->FindChildByPath(QLatin1String(share))->ToggleCheck();
    std::vector<testutil::sShownMessage> told;
    SetMsgDlgHandler([&told](const QString& text, int kind, int buttonSet, int, QObject*) {
        told.push_back({text, kind, buttonSet});
        return mrOk;
    });
    struct sRestore
    {
        ~sRestore() { SetMsgDlgHandler({}); }
    } restore;

    // The server no longer offers "video".
    tools.Tool("smbclient", TStandInShareTools::Replay("Disk|docs|\nDisk|music|\n", 0));
    tools.Apply();
    view->Reload(1);
    view->Reload(1);
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(Settle());
    server = view->Network->FindChildByPath(QStringLiteral("nas"));
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->Layout.Expanded);
    EXPECT_EQ(Captions(server), (QStringList{"docs", "music"}));
    QStringList checked;
    tree->GetCheckedPaths(checked);
    EXPECT_EQ(checked, QStringList{"smb://nas/music"});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text,
              QStringLiteral("These ticked folders are no longer there and are now unticked:\r\n\r\nsmb://nas/video"));
}

// Share names as a server lists them, and server names as the network
// announces them, that would lead elsewhere are not shown: neither from
// smbclient, gio nor the provider; nor do they make a device.
TEST_F(DiskViewSharesTest, NamesThatLeaveTheirPlaceAreNotShown)
{
    using testutil::TStandInShareTools;
    shares.Mount(QStringLiteral("//nas/photos"));
    TFakeNetwork network;
    network.Share(QStringLiteral("smb://nas"), QStringLiteral(".."));
    struct sCase
    {
        const char* name;
        QByteArray smbclient;
        QByteArray gio;
    };
    const sCase cases[] = {
        {"smbclient", TStandInShareTools::Replay("Disk|photos|\nDisk|photos/../../../../home/user|\nDisk|..|\n"
                                                 "Disk|.|\nDisk|music|\n", 0),
         QByteArray()},
        {"gio", TStandInShareTools::Replay("session setup failed: NT_STATUS_LOGON_FAILURE\n", 1),
         TStandInShareTools::Replay("smb://nas/photos\nsmb://nas/photos%2F..%2F..%2F..%2F..%2Fhome%2Fuser\n"
                                    "smb://nas/..\n"
                                    "gio: warning\nsmb://nas/music\n", 0)},
    };
    for (const std::int32_t algo : {1, 2}) {
        for (const sCase& c : cases) {
            SCOPED_TRACE(testing::Message() << algo << ' ' << c.name);
            FreeDeviceList();
            CreateDeviceList();
            gSettings.NetEnumAlgo = algo;
            TStandInShareTools tools;
            tools.Tool("smbclient", c.smbclient);
            tools.Tool("gio", c.gio);
            tools.Apply();
            TTeDir* server = Server(QStringLiteral("nas"));
            Open(server);
            EXPECT_EQ(Captions(server), (QStringList{"photos", "music"}));
            EXPECT_EQ(tools.Calls("gio").filter(QStringLiteral(" mount ")), QStringList());
            server->ToggleExpand();
        }
    }
    // Server names that are no host names make no server, nor a device.
    for (const char* name : {"nas/photos/../../../../etc", "-oProxyCommand=x", "..", "My NAS's;share"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(view->AddServer(QString::fromUtf8(name)), nullptr);
        EXPECT_EQ(view->Network->FindChildByPath(QString::fromUtf8(name)), nullptr);
    }
    ASSERT_EQ(GetDeviceList()->size(), 1u);
    EXPECT_EQ((*GetDeviceList())[0]->paths, QStringList{"smb://nas"});
}

// Servers whose names only look alike are other servers, and share names
// that show another text are not shown: a look-alike's node is not the
// real server's, its mounts give the real server no share, and it makes a
// device of its own, or none.
TEST_F(DiskViewSharesTest, ServersThatOnlyLookAlikeAreOtherServers)
{
    using testutil::kNetworkNames;
    const auto same = [](const testutil::sNetworkNameCase& c) { return QByteArray(c.name).toLower() == "nas"; };
    shares.Mount(QStringLiteral("//nas/photos"));
    QByteArray listing = "Disk|photos|\n";
    QStringList shown{"photos"};
    // A share's name in the case of its ASCII letters is the same share.
    QSet<QByteArray> seen{"photos"};
    for (const testutil::sNetworkNameCase& c : kNetworkNames) {
        // Each look-alike's shares mounted after the real one's.
        if (!same(c)) {
            shares.Mount(QStringLiteral("//") + c.Name() + QStringLiteral("/planted"));
            shares.MountGvfs(c.Name(), QStringLiteral("photos"));
        }
        listing += "Disk|" + QByteArray(c.name) + "|\n";
        if (c.share && !seen.contains(QByteArray(c.name).toLower())) {
            seen.insert(QByteArray(c.name).toLower());
            shown << c.Name();
        }
    }
    testutil::TStandInShareTools tools;
    tools.Tool("smbclient", testutil::TStandInShareTools::Replay(listing, 0));
    tools.Apply();

    TTeDir* nas = Server(QStringLiteral("nas"));
    AddServerToDevices(*GetDeviceList(), QStringLiteral("smb://nas/photos"));
    const std::int32_t nasDevice = FindDeviceIndex(*GetDeviceList(), 1, QStringLiteral("smb://nas"));
    ASSERT_GE(nasDevice, 0);
    qsizetype devices = qsizetype(GetDeviceList()->size());
    for (const testutil::sNetworkNameCase& c : kNetworkNames) {
        SCOPED_TRACE(c.name);
        const QString name = c.Name();
        TTeDir* node = view->AddServer(name);
        EXPECT_EQ(node != nullptr, c.host && !same(c));
        EXPECT_EQ(view->Network->FindChildByPath(name), same(c) ? nas : node);
        AddServerToDevices(*GetDeviceList(), QStringLiteral("smb://") + name + QStringLiteral("/photos"));
        devices += c.host && !same(c) ? 1 : 0;
        EXPECT_EQ(qsizetype(GetDeviceList()->size()), devices);
        EXPECT_EQ(FindDeviceIndex(*GetDeviceList(), 1, QStringLiteral("smb://") + name + QStringLiteral("/x"))
                      == nasDevice,
                  same(c));
    }
    for (const std::int32_t algo : {1, 2}) {
        SCOPED_TRACE(algo);
        gSettings.NetEnumAlgo = algo;
        Open(nas);
        EXPECT_EQ(Captions(nas), shown);
        nas->ToggleExpand();
    }
}

// A server's list and a share's mount wait on the server, off the window's
// thread: with the tool held at its gate, which only the window's timer
// opens, the timer goes on firing, the node shows the hourglass, and
// opening the node again asks nothing more; then the answer shows the
// shares, and the share its folders.
TEST_F(DiskViewSharesTest, TheWindowAnswersWhileAServerListsAndAShareMounts)
{
    using testutil::TStandInShareTools;
    TStandInShareTools tools;
    const QByteArray gate = tools.WaitAtGate();
    tools.Tool("smbclient", gate + '\n' + TStandInShareTools::Replay("Disk|music|\nDisk|video|\n", 0));
    tools.Tool("gio", gate + "\nmkdir -p '" + shares.GvfsFolder().toUtf8()
                          + "/smb-share:server=nas,share=music/2024'\nexit 0");
    tools.Apply();

    TTeDir* server = Server(QStringLiteral("nas"));
    TTeDir* music = nullptr;
    struct sStep
    {
        const char* tool;
        std::function<TTeDir*()> node;
        QStringList shown;
    };
    const sStep steps[] = {
        {"smbclient", [&] { return server; }, {"music", "video"}},
        {"gio", [&] { return music; }, {"2024"}},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.tool);
        TTeDir* node = step.node();
        ASSERT_NE(node, nullptr);
        maxGapMs = 0;
        node->ToggleExpand();
        EXPECT_EQ(node->GetSuffix(), TDiskView::kDiscoveryMark);
        int held = 0;
        const bool answered = Ticks([&](int) {
            if (tools.Calls(step.tool).isEmpty())
                return false;
            if (held < 3) {
                // Held at the gate: no answer yet, the hourglass shown.
                ++held;
                EXPECT_EQ(node->GetSuffix(), TDiskView::kDiscoveryMark);
                EXPECT_EQ(node->ChildCount(), 0);
                if (held == 2) {
                    // Closed and opened again, it is not asked again.
                    node->ToggleExpand();
                    node->ToggleExpand();
                }
                if (held == 3)
                    tools.OpenGate();
                return false;
            }
            return view->NetworkTasks().Pending() == 0;
        });
        ASSERT_TRUE(answered);
        EXPECT_EQ(tools.Calls(step.tool).size(), 1);
        EXPECT_EQ(node->GetSuffix(), QString());
        EXPECT_EQ(Captions(node), step.shown);
        // Well below the tool's wait: the window never waited on it.
        RecordProperty(step.tool, int(maxGapMs));
        music = server->FindChildByPath(QStringLiteral("music"));
    }
    EXPECT_TRUE(tools.Calls("gio") == QStringList{"C mount smb://nas/music"});
}

// The view's end stops a listing underway: the tool is killed and gone
// when the end returns, and its answer never runs.
TEST_F(DiskViewSharesTest, TheViewsEndStopsAListingUnderway)
{
    using testutil::TStandInShareTools;
    TStandInShareTools tools;
    const QString pidFile = tools.Folder() + QStringLiteral("/pid");
    tools.Tool("smbclient", "echo $$ > '" + pidFile.toUtf8() + "'\n" + tools.WaitAtGate() + "\nexit 0");
    tools.Apply();
    TTeDir* server = Server(QStringLiteral("nas"));
    server->ToggleExpand();
    ASSERT_TRUE(Ticks([&](int) { return !tools.Calls("smbclient").isEmpty(); }));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);

    QElapsedTimer ending;
    ending.start();
    view.reset();
    RecordProperty("endMs", int(ending.elapsed()));
    // Waited for: the tool is not merely asked to end, it is gone.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    QCoreApplication::processEvents();
    EXPECT_EQ(server->GetSuffix(), TDiskView::kDiscoveryMark);
    EXPECT_EQ(server->ChildCount(), 0);
}

// A search mounts a share from its own thread through the program's
// service; the outcome reaches the share's node on the window's thread.
TEST_F(DiskViewSharesTest, ASearchsMountIsMadeOnItsThreadAndShownOnTheNode)
{
    using testutil::TStandInShareTools;
    TFakeNetwork network;
    network.Share(QStringLiteral("smb://nas"), QStringLiteral("gone"));
    TStandInShareTools tools;
    tools.Tool("gio", TStandInShareTools::Replay("Password required for share gone on nas\nUser [ann]: ", 2));
    tools.Apply();
    TTeDir* server = Server(QStringLiteral("nas"));
    Open(server);
    TTeDir* gone = server->FindChildByPath(QStringLiteral("gone"));
    ASSERT_NE(gone, nullptr);
    ASSERT_EQ(gone->GetSuffix(), QString());

    const sScanServices services = ProgramScanServices(nullptr);
    ASSERT_TRUE(services.mountShare);
    DiskView = view.get();
    std::atomic<bool> stop{false};
    int code = 0;
    std::thread walk([&] { code = services.mountShare(QStringLiteral("nas"), QStringLiteral("gone"), &stop); });
    walk.join();
    EXPECT_EQ(code, ERROR_ACCESS_DENIED);
    EXPECT_EQ(tools.Calls("gio").filter(QStringLiteral(" mount ")), QStringList{"C mount smb://nas/gone"});
    // Queued to the window's thread, not run on the walk's.
    EXPECT_EQ(gone->GetSuffix(), QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(gone->GetSuffix(),
              QStringLiteral(" (a user name and password are needed: connect to it in the file manager first)"));
    DiskView = nullptr;
}

// When the desktop's tools are missing, or the server or share wants a
// password, the server's or share's node says so after its caption; a
// server that does not answer shows nothing more.
TEST_F(DiskViewSharesTest, ANodeSaysWhyTheDesktopCannotListOrOpenIt)
{
    using testutil::TStandInShareTools;
    // "gone" is known to the provider but not mounted.
    TFakeNetwork network;
    network.Share(QStringLiteral("smb://nas"), QStringLiteral("gone"));
    const QString noTools = QStringLiteral(" (smbclient, or gio with GVfs, is needed to list its shares)");
    const QString noGio = QStringLiteral(" (gio and GVfs are needed to open this share)");
    const QString password =
        QStringLiteral(" (a user name and password are needed: connect to it in the file manager first)");
    struct sCase
    {
        const char* name;
        QByteArray smbclient;
        QByteArray gio;
        QString server;
        QString share;
    };
    const sCase cases[] = {
        {"no tools", QByteArray(), QByteArray(), noTools, noGio},
        {"smbclient alone", TStandInShareTools::Replay("Disk|gone|\n", 0), QByteArray(), QString(), noGio},
        {"gio without GVfs", QByteArray(), TStandInShareTools::Replay("gio: smb://nas/: Operation not supported\n", 2),
         noTools, noGio},
        {"a password",
         TStandInShareTools::Replay("session setup failed: NT_STATUS_LOGON_FAILURE\n", 1),
         TStandInShareTools::Replay("Password required for share gone on nas\nUser [ann]: ", 2), password, password},
        {"no answer", TStandInShareTools::Replay("Connection to nas failed (Error NT_STATUS_HOST_UNREACHABLE)\n", 1),
         TStandInShareTools::Replay("gio: smb://nas/gone: Failed to mount Windows share: Connection timed out\n", 2),
         QString(), QString()},
    };
    for (const std::int32_t algo : {1, 2}) {
        for (const sCase& c : cases) {
            SCOPED_TRACE(testing::Message() << algo << ' ' << c.name);
            gSettings.NetEnumAlgo = algo;
            TStandInShareTools tools;
            tools.Tool("smbclient", c.smbclient);
            tools.Tool("gio", c.gio);
            tools.Apply();
            TTeDir* server = Server(QStringLiteral("nas"));
            Open(server);
            EXPECT_EQ(server->GetSuffix(), c.server);
            TTeDir* gone = server->FindChildByPath(QStringLiteral("gone"));
            ASSERT_NE(gone, nullptr);
            Open(gone);
            EXPECT_EQ(gone->GetSuffix(), c.share);
            EXPECT_EQ(gone->ChildCount(), 0);
            EXPECT_EQ(gone->GetDisplayText(), u' ' + gone->GetCaption() + c.share + u' ');
            server->ToggleExpand();
        }
    }
}

// Below a share, folders list through its mount, whatever their bytes, the
// grid shows the files, and the folder watch is on the mount's path.
TEST_F(DiskViewSharesTest, FoldersBelowAShareListAndAreWatchedThroughTheMount)
{
    const QString mount = shares.Mount(QStringLiteral("//nas/photos"));
    const QByteArray odd("caf\xE9");
    ASSERT_TRUE(QDir().mkpath(mount + QStringLiteral("/2024")));
    ASSERT_TRUE(QDir().mkpath(mount + QStringLiteral("/.hidden")));
    ASSERT_EQ(::mkdir((testutil::PathBytes(mount) + '/' + odd).constData(), 0755), 0);
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(mount) + "/2024/a.jpg", "12345"));
    gSettings.SkipHiddenDir = 1;

    TTeDir* server = Server(QStringLiteral("NAS"));
    Open(server);
    ASSERT_EQ(server->ChildCount(), 1);
    TTeDir* share = server->GetChild(0);
    Open(share);
    EXPECT_EQ(treetest::PathParts(share), (QStringList{"2024", DecodeFileName(odd)}));
    EXPECT_EQ(Captions(share), (QStringList{"2024", QStringLiteral("caf\uFFFD")}));

    // The share's watch is on its mount; a folder made there joins.
    TDirWatchPair* pair = TDiskView::WatchPairOf(share);
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(pair->Folders, nullptr);
    EXPECT_EQ(pair->Folders->Path, mount);
    ASSERT_TRUE(QDir().mkpath(mount + QStringLiteral("/new")));
    view->OnDirWatchSignalled(pair->Folders->Handle.Get(), share);
    EXPECT_EQ(treetest::PathParts(share), (QStringList{"2024", DecodeFileName(odd), "new"}));

    // A folder of the share selected: its files in the grid, its file watch
    // on the mount's path.
    TTeDir* year = share->FindChildByPath(QStringLiteral("2024"));
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->GetFullPath(), QStringLiteral("smb://NAS/photos/2024"));
    tree->SetSelected(year);
    EXPECT_EQ(GridNames(), QStringList{"a.jpg"});
    EXPECT_EQ(grid.item(1, 1)->text(), QStringLiteral("5 B"));
    TDirWatchPair* yearPair = TDiskView::WatchPairOf(year);
    ASSERT_NE(yearPair, nullptr);
    ASSERT_NE(yearPair->Files, nullptr);
    EXPECT_EQ(yearPair->Files->Path, mount + QStringLiteral("/2024"));

    gSettings.SkipHiddenDir = 0;
}

} // namespace
