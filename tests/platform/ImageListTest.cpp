#include "platform/ImageList.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

QImage Solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

TEST(ImageList, AddClearAndSizes)
{
    TImageList list(4, 3, dsTransparent);
    EXPECT_EQ(list.Add(Solid(4, 3, Qt::red)), 0);
    // Another size is placed at the top-left of a transparent image and cut.
    EXPECT_EQ(list.Add(Solid(2, 5, Qt::green)), 1);
    ASSERT_EQ(list.Count(), 2);
    const QImage second = list.Image(1);
    EXPECT_EQ(second.size(), QSize(4, 3));
    EXPECT_EQ(second.pixelColor(1, 2), QColor(Qt::green));
    EXPECT_EQ(second.pixelColor(3, 0).alpha(), 0);
    EXPECT_TRUE(list.Image(2).isNull());
    EXPECT_TRUE(list.Image(-1).isNull());
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(ImageList, DrawBlendsThroughAlphaAndNormalFillsBackground)
{
    QImage icon(2, 1, QImage::Format_ARGB32);
    icon.setPixelColor(0, 0, QColor(0, 0, 255, 255));
    icon.setPixelColor(1, 0, QColor(0, 0, 0, 0));

    for (const bool normal : {false, true}) {
        TImageList list(2, 1, normal ? dsNormal : dsTransparent);
        list.BkColor = normal ? 0x00FF00 : clNone;
        list.Add(icon);
        QImage canvas = Solid(4, 1, Qt::white);
        QPainter painter(&canvas);
        list.Draw(painter, 1, 0, 0);
        list.Draw(painter, 1, 0, 5); // out of range: nothing
        painter.end();
        EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_EQ(canvas.pixelColor(1, 0), QColor(Qt::blue));
        EXPECT_EQ(canvas.pixelColor(2, 0), normal ? QColor(Qt::green) : QColor(Qt::white)) << normal;
    }
}
