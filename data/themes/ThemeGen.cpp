// Draws every image of the default theme "VRX Blue" at build time: shapes and
// gradients in the theme's colours, each at the size its list or control
// uses, no text. The ribbon and the progress-cell frames are scrambled with
// the theme-picture key, as the program reads them. With --icons it draws the
// program's icon in the same colours instead, at the sizes of the desktop's
// icon theme: <folder>/<n>x<n>/apps/quenlowe.png.
//
// Usage: quenlowe_themegen <theme folder>
//        quenlowe_themegen --icons <icon theme folder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include "lib/CharCrypt.h"
#include "lib/LibGenEnclosed.h"
#include "themes/ThemeKey.h"

namespace {

const QColor kDeep(0x1F, 0x5F, 0xA8);
const QColor kMid(0x3B, 0x7D, 0xC8);
const QColor kLight(0xD5, 0xE4, 0xF5);
const QColor kPale(0xF6, 0xF9, 0xFC);
const QColor kInk(0x1B, 0x35, 0x52);
const QColor kGrey(0xB8, 0xC4, 0xD1);
const QColor kAccent(0xE0, 0x8A, 0x1E);

QString gRoot;
int gFailures = 0;

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void Save(const QImage& image, const QString& relative, const char* format)
{
    const QString path = gRoot + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, format)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++gFailures;
    }
}

void SavePngx(const QImage& image, const QString& relative)
{
    Save(image, relative, "PNG");
    ByteBuffer buffer;
    buffer.Init();
    if (XorFile(buffer, gRoot + QLatin1Char('/') + relative, GetThemePictureKey()) != 0) {
        std::fprintf(stderr, "cannot scramble %s\n", qPrintable(relative));
        ++gFailures;
    }
}

// A vertical gradient panel with a rounded border.
QImage Panel(int w, int h, const QColor& top, const QColor& bottom, int radius)
{
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, w, h), radius, radius);
    return image;
}

// The picture on a field of halo one pixel wider all round, so that it shows
// on any background: the main tabs are filled with the picture's own blue
// when selected and with a pale one otherwise.
QImage Outlined(const QImage& picture, const QColor& halo)
{
    QImage image = Canvas(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = picture.valid(x + dx, y + dy) && qAlpha(picture.pixel(x + dx, y + dy)) > 0;
            if (near)
                image.setPixelColor(x, y, halo);
        }
    QPainter p(&image);
    p.drawImage(0, 0, picture);
    return image;
}

// A small symbol: variant selects circle, square, diamond, triangle, ring,
// bars, cross, arc or dots, drawn in colour.
QImage Symbol(int w, int h, int variant, const QColor& colour)
{
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal m = std::max(1.0, std::min(w, h) * 0.12);
    const QRectF r(m, m, w - 2 * m, h - 2 * m);
    p.setPen(QPen(colour, std::max(1.0, std::min(w, h) / 10.0)));
    p.setBrush(colour);
    switch (variant % 9) {
    case 0: p.drawEllipse(r); break;
    case 1: p.drawRect(r); break;
    case 2: {
        QPainterPath path;
        path.moveTo(r.center().x(), r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.center().x(), r.bottom());
        path.lineTo(r.left(), r.center().y());
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case 3: {
        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.center().x(), r.top());
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case 4:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r);
        break;
    case 5:
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(r.left() + i * r.width() / 3, r.bottom() - r.height() * (i + 1) / 3, r.width() / 4,
                              r.height() * (i + 1) / 3));
        break;
    case 6:
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    case 7:
        p.setBrush(Qt::NoBrush);
        p.drawArc(r, 30 * 16, 300 * 16);
        break;
    default:
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(r.left() + r.width() * (i + 0.5) / 3, r.center().y()), r.width() / 9, r.width() / 9);
        break;
    }
    return image;
}

