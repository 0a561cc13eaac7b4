// The results grid's selection as the user makes it: presses on files,
// column and group headers and the corner with each button and modifier;
// rows and columns selected and the properties following; the arrow keys'
// move, going to an item, and the two questions about deleting.

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "app/MsgDlg.h"
#include "results/ScanGridFixture.h"
#include "results/SelectedItems.h"

namespace scantest {
namespace {

using Cell = std::pair<int, int>;
using Cells = std::vector<Cell>;

// Three groups of identical files at zoom level 2: row 1 three files, row 2
// four (the third deleted), row 3 two (the second moved). Each file's cache
// row records a size of its own, beyond 32 bits.
class ScanGridSelectionTest : public ScanGridFixture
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
            TGroupItems* group = grid->GetGroupOfRow(row);
            for (int i = 0; i < group->Count(); ++i)
                (*group)[i]->SetRowTimes(std::int64_t(RowSize(i + 1, row)), (*group)[i]->RowWriteTime());
        }
        StateOf(At(3, 2)).fileState = 3;
        StateOf(At(2, 3)).fileState = 4;
        Show(1200, 600);
    }

    static std::uint64_t RowSize(int col, int row) { return 5'000'000'000ULL * std::uint64_t(row) + 1000ULL * col; }
    TScanItem* At(int col, int row) { return (*grid->GetGroupOfRow(row))[col - 1]; }

    // The middle of a cell; (-1, -1) is a point of the viewport beside the cells.
    QPoint Point(int col, int row) const
    {
        if (col < 0)
            return QPoint(grid->viewport()->width() - 5, 40);
        return grid->CellRect(col, row).center();
    }
    void Press(int col, int row, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(grid->viewport(), button, mods, Point(col, row));
        QTest::mouseRelease(grid->viewport(), button, mods, Point(col, row));
    }
    // The cells of the selection, in selection order.
    Cells Selected() const
    {
        Cells cells;
        for (TScanItem* item : grid->Results().SelectedItems()) {
            int col = -1;
            int row = -1;
            grid->GetCellOfItem(item, col, row);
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
            TGroupItems* group = grid->GetGroupOfRow(row);
            for (int i = 0; i < group->Count(); ++i) {
                TScanItem* item = (*group)[i];
                const TSelectedItems& selected = grid->Results().SelectedItems();
                const bool listed = std::find(selected.begin(), selected.end(), item) != selected.end();
                EXPECT_EQ(StateOf(item).selected != 0, listed) << "cell " << i + 1 << ", " << row;
                if (listed)
                    size += RowSize(i + 1, row);
            }
        }
        EXPECT_EQ(grid->Results().SelectedSize(), size);
    }
};

struct sPress
{
    int col;
    int row;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers mods = {};
};

struct sPressCase
{
    const char* name;
    std::vector<sPress> presses;
    Cells selected;
};

constexpr auto L = Qt::LeftButton;
constexpr auto R = Qt::RightButton;
constexpr auto M = Qt::MiddleButton;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Cells kAllPresent = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {4, 2}, {1, 3}};

