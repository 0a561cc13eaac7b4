#include "lib/PopupMenu.h"

#include <QAction>

TPopupMenu::TPopupMenu(QWidget* parent)
    : QMenu(parent)
{
}

void SetMenuOwnerDraw(QMenu& menu, bool on)
{
    const auto items = menu.actions();
    for (QAction* item : items) {
        item->setProperty("OnDrawItem", on);
        if (QMenu* sub = item->menu())
            SetMenuOwnerDraw(*sub, on);
    }
}

bool HasDrawItemHandler(const QAction& item)
{
    return item.property("OnDrawItem").toBool();
}
