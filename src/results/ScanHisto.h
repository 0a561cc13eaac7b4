#pragma once

// The bar chart of file types on a result page's statistics tabs: one bar
// per file extension, tallest first, its height the number of files or their
// volume. Mode 1 counts every file of the search, mode 2 every file in the
// groups the results grid shows. Below each bar its extension (at most four
// characters) and its value; beyond the bar limit the others may be lumped
// into one last bar, "Σ".
//
// Thread-safety: main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QString>
#include <QStringView>
#include <QWidget>

#include "widgets/Shape.h"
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
    // Fills Entries from the map, largest value first (equal values in key
    // order), with Max and Total.
    void Finish();
    void Clear();

    std::map<QString, std::int64_t> Map;
    std::vector<sHistoEntry> Entries;
    std::int32_t KeyCount = 0;
    std::int64_t Max = 0;
    std::int64_t Total = 0;
};

// The chart's key of a file name: its extension from the last dot, dot
// included, upper-cased by the locale; empty without a dot. The name's code
// units are kept, also those of bytes that are no UTF-8.
QString HistoKey(QStringView name);

// Where a chart puts a bar and its two labels: the main window's templates
// sHistoRef, lHistoExtRef and lHistoValRef, or their defaults.
struct sHistoLayout
{
    QRect shape{10, 25, 21, 168};
    QRect ext{4, 198, 32, 13};
    QRect value{1, 210, 38, 13};
    QFont extFont;
    QFont valueFont;
    // Invalid: the labels keep the colour they have.
    QColor extColour;
    QColor valueColour;

    sHistoLayout();
    // The defaults, replaced by what the templates found under templates give.
    static sHistoLayout FromTemplates(const QWidget* templates);
};

// The chart fills its box with three controls a bar: a shape and two labels,
// copies of their templates. The box owns them (through the widget it
// scrolls); the chart's lists only watch them, so whichever of the page and
// the chart goes first, every control is freed once.
class TScanHisto : public IScanHisto
{
public:
    // The chart of the search's files (mode 1) or of the grid's shown groups
    // (mode 2), drawn in box; the bars and labels copy the templates found
    // under templates (may be null: the defaults of sHistoLayout).
    TScanHisto(TScan* scan, TScanDrawGrid* grid, QScrollArea* box, std::int32_t mode,
               const QWidget* templates = nullptr);
    ~TScanHisto() override;
    TScanHisto(const TScanHisto&) = delete;
    TScanHisto& operator=(const TScanHisto&) = delete;

    void Refresh(std::int32_t maxBars, bool restBar, bool byVolume) override;
    void ApplyColours() override;
    void AsText(QString& text) const override;

    const THistoTally& Tally() const { return tally_; }
    // Bar i is element i of each list, left to right.
    const std::vector<QPointer<TShape>>& Bars() const { return bars_; }
    const std::vector<QPointer<QLabel>>& ExtLabels() const { return extLabels_; }
    const std::vector<QPointer<QLabel>>& ValueLabels() const { return valueLabels_; }
    // The widget the box scrolls, parent of the bars; null before the first
    // refresh.
    QWidget* Chart() const;

private:
    // Counts the items of the mode into the tally.
    void Collect(bool byVolume);
    void AddBar();
    void RemoveLastBar();
    void PlaceBars(std::int64_t rest, bool byVolume);
    void ReadColours();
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
    std::vector<QPointer<TShape>> bars_;
    std::vector<QPointer<QLabel>> extLabels_;
    std::vector<QPointer<QLabel>> valueLabels_;
    TColor colours_[6]{};
    bool colourUp_ = true;
    std::int32_t colourIndex_ = 0;
    // Owned by the box.
    QPointer<QWidget> chart_;
    // Shows the labels' hints on lines of their own; a child of chart_.
    QPointer<QObject> hints_;
};
