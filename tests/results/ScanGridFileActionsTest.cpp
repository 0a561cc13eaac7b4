// The grid's file actions: the questions before each job and their
// remembered answers, the one job per grid, the fault clearing after the last
// question, the destinations of copies and moves, the checks before links,
// and an identical-files search whose duplicates are deleted, moved and
// copied from its page.

#include <algorithm>
#include <future>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/Lang.h"
#include "common/EventWait.h"
#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "dblite/DBLiteDesc.h"
#include "platform/FileNameCodec.h"
#include "results/IdenticalFilesSearch.h"
#include "results/ScanGridFileActions.h"
#include "results/ScanGridJobFixture.h"
#include "scan/ScansManager.h"
#include "startup/Settings.h"

namespace scantest {
namespace {

class FakeSubDirs : public ISubDirsDialog
{
public:
    int Execute(bool move, TScanResults& results, std::map<const TGroupItems*, QString>& lines,
                QString& baseFolder) override
    {
        moves.push_back(move);
        handed = &results;
        lines = given;
        if (!base.isEmpty())
            baseFolder = base;
        return result;
    }
    std::map<const TGroupItems*, QString> given;
    QString base;
    int result = mrOk;
    std::vector<bool> moves;
    const TScanResults* handed = nullptr;
};

class ScanGridFileActionsTest : public ScanGridJobFixture
{
protected:
    void SetUp() override
    {
        ScanGridJobFixture::SetUp();
        savedDest = gSettings.LastDestPath.Get();
        // The Trash of the scratch tree's volume.
        dataHome = std::make_unique<testutil::TScopedEnv>("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    }
    void TearDown() override
    {
        gSettings.LastDestPath = savedDest;
        TJobTh::BeforeEachFile = {};
        ScanGridJobFixture::TearDown();
    }
    static QString T(int id) { return GetLangText(id); }
    // The completion of the job on its thread, when one was started.
    void WaitForJob()
    {
        while (grid->Results().AttachedJob() != nullptr)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    void Remember(QComboBox* combo, bool alwaysYes) { combo->setCurrentIndex(alwaysYes ? 1 : 0); }

    QString savedDest;
    std::unique_ptr<testutil::TScopedEnv> dataHome;
};

TEST_F(ScanGridFileActionsTest, DeleteAsksAtMostTwoQuestions)
{
    const QString system = T(11298) + QStringLiteral("\r\n\r\n") + T(12214);
    const QString whole = T(11297) + QStringLiteral("\r\n") + T(12214);
    // Deleted without the Trash: the question says "permanently".
    const QString ordinary = T(18122);
    struct sCase
    {
        const char* name;
        bool alwaysYes[3]; // the delete, the system files, the whole groups
        bool systemFile;
        bool wholeGroup;
        bool commandLine;
        std::vector<int> answers;
        std::vector<QString> asked;
        bool started;
    };
    const sCase cases[] = {
        {"three Always Yes", {true, true, true}, true, true, false, {}, {}, true},
        {"a group emptied, Yes", {false, false, false}, false, true, false, {mrYes}, {whole}, true},
        {"a group emptied, No", {false, false, false}, false, true, false, {mrNo}, {whole}, false},
        {"a system file, Yes", {false, false, false}, true, false, false, {mrYes}, {system}, true},
        {"a system file, No", {false, false, false}, true, false, false, {mrNo}, {system}, false},
        {"whole groups Always Yes still asks", {false, false, true}, false, true, false, {mrYes}, {ordinary}, true},
        {"a system file, whole groups Always Yes", {false, false, true}, true, false, false, {mrYes, mrYes},
         {system, ordinary}, true},
        {"the ordinary question, No", {false, false, false}, false, false, false, {mrNo}, {ordinary}, false},
        {"the ordinary question closed unanswered", {false, false, false}, false, false, false, {mrCancel},
         {ordinary}, false},
        {"the system-file warning closed unanswered", {false, false, false}, true, false, false, {mrCancel},
         {system}, false},
        {"the ordinary question, Always Yes", {true, false, false}, false, false, false, {}, {}, true},
        {"started from the command line", {false, false, false}, true, true, true, {}, {}, true},
    };
    int n = 0;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        automaticStart = c.commandLine;
        Make(sCriteria());
        const QString dir = QStringLiteral("case%1/").arg(n++);
        TScanItem* master = File(dir + u'm', "abc");
        TScanItem* copy = File(dir + u'd', "abc");
        TScanItem* other = File(dir + u'o', "xyz");
        TScanItem* faulty = File(dir + u'f', "xyz");
        Show({{master, copy}, {other, faulty}});
        StateOf(faulty).fileState = 1;
        CacheOf(faulty).errorCode = 5;
        if (c.systemFile)
            copy->attributes |= FILE_ATTRIBUTE_SYSTEM;
        grid->Results().SelectItem(copy);
        if (c.wholeGroup)
            grid->Results().SelectItem(master);
        Remember(main.removeDupl.get(), c.alwaysYes[0]);
        Remember(main.removeSystem.get(), c.alwaysYes[1]);
        Remember(main.removeAll.get(), c.alwaysYes[2]);
        shown.clear();
        answers = c.answers;

        grid->Controller().DeleteSelectedItems(false, false);
        EXPECT_EQ(shown, c.asked);
        EXPECT_EQ(State(copy), c.started ? 3 : 0);
        EXPECT_NE(Exists(dir + u'd'), c.started);
        EXPECT_EQ(State(master), c.started && c.wholeGroup ? 3 : 0);
        // The fault marks go only once the job starts, also of files not selected.
        EXPECT_EQ(State(faulty), c.started ? 0 : 1);
        EXPECT_EQ(Error(faulty), c.started ? 0 : 5);
    }
}

TEST_F(ScanGridFileActionsTest, MoveAsksForSystemFilesAndChecksTheStorageFolder)
{
    automaticStart = true;
    Make(sCriteria());
    TScanItem* master = File(QStringLiteral("a/m"), "abc");
    TScanItem* copy = File(QStringLiteral("a/d"), "abc");
    TScanItem* other = File(QStringLiteral("b/o"), "xy");
    TScanItem* faulty = File(QStringLiteral("b/f"), "xy");
    Show({{master, copy}, {other, faulty}});
    StateOf(faulty).fileState = 1;
    grid->Results().SelectItem(copy);
    const QString out = root + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));

