// The properties grid: its fitting, filling, drawing, the divider that keeps
// the total width and the position row that opens a web map.

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "common/RecordingOpener.h"
#include "platform/Font.h"
#include "results/ExifStringGrid.h"
#include "results/ScanGridFixture.h"
#include "themes/Themes.h"

namespace scantest {
namespace {

constexpr TColor kFont = Rgb(20, 20, 120);
constexpr TColor kBack = Rgb(250, 250, 210);
constexpr TColor kFixedBack = Rgb(180, 220, 180);

class ExifStringGridTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        ScanGridFixture::SetUp();
        UseTexts();
        saved = {gTheme.ColorExifFont, gTheme.ColorExifBack, gTheme.ColorExifFixedBack};
        gTheme.ColorExifFont = kFont;
        gTheme.ColorExifBack = kBack;
        gTheme.ColorExifFixedBack = kFixedBack;
        previousOpener = SetShellOpener(&opener);
        // As the page builder makes it from the main window's template.
        exif = std::make_unique<TExifStringGrid>();
        exif->setObjectName(QStringLiteral("sgExif"));
        exif->SetColCount(2);
        exif->SetRowCount(2);
        exif->SetFixedCols(0);
        exif->SetFixedRows(1);
        exif->SetDefaultColWidth(86);
        exif->SetDefaultRowHeight(18);
        exif->SetDefaultDrawing(false);
        exif->SetOptions(eGridOption::FixedVertLine | eGridOption::FixedHorzLine | eGridOption::VertLine
                         | eGridOption::ColSizing);
        exif->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        exif->setGeometry(2, 408, 196, 70);
        exif->setVisible(false);
        exif->FitColumns();
    }
    void TearDown() override
    {
        exif.reset();
        SetShellOpener(previousOpener);
        gTheme.ColorExifFont = saved[0];
        gTheme.ColorExifBack = saved[1];
        gTheme.ColorExifFixedBack = saved[2];
        ScanGridFixture::TearDown();
    }

    QImage Grab()
    {
        Pump();
        return exif->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<TExifStringGrid> exif;
    testutil::TRecordingOpener opener;
    TShellOpener* previousOpener = nullptr;
    std::array<TColor, 3> saved{};
};

TEST_F(ExifStringGridTest, FillingWritesTheRowsAndSizesTheGridToThem)
{
    EXPECT_TRUE(exif->Fitted);
    EXPECT_EQ(exif->ColumnsWidth, 195);
    EXPECT_EQ(exif->HalfWidth, 97);
    EXPECT_EQ(exif->ColWidth(0) + exif->ColWidth(1), 195);

    // Short labels: column 0 is never narrower than half the total.
    const QStringList labels{QStringLiteral("Model"), QStringLiteral("ISO")};
    const QStringList values{QStringLiteral("Cam"), QStringLiteral("200")};
    exif->FillProperties(labels, values);
    EXPECT_FALSE(exif->isHidden());
    EXPECT_EQ(exif->Cell(0, 0), QStringLiteral(" Metadata"));
    EXPECT_EQ(exif->Cell(1, 0), QStringLiteral(" Value"));
    EXPECT_EQ(exif->RowCount(), 3);
    EXPECT_EQ(exif->Cell(0, 1), QStringLiteral("Model"));
    EXPECT_EQ(exif->Cell(1, 2), QStringLiteral("200"));
    EXPECT_EQ(exif->ColWidth(0), 97);
    EXPECT_EQ(exif->ColWidth(1), 98);
    // (line + row height) x rows + 1: every row shows.
    EXPECT_EQ(exif->height(), 19 * 3 + 1);
    EXPECT_TRUE(exif->MapLink.isEmpty());

    // A long label widens column 0 to its text (regular 8) + 4; the value
    // column takes the rest of the total.
    QFont label(exif->font());
    label.setFamily(QStringLiteral("Arial"));
    label.setPointSize(8);
    const QString longLabel = QStringLiteral("A rather long label for a property");
    exif->FillProperties({longLabel}, {QStringLiteral("x")});
    EXPECT_EQ(exif->ColWidth(0), QFontMetrics(label).horizontalAdvance(longLabel) + 4);
    EXPECT_EQ(exif->ColWidth(0) + exif->ColWidth(1), exif->ColumnsWidth);
    EXPECT_EQ(exif->height(), 19 * 2 + 1);

    // Dragging the divider keeps the total.
    exif->FillProperties(labels, values);
    exif->show();
    Pump();
    QWidget* view = exif->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(97, 5));
    QTest::mouseMove(view, QPoint(130, 5));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(130, 5));
    EXPECT_EQ(exif->ColWidth(0), 130);
    EXPECT_EQ(exif->ColWidth(0) + exif->ColWidth(1), exif->ColumnsWidth);
}

