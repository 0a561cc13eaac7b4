#include "results/ScanHisto.h"

#include <algorithm>

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QToolTip>

#include "app/Lang.h"
#include "widgets/LibGenControls.h"
#include "lib/LibGenSizeTexts.h"
#include "platform/DpiScale.h"
#include "platform/FileNameCodec.h"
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
    // Stable: equal values stay in key order, so the bars and the text of
    // one tally never change places between refreshes.
    std::stable_sort(Entries.begin(), Entries.end(),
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

QString HistoKey(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return QString();
    return QLocale().toUpper(name.sliced(dot).toString());
}

namespace {

// Values summed by the extension as it is written in the names, before any
// upper-casing: the locale's upper-casing runs once per distinct text, not
// once per file. The texts point into the names, which outlive the count.
class TExtensionSums
{
public:
    TExtensionSums() : slots_(64) {}

    void Add(QStringView name, std::int64_t value)
    {
        const qsizetype dot = name.lastIndexOf(u'.');
        const QStringView extension = dot < 0 ? QStringView() : name.sliced(dot);
        std::size_t at = Hash(extension) & (slots_.size() - 1);
        for (;;) {
            sSlot& slot = slots_[at];
            if (!slot.used) {
                slot = {extension, value, true};
                if (++used_ * 2 > slots_.size())
                    Grow();
                return;
            }
            if (slot.extension == extension) {
                slot.value += value;
                return;
            }
            at = (at + 1) & (slots_.size() - 1);
        }
    }

    // Texts that differ only by case meet under one key.
    void AddTo(THistoTally& tally) const
    {
        for (const sSlot& slot : slots_)
            if (slot.used)
                tally.Add(HistoKey(slot.extension), slot.value);
    }

private:
    struct sSlot
    {
        QStringView extension;
        std::int64_t value = 0;
        bool used = false;
    };

    static std::size_t Hash(QStringView text)
    {
        std::size_t hash = 14695981039346656037ULL;
        for (const QChar unit : text)
            hash = (hash ^ unit.unicode()) * 1099511628211ULL;
        return hash ^ (hash >> 29);
    }

    void Grow()
    {
        std::vector<sSlot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const sSlot& slot : old) {
            if (!slot.used)
                continue;
            std::size_t at = Hash(slot.extension) & (slots_.size() - 1);
            while (slots_[at].used)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
        }
    }

    std::vector<sSlot> slots_;
    std::size_t used_ = 0;
};

// Shows a label's hint without the line breaks that frame it, the others
// as lines of their own.
class THistoHints : public QObject
{
public:
    explicit THistoHints(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* control = static_cast<QWidget*>(watched);
        QString hint = control->toolTip().trimmed();
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                               hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n")), control);
        return true;
    }
};

const QWidget* FindTemplate(const QWidget* templates, const char* name)
{
    return templates != nullptr ? templates->findChild<QWidget*>(QLatin1String(name)) : nullptr;
}

void SetFontColour(QLabel& label, const QColor& colour)
{
    if (!colour.isValid())
        return;
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

} // namespace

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
    if (const QWidget* shape = FindTemplate(templates, "sHistoRef"))
        layout.shape = shape->geometry();
    if (const QWidget* ext = FindTemplate(templates, "lHistoExtRef")) {
        layout.ext = ext->geometry();
        layout.extFont = ext->font();
        layout.extColour = ext->palette().color(QPalette::WindowText);
    }
    if (const QWidget* value = FindTemplate(templates, "lHistoValRef")) {
        layout.value = value->geometry();
        layout.valueFont = value->font();
        layout.valueColour = value->palette().color(QPalette::WindowText);
    }
    return layout;
}

// --- The chart ---------------------------------------------------------------------------

TScanHisto::TScanHisto(TScan* scan, TScanDrawGrid* grid, QScrollArea* box, std::int32_t mode,
                       const QWidget* templates)
    : scan_(scan), grid_(grid), box_(box), mode_(mode), templates_(templates),
      layout_(sHistoLayout::FromTemplates(templates))
{
}

