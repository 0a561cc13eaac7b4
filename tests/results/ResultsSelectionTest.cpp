// The selection commands of a search's results without any widget: what each
// selects, unselects or toggles among the visible files, with hidden,
// deleted, moved and faulty files about; the selection of a folder; a file
// job that runs while the selection changes; the selection's building
// blocks; and the list of selected files itself.

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/MsgDlg.h"
#include "common/TestUtil.h"
#include "platform/FileActions.h"
#include "platform/WinError.h"
#include "results/FileJob.h"
#include "results/ResultsFixture.h"
#include "results/SelectedItems.h"

namespace scantest {
namespace {

// A file by its group's place (from 1) and its index in the group's list
// (hidden files included).
using Id = std::pair<int, int>;
using Ids = std::vector<Id>;

// Four groups of identical files: group 1 four files (subgroups -, 3, 15, -;
// the master one of the searched files); group 2 three, the master hidden
// (subgroup 3, searched); group 3 four, the second deleted (subgroup 3), the
// third in fault (subgroup 5); group 4 three, the master in subgroup 0, the
// second moved. Each file's cache row records a size of its own beyond 32
// bits.
class ResultsSelectCommandsTest : public ResultsFixture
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
        for (int place = 1; place <= 4; ++place) {
            TGroupItems* group = GroupAt(place);
            for (int i = 0; i < group->Count(); ++i)
                (*group)[i]->SetRowTimes(std::int64_t(Size({place, i})), (*group)[i]->RowWriteTime());
        }
        StateOf(File({2, 0})).hidden = 1;
        StateOf(File({3, 1})).fileState = 3;
        StateOf(File({3, 2})).fileState = 1;
        StateOf(File({4, 1})).fileState = 4;
        for (const auto& [id, subgroup] : {std::pair{Id{1, 1}, 3}, {Id{1, 2}, 15}, {Id{2, 0}, 3}, {Id{3, 1}, 3},
                                           {Id{3, 2}, 5}, {Id{4, 0}, 0}})
            StateOf(File(id)).highlightSubgroup = std::int16_t(subgroup);
    }

    static std::uint64_t Size(Id id)
    {
        return 3'000'000'000ULL * std::uint64_t(id.first) + 7ULL * std::uint64_t(id.second + 1);
    }
    TScanItem* File(Id id) const { return (*GroupAt(id.first))[id.second]; }
    // The selection in its order.
    Ids Selected() const
    {
        Ids ids;
        const TGroupList& groups = results->Groups();
        for (TScanItem* item : results->SelectedItems()) {
            const auto* group = static_cast<const TGroupItems*>(item->display->group);
            const auto place = std::find(groups.begin(), groups.end(), group) - groups.begin();
            const auto index = std::find(group->items.begin(), group->items.end(), item) - group->items.begin();
            ids.emplace_back(int(place) + 1, int(index));
        }
        return ids;
    }
    // The flags are set exactly for the listed files, the volume is the sum
    // of their sizes, and the view was told both last.
    void ExpectConsistent()
    {
        const Ids listed = Selected();
        std::uint64_t size = 0;
        for (int place = 1; place <= 4; ++place) {
            const TGroupItems* group = GroupAt(place);
            for (int i = 0; i < group->Count(); ++i) {
                const bool in = std::find(listed.begin(), listed.end(), Id{place, i}) != listed.end();
                EXPECT_EQ(StateOf((*group)[i]).selected != 0, in) << place << "." << i;
                size += in ? Size({place, i}) : 0;
            }
        }
        EXPECT_EQ(results->SelectedSize(), size);
        ASSERT_FALSE(view.selections.empty());
        EXPECT_EQ(view.selections.back(), std::make_pair(std::int32_t(listed.size()), size));
    }
};

struct sCommandCase
{
    const char* name;
    Ids before;                                      // selected first, in order
    std::vector<std::pair<Id, int>> marked;          // file states set after that
    std::function<void(TScanResults&)> command;
    Ids selected;                                    // afterwards, in order
    bool autoHide = false;                           // deleted and moved files hidden
};

