#pragma once

// The theme's value types: a font (name, size, style, colour), a control
// rectangle at 96 dpi with its colour, and a pair of numbers; their text
// forms in "Theme.ini", the parsers and the operations that apply them.
//
// Text forms (the first match anywhere in the text counts; numbers decimal,
// style and colour hexadecimal after "0x"; colours written 0xRRGGBB):
//   font       "(Arial, 9, 0x00, 0x000000)": name, [+|-]size, style, colour
//   rectangle  "(10, 20, 100, 30, 0xFFFFFF)": left, top, width, height, colour
//   pair       "(3, 1)"
// Main thread only.

#include <cstdint>

#include <QString>

#include "platform/Color.h"

class QWidget;
struct TFont;

// Style bits of TThemeFont::Style.
constexpr std::uint8_t kThemeFontBold = 1;
constexpr std::uint8_t kThemeFontItalic = 2;
constexpr std::uint8_t kThemeFontUnderline = 4;
constexpr std::uint8_t kThemeFontStrikeOut = 8;

// Flags of ApplyThemeFont.
constexpr int kThemeFontName = 1;
constexpr int kThemeFontSize = 2;
constexpr int kThemeFontColor = 4;
constexpr int kThemeFontStyle = 8;
constexpr int kThemeFontAll = 15;

struct TThemeFont
{
    // Empty leaves the font's name as it is.
    QString Name;
    // '+' adds Size to the font's size, '-' subtracts it; any other value
    // (0: no sign) makes Size the size itself.
    char SizeSign = 0;
    std::int32_t Size = 0;
    std::uint8_t Style = 0;
    // -1 leaves the font's colour as it is.
    TColor Color = 0;
};

struct TThemeRect
{
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TColor Color = 0;
};

struct TThemePair
{
    std::int32_t Before = 0;
    std::int32_t After = 0;
};

// A text that does not match gives Arial, 10, no sign, no style, red, so a
// broken font line shows on screen. A colour that does not convert gives red;
// 0xFFFFFFFF gives -1. A size or style group that matches but does not
// convert (empty, a bare "0x", beyond 32 bits) throws EConvertError.
TThemeFont ParseThemeFont(const QString& text);

// A text that does not match gives four zeros and black. A colour that does
// not convert gives red; 0xFFFFFFFF is white. A number group that does not
// convert (an empty one, beyond 32 bits) throws EConvertError.
TThemeRect ParseThemeRect(const QString& text);

// (0, 0) when the text does not match; a group that does not convert throws
// EConvertError.
TThemePair ParseThemePair(const QString& text);

// Applies the parts of value chosen by flags (kThemeFont*) to font. A
// resulting size of 0 or less leaves the point size unchanged (Qt refuses
// it). With a factor other than 1 and a screen scale factor other than 1 the
// size is scaled down further for high-dpi screens.
void ApplyThemeFont(TFont& font, const TThemeFont& value, int flags, float factor);

// Sets left, top, width and height scaled by the screen scale factor, then
// the control's background colour.
void ApplyThemeRect(QWidget& control, const TThemeRect& value);
