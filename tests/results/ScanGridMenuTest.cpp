// The results grid's popup menu and keys: the tree and its captions, the
// states at opening, the key table, and the clicked cell found again when an
// entry runs.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "common/FakeMediaPlayer.h"
#include "widgets/LibClassMediaPlayer.h"
#include "widgets/PopupMenu.h"
#include "media/IdCards.h"
#include "mediabase/FileFormatCode.h"
#include "results/ScanGridFixture.h"
#include "results/ScanGridMenu.h"

namespace scantest {
namespace {

const ExtIdCard* Card(MediaKind kind, bool folder = false)
{
    static ExtIdCard audio{};
    static ExtIdCard dir{};
    audio.FT = MediaKind::Audio;
    dir.FF = ffFolder;
    return folder ? &dir : kind == MediaKind::Audio ? &audio : nullptr;
}

// Every entry under a menu, depth first in menu order.
void Walk(const QMenu& menu, std::vector<QAction*>& out)
{
    for (QAction* action : menu.actions()) {
        out.push_back(action);
        if (action->menu() != nullptr)
            Walk(*action->menu(), out);
    }
}

class ScanGridMenuTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        UseTexts();
        MakeGrid(sCriteria());
    }
    // record: every entry records its runs, wired or not, in place of its
    // command.
    void MakeGrid(sCriteria criteria, bool record = true)
    {
        Make(criteria);
        Hand(0, {Group(0, 3), Group(0, 4), Group(0, 2)});
        Show(1200, 600);
        menu = &grid->Controller().Menu();
        if (!record)
            return;
        for (QAction* action : menu->Entries()) {
            const std::string name = action->objectName().toStdString();
            if (action->menu() == nullptr && !action->isSeparator())
                menu->SetCommand(name, [this, name](int) { ran.push_back(name); });
        }
    }
    TScanItem* At(int col, int row) { return (*grid->GetGroupOfRow(row))[col - 1]; }
    QAction* A(const char* name) { return menu->Find(name); }
    void Key(int qtKey, Qt::KeyboardModifiers mods = {})
    {
        ran.clear();
        QTest::keyClick(grid.get(), Qt::Key(qtKey), mods);
    }

    TScanGridMenu* menu = nullptr;
    std::vector<std::string> ran;
};

TEST_F(ScanGridMenuTest, TreeHasItsEntriesInOrderWithTheirCaptions)
{
    std::vector<QAction*> tree;
    Walk(*grid->Controller().PopupMenu(), tree);
    ASSERT_EQ(tree.size(), 155u);
    EXPECT_EQ(tree, menu->Entries());
    int separators = 0;
    for (QAction* action : tree) {
        separators += action->isSeparator() ? 1 : 0;
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->objectName().toStdString();
        EXPECT_FALSE(action->text().contains(QLatin1Char('&'))) << action->text().toStdString();
    }
    EXPECT_EQ(separators, 12);

    const std::map<std::string, QString> captions = {
        {"miOpen", "Open"},
        {"miViewer", "Viewer  [F10]"},
        {"miSelDeleteFiles", "The selected duplicates  [DEL]"},
        {"miSelMoveToStorage", "The storage folder  [Ctrl+Shift+M]"},
        {"miCancelForceAsNotSimilar", "Cancel \"Force as never similar\""},
        {"miExportCsv", "CSV…"},
        {"miExportJson", "JSON…"},
        {"miSelectHighlightedColor0", "Color 0 [Ctrl+0]"},
        {"miSelectHighlightedColor9", "Color 9 [Ctrl+9]"},
        {"miSelectHighlightedColor10", "Color 10"},
        {"miHlSelectionColor3", "Color 3 [3]"},
        {"miHlSelectionColor11", "Color 11"},
        {"miSelectHighlightedAll", "All [Ctrl+*]"},
        {"miHlGroup", "Group [*]"},
        {"miHlCancel", "Cancel [/]"},
        {"miHlSameNameExt", "Same name + Same extension"},
        {"miHlSameRate", "Same frame rate (fps) | Same sample rate"},
        {"miOrderItemsByMetaDate", "By date (Metadata)"},
        {"miOrderGroupsByMetaDate", "By date (Metadata)"},
        {"miOrderGroupsByYear", "By year"},
        {"miOrderItemsAscending", "Ascending order  [Ctrl+ +]"},
        {"miOrderGroupsDescending", "Descending order  [Ctrl+Shift+ -]"},
        {"miPanel", "Reduce the panel"},
        {"miShowDegree", "Show the degree of similarity  [F2]"},
    };
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(A(name.c_str())->text(), caption) << name;

    // Radio marks: both directions start descending, and move within their group.
    std::set<std::string> checked;
    for (QAction* action : tree)
        if (action->isChecked())
            checked.insert(action->objectName().toStdString());
    EXPECT_EQ(checked, (std::set<std::string>{"miOrderItemsDescending", "miOrderGroupsDescending"}));
    A("miOrderItemsAscending")->trigger();
    EXPECT_FALSE(A("miOrderItemsDescending")->isChecked());
    EXPECT_TRUE(A("miOrderGroupsDescending")->isChecked());
    A("miHlSameSize")->trigger();
    A("miHlSelection")->trigger();
    EXPECT_FALSE(A("miHlSameSize")->isChecked());
}

