// Menu items and tabs painted in the theme: fills, frames, the left strip,
// separators, images and check marks of menu items by state; tab colours,
// caption and image places by tab style.

#include <cstdlib>
#include <optional>

#include <QAction>
#include <QActionGroup>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

#include "lib/LibClassColorHSL.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "platform/Font.h"
#include "platform/ImageList.h"
#include "themes/ThemeDraw.h"
#include "themes/Themes.h"

namespace {

constexpr TColor kCanvas = 0xFF00FF;

QRgb Rgb(TColor color)
{
    return ColorToQColor(color).rgb();
}

// Every colour the painters read differs from the others.
class ThemeDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = {gTheme.MenuFont, gTheme.MenuColorBack, gTheme.MenuColorSelectedFont, gTheme.MenuColorSelectedBack,
                  gTheme.MenuColorDisabledFont, gTheme.MenuLeftBorder, gTheme.TabFont, gTheme.ColorTabSelectedFont,
                  gTheme.ColorTabNotSelectedFont, gTheme.ColorTabNotSelectedBack};
        gTheme.MenuFont = TThemeFont{QStringLiteral("DejaVu Sans"), 0, 14, kThemeFontBold, 0x102030};
        gTheme.MenuColorBack = 0xC8D8E8;
        gTheme.MenuColorSelectedFont = 0x203010;
        gTheme.MenuColorSelectedBack = 0x3070B0;
        gTheme.MenuColorDisabledFont = 0x808040;
        gTheme.MenuLeftBorder = false;
        gTheme.TabFont = TThemeFont{QStringLiteral("DejaVu Sans"), 0, 12, kThemeFontBold, 0x000000};
        gTheme.ColorTabSelectedFont = 0x401020;
        gTheme.ColorTabNotSelectedFont = 0x104020;
        gTheme.ColorTabNotSelectedBack = 0xE0C0A0;
    }
    void TearDown() override
    {
        gTheme.MenuFont = saved_.MenuFont;
        gTheme.MenuColorBack = saved_.MenuColorBack;
        gTheme.MenuColorSelectedFont = saved_.MenuColorSelectedFont;
        gTheme.MenuColorSelectedBack = saved_.MenuColorSelectedBack;
        gTheme.MenuColorDisabledFont = saved_.MenuColorDisabledFont;
        gTheme.MenuLeftBorder = saved_.MenuLeftBorder;
        gTheme.TabFont = saved_.TabFont;
        gTheme.ColorTabSelectedFont = saved_.ColorTabSelectedFont;
        gTheme.ColorTabNotSelectedFont = saved_.ColorTabNotSelectedFont;
        gTheme.ColorTabNotSelectedBack = saved_.ColorTabNotSelectedBack;
    }

    // The item painted into a 100 x 24 image over the canvas colour.
    static QImage Paint(const QAction& item, bool selected)
    {
        QImage image(100, 24, QImage::Format_RGB32);
        image.fill(ColorToQColor(kCanvas));
        QPainter canvas(&image);
        DrawThemedMenuItem(item, canvas, image.rect(), selected);
        return image;
    }

    // True when a pixel of the area has exactly the colour.
    static bool Shows(const QImage& image, const QRect& area, TColor color)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) == Rgb(color))
                    return true;
        return false;
    }

    struct sSaved
    {
        TThemeFont MenuFont;
        TColor MenuColorBack;
        TColor MenuColorSelectedFont;
        TColor MenuColorSelectedBack;
        TColor MenuColorDisabledFont;
        bool MenuLeftBorder;
        TThemeFont TabFont;
        TColor ColorTabSelectedFont;
        TColor ColorTabNotSelectedFont;
        TColor ColorTabNotSelectedBack;
    };
    sSaved saved_{};
};

