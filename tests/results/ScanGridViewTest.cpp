// What the results grid shows and how the user moves through it: the page's
// filters by media kind, hiding files and groups and showing them again, the
// view of unique files, the highlights of subgroups, the refresh from the
// disk, and locating a file by its path.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include <QAction>
#include <QPushButton>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "app/MsgDlg.h"
#include "common/FileCheckWait.h"
#include "common/ResultsTestAccess.h"
#include "platform/FileSystem.h"
#include "platform/LogSink.h"
#include "platform/WinTime.h"
#include "results/ScanGridFixture.h"
#include "results/ScanGridMenu.h"
#include "results/SelectItemsForm.h"
#include "scan/GroupPool.h"
#include "startup/Settings.h"

namespace scantest {
namespace {

class ScanGridViewTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        UseTexts();
        SetMsgDlgHandler([this](const QString& text, int kind, int, int, QObject*) {
            messages.emplace_back(text, kind);
            return mrOk;
        });
        Make(sCriteria());
    }

    std::vector<std::int32_t> Ids() const
    {
        std::vector<std::int32_t> ids;
        for (const TGroupItems* group : grid->Results().Groups())
            ids.push_back(group->GroupId);
        return ids;
    }
    void Run(const char* entry) { grid->Controller().Menu().Run(entry); }
    void Finish()
    {
        scan->SetScanStatus(eSStatus::Ended);
        Pump();
    }

    std::vector<std::pair<QString, int>> messages;
};

// --- Filters and hiding ----------------------------------------------------------------------

// The images' filter released and pressed again: the rows and columns
// follow, and once the group order sorts the groups that came back each row
// has its group's height.
TEST_F(ScanGridViewTest, AFilterLaysTheRowsOutAgainWithTheHeightsOfTheirGroups)
{
    grid->Results().SetGroupOrder(0);
    Hand(0, {Group(0, 2)});
    Hand(1, {Group(1, 2), Group(1, 4)});
    Hand(3, {Group(3, 3)});
    std::map<const TGroupItems*, int> heights;
    for (int row = 1; row <= 4; ++row)
        heights[grid->GetGroupOfRow(row)] = grid->RowHeight(row);
    ASSERT_NE(heights[grid->GetGroupOfRow(1)], heights[grid->GetGroupOfRow(2)]);

    grid->Results().FilterGroupsByKind(1, true, 0);
    int rows = 0;
    int cols = 0;
    grid->GetCellCounts(cols, rows);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 3);
    grid->Results().FilterGroupsByKind(1, false, 0);
    grid->GetCellCounts(cols, rows);
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(cols, 4);

    // By count, the largest first: the images' rows move with their heights.
    grid->Results().SetGroupOrder(-1);
    grid->Results().FilterGroupsByKind(1, true, 0);
    grid->Results().FilterGroupsByKind(1, false, 0);
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(grid->RowHeight(row), heights[grid->GetGroupOfRow(row)]) << row;
}

// Every command that empties the selection leaves the status bar's
// selection text at nothing: a filter button, the hiding commands of the
// menu, the selection assistant's Unselect all.
TEST_F(ScanGridViewTest, TheStatusBarsSelectionTextFollowsEveryClearedSelection)
{
    struct sCase
    {
        const char* name;
        std::function<void()> clear;
    };
    const sCase cases[] = {
        {"the images' filter button", [this] { grid->Results().FilterGroupsByKind(1, true, 0); }},
        {"the groups with a selection hidden", [this] { grid->Results().HideGroupsWithSelection(); }},
        {"the selected files hidden", [this] { grid->Results().HideSelectedDuplicates(); }},
        {"the assistant's Unselect all",
         [this] {
             grid->Controller().OpenSelectItemsForm();
             Pump();
             ASSERT_NE(grid->Controller().SelectItemsForm(), nullptr);
             grid->Controller().SelectItemsForm()->bUnselectAll->click();
         }},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(sCriteria());
        Hand(1, {Group(1, 3)});
        TScanItem* first = grid->Results().Groups()[0]->items[1];
        TScanItem* second = grid->Results().Groups()[0]->items[2];
        grid->Results().SelectItem(first);
        grid->Results().SelectItem(second);
        grid->UpdateSelectionInfo(false);
        ASSERT_EQ(Page()->selectionTexts.back(), std::make_pair(2, std::uint64_t(first->RowSize() + second->RowSize())));
        c.clear();
        EXPECT_TRUE(grid->Results().SelectedItems().empty());
        EXPECT_EQ(Page()->selectionTexts.back(), std::make_pair(0, std::uint64_t(0)));
    }
}




