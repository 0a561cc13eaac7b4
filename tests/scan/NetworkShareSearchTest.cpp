// Searches over a folder of a network share (a temporary folder named as a
// share's mount) beside a local folder: copies found across both by the
// share's network names, the share's files left as they were, a share
// lost between the walk and the hashing, and a share not mounted that the
// walk has mounted (stand-in gio).

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/DBLiteWait.h"
#include "common/EventWait.h"
#include "common/FakeShares.h"
#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "common/StandInShareTools.h"
#include "common/TestUtil.h"
#include "dblite/DBLiteDesc.h"
#include "scan/FileIdentify.h"
#include "scan/GroupItems.h"
#include "scan/ScanItem.h"
#include "scan/ScansManager.h"
#include "platform/LogLevels.h"
#include "platform/ShareTools.h"
#include "platform/WinError.h"

namespace scantest {
namespace {

using TGroups = TGroupPaths;

class NetworkShareSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work/DB")));
        db = std::make_unique<TDBLiteDesc>(root.path() + QStringLiteral("/work/DB"), kDBLiteDataVersion);
        ASSERT_EQ(db->Open(0, false), 0);
        ASSERT_NE(testutil::WaitOpened(*db), 1);
        devices = LocalDeviceOf(root.path());
        AddServerToDevices(devices, QStringLiteral("smb://nas"));

        mount = shares.Mount(QStringLiteral("//nas/photos"));
        const QByteArray A = testutil::PseudoRandomBytes(9000, 1);
        const QByteArray C = testutil::PseudoRandomBytes(3000, 2);
        Write(mount + QStringLiteral("/dir/x.jpg"), A);
        Write(mount + QStringLiteral("/dir/sub/y.bin"), C);
        Write(mount + QStringLiteral("/dir/sub/y2.bin"), C);
        Write(mount + QStringLiteral("/outside/z.jpg"), A); // not below the ticked folder
        Write(P(QStringLiteral("pics/a.jpg")), A);
        Write(P(QStringLiteral("pics/a2.jpg")), A);
        Write(P(QStringLiteral("more/lone")), testutil::PseudoRandomBytes(500, 4));
        Write(P(QStringLiteral("more/lone2")), testutil::PseudoRandomBytes(500, 4));
    }
    void TearDown() override
    {
        manager.reset();
        db.reset();
    }

    QString P(const QString& relative) const { return root.path() + QStringLiteral("/t/") + relative; }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The identical-files search of the local folder and the share's
    // folder; betweenWalkAndHashing runs once every walk has ended and
    // before the main thread hears of it.
    // adjust changes the services and sources before the search starts;
    // started runs once it has, and cancels it when it says so: the search
    // then ends with its identification, and its manager deletes it on the
    // event loop; what its observers heard stays in observed, and nullptr is
    // returned.
    TScan* Search(const std::function<void()>& betweenWalkAndHashing = {},
                  const std::function<void(sScanServices&, sIdentifySources&)>& adjust = {},
                  const std::function<bool(TScan*)>& started = {})
    {
        sScanServices services;
        services.database = db.get();
        services.devices = &devices;
        services.log = &sink;
        services.cacheFolder = root.path() + QStringLiteral("/work/Cache");
        sIdentifySources sources;
        sources.checkedPaths = {P(QString()), QStringLiteral("smb://NAS/photos/dir")};
        if (adjust)
            adjust(services, sources);
        sScanParams params;
        params.SearchId = 6;
        params.NumMaxThread = 2;
        sCriteria criteria = testutil::IdenticalFilesCriteria();
        criteria.FileDay = -1;
        criteria.FileDateTime.Value = -1;
        criteria.FileName = -1;
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        manager = std::make_unique<TScansManager>();
        TScan* scan = manager->CreateScan(services, sources, params, criteria, false);
        observed = std::make_unique<RecordingObserver>();
        scan->AddObserver(observed.get());
        if (started && started(scan)) {
            EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return observed->Count("deleted") == 1; }, 30000));
            return nullptr;
        }
        if (betweenWalkAndHashing) {
            // The walks end on their own threads; their end reaches the
            // search through the main thread's queue, not run meanwhile.
            for (const auto& thread : scan->Identification()->Threads())
                if (thread->Started())
                    thread->WaitFor();
            betweenWalkAndHashing();
        }
        EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Ended; }, 30000));
        return scan;
    }
    // The groups of files, each sorted, local paths relative to t/.
    TGroups Groups(const TScan* scan) const { return SortedGroupPaths(*scan, 0, P(QString())); }
    // Every entry below the share's mount with its size and last-write time.
    std::map<QString, std::pair<qint64, QDateTime>> ShareEntries() const
    {
        std::map<QString, std::pair<qint64, QDateTime>> files;
        QDirIterator it(mount, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files[info.filePath()] = {info.isDir() ? -1 : info.size(), info.lastModified()};
        }
        return files;
    }
    std::vector<QString> Entries(const QString& description) const
    {
        std::vector<QString> out;
        std::lock_guard<std::mutex> guard(sink.lock);
        for (const QString& e : sink.entries)
            if (e.section(u'|', 1, 1) == description)
                out.push_back(e);
        return out;
    }

    QTemporaryDir root;
    testutil::TFakeShares shares;
    QString mount;
    std::unique_ptr<TDBLiteDesc> db;
    TDeviceList devices;
    RecordingSink sink;
    std::unique_ptr<TScansManager> manager;
    // The events of the last search made.
    std::unique_ptr<RecordingObserver> observed;
};

