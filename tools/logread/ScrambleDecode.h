#pragma once

// Reverses the scrambled text form, so the log reader and the tests can read
// what the program wrote scrambled (the log). The program itself never needs
// to unscramble it.

#include <QString>

namespace logread {

// Units 0 and 1 are the header; returns the text, or a null QString when the
// header's length does not match the number of units.
QString Unscramble(const QString& scrambled);

} // namespace logread
