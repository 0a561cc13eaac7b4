// The results grid and the mouse beyond selecting: dragging a file to
// another place in its group, the hover that drives the status bar and the
// cell hint (its timer's ticks called by hand, never waited for), the wheel,
// columns sized by the mouse and the double click.

#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "common/ResultsTestAccess.h"
#include "results/ScanGridFixture.h"
#include "startup/Settings.h"
#include "widgets/PopupMenu.h"

namespace scantest {
namespace {

// Identical files at zoom level 2 (cells 180 x 120): row 1 holds a group of
// four files whose sizes tell them apart, rows 2 and 3 groups of three.
class ScanGridMouseTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        timerOn_ = gSettings.TimerOn.load();
        timerOff_ = gSettings.TimerOff.load();
        gSettings.TimerOn = 1200;
        gSettings.TimerOff = 8000;
        sCriteria criteria;
        criteria.Mode = 0;
        criteria.bSameContent = true;
        Make(criteria);
        TGroupItems* first = Pool(0)->NewGroup(Item(0, 1000), Item(0, 200));
        first->AddItem(Item(0, 30));
        first->AddItem(Item(0, 4));
        Hand(0, {first, Group(0, 3), Group(0, 3)});
        Show(1000, 500);
    }
    void TearDown() override
    {
        gSettings.TimerOn = timerOn_;
        gSettings.TimerOff = timerOff_;
        ScanGridFixture::TearDown();
    }

    TScanItem* At(int col, int row) { return (*grid->GetGroupOfRow(row))[col - 1]; }
    QRect Cell(int col, int row) const { return grid->CellRect(col, row); }
    // A move of the mouse over the viewport, no button held.
    void Move(QPoint at) { QTest::mouseMove(grid->viewport(), at); }
    // The card's text lines of a file cell at level 2: left + M + P <= x <
    // right - M - P, bottom - M - A + V <= y < bottom - M - V.
    QRect Zone(int col, int row) const
    {
        const sCellLayout& layout = grid->CellLayout()[2];
        const int a = grid->TextAreaHeight(2, CellLines[2][0].Count);
        const QRect cell = Cell(col, row);
        const int m = layout.Margin;
        const int bottom = cell.top() + cell.height();
        return QRect(QPoint(cell.left() + m + layout.InnerPad, bottom - m - a + layout.TextPadV),
                     QPoint(cell.left() + cell.width() - m - layout.InnerPad - 1, bottom - m - layout.TextPadV - 1));
    }
    std::vector<TScanItem*> Row1() const { return grid->GetGroupOfRow(1)->items; }

    std::int32_t timerOn_ = 0;
    std::int32_t timerOff_ = 0;
};

// --- Dragging -------------------------------------------------------------------------

struct sDropCase
{
    const char* name;
    int from;          // the column pressed with Ctrl
    int col;           // the column of the drop
    int x;             // from the cell's left edge; negative: from its right edge
    std::vector<int> order; // the files' sizes after the drop
};

