// The results grid's selection commands: what each selects, unselects or
// toggles among the visible files, with hidden, deleted, moved and faulty
// files about; the selection of a folder; a file job that runs while the
// selection changes; and the commands as a user gives them on the page of a
// real search.

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/Lang.h"
#include "common/EventWait.h"
#include "common/ScanFakes.h"
#include "common/TestUtil.h"
#include "lib/LibGenSizeTexts.h"
#include "widgets/PopupMenu.h"
#include "results/IdenticalFilesSearch.h"
#include "results/ScanGrid2.h"
#include "results/ScanGridFixture.h"
#include "results/ScanGridJobFixture.h"
#include "results/ScanGridMenu.h"
#include "results/ScanPage.h"
#include "results/SelectItemsForm.h"
#include "results/SelectedItems.h"

namespace scantest {
namespace {

// A file by its group's row and its index in the group's list (hidden
// files included).
using Id = std::pair<int, int>;
using Ids = std::vector<Id>;

// Four groups of identical files: row 1 four files (subgroups -, 3, 15, -;
// the master one of the searched files); row 2 three, the master hidden
// (subgroup 3, searched); row 3 four, the second deleted (subgroup 3), the
// third in fault (subgroup 5); row 4 three, the master in subgroup 0, the
// second moved. Each file's cache row records a size of its own beyond 32
// bits.
class ScanGridSelectCommandsTest : public ScanGridFixture
{
protected:
    void SetUp() override { Build(sScanParams()); }
    void Build(const sScanParams& params)
    {
        sCriteria criteria;
        criteria.Mode = 0;
        criteria.bSameContent = true;
        Make(criteria, params);
        Hand(0, {Group(0, 4, true), Group(0, 3, true), Group(0, 4), Group(0, 3)});
        for (int row = 1; row <= 4; ++row) {
            TGroupItems* group = grid->GetGroupOfRow(row);
            for (int i = 0; i < group->Count(); ++i)
                (*group)[i]->SetRowTimes(std::int64_t(Size({row, i})), (*group)[i]->RowWriteTime());
        }
        StateOf(File({2, 0})).hidden = 1;
        StateOf(File({3, 1})).fileState = 3;
        StateOf(File({3, 2})).fileState = 1;
        StateOf(File({4, 1})).fileState = 4;
        for (const auto& [id, subgroup] : {std::pair{Id{1, 1}, 3}, {Id{1, 2}, 15}, {Id{2, 0}, 3}, {Id{3, 1}, 3},
                                           {Id{3, 2}, 5}, {Id{4, 0}, 0}})
            StateOf(File(id)).highlightSubgroup = std::int16_t(subgroup);
        Show(1200, 700);
    }

