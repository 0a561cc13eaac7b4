#include "widgets/PopupMenu.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPointer>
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

} // namespace

TPopupMenu::TPopupMenu(QWidget* parent)
    : QMenu(parent)
{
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