TEST_F(ScanGridMenuTest, LanguageChangeRecaptionsEveryEntry)
{
    lang.reset();
    gLang = nullptr;
    menu->SetMenuTexts();
    const QString before = A("miOrderGroupsByTitle")->text();
    UseTexts();
    menu->SetMenuTexts();
    EXPECT_NE(before, A("miOrderGroupsByTitle")->text());
    EXPECT_EQ(A("miOrderGroupsByTitle")->text(), QStringLiteral("By title"));
    EXPECT_EQ(A("miCancelForceAsNotSimilar")->text(), QStringLiteral("Cancel \"Force as never similar\""));
}

struct sStateCase
{
    const char* what;
    int col;
    int row;
    std::vector<std::string> visible;
    std::vector<std::string> hidden;
    std::vector<std::string> enabled;
    std::vector<std::string> disabled;
};

TEST_F(ScanGridMenuTest, StatesAtOpeningFollowTheCell)
{
    sCriteria criteria;
    criteria.Mode = 1;
    criteria.bCompareContent = true;
    MakeGrid(criteria);
    At(1, 2)->SetCard(Card(MediaKind::Audio));
    At(2, 2)->SetCard(Card(MediaKind::None, true));
    StateOf(At(3, 2)).fileState = 3;
    StateOf(At(3, 1)).fileState = 4;
    const std::vector<sStateCase> cases = {
        {"header row", 2, 0, {"miRefreshDisplay", "miFullScreen"}, {"miOpen", "miPanel", "miSelection", "miShowDegree", "miShowHidden", "miSeparatorView"}, {}, {}},
        {"group column", 0, 1, {"miRefreshDisplay", "miFullScreen", "miPanel"}, {"miOpen", "miSelect"}, {}, {}},
        {"no cell", -1, -1, {"miOpen", "miSelection", "miViewer", "miShowDegree", "miSetMaster"}, {"miInternalPlayer", "miPanel"}, {"miDeleteEmptyDirs"}, {"miOpen", "miViewer", "miExplorer", "miShowProperties", "miRename", "miSetMaster"}},
        {"master", 1, 1, {"miSetMaster"}, {"miInternalPlayer"}, {"miOpen", "miViewer"}, {"miSetMaster"}},
        {"second file", 2, 1, {}, {}, {"miSetMaster", "miOpen"}, {}},
        {"audio master", 1, 2, {"miInternalPlayer"}, {}, {}, {"miSetMaster"}},
        {"folder", 2, 2, {}, {"miInternalPlayer"}, {"miSetMaster", "miViewer"}, {"miOpen"}},
        // A file gone offers nothing that needs it where its card says.
        {"deleted", 3, 2, {}, {}, {"miViewer"}, {"miSetMaster", "miOpen", "miExplorer", "miShowProperties", "miRename"}},
        {"moved", 3, 1, {}, {}, {"miViewer"}, {"miSetMaster", "miOpen", "miExplorer", "miShowProperties", "miRename"}},
        {"empty cell", 4, 1, {}, {}, {}, {"miOpen", "miViewer", "miSetMaster"}},
    };
    for (const sStateCase& c : cases) {
        if (c.col >= 0 && c.row >= 0) {
            // As the user opens it: a right click on the cell.
            RightClick(grid->CellRect(c.col, c.row).center());
            EXPECT_TRUE(grid->Controller().PopupMenu()->isVisible()) << c.what;
            grid->Controller().PopupMenu()->hide();
        } else {
            menu->UpdateStates(c.col, c.row);
        }
        EXPECT_EQ(TScanDrawGridTestAccess::ClickCol(*grid), c.col);
        EXPECT_EQ(TScanDrawGridTestAccess::ClickRow(*grid), c.row);
        for (const std::string& name : c.visible)
            EXPECT_TRUE(A(name.c_str())->isVisible()) << c.what << ": " << name;
        for (const std::string& name : c.hidden)
            EXPECT_FALSE(A(name.c_str())->isVisible()) << c.what << ": " << name;
        for (const std::string& name : c.enabled)
            EXPECT_TRUE(A(name.c_str())->isEnabled()) << c.what << ": " << name;
        for (const std::string& name : c.disabled)
            EXPECT_FALSE(A(name.c_str())->isEnabled()) << c.what << ": " << name;
    }
}

