#pragma once

// Loose comparison of names and tags: normalised forms (spaces removed,
// accents folded, lower case) and a bounded edit distance. Every operation
// works on UTF-16 units, so a character outside the basic plane counts as two.

#include <cstdint>

#include <QChar>
#include <QString>

// Flags of NormalizeString, applied in this order.
constexpr std::int32_t kNormalizeRemoveSpaces = 1; // U+0020 only
constexpr std::int32_t kNormalizeFoldAccents = 2;
constexpr std::int32_t kNormalizeLowerCase = 4;

// An accented Latin letter of U+00C0 to U+017E as its plain ASCII letter, case
// kept; every other unit (Æ, Ø, ß, ð, Œ, ...) unchanged.
QChar FoldAccent(QChar c);

// Lower-casing follows the Unicode rules, the same in every locale, so a
// normalised name compares alike on every machine.
QString NormalizeString(const QString& text, std::int32_t flags);

// Ordinal comparison of UTF-16 units with A to Z taken as a to z: -1, 0 or 1.
int CompareText(const QString& a, const QString& b);

// True when a and b are at most maxEdits edits apart; with maxEdits 0 they
// must be equal but for the case of A to Z. A negative maxEdits is never met.
bool EqualWithinDistance(const QString& a, const QString& b, std::int32_t maxEdits);

// Unit-cost edit distance (insert, delete, substitute), exact units, memory
// for m + 1 counters. A negative count is taken as 0.
std::uint32_t LevenshteinDistance(const QChar* s1, std::int32_t m, const QChar* s2, std::int32_t n);
