#include "PoolFixture.h"

namespace scantest {
namespace {

constexpr std::int16_t kNone = 0x7FFF;

class GroupTest : public PoolTest
{
protected:
    void SetUp() override
    {
        PoolTest::SetUp();
        device = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    }
    // A group of kind 0 of items in the folders, sizes 10, 20, 30, ...
    TGroupItems* GroupIn(std::initializer_list<const char*> folders)
    {
        std::vector<TScanItem*> made;
        std::uint64_t size = 10;
        for (const char* f : folders) {
            made.push_back(Add(device, size, 'A', QString::fromLatin1(f)));
            size += 10;
        }
        TGroupItems* g = pool->NewGroup(made[0], made.size() > 1 ? made[1] : nullptr);
        for (std::size_t i = 2; i < made.size(); ++i)
            g->AddItem(made[i]);
        return g;
    }
    static std::vector<std::int16_t> Highlights(const TGroupItems& g)
    {
        std::vector<std::int16_t> out;
        for (const TScanItem* item : g.items)
            out.push_back(item->display->highlightSubgroup);
        return out;
    }
    TGroopPoolDevice* device = nullptr;
};

TEST_F(GroupTest, NewGroupOfTwo)
{
    TScanItem* a = Add(device, 10);
    TScanItem* b = Add(device, 20);
    TGroupItems* g = pool->NewGroup(a, b);
    EXPECT_EQ(g->TotalSize, 30u);
    EXPECT_EQ(g->GroupId, -1);
    EXPECT_EQ(g->items, (std::vector<TScanItem*>{a, b}));
    EXPECT_EQ(a->display->group, g);
    EXPECT_EQ(g->GetGroupKey(), a->GetKey64() ^ b->GetKey64());
    EXPECT_EQ(pool->foundGroups->Count(), 1);
    EXPECT_EQ(g->MoveItem(1, 1), 1);
    EXPECT_EQ(g->MoveItem(0, 2), 1);
}

TEST_F(GroupTest, SameContentSubgroups)
{
    pool->sameContentSubgroups = true;
    pool->comparers.IsSameContent = [this](const TScanItem* x, const TScanItem* y, int) {
        return keys[x] == keys[y];
    };
    TScanItem* a = Add(device, 10, 'A');
    TScanItem* b = Add(device, 10, 'A');
    TScanItem* c = Add(device, 10, 'A');
    TScanItem* d = Add(device, 10, 'D');
    TGroupItems* g = pool->NewGroup(a, b);
    g->AddItem(c);
    g->AddItem(d);
    for (TScanItem* same : {a, b, c})
        EXPECT_EQ(same->display->identicalSubgroup, 0);
    EXPECT_EQ(d->display->identicalSubgroup, kNone);
    EXPECT_EQ(g->IdenticalCount, 1);
    // Groups of single items and of folders never tag.
    for (int kind : {1, 2}) {
        TGroupItems other(pool.get(), kind, Add(device, 10, 'A'), Add(device, 10, 'A'));
        EXPECT_EQ(other.IdenticalCount, 0);
        EXPECT_EQ(other[1]->display->identicalSubgroup, kNone);
    }
}

TEST_F(GroupTest, HighlightByFolder)
{
    TGroupItems* g = GroupIn({"X", "Y", "X", "Y", "Z"});
    g->HighlightSubgroups(1, 0);
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{0, 1, 0, 1, kNone}));
    EXPECT_EQ(g->HighlightCount, 2);
    g->HighlightSubgroups(14, 0);
    EXPECT_EQ(g->HighlightType, 14);
    EXPECT_EQ(Highlights(*g), std::vector<std::int16_t>(5, kNone));
}

TEST_F(GroupTest, HighlightDimensionsOnlyInImageOrVideoPools)
{
    MakePool(3);
    device = pool->AddDevicePool(QStringLiteral("0-/"), 1, false);
    TGroupItems* g = GroupIn({"a", "b"});
    for (TScanItem* item : g->items) {
        item->EditFacts().width = 100;
        item->EditFacts().height = 100;
    }
    g->HighlightSubgroups(8, 0);
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{kNone, kNone}));
    g->HighlightSubgroups(10, 0); // codecs equal: an audio criterion
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{0, 0}));
}

