#include "ui/DiskView.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>

#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "common/TestUtil.h"
#include "platform/FileNameCodec.h"
#include "ui/TreeExFixture.h"

namespace {

using treetest::PathParts;

// Changes on disk reach the tree through the watch thread and the event
// loop; a loaded machine may take its time.
constexpr int kDeadlineMs = 20000;

void MakeFolder(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

void MakeFile(const QString& path)
{
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(path), "x")) << path.toStdString();
}

bool WaitFor(const std::function<bool()>& done)
{
    return testutil::ProcessEventsUntil(done, kDeadlineMs);
}

class DiskWatcherTest : public treetest::TreeExFixture
{
protected:
    DiskWatcherTest()
    {
        grid.setColumnCount(3);
        grid.setRowCount(1);
    }
    ~DiskWatcherTest() override
    {
        onEvent = nullptr;
        view.reset();
        tree->Clear();
    }

    void MakeView()
    {
        view = std::make_unique<TDiskView>(tree.get(), &grid, 1, true, TCloudFolderBoxes{});
        onEvent = [this](TTeDir* node, int event) { view->TreeNodeEvent(node, event); };
    }

    // The folder as a volume of its own under This PC, named by its path as
    // a mount is.
    TTeDir* VolumeNode(const QString& folder)
    {
        const TTeDirOptions options{1, 0, 1, 1, 1, 0, 0};
        return tree->AddNode(view->Computer, tenDiskFixed, folder, folder, QString(), &options);
    }

    QStringList GridNames() const
    {
        QStringList names;
        for (int row = 1; row < grid.rowCount(); ++row)
            names << (grid.item(row, 0) != nullptr ? grid.item(row, 0)->text() : QStringLiteral("<none>"));
        return names;
    }

    // Watches in the nodes' slots, counted over the whole tree.
    static int SlotsBelow(const TTeDir* node)
    {
        int count = 0;
        if (const TDirWatchPair* pair = TDiskView::WatchPairOf(node))
            count += (pair->Folders != nullptr) + (pair->Files != nullptr);
        for (int i = 0; i < node->ChildCount(); ++i)
            count += SlotsBelow(node->GetChild(i));
        return count;
    }
    // The thread holds one descriptor a watch in a slot, and its own event.
    void ExpectOneToOne(const char* when)
    {
        const int slots = tree->Root != nullptr ? SlotsBelow(tree->Root) : 0;
        EXPECT_EQ(view->WatchCount(), slots) << when;
        if (view->WatchThreadCount() != 0) {
            EXPECT_EQ(view->WatchThreadCount(), slots + 1) << when;
        }
    }

    QTemporaryDir dir;
    QTableWidget grid;
    std::unique_ptr<TDiskView> view;
};

