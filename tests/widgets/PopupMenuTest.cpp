// Theme-drawn menu items: the marks, the menus' style that hands marked
// items to the program-wide hook, and the platform's drawing again when the
// marks are removed.

#include <cstdlib>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include "widgets/PopupMenu.h"

namespace {

struct sDrawn
{
    QAction* item;
    QRect rect;
    bool selected;
};

class PopupMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDrawMenuItemHook([this](QAction& item, QPainter& canvas, const QRect& rect, bool selected) {
            drawn_.push_back({&item, rect, selected});
            canvas.fillRect(rect, Qt::green);
        });
    }
    void TearDown() override { SetDrawMenuItemHook(nullptr); }

    std::vector<sDrawn> Painted(QMenu& menu)
    {
        drawn_.clear();
        image_ = menu.grab().toImage();
        return drawn_;
    }

    std::vector<sDrawn> drawn_;
    QImage image_;
};

TEST_F(PopupMenuTest, MarkedItemsOfEveryDepthGoToTheHookUntilTheMarksAreRemoved)
{
    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("Open"));
    menu.addSeparator();
    QMenu* sub = menu.addMenu(QStringLiteral("More"));
    QAction* deep = sub->addAction(QStringLiteral("Deep"));
    menu.setActiveAction(open);
    SetMenuOwnerDraw(menu, true);
    QAction* late = menu.addAction(QStringLiteral("Added later"));

    for (QAction* item : menu.actions())
        EXPECT_EQ(HasDrawItemHandler(*item), item != late) << item->text().toStdString();
    EXPECT_TRUE(HasDrawItemHandler(*deep));

    std::vector<sDrawn> drawn = Painted(menu);
    ASSERT_EQ(drawn.size(), 3u) << "open, the separator and the submenu's item; not the later item";
    EXPECT_EQ(drawn[0].item, open);
    EXPECT_TRUE(drawn[0].selected);
    EXPECT_TRUE(drawn[1].item->isSeparator());
    EXPECT_EQ(drawn[2].item, sub->menuAction());
    EXPECT_FALSE(drawn[2].selected);
    for (const sDrawn& d : drawn) {
        EXPECT_EQ(d.rect, menu.actionGeometry(d.item));
        EXPECT_EQ(image_.pixelColor(d.rect.center() * image_.devicePixelRatio()), QColor(Qt::green));
    }
    EXPECT_NE(image_.pixelColor(menu.actionGeometry(late).center()), QColor(Qt::green));
    // Item sizes stay the style's (the menu's own style may round its width
    // a pixel apart).
    QMenu plain;
    plain.addAction(QStringLiteral("Open"));
    plain.addMenu(QStringLiteral("More"));
    EXPECT_EQ(menu.actionGeometry(open).height(), plain.actionGeometry(plain.actions()[0]).height());
    EXPECT_LE(std::abs(menu.actionGeometry(open).width() - plain.actionGeometry(plain.actions()[0]).width()), 1);

    drawn = Painted(*sub);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].item, deep);

    SetMenuOwnerDraw(menu, false);
    EXPECT_FALSE(HasDrawItemHandler(*open));
    EXPECT_FALSE(HasDrawItemHandler(*deep));
    EXPECT_EQ(menu.style(), QApplication::style());
    EXPECT_EQ(sub->style(), QApplication::style());
    EXPECT_TRUE(Painted(menu).empty());
    EXPECT_TRUE(Painted(*sub).empty());
}

// The item of a submenu keeps the platform's arrow at its right, in the
// colour the hook wrote its caption in; other items get none.
TEST_F(PopupMenuTest, AnItemThatOpensASubmenuShowsItsArrow)
{
    SetDrawMenuItemHook([](QAction&, QPainter& canvas, const QRect& rect, bool) {
        canvas.fillRect(rect, Qt::green);
        canvas.setPen(Qt::red);
    });
    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("Open"));
    QMenu* sub = menu.addMenu(QStringLiteral("More"));
    sub->addAction(QStringLiteral("Deep"));
    SetMenuOwnerDraw(menu, true);
    const QImage image = menu.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const auto redAtRight = [&](QAction* item) {
        const QRect rect = menu.actionGeometry(item);
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.right() - 16; x <= rect.right(); ++x)
                if (image.pixelColor(QPoint(x, y) * ratio) == QColor(Qt::red))
                    return true;
        return false;
    };
    EXPECT_TRUE(redAtRight(sub->menuAction()));
    EXPECT_FALSE(redAtRight(open));
}

TEST_F(PopupMenuTest, WithoutAHookTheStyleDrawsMarkedItems)
{
    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("Open"));
    SetMenuOwnerDraw(menu, true);
    SetDrawMenuItemHook(nullptr);
    const QImage image = menu.grab().toImage();
    EXPECT_NE(image.pixelColor(menu.actionGeometry(open).center()), QColor(Qt::green));
}

// A cascade of submenus as the grid's Order > Groups: beside the menu each
// comes from, never over a menu of the cascade; near the screen's right
// edge they go left, from the left edge right.
TEST(PopupMenuPlaces, SubmenusOpenBesideTheirEntryOnTheSideThatFits)
{
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    for (const bool nearRight : {true, false}) {
        SCOPED_TRACE(nearRight);
        TPopupMenu menu;
        menu.addAction(QStringLiteral("Open the file with its program"));
        QMenu* order = menu.addMenu(QStringLiteral("Order"));
        order->addAction(QStringLiteral("Duplicates"));
        QMenu* groups = order->addMenu(QStringLiteral("Groups"));
        for (const char* entry : {"By number of files", "By duplicate volume", "By size of master file"})
            groups->addAction(QString::fromLatin1(entry));
        const QSize size = menu.sizeHint();
        menu.popup(QPoint(nearRight ? screen.right() - size.width() - 5 : screen.left() + 5, screen.top() + 50));
        ASSERT_TRUE(menu.isVisible());
        menu.setActiveAction(order->menuAction());
        ASSERT_TRUE(order->isVisible());
        order->setActiveAction(groups->menuAction());
        ASSERT_TRUE(groups->isVisible());

        const QRect first = menu.geometry();
        const QRect second = order->geometry();
        const QRect third = groups->geometry();
        EXPECT_FALSE(second.intersects(first)) << second.x() << " " << first.x();
        EXPECT_FALSE(third.intersects(second)) << third.x() << " " << second.x();
        EXPECT_FALSE(third.intersects(first)) << third.x() << " " << first.x();
        EXPECT_TRUE(screen.contains(second));
        EXPECT_TRUE(screen.contains(third));
        // Each beside the other: on the same side all the way.
        if (nearRight) {
            EXPECT_EQ(second.right() + 1, first.left());
            EXPECT_EQ(third.right() + 1, second.left());
        } else {
            EXPECT_EQ(second.left(), first.right() + 1);
            EXPECT_EQ(third.left(), second.right() + 1);
        }
        menu.hide();
    }
}

} // namespace
