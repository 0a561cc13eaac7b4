// 100,000 groups of 10 files arriving at a results grid in batches of 1,000,
// each batch listed, its rows sized and the grid repainted; beside them the
// same batches inserted into a QTableView over a QAbstractTableModel, its new
// rows sized and the view repainted. Counters: the whole insertion, the first
// and the last batch, in milliseconds.
//
// The frame of a wheel notch: a grid of 100,000 groups of 10 text files in a
// 1280 x 800 viewport at zoom levels 0, 2 and 4, in the program's theme,
// scrolled by one notch of the wheel and its viewport repainted into an
// image; warm (the previews of the cells shown are read, no thumbnails).
// Counters: frame_ms; floor_ms, the same cell rectangles filled and the same
// texts drawn with QPainter alone, no grid; ratio, frame / floor; rects and
// texts, what the floor draws.
//
// Selecting on the same million files: SelectAll, UnselectAll, selecting
// column 2, and unselecting 100,000 files one by one in random order (all
// selected before); each beside its floor in the same run: the same files'
// selected flags set and the files appended to a vector, reached as the
// operation reaches them (through the shown groups, or the list of files to
// unselect). Counters, the best of the iterations: op_ms, floor_ms and
// ratio.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "BenchApplication.h"
#include "BenchGroups.h"
#include "BenchResultsWindow.h"
#include "app/Lang.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibGenCanvas.h"
#include "lib/LibGenSizeTexts.h"
#include "media/IdCards.h"
#include "platform/FileNameCodec.h"
#include "platform/Font.h"
#include "results/ScanGrid.h"
#include "results/ScanGridMenu.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "themes/ThemeFonts.h"
#include "themes/Themes.h"

namespace {

constexpr int kGroups = 100000;
constexpr int kItemsPerGroup = 10;
constexpr int kBatch = 1000;
constexpr int kViewWidth = 1200;
constexpr int kViewHeight = 800;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The search and its 100,000 groups, made once (no cache database).
struct sResults
{
    sResults()
    {
        scan = MakeBenchScan();
        TGroupPool* pool = scan->Pools()[0].get();
        TBenchFiles files(*scan, QStringLiteral("/photos"));
        const auto item = [&](int n) { return files.Item(n); };
        int n = 0;
        for (int b = 0; b < kGroups / kBatch; ++b) {
            auto record = std::make_unique<sNewGroups>();
            record->Init(0);
            for (int g = 0; g < kBatch; ++g) {
                TGroupItems* group = pool->NewGroup(item(n), item(n + 1));
                n += 2;
                for (int i = 2; i < kItemsPerGroup; ++i)
                    group->AddItem(item(n++));
                record->AddGroup(group);
                record->placed.push_back(group);
            }
            batches.push_back(std::move(record));
        }
    }
    void ForgetNumbers()
    {
        for (const auto& record : batches)
            for (TGroupItems* group : record->groups)
                group->GroupId = -1;
    }

    std::unique_ptr<TScan> scan;
    std::vector<std::unique_ptr<sNewGroups>> batches;
};

sResults& Results()
{
    EnsureApplication();
    static sResults results;
    return results;
}

void Report(benchmark::State& state, Clock::duration total, Clock::duration first, Clock::duration last)
{
    state.counters["total_ms"] = Milliseconds(total);
    state.counters["first_batch_ms"] = Milliseconds(first);
    state.counters["last_batch_ms"] = Milliseconds(last);
}

void BM_ResultsGridAddResultGroups(benchmark::State& state)
{
    sResults& results = Results();
    for (auto _ : state) {
        state.PauseTiming();
        results.ForgetNumbers();
        TScanResults scanResults(results.scan.get());
        scanResults.ObserveSearch();
        TScanDrawGrid grid(results.scan.get(), nullptr, nullptr, scanResults);
        grid.resize(kViewWidth, kViewHeight);
        grid.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        Clock::duration first{};
        Clock::duration last{};
        const auto start = Clock::now();
        for (const auto& record : results.batches) {
            const auto batchStart = Clock::now();
            scanResults.AddResultGroups(*record);
            QCoreApplication::processEvents();
            last = Clock::now() - batchStart;
            if (first == Clock::duration{})
                first = last;
        }
        Report(state, Clock::now() - start, first, last);
        benchmark::DoNotOptimize(grid.RowCount());
    }
}
BENCHMARK(BM_ResultsGridAddResultGroups)->Unit(benchmark::kMillisecond)->Iterations(3);

// A model of rows and columns only: the view asks it for nothing but counts.
class TGroupsModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : columns; }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
    void Append(int count, int width)
    {
        beginInsertRows(QModelIndex(), rows, rows + count - 1);
        rows += count;
        columns = std::max(columns, width);
        endInsertRows();
    }
    int rows = 0;
    int columns = 1;
};

