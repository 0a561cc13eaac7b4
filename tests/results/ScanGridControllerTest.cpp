// The results grid's controller drives any view through its port: a view
// that paints nothing (cells of 100 x 100 pixels over a plain grid widget)
// gets the presses, keys, wheel and menu commands turned into calls on the
// results and on the port, and nothing else.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>

#include <gtest/gtest.h>

#include "app/Lang.h"
#include "results/ScanGridController.h"
#include "results/ScanGridFixture.h"
#include "results/ScanGridMenu.h"
#include "results/ScanResults.h"
#include "widgets/DrawGrid.h"

namespace scantest {
namespace {

constexpr int kCell = 100;

// A view that only records what the controller asks of it.
class RecordingPort : public IScanGridViewPort
{
public:
    RecordingPort(TScan* scan, TScanResults& results) : scan_(scan), results_(results) {}

    TDrawGrid& GridWidget() override { return widget; }
    TScanResults& Results() override { return results_; }
    TScan* Search() const override { return scan_; }
    IResultsMainWindow* MainWindow() const override { return nullptr; }
    IScanGridPage* GridPage() const override { return nullptr; }
    TMediaPlayerEx* MediaPlayer() const override { return nullptr; }

    void CellAtPoint(int x, int y, int& col, int& row) const override
    {
        col = x / kCell;
        row = y / kCell;
    }
    QRect CellBounds(int col, int row) const override { return QRect(col * kCell, row * kCell, kCell, kCell); }
    QRect CardBounds(int col, int row) const override { return CellBounds(col, row).adjusted(10, 10, -10, -10); }
    TGroupItems* GetGroupOfRow(int row) const override
    {
        const auto& groups = results_.Groups();
        return row >= 1 && std::size_t(row) <= groups.size() ? groups[std::size_t(row - 1)] : nullptr;
    }
    TScanItem* GetItemAt(int col, int row) const override
    {
        const TGroupItems* group = GetGroupOfRow(row);
        if (group == nullptr || col < 1 || col > results_.States().GetVisibleCount(*group))
            return nullptr;
        return results_.States().GetVisibleItem(*group, col - 1);
    }
    void GetCellCounts(int& cols, int& rows) const override
    {
        cols = 0;
        rows = int(results_.Groups().size());
        for (const TGroupItems* group : results_.Groups())
            cols = std::max(cols, results_.States().GetVisibleCount(*group));
    }
    int GetGroupRowCount() const override { return int(results_.Groups().size()); }
    void GetCellOfItem(const TScanItem* item, int& col, int& row) const override
    {
        col = -1;
        row = -1;
        for (int r = 1; GetGroupOfRow(r) != nullptr; ++r)
            for (int c = 1; GetItemAt(c, r) != nullptr; ++c)
                if (GetItemAt(c, r) == item) {
                    col = c;
                    row = r;
                    return;
                }
    }
    QRect HintZone(int, int, const TScanItem*) const override { return QRect(); }
    QRect ClientRectInParent() const override { return QRect(); }

    void Repaint() override { calls.push_back("repaint"); }
    void SetRedraw(bool on) override { calls.push_back(on ? "redraw on" : "redraw off"); }
    void ScrollIntoView(int col, int row) override
    {
        calls.push_back("scroll to " + std::to_string(col) + "," + std::to_string(row));
    }
    void ShowCell(int col, int row) override
    {
        calls.push_back("show " + std::to_string(col) + "," + std::to_string(row));
    }
    void ScrollNotch(bool columns, bool forward) override
    {
        calls.push_back(std::string("notch ") + (columns ? "column " : "row ") + (forward ? "forward" : "back"));
    }
    void SetCellCursor(Qt::CursorShape) override {}
    void SelectionRefresh() override { results_.Commit(); }
    void UpdateSelectionInfo(bool) override { calls.push_back("info"); }
    void FocusView() override {}
    void ApplyTheme() override {}
    bool IsGroupColumnCollapsed() const override { return collapsed; }
    void SetGroupColumnCollapsed(bool on) override
    {
        collapsed = on;
        calls.push_back(on ? "collapse" : "restore");
    }
    void ForgetThumbnails() override { calls.push_back("forget thumbnails"); }
    void OpenViewer(int col, int row) override
    {
        calls.push_back("viewer on " + std::to_string(col) + "," + std::to_string(row));
    }

