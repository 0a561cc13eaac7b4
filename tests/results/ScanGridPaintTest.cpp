// How the results grid paints its cells: the layout per zoom level, sizes
// and zoom, the lines of a file card, its marks, the media facts, the text
// preview, rows that grow while painting, the end of a hover on scrolling,
// the header cells and the empty grid. Texts are checked against the same
// texts drawn by the test where their words matter, else by their colours at
// places computed from the cells.

#include <array>
#include <functional>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/ScanGridTestAccess.h"
#include "common/EventWait.h"
#include "common/ResultsTestAccess.h"
#include "lib/LibGenCanvas.h"
#include "lib/TimerEx.h"
#include "media/IdCards.h"
#include "platform/DpiScale.h"
#include "platform/Font.h"
#include "results/ExportTestParts.h"
#include "results/ScanGridFixture.h"
#include "scan/ItemSubHashes.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"

namespace scantest {
namespace {

// The grid's font with the theme font's parts, as the grid builds it.
QFont FontOf(const QFont& base, const TThemeFont& value, int flags, int delta)
{
    TFont font{base, 0};
    ApplyThemeFont(font, value, flags, 1.0f);
    font.Font.setPointSize(font.Font.pointSize() + delta);
    return font.Font;
}

// What the test draws itself on a canvas of the shot's size.
QImage Expected(const QSize& size, TColor fill, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(ColorToQColor(fill));
    QPainter canvas(&image);
    draw(canvas);
    return image;
}

// The two images hold the same pixels inside the rectangle.
::testing::AssertionResult SameIn(const QImage& shot, const QImage& expected, const QRect& area)
{
    const QRect inside = area & shot.rect() & expected.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (shot.pixel(x, y) != expected.pixel(x, y))
                return ::testing::AssertionFailure() << "first difference at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// A file-type card of the media kind.
const ExtIdCard* CardOf(MediaKind kind)
{
    static const auto cards = [] {
        std::array<ExtIdCard, 7> made{};
        for (int k = 0; k < 7; ++k)
            made[std::size_t(k)].FT = MediaKind(k);
        return made;
    }();
    return &cards[std::size_t(kind)];
}

class ScanGridPaintTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        ScanGridFixture::SetUp();
        UseTexts();
    }
    static sCriteria Media() { return MediaCriteria(); }
    static sCriteria ByContent()
    {
        sCriteria criteria;
        criteria.bSameContent = true;
        return criteria;
    }
    // Identical files by name and size: header kind 1.
    static sCriteria ByName()
    {
        sCriteria criteria;
        criteria.FileExt = 0;
        return criteria;
    }
    void MakeAt(int level, const sCriteria& criteria)
    {
        main.Set(&sResultsOptions::CellsSize, level);
        Make(criteria);
        UseTexts();
    }
    // The full height of the column headers' text at the level.
    int HeaderTextHeight(int level) const
    {
        const QFont font = FontOf(grid->font(), gTheme.CellsFixedRowFont, kThemeFontName | kThemeFontSize,
                                  kDefaultCellLayout[level].FontDelta);
        return FullLineHeight(QFontMetrics(font, grid->viewport()));
    }
    // The top of line k of a card of the level in the cell.
    int LineY(const QRect& cell, int level, int lines, int k) const
    {
        const sCellLayout& l = grid->CellLayout()[std::size_t(level)];
        return cell.top() + cell.height() - l.Margin - grid->TextAreaHeight(level, lines) + l.TextPadV
               + k * (l.LineHeight + l.LineGap);
    }

    TGridTheme theme;
};

TEST_F(ScanGridPaintTest, LineHeightsOfTheCellFontAndTheTextArea)
{
    for (int level = 0; level < kZoomLevels; ++level) {
        const sCellLayout& l = grid->CellLayout()[std::size_t(level)];
        EXPECT_EQ(kDefaultCellLayout[level].LineHeight, -1);
        QFont font = grid->font();
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setPointSize(8 + l.FontDelta);
        EXPECT_EQ(l.LineHeight, QFontMetrics(font, grid->viewport()).height()) << level;
        EXPECT_EQ(grid->TextAreaHeight(level, 0), 0);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(grid->TextAreaHeight(level, n), n * l.LineHeight + 2 * l.TextPadV + (n - 1) * l.LineGap);
    }
    // A new theme: the template grid's colour, the heights measured again.
    gTheme.CellsMobileFont.Size = 14;
    main.Set(&sResultsOptions::GridColor, QColor(12, 34, 56));
    grid->ApplyTheme();
    EXPECT_EQ(grid->Color(), QColor(12, 34, 56));
    QFont font = grid->font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    font.setPointSize(16);
    EXPECT_EQ(grid->CellLayout()[4].LineHeight, QFontMetrics(font, grid->viewport()).height());

    const std::pair<std::int64_t, const char*> durations[] = {
        {0, "00:00"},          {999, "00:00"},          {61000, "01:01"},
        {3599999, "59:59"},    {3600000, "1:00:00"},    {36000000 + 61000, "10:01:01"},
    };
    for (const auto& [ms, text] : durations)
        EXPECT_EQ(FormatDurationMs(ms), QString::fromLatin1(text)) << ms;
}

TEST_F(ScanGridPaintTest, FixedSizesAtTheFirstPaintAndColumnWidthsPerLevelAndScale)
{
    struct sCase
    {
        const char* search;
        float scale;
        int level;
        int col0, row0, column;
    };
    const sCase cases[] = {
        {"content", 1.0f, 0, 105, 11, 70},  {"content", 1.0f, 3, 270, 16, 200}, {"content", 1.0f, 4, 530, 16, 200},
        {"media", 1.0f, 1, 120, 14, 96},    {"media", 1.0f, 3, 145, 16, 300},   {"names", 1.0f, 4, 145, 16, 550},
        {"media", 1.5f, 2, 152, 21, 261},   {"media", 1.2f, 2, 145, 17, 208},   {"content", 2.0f, 0, 147, 19, 140},
    };
    const float scale = DpiScaleFactor;
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.search) + " " + std::to_string(c.scale) + " " + std::to_string(c.level));
        DpiScaleFactor = c.scale;
        const std::string search = c.search;
        MakeAt(c.level, search == "content" ? ByContent() : search == "media" ? Media() : ByName());
        Hand(1, {Group(1, 3)});
        EXPECT_EQ(TScanDrawGridTestAccess::PaintCount(*grid), 0);
        Show(900, 500);
        Shot();
        EXPECT_GT(TScanDrawGridTestAccess::PaintCount(*grid), 0);
        EXPECT_EQ(grid->ColWidth(0), c.col0);
        EXPECT_EQ(grid->RowHeight(0), std::max(c.row0, HeaderTextHeight(c.level)));
        EXPECT_EQ(grid->ColWidth(3), c.column);
        grid->SetColumnWidth(1, false);
        EXPECT_EQ(grid->ColWidth(1), c.column);
    }
    DpiScaleFactor = scale;
}