    static std::uint64_t Size(Id id)
    {
        return 3'000'000'000ULL * std::uint64_t(id.first) + 7ULL * std::uint64_t(id.second + 1);
    }
    TScanItem* File(Id id) const { return (*grid->GetGroupOfRow(id.first))[id.second]; }
    // The selection in its order.
    Ids Selected() const
    {
        Ids ids;
        for (TScanItem* item : grid->SelectedItems) {
            const auto* group = static_cast<const TGroupItems*>(item->display->group);
            const auto row = std::find(grid->Groups->begin(), grid->Groups->end(), group) - grid->Groups->begin();
            const auto index = std::find(group->items.begin(), group->items.end(), item) - group->items.begin();
            ids.emplace_back(int(row) + 1, int(index));
        }
        return ids;
    }
    // The flags are set exactly for the listed files, the volume is the sum
    // of their sizes, and the status bar was told both last.
    void ExpectConsistent()
    {
        const Ids listed = Selected();
        std::uint64_t size = 0;
        for (int row = 1; row <= 4; ++row) {
            const TGroupItems* group = grid->GetGroupOfRow(row);
            for (int i = 0; i < group->Count(); ++i) {
                const bool in = std::find(listed.begin(), listed.end(), Id{row, i}) != listed.end();
                EXPECT_EQ(StateOf((*group)[i]).selected != 0, in) << row << "." << i;
                size += in ? Size({row, i}) : 0;
            }
        }
        EXPECT_EQ(grid->Results.SelectedSize, size);
        ASSERT_FALSE(Page()->selectionTexts.empty());
        EXPECT_EQ(Page()->selectionTexts.back(), std::make_pair(std::int32_t(listed.size()), size));
    }
};

struct sCommandCase
{
    const char* name;
    Ids before;                                      // selected first, in order
    std::vector<std::pair<Id, int>> marked;          // file states set after that
    std::function<void(TScanDrawGrid&)> command;
    Ids selected;                                    // afterwards, in order
    bool autoHide = false;                           // deleted and moved files hidden
};

void Key(TScanDrawGrid& g, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QTest::keyClick(&g, key, mods);
}

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

TEST_F(ScanGridSelectCommandsTest, EachCommandOverTheVisibleFiles)
{
    const auto clicked = [](int col, int row, void (TScanDrawGrid::*command)()) {
        return [=](TScanDrawGrid& g) {
            g.ClickCol = col;
            g.ClickRow = row;
            (g.*command)();
        };
    };
    const sCommandCase cases[] = {
        {"Select all: the present visible files",
         {{1, 1}},
         {},
         [](TScanDrawGrid& g) { Key(g, Qt::Key_A, kCtrl); },
         {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 0}, {3, 2}, {3, 3}, {4, 0}, {4, 2}}},
        {"Unselect all", {{1, 1}, {3, 2}}, {}, [](TScanDrawGrid& g) { Key(g, Qt::Key_U, kCtrl); }, {}},
        {"All except column 1: a hidden master leaves the new column 1 and itself out",
         {{1, 0}, {4, 0}},
         {},
         [](TScanDrawGrid& g) { Key(g, Qt::Key_W, kCtrl); },
         {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {3, 2}, {3, 3}, {4, 2}}},
        {"Entire groups: a deleted selected file counts for its group",
         {{2, 1}, {4, 0}},
         {{{4, 0}, 3}},
         [](TScanDrawGrid& g) { Key(g, Qt::Key_A, kCtrl | kShift); },
         {{2, 1}, {4, 0}, {2, 2}, {4, 2}}},
        {"The searched files outside the mode of searched files: none",
         {{1, 1}},
         {},
         [](TScanDrawGrid& g) { g.Menu->Run("miSelectSearchedFiles"); },
         {}},
        {"In fault: state 1 only, nothing else kept",
         {{1, 1}},
         {{{1, 3}, 1}},
         [](TScanDrawGrid& g) { g.Menu->Run("miSelectInFault"); },
         {{1, 3}, {3, 2}}},
        {"Colour 3 joins the selection: the files painted in it that are shown and present",
         {{3, 3}},
         {},
         [](TScanDrawGrid& g) { Key(g, Qt::Key_3, kCtrl); },
         {{3, 3}, {1, 1}, {1, 2}}},
        {"Colour 3 with Shift held on the numeric pad too",
         {},
         {},
         [](TScanDrawGrid& g) { Key(g, Qt::Key_3, kCtrl | kShift | Qt::KeypadModifier); },
         {{1, 1}, {1, 2}}},
        {"Colour 0", {}, {}, [](TScanDrawGrid& g) { Key(g, Qt::Key_0, kCtrl); }, {{4, 0}}},
        {"Colour 11 from its entry", {}, {}, [](TScanDrawGrid& g) { g.Menu->Run("miSelectHighlightedColor11"); }, {}},
        {"Any colour: every subgroup, subgroup 0 included",
         {},
         {},
         [](TScanDrawGrid& g) { Key(g, Qt::Key_Asterisk, kCtrl | Qt::KeypadModifier); },
         {{1, 1}, {1, 2}, {3, 2}, {4, 0}}},
        {"Reverse column 2: a deleted or moved file there is not selected",
         {{1, 1}, {2, 1}},
         {},
         clicked(2, 1, &TScanDrawGrid::miReverseColumnClick),
         {{2, 1}, {2, 2}}},
        {"Reverse column 2 with gone files hidden: the next files take their place",
         {{1, 1}, {2, 1}},
         {},
         clicked(2, 1, &TScanDrawGrid::miReverseColumnClick),
         {{2, 1}, {2, 2}, {3, 2}, {4, 2}},
         true},
        {"Reverse column 4: only the groups that have one",
         {},
         {},
         clicked(4, 3, &TScanDrawGrid::miReverseColumnClick),
         {{1, 3}, {3, 3}}},
        {"Reverse the line of row 3",
         {{1, 0}, {3, 0}},
         {},
         clicked(1, 3, &TScanDrawGrid::miReverseLineClick),
         {{1, 0}, {3, 2}, {3, 3}}},
        {"Reverse the line below the rows: nothing changes",
         {{1, 0}},
         {},
         clicked(1, 9, &TScanDrawGrid::miReverseLineClick),
         {{1, 0}}},
        {"Reverse the line beside the cells: nothing changes",
         {{1, 0}},
         {},
         clicked(-1, -1, &TScanDrawGrid::miReverseLineClick),
         {{1, 0}}},
        {"Reverse all: a selected file deleted since leaves",
         {{1, 1}, {3, 0}},
         {{{3, 0}, 3}},
         [](TScanDrawGrid& g) { Key(g, Qt::Key_I, kCtrl); },
         {{1, 0}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 0}, {4, 2}}},
        {"Reverse all twice: the selection back but its deleted and moved files",
         {{1, 1}, {3, 0}, {4, 2}, {3, 3}},
         {{{3, 0}, 3}, {{4, 2}, 4}},
         [](TScanDrawGrid& g) {
             g.ReverseSelection();
             g.ReverseSelection();
         },
         {{1, 1}, {3, 3}}},
    };
    for (const sCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        autoHideEmptyGroups = c.autoHide;
        grid->UnselectAll();
        for (const Id& id : c.before)
            grid->SelectItem(File(id));
        std::vector<std::pair<Id, int>> restore;
        for (const auto& [id, state] : c.marked) {
            restore.emplace_back(id, int(StateOf(File(id)).fileState));
            StateOf(File(id)).fileState = std::uint8_t(state);
        }
        const std::size_t refreshes = Page()->selectionTexts.size();
        c.command(*grid);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_GT(Page()->selectionTexts.size(), refreshes);
        ExpectConsistent();
        for (const auto& [id, state] : restore)
            StateOf(File(id)).fileState = std::uint8_t(state);
    }
    autoHideEmptyGroups = false;
}