// A glyph: the four states (normal, disabled, pressed, down) side by side.
// The down state reads as switched on at a glance: the symbol on a lit
// field inside a strong frame, with a check mark in the corner; the other
// states show the bare symbol.
QImage Glyph(int size, int variant)
{
    QImage image(4 * size, size, QImage::Format_RGB32);
    image.fill(kPale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor states[4] = {kMid, kGrey, kDeep, kDeep};
    const qreal frame = std::max(2.0, size / 16.0);
    for (int s = 0; s < 4; ++s) {
        const QRectF cell(s * size, 0, size, size);
        if (s == 3) {
            p.setPen(QPen(kDeep, frame));
            p.setBrush(kLight);
            p.drawRoundedRect(cell.adjusted(frame / 2, frame / 2, -frame / 2, -frame / 2), size / 8.0, size / 8.0);
        }
        const int inset = s == 3 ? int(size * 0.14) : int(size * 0.06);
        p.drawImage(QRectF(cell.left() + inset, inset, size - 2 * inset, size - 2 * inset),
                    Symbol(size, size, variant, states[s]));
        if (s == 3) {
            // The check mark on a round badge at the bottom right.
            const qreal r = size * 0.22;
            const QPointF centre(cell.right() - r - frame, cell.bottom() - r - frame);
            p.setPen(QPen(kPale, std::max(1.0, size / 32.0)));
            p.setBrush(kAccent);
            p.drawEllipse(centre, r, r);
            QPen tick(Qt::white, std::max(1.5, r / 3.0));
            tick.setCapStyle(Qt::RoundCap);
            tick.setJoinStyle(Qt::RoundJoin);
            p.setPen(tick);
            p.setBrush(Qt::NoBrush);
            QPainterPath mark;
            mark.moveTo(centre + QPointF(-r * 0.5, 0));
            mark.lineTo(centre + QPointF(-r * 0.1, r * 0.4));
            mark.lineTo(centre + QPointF(r * 0.5, -r * 0.4));
            p.drawPath(mark);
        }
    }
    return image;
}

// A check box: 0 unchecked, 1 checked, 2 partly checked; disabled in grey.
QImage CheckBox(int state, bool disabled)
{
    QImage image = Canvas(15, 15);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = disabled ? kGrey : kDeep;
    p.setPen(QPen(ink, 1.2));
    p.setBrush(disabled ? kPale : QColor(Qt::white));
    p.drawRoundedRect(QRectF(1.5, 1.5, 12, 12), 2, 2);
    if (state == 1) {
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(4, 7.5), QPointF(6.5, 10.5));
        p.drawLine(QPointF(6.5, 10.5), QPointF(11, 4.5));
    } else if (state == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(4.5, 4.5, 6, 6));
    }
    return image;
}

// Frame n of count: an arc turning around the cell's centre.
QImage Frame(int n, int count)
{
    QImage image = Canvas(66, 66);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kLight, 6));
    p.drawEllipse(QRectF(9, 9, 48, 48));
    QPen pen(kDeep, 6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(QRectF(9, 9, 48, 48), -n * 360 * 16 / count, 100 * 16);
    return image;
}

void DrawCommon()
{
    {
        QImage ribbon = Panel(1200, 64, kDeep, kMid, 0);
        QPainter p(&ribbon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 6; ++i) {
            p.setBrush(QColor(255, 255, 255, 18 + 6 * i));
            p.drawEllipse(QPointF(900 + 50 * i, 32), 120 - 15 * i, 120 - 15 * i);
        }
        p.end();
        SavePngx(ribbon, QStringLiteral("Common/Ribbon/Ribbon.pngx"));
    }
    Save(Panel(700, 180, kLight, kPale, 8), QStringLiteral("Common/imFond.png"), "PNG");
    Save(Panel(700, 180, QColor(0xE6, 0xE9, 0xED), kPale, 8), QStringLiteral("Common/imFondGrey.png"), "PNG");
    Save(Symbol(32, 32, 0, kDeep), QStringLiteral("Common/ModeChecked.png"), "PNG");
    Save(Symbol(32, 32, 4, kGrey), QStringLiteral("Common/ModeUnchecked.png"), "PNG");
    Save(Panel(240, 240, kLight, kPale, 12), QStringLiteral("Common/imScanConfig.png"), "PNG");
    Save(Panel(220, 420, kMid, kLight, 0), QStringLiteral("Common/imXxxLeft.png"), "PNG");
    Save(Glyph(48, 0), QStringLiteral("Common/SelectGP/Photos.bmp"), "BMP");
    Save(Glyph(48, 3), QStringLiteral("Common/SelectGP/Videos.bmp"), "BMP");
    Save(Glyph(48, 7), QStringLiteral("Common/SelectGP/Audios.bmp"), "BMP");
    const char* start[] = {"0-Disabled", "1-RollOver", "2-Default", "3-Down"};
    const QColor startTop[] = {kGrey, kMid, kDeep, kInk};
    for (int i = 0; i < 4; ++i)
        Save(Panel(140, 47, startTop[i], startTop[i].darker(120), 10),
             QStringLiteral("Common/Start/%1.png").arg(QLatin1String(start[i])), "PNG");
    for (int i = 0; i < 9; ++i)
        Save(Outlined(Symbol(24, 24, i, kDeep), kPale), QStringLiteral("Common/MainTabs/%1.png").arg(i), "PNG");
    for (int i = 0; i < 6; ++i)
        Save(CheckBox(i % 3, i >= 3), QStringLiteral("Common/TreeExCheckBox/%1.png").arg(i), "PNG");
}

