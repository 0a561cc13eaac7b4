#pragma once

// The theme-picture key: every ".pngx" file of a theme (the ribbon and the
// progress-cell frames) is a PNG whose byte i is XORed with key byte
// (i modulo 991). Kept scrambled in the program file.

#include <QByteArray>

constexpr int kThemePictureKeyLength = 991;

// The 991 bytes of the key, made anew at each call.
QByteArray GetThemePictureKey();
