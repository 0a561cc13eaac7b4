// The results grid as it is painted offscreen at zoom level 2: three groups
// (files, images, audio) in a theme of the test's with distinct colours.
// Layout facts are checked at points computed from the cells' rectangles,
// not glyphs. The picture is kept beside the test's outputs for a person to
// look at.

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/FfmpegMedia.h"
#include "common/FixedPerceivedTypes.h"
#include "common/TestUtil.h"
#include "media/IdCards.h"
#include "platform/DpiScale.h"
#include "results/IdenticalFilesSearch.h"
#include "results/ScanGridFixture.h"
#include "themes/Themes.h"

namespace scantest {
namespace {

class ScanGridScreenshotTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        sCriteria criteria;
        criteria.Mode = 1;
        criteria.bImages = true;
        criteria.bAudios = true;
        Make(criteria);
        UseTexts();
    }
    // The card's edges: left, top, right, bottom (right and bottom excluded).
    struct sCard
    {
        int l, t, r, b;
    };
    sCard Card(int col, int row) const
    {
        const QRect cell = grid->CellRect(col, row);
        return {cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height()};
    }
    QColor At(const QImage& shot, int x, int y) const { return shot.pixelColor(x, y); }

    TGridTheme theme;
};

TEST_F(ScanGridScreenshotTest, ThreeGroupsAtLevelTwo)
{
    TGroupItems* files = Group(0, 3);
    TGroupItems* images = Group(1, 3);
    for (TScanItem* item : images->items) {
        item->EditFacts().hasFacts = 1;
        item->EditFacts().width = 640;
        item->EditFacts().height = 480;
    }
    TGroupItems* audio = Group(3, 2);
    for (TScanItem* item : audio->items) {
        item->EditFacts().hasFacts = 1;
        item->EditFacts().duration = 185000;
        item->EditFacts().bitrate = 192000;
    }
    Hand(0, {files});
    Hand(1, {images});
    Hand(3, {audio});
    StateOf(files->items[1]).selected = 1;
    StateOf(files->items[2]).fileState = 1;
    StateOf(images->items[1]).selected = 1;
    StateOf(images->items[1]).highlightSubgroup = 6;
    grid->Results().SetNavItem(images->items[2]);
    grid->Controller().ShowDegreeEntry()->setChecked(true);
    Show(1000, 640);
    const QImage shot = Shot();
    shot.save(QDir::current().filePath(QStringLiteral("ResultsGrid.png")));

    EXPECT_EQ(grid->RowHeight(1), 120);
    EXPECT_EQ(grid->RowHeight(2), 187);
    EXPECT_EQ(grid->RowHeight(3), 235);
    EXPECT_EQ(grid->ColWidth(0), 145);
    EXPECT_EQ(grid->RowHeight(0), 16);
    EXPECT_EQ(grid->ColWidth(1), 174);

    const sCellLayout& layout = grid->CellLayout()[2];
    const int m = layout.Margin;
    ASSERT_EQ(m, 15);
    // Each kind's first card: the border at M, the picture area, the text
    // band of height A.
    for (const auto& [row, lines] : {std::pair(1, 3), std::pair(2, 4), std::pair(3, 4)}) {
        const sCard c = Card(1, row);
        const int a = grid->TextAreaHeight(2, lines);
        SCOPED_TRACE(row);
        EXPECT_TRUE(Near(At(shot, c.l + 2, c.t + 2), gTheme.ColorCellBack));
        EXPECT_TRUE(Near(At(shot, c.l + m, c.t + m + 20), gTheme.ColorCellBorder, 0));
        EXPECT_TRUE(Near(At(shot, c.r - m - 1, c.t + m + 20), gTheme.ColorCellBorder, 0));
        EXPECT_TRUE(Near(At(shot, c.l + m + 20, c.t + m), gTheme.ColorCellBorder, 0));
        EXPECT_TRUE(Near(At(shot, c.l + m + 20, c.b - m - 1), gTheme.ColorCellBorder, 0));
        EXPECT_TRUE(Near(At(shot, c.l + m - 1, c.t + m + 20), gTheme.ColorCellBack, 0));
        EXPECT_TRUE(Near(At(shot, c.l + m + 1, c.t + m + 1), gTheme.ColorTopBack, 0));
        EXPECT_TRUE(Near(At(shot, c.r - m - 2, c.b - m - a - 1), gTheme.ColorTopBack, 0));
        EXPECT_TRUE(Near(At(shot, c.l + m + 1, c.b - m - a), gTheme.ColorDataBack, 0));
        EXPECT_TRUE(Near(At(shot, c.r - m - 2, c.b - m - 2), gTheme.ColorDataBack, 0));
        // The name on the first line, right of the inner pad.
        const QRect line0(c.l + m, c.b - m - a, c.r - c.l - 2 * m, layout.LineHeight + 2);
        const QRect name = ColourBounds(shot, line0, gTheme.ColorDataFilenameFont, 40);
        ASSERT_FALSE(name.isNull());
        EXPECT_GE(name.left(), c.l + m + layout.InnerPad);
    }

    // A selected card: the selection colour to the cell's edge.
    const sCard selected = Card(2, 1);
    EXPECT_TRUE(Near(At(shot, selected.l, selected.t), gTheme.ColorCellSelectedBack, 0));
    EXPECT_TRUE(Near(At(shot, selected.l + m + 5, selected.t + m + 5), gTheme.ColorCellSelectedBack, 0));
    // Highlighted and selected: a frame of the subgroup's colour, 6 pixels wide.
    const sCard framed = Card(2, 2);
    EXPECT_TRUE(Near(At(shot, framed.l, framed.t), SubgroupPalette[6], 0));
    EXPECT_TRUE(Near(At(shot, framed.l + 5, framed.t + 5), SubgroupPalette[6], 0));
    EXPECT_TRUE(Near(At(shot, framed.r - 6, framed.b - 6), SubgroupPalette[6], 0));
    EXPECT_TRUE(Near(At(shot, framed.l + 6, framed.t + 6), gTheme.ColorCellSelectedBack, 0));
    EXPECT_TRUE(Near(At(shot, framed.r - 7, framed.b - 7), gTheme.ColorCellSelectedBack, 0));

    // The target sight: the colour at the four corners, not in mid-edge.
    const sCard nav = Card(3, 2);
    for (const auto& [x, y] : {std::pair(nav.l + 1, nav.t + 1), std::pair(nav.r - 2, nav.t + 1),
                               std::pair(nav.l + 1, nav.b - 2), std::pair(nav.r - 2, nav.b - 2),
                               std::pair(nav.l + 24, nav.t + 2), std::pair(nav.l + 2, nav.t + 24)})
        EXPECT_TRUE(Near(At(shot, x, y), gTheme.ColorCellTargetSight, 0)) << x << "," << y;
    for (const auto& [x, y] : {std::pair(nav.l + 25, nav.t + 1), std::pair((nav.l + nav.r) / 2, nav.t + 1),
                               std::pair(nav.l + 1, (nav.t + nav.b) / 2), std::pair(nav.r - 4, nav.t + 4)})
        EXPECT_FALSE(Near(At(shot, x, y), gTheme.ColorCellTargetSight, 0)) << x << "," << y;

    // The anomaly mark of a file whose last job failed, its corner at
    // (left + M + 1, top + M + 10).
    const sCard fault = Card(3, 1);
    EXPECT_TRUE(Near(At(shot, fault.l + m + 1, fault.t + m + 10), TGridTheme::kAnomaly, 0));
    EXPECT_TRUE(Near(At(shot, fault.l + m + 16, fault.t + m + 25), TGridTheme::kAnomaly, 0));
    EXPECT_FALSE(Near(At(shot, fault.l + m + 1, fault.t + m + 9), TGridTheme::kAnomaly, 0));
    EXPECT_EQ(CountColour(shot, QRect(grid->CellRect(1, 1)), TGridTheme::kAnomaly, 0), 0);

    // The group numbers end 3 pixels before column 0's right edge.
    const int width0 = grid->ColWidth(0);
    for (int row : {1, 2, 3}) {
        const QRect number =
            ColourBounds(shot, grid->CellRect(0, row), gTheme.CellsFixedColGroupIdFont.Color, 60);
        ASSERT_FALSE(number.isNull()) << row;
        EXPECT_LE(number.right(), width0 - 4) << row;
        EXPECT_GE(number.right(), width0 - 6) << row;
    }
    // The pool kind's picture in the group header of a media search.
    EXPECT_GT(CountColour(shot, grid->CellRect(0, 2), TGridTheme::kPoolIcons[1], 0), 48 * 50);
    EXPECT_GT(CountColour(shot, grid->CellRect(0, 3), TGridTheme::kPoolIcons[3], 0), 48 * 50);
    // Column 1's header in the master file's colour.
    EXPECT_GT(CountColour(shot, grid->CellRect(1, 0), gTheme.ColorColumnMasterFileFont, 40), 0);
    EXPECT_EQ(CountColour(shot, grid->CellRect(2, 0), gTheme.ColorColumnMasterFileFont, 40), 0);
    EXPECT_GT(CountColour(shot, grid->CellRect(2, 0), gTheme.ColorColumnFont, 40), 0);
}