TEST_F(ScanGridSelectCommandsTest, SelectAllAndUnselectAllTellTheStatusBar)
{
    Key(*grid, Qt::Key_A, kCtrl);
    std::uint64_t present = 0;
    for (const Id& id : Ids{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 0}, {3, 2}, {3, 3}, {4, 0}, {4, 2}})
        present += Size(id);
    EXPECT_EQ(Page()->selectionTexts.back(), std::make_pair(std::int32_t(11), present));
    Key(*grid, Qt::Key_U, kCtrl);
    EXPECT_EQ(grid->Results.SelectedSize, 0U);
    EXPECT_EQ(Page()->selectionTexts.back(), std::make_pair(std::int32_t(0), std::uint64_t(0)));
}

TEST_F(ScanGridSelectCommandsTest, TheSearchedFilesOfASearchForListedFiles)
{
    sCriteria criteria;
    criteria.Mode = 0;
    criteria.bSameContent = true;
    sScanParams params;
    params.SearchFilesMode = true;
    Make(criteria, params);
    // Shown once a group mixes searched files with others.
    TGroupItems* first = Group(0, 3, true);
    TGroupItems* second = Pool(0)->NewGroup(Item(0, 100), Item(0, 100, true));
    second->AddItem(Item(0, 100, true));
    second->AddItem(Item(0, 100, true));
    Hand(0, {first, second});
    ASSERT_EQ(grid->GetGroupRowCount(), 2);
    StateOf((*second)[2]).hidden = 1;
    StateOf((*second)[3]).fileState = 3;
    grid->SelectItem((*first)[1]);
    grid->Menu->Run("miSelectSearchedFiles");
    EXPECT_EQ(std::vector<TScanItem*>(grid->SelectedItems.begin(), grid->SelectedItems.end()),
              (std::vector<TScanItem*>{(*first)[0], (*second)[1]}));
}