TEST_F(ScanGridMouseTest, DraggingAFileWithinItsGroup)
{
    const std::vector<int> kept = {1000, 200, 30, 4};
    const sDropCase cases[] = {
        {"master onto the right zone of column 3: after the third file", 1, 3, -5, {200, 30, 1000, 4}},
        {"master onto the left zone of column 3: before it", 1, 3, 5, {200, 1000, 30, 4}},
        {"onto the right zone of the right neighbour: one place right", 2, 3, -5, {1000, 30, 200, 4}},
        {"onto the left zone of the left neighbour: one place left", 3, 2, 5, {1000, 30, 200, 4}},
        {"onto the card's visible right edge of column 3: after it", 1, 3, -25, {200, 30, 1000, 4}},
        {"onto the card's visible left edge of column 3: before it", 1, 3, 25, {200, 1000, 30, 4}},
        {"further inside the card is refused", 1, 3, -40, kept},
        {"the last file onto the left zone of the master: the new master", 4, 1, 3, {4, 1000, 200, 30}},
        {"the near edge of the right neighbour is refused", 1, 2, 10, kept},
        {"the near edge of the left neighbour is refused", 3, 2, -10, kept},
        {"the middle of a cell is refused", 1, 3, 90, kept},
        {"the file's own cell is refused", 2, 2, 5, kept},
        {"past the group's files is refused", 1, 5, 5, kept},
    };
    for (const sDropCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(sCriteria());
        TGroupItems* group = Pool(0)->NewGroup(Item(0, 1000), Item(0, 200));
        group->AddItem(Item(0, 30));
        group->AddItem(Item(0, 4));
        // A wider group below: row 1 has an empty cell in column 5.
        Hand(0, {group, Group(0, 5)});
        Show(1200, 500);
        const std::uint64_t masters = grid->MasterVolume();
        const QPoint start = Cell(c.from, 1).center();
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, start);
        QTest::mouseMove(grid->viewport(), start + QPoint(0, 4));
        const QRect target = Cell(c.col, 1);
        const QPoint drop(c.x >= 0 ? target.left() + c.x : target.left() + target.width() + c.x, target.center().y());
        QTest::mouseMove(grid->viewport(), drop);
        Pump();
        const std::int32_t paints = TScanDrawGridTestAccess::PaintCount(*grid);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, drop);
        Pump();
        // A move repaints the grid. (A refused drop moves nothing, checked
        // below; the grid's extraction threads may repaint cells at any time,
        // so the paint count cannot tell a refused drop's repaint.)
        if (c.order != kept) {
            EXPECT_NE(TScanDrawGridTestAccess::PaintCount(*grid), paints);
        }
        std::vector<int> order;
        for (TScanItem* item : group->items)
            order.push_back(int(item->size));
        EXPECT_EQ(order, c.order);
        // A drag leaves the selection as it was.
        EXPECT_TRUE(grid->Results().SelectedItems().empty());
        // The masters' volume follows the new master.
        EXPECT_EQ(grid->MasterVolume(), masters + std::uint64_t(c.order[0]) - 1000u);
        EXPECT_EQ(Page()->counterRefreshes, c.order[0] != 1000 ? 1 : 0);
    }
}

TEST_F(ScanGridMouseTest, ADragNeedsCtrlFourPixelsAndTheFileWhereItWas)
{
    const std::vector<TScanItem*> before = Row1();
    const QPoint start = Cell(1, 1).center();
    const QPoint drop(Cell(3, 1).right() - 3, start.y());
    const auto drag = [&](Qt::KeyboardModifiers mods, QPoint moved, auto during) {
        QTest::mousePress(grid->viewport(), Qt::LeftButton, mods, start);
        QTest::mouseMove(grid->viewport(), moved);
        during();
        QTest::mouseMove(grid->viewport(), drop);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, mods, drop);
    };
    const auto nothing = [] {};
    // A plain press drags nothing.
    drag(Qt::NoModifier, start + QPoint(10, 0), nothing);
    EXPECT_EQ(Row1(), before);
    grid->Results().UnselectAll();
    // Three pixels are not yet a drag: the release there drops nothing, and
    // is a Ctrl click on the file, which it toggles.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, start);
    QTest::mouseMove(grid->viewport(), start + QPoint(3, -3));
    EXPECT_TRUE(grid->Results().SelectedItems().empty());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, start + QPoint(3, -3));
    EXPECT_EQ(Row1(), before);
    EXPECT_FALSE(grid->Controller().GridDragOver(drop.x(), drop.y()));
    EXPECT_TRUE(grid->Results().SelectedItems().Contains(before[0]));
    // A selected file dragged keeps its selection, dropped or not.
    drag(Qt::ControlModifier, start + QPoint(0, 8), [] {});
    EXPECT_EQ(Row1(), (std::vector<TScanItem*>{before[1], before[2], before[0], before[3]}));
    EXPECT_TRUE(grid->Results().SelectedItems().Contains(before[0]));
    EXPECT_EQ(grid->Results().SelectedItems().size(), 1u);
    grid->Results().MoveItem(before[0], before[1]);
    ASSERT_EQ(Row1(), before);
    grid->Results().UnselectAll();
    Page()->counterRefreshes = 0;
    // Released beside the grid: nothing moves.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, start);
    QTest::mouseMove(grid->viewport(), start + QPoint(0, 8));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(-30, start.y()));
    EXPECT_EQ(Row1(), before);
    // The pressed file hidden while dragging: nothing moves, no drag is left.
    drag(Qt::ControlModifier, start + QPoint(0, 8), [&] { StateOf(before[0]).hidden = 1; });
    StateOf(before[0]).hidden = 0;
    EXPECT_EQ(Row1(), before);
    EXPECT_FALSE(grid->Controller().GridDragOver(drop.x(), drop.y()));
    // A batch sorted the group again while dragging: the file pressed no
    // longer stands there, and nothing moves.
    drag(Qt::ControlModifier, start + QPoint(0, 8), [&] { std::swap(grid->GetGroupOfRow(1)->items[0], grid->GetGroupOfRow(1)->items[1]); });
    std::vector<TScanItem*> swapped = before;
    std::swap(swapped[0], swapped[1]);
    EXPECT_EQ(Row1(), swapped);
    EXPECT_EQ(Page()->counterRefreshes, 0);
    // Another group laid on the row while dragging: nothing moves.
    std::swap(grid->GetGroupOfRow(1)->items[0], grid->GetGroupOfRow(1)->items[1]);
    TGroupList& shown = TScanResultsTestAccess::Shown(grid->Results());
    drag(Qt::ControlModifier, start + QPoint(0, 8), [&] { std::swap(shown[0], shown[1]); });
    std::swap(shown[0], shown[1]);
    EXPECT_EQ(Row1(), before);
    // Then a real one.
    drag(Qt::ControlModifier, start + QPoint(0, 8), nothing);
    EXPECT_EQ(Row1(), (std::vector<TScanItem*>{before[1], before[2], before[0], before[3]}));
    EXPECT_EQ(Page()->counterRefreshes, 1);
}