TEST_F(ScanGridScreenshotTest, ThumbnailsAndIconsAtLevelTwo)
{
    ASSERT_TRUE(testutil::LoadSystemFfmpeg());
    TIdCardsExt cards{sDarkExtLists(), testutil::TFixedPerceivedTypes()};
    TIdCardsExt* const saved = IdCardsExt;
    IdCardsExt = &cards;
    QTemporaryDir dir;
    const auto make = [&](const QString& name, const QStringList& args) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(testutil::RunFfmpeg(QStringList(args) << path).isEmpty()) << name.toStdString();
        return path;
    };
    const QString photo = make(QStringLiteral("sunset.jpg"), {QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                              QStringLiteral("-i"), QStringLiteral("testsrc2=s=1200x900"),
                                                              QStringLiteral("-frames:v"), QStringLiteral("1")});
    const QString video = make(QStringLiteral("holiday.mp4"),
                               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("mandelbrot=s=640x360:r=25"), QStringLiteral("-t"), QStringLiteral("1"),
                                QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    ASSERT_TRUE(testutil::MakeTaggedMp3(song).isEmpty());
    const QString notes = testutil::WriteFile(dir, QStringLiteral("notes.pdf"), QByteArray(3000, 'x'));
    std::vector<TScanItem*> items;
    for (const QString& path : {photo, video, song, notes}) {
        const QString name = QFileInfo(path).fileName();
        TScanItem* item = Item(1, std::uint64_t(QFileInfo(path).size()), false, name, dir.path());
        item->SetCard(&cards.GetCard(name.mid(name.lastIndexOf(u'.'))));
        items.push_back(item);
    }
    TGroupItems* group = Pool(1)->NewGroup(items[0], items[1]);
    group->AddItem(items[2]);
    group->AddItem(items[3]);
    Hand(1, {group});
    Show(900, 260);
    // Painting asks; the threads answer and the grid paints again.
    ASSERT_TRUE(testutil::ProcessEventsUntil(
        [&] {
            Shot();
            return std::all_of(items.begin(), items.end(), [this](TScanItem* item) {
                return CacheOf(item).thumbState >= 2 && CacheOf(item).thumbState <= 4;
            });
        },
        30000));
    const QImage shot = Shot();
    shot.save(QDir::current().filePath(QStringLiteral("ResultsGridThumbnails.png")));
    IdCardsExt = saved;

    EXPECT_EQ(CacheOf(items[0]).thumbState, 2) << "the photo from the desktop's cache";
    EXPECT_EQ(CacheOf(items[1]).thumbState, 3) << "the video's first frame";
    EXPECT_EQ(CacheOf(items[2]).thumbState, 3) << "the song's cover";
    EXPECT_EQ(CacheOf(items[3]).thumbState, 4) << "nothing reads the text";
    // Pictures in the picture areas: at most 128 pixels, centred.
    const sCellLayout& layout = grid->CellLayout()[2];
    for (int col = 1; col <= 3; ++col) {
        const sCard c = Card(col, 1);
        const int a = grid->TextAreaHeight(2, 4);
        const QRect area(c.l + layout.Margin + layout.InnerPad, c.t + layout.Margin + layout.InnerPad,
                         c.r - c.l - 2 * (layout.Margin + layout.InnerPad),
                         c.b - c.t - 2 * (layout.Margin + layout.InnerPad) - a);
        const int background = CountColour(shot, area, gTheme.ColorTopBack, 0);
        EXPECT_LT(background, area.width() * area.height() - 60 * 60) << col;
    }
}

