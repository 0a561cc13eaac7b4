// A whole search for identical files made through the engine's one way in,
// with no window: its groups, counts and events, and a cancel, a stop and a
// pause on the way; observers that go while the search runs.

#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/FolderPhones.h"
#include "common/ScanFakes.h"
#include "common/TestUtil.h"
#include "dblite/DBLiteDesc.h"
#include "platform/Registry.h"
#include "scan/FileIdentify.h"
#include "scan/GroupItems.h"
#include "scan/ScanItem.h"
#include "scan/ScansManager.h"
#include "startup/CrashFiles.h"

namespace scantest {
namespace {

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work/DB")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work/DB_BCK")));
        db = std::make_unique<TDBLiteDesc>(root.path() + QStringLiteral("/work/DB"), kDBLiteDataVersion);
        ASSERT_EQ(db->Open(0, false), 0);
        ASSERT_TRUE(testutil::ProcessEventsUntil([this] { return db->GetOpenState() != 1; }, 20000));
        // Three copies and a decoy of the same size; a pair of another size;
        // a file alone.
        const QByteArray big = testutil::PseudoRandomBytes(9000, 1);
        QByteArray decoy = big;
        decoy[8999] = char(decoy[8999] ^ 1);
        const QByteArray small = testutil::PseudoRandomBytes(3000, 2);
        Write(QStringLiteral("tree/a/x"), big);
        Write(QStringLiteral("tree/b/y"), big);
        Write(QStringLiteral("tree/b/z"), big);
        Write(QStringLiteral("tree/a/w"), decoy);
        Write(QStringLiteral("tree/c/p"), small);
        Write(QStringLiteral("tree/c/q"), small);
        Write(QStringLiteral("tree/c/alone"), testutil::PseudoRandomBytes(100, 3));
        devices = LocalDeviceOf(root.path());
        auto phone = std::make_unique<TDevice>();
        phone->kind = 2;
        phone->AddPath(QStringLiteral("#Phone"));
        devices.push_back(std::move(phone));
    }
    void TearDown() override
    {
        sink.Open();
        phone.OpenGate();
        manager.reset();
        db.reset();
    }

    void Write(const QString& relative, const QByteArray& bytes)
    {
        const QString path = root.path() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QString P(const QString& relative) const { return root.path() + QStringLiteral("/tree/") + relative; }

    static sCriteria SameContent()
    {
        sCriteria criteria;
        for (std::int32_t* off : {&criteria.FileExt, &criteria.FilePath, &criteria.FileDay, &criteria.FileName,
                                  &criteria.ImageMetadataDeviceName, &criteria.AudioMetadataTitle,
                                  &criteria.AudioMetadataAlbum, &criteria.AudioMetadataArtist,
                                  &criteria.AudioMetadataGenre, &criteria.AudioMetadataComment})
            *off = -1;
        criteria.FileDateTime.Value = -1;
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        return criteria;
    }
    // A search of the tree (or of the given folders, in that order; and of
    // the phone), one comparison worker, observed from the start.
    TScan* Search(bool withPhone = false, const QStringList& roots = {}, TCrashFiles* crashFiles = nullptr)
    {
        sScanServices services;
        services.crashFiles = crashFiles;
        services.database = db.get();
        services.devices = &devices;
        services.log = &sink;
        services.wpd = phone.Maker();
        sIdentifySources sources;
        sources.checkedPaths = roots.isEmpty() ? QStringList{root.path() + QStringLiteral("/tree")} : roots;
        if (withPhone)
            sources.checkedPaths.push_back(QStringLiteral("#Phone"));
        sScanParams params;
        params.SearchId = 7;
        params.NumMaxThread = 1;
        manager = std::make_unique<TScansManager>();
        TScan* scan = manager->CreateScan(services, sources, params, SameContent(), false);
        scan->AddObserver(&observer);
        return scan;
    }
    // The status reached and its change delivered to the observer, which
    // gets it as a queued event.
    bool WaitFor(TScan* scan, std::int32_t status)
    {
        const std::string arrow = "=>" + GroupPoolStatusText(status).toStdString();
        return testutil::ProcessEventsUntil(
            [&] {
                const std::vector<std::string> seen = Statuses();
                return scan->Status() == status && !seen.empty() && seen.back().ends_with(arrow);
            },
            20000);
    }
    // The item of a path among the groups found, or null.
    static const TScanItem* ItemOf(const TScan* scan, const QString& path)
    {
        for (const TGroupItems* group : scan->Pools()[0]->foundGroups->groups)
            for (const TScanItem* item : group->items)
                if (item->GetItemPathFilename() == path)
                    return item;
        return nullptr;
    }
    // The groups of the identical-files pool, each sorted, by first path.
    std::vector<QStringList> Groups(const TScan* scan) const
    {
        std::vector<QStringList> out;
        for (const TGroupItems* group : scan->Pools()[0]->foundGroups->groups) {
            QStringList paths;
            for (const TScanItem* item : group->items)
                paths.append(item->GetItemPathFilename());
            paths.sort();
            out.push_back(paths);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> Statuses() const { return observer.Of("status "); }

    QTemporaryDir root;
    std::unique_ptr<TDBLiteDesc> db;
    TDeviceList devices;
    GatedSink sink;
    testutil::TGatedFolderPhones phone;
    RecordingObserver observer;
    std::unique_ptr<TScansManager> manager;
};

TEST_F(EngineTest, AnIdenticalFilesSearchWithoutWindows)
{
    TScan* scan = Search();
    ASSERT_TRUE(WaitFor(scan, eSStatus::Ended));
    EXPECT_EQ(Groups(scan), (std::vector<QStringList>{{P("a/x"), P("b/y"), P("b/z")}, {P("c/p"), P("c/q")}}));

    // The search's own counts, as its end logs them.
    const sGroupCounts& counts = scan->Counts();
    EXPECT_EQ(counts.GroupCount, 2);
    EXPECT_EQ(counts.NextGroupId, 2);
    EXPECT_EQ(counts.ItemCount, 5);
    EXPECT_EQ(counts.TotalVolume, 3u * 9000 + 2 * 3000);
    EXPECT_EQ(scan->FilesToScan(), 7u);
    EXPECT_EQ(scan->FoldersFound(), 4);
    const auto ending = sink.Of(QStringLiteral("OnChangeStatus"));
    ASSERT_EQ(ending.size(), 1u);
    EXPECT_TRUE(ending[0].contains(QStringLiteral("|Ending Scan.|1| Files search duration: "))) << ending[0].toStdString();
    EXPECT_TRUE(ending[0].contains(QStringLiteral("Number of files to scan:"))) << ending[0].toStdString();

    // The events, in order, on the main thread.
    EXPECT_FALSE(observer.offMainThread);
    const std::vector<std::string> expected = {"identified 0", "started", "status WaitingRun=>Run",
                                               "status Run=>Ended"};
    std::vector<std::string> milestones;
    for (const std::string& e : observer.events)
        if (e.rfind("identified", 0) == 0 || e == "started" || e.rfind("status", 0) == 0)
            milestones.push_back(e);
    EXPECT_EQ(milestones, expected);
    // Progress came first, groups before the end.
    EXPECT_EQ(observer.events.front(), "progress");
    EXPECT_EQ(observer.GroupsHanded(), 2u);
    const auto at = [&](const std::string& e) {
        return std::find(observer.events.begin(), observer.events.end(), e) - observer.events.begin();
    };
    for (std::size_t i = 0; i < observer.events.size(); ++i) {
        if (observer.events[i].rfind("groups", 0) == 0) {
            EXPECT_LT(std::ptrdiff_t(i), at("status Run=>Ended"));
        }
    }
    EXPECT_EQ(observer.events.back(), "status Run=>Ended");

    // The same search again finds the cache filled and the same groups.
    const std::vector<QStringList> first = Groups(scan);
    TScan* again = Search();
    ASSERT_TRUE(WaitFor(again, eSStatus::Ended));
    EXPECT_EQ(Groups(again), first);
}

// A file reached by its own path and through links is listed by its own
// path, whichever arrived first; a file reached only through links keeps its
// first link. The links that go are counted as reached again.
TEST_F(EngineTest, FilesReachedThroughLinksAreListedByTheirOwnPath)
{
    const QByteArray data = testutil::PseudoRandomBytes(6000, 11);
    const QByteArray outside = testutil::PseudoRandomBytes(4000, 12);
    Write(QStringLiteral("links/real/file"), data);
    Write(QStringLiteral("links/real/copy"), data);
    Write(QStringLiteral("outside/target"), outside);
    Write(QStringLiteral("links/real/targetcopy"), outside);
    const QString base = root.path() + QStringLiteral("/links/");
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("first")));
    const auto link = [&](const QString& target, const QString& name) {
        ASSERT_EQ(::symlink(target.toUtf8().constData(), (base + name).toUtf8().constData()), 0) << name.toStdString();
    };
    // "first" is walked before "real".
    link(QStringLiteral("../real/file"), QStringLiteral("first/link"));
    link(QStringLiteral("file"), QStringLiteral("real/samelink"));
    link(QStringLiteral("../first/link"), QStringLiteral("real/chain"));
    link(root.path() + QStringLiteral("/outside/target"), QStringLiteral("first/outlink"));
    link(root.path() + QStringLiteral("/outside/target"), QStringLiteral("real/outlink2"));

    TScan* scan = Search(false, {base + QStringLiteral("first"), base + QStringLiteral("real")});
    ASSERT_TRUE(WaitFor(scan, eSStatus::Ended));
    const QString r = base + QStringLiteral("real/");
    EXPECT_EQ(Groups(scan), (std::vector<QStringList>{{base + QStringLiteral("first/outlink"), r + "targetcopy"},
                                                      {r + "copy", r + "file"}}));
    ASSERT_NE(scan->Identification(), nullptr);
    EXPECT_EQ(scan->Identification()->LeftOut()[eLeftOut::AlreadyReached], 4);
    EXPECT_EQ(scan->FilesToScan(), 4u);
}