TEST_F(ScanGridSelectionTest, PressesOnFilesHeadersAndTheCorner)
{
    const sPressCase cases[] = {
        // Files.
        {"plain press selects the file alone", {{1, 1}, {2, 1}}, {{2, 1}}},
        {"plain press on the only selected file unselects it", {{2, 1}, {2, 1}}, {}},
        {"plain press on one of several keeps only it", {{1, 1}, {2, 1, L, kCtrl}, {3, 1, L, kCtrl}, {2, 1}}, {{2, 1}}},
        {"plain press on a deleted file empties the selection", {{1, 1}, {3, 2}}, {}},
        {"plain press on a moved file empties the selection", {{1, 1}, {2, 3}}, {}},
        {"plain press past a group's files empties the selection", {{1, 1}, {4, 1}}, {}},
        {"plain press beside the cells empties the selection", {{1, 1}, {-1, -1}}, {}},
        {"Ctrl toggles", {{1, 1}, {2, 2, L, kCtrl}, {1, 1, L, kCtrl}}, {{2, 2}}},
        {"Ctrl on a deleted file adds nothing", {{1, 1}, {3, 2, L, kCtrl}}, {{1, 1}}},
        {"Ctrl past a group's files changes nothing", {{1, 1}, {4, 1, L, kCtrl}}, {{1, 1}}},
        {"Shift adds the rectangle from the previous press",
         {{1, 1}, {3, 2, L, kShift}},
         {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}}},
        {"Shift keeps the selection and goes backwards too",
         {{4, 2}, {2, 1, L, kShift}},
         {{4, 2}, {2, 1}, {3, 1}, {2, 2}}},
        {"the first Shift press on a new grid adds from (1, 1)", {{2, 2, L, kShift}}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {"Shift after a column header press adds nothing", {{1, 1}, {2, 0, R}, {3, 2, L, kShift}}, {{1, 1}}},
        {"Shift after a group header press adds nothing", {{1, 1}, {0, 2, R}, {3, 1, L, kShift}}, {{1, 1}}},
        {"Shift after a corner press adds nothing", {{0, 0}, {0, 0}, {2, 1, L, kShift}}, {}},
        {"Shift after a press beside the cells adds nothing", {{1, 1}, {-1, -1, R}, {2, 2, L, kShift}}, {{1, 1}}},
        {"a right press selects nothing but moves the anchor",
         {{1, 1}, {3, 1, R}, {2, 2, L, kShift}},
         {{1, 1}, {2, 1}, {3, 1}, {2, 2}}},
        {"a middle press selects nothing", {{1, 1}, {2, 1, M}}, {{1, 1}}},
        // Column headers.
        {"plain press selects the column alone", {{1, 1}, {2, 0}}, {{2, 1}, {2, 2}}},
        {"plain press on a column whose files are all selected clears all", {{1, 1}, {2, 0, L, kCtrl}, {2, 0}}, {}},
        {"Ctrl adds a column", {{1, 1}, {3, 0, L, kCtrl}}, {{1, 1}, {3, 1}}},
        {"Ctrl on a column whose files are all selected removes it alone",
         {{1, 1}, {2, 0, L, kCtrl}, {2, 0, L, kCtrl}},
         {{1, 1}}},
        {"Ctrl on a partly selected column selects it whole", {{2, 1}, {2, 0, L, kCtrl}}, {{2, 1}, {2, 2}}},
        {"Shift on a column header changes nothing", {{1, 1}, {2, 0, L, kShift}}, {{1, 1}}},
        {"a right press on a column header changes nothing", {{1, 1}, {2, 0, R}}, {{1, 1}}},
        // Group headers.
        {"plain press selects the group alone", {{1, 1}, {0, 2}}, {{1, 2}, {2, 2}, {4, 2}}},
        {"plain press on a group whose files are all selected clears all", {{1, 1}, {0, 2, L, kCtrl}, {0, 2}}, {}},
        {"Ctrl on a group whose files are all selected unselects it alone",
         {{1, 1}, {0, 2, L, kCtrl}, {0, 2, L, kCtrl}},
         {{1, 1}}},
        {"Ctrl adds a group", {{1, 1}, {0, 3, L, kCtrl}}, {{1, 1}, {1, 3}}},
        {"a middle press on a group header changes nothing", {{1, 1}, {0, 2, M}}, {{1, 1}}},
        // The corner.
        {"the corner selects every present file", {{2, 1}, {0, 0}}, kAllPresent},
        {"the corner clears when every present file is selected", {{0, 0}, {0, 0}}, {}},
        {"any button on the corner selects", {{0, 0, M}}, kAllPresent},
    };
    for (const sPressCase& c : cases) {
        SCOPED_TRACE(c.name);
        grid->Results().UnselectAll();
        TScanDrawGridTestAccess::AnchorCol(*grid) = 1;
        TScanDrawGridTestAccess::AnchorRow(*grid) = 1;
        for (const sPress& press : c.presses)
            Press(press.col, press.row, press.button, press.mods);
        EXPECT_EQ(Selected(), c.selected);
        ExpectConsistent();
        // Every press ends with the status bar's selection text.
        ASSERT_FALSE(Page()->selectionTexts.empty());
        EXPECT_EQ(Page()->selectionTexts.back(),
                  std::make_pair(std::int32_t(c.selected.size()), grid->Results().SelectedSize()));
        const sPress& last = c.presses.back();
        EXPECT_EQ(std::pair(TScanDrawGridTestAccess::AnchorCol(*grid), TScanDrawGridTestAccess::AnchorRow(*grid)),
                  std::pair(last.col, last.row));
    }
}