void DrawScan()
{
    Save(Panel(220, 320, kMid, kLight, 0), QStringLiteral("Scan/imLeft/imLeft.png"), "PNG");
    Save(Panel(320, 20, kMid, kDeep, 4), QStringLiteral("Scan/Progress/0-Normal.png"), "PNG");
    const char* column0[] = {"00-GroupId", "01-NumFiles", "02-VolDupl"};
    for (int i = 0; i < 3; ++i)
        Save(Symbol(18, 20, i + 1, kDeep), QStringLiteral("Scan/ilColumn0/%1.png").arg(QLatin1String(column0[i])),
             "PNG");
    Save(Panel(320, 160, kPale, kLight, 6), QStringLiteral("Scan/Stats/Sheets/imStatsFiles.png"), "PNG");
    Save(Panel(320, 160, kLight, kPale, 6), QStringLiteral("Scan/Stats/Sheets/imStatsFolders.png"), "PNG");
    const char* statsTabs[] = {"0-imFiles", "1-imHisto", "2-imHisto", "3-imFolders"};
    for (int i = 0; i < 4; ++i)
        Save(Symbol(9, 8, i == 3 ? 1 : 5 * (i != 0), kDeep),
             QStringLiteral("Scan/Stats/ilTabs/%1.png").arg(QLatin1String(statsTabs[i])), "PNG");
    const int frames = 60;
    for (int n = 0; n < frames; ++n)
        SavePngx(Frame(n, frames),
                 QStringLiteral("Scan/ProgressCell/Anim/%1.pngx").arg(PadLeft(QString::number(n), 3, QLatin1Char('0'))));
    const char* tab[] = {"0-Default", "1-Selected", "2-Rollover"};
    const QColor tabTop[] = {kLight, kDeep, kMid};
    for (int i = 0; i < 3; ++i)
        Save(Panel(200, 40, tabTop[i], tabTop[i].darker(110), 6),
             QStringLiteral("Scan/ilTab/%1.png").arg(QLatin1String(tab[i])), "PNG");
    const char* close[] = {"0-Default", "1-Rollover", "2-Down"};
    const QColor closeInk[] = {kGrey, kAccent, kInk};
    for (int i = 0; i < 3; ++i)
        Save(Symbol(18, 18, 6, closeInk[i]), QStringLiteral("Scan/ilTabClose/%1.png").arg(QLatin1String(close[i])),
             "PNG");
    const char* kinds[] = {"0-FileX", "1-Image", "2-Video", "3-Audio"};
    const int kindShape[] = {1, 0, 3, 7};
    for (int i = 0; i < 4; ++i) {
        Save(Symbol(48, 60, kindShape[i], kDeep), QStringLiteral("Scan/ilIconGP/Normal/%1.png").arg(QLatin1String(kinds[i])),
             "PNG");
        Save(Symbol(24, 30, kindShape[i], kDeep), QStringLiteral("Scan/ilIconGP/Small/%1.png").arg(QLatin1String(kinds[i])),
             "PNG");
    }
    Save(Symbol(16, 16, 3, kAccent), QStringLiteral("Scan/IconCells/0-Anomaly.png"), "PNG");
    Save(Glyph(24, 5), QStringLiteral("Scan/PauseStop/Pause.bmp"), "BMP");
    Save(Glyph(24, 1), QStringLiteral("Scan/PauseStop/Stop.bmp"), "BMP");
    Save(Glyph(24, 0), QStringLiteral("Scan/ilFilterGP/FilterImage.bmp"), "BMP");
    Save(Glyph(24, 3), QStringLiteral("Scan/ilFilterGP/FiltersVideo.bmp"), "BMP");
    Save(Glyph(24, 7), QStringLiteral("Scan/ilFilterGP/FiltersAudio.bmp"), "BMP");
    Save(Glyph(24, 2), QStringLiteral("Scan/ilFilterFileX/FilterFiles.bmp"), "BMP");
    Save(Glyph(24, 8), QStringLiteral("Scan/ilFilterFileX/FilterFolders.bmp"), "BMP");
}

// The program's icon: two sheets, the front one marked as the same as the
// one behind, on the ribbon's gradient. Drawn on a 256-unit grid.
QImage Icon(int size)
{
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    QLinearGradient g(0, 0, 0, 256);
    g.setColorAt(0, kMid);
    g.setColorAt(1, kDeep);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
    p.setBrush(kLight);
    p.drawRoundedRect(QRectF(48, 36, 116, 148), 14, 14);
    p.setPen(QPen(kInk, 4));
    p.setBrush(kPale);
    p.drawRoundedRect(QRectF(92, 72, 116, 148), 14, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(118, 118, 64, 18), 6, 6);
    p.drawRoundedRect(QRectF(118, 156, 64, 18), 6, 6);
    return image;
}

void DrawIcons()
{
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        Save(Icon(size), QStringLiteral("%1x%1/apps/quenlowe.png").arg(size), "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    const bool icons = argc == 3 && std::strcmp(argv[1], "--icons") == 0;
    if (argc != 2 && !icons) {
        std::fprintf(stderr, "usage: %s <theme folder>\n       %s --icons <icon theme folder>\n", argv[0], argv[0]);
        return 2;
    }
    gRoot = QString::fromLocal8Bit(argv[argc - 1]);
    if (icons) {
        DrawIcons();
    } else {
        DrawCommon();
        DrawScan();
    }
    return gFailures == 0 ? 0 : 1;
}
