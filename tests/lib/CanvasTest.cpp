#include "lib/LibGenCanvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <QFontMetrics>
#include <QPaintEngine>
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

namespace {

constexpr QChar kEllipsis(0x2026);

QFont TestFont(int pixelSize = 12)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    return font;
}

// An image list of one 4 x 4 icon: opaque blue with one half-transparent red
// pixel at (0, 0).
TImageList OneHalfPixelIcon()
{
    QImage icon(4, 4, QImage::Format_ARGB32);
    icon.fill(QColor(0, 0, 255, 255));
    icon.setPixelColor(0, 0, QColor(255, 0, 0, 128));
    TImageList list(4, 4, dsNormal);
    list.Add(icon);
    return list;
}

QImage Drawn(TImageList& list, int mode)
{
    QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    DrawImageListIcon(list, 0, painter, QRect(2, 2, 4, 4), mode);
    return canvas;
}

} // namespace

// Mode 0 puts the icon on magenta and copies it without blending: a
// transparent pixel shows magenta, whatever the canvas held.
TEST(Canvas, DrawImageListIconMode0ShowsMagentaUnderTransparentPixels)
{
    QImage icon(2, 2, QImage::Format_ARGB32);
    icon.fill(QColor(0, 0, 0, 0));
    icon.setPixelColor(0, 0, QColor(0, 255, 0, 255));
    TImageList list(2, 2, dsNormal);
    list.Add(icon);
    QImage canvas(6, 6, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    DrawImageListIcon(list, 0, painter, QRect(1, 1, 2, 2), 0);
    painter.end();
    EXPECT_EQ(canvas.pixelColor(1, 1), QColor(0, 255, 0));
    EXPECT_EQ(canvas.pixelColor(2, 2), QColor(255, 0, 255));
    EXPECT_EQ(canvas.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(list.BkColor, 0xFF00FF);
}

// The scanning mode blends as soon as one pixel is half transparent: that
// pixel mixes with the canvas (white), not with magenta as mode 0 gives.
TEST(Canvas, DrawImageListIconScanningModeBlendsOnOneTranslucentPixel)
{
    TImageList list = OneHalfPixelIcon();
    const QImage scanning = Drawn(list, 2);
    const QImage plain = Drawn(list, 0);
    const QColor blended = scanning.pixelColor(2, 2);
    EXPECT_NEAR(blended.red(), 255, 2);
    EXPECT_NEAR(blended.green(), 127, 2);
    EXPECT_NEAR(blended.blue(), 127, 2);
    const QColor onMagenta = plain.pixelColor(2, 2);
    EXPECT_NEAR(onMagenta.red(), 255, 2);
    EXPECT_NEAR(onMagenta.green(), 0, 2);
    EXPECT_NEAR(onMagenta.blue(), 127, 2);
    EXPECT_EQ(scanning.pixelColor(5, 5), QColor(Qt::blue));

    // Every pixel opaque: drawn plainly, the same as mode 0.
    QImage opaque(4, 4, QImage::Format_ARGB32);
    opaque.fill(QColor(10, 20, 30, 255));
    TImageList solid(4, 4, dsNormal);
    solid.Add(opaque);
    EXPECT_EQ(Drawn(solid, 7), Drawn(solid, 0));
}

// The longest candidate of the bisection's range that fits, measured one by
// one: what the bisection must find. When none fits, the shortest of the
// range is given unmeasured: the start's first character, the end's last two.
QString BruteForceEllipsis(const QFontMetrics& fm, int w, const QString& text, bool keepStart)
{
    const auto n = static_cast<int>(text.size());
    if (fm.horizontalAdvance(text) <= w)
        return text;
    if (keepStart) {
        for (int k = n - 2; k >= 1; --k)
            if (fm.horizontalAdvance(text.left(k) + kEllipsis) <= w)
                return text.left(k) + kEllipsis;
        return text.left(1) + kEllipsis;
    }
    for (int k = n - 1; k >= 2; --k)
        if (fm.horizontalAdvance(kEllipsis + text.right(k)) <= w)
            return kEllipsis + text.right(k);
    return kEllipsis + text.right(2);
}

TEST(Canvas, EllipsizeTextFindsTheLongestFittingCandidate)
{
    const QFontMetrics fm(TestFont());
    const QString texts[] = {QStringLiteral("abcd"), QStringLiteral("The quick brown fox jumps over the lazy dog"),
                             QStringLiteral("C:/some/rather/long/folder/name/with/a/file.jpg"),
                             QStringLiteral("iiiiiiiiiiWWWWWWWWWWiiiiiiiiii")};
    for (const QString& text : texts) {
        const int full = fm.horizontalAdvance(text);
        for (int w = 0; w <= full + 2; ++w) {
            for (bool keepStart : {true, false}) {
                SCOPED_TRACE((text + QStringLiteral(" w=%1 keepStart=%2").arg(w).arg(keepStart)).toStdString());
                EXPECT_EQ(EllipsizeText(fm, w, text, keepStart), BruteForceEllipsis(fm, w, text, keepStart));
            }
        }
    }
}

TEST(Canvas, EllipsizeTextEdges)
{
    const QFontMetrics fm(TestFont());
    EXPECT_EQ(EllipsizeText(fm, 0, QString(), true), QString());
    EXPECT_EQ(EllipsizeText(fm, 500, QStringLiteral("fits"), false), QStringLiteral("fits"));

    // Never more than n - 2 characters kept at the start, even when n - 1 fit;
    // n - 1 at the end. U+2031 is wider than the ellipsis.
    const QString wide(QChar(0x2031));
    const QString wideEnd = QStringLiteral("abcdefghij") + wide + wide;
    const int startFits = fm.horizontalAdvance(wideEnd.left(11) + kEllipsis);
    ASSERT_LT(startFits, fm.horizontalAdvance(wideEnd));
    EXPECT_EQ(EllipsizeText(fm, startFits, wideEnd, true), wideEnd.left(10) + kEllipsis);
    const QString wideStart = wide + wide + QStringLiteral("abcdefghij");
    const int endFits = fm.horizontalAdvance(kEllipsis + wideStart.right(11));
    ASSERT_LT(endFits, fm.horizontalAdvance(wideStart));
    EXPECT_EQ(EllipsizeText(fm, endFits, wideStart, false), kEllipsis + wideStart.right(11));

    // Texts of three characters or fewer that do not fit end too.
    const int ellipsisOnly = fm.horizontalAdvance(kEllipsis);
    struct Case
    {
        QString text;
        int width;
        bool keepStart;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("WWW"), 0, true, QString(kEllipsis)},
        {QStringLiteral("WWW"), 0, false, QString(kEllipsis)},
        {QStringLiteral("WW"), 0, true, QString(kEllipsis)},
        {QStringLiteral("W"), 0, false, QString(kEllipsis)},
        {QStringLiteral("WiW"), fm.horizontalAdvance(QStringLiteral("W") + kEllipsis), true,
         QStringLiteral("W") + kEllipsis},
        {wide + QStringLiteral("iW"), fm.horizontalAdvance(kEllipsis + QStringLiteral("iW")), false,
         kEllipsis + QStringLiteral("iW")},
        {wide + QStringLiteral("iW"), ellipsisOnly, false, QString(kEllipsis)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EllipsizeText(fm, c.width, c.text, c.keepStart), c.expected);
    }
}

TEST(Canvas, BlankOfSameWidth)
{
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(TestFont());
    EXPECT_EQ(BlankOfSameWidth(QString(), painter), QString());
    EXPECT_EQ(BlankOfSameWidth(QStringLiteral("   "), painter), QStringLiteral("   "));
    const QString text = QStringLiteral("Some text");
    const QFontMetrics fm = painter.fontMetrics();
    const QString blanks = BlankOfSameWidth(text, painter);
    ASSERT_FALSE(blanks.isEmpty());
    EXPECT_EQ(blanks.count(QLatin1Char(' ')), blanks.size());
    const int target = fm.horizontalAdvance(text);
    const int off = std::abs(fm.horizontalAdvance(blanks) - target);
    EXPECT_LE(off, std::abs(fm.horizontalAdvance(blanks + QLatin1Char(' ')) - target));
    EXPECT_LE(off, std::abs(fm.horizontalAdvance(blanks.left(blanks.size() - 1)) - target));

    // A font whose blank has no width still ends.
    painter.setFont(TestFont(1));
    if (painter.fontMetrics().horizontalAdvance(QStringLiteral(" ")) != 0)
        GTEST_SKIP() << "no font with a blank of no width here";
    const QString wide = QStringLiteral("WWWWWWWWWWWWWWWWWWWW");
    ASSERT_GT(painter.fontMetrics().horizontalAdvance(wide), 0);
    EXPECT_EQ(BlankOfSameWidth(wide, painter), QStringLiteral(" "));
}

namespace {

// A paint device that records where texts are drawn (the baseline's start).
class TTextRecorder : public QPaintDevice
{
public:
    struct Drawn
    {
        QPointF at;
        QString text;
    };

    QPaintEngine* paintEngine() const override { return &engine_; }
    std::vector<Drawn>& Texts() { return engine_.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 400;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class TEngine : public QPaintEngine
    {
    public:
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override { texts.push_back({p, item.text()}); }
        Type type() const override { return User; }
        std::vector<Drawn> texts;
    };
    mutable TEngine engine_;
};

} // namespace

TEST(Canvas, DrawCenteredLinesCentresTheBlock)
{
    TTextRecorder device;
    QPainter painter(&device);
    // A font 20 pixels high, as the program's cells use.
    QFont font = TestFont(16);
    painter.setFont(font);
    for (int size = 10; painter.fontMetrics().height() != 20 && size < 30; ++size) {
        font.setPixelSize(size);
        painter.setFont(font);
    }
    const QFontMetrics fm = painter.fontMetrics();
    ASSERT_EQ(fm.height(), 20);

    const QRect rect(10, 30, 200, 100);
    DrawCenteredLines(painter, QStringLiteral("first\r\nsecond line"), rect, 4);
    DrawCenteredLines(painter, QString(), rect, 4); // no lines: nothing
    painter.end();
    const auto& texts = device.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, QStringLiteral("first"));
    EXPECT_EQ(texts[0].at.y() - fm.ascent(), 30 + 28);
    EXPECT_EQ(texts[1].at.y() - fm.ascent(), 30 + 52);
    EXPECT_EQ(texts[0].at.x(), 10 + (200 - fm.horizontalAdvance(QStringLiteral("first"))) / 2);
    EXPECT_EQ(texts[1].at.x(), 10 + (200 - fm.horizontalAdvance(QStringLiteral("second line"))) / 2);
}

TEST(Canvas, FitSizeInto)
{
    struct Case
    {
        int w, h, maxW, maxH;
        QSize expected;
    };
    const Case cases[] = {
        {4000, 3000, 1920, 1080, {1440, 1080}},
        {800, 600, 1920, 1080, {800, 600}},
        {3000, 500, 1000, 1000, {1000, 166}},
        {1000, 1000, 500, 500, {500, 500}}, // a tie scales by the height
        {1920, 1080, 1920, 1080, {1920, 1080}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitSizeInto(c.w, c.h, c.maxW, c.maxH), c.expected) << c.w << "x" << c.h;
}
