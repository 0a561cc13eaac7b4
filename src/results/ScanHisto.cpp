#include "results/ScanHisto.h"

#include <algorithm>

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "app/Lang.h"
#include "lib/LibGenControls.h"
#include "lib/LibGenSizeTexts.h"
#include "platform/DpiScale.h"
#include "platform/FileNameCodec.h"
#include "platform/Font.h"
#include "results/ScanGrid.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "themes/Themes.h"

// --- Tally -------------------------------------------------------------------------------

void THistoTally::Add(const QString& key, std::int64_t value)
{
    const auto [at, added] = Map.try_emplace(key, value);
    if (added)
        ++KeyCount;
    else
        at->second += value;
}

void THistoTally::Finish()
{
    Max = 0;
    Total = 0;
    Entries.clear();
    Entries.reserve(Map.size());
    for (const auto& [key, value] : Map) {
        Entries.push_back({key, value});
        Max = std::max(Max, value);
        Total += value;
    }
    std::sort(Entries.begin(), Entries.end(),
              [](const sHistoEntry& a, const sHistoEntry& b) { return a.value > b.value; });
}

void THistoTally::Clear()
{
    Map.clear();
    std::vector<sHistoEntry>().swap(Entries);
    KeyCount = 0;
    Max = 0;
    Total = 0;
}

QString HistoKey(const TScanItem& item)
{
    // A name's undecodable bytes read as U+FFFD, so the key can go to the
    // clipboard.
    return QLocale().toUpper(DisplayFileName(item.GetExtension()));
}

// --- Layout ------------------------------------------------------------------------------

sHistoLayout::sHistoLayout()
{
    extFont.setFamily(QStringLiteral("Lucida Console"));
    extFont.setPixelSize(11);
    valueFont.setFamily(QStringLiteral("Arial"));
    valueFont.setPixelSize(11);
}

sHistoLayout sHistoLayout::FromTemplates(const QWidget* templates)
{
    sHistoLayout layout;
    if (templates == nullptr)
        return layout;
    if (const auto* shape = templates->findChild<QWidget*>(QStringLiteral("sHistoRef")))
        layout.shape = shape->geometry();
    if (const auto* ext = templates->findChild<QWidget*>(QStringLiteral("lHistoExtRef"))) {
        layout.ext = ext->geometry();
        layout.extFont = ext->font();
        layout.extColour = ext->palette().color(QPalette::WindowText);
    }
    if (const auto* value = templates->findChild<QWidget*>(QStringLiteral("lHistoValRef"))) {
        layout.value = value->geometry();
        layout.valueFont = value->font();
        layout.valueColour = value->palette().color(QPalette::WindowText);
    }
    return layout;
}

// --- The painted chart -------------------------------------------------------------------

