#pragma once

// A popup menu whose items the theme may draw. OwnerDraw tells whether the
// menu is drawn by the theme; each item (action) carries the themed
// item-drawing handler as its dynamic property "OnDrawItem" (true while
// assigned). Main thread only.

#include <QMenu>

class TPopupMenu : public QMenu
{
public:
    explicit TPopupMenu(QWidget* parent = nullptr);

    bool OwnerDraw = false;
};

// Assigns (on) or removes (off) the themed item-drawing handler on every item
// of the menu, submenus and their items included.
void SetMenuOwnerDraw(QMenu& menu, bool on);

// True when the item carries the themed item-drawing handler.
bool HasDrawItemHandler(const QAction& item);
