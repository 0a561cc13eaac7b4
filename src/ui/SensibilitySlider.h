#pragma once

// The sensitivity slider of the mode page, drawn from plain shapes: a
// vertical bar, a cursor that sits on one of the bar's ticks, and a pair of
// short marks left and right of the bar at every tick. The slider makes and
// owns the marks, knows where each tick lies, keeps the current tick, colours
// the shapes from the theme and highlights the cursor under the mouse. The
// search level is NumTicks - 1 minus the tick: the top tick is the most
// sensitive. Main thread only.

#include <cstdint>
#include <vector>

#include <QLabel>
#include <QList>
#include <QPointer>

#include "widgets/Shape.h"
#include "platform/Color.h"

class TSensibilitySlider
{
public:
    // Size of every tick mark.
    static constexpr int kTickWidth = 8;
    static constexpr int kTickHeight = 2;

    // Computes the ticks from the bar's top and height (as they are now; later
    // size changes are not followed), puts the cursor on the middle tick and
    // makes the marks in the bar's parent. Fewer than 2 ticks throw
    // ExceptionEx: the step between ticks divides by their number minus 1.
    TSensibilitySlider(TShape* bar, TShape* cursor, QLabel* label, std::int32_t numTicks);
    // Frees the marks that their parent has not freed yet and unhooks the
    // cursor when it is still there.
    ~TSensibilitySlider();
    TSensibilitySlider(const TSensibilitySlider&) = delete;
    TSensibilitySlider& operator=(const TSensibilitySlider&) = delete;

    // Keeps and applies the colours: enabled, the cursor takes cursor, the
    // bar vert and the marks vert a little darker; with the cursor disabled,
    // the cursor takes vert darker still, the bar and the marks disabled.
    void SetColors(TColor cursor, TColor vert, TColor disabled);
    // Moves the cursor onto tick n; an index outside 0 .. NumTicks - 1 changes
    // nothing.
    void SetPosition(std::int32_t n);
    // The cursor's top when it sits on tick n (a valid index).
    int CursorTopAt(std::int32_t n) const;
    // The search level of the current tick.
    std::int32_t Level() const { return NumTicks - 1 - Position; }

    // Hover: the enabled cursor is shaded while the mouse is on it; entering
    // the cursor or a mark makes the label opaque (the page makes it
    // transparent again).
    void CursorMouseEnter();
    void CursorMouseLeave();
    void TickMouseEnter();
    // Whether the object is the cursor or one of the marks, which light
    // the label.
    bool IsPart(const QObject* object) const;

    // Not owned: they belong to the form, which may free them first.
    QPointer<QLabel> Label;
    QPointer<TShape> Bar;
    QPointer<TShape> Cursor;
    // Two per tick, left then right. A mark freed with its parent reads null.
    QList<QPointer<TShape>> Ticks;
    TColor ColorCursor = 0;
    TColor ColorVert = 0;
    TColor ColorDisabled = 0;
    std::int32_t NumTicks;
    std::vector<std::int32_t> TickTops;
    std::int32_t Position = 0;

private:
    void CreateTicks();
    bool CursorEnabled() const;
};
