#include <functional>
#include <set>
#include <utility>
#include <vector>

#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "common/PointerKeeper.h"
#include "widgets/DrawGrid.h"
#include "widgets/LibGenControls.h"

namespace {

// A grid that writes down the cells it paints and the order of the release
// hook and the column-widths notification.
class RecordingGrid : public TDrawGrid
{
public:
    RecordingGrid()
    {
        OnDrawCell = [this](QPainter&, int col, int row, const QRect&) { drawn.insert({col, row}); };
    }
    void LeftButtonReleased(QMouseEvent&) override { steps.push_back("release, width " + std::to_string(ColWidth(2))); }
    void ColWidthsChanged() override { steps.push_back("changed, width " + std::to_string(ColWidth(2))); }

    // Paints the region of the viewport, as an expose would.
    void Paint(const QRegion& region)
    {
        drawn.clear();
        QPixmap target(viewport()->size());
        viewport()->render(&target, QPoint(), region);
    }

    std::set<std::pair<int, int>> drawn;
    std::vector<std::string> steps;
};

// 1 fixed row and column, cells 50 x 20 with 1-pixel lines, a 300 x 200
// viewport: fixed cells plus 4 whole columns (5 partly) and 8 whole rows.
class DrawGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.SetDefaultColWidth(50);
        grid.SetDefaultRowHeight(20);
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.resize(300, 200);
        grid.SetColCount(10);
        grid.SetRowCount(100);
        // Shown, the viewport takes its size.
        grid.show();
        ASSERT_EQ(grid.viewport()->size(), QSize(300, 200));
    }
    RecordingGrid grid;
};

TEST_F(DrawGridTest, CountsKeepOneDataCellAndNewCellsTakeTheDefaults)
{
    grid.SetColCount(0);
    grid.SetRowCount(1);
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(grid.RowCount(), 2);
    grid.SetColWidth(1, 77);
    grid.SetColCount(4);
    EXPECT_EQ(grid.ColWidth(1), 77);
    EXPECT_EQ(grid.ColWidth(3), 50);
    EXPECT_EQ(grid.ColWidth(4), -1);
    EXPECT_EQ(grid.RowHeight(-1), -1);
}

TEST_F(DrawGridTest, CellsAndPoints)
{
    EXPECT_EQ(grid.CellRect(0, 0), QRect(0, 0, 50, 20));
    EXPECT_EQ(grid.CellRect(1, 1), QRect(51, 21, 50, 20));
    EXPECT_EQ(grid.VisibleColCount(), 4);
    EXPECT_EQ(grid.VisibleRowCount(), 8);
    struct sCase
    {
        int x, y, col, row;
    };
    for (const sCase c : {sCase{10, 10, 0, 0}, sCase{60, 30, 1, 1}, sCase{50, 20, 0, 0}, sCase{51, 21, 1, 1},
                          sCase{299, 199, 5, 9}, sCase{-1, 5, -1, -1}, sCase{300, 5, -1, -1}}) {
        int col = 0;
        int row = 0;
        grid.MouseToCell(c.x, c.y, col, row);
        EXPECT_EQ(std::pair(col, row), std::pair(c.col, c.row)) << c.x << "," << c.y;
    }
    // Past the last cell: nothing.
    grid.SetColCount(3);
    int col = 0;
    int row = 0;
    grid.MouseToCell(250, 30, col, row);
    EXPECT_EQ(std::pair(col, row), std::pair(-1, -1));
}

TEST_F(DrawGridTest, ScrollingInWholeCellsKeepsTheFixedOnesAndStopsAtTheEnd)
{
    grid.SetTopRow(5);
    EXPECT_EQ(grid.TopRow(), 5);
    EXPECT_TRUE(grid.CellRect(1, 1).isNull());
    EXPECT_EQ(grid.CellRect(1, 5), QRect(51, 21, 50, 20));
    EXPECT_EQ(grid.CellRect(1, 0), QRect(51, 0, 50, 20));
    grid.SetTopRow(1000);
    // The last rows fill the viewport: 8 whole rows below the fixed one.
    EXPECT_EQ(grid.TopRow(), 92);
    grid.SetTopRow(0);
    EXPECT_EQ(grid.TopRow(), 1);
    grid.SetLeftCol(9);
    EXPECT_EQ(grid.LeftCol(), 6);
    EXPECT_EQ(grid.CellRect(6, 3).left(), 51);
}

