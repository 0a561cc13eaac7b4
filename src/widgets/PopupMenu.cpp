#include "widgets/PopupMenu.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

TDrawMenuItem& Hook()
{
    static TDrawMenuItem hook;
    return hook;
}

// Paints the marked items of the menus it is set on through the hook. The
// option of a menu item does not name its action: the item is the one whose
// place in the menu is the option's rectangle.
class TMenuItemStyle : public QProxyStyle
{
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_MenuItem && Hook() != nullptr && painter != nullptr) {
            if (QAction* item = ItemAt(widget, option->rect); item != nullptr && HasDrawItemHandler(*item)) {
                const bool selected = (option->state & State_Selected) != 0;
                painter->save();
                Hook()(*item, *painter, option->rect, selected);
                // The pen the caption was written with.
                const QColor ink = painter->pen().color();
                painter->restore();
                if (item->menu() != nullptr)
                    DrawSubmenuArrow(*painter, option->rect, ink);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // As the platform does over an owner-drawn item that opens a submenu: a
    // small arrow at the right, in the caption's colour.
    static void DrawSubmenuArrow(QPainter& painter, const QRect& rect, const QColor& ink)
    {
        const int half = std::max(2, std::min(4, (rect.height() - 2) / 4));
        const int right = rect.right() - 6;
        const int middle = rect.top() + rect.height() / 2;
        const QPoint corners[3] = {QPoint(right - half, middle - half), QPoint(right, middle),
                                   QPoint(right - half, middle + half)};
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(ink);
        painter.setBrush(ink);
        painter.drawPolygon(corners, 3);
        painter.restore();
    }

    static QAction* ItemAt(const QWidget* widget, const QRect& rect)
    {
        const auto* menu = qobject_cast<const QMenu*>(widget);
        if (menu == nullptr)
            return nullptr;
        const auto items = menu->actions();
        for (QAction* item : items) {
            if (item->isVisible() && menu->actionGeometry(item) == rect)
                return item;
        }
        return nullptr;
    }
};

QStyle* MenuItemStyle()
{
    // Made on first use and kept for the application's life; a widget does
    // not own the style set on it.
    static QPointer<TMenuItemStyle> style;
    if (style == nullptr) {
        style = new TMenuItemStyle;
        style->setParent(qApp);
    }
    return style;
}

// The side a menu opened on beside the menu it came from: a property of
// the submenu, read by its own submenus, which go on that way.
const char* const kOpensLeft = "SubmenuOpensLeft";

// The menu a shown submenu opens from: the visible menu that holds its
// entry.
QMenu* OpenedFrom(const QMenu& submenu)
{
    const auto owners = submenu.menuAction()->associatedObjects();
    for (QObject* owner : owners)
        if (auto* menu = qobject_cast<QMenu*>(owner); menu != nullptr && menu != &submenu && menu->isVisible())
            return menu;
    return nullptr;
}

// The left edge of a submenu of the width beside the menu it comes from
// (global rectangle): on the side the cascade goes when it fits the
// screen, else on the other side when that fits, else where more of it
// shows.
int SubmenuLeft(const QRect& from, int width, const QRect& screen, bool left, bool& opensLeft)
{
    const int rightX = from.right() + 1;
    const int leftX = from.left() - width;
    const bool rightFits = rightX + width <= screen.right() + 1;
    const bool leftFits = leftX >= screen.left();
    if (rightFits && leftFits)
        opensLeft = left;
    else if (rightFits || leftFits)
        opensLeft = leftFits;
    else
        opensLeft = from.left() - screen.left() > screen.right() - from.right();
    const int x = opensLeft ? leftX : rightX;
    return std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - width));
}

} // namespace

// Each submenu of the menu, at any depth, opens beside the menu it comes
// from, at its entry's height: to its right, or to its left near the
// screen's right edge and from then on down the cascade, never over the
// menu it comes from. The submenu
// is moved as it is shown, before the window system shows it.
class TSubmenuPlacer : public QObject
{
public:
    using QObject::QObject;

    // The submenus of the menu's entries are watched.
    void Watch(QMenu& menu)
    {
        const auto items = menu.actions();
        for (QAction* item : items)
            if (QMenu* sub = item->menu())
                sub->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* submenu = qobject_cast<QMenu*>(watched)) {
                Place(*submenu);
                Watch(*submenu);
            }
        return false;
    }

private:
    static void Place(QMenu& submenu)
    {
        const QMenu* from = OpenedFrom(submenu);
        const QScreen* screen = from != nullptr ? from->screen() : nullptr;
        if (screen == nullptr)
            return;
        // Qt keeps the height it chose, beside the entry.
        bool opensLeft = false;
        const int x = SubmenuLeft(from->geometry(), submenu.width(), screen->availableGeometry(),
                                  from->property(kOpensLeft).toBool(), opensLeft);
        submenu.setProperty(kOpensLeft, opensLeft);
        if (x != submenu.x())
            submenu.move(x, submenu.y());
    }
};

TPopupMenu::TPopupMenu(QWidget* parent)
    : QMenu(parent), placer_(new TSubmenuPlacer(this))
{
}

bool TPopupMenu::event(QEvent* event)
{
    if (event->type() == QEvent::Show)
        placer_->Watch(*this);
    return QMenu::event(event);
}

void SetMenuOwnerDraw(QMenu& menu, bool on)
{
    if (on && menu.style() != MenuItemStyle())
        menu.setStyle(MenuItemStyle());
    else if (!on && menu.style() == MenuItemStyle())
        menu.setStyle(nullptr);
    const auto items = menu.actions();
    for (QAction* item : items) {
        item->setProperty("OnDrawItem", on);
        if (QMenu* sub = item->menu())
            SetMenuOwnerDraw(*sub, on);
    }
    menu.update();
}

bool HasDrawItemHandler(const QAction& item)
{
    return item.property("OnDrawItem").toBool();
}

void SetDrawMenuItemHook(TDrawMenuItem hook)
{
    Hook() = std::move(hook);
}

const TDrawMenuItem& DrawMenuItemHook()
{
    return Hook();
}

void SetMenuImages(QMenu& menu, const TImageList* images)
{
    menu.setProperty("Images", QVariant::fromValue(const_cast<void*>(static_cast<const void*>(images))));
}

const TImageList* MenuImages(const QMenu& menu)
{
    return static_cast<const TImageList*>(menu.property("Images").value<void*>());
}

QMenu* ParentMenu(const QAction& item)
{
    const auto owners = item.associatedObjects();
    for (QObject* owner : owners) {
        if (auto* menu = qobject_cast<QMenu*>(owner))
            return menu;
    }
    return qobject_cast<QMenu*>(item.parent());
}

int MenuItemImageIndex(const QAction& item)
{
    const QVariant index = item.property("ImageIndex");
    return index.isValid() ? index.toInt() : -1;
}
