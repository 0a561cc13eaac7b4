#pragma once

// The program's screen scale factor: pixels per inch divided by 96. Theme
// fonts and rectangles and the folder tree's geometry are scaled by it. Qt
// scales every window by itself, so the program keeps it at 1.0 and nothing
// is scaled twice; tests set other values to check the scaled geometry.
// Main thread only.

extern float DpiScaleFactor;

// A size the program set itself, taken back to the screen's own: value
// divided by factor in floating point, truncated toward zero (253 at 1.25
// gives 202).
int DivideByDpiScale(int value, float factor = DpiScaleFactor);
// value times factor, truncated toward zero (426 at 1.25 gives 532).
int MultiplyByDpiScale(int value, float factor = DpiScaleFactor);