// Files in "/data", "/data/x", "/data/x/y", "/database", "/Data" and the
// root; a hidden and a deleted file in "/data".
class ScanGridSelectFolderTest : public ScanGridFixture
{
protected:
    void Build()
    {
        sCriteria criteria;
        criteria.Mode = 0;
        criteria.bSameContent = true;
        Make(criteria);
        const auto in = [this](const char* folder) {
            return Item(0, 10, false, QString(), QString::fromLatin1(folder));
        };
        data = in("/data");
        sub = in("/data/x");
        subSub = in("/data/x/y");
        database = in("/database");
        upper = in("/Data");
        root = in("");
        hidden = in("/data");
        deleted = in("/data");
        TGroupItems* first = Pool(0)->NewGroup(data, sub);
        first->AddItem(database);
        first->AddItem(hidden);
        TGroupItems* second = Pool(0)->NewGroup(upper, root);
        second->AddItem(subSub);
        second->AddItem(deleted);
        Hand(0, {first, second});
        StateOf(hidden).hidden = 1;
        StateOf(deleted).fileState = 3;
    }
    // The selection, in no particular order.
    std::vector<TScanItem*> Selected() const
    {
        std::vector<TScanItem*> items(grid->SelectedItems.begin(), grid->SelectedItems.end());
        std::sort(items.begin(), items.end());
        return items;
    }
    static std::vector<TScanItem*> Sorted(std::vector<TScanItem*> items)
    {
        std::sort(items.begin(), items.end());
        return items;
    }

    TScanItem* data = nullptr;
    TScanItem* sub = nullptr;
    TScanItem* subSub = nullptr;
    TScanItem* database = nullptr;
    TScanItem* upper = nullptr;
    TScanItem* root = nullptr;
    TScanItem* hidden = nullptr;
    TScanItem* deleted = nullptr;
};

TEST_F(ScanGridSelectFolderTest, WholeComponentsWithCaseOnlyWhereTheVolumeKeepsIt)
{
    Build();
    struct sCase
    {
        const char* folder;
        bool withSubfolders;
        std::vector<TScanItem*> selected;
    };
    const sCase cases[] = {
        {"/data", true, {data, sub, subSub}},
        {"/data", false, {data}},
        {"/data/", true, {data, sub, subSub}},
        {"/data/", false, {data}},
        {"/data/x/", false, {sub}},
        {"/dat", true, {}},
        {"/Data", true, {upper}},
        {"/DATA", true, {}},
        {"/", false, {root}},
        {"/", true, {data, sub, database, upper, root, subSub}},
        {"", true, {}},
        {"", false, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.withSubfolders ? " with subfolders" : ""));
        grid->UnselectAll();
        grid->SelectItemsInFolder(QString::fromLatin1(c.folder), c.withSubfolders);
        EXPECT_EQ(Selected(), Sorted(c.selected));
        EXPECT_EQ(Page()->selectionTexts.back().first, std::int32_t(c.selected.size()));
    }
    // What was selected stays.
    grid->UnselectAll();
    grid->SelectItem(database);
    grid->SelectItemsInFolder(QStringLiteral("/data"), false);
    EXPECT_EQ(std::vector<TScanItem*>(grid->SelectedItems.begin(), grid->SelectedItems.end()),
              (std::vector<TScanItem*>{database, data}));
}