TScanHisto::~TScanHisto()
{
    // The bars are children of the chart's widget; gone already when the
    // box went first.
    delete chart_.data();
}

QWidget* TScanHisto::Chart() const
{
    return chart_.data();
}

void TScanHisto::Collect(bool byVolume)
{
    TExtensionSums sums;
    const auto add = [&sums, byVolume](const TScanItem* item) {
        if (item != nullptr)
            sums.Add(item->name.View(), byVolume ? std::int64_t(item->size) : 1);
    };
    if (mode_ == 1) {
        if (!items_) {
            items_ = std::make_unique<std::vector<TScanItem*>>();
            if (scan_ != nullptr)
                scan_->GetAllItems(*items_);
        }
        for (const TScanItem* item : *items_)
            add(item);
    } else if (grid_ != nullptr) {
        for (const TGroupItems* group : grid_->Results().Groups())
            if (group != nullptr)
                for (int i = 0; i < group->Count(); ++i)
                    add((*group)[i]);
    }
    sums.AddTo(tally_);
}

void TScanHisto::Refresh(std::int32_t maxBars, bool restBar, bool byVolume)
{
    ReadColours();
    tally_.Clear();
    Collect(byVolume);
    tally_.Finish();

    if (box_ == nullptr)
        return;
    layout_ = sHistoLayout::FromTemplates(templates_);
    if (chart_ == nullptr) {
        bars_.clear();
        extLabels_.clear();
        valueLabels_.clear();
        chart_ = new QWidget;
        chart_->setObjectName(QStringLiteral("HistoChart"));
        hints_ = new THistoHints(chart_);
        box_->setWidget(chart_);
    }
    DisableRedraw(*box_);
    const std::int32_t shown = std::clamp(maxBars, 0, tally_.KeyCount);
    std::int64_t rest = 0;
    if (tally_.KeyCount > shown && restBar)
        for (std::size_t i = std::size_t(shown); i < tally_.Entries.size(); ++i)
            rest += tally_.Entries[i].value;
    const std::size_t count = std::size_t(shown) + (rest != 0 ? 1 : 0);
    while (bars_.size() < count)
        AddBar();
    while (bars_.size() > count)
        RemoveLastBar();
    PlaceBars(rest, byVolume);
    EnableRedraw(*box_);
}