TEST_F(ExifStringGridTest, ThePositionRowShowsShortTextsAndLinksTheFullOnes)
{
    const QStringList labels{QStringLiteral("Model")};
    const QStringList values{QStringLiteral("Cam")};
    exif->FillProperties(labels, values, QStringLiteral("48,8566"), QStringLiteral("2,3522"), QStringLiteral("35"));
    ASSERT_EQ(exif->RowCount(), 3);
    EXPECT_EQ(exif->Cell(0, 2), QStringLiteral("GPS"));
    EXPECT_EQ(exif->Cell(1, 2), QStringLiteral("48.856, 2.3522 (35m)"));
    EXPECT_EQ(exif->MapLink, MapAddress(QStringLiteral("48.8566,2.3522")));
    EXPECT_TRUE(exif->MapLink.endsWith(QStringLiteral("=48.8566,2.3522")));
    EXPECT_EQ(exif->height(), 19 * 3 + 1);

    // Without an altitude, no brackets; the next file without a position
    // has no link.
    exif->FillProperties(labels, values, QStringLiteral("-33.123456"), QStringLiteral("151.2"));
    EXPECT_EQ(exif->Cell(1, 2), QStringLiteral("-33.12, 151.2"));
    exif->FillProperties(labels, values);
    EXPECT_EQ(exif->RowCount(), 2);
    EXPECT_TRUE(exif->MapLink.isEmpty());
}

TEST_F(ExifStringGridTest, ADoubleClickOnThePositionRowOpensTheMap)
{
    const QStringList labels{QStringLiteral("Model")};
    const QStringList values{QStringLiteral("Cam")};
    exif->FillProperties(labels, values, QStringLiteral("48.8566"), QStringLiteral("2.3522"), QStringLiteral("35"));
    exif->show();
    Pump();
    QWidget* view = exif->viewport();
    const QPoint model = exif->CellRect(1, 1).center();
    const QPoint gps = exif->CellRect(1, 2).center();

    QTest::mouseDClick(view, Qt::LeftButton, {}, model);
    EXPECT_TRUE(opener.addresses.isEmpty());
    QTest::mouseDClick(view, Qt::LeftButton, {}, gps);
    EXPECT_EQ(opener.addresses, QStringList{exif->MapLink});
    EXPECT_TRUE(opener.documents.isEmpty());
    EXPECT_TRUE(opener.programs.isEmpty());

    // A row labelled "GPS" without a link opens nothing.
    opener.addresses.clear();
    exif->FillProperties({QStringLiteral("GPS")}, {QStringLiteral("typed")});
    QTest::mouseDClick(view, Qt::LeftButton, {}, exif->CellRect(1, 1).center());
    EXPECT_TRUE(opener.addresses.isEmpty());
}

TEST_F(ExifStringGridTest, CellsAreDrawnInTheThemeColoursOnOneClippedLine)
{
    // A value from a user's file: line breaks, control characters and a
    // long run of text stay on the cell's one line.
    const QString wild = QStringLiteral("first\nsecond\r\nthird\t\x01") + QString(3000, QLatin1Char('W'));
    exif->FillProperties({QStringLiteral("Model"), QStringLiteral("ISO")}, {wild, QString()},
                         QStringLiteral("48.8566"), QStringLiteral("2.3522"), QStringLiteral("35"));
    exif->show();
    const QImage shot = Grab();
    shot.save(QDir::current().filePath(QStringLiteral("PropertiesGrid.png")));

    const QRect header = exif->CellRect(0, 0);
    const QRect value = exif->CellRect(1, 1);
    const QRect below = exif->CellRect(1, 2);
    EXPECT_TRUE(Near(shot.pixel(header.right() - 1, header.top() + 1), kFixedBack));
    EXPECT_TRUE(Near(shot.pixel(value.right() - 1, value.top() + 1), kBack));
    // The cell covers the grid line under it.
    EXPECT_TRUE(Near(shot.pixel(value.left() + 1, value.bottom() + 1), kBack));
    // The header's text, the labels' and the value's, in the font colour.
    EXPECT_GT(CountInk(shot, header, kFont, kFixedBack), 10);
    EXPECT_GT(CountInk(shot, exif->CellRect(0, 1), kFont, kBack), 10);
    const QRect ink = InkBounds(shot, value, kFont, kBack);
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), value.left() + 3);
    // Nothing of it in the row under it.
    EXPECT_EQ(CountInk(shot, below.adjusted(0, 2, 0, 0), kFont, kBack), 0);
    // Row 3, the position, is drawn too.
    EXPECT_GT(CountInk(shot, exif->CellRect(1, 3), kFont, kBack), 10);
}

} // namespace
} // namespace scantest
