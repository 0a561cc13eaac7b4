// The results grid's selection commands: the keys, the Select menu's
// entries and the commands of the clicked cell give the results' commands
// and the status bar follows; and the commands as a user gives them on the
// page of a real search.

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "app/Lang.h"
#include "common/EventWait.h"
#include "common/ScanFakes.h"
#include "common/TestUtil.h"
#include "lib/LibGenSizeTexts.h"
#include "widgets/PopupMenu.h"
#include "results/IdenticalFilesSearch.h"
#include "results/ScanGrid2.h"
#include "results/ScanGridFixture.h"
#include "results/ScanGridMenu.h"
#include "results/ScanPage.h"
#include "results/SelectItemsForm.h"
#include "results/SelectedItems.h"

namespace scantest {
namespace {

// A file by its group's row and its index in the group's list (hidden
// files included).
using Id = std::pair<int, int>;
using Ids = std::vector<Id>;

// Four groups of identical files: row 1 four files (subgroups -, 3, 15, -;
// the master one of the searched files); row 2 three, the master hidden
// (subgroup 3, searched); row 3 four, the second deleted (subgroup 3), the
// third in fault (subgroup 5); row 4 three, the master in subgroup 0, the
// second moved. Each file's cache row records a size of its own beyond 32
// bits.
class ScanGridSelectCommandsTest : public ScanGridFixture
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
        for (int row = 1; row <= 4; ++row) {
            TGroupItems* group = grid->GetGroupOfRow(row);
            for (int i = 0; i < group->Count(); ++i)
                (*group)[i]->SetRowTimes(std::int64_t(Size({row, i})), (*group)[i]->RowWriteTime());
        }
        StateOf(File({2, 0})).hidden = 1;
        StateOf(File({3, 1})).fileState = 3;
        StateOf(File({3, 2})).fileState = 1;
        StateOf(File({4, 1})).fileState = 4;
        for (const auto& [id, subgroup] : {std::pair{Id{1, 1}, 3}, {Id{1, 2}, 15}, {Id{2, 0}, 3}, {Id{3, 1}, 3},
                                           {Id{3, 2}, 5}, {Id{4, 0}, 0}})
            StateOf(File(id)).highlightSubgroup = std::int16_t(subgroup);
        Show(1200, 700);
    }

    static std::uint64_t Size(Id id)
    {
        return 3'000'000'000ULL * std::uint64_t(id.first) + 7ULL * std::uint64_t(id.second + 1);
    }
    TScanItem* File(Id id) const { return (*grid->GetGroupOfRow(id.first))[id.second]; }
    // The selection in its order.
    Ids Selected() const
    {
        Ids ids;
        for (TScanItem* item : grid->Results().SelectedItems()) {
            const auto* group = static_cast<const TGroupItems*>(item->display->group);
            const TGroupList& shown = grid->Results().Groups();
            const auto row = std::find(shown.begin(), shown.end(), group) - shown.begin();
            const auto index = std::find(group->items.begin(), group->items.end(), item) - group->items.begin();
            ids.emplace_back(int(row) + 1, int(index));
        }
        return ids;
    }
    // The flags are set exactly for the listed files, the volume is the sum
    // of their sizes, and the status bar was told both last.
    void ExpectConsistent()
    {
        const Ids listed = Selected();
        std::uint64_t size = 0;
        for (int row = 1; row <= 4; ++row) {
            const TGroupItems* group = grid->GetGroupOfRow(row);
            for (int i = 0; i < group->Count(); ++i) {
                const bool in = std::find(listed.begin(), listed.end(), Id{row, i}) != listed.end();
                EXPECT_EQ(StateOf((*group)[i]).selected != 0, in) << row << "." << i;
                size += in ? Size({row, i}) : 0;
            }
        }
        EXPECT_EQ(grid->Results().SelectedSize(), size);
        ASSERT_FALSE(Page()->selectionTexts.empty());
        EXPECT_EQ(Page()->selectionTexts.back(), std::make_pair(std::int32_t(listed.size()), size));
    }
};

void Key(TScanDrawGrid& g, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QTest::keyClick(&g, key, mods);
}

const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

// What a key, an entry of the Select menu or a command of the clicked cell
// gives: the selection the results' command gives from the same start (none:
// nothing changes), and the status bar follows.
struct sTriggerCase
{
    const char* name;
    std::function<void(TScanDrawGrid&)> trigger;
    std::function<void(TScanResults&)> command;
    bool autoHide = false; // deleted and moved files hidden
};