TEST_F(ScanGridMenuTest, StatesFollowTheSelection)
{
    sCriteria criteria;
    criteria.Mode = 1;
    criteria.bCompareContent = true;
    MakeGrid(criteria);
    const auto open = [&] { menu->UpdateStates(2, 1); };

    open();
    EXPECT_FALSE(A("miSelection")->isEnabled());
    EXPECT_FALSE(A("miHlSelection")->isEnabled());
    EXPECT_TRUE(A("miForceAsNotSimilar")->isEnabled()); // no group has one selected
    EXPECT_TRUE(A("miSelReplace")->isEnabled());

    grid->Results().SelectItem(At(2, 1));
    grid->Results().SelectItem(At(3, 1));
    grid->Results().SelectItem(At(2, 2));
    open();
    EXPECT_TRUE(A("miSelection")->isEnabled());
    EXPECT_FALSE(A("miForceAsNotSimilar")->isEnabled()); // row 2 has one
    grid->Results().SelectItem(At(3, 2));
    open();
    EXPECT_TRUE(A("miForceAsNotSimilar")->isEnabled());
    EXPECT_TRUE(A("miSelReplace")->isEnabled());
    EXPECT_TRUE(A("miReplaceByHardLinks")->isEnabled());

    // A selected master, an archive member or a folder.
    grid->Results().SelectItem(At(1, 3));
    open();
    EXPECT_FALSE(A("miSelReplace")->isEnabled());
    grid->Results().UnselectItem(At(1, 3));
    At(2, 3)->SetArchive(std::make_unique<sArchiveRef>());
    grid->Results().SelectItem(At(2, 3));
    open();
    EXPECT_FALSE(A("miSelReplace")->isEnabled());
    At(2, 3)->SetCard(Card(MediaKind::None, true));
    open();
    EXPECT_FALSE(A("miReplaceByHardLinks")->isEnabled());

    // The cancel of a recorded pair: exactly its two items.
    grid->Results().UnselectAll();
    grid->Results().SelectItem(At(2, 1));
    grid->Results().SelectItem(At(3, 1));
    menu->IsPairNeverSimilar = [&](const TScanItem* a, const TScanItem* b) {
        return a == At(2, 1) && b == At(3, 1);
    };
    open();
    EXPECT_TRUE(A("miCancelForceAsNotSimilar")->isEnabled());
    grid->Results().SelectItem(At(2, 2));
    open();
    EXPECT_FALSE(A("miCancelForceAsNotSimilar")->isEnabled());
}

TEST_F(ScanGridMenuTest, SameContentAndModesDecideEntries)
{
    struct Case
    {
        int mode;
        bool sameContent;
        bool enabled;
        bool viewer;
    };
    for (const Case c : {Case{0, false, true, false}, Case{0, true, false, false}, Case{1, true, true, true},
                         Case{2, false, false, true}}) {
        sCriteria criteria;
        criteria.Mode = c.mode;
        criteria.bSameContent = c.sameContent;
        MakeGrid(criteria);
        menu->UpdateStates(1, 1);
        EXPECT_EQ(A("miHlSameContent")->isEnabled(), c.enabled) << c.mode << c.sameContent;
        EXPECT_EQ(A("miViewer")->isVisible(), c.viewer) << c.mode;
        EXPECT_EQ(A("miShowDegree")->isVisible(), c.mode == 1);
    }
}

