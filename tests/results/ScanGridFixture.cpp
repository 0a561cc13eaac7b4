#include "results/ScanGridFixture.h"

#include <functional>
#include <utility>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QTest>

#include "app/MsgDlg.h"
#include "common/FakeScanItems.h"
#include "common/UserFolders.h"
#include "platform/Font.h"
#include "scan/GroupPool.h"
#include "themes/Themes.h"

// The grids' thumbnail caches, the program's and the desktop's, in folders
// of the test process.
const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

namespace scantest {

namespace {

QImage Solid(int width, int height, TColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(ColorToQColor(color));
    return image;
}

TThemeFont Font(int size, std::uint8_t style, TColor color)
{
    TThemeFont font;
    font.Name = QStringLiteral("DejaVu Sans");
    font.Size = size;
    font.Style = style;
    font.Color = color;
    return font;
}

} // namespace

FakeResultsWindow::FakeResultsWindow()
    : removeAll(std::make_unique<QComboBox>())
    , replaceMaster(std::make_unique<QComboBox>())
    , removeDupl(std::make_unique<QComboBox>())
    , removeSystem(std::make_unique<QComboBox>())
    , move2Storage(std::make_unique<QComboBox>())
{
    for (QComboBox* combo : {removeAll.get(), removeDupl.get(), removeSystem.get(), move2Storage.get()}) {
        combo->addItems({QStringLiteral("Always ask"), QStringLiteral("Always Yes")});
        combo->setProperty("Tag", 2);
    }
    replaceMaster->addItems({QStringLiteral("Always ask"), QStringLiteral("Always No"), QStringLiteral("Always Yes")});
    options.ShowCellHint = true;
    options.DateFormat = 1;
    options.GridColor = QColor(192, 192, 192);
    options.StorageFolderTabCaption = QStringLiteral("Advanced");
    const std::pair<QComboBox*, std::int32_t sResultsOptions::*> lists[] = {
        {removeAll.get(), &sResultsOptions::ConfirmRemoveAllDupl},
        {replaceMaster.get(), &sResultsOptions::ConfirmMasterFileReplacement},
        {removeDupl.get(), &sResultsOptions::ConfirmRemoveDupl},
        {removeSystem.get(), &sResultsOptions::ConfirmRemoveSystemFiles},
        {move2Storage.get(), &sResultsOptions::ConfirmMove2StorageFolder}};
    for (const auto& [list, field] : lists)
        QObject::connect(list, &QComboBox::currentIndexChanged, [this, field](int index) { Set(field, index); });
}

int FakeResultsWindow::AskKeptAnswer(eKeptAnswer question, const QString& text)
{
    QComboBox* list = nullptr;
    switch (question) {
    case eKeptAnswer::RemoveDupl: list = removeDupl.get(); break;
    case eKeptAnswer::RemoveAllDupl: list = removeAll.get(); break;
    case eKeptAnswer::RemoveSystemFiles: list = removeSystem.get(); break;
    case eKeptAnswer::MasterFileReplacement: list = replaceMaster.get(); break;
    case eKeptAnswer::Move2StorageFolder: list = move2Storage.get(); break;
    }
    return ShowMsgDlg(text, eMsgDlgKind::Confirmation, -1, -1, list);
}

void FakeResultsWindow::Apply()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* grid = dynamic_cast<TScanDrawGrid*>(widget); grid != nullptr && grid->MainWindow() == this)
            grid->Results().SetOptions(options);
}

// What the test's theme changes.
struct TGridTheme::sSaved
{
    TColor colours[19];
    TThemeFont fonts[6];
    std::int32_t animation;
};

namespace {

TColor* const kColours[19] = {
    &gTheme.ColorCellBack,         &gTheme.ColorTopBack,          &gTheme.ColorDataBack,
    &gTheme.ColorCellSelectedBack, &gTheme.ColorCellTargetSight,  &gTheme.ColorCellBorder,
    &gTheme.ColorDataFilenameFont, &gTheme.ColorDataPathFont,     &gTheme.ColorDataSizeFont,
    &gTheme.ColorDataDateFont,     &gTheme.ColorDataExtraFont,    &gTheme.ColorCellFixedBack,
    &gTheme.ColorFixedBorder,      &gTheme.ColorColumnFont,       &gTheme.ColorColumnMasterFileFont,
    &gTheme.ColorCellHintBack,     &gTheme.ColorCellHintFont,     &gTheme.ColorExifBack,
    &gTheme.ColorExifFont,
};
TThemeFont* const kFonts[6] = {&gTheme.CellsMobileFont,          &gTheme.MessageFont,
                               &gTheme.CellsFixedRowFont,        &gTheme.CellsFixedColGroupIdFont,
                               &gTheme.CellsFixedColValuesFont,  &gTheme.CellsFixedColDescFont};

} // namespace