TEST_F(ThemeDrawTest, MenuItemFillFrameAndTextFollowTheState)
{
    struct sCase
    {
        const char* name;
        bool selected;
        bool enabled;
        TColor back;
        TColor frame;
        TColor text;
    };
    const TColor selectedBack = 0x3070B0;
    const TColor back = 0xC8D8E8;
    const sCase cases[] = {
        {"plain", false, true, back, back, 0x102030},
        {"disabled", false, false, back, back, 0x808040},
        {"highlighted", true, true, selectedBack, ShiftColorHSL(selectedBack, -0.3f, 0.2f, 0.0f), 0x203010},
        {"highlighted disabled", true, false,
         ShiftColorHSL(StretchColorHSL(back, -0.1f, 0.0f, 0.0f), 0.0f, -0.6f, 0.0f),
         ShiftColorHSL(selectedBack, 0.0f, -0.7f, 0.0f), 0x808040},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu menu;
        QAction* item = menu.addAction(QStringLiteral("HH&H"));
        item->setEnabled(c.enabled);
        const QImage image = Paint(*item, c.selected);
        EXPECT_EQ(image.pixel(95, 12), Rgb(c.back));
        EXPECT_EQ(image.pixel(5, 12), Rgb(c.back)) << "no strip without MenuLeftBorder";
        EXPECT_EQ(image.pixel(24, 12), Rgb(c.back));
        for (const QPoint at : {QPoint(0, 12), QPoint(99, 12), QPoint(50, 0), QPoint(50, 23)})
            EXPECT_EQ(image.pixel(at), Rgb(c.frame)) << at.x() << "," << at.y();
        EXPECT_TRUE(Shows(image, QRect(28, 2, 60, 20), c.text));
        EXPECT_FALSE(Shows(image, QRect(1, 1, 26, 22), c.text)) << "the caption starts at x 28";
        // The caption is written in the menu font, bold, at the top plus 2.
        QFont font(QStringLiteral("DejaVu Sans"), 14);
        font.setBold(true);
        const QFontMetrics metrics(font, &image);
        const QRect ink = metrics.tightBoundingRect(QStringLiteral("HHH"));
        const int top = 2 + metrics.ascent() + ink.top();
        EXPECT_FALSE(Shows(image, QRect(28, 1, 60, top - 2), c.text));
        EXPECT_TRUE(Shows(image, QRect(28, top - 1, 60, 3), c.text));
    }
}

TEST_F(ThemeDrawTest, TheLeftStripEndsAtColumn24AndShrinksWhenHighlighted)
{
    gTheme.MenuLeftBorder = true;
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("Open"));
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "highlighted" : "plain");
        const TColor back = selected ? gTheme.MenuColorSelectedBack : gTheme.MenuColorBack;
        const TColor frame = selected ? ShiftColorHSL(back, -0.3f, 0.2f, 0.0f) : back;
        const TColor strip = ShiftColorHSL(back, -0.05f, 0.0f, 0.0f);
        TColor line = ShiftColorHSL(strip, -0.1f, 0.0f, 0.0f);
        if (selected) {
            TColorHSL b;
            b.SetRGB(back);
            TColorHSL l;
            l.SetRGB(line);
            b.SetHSL(b.H, b.S, l.L);
            line = b.Color;
        }
        const QImage image = Paint(*item, selected);
        EXPECT_EQ(image.pixel(5, 12), Rgb(strip));
        EXPECT_EQ(image.pixel(23, 12), Rgb(strip));
        EXPECT_TRUE(image.pixel(24, 12) == Rgb(line) || image.pixel(25, 12) == Rgb(line));
        EXPECT_EQ(image.pixel(26, 12), Rgb(back));
        // Highlighted: the frame stays round the strip.
        EXPECT_EQ(image.pixel(0, 12), Rgb(selected ? frame : strip));
        EXPECT_EQ(image.pixel(5, 0), Rgb(selected ? frame : strip));
        EXPECT_EQ(image.pixel(5, 23), Rgb(selected ? frame : strip));
        EXPECT_EQ(image.pixel(5, 1), Rgb(strip));
    }
}