TEST_F(ScanGridPaintTest, ZoomLevelsLayTheGridOutAgain)
{
    MakeAt(2, ByContent());
    Hand(0, {Group(0, 3)});
    Hand(1, {Group(1, 2)});
    grid->InitFixedSizes();
    grid->SetColWidth(2, 999);
    grid->SetZoomLevel(2);
    EXPECT_EQ(grid->ColWidth(2), 999);

    grid->SetZoomLevel(4);
    EXPECT_EQ(grid->ZoomLevel(), 4);
    EXPECT_FALSE(TScanDrawGridTestAccess::Zooming(*grid));
    EXPECT_EQ(grid->ColWidth(0), 530);
    for (int col = 1; col < grid->ColCount(); ++col)
        EXPECT_EQ(grid->ColWidth(col), 200) << col;
    // The table's 16 pixels are too low for the header's text at this level.
    ASSERT_GT(HeaderTextHeight(4), 16);
    EXPECT_EQ(grid->RowHeight(0), HeaderTextHeight(4));
    EXPECT_EQ(grid->RowHeight(1), 120);
    EXPECT_EQ(grid->RowHeight(2), 150);

    // A collapsed column 0 stays so; grown rows go back to their kind's height.
    grid->SetColWidth(0, 10);
    grid->SetRowHeight(1, 400);
    grid->SetZoomLevel(0);
    EXPECT_EQ(grid->ColWidth(0), 10);
    EXPECT_EQ(grid->RowHeight(0), 11);
    EXPECT_EQ(grid->RowHeight(1), 60);
    EXPECT_EQ(grid->RowHeight(2), 45);
    grid->SetZoomLevel(9);
    EXPECT_EQ(grid->ZoomLevel(), 4);

    grid->SetRowHeight(2, 300);
    grid->ResetRowHeights();
    EXPECT_EQ(grid->RowHeight(2), 150);

    // Grow only: a narrower column widens, a wider one stays.
    grid->SetColWidth(3, 50);
    grid->SetColumnWidth(3, true);
    EXPECT_EQ(grid->ColWidth(3), 200);
    grid->SetColWidth(3, 500);
    grid->SetColumnWidth(3, true);
    EXPECT_EQ(grid->ColWidth(3), 500);
    grid->SetColumnWidth(3, false);
    EXPECT_EQ(grid->ColWidth(3), 200);
}

TEST_F(ScanGridPaintTest, TheLinesOfACardFollowTheLevel)
{
    struct sCase
    {
        int level;
        bool path, sizeAndDate;
    };
    for (const sCase c : {sCase{0, false, false}, sCase{1, true, false}, sCase{2, true, true}, sCase{4, true, true}}) {
        SCOPED_TRACE(c.level);
        MakeAt(c.level, Media());
        TGroupItems* group = Group(0, 3);
        group->items[2]->size = std::uint64_t(-1);
        Hand(0, {group});
        Show(1800, 800);
        const QImage shot = Shot();
        const QRect card = grid->CellRect(1, 1);
        const TColor back = gTheme.ColorDataBack;
        EXPECT_GT(CountInk(shot, card, gTheme.ColorDataFilenameFont, back), 0);
        EXPECT_EQ(CountInk(shot, card, gTheme.ColorDataPathFont, back) > 0, c.path);
        EXPECT_EQ(CountInk(shot, card, gTheme.ColorDataSizeFont, back) > 0, c.sizeAndDate);
        EXPECT_EQ(CountInk(shot, card, gTheme.ColorDataDateFont, back) > 0, c.sizeAndDate);
        // An unknown size: the date alone.
        const QRect unknown = grid->CellRect(3, 1);
        EXPECT_EQ(CountInk(shot, unknown, gTheme.ColorDataSizeFont, back), 0);
        EXPECT_EQ(CountInk(shot, unknown, gTheme.ColorDataDateFont, back) > 0, c.sizeAndDate);
        EXPECT_EQ(grid->RowHeight(1), CellSizeTable[c.level].Height[0]);
    }
}

TEST_F(ScanGridPaintTest, NamesShowTheCodecsDisplayFormShortenedAtTheEnd)
{
    MakeAt(2, Media());
    // A name with a byte that is not UTF-8 (kept escaped by the codec), and
    // a name too long for the card.
    const QString escaped = QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".txt");
    const QString longName = QStringLiteral("a-very-long-file-name-that-does-not-fit-on-the-card.txt");
    TGroupItems* group = Pool(0)->NewGroup(Item(0, 10, false, longName), Item(0, 10, false, escaped));
    Hand(0, {group});
    Show(800, 400);
    const QImage shot = Shot();
    // The item keeps its real name.
    EXPECT_TRUE(group->items[0]->name.ToString() == escaped || group->items[1]->name.ToString() == escaped);
    const sCellLayout& l = grid->CellLayout()[2];
    const QFont font = FontOf(grid->font(), gTheme.CellsMobileFont, kThemeFontName | kThemeFontSize, 0);
    for (int col : {1, 2}) {
        SCOPED_TRACE(col);
        const QString shown =
            grid->GetItemAt(col, 1)->name.View() == escaped ? QStringLiteral("caf\uFFFD.txt") : longName;
        const QRect cell = grid->CellRect(col, 1);
        const int x = cell.left() + l.Margin + l.InnerPad;
        const int y = LineY(cell, 2, 3, 0);
        const int width = cell.width() - 2 * l.Margin - 2 * l.InnerPad;
        const QImage expected = Expected(shot.size(), gTheme.ColorDataBack, [&](QPainter& canvas) {
            canvas.setFont(font);
            canvas.setPen(ColorToQColor(gTheme.ColorDataFilenameFont));
            TextOut(canvas, x, y, EllipsizeText(canvas, width, shown, true));
        });
        // The line's top rows (the next line covers its last one).
        EXPECT_TRUE(SameIn(shot, expected, QRect(cell.left() + l.Margin + 1, y, cell.width() - 2 * l.Margin - 2,
                                                  l.LineHeight - 1)));
        const QRect name = InkBounds(shot, QRect(cell.left(), y, cell.width(), l.LineHeight),
                                     gTheme.ColorDataFilenameFont, gTheme.ColorDataBack);
        EXPECT_LE(name.right(), cell.left() + cell.width() - l.Margin - l.InnerPad - 1);
    }
}

