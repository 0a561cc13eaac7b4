#pragma once

// The bar chart of file types on a result page's statistics tabs: one bar
// per file extension, tallest first, its height the number of files or their
// volume. Mode 1 counts every file of the search, mode 2 every file in the
// groups the results grid shows. Below each bar its extension (at most four
// characters) and its value; beyond the bar limit the others may be lumped
// into one last bar, "Σ". The chart paints itself in a widget of the tab's
// scroll box.
//
// Thread-safety: main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include "platform/Color.h"

class TScan;
class TScanDrawGrid;
class TScanItem;

// What a result page asks of a chart.
class IScanHisto
{
public:
    virtual ~IScanHisto() = default;
    // Counts again and redraws: at most maxBars bars, with restBar one more
    // for the sum of the others; the files' volumes or their number.
    virtual void Refresh(std::int32_t maxBars, bool restBar, bool byVolume) = 0;
    // The theme's bar colours again, on the bars as they are.
    virtual void ApplyColours() = 0;
    // Appends the tally of the last refresh: one line per extension, the
    // extension, a tab and the value; "\r\n" between lines.
    virtual void AsText(QString& text) const = 0;
};

struct sHistoEntry
{
    QString key;
    std::int64_t value = 0;
};

// Values summed by key, then listed largest first.
class THistoTally
{
public:
    void Add(const QString& key, std::int64_t value);
    // Fills Entries from the map, largest value first, with Max and Total.
    void Finish();
    void Clear();

    std::map<QString, std::int64_t> Map;
    std::vector<sHistoEntry> Entries;
    std::int32_t KeyCount = 0;
    std::int64_t Max = 0;
    std::int64_t Total = 0;
};

// The chart's key of an item: its extension with the dot, upper-cased;
// empty without one.
QString HistoKey(const TScanItem& item);

// Where a chart puts a bar and its two labels: the main window's templates
// sHistoRef, lHistoExtRef and lHistoValRef, or their defaults.
struct sHistoLayout
{
    QRect shape{10, 25, 21, 168};
    QRect ext{4, 198, 32, 13};
    QRect value{1, 210, 38, 13};
    QFont extFont;
    QFont valueFont;
    // Invalid: the chart's text colour.
    QColor extColour;
    QColor valueColour;

    sHistoLayout();
    // The defaults, replaced by what the templates found under templates give.
    static sHistoLayout FromTemplates(const QWidget* templates);
};

// One bar as placed, in the coordinates of the chart's widget.
struct sHistoBar
{
    QRect shape;
    TColor colour = 0;
    QRect extRect;
    QString extCaption;
    QString extHint;
    QRect valueRect;
    QString valueCaption;
    QString valueHint;
    // The value's font: the template's, or one smaller for a long caption.
    QFont valueFont;
};

class TScanHisto : public IScanHisto
{
public:
    // The chart of the search's files (mode 1) or of the grid's shown groups
    // (mode 2), drawn in box; the bars and labels are placed as the
    // templates found under templates (may be null) are at each refresh.
    TScanHisto(TScan* scan, TScanDrawGrid* grid, QScrollArea* box, std::int32_t mode,
               const QWidget* templates = nullptr);
    ~TScanHisto() override;
    TScanHisto(const TScanHisto&) = delete;
    TScanHisto& operator=(const TScanHisto&) = delete;

    void Refresh(std::int32_t maxBars, bool restBar, bool byVolume) override;
    void ApplyColours() override;
    void AsText(QString& text) const override;

    const THistoTally& Tally() const { return tally_; }
    const std::vector<sHistoBar>& Bars() const { return bars_; }
    // The templates' places, fonts and colours as the bars use them.
    const sHistoLayout& Layout() const { return layout_; }
    // The widget the bars are painted in.
    QWidget* Chart() const;

private:
    void PlaceBars(std::int64_t rest, bool byVolume);
    TColor NextColour();

    TScan* scan_;
    QPointer<TScanDrawGrid> grid_;
    // The page may go first.
    QPointer<QScrollArea> box_;
    std::int32_t mode_;
    const QWidget* templates_;
    sHistoLayout layout_;
    // Mode 1: the search's items, collected at the first refresh.
    std::unique_ptr<std::vector<TScanItem*>> items_;
    THistoTally tally_;
    std::vector<sHistoBar> bars_;
    TColor colours_[6]{};
    bool colourUp_ = true;
    std::int32_t colourIndex_ = 0;
    // A THistoChart, owned by the box.
    QPointer<QWidget> chart_;
};