TEST_F(GroupTest, ManualMarksStayUntilAnotherCriterion)
{
    TGroupItems* g = GroupIn({"a", "b", "c"});
    g->items[0]->display->selected = 1;
    g->HighlightSubgroups(13, 5);
    g->items[0]->display->selected = 0;
    g->items[2]->display->selected = 1;
    g->HighlightSubgroups(13, 6);
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{5, kNone, 6}));
    g->HighlightSubgroups(4, 0);
    g->HighlightSubgroups(13, 7);
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{kNone, kNone, 7}));
}

TEST_F(GroupTest, SortBySubgroupPutsTheMasterFirst)
{
    TGroupItems* g = GroupIn({"Y", "X", "Y", "X"});
    TScanItem* master = g->items[0];
    g->HighlightSubgroups(1, 0); // Y -> 0, X -> 1
    master->display->highlightSubgroup = 1;
    g->items[2]->display->highlightSubgroup = 1;
    g->items[1]->display->highlightSubgroup = 0;
    g->items[3]->display->highlightSubgroup = 0;
    TScanItem* second = g->items[2];
    g->SortBySubgroup();
    EXPECT_EQ(g->items[0], master);
    EXPECT_EQ(g->items[1], second);
    EXPECT_EQ(Highlights(*g), (std::vector<std::int16_t>{1, 1, 0, 0}));
}

TEST_F(GroupTest, VisibilityAndStats)
{
    TGroupItems* g = GroupIn({"a", "b", "c"});
    g->items[1]->display->hidden = 1;
    g->items[2]->display->hidden = 1;
    // Two visible items missing: position 3 does not exist, the search
    // starts from index 0.
    g->items[1]->display->hidden = 0;
    EXPECT_EQ(g->NextVisibleIndex(3, false), 0);
    EXPECT_EQ(g->NextVisibleIndex(0, false), 1);
    EXPECT_EQ(g->GetVisibleItem(1), g->items[1]);
    EXPECT_EQ(g->GetVisibleItem(2), nullptr);

    g->items[0]->display->fileState = 3;
    g->items[1]->display->selected = 1;
    const sGroupStats s = g->GetStats();
    EXPECT_EQ(s.Items, 3);
    EXPECT_EQ(s.Visible, 2);
    EXPECT_EQ(s.PresentVisible, 1);
    EXPECT_EQ(s.PresentVolume, 20u);
    EXPECT_EQ(s.DuplicateVolume, 20u); // the master is gone
    EXPECT_EQ(s.SelectedPresent, 1);
    EXPECT_TRUE(g->MasterDeleted());
    TScanItem* present = g->items[1];
    EXPECT_TRUE(g->ReplaceDeletedMaster());
    EXPECT_EQ(g->items[0], present);
}

TEST_F(GroupTest, EmptyGroupHidesOnlyWithAutoHide)
{
    TGroupItems* g = GroupIn({"a", "b"});
    for (TScanItem* item : g->items)
        item->display->fileState = 3;
    EXPECT_FALSE(g->IsHidden());
    autoHide = true;
    EXPECT_TRUE(g->IsHidden());
}

TEST_F(GroupTest, NewGroupsRecordOnlyItemsOfOlderGroups)
{
    TGroupItems* old = GroupIn({"a", "b"});
    TGroupItems* fresh = GroupIn({"c", "d"});
    sNewGroups n;
    n.Init(1);
    EXPECT_TRUE(n.IsEmpty());
    n.AddGroup(fresh);
    n.AddUpdatedItem(fresh->items[1]);
    EXPECT_TRUE(n.updatedItems.empty());
    n.AddUpdatedItem(old->items[1]);
    EXPECT_EQ(n.updatedItems, (std::vector<TScanItem*>{old->items[1]}));
    EXPECT_FALSE(n.IsEmpty());
    n.Free();
    EXPECT_TRUE(n.IsEmpty());
}

TEST_F(GroupTest, ReverseOrderAndBlocks)
{
    TGroupItems* g = GroupIn({"a", "b", "c"});
    EXPECT_EQ(g->ReverseOrder(), 20);
    EXPECT_EQ(g->items[0]->size, 30u);
    g->MoveBlock(1, 2, 0);
    EXPECT_EQ(g->items[0]->size, 20u);
    EXPECT_EQ(g->items[1]->size, 10u);
    EXPECT_EQ(g->items[2]->size, 30u);
}

TEST_F(GroupTest, CreationOrderIsASequence)
{
    TScanItem* a = Add(device, 1);
    TScanItem* b = Add(device, 1);
    EXPECT_LT(a->sequence, b->sequence);
}

} // namespace
} // namespace scantest