TEST_F(DrawGridTest, ScrollBarsShowWhenTheCellsOutgrowTheViewport)
{
    // Bars as needed; a change of the cells or of the grid's size shows or
    // hides them at once, and the viewport makes room for them.
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    struct sStep
    {
        const char* what;
        std::function<void()> change;
        bool horizontal, vertical;
    };
    const sStep steps[] = {
        {"everything fits", [this] { grid.SetColCount(4); grid.SetRowCount(5); }, false, false},
        {"columns beyond the edge", [this] { grid.SetColCount(8); }, true, false},
        {"rows beyond the bottom", [this] { grid.SetRowCount(40); }, true, true},
        {"narrower columns", [this] { grid.SetDefaultColWidth(20); }, false, true},
        {"a row grows past the bottom", [this] { grid.SetRowCount(3); grid.SetRowHeight(2, 300); }, false, true},
        {"the grid grows around it", [this] { grid.resize(400, 400); }, false, false},
        {"and shrinks again", [this] { grid.resize(120, 120); }, true, true},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(grid.horizontalScrollBar()->isVisible(), step.horizontal);
        EXPECT_EQ(grid.verticalScrollBar()->isVisible(), step.vertical);
        const QSize inside = grid.contentsRect().size();
        EXPECT_EQ(grid.viewport()->width(),
                  inside.width() - (step.vertical ? grid.verticalScrollBar()->sizeHint().width() : 0));
        EXPECT_EQ(grid.viewport()->height(),
                  inside.height() - (step.horizontal ? grid.horizontalScrollBar()->sizeHint().height() : 0));
    }
    // The last row is reached whole with its bar in place.
    grid.resize(300, 200);
    grid.SetRowCount(40);
    grid.SetDefaultColWidth(80);
    ASSERT_TRUE(grid.horizontalScrollBar()->isVisible());
    grid.SetTopRow(1000);
    const QRect last = grid.CellRect(1, 39);
    ASSERT_FALSE(last.isNull());
    EXPECT_LE(last.bottom(), grid.viewport()->height() - 1);
}

// The Page keys turn whole pages and back by the same rows, rows of other
// heights and a change of the cells between the keys alike.
TEST_F(DrawGridTest, PageKeysTurnAPageAndBackByTheSameRows)
{
    const auto key = [&](Qt::Key k) {
        QTest::keyClick(&grid, k);
        return grid.TopRow();
    };
    // 8 whole rows of 20 pixels a page.
    EXPECT_EQ(key(Qt::Key_PageDown), 9);
    EXPECT_EQ(key(Qt::Key_PageDown), 17);
    EXPECT_EQ(key(Qt::Key_PageUp), 9);
    EXPECT_EQ(key(Qt::Key_PageUp), 1);
    EXPECT_EQ(key(Qt::Key_PageUp), 1);
    // From row 9 a page of 6 rows (row 12 is 60 pixels high); a row that
    // grows below the page turned to changes nothing of the way back.
    grid.SetRowHeight(12, 60);
    grid.SetTopRow(9);
    EXPECT_EQ(key(Qt::Key_PageDown), 15);
    grid.SetRowHeight(30, 40);
    EXPECT_EQ(key(Qt::Key_PageUp), 9);
    // The end: the last page stops where the rows fill the viewport.
    grid.SetTopRow(85);
    EXPECT_EQ(key(Qt::Key_PageDown), 92);
    EXPECT_EQ(key(Qt::Key_PageUp), 84);
}