TEST_F(ScanGridPaintTest, UnderscoresAndDescendersOfEveryLineShowWhole)
{
    // The name's underscores and the folder's descenders sit on the lowest
    // rows of their lines, which the next line's background must not cover.
    const QString name = QStringLiteral("dup_in_A_031.bin");
    const QString folder = QStringLiteral("/tmp/gjpqy_folder");
    for (const int level : {0, 1, 2, 4}) {
        SCOPED_TRACE(level);
        MakeAt(level, Media());
        TGroupItems* group = Pool(0)->NewGroup(Item(0, 10, false, name, folder), Item(0, 10, false, name, folder));
        Hand(0, {group});
        Show(1800, 900);
        const QImage shot = Shot();
        const sCellLayout& l = grid->CellLayout()[std::size_t(level)];
        const QFont font = FontOf(grid->font(), gTheme.CellsMobileFont, kThemeFontName | kThemeFontSize, l.FontDelta);
        const QFontMetrics metrics(font, grid->viewport());
        const int lines = CellLines[level][0].Count;
        const QRect cell = grid->CellRect(1, 1);
        const int x = cell.left() + l.Margin + l.InnerPad;
        const int width = cell.width() - 2 * l.Margin - 2 * l.InnerPad;
        struct sLine
        {
            int k;
            QString text;
            TColor colour;
        };
        for (const sLine& line : {sLine{0, name, gTheme.ColorDataFilenameFont}, sLine{1, folder, gTheme.ColorDataPathFont}}) {
            if (line.k >= lines)
                continue;
            const int y = LineY(cell, level, lines, line.k);
            const QImage expected = Expected(shot.size(), gTheme.ColorDataBack, [&](QPainter& canvas) {
                canvas.setFont(font);
                canvas.setPen(ColorToQColor(line.colour));
                TextOut(canvas, x, y, EllipsizeText(canvas, width, line.text, true));
            });
            // Every row the glyphs reach, the underscore's and the
            // descenders' lowest included.
            const QRect drawn = InkBounds(expected, QRect(x, y, width, FullLineHeight(metrics) + 2), line.colour,
                                          gTheme.ColorDataBack);
            ASSERT_FALSE(drawn.isNull()) << line.k;
            EXPECT_TRUE(SameIn(shot, expected, drawn)) << "line " << line.k;
        }
    }
}

TEST_F(ScanGridPaintTest, HeaderLinesOfLargeThemeFontsKeepTheirHeight)
{
    // A theme with larger fonts than the places of the header allow for:
    // each line starts under the one above instead of on it.
    gTheme.CellsFixedColValuesFont.Size = 14;
    gTheme.CellsFixedColDescFont.Size = 12;
    for (const int level : {2, 3}) {
        SCOPED_TRACE(level);
        MakeAt(level, Media());
        Hand(0, {Group(0, 2)});
        Show(900, 900);
        const QImage shot = Shot();
        const QRect cell = grid->CellRect(0, 1);
        const QRect text(cell.left() + 29, cell.top(), cell.width() - 29 - 40, cell.height());
        // The rows of each colour's ink, top to bottom: count, label, volume,
        // label.
        std::vector<std::pair<int, TColor>> rows;
        for (int y = text.top(); y <= text.bottom(); ++y) {
            for (const TColor colour : {gTheme.CellsFixedColValuesFont.Color, gTheme.CellsFixedColDescFont.Color}) {
                if (CountInk(shot, QRect(text.left(), y, text.width(), 1), colour, gTheme.ColorCellFixedBack) == 0)
                    continue;
                if (rows.empty() || rows.back().second != colour)
                    rows.emplace_back(y, colour);
            }
        }
        ASSERT_EQ(rows.size(), 4u);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].second, i % 2 == 0 ? gTheme.CellsFixedColValuesFont.Color
                                                 : gTheme.CellsFixedColDescFont.Color)
                << i;
    }
}

TEST_F(ScanGridPaintTest, DeletedMovedFaultAndFolderSetCards)
{
    MakeAt(2, Media());
    TGroupItems* group = Group(0, 4);
    Hand(0, {group});
    StateOf(group->items[1]).fileState = 3;
    StateOf(group->items[2]).fileState = 4;
    StateOf(group->items[3]).fileState = 1;
    group->items[0]->folderSet = 1;
    Show(1000, 400);
    QImage shot = Shot();
    const sCellLayout& l = grid->CellLayout()[2];
    const int a = grid->TextAreaHeight(2, 3);
    const QFont font = FontOf(grid->font(), gTheme.MessageFont, kThemeFontAll, 0);
    for (const auto& [col, text] :
         {std::pair(2, QStringLiteral("Duplicate\r\ndeleted ")), std::pair(3, QStringLiteral("Duplicate\r\nmoved"))}) {
        SCOPED_TRACE(col);
        const QRect cell = grid->CellRect(col, 1);
        const QRect picture(cell.left() + l.Margin, cell.top() + l.Margin, cell.width() - 2 * l.Margin,
                            cell.height() - 2 * l.Margin - a);
        const QImage expected = Expected(shot.size(), gTheme.ColorTopBack, [&](QPainter& canvas) {
            canvas.setFont(font);
            canvas.setPen(ColorToQColor(gTheme.MessageFont.Color));
            DrawCenteredLines(canvas, text, picture, 5);
        });
        EXPECT_GT(CountColour(shot, picture, gTheme.MessageFont.Color), 0);
        EXPECT_TRUE(SameIn(shot, expected, picture.adjusted(1, 1, -1, 0)));
        // The lines and the border stay.
        EXPECT_GT(CountInk(shot, cell, gTheme.ColorDataFilenameFont, gTheme.ColorDataBack), 0);
        EXPECT_GT(CountInk(shot, cell, gTheme.ColorDataDateFont, gTheme.ColorDataBack), 0);
        const QRect border(picture.left(), picture.top(), picture.width(), 1);
        EXPECT_EQ(CountColour(shot, border, gTheme.ColorCellBorder, 0), picture.width());
    }
    EXPECT_EQ(CountColour(shot, grid->CellRect(1, 1), gTheme.MessageFont.Color), 0);
    // A file of the folder set: a dashed border.
    const QRect first = grid->CellRect(1, 1);
    const QRect top(first.left() + l.Margin, first.top() + l.Margin, first.width() - 2 * l.Margin, 1);
    const int dashes = CountColour(shot, top, gTheme.ColorCellBorder, 0);
    EXPECT_GT(dashes, top.width() / 4);
    EXPECT_LT(dashes, top.width() - 4);
    // The anomaly mark only from level 2 on.
    EXPECT_GT(CountColour(shot, grid->CellRect(4, 1), TGridTheme::kAnomaly, 0), 0);
    grid->SetZoomLevel(1);
    shot = Shot();
    EXPECT_EQ(CountColour(shot, grid->CellRect(4, 1), TGridTheme::kAnomaly, 0), 0);
}

