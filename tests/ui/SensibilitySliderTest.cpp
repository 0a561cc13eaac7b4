#include "ui/SensibilitySlider.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "common/PointerKeeper.h"
#include "common/UserFolders.h"
#include "lib/LibClassColorHSL.h"
#include "lib/LibSpec.h"
#include "widgets/Shape.h"
#include "platform/ExceptionEx.h"
#include "platform/Registry.h"
#include "startup/Settings.h"
#include "themes/Themes.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// A page with a bar, its cursor and the hover label, as the mode page has them.
struct TPage
{
    explicit TPage(int barTop = 10, int barHeight = 124, int cursorHeight = 8)
    {
        page.resize(200, 200);
        label = new QLabel(&page);
        label->setGeometry(0, 0, 200, 200);
        bar = new TShape(&page);
        bar->setGeometry(40, barTop, 6, barHeight);
        bar->SetPenColor(0x123456);
        cursor = new TShape(&page);
        cursor->setGeometry(30, 0, 26, cursorHeight);
    }

    int ShapeCount() const
    {
        int n = 0;
        for (const QObject* child : page.children())
            n += dynamic_cast<const TShape*>(child) != nullptr ? 1 : 0;
        return n;
    }

    QWidget page;
    QLabel* label;
    TShape* bar;
    TShape* cursor;
};

std::vector<int> Tops(const TSensibilitySlider& s)
{
    return {s.TickTops.begin(), s.TickTops.end()};
}

bool Opaque(const QLabel& label)
{
    return label.autoFillBackground() && !label.property("Transparent").toBool();
}

} // namespace

TEST(SensibilitySliderTest, TicksCursorAndMarksFromTheBar)
{
    struct sCase
    {
        int barTop, barHeight, cursorHeight, ticks;
        std::vector<int> tops;
        int cursorTop;
    };
    const sCase cases[] = {
        {10, 124, 8, 7, {10, 30, 50, 70, 90, 110, 130}, 70 - 4 + 2},
        // The mode page's bar: a step of 17.67, each top truncated.
        {258, 110, 8, 7, {258, 275, 293, 311, 328, 346, 364}, 311 - 4 + 2},
        // An odd cursor height rounds its half down.
        {10, 124, 9, 7, {10, 30, 50, 70, 90, 110, 130}, 70 - 4 + 2},
        // Two ticks: the ends; the cursor starts on the second.
        {0, 54, 8, 2, {0, 50}, 50 - 4 + 2},
        // A bar lower than 4 gives a negative step; nothing breaks.
        {20, 1, 8, 3, {20, 18, 17}, 18 - 4 + 2},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.barHeight);
        TPage p(c.barTop, c.barHeight, c.cursorHeight);
        const TSensibilitySlider slider(p.bar, p.cursor, p.label, c.ticks);
        EXPECT_EQ(Tops(slider), c.tops);
        EXPECT_EQ(slider.Position, c.ticks / 2);
        EXPECT_EQ(p.cursor->y(), c.cursorTop);
        EXPECT_EQ(p.cursor->x(), 30);

        // Two marks per tick, left then right, in the bar's parent.
        ASSERT_EQ(slider.Ticks.size(), 2 * c.ticks);
        for (int i = 0; i < c.ticks; ++i) {
            const TShape* left = slider.Ticks[2 * i];
            const TShape* right = slider.Ticks[2 * i + 1];
            EXPECT_EQ(left->parentWidget(), &p.page);
            EXPECT_EQ(left->geometry(), QRect(40 - 16, c.tops[size_t(i)] + 1, 8, 2)) << i;
            EXPECT_EQ(right->geometry(), QRect(40 + 6 + 8, c.tops[size_t(i)] + 1, 8, 2)) << i;
            EXPECT_FALSE(left->isHidden());
        }
        // The cursor lies in front of everything else on the page.
        EXPECT_EQ(p.page.children().last(), p.cursor);
    }
}

TEST(SensibilitySliderTest, FewerThanTwoTicksAreRefused)
{
    for (const int ticks : {1, 0, -7}) {
        TPage p;
        EXPECT_THROW(TSensibilitySlider(p.bar, p.cursor, p.label, ticks), ExceptionEx) << ticks;
        EXPECT_EQ(p.ShapeCount(), 2) << "no marks made";
    }
}

