#pragma once

// The program's screen scale factor: pixels per inch divided by 96. Theme
// fonts and rectangles and the folder tree's geometry are scaled by it. Qt
// scales every window by itself, so the program keeps it at 1.0 and nothing
// is scaled twice; tests set other values to check the scaled geometry.
// Main thread only.

extern float DpiScaleFactor;
