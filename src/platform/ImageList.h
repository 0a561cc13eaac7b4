#pragma once

// A list of images of one fixed size, 32 bits a pixel with alpha, as the
// program's windows keep their icons and theme pictures. Controls hold a
// pointer to a list and never a copy, so a list that is cleared and refilled
// shows its new images everywhere. Needs no application object. Main thread
// only.

#include <vector>

#include <QImage>

#include "platform/Color.h"

class QPainter;

// How Draw puts an image down: normal fills the image's place with BkColor
// first (unless it is clNone), transparent blends the image over what is
// there. Either way the image is blended through its alpha.
enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };

constexpr TColor clNone = 0x1FFFFFFF;

class TImageList
{
public:
    TImageList(int width, int height, TDrawingStyle style);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }

    // Appends the image and returns its index. An image of another size is
    // placed at the top-left of a transparent image of the list's size,
    // cut where it is larger.
    int Add(const QImage& image);
    void Clear();

    // The image at index, in ARGB32 premultiplied; a null image when the
    // index is out of range.
    QImage Image(int index) const;

    // Draws the image at index with its top-left at (x, y); an index out of
    // range draws nothing.
    void Draw(QPainter& canvas, int x, int y, int index) const;

    TDrawingStyle DrawingStyle;
    TColor BkColor = clNone;

private:
    int width_;
    int height_;
    std::vector<QImage> images_;
};