TEST_F(ThemeDrawTest, ASeparatorDrawsOnlyItsLineAndTheStrip)
{
    for (const bool border : {false, true}) {
        SCOPED_TRACE(border ? "strip" : "no strip");
        gTheme.MenuLeftBorder = border;
        QMenu menu;
        menu.addAction(QStringLiteral("Above"));
        QAction* separator = menu.addSeparator();
        const QImage image = Paint(*separator, false);
        const QRgb grey = qRgb(0xD7, 0xD7, 0xD7);
        EXPECT_EQ(image.pixel(28, 2), grey);
        EXPECT_EQ(image.pixel(96, 2), grey);
        EXPECT_NE(image.pixel(27, 2), grey);
        EXPECT_NE(image.pixel(97, 2), grey);
        EXPECT_NE(image.pixel(50, 1), grey);
        EXPECT_NE(image.pixel(50, 3), grey);
        EXPECT_FALSE(Shows(image, QRect(26, 4, 70, 18), gTheme.MenuFont.Color)) << "no caption";
        EXPECT_EQ(image.pixel(5, 12), Rgb(border ? ShiftColorHSL(gTheme.MenuColorBack, -0.05f, 0.0f, 0.0f)
                                                 : gTheme.MenuColorBack));
    }
}

TEST_F(ThemeDrawTest, AnImageHidesTheCheckMarkAndARadioItemGetsADot)
{
    TImageList images(4, 4, dsTransparent);
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images.Add(red);

    struct sCase
    {
        const char* name;
        int imageIndex; // -1: none
        bool radio;
        bool enabled;
    };
    const sCase cases[] = {
        {"image, checked, disabled", 0, false, false},
        {"check box", -1, false, true},
        {"radio", -1, true, true},
        {"image index beyond the list", 5, false, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu menu;
        SetMenuImages(menu, &images);
        QActionGroup group(&menu);
        QAction* item = menu.addAction(QString());
        item->setCheckable(true);
        item->setChecked(true);
        item->setEnabled(c.enabled);
        if (c.radio)
            group.addAction(item);
        if (c.imageIndex != -1)
            item->setProperty("ImageIndex", c.imageIndex);
        const QImage image = Paint(*item, false);
        const TColor text = c.enabled ? gTheme.MenuFont.Color : gTheme.MenuColorDisabledFont;
        const bool image0 = c.imageIndex == 0;
        EXPECT_EQ(image.pixel(3, 3) == qRgb(255, 0, 0), image0);
        EXPECT_EQ(image.pixel(6, 6) == qRgb(255, 0, 0), image0);
        EXPECT_NE(image.pixel(7, 7), qRgb(255, 0, 0));
        if (c.imageIndex != -1) {
            EXPECT_FALSE(Shows(image, QRect(8, 7, 8, 8), text)) << "no mark beside an image";
            continue;
        }
        EXPECT_EQ(image.pixel(11, 10), Rgb(text));
        EXPECT_EQ(image.pixel(9, 10), Rgb(text));
        EXPECT_NE(image.pixel(14, 10), Rgb(text));
        EXPECT_NE(image.pixel(11, 13), Rgb(text));
        for (const QPoint corner : {QPoint(9, 8), QPoint(13, 8), QPoint(9, 12), QPoint(13, 12)})
            EXPECT_EQ(image.pixel(corner) == Rgb(text), !c.radio) << "a dot has no corners";
        EXPECT_EQ(image.pixel(11, 8), Rgb(text));
        EXPECT_EQ(image.pixel(11, 12), Rgb(text));
        EXPECT_EQ(image.pixel(13, 10), Rgb(text));
    }
}

// The box round the pixels that differ from the fill: those of one colour,
// or all but the pictures' red.
QRect Ink(const QImage& image, const QRect& area, QRgb fill, std::optional<QRgb> only = std::nullopt)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel != fill && (only ? pixel == *only : pixel != qRgb(255, 0, 0)))
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

