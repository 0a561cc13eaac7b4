// The results grid of a search: its construction, its messages, groups that
// arrive batch by batch through the search and the page, rows, cells and the
// end-of-job report.

#include <cstring>

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "app/MsgDlg.h"
#include "common/EventWait.h"
#include "common/ResultsTestAccess.h"
#include "lib/TimerEx.h"
#include "results/ScanGridFixture.h"
#include "scan/ScanMessages.h"

namespace scantest {
namespace {

using ScanGridTest = ScanGridFixture;

TEST_F(ScanGridTest, ANewGrid)
{
    main.Set(&sResultsOptions::CellsSize, 3);
    Make(sCriteria());
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->ColCount(), 2);
    EXPECT_EQ(grid->GetGroupRowCount(), 0);
    EXPECT_EQ(grid->GetItemAt(1, 1), nullptr);
    int cols = 0;
    int rows = 0;
    grid->GetCellCounts(cols, rows);
    EXPECT_EQ(std::pair(cols, rows), std::pair(1, 1));
    EXPECT_EQ(std::pair(TScanDrawGridTestAccess::AnchorCol(*grid), TScanDrawGridTestAccess::AnchorRow(*grid)),
              std::pair(1, 1));
    EXPECT_EQ(grid->ZoomLevel(), 3);
    EXPECT_FALSE(TScanDrawGridTestAccess::AnimationTimer(*grid).Running());
    EXPECT_EQ(&grid->Results().Groups(), &grid->Results().DuplicateGroups());
    EXPECT_EQ(&grid->Results().HiddenGroups(), &TScanResultsTestAccess::HiddenDuplicates(grid->Results()));
    EXPECT_EQ(TScanDrawGridTestAccess::Hover(*grid).Col, -1);
    // The checkerboard: squares of 10 pixels, the background red 200,
    // green 246, blue 245.
    ASSERT_EQ(TScanDrawGridTestAccess::CheckerBitmap(*grid).size(), QSize(512, 512));
    const QColor a = TScanDrawGridTestAccess::CheckerBitmap(*grid).pixelColor(5, 5);
    const QColor b = TScanDrawGridTestAccess::CheckerBitmap(*grid).pixelColor(15, 5);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a == QColor(200, 246, 245) || b == QColor(200, 246, 245));
    EXPECT_TRUE(a == QColor(0xDD, 0xDD, 0xDD) || b == QColor(0xDD, 0xDD, 0xDD));
    EXPECT_FALSE(grid->Results().IsJobRunning());
}

TEST_F(ScanGridTest, BatchesBecomeRowsWithTheirKindsHeightAndCounts)
{
    sCriteria criteria;
    criteria.Mode = 0;
    criteria.bSameContent = true;
    Make(criteria);
    scan->Start(false);
    Pump();
    EXPECT_TRUE(TScanDrawGridTestAccess::AnimationTimer(*grid).Running());
    Hand(0, {Group(0, 2), Group(0, 3)});
    EXPECT_FALSE(TScanDrawGridTestAccess::AnimationTimer(*grid).Running());
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->ColCount(), 4);
    // Zoom level 2, identical files by content: rows 120 high, columns 180.
    EXPECT_EQ(grid->RowHeight(1), 120);
    EXPECT_EQ(grid->ColWidth(3), 180);
    EXPECT_EQ(grid->GroupCount(), 2);
    EXPECT_EQ(grid->ItemCount(), 5);
    EXPECT_EQ(grid->TotalVolume(), 2000u + 300u);
    EXPECT_EQ(grid->MasterVolume(), 2000u);
    EXPECT_EQ(grid->NextGroupId(), 2);
    EXPECT_EQ(grid->GetGroupOfRow(1)->GroupId, 0);
    EXPECT_EQ(grid->GetGroupOfRow(2)->GroupId, 1);
    EXPECT_EQ(grid->GetGroupOfRow(3), nullptr);
    EXPECT_EQ(grid->GetGroupRowCount(), 2);

    // A second batch: only its rows take a height; the earlier keep theirs.
    grid->SetRowHeight(1, 33);
    TGroupItems* numbered = Group(0, 2);
    numbered->GroupId = 40; // shown before: it keeps its number
    Hand(0, {numbered, Group(0, 2)});
    EXPECT_EQ(grid->RowHeight(1), 33);
    EXPECT_EQ(grid->RowHeight(3), 120);
    EXPECT_EQ(grid->RowHeight(4), 120);
    EXPECT_EQ(grid->GetGroupOfRow(3)->GroupId, 40);
    EXPECT_EQ(grid->GetGroupOfRow(4)->GroupId, 2);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->GroupCount(), 4);

    // A file added to a shown group is counted.
    TScanItem* late = Item(0, 100);
    TGroupItems* first = grid->GetGroupOfRow(1);
    first->AddItem(late);
    Hand(0, {}, {late});
    EXPECT_EQ(grid->ItemCount(), 10);
    EXPECT_EQ(grid->RowCount(), 5);
}