    TDrawGrid widget;
    std::vector<std::string> calls;
    bool collapsed = false;

private:
    TScan* scan_;
    TScanResults& results_;
};

class ScanGridControllerTest : public ScanGridFixture
{
protected:
    // A search of similar images: the viewer's command opens on it.
    void SetUp() override
    {
        sCriteria criteria;
        criteria.Mode = 1;
        Make(criteria);
        own = std::make_unique<TScanResults>(scan.get());
        own->InsertGroups({Group(0, 3), Group(0, 4)});
        port = std::make_unique<RecordingPort>(scan.get(), *own);
        controller = std::make_unique<TScanGridController>(*port);
        port->calls.clear();
    }
    void TearDown() override
    {
        controller.reset();
        port.reset();
        own.reset();
        ScanGridFixture::TearDown();
    }
    // The cells of the selected files, sorted.
    std::vector<std::pair<int, int>> Selected() const
    {
        std::vector<std::pair<int, int>> cells;
        for (const TScanItem* item : own->SelectedItems()) {
            int col = -1;
            int row = -1;
            port->GetCellOfItem(item, col, row);
            cells.emplace_back(col, row);
        }
        std::sort(cells.begin(), cells.end());
        return cells;
    }
    // A press in the middle of the cell.
    void Press(int col, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        controller->GridMouseDown(Qt::LeftButton, modifiers, col * kCell + kCell / 2, row * kCell + kCell / 2);
        controller->GridMouseRelease(true, col * kCell + kCell / 2, row * kCell + kCell / 2);
    }

    std::unique_ptr<TScanResults> own;
    std::unique_ptr<RecordingPort> port;
    std::unique_ptr<TScanGridController> controller;
};

using Cells = std::vector<std::pair<int, int>>;
using Calls = std::vector<std::string>;

// Each step starts from no selection; the selection it leaves is the
// results', the calls are what reached the view.
TEST_F(ScanGridControllerTest, InputSelectsInTheResultsAndAsksTheViewThroughItsPort)
{
    struct Step
    {
        const char* name;
        std::function<void()> act;
        Cells selected;
        Calls calls;
    };
    const Step steps[] = {
        {"a press on a file", [&] { Press(2, 1); }, {{2, 1}}, {"repaint"}},
        {"a press, then Shift on another cell: the block between them",
         [&] {
             Press(1, 1);
             Press(2, 2, Qt::ShiftModifier);
         },
         {{1, 1}, {1, 2}, {2, 1}, {2, 2}},
         {"repaint", "repaint"}},
        {"a press beside the files clears", [&] { Press(5, 1); }, {}, {"repaint"}},
        {"the right arrow moves the only selected file",
         [&] {
             Press(1, 2);
             controller->MoveSelectionByArrow(39);
         },
         {{2, 2}},
         {"repaint", "show 2,2"}},
        {"going to a file scrolls the view to its cell",
         [&] { controller->GotoItem(port->GetItemAt(3, 2), true); },
         {},
         {"repaint", "scroll to 3,2"}},
        {"the viewer opens on the clicked cell of a search of similar media",
         [&] {
             Press(3, 2);
             controller->miViewerClick();
         },
         {{3, 2}},
         {"repaint", "viewer on 3,2"}},
    };
    for (const Step& step : steps) {
        own->UnselectAll();
        port->calls.clear();
        step.act();
        EXPECT_EQ(Selected(), step.selected) << step.name;
        EXPECT_EQ(port->calls, step.calls) << step.name;
    }
}

// Half notches wait for the next; a turn the other way starts again; Shift
// scrolls the columns. The panel entry collapses the view's group column and
// its caption follows.
TEST_F(ScanGridControllerTest, WheelAndGroupColumnGoToTheView)
{
    controller->GridWheel(60, Qt::NoModifier);
    EXPECT_TRUE(port->calls.empty());
    controller->GridWheel(60, Qt::NoModifier);
    controller->GridWheel(-60, Qt::ShiftModifier);
    controller->GridWheel(-60, Qt::ShiftModifier);
    EXPECT_EQ(port->calls, (Calls{"notch row back", "notch column forward"}));

    port->calls.clear();
    QAction* panel = controller->Menu().Find("miPanel");
    ASSERT_NE(panel, nullptr);
    controller->miPanelClick();
    EXPECT_TRUE(port->collapsed);
    EXPECT_EQ(panel->text(), GetLangText(11352));
    controller->miPanelClick();
    EXPECT_FALSE(port->collapsed);
    EXPECT_EQ(panel->text(), GetLangText(11350));
    EXPECT_EQ(port->calls, (Calls{"collapse", "restore"}));
}

} // namespace
} // namespace scantest