TEST_F(ScanGridMenuTest, EntriesNotBuiltAreDisabledAndLandedOnesRun)
{
    MakeGrid(sCriteria());
    for (const char* name : {"miOpen", "miCopyPaths", "miBlacklist", "miLocate", "miFullScreen", "miReverseAll"})
        menu->SetCommand(name, nullptr);
    grid->Results().SelectItem(At(2, 1));
    menu->UpdateStates(2, 1);
    for (const char* name : {"miOpen", "miCopyPaths", "miBlacklist", "miLocate", "miFullScreen", "miReverseAll"})
        EXPECT_FALSE(A(name)->isEnabled()) << name;
    for (const char* name : {"miSelDeleteFiles", "miExportCsv", "miSelectAllItems", "miRefreshDisplay"})
        EXPECT_TRUE(A(name)->isEnabled()) << name;
    A("miCopyPaths")->trigger();
    EXPECT_TRUE(ran.empty());
}

TEST_F(ScanGridMenuTest, KeysRunTheirEntries)
{
    sCriteria criteria;
    criteria.Mode = 1;
    MakeGrid(criteria);
    grid->Results().SelectItem(At(2, 1));
    TScanDrawGridTestAccess::ClickCol(*grid) = 2;
    TScanDrawGridTestAccess::ClickRow(*grid) = 1;
    using M = Qt::KeyboardModifiers;
    const M ctrl = Qt::ControlModifier;
    const M shift = Qt::ShiftModifier;
    const M alt = Qt::AltModifier;
    const M pad = Qt::KeypadModifier;
    struct Case
    {
        int key;
        M mods;
        std::vector<std::string> runs;
    };
    const std::vector<Case> cases = {
        {Qt::Key_Delete, {}, {"miSelDeleteFiles"}},
        {Qt::Key_C, ctrl, {"miSelCopyToDir"}},
        {Qt::Key_C, ctrl | shift, {"miSelCopyToDir"}},
        {Qt::Key_M, ctrl, {"miSelMoveToDir"}},
        {Qt::Key_M, ctrl | shift, {"miSelMoveToStorage"}},
        {Qt::Key_V, ctrl | alt | shift, {"miOrderGroupsByVolume"}},
        {Qt::Key_V, ctrl, {}},
        {Qt::Key_Y, ctrl, {}},
        {Qt::Key_A, ctrl, {"miSelectAllItems"}},
        {Qt::Key_A, ctrl | shift, {"miSelectEntireGroups"}},
        {Qt::Key_U, ctrl, {"miUnselectAllItems"}},
        {Qt::Key_Z, ctrl, {"miCopyPaths"}},
        {Qt::Key_S, shift, {"miSelectAssistant"}},
        {Qt::Key_S, {}, {}},
        {Qt::Key_3, {}, {"miHlSelectionColor3"}},
        {Qt::Key_3, pad, {"miHlSelectionColor3"}},
        {Qt::Key_7, ctrl, {"miSelectHighlightedColor7"}},
        {Qt::Key_7, ctrl | shift | pad, {"miSelectHighlightedColor7"}},
        {Qt::Key_Asterisk, pad, {"miHlGroup"}},
        {Qt::Key_Asterisk, pad | ctrl, {"miSelectHighlightedAll"}},
        {Qt::Key_Plus, pad | ctrl, {"miOrderItemsAscending"}},
        {Qt::Key_Minus, pad | ctrl | shift, {"miOrderGroupsDescending"}},
        // The main keyboard's plus and minus with Ctrl, as a US layout ("="
        // and "+" on one key, "-" and "_") and a German one ("+" and "*")
        // give them.
        {Qt::Key_Equal, ctrl, {"miOrderItemsAscending"}},
        {Qt::Key_Plus, ctrl, {"miOrderItemsAscending"}},
        {Qt::Key_Plus, ctrl | shift, {"miOrderGroupsAscending"}},
        {Qt::Key_Asterisk, ctrl | shift, {"miOrderGroupsAscending"}},
        {Qt::Key_Minus, ctrl, {"miOrderItemsDescending"}},
        {Qt::Key_Underscore, ctrl | shift, {"miOrderGroupsDescending"}},
        {Qt::Key_Minus, {}, {}},
        {Qt::Key_Underscore, ctrl, {}},
        {Qt::Key_Asterisk, {}, {}},
        {Qt::Key_Slash, pad, {"miHlCancel"}},
        {Qt::Key_E, ctrl | shift, {"miOrderGroupsByMediaType"}},
        {Qt::Key_F5, {}, {"miRefreshDisplay"}},
        {Qt::Key_Up, ctrl, {}},
        {Qt::Key_Down, ctrl, {}},
        {Qt::Key_Space, {}, {"miViewer"}},
        {Qt::Key_F10, {}, {"miViewer"}},
    };
    for (const Case& c : cases) {
        Key(c.key, c.mods);
        EXPECT_EQ(ran, c.runs) << "key " << c.key << " mods " << int(c.mods);
    }

    // Shift+digit by its key: the symbol Shift makes still counts as the digit.
    ran.clear();
    QKeyEvent exclam(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, 10, 0, 0, QStringLiteral("!"));
    QCoreApplication::sendEvent(grid.get(), &exclam);
    EXPECT_EQ(ran, (std::vector<std::string>{"miHlSelectionColor1"}));

    // The main keyboard's plus resets the zoom without Ctrl (with it, it
    // orders as above); the numpad's zooms.
    std::vector<int> zooms;
    menu->ZoomCells = [&](int step) { zooms.push_back(step); };
    Key(Qt::Key_Plus, shift);
    Key(Qt::Key_Plus, pad);
    Key(Qt::Key_Minus, pad);
    Key(Qt::Key_Plus, ctrl);
    Key(Qt::Key_Minus, {});
    EXPECT_EQ(zooms, (std::vector<int>{0, 1, -1}));
}