void BM_QTableViewInsertRows(benchmark::State& state)
{
    sResults& results = Results();
    for (auto _ : state) {
        state.PauseTiming();
        TGroupsModel model;
        model.columns = kItemsPerGroup + 1;
        QTableView view;
        view.setModel(&model);
        view.resize(kViewWidth, kViewHeight);
        view.show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        Clock::duration first{};
        Clock::duration last{};
        const auto start = Clock::now();
        for (const auto& record : results.batches) {
            const auto batchStart = Clock::now();
            const int from = model.rows;
            model.Append(int(record->groups.size()), kItemsPerGroup + 1);
            for (int row = from; row < model.rows; ++row)
                view.setRowHeight(row, 120);
            QCoreApplication::processEvents();
            last = Clock::now() - batchStart;
            if (first == Clock::duration{})
                first = last;
        }
        Report(state, Clock::now() - start, first, last);
        benchmark::DoNotOptimize(model.rows);
    }
}
BENCHMARK(BM_QTableViewInsertRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- The frame of a wheel notch ------------------------------------------------------------

constexpr int kPaintWidth = 1280;
constexpr int kPaintHeight = 800;

// 100,000 groups of 10 text files (identical by name and size), the files
// themselves ten small texts in a temporary folder; the program's theme and
// texts.
struct sTextResults
{
    sTextResults()
    {
        card.FT = MediaKind::Text;
        for (int i = 0; i < 10; ++i) {
            QFile file(dir.filePath(QStringLiteral("t%1.txt").arg(i)));
            file.open(QIODevice::WriteOnly);
            for (int line = 0; line < 30; ++line)
                file.write(QByteArrayLiteral("Line ") + QByteArray::number(line) + " of a text file "
                           + QByteArray::number(i) + "\n");
        }
#ifdef QUENLOWE_BUILD_THEMES_DIR
        themes = std::make_unique<TThemeFonts>(QStringLiteral(QUENLOWE_BUILD_THEMES_DIR));
        themes->LoadTheme(QStringLiteral("VRX Blue"));
#endif
        // The program's texts belong to the program, as at its start: a main
        // window made by a later benchmark frees them when it closes.
        if (gLang == nullptr) {
            auto* texts = new TLang(dir.path(), QStringLiteral("<Quenlowe>"));
            if (texts->SetLangSource(TLang::kLocalIfNotInDll))
                gLang = texts;
            else
                delete texts;
        }

        sScanServices services;
        services.caseFolding = [](const QString&) { return false; };
        services.poolFactory = [](TScanContext* s, std::int32_t kind, bool) {
            return std::make_unique<TGroupPool>(s, kind);
        };
        sCriteria criteria;
        criteria.FileName = 0;
        criteria.FileExt = 0;
        criteria.CalculateConstants();
        scan = std::make_unique<TScan>(services, sScanParams(), criteria, QStringList(), false);
        TGroupPool* pool = scan->Pools()[0].get();
        TGroopPoolDevice* device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
        WIN32_FIND_DATAW data{};
        sFoundFile found;
        found.folder = dir.path();
        found.findData = &data;
        const auto item = [&](int n) {
            data.nFileSizeLow = std::uint32_t(700 + n % 10);
            const QString name = QStringLiteral("t%1.txt").arg(n % 10);
            std::memset(data.cFileName, 0, sizeof data.cFileName);
            std::memcpy(data.cFileName, name.utf16(), std::size_t(name.size()) * 2);
            TScanItem* made = device->AddNewItem(found, false);
            made->SetCard(&card);
            return made;
        };
        record.Init(0);
        AddBenchGroups(*pool, record, kGroups, kItemsPerGroup, item, true);
    }

    QTemporaryDir dir;
    ExtIdCard card{};
    std::unique_ptr<TThemeFonts> themes;
    std::unique_ptr<TScan> scan;
    sNewGroups record;
};

sTextResults& TextResults()
{
    EnsureApplication();
    static sTextResults results;
    return results;
}

void WheelNotch(QWidget& viewport, bool down)
{
    const QPointF at(kPaintWidth / 2.0, kPaintHeight / 2.0);
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&viewport, &wheel);
}