// A file a job left because it changed since the search: its card says so
// where its picture was, and its size line gives the size it has now, as
// the card of a file of that size does; once the faults are cleared it is
// a card as before.
TEST_F(ScanGridPaintTest, AFileChangedSinceTheSearchSaysSoWithItsSizeNow)
{
    MakeAt(2, Media());
    TGroupItems* group = Group(0, 3);
    group->items[1]->size = 146482;
    group->items[2]->size = 23;
    Hand(0, {group});
    StateOf(group->items[1]).fileState = 1;
    sJobResult result;
    sChangedFile changed;
    changed.Item = group->items[1];
    changed.Now.size = 23;
    result.Changed.push_back(changed);
    grid->Results().CompleteJob(eJobKind::Copy, result);
    Show(1000, 400);
    QImage shot = Shot();
    const sCellLayout& l = grid->CellLayout()[2];
    const int lines = 3;
    const int a = grid->TextAreaHeight(2, lines);
    const QRect cell = grid->CellRect(2, 1);
    const QRect picture(cell.left() + l.Margin, cell.top() + l.Margin, cell.width() - 2 * l.Margin,
                        cell.height() - 2 * l.Margin - a);
    const QImage expected = Expected(shot.size(), gTheme.ColorTopBack, [&](QPainter& canvas) {
        canvas.setFont(FontOf(grid->font(), gTheme.MessageFont, kThemeFontAll, 0));
        canvas.setPen(ColorToQColor(gTheme.MessageFont.Color));
        DrawCenteredLines(canvas, QStringLiteral("Duplicate\r\nchanged"), picture, 5);
    });
    EXPECT_GT(CountColour(shot, picture, gTheme.MessageFont.Color), 0);
    // Right of the fault mark, which stays.
    EXPECT_TRUE(SameIn(shot, expected, picture.adjusted(24, 1, -1, 0)));
    EXPECT_GT(CountColour(shot, cell, TGridTheme::kAnomaly, 0), 0);
    // The size line's left half, as on the card of a file of 23 bytes.
    const auto sizeLine = [&](int col) {
        const QRect other = grid->CellRect(col, 1);
        const int top = LineY(other, 2, lines, 2);
        return shot.copy(other.left() + l.Margin, top, other.width() / 2 - l.Margin, l.LineHeight);
    };
    EXPECT_EQ(sizeLine(2), sizeLine(3));
    EXPECT_NE(sizeLine(2), sizeLine(1));

    grid->Results().ClearFaults();
    grid->viewport()->update();
    shot = Shot();
    EXPECT_EQ(CountColour(shot, picture, gTheme.MessageFont.Color), 0);
}

TEST_F(ScanGridPaintTest, HighlightColoursGoByTheSubgroupModuloTwelve)
{
    MakeAt(2, Media());
    TGroupItems* group = Group(0, 3);
    Hand(0, {group});
    StateOf(group->items[0]).highlightSubgroup = 13;
    StateOf(group->items[1]).highlightSubgroup = 11;
    StateOf(group->items[2]).highlightSubgroup = -1;
    Show(1000, 400);
    const QImage shot = Shot();
    for (const auto& [col, colour] : {std::pair(1, 1), std::pair(2, 11), std::pair(3, 11)}) {
        const QRect cell = grid->CellRect(col, 1);
        EXPECT_TRUE(Near(shot.pixelColor(cell.left() + 2, cell.top() + 2), SubgroupPalette[colour], 0)) << col;
    }
}