TEST_F(ScanGridMenuTest, ModeAndCellGuardTheirKeys)
{
    // Identical files: Space and Ctrl+Shift+E do nothing.
    MakeGrid(sCriteria());
    grid->Results().SelectItem(At(2, 1));
    TScanDrawGridTestAccess::ClickCol(*grid) = 2;
    TScanDrawGridTestAccess::ClickRow(*grid) = 1;
    Key(Qt::Key_Space);
    Key(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(ran.empty());

    // A media mode: Space on a cell without a file, or with two selected.
    sCriteria criteria;
    criteria.Mode = 1;
    MakeGrid(criteria);
    grid->Results().SelectItem(At(2, 1));
    TScanDrawGridTestAccess::ClickCol(*grid) = 4;
    TScanDrawGridTestAccess::ClickRow(*grid) = 1;
    Key(Qt::Key_Space);
    Key(Qt::Key_F10);
    EXPECT_TRUE(ran.empty());
    TScanDrawGridTestAccess::ClickCol(*grid) = 3;
    grid->Results().SelectItem(At(3, 1));
    Key(Qt::Key_Space);
    EXPECT_TRUE(ran.empty());
}

TEST_F(ScanGridMenuTest, EscapeStopsThePlayerThenClearsTheSelection)
{
    auto fake = std::make_unique<testutil::TFakeMediaPlayer>();
    testutil::TFakeMediaPlayer* player = fake.get();
    player->mode = mpPlaying;
    TMediaPlayerEx holder(std::move(fake));
    // The landed selection commands, as the table has them.
    MakeGrid(sCriteria());
    grid->SetMediaPlayer(&holder);
    menu->SetCommand("miUnselectAllItems", [this](int) { grid->Results().UnselectAll(); });
    grid->Results().SelectItem(At(2, 1));
    Key(Qt::Key_Escape);
    EXPECT_EQ(player->stops, 1);
    EXPECT_NE(player->mode, mpPlaying);
    EXPECT_EQ(grid->Results().SelectedItems().size(), 1u);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(grid->Results().SelectedItems().empty());
}

TEST_F(ScanGridMenuTest, SelectAllAndUnselectAllRunTheSelection)
{
    MakeGrid(sCriteria(), false);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->Results().SelectedItems().size(), 9u);
    Key(Qt::Key_U, Qt::ControlModifier);
    EXPECT_TRUE(grid->Results().SelectedItems().empty());
    A("miSelectAllItems")->trigger();
    EXPECT_EQ(grid->Results().SelectedItems().size(), 9u);
    Key(Qt::Key_Escape);
    EXPECT_TRUE(grid->Results().SelectedItems().empty());
    grid->Results().SelectItem(At(2, 1));
    A("miUnselectAllItems")->trigger();
    EXPECT_TRUE(grid->Results().SelectedItems().empty());
}