TEST_F(ScanGridViewTest, HidingTheLastFilesOfAGroupHidesItOnlyWhenEmptyGroupsHide)
{
    for (const bool autoHide : {true, false}) {
        SCOPED_TRACE(autoHide);
        autoHideEmptyGroups = autoHide;
        Make(sCriteria());
        Hand(0, {Group(0, 2), Group(0, 3)});
        TGroupItems* first = grid->Results().Groups().front();
        TGroupItems* second = grid->Results().Groups()[1];
        grid->Results().SelectItem(first->items[0]);
        grid->Results().SelectItem(first->items[1]);
        grid->Results().SelectItem(second->items[2]);
        Run("miHideItems");
        EXPECT_TRUE(grid->Results().SelectedItems().empty());
        EXPECT_EQ(States().GetVisibleCount(*second), 2);
        EXPECT_EQ(first->Hidden, autoHide);
        EXPECT_EQ(grid->Results().Groups().size(), autoHide ? 1U : 2U);
        int rows = 0;
        int cols = 0;
        grid->GetCellCounts(cols, rows);
        EXPECT_EQ(rows, autoHide ? 1 : 2);
        // F4 brings everything back.
        EXPECT_TRUE(grid->Results().ShowAllHidden());
        EXPECT_EQ(grid->Results().Groups().size(), 2U);
        EXPECT_EQ(States().GetVisibleCount(*first), 2);
        EXPECT_EQ(States().GetVisibleCount(*second), 3);
    }
    autoHideEmptyGroups = false;
}


// --- Unique files ----------------------------------------------------------------------------

TEST_F(ScanGridViewTest, UniqueFilesAreOneRowPerPoolBuiltOnceOnAFinishedSearch)
{
    RecordingSink sink;
    InstallLogSink(&sink);
    Hand(0, {Group(0, 2)});
    Hand(1, {Group(1, 2)});
    TScanItem* lone0 = Item(0, 10);
    TScanItem* lone0b = Item(0, 11);
    TScanItem* lone3 = Item(3, 12);
    TScanItem* selected = grid->Results().Groups().front()->items[0];
    grid->Results().SelectItem(selected);

    // While the search runs: nothing but the log.
    scan->SetScanStatus(eSStatus::Run);
    Run("miShowSingleItems");
    EXPECT_FALSE(grid->Results().IsSingleItemsView());
    EXPECT_FALSE(grid->Controller().Menu().Find("miShowSingleItems")->isChecked());

    Finish();
    Run("miShowSingleItems");
    ASSERT_TRUE(grid->Results().IsSingleItemsView());
    EXPECT_TRUE(grid->Controller().Menu().Find("miShowSingleItems")->isChecked());
    ASSERT_EQ(grid->Results().Groups().size(), 2U);
    EXPECT_EQ(grid->Results().Groups()[0]->items, (std::vector<TScanItem*>{lone0, lone0b}));
    EXPECT_EQ(grid->Results().Groups()[1]->items, (std::vector<TScanItem*>{lone3}));
    EXPECT_EQ(grid->Results().Groups()[0]->Kind, 1);
    EXPECT_EQ(grid->Results().Groups()[1]->Pool, Pool(3));
    EXPECT_EQ(grid->Results().SelectedItems().size(), 1U);

    Run("miShowSingleItems");
    EXPECT_EQ(&grid->Results().Groups(), &grid->Results().DuplicateGroups());
    EXPECT_EQ(&grid->Results().HiddenGroups(), &TScanResultsTestAccess::HiddenDuplicates(grid->Results()));
    const TGroupList* built = grid->Results().SingleGroups();
    Run("miShowSingleItems");
    EXPECT_EQ(&grid->Results().Groups(), built);
    EXPECT_EQ(grid->Results().Groups().size(), 2U);
    EXPECT_EQ(grid->Results().SelectedItems().front(), selected);
    EXPECT_EQ(sink.Of(QStringLiteral("miShowSingleItemsClick")).size(), 4U);
    RemoveLogSink(&sink);
}

TEST_F(ScanGridViewTest, WithoutAUniqueFileTheViewIsOneEmptyRow)
{
    Hand(0, {Group(0, 3)});
    Finish();
    Run("miShowSingleItems");
    EXPECT_TRUE(grid->Results().IsSingleItemsView());
    EXPECT_TRUE(grid->Results().Groups().empty());
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->ColCount(), 2);
}

// --- Highlights ------------------------------------------------------------------------------

