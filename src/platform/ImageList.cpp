#include "platform/ImageList.h"

#include <QPainter>

#include "platform/Font.h"

TImageList::TImageList(int width, int height, TDrawingStyle style)
    : DrawingStyle(style), width_(width), height_(height)
{
}

int TImageList::Add(const QImage& image)
{
    QImage stored = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (stored.width() != width_ || stored.height() != height_) {
        QImage sized(width_, height_, QImage::Format_ARGB32_Premultiplied);
        sized.fill(Qt::transparent);
        QPainter painter(&sized);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, stored);
        painter.end();
        stored = sized;
    }
    images_.push_back(stored);
    return Count() - 1;
}

void TImageList::Clear()
{
    images_.clear();
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return QImage();
    return images_[static_cast<std::size_t>(index)];
}

void TImageList::Draw(QPainter& canvas, int x, int y, int index) const
{
    if (index < 0 || index >= Count())
        return;
    if (DrawingStyle == dsNormal && BkColor != clNone)
        canvas.fillRect(x, y, width_, height_, ColorToQColor(BkColor));
    canvas.drawImage(x, y, images_[static_cast<std::size_t>(index)]);
}
