#include "common/PoolFixture.h"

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
    TGroupItems* GroupIn(std::initializer_list<const char*> folders) { return PoolTest::GroupIn(device, folders); }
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