// --- Hover -----------------------------------------------------------------------------

TEST_F(ScanGridMouseTest, HoverStatesDriveTheStatusBarAndTheCellHint)
{
    sGridHover& hover = TScanDrawGridTestAccess::Hover(*grid);
    FakePageView& page = *Page();
    const QRect zone = Zone(1, 1);
    const QPoint inZone = zone.center();
    const QPoint picture = Cell(1, 1).topLeft() + QPoint(40, 30);
    struct sStep
    {
        const char* name;
        QPoint at;           // a move, or a tick at (-1, -1)
        std::int32_t state;  // the state after
        int timer;           // the running timer's interval, 0 stopped
        int hides;           // hides of the hint so far
    };
    const int tick = -1;
    const sStep steps[] = {
        {"the picture area of a file", picture, 1, 0, 1},
        {"into the text lines: the delay runs", inZone, 2, 1200, 1},
        {"moving inside them does not restart it", inZone + QPoint(5, 1), 2, 1200, 1},
        {"the delay ends: the hint shows", {tick, tick}, 3, 8000, 1},
        {"moving over the shown hint keeps it", inZone, 3, 8000, 1},
        {"its time ends: the hint goes", {tick, tick}, 4, 0, 2},
        {"moving inside brings nothing back", inZone + QPoint(-5, 0), 4, 0, 2},
        {"leaving the text lines", picture, 1, 0, 3},
        {"back into them: a new delay", inZone, 2, 1200, 3},
        {"the bottom and right edges are outside", zone.bottomRight() + QPoint(1, 1), 1, 0, 4},
        {"the top-left corner is inside", zone.topLeft(), 2, 1200, 4},
        {"another cell: the hint goes", Zone(2, 1).center(), 2, 1200, 5},
        {"a header", Cell(2, 0).center(), 1, 0, 6},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.at.x() == tick)
            grid->Controller().HoverTimerTick();
        else
            Move(step.at);
        EXPECT_EQ(hover.State, step.state);
        EXPECT_EQ(hover.tHover->isActive() ? hover.tHover->interval() : 0, step.timer);
        EXPECT_EQ(page.cellHintHides, step.hides);
    }
    // The status bar followed the cells: file (1, 1), file (2, 1), nothing.
    EXPECT_EQ(page.statusItems, (std::vector<TScanItem*>{At(1, 1), At(2, 1), nullptr}));
    // The hint told where the grid and the text lines are.
    ASSERT_EQ(page.cellHints.size(), 1u);
    EXPECT_EQ(page.cellHints[0].gridRect, QRect(grid->pos(), grid->viewport()->size()));
    EXPECT_EQ(page.cellHints[0].zone, zone);
    EXPECT_EQ(std::pair(page.cellHints[0].col, page.cellHints[0].row), std::pair(1, 1));
    EXPECT_EQ(page.cellHints[0].item, At(1, 1));

    // Moving inside the text lines leaves the delay running, but starts the
    // shown hint's time again (the settings changed between: the timer
    // shows which interval it last took).
    Move(Zone(1, 1).center());
    ASSERT_EQ(hover.State, 2);
    gSettings.TimerOn = 1500;
    Move(Zone(1, 1).center() + QPoint(1, 0));
    EXPECT_EQ(hover.tHover->interval(), 1200);
    grid->Controller().HoverTimerTick();
    ASSERT_EQ(hover.State, 3);
    gSettings.TimerOff = 9000;
    Move(Zone(1, 1).center());
    EXPECT_EQ(hover.tHover->interval(), 9000);
    EXPECT_TRUE(hover.tHover->isActive());
    page.cellHints.clear();

    // A right click on the card: its menu closes the hint, and no hint opens
    // while a menu is open, not even at the end of a delay.
    const int hides = page.cellHintHides;
    RightClick(Zone(1, 1).center());
    TPopupMenu* popup = grid->Controller().PopupMenu();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_GT(page.cellHintHides, hides);
    EXPECT_EQ(hover.State, 0);
    EXPECT_FALSE(hover.tHover->isActive());
    hover.Col = 1;
    hover.Row = 1;
    hover.Item = At(1, 1);
    hover.State = 2;
    grid->Controller().HoverTimerTick();
    EXPECT_TRUE(page.cellHints.empty());
    EXPECT_EQ(hover.State, 1);
    popup->hide();
    // The menu takes the hover as it opens, whether or not the desktop
    // tells the grid that the mouse left it.
    Move(Zone(1, 1).center() + QPoint(2, 0));
    ASSERT_EQ(hover.State, 2);
    const int before = page.cellHintHides;
    Q_EMIT popup->aboutToShow();
    EXPECT_EQ(hover.State, 0);
    EXPECT_FALSE(hover.tHover->isActive());
    EXPECT_EQ(page.cellHintHides, before + 1);

    // No hint for a deleted file, but its time runs as for another.
    StateOf(At(2, 2)).fileState = 3;
    Move(Zone(2, 2).center());
    grid->Controller().HoverTimerTick();
    EXPECT_EQ(hover.State, 3);
    EXPECT_TRUE(page.cellHints.empty());

    // Leaving the grid ends the hover.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(grid->viewport(), &leave);
    EXPECT_EQ(hover.State, 0);
    EXPECT_EQ(std::pair(hover.Col, hover.Row), std::pair(-1, -1));
    EXPECT_EQ(hover.Item, nullptr);
    EXPECT_FALSE(hover.tHover->isActive());

    // Without cell hints only the status bar follows the mouse.
    main.Set(&sResultsOptions::ShowCellHint, false);
    Move(Zone(1, 2).center());
    EXPECT_EQ(hover.State, 1);
    EXPECT_FALSE(hover.tHover->isActive());
    EXPECT_EQ(page.statusItems.back(), At(1, 2));
}