    // A system file: asked even of a search started from the command line.
    copy->attributes |= FILE_ATTRIBUTE_SYSTEM;
    answers = {mrNo};
    grid->Controller().MoveSelectedItems(out, false, nullptr, false);
    EXPECT_EQ(shown, (std::vector<QString>{T(11299) + QStringLiteral("\r\n\r\n") + T(12214)}));
    EXPECT_TRUE(Exists(QStringLiteral("a/d")));
    EXPECT_EQ(State(faulty), 1);
    copy->attributes &= ~std::uint32_t(FILE_ATTRIBUTE_SYSTEM);

    // To the storage folder: its question, then nothing without a folder.
    shown.clear();
    answers = {mrYes};
    grid->Controller().MoveSelectedItems(out, false, nullptr, true);
    EXPECT_EQ(shown, (std::vector<QString>{T(11282)}));
    EXPECT_TRUE(Exists(QStringLiteral("a/d")));
    EXPECT_EQ(State(faulty), 1);

    // A storage folder that does not exist is reported and never made.
    main.Set(&sResultsOptions::StorageFolder, root + QStringLiteral("/storage"));
    shown.clear();
    kinds.clear();
    answers = {mrYes};
    grid->Controller().MoveSelectedItems(QString(), false, nullptr, true);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], QStringLiteral("Impossible to find the storage folder.\r\n\r\nCheck its location in the tab "
                                       "Advanced."));
    EXPECT_EQ(kinds[1], eMsgDlgKind::Warning);
    EXPECT_FALSE(QFileInfo::exists(main.options.StorageFolder));
    EXPECT_EQ(State(faulty), 1);

