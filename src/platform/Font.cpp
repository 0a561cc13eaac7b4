#include "platform/Font.h"

#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QWidget>

QColor ColorToQColor(TColor color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& color)
{
    return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

TFont TFont::FromWidget(const QWidget& widget)
{
    return TFont{widget.font(), QColorToColor(widget.palette().color(QPalette::WindowText))};
}

void TFont::ApplyTo(QWidget& widget) const
{
    widget.setFont(Font);
    QPalette palette = widget.palette();
    const QColor color = ColorToQColor(Color);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

void TFont::ApplyTo(QPainter& painter) const
{
    painter.setFont(Font);
    painter.setPen(QPen(ColorToQColor(Color)));
}