TEST(SensibilitySliderTest, PositionMovesTheCursorOnlyToATick)
{
    TPage p;
    TSensibilitySlider slider(p.bar, p.cursor, p.label, 7);
    EXPECT_EQ(slider.Level(), 3);
    struct sCase
    {
        int n, position, cursorTop, level;
    };
    const sCase cases[] = {
        {0, 0, 10 - 2, 6},   // the top tick: the most sensitive level
        {7, 0, 10 - 2, 6},   // beyond the last tick: unchanged
        {6, 6, 130 - 2, 0},
        {-1, 6, 130 - 2, 0}, // before the first: unchanged
        {2, 2, 50 - 2, 4},
    };
    for (const sCase& c : cases) {
        slider.SetPosition(c.n);
        EXPECT_EQ(slider.Position, c.position) << c.n;
        EXPECT_EQ(p.cursor->y(), c.cursorTop) << c.n;
        EXPECT_EQ(slider.Level(), c.level) << c.n;
    }
}

TEST(SensibilitySliderTest, ColoursFollowTheCursorsState)
{
    const TColor c = 0x1F5FA8, v = 0x7FA6D3, d = 0xB8C4D1;
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        TPage p;
        TSensibilitySlider slider(p.bar, p.cursor, p.label, 7);
        p.cursor->setEnabled(enabled);
        slider.SetColors(c, v, d);
        EXPECT_EQ(slider.ColorCursor, c);
        EXPECT_EQ(slider.ColorVert, v);
        EXPECT_EQ(slider.ColorDisabled, d);
        EXPECT_EQ(p.cursor->BrushColor(), enabled ? c : ShiftColorHSL(v, -0.1f, 0, 0));
        EXPECT_EQ(p.bar->BrushColor(), enabled ? v : d);
        const TColor marks = enabled ? ShiftColorHSL(v, -0.05f, 0, 0) : d;
        EXPECT_NE(marks, v);
        for (const QPointer<TShape>& tick : slider.Ticks) {
            EXPECT_EQ(tick->BrushColor(), marks);
            EXPECT_EQ(tick->PenColor(), 0x123456); // the bar's pen
        }
    }
    // A page disabled around an enabled cursor keeps the cursor's colours.
    TPage p;
    TSensibilitySlider slider(p.bar, p.cursor, p.label, 7);
    p.page.setEnabled(false);
    slider.SetColors(c, v, d);
    EXPECT_EQ(p.cursor->BrushColor(), c);
}

TEST(SensibilitySliderTest, HoverShadesTheEnabledCursorAndShowsTheLabel)
{
    const testutil::TPointerKeeper pointer;
    const TColor c = 0x1F5FA8, v = 0x7FA6D3, d = 0xB8C4D1;
    TPage p;
    TSensibilitySlider slider(p.bar, p.cursor, p.label, 7);
    slider.SetColors(c, v, d);
    p.page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.page));
    auto transparent = [&] {
        p.label->setAutoFillBackground(false);
        p.label->setProperty("Transparent", true);
    };
    const QPoint away(190, 190);
    const QPoint onCursor = p.cursor->geometry().center();
    const QPoint onMark = slider.Ticks[5]->geometry().center();

    // Enabled: entering shades the cursor and makes the label opaque; leaving
    // restores the colour and leaves the label opaque.
    transparent();
    QTest::mouseMove(&p.page, away);
    QTest::mouseMove(&p.page, onCursor);
    EXPECT_EQ(p.cursor->BrushColor(), ShiftColorHSL(c, -0.05f, 0, 0));
    EXPECT_TRUE(Opaque(*p.label));
    QTest::mouseMove(&p.page, away);
    EXPECT_EQ(p.cursor->BrushColor(), c);
    EXPECT_TRUE(Opaque(*p.label));

    // Disabled: no colour changes, the label stays as it is...
    p.cursor->setEnabled(false);
    slider.SetColors(c, v, d);
    const TColor disabledCursor = p.cursor->BrushColor();
    transparent();
    QTest::mouseMove(&p.page, onCursor);
    EXPECT_EQ(p.cursor->BrushColor(), disabledCursor);
    EXPECT_FALSE(Opaque(*p.label));
    QTest::mouseMove(&p.page, away);
    EXPECT_EQ(p.cursor->BrushColor(), disabledCursor);
    // ...but a mark still makes it opaque.
    QTest::mouseMove(&p.page, onMark);
    EXPECT_TRUE(Opaque(*p.label));
}