// A cell brought into view by the least scroll: before the view it comes
// first, past it last shown whole; a cell shown stays where it is.
TEST_F(DrawGridTest, ShowingACellWholeScrollsTheLeast)
{
    struct sCase
    {
        int top, left, col, row;
        int wantTop, wantLeft;
    };
    for (const sCase c : {sCase{1, 1, 2, 5, 1, 1}, sCase{1, 1, 1, 9, 2, 1}, sCase{1, 1, 1, 20, 13, 1},
                          sCase{10, 1, 1, 4, 4, 1}, sCase{1, 1, 5, 1, 1, 2}, sCase{1, 5, 2, 1, 1, 2},
                          sCase{1, 1, 9, 99, 92, 6}}) {
        grid.SetTopRow(c.top);
        grid.SetLeftCol(c.left);
        grid.ShowCellWhole(c.col, c.row);
        EXPECT_EQ(std::pair(grid.TopRow(), grid.LeftCol()), std::pair(c.wantTop, c.wantLeft))
            << c.col << "," << c.row << " from " << c.top;
    }
}

TEST_F(DrawGridTest, FewerFixedColumnsShowTheFirstOnes)
{
    // A grid narrower than its columns: with no fixed column any more, the
    // first column is shown, not scrolled away.
    grid.SetColCount(2);
    grid.SetDefaultColWidth(200);
    ASSERT_EQ(grid.LeftCol(), 1);
    grid.SetFixedCols(0);
    EXPECT_EQ(grid.LeftCol(), 0);
    EXPECT_EQ(grid.CellRect(0, 1).left(), 0);
    grid.SetFixedRows(0);
    EXPECT_EQ(grid.TopRow(), 0);
}

TEST_F(DrawGridTest, PaintingFollowsTheVisibleCellsNotTheRows)
{
    grid.SetRowCount(100000);
    grid.SetTopRow(50000);
    grid.Paint(QRegion(grid.viewport()->rect()));
    // 6 columns (the last partly), 10 rows (the last partly).
    EXPECT_EQ(grid.drawn.size(), 60u);
    EXPECT_TRUE(grid.drawn.count({0, 0}));
    EXPECT_TRUE(grid.drawn.count({1, 50000}));
    EXPECT_FALSE(grid.drawn.count({1, 1}));
    // Only the cells the region touches.
    grid.Paint(QRegion(grid.CellRect(2, 50003).adjusted(2, 2, -2, -2)));
    EXPECT_EQ(grid.drawn, (std::set<std::pair<int, int>>{{2, 50003}}));
}

TEST_F(DrawGridTest, DraggingAColumnLineInTheFixedRowSizesItAtTheRelease)
{
    const testutil::TPointerKeeper pointer;
    grid.SetOptions(grid.Options() | eGridOption::ColSizing);
    // Column 2's line: left 102, width 50.
    QWidget* view = grid.viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(152, 5));
    QTest::mouseMove(view, QPoint(190, 5));
    EXPECT_EQ(grid.ColWidth(2), 50);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(182, 5));
    EXPECT_EQ(grid.ColWidth(2), 80);
    EXPECT_EQ(grid.steps, (std::vector<std::string>{"release, width 50", "changed, width 80"}));

    // Outside the fixed row, or without the option, nothing is sized.
    grid.steps.clear();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(182, 40));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(220, 40));
    grid.SetOptions(grid.Options() & ~eGridOption::ColSizing);
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(182, 5));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(220, 5));
    EXPECT_EQ(grid.ColWidth(2), 80);
    EXPECT_EQ(grid.steps, (std::vector<std::string>{"release, width 80", "release, width 80"}));
}

TEST_F(DrawGridTest, ACopyCarriesTheSettings)
{
    grid.SetFixedColor(QColor(128, 128, 128));
    grid.SetDefaultDrawing(false);
    grid.SetOptions(eGridOption::FixedVertLine | eGridOption::RowSelect);
    grid.SetTabStop(false);
    TDrawGrid copy;
    CopyComponent(copy, grid);
    EXPECT_EQ(copy.ColCount(), 10);
    EXPECT_EQ(copy.RowCount(), 100);
    EXPECT_EQ(copy.DefaultColWidth(), 50);
    EXPECT_EQ(copy.FixedColor(), QColor(128, 128, 128));
    EXPECT_FALSE(copy.DefaultDrawing());
    EXPECT_EQ(copy.Options(), eGridOption::FixedVertLine | eGridOption::RowSelect);
    EXPECT_FALSE(copy.TabStop());
}

} // namespace