    // It exists, the answer is remembered: the file goes there with its
    // folder's path, and the given destination plays no part.
    ASSERT_TRUE(QDir().mkpath(main.options.StorageFolder));
    Remember(main.move2Storage.get(), true);
    shown.clear();
    grid->Controller().MoveSelectedItems(out, false, nullptr, true);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(QFileInfo::exists(main.options.StorageFolder + root + QStringLiteral("/a/d")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/d")));
    EXPECT_EQ(State(copy), 4);
    EXPECT_EQ(State(faulty), 0);

    // Nothing is selected any more: nothing is asked.
    grid->Controller().MoveSelectedItems(out, false, nullptr, true);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ScanGridFileActionsTest, CopyAndMoveDestinations)
{
    TScanItem* master = File(QStringLiteral("a/m"), "abc");
    TScanItem* first = File(QStringLiteral("a/d1"), "abc");
    TScanItem* second = File(QStringLiteral("a/d2"), "abc");
    TScanItem* third = File(QStringLiteral("a/d3"), "abc");
    Show({{master, first, second, third}});
    auto chooser = std::make_shared<FakeChooser>();
    grid->Controller().SetFolderChooser(chooser);
    const QString last = root + QStringLiteral("/last");
    gSettings.LastDestPath = last;
    grid->Results().SelectItem(first);

    // A cancelled folder dialog: nothing, the last folder kept.
    grid->Controller().miSelCopyToDirClick();
    EXPECT_EQ(chooser->starts, std::vector<QString>{last});
    EXPECT_EQ(gSettings.LastDestPath.Get(), last);
    EXPECT_EQ(grid->Results().AttachedJob(), nullptr);

    // The chosen folder gets the copy and is the next dialog's start, for moves too.
    const QString to = root + QStringLiteral("/to");
    ASSERT_TRUE(QDir().mkpath(to));
    chooser->chosen = to;
    grid->Controller().miSelCopyToDirClick();
    WaitForJob();
    EXPECT_TRUE(QFileInfo::exists(to + QStringLiteral("/d1")));
    EXPECT_EQ(State(first), 0);
    EXPECT_EQ(shown, std::vector<QString>{T(11495)});
    EXPECT_EQ(gSettings.LastDestPath.Get(), to);
    const QString moved = root + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().mkpath(moved));
    chooser->chosen = moved;
    grid->Controller().miSelMoveToDirClick();
    WaitForJob();
    EXPECT_EQ(chooser->starts.back(), to);
    EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/d1")));
    EXPECT_EQ(State(first), 4);

    // Into subfolders: one line per group, under the base folder the dialog leaves.
    grid->Results().SelectItem(second);
    auto subDirs = std::make_shared<FakeSubDirs>();
    grid->Controller().SetSubDirsDialog(subDirs);
    subDirs->given[GroupOf(second)] = QStringLiteral("one group");
    subDirs->base = root + QStringLiteral("/base");
    subDirs->result = mrCancel;
    grid->Controller().miSelCopyToSubDirsClick();
    EXPECT_EQ(grid->Results().AttachedJob(), nullptr);
    EXPECT_EQ(gSettings.LastDestPath.Get(), moved);
    subDirs->result = mrOk;
    grid->Controller().miSelCopyToSubDirsClick();
    WaitForJob();
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/base/one group/d2")));
    EXPECT_EQ(gSettings.LastDestPath.Get(), root + QStringLiteral("/base"));
    subDirs->given[GroupOf(second)] = QStringLiteral("moved group");
    grid->Controller().miSelMoveToSubDirsClick();
    WaitForJob();
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/base/moved group/d2")));
    EXPECT_EQ(subDirs->moves, (std::vector<bool>{false, false, true}));
    // The dialog makes its lines from the results the grid shows.
    EXPECT_EQ(subDirs->handed, &grid->Results());
    EXPECT_EQ(State(second), 4);

    // The desktop: nothing while it does not exist; a copy to no folder
    // never goes to the root.
    grid->Results().SelectItem(third);
    const QString desktop = root + QStringLiteral("/Desktop");
    const QString userDirs = testutil::IsolateUserFolders() + QStringLiteral("/config/user-dirs.dirs");
    {
        QFile dirs(userDirs);
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n");
    }
    shown.clear();
    grid->Controller().miSelCopyToDesktopClick();
    grid->Controller().miSelMoveToDesktopClick();
    grid->Controller().CopySelectedItems(QString(), false, nullptr);
    EXPECT_EQ(grid->Results().AttachedJob(), nullptr);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(State(third), 0);
    ASSERT_TRUE(QDir().mkpath(desktop));
    grid->Controller().miSelCopyToDesktopClick();
    WaitForJob();
    EXPECT_TRUE(QFileInfo::exists(desktop + QStringLiteral("/d3")));
    grid->Controller().miSelMoveToDesktopClick();
    WaitForJob();
    EXPECT_EQ(State(third), 1); // the copy is there already
    EXPECT_TRUE(Exists(QStringLiteral("a/d3")));
    QFile::remove(userDirs);
}

TEST_F(ScanGridFileActionsTest, OneJobPerGrid)
{
    TScanItem* master = File(QStringLiteral("m"), "0123");
    TScanItem* first = File(QStringLiteral("f"), "0123");
    TScanItem* second = File(QStringLiteral("s"), "0123");
    Show({{master, first, second}});
    grid->Results().SelectItem(first);
    grid->Results().SelectItem(second);
    main.Set(&sResultsOptions::StorageFolder, root);
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    TJobTh::BeforeEachFile = [&](std::size_t index) {
        if (index == 0) {
            reached.set_value();
            released.wait();
        }
    };
    const QString out = root + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    grid->Controller().CopySelectedItems(out, true, nullptr);
    reached.get_future().wait();
    ASSERT_NE(grid->Results().AttachedJob(), nullptr);
    scan->SetScanStatus(eSStatus::Ended);
    EXPECT_FALSE(scan->IsFinished(true));

    auto chooser = std::make_shared<FakeChooser>();
    chooser->chosen = out;
    grid->Controller().SetFolderChooser(chooser);
    grid->Controller().SetSubDirsDialog(std::make_shared<FakeSubDirs>());
    void (TScanGridController::*const commands[])() = {
        &TScanGridController::miSelDeleteFilesClick,         &TScanGridController::miSelDeleteDirsClick,
        &TScanGridController::miSelCopyToDirClick,           &TScanGridController::miSelCopyToSubDirsClick,
        &TScanGridController::miSelCopyToDesktopClick,       &TScanGridController::miSelMoveToDirClick,
        &TScanGridController::miSelMoveToSubDirsClick,       &TScanGridController::miSelMoveToDesktopClick,
        &TScanGridController::miSelMoveToStorageClick,       &TScanGridController::miReplaceByHardLinksClick,
        &TScanGridController::miReplaceByShortcutsClick,     &TScanGridController::miReplaceBySymbolicLinksClick,
        &TScanGridController::miDeleteEmptyDirsClick,
    };
    TJobTh* const running = grid->Results().AttachedJob();
    for (const auto command : commands) {
        shown.clear();
        kinds.clear();
        (grid->Controller().*command)();
        EXPECT_EQ(shown, std::vector<QString>{T(11498)});
        EXPECT_EQ(kinds, std::vector<int>{eMsgDlgKind::Warning});
        EXPECT_EQ(grid->Results().AttachedJob(), running);
    }
    EXPECT_TRUE(chooser->starts.empty());
    release.set_value();
    shown.clear();
    WaitForJob();
    EXPECT_TRUE(scan->IsFinished(true));
    // Only the first job ran: the copies, no deletion, move or link.
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/f")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/s")));
    for (const char* name : {"m", "f", "s"})
        EXPECT_TRUE(QFileInfo(root + u'/' + QLatin1String(name)).isFile()) << name;
}