TEST_F(DiskWatcherTest, NodeEventsListWatchAndGreyOut)
{
    const QString root = dir.path();
    MakeFolder(root + QStringLiteral("/sub/deeper"));
    MakeFile(root + QStringLiteral("/one.txt"));
    MakeView();
    TTeDir* volume = VolumeNode(root);

    // 2: listed and, expanded below This PC, followed.
    volume->ToggleExpand();
    EXPECT_EQ(PathParts(volume), QStringList{"sub"});
    ASSERT_NE(TDiskView::WatchPairOf(volume), nullptr);
    EXPECT_NE(TDiskView::WatchPairOf(volume)->Folders, nullptr);
    EXPECT_EQ(TDiskView::WatchPairOf(volume)->Files, nullptr);
    EXPECT_EQ(view->WatchThreadCount(), 2);

    // 4: files listed and followed; 5: grid cut and the file watch gone.
    tree->SetSelected(volume);
    EXPECT_EQ(GridNames(), QStringList{"one.txt"});
    EXPECT_NE(TDiskView::WatchPairOf(volume)->Files, nullptr);
    tree->ClearSelection();
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(TDiskView::WatchPairOf(volume)->Files, nullptr);
    EXPECT_NE(TDiskView::WatchPairOf(volume)->Folders, nullptr);
    ExpectOneToOne("after the selection was cleared");

    // 9: a collapse that frees the children stops the folder watch; 8: each
    // freed node loses its watches first.
    TTeDir* sub = volume->GetChild(0);
    sub->ToggleExpand();
    ASSERT_NE(TDiskView::WatchPairOf(sub), nullptr);
    sub->ToggleExpand(); // its child has no children: they are freed
    EXPECT_EQ(sub->ChildCount(), 0);
    EXPECT_EQ(TDiskView::WatchPairOf(sub)->Folders, nullptr);
    ExpectOneToOne("after the collapse");
    sub->ToggleExpand();
    EXPECT_EQ(view->WatchCount(), 2);
    volume->ToggleExpand();
    EXPECT_EQ(volume->ChildCount(), 1); // kept: a child has children
    delete sub;
    EXPECT_EQ(view->WatchCount(), 1);
    ExpectOneToOne("after a node was freed");

    // Only folders of this computer are watched: the headings, Quick access,
    // This PC and the network get no watch.
    for (TTeDir* node : {view->SearchHeading, view->CompareHeading, view->LibrariesNode, view->Computer,
                         view->Network, view->Devices}) {
        tree->SetSelected(node);
        EXPECT_EQ(TDiskView::WatchPairOf(node), nullptr) << node->Kind;
    }
    view->Computer->ToggleExpand();
    EXPECT_EQ(TDiskView::WatchPairOf(view->Computer), nullptr);
    EXPECT_EQ(view->WatchCount(), 1);

    // 6 and 7: "Compare files" ticked greys every other node out.
    view->CompareHeading->ToggleCheck();
    EXPECT_TRUE(view->CompareHeading->Layout.Enabled);
    EXPECT_FALSE(view->SearchHeading->Layout.Enabled);
    EXPECT_FALSE(volume->Layout.Enabled);
    view->CompareHeading->ToggleCheck();
    EXPECT_TRUE(view->SearchHeading->Layout.Enabled);
    EXPECT_TRUE(volume->Layout.Enabled);
    // Any other node ticked changes nothing of the kind.
    volume->ToggleCheck();
    EXPECT_TRUE(view->SearchHeading->Layout.Enabled);

    // A reload frees every node and with them every watch.
    tree->Clear();
    EXPECT_EQ(view->WatchCount(), 0);
    EXPECT_EQ(view->WatchThreadCount(), 1);
}

TEST_F(DiskWatcherTest, SubfoldersAppearAndVanishInAnExpandedFolder)
{
    const QString root = dir.path();
    MakeFolder(root + QStringLiteral("/charlie"));
    // A folder whose name is not UTF-8 is watched as any other.
    const QByteArray oddBytes = testutil::PathBytes(root) + "/d\xffir";
    ASSERT_EQ(::mkdir(oddBytes.constData(), 0755), 0);
    MakeView();
    TTeDir* volume = VolumeNode(root);
    volume->ToggleExpand();
    ASSERT_EQ(volume->ChildCount(), 2);

    MakeFolder(root + QStringLiteral("/bravo"));
    MakeFolder(root + QStringLiteral("/Alpha"));
    ASSERT_TRUE(WaitFor([&] { return volume->ChildCount() == 4; }));
    EXPECT_EQ(PathParts(volume), (QStringList{"Alpha", "bravo", "charlie", DecodeFileName(QByteArray("d\xffir"))}));
    EXPECT_TRUE(volume->FindChildByPath(QStringLiteral("bravo"))->Visible);

    TTeDir* odd = volume->FindChildByPath(DecodeFileName(QByteArray("d\xffir")));
    ASSERT_NE(odd, nullptr);
    odd->ToggleExpand();
    ASSERT_NE(TDiskView::WatchPairOf(odd), nullptr);
    ASSERT_NE(TDiskView::WatchPairOf(odd)->Folders, nullptr);
    ASSERT_EQ(::mkdir((oddBytes + "/inner").constData(), 0755), 0);
    ASSERT_TRUE(WaitFor([&] { return odd->ChildCount() == 1; }));
    EXPECT_EQ(odd->GetChild(0)->PathPart, QStringLiteral("inner"));

    // A folder gone takes its node, and the node its watches.
    TTeDir* bravo = volume->FindChildByPath(QStringLiteral("bravo"));
    bravo->ToggleExpand();
    tree->SetSelected(bravo);
    EXPECT_EQ(view->WatchCount(), 4);
    ASSERT_EQ(::rmdir(testutil::PathBytes(root + QStringLiteral("/bravo")).constData()), 0);
    ASSERT_TRUE(WaitFor([&] { return volume->FindChildByPath(QStringLiteral("bravo")) == nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return view->WatchCount() == 2; }));
    ExpectOneToOne("after the folder went");
    testutil::RemoveBytesTree(oddBytes);
}