TEST_F(ScanGridMouseTest, AScrollEndsTheHoverAndAnEmptyGridHasNone)
{
    std::vector<TGroupItems*> more;
    for (int i = 0; i < 10; ++i)
        more.push_back(Group(0, 3));
    Hand(0, more);
    Move(Zone(1, 1).center());
    ASSERT_EQ(TScanDrawGridTestAccess::Hover(*grid).State, 2);
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid->viewport(), &wheel);
    Shot();
    EXPECT_EQ(grid->TopRow(), 2);
    EXPECT_EQ(TScanDrawGridTestAccess::Hover(*grid).State, 0);
    EXPECT_FALSE(TScanDrawGridTestAccess::Hover(*grid).tHover->isActive());

    Make(sCriteria());
    Show(400, 300);
    Move(QPoint(200, 100));
    EXPECT_EQ(TScanDrawGridTestAccess::Hover(*grid).State, 0);
    EXPECT_TRUE(Page()->statusItems.empty());
}

// --- Wheel, column widths, double click -----------------------------------------------------

TEST_F(ScanGridMouseTest, TheWheelMovesOneRowOrColumnANotch)
{
    std::vector<TGroupItems*> more;
    for (int i = 0; i < 4; ++i)
        more.push_back(Group(0, 8));
    Hand(0, more);
    // Seven rows of 121 and eight columns of 181 in 1000 x 500.
    ASSERT_EQ(grid->RowCount(), 8);
    ASSERT_EQ(grid->ColCount(), 9);
    const auto turn = [&](int delta, Qt::KeyboardModifiers mods = {}) {
        QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid->viewport(), &wheel);
        return std::pair(grid->LeftCol(), grid->TopRow());
    };
    EXPECT_EQ(turn(120), std::pair(1, 1)) << "up at the top";
    EXPECT_EQ(turn(-120), std::pair(1, 2));
    EXPECT_EQ(turn(-60), std::pair(1, 2)) << "half a notch";
    EXPECT_EQ(turn(-60), std::pair(1, 3));
    turn(-600);
    const int last = grid->TopRow();
    EXPECT_EQ(grid->RowCount() - (last + grid->VisibleRowCount()), 0) << "the last row is shown";
    EXPECT_EQ(turn(-120), std::pair(1, last)) << "down at the bottom";
    EXPECT_EQ(turn(120), std::pair(1, last - 1));
    EXPECT_EQ(turn(120, Qt::ShiftModifier), std::pair(1, last - 1)) << "left at the first column";
    EXPECT_EQ(turn(-120, Qt::ShiftModifier), std::pair(2, last - 1));
    EXPECT_EQ(turn(-480, Qt::ShiftModifier), std::pair(5, last - 1));
    EXPECT_EQ(turn(-120, Qt::ShiftModifier), std::pair(5, last - 1)) << "right at the last column";
    EXPECT_EQ(turn(120, Qt::ShiftModifier), std::pair(4, last - 1));
}