TEST_F(ResultsSelectCommandsTest, EachCommandOverTheVisibleFiles)
{
    const sCommandCase cases[] = {
        {"Select all: the present visible files",
         {{1, 1}},
         {},
         [](TScanResults& r) { r.SelectAll(); },
         {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 0}, {3, 2}, {3, 3}, {4, 0}, {4, 2}}},
        {"Unselect all", {{1, 1}, {3, 2}}, {}, [](TScanResults& r) { r.UnselectAll(); }, {}},
        {"All except column 1: a hidden master leaves the new column 1 and itself out",
         {{1, 0}, {4, 0}},
         {},
         [](TScanResults& r) { r.SelectAllExceptMaster(); },
         {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {3, 2}, {3, 3}, {4, 2}}},
        {"Entire groups: a deleted selected file counts for its group",
         {{2, 1}, {4, 0}},
         {{{4, 0}, 3}},
         [](TScanResults& r) { r.SelectEntireGroups(); },
         {{2, 1}, {4, 0}, {2, 2}, {4, 2}}},
        {"The searched files outside the mode of searched files: none",
         {{1, 1}},
         {},
         [](TScanResults& r) { r.SelectSearchedFiles(); },
         {}},
        {"In fault: state 1 only, nothing else kept",
         {{1, 1}},
         {{{1, 3}, 1}},
         [](TScanResults& r) { r.SelectInFault(); },
         {{1, 3}, {3, 2}}},
        {"Colour 3 joins the selection: the files painted in it that are shown and present",
         {{3, 3}},
         {},
         [](TScanResults& r) { r.SelectHighlighted(3); },
         {{3, 3}, {1, 1}, {1, 2}}},
        {"Colour 3 alone", {}, {}, [](TScanResults& r) { r.SelectHighlighted(3); }, {{1, 1}, {1, 2}}},
        {"Colour 0", {}, {}, [](TScanResults& r) { r.SelectHighlighted(0); }, {{4, 0}}},
        {"Colour 11", {}, {}, [](TScanResults& r) { r.SelectHighlighted(11); }, {}},
        {"Any colour: every subgroup, subgroup 0 included",
         {},
         {},
         [](TScanResults& r) { r.SelectHighlighted(-1); },
         {{1, 1}, {1, 2}, {3, 2}, {4, 0}}},
        {"Reverse column 2: a deleted or moved file there is not selected",
         {{1, 1}, {2, 1}},
         {},
         [](TScanResults& r) { r.ReverseColumn(1); },
         {{2, 1}, {2, 2}}},
        {"Reverse column 2 with gone files hidden: the next files take their place",
         {{1, 1}, {2, 1}},
         {},
         [](TScanResults& r) { r.ReverseColumn(1); },
         {{2, 1}, {2, 2}, {3, 2}, {4, 2}},
         true},
        {"Reverse column 4: only the groups that have one",
         {},
         {},
         [](TScanResults& r) { r.ReverseColumn(3); },
         {{1, 3}, {3, 3}}},
        {"Reverse the line of group 3",
         {{1, 0}, {3, 0}},
         {},
         [this](TScanResults& r) { r.ReverseGroup(*GroupAt(3)); },
         {{1, 0}, {3, 2}, {3, 3}}},
        {"Reverse all: a selected file deleted since leaves",
         {{1, 1}, {3, 0}},
         {{{3, 0}, 3}},
         [](TScanResults& r) { r.ReverseSelection(); },
         {{1, 0}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 0}, {4, 2}}},
        {"Reverse all twice: the selection back but its deleted and moved files",
         {{1, 1}, {3, 0}, {4, 2}, {3, 3}},
         {{{3, 0}, 3}, {{4, 2}, 4}},
         [](TScanResults& r) {
             r.ReverseSelection();
             r.ReverseSelection();
         },
         {{1, 1}, {3, 3}}},
    };
    for (const sCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        autoHideEmptyGroups = c.autoHide;
        results->UnselectAll();
        for (const Id& id : c.before)
            results->SelectItem(File(id));
        results->Commit();
        std::vector<std::pair<Id, int>> restore;
        for (const auto& [id, state] : c.marked) {
            restore.emplace_back(id, int(StateOf(File(id)).fileState));
            StateOf(File(id)).fileState = std::uint8_t(state);
        }
        const std::size_t told = view.selections.size();
        c.command(*results);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_GT(view.selections.size(), told);
        ExpectConsistent();
        for (const auto& [id, state] : restore)
            StateOf(File(id)).fileState = std::uint8_t(state);
    }
    autoHideEmptyGroups = false;
}