TEST_F(ScanGridSelectCommandsTest, EachKeyEntryAndClickedCellGivesItsCommand)
{
    const auto clicked = [](int col, int row, void (TScanGridController::*command)()) {
        return [=](TScanDrawGrid& g) {
            TScanDrawGridTestAccess::ClickCol(g) = col;
            TScanDrawGridTestAccess::ClickRow(g) = row;
            (g.Controller().*command)();
        };
    };
    const auto colour = [](int c) { return [c](TScanResults& r) { r.SelectHighlighted(c); }; };
    const sTriggerCase cases[] = {
        {"Select all", [](TScanDrawGrid& g) { Key(g, Qt::Key_A, kCtrl); }, [](TScanResults& r) { r.SelectAll(); }},
        {"Unselect all", [](TScanDrawGrid& g) { Key(g, Qt::Key_U, kCtrl); }, [](TScanResults& r) { r.UnselectAll(); }},
        {"All except column 1",
         [](TScanDrawGrid& g) { Key(g, Qt::Key_W, kCtrl); },
         [](TScanResults& r) { r.SelectAllExceptMaster(); }},
        {"Entire groups",
         [](TScanDrawGrid& g) { Key(g, Qt::Key_A, kCtrl | kShift); },
         [](TScanResults& r) { r.SelectEntireGroups(); }},
        {"The searched files",
         [](TScanDrawGrid& g) { g.Controller().Menu().Run("miSelectSearchedFiles"); },
         [](TScanResults& r) { r.SelectSearchedFiles(); }},
        {"In fault",
         [](TScanDrawGrid& g) { g.Controller().Menu().Run("miSelectInFault"); },
         [](TScanResults& r) { r.SelectInFault(); }},
        {"Colour 3", [](TScanDrawGrid& g) { Key(g, Qt::Key_3, kCtrl); }, colour(3)},
        {"Colour 3 with Shift held on the numeric pad too",
         [](TScanDrawGrid& g) { Key(g, Qt::Key_3, kCtrl | kShift | Qt::KeypadModifier); },
         colour(3)},
        {"Colour 0", [](TScanDrawGrid& g) { Key(g, Qt::Key_0, kCtrl); }, colour(0)},
        {"Colour 11 from its entry", [](TScanDrawGrid& g) { g.Controller().Menu().Run("miSelectHighlightedColor11"); }, colour(11)},
        {"Any colour", [](TScanDrawGrid& g) { Key(g, Qt::Key_Asterisk, kCtrl | Qt::KeypadModifier); }, colour(-1)},
        {"Reverse column 2",
         clicked(2, 1, &TScanGridController::miReverseColumnClick),
         [](TScanResults& r) { r.ReverseColumn(1); }},
        {"Reverse column 2 with gone files hidden",
         clicked(2, 1, &TScanGridController::miReverseColumnClick),
         [](TScanResults& r) { r.ReverseColumn(1); },
         true},
        {"Reverse column 4",
         clicked(4, 3, &TScanGridController::miReverseColumnClick),
         [](TScanResults& r) { r.ReverseColumn(3); }},
        {"Reverse the line of row 3",
         clicked(1, 3, &TScanGridController::miReverseLineClick),
         [this](TScanResults& r) { r.ReverseGroup(*grid->GetGroupOfRow(3)); }},
        {"Reverse the line below the rows: nothing changes", clicked(1, 9, &TScanGridController::miReverseLineClick), {}},
        {"Reverse the line beside the cells: nothing changes", clicked(-1, -1, &TScanGridController::miReverseLineClick), {}},
        {"Reverse all", [](TScanDrawGrid& g) { Key(g, Qt::Key_I, kCtrl); }, [](TScanResults& r) { r.ReverseSelection(); }},
    };
    const Ids start{{1, 0}, {2, 1}, {3, 3}};
    const auto begin = [&] {
        grid->Results().UnselectAll();
        for (const Id& id : start)
            grid->Results().SelectItem(File(id));
        grid->Results().Commit();
    };
    for (const sTriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        autoHideEmptyGroups = c.autoHide;
        begin();
        if (c.command)
            c.command(grid->Results());
        const Ids expected = Selected();
        begin();
        const std::size_t refreshes = Page()->selectionTexts.size();
        c.trigger(*grid);
        EXPECT_EQ(Selected(), expected);
        EXPECT_GT(Page()->selectionTexts.size(), refreshes);
        ExpectConsistent();
    }
    autoHideEmptyGroups = false;
}

TEST_F(ScanGridSelectCommandsTest, SelectAllAndUnselectAllTellTheStatusBar)
{
    Key(*grid, Qt::Key_A, kCtrl);
    std::uint64_t present = 0;
    for (const Id& id : Ids{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 0}, {3, 2}, {3, 3}, {4, 0}, {4, 2}})
        present += Size(id);
    EXPECT_EQ(Page()->selectionTexts.back(), std::make_pair(std::int32_t(11), present));
    Key(*grid, Qt::Key_U, kCtrl);
    EXPECT_EQ(grid->Results().SelectedSize(), 0U);
    EXPECT_EQ(Page()->selectionTexts.back(), std::make_pair(std::int32_t(0), std::uint64_t(0)));
}