void TScanHisto::AddBar()
{
    const QString number = QString::number(bars_.size());
    auto* shape = new TShape(chart_);
    shape->setObjectName(QStringLiteral("sHisto") + number);
    if (const QWidget* source = FindTemplate(templates_, "sHistoRef"))
        CopyComponent(*shape, *source);
    shape->SetPenColor(clNone);
    auto* ext = new QLabel(chart_);
    ext->setObjectName(QStringLiteral("lHistoExt") + number);
    if (const QWidget* source = FindTemplate(templates_, "lHistoExtRef")) {
        CopyComponent(*ext, *source);
    } else {
        ext->setFont(layout_.extFont);
        ext->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    auto* value = new QLabel(chart_);
    value->setObjectName(QStringLiteral("lHistoVal") + number);
    if (const QWidget* source = FindTemplate(templates_, "lHistoValRef")) {
        CopyComponent(*value, *source);
    } else {
        value->setFont(layout_.valueFont);
        value->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    for (QWidget* control : {static_cast<QWidget*>(shape), static_cast<QWidget*>(ext), static_cast<QWidget*>(value)}) {
        control->installEventFilter(hints_);
        control->show();
    }
    bars_.emplace_back(shape);
    extLabels_.emplace_back(ext);
    valueLabels_.emplace_back(value);
}

void TScanHisto::RemoveLastBar()
{
    delete bars_.back().data();
    delete extLabels_.back().data();
    delete valueLabels_.back().data();
    bars_.pop_back();
    extLabels_.pop_back();
    valueLabels_.pop_back();
}

void TScanHisto::ReadColours()
{
    const TTheme& theme = gTheme;
    const TColor colours[6] = {theme.ColorStatsHistoA, theme.ColorStatsHistoB, theme.ColorStatsHistoC,
                               theme.ColorStatsHistoD, theme.ColorStatsHistoE, theme.ColorStatsHistoF};
    std::copy(std::begin(colours), std::end(colours), std::begin(colours_));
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
    // The box scrolls its widget: a bar placed at its place in the widget
    // shows at that place less the scroll position, wherever the box is
    // scrolled to.
    const int height = layout_.shape.height();
    const int step = int(38 * DpiScaleFactor);
    const float scale = float(std::max(rest, tally_.Max));
    colourIndex_ = 0;
    int right = 0;
    int bottom = 0;
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        TShape* shape = bars_[i].data();
        QLabel* ext = extLabels_[i].data();
        QLabel* valueLabel = valueLabels_[i].data();
        if (shape == nullptr || ext == nullptr || valueLabel == nullptr)
            continue;
        const bool isRest = rest != 0 && i + 1 == bars_.size();
        const QString key = isRest ? QStringLiteral(".") + QChar(0x03A3) : tally_.Entries[i].key;
        const std::int64_t value = isRest ? rest : tally_.Entries[i].value;
        const int shift = int(i) * step;

        const int barHeight = scale == 0.0F ? 0 : int(double(value) / double(scale) * height);
        shape->setGeometry(layout_.shape.left() + shift, layout_.shape.top() + height - barHeight,
                           layout_.shape.width(), barHeight);
        shape->SetBrushColor(NextColour());

        QString hint = byVolume ? QStringLiteral("\r\n") + ByteSizeToStr(value, 2, QString()) + QStringLiteral("B")
                                : QString();
        if (tally_.Total != 0)
            hint += QStringLiteral("\r\n(") + QString::number(double(value) * 100.0 / double(tally_.Total), 'f', 2)
                    + QStringLiteral("%)");
        hint += QStringLiteral("\r\n");
        valueLabel->setToolTip(hint);

        // What the user reads shows undecodable bytes as U+FFFD.
        const QString shown = DisplayFileName(key);
        ext->setGeometry(layout_.ext.translated(shift, 0));
        SetFontColour(*ext, layout_.extColour);
        ext->setText(shown.mid(1, 4));
        ext->setToolTip(key.size() >= 6 ? QStringLiteral("\r\n") + shown.mid(1) + QStringLiteral("\r\n") : QString());

        const QString caption =
            byVolume ? ByteSizeToStr(value, 0, QString()) + GetLangText(11041) : QString::number(value);
        QRect place = layout_.value.translated(shift, 0);
        QFont font = layout_.valueFont;
        if (caption.size() >= 6) {
            place.translate(0, 2);
            if (font.pixelSize() > 1)
                font.setPixelSize(font.pixelSize() - 1);
            else if (font.pointSizeF() > 1.0)
                font.setPointSizeF(font.pointSizeF() - 1.0);
        }
        valueLabel->setGeometry(place);
        valueLabel->setFont(font);
        SetFontColour(*valueLabel, layout_.valueColour);
        valueLabel->setText(caption);
        right = std::max({right, shape->geometry().right(), ext->geometry().right(), place.right()});
        bottom = std::max({bottom, ext->geometry().bottom(), place.bottom()});
    }
    // The box scrolls over the bars; the chart is as wide as they are.
    chart_->resize(right + 1 + layout_.shape.left(), std::max(bottom + 1, layout_.value.bottom() + 3));
}

void TScanHisto::ApplyColours()
{
    ReadColours();
    colourIndex_ = 0;
    for (const QPointer<TShape>& bar : bars_)
        if (bar != nullptr)
            bar->SetBrushColor(NextColour());
    // The values keep their colour until they are placed again.
    const QColor extColour = sHistoLayout::FromTemplates(templates_).extColour;
    for (const QPointer<QLabel>& ext : extLabels_)
        if (ext != nullptr)
            SetFontColour(*ext, extColour);
}

void TScanHisto::AsText(QString& text) const
{
    for (std::size_t i = 0; i < tally_.Entries.size(); ++i) {
        if (i != 0)
            text += QStringLiteral("\r\n");
        text += DisplayFileName(tally_.Entries[i].key) + u'\t' + QString::number(tally_.Entries[i].value);
    }
}
