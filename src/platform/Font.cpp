#include "platform/Font.h"

#include <QPainter>
#include <QPen>

QColor ColorToQColor(TColor color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& color)
{
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

void TFont::ApplyTo(QPainter& painter) const
{
    painter.setFont(Font);
    painter.setPen(QPen(ColorToQColor(Color)));
}
