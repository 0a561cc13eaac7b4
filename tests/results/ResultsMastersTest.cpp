// The results' commands that place files and set orders, without a widget:
// a new master, masters for the selection, a file dragged within its
// group, the pairs never similar, the orders and their directions, the
// selection by places and the Go to commands' files. Each command tells the
// views once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "results/ResultsFixture.h"
#include "scan/ForceSimilarity.h"
#include "scan/GroupPool.h"

namespace scantest {
namespace {

class ResultsMastersTest : public ResultsFixture
{
protected:
    // A group of plain files of these sizes (the first the master), each
    // with a key of its own.
    TGroupItems* Sized(const std::vector<std::uint64_t>& sizes)
    {
        std::vector<TScanItem*> items;
        for (std::uint64_t size : sizes) {
            TScanItem* item = Item(0, size);
            item->row.keyLo = std::uint64_t(++keys_) * 0x10001;
            item->row.keyHi = std::uint64_t(keys_);
            items.push_back(item);
        }
        TGroupItems* group = Pool(0)->NewGroup(items[0], items[1]);
        for (std::size_t i = 2; i < items.size(); ++i)
            group->AddItem(items[i]);
        return group;
    }
    std::uint64_t MasterVolume() const { return scan->Counts().MasterVolume; }

    int keys_ = 0;
};

TEST_F(ResultsMastersTest, NewMastersAndMovesCarryTheMasterVolumeAndTellOnce)
{
    TGroupItems* group = Sized({10, 20, 30, 40});
    TGroupItems* other = Sized({5, 50});
    Hand(0, {group, other});
    TScanItem* a = group->items[0];
    TScanItem* b = group->items[1];
    TScanItem* c = group->items[2];
    TScanItem* d = group->items[3];
    const std::uint64_t volume = MasterVolume();
    struct sCase
    {
        const char* name;
        std::function<bool()> command;
        bool done;
        std::vector<TScanItem*> order;
        std::uint64_t volume;
        std::vector<std::string> told;
    };
    const sCase cases[] = {
        {"The third file becomes the master: the first takes its place",
         [&] { return results->SetMaster(c); }, true, {c, b, a, d}, volume + 20, {"changed 8"}},
        {"The master again: nothing moves, the views are still told",
         [&] { return results->SetMaster(c); }, true, {c, b, a, d}, volume + 20, {"changed 8"}},
        {"A file of no group: nothing", [&] { return results->SetMaster(nullptr); }, false, {c, b, a, d},
         volume + 20, {}},
        {"The last file dragged to the front: the others shift",
         [&] { return results->MoveItem(d, c); }, true, {d, c, b, a}, volume + 30, {"changed 8"}},
        {"The master dragged behind the second file", [&] { return results->MoveItem(d, c); }, true,
         {c, d, b, a}, volume + 20, {"changed 8"}},
        {"A move within the group that leaves the master", [&] { return results->MoveItem(a, b); }, true,
         {c, d, a, b}, volume + 20, {"changed 32"}},
        {"Onto itself: nothing", [&] { return results->MoveItem(a, a); }, false, {c, d, a, b}, volume + 20, {}},
        {"Onto a file of another group: nothing", [&] { return results->MoveItem(a, other->items[1]); }, false,
         {c, d, a, b}, volume + 20, {}},
    };
    for (const sCase& k : cases) {
        SCOPED_TRACE(k.name);
        view.told.clear();
        EXPECT_EQ(k.command(), k.done);
        EXPECT_EQ(group->items, k.order);
        EXPECT_EQ(MasterVolume(), k.volume);
        EXPECT_EQ(view.told, k.told);
    }
}

TEST_F(ResultsMastersTest, MastersOfTheSelectionOnePerGroupOrNone)
{
    TGroupItems* first = Sized({10, 20, 30});
    TGroupItems* second = Sized({5, 15});
    Hand(0, {first, second});
    const std::vector<TScanItem*> f = first->items;
    const std::vector<TScanItem*> s = second->items;
    const std::uint64_t volume = MasterVolume();

    // Nothing selected: nothing to do, nothing told.
    view.told.clear();
    EXPECT_TRUE(results->SetMasters());
    EXPECT_TRUE(view.told.empty());

    // Two files of one group: refused, nothing moves.
    for (TScanItem* item : {f[1], f[2], s[1]})
        results->SelectItem(item);
    results->Commit();
    view.told.clear();
    EXPECT_FALSE(results->SetMasters());
    EXPECT_EQ(first->items, f);
    EXPECT_EQ(second->items, s);
    EXPECT_EQ(MasterVolume(), volume);
    EXPECT_TRUE(view.told.empty());

    // One a group: both become masters, told once; the selection stays.
    results->UnselectItem(f[1]);
    results->Commit();
    view.told.clear();
    EXPECT_TRUE(results->SetMasters());
    EXPECT_EQ(first->items, (std::vector<TScanItem*>{f[2], f[1], f[0]}));
    EXPECT_EQ(second->items, (std::vector<TScanItem*>{s[1], s[0]}));
    EXPECT_EQ(MasterVolume(), volume + 20 + 10);
    EXPECT_EQ(view.told, (std::vector<std::string>{"changed 8"}));
    EXPECT_EQ(results->SelectedItems().size(), 2U);
}

TEST_F(ResultsMastersTest, PairsNeverSimilarAreRecordedAndTakenOutAgain)
{
    QTemporaryDir store;
    TRegistry::SetStoreFile(store.filePath(QStringLiteral("Registry.db")));
    const auto stored = [] {
        QStringList names;
        TForceSimilarity(QStringLiteral("ForceSimilarity"), true).GetValueNames(names);
        names.sort();
        return names;
    };
    // The pair of the earlier search, in the store when this one starts.
    TGroupItems* earlier = Sized({10, 20, 30});
    {
        TForceSimilarity list(QStringLiteral("ForceSimilarity"), false);
        list.AddPairs(QString(), {earlier->items[2]}, {earlier->items[0]});
    }
    forceSimilarityStore = true;
    Make(sCriteria());
    device = nullptr; // the former search's
    keys_ = 0;
    earlier = Sized({10, 20, 30}); // the same keys again
    const std::vector<TScanItem*> e = earlier->items;
    TGroupItems* other = Sized({1, 2});
    Hand(0, {earlier, other});
    ASSERT_TRUE(results->IsNeverSimilar(e[0], e[2]));

    // One selected file in a group: no pair may be recorded.
    results->SelectItem(e[0]);
    results->SelectItem(e[1]);
    results->SelectItem(other->items[0]);
    EXPECT_FALSE(results->CanForceNotSimilar());
    EXPECT_TRUE(results->ForceNotSimilar().isEmpty());

    results->SelectItem(other->items[1]);
    ASSERT_TRUE(results->CanForceNotSimilar());
    view.told.clear();
    EXPECT_FALSE(results->ForceNotSimilar().isEmpty());
    QStringList expected{TForceSimilarity::PairKey(e[2], e[0]), TForceSimilarity::PairKey(e[0], e[1]),
                         TForceSimilarity::PairKey(other->items[0], other->items[1])};
    expected.sort();
    EXPECT_EQ(stored(), expected);
    // Nothing shown changed; the results know the pairs at once, and with
    // every pair recorded there is nothing more to record.
    EXPECT_TRUE(view.told.empty());
    EXPECT_TRUE(results->IsNeverSimilar(e[1], e[0]));
    EXPECT_TRUE(results->IsNeverSimilar(other->items[0], other->items[1]));
    EXPECT_FALSE(results->CanForceNotSimilar());

    // A pair recorded now is cancelled the same way, and may be recorded again.
    results->UnselectAll();
    results->SelectItem(e[0]);
    results->SelectItem(e[1]);
    ASSERT_TRUE(results->CanCancelForceNotSimilar());
    EXPECT_FALSE(results->CanForceNotSimilar());
    EXPECT_EQ(results->CancelForceNotSimilar(), TForceSimilarity::PairKey(e[0], e[1]));
    EXPECT_FALSE(results->IsNeverSimilar(e[0], e[1]));
    EXPECT_FALSE(stored().contains(TForceSimilarity::PairKey(e[0], e[1])));
    EXPECT_FALSE(results->CanCancelForceNotSimilar());
    EXPECT_TRUE(results->CancelForceNotSimilar().isEmpty());
    EXPECT_TRUE(results->CanForceNotSimilar());

    // The pair the search started with: out of its list and of the store.
    results->UnselectItem(e[1]);
    results->SelectItem(e[2]);
    ASSERT_TRUE(results->CanCancelForceNotSimilar());
    EXPECT_EQ(results->CancelForceNotSimilar(), TForceSimilarity::PairKey(e[0], e[2]));
    EXPECT_FALSE(results->IsNeverSimilar(e[0], e[2]));
    EXPECT_FALSE(stored().contains(TForceSimilarity::PairKey(e[0], e[2])));
    TRegistry::SetStoreFile(QString());
}

TEST_F(ResultsMastersTest, OrdersAndDirectionsAreTheResultsStateAndSortOnce)
{
    TGroupItems* small = Sized({10, 20});
    TGroupItems* large = Sized({40, 30, 50});
    Hand(0, {small, large});
    scan->SetScanStatus(eSStatus::Ended);
    // At first: no key, "Descending order" on both levels.
    EXPECT_EQ(results->ItemOrderCode(), 0);
    EXPECT_EQ(results->GroupOrderCode(), 0);
    EXPECT_FALSE(results->ItemOrderAscending());
    EXPECT_FALSE(results->GroupOrderAscending());

    // Set alone, an order sorts nothing; its change is told.
    view.told.clear();
    results->SetItemOrder(4);
    results->SetGroupOrder(-1);
    EXPECT_EQ(results->ItemOrderCode(), 4);
    EXPECT_EQ(results->GroupOrderCode(), -1);
    EXPECT_EQ(view.told, (std::vector<std::string>{"changed 64", "changed 64"}));
    // The search orders its next batches' files by it.
    EXPECT_EQ(static_cast<const IScanResults*>(scan->Results())->ItemOrderCode(), 4);

    // By count in the direction shown (descending): the three-file group
    // first, one move told.
    view.told.clear();
    results->OrderGroupsBy(1);
    EXPECT_EQ(results->GroupOrderCode(), -1);
    EXPECT_EQ(GroupAt(1), large);
    EXPECT_EQ(view.told, (std::vector<std::string>{"moved 1 0", "changed 64"}));
    results->SetGroupOrderDirection(true);
    EXPECT_EQ(results->GroupOrderCode(), 1);
    EXPECT_EQ(GroupAt(1), small);

    // Files by size descending, then ascending: the masters' volume follows.
    view.told.clear();
    results->SetItemOrderDirection(false);
    EXPECT_EQ(results->ItemOrderCode(), -4);
    EXPECT_EQ(large->items[0]->size, 50U);
    EXPECT_EQ(view.told, (std::vector<std::string>{"changed 72"}));
    results->SetItemOrderDirection(true);
    EXPECT_EQ(large->items[0]->size, 30U);
    EXPECT_EQ(small->items[0]->size, 10U);

    // No item order: the direction is kept, nothing is sorted.
    results->SetItemOrder(0);
    view.told.clear();
    results->SetItemOrderDirection(false);
    EXPECT_EQ(results->ItemOrderCode(), 0);
    EXPECT_FALSE(results->ItemOrderAscending());
    EXPECT_EQ(large->items[0]->size, 30U);
    EXPECT_EQ(view.told, (std::vector<std::string>{"changed 64"}));
    // The next key takes it.
    results->OrderItemsBy(4);
    EXPECT_EQ(results->ItemOrderCode(), -4);
    EXPECT_EQ(large->items[0]->size, 50U);

    // Results of no search order their own groups; nothing waits for a search.
    TScanResults none(nullptr);
    EXPECT_EQ(none.ItemOrderCode(), 0);
    none.OrderGroupsBy(1);
    EXPECT_EQ(none.GroupOrderCode(), -1);
    EXPECT_FALSE(none.OrderBySize());
    EXPECT_FALSE(none.IsSearchSettled());
    EXPECT_FALSE(none.CanShowSingleItems());
}

TEST_F(ResultsMastersTest, TheUniqueFilesWaitForTheSearchAndSkipMediaShownAsSingles)
{
    struct sCase
    {
        const char* name;
        int mode;
        bool singlesShown;
        bool ended;
        bool settled;
        bool may;
    };
    const sCase cases[] = {
        {"A search still running", 0, false, false, false, false},
        {"An ended search of identical files", 0, false, true, true, true},
        {"Identical files showing groups of one file", 0, true, true, true, true},
        {"Similar media", 2, false, true, true, true},
        {"Similar media showing groups of one file already", 2, true, true, true, false},
    };
    for (const sCase& k : cases) {
        SCOPED_TRACE(k.name);
        sCriteria criteria;
        criteria.Mode = k.mode;
        sScanParams params;
        params.DisplayGroupsWith1Item = k.singlesShown;
        Make(criteria, params);
        if (k.ended)
            scan->SetScanStatus(eSStatus::Ended);
        EXPECT_EQ(results->IsSearchSettled(), k.settled);
        EXPECT_EQ(results->CanShowSingleItems(), k.may);
    }
}

TEST_F(ResultsMastersTest, SelectionByPlacesTellsOnceAndSkipsHiddenFiles)
{
    TGroupItems* first = Sized({10, 20, 30});
    TGroupItems* second = Sized({5, 15});
    TGroupItems* third = Sized({7, 8, 9, 6});
    Hand(0, {first, second, third});
    const auto f = first->items;
    const auto s = second->items;
    const auto t = third->items;
    // The second file of the first group is hidden: its third file is in
    // column 2.
    StateOf(f[1]).hidden = 1;
    const auto selected = [this] {
        return std::vector<TScanItem*>(results->SelectedItems().begin(), results->SelectedItems().end());
    };
    struct sCase
    {
        const char* name;
        std::function<void()> command;
        std::vector<TScanItem*> after;
        std::size_t told; // selection events
    };
    const sCase cases[] = {
        {"Column 2 of every group", [&] { results->SelectColumn(1, true); }, {f[2], s[1], t[1]}, 1},
        {"Column 4: only the group that has one", [&] { results->SelectColumn(3, true); }, {t[3]}, 1},
        {"A column before the first: nothing", [&] { results->SelectColumn(-1, true); }, {}, 0},
        {"The second group's files", [&] { results->SelectGroup(*second, true); }, {s[0], s[1]}, 1},
        {"A block of groups 1 to 3, columns 2 to 3",
         [&] { results->SelectBlock(0, 2, 1, 2); },
         {f[2], s[1], t[1], t[2]},
         1},
        {"A block past the last group stops there", [&] { results->SelectBlock(2, 9, 0, 0); }, {t[0]}, 1},
        {"A block from outside the cells: nothing", [&] { results->SelectBlock(-1, 2, 0, 3); }, {}, 0},
    };
    for (const sCase& k : cases) {
        SCOPED_TRACE(k.name);
        results->UnselectAll();
        const std::size_t before = view.selections.size();
        k.command();
        EXPECT_EQ(selected(), k.after);
        EXPECT_EQ(view.selections.size() - before, k.told);
    }

    // A column all selected, then one of its files unselected.
    results->UnselectAll();
    EXPECT_FALSE(results->ColumnAllSelected(1));
    results->SelectColumn(1, true);
    EXPECT_TRUE(results->ColumnAllSelected(1));
    results->SelectColumn(1, false);
    results->SelectItem(f[2]);
    EXPECT_FALSE(results->ColumnAllSelected(1));

    // A group, and every group, wholly selected (the hidden file aside).
    results->UnselectAll();
    EXPECT_FALSE(results->GroupAllSelected(*second));
    results->SelectGroup(*second, true);
    EXPECT_TRUE(results->GroupAllSelected(*second));
    EXPECT_FALSE(results->AllSelected());
    results->SelectAll();
    EXPECT_TRUE(results->GroupAllSelected(*first));
    EXPECT_TRUE(results->AllSelected());
    results->UnselectAll();
    results->SelectItem(f[2]);

    // The one selected file moves, told once.
    const std::size_t before = view.selections.size();
    results->MoveSelection(f[2], s[0]);
    EXPECT_EQ(selected(), std::vector<TScanItem*>{s[0]});
    EXPECT_EQ(view.selections.size() - before, 1U);
}

TEST_F(ResultsMastersTest, TheGoToCommandsWalkTheSelectedFilesAndWrapAround)
{
    TGroupItems* first = Sized({10, 20, 30});
    TGroupItems* second = Sized({5, 15});
    TGroupItems* third = Sized({7, 8, 9});
    Hand(0, {first, second, third});
    const auto f = first->items;
    const auto t = third->items;

    EXPECT_EQ(results->NextSelectedItem(), nullptr);
    EXPECT_EQ(results->SelectedItemOfGroup(true), nullptr);

    results->SelectItem(t[1]);
    results->SelectItem(f[0]);
    results->SelectItem(f[2]);
    // No navigation item: the first selected file.
    EXPECT_EQ(results->NextSelectedItem(), t[1]);
    EXPECT_EQ(results->PreviousSelectedItem(), t[1]);
    EXPECT_EQ(results->SelectedItemOfGroup(false), t[1]);

    const struct
    {
        TScanItem* nav;
        TScanItem* next;
        TScanItem* previous;
        TScanItem* nextGroup;
        TScanItem* previousGroup;
    } cases[] = {
        {f[0], f[2], t[1], t[1], t[1]},
        {f[2], t[1], f[0], t[1], t[1]},
        {t[1], f[0], f[2], f[0], f[0]},
    };
    for (const auto& k : cases) {
        results->SetNavItem(k.nav);
        EXPECT_EQ(results->NextSelectedItem(), k.next);
        EXPECT_EQ(results->PreviousSelectedItem(), k.previous);
        EXPECT_EQ(results->SelectedItemOfGroup(true), k.nextGroup);
        EXPECT_EQ(results->SelectedItemOfGroup(false), k.previousGroup);
    }

    // Only the navigation item's group holds selected files: no other
    // group, and the walk past its last one stays on the item.
    results->UnselectItem(t[1]);
    results->SetNavItem(f[2]);
    EXPECT_EQ(results->NextSelectedItem(), f[2]);
    EXPECT_EQ(results->PreviousSelectedItem(), f[0]);
    EXPECT_EQ(results->SelectedItemOfGroup(true), nullptr);
}

} // namespace
} // namespace scantest