// A selection made with the mouse as a user makes it, and a file dragged
// to another place in its group: the selected cards, and only they, are
// painted in the selection colour; the moved one, left unselected by its
// drag, in its new cell.
TEST_F(ScanGridScreenshotTest, SelectionAndAReorderMadeWithTheMouse)
{
    Hand(0, {Group(0, 4), Group(0, 3), Group(0, 2)});
    Show(1000, 640);
    QWidget* view = grid->viewport();
    const auto centre = [&](int col, int row) { return grid->CellRect(col, row).center(); };
    // The second group's header, then Ctrl on the first group's second file.
    QTest::mouseClick(view, Qt::LeftButton, {}, centre(0, 2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, centre(2, 1));
    // The third group's master dragged after its second file, with Ctrl:
    // the drop moves it, its selection stays as it was.
    const QRect second = grid->CellRect(2, 3);
    const QPoint drop(second.left() + second.width() - 5, second.center().y());
    TScanItem* master = grid->GetGroupOfRow(3)->items[0];
    QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, centre(1, 3));
    QTest::mouseMove(view, centre(1, 3) + QPoint(0, 6));
    QTest::mouseMove(view, drop);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, drop);
    ASSERT_EQ(grid->GetGroupOfRow(3)->items[1], master);
    ASSERT_EQ(grid->Results().SelectedItems().size(), 4u);

    const QImage shot = Shot();
    shot.save(QDir::current().filePath(QStringLiteral("ResultsGridSelection.png")));
    const int m = grid->CellLayout()[2].Margin;
    for (int row = 1; row <= 3; ++row)
        for (int col = 1; col <= 4; ++col) {
            const bool selected = row == 2 ? col <= 3 : row == 1 && col == 2;
            if (grid->GetItemAt(col, row) == nullptr)
                continue;
            const sCard c = Card(col, row);
            EXPECT_EQ(Near(At(shot, c.l + 1, c.t + 1), gTheme.ColorCellSelectedBack, 0), selected) << col << "," << row;
            EXPECT_EQ(Near(At(shot, c.l + m + 5, c.t + m + 5), gTheme.ColorCellSelectedBack, 0), selected)
                << col << "," << row;
        }
    // The moved file's card, unselected, is painted in its new cell.
    EXPECT_EQ(grid->GetItemAt(2, 3), master);
}