TEST_F(ResultsSelectCommandsTest, TheSearchedFilesOfASearchForListedFiles)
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
    ASSERT_EQ(results->Groups().size(), 2u);
    StateOf((*second)[2]).hidden = 1;
    StateOf((*second)[3]).fileState = 3;
    results->SelectItem((*first)[1]);
    results->SelectSearchedFiles();
    EXPECT_EQ(std::vector<TScanItem*>(results->SelectedItems().begin(), results->SelectedItems().end()),
              (std::vector<TScanItem*>{(*first)[0], (*second)[1]}));
}

// Files in "/data", "/data/x", "/data/x/y", "/database", "/Data" and the
// root; a hidden and a deleted file in "/data".
class ResultsSelectFolderTest : public ResultsFixture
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
        std::vector<TScanItem*> items(results->SelectedItems().begin(), results->SelectedItems().end());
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

TEST_F(ResultsSelectFolderTest, WholeComponentsWithCaseOnlyWhereTheVolumeKeepsIt)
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
        results->UnselectAll();
        results->SelectItemsInFolder(QString::fromLatin1(c.folder), c.withSubfolders);
        EXPECT_EQ(Selected(), Sorted(c.selected));
        EXPECT_EQ(view.selections.back().first, std::int32_t(c.selected.size()));
    }
    // What was selected stays.
    results->UnselectAll();
    results->SelectItem(database);
    results->SelectItemsInFolder(QStringLiteral("/data"), false);
    EXPECT_EQ(std::vector<TScanItem*>(results->SelectedItems().begin(), results->SelectedItems().end()),
              (std::vector<TScanItem*>{database, data}));
}

TEST_F(ResultsSelectFolderTest, AVolumeThatFoldsNamesComparesWithoutCase)
{
    caseFolding = [](const QString& path) {
        return path.startsWith(QStringLiteral("/Data")) || path == QStringLiteral("/data");
    };
    Build();
    results->SelectItemsInFolder(QStringLiteral("/DATA"), true);
    // "/data/x" and below lie on a volume that keeps case.
    EXPECT_EQ(Selected(), Sorted({data, upper}));
}


// A file job works on the files it was started with while the user
// reverses the selection: files of a scratch tree, as a search records them.
class ResultsSelectJobTest : public ResultsFixture
{
protected:
    void SetUp() override
    {
        ResultsFixture::SetUp();
        SetMsgDlgHandler([this](const QString& text, int, int, int, QObject*) {
            shown.push_back(text);
            return mrOk;
        });
    }
    // A file of the scratch folder with the content, as a search records it.
    TScanItem* File(const QString& name, const QByteArray& content)
    {
        sExpectedFacts facts;
        EXPECT_EQ(ReadFileFacts(testutil::WriteFile(scratch, name, content), facts), ERROR_SUCCESS);
        TScanItem* item = Item(0, std::uint64_t(content.size()), false, name, scratch.path());
        item->SetIdentity({facts.inode, facts.device, true});
        item->writeTime = facts.writeTime;
        return item;
    }
    int State(const TScanItem* item) { return StateOf(item).fileState; }
    bool Exists(const QString& relative) const { return QFileInfo::exists(scratch.path() + u'/' + relative); }

    QTemporaryDir scratch;
    std::vector<QString> shown;
};

