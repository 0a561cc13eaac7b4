// File jobs on a search's results without any widget: a job made from the
// selection runs on its thread, and its completion updates the files and
// the groups (deleted, moved, failed, a group left with one file, a group
// with nothing left) over a small tree of real files.

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/ScanFakes.h"
#include "platform/FileActions.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/WinError.h"
#include "results/FileJob.h"
#include "results/JobLogSink.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace scantest {
namespace {

const QByteArray kContent("0123456789");

// One group of three identical files of 10 bytes (a, b, c; a the master)
// in a scratch folder, handed to a search that the results observe.
class ResultsJobTest : public ::testing::Test
{
protected:
    // A search of files that the results observe, without groups yet.
    void MakeSearch(bool autoHide)
    {
        results.reset();
        scan.reset();
        autoHideEmptyGroups = autoHide;
        sCriteria criteria;
        criteria.Mode = 0;
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        sScanServices services = TestServices();
        services.poolFactory = FakePoolFactory(&journal, {5, 5, 0, 0});
        services.autoHideEmptyGroups = &autoHideEmptyGroups;
        scan = std::make_unique<TScan>(services, sScanParams(), criteria, QStringList(), false);
        results = std::make_unique<TScanResults>(scan.get());
        scan->AddObserver(results.get());
        device = scan->Pools()[0]->AddDevicePool(QStringLiteral("d"), 1, false);
    }
    void Make(bool autoHide)
    {
        MakeSearch(autoHide);
        for (const char* name : {"a", "b", "c"})
            files.push_back(File(QString::fromLatin1(name)));
        Show({files});
        ASSERT_EQ(results->Groups().size(), 1u);
        group = results->Groups().front();
    }
    // A file of the scratch tree (below src) with the content, as a search
    // records it.
    TScanItem* File(const QString& relative, const QByteArray& content = kContent)
    {
        const QString path = Root() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        sExpectedFacts facts;
        EXPECT_EQ(ReadFileFacts(path, facts), ERROR_SUCCESS);
        const QString name = QFileInfo(path).fileName();
        data.push_back(std::make_unique<WIN32_FIND_DATAW>());
        data.back()->nFileSizeLow = std::uint32_t(content.size());
        std::memcpy(data.back()->cFileName, name.utf16(), std::size_t(name.size()) * 2);
        sFoundFile found;
        found.folder = QFileInfo(path).path();
        found.findData = data.back().get();
        TScanItem* item = device->AddNewItem(found, true);
        item->SetIdentity({facts.inode, facts.device, true});
        item->writeTime = facts.writeTime;
        return item;
    }
    // Groups of the items (the first of each the master), handed to the
    // search in one batch.
    void Show(const std::vector<std::vector<TScanItem*>>& groups)
    {
        auto record = std::make_unique<sNewGroups>();
        record->Init(0);
        for (const auto& items : groups) {
            TGroupItems* made = scan->Pools()[0]->NewGroup(items[0], items[1]);
            for (std::size_t i = 2; i < items.size(); ++i)
                made->AddItem(items[i]);
            record->AddGroup(made);
        }
        scan->QueueNewGroups(std::move(record));
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    QString Root() const { return scratch.path() + QStringLiteral("/src"); }
    // Runs the job of the files on its thread; the completion, which the
    // thread posts, ends the wait.
    sJobCompletion Run(std::int32_t kind, const std::vector<int>& which, const QString& dest = QString())
    {
        std::vector<TScanItem*> items;
        for (int i : which)
            items.push_back(files[std::size_t(i)]);
        sJobParams params;
        params.ItemArray = &items;
        params.DestDir = dest;
        return Run(kind, params);
    }
    sJobCompletion Run(std::int32_t kind, const sJobParams& params)
    {
        // The results complete the job themselves and tell their views.
        struct EndView : IResultsView
        {
            void OnJobStarted(TJobTh&) override { started = true; }
            void OnJobEnded(TJobTh& job, const sJobCompletion& done) override
            {
                reached = job.Result;
                completion = done;
                finished = true;
            }
            sJobCompletion completion;
            sJobResult reached;
            bool started = false;
            bool finished = false;
        } view;
        results->AddView(&view);
        EXPECT_TRUE(results->StartJob(kind, params));
        EXPECT_TRUE(view.started);
        EXPECT_TRUE(results->IsJobRunning());
        while (!view.finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_FALSE(results->IsJobRunning());
        results->RemoveView(&view);
        faults = view.reached.Faults;
        return view.completion;
    }
    // The state the results keep of the item (given now when none).
    sItemState& StateOf(const TScanItem* item) const { return results->GiveState(const_cast<TScanItem*>(item)); }
    const TItemStates& States() const { return results->States(); }
    int State(const TScanItem* item) const { return StateOf(item).fileState; }
    int Error(const TScanItem* item) const
    {
        return int(results->GiveCache(const_cast<TScanItem*>(item)).errorCode);
    }
    bool Exists(const QString& relative) const { return QFileInfo::exists(Root() + u'/' + relative); }
    static TGroupItems* GroupOf(const TScanItem* item) { return static_cast<TGroupItems*>(item->display->group); }
    int VisibleFiles() const { return States().GetVisibleCount(*group); }

    QTemporaryDir scratch;
    std::atomic<bool> autoHideEmptyGroups{false};
    std::vector<std::string> journal;
    std::unique_ptr<TScan> scan;
    std::unique_ptr<TScanResults> results;
    TGroopPoolDevice* device = nullptr;
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> data;
    std::vector<TScanItem*> files;
    TGroupItems* group = nullptr;
    int faults = 0;
};

struct sJobCase
{
    const char* name;
    std::int32_t kind;
    std::vector<int> files;   // a 0, b 1, c 2
    std::vector<int> missing; // gone from the disk before the job
    bool autoHide;
    std::vector<int> states; // a, b, c after the completion
    int faults;
    std::uint64_t recovered;
    bool groupShown;
    int visibleFiles;
};

TEST_F(ResultsJobTest, TheCompletionUpdatesTheFilesAndTheGroups)
{
    const sJobCase cases[] = {
        {"A deleted file", eJobKind::DeleteFiles, {1}, {}, false, {0, 3, 0}, 0, 10, true, 3},
        {"A moved file", eJobKind::Move, {2}, {}, false, {0, 0, 4}, 0, 0, true, 3},
        {"A file gone before the job: a fault", eJobKind::DeleteFiles, {1}, {1}, false, {0, 1, 0}, 1, 0, true, 3},
        {"The group left with one file stays", eJobKind::DeleteFiles, {1, 2}, {}, true, {0, 3, 3}, 0, 20, true, 1},
        {"A group with nothing left is hidden", eJobKind::DeleteFiles, {0, 1, 2}, {}, true, {3, 3, 3}, 0, 30, false,
         0},
        {"Nothing left, empty groups shown: it stays", eJobKind::Move, {0, 1, 2}, {}, false, {4, 4, 4}, 0, 0, true,
         3},
    };
    for (const sJobCase& c : cases) {
        SCOPED_TRACE(c.name);
        files.clear();
        Make(c.autoHide);
        for (int i : c.missing)
            ASSERT_TRUE(QFile::remove(files[std::size_t(i)]->GetItemPathFilename()));
        const QString dest = scratch.path() + QStringLiteral("/dest");
        QDir().mkpath(dest);
        for (TScanItem* file : files)
            results->SelectItem(file);
        const sJobCompletion done = Run(c.kind, c.files, dest);
        EXPECT_FALSE(results->IsJobRunning());
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(int(StateOf(files[i]).fileState), c.states[i]) << i;
        // The files the job took leave the selection; those still there
        // (in fault too) stay, their size with them.
        std::vector<TScanItem*> kept;
        std::uint64_t keptSize = 0;
        for (std::size_t i = 0; i < 3; ++i)
            if (c.states[i] <= 1) {
                kept.push_back(files[i]);
                keptSize += std::uint64_t(files[i]->RowSize());
            }
        EXPECT_EQ(results->SelectedItems().Items(), kept);
        EXPECT_EQ(results->SelectedSize(), keptSize);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(States().IsSelected(files[i]), c.states[i] <= 1) << i;
        EXPECT_EQ(faults, c.faults);
        EXPECT_EQ(scan->RecoveredVolume(), c.recovered);
        EXPECT_EQ(done.FilesGone, true);
        EXPECT_EQ(done.CompletedGroupsHidden, c.autoHide);
        EXPECT_EQ(results->Groups().size() == 1, c.groupShown);
        EXPECT_EQ(results->HiddenGroups().size() == 1, !c.groupShown);
        EXPECT_EQ(VisibleFiles(), c.visibleFiles);
        for (std::size_t i = 0; i < 3; ++i) {
            const bool gone = c.states[i] == 3 || c.states[i] == 4 || c.states[i] == 1;
            EXPECT_EQ(QFileInfo::exists(files[i]->GetItemPathFilename()), !gone) << i;
        }
        if (c.kind == eJobKind::Move) {
            for (int i : c.files)
                EXPECT_TRUE(QFileInfo::exists(dest + u'/' + files[std::size_t(i)]->name.ToString())) << i;
        }
        // The next case starts from a clean tree.
        QDir(scratch.path()).removeRecursively();
        QDir().mkpath(scratch.path());
    }
}

// Without a view the results complete their job themselves; a second job
// is refused while one is attached; a deleted master gives its place.
TEST_F(ResultsJobTest, WithoutAViewTheResultsCompleteTheirJob)
{
    Make(false);
    std::vector<TScanItem*> items{files[0]};
    sJobParams params;
    params.ItemArray = &items;
    std::atomic<bool> release{false};
    TJobTh::BeforeEachFile = [&](std::size_t) {
        while (!release.load())
            std::this_thread::yield();
    };
    ASSERT_TRUE(results->StartJob(eJobKind::DeleteFiles, params));
    EXPECT_FALSE(results->StartJob(eJobKind::DeleteFiles, params));
    release = true;
    while (results->IsJobRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    TJobTh::BeforeEachFile = {};
    EXPECT_EQ(int(StateOf(files[0]).fileState), 3);
    EXPECT_EQ(scan->RecoveredVolume(), 10u);
    ASSERT_TRUE(results->AnyMasterDeleted());
    EXPECT_EQ(results->ReplaceDeletedMasters(nullptr), 1);
    EXPECT_EQ(States().GetVisibleItem(*group, 0), files[1]);
    EXPECT_FALSE(results->AnyMasterDeleted());
}


// A folder deletion takes the folders of the files given, each with what
// else it holds, but never a group's last present copy: of two copies whose
// folders both go, the first folder is refused and the second then goes.
TEST_F(ResultsJobTest, DeleteDirItemNeverTakesAGroupsLastCopy)
{
    MakeSearch(false);
    TScanItem* m1 = File(QStringLiteral("a/m1"), "1111");
    TScanItem* d1 = File(QStringLiteral("b/d1"), "1111");
    File(QStringLiteral("b/sub/other"), "123456"); // not in any group, goes with b
    TScanItem* x = File(QStringLiteral("c/x"), "22");
    TScanItem* y = File(QStringLiteral("d/y"), "22");
    TScanItem* m3 = File(QStringLiteral("a/m3"), "333");
    TScanItem* d3 = File(QStringLiteral("b/d3"), "333"); // in no job, but its folder goes
    Show({{m1, d1}, {x, y}, {m3, d3}});
    JobSink sink;
    InstallLogSink(&sink);

    const std::vector<TScanItem*> items{d1, x, y};
    sJobParams params;
    params.ItemArray = &items;
    Run(eJobKind::DeleteDirItem, params);
    RemoveLogSink(&sink);

    EXPECT_FALSE(Exists(QStringLiteral("b")));
    EXPECT_EQ(State(d1), 3);
    EXPECT_EQ(State(d3), 3);
    // Both copies of the second group are in the job's folders: the first
    // folder is refused, the second then goes.
    EXPECT_TRUE(Exists(QStringLiteral("c/x")));
    EXPECT_EQ(State(x), 1);
    EXPECT_EQ(Error(x), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(Exists(QStringLiteral("d")));
    EXPECT_EQ(State(y), 3);
    EXPECT_EQ(State(m1), 0);
    EXPECT_EQ(scan->RecoveredVolume(), 4u + 6u + 3u + 2u);

    const auto entries = sink.Of(QStringLiteral("DeleteDirItem"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front(),
              QStringLiteral("DeleteDirItem|Folder deletion Begin|%1|Num items:3. Not to recycle bin.\r\n\r\n"
                             "Files to delete:\r\n%2\r\n%3\r\n%4\r\n|-1")
                  .arg(eLogLevel::Info)
                  .arg(d1->GetItemPathFilename(), x->GetItemPathFilename(), y->GetItemPathFilename()));
    EXPECT_TRUE(entries[1].endsWith(QStringLiteral("|5")));
    EXPECT_EQ(entries.back(), QStringLiteral("DeleteDirItem|Folder deletion End|%1||-1").arg(eLogLevel::Info));
    // The refused folder is the job's one fault (which the grid reports
    // with a warning).
    EXPECT_EQ(faults, 1);
}

// With cbAutoHideEmptyGroups, a group whose files are all deleted leaves
// the shown groups for the hidden ones; the other stays.
TEST_F(ResultsJobTest, DeletedGroupsAreHiddenWhenAsked)
{
    MakeSearch(true);
    TScanItem* a1 = File(QStringLiteral("a1"), "aa");
    TScanItem* a2 = File(QStringLiteral("a2"), "aa");
    TScanItem* b1 = File(QStringLiteral("b1"), "bbb");
    TScanItem* b2 = File(QStringLiteral("b2"), "bbb");
    Show({{a1, a2}, {b1, b2}});
    ASSERT_EQ(results->Groups().size(), 2u);
    const std::vector<TScanItem*> items{a1, a2, b2};
    sJobParams params;
    params.ItemArray = &items;
    Run(eJobKind::DeleteFiles, params);
    ASSERT_EQ(results->Groups().size(), 1u);
    EXPECT_EQ(results->Groups().front(), GroupOf(b1));
    EXPECT_EQ(results->HiddenGroups().size(), 1u);
}

} // namespace
} // namespace scantest