TEST_F(ScanGridPaintTest, TheMediaLineByPoolKind)
{
    MakeAt(2, Media());
    TGroupItems* images = Group(1, 3);
    TGroupItems* videos = Group(2, 2);
    TGroupItems* audio = Group(3, 2);
    TGroupItems* files = Group(0, 2);
    Hand(1, {images});
    Hand(2, {videos});
    Hand(3, {audio});
    Hand(0, {files});
    for (TGroupItems* group : {images, videos, audio, files})
        for (TScanItem* item : group->items)
            item->EditFacts().hasFacts = 1;
    struct sCase
    {
        TScanItem* item;
        int col, row;
        int width, height, duration, bitrate;
        bool degree;
        int columnWidth;
        const char* left;
        const char* right;
    };
    const sCase cases[] = {
        {images->items[0], 1, 1, 640, 480, 0, 0, true, 174, "640 x 480", ""},
        {images->items[1], 2, 1, 640, 480, 0, 0, true, 174, "640 x 480", "-2%"},
        {images->items[1], 2, 1, 640, 480, 0, 0, false, 174, "640 x 480", ""},
        {images->items[2], 3, 1, 0, 480, 0, 0, false, 174, "", ""},
        {videos->items[0], 1, 2, 1920, 1080, 3723000, 0, true, 174, "1920 x 1080", "1:02:03"},
        {videos->items[1], 2, 2, 1920, 1080, 3723000, 0, true, 190, "1920 x 1080", "1:02:03"},
        // A video's degree comes from its facts: only the sizes differ.
        {videos->items[1], 2, 2, 1920, 1080, 3723000, 0, true, 191, "1920 x 1080", "1:02:03   95%"},
        {videos->items[1], 2, 2, 320, 240, 0, 0, false, 191, "320 x 240", ""},
        {audio->items[0], 1, 3, 0, 0, 0, 128000, true, 174, "128 kbps", "00:00"},
        {audio->items[1], 2, 3, 0, 0, 185000, 128999, true, 174, "128 kbps", "03:05  -2%"},
        {audio->items[1], 2, 3, 0, 0, 3600000, 320000, false, 174, "320 kbps", "1:00:00"},
        {files->items[1], 2, 4, 640, 480, 1000, 0, true, 174, "", ""},
    };
    for (const sCase& c : cases) {
        c.item->EditFacts().width = std::uint16_t(c.width);
        c.item->EditFacts().height = std::uint16_t(c.height);
        c.item->EditFacts().duration = c.duration;
        c.item->EditFacts().bitrate = std::uint32_t(c.bitrate);
        grid->Controller().ShowDegreeEntry()->setChecked(c.degree);
        grid->SetColWidth(c.col, c.columnWidth);
        QString left;
        QString right;
        grid->MediaLine(c.item, c.col, c.row, left, right);
        EXPECT_EQ(left, QString::fromLatin1(c.left)) << c.left << "|" << c.right;
        EXPECT_EQ(right, QString::fromLatin1(c.right)) << c.left << "|" << c.right;
    }

    // The degree with the group's first visible file, at least 1.
    grid->Controller().ShowDegreeEntry()->setChecked(true);
    StateOf(images->items[0]).hidden = 1;
    // Equal dimensions and sizes add 2; an image's degree may be 0.
    images->items[1]->EditFacts().width = 10;
    images->items[1]->EditFacts().height = 10;
    images->items[2]->size = images->items[1]->size;
    for (const auto& [degree, text] : {std::pair(87, "87%"), std::pair(0, "0%"), std::pair(-2, "-2%")}) {
        images->items[1]->SetSubHashes(ImageHashes(0, 0));
        images->items[2]->SetSubHashes(degree == 87 ? ImageHashes(0, 0x3FF) : ImageHashes(~0ull, ~0ull));
        if (degree == -2)
            images->items[2]->SetSubHashes(nullptr);
        images->items[2]->EditFacts().width = degree == 87 ? 10 : 11;
        images->items[2]->EditFacts().height = 10;
        images->items[2]->size = images->items[1]->size + (degree == 87 ? 0 : 1);
        QString left;
        QString right;
        grid->MediaLine(images->items[2], 2, 1, left, right);
        EXPECT_EQ(right, QString::fromLatin1(text));
    }
    EXPECT_EQ(images->items[2]->GetDegreeOfSimilarity(nullptr), -1);
    EXPECT_EQ(files->items[1]->GetDegreeOfSimilarity(files->items[0]), -1);

    // The single files' view shows no degree for images.
    TScanResultsTestAccess::ShowSingleLists(grid->Results(), {images}, {});
    QString left;
    QString right;
    grid->MediaLine(images->items[2], 2, 1, left, right);
    EXPECT_EQ(right, QString());
    // The group is the search's: the unique-files view lets it go.
    TScanResultsTestAccess::ShowSingleLists(grid->Results(), {}, {});
    TScanResultsTestAccess::ShowDuplicateLists(grid->Results());
}

TEST_F(ScanGridPaintTest, UnknownMediaFactsAreAskedOnceAndNotDrawn)
{
    MakeAt(2, Media());
    TGroupItems* images = Group(1, 2);
    Hand(1, {images});
    images->items[1]->EditFacts().hasFacts = 1;
    images->items[1]->EditFacts().width = 640;
    images->items[1]->EditFacts().height = 480;
    Show(800, 400);
    QImage shot = Shot();
    EXPECT_EQ(CacheOf(images->items[0]).gridFlags & 1, 1);
    EXPECT_EQ(CacheOf(images->items[1]).gridFlags & 1, 0);
    EXPECT_EQ(CountColour(shot, grid->CellRect(1, 1), gTheme.ColorDataExtraFont), 0);
    EXPECT_GT(CountColour(shot, grid->CellRect(2, 1), gTheme.ColorDataExtraFont), 0);
    // Below level 2 the line is not shown and nothing is asked.
    MakeAt(1, Media());
    TGroupItems* more = Group(1, 2);
    Hand(1, {more});
    Show(800, 400);
    shot = Shot();
    EXPECT_EQ(CacheOf(more->items[0]).gridFlags & 1, 0);
}

TEST_F(ScanGridPaintTest, TextPreviewReadsLocalFilesOnceAndClipsWhatItReads)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    QByteArray lines;
    for (int i = 0; i < 30; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    write(QStringLiteral("lines.txt"), lines);
    QByteArray binary(3000, 'x');
    binary[5] = '\0';
    binary[9] = char(0xFF);
    binary[10] = char(0xC3);
    write(QStringLiteral("binary.txt"), binary);
    write(QStringLiteral("member.txt"), "in an archive\n");

    MakeAt(2, Media());
    TScanItem* text = Item(0, 10, false, QStringLiteral("lines.txt"), dir.path());
    TScanItem* odd = Item(0, 10, false, QStringLiteral("binary.txt"), dir.path());
    TScanItem* missing = Item(0, 10, false, QStringLiteral("none.txt"), dir.path());
    TScanItem* member = Item(0, 10, false, QStringLiteral("member.txt"), dir.path());
    member->SetArchive(std::make_unique<sArchiveRef>());
    for (TScanItem* item : {text, odd, missing, member}) {
        item->SetCard(CardOf(MediaKind::Text));
        item->CreateDisplay(false);
    }

    QImage image(300, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter canvas(&image);
        // Too low for level 2's 90 pixels: the shortfall, nothing drawn.
        EXPECT_EQ(grid->DrawTextPreview(canvas, text, QRect(10, 10, 129, 50)), -40);
        EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
        EXPECT_EQ(grid->DrawTextPreview(canvas, text, QRect(10, 10, 129, 200)), 0);
        EXPECT_EQ(grid->DrawTextPreview(canvas, odd, QRect(150, 10, 129, 90)), 0);
        EXPECT_EQ(grid->DrawTextPreview(canvas, missing, QRect(150, 110, 129, 90)), 0);
        EXPECT_EQ(grid->DrawTextPreview(canvas, member, QRect(150, 210, 129, 90)), 0);
    }
    ASSERT_TRUE(CacheOf(text).textPreview);
    EXPECT_EQ(CacheOf(text).textPreview->size(), 24);
    EXPECT_EQ(CacheOf(text).textPreview->front(), QStringLiteral("line 0"));
    EXPECT_EQ(CacheOf(text).textPreview->back(), QStringLiteral("line 23"));
    // 1024 bytes at most, one line, whatever the bytes.
    ASSERT_EQ(CacheOf(odd).textPreview->size(), 1);
    EXPECT_LE(CacheOf(odd).textPreview->front().size(), 1024);
    EXPECT_GE(CacheOf(odd).textPreview->front().size(), 1000);
    EXPECT_TRUE(CacheOf(missing).textPreview->isEmpty());
    // Painting never extracts an archive's member.
    EXPECT_TRUE(CacheOf(member).textPreview->isEmpty());

    // The grey box of 90 pixels with its lines, an edge, nothing below.
    EXPECT_EQ(image.pixelColor(130, 60), QColor(238, 238, 238));
    EXPECT_EQ(image.pixelColor(130, 98), QColor(238, 238, 238));
    EXPECT_NE(image.pixelColor(10, 50), QColor(238, 238, 238));
    EXPECT_EQ(image.pixelColor(130, 101), QColor(Qt::white));
    const QRect box(10, 10, 129, 90);
    EXPECT_GT(CountInk(image, box, Rgb(194, 85, 77), Rgb(238, 238, 238)), 0);
    EXPECT_GT(CountInk(image, QRect(150, 10, 129, 90), Rgb(194, 85, 77), Rgb(238, 238, 238)), 0);
    // A missing file and an archive's member: the empty box.
    for (int top : {110, 210}) {
        EXPECT_EQ(CountColour(image, QRect(151, top + 1, 127, 88), Rgb(238, 238, 238), 0), 127 * 88) << top;
    }

    // Read once: the file gone, the lines stay.
    QFile::remove(dir.filePath(QStringLiteral("lines.txt")));
    QImage again(300, 400, QImage::Format_RGB32);
    QPainter canvas(&again);
    grid->DrawTextPreview(canvas, text, QRect(10, 10, 129, 200));
    EXPECT_EQ(CacheOf(text).textPreview->size(), 24);
}

