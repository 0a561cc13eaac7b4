#pragma once

// A font together with its text colour, as the program's drawing code
// handles them: Qt keeps the colour apart from the font (a widget's palette,
// a painter's pen), so TFont carries both and is read from and written to
// either. Main thread only, like every widget and painter.

#include <concepts>

#include <QColor>
#include <QFont>
#include <QPalette>

#include "platform/Color.h"

class QPainter;
class QWidget;

// The colour's three low bytes; the high byte is not a channel.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

struct TFont
{
    QFont Font;
    TColor Color = 0;

    // The widget's font and its window-text colour. Written for any widget
    // class, so that this value type needs no widget library: only the
    // windows, which have one, call these two.
    template <class TWidget>
        requires std::derived_from<TWidget, QWidget>
    static TFont FromWidget(const TWidget& widget)
    {
        return TFont{widget.font(), QColorToColor(widget.palette().color(QPalette::WindowText))};
    }
    // Sets the widget's font and its window-text and text colours.
    template <class TWidget>
        requires std::derived_from<TWidget, QWidget>
    void ApplyTo(TWidget& widget) const
    {
        widget.setFont(Font);
        QPalette palette = widget.palette();
        const QColor color = ColorToQColor(Color);
        palette.setColor(QPalette::WindowText, color);
        palette.setColor(QPalette::Text, color);
        widget.setPalette(palette);
    }
    // Sets the painter's font and a solid pen of the colour.
    void ApplyTo(QPainter& painter) const;
};
