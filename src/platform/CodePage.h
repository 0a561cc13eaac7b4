#pragma once

// The 8-bit code pages of the language tables: 1252 (western), 1250
// (central European), 1251 (Cyrillic) through tables of ours, and the
// double-byte 932 (Japanese) and 949 (Korean) through iconv. In the
// single-byte pages every byte has a character (an undefined byte is the
// control character of its value), so bytes -> text -> bytes is exact; the
// double-byte pages refuse a sequence without a character. No process-wide
// code page: the caller names it each time. Callable from any thread.

#include <QByteArray>
#include <QString>

bool IsKnownCodePage(int codePage);

// False for an unknown code page or bytes it cannot read; text is then
// undefined.
bool CodePageToString(int codePage, const QByteArray& bytes, QString& text);

// False for an unknown code page or a character the code page lacks.
bool StringToCodePage(int codePage, const QString& text, QByteArray& bytes);