TEST_F(ResultsSelectJobTest, AJobKeepsItsOwnFilesWhileTheSelectionIsReversed)
{
    TScanItem* master = File(QStringLiteral("m"), "0123456789");
    TScanItem* first = File(QStringLiteral("a"), "0123456789");
    TScanItem* kept = File(QStringLiteral("b"), "0123456789");
    TScanItem* otherMaster = File(QStringLiteral("n"), "abcdef");
    TScanItem* second = File(QStringLiteral("c"), "abcdef");
    TGroupItems* one = Pool(0)->NewGroup(master, first);
    one->AddItem(kept);
    Hand(0, {one, Pool(0)->NewGroup(otherMaster, second)});
    results->SelectItem(first);
    results->SelectItem(second);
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
    params.Items = &results->SelectedItems();
    ASSERT_TRUE(results->StartJob(eJobKind::DeleteFiles, params));
    reached.get_future().wait();
    results->ReverseSelection();
    const std::vector<TScanItem*> reversed{master, kept, otherMaster};
    EXPECT_EQ(std::vector<TScanItem*>(results->SelectedItems().begin(), results->SelectedItems().end()), reversed);
    release.set_value();
    // The completion is the event the thread posts; nothing else ends the wait.
    while (results->AttachedJob() != nullptr)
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
    EXPECT_EQ(std::vector<TScanItem*>(results->SelectedItems().begin(), results->SelectedItems().end()), reversed);
    EXPECT_EQ(results->SelectedSize(), master->RowSize() + kept->RowSize() + otherMaster->RowSize());
    EXPECT_TRUE(shown.empty());
}

using Cell = std::pair<int, int>;
using Cells = std::vector<Cell>;

// Three groups of identical files: group 1 three files, group 2 four (the
// third deleted), group 3 two (the second moved). Each file's cache row
// records a size of its own, beyond 32 bits. A file is named by its cell as
// the grid shows it: its place among the visible files of its group (from
// 1), and its group's place.
class ResultsBuildingBlocksTest : public ResultsFixture
{
protected:
    void SetUp() override
    {
        sCriteria criteria;
        criteria.Mode = 0;
        criteria.bSameContent = true;
        Make(criteria);
        Hand(0, {Group(0, 3), Group(0, 4), Group(0, 2)});
        for (int row = 1; row <= 3; ++row) {
            TGroupItems* group = GroupAt(row);
            for (int i = 0; i < group->Count(); ++i)
                (*group)[i]->SetRowTimes(std::int64_t(RowSize(i + 1, row)), (*group)[i]->RowWriteTime());
        }
        StateOf(At(3, 2)).fileState = 3;
        StateOf(At(2, 3)).fileState = 4;
    }

    static std::uint64_t RowSize(int col, int row) { return 5'000'000'000ULL * std::uint64_t(row) + 1000ULL * col; }
    TScanItem* At(int col, int row) const { return (*GroupAt(row))[col - 1]; }
    // The cells of the selection, in selection order.
    Cells Selected()
    {
        Cells cells;
        for (TScanItem* item : results->SelectedItems()) {
            const auto* group = static_cast<const TGroupItems*>(item->display->group);
            const TGroupList& groups = results->Groups();
            const int row = int(std::find(groups.begin(), groups.end(), group) - groups.begin()) + 1;
            int col = 0;
            for (TScanItem* other : group->items) {
                if (States().IsHiddenOrGone(other, group->AutoHide()))
                    continue;
                ++col;
                if (other == item)
                    break;
            }
            cells.emplace_back(col, row);
        }
        return cells;
    }
    // The selected flags are set exactly for the listed files, and the
    // volume is the sum of their rows' sizes.
    void ExpectConsistent()
    {
        std::uint64_t size = 0;
        for (int row = 1; row <= 3; ++row) {
            TGroupItems* group = GroupAt(row);
            for (int i = 0; i < group->Count(); ++i) {
                TScanItem* item = (*group)[i];
                const bool listed = std::find(results->SelectedItems().begin(), results->SelectedItems().end(), item)
                                    != results->SelectedItems().end();
                EXPECT_EQ(StateOf(item).selected != 0, listed) << "cell " << i + 1 << ", " << row;
                if (listed)
                    size += RowSize(i + 1, row);
            }
        }
        EXPECT_EQ(results->SelectedSize(), size);
    }
};

TEST_F(ResultsBuildingBlocksTest, BuildingBlocksKeepListFlagsAndVolumeTogether)
{
    // Only present files and files in fault are ever selected.
    StateOf(At(1, 1)).fileState = 1;
    for (TScanItem* item : {At(1, 1), At(2, 1), At(3, 2), At(2, 3), At(2, 1)})
        results->SelectItem(item);
    EXPECT_EQ(Selected(), (Cells{{1, 1}, {2, 1}}));
    ExpectConsistent();
    // Toggling a file on and off leaves the volume as it was, whatever the
    // sizes (these pass 32 bits).
    const std::uint64_t before = results->SelectedSize();
    results->SelectItem(At(4, 2));
    EXPECT_EQ(results->SelectedSize(), before + RowSize(4, 2));
    results->UnselectItem(At(4, 2));
    results->UnselectItem(At(4, 2));
    EXPECT_EQ(results->SelectedSize(), before);
    // Taking out a file keeps the others in their order.
    results->SelectItem(At(1, 3));
    results->UnselectItem(At(2, 1));
    results->SelectItem(At(2, 1));
    EXPECT_EQ(Selected(), (Cells{{1, 1}, {1, 3}, {2, 1}}));
    ExpectConsistent();

    // Clearing forgets the navigation item.
    results->SetNavItem(At(1, 1));
    results->UnselectAll();
    EXPECT_TRUE(results->SelectedItems().empty());
    EXPECT_EQ(results->SelectedSize(), 0u);
    EXPECT_EQ(results->NavItem(), nullptr);
    ExpectConsistent();

    // SelectAll: every selectable visible file of every shown group, in order.
    StateOf(At(2, 2)).hidden = 1;
    results->SelectAll();
    EXPECT_EQ(Selected(), (Cells{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}}));
    EXPECT_EQ(results->SelectedItems().size(), 6u);
}

