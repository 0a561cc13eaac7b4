#include "lib/LibGenCanvas.h"

#include <QImage>
#include <QPainter>

#include "platform/ImageList.h"

void DrawImageListIcon(TImageList& list, int index, QPainter& canvas, const QRect& rect, int mode)
{
    list.DrawingStyle = dsTransparent;
    list.BkColor = 0xFF00FF;
    const QImage image = list.Image(index);
    if (image.isNull() || rect.isEmpty())
        return;
    if (mode != 1)
        return;
    const QImage scaled = image.size() == rect.size()
                              ? image
                              : image.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPainter::CompositionMode previous = canvas.compositionMode();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.drawImage(rect.topLeft(), scaled);
    canvas.setCompositionMode(previous);
}
