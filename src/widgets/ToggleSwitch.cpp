#include "widgets/ToggleSwitch.h"

#include <QPainter>

#include "widgets/FocusMark.h"

namespace {

// The room left around the track for the focus mark along the edge.
constexpr int kTrackInset = 2;

} // namespace

TToggleSwitch::TToggleSwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
}

QSize TToggleSwitch::sizeHint() const
{
    return {36, 18};
}

void TToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(kTrackInset, kTrackInset, -kTrackInset, -kTrackInset);
    const qreal radius = track.height() / 2;
    const QPalette& pal = palette();
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(pal.color(group, QPalette::WindowText));
    painter.setBrush(isChecked() ? pal.color(group, QPalette::Highlight) : pal.color(group, QPalette::Base));
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(isChecked() ? pal.color(group, QPalette::HighlightedText) : pal.color(group, QPalette::WindowText));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (ShowsFocusMark(*this))
        DrawFocusMark(painter, rect());
}