// What the frame draws, without the grid: rectangles filled and texts drawn
// at their places, in the fonts the cells use.
struct sFloor
{
    struct sText
    {
        int font;
        QPoint at;
        QString text;
    };
    std::vector<std::pair<QRect, QColor>> fills;
    std::vector<sText> texts;
    std::vector<QFont> fonts;

    void Draw(QImage& image) const
    {
        QPainter canvas(&image);
        for (const auto& [rect, colour] : fills)
            canvas.fillRect(rect, colour);
        int font = -1;
        for (const sText& text : texts) {
            if (text.font != font) {
                font = text.font;
                canvas.setFont(fonts[std::size_t(font)]);
            }
            TextOut(canvas, text.at.x(), text.at.y(), text.text);
        }
    }
};

// The cells shown now: each cell's rectangle, its card and picture area,
// and the texts a card, a header or a preview shows.
sFloor FloorOf(TScanDrawGrid& grid)
{
    sFloor floor;
    const int level = grid.ZoomLevel();
    const sCellLayout& layout = grid.CellLayout()[std::size_t(level)];
    TFont cellFont{grid.font(), 0};
    ApplyThemeFont(cellFont, gTheme.CellsMobileFont, kThemeFontName | kThemeFontSize, 1.0f);
    cellFont.Font.setPointSize(cellFont.Font.pointSize() + layout.FontDelta);
    QFont preview(QStringLiteral("monospace"));
    preview.setPointSize(8);
    TFont header{grid.font(), 0};
    ApplyThemeFont(header, gTheme.CellsFixedColValuesFont, kThemeFontAll, 1.0f);
    floor.fonts = {cellFont.Font, preview, header.Font};
    const QColor back = ColorToQColor(gTheme.ColorCellBack);
    const QColor top = ColorToQColor(gTheme.ColorTopBack);
    const QColor data = ColorToQColor(gTheme.ColorDataBack);
    const int step = layout.LineHeight + layout.LineGap;
    for (int row = 0; row < grid.RowCount(); ++row) {
        for (int col = 0; col < grid.ColCount(); ++col) {
            const QRect cell = grid.CellRect(col, row);
            if (cell.isEmpty())
                continue;
            floor.fills.emplace_back(cell, back);
            TScanItem* item = grid.GetItemAt(col, row);
            if (row == 0 || col == 0 || item == nullptr) {
                floor.texts.push_back({2, cell.topLeft() + QPoint(3, 3), QString::number(row)});
                continue;
            }
            const int m = layout.Margin;
            const QRect card = cell.adjusted(m, m, -m, -m);
            const int a = grid.TextAreaHeight(level, CellLines[level][0].Count);
            floor.fills.emplace_back(card.adjusted(0, 0, 0, -a), top);
            floor.fills.emplace_back(QRect(card.left(), card.bottom() - a + 1, card.width(), a), data);
            const int x = card.left() + layout.InnerPad;
            int y = card.bottom() - a + 1 + layout.TextPadV;
            floor.texts.push_back({0, {x, y}, DisplayFileName(item->name.ToString())});
            if (level >= 1)
                floor.texts.push_back({0, {x, y + step}, DisplayFileName(item->folder.ToString())});
            if (level >= 2) {
                floor.texts.push_back(
                    {0, {x, y + 2 * step}, ByteSizeToStr(std::int64_t(item->size), 2, QStringLiteral(" "))});
                floor.texts.push_back({0, {x + 80, y + 2 * step}, TPackedDate(item->day).ToStr(1)});
            }
            const sItemCache* state = grid.Results().States().FindCache(item);
            if (state != nullptr && state->textPreview) {
                const QRect box(card.left() + layout.InnerPad + 5, card.top() + layout.InnerPad + 5,
                                card.width() - 2 * layout.InnerPad - 10, TextPreviewSize[level].height());
                floor.fills.emplace_back(box, QColor(238, 238, 238));
                int line = 0;
                for (const QString& text : *state->textPreview) {
                    if (15 * line >= box.height())
                        break;
                    floor.texts.push_back({1, {box.left() + 2, box.top() + 15 * line++}, text});
                }
            }
        }
    }
    return floor;
}

