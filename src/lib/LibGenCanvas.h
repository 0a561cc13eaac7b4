#pragma once

// Drawing on a canvas (a QPainter) for the program's owner-drawn controls.
// Main thread only, as all drawing.

#include <QRect>

class QPainter;
class TImageList;

// Draws image `index` of the list scaled into rect. Mode 1 blends the scaled
// image over the canvas through its alpha channel (source over), so its
// transparent pixels leave the canvas as it was. The list's drawing style
// becomes transparent and its background colour 0xFF00FF, and stay so. An
// index out of range or an empty rect draws nothing; other modes draw
// nothing either.
void DrawImageListIcon(TImageList& list, int index, QPainter& canvas, const QRect& rect, int mode);