TGridTheme::TGridTheme() : saved_(std::make_unique<sSaved>())
{
    for (int i = 0; i < 19; ++i)
        saved_->colours[i] = *kColours[i];
    for (int i = 0; i < 6; ++i)
        saved_->fonts[i] = *kFonts[i];
    saved_->animation = gTheme.AnimSearchingTimer;

    const TColor colours[19] = {
        Rgb(240, 240, 240), Rgb(200, 220, 255), Rgb(255, 255, 255), Rgb(255, 200, 0),   Rgb(255, 0, 255),
        Rgb(0, 128, 0),     Rgb(200, 0, 0),     Rgb(0, 0, 200),     Rgb(0, 150, 150),   Rgb(150, 0, 150),
        Rgb(120, 90, 0),    Rgb(220, 220, 180), Rgb(90, 90, 90),    Rgb(0, 90, 0),      Rgb(180, 0, 90),
        Rgb(255, 255, 230), Rgb(0, 0, 0),       Rgb(255, 255, 255), Rgb(0, 0, 0),
    };
    for (int i = 0; i < 19; ++i)
        *kColours[i] = colours[i];
    gTheme.CellsMobileFont = Font(8, 0, Rgb(0, 0, 0));
    gTheme.MessageFont = Font(11, 0, Rgb(30, 30, 120));
    gTheme.CellsFixedRowFont = Font(9, 1, Rgb(0, 0, 0));
    gTheme.CellsFixedColGroupIdFont = Font(10, 1, Rgb(160, 40, 0));
    gTheme.CellsFixedColValuesFont = Font(9, 0, Rgb(0, 60, 120));
    gTheme.CellsFixedColDescFont = Font(8, 0, Rgb(100, 100, 0));
    gTheme.AnimSearchingTimer = 100;

    gTheme.ilIconCells.Clear();
    gTheme.ilIconCells.Add(Solid(16, 16, kAnomaly));
    gTheme.ilColumn0.Clear();
    gTheme.ilColumn0.Add(Solid(18, 20, Rgb(1, 1, 1)));
    gTheme.ilColumn0.Add(Solid(18, 20, kFilesIcon));
    gTheme.ilColumn0.Add(Solid(18, 20, kVolumeIcon));
    gTheme.ilIconGPNormal.Clear();
    gTheme.ilIconGPSmall.Clear();
    for (TColor colour : kPoolIcons) {
        gTheme.ilIconGPNormal.Add(Solid(48, 60, colour));
        gTheme.ilIconGPSmall.Add(Solid(24, 30, colour));
    }
    gTheme.ilProgressCell.Clear();
    for (TColor colour : kFrames)
        gTheme.ilProgressCell.Add(Solid(66, 66, colour));
}

TGridTheme::~TGridTheme()
{
    for (int i = 0; i < 19; ++i)
        *kColours[i] = saved_->colours[i];
    for (int i = 0; i < 6; ++i)
        *kFonts[i] = saved_->fonts[i];
    gTheme.AnimSearchingTimer = saved_->animation;
    for (TImageList* list : {&gTheme.ilIconCells, &gTheme.ilColumn0, &gTheme.ilIconGPNormal, &gTheme.ilIconGPSmall,
                             &gTheme.ilProgressCell})
        list->Clear();
}

void ScanGridFixture::TearDown()
{
    grid.reset();
    results.reset();
    scan.reset();
    SetMsgDlgHandler({});
    DropTexts();
}

void ScanGridFixture::Make(sCriteria criteria, const sScanParams& params)
{
    grid.reset();
    results.reset();
    scan.reset();
    scan = MakeFakeSearch(criteria, params, main.Handle());
    results = std::make_unique<TScanResults>(scan.get());
    results->ObserveSearch();
    // The page follows the results before its grid, as the program's does.
    auto made = std::make_unique<GridPage>();
    results->AddView(made.get());
    grid = std::make_unique<TScanDrawGrid>(scan.get(), nullptr, &main, *results);
    grid->SetGridPage(made.get());
    // As the page sets it through its template.
    const QSize cell = TemplateCellSize(scan->Criteria);
    grid->SetDefaultColWidth(cell.width());
    grid->SetDefaultRowHeight(cell.height());
    grid->SetDefaultDrawing(false);
    grid->SetOptions(eGridOption::FixedVertLine | eGridOption::FixedHorzLine | eGridOption::ColSizing
                     | eGridOption::RowSelect | eGridOption::ThumbTracking);
    made->grid = grid.get();
    scan->BuildPage(std::move(made));
    Pump();
    device = nullptr;
}