// The list alone: files taken out in any order leave the others in their
// selection order, also once the list has compacted its gaps.
TEST(SelectedItemsTest, KeepsSelectionOrderThroughRemovalsAndCompaction)
{
    std::vector<std::unique_ptr<TScanItem>> items;
    sFoundFile found;
    WIN32_FIND_DATAW data{};
    found.findData = &data;
    for (int i = 0; i < 1000; ++i) {
        items.push_back(std::make_unique<TScanItem>(found, nullptr, nullptr, true));
        items.back()->CreateDisplay(false);
    }
    TItemStates states;
    TSelectedItems list(states);
    std::vector<TScanItem*> expected;
    for (auto& item : items) {
        ASSERT_TRUE(list.Append(item.get()));
        expected.push_back(item.get());
    }
    EXPECT_FALSE(list.Append(items[5].get()));
    std::mt19937 random(7);
    std::vector<TScanItem*> order = expected;
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t n = 0; n < 990; ++n) {
        ASSERT_TRUE(list.Remove(order[n]));
        EXPECT_FALSE(list.Remove(order[n]));
        EXPECT_EQ(states.Read(order[n]).selected, 0);
        expected.erase(std::find(expected.begin(), expected.end(), order[n]));
        if (n % 97 == 0 || n > 980) {
            ASSERT_EQ(std::vector<TScanItem*>(list.begin(), list.end()), expected) << n;
            ASSERT_EQ(list.size(), expected.size());
        }
    }
    // Taken out and selected again: last.
    list.Remove(expected.front());
    list.Append(order.front());
    expected.erase(expected.begin());
    expected.push_back(order.front());
    EXPECT_EQ(list.Items(), expected);
    EXPECT_EQ(list.front(), expected.front());
    list.Clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    for (auto& item : items)
        EXPECT_EQ(states.Read(item.get()).selected, 0);

    // Clearing writes the listed files' states alone: every listed file
    // leaves, and a flag set by hand outside the list stays as it is.
    for (auto& item : items)
        ASSERT_TRUE(list.Append(item.get()));
    ASSERT_TRUE(list.Remove(items[3].get()));
    states.Give(items[3].get()).selected = 1;
    list.Clear();
    EXPECT_TRUE(list.empty());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(states.Read(items[i].get()).selected, i == 3 ? 1 : 0) << i;
        EXPECT_EQ(states.Read(items[i].get()).selectionSlot, 0u) << i;
    }
    ASSERT_TRUE(list.Append(items[7].get()));
    EXPECT_EQ(states.Read(items[7].get()).selectionSlot, 1u);
}

} // namespace
} // namespace scantest