TEST_F(DiskWatcherTest, TheSelectedFolderAloneRelistsTheGrid)
{
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    MakeFolder(a);
    MakeFolder(b);
    MakeFile(a + QStringLiteral("/in-a.txt"));
    MakeFile(b + QStringLiteral("/in-b.txt"));
    MakeView();
    TTeDir* volume = VolumeNode(dir.path());
    volume->ToggleExpand();
    TTeDir* nodeA = volume->FindChildByPath(QStringLiteral("a"));
    TTeDir* nodeB = volume->FindChildByPath(QStringLiteral("b"));
    ASSERT_NE(nodeA, nullptr);
    ASSERT_NE(nodeB, nullptr);

    tree->SetSelected(nodeA);
    ASSERT_EQ(GridNames(), QStringList{"in-a.txt"});
    ASSERT_EQ(::rename(testutil::PathBytes(a + QStringLiteral("/in-a.txt")).constData(),
                       testutil::PathBytes(a + QStringLiteral("/renamed.txt")).constData()),
              0);
    ASSERT_TRUE(WaitFor([&] { return GridNames() == QStringList{"renamed.txt"}; })) << GridNames().join(u',').toStdString();

    // Another node selected: the first one's watch goes, so a change there
    // leaves the grid with the second one's files.
    tree->SetSelected(nodeB);
    EXPECT_EQ(TDiskView::WatchPairOf(nodeA)->Files, nullptr);
    ExpectOneToOne("after the second selection");
    MakeFile(a + QStringLiteral("/late-a.txt"));
    MakeFile(b + QStringLiteral("/late-b.txt"));
    ASSERT_TRUE(WaitFor([&] { return GridNames().contains(QStringLiteral("late-b.txt")); }));
    EXPECT_EQ(GridNames(), (QStringList{"in-b.txt", "late-b.txt"}));
}

TEST_F(DiskWatcherTest, AWatchWhoseFolderIsGoneIsTakenOffForGood)
{
    // The folder is its own volume, so no parent's watch takes the node.
    const QString gone = dir.filePath(QStringLiteral("gone"));
    MakeFolder(gone);
    MakeFile(gone + QStringLiteral("/file"));
    MakeView();
    TTeDir* volume = VolumeNode(gone);
    volume->ToggleExpand();
    tree->SetSelected(volume);
    ASSERT_EQ(view->WatchCount(), 2);
    testutil::TLogCapture log;

    testutil::RemoveBytesTree(testutil::PathBytes(gone));
    ASSERT_TRUE(WaitFor([&] { return view->WatchCount() == 0; }));
    // Off the thread, out of the slots: nothing is left to signal again.
    EXPECT_EQ(view->WatchThreadCount(), 1);
    EXPECT_EQ(TDiskView::WatchPairOf(volume)->Folders, nullptr);
    EXPECT_EQ(TDiskView::WatchPairOf(volume)->Files, nullptr);
    int warnings = 0;
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("DiskWatcher"))) {
        EXPECT_EQ(entry.level, QStringLiteral("Warning"));
        EXPECT_EQ(entry.description, QStringLiteral("Watch ended"));
        EXPECT_TRUE(text.contains(gone)) << text.toStdString();
        ++warnings;
    }
    EXPECT_EQ(warnings, 2);

    // The view still works: a folder made again is watched again when
    // expanded.
    MakeFolder(gone);
    volume->ToggleExpand();
    volume->ToggleExpand();
    EXPECT_EQ(view->WatchCount(), 1);
    ExpectOneToOne("after the watch came back");
}