TEST_F(ScanGridPaintTest, RowsGrowAfterThePaintThatFoundThemTooLowAndNeverShrink)
{
    // Identical files by content at level 2: the 48-pixel icon needs room.
    MakeAt(2, ByContent());
    Hand(0, {Group(0, 2)});
    Show(800, 400);
    Shot();
    const sCellLayout& l = grid->CellLayout()[2];
    const int usable = 120 - 2 * l.Margin - grid->TextAreaHeight(2, 3) - 2 * l.InnerPad;
    ASSERT_LT(usable, 48);
    EXPECT_EQ(grid->RowHeight(1), 120 + 48 - usable);
    // Shrunk by hand: it grows again with one more paint, then painting rests.
    grid->SetRowHeight(1, 120);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return grid->RowHeight(1) == 120 + 48 - usable; }, 10000));
    Pump();
    const std::int32_t painted = TScanDrawGridTestAccess::PaintCount(*grid);
    Pump();
    EXPECT_EQ(TScanDrawGridTestAccess::PaintCount(*grid), painted);
    // Higher rows stay as they are.
    grid->SetRowHeight(1, 500);
    Shot();
    EXPECT_EQ(grid->RowHeight(1), 500);

    // Text files of a media search: the preview's 90 pixels.
    MakeAt(2, Media());
    TGroupItems* texts = Group(0, 2);
    for (TScanItem* item : texts->items)
        item->SetCard(CardOf(MediaKind::Text));
    Hand(0, {texts});
    Show(800, 400);
    Shot();
    const int picture = 120 - 2 * grid->CellLayout()[2].Margin - grid->TextAreaHeight(2, 3) - 2 * grid->CellLayout()[2].InnerPad - 10;
    EXPECT_EQ(grid->RowHeight(1), 120 + TextPreviewSize[2].height() - picture);

    // The group's content at level 4: the preview in column 0 takes 360
    // pixels under the header's icons.
    MakeAt(4, ByContent());
    TGroupItems* content = Group(0, 2);
    for (TScanItem* item : content->items)
        item->SetCard(CardOf(MediaKind::Text));
    Hand(0, {content});
    Show(1200, 600);
    Shot();
    EXPECT_EQ(grid->ColWidth(0), 530);
    // Under the volume's icon, and under its text where the text reaches
    // lower.
    const QFont values = FontOf(grid->font(), gTheme.CellsFixedColValuesFont, kThemeFontAll, 2);
    const int textBottom = 32 + FullLineHeight(QFontMetrics(values, grid->viewport()));
    const int y0 = std::max(30 + gTheme.ilColumn0.Height(), textBottom) + 3;
    EXPECT_EQ(grid->RowHeight(1), y0 + 5 + 360 + 5);
    // The grey box, centred in column 0.
    const QImage shot = Shot();
    const QRect header = grid->CellRect(0, 1);
    const QRect box = ColourBounds(shot, header, Rgb(238, 238, 238), 0);
    EXPECT_EQ(box.width(), TextPreviewSize[4].width() - 2);
    EXPECT_NEAR(box.center().x(), header.center().x(), 2);
}

TEST_F(ScanGridPaintTest, ThePaintAfterAScrollEndsTheHover)
{
    MakeAt(0, Media());
    std::vector<TGroupItems*> groups;
    for (int i = 0; i < 12; ++i)
        groups.push_back(Group(0, 2));
    Hand(0, groups);
    Show(400, 300);
    Shot();
    EXPECT_EQ(Page()->cellHintHides, 0);
    TScanDrawGridTestAccess::Hover(*grid).Col = 2;
    TScanDrawGridTestAccess::Hover(*grid).Row = 3;
    TScanDrawGridTestAccess::Hover(*grid).State = 1;
    TScanDrawGridTestAccess::Hover(*grid).Item = groups[2]->items[1];
    TScanDrawGridTestAccess::Hover(*grid).tHover->start(100000);
    grid->SetTopRow(4);
    Shot();
    EXPECT_EQ(TScanDrawGridTestAccess::LastTopRow(*grid), 4);
    EXPECT_EQ(std::pair(TScanDrawGridTestAccess::Hover(*grid).Col, TScanDrawGridTestAccess::Hover(*grid).Row), std::pair(-1, -1));
    EXPECT_EQ(TScanDrawGridTestAccess::Hover(*grid).State, 0);
    EXPECT_EQ(TScanDrawGridTestAccess::Hover(*grid).Item, nullptr);
    EXPECT_FALSE(TScanDrawGridTestAccess::Hover(*grid).tHover->isActive());
    EXPECT_EQ(Page()->cellHintHides, 1);
    // A paint without a scroll keeps the hover.
    TScanDrawGridTestAccess::Hover(*grid).State = 1;
    Shot();
    EXPECT_EQ(TScanDrawGridTestAccess::Hover(*grid).State, 1);
    EXPECT_EQ(Page()->cellHintHides, 1);
}

