#pragma once

// Menu items and page-control tabs painted in the current theme's fonts and
// colours, for themes that name no visual style, and the scroll bars' look
// in its colours. No state of their own: every call reads gTheme, so a new
// theme shows at the next repaint. Main thread only, inside paint events.

#include <cstdint>

#include <QPoint>
#include <QString>

#include "platform/Color.h"

class QAction;
class QPainter;
class QRect;
class TImageList;
class TPageControl;

// What a draw-tab handler hands to DrawThemedTab.
struct TThemeTabParams
{
    QPoint SelectedTextOffset;
    QPoint SelectedImageOffset;
    QPoint TextOffset;
    QPoint ImageOffset;
    TColor SelectedBack = 0;
    QString Caption;
    // Null draws no image.
    const TImageList* Images = nullptr;
    // The event's active flag; the painter does not read it.
    bool Active = false;
};

// Paints the menu item into rect (item rectangles start at x = 0; the left
// strip ends at x = 24 whatever the rectangle's left): fill and frame by
// state, the strip when MenuLeftBorder is set, then the separator's line or
// the caption, then the item's image from its menu's list, else its check
// mark (a dot for an item of an exclusive group, a square otherwise).
void DrawThemedMenuItem(const QAction& item, QPainter& canvas, const QRect& rect, bool selected);

// Paints tab index of the control into rect: fill and caption colours by
// whether it is the current tab, the caption after the image's room, the
// image shifted by the control's tab style (tabs or buttons).
void DrawThemedTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect,
                   const TThemeTabParams& params);

// A scroll bar's style sheet in the theme's colours: the handle stands out
// from its groove, so that where it sits reads as where the view is.
QString ThemedScrollBarSheet();