// A process dies while it analyses a file, which it recorded as workers do
// (path and size): the next start lists the path, and the next search leaves
// the file out before it opens it.
TEST_F(EngineTest, AFileThatKilledTheProcessIsLeftOutOfTheNextSearch)
{
    TScan* first = Search();
    ASSERT_TRUE(WaitFor(first, eSStatus::Ended));
    const TScanItem* victim = ItemOf(first, P("b/z"));
    ASSERT_NE(victim, nullptr);
    const QString record = victim->ToText(1);
    ASSERT_EQ(record, P("b/z") + QStringLiteral("\tSize=9000"));

    // The child opens its own store connection; the parent holds none across the fork.
    TRegistry::SetStoreFile(root.path() + QStringLiteral("/Registry.db"));
    { TCrashFiles prepare; }
    TRegistry::SetStoreFile(root.path() + QStringLiteral("/Registry.db"));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        try {
            TCrashFiles crash;
            crash.SetScanRunning(QStringLiteral("SearchId=7"));
            crash.AddProcessingFile(record, true);
            ::raise(SIGKILL); // the decoder takes the process down in the middle of the file
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    auto crash = std::make_unique<TCrashFiles>();
    EXPECT_TRUE(crash->CrashDetected);
    EXPECT_TRUE(crash->IsListed(P("b/z")));
    EXPECT_FALSE(crash->IsListed(P("b/y")));
    EXPECT_TRUE(crash->GetReport(false, false).contains(QChar(0x21D2) + record + u'\t')); // the entry as written

    TScan* next = Search(false, {}, crash.get());
    ASSERT_TRUE(WaitFor(next, eSStatus::Ended));
    EXPECT_EQ(Groups(next), (std::vector<QStringList>{{P("a/x"), P("b/y")}, {P("c/p"), P("c/q")}}));
    EXPECT_EQ(next->FilesToScan(), 6u);
    std::vector<QString> rejected;
    for (const QString& entry : sink.Of(QStringLiteral("ProcessFile")))
        if (entry.contains(QStringLiteral("Rejected file: blacklisted!")))
            rejected.push_back(entry.section(u'|', 3));
    EXPECT_EQ(rejected, std::vector<QString>{QStringLiteral("Filename=") + P("b/z")});
    manager.reset();
    crash.reset();
    TRegistry::SetStoreFile(QString());
}

TEST_F(EngineTest, CancelDuringIdentificationDeletesTheSearch)
{
    TScan* scan = Search(true);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return phone.Arrived(); }, 20000));
    EXPECT_TRUE(scan->IsIdentifying());
    scan->CancelIdentification();
    phone.OpenGate();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return manager->GetScanCount(true) == 0; }, 20000));
    EXPECT_EQ(observer.Of("identified"), std::vector<std::string>{"identified 2"});
    EXPECT_TRUE(Statuses().empty());
    EXPECT_EQ(observer.events.back(), "deleted");
}