TEST_F(ScanGridPaintTest, ColumnHeadersNameTheMasterFromLevelTwoInSearchesThatCompareContents)
{
    struct sCase
    {
        int level;
        bool compare;
        bool suffix;
    };
    for (const sCase c : {sCase{1, true, false}, sCase{2, true, true}, sCase{4, true, true}, sCase{2, false, false}}) {
        SCOPED_TRACE(std::to_string(c.level) + (c.compare ? " compare" : ""));
        MakeAt(c.level, c.compare ? Media() : ByName());
        Hand(0, {Group(0, 2)});
        Show(1400, 300);
        const QImage shot = Shot();
        const QFont font = FontOf(grid->font(), gTheme.CellsFixedRowFont, kThemeFontName | kThemeFontSize,
                                  grid->CellLayout()[std::size_t(c.level)].FontDelta);
        for (int col : {1, 2}) {
            const QRect cell = grid->CellRect(col, 0);
            const QString text = col == 1 && c.suffix ? QStringLiteral("1 (Master file)") : QString::number(col);
            const QImage expected = Expected(shot.size(), gTheme.ColorCellFixedBack, [&](QPainter& canvas) {
                canvas.setFont(font);
                canvas.setPen(ColorToQColor(col == 1 ? gTheme.ColorColumnMasterFileFont : gTheme.ColorColumnFont));
                const QFontMetrics metrics = canvas.fontMetrics();
                TextOut(canvas, cell.left() + ((cell.width() - metrics.horizontalAdvance(text)) >> 1),
                        cell.top() + ((cell.height() - metrics.height()) >> 1), text);
            });
            EXPECT_TRUE(SameIn(shot, expected, cell)) << col;
        }
    }
}

// The unique files have no master and no duplicates: in their view (F3 on
// the finished search) the first column is "1" and a row's volume is the
// sum of its files' sizes, labelled "Volume", in the units of the cards, in
// a search that compares contents as in any other. The duplicates' row
// shows the volume of all but its first file.
TEST_F(ScanGridPaintTest, TheUniqueFilesViewNamesNoMasterAndNoDuplicates)
{
    struct sCase
    {
        bool singles;
        const char* column;
        const char* volume;
        const char* value;
    };
    for (const sCase c :
         {sCase{false, "1 (Master file)", "Dupl. Vol.", "100 B"}, sCase{true, "1", "Volume", "7 B"}}) {
        SCOPED_TRACE(c.singles);
        MakeAt(2, Media());
        Hand(0, {Group(0, 2)});
        // The one file of the search that has no duplicate.
        Item(0, 7);
        scan->SetScanStatus(eSStatus::Ended);
        Show(1400, 400);
        if (c.singles) {
            grid->setFocus();
            QTest::keyClick(grid.get(), Qt::Key_F3);
            ASSERT_TRUE(grid->Results().IsSingleItemsView());
            ASSERT_EQ(grid->Results().Groups().size(), 1u);
            ASSERT_EQ(grid->Results().Groups()[0]->Count(), 1);
        }
        const QImage shot = Shot();
        const QRect column = grid->CellRect(1, 0);
        const QString columnText = QString::fromUtf8(c.column);
        const QFont columnFont = FontOf(grid->font(), gTheme.CellsFixedRowFont, kThemeFontName | kThemeFontSize,
                                        grid->CellLayout()[2].FontDelta);
        const QImage expected = Expected(shot.size(), gTheme.ColorCellFixedBack, [&](QPainter& canvas) {
            canvas.setFont(columnFont);
            canvas.setPen(ColorToQColor(gTheme.ColorColumnMasterFileFont));
            const QFontMetrics metrics = canvas.fontMetrics();
            TextOut(canvas, column.left() + ((column.width() - metrics.horizontalAdvance(columnText)) >> 1),
                    column.top() + ((column.height() - metrics.height()) >> 1), columnText);
        });
        EXPECT_TRUE(SameIn(shot, expected, column));

        // The volume's label, and the volume in the cards' units above it.
        const QRect header = grid->CellRect(0, 1);
        const QFont valueFont = FontOf(grid->font(), gTheme.CellsFixedColValuesFont, kThemeFontAll, 0);
        const QFont labelFont = FontOf(grid->font(), gTheme.CellsFixedColDescFont, kThemeFontAll, 0);
        const auto headerLine = [&](const QFont& font, TColor colour, int top, const char* text) {
            const QImage drawn = Expected(shot.size(), gTheme.ColorCellFixedBack, [&](QPainter& canvas) {
                canvas.setFont(font);
                canvas.setPen(ColorToQColor(colour));
                TextOut(canvas, header.left() + 29, top, QString::fromUtf8(text));
            });
            return SameIn(shot, drawn,
                          QRect(header.left() + 29, top, header.width() - 29, QFontMetrics(font).height()));
        };
        EXPECT_TRUE(headerLine(labelFont, gTheme.CellsFixedColDescFont.Color,
                               TScanDrawGridTestAccess::VolumeLabelTop(*grid, 2, header.top(), valueFont, labelFont),
                               c.volume));
        EXPECT_TRUE(headerLine(valueFont, gTheme.CellsFixedColValuesFont.Color,
                               TScanDrawGridTestAccess::VolumeTop(*grid, 2, header.top(), valueFont, labelFont),
                               c.value));
    }
}

