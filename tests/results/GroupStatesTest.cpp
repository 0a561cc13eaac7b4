// What the results read of a group's files on their own states: the
// highlight subgroups of each criterion, the manual marks, the order by
// subgroup, the visible files with their counts and volumes, the deleted
// master and the group left with nothing shown. The states are the results'
// table; the groups are a search's, with no widget about.

#include "common/PoolFixture.h"
#include "results/ItemStates.h"

namespace scantest {
namespace {

constexpr std::int16_t kNone = 0x7FFF;

class GroupStatesTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        device = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    }
    TGroupItems* GroupIn(std::initializer_list<const char*> folders) { return PoolTest::GroupIn(device, folders); }
    sItemState& StateOf(TScanItem* item) { return states.Give(item); }
    std::vector<std::int16_t> Highlights(const TGroupItems& g) const
    {
        std::vector<std::int16_t> out;
        for (const TScanItem* item : g.items)
            out.push_back(states.Highlight(item));
        return out;
    }
    TGroopPoolDevice* device = nullptr;
    TItemStates states;
};

TEST_F(GroupStatesTest, HighlightByFolder)
{
    TGroupItems* g = GroupIn({"X", "Y", "X", "Y", "Z"});
    states.HighlightSubgroups(*g, 1, 0);
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{0, 1, 0, 1, kNone}));
    EXPECT_EQ(g->HighlightCount, 2);
    states.HighlightSubgroups(*g, 14, 0);
    EXPECT_EQ(g->HighlightType, 14);
    EXPECT_EQ(Highlights(*g), std::vector<std::int16_t>(5, kNone));
}

TEST_F(GroupStatesTest, HighlightDimensionsOnlyInImageOrVideoPools)
{
    MakePool(3);
    device = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    TGroupItems* g = GroupIn({"a", "b"});
    for (TScanItem* item : g->items) {
        item->EditFacts().width = 100;
        item->EditFacts().height = 100;
    }
    states.HighlightSubgroups(*g, 8, 0);
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{kNone, kNone}));
    states.HighlightSubgroups(*g, 10, 0); // codecs equal: an audio criterion
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{0, 0}));
}

TEST_F(GroupStatesTest, ManualMarksStayUntilAnotherCriterion)
{
    TGroupItems* g = GroupIn({"a", "b", "c"});
    StateOf(g->items[0]).selected = 1;
    states.HighlightSubgroups(*g, 13, 5);
    StateOf(g->items[0]).selected = 0;
    StateOf(g->items[2]).selected = 1;
    states.HighlightSubgroups(*g, 13, 6);
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{5, kNone, 6}));
    states.HighlightSubgroups(*g, 4, 0);
    states.HighlightSubgroups(*g, 13, 7);
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{kNone, kNone, 7}));
}

TEST_F(GroupStatesTest, SortBySubgroupPutsTheMasterFirst)
{
    TGroupItems* g = GroupIn({"Y", "X", "Y", "X"});
    TScanItem* master = g->items[0];
    states.HighlightSubgroups(*g, 1, 0); // Y -> 0, X -> 1
    StateOf(master).highlightSubgroup = 1;
    StateOf(g->items[2]).highlightSubgroup = 1;
    StateOf(g->items[1]).highlightSubgroup = 0;
    StateOf(g->items[3]).highlightSubgroup = 0;
    TScanItem* second = g->items[2];
    states.SortBySubgroup(*g);
    EXPECT_EQ(g->items[0], master);
    EXPECT_EQ(g->items[1], second);
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{1, 1, 0, 0}));
}

TEST_F(GroupStatesTest, VisibilityAndStats)
{
    TGroupItems* g = GroupIn({"a", "b", "c"});
    StateOf(g->items[1]).hidden = 1;
    StateOf(g->items[2]).hidden = 1;
    // Two visible items missing: position 3 does not exist, the search
    // starts from index 0.
    StateOf(g->items[1]).hidden = 0;
    EXPECT_EQ(states.NextVisibleIndex(*g, 3, false), 0);
    EXPECT_EQ(states.NextVisibleIndex(*g, 0, false), 1);
    EXPECT_EQ(states.GetVisibleItem(*g, 1), g->items[1]);
    EXPECT_EQ(states.GetVisibleItem(*g, 2), nullptr);

    StateOf(g->items[0]).fileState = 3;
    StateOf(g->items[1]).selected = 1;
    const sGroupStats s = states.GetStats(*g);
    EXPECT_EQ(s.Items, 3);
    EXPECT_EQ(s.Visible, 2);
    EXPECT_EQ(s.PresentVisible, 1);
    EXPECT_EQ(s.PresentVolume, 20u);
    EXPECT_EQ(s.DuplicateVolume, 20u); // the master is gone
    EXPECT_EQ(s.SelectedPresent, 1);
    EXPECT_TRUE(states.MasterDeleted(*g));
    TScanItem* present = g->items[1];
    EXPECT_TRUE(states.ReplaceDeletedMaster(*g));
    EXPECT_EQ(g->items[0], present);
}

TEST_F(GroupStatesTest, EmptyGroupHidesOnlyWithAutoHide)
{
    TGroupItems* g = GroupIn({"a", "b"});
    for (TScanItem* item : g->items)
        StateOf(item).fileState = 3;
    EXPECT_FALSE(states.IsHidden(*g));
    autoHide = true;
    EXPECT_TRUE(states.IsHidden(*g));
}

TEST_F(GroupStatesTest, ADeletedFileIsGoneOnlyWhereEmptyGroupsHide)
{
    TScanItem* item = Add(device, 1);
    // A file in no group has no state to mark.
    states.MarkDeleted(item);
    EXPECT_EQ(states.Find(item), nullptr);
    item->CreateDisplay(false);
    EXPECT_FALSE(states.IsHiddenOrGone(item, true));
    EXPECT_EQ(states.Read(item).highlightSubgroup, kNone);
    states.MarkDeleted(item);
    ASSERT_NE(states.Find(item), nullptr);
    EXPECT_EQ(states.Read(item).fileState, 3);
    EXPECT_TRUE(states.IsHiddenOrGone(item, true));
    EXPECT_FALSE(states.IsHiddenOrGone(item, false));
    StateOf(item).hidden = 1;
    EXPECT_TRUE(states.IsHiddenOrGone(item, false));
}

} // namespace
} // namespace scantest