TEST_F(EngineTest, StopDuringComparison)
{
    sink.gated = QStringLiteral("Starting thread");
    TScan* scan = Search();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return sink.Arrived(); }, 20000));
    ASSERT_EQ(scan->Status(), eSStatus::Run);
    scan->StopClick();
    sink.Open();
    ASSERT_TRUE(WaitFor(scan, eSStatus::Aboarted));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"status WaitingRun=>Run", "status Run=>Aborting",
                                                    "status Aborting=>Aboarted"}));
    EXPECT_TRUE(Groups(scan).empty());
    EXPECT_TRUE(scan->IsFinished(true));
    EXPECT_EQ(sink.Of(QStringLiteral("OnChangeStatus")).size(), 1u);
}

TEST_F(EngineTest, PauseAndContinue)
{
    sink.gated = QStringLiteral("Starting thread");
    TScan* scan = Search();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return sink.Arrived(); }, 20000));
    scan->PauseContinueClick();
    EXPECT_EQ(scan->Status(), eSStatus::Pausing);
    // The worker stops at its first pair.
    sink.Open();
    ASSERT_TRUE(WaitFor(scan, eSStatus::Pause));
    EXPECT_TRUE(Groups(scan).empty());
    EXPECT_NE(scan->PauseStart(), 0u);
    scan->PauseContinueClick();
    ASSERT_TRUE(WaitFor(scan, eSStatus::Ended));
    EXPECT_EQ(Groups(scan).size(), 2u);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"status WaitingRun=>Run", "status Run=>Pausing",
                                                    "status Pausing=>Pause", "status Pause=>Run",
                                                    "status Run=>Ended"}));
    EXPECT_EQ(observer.Of("pausing"), std::vector<std::string>{"pausing 1/1"});
}