TEST_F(ScanGridSelectFolderTest, AVolumeThatFoldsNamesComparesWithoutCase)
{
    caseFolding = [](const QString& path) {
        return path.startsWith(QStringLiteral("/Data")) || path == QStringLiteral("/data");
    };
    Build();
    grid->SelectItemsInFolder(QStringLiteral("/DATA"), true);
    // "/data/x" and below lie on a volume that keeps case.
    EXPECT_EQ(Selected(), Sorted({data, upper}));
}

// A file job works on the files it was started with while the user
// reverses the selection.
using ScanGridSelectJobTest = ScanGridJobFixture;

TEST_F(ScanGridSelectJobTest, AJobKeepsItsOwnFilesWhileTheSelectionIsReversed)
{
    TScanItem* master = File(QStringLiteral("m"), "0123456789");
    TScanItem* first = File(QStringLiteral("a"), "0123456789");
    TScanItem* kept = File(QStringLiteral("b"), "0123456789");
    TScanItem* otherMaster = File(QStringLiteral("n"), "abcdef");
    TScanItem* second = File(QStringLiteral("c"), "abcdef");
    Show({{master, first, kept}, {otherMaster, second}});
    ScanGridFixture::Show(800, 500);
    grid->SelectItem(first);
    grid->SelectItem(second);
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    TJobTh::BeforeEachFile = [&](std::size_t index) {
        if (index == 1) {
            reached.set_value();
            released.wait();
        }
    };
    sJobParams params;
    params.Items = &grid->SelectedItems;
    ASSERT_TRUE(grid->Results.StartJob(eJobKind::DeleteFiles, params));
    reached.get_future().wait();
    Key(*grid, Qt::Key_I, kCtrl);
    const std::vector<TScanItem*> reversed{master, kept, otherMaster};
    EXPECT_EQ(std::vector<TScanItem*>(grid->SelectedItems.begin(), grid->SelectedItems.end()), reversed);
    release.set_value();
    while (grid->Job != nullptr)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    TJobTh::BeforeEachFile = {};

    EXPECT_EQ(State(first), 3);
    EXPECT_EQ(State(second), 3);
    EXPECT_FALSE(Exists(QStringLiteral("a")));
    EXPECT_FALSE(Exists(QStringLiteral("c")));
    for (TScanItem* item : reversed)
        EXPECT_EQ(State(item), 0);
    EXPECT_TRUE(Exists(QStringLiteral("m")) && Exists(QStringLiteral("b")) && Exists(QStringLiteral("n")));
    EXPECT_EQ(scan->RecoveredVolume(), 16U);
    EXPECT_EQ(std::vector<TScanItem*>(grid->SelectedItems.begin(), grid->SelectedItems.end()), reversed);
    EXPECT_EQ(grid->Results.SelectedSize, master->RowSize() + kept->RowSize() + otherMaster->RowSize());
    EXPECT_TRUE(shown.empty());
}