TEST_F(NetworkShareSearchTest, ATickedShareFolderIsSearchedAndLeftAsItWas)
{
    const auto before = ShareEntries();
    TScan* scan = Search();
    EXPECT_EQ(scan->Status(), eSStatus::Ended);
    EXPECT_EQ(Groups(scan), (TGroups{{"more/lone", "more/lone2"},
                                     {"pics/a.jpg", "pics/a2.jpg", "smb://NAS/photos/dir/x.jpg"},
                                     {"smb://NAS/photos/dir/sub/y.bin", "smb://NAS/photos/dir/sub/y2.bin"}}));
    // Read, never written: the same entries, sizes and times.
    EXPECT_EQ(ShareEntries(), before);
}

TEST_F(NetworkShareSearchTest, AShareLostBeforeItsFilesAreReadLeavesTheOtherGroupsWhole)
{
    TScan* scan = Search([&] {
        shares.Unmount(QStringLiteral("//nas/photos"), true);
    });
    EXPECT_EQ(scan->Status(), eSStatus::Ended);
    // The share's files go; the local copies keep their group.
    EXPECT_EQ(Groups(scan), (TGroups{{"more/lone", "more/lone2"}, {"pics/a.jpg", "pics/a2.jpg"}}));
    // Each of the share's files was logged as it failed.
    std::set<QString> failed;
    std::lock_guard<std::mutex> guard(sink.lock);
    for (const QString& e : sink.entries) {
        const QString details = e.section(u'|', 3);
        if (e.section(u'|', 2, 2).toInt() == eLogLevel::Error && details.startsWith(QStringLiteral("smb://")))
            failed.insert(details.section(u'\n', 0, 0).trimmed());
    }
    EXPECT_EQ(failed, (std::set<QString>{"smb://NAS/photos/dir/sub/y.bin", "smb://NAS/photos/dir/sub/y2.bin",
                                         "smb://NAS/photos/dir/x.jpg"}));
}

// A path below a share that leads out of it, as a hostile share name
// would make it, is searched nowhere: the local files it leads to are not
// found as the server's, and nothing is mounted for it.
TEST_F(NetworkShareSearchTest, APathLeadingOutOfAShareFindsNothingLocal)
{
    testutil::TStandInShareTools tools;
    tools.Tool("gio", "exit 0");
    tools.Apply();
    const QString outward = QDir(mount).relativeFilePath(P(QStringLiteral("pics")));
    ASSERT_TRUE(outward.startsWith(QStringLiteral("../")));
    for (const QString& path : {QStringLiteral("smb://NAS/photos/") + outward,
                                QStringLiteral("smb://NAS/photos/dir/./../") + outward}) {
        SCOPED_TRACE(path.toStdString());
        TScan* scan = Search({}, [&](sScanServices& services, sIdentifySources& sources) {
            sources.checkedPaths = {path};
            services.mountShare = MountNetworkShare;
        });
        EXPECT_TRUE(Groups(scan).empty());
        EXPECT_TRUE(tools.Calls("gio").isEmpty());
        manager.reset();
    }
}