void BM_ResultsGridWheelNotch(benchmark::State& state)
{
    sTextResults& results = TextResults();
    TBenchResultsWindow mainWindow;
    mainWindow.zoom = int(state.range(0));
    TScanResults scanResults(results.scan.get());
    scanResults.ObserveSearch();
    TScanDrawGrid grid(results.scan.get(), nullptr, &mainWindow, scanResults);
    const QSize cell = TemplateCellSize(results.scan->Criteria);
    grid.SetDefaultColWidth(cell.width());
    grid.SetDefaultRowHeight(cell.height());
    grid.SetDefaultDrawing(false);
    grid.SetOptions(eGridOption::FixedVertLine | eGridOption::FixedHorzLine | eGridOption::ColSizing
                    | eGridOption::RowSelect | eGridOption::ThumbTracking);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.resize(kPaintWidth, kPaintHeight);
    scanResults.AddResultGroups(results.record);
    grid.show();
    grid.SetTopRow(kGroups / 2);
    QImage image(kPaintWidth, kPaintHeight, QImage::Format_ARGB32_Premultiplied);
    // Warm: both places painted until their rows have grown and their
    // previews are read.
    for (int i = 0; i < 6; ++i) {
        WheelNotch(*grid.viewport(), i % 2 == 0);
        grid.viewport()->render(&image);
        QCoreApplication::processEvents();
    }
    bool down = true;
    Clock::duration frames{};
    for (auto _ : state) {
        const auto frameStart = Clock::now();
        WheelNotch(*grid.viewport(), down);
        grid.viewport()->render(&image);
        frames += Clock::now() - frameStart;
        down = !down;
    }
    const double frameMs = Milliseconds(frames) / double(state.iterations());
    // The floor of the place shown last.
    const sFloor floor = FloorOf(grid);
    constexpr int kFloorFrames = 50;
    const auto start = Clock::now();
    for (int i = 0; i < kFloorFrames; ++i)
        floor.Draw(image);
    const double floorMs = Milliseconds(Clock::now() - start) / kFloorFrames;
    state.counters["frame_ms"] = frameMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = frameMs / floorMs;
    state.counters["rects"] = double(floor.fills.size());
    state.counters["texts"] = double(floor.texts.size());
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_ResultsGridWheelNotch)->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Selecting on a million files ------------------------------------------------------------

// A grid of the 100,000 text groups; each file's cache row records its size.
struct sSelectionGrid
{
    sSelectionGrid()
        : results(TextResults()), scanResults(results.scan.get()), grid(results.scan.get(), nullptr, nullptr, scanResults)
    {
        scanResults.ObserveSearch();
        scanResults.AddResultGroups(results.record);
        for (TGroupItems* group : results.record.placed)
            for (TScanItem* item : group->items) {
                item->SetRowTimes(std::int64_t(item->size), item->ContentWriteTime());
                ++files;
            }
        floorList.reserve(files);
    }
    ~sSelectionGrid() { grid.Results().UnselectAll(); }

    // The floor: each file that walk hands over gets its flag set and is
    // appended to a vector that has the capacity it needs. The flags go back
    // to what they were, untimed.
    template <class Walk>
    double FloorMs(Walk walk)
    {
        std::vector<std::uint8_t> flags;
        // Every file of the walk holds its record before the timing.
        TScanResults& model = grid.Results();
        walk([&](TScanItem* item) { flags.push_back(model.GiveState(item).selected); });
        floorList.clear();
        const auto start = Clock::now();
        walk([&](TScanItem* item) {
            model.GiveState(item).selected = 1;
            floorList.push_back(item);
        });
        benchmark::DoNotOptimize(floorList.data());
        const double ms = Milliseconds(Clock::now() - start);
        std::size_t i = 0;
        walk([&](TScanItem* item) { model.GiveState(item).selected = flags[i++]; });
        return ms;
    }
    // The files of the shown groups, all or those of one column, as a grid
    // reaches them.
    auto GroupWalk(int col)
    {
        return [this, col](auto visit) {
            for (TGroupItems* group : grid.Results().Groups()) {
                if (col == 0) {
                    for (TScanItem* item : group->items)
                        visit(item);
                } else if (group->Count() >= col) {
                    visit(group->items[std::size_t(col - 1)]);
                }
            }
        };
    }

