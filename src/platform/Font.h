#pragma once

// A font together with its text colour, as the program's drawing code
// handles them: Qt keeps the colour apart from the font (a widget's palette,
// a painter's pen), so TFont carries both and is read from and written to
// either. Main thread only, like every widget and painter.

#include <QColor>
#include <QFont>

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

    // The widget's font and its window-text colour.
    static TFont FromWidget(const QWidget& widget);
    // Sets the widget's font and its window-text and text colours.
    void ApplyTo(QWidget& widget) const;
    // Sets the painter's font and a solid pen of the colour.
    void ApplyTo(QPainter& painter) const;
};
