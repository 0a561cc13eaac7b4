#include "themes/ThemeDraw.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QRect>
#include <QTabBar>

#include "lib/LibClassColorHSL.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "platform/Font.h"
#include "platform/ImageList.h"
#include "themes/Themes.h"
#include "themes/ThemeValues.h"

namespace {

// The text as shown: a lone '&' only marks the next letter as the item's
// key, "&&" stands for one '&'.
QString ShownText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && ++i == text.size())
            break;
        shown += text[i];
    }
    return shown;
}

// Writes text with its top-left at (x, y), in the canvas's measure.
void TextOut(QPainter& canvas, int x, int y, const QString& text)
{
    canvas.drawText(QPoint(x, y + canvas.fontMetrics().ascent()), text);
}

} // namespace

void DrawThemedMenuItem(const QAction& item, QPainter& canvas, const QRect& rect, bool selected)
{
    const QMenu* menu = ParentMenu(item);
    const TImageList* images = menu != nullptr ? MenuImages(*menu) : nullptr;
    TFont font{canvas.font(), QColorToColor(canvas.pen().color())};
    ApplyThemeFont(font, gTheme.MenuFont, kThemeFontAll, 1.0f);
    canvas.setFont(font.Font);
    canvas.setRenderHint(QPainter::Antialiasing, false);

    const bool enabled = item.isEnabled();
    TColor back = gTheme.MenuColorBack;
    TColor frame = gTheme.MenuColorBack;
    TColor text = enabled ? font.Color : gTheme.MenuColorDisabledFont;
    if (selected && enabled) {
        back = gTheme.MenuColorSelectedBack;
        frame = ShiftColorHSL(gTheme.MenuColorSelectedBack, -0.3f, 0.2f, 0.0f);
        text = gTheme.MenuColorSelectedFont;
    } else if (selected) {
        back = ShiftColorHSL(StretchColorHSL(gTheme.MenuColorBack, -0.1f, 0.0f, 0.0f), 0.0f, -0.6f, 0.0f);
        frame = ShiftColorHSL(gTheme.MenuColorSelectedBack, 0.0f, -0.7f, 0.0f);
        text = gTheme.MenuColorDisabledFont;
    }

    canvas.fillRect(rect, ColorToQColor(back));
    canvas.setPen(QPen(ColorToQColor(frame), 1));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect.adjusted(0, 0, -1, -1));

    if (gTheme.MenuLeftBorder) {
        // The strip ends at x = 24 whatever the item's left.
        QRect strip(QPoint(rect.left(), rect.top()), QPoint(23, rect.bottom()));
        if (selected)
            strip.adjust(1, 1, 0, -1);
        const TColor stripColor = ShiftColorHSL(back, -0.05f, 0.0f, 0.0f);
        canvas.fillRect(strip, ColorToQColor(stripColor));
        TColor line = ShiftColorHSL(stripColor, -0.1f, 0.0f, 0.0f);
        if (selected) {
            TColorHSL backHsl;
            backHsl.SetRGB(back);
            TColorHSL lineHsl;
            lineHsl.SetRGB(line);
            backHsl.SetHSL(backHsl.H, backHsl.S, lineHsl.L);
            line = backHsl.Color;
        }
        canvas.fillRect(QRect(24, strip.top(), 1, strip.height()), ColorToQColor(line));
    }

    if (item.isSeparator() || item.text() == QStringLiteral("-")) {
        const int width = rect.width() - 28 - 3;
        if (width > 0)
            canvas.fillRect(QRect(rect.left() + 28, rect.top() + 2, width, 1), ColorToQColor(0xD7D7D7));
    } else {
        canvas.setPen(ColorToQColor(text));
        TextOut(canvas, rect.left() + 28, rect.top() + 2, ShownText(item.text()));
    }

    const int image = MenuItemImageIndex(item);
    if (images != nullptr && image != -1) {
        images->Draw(canvas, rect.left() + 3, rect.top() + 3, image);
        return;
    }
    if (item.isChecked()) {
        const QRect mark(rect.left() + 9, rect.top() + 8, 5, 5);
        const QColor color = ColorToQColor(text);
        const QActionGroup* group = item.actionGroup();
        if (group != nullptr && group->exclusionPolicy() != QActionGroup::ExclusionPolicy::None) {
            // The dot: the square without its corners.
            canvas.fillRect(mark.adjusted(1, 0, -1, 0), color);
            canvas.fillRect(mark.adjusted(0, 1, 0, -1), color);
        } else {
            canvas.fillRect(mark, color);
        }
    }
}

void DrawThemedTab(TPageControl& control, QPainter& canvas, int index, const QRect& rect,
                   const TThemeTabParams& params)
{
    canvas.save();
    TFont font{canvas.font(), QColorToColor(canvas.pen().color())};
    ApplyThemeFont(font, gTheme.TabFont, kThemeFontAll, 1.0f);
    canvas.setFont(font.Font);

    const bool selected = index == control.currentIndex();
    const QPoint textOffset = selected ? params.SelectedTextOffset : params.TextOffset;
    const QPoint imageOffset = selected ? params.SelectedImageOffset : params.ImageOffset;
    const int pad = params.Images != nullptr ? params.Images->Width() + 2 : 10;
    const TColor back = selected ? params.SelectedBack : gTheme.ColorTabNotSelectedBack;
    const TColor text = selected ? gTheme.ColorTabSelectedFont : gTheme.ColorTabNotSelectedFont;

    // Measured on the canvas: an image has a resolution of its own.
    const int h = canvas.fontMetrics().height();
    canvas.fillRect(rect, ColorToQColor(back));
    canvas.setClipRect(rect);
    canvas.setPen(ColorToQColor(text));
    TextOut(canvas, rect.left() + pad + textOffset.x(), rect.top() + (rect.height() - h) / 2 + textOffset.y() - 1,
            ShownText(params.Caption));

    if (params.Images != nullptr) {
        int shiftX = 4;
        int shiftY = 0;
        if (control.TabStyle() == TPageControl::tsTabs) {
            shiftX = selected ? 10 : 6;
            shiftY = selected ? 0 : 1;
        }
        const QWidget* page = control.widget(index);
        const QVariant image = page != nullptr ? page->property("ImageIndex") : QVariant();
        if (image.isValid())
            params.Images->Draw(canvas, rect.left() + shiftX + imageOffset.x(),
                                rect.top() + shiftY + (rect.height() - params.Images->Height()) / 2 + imageOffset.y(),
                                image.toInt());
    }
    canvas.restore();
}

QString ThemedScrollBarSheet()
{
    return QStringLiteral("QScrollBar { background: %1; border: none; margin: 0; }"
                          "QScrollBar:vertical { width: 14px; }"
                          "QScrollBar:horizontal { height: 14px; }"
                          "QScrollBar::handle { background: %2; border-radius: 4px; margin: 2px; }"
                          "QScrollBar::handle:vertical { min-height: 24px; }"
                          "QScrollBar::handle:horizontal { min-width: 24px; }"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
        .arg(ColorToQColor(gTheme.ColorCellFixedBack).name(), ColorToQColor(gTheme.ColorProgressTab).name());
}