TEST_F(ScanGridFileActionsTest, LinksAreCheckedFirst)
{
    TScanItem* m1 = File(QStringLiteral("a/m1"), "one");
    TScanItem* d1 = File(QStringLiteral("a/d1"), "one");
    TScanItem* m2 = File(QStringLiteral("b/m2"), "two");
    TScanItem* d2 = File(QStringLiteral("b/d2"), "two");
    TScanItem* faulty = File(QStringLiteral("b/f"), "two");
    Show({{m1, d1}, {m2, d2, faulty}});
    StateOf(faulty).fileState = 1;

    // A file of column 1 selected, with an ordinary duplicate: refused.
    grid->Results().SelectItem(d1);
    grid->Results().SelectItem(m2);
    grid->Controller().miReplaceByHardLinksClick();
    EXPECT_EQ(shown, std::vector<QString>{T(11490)});
    EXPECT_EQ(kinds, std::vector<int>{eMsgDlgKind::Error});
    EXPECT_EQ(grid->Results().AttachedJob(), nullptr);
    EXPECT_EQ(State(faulty), 1);
    grid->Results().UnselectItem(m2);

    // A system file: the question; No changes nothing.
    d1->attributes |= FILE_ATTRIBUTE_SYSTEM;
    shown.clear();
    answers = {mrNo};
    grid->Controller().miReplaceByHardLinksClick();
    EXPECT_EQ(shown, std::vector<QString>{T(11296) + u' ' + T(12214)});
    EXPECT_EQ(grid->Results().AttachedJob(), nullptr);
    d1->attributes &= ~std::uint32_t(FILE_ATTRIBUTE_SYSTEM);

    // Symbolic links are tried where they will be made: a folder where none
    // can be made gives the warning and no job.
    ASSERT_TRUE(QDir(root + QStringLiteral("/a")).removeRecursively());
    shown.clear();
    kinds.clear();
    grid->Controller().miReplaceBySymbolicLinksClick();
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("This file system does not allow the creation of symbolic "
                                                         "links.")});
    EXPECT_EQ(kinds, std::vector<int>{eMsgDlgKind::Warning});
    EXPECT_EQ(grid->Results().AttachedJob(), nullptr);

    // Where they can: the job on its thread, the faults cleared first.
    grid->Results().UnselectItem(d1);
    grid->Results().SelectItem(d2);
    shown.clear();
    grid->Controller().miReplaceBySymbolicLinksClick();
    WaitForJob();
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/b/d2")).isSymLink());
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/b/d2")).symLinkTarget(), root + QStringLiteral("/b/m2"));
    EXPECT_EQ(State(faulty), 0);
    EXPECT_EQ(shown, std::vector<QString>{T(11495)});
}