// Paints the bars of its chart and shows the hints of their labels.
class THistoChart : public QWidget
{
public:
    THistoChart(const std::vector<sHistoBar>& bars, const sHistoLayout& layout) : bars_(bars), layout_(layout)
    {
        setObjectName(QStringLiteral("HistoChart"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor text = palette().color(QPalette::WindowText);
        for (const sHistoBar& bar : bars_) {
            if (bar.shape.height() > 0)
                painter.fillRect(bar.shape, ColorToQColor(bar.colour));
            painter.setFont(layout_.extFont);
            painter.setPen(layout_.extColour.isValid() ? layout_.extColour : text);
            painter.drawText(bar.extRect, Qt::AlignHCenter | Qt::AlignTop, bar.extCaption);
            painter.setFont(bar.valueFont);
            painter.setPen(layout_.valueColour.isValid() ? layout_.valueColour : text);
            painter.drawText(bar.valueRect, Qt::AlignHCenter | Qt::AlignTop, bar.valueCaption);
        }
    }

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QWidget::event(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        QString hint;
        for (const sHistoBar& bar : bars_) {
            if (bar.extRect.contains(help->pos()))
                hint = bar.extHint;
            else if (bar.valueRect.contains(help->pos()))
                hint = bar.valueHint;
        }
        hint = hint.trimmed();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
        return true;
    }

private:
    const std::vector<sHistoBar>& bars_;
    const sHistoLayout& layout_;
};

// --- The chart ---------------------------------------------------------------------------

TScanHisto::TScanHisto(TScan* scan, TScanDrawGrid* grid, QScrollArea* box, std::int32_t mode,
                       const QWidget* templates)
    : scan_(scan), grid_(grid), box_(box), mode_(mode), templates_(templates),
      layout_(sHistoLayout::FromTemplates(templates))
{
}

TScanHisto::~TScanHisto()
{
    delete chart_.data();
}

QWidget* TScanHisto::Chart() const
{
    return chart_.data();
}

void TScanHisto::Refresh(std::int32_t maxBars, bool restBar, bool byVolume)
{
    ApplyColours();
    tally_.Clear();
    const auto add = [this, byVolume](const TScanItem* item) {
        if (item != nullptr)
            tally_.Add(HistoKey(*item), byVolume ? std::int64_t(item->size) : 1);
    };
    if (mode_ == 1) {
        if (!items_) {
            items_ = std::make_unique<std::vector<TScanItem*>>();
            if (scan_ != nullptr)
                scan_->GetAllItems(*items_);
        }
        for (const TScanItem* item : *items_)
            add(item);
    } else if (grid_ != nullptr && grid_->Groups != nullptr) {
        for (const TGroupItems* group : *grid_->Groups)
            if (group != nullptr)
                for (int i = 0; i < group->Count(); ++i)
                    add((*group)[i]);
    }
    tally_.Finish();

    if (box_ == nullptr)
        return;
    layout_ = sHistoLayout::FromTemplates(templates_);
    if (chart_ == nullptr) {
        chart_ = new THistoChart(bars_, layout_);
        box_->setWidget(chart_);
    }
    DisableRedraw(*box_);
    const std::int32_t shown = std::clamp(maxBars, 0, tally_.KeyCount);
    std::int64_t rest = 0;
    if (tally_.KeyCount > shown && restBar)
        for (std::size_t i = std::size_t(shown); i < tally_.Entries.size(); ++i)
            rest += tally_.Entries[i].value;
    bars_.resize(std::size_t(shown) + (rest != 0 ? 1 : 0));
    PlaceBars(rest, byVolume);
    EnableRedraw(*box_);
}

TColor TScanHisto::NextColour()
{
    const TColor colour = colours_[colourIndex_];
    if (colourIndex_ == 0)
        colourUp_ = true;
    else if (colourIndex_ == 5)
        colourUp_ = false;
    colourIndex_ += colourUp_ ? 1 : -1;
    return colour;
}

void TScanHisto::PlaceBars(std::int64_t rest, bool byVolume)
{
    const int height = layout_.shape.height();
    const int step = int(38 * DpiScaleFactor);
    const float scale = float(std::max(rest, tally_.Max));
    colourIndex_ = 0;
    int right = 0;
    int bottom = 0;
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        sHistoBar& bar = bars_[i];
        const bool isRest = rest != 0 && i + 1 == bars_.size();
        const QString key = isRest ? QStringLiteral(".") + QChar(0x03A3) : tally_.Entries[i].key;
        const std::int64_t value = isRest ? rest : tally_.Entries[i].value;
        const int shift = int(i) * step;

        const int barHeight = scale == 0.0F ? 0 : int(double(value) / double(scale) * height);
        bar.shape = QRect(layout_.shape.left() + shift, layout_.shape.top() + height - barHeight,
                          layout_.shape.width(), barHeight);
        bar.colour = NextColour();

        bar.valueHint = byVolume ? QStringLiteral("\r\n") + ByteSizeToStr(value, 2, QString()) + QStringLiteral("B")
                                 : QString();
        if (tally_.Total != 0)
            bar.valueHint += QStringLiteral("\r\n(")
                             + QString::number(double(value) * 100.0 / double(tally_.Total), 'f', 2)
                             + QStringLiteral("%)");
        bar.valueHint += QStringLiteral("\r\n");

        bar.extRect = layout_.ext.translated(shift, 0);
        bar.extCaption = key.mid(1, 4);
        bar.extHint = key.size() >= 6 ? QStringLiteral("\r\n") + key.mid(1) + QStringLiteral("\r\n") : QString();

        bar.valueCaption = byVolume ? ByteSizeToStr(value, 0, QString()) + GetLangText(11041) : QString::number(value);
        bar.valueRect = layout_.value.translated(shift, 0);
        bar.valueFont = layout_.valueFont;
        if (bar.valueCaption.size() >= 6) {
            bar.valueRect.translate(0, 2);
            if (bar.valueFont.pixelSize() > 1)
                bar.valueFont.setPixelSize(bar.valueFont.pixelSize() - 1);
            else if (bar.valueFont.pointSizeF() > 1.0)
                bar.valueFont.setPointSizeF(bar.valueFont.pointSizeF() - 1.0);
        }
        right = std::max({right, bar.shape.right(), bar.extRect.right(), bar.valueRect.right()});
        bottom = std::max({bottom, bar.extRect.bottom(), bar.valueRect.bottom()});
    }
    // The box scrolls over the bars; the chart is as wide as they are.
    chart_->resize(right + 1 + layout_.shape.left(), std::max(bottom + 1, layout_.value.bottom() + 3));
    chart_->update();
}

void TScanHisto::ApplyColours()
{
    const TTheme& theme = gTheme;
    const TColor colours[6] = {theme.ColorStatsHistoA, theme.ColorStatsHistoB, theme.ColorStatsHistoC,
                               theme.ColorStatsHistoD, theme.ColorStatsHistoE, theme.ColorStatsHistoF};
    std::copy(std::begin(colours), std::end(colours), std::begin(colours_));
    colourIndex_ = 0;
    for (sHistoBar& bar : bars_)
        bar.colour = NextColour();
    // The values keep their colour until they are placed again.
    layout_.extColour = sHistoLayout::FromTemplates(templates_).extColour;
    if (chart_ != nullptr)
        chart_->update();
}

void TScanHisto::AsText(QString& text) const
{
    for (std::size_t i = 0; i < tally_.Entries.size(); ++i) {
        if (i != 0)
            text += QStringLiteral("\r\n");
        text += tally_.Entries[i].key + u'\t' + QString::number(tally_.Entries[i].value);
    }
}