TEST_F(DiskWatcherTest, TheSixtyThirdWatchIsRefused)
{
    for (int i = 0; i < 63; ++i)
        MakeFolder(dir.filePath(QStringLiteral("f%1").arg(i, 2, 10, QChar(u'0'))));
    MakeView();
    TTeDir* volume = VolumeNode(dir.path());
    testutil::TLogCapture log;
    volume->ToggleExpand();
    for (int i = 0; i < 61; ++i)
        volume->GetChild(i)->ToggleExpand();
    for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("DiskWatcher"))) {
        // The user's inotify instances are shared with every process of the
        // same user.
        if (text.contains(QStringLiteral("inotify_init1")))
            GTEST_SKIP() << "the system gave no more inotify instances";
    }
    ASSERT_EQ(view->WatchCount(), 62);
    ASSERT_EQ(view->WatchThreadCount(), 63);

    TTeDir* last = volume->GetChild(61);
    last->ToggleExpand();
    EXPECT_TRUE(last->Layout.Expanded);
    ASSERT_NE(TDiskView::WatchPairOf(last), nullptr);
    EXPECT_EQ(TDiskView::WatchPairOf(last)->Folders, nullptr);
    EXPECT_EQ(view->WatchCount(), 62);
    EXPECT_EQ(view->WatchThreadCount(), 63);
    const auto entries = log.EntriesOf(QStringLiteral("DiskWatcher"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.level, QStringLiteral("Warning"));
    EXPECT_EQ(entries[0].first.function, QStringLiteral("CreateWatcher"));
    EXPECT_EQ(entries[0].first.description, QStringLiteral("CreateWatcher failed!"));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("No more Free place."))) << entries[0].second.toStdString();

    // One watch fewer makes room again.
    volume->GetChild(0)->ToggleExpand();
    tree->SetSelected(last);
    EXPECT_NE(TDiskView::WatchPairOf(last)->Files, nullptr);
    ExpectOneToOne("at the limit");
}