TEST_F(ScanGridFileActionsTest, FolderDeletions)
{
    folders = {root + QStringLiteral("/src"), QStringLiteral("#Phone/Card"), root + QStringLiteral("/missing")};
    Make(sCriteria());
    TScanItem* master = File(QStringLiteral("src/a/m"), "abc");
    TScanItem* copy = File(QStringLiteral("src/b/d"), "abc");
    TScanItem* faulty = File(QStringLiteral("src/c/f"), "abc");
    Show({{master, copy, faulty}});
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/src/empty/inner")));
    StateOf(faulty).fileState = 1;
    grid->Results().SelectItem(copy);

    // The folders of the selection, after their question.
    answers = {mrNo};
    grid->Controller().miSelDeleteDirsClick();
    EXPECT_EQ(shown, std::vector<QString>{T(11295)});
    EXPECT_TRUE(Exists(QStringLiteral("src/b")));
    Remember(main.removeDupl.get(), true);
    shown.clear();
    grid->Controller().miSelDeleteDirsClick();
    WaitForJob();
    EXPECT_FALSE(Exists(QStringLiteral("src/b")));
    EXPECT_EQ(State(copy), 3);
    EXPECT_EQ(State(faulty), 0);

    // The empty folders of the search's folders, the portable device's left
    // out; the fault marks stay.
    StateOf(faulty).fileState = 1;
    shown.clear();
    answers = {mrNo};
    grid->Controller().miDeleteEmptyDirsClick();
    EXPECT_EQ(shown, std::vector<QString>{T(12216)});
    EXPECT_TRUE(Exists(QStringLiteral("src/empty/inner")));
    shown.clear();
    answers = {mrYes};
    grid->Controller().miDeleteEmptyDirsClick();
    WaitForJob();
    EXPECT_FALSE(Exists(QStringLiteral("src/empty")));
    EXPECT_EQ(State(faulty), 1);
    const auto entries = Entries(QStringLiteral("DeleteEmptyDir"));
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const QString& e) { return e.contains(QStringLiteral("#Phone")); }),
              0);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [&](const QString& e) { return e.contains(root + QStringLiteral("/missing")); }),
              1);
    // Asked again: no answer is remembered.
    const QString end = T(11495) + QStringLiteral("\r\n\r\n2 folders have been deleted.");
    EXPECT_EQ(shown, (std::vector<QString>{T(12216), end}));
}

