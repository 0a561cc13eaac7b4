// What the results show without a widget: the page's filters by media
// kind, the groups the user hides and shows again, the empty groups, the
// subgroup numbers, and the files looked for on their disk.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "results/ResultsFixture.h"
#include "scan/GroupPool.h"

namespace scantest {
namespace {

class ResultsViewsTest : public ResultsFixture
{
protected:
    std::vector<std::int32_t> Ids() const
    {
        std::vector<std::int32_t> ids;
        for (const TGroupItems* group : results->Groups())
            ids.push_back(group->GroupId);
        return ids;
    }
};

// --- Filters and hiding ----------------------------------------------------------------------

TEST_F(ResultsViewsTest, AFilterHidesItsKindAndBringsItBackOnTopWithItsIdsThenInTheGroupOrder)
{
    scan->SetGroupOrder(0);
    Hand(0, {Group(0, 2)});
    Hand(1, {Group(1, 2), Group(1, 4)});
    Hand(3, {Group(3, 3)});
    const std::vector<std::int32_t> before = Ids();
    ASSERT_EQ(before.size(), 4U);
    results->SelectItem(results->Groups()[1]->items[1]);
    results->SetNavItem(results->Groups()[1]->items[1]);

    // Released: the selection goes, the images leave in their order.
    results->SetDisplayFilter(1, 1);
    results->FilterGroupsByKind(1, true, 0);
    EXPECT_TRUE(results->SelectedItems().empty());
    EXPECT_EQ(results->NavItem(), nullptr);
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{before[0], before[3]}));
    ASSERT_EQ(results->HiddenGroups().size(), 2U);
    EXPECT_EQ(results->HiddenGroups()[0]->GroupId, before[1]);

    // Pressed without a group order: on top, the last hidden first, old ids.
    results->SetDisplayFilter(1, 0);
    results->FilterGroupsByKind(1, false, 0);
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{before[2], before[1], before[0], before[3]}));
    EXPECT_TRUE(results->HiddenGroups().empty());

    // With a group order they are sorted again: by count, the largest first.
    scan->SetGroupOrder(-1);
    results->SetDisplayFilter(1, 1);
    results->FilterGroupsByKind(1, true, 0);
    results->SetDisplayFilter(1, 0);
    results->FilterGroupsByKind(1, false, 0);
    std::vector<int> counts;
    for (const TGroupItems* group : results->Groups())
        counts.push_back(group->Count());
    EXPECT_EQ(counts, (std::vector<int>{4, 3, 2, 2}));
}

TEST_F(ResultsViewsTest, AGroupThatArrivedFilteredTakesTheNextNumberWhenItsKindComesBack)
{
    scan->SetGroupOrder(0);
    Hand(0, {Group(0, 2)});
    results->SetDisplayFilter(2, 1);
    Hand(2, {Group(2, 2)});
    ASSERT_EQ(results->HiddenGroups().size(), 1U);
    TGroupItems* late = results->HiddenGroups().front();
    EXPECT_EQ(late->GroupId, -1);
    const std::int32_t next = scan->Counts().NextGroupId;
    results->SetDisplayFilter(2, 0);
    results->FilterGroupsByKind(2, false, 0);
    EXPECT_EQ(late->GroupId, next);
    EXPECT_EQ(scan->Counts().NextGroupId, next + 1);
    EXPECT_EQ(results->Groups().front(), late);
}

TEST_F(ResultsViewsTest, AGroupTheUserHidStaysHiddenThroughItsFilterUntilShowAll)
{
    scan->SetGroupOrder(0);
    Hand(1, {Group(1, 2), Group(1, 2)});
    Hand(0, {Group(0, 2)});
    TGroupItems* picked = results->Groups()[1];
    results->SelectItem(picked->items[0]);
    results->HideGroupsWithSelection();
    EXPECT_TRUE(picked->Hidden);
    EXPECT_TRUE(results->SelectedItems().empty());
    EXPECT_EQ(results->Groups().size(), 2U);

    results->SetDisplayFilter(1, 1);
    results->FilterGroupsByKind(1, true, 0);
    results->SetDisplayFilter(1, 0);
    results->FilterGroupsByKind(1, false, 0);
    EXPECT_EQ(std::count(results->Groups().begin(), results->Groups().end(), picked), 0);

    EXPECT_TRUE(results->ShowAllHidden());
    EXPECT_FALSE(picked->Hidden);
    EXPECT_EQ(results->Groups().front(), picked);
    EXPECT_TRUE(results->HiddenGroups().empty());
    // Nothing hidden any more: nothing to do.
    EXPECT_FALSE(results->ShowAllHidden());
}

