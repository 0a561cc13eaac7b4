#include "themes/Hint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>

#include "platform/Font.h"
#include "themes/Themes.h"

namespace {

// Sets the theme values the hint reads and gives the old ones back.
class HintFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        font_ = gTheme.DefaultFont;
        back_ = gTheme.ColorCellHintBack;
        text_ = gTheme.ColorCellHintFont;
        border_ = gTheme.CellHintBorderStyle;
        gTheme.DefaultFont.Name = QStringLiteral("DejaVu Sans");
        gTheme.DefaultFont.Size = 12;
        gTheme.DefaultFont.Style = 0;
        gTheme.DefaultFont.Color = 0x0000FF; // not applied: flags 11
        gTheme.ColorCellHintBack = 0xFF8040; // 0x00BBGGRR
        gTheme.ColorCellHintFont = 0x204060;
        gTheme.CellHintBorderStyle = 0;
    }
    void TearDown() override
    {
        gTheme.DefaultFont = font_;
        gTheme.ColorCellHintBack = back_;
        gTheme.ColorCellHintFont = text_;
        gTheme.CellHintBorderStyle = border_;
    }

    // Schedules the text and shows it with the cursor at `cursor`.
    void Show(const QRect& clamp, const QPoint& cursor, bool fadeOn, int offsetY = -35)
    {
        hint.ShowText(QStringLiteral("A hint"), clamp, offsetY, 1000, 20000, fadeOn);
        hint.tShowHideTimer(cursor);
    }

    TfHint hint;

private:
    TThemeFont font_;
    TColor back_ = 0;
    TColor text_ = 0;
    std::int32_t border_ = 0;
};

} // namespace

TEST_F(HintFixture, ShowTextSchedulesAndSizesToTheLabel)
{
    hint.ShowText(QStringLiteral("A hint"), QRect(), -35, 1000, 20000, true);
    EXPECT_FALSE(hint.isVisible());
    EXPECT_TRUE(hint.tShowHide.isActive());
    EXPECT_EQ(hint.tShowHide.interval(), 1000);
    EXPECT_EQ(hint.lText->pos(), QPoint(10, 10));
    EXPECT_EQ(hint.size(), hint.lText->size() + QSize(20, 20));
    EXPECT_EQ(hint.font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(hint.font().pointSize(), 12);

    hint.CancelShow();
    EXPECT_FALSE(hint.tShowHide.isActive());
    EXPECT_FALSE(hint.isVisible());
}

TEST_F(HintFixture, PlacementClampsTopLeftBottomRight)
{
    hint.ShowText(QStringLiteral("A hint"), QRect(), -35, 1000, 20000, false);
    const int w = hint.width();
    const int h = hint.height();
    const QRect area(QPoint(100, 100), QPoint(599, 399)); // right 600, bottom 400 outside
    struct Case
    {
        QRect clamp;
        QPoint cursor;
        QPoint expected;
    };
    const Case cases[] = {
        {area, {300, 300}, {300 - w / 2, 265}},          // inside: centred above the cursor
        {area, {101, 110}, {100, 100}},                  // top, then left
        {area, {598, 300}, {600 - w, 265}},              // right edge
        {area, {300, 420 + h}, {300 - w / 2, 400 - h}},  // bottom edge
        {QRect(), {-500, -500}, {-500 - w / 2, -535}},   // no clamping, even off the screen
        // smaller than the hint: the bottom and the right win
        {QRect(QPoint(0, 0), QPoint(9, 9)), {5, 5}, {10 - w, 10 - h}},
    };
    for (const Case& c : cases) {
        hint.hide();
        hint.ShowText(QStringLiteral("A hint"), c.clamp, -35, 1000, 20000, false);
        hint.tShowHideTimer(c.cursor);
        EXPECT_TRUE(hint.isVisible());
        EXPECT_EQ(hint.pos(), c.expected) << c.cursor.x() << "," << c.cursor.y();
    }
}

TEST_F(HintFixture, FadesInAndOut)
{
    Show(QRect(), {200, 200}, true);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.tShowHide.interval(), 20000);
    EXPECT_TRUE(hint.tShowHide.isActive());
    EXPECT_EQ(hint.AlphaBlendValue(), 150);
    EXPECT_NEAR(hint.windowOpacity(), 150 / 255.0, 0.01);
    EXPECT_TRUE(hint.tFadding.isActive());
    for (int tick = 1; tick < 27; ++tick)
        hint.tFaddingTimer();
    EXPECT_EQ(hint.AlphaBlendValue(), 254);
    EXPECT_TRUE(hint.tFadding.isActive());
    hint.tFaddingTimer();
    EXPECT_EQ(hint.AlphaBlendValue(), 255);
    EXPECT_FALSE(hint.tFadding.isActive());

    // The display time is over: the fade-out starts, the window stays.
    hint.tShowHideTimer({0, 0});
    EXPECT_EQ(hint.AlphaBlendValue(), 200);
    EXPECT_EQ(hint.FadeStep(), -7);
    EXPECT_TRUE(hint.tFadding.isActive());
    for (int tick = 1; tick < 25; ++tick)
        hint.tFaddingTimer();
    EXPECT_EQ(hint.AlphaBlendValue(), 32);
    EXPECT_TRUE(hint.isVisible());
    hint.tFaddingTimer();
    EXPECT_EQ(hint.AlphaBlendValue(), 30);
    EXPECT_FALSE(hint.isVisible());
    EXPECT_FALSE(hint.tFadding.isActive());
    // A faded hint does not come back one display time later.
    EXPECT_FALSE(hint.tShowHide.isActive());
}