TEST(SensibilitySliderTest, EachMarkIsFreedOnceWhicheverGoesFirst)
{
    // The slider first: its marks go with it, the page keeps its own shapes.
    {
        TPage p;
        auto slider = std::make_unique<TSensibilitySlider>(p.bar, p.cursor, p.label, 7);
        EXPECT_EQ(p.ShapeCount(), 2 + 14);
        slider.reset();
        EXPECT_EQ(p.ShapeCount(), 2);
        EXPECT_FALSE(p.cursor->OnMouseEnter);
        // The cursor no longer calls into the freed slider.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(p.cursor, &enter);
    }
    // The page first: the slider finds its marks gone and frees nothing twice.
    {
        auto p = std::make_unique<TPage>();
        auto slider = std::make_unique<TSensibilitySlider>(p->bar, p->cursor, p->label, 7);
        p.reset();
        for (const QPointer<TShape>& tick : slider->Ticks)
            EXPECT_TRUE(tick.isNull());
        EXPECT_TRUE(slider->Cursor.isNull());
        slider.reset();
    }
}

TEST(SensibilitySliderTest, TheModePageSliderWithTheThemesColours)
{
    const testutil::TPointerKeeper pointer;
    QTemporaryDir dir;
    TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
    if (fFormMurvo == nullptr)
        fFormMurvo = new TfFormMurvo();
    const QString theme = GetThemesDir() + QStringLiteral("/Slider");
    ASSERT_TRUE(QDir().mkpath(theme));
    {
        QFile f(theme + QStringLiteral("/Theme.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Common]\nColorSensibilityCursor=0x1F5FA8\nColorSensibilityVert=0x7FA6D3\n"
                "ColorSensibilityDisabled=0xB8C4D1\n");
    }
    gSettings.Theme.Set(QStringLiteral("Slider"));
    {
        TfMain m;
        ASSERT_NE(m.SensibilitySlider, nullptr);
        const TSensibilitySlider& s = *m.SensibilitySlider;
        EXPECT_EQ(s.Bar, m.sSensibilityVert);
        EXPECT_EQ(s.Cursor, m.sSensibilityCursor);
        EXPECT_EQ(s.Label, m.lSensibilityRollover);
        EXPECT_EQ(s.NumTicks, 7);
        EXPECT_EQ(Tops(s), (std::vector<int>{258, 275, 293, 311, 328, 346, 364}));
        EXPECT_EQ(s.Position, 3);
        EXPECT_EQ(s.Level(), 3);
        EXPECT_EQ(m.sSensibilityCursor->y(), 311 - 4 + 2);
        EXPECT_EQ(s.Ticks.size(), 14);
        EXPECT_EQ(s.Ticks[0]->parentWidget(), m.sSensibilityVert->parentWidget());
        // The theme's colours (stored red last).
        const TColor cursor = 0xA85F1F, vert = 0xD3A67F;
        EXPECT_EQ(gTheme.ColorSensibilityCursor, cursor);
        EXPECT_EQ(s.ColorCursor, cursor);
        EXPECT_EQ(s.ColorDisabled, 0xD1C4B8);
        // Similar media, the window's first mode, shows the slider in the
        // theme's colours; identical files grey it.
        EXPECT_EQ(m.sSensibilityCursor->BrushColor(), cursor);
        EXPECT_EQ(m.sSensibilityVert->BrushColor(), vert);
        EXPECT_EQ(s.Ticks[13]->BrushColor(), ShiftColorHSL(vert, -0.05f, 0, 0));
        m.SetScanMode(0);
        m.UpdateScanConfig();
        EXPECT_EQ(m.sSensibilityCursor->BrushColor(), ShiftColorHSL(vert, -0.1f, 0, 0));
        EXPECT_EQ(m.sSensibilityVert->BrushColor(), s.ColorDisabled);
        m.SetScanMode(1);
        m.UpdateScanConfig();
        EXPECT_EQ(m.sSensibilityCursor->BrushColor(), cursor);

        // The mouse on the cursor of the shown mode page: shaded, and the
        // label lights up; the page's background makes it transparent again.
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        m.pcMain->setCurrentWidget(m.tsScanConfig);
        m.pcConfig->setCurrentWidget(m.tsMode);
        QWidget* page = m.sSensibilityCursor->parentWidget();
        ASSERT_TRUE(m.sSensibilityCursor->isVisible());
        QTest::mouseMove(page, QPoint(2, 2));
        EXPECT_TRUE(m.lSensibilityRollover->property("Transparent").toBool());
        QTest::mouseMove(page, m.sSensibilityCursor->geometry().center());
        EXPECT_EQ(m.sSensibilityCursor->BrushColor(), ShiftColorHSL(cursor, -0.05f, 0, 0));
        EXPECT_FALSE(m.lSensibilityRollover->property("Transparent").toBool());
        m.imFondMouseEnter(nullptr);
        EXPECT_TRUE(m.lSensibilityRollover->property("Transparent").toBool());
    }
    gSettings.Theme.Set(QString());
    QDir(theme).removeRecursively();
    TRegistry::SetStoreFile(QString());
}
