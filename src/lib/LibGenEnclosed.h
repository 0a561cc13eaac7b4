#pragma once

// Small text builders: a count as one enclosed-number character, a rating as
// stars, and fill characters.

#include <cstdint>

#include <QChar>
#include <QString>

// Styles of IntToEnclosedNumber: 0 circled (0 to 20), 1 parenthesised (1 to 20),
// 2 with full stop (1 to 20), 3 negative circled (0 to 20), 4 double circled,
// 5 circled sans-serif, 6 negative circled sans-serif (1 to 10 each). A number
// outside the style's range gives the style's last character when cap is set,
// otherwise plain digits ("(n)" in style 1, "n." in style 2). Any other style
// gives the digits. Negative numbers lie outside every range.
QString IntToEnclosedNumber(std::int32_t number, std::int32_t style, bool cap);

// A rating 0 to 5 as five stars, black ones first; any other rating gives an
// empty text.
QString RatingToStars(std::int32_t rating);

// Appends count U+200A HAIR SPACE characters; nothing for a count of 0 or less.
void AppendHairSpaces(QString& text, std::int32_t count);

// Fill characters in front up to width; a text already as long is returned
// unchanged, never shortened.
QString PadLeft(const QString& text, std::int32_t width, QChar fill);
