#include "lib/LibGenCanvas.h"

#include <algorithm>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include "platform/ImageList.h"
#include "platform/RtlText.h"

namespace {

constexpr QChar kEllipsis(0x2026);

QImage ScaledTo(const QImage& image, const QSize& size)
{
    return image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool HasTranslucentPixel(const QImage& image)
{
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) < 255)
                return true;
    }
    return false;
}

void DrawBlended(QPainter& canvas, const QPoint& at, const QImage& scaled)
{
    const QPainter::CompositionMode previous = canvas.compositionMode();
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.drawImage(at, scaled);
    canvas.setCompositionMode(previous);
}

// The image put onto magenta at the list's size, then stretched: what the
// plain (not blended) drawing shows.
void DrawPlain(QPainter& canvas, const QRect& rect, const QImage& image)
{
    QImage onMagenta(image.size(), QImage::Format_ARGB32_Premultiplied);
    onMagenta.fill(QColor(0xFF, 0x00, 0xFF));
    {
        QPainter p(&onMagenta);
        p.drawImage(0, 0, image);
    }
    const QPainter::CompositionMode previous = canvas.compositionMode();
    canvas.setCompositionMode(QPainter::CompositionMode_Source);
    canvas.drawImage(rect.topLeft(), ScaledTo(onMagenta, rect.size()));
    canvas.setCompositionMode(previous);
}

} // namespace

void DrawImageListIcon(TImageList& list, int index, QPainter& canvas, const QRect& rect, int mode)
{
    list.DrawingStyle = dsTransparent;
    list.BkColor = 0xFF00FF;
    const QImage image = list.Image(index);
    if (image.isNull() || rect.isEmpty())
        return;
    if (mode == 0) {
        DrawPlain(canvas, rect, image);
        return;
    }
    const QImage scaled = ScaledTo(image, rect.size());
    if (mode == 1 || HasTranslucentPixel(scaled))
        DrawBlended(canvas, rect.topLeft(), scaled);
    else
        DrawPlain(canvas, rect, image);
}

QString EllipsizeText(QPainter& canvas, int maxWidth, const QString& text, bool keepStart)
{
    return EllipsizeText(canvas.fontMetrics(), maxWidth, text, keepStart);
}

QString EllipsizeText(const QFontMetrics& metrics, int maxWidth, const QString& text, bool keepStart)
{
    const auto n = static_cast<int>(text.size());
    if (n == 0 || metrics.horizontalAdvance(text) <= maxWidth)
        return text;

    // One buffer for every candidate: this runs for each grid cell painted.
    QString candidate;
    candidate.reserve(n + 1);
    const auto makeStart = [&](int kept) {
        candidate.resize(0);
        candidate.append(QStringView(text).left(kept));
        candidate.append(kEllipsis);
    };
    // start counts from 1: the kept end runs from position start to the end.
    const auto makeEnd = [&](int start) {
        candidate.resize(0);
        candidate.append(kEllipsis);
        candidate.append(QStringView(text).mid(start - 1));
    };
    const auto fits = [&] { return metrics.horizontalAdvance(candidate) <= maxWidth; };

    // The bisections below need two candidate lengths at least; short texts
    // try theirs from the longest down.
    if (n <= 3) {
        if (keepStart) {
            for (int kept = n - 2; kept >= 1; --kept) {
                makeStart(kept);
                if (fits())
                    return candidate;
            }
        } else {
            for (int start = 2; start <= n; ++start) {
                makeEnd(start);
                if (fits())
                    return candidate;
            }
        }
        return QString(kEllipsis);
    }

    int lo = 1;
    int hi = n - 1;
    bool lastFitted = false;
    if (keepStart) {
        for (;;) {
            const int e = (hi - lo) / 2;
            const int mid = lo + e;
            makeStart(mid);
            lastFitted = fits();
            if (lastFitted) {
                lo = mid;
                if (hi - mid == 1)
                    break;
            } else {
                hi = mid;
                if (e == 1)
                    break;
            }
        }
        if (!lastFitted)
            makeStart(lo);
    } else {
        for (;;) {
            const int e = (hi - lo) / 2;
            const int start = hi - e;
            makeEnd(start);
            lastFitted = fits();
            if (lastFitted) {
                hi = start;
                if (start - lo == 1)
                    break;
            } else {
                lo = start;
                if (e == 1)
                    break;
            }
        }
        if (!lastFitted)
            makeEnd(hi);
    }
    return candidate;
}

QString BlankOfSameWidth(const QString& text, QPainter& canvas)
{
    const QFontMetrics metrics = canvas.fontMetrics();
    const int target = metrics.horizontalAdvance(text);
    QString blanks;
    int width = 0;
    if (width == target)
        return blanks;
    QString shorter;
    int shortfall = 0;
    while (width < target) {
        shorter = blanks;
        shortfall = target - width;
        blanks += QLatin1Char(' ');
        const int next = metrics.horizontalAdvance(blanks);
        if (next == target)
            return blanks;
        // A blank without width would never reach the target.
        if (next <= width)
            return blanks;
        width = next;
    }
    return shortfall < width - target ? shorter : blanks;
}

int FullLineHeight(const QFontMetrics& metrics)
{
    // Glyph boxes are measured from the baseline; bottom() is the lowest row
    // of ink below it.
    static const QString kLowGlyphs = QStringLiteral("_gjpqy|()[]{}Q,;");
    return std::max(metrics.height(), metrics.ascent() + metrics.boundingRect(kLowGlyphs).bottom() + 1);
}

void TextOut(QPainter& canvas, int x, int y, const QString& text)
{
    canvas.drawText(x, y + canvas.fontMetrics().ascent(), text);
}

void DrawCenteredLines(QPainter& canvas, const QString& text, const QRect& rect, int gap)
{
    // A final line break ends the last line and opens none.
    QStringList lines = SplitLines(text);
    const auto n = static_cast<int>(lines.size());
    if (n == 0)
        return;
    const QFontMetrics metrics = canvas.fontMetrics();
    // Every line of one font has the font's height.
    const int h = metrics.height();
    const int top = (rect.height() - gap * (n - 1) - n * h) / 2;
    for (int i = 0; i < n; ++i) {
        const int x = rect.left() + (rect.width() - metrics.horizontalAdvance(lines[i])) / 2;
        const int y = rect.top() + top + i * (h + gap);
        canvas.drawText(x, y + metrics.ascent(), lines[i]);
    }
}

QSize FitSizeInto(int width, int height, int maxWidth, int maxHeight)
{
    if (width <= maxWidth && height <= maxHeight)
        return {width, height};
    const double rw = static_cast<double>(width) / maxWidth;
    const double rh = static_cast<double>(height) / maxHeight;
    if (rw > rh)
        return {maxWidth, static_cast<int>(height / rw)};
    return {static_cast<int>(width / rh), maxHeight};
}
