#include "lib/LibGenCanvas.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/ImageList.h"

// Mode 1 scales the image into the rectangle and blends it through its alpha:
// opaque pixels cover, transparent ones leave the canvas, half-transparent
// ones mix.
TEST(Canvas, DrawImageListIconMode1ScalesAndBlends)
{
    QImage icon(4, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y) {
        icon.setPixelColor(0, y, QColor(255, 0, 0, 255));
        icon.setPixelColor(1, y, QColor(255, 0, 0, 255));
        icon.setPixelColor(2, y, QColor(0, 0, 0, 0));
        icon.setPixelColor(3, y, QColor(0, 0, 0, 0));
    }
    TImageList list(4, 4, dsNormal);
    list.Add(icon);
    QImage half(4, 4, QImage::Format_ARGB32);
    half.fill(QColor(0, 0, 0, 128));
    list.Add(half);

    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    DrawImageListIcon(list, 0, painter, QRect(2, 2, 12, 8), 1);
    DrawImageListIcon(list, 1, painter, QRect(16, 16, 4, 4), 1);
    DrawImageListIcon(list, 7, painter, QRect(0, 0, 20, 20), 1); // out of range: nothing
    painter.end();

    EXPECT_EQ(canvas.pixelColor(1, 1), QColor(Qt::white));   // outside the rectangle
    EXPECT_EQ(canvas.pixelColor(3, 5), QColor(Qt::red));     // opaque half, scaled to 6 columns
    EXPECT_EQ(canvas.pixelColor(12, 5), QColor(Qt::white));  // transparent half
    EXPECT_EQ(canvas.pixelColor(13, 9), QColor(Qt::white));  // right edge of the transparent half
    EXPECT_EQ(canvas.pixelColor(3, 10), QColor(Qt::white));  // below the 8 rows
    const QColor mixed = canvas.pixelColor(17, 17);
    EXPECT_NEAR(mixed.red(), 127, 2);
    EXPECT_EQ(mixed.red(), mixed.blue());

    EXPECT_EQ(list.DrawingStyle, dsTransparent);
    EXPECT_EQ(list.BkColor, 0xFF00FF);
}