TEST_F(HintFixture, WithoutFadingShownAndClosedOpaque)
{
    Show(QRect(), {200, 200}, false);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_FALSE(hint.tFadding.isActive());
    EXPECT_DOUBLE_EQ(hint.windowOpacity(), 1.0);
    hint.tShowHideTimer({0, 0});
    EXPECT_FALSE(hint.isVisible());
    EXPECT_FALSE(hint.tShowHide.isActive());
    EXPECT_DOUBLE_EQ(hint.windowOpacity(), 1.0);

    // The mouse leaving closes it at once too.
    Show(QRect(), {200, 200}, false);
    hint.lTextMouseLeave();
    EXPECT_FALSE(hint.isVisible());
}

TEST_F(HintFixture, MouseKeepsItShownAndLeavingFadesOut)
{
    Show(QRect(), {200, 200}, true);
    // Nearly over: a move over the hint restarts the whole display time.
    hint.tShowHide.start(50);
    hint.pTextMouseMove(Qt::NoButton, 12, 12);
    EXPECT_EQ(hint.tShowHide.interval(), 20000);
    EXPECT_GT(hint.tShowHide.remainingTime(), 1000);
    EXPECT_EQ(hint.FadeStep(), 4);

    hint.lTextMouseLeave();
    EXPECT_EQ(hint.FadeStep(), -7);
    EXPECT_EQ(hint.AlphaBlendValue(), 200);
    EXPECT_TRUE(hint.isVisible());
}

TEST_F(HintFixture, DraggingMovesTheWindow)
{
    Show(QRect(), {200, 200}, false);
    const QPoint start = hint.pos();
    hint.lTextMouseDown(5, 6);
    hint.pTextMouseMove(Qt::LeftButton, 25, 16);
    EXPECT_EQ(hint.pos(), start + QPoint(20, 10));
    hint.pTextMouseMove(Qt::NoButton, 40, 40);
    EXPECT_EQ(hint.pos(), start + QPoint(20, 10));

    // The label's own mouse events reach the handlers.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(5, 6), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(hint.lText, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 10), QPointF(8, 10), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(hint.lText, &move);
    EXPECT_EQ(hint.pos(), start + QPoint(23, 14));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(hint.lText, &leave);
    EXPECT_FALSE(hint.isVisible());
}

TEST_F(HintFixture, ShowTextWhileShownTakesEffectInPlace)
{
    Show(QRect(), {200, 200}, false);
    const QPoint at = hint.pos();
    hint.ShowText(QStringLiteral("A much longer hint than before"), QRect(), -35, 500, 20000, false);
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.pos(), at);
    EXPECT_EQ(hint.lText->text(), QStringLiteral("A much longer hint than before"));
    EXPECT_EQ(hint.size(), hint.lText->size() + QSize(20, 20));
    EXPECT_EQ(hint.tShowHide.interval(), 500);
    hint.tShowHideTimer({0, 0}); // the next tick hides it
    EXPECT_FALSE(hint.isVisible());
}

TEST_F(HintFixture, PanelBorderStyles)
{
    struct Case
    {
        int style;
        QFrame::Shape shape;
        QFrame::Shadow shadow;
    };
    const Case cases[] = {
        {1, QFrame::Panel, QFrame::Raised},  {2, QFrame::Panel, QFrame::Sunken},
        {3, QFrame::StyledPanel, QFrame::Plain}, {4, QFrame::Box, QFrame::Plain},
        {0, QFrame::NoFrame, QFrame::Plain}, {5, QFrame::NoFrame, QFrame::Plain},
        {-1, QFrame::NoFrame, QFrame::Plain},
    };
    QFrame panel;
    for (const Case& c : cases) {
        gTheme.CellHintBorderStyle = c.style;
        ApplyPanelBorderStyle(panel);
        EXPECT_EQ(panel.frameShape(), c.shape) << c.style;
        EXPECT_EQ(panel.frameShadow(), c.shadow) << c.style;
    }
}

// The panel shows the theme's back colour and the label its font colour.
TEST_F(HintFixture, LooksAsTheThemeSays)
{
    const QString blocks(6, QChar(0x2588));
    hint.ShowText(blocks, QRect(), 0, 1000, 20000, false);
    const QImage shot = hint.grab().toImage();
    ASSERT_EQ(shot.size(), hint.lText->size() + QSize(20, 20));
    EXPECT_EQ(shot.pixelColor(2, 2), ColorToQColor(gTheme.ColorCellHintBack));
    EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3), ColorToQColor(gTheme.ColorCellHintBack));
    const QPoint middle = hint.lText->geometry().center();
    EXPECT_EQ(shot.pixelColor(middle), ColorToQColor(gTheme.ColorCellHintFont));
    EXPECT_EQ(shot.pixelColor(middle.x() + 10, middle.y()), ColorToQColor(gTheme.ColorCellHintFont));
}
