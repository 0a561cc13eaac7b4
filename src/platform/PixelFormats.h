#pragma once

// The pixel formats the program names for its bitmaps and JPEG images, and
// what a bitmap's alpha bytes mean, with the names of the Windows graphics
// library it was written for.

enum TPixelFormat : int { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

enum TJPEGPixelFormat : int { jf24Bit, jf8Bit };

// afIgnored: the fourth byte of a 32-bit pixel is no channel; afDefined: it is
// the pixel's alpha; afPremultiplied: alpha, with the colours multiplied by it.
enum TAlphaFormat { afIgnored, afDefined, afPremultiplied };