TEST_F(ScanGridViewTest, EqualityHighlightsNumberTheFilesOfOneKeyInTheOrderOfTheirFirst)
{
    struct sCase
    {
        const char* entry;
        std::vector<std::uint64_t> sizes;
        std::vector<const char*> names;
        std::vector<std::int16_t> expected;
    };
    constexpr std::int16_t n = 0x7FFF;
    const sCase cases[] = {
        {"miHlSameSize", {5, 7, 5, 9, 7, 11}, {"a", "b", "c", "d", "e", "f"}, {0, 1, 0, n, 1, n}},
        {"miHlSameName", {1, 1, 1, 1}, {"x.jpg", "y.jpg", "x.png", "x"}, {0, n, 0, 0}},
        {"miHlSameExt", {1, 1, 1, 1}, {"x.JPG", "y.png", "z.jpg", "w"}, {0, n, 0, n}},
        {"miHlSameNameExt", {1, 1, 1}, {"x.jpg", "X.jpg", "x.jpg"}, {0, n, 0}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.entry);
        Make(sCriteria());
        TGroupItems* group = Pool(0)->NewGroup(Item(0, c.sizes[0], false, QString::fromLatin1(c.names[0])),
                                               Item(0, c.sizes[1], false, QString::fromLatin1(c.names[1])));
        for (std::size_t i = 2; i < c.sizes.size(); ++i)
            group->AddItem(Item(0, c.sizes[i], false, QString::fromLatin1(c.names[i])));
        Hand(0, {group});
        Run(c.entry);
        std::vector<std::int16_t> got;
        for (const TScanItem* item : group->items)
            got.push_back(StateOf(item).highlightSubgroup);
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(grid->Controller().Menu().Find(c.entry)->isChecked());
        // Cancel takes every mark off, the entries' too.
        Run("miHlCancel");
        EXPECT_FALSE(grid->Controller().Menu().Find(c.entry)->isChecked());
        for (const TScanItem* item : group->items)
            EXPECT_EQ(StateOf(item).highlightSubgroup, n);
    }
}


TEST_F(ScanGridViewTest, TheSameColourTwiceOnOneSelectedFileTakesItsMarkOff)
{
    Hand(0, {Group(0, 3)});
    TScanItem* item = grid->Results().Groups().front()->items[1];
    // Without a selection: nothing.
    Run("miHlSelectionColor3");
    EXPECT_EQ(StateOf(item).highlightSubgroup, 0x7FFF);
    grid->Results().SelectItem(item);
    Run("miHlSelectionColor3");
    EXPECT_EQ(StateOf(item).highlightSubgroup, 3);
    EXPECT_TRUE(grid->Controller().Menu().Find("miHlSelection")->isChecked());
    Run("miHlSelectionColor5");
    EXPECT_EQ(StateOf(item).highlightSubgroup, 5);
    Run("miHlSelectionColor5");
    EXPECT_EQ(StateOf(item).highlightSubgroup, 0x7FFF);
}

// --- Refresh ---------------------------------------------------------------------------------

TEST_F(ScanGridViewTest, RefreshMarksMissingAndChangedFilesByTheOptions)
{
    struct sCase
    {
        std::int32_t options;
        std::uint8_t missing;
        std::uint8_t changed;
    };
    const sCase cases[] = {{7, 3, 3}, {3, 3, 0}, {5, 3, 3}, {1, 0, 0}, {0, 0, 0}};
    const std::int32_t saved = gSettings.SDGRefresh;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.options);
        QTemporaryDir dir;
        const auto make = [&dir](const QString& name) {
            QFile file(dir.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("abc");
        };
        for (const QString& name : {QStringLiteral("kept"), QStringLiteral("missing"), QStringLiteral("changed")})
            make(name);
        Make(sCriteria());
        TGroupItems* group = Pool(0)->NewGroup(Item(0, 3, false, QStringLiteral("kept"), dir.path()),
                                               Item(0, 3, false, QStringLiteral("missing"), dir.path()));
        group->AddItem(Item(0, 3, false, QStringLiteral("changed"), dir.path()));
        Hand(0, {group});
        for (TScanItem* item : group->items) {
            FILETIME creation{};
            FILETIME access{};
            FILETIME write{};
            ASSERT_TRUE(GetFileTimes(item->GetItemPathFilename(), creation, access, write));
            item->SetRowTimes(item->RowSize(), std::int64_t(FileTimeToUInt64(write)));
            CacheOf(item).thumbState = 4;
            CacheOf(item).thumbAttempts = 3;
        }
        ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("missing"))));
        // Written again since the search read it.
        group->items[2]->SetRowTimes(group->items[2]->RowSize(), group->items[2]->RowWriteTime() - 20'000'000);
        gSettings.SDGRefresh = c.options;
        Run("miRefreshDisplay");
        // The results' thread looks; the window answers meanwhile.
        if ((c.options & 1) != 0) {
            EXPECT_GE(testutil::WaitForFileCheck(grid->Results()), 0);
        }
        EXPECT_EQ(StateOf(group->items[0]).fileState, 0);
        EXPECT_EQ(StateOf(group->items[1]).fileState, c.missing);
        EXPECT_EQ(StateOf(group->items[2]).fileState, c.changed);
        // The thumbnails are asked for again in every case; nothing hides.
        for (const TScanItem* item : group->items) {
            EXPECT_EQ(CacheOf(item).thumbState, 0);
            EXPECT_EQ(CacheOf(item).thumbAttempts, 0);
        }
        EXPECT_EQ(grid->Results().Groups().size(), 1U);
    }
    gSettings.SDGRefresh = saved;
}