TEST_F(ThemeDrawTest, TabsTakeTheirStateColoursAndPlaceCaptionAndImageByStyle)
{
    TImageList images(8, 6, dsTransparent);
    QImage red(8, 6, QImage::Format_ARGB32);
    red.fill(Qt::red);
    images.Add(red);

    struct sCase
    {
        const char* name;
        const char* style; // the form's TabStyle, null: absent
        bool selected;
        bool withImages;
        int imageX; // from the tab's left, without offsets
        int imageY; // from the tab's top, centred on a 30-pixel tab
    };
    const sCase cases[] = {
        {"tabs, selected", nullptr, true, true, 10, 12},
        {"tabs, other", "tsTabs", false, true, 6, 13},
        {"buttons, selected", "tsButtons", true, true, 4, 12},
        {"flat buttons, other", "tsFlatButtons", false, true, 4, 12},
        {"no images", nullptr, false, false, 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPageControl control;
        if (c.style != nullptr)
            control.setProperty("TabStyle", QString::fromLatin1(c.style));
        auto* first = new QLabel;
        auto* second = new QLabel;
        second->setProperty("ImageIndex", 0);
        control.addTab(first, QStringLiteral("One"));
        control.addTab(second, QStringLiteral("Two"));
        control.setCurrentIndex(c.selected ? 1 : 0);

        TThemeTabParams params;
        params.SelectedTextOffset = QPoint(12, 2);
        params.TextOffset = QPoint(14, -2);
        params.SelectedImageOffset = QPoint(1, 1);
        params.ImageOffset = QPoint(2, -1);
        params.SelectedBack = 0x60A060;
        params.Caption = QStringLiteral("&H");
        params.Images = c.withImages ? &images : nullptr;

        QImage image(120, 40, QImage::Format_RGB32);
        image.fill(ColorToQColor(kCanvas));
        const QRect tab(10, 5, 100, 30);
        {
            QPainter canvas(&image);
            DrawThemedTab(control, canvas, 1, tab, params);
        }
        const TColor back = c.selected ? params.SelectedBack : gTheme.ColorTabNotSelectedBack;
        const TColor text = c.selected ? gTheme.ColorTabSelectedFont : gTheme.ColorTabNotSelectedFont;
        EXPECT_EQ(Ink(image, image.rect(), Rgb(kCanvas)), tab) << "the tab is filled, nothing beyond";
        EXPECT_EQ(image.pixel(105, 30), Rgb(back));

        const QPoint textOffset = c.selected ? params.SelectedTextOffset : params.TextOffset;
        const QPoint imageOffset = c.selected ? params.SelectedImageOffset : params.ImageOffset;
        const int pad = c.withImages ? 8 + 2 : 10;
        QFont font(QStringLiteral("DejaVu Sans"), 12);
        font.setBold(true);
        const QFontMetrics metrics(font, &image);
        const int x = tab.left() + pad + textOffset.x();
        const int y = tab.top() + (tab.height() - metrics.height()) / 2 + textOffset.y() - 1;
        const QRect glyph = metrics.tightBoundingRect(QStringLiteral("H")).translated(x, y + metrics.ascent());
        const QRect ink = Ink(image, QRect(x - 2, tab.top(), 40, tab.height()), Rgb(back));
        EXPECT_LE(std::abs(ink.left() - glyph.left()), 1) << ink.left() << " " << glyph.left();
        EXPECT_LE(std::abs(ink.top() - glyph.top()), 1) << ink.top() << " " << glyph.top();
        EXPECT_LE(std::abs(ink.bottom() - glyph.bottom()), 1);
        EXPECT_TRUE(Shows(image, ink, text));

        const QRect picture = Ink(image, tab, Rgb(back), qRgb(255, 0, 0));
        if (!c.withImages) {
            EXPECT_TRUE(picture.isNull());
            continue;
        }
        EXPECT_EQ(picture, QRect(tab.left() + c.imageX + imageOffset.x(), tab.top() + c.imageY + imageOffset.y(), 8, 6));
    }
}

} // namespace
