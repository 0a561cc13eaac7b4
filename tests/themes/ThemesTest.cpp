#include "themes/Themes.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/Font.h"

TEST(Themes, ImageListsHaveTheirSizesAndStyles)
{
    struct Case
    {
        const TImageList* list;
        int width;
        int height;
        TDrawingStyle style;
    };
    const Case cases[] = {
        {&gTheme.ilStart, 140, 47, dsNormal},
        {&gTheme.ilMainTabs, 24, 24, dsTransparent},
        {&gTheme.ilTreeExCheckBox, 15, 15, dsTransparent},
        {&gTheme.ilStatsTabs, 9, 8, dsTransparent},
        {&gTheme.ilProgressCell, 66, 66, dsTransparent},
        {&gTheme.ilColumn0, 18, 20, dsTransparent},
        {&gTheme.ilIconGPNormal, 48, 60, dsTransparent},
        {&gTheme.ilIconGPSmall, 24, 30, dsTransparent},
        {&gTheme.ilTab, 200, 40, dsTransparent},
        {&gTheme.ilTabClose, 18, 18, dsTransparent},
        {&gTheme.ilIconCells, 16, 16, dsTransparent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.list->Width(), c.width);
        EXPECT_EQ(c.list->Height(), c.height);
        EXPECT_EQ(c.list->DrawingStyle, c.style) << c.width << "x" << c.height;
        EXPECT_EQ(c.list->Count(), 0);
    }
}

// Before any theme is loaded the fields hold zeros, empty font names and no
// pictures; applying such a font keeps the name and the size (Qt refuses 0)
// and sets black and no style.
TEST(Themes, DefaultsBeforeAnyLoad)
{
    EXPECT_EQ(gTheme.ColorMsgBoxTopBack, 0);
    EXPECT_EQ(gTheme.ColorCellHintFont, 0);
    EXPECT_EQ(gTheme.CellHintBorderStyle, 0);
    EXPECT_FALSE(gTheme.MenuOwnerDraw);
    EXPECT_EQ(gTheme.TabMainTrims.Before, 0);
    EXPECT_EQ(gTheme.ModeFileXRollover.Width, 0);
    EXPECT_FALSE(gTheme.imFond);
    EXPECT_FALSE(gTheme.ModeUnchecked);
    EXPECT_TRUE(gTheme.DefaultFont.Name.isEmpty());
    EXPECT_EQ(gTheme.DefaultFont.Size, 0);

    TFont font;
    font.Font = QFont(QStringLiteral("DejaVu Serif"), 11);
    font.Font.setBold(true);
    font.Color = 0x123456;
    ApplyThemeFont(font, gTheme.DefaultFont, kThemeFontAll, 1.0f);
    EXPECT_EQ(font.Font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(font.Font.pointSize(), 11);
    EXPECT_EQ(font.Color, 0);
    EXPECT_FALSE(font.Font.bold());
}

// A control that holds a theme list sees what a later load puts in it: the
// list is cleared and refilled, never replaced.
TEST(Themes, ImageListIsRefilledInPlace)
{
    const TImageList* held = &gTheme.ilTreeExCheckBox;
    QImage first(15, 15, QImage::Format_ARGB32);
    first.fill(Qt::red);
    gTheme.ilTreeExCheckBox.Add(first);
    gTheme.ilTreeExCheckBox.Clear();
    QImage second(15, 15, QImage::Format_ARGB32);
    second.fill(Qt::blue);
    gTheme.ilTreeExCheckBox.Add(second);
    ASSERT_EQ(held->Count(), 1);
    EXPECT_EQ(held->Image(0).pixelColor(7, 7), QColor(Qt::blue));
    gTheme.ilTreeExCheckBox.Clear();
}
