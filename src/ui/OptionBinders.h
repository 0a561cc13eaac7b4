#pragma once

// The window's control of an option row (scan/OptionTable.h), bound to the
// row's value by the row's kind, in one place: the settings store, the
// profiles, the start of a search and the reset of the configuration read,
// show and reset their controls through here. A row without a control is
// the mode's, the slider's or the folders' (the source tree's). Main thread
// only.

#include "scan/OptionTable.h"

class TfMain;

// The control's value as its store keeps it: a box 1 or 0, a list its item
// index, an up-down its position, a number edit its number (raising
// EConvertError when it holds no whole number), a text as typed with a
// memo's lines joined by "\r\n", the folders one a line; the mode and the
// slider's tick.
sOptionValue ControlOptionValue(const TfMain& main, const sOptionRow& row);

// Shows the value in the row's control: a list index the list lacks leaves
// it without a selection and is kept, read back as it is (ControlOptionValue,
// ReadOptionField) until an item is chosen; an up-down keeps within its range
// and its edit shows its position, a tick the slider lacks is ignored, a memo
// shows "\r\n" as line breaks. The folders are not shown here. The readers
// of the store give only values within their rows' ranges.
void ShowOptionValue(TfMain& main, const sOptionRow& row, const sOptionValue& value);

// Gives the row's control its default: a computed one as the window
// computes it (the storage folder, today's date in the chosen date format,
// the masks' preset list with its first item chosen), the mode and the
// slider theirs.
void ResetOptionControl(TfMain& main, const sOptionRow& row);

// Whether the row's option counts: the control its row is enabled by, if
// any, is enabled.
bool OptionControlCounts(const TfMain& main, const sOptionRow& row);

// Sets the row's field in options as the control shows it, for a search:
// a box ticked while it counts, a list's index, an up-down's position, a
// text (a number edit's too) as typed.
void ReadOptionField(const TfMain& main, const sOptionRow& row, sSearchOptions& options);