TEST_F(ScanGridMenuTest, GoToKeysAndEntriesMoveTheCursorThroughTheSelection)
{
    MakeGrid(sCriteria(), false);
    grid->Results().SelectItem(At(2, 1));
    grid->Results().SelectItem(At(1, 3));
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(grid->Results().NavItem(), At(2, 1));
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(grid->Results().NavItem(), At(1, 3));
    Key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid->Results().NavItem(), At(2, 1));
    A("miGotoNextGroup")->trigger();
    EXPECT_EQ(grid->Results().NavItem(), At(1, 3));
    A("miGotoPreviousItem")->trigger();
    EXPECT_EQ(grid->Results().NavItem(), At(2, 1));
}

TEST_F(ScanGridMenuTest, RowPagingKeepsOneRowAndStopsShortOfTheEnds)
{
    MakeGrid(sCriteria());
    std::vector<TGroupItems*> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(Group(0, 2));
    Hand(0, many);
    Show(1200, 1000);
    const int visible = grid->VisibleRowCount();
    const int rows = grid->RowCount();
    ASSERT_GT(visible, 1);
    ASSERT_GT(rows, 3 * visible);
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case
    {
        int from;
        int key;
        int to;
    };
    const Case cases[] = {
        {1, Qt::Key_Down, visible},                      // one row of the old view stays
        {visible, Qt::Key_Up, 2},                        // back up, one row kept
        {2, Qt::Key_Up, 2},                              // one short of the top
        {rows - visible - 1, Qt::Key_Down, rows - visible - 1}, // one row left below
        {1, Qt::Key_Up, 1},
    };
    for (const Case& c : cases) {
        grid->SetTopRow(c.from);
        ASSERT_EQ(grid->TopRow(), c.from);
        Key(c.key, both);
        EXPECT_EQ(grid->TopRow(), c.to) << "from " << c.from << " key " << c.key;
    }
    grid->SetTopRow(5);
    Key(Qt::Key_Home);
    EXPECT_EQ(grid->TopRow(), 1);
}

