#pragma once

// A results grid on a real search over fake pools: a page whose grid is the
// grid, groups made in the pools and handed through the search batch by
// batch, a main window that records its tips, and a theme of the test's own
// with distinct colours, fonts and pictures.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/Lang.h"
#include "common/FakeScanItems.h"
#include "common/MsgRecorder.h"
#include "common/ScanFakes.h"
#include "common/ScanPageFakes.h"
#include "platform/Color.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGrid.h"
#include "scan/GroupItems.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanItem.h"

struct TCommandLineParams;

namespace scantest {

class FakeResultsWindow : public IResultsMainWindow
{
public:
    FakeResultsWindow();
    HWND Handle() const override { return receiver.Handle(); }
    const sResultsOptions& ResultsOptions() const override { return options; }
    // With the combo box of the question, as the main window asks.
    int AskKeptAnswer(eKeptAnswer question, const QString& text) override;

    // An option changes: as the main window does, the record goes to the
    // results of every grid that shows this window's options.
    template <class T, class V>
    void Set(T sResultsOptions::*field, const V& value)
    {
        options.*field = value;
        Apply();
    }
    void Apply();

    // As the main window's: "Always ask", "Always Yes"; "Always ask",
    // "Always No", "Always Yes". A change of index changes the options.
    std::unique_ptr<QComboBox> removeAll;
    std::unique_ptr<QComboBox> replaceMaster;
    // "Always ask", "Always Yes", remembering Yes as the main window's do.
    std::unique_ptr<QComboBox> removeDupl;
    std::unique_ptr<QComboBox> removeSystem;
    std::unique_ptr<QComboBox> move2Storage;
    // Cell hints and properties shown, the date format 1, a grey grid, the
    // storage folder on the tab "Advanced".
    sResultsOptions options;
    testutil::TMsgRecorder receiver;
};

// A page whose grid is a real results grid, showing the results the test
// made for the search (which observe it before the page).
class GridPage : public FakePageView
{
public:
    TScanGridView* Grid() override { return grid; }
    TScanResults& Results() override { return grid->Results(); }
    TScanDrawGrid* grid = nullptr;
};

// (red, green, blue) as the program stores a colour.
constexpr TColor Rgb(int red, int green, int blue)
{
    return TColor(red | (green << 8) | (blue << 16));
}

// The theme's colours and pictures while it lives; the program-wide theme
// gets its former values back after.
class TGridTheme
{
public:
    TGridTheme();
    ~TGridTheme();
    TGridTheme(const TGridTheme&) = delete;
    TGridTheme& operator=(const TGridTheme&) = delete;

    // Colours of the pictures: the anomaly mark, the group header's two
    // icons, the pool-kind icons (by kind) and the animation's frames.
    static constexpr TColor kAnomaly = Rgb(255, 0, 0);
    static constexpr TColor kFilesIcon = Rgb(10, 200, 10);
    static constexpr TColor kVolumeIcon = Rgb(10, 10, 230);
    static constexpr TColor kPoolIcons[4] = {Rgb(60, 0, 60), Rgb(0, 60, 60), Rgb(60, 60, 0), Rgb(90, 30, 30)};
    static constexpr TColor kFrames[3] = {Rgb(255, 128, 0), Rgb(0, 255, 128), Rgb(128, 0, 255)};

private:
    struct sSaved;
    std::unique_ptr<sSaved> saved_;
};

// Five image sub-hashes of the value, sub-hash 3 (the DCT hash) of dct: all
// bits clear but ten DCT bits give a degree of 20 + 20 + 45 points.
std::unique_ptr<TImageSubHashes> ImageHashes(std::uint64_t fill, std::uint64_t dct);

class ScanGridFixture : public ::testing::Test, protected FakeSearchSetup
{
protected:
    void SetUp() override { Make(sCriteria()); }
    void TearDown() override;

    // A new search and grid on the criteria; the grid is shown (offscreen)
    // at the size given.
    void Make(sCriteria criteria, const sScanParams& params = sScanParams());
    void Show(int width, int height);
    static void Pump();
    // A right click at the point of the viewport as the desktop gives it:
    // the press, the context menu it asks for (the grid's opens), the
    // release.
    void RightClick(QPoint at);
    TGroupPool* Pool(int kind) { return scan->Pools()[std::size_t(kind)].get(); }
    // An item of the pool's device pool named name (f<n> when empty) in the
    // folder; searched: of the "Search for files" list; archiveLength (not
    // 0): a member of the archive whose path is the folder's first
    // archiveLength characters.
    TScanItem* Item(int kind, std::uint64_t size, bool searched = false, const QString& name = QString(),
                    const QString& folder = QStringLiteral("/d"), std::int16_t archiveLength = 0);
    // A group of the pool of count items of 100 bytes (the master 1000).
    TGroupItems* Group(int kind, int count, bool searchedFirst = false);
    // Hands a batch to the search, which counts it and gives it to the page.
    void Hand(int kind, const std::vector<TGroupItems*>& groups, const std::vector<TScanItem*>& added = {});
    // The viewport as painted now, after the events that were waiting.
    QImage Shot();
    GridPage* Page() { return static_cast<GridPage*>(scan->Page()); }
    // The state the grid's results keep of the item (given now when none).
    sItemState& StateOf(const TScanItem* item) { return grid->Results().GiveState(const_cast<TScanItem*>(item)); }
    sItemCache& CacheOf(const TScanItem* item)
    {
        return grid->Results().GiveCache(const_cast<TScanItem*>(item));
    }
    // The states of the grid's results, which answer what a group shows.
    const TItemStates& States() const { return grid->Results().States(); }

    FakeResultsWindow main;
    std::unique_ptr<TScan> scan;
    // The search's results, made as its page makes them; the grid shows them.
    std::unique_ptr<TScanResults> results;
    std::unique_ptr<TScanDrawGrid> grid;
    TGroopPoolDevice* device = nullptr;
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> data;
};

// Whether a pixel is the colour (each channel within a small tolerance, for
// the edges of glyphs).
bool Near(const QColor& pixel, TColor color, int tolerance = 6);
// The pixels of the colour inside the rectangle of the image.
int CountColour(const QImage& image, const QRect& area, TColor color, int tolerance = 6);
// The smallest rectangle holding every pixel of the colour inside area; null
// when there is none.
QRect ColourBounds(const QImage& image, const QRect& area, TColor color, int tolerance = 6);
// Pixels of text in the ink's colour over the background: the colour itself
// or a blend of the two at least a quarter of the way to the ink (the edges
// of small glyphs).
int CountInk(const QImage& image, const QRect& area, TColor ink, TColor back);
QRect InkBounds(const QImage& image, const QRect& area, TColor ink, TColor back);

} // namespace scantest