// A group's row and a column select through the results' commands,
// and the properties follow the selection the results tell.
TEST_F(ScanGridSelectionTest, RowsColumnsAndThePropertiesFollowTheSelection)
{
    StateOf(At(1, 1)).fileState = 1;
    for (TScanItem* item : {At(1, 1), At(1, 3), At(2, 1)})
        grid->Results().SelectItem(item);
    EXPECT_EQ(Selected(), (Cells{{1, 1}, {1, 3}, {2, 1}}));

    // Unselecting part of a group or a column takes away only what was selected.
    grid->Results().SelectGroup(*grid->GetGroupOfRow(1), false);
    EXPECT_EQ(Selected(), (Cells{{1, 3}}));
    ExpectConsistent();
    // Positions count from 0: column 2, then column 1.
    grid->Results().SelectColumn(1, true);
    grid->Results().SelectColumn(0, false);
    EXPECT_EQ(Selected(), (Cells{{2, 1}, {2, 2}}));
    ExpectConsistent();

    // Clearing hides the properties.
    grid->Results().SetNavItem(At(1, 1));
    const int hides = Page()->exifHides;
    grid->Results().UnselectAll();
    EXPECT_TRUE(grid->Results().SelectedItems().empty());
    EXPECT_GT(Page()->exifHides, hides);

    // With one file selected the properties show; with several they hide.
    grid->Results().ClearSelection();
    grid->Results().SelectItem(At(1, 1));
    const int hidden = Page()->exifHides;
    grid->UpdateSelectionInfo(false);
    EXPECT_EQ(Page()->exifHides, hidden);
    grid->Results().SelectItem(At(2, 1));
    grid->UpdateSelectionInfo(false);
    EXPECT_EQ(Page()->exifHides, hidden + 1);
    grid->UpdateSelectionInfo(true);
    EXPECT_EQ(Page()->exifHides, hidden + 1);
    EXPECT_EQ(Page()->selectionTexts.back(), std::make_pair(2, RowSize(1, 1) + RowSize(2, 1)));
}

TEST_F(ScanGridSelectionTest, ArrowsMoveTheOnlySelectedFileAndNeverOffTheFiles)
{
    struct sArrowCase
    {
        const char* name;
        Cells selected;
        int key;
        Cell expected; // (0, 0): nothing moves
    };
    const sArrowCase cases[] = {
        {"right", {{1, 1}}, 39, {2, 1}},
        {"left", {{2, 1}}, 37, {1, 1}},
        {"down keeps the column", {{2, 1}}, 40, {2, 2}},
        {"up into a group with fewer files", {{4, 2}}, 38, {0, 0}},
        {"up from the first row", {{1, 1}}, 38, {0, 0}},
        {"left from the first column", {{1, 2}}, 37, {0, 0}},
        {"right past the group's files", {{3, 1}}, 39, {0, 0}},
        {"down onto a deleted file", {{3, 1}}, 40, {3, 2}},
        {"down past the last group", {{1, 3}}, 40, {0, 0}},
        {"no file selected: the first card", {}, 39, {1, 1}},
        {"no file selected, up: the first card", {}, 38, {1, 1}},
        {"two files selected", {{1, 1}, {2, 1}}, 39, {0, 0}},
        {"not an arrow", {{1, 1}}, 41, {0, 0}},
    };
    for (const sArrowCase& c : cases) {
        SCOPED_TRACE(c.name);
        grid->Results().UnselectAll();
        for (const auto& [col, row] : c.selected)
            grid->Results().SelectItem(At(col, row));
        const Cells before = Selected();
        TScanItem* moved = grid->Controller().MoveSelectionByArrow(c.key);
        if (c.expected == Cell(0, 0)) {
            EXPECT_EQ(moved, nullptr);
            EXPECT_EQ(Selected(), before);
        } else {
            EXPECT_EQ(moved, At(c.expected.first, c.expected.second));
            // A deleted neighbour is reached but cannot be selected.
            const Cells now = StateOf(moved).fileState <= 1 ? Cells{c.expected} : Cells{};
            EXPECT_EQ(Selected(), now);
        }
        ExpectConsistent();
    }
}

TEST_F(ScanGridSelectionTest, GotoItemScrollsToShownFilesOnly)
{
    // Twenty more groups: the grid scrolls.
    std::vector<TGroupItems*> more;
    for (int i = 0; i < 20; ++i)
        more.push_back(Group(0, 6));
    Hand(0, more);
    Show(600, 400);
    ASSERT_EQ(grid->TopRow(), 1);
    TScanItem* far = (*grid->GetGroupOfRow(20))[5];
    grid->Controller().GotoItem(far, true);
    EXPECT_EQ(grid->Results().NavItem(), far);
    EXPECT_EQ(Page()->statusItems.back(), far);
    EXPECT_EQ(grid->TopRow(), 20);
    EXPECT_LE(grid->LeftCol(), 6);
    EXPECT_GE(grid->LeftCol() + grid->VisibleColCount(), 7);
    // A cell already shown whole does not move the view.
    const int top = grid->TopRow();
    const int left = grid->LeftCol();
    grid->ScrollIntoView(left, top);
    EXPECT_EQ(std::pair(grid->LeftCol(), grid->TopRow()), std::pair(left, top));
    // A hidden file: the navigation item and the path, no scroll.
    TScanItem* hidden = At(2, 1);
    StateOf(hidden).hidden = 1;
    grid->Controller().GotoItem(hidden, true);
    EXPECT_EQ(grid->Results().NavItem(), hidden);
    EXPECT_EQ(Page()->statusItems.back(), hidden);
    EXPECT_EQ(std::pair(grid->LeftCol(), grid->TopRow()), std::pair(left, top));
    // Without the flag the navigation item stays.
    grid->Controller().GotoItem(At(1, 1), false);
    EXPECT_EQ(grid->Results().NavItem(), hidden);
    EXPECT_EQ(grid->TopRow(), 1);
}