TEST_F(ScanGridTest, FilteredOutGroupsAreCountedNotShownAndTheTipWaitsForAShownOne)
{
    sCriteria criteria;
    criteria.Mode = 1;
    criteria.bImages = true;
    Make(criteria);
    main.Set(&sResultsOptions::ShowHint, true);
    scan->Start(false);
    Pump();
    grid->Results().SetDisplayFilter(1, 1);
    Hand(1, {Group(1, 2), Group(1, 4)});
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->GroupCount(), 2);
    EXPECT_EQ(grid->NextGroupId(), 0);
    EXPECT_EQ(grid->Results().HiddenGroups().size(), 2u);
    EXPECT_TRUE(grid->Results().Groups().empty());
    EXPECT_TRUE(TScanDrawGridTestAccess::AnimationTimer(*grid).Running());
    EXPECT_EQ(grid->ColCount(), 5);
    // The filter lifted: the next batch is shown, in images' rows.
    grid->Results().SetDisplayFilter(1, 0);
    Hand(1, {Group(1, 2)});
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->GetGroupOfRow(1)->GroupId, 0);
    EXPECT_EQ(grid->RowHeight(1), 187);
    EXPECT_EQ(grid->ColWidth(4), 174);
    // A tip for each batch that found no group shown.
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return main.receiver.Count(WM_ShowTip) == 2; }, 10000));
    EXPECT_EQ(main.receiver.got.front().wParam, 1u);
}

TEST_F(ScanGridTest, InSearchFilesModeAGroupWaitsUntilItMixesTheFolderSets)
{
    sScanParams params;
    params.SearchFilesMode = true;
    Make(sCriteria(), params);
    TGroupItems* plain = Group(0, 2);
    TGroupItems* mixed = Group(0, 3, true);
    Hand(0, {plain, mixed});
    EXPECT_EQ(grid->Results().Groups().size(), 1u);
    EXPECT_EQ(grid->GroupCount(), 1);
    EXPECT_EQ(grid->ItemCount(), 3);
    // A searched file joins the plain group: it is placed with all its files.
    TScanItem* searched = Item(0, 100, true);
    plain->AddItem(searched);
    Hand(0, {}, {searched});
    EXPECT_EQ(grid->Results().Groups().size(), 2u);
    EXPECT_EQ(grid->GroupCount(), 2);
    EXPECT_EQ(grid->ItemCount(), 6);
    EXPECT_TRUE(plain->Placed);
}

TEST_F(ScanGridTest, InsertedGroupsComeFirstLastOfTheListOnTopAndHeightsMoveWithTheirGroups)
{
    TGroupItems* shown = Group(0, 2);
    Hand(0, {shown});
    grid->SetRowHeight(1, 77);
    TGroupItems* a = Group(0, 2);
    TGroupItems* b = Group(0, 5);
    TGroupItems* c = Group(0, 2);
    const std::int32_t groups = grid->GroupCount();
    grid->Results().InsertGroups({a, b, c});
    EXPECT_EQ(grid->GetGroupOfRow(1), c);
    EXPECT_EQ(grid->GetGroupOfRow(2), b);
    EXPECT_EQ(grid->GetGroupOfRow(3), a);
    EXPECT_EQ(grid->GetGroupOfRow(4), shown);
    EXPECT_EQ(grid->RowHeight(4), 77);
    EXPECT_EQ(grid->RowHeight(1), 120);
    EXPECT_EQ(grid->GroupCount(), groups);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->ColCount(), 6);
    EXPECT_EQ(c->GroupId, 3);
    EXPECT_EQ(a->GroupId, 1);
}

