#pragma once

// The window's control of an option row (scan/OptionTable.h), bound to the
// row's value by the row's kind. A row without a control is the mode's, the
// slider's or the folders' (the source tree's). Main thread only.

#include "scan/OptionTable.h"

class TfMain;

// Gives the row's control its default: a computed one as the window
// computes it (the storage folder, today's date in the chosen date format,
// the masks' preset list with its first item chosen), the mode and the
// slider theirs.
void ResetOptionControl(TfMain& main, const sOptionRow& row);