void ScanGridFixture::Show(int width, int height)
{
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->resize(width, height);
    grid->show();
    Pump();
}

void ScanGridFixture::Pump()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

void ScanGridFixture::RightClick(QPoint at)
{
    QWidget* viewport = grid->viewport();
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &menu);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
}

std::unique_ptr<TImageSubHashes> ImageHashes(std::uint64_t fill, std::uint64_t dct)
{
    auto holder = std::make_unique<TImageSubHashes>();
    holder->values = std::make_unique<std::uint64_t[]>(5);
    holder->count = 5;
    for (int i = 0; i < 5; ++i)
        holder->values[std::size_t(i)] = fill;
    holder->values[3] = dct;
    return holder;
}

TScanItem* ScanGridFixture::Item(int kind, std::uint64_t size, bool searched, const QString& name,
                                 const QString& folder, std::int16_t archiveLength)
{
    return AddFakeItem(*Pool(kind), device, data, size, searched, name, folder, archiveLength);
}

TGroupItems* ScanGridFixture::Group(int kind, int count, bool searchedFirst)
{
    TGroupItems* group = Pool(kind)->NewGroup(Item(kind, 1000, searchedFirst), Item(kind, 100));
    for (int i = 2; i < count; ++i)
        group->AddItem(Item(kind, 100));
    return group;
}

void ScanGridFixture::Hand(int kind, const std::vector<TGroupItems*>& groups, const std::vector<TScanItem*>& added)
{
    QueueFakeBatch(*scan, kind, groups, added);
    Pump();
}

QImage ScanGridFixture::Shot()
{
    Pump();
    return grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool Near(const QColor& pixel, TColor color, int tolerance)
{
    const QColor c = ColorToQColor(color);
    return std::abs(pixel.red() - c.red()) <= tolerance && std::abs(pixel.green() - c.green()) <= tolerance
           && std::abs(pixel.blue() - c.blue()) <= tolerance;
}

namespace {

// The count and the bounds of the pixels of the area that match.
std::pair<int, QRect> Matching(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& match)
{
    int count = 0;
    QRect bounds;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (match(image.pixelColor(x, y))) {
                ++count;
                bounds |= QRect(x, y, 1, 1);
            }
    return {count, bounds};
}

bool IsInk(const QColor& pixel, const QColor& ink, const QColor& back)
{
    const int p[3] = {pixel.red(), pixel.green(), pixel.blue()};
    const int c[3] = {ink.red(), ink.green(), ink.blue()};
    const int b[3] = {back.red(), back.green(), back.blue()};
    double low = 2.0;
    double high = -1.0;
    for (int i = 0; i < 3; ++i) {
        if (c[i] == b[i]) {
            if (std::abs(p[i] - b[i]) > 10)
                return false;
            continue;
        }
        const double t = double(p[i] - b[i]) / double(c[i] - b[i]);
        low = std::min(low, t);
        high = std::max(high, t);
    }
    return high >= low && high - low <= 0.2 && low >= 0.25 && high <= 1.1;
}

std::function<bool(const QColor&)> InkOf(TColor ink, TColor back)
{
    return [i = ColorToQColor(ink), b = ColorToQColor(back)](const QColor& pixel) { return IsInk(pixel, i, b); };
}

} // namespace

int CountColour(const QImage& image, const QRect& area, TColor color, int tolerance)
{
    return Matching(image, area, [&](const QColor& pixel) { return Near(pixel, color, tolerance); }).first;
}

QRect ColourBounds(const QImage& image, const QRect& area, TColor color, int tolerance)
{
    return Matching(image, area, [&](const QColor& pixel) { return Near(pixel, color, tolerance); }).second;
}

int CountInk(const QImage& image, const QRect& area, TColor ink, TColor back)
{
    return Matching(image, area, InkOf(ink, back)).first;
}

QRect InkBounds(const QImage& image, const QRect& area, TColor ink, TColor back)
{
    return Matching(image, area, InkOf(ink, back)).second;
}

} // namespace scantest