TEST_F(DiskWatcherTest, AFolderTheSystemWillNotWatchIsListedWithoutUpdates)
{
    MakeFolder(dir.filePath(QStringLiteral("sub")));
    MakeView();
    TTeDir* volume = VolumeNode(dir.path());
    testutil::TLogCapture log;

    // While a folder is expanded no descriptor is left: neither for the
    // watch thread's control event nor for an inotify instance. The watch is
    // refused, and the folder is listed all the same.
#ifdef QUENLOWE_TYPE_CHECKS_NEED_DESCRIPTORS
    // The undefined-behaviour sanitizer looks at an object's type through a
    // pipe, which a process without a free descriptor cannot make: it would
    // report every type it meets here as invalid.
    GTEST_SKIP() << "the sanitizer's type checks need free descriptors";
#endif
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    int refused = 0;
    onEvent = [&](TTeDir* node, int event) {
        if (event != eTeDirEvent::FillChildren) {
            view->TreeNodeEvent(node, event);
            return;
        }
        const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(next, 0);
        ::close(next);
        rlimit low = old;
        low.rlim_cur = rlim_t(next);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
        view->ListNode(node, true, false); // the folder cannot be read either
        ::setrlimit(RLIMIT_NOFILE, &old);
        ASSERT_NE(TDiskView::WatchPairOf(node), nullptr);
        refused += TDiskView::WatchPairOf(node)->Folders == nullptr;
        view->ListFolder(node, true, false);
    };
    volume->ToggleExpand();
    EXPECT_EQ(view->WatchThreadCount(), 0);
    // A path that names nothing fails at the watch itself, once the thread
    // is there.
    TTeDir* missing = VolumeNode(dir.filePath(QStringLiteral("missing")));
    tree->SetSelected(missing);
    EXPECT_EQ(TDiskView::WatchPairOf(missing)->Files, nullptr);
    EXPECT_EQ(view->WatchThreadCount(), 1);
    volume->ToggleExpand();
    volume->ToggleExpand();
    EXPECT_EQ(refused, 2);
    onEvent = [this](TTeDir* node, int event) { view->TreeNodeEvent(node, event); };

    EXPECT_EQ(PathParts(volume), QStringList{"sub"});
    EXPECT_EQ(TDiskView::WatchPairOf(volume)->Folders, nullptr);
    EXPECT_EQ(view->WatchCount(), 0);
    // The tree works on: another folder is watched.
    volume->GetChild(0)->ToggleExpand();
    EXPECT_EQ(view->WatchCount(), 1);

    const auto entries = log.EntriesOf(QStringLiteral("DiskWatcher"));
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& [entry, text] : entries) {
        EXPECT_EQ(entry.level, QStringLiteral("Error"));
        EXPECT_EQ(entry.function, QStringLiteral("CreateWatcher"));
        EXPECT_EQ(entry.description, QStringLiteral("CreateWatcher failed!"));
    }
    const char* calls[] = {"CreateEvent failed!", "inotify_add_watch failed!", "inotify_init1 failed!"};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(entries[i].second.contains(QLatin1String(calls[i]))) << entries[i].second.toStdString();
    ExpectOneToOne("after the refusals");
}

TEST_F(DiskWatcherTest, WatchesAndThreadStayOneToOne)
{
    // Three levels of three folders.
    QStringList folders;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                folders << QStringLiteral("%1/%2/%3").arg(i).arg(j).arg(k);
    for (const QString& folder : folders)
        MakeFolder(dir.filePath(folder));
    MakeView();
    TTeDir* volume = VolumeNode(dir.path());

    std::mt19937 random(1234);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Every node below the volume.
    std::function<void(TTeDir*, std::vector<TTeDir*>&)> collect = [&](TTeDir* node, std::vector<TTeDir*>& out) {
        out.push_back(node);
        for (int i = 0; i < node->ChildCount(); ++i)
            collect(node->GetChild(i), out);
    };
    int most = 0;
    for (int step = 0; step < 300; ++step) {
        std::vector<TTeDir*> nodes;
        collect(volume, nodes);
        TTeDir* node = nodes[std::size_t(pick(int(nodes.size())))];
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            node->ToggleExpand();
            break;
        case 4:
        case 5:
            tree->SetSelected(node);
            break;
        case 6:
            tree->ClearSelection();
            break;
        case 7:
            // A folder deleted, then made again later.
            if (node != volume) {
                const QString path = node->GetFullPath();
                testutil::RemoveBytesTree(testutil::PathBytes(path));
                view->RefreshSubTree(volume);
                std::vector<TTeDir*> left;
                collect(volume, left);
                for (const TTeDir* other : left)
                    EXPECT_NE(other->GetFullPath(), path);
            }
            break;
        case 8:
            for (const QString& folder : folders)
                MakeFolder(dir.filePath(folder));
            break;
        case 9:
            if (pick(5) == 0) {
                tree->Clear();
                view->ForgetNodes();
                view->CreateRootTeDirs();
                volume = VolumeNode(dir.path());
            }
            break;
        }
        // Signals already on their way are handled as they come.
        testutil::ProcessEventsFor(2);
        ExpectOneToOne("after a step");
        most = std::max(most, view->WatchCount());
        if (HasFailure())
            break;
    }
    // The walk went deep enough to hold several watches at once.
    EXPECT_GE(most, 4);
}

} // namespace
