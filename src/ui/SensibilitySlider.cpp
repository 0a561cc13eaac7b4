#include "ui/SensibilitySlider.h"

#include <algorithm>

#include <QLabel>

#include "lib/LibClassColorHSL.h"
#include "widgets/LibGenControls.h"
#include "widgets/Shape.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

const QString kUnit = QStringLiteral("SensibilitySlider");

// Floor division by 2, so an odd negative height rounds down as well.
int HalfDown(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

} // namespace

TSensibilitySlider::TSensibilitySlider(TShape* bar, TShape* cursor, QLabel* label, std::int32_t numTicks)
    : Label(label), Bar(bar), Cursor(cursor), NumTicks(numTicks)
{
    if (numTicks < 2)
        throw ExceptionEx(kUnit, __LINE__, QStringLiteral("TSensibilitySlider"),
                          QStringLiteral("A slider needs at least 2 ticks"), eLogLevel::Error,
                          QStringLiteral("NumTicks=") + QString::number(numTicks), -1);
    const double step = static_cast<double>(Bar->height() - 4) / static_cast<double>(numTicks - 1);
    TickTops.resize(static_cast<size_t>(numTicks));
    for (std::int32_t i = 0; i < numTicks; ++i)
        TickTops[static_cast<size_t>(i)] = static_cast<std::int32_t>(Bar->y() + step * i);

    Position = numTicks / 2;
    Cursor->move(Cursor->x(), CursorTopAt(Position));
    Cursor->OnMouseEnter = [this] { CursorMouseEnter(); };
    Cursor->OnMouseLeave = [this] { CursorMouseLeave(); };
    CreateTicks();
}

TSensibilitySlider::~TSensibilitySlider()
{
    if (!Cursor.isNull()) {
        Cursor->OnMouseEnter = nullptr;
        Cursor->OnMouseLeave = nullptr;
    }
    for (const QPointer<TShape>& tick : Ticks)
        delete tick.data();
}

void TSensibilitySlider::CreateTicks()
{
    QWidget* parent = Bar->parentWidget();
    for (const std::int32_t top : TickTops) {
        for (const int left : {Bar->x() - 16, Bar->x() + Bar->width() + 8}) {
            auto* tick = new TShape(parent);
            tick->setGeometry(left, top + 1, kTickWidth, kTickHeight);
            tick->OnMouseEnter = [this] { TickMouseEnter(); };
            tick->show();
            Ticks.append(tick);
        }
    }
    Cursor->raise();
}

int TSensibilitySlider::CursorTopAt(std::int32_t n) const
{
    return TickTops[static_cast<size_t>(n)] - HalfDown(Cursor->height()) + 2;
}

bool TSensibilitySlider::CursorEnabled() const
{
    // The cursor's own state, whatever its page's.
    const QWidget* parent = Cursor->parentWidget();
    return parent != nullptr ? Cursor->isEnabledTo(parent) : Cursor->isEnabled();
}

void TSensibilitySlider::SetColors(TColor cursor, TColor vert, TColor disabled)
{
    ColorCursor = cursor;
    ColorVert = vert;
    ColorDisabled = disabled;
    const bool enabled = CursorEnabled();
    if (enabled) {
        Cursor->SetBrushColor(cursor);
        Bar->SetBrushColor(vert);
    } else {
        Cursor->SetBrushColor(ShiftColorHSL(vert, -0.1f, 0.0f, 0.0f));
        Bar->SetBrushColor(disabled);
    }
    const TColor marks = enabled ? ShiftColorHSL(vert, -0.05f, 0.0f, 0.0f) : disabled;
    for (const QPointer<TShape>& tick : Ticks) {
        if (tick.isNull())
            continue;
        tick->SetPenColor(Bar->PenColor());
        tick->SetBrushColor(marks);
    }
}

void TSensibilitySlider::SetPosition(std::int32_t n)
{
    if (n < 0 || n >= NumTicks)
        return;
    Position = n;
    Cursor->move(Cursor->x(), CursorTopAt(n));
}

void TSensibilitySlider::CursorMouseEnter()
{
    if (!CursorEnabled())
        return;
    Cursor->SetBrushColor(ShiftColorHSL(ColorCursor, -0.05f, 0.0f, 0.0f));
    SetTransparent(*Label, false);
}

void TSensibilitySlider::CursorMouseLeave()
{
    if (CursorEnabled())
        Cursor->SetBrushColor(ColorCursor);
}

void TSensibilitySlider::TickMouseEnter()
{
    SetTransparent(*Label, false);
}

bool TSensibilitySlider::IsPart(const QObject* object) const
{
    if (object == nullptr)
        return false;
    if (object == Cursor.data())
        return true;
    return std::any_of(Ticks.begin(), Ticks.end(),
                       [object](const QPointer<TShape>& tick) { return tick.data() == object; });
}