TEST_F(ScanGridPaintTest, GroupHeadersShowTheRowNumberCountVolumeLabelsAndPicture)
{
    MakeAt(0, Media());
    std::vector<TGroupItems*> groups;
    for (int i = 0; i < 6; ++i)
        groups.push_back(Group(0, 2));
    // Three files of one size: twice that size is duplicated.
    TGroupItems* equal = Pool(0)->NewGroup(Item(0, 500), Item(0, 500));
    equal->AddItem(Item(0, 500));
    equal->GroupId = 40;
    groups.push_back(equal);
    Hand(0, groups);
    Show(600, 600);
    const QImage shot = Shot();
    const QRect cell = grid->CellRect(0, 7);
    const QImage expected = Expected(shot.size(), gTheme.ColorCellFixedBack, [&](QPainter& canvas) {
        canvas.setFont(FontOf(grid->font(), gTheme.CellsFixedColGroupIdFont, kThemeFontAll, 0));
        canvas.setPen(ColorToQColor(gTheme.CellsFixedColGroupIdFont.Color));
        const QString number = QStringLiteral("007");
        const int width = canvas.fontMetrics().horizontalAdvance(number);
        TextOut(canvas, grid->ColWidth(0) - 3 - width, cell.top() + 3, number);
        canvas.setFont(FontOf(grid->font(), gTheme.CellsFixedColValuesFont, kThemeFontAll, 0));
        canvas.setPen(ColorToQColor(gTheme.CellsFixedColValuesFont.Color));
        TextOut(canvas, 29, cell.top() + 3, QStringLiteral("3"));
        TextOut(canvas, 29, cell.top() + 26, QStringLiteral("1000 B"));
    });
    // Above the pool's picture.
    EXPECT_TRUE(SameIn(shot, expected, QRect(29, cell.top(), grid->ColWidth(0) - 29, 38)));
    // The pictures of the count and of the volume.
    EXPECT_TRUE(Near(shot.pixelColor(6, cell.top() + 1), TGridTheme::kFilesIcon, 0));
    EXPECT_TRUE(Near(shot.pixelColor(6 + 17, cell.top() + 24 + 19), TGridTheme::kVolumeIcon, 0));
    // No labels at level 0; the pool's small picture.
    EXPECT_EQ(CountColour(shot, cell, gTheme.CellsFixedColDescFont.Color), 0);
    const int y0 = cell.top() + 24 + 20 + 3;
    const QRect icon = ColourBounds(shot, cell, TGridTheme::kPoolIcons[0], 0);
    // Centred below the icons (cut at the edge of the cell looked at).
    EXPECT_EQ(icon, QRect((grid->ColWidth(0) - 24) / 2, y0 + (cell.top() + cell.height() - y0 - 30) / 2, 24, 30)
                        & cell);

    // Labels at levels 2 and 3 only.
    for (int level = 1; level <= 4; ++level) {
        grid->SetZoomLevel(level);
        const QImage at = Shot();
        const QRect header = grid->CellRect(0, 1);
        EXPECT_EQ(CountColour(at, header, gTheme.CellsFixedColDescFont.Color) > 0, level == 2 || level == 3) << level;
    }
    // A collapsed column 0 shows nothing but its background.
    grid->SetColWidth(0, 10);
    const QImage collapsed = Shot();
    EXPECT_EQ(CountColour(collapsed, grid->CellRect(0, 1), gTheme.CellsFixedColGroupIdFont.Color, 60), 0);
    EXPECT_EQ(CountColour(collapsed, grid->CellRect(0, 1), TGridTheme::kFilesIcon, 0), 0);
}

TEST_F(ScanGridPaintTest, HeaderOfIdenticalNamesGrowsItsRowForTheIcon)
{
    MakeAt(0, ByName());
    TGroupItems* group = Group(0, 2);
    for (TScanItem* item : group->items)
        item->SetCard(CardOf(MediaKind::Image));
    Hand(0, {group});
    grid->SetRowHeight(1, 30);
    Show(600, 300);
    Shot();
    EXPECT_EQ(grid->RowHeight(1), 48);
}

TEST_F(ScanGridPaintTest, TheEmptyGridSearchesThenSaysNothingWasFound)
{
    MakeAt(2, Media());
    grid->SetColWidth(1, 300);
    grid->SetRowHeight(1, 200);
    scan->Start(false);
    Pump();
    ASSERT_EQ(scan->Status(), eSStatus::Run);
    ASSERT_TRUE(TScanDrawGridTestAccess::AnimationTimer(*grid).Running());
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return TScanDrawGridTestAccess::AnimationTimer(*grid).TickCount() >= 2; }, 10000));
    grid->StopAnimation();
    const std::uint32_t ticks = TScanDrawGridTestAccess::AnimationTimer(*grid).TickCount();
    Show(600, 400);
    QImage shot = Shot();
    const QRect cell = grid->CellRect(1, 1);
    const QFont font = FontOf(grid->font(), gTheme.MessageFont, kThemeFontAll, 0);
    const QFontMetrics metrics(font);
    const int gap = (200 - 66 - metrics.height()) / 3;
    const QRect frame = ColourBounds(shot, cell, TGridTheme::kFrames[ticks % 3], 0);
    EXPECT_EQ(frame, QRect(cell.left() + (300 - 66) / 2, cell.top() + gap, 66, 66));
    for (std::uint32_t other : {ticks + 1, ticks + 2})
        EXPECT_EQ(CountColour(shot, cell, TGridTheme::kFrames[other % 3], 0), 0);
    QImage expected = Expected(shot.size(), gTheme.ColorCellBack, [&](QPainter& canvas) {
        canvas.setFont(font);
        canvas.setPen(ColorToQColor(gTheme.MessageFont.Color));
        const QString text = QStringLiteral("Searching\u2026");
        TextOut(canvas, cell.left() + (300 - canvas.fontMetrics().horizontalAdvance(text)) / 2,
                cell.top() + 2 * gap + 66, text);
    });
    const QRect below(cell.left(), frame.bottom() + 1, cell.width(), cell.bottom() - frame.bottom());
    EXPECT_TRUE(SameIn(shot, expected, below));

    // Stopped: the normal view's message, or the unique files'.
    scan->SetScanStatus(eSStatus::Aboarted);
    for (const bool single : {false, true}) {
        if (single) {
            TScanResultsTestAccess::ShowSingleLists(grid->Results(), {}, {});
        }
        shot = Shot();
        const QString text = single ? QStringLiteral("No single file!") : QStringLiteral("No duplicates\r\nfound!");
        expected = Expected(shot.size(), gTheme.ColorCellBack, [&](QPainter& canvas) {
            canvas.setFont(font);
            canvas.setPen(ColorToQColor(gTheme.MessageFont.Color));
            DrawCenteredLines(canvas, text, cell, 5);
        });
        EXPECT_TRUE(SameIn(shot, expected, cell)) << single;
        EXPECT_EQ(CountColour(shot, cell, TGridTheme::kFrames[ticks % 3], 0), 0);
    }
}

} // namespace
} // namespace scantest