// The arrows move the selected file and the view follows it, by the least
// scroll; the Page keys move the view, back by as many rows as forward.
TEST_F(ScanGridMenuTest, TheKeysKeepTheSelectionInSight)
{
    MakeGrid(sCriteria(), false);
    std::vector<TGroupItems*> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(Group(0, 3));
    Hand(0, many);
    Show(1200, 600);
    const int visible = grid->VisibleRowCount();
    ASSERT_GT(visible, 1);
    ASSERT_GT(grid->RowCount(), 3 * visible);
    const auto shownWhole = [&](const TScanItem* item) {
        int col = -1;
        int row = -1;
        grid->GetCellOfItem(item, col, row);
        return row >= grid->TopRow() && row < grid->TopRow() + grid->VisibleRowCount() && col >= grid->LeftCol()
               && col < grid->LeftCol() + grid->VisibleColCount();
    };
    // The second file of group 2, then Down past the bottom and back up.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 2).center());
    ASSERT_EQ(grid->Results().SelectedItems().size(), 1u);
    // The status bar names the file the keys selected, not the one clicked.
    for (int step = 0; step < visible + 3; ++step) {
        Key(Qt::Key_Down);
        const TScanItem* selected = grid->Results().SelectedItems().front();
        EXPECT_EQ(selected, At(2, 3 + step)) << step;
        EXPECT_TRUE(shownWhole(selected)) << step;
        ASSERT_FALSE(Page()->statusItems.empty());
        EXPECT_EQ(Page()->statusItems.back(), selected) << step;
    }
    // The least scroll: the selected row is the last one shown whole.
    EXPECT_EQ(grid->TopRow() + grid->VisibleRowCount() - 1, visible + 5);
    for (int step = 0; step < visible + 3; ++step) {
        Key(Qt::Key_Up);
        EXPECT_TRUE(shownWhole(grid->Results().SelectedItems().front())) << step;
    }
    EXPECT_EQ(grid->TopRow(), 2);
    // Right and left along a row wider than the view.
    grid->Results().UnselectAll();
    TGroupItems* wide = Group(0, 12);
    Hand(0, {wide});
    grid->Results().SelectItem(wide->items[0]);
    for (int step = 0; step < 11; ++step) {
        Key(Qt::Key_Right);
        EXPECT_TRUE(shownWhole(grid->Results().SelectedItems().front())) << step;
        ASSERT_FALSE(Page()->statusItems.empty());
        EXPECT_EQ(Page()->statusItems.back(), wide->items[std::size_t(step) + 1]) << step;
    }
    EXPECT_EQ(grid->Results().SelectedItems().front(), wide->items[11]);

    // Page Down then Page Up: back where it was.
    grid->SetTopRow(3);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(grid->TopRow(), 3 + visible);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(grid->TopRow(), 3 + 2 * visible);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(grid->TopRow(), 3 + visible);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(grid->TopRow(), 3);
}

TEST_F(ScanGridMenuTest, AnEntryActsOnTheClickedFileOrNotAtAll)
{
    MakeGrid(sCriteria());
    std::vector<std::pair<int, int>> cells;
    menu->SetCommand("miRename", [&](int) {
        cells.emplace_back(TScanDrawGridTestAccess::ClickCol(*grid), TScanDrawGridTestAccess::ClickRow(*grid));
    });
    TScanItem* clicked = At(3, 1);
    menu->UpdateStates(3, 1);
    // The file moves to column 2 while the menu is open.
    TGroupItems* group = grid->GetGroupOfRow(1);
    std::swap(group->items[1], group->items[2]);
    menu->Run("miRename");
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0], std::make_pair(2, 1));
    EXPECT_EQ(grid->GetItemAt(TScanDrawGridTestAccess::ClickCol(*grid), TScanDrawGridTestAccess::ClickRow(*grid)),
              clicked);

    // Hidden: the entry does nothing.
    menu->UpdateStates(2, 1);
    StateOf(clicked).hidden = 1;
    menu->Run("miRename");
    EXPECT_EQ(cells.size(), 1u);
}

// The item actions run from their entries on the file the menu was opened
// on, also after it moved within its group.
TEST_F(ScanGridMenuTest, ItemActionsRunFromTheirEntriesOnTheClickedFile)
{
    MakeGrid(sCriteria(), false);
    TScanItem* clicked = At(3, 1);
    menu->UpdateStates(3, 1);
    TGroupItems* group = grid->GetGroupOfRow(1);
    std::swap(group->items[1], group->items[2]);
    menu->Run("miSetMaster");
    EXPECT_EQ(At(1, 1), clicked);

    // The copy of the selected paths.
    grid->Results().SelectItem(At(2, 2));
    menu->UpdateStates(2, 2);
    menu->Run("miCopyPaths");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), At(2, 2)->GetItemPathFilename());
}