// --- Locate ----------------------------------------------------------------------------------

TEST_F(ScanGridViewTest, LocateFindsTheTypedPathExactlyOrWithoutCaseWhereTheVolumeFoldsNames)
{
    caseFolding = [](const QString& path) { return path.startsWith(QLatin1String("/mnt/")); };
    Make(sCriteria());
    TScanItem* lower = Item(0, 1, false, QStringLiteral("a.jpg"), QStringLiteral("/p"));
    TScanItem* upper = Item(0, 1, false, QStringLiteral("A.jpg"), QStringLiteral("/p"));
    TScanItem* blank = Item(0, 1, false, QStringLiteral("b "), QStringLiteral("/p"));
    TScanItem* folded = Item(0, 1, false, QStringLiteral("c.jpg"), QStringLiteral("/mnt/x"));
    TScanItem* hidden = Item(0, 1, false, QStringLiteral("h.jpg"), QStringLiteral("/p"));
    TScanItem* deleted = Item(0, 1, false, QStringLiteral("d.jpg"), QStringLiteral("/p"));
    TGroupItems* group = Pool(0)->NewGroup(upper, lower);
    for (TScanItem* item : {blank, folded, hidden, deleted})
        group->AddItem(item);
    // The same path in a later group: the last group wins.
    TScanItem* twinFirst = Item(1, 1, false, QStringLiteral("t.jpg"), QStringLiteral("/p"));
    TScanItem* twinLast = Item(3, 1, false, QStringLiteral("t.jpg"), QStringLiteral("/p"));
    Hand(0, {group});
    Hand(1, {Pool(1)->NewGroup(Item(1, 1), twinFirst)});
    Hand(3, {Pool(3)->NewGroup(Item(3, 1), twinLast)});
    StateOf(hidden).hidden = 1;
    StateOf(deleted).fileState = 3;

    struct sCase
    {
        QString typed;
        TScanItem* found; // null: the warning
    };
    const sCase cases[] = {
        {QStringLiteral("/p/a.jpg"), lower},
        {QStringLiteral("/p/A.jpg"), upper},
        {QStringLiteral("/p/A.JPG"), nullptr},
        {QStringLiteral("/p/a.jpg/"), lower},
        {QStringLiteral("/MNT/X/C.JPG"), folded},
        {QStringLiteral("/mnt/x/c.jpg "), folded},
        {QStringLiteral("/mnt/x/C.JPG"), folded},
        {QStringLiteral("/p/b "), blank},
        {QStringLiteral("  /p/a.jpg \t"), lower},
        {QStringLiteral("/p/t.jpg"), twinLast},
        {QStringLiteral("/p/h.jpg"), nullptr},
        {QStringLiteral("/p/d.jpg"), nullptr},
        {QStringLiteral("/p/none.jpg"), nullptr},
        {QString(), nullptr},
    };
    QString started;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        grid->Results().SetNavItem(nullptr);
        messages.clear();
        grid->Controller().SetLocateDialog([&](bool, QString& text, QString& trimmed) {
            started = text;
            text = c.typed;
            trimmed = c.typed.trimmed();
            return 1;
        });
        TScanDrawGridTestAccess::ClickCol(*grid) = 2;
        TScanDrawGridTestAccess::ClickRow(*grid) = 1;
        Run("miLocate");
        EXPECT_EQ(started, QStringLiteral("/p/a.jpg"));
        EXPECT_EQ(grid->Results().NavItem(), c.found);
        if (c.found == nullptr) {
            ASSERT_EQ(messages.size(), 1U);
            EXPECT_EQ(messages[0].first, QStringLiteral("Duplicate file not found."));
            EXPECT_EQ(messages[0].second, eMsgDlgKind::Warning);
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
    // Cancel: nothing; the group column's cell starts with an empty text.
    grid->Results().SetNavItem(nullptr);
    messages.clear();
    TScanDrawGridTestAccess::ClickCol(*grid) = 0;
    grid->Controller().SetLocateDialog([&](bool, QString& text, QString&) {
        started = text;
        text = QStringLiteral("/p/a.jpg");
        return 2;
    });
    Run("miLocate");
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(grid->Results().NavItem(), nullptr);
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace scantest