TEST_F(ScanGridScreenshotTest, EmptyGridOfAnEndedSearch)
{
    scan->SetScanStatus(eSStatus::Ended);
    grid->SetColWidth(1, 300);
    grid->SetRowHeight(1, 200);
    Show(500, 300);
    const QImage shot = Shot();
    shot.save(QDir::current().filePath(QStringLiteral("ResultsGridEmpty.png")));
    const QRect cell = grid->CellRect(1, 1);
    const QRect text = ColourBounds(shot, cell, gTheme.MessageFont.Color, 40);
    ASSERT_FALSE(text.isNull());
    EXPECT_NEAR(text.center().x(), cell.center().x(), 3);
    EXPECT_NEAR(text.center().y(), cell.center().y(), 4);
    // Two lines.
    EXPECT_GT(text.height(), 2 * QFontMetrics(grid->font()).height() - 4);
}

TEST_F(ScanGridScreenshotTest, WidthsAtOneAndAHalfTimesTheScale)
{
    const float scale = DpiScaleFactor;
    DpiScaleFactor = 1.5f;
    Hand(1, {Group(1, 3)});
    Show(800, 400);
    Shot();
    EXPECT_EQ(grid->ColWidth(0), 152);
    EXPECT_EQ(grid->RowHeight(0), 21);
    // The columns the groups added; column 1 has the page's width.
    EXPECT_EQ(grid->ColWidth(2), 261);
    EXPECT_EQ(grid->ColWidth(3), 261);
    // Rows stay unscaled.
    EXPECT_EQ(grid->RowHeight(1), 187);
    DpiScaleFactor = scale;
}

// A real identical-files search hands its batches to a results grid at
// zoom level 3, which is then painted whole at 1280 x 800 (what the headless
// driver's grid picture used to give).
TEST_F(ScanGridScreenshotTest, TheGridOfARealSearchIsPaintedIntoAPicture)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    TIdenticalFilesSearch files(root.path());
    const QByteArray data = testutil::PseudoRandomBytes(5000, 5);
    for (const char* name : {"a/x", "b/x"})
        ASSERT_TRUE(files.Write(name, data));
    for (const char* name : {"a/t.txt", "b/t.txt"})
        ASSERT_TRUE(files.Write(name, "one\ntwo\n"));
    main.Set(&sResultsOptions::CellsSize, 3);
    TScan* search = files.Create(thumbnails.path());
    ASSERT_NE(search, nullptr);
    auto page = std::make_unique<GridPage>();
    TScanResults pageResults(search);
    pageResults.ObserveSearch();
    pageResults.AddView(page.get());
    auto pageGrid = std::make_unique<TScanDrawGrid>(search, nullptr, &main, pageResults);
    pageGrid->SetGridPage(page.get());
    const QSize cell = TemplateCellSize(search->Criteria);
    pageGrid->SetDefaultColWidth(cell.width());
    pageGrid->SetDefaultRowHeight(cell.height());
    pageGrid->SetDefaultDrawing(false);
    page->grid = pageGrid.get();
    search->BuildPage(std::move(page));
    ASSERT_TRUE(WaitForObservedEnd(*search, 20000));
    TScanDrawGrid& g = *pageGrid;
    EXPECT_EQ(g.Results().Groups().size(), 2u);
    g.resize(1280, 800);
    g.show();
    // Rows that grow while painting take a second paint.
    for (int i = 0; i < 8; ++i)
        QCoreApplication::processEvents();
    const QImage image = g.grab().toImage();
    EXPECT_EQ(image.size(), QSize(1280, 800));
    // Column 0 at level 3 of identical files by content: 270 pixels of the
    // theme's header colour, then the cards.
    const QColor header = image.pixelColor(100, 100);
    EXPECT_EQ(image.pixelColor(260, 100), header);
    EXPECT_NE(image.pixelColor(400, 100), header);
}

} // namespace
} // namespace scantest