TEST_F(ResultsViewsTest, ShowAllLeavesTheGroupsOfAReleasedFilterHidden)
{
    scan->SetGroupOrder(0);
    Hand(1, {Group(1, 2)});
    Hand(0, {Group(0, 2)});
    TGroupItems* image = results->Groups().front();
    results->SelectItem(image->items[0]);
    results->HideGroupsWithSelection();
    results->SetDisplayFilter(1, 1);
    results->FilterGroupsByKind(1, true, 0);
    EXPECT_TRUE(results->ShowAllHidden());
    // The flag went; the filter still hides the group until it is pressed.
    EXPECT_FALSE(image->Hidden);
    EXPECT_EQ(results->HiddenGroups().size(), 1U);
    results->SetDisplayFilter(1, 0);
    results->FilterGroupsByKind(1, false, 0);
    EXPECT_EQ(results->Groups().front(), image);
}

TEST_F(ResultsViewsTest, EmptyGroupsComeBackWhenTheOptionIsUntickedButNotPastTheirFilter)
{
    scan->SetGroupOrder(0);
    Hand(0, {Group(0, 2), Group(0, 2)});
    Hand(1, {Group(1, 2)});
    TGroupItems* gone = results->Groups().front();
    TGroupItems* image = results->Groups().back();
    for (TGroupItems* group : {gone, image})
        for (TScanItem* item : group->items)
            StateOf(item).fileState = 3;
    results->HideCompletedGroups(true);
    EXPECT_EQ(results->Groups().size(), 1U);
    EXPECT_TRUE(gone->Hidden);
    results->SetDisplayFilter(1, 1);
    results->HideCompletedGroups(false);
    EXPECT_EQ(results->Groups().front(), gone);
    EXPECT_FALSE(gone->Hidden);
    ASSERT_EQ(results->HiddenGroups().size(), 1U);
    EXPECT_EQ(results->HiddenGroups().front(), image);
}

// --- Highlights ------------------------------------------------------------------------------

TEST_F(ResultsViewsTest, SubgroupNumbersNeverReachTheNumberOfNone)
{
    // 40,000 pairs of equal sizes: more subgroups than a 16-bit number holds.
    constexpr int kPairs = 40000;
    TGroupItems group(Pool(0), 1, nullptr, Item(0, 1));
    for (int i = 0; i < 2 * kPairs - 1; ++i)
        group.AddItem(Item(0, std::uint64_t(i + 1) / 2 + 1));
    TItemStates states;
    states.HighlightSubgroups(group, 4, 0);
    for (const TScanItem* item : group.items) {
        const std::int16_t sub = states.Read(item).highlightSubgroup;
        ASSERT_GE(sub, 0);
        ASSERT_LT(sub, 0x7FFF);
    }
    // The colours still follow each other.
    EXPECT_EQ(states.Read(group.items[0]).highlightSubgroup % 12, 0);
    EXPECT_EQ(states.Read(group.items[2]).highlightSubgroup % 12, 1);
}

// --- The files on the disk -------------------------------------------------------------------

// The test's files are on no disk: looked for, each visible file present or
// in fault counts as deleted when a missing file does; a hidden file, a file
// gone already and the hidden groups are not looked for. Only what went is
// told.
TEST_F(ResultsViewsTest, TheDiskCheckMarksTheVisibleFilesItLooksForAndTellsWhatWent)
{
    Hand(0, {Group(0, 4), Group(0, 2)});
    TGroupItems* shown = GroupAt(1);
    TGroupItems* hidden = GroupAt(2);
    results->HideGroups([hidden](const TGroupItems* group) { return group == hidden; });
    StateOf(shown->items[1]).fileState = 1;
    StateOf(shown->items[2]).hidden = 1;
    StateOf(shown->items[3]).fileState = 2;
    view.told.clear();

    // Looked for without counting anything as deleted.
    EXPECT_EQ(results->CheckFilesOnDisk(1), 0);
    EXPECT_EQ(results->CheckFilesOnDisk(6), 0);
    EXPECT_TRUE(view.told.empty());

    EXPECT_EQ(results->CheckFilesOnDisk(3), 2);
    std::vector<int> states;
    for (const TGroupItems* group : {shown, hidden})
        for (const TScanItem* item : group->items)
            states.push_back(StateOf(item).fileState);
    EXPECT_EQ(states, (std::vector<int>{3, 3, 0, 2, 0, 0}));
    EXPECT_EQ(view.told, (std::vector<std::string>{"changed 2"}));
}

} // namespace
} // namespace scantest
