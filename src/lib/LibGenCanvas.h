#pragma once

// Drawing on a canvas (a QPainter) for the program's owner-drawn controls,
// and fitting texts and sizes into a space. Widths and heights of texts are
// those of the painter's current font; nothing here changes it. Main thread
// only, as all drawing; FitSizeInto works on its arguments alone.

#include <QRect>
#include <QSize>
#include <QString>

class QFontMetrics;
class QPainter;
class TImageList;

// Draws image `index` of the list scaled into rect.
// - Mode 0 draws it over 0xFF00FF without blending: the image is first put
//   onto a magenta bitmap of the list's size, so its transparent pixels show
//   magenta.
// - Mode 1 blends the scaled image over the canvas through its alpha channel
//   (source over), so its transparent pixels leave the canvas as it was.
// - Any other mode blends as mode 1 when one pixel of the scaled image has an
//   alpha below 255 and draws as mode 0 when all are opaque.
// The list's drawing style becomes transparent and its background colour
// 0xFF00FF, and stay so. An index out of range or an empty rect draws nothing.
void DrawImageListIcon(TImageList& list, int index, QPainter& canvas, const QRect& rect, int mode);

// The text when it is at most maxWidth wide; otherwise a shortened text with
// the ellipsis (U+2026), keeping its start (at most n - 2 characters) or its
// end (at most n - 1 characters). The kept length is found by bisection, so
// only about log2(n) candidates are measured; the last candidate derived is
// not measured again. A text of three characters or fewer that does not fit
// gives the longest such candidate that fits, or the ellipsis alone.
QString EllipsizeText(QPainter& canvas, int maxWidth, const QString& text, bool keepStart);
QString EllipsizeText(const QFontMetrics& metrics, int maxWidth, const QString& text, bool keepStart);

// A run of blanks as close as can be to the width of text (a tie goes to the
// longer run). With a font whose blank has no width it ends with one blank.
QString BlankOfSameWidth(const QString& text, QPainter& canvas);

// The height a line of text needs in the font: its height, or more where the
// lowest glyphs (the underscore, g, j, p, q, y, brackets) reach below it, so
// that a line drawn right under it covers none of them.
int FullLineHeight(const QFontMetrics& metrics);

// Draws text with the top of its line at y, as a canvas writes text out
// (the painter's background mode decides whether its box is filled).
void TextOut(QPainter& canvas, int x, int y, const QString& text);

// Draws the lines of text (separated by CR, LF or CR LF) as a block centred
// in rect, gap pixels between lines. Nothing is clipped.
void DrawCenteredLines(QPainter& canvas, const QString& text, const QRect& rect, int gap);

// (width, height) scaled down into the box keeping the proportions, or
// unchanged when it fits. The box must not be empty.
QSize FitSizeInto(int width, int height, int maxWidth, int maxHeight);