TEST_F(ScanGridSelectionTest, WholeGroupDeletionQuestion)
{
    UseTexts();
    std::vector<QString> asked;
    int answer = mrYes;
    SetMsgDlgHandler([&](const QString& text, int kind, int, int, QObject* combo) {
        asked.push_back(text);
        EXPECT_EQ(kind, eMsgDlgKind::Confirmation);
        EXPECT_EQ(combo, main.removeAll.get());
        return answer;
    });
    // No group would lose every present file: row 1 keeps one.
    grid->Results().SelectItem(At(1, 1));
    grid->Results().SelectItem(At(2, 1));
    EXPECT_EQ(grid->Controller().ConfirmWholeGroupDeletion(), 0);
    EXPECT_TRUE(asked.empty());
    // Row 3's only present file (the other moved): asked.
    grid->Results().SelectItem(At(1, 3));
    EXPECT_EQ(grid->Controller().ConfirmWholeGroupDeletion(), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QStringLiteral("You are about to delete ALL the files with certain duplicate groups.\r\n"
                                       "Do you really want to continue?"));
    answer = mrNo;
    EXPECT_EQ(grid->Controller().ConfirmWholeGroupDeletion(), 2);
    // "Always Yes": 3 without looking.
    main.removeAll->setCurrentIndex(1);
    grid->Results().UnselectAll();
    EXPECT_EQ(grid->Controller().ConfirmWholeGroupDeletion(), 3);
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(ScanGridSelectionTest, DeletedMastersReplacedOnRequest)
{
    UseTexts();
    std::vector<QString> asked;
    int answer = mrYes;
    SetMsgDlgHandler([&](const QString& text, int, int, int, QObject* combo) {
        asked.push_back(text);
        EXPECT_EQ(combo, main.replaceMaster.get());
        return answer;
    });
    TGroupItems* first = grid->GetGroupOfRow(1);
    TGroupItems* second = grid->GetGroupOfRow(2);
    // No master deleted: nothing asked.
    EXPECT_EQ(grid->Controller().AskReplaceDeletedMasters(nullptr), 0);
    EXPECT_EQ(grid->Controller().AskReplaceDeletedMasters(first), 0);
    EXPECT_TRUE(asked.empty());

    TScanItem* master1 = (*first)[0];
    TScanItem* master2 = (*second)[0];
    StateOf(master1).fileState = 3;
    StateOf(master2).fileState = 3;
    // One group: text 11362; No changes nothing.
    answer = mrNo;
    EXPECT_EQ(grid->Controller().AskReplaceDeletedMasters(first), 0);
    EXPECT_EQ((*first)[0], master1);
    answer = mrYes;
    EXPECT_EQ(grid->Controller().AskReplaceDeletedMasters(first), 1);
    EXPECT_EQ((*first)[1], master1);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], QStringLiteral("The master file has been deleted\r\nDo you want to replace it?"));
    // Every shown group: text 11364 once.
    StateOf(master1).fileState = 0;
    StateOf((*first)[0]).fileState = 3;
    EXPECT_EQ(grid->Controller().AskReplaceDeletedMasters(nullptr), 2);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2], QStringLiteral("Some master files have been deleted\r\nDo you want to replace them?"));
    EXPECT_NE((*second)[0], master2);

    // "Always No", or a search that does not compare contents: 0 unasked.
    StateOf((*second)[0]).fileState = 3;
    main.replaceMaster->setCurrentIndex(1);
    EXPECT_EQ(grid->Controller().AskReplaceDeletedMasters(nullptr), 0);
    main.replaceMaster->setCurrentIndex(0);
    EXPECT_EQ(asked.size(), 3u);
    sCriteria byName;
    byName.FileName = 0;
    Make(byName);
    Hand(0, {Group(0, 3)});
    ASSERT_FALSE(scan->Criteria.bCompareContent);
    StateOf((*grid->GetGroupOfRow(1))[0]).fileState = 3;
    EXPECT_EQ(grid->Controller().AskReplaceDeletedMasters(nullptr), 0);
    EXPECT_EQ(grid->Controller().AskReplaceDeletedMasters(grid->GetGroupOfRow(1)), 0);
    EXPECT_EQ(asked.size(), 3u);
}

} // namespace
} // namespace scantest