TEST_F(ScanGridMouseTest, AColumnMadeNarrowerSnapsBackAndCtrlEqualisesThem)
{
    // Drags column c's line in the header row from its width to width w.
    const auto size = [&](int col, int width, Qt::KeyboardModifiers mods) {
        const QRect cell = Cell(col, 0);
        const QPoint line(cell.left() + cell.width(), cell.center().y());
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, line);
        QTest::mouseMove(grid->viewport(), QPoint(cell.left() + width, line.y()));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, mods, QPoint(cell.left() + width, line.y()));
        Pump();
    };
    ASSERT_EQ(grid->ColWidth(2), 180);
    size(2, 120, {});
    EXPECT_EQ(grid->ColWidth(2), 180) << "narrower snaps back";
    EXPECT_TRUE(TScanDrawGridTestAccess::SavedColWidths(*grid).empty());
    size(2, 250, {});
    EXPECT_EQ(grid->ColWidth(2), 250) << "wider stays";
    EXPECT_EQ(grid->ColWidth(3), 180);
    // The press on a column's line selected nothing.
    EXPECT_TRUE(grid->Results().SelectedItems().empty());
    size(3, 220, Qt::ControlModifier);
    for (int col = 1; col < grid->ColCount(); ++col)
        EXPECT_EQ(grid->ColWidth(col), 220) << col;
    EXPECT_TRUE(TScanDrawGridTestAccess::SavedColWidths(*grid).empty());
    size(1, 100, Qt::ControlModifier);
    for (int col = 1; col < grid->ColCount(); ++col)
        EXPECT_EQ(grid->ColWidth(col), 180) << "narrower snaps back, then equalises: " << col;
    // A line dragged back to where it was: no width changed, the widths
    // stay remembered.
    size(2, 180, {});
    EXPECT_EQ(TScanDrawGridTestAccess::SavedColWidths(*grid).size(), 4u);
    // While a zoom level is applied the notification is ignored.
    TScanDrawGridTestAccess::Zooming(*grid) = true;
    size(2, 150, {});
    EXPECT_EQ(grid->ColWidth(2), 150);
    TScanDrawGridTestAccess::Zooming(*grid) = false;
    // Plain release again: no modifier left behind for later tests.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, Cell(1, 1).center());
}

TEST_F(ScanGridMouseTest, TheDoubleClickOpensThePressedFileWhereItIs)
{
    std::vector<std::pair<TScanItem*, bool>> opened;
    grid->Controller().SetOnOpenItem([&](TScanItem* item, bool association) { opened.emplace_back(item, association); });
    const auto doubleClick = [&](QPoint at, Qt::KeyboardModifiers mods) {
        QTest::mousePress(grid->viewport(), Qt::LeftButton, mods, at);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, mods, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, mods, at);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, mods, at);
    };
    doubleClick(Cell(2, 1).center(), {});
    doubleClick(Cell(3, 2).center(), Qt::ShiftModifier);
    // Past the group's files, on a header, and on a file deleted or moved
    // since (its menu offers no Open either): nothing opens.
    doubleClick(Cell(4, 2).center(), {});
    doubleClick(Cell(0, 1).center(), {});
    StateOf(At(1, 1)).fileState = 3;
    StateOf(At(1, 2)).fileState = 4;
    doubleClick(Cell(1, 1).center(), {});
    doubleClick(Cell(1, 2).center(), {});
    StateOf(At(1, 1)).fileState = 0;
    StateOf(At(1, 2)).fileState = 0;
    EXPECT_EQ(opened, (std::vector<std::pair<TScanItem*, bool>>{{At(2, 1), false}, {At(3, 2), true}}));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, Cell(0, 0).center());
}

} // namespace
} // namespace scantest