TEST_F(ScanGridTest, CellsOfVisibleItemsOnly)
{
    TGroupItems* group = Group(0, 3);
    Hand(0, {group});
    TScanItem* hidden = group->items[0];
    StateOf(hidden).hidden = 1;
    int col = 0;
    int row = 0;
    grid->GetCellOfItem(hidden, col, row);
    EXPECT_EQ(std::pair(col, row), std::pair(-1, -1));
    grid->GetCellOfItem(group->items[1], col, row);
    EXPECT_EQ(std::pair(col, row), std::pair(1, 1));
    EXPECT_EQ(grid->GetItemAt(1, 1), group->items[1]);
    EXPECT_EQ(grid->GetItemAt(3, 1), nullptr);
    EXPECT_EQ(grid->GetItemAt(0, 1), nullptr);
    // The grid fits its visible files.
    grid->UpdateGridSize();
    EXPECT_EQ(grid->ColCount(), 3);
    EXPECT_EQ(grid->RowCount(), 2);
    TScanResultsTestAccess::Shown(grid->Results()).clear();
    grid->UpdateGridSize();
    EXPECT_EQ(std::pair(grid->ColCount(), grid->RowCount()), std::pair(2, 2));
}

TEST_F(ScanGridTest, MessagesOfTheGrid)
{
    grid->SetColCount(6);
    for (int c = 0; c < 6; ++c)
        grid->SetColWidth(c, 40 + c);
    PostMessage(grid->Handle(), WM_GridEqualColWidths, 3, 0);
    // Hidden: focusing fails quietly.
    PostMessage(grid->Handle(), WM_GridSetFocus, 0, 0);
    for (unsigned m : {WM_GridThumbnailReady, WM_GridThumbnailsDone, WM_GridInfoReady, WM_GridExifReady,
                       WM_GridSearchingTick})
        PostMessage(grid->Handle(), m, 0, 0);
    Pump();
    EXPECT_EQ(grid->ColWidth(0), 40);
    for (int c : {1, 2, 3, 4, 5})
        EXPECT_EQ(grid->ColWidth(c), 43) << c;

    // A release of the left button keeps the widths it found.
    grid->resize(400, 300);
    grid->show();
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(TScanDrawGridTestAccess::SavedColWidths(*grid), (std::vector<std::int32_t>{43, 43, 43, 43, 43}));
}

TEST_F(ScanGridTest, JobReport)
{
    UseTexts();
    TGroupItems* group = Group(0, 3);
    Hand(0, {group});
    std::vector<QString> shown;
    SetMsgDlgHandler([&](const QString& text, int kind, int, int, QObject*) {
        shown.push_back(QString::number(kind) + u'|' + text);
        return mrOk;
    });
    struct sCase
    {
        std::int32_t kind;
        bool cancelled;
        bool fault;
        QString extra;
        QString expected; // empty: nothing shown
    };
    const QString faults = QStringLiteral("0|Operation terminated. Faults have been detected\r\n"
                                          "These duplicates have an exclamation mark!");
    const sCase cases[] = {
        {2, true, true, QString(), QString()},
        {1, false, false, QStringLiteral("x"), QString()},
        {2, false, false, QString(), QStringLiteral("2|Operation successfully terminated.")},
        {2, false, false, QStringLiteral("3 files"), QStringLiteral("2|Operation successfully terminated.\r\n\r\n3 files")},
        {1, false, true, QString(), faults},
    };
    for (const sCase& c : cases) {
        shown.clear();
        // The job's own count: the grid's marks and selection play no part.
        StateOf(group->items[2]).fileState = c.fault ? 0 : 1;
        grid->JobReport(c.kind, c.cancelled, c.extra, c.fault ? 2 : 0);
        EXPECT_EQ(shown, c.expected.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.expected})
            << c.kind << c.cancelled << c.fault;
    }
}

} // namespace
} // namespace scantest
