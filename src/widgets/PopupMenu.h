#pragma once

// A popup menu whose items the theme may draw. OwnerDraw tells whether the
// menu is drawn by the theme; each item (action) carries the themed
// item-drawing handler as its dynamic property "OnDrawItem" (true while
// assigned). Qt has no draw event per item: SetMenuOwnerDraw gives each menu
// and submenu a proxy style that hands every marked item to the one
// program-wide draw-item hook (the main window sets it), and leaves unmarked
// items, and every item while no hook is set, to the style. Item sizes stay
// the style's. A menu's pictures are its image list (SetMenuImages) with each
// item's dynamic property "ImageIndex" (absent: -1). Main thread only.

#include <functional>

#include <QMenu>

class QPainter;
class TImageList;

class TSubmenuPlacer;

// Its submenus, at any depth, open beside the menu they come from, never
// over it: to the right, or near the screen's right edge to the left, and
// then on to the left down the cascade.
class TPopupMenu : public QMenu
{
public:
    explicit TPopupMenu(QWidget* parent = nullptr);

    bool OwnerDraw = false;

protected:
    bool event(QEvent* event) override;

private:
    TSubmenuPlacer* placer_;
};

// Assigns (on) or removes (off) the themed item-drawing handler on every item
// of the menu, submenus and their items included.
void SetMenuOwnerDraw(QMenu& menu, bool on);

// True when the item carries the themed item-drawing handler.
bool HasDrawItemHandler(const QAction& item);

// The draw-item hook: the item, the canvas, the item's rectangle and whether
// the item is highlighted.
using TDrawMenuItem = std::function<void(QAction& item, QPainter& canvas, const QRect& rect, bool selected)>;
// Sets the program-wide hook (null: the style draws every item).
void SetDrawMenuItemHook(TDrawMenuItem hook);
const TDrawMenuItem& DrawMenuItemHook();

// The menu's image list, held not copied (null: none), and the menu of an
// item: the first menu that shows it.
void SetMenuImages(QMenu& menu, const TImageList* images);
const TImageList* MenuImages(const QMenu& menu);
QMenu* ParentMenu(const QAction& item);
// The item's image index, -1 when it has none.
int MenuItemImageIndex(const QAction& item);
