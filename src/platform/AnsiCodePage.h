#pragma once

// The system's 8-bit ("ANSI") code page, for texts that files and the program
// store as single bytes without naming an encoding. Linux has no such code
// page; the program's 8-bit texts were written in Windows-1252, so that is the
// code page here. Pure functions, callable from any thread.

#include <cstddef>

#include <QByteArray>
#include <QString>

// count bytes taken as Windows-1252, each byte one character; zero bytes are
// kept. The five bytes that Windows-1252 leaves undefined map to the control
// characters of the same value, as Windows converts them.
QString AnsiToString(const char* bytes, std::size_t count);

// The text in Windows-1252, one byte a character; a character the code page
// lacks becomes "?", as Windows' default character.
QByteArray StringToAnsi(const QString& text);