// The user selects on the page of an identical-files search of a scratch
// tree: three groups (two, three and four copies of 1000, 2000 and 3000
// bytes), a name that is not UTF-8 among them.
TEST_F(ScanGridSelectCommandsTest, AUserSelectsOnThePageOfASearch)
{
    UseTexts();
    QTemporaryDir scratch;
    QFrame templates;
    QWidget window;
    TIdenticalFilesSearch searchFiles(scratch.path());
    const char* const names[] = {"Oak", "birch", "Cedar\xe9", "elm"};
    for (int count = 2; count <= 4; ++count) {
        const QByteArray content = testutil::PseudoRandomBytes(std::size_t(1000 * (count - 1)), std::uint64_t(count));
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(searchFiles.Write(QByteArray("g") + QByteArray::number(count) + '/' + names[i], content));
    }
    TScan* search = searchFiles.Create(thumbnails.path());
    ASSERT_NE(search, nullptr);
    window.resize(1400, 900);
    TScanPage* page = BuildScanPage(*search, templates, &window, &main);
    window.show();
    ASSERT_TRUE(WaitForObservedEnd(*search, 20000));
    Pump();
    TScanDrawGrid& g = *page->dgScan;
    page->SetVisible(true);
    g.resize(1300, 800);
    g.setFocus();
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return g.GetGroupRowCount() == 3; }, 20000));
    const auto cards = [&](const std::function<bool(int col)>& selected) {
        for (int row = 1; row <= 3; ++row)
            for (int col = 1; g.GetItemAt(col, row) != nullptr; ++col)
                EXPECT_EQ(g.Results().States().Read(g.GetItemAt(col, row)).selected != 0, selected(col)) << col << ", " << row;
    };
    const auto statusText = [&] { return page->sbPanels[0]->text(); };

    // Ctrl+W: the duplicates' volume, 1000 + 2 x 2000 + 3 x 3000 bytes in 6 files.
    QTest::keyClick(&g, Qt::Key_W, kCtrl);
    cards([](int col) { return col >= 2; });
    EXPECT_EQ(statusText(), ByteSizeToStr(14000, 2, QStringLiteral(" ")) + GetLangText(11041) + QStringLiteral(" (6)"));
    // Ctrl+I: the masters.
    QTest::keyClick(&g, Qt::Key_I, kCtrl);
    cards([](int col) { return col == 1; });
    EXPECT_EQ(statusText(), ByteSizeToStr(6000, 2, QStringLiteral(" ")) + GetLangText(11041) + QStringLiteral(" (3)"));

    // A right-click on a card of column 2, then Select > "Reverse the column".
    const QPoint at = g.CellRect(2, 2).center();
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, g.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(g.viewport(), &context);
    Pump();
    ASSERT_TRUE(g.Controller().PopupMenu()->isVisible());
    auto* select = g.findChild<QMenu*>(QStringLiteral("miSelect"));
    ASSERT_NE(select, nullptr);
    QTest::mouseClick(g.Controller().PopupMenu(), Qt::LeftButton, {}, g.Controller().PopupMenu()->actionGeometry(select->menuAction()).center());
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return select->isVisible(); }, 5000));
    QAction* reverse = g.Controller().Menu().Find("miReverseColumn");
    ASSERT_TRUE(reverse->isVisible() && reverse->isEnabled());
    QTest::mouseClick(select, Qt::LeftButton, {}, select->actionGeometry(reverse).center());
    Pump();
    EXPECT_FALSE(g.Controller().PopupMenu()->isVisible());
    cards([](int col) { return col <= 2; });

    // Digit 3 on two selected files, Escape, then Ctrl+3.
    TScanItem* a = g.GetItemAt(2, 1);
    TScanItem* b = g.GetItemAt(2, 3);
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(2, 1).center());
    QTest::mouseClick(g.viewport(), Qt::LeftButton, kCtrl, g.CellRect(2, 3).center());
    QTest::keyClick(&g, Qt::Key_3);
    QTest::keyClick(&g, Qt::Key_Escape);
    EXPECT_TRUE(g.Results().SelectedItems().empty());
    EXPECT_TRUE(statusText().isEmpty());
    QTest::keyClick(&g, Qt::Key_3, kCtrl);
    EXPECT_EQ(g.Results().SelectedItems().Items(), (std::vector<TScanItem*>{a, b}));

    // Shift+S twice: one assistant.
    QTest::keyClick(&g, Qt::Key_S, kShift);
    QPointer<TfSelectItems> form = g.Controller().SelectItemsForm();
    ASSERT_FALSE(form.isNull());
    QTest::keyClick(&g, Qt::Key_S, kShift);
    EXPECT_EQ(g.Controller().SelectItemsForm(), form);
    EXPECT_EQ(window.findChildren<TfSelectItems*>().size(), 1);
    delete form.data();
}

} // namespace
} // namespace scantest