// A menu opened with the mouse is on the cell under it; one opened from the
// keyboard (the Menu key, Shift+F10, or the platform's keyboard menu event,
// which names the mouse's place) is on the file the user chose last, by a
// press, the arrows or a move to a selected file, else on the only selected
// file: it opens over that card, brought into sight, and its entries act on
// it. With nothing chosen it opens on no cell.
TEST_F(ScanGridMenuTest, TheKeyboardMenuOpensOnTheChosenFile)
{
    QMenu* popup = nullptr;
    std::vector<std::pair<int, int>> renamed;
    const auto click = [&](int col, int row, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(grid->viewport(), button, {}, grid->CellRect(col, row).center());
    };
    const auto platformMenu = [&] {
        // As X sends the Menu key: a keyboard event at the mouse, here over
        // another file.
        const QPoint mouse = grid->CellRect(1, 1).center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, mouse, grid->viewport()->mapToGlobal(mouse));
        QCoreApplication::sendEvent(grid.get(), &event);
    };
    const auto menuKey = [&] { Key(Qt::Key_Menu); };
    // Rows 1 to 3 hold 3, 4 and 2 files, rows 4 to 33 three each.
    const struct
    {
        const char* what;
        std::function<void()> choose;
        std::function<void()> open;
        int col; // -1: on no cell
        int row;
    } cases[] = {
        {"an arrow from a pressed file, the Menu key", [&] { click(2, 1); Key(Qt::Key_Down); }, menuKey, 2, 2},
        {"an arrow, Shift+F10", [&] { click(3, 2); Key(Qt::Key_Left); },
         [&] { Key(Qt::Key_F10, Qt::ShiftModifier); }, 2, 2},
        {"an arrow, the platform's event", [&] { click(1, 3); Key(Qt::Key_Right); }, platformMenu, 2, 3},
        {"a right press on an unselected file, two selected",
         [&] {
             grid->Results().SelectItem(At(1, 3));
             grid->Results().SelectItem(At(2, 3));
             click(3, 1, Qt::RightButton);
         },
         menuKey, 3, 1},
        {"the next selected file, far below",
         [&] {
             click(2, 1);
             grid->Results().SelectItem(At(3, 28));
             Key(Qt::Key_N, Qt::ControlModifier);
             Key(Qt::Key_N, Qt::ControlModifier);
             grid->SetTopRow(1);
         },
         menuKey, 3, 28},
        {"the only selected file, nothing pressed", [&] { grid->Results().SelectItem(At(2, 4)); }, menuKey, 2, 4},
        {"nothing chosen", [] {}, menuKey, -1, -1},
        {"a press off the files, two selected",
         [&] {
             click(2, 1);
             grid->Results().SelectItem(At(2, 2));
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, grid->CellRect(3, 3).center());
         },
         platformMenu, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh grid of identical files: nothing chosen, nothing selected.
        sCriteria criteria;
        criteria.bSameContent = true;
        MakeGrid(criteria, false);
        std::vector<TGroupItems*> many;
        for (int i = 0; i < 30; ++i)
            many.push_back(Group(0, 3));
        Hand(0, many);
        Show(1200, 600);
        popup = grid->Controller().PopupMenu();
        renamed.clear();
        menu->SetCommand("miRename", [&](int) {
            renamed.emplace_back(TScanDrawGridTestAccess::ClickCol(*grid), TScanDrawGridTestAccess::ClickRow(*grid));
        });
        c.choose();
        popup->hide();
        c.open();
        ASSERT_TRUE(popup->isVisible());
        popup->hide();
        EXPECT_EQ(std::make_pair(TScanDrawGridTestAccess::ClickCol(*grid), TScanDrawGridTestAccess::ClickRow(*grid)),
                  std::make_pair(c.col, c.row));
        EXPECT_TRUE(A("miOpen")->isVisible());
        for (const char* name : {"miOpen", "miExplorer", "miShowProperties", "miRename"})
            EXPECT_EQ(A(name)->isEnabled(), c.col > 0) << name;
        EXPECT_EQ(A("miSetMaster")->isEnabled(), c.col > 1);
        if (c.col < 0)
            continue;
        // Over the card, shown whole.
        EXPECT_GE(c.row, grid->TopRow());
        EXPECT_LT(c.row, grid->TopRow() + grid->VisibleRowCount());
        const QRect card = grid->CellRect(c.col, c.row);
        EXPECT_TRUE(QRect(grid->viewport()->mapToGlobal(card.topLeft()), card.size()).intersects(popup->geometry()));
        // Its entries act on that file.
        A("miRename")->trigger();
        ASSERT_EQ(renamed.size(), 1u);
        EXPECT_EQ(renamed[0], std::make_pair(c.col, c.row));
    }
    // F10 alone stays the viewer's key.
    Key(Qt::Key_F10);
    EXPECT_FALSE(popup->isVisible());
}

} // namespace
} // namespace scantest