// The user selects on the page of an identical-files search of a scratch
// tree: three groups (two, three and four copies of 1000, 2000 and 3000
// bytes), a name that is not UTF-8 among them.
TEST_F(ScanGridSelectCommandsTest, AUserSelectsOnThePageOfASearch)
{
    UseTexts();
    QTemporaryDir scratch;
    QFrame templates;
    QWidget window;
    TIdenticalFilesSearch searchFiles(scratch.path());
    const char* const names[] = {"Oak", "birch", "Cedar\xe9", "elm"};
    for (int count = 2; count <= 4; ++count) {
        const QByteArray content = testutil::PseudoRandomBytes(std::size_t(1000 * (count - 1)), std::uint64_t(count));
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(searchFiles.Write(QByteArray("g") + QByteArray::number(count) + '/' + names[i], content));
    }
    TScan* search = searchFiles.Create(thumbnails.path());
    ASSERT_NE(search, nullptr);
    window.resize(1400, 900);
    TScanPage* page = BuildScanPage(*search, templates, &window, &main);
    window.show();
    ASSERT_TRUE(WaitForObservedEnd(*search, 20000));
    Pump();
    TScanDrawGrid& g = *page->dgScan;
    page->SetVisible(true);
    g.resize(1300, 800);
    g.setFocus();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return g.GetGroupRowCount() == 3; }, 20000));
    const auto cards = [&](const std::function<bool(int col)>& selected) {
        for (int row = 1; row <= 3; ++row)
            for (int col = 1; g.GetItemAt(col, row) != nullptr; ++col)
                EXPECT_EQ(g.Results.States.Read(g.GetItemAt(col, row)).selected != 0, selected(col)) << col << ", " << row;
    };
    const auto statusText = [&] { return page->sbPanels[0]->text(); };

    // Ctrl+W: the duplicates' volume, 1000 + 2 x 2000 + 3 x 3000 bytes in 6 files.
    QTest::keyClick(&g, Qt::Key_W, kCtrl);
    cards([](int col) { return col >= 2; });
    EXPECT_EQ(statusText(), ByteSizeToStr(14000, 2, QStringLiteral(" ")) + GetLangText(11041) + QStringLiteral(" (6)"));
    // Ctrl+I: the masters.
    QTest::keyClick(&g, Qt::Key_I, kCtrl);
    cards([](int col) { return col == 1; });
    EXPECT_EQ(statusText(), ByteSizeToStr(6000, 2, QStringLiteral(" ")) + GetLangText(11041) + QStringLiteral(" (3)"));

    // A right-click on a card of column 2, then Select > "Reverse the column".
    const QPoint at = g.CellRect(2, 2).center();
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, g.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(g.viewport(), &context);
    Pump();
    ASSERT_TRUE(g.pmGrid->isVisible());
    auto* select = g.findChild<QMenu*>(QStringLiteral("miSelect"));
    ASSERT_NE(select, nullptr);
    QTest::mouseClick(g.pmGrid, Qt::LeftButton, {}, g.pmGrid->actionGeometry(select->menuAction()).center());
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return select->isVisible(); }, 5000));
    QAction* reverse = g.Menu->Find("miReverseColumn");
    ASSERT_TRUE(reverse->isVisible() && reverse->isEnabled());
    QTest::mouseClick(select, Qt::LeftButton, {}, select->actionGeometry(reverse).center());
    Pump();
    EXPECT_FALSE(g.pmGrid->isVisible());
    cards([](int col) { return col <= 2; });

    // Digit 3 on two selected files, Escape, then Ctrl+3.
    TScanItem* a = g.GetItemAt(2, 1);
    TScanItem* b = g.GetItemAt(2, 3);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(2, 1).center());
    QTest::mouseClick(g.viewport(), Qt::LeftButton, kCtrl, g.CellRect(2, 3).center());
    QTest::keyClick(&g, Qt::Key_3);
    QTest::keyClick(&g, Qt::Key_Escape);
    EXPECT_TRUE(g.SelectedItems.empty());
    EXPECT_TRUE(statusText().isEmpty());
    QTest::keyClick(&g, Qt::Key_3, kCtrl);
    EXPECT_EQ(std::vector<TScanItem*>(g.SelectedItems.begin(), g.SelectedItems.end()), (std::vector<TScanItem*>{a, b}));

    // Shift+S twice: one assistant.
    QTest::keyClick(&g, Qt::Key_S, kShift);
    QPointer<TfSelectItems> form = g.SelectItemsForm;
    ASSERT_FALSE(form.isNull());
    QTest::keyClick(&g, Qt::Key_S, kShift);
    EXPECT_EQ(g.SelectItemsForm, form);
    EXPECT_EQ(window.findChildren<TfSelectItems*>().size(), 1);
    delete form.data();
}

} // namespace
} // namespace scantest
