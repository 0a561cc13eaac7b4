// Rows of the folder tree: geometry at two scale factors, hit tests and the
// mouse, and what a rendered tree shows at chosen pixels.

#include <algorithm>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/DpiScale.h"
#include "themes/Themes.h"
#include "ui/TreeExFixture.h"

using namespace treetest;

// Beside TTeRect, where the test macros look for it.
static std::ostream& operator<<(std::ostream& out, const TTeRect& r)
{
    return out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

using Events = std::vector<std::pair<TTeDir*, int>>;

// Records the areas of the paint events a widget receives.
class PaintRecorder : public QObject
{
public:
    std::vector<QRect> areas;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            areas.push_back(static_cast<QPaintEvent*>(event)->rect());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TreeExRows : public TreeExFixture
{
protected:
    // Computer (row 0) > folder (row 1) > deep (row 2), then more folders
    // below the computer; the computer and the folder are expanded.
    void Build(int extraFolders)
    {
        root = MakeRoot();
        computer = Add(root, tenComputer, "Computer");
        computer->Layout.Expanded = 1;
        folder = Add(computer, tenDir, "folder", "folder");
        folder->Layout.Expanded = 1;
        deep = Add(folder, tenDir, "deep", "deep");
        for (int i = 0; i < extraFolders; ++i)
            more.push_back(Add(computer, tenDir, QString("more %1").arg(i), QString("more%1").arg(i)));
        tree->Refresh(true);
    }

    int TextWidth(const TTeDir* node) const
    {
        return QFontMetrics(tree->SurfaceFont().Font).horizontalAdvance(node->GetDisplayText());
    }
    int TextHeight() const { return QFontMetrics(tree->SurfaceFont().Font).height(); }

    TTeDir* root = nullptr;
    TTeDir* computer = nullptr;
    TTeDir* folder = nullptr;
    TTeDir* deep = nullptr;
    std::vector<TTeDir*> more;
};

TEST_F(TreeExRows, GeometryAtScaleOne)
{
    Build(0);
    const TTeDirLayout& first = computer->Layout;
    EXPECT_EQ(first.Row, 0);
    EXPECT_EQ(first.Level, 0);
    EXPECT_EQ(first.ArrowRect, (TTeRect{5, 6, 20, 21})) << first.ArrowRect;
    EXPECT_EQ(first.IconRect, (TTeRect{23, 6, 39, 22})) << first.IconRect;
    // One pixel lower, the bottom measured from the row top.
    EXPECT_EQ(first.CheckRect, (TTeRect{46, 7, 61, 21})) << first.CheckRect;
    EXPECT_EQ(first.CaptionRect, (TTeRect{64, 6, 64 + TextWidth(computer), 6 + TextHeight()})) << first.CaptionRect;
    EXPECT_EQ(first.RowRect, (TTeRect{5, 6, first.CaptionRect.Right, std::max(22, 6 + TextHeight())}));

    EXPECT_EQ(folder->Layout.ArrowRect.Top, 28);
    EXPECT_EQ(folder->Layout.ArrowRect.Left, 20);
    EXPECT_EQ(deep->Layout.Level, 2);
    EXPECT_EQ(deep->Layout.ArrowRect, (TTeRect{35, 50, 50, 65}));
    EXPECT_EQ(deep->Layout.CaptionRect.Left, 35 + 15 + 3 + 16 + 7 + 15 + 3);

    EXPECT_EQ(tree->ContentHeight, deep->Layout.RowRect.Bottom + 6);
    EXPECT_EQ(tree->ContentWidth, std::max({first.RowRect.Right, folder->Layout.RowRect.Right, deep->Layout.RowRect.Right}));
    EXPECT_EQ(box->size(), QSize(tree->ContentWidth, tree->ContentHeight));
    // The hidden root is never laid out.
    EXPECT_EQ(root->Layout.RowRect, TTeRect{});
}

// At 1.5 the row factor is the single-precision value just below 1.35; gaps
// and image sizes scale, the indentation does not.
TEST_F(TreeExRows, GeometryAtScaleOneAndAHalf)
{
    DpiScaleFactor = 1.5f;
    Build(5);
    EXPECT_EQ(folder->Layout.ArrowRect.Top, 37);
    EXPECT_EQ(more[4]->Layout.Row, 7);
    EXPECT_EQ(more[4]->Layout.ArrowRect.Top, 215);

    const TTeDirLayout& first = computer->Layout;
    EXPECT_EQ(first.ArrowRect, (TTeRect{5, 8, 27, 30})) << first.ArrowRect;
    EXPECT_EQ(first.IconRect, (TTeRect{32, 8, 56, 32})) << first.IconRect;
    EXPECT_EQ(first.CheckRect, (TTeRect{67, 9, 89, 30})) << first.CheckRect;
    EXPECT_EQ(first.CaptionRect.Left, 94);
    EXPECT_EQ(folder->Layout.ArrowRect.Left, 20);
    EXPECT_EQ(deep->Layout.ArrowRect.Left, 35);

    // Images are scaled into their rectangles.
    const QImage picture = Grab();
    EXPECT_EQ(picture.pixelColor(78, 20), CheckColor(0));
    EXPECT_EQ(picture.pixelColor(88, 29), CheckColor(0));
    EXPECT_EQ(picture.pixelColor(89, 20), ColorToQColor(kHostColor));
    EXPECT_EQ(picture.pixelColor(55, 31), FolderColor(tenComputer));
}

TEST_F(TreeExRows, HitTestsAreHalfOpen)
{
    Build(0);
    const TTeDirLayout& row = computer->Layout;
    struct Case
    {
        int x;
        int y;
        int zone;
    };
    const Case cases[] = {
        {5, 6, 0},
        {19, 20, 0},
        {20, 6, 4}, // right edge of the arrow, before the icon
        {23, 21, 1},
        {38, 6, 1},
        {39, 6, 4},
        {46, 6, 4}, // above the check box, inside the row
        {46, 7, 2},
        {60, 20, 2},
        {60, 21, 4},
        {64, 6, 3},
        {row.CaptionRect.Right - 1, 6, 3},
        {row.CaptionRect.Right, 6, -1},
        {4, 6, -1},
        {30, 5, -1},
        {30, row.RowRect.Bottom, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row.HitTest(c.x, c.y), c.zone) << c.x << ", " << c.y;

    EXPECT_EQ(tree->NodeAt(30, 6), computer);
    EXPECT_EQ(tree->NodeAt(40, 28), folder);
    EXPECT_EQ(tree->NodeAt(30, 25), nullptr);
    // A mouse-up between the parts does nothing.
    EXPECT_EQ(tree->MouseUp(Qt::LeftButton, {}, 42, 10), computer);
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(computer->Layout.Check, 0);
}

// Captions of plain Latin text are measured by adding up their characters'
// advances; the result is what Qt measures for the whole text in the
// caption font, for any font and for texts that need shaping too.
TEST_F(TreeExRows, CaptionWidthsAreTheFontsWidths)
{
    const QStringList captions = {
        "Computer", "AVAVAVAV To Wa ff fi fl", "Ünïcödé façade – “quoted” © 2024 ½",
        "i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i i",
        "日本語のフォルダ", "a\u0301e\u0301", "Смешанный Latin", "emoji 😀 end", "tab\there", "",
    };
    const char* fonts[] = {"(Arial, 9, 0x00, 0x000000)", "(DejaVu Sans, 11, 0x01, 0x000000)",
                           "(Liberation Serif, 13, 0x02, 0x000000)"};
    for (const char* font : fonts) {
        gTheme.TreeExCaptionFont = ParseThemeFont(QString::fromLatin1(font));
        tree->Clear();
        root = MakeRoot();
        std::vector<TTeDir*> nodes;
        for (const QString& caption : captions) {
            nodes.push_back(Add(root, tenDir, caption));
            nodes.back()->SetSuffix(" (3)");
        }
        tree->ApplyTheme();
        const QFontMetrics metrics(tree->SurfaceFont().Font);
        for (const TTeDir* node : nodes) {
            const TTeRect& r = node->Layout.CaptionRect;
            EXPECT_EQ(r.Right - r.Left, metrics.horizontalAdvance(node->GetDisplayText()))
                << font << " " << node->GetCaption().toStdString();
        }
    }
}

// Right after a layout NodeAt skips rows it cannot hit; it finds what the
// walk over every row finds.
TEST_F(TreeExRows, NodeAtMatchesTheFullWalk)
{
    Build(4);
    Add(more[1], tenDir, "hidden", "hidden");
    more[2]->Layout.Expanded = 1;
    Add(more[2], tenDir, "shown", "shown");
    Add(more[2], tenDir, "also shown", "also");
    tree->Refresh(true);
    int found = 0;
    for (int y = 0; y < tree->ContentHeight + 4; ++y) {
        for (int x = 0; x < tree->ContentWidth + 4; x += 3) {
            TTeDir* expected = root->HitTestNode(x, y);
            ASSERT_EQ(tree->NodeAt(x, y), expected) << x << ", " << y;
            found += expected != nullptr;
        }
    }
    EXPECT_GT(found, 100);
}

TEST_F(TreeExRows, MouseUpAndDoubleClick)
{
    Build(1);
    TTeDir* other = more[0];
    // The caption or the icon selects and asks for a refresh; again, only the
    // refresh.
    tree->MouseUp(Qt::LeftButton, {}, folder->Layout.CaptionRect.Left, folder->Layout.CaptionRect.Top);
    tree->MouseUp(Qt::LeftButton, {}, folder->Layout.IconRect.Left, folder->Layout.IconRect.Top);
    EXPECT_EQ(TakeEvents(), (Events{{folder, eTeDirEvent::SelectionChanged},
                                    {folder, eTeDirEvent::RefreshWanted},
                                    {folder, eTeDirEvent::RefreshWanted}}));
    // Other buttons only find the node.
    EXPECT_EQ(tree->MouseUp(Qt::RightButton, {}, other->Layout.CheckRect.Left, other->Layout.CheckRect.Top), other);
    EXPECT_TRUE(TakeEvents().empty());
    // The check box toggles; a click beside every row clears the selection.
    tree->MouseUp(Qt::LeftButton, {}, other->Layout.CheckRect.Left, other->Layout.CheckRect.Top);
    EXPECT_EQ(tree->MouseUp(Qt::LeftButton, {}, 2, 2), nullptr);
    EXPECT_EQ(TakeEvents(), (Events{{other, eTeDirEvent::Checked}, {folder, eTeDirEvent::SelectionCleared}}));

    // The arrow area toggles the expansion even where no arrow is drawn.
    other->ShowArrow = 0;
    other->Layout.ShowArrow = 0;
    tree->MouseUp(Qt::LeftButton, {}, other->Layout.ArrowRect.Left, other->Layout.ArrowRect.Top);
    EXPECT_EQ(other->Layout.Expanded, 1);
    EXPECT_EQ(TakeEventNumbers(), std::vector<int>{eTeDirEvent::FillChildren});

    // A double click expands on the icon or the caption, not on the check box.
    tree->DblClick(folder->Layout.CaptionRect.Left + 1, folder->Layout.CaptionRect.Top);
    EXPECT_EQ(folder->Layout.Expanded, 0);
    tree->DblClick(folder->Layout.CheckRect.Left, folder->Layout.CheckRect.Top);
    EXPECT_EQ(folder->Layout.Expanded, 0);
    tree->DblClick(folder->Layout.IconRect.Left, folder->Layout.IconRect.Top);
    EXPECT_EQ(folder->Layout.Expanded, 1);
}

TEST_F(TreeExRows, MouseMoveFollowsZonesAndRows)
{
    Build(0);
    tree->MouseMove({}, 70, 10);
    EXPECT_EQ(tree->Hover, computer);
    EXPECT_EQ(computer->Layout.HoverZone, 3);
    tree->MouseMove({}, 6, 10);
    EXPECT_EQ(computer->Layout.HoverZone, 0);
    tree->MouseMove({}, 40, 30);
    EXPECT_EQ(computer->Layout.HoverZone, -1);
    EXPECT_EQ(tree->Hover, folder);
    EXPECT_EQ(folder->Layout.HoverZone, 1);
    tree->MouseMove({}, 2, 2);
    EXPECT_EQ(tree->Hover, nullptr);
    EXPECT_EQ(folder->Layout.HoverZone, -1);
    tree->MouseMove({}, 70, 54);
    EXPECT_EQ(tree->Hover, deep);
    tree->MouseLeave();
    EXPECT_EQ(tree->Hover, nullptr);
    EXPECT_EQ(deep->Layout.HoverZone, -1);
}

// A mouse move repaints only its row: the paint event that follows covers
// that row's area, not the whole tree.
TEST_F(TreeExRows, MouseMoveUpdatesOnlyItsRow)
{
    Build(6);
    host->show();
    QApplication::processEvents();
    PaintRecorder recorder;
    box->installEventFilter(&recorder);
    tree->MouseMove({}, folder->Layout.CaptionRect.Left + 1, 30);
    QApplication::processEvents();
    box->removeEventFilter(&recorder);
    ASSERT_FALSE(recorder.areas.empty());
    const QRect area = recorder.areas.back();
    EXPECT_EQ(area.top(), 28);
    EXPECT_LT(area.height(), 22);
    EXPECT_GT(box->height(), 150);
}

TEST_F(TreeExRows, WheelScrollsByTheLineCount)
{
    Build(30);
    host->show();
    QApplication::processEvents();
    ASSERT_EQ(host->verticalScrollBar()->value(), 0);
    QWheelEvent wheel(QPointF(50, 50), host->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(host->viewport(), &wheel);
    EXPECT_EQ(host->verticalScrollBar()->value(), 22 * QApplication::wheelScrollLines());
}

// Pixels of a rendered tree: row tops, the check-box images of enabled and
// disabled nodes, the arrow images, and the four caption colour pairs.
TEST_F(TreeExRows, RenderedRows)
{
    Build(3);
    TTeDir* plain = more[0];
    TTeDir* selected = more[1];
    TTeDir* disabled = more[2];
    selected->ToggleCheck();
    disabled->ToggleCheck();
    disabled->Layout.Enabled = 0;
    tree->SetSelected(selected);
    tree->Refresh(true);

    const QColor host = ColorToQColor(kHostColor);
    const auto backAt = [](const QImage& picture, const TTeDir* node) {
        return picture.pixelColor(node->Layout.CaptionRect.Left + 1, node->Layout.CaptionRect.Top + 1);
    };
    // The text is antialiased: the caption pixel farthest from the
    // background tells its colour, the nearest of the four text colours.
    const auto hasText = [&backAt](const QImage& picture, const TTeDir* node, QColor color) {
        const QColor back = backAt(picture, node);
        const auto distance = [](QColor a, QColor b) {
            const int r = a.red() - b.red(), g = a.green() - b.green(), bl = a.blue() - b.blue();
            return r * r + g * g + bl * bl;
        };
        const TTeRect& r = node->Layout.CaptionRect;
        QColor ink = back;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (distance(picture.pixelColor(x, y), back) > distance(ink, back))
                    ink = picture.pixelColor(x, y);
        QColor nearest;
        for (TColor candidate : {kCaptionFont, kSelectedFont, kRolloverFont, kRolloverSelectedFont})
            if (!nearest.isValid() || distance(ColorToQColor(candidate), ink) < distance(nearest, ink))
                nearest = ColorToQColor(candidate);
        return nearest == color && distance(ink, color) < 3 * 40 * 40;
    };
    const auto centre = [](const TTeRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); };

    QImage picture = Grab();
    // Row tops 6 and 28, host colour between rows.
    EXPECT_EQ(picture.pixelColor(23, 6), FolderColor(tenComputer));
    EXPECT_EQ(picture.pixelColor(23, 5), host);
    EXPECT_EQ(picture.pixelColor(38, 24), host);
    EXPECT_EQ(picture.pixelColor(38, 28), FolderColor(tenDir));
    EXPECT_EQ(picture.pixelColor(38, 27), host);
    // Arrows: expanded, and collapsed.
    EXPECT_EQ(picture.pixelColor(centre(computer->Layout.ArrowRect)), ArrowColor(2));
    EXPECT_EQ(picture.pixelColor(centre(plain->Layout.ArrowRect)), ArrowColor(0));
    // Check boxes: unchecked, checked, checked and disabled; nothing above.
    EXPECT_EQ(picture.pixelColor(centre(plain->Layout.CheckRect)), CheckColor(0));
    EXPECT_EQ(picture.pixelColor(centre(selected->Layout.CheckRect)), CheckColor(1));
    EXPECT_EQ(picture.pixelColor(centre(disabled->Layout.CheckRect)), CheckColor(4));
    EXPECT_EQ(picture.pixelColor(centre(computer->Layout.CheckRect)), CheckColor(2));
    EXPECT_EQ(picture.pixelColor(plain->Layout.CheckRect.Left, plain->Layout.CheckRect.Top - 1), host);
    // Captions: plain and selected.
    EXPECT_EQ(backAt(picture, plain), ColorToQColor(kCaptionBack));
    EXPECT_TRUE(hasText(picture, plain, ColorToQColor(kCaptionFont)));
    EXPECT_EQ(backAt(picture, selected), ColorToQColor(kSelectedBack));
    EXPECT_TRUE(hasText(picture, selected, ColorToQColor(kSelectedFont)));
    EXPECT_EQ(picture.pixelColor(plain->Layout.CaptionRect.Right, plain->Layout.CaptionRect.Top + 1), host);

    // Under the mouse on the caption: the rollover pair; on the icon: plain.
    tree->MouseMove({}, plain->Layout.CaptionRect.Left + 1, plain->Layout.CaptionRect.Top + 1);
    picture = Grab();
    EXPECT_EQ(backAt(picture, plain), ColorToQColor(kRolloverBack));
    EXPECT_TRUE(hasText(picture, plain, ColorToQColor(kRolloverFont)));
    tree->MouseMove({}, plain->Layout.IconRect.Left + 1, plain->Layout.IconRect.Top + 1);
    picture = Grab();
    EXPECT_EQ(backAt(picture, plain), ColorToQColor(kCaptionBack));

    tree->MouseMove({}, selected->Layout.CaptionRect.Left + 1, selected->Layout.CaptionRect.Top + 1);
    picture = Grab();
    EXPECT_EQ(backAt(picture, selected), ColorToQColor(kRolloverSelectedBack));
    EXPECT_TRUE(hasText(picture, selected, ColorToQColor(kRolloverSelectedFont)));

    // The arrow under the mouse: expanded and hovered, collapsed and hovered.
    tree->MouseMove({}, computer->Layout.ArrowRect.Left + 1, computer->Layout.ArrowRect.Top + 1);
    picture = Grab();
    EXPECT_EQ(picture.pixelColor(centre(computer->Layout.ArrowRect)), ArrowColor(3));
    tree->MouseMove({}, plain->Layout.ArrowRect.Left + 1, plain->Layout.ArrowRect.Top + 1);
    picture = Grab();
    EXPECT_EQ(picture.pixelColor(centre(plain->Layout.ArrowRect)), ArrowColor(1));
    EXPECT_EQ(picture.pixelColor(centre(computer->Layout.ArrowRect)), ArrowColor(2));
}