// A server whose name only looks like the searched one's (a long s for its
// s) mounted after it lends the search none of its files: its
// planted copy of a local file is found neither as the real server's nor
// by its own name, and nothing is mounted for it.
TEST_F(NetworkShareSearchTest, ALookAlikeServersFilesAreNotTheServers)
{
    testutil::TStandInShareTools tools;
    tools.Tool("gio", "exit 0");
    tools.Apply();
    for (const char* lookAlike : {"na\xC5\xBF", "NA\xC5\xBF"}) {
        const QString planted = shares.MountGvfs(QString::fromUtf8(lookAlike), QStringLiteral("photos"));
        Write(planted + QStringLiteral("/dir/lone"), testutil::PseudoRandomBytes(500, 4));
    }
    const TGroups local = {{"more/lone", "more/lone2"}, {"pics/a.jpg", "pics/a2.jpg"}};
    const struct
    {
        const char* path;
        TGroups groups;
    } cases[] = {
        {"smb://NAS/photos/dir",
         {{"more/lone", "more/lone2"},
          {"pics/a.jpg", "pics/a2.jpg", "smb://NAS/photos/dir/x.jpg"},
          {"smb://NAS/photos/dir/sub/y.bin", "smb://NAS/photos/dir/sub/y2.bin"}}},
        {"smb://na\xC5\xBF/photos/dir", local},
        {"smb://NA\xC5\xBF/photos/dir", local},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TScan* scan = Search({}, [&](sScanServices& services, sIdentifySources& sources) {
            sources.checkedPaths = {P(QString()), QString::fromUtf8(c.path)};
            services.mountShare = MountNetworkShare;
        });
        EXPECT_EQ(Groups(scan), c.groups);
        EXPECT_TRUE(tools.Calls("gio").isEmpty());
        manager.reset();
    }
}

// A share that no mount shows is mounted by the search's walk, on its own
// thread, once for all the paths of the share; a search cancelled while the
// mount waits on the server stops the mount and ends.
TEST_F(NetworkShareSearchTest, AShareNotMountedIsMountedByTheWalk)
{
    // What the share holds once mounted: a copy of a local file, and a pair.
    const QString staging = root.path() + QStringLiteral("/staging");
    Write(staging + QStringLiteral("/a/x.jpg"), testutil::PseudoRandomBytes(9000, 1));
    Write(staging + QStringLiteral("/b/y.bin"), testutil::PseudoRandomBytes(3000, 2));
    Write(staging + QStringLiteral("/b/y2.bin"), testutil::PseudoRandomBytes(3000, 2));
    struct sCase
    {
        const char* name;
        bool cancelled;
        int result;
        TGroups groups;
    };
    const sCase cases[] = {
        {"mounted",
         false,
         ERROR_SUCCESS,
         {{"more/lone", "more/lone2"},
          {"pics/a.jpg", "pics/a2.jpg", "smb://NAS/Music/a/x.jpg"},
          {"smb://nas/music/b/y.bin", "smb://nas/music/b/y2.bin"}}},
        {"cancelled", true, ERROR_CANCELLED, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TStandInShareTools tools;
        // Held at the gate until the test opens it; then the desktop's mount
        // of the share appears.
        tools.Tool("gio", tools.WaitAtGate() + "\nmkdir -p '" + shares.GvfsFolder().toUtf8() + "'\ncp -r '"
                              + staging.toUtf8() + "' '" + shares.GvfsFolder().toUtf8()
                              + "/smb-share:server=nas,share=music'\nexit 0");
        tools.Apply();
        if (!c.cancelled)
            tools.OpenGate();
        std::mutex lock;
        std::vector<std::thread::id> threads;
        std::vector<int> results;
        std::promise<void> asked;
        const auto adjust = [&](sScanServices& services, sIdentifySources& sources) {
            sources.checkedPaths = {P(QString()), QStringLiteral("smb://NAS/Music/a"), QStringLiteral("smb://nas/music/b")};
            services.mountShare = [&](const QString& server, const QString& share, const std::atomic<bool>* stop) {
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    threads.push_back(std::this_thread::get_id());
                    if (threads.size() == 1)
                        asked.set_value();
                }
                const int result = MountNetworkShare(server, share, stop);
                const std::lock_guard<std::mutex> guard(lock);
                results.push_back(result);
                return result;
            };
        };
        const auto started = [&](TScan* scan) {
            if (c.cancelled) {
                // The walk waits on the server: the search is cancelled.
                asked.get_future().wait();
                scan->CancelIdentification();
            }
            return c.cancelled;
        };
        TScan* scan = Search({}, adjust, started);
        // A cancelled search is gone: its identification's end is read from
        // what its observers heard.
        ASSERT_EQ(scan == nullptr, c.cancelled);
        EXPECT_EQ(observed->Of("identified"),
                  std::vector<std::string>{c.cancelled ? "identified 2" : "identified 0"});
        if (!c.cancelled) {
            EXPECT_FALSE(scan->IsIdentifying());
            EXPECT_EQ(scan->Status(), eSStatus::Ended);
        }
        const std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(threads.size(), 1u);
        EXPECT_NE(threads[0], std::this_thread::get_id());
        EXPECT_EQ(results, std::vector<int>{c.result});
        if (!c.cancelled) {
            EXPECT_EQ(tools.Calls("gio"), QStringList{"C mount smb://NAS/Music"});
            EXPECT_EQ(Groups(scan), c.groups);
        }
        QDir(shares.GvfsFolder()).removeRecursively();
        manager.reset();
    }
}

} // namespace
} // namespace scantest