// A search for identical files on a scratch tree, its groups on a page:
// duplicates deleted to the Trash, another moved, another copied onto a file
// that is there already.
TEST_F(ScanGridFileActionsTest, AnIdenticalFilesSearchFromItsPage)
{
    QByteArray base;
    ASSERT_TRUE(EncodeFileName(root, base));
    // Names that are not UTF-8 among them.
    TIdenticalFilesSearch files(root);
    const auto write = [&](const QByteArray& relative, const QByteArray& content) {
        EXPECT_TRUE(files.Write(relative, content));
    };
    const QByteArray one = testutil::PseudoRandomBytes(9000, 1);
    const QByteArray two = testutil::PseudoRandomBytes(5000, 2);
    const QByteArray three = testutil::PseudoRandomBytes(3000, 3);
    for (const char* name : {"a/one", "b/one\xe9", "b/one copy", "b/one again"})
        write(name, one);
    for (const char* name : {"a/two", "c/tw\xf6", "c/two copy"})
        write(name, two);
    for (const char* name : {"d/three", "d/thr\xff" "ee"})
        write(name, three);
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/copies")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/moved")));
    TScan* search = files.Create(thumbnails.path(), &autoHideEmptyGroups);
    ASSERT_NE(search, nullptr);
    auto page = std::make_unique<GridPage>();
    GridPage* const shownPage = page.get();
    TScanResults pageResults(search);
    pageResults.ObserveSearch();
    pageResults.AddView(page.get());
    auto pageGrid = std::make_unique<TScanDrawGrid>(search, nullptr, &main, pageResults);
    pageGrid->SetGridPage(page.get());
    page->grid = pageGrid.get();
    search->BuildPage(std::move(page));
    ASSERT_TRUE(WaitForObservedEnd(*search, 20000));
    ASSERT_EQ(pageGrid->Results().Groups().size(), 3u);
    // Each group's files after its master (column 1), by the group's size.
    std::map<std::uint64_t, std::vector<TScanItem*>> others;
    std::vector<TScanItem*> masters;
    for (const TGroupItems* group : pageGrid->Results().Groups()) {
        masters.push_back(pageGrid->Results().States().GetVisibleItem(*group, 0));
        for (int n = 1; n < pageGrid->Results().States().GetVisibleCount(*group); ++n) {
            TScanItem* other = pageGrid->Results().States().GetVisibleItem(*group, n);
            others[other->size].push_back(other);
        }
    }
    ASSERT_EQ(others[9000].size(), 3u);
    ASSERT_EQ(others[5000].size(), 2u);
    ASSERT_EQ(others[3000].size(), 1u);
    // By the bytes of the path: QFileInfo would take a lone surrogate for U+FFFD.
    const auto present = [](const QString& path) { return ::access(testutil::PathBytes(path).constData(), F_OK) == 0; };
    const auto wait = [&] {
        while (pageGrid->Results().AttachedJob() != nullptr)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };

    // Duplicates, and one group whole, to the Trash: no question with the
    // answers remembered, no message after a delete without faults.
    autoHideEmptyGroups = true;
    Remember(main.removeDupl.get(), true);
    Remember(main.removeAll.get(), true);
    const auto* whole = static_cast<const TGroupItems*>(others[3000][0]->display->group);
    const std::vector<TScanItem*> deleted = {others[9000][0], others[9000][1], others[5000][0], whole->items[0],
                                             whole->items[1]};
    std::vector<QString> deletedPaths;
    for (TScanItem* item : deleted) {
        pageGrid->Results().SelectItem(item);
        deletedPaths.push_back(item->GetItemPathFilename());
    }
    pageGrid->Controller().miSelDeleteFilesClick();
    wait();
    EXPECT_TRUE(shown.empty());
    for (const QString& path : deletedPaths)
        EXPECT_FALSE(present(path)) << DisplayFileName(path).toStdString();
    EXPECT_EQ(testutil::FolderEntries(base + "/data/Trash/files").size(), 5u);
    for (const TScanItem* master : masters) {
        const QString path = master->GetItemPathFilename();
        EXPECT_EQ(present(path), master->display->group != whole) << DisplayFileName(path).toStdString();
    }
    EXPECT_EQ(search->RecoveredVolume(), 2u * 9000 + 5000 + 2 * 3000);
    // The emptied group has left the page; the others show what is left.
    ASSERT_EQ(pageGrid->Results().Groups().size(), 2u);
    for (const TGroupItems* group : pageGrid->Results().Groups())
        EXPECT_EQ(pageGrid->Results().States().GetVisibleCount(*group), 2);

    // Another selection moved to a folder.
    auto chooser = std::make_shared<FakeChooser>();
    pageGrid->Controller().SetFolderChooser(chooser);
    chooser->chosen = root + QStringLiteral("/moved");
    TScanItem* moved = others[9000][2];
    const QString movedFrom = moved->GetItemPathFilename();
    pageGrid->Results().UnselectAll();
    pageGrid->Results().SelectItem(moved);
    pageGrid->Controller().miSelMoveToDirClick();
    wait();
    EXPECT_EQ(pageGrid->Results().States().Read(moved).fileState, 4);
    EXPECT_TRUE(present(root + QStringLiteral("/moved/") + moved->name.ToString()));
    EXPECT_FALSE(present(movedFrom));

    // A copy onto a file that is there: the mark and the warning.
    TScanItem* copy = others[5000][1];
    const QString target = root + QStringLiteral("/copies/") + copy->name.ToString();
    {
        QByteArray bytes;
        ASSERT_TRUE(EncodeFileName(target, bytes));
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    shown.clear();
    kinds.clear();
    chooser->chosen = root + QStringLiteral("/copies");
    pageGrid->Results().UnselectAll();
    pageGrid->Results().SelectItem(copy);
    pageGrid->Controller().miSelCopyToDirClick();
    wait();
    EXPECT_EQ(pageGrid->Results().States().Read(copy).fileState, 1);
    EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(target)), QByteArray());
    EXPECT_EQ(shown, std::vector<QString>{T(11494) + u' ' + T(11496) + QStringLiteral("\r\n") + T(11497)});
    EXPECT_EQ(kinds, std::vector<int>{eMsgDlgKind::Warning});
    shownPage->grid = nullptr;
    pageGrid.reset();
    // Qt's removal of the scratch folder would lose the names that are not UTF-8.
    for (const QByteArray& name : testutil::FolderEntries(base))
        testutil::RemoveBytesTree(base + '/' + name);
    pageGrid.reset();
}

} // namespace
} // namespace scantest