    sTextResults& results;
    TScanResults scanResults;
    TScanDrawGrid grid;
    std::size_t files = 0;
    std::vector<TScanItem*> floorList;
};

// Times op after prepare, then the floor after prepare again, in each
// iteration (prepare untimed, so both start with the caches in the same
// state); the best of each.
template <class Prepare, class Op, class Walk>
void TimeSelection(benchmark::State& state, sSelectionGrid& s, Prepare prepare, Op op, Walk walk)
{
    double opMs = 0;
    double floorMs = 0;
    std::size_t files = 0;
    walk([&](TScanItem*) { ++files; });
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const auto start = Clock::now();
        op();
        const double ms = Milliseconds(Clock::now() - start);
        state.PauseTiming();
        prepare();
        const double floor = s.FloorMs(walk);
        state.ResumeTiming();
        opMs = opMs == 0 ? ms : std::min(opMs, ms);
        floorMs = floorMs == 0 ? floor : std::min(floorMs, floor);
    }
    state.counters["op_ms"] = opMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = opMs / floorMs;
    state.counters["files"] = double(files);
}

void BM_GridSelectAll(benchmark::State& state)
{
    sSelectionGrid s;
    TimeSelection(
        state, s, [&] { s.grid.Results().UnselectAll(); }, [&] { s.grid.Results().SelectAll(); }, s.GroupWalk(0));
}
BENCHMARK(BM_GridSelectAll)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GridUnselectAll(benchmark::State& state)
{
    sSelectionGrid s;
    TimeSelection(
        state, s, [&] { s.grid.Results().SelectAll(); }, [&] { s.grid.Results().UnselectAll(); }, s.GroupWalk(0));
}
BENCHMARK(BM_GridUnselectAll)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GridSelectColumn(benchmark::State& state)
{
    sSelectionGrid s;
    // Column 2: position 1.
    TimeSelection(
        state, s, [&] { s.grid.Results().UnselectAll(); }, [&] { s.grid.Results().SelectColumn(1, true); }, s.GroupWalk(2));
}
BENCHMARK(BM_GridSelectColumn)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GridUnselectOneByOne(benchmark::State& state)
{
    sSelectionGrid s;
    std::vector<TScanItem*> picked;
    s.GroupWalk(0)([&](TScanItem* item) { picked.push_back(item); });
    std::shuffle(picked.begin(), picked.end(), std::mt19937(50));
    picked.resize(100000);
    TimeSelection(
        state, s, [&] { s.grid.Results().SelectAll(); },
        [&] {
            for (TScanItem* item : picked)
                s.grid.Results().UnselectItem(item);
        },
        [&](auto visit) {
            for (TScanItem* item : picked)
                visit(item);
        });
}
BENCHMARK(BM_GridUnselectOneByOne)->Unit(benchmark::kMillisecond)->Iterations(10);

// Opening the popup menu on a file with half the files selected (five in
// each group of ten): the states at opening, beside one pass over the files
// reading what those states read (selected flag, file state, card).
void BM_GridMenuOpen(benchmark::State& state)
{
    sSelectionGrid s;
    s.grid.Results().UnselectAll();
    s.GroupWalk(0)([&, n = 0](TScanItem* item) mutable {
        if (n++ % 2 == 1)
            s.grid.Results().SelectItem(item);
    });
    double openMs = 0;
    double passMs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        s.grid.Controller().Menu().UpdateStates(2, 1);
        const double ms = Milliseconds(Clock::now() - start);
        start = Clock::now();
        std::size_t read = 0;
        s.GroupWalk(0)([&](TScanItem* item) {
            const sItemState& st = s.grid.Results().States().Read(item);
            read += st.selected + st.fileState + (item->Card() != nullptr ? 1 : 0);
        });
        benchmark::DoNotOptimize(read);
        const double pass = Milliseconds(Clock::now() - start);
        openMs = openMs == 0 ? ms : std::min(openMs, ms);
        passMs = passMs == 0 ? pass : std::min(passMs, pass);
    }
    state.counters["open_ms"] = openMs;
    state.counters["pass_ms"] = passMs;
    state.counters["ratio"] = openMs / passMs;
    state.counters["selected"] = double(s.grid.Results().SelectedItems().size());
}
BENCHMARK(BM_GridMenuOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