TEST_F(EngineTest, AnObserverThatGoesGetsNothingMore)
{
    // One observer closes another in the middle of a batch of events, and a
    // third goes between a publication and its delivery.
    auto closed = std::make_unique<RecordingObserver>();
    auto leaving = std::make_unique<RecordingObserver>();
    observer.then = [&](TScan&, const std::string& event) {
        if (event.rfind("groups", 0) == 0)
            closed.reset();
    };
    TScan* scan = Search();
    scan->AddObserver(closed.get());
    scan->AddObserver(leaving.get());
    leaving.reset();
    ASSERT_TRUE(WaitFor(scan, eSStatus::Ended));
    EXPECT_EQ(closed, nullptr);
    EXPECT_EQ(observer.GroupsHanded(), 2u);

    // The search goes inside an event: nobody after is told, nothing breaks.
    RecordingObserver after;
    observer.then = [&](TScan& s, const std::string& event) {
        if (event == "close")
            manager->DeleteScan(&s);
    };
    scan->AddObserver(&after);
    EXPECT_TRUE(scan->RequestClose());
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return manager->GetScanCount(true) == 0; }, 20000));
    EXPECT_EQ(after.Count("close"), 0u);
    EXPECT_EQ(after.events.back(), "deleted");
    testutil::ProcessEventsFor(20);
}

} // namespace
} // namespace scantest
