#include "results/ScanGrid.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>

#include <QAction>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibGenCanvas.h"
#include "widgets/FocusMark.h"
#include "widgets/LibGenControls.h"
#include "lib/LibGenDateTexts.h"
#include "lib/LibGenInput.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenSysMessages.h"
#include "lib/TimerEx.h"
#include "media/IdCards.h"
#include "mediabase/BitmapEx.h"
#include "platform/DesktopThumbnails.h"
#include "platform/DpiScale.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/Font.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RtlText.h"
#include "platform/WinError.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGrid2.h"
#include "results/Viewer.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"
#include "scan/ScanMessages.h"
#include "themes/ThemeDraw.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"

// --- Tables per zoom level --------------------------------------------------------------

const sCellLayout kDefaultCellLayout[kZoomLevels] = {
    // anomaly, T, V, F, H, G, P, M
    {0, 32, 2, -2, -1, -2, 5, 5},
    {0, 64, 2, -1, -1, -1, 5, 10},
    {1, 128, 2, 0, -1, -1, 8, 15},
    {1, 256, 2, 1, -1, 2, 5, 15},
    {1, 512, 2, 2, -1, 3, 5, 15},
};

const sCellLines CellLines[kZoomLevels][4] = {
    {{true, 1}, {false, 1}, {false, 1}, {false, 1}},
    {{true, 2}, {true, 2}, {true, 2}, {true, 2}},
    {{true, 3}, {true, 4}, {true, 4}, {true, 4}},
    {{true, 3}, {true, 4}, {true, 4}, {true, 4}},
    {{true, 3}, {true, 4}, {true, 4}, {true, 4}},
};

const sCellSizes CellSizeTable[kZoomLevels] = {
    {{70, 55, 55, 55}, {60, 45, 45, 84}, 105, 11},
    {{120, 96, 96, 96}, {110, 90, 90, 125}, 120, 14},
    {{180, 174, 174, 174}, {120, 187, 176, 235}, 145, 16},
    {{200, 300, 300, 300}, {120, 150, 150, 235}, 270, 16},
    {{200, 550, 550, 550}, {120, 150, 150, 235}, 530, 16},
};

const std::int32_t SelectionInset[kZoomLevels] = {3, 5, 6, 8, 10};

namespace {

constexpr TColor Rgb(int red, int green, int blue)
{
    return TColor(red | (green << 8) | (blue << 16));
}

} // namespace

const TColor SubgroupPalette[12] = {
    Rgb(129, 129, 216), Rgb(208, 226, 52),  Rgb(140, 221, 251), Rgb(221, 190, 194),
    Rgb(102, 152, 242), Rgb(161, 123, 247), Rgb(183, 252, 161), Rgb(253, 186, 247),
    Rgb(251, 221, 157), Rgb(24, 255, 193),  Rgb(175, 175, 175), Rgb(108, 108, 108),
};

const QSize TextPreviewSize[kZoomLevels] = {{100, 45}, {111, 60}, {129, 90}, {249, 180}, {519, 360}};

QSize TemplateCellSize(const sCriteria& criteria)
{
    const sCellSizes& sizes = CellSizeTable[2];
    return criteria.ContentMode == 1 ? QSize(sizes.Width[0], sizes.Height[0]) : QSize(sizes.Width[1], sizes.Height[1]);
}

QString FormatDurationMs(std::int64_t ms)
{
    if (ms < 3600000)
        return MsToMinSecStr(ms, QStringLiteral("%.2d:%.2d"), false);
    return MsToHmsStr(ms, QStringLiteral("%.1d:%.2d:%.2d"), false);
}

namespace {

// Where a group header puts its pictures and texts at each zoom level, in
// pixels; the values marked scaled follow the screen scale factor.
struct sGroupHeaderLayout
{
    std::int32_t IconsX;      // scaled
    std::int32_t FilesIconY;  // scaled
    std::int32_t VolumeIconY; // scaled; unscaled for the picture below
    std::int32_t TextX;       // scaled
    std::int32_t NumberY;
    std::int32_t CountY;  // scaled
    std::int32_t VolumeY; // scaled
    std::int32_t ValueFontDelta;
    bool Labels; // at label y 13 and 40, scaled
    std::int32_t LabelFontDelta;
};
constexpr sGroupHeaderLayout kGroupHeaderLayout[kZoomLevels] = {
    {6, 1, 24, 29, 3, 3, 26, 0, false, 0}, {6, 2, 28, 29, 3, 4, 30, 0, false, 0},
    {6, 3, 30, 29, 3, 1, 28, 0, true, 0},  {6, 3, 30, 29, 3, 1, 28, 1, true, 1},
    {6, 3, 30, 29, 3, 5, 32, 2, false, 0},
};
constexpr int kLabelY1 = 13;
constexpr int kLabelY2 = 40;

// The file-type icons are 48 pixels square.
constexpr int kIconSize = 48;
// The width of a collapsed column 0.
constexpr int kCollapsedCol0 = 10;
// The navigation cursor's corner brackets.
constexpr int kTargetSightThickness = 3;
constexpr int kTargetSightLength = 25;
// Text previews: at most this many bytes and lines; a line every 15 pixels.
constexpr int kPreviewBytes = 1024;
constexpr int kPreviewLines = 24;
constexpr int kPreviewLineStep = 15;
// Video cards show the degree of similarity only in wider columns.
constexpr int kVideoDegreeMinWidth = 190;
constexpr std::int16_t kNoSubgroup = 0x7FFF;
constexpr std::uint16_t kInfoRequested = 1;

// Thumbnails: beyond this many held, a painting frees this many, never a
// picture wider than this; the prefetch reaches this many rows below the
// view; the thumbnails made in the background are this large.
constexpr std::int32_t kHeldThumbnails = 50;
constexpr int kTrimCount = 10;
constexpr int kTrimMaxWidth = 2159;
constexpr int kPrefetchRows = 10;
constexpr std::int32_t kBackgroundThumbSize = 512;
// The answers of the desktop's thumbnail cache the log entries name.
constexpr int kCacheFileNotFound = int(0x80030002u);
constexpr int kCacheFailedExtraction = int(0x8004B200u);
const QString kUnit = QStringLiteral("ScanGrid");

constexpr std::uint32_t kDefaultAnimationInterval = 100;
// The checkerboard behind transparent thumbnails ($F5F6C8, $DDDDDD).
constexpr TColor kCheckerBack = 0xF5F6C8;
constexpr TColor kCheckerSquare = 0xDDDDDD;

// A rectangle given by its edges, right and bottom excluded.
QRect Ltrb(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// A one-pixel frame on the edges of (left, top, right, bottom), nothing inside.
void FrameRect(QPainter& canvas, int left, int top, int right, int bottom, TColor color, bool dashed)
{
    const QColor colour = ColorToQColor(color);
    if (!dashed) {
        canvas.fillRect(Ltrb(left, top, right, top + 1), colour);
        canvas.fillRect(Ltrb(left, bottom - 1, right, bottom), colour);
        canvas.fillRect(Ltrb(left, top, left + 1, bottom), colour);
        canvas.fillRect(Ltrb(right - 1, top, right, bottom), colour);
        return;
    }
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(colour, 1, Qt::DashLine));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    canvas.restore();
}

// The grid's font with the parts of a theme font that flags choose, its size
// moved by delta; the theme font's colour goes to color when asked.
QFont CellThemeFont(const QFont& base, const TThemeFont& value, int flags, int delta, TColor* color = nullptr)
{
    TFont font{base, 0};
    ApplyThemeFont(font, value, flags, 1.0f);
    font.Font.setPointSize(std::max(1, font.Font.pointSize() + delta));
    if (color != nullptr)
        *color = font.Color;
    return font.Font;
}

// The media kind of the item's file-type card; none without a card.
MediaKind FileMediaKind(const TScanItem* item)
{
    const ExtIdCard* card = item->Card();
    return card != nullptr ? card->FT : MediaKind::None;
}

// The lines of a text file's head, at most kPreviewLines.
QStringList PreviewLines(const QString& text)
{
    // A final line break ends the last line and opens none.
    QStringList lines = SplitLines(text);
    if (lines.size() > kPreviewLines)
        lines.resize(kPreviewLines);
    return lines;
}

int Scaled(int value)
{
    return int(float(value) * DpiScaleFactor);
}

// A sunken inner edge on the rectangle's own pixels: dark at the top and
// left, light at the bottom and right.
void DrawSunkenEdge(QPainter& canvas, const QRect& box)
{
    const int right = box.left() + box.width();
    const int bottom = box.top() + box.height();
    canvas.fillRect(Ltrb(box.left(), box.top(), right, box.top() + 1), QColor(105, 105, 105));
    canvas.fillRect(Ltrb(box.left(), box.top(), box.left() + 1, bottom), QColor(105, 105, 105));
    canvas.fillRect(Ltrb(box.left(), bottom - 1, right, bottom), QColor(227, 227, 227));
    canvas.fillRect(Ltrb(right - 1, box.top(), right, bottom), QColor(227, 227, 227));
}

const QImage* HeldThumbnail(const sItemCache* state)
{
    const auto* held = state != nullptr ? static_cast<const TCellThumbnail*>(state->thumbnail.get()) : nullptr;
    return held != nullptr ? &held->Image : nullptr;
}

CodecChoice ThumbMethodOf(const TScanItem* item)
{
    const ExtIdCard* card = item->Card();
    return card != nullptr ? card->CodecThumb : ccNone;
}

// The progress window of a job on its own thread (cancelling it cancels
// the job), closed by the job's completion.
void ShowJobProgress(TJobTh& job, QWidget* parent)
{
    auto* dialog = new QProgressDialog(parent);
    dialog->setObjectName(QStringLiteral("JobProgress"));
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    const int count = int(job.Entries.size());
    dialog->setRange(0, std::max(count, 1));
    const bool copies = job.Kind == eJobKind::Copy || job.Kind == eJobKind::Move;
    const auto text = [count, copies](int done, std::uint64_t bytes) {
        QString label = QString::number(done) + QStringLiteral(" / ") + QString::number(count);
        if (copies)
            label += QStringLiteral("\n") + ByteSizeToStr(std::int64_t(bytes), 1, QStringLiteral(" "));
        return label;
    };
    dialog->setLabelText(text(0, 0));
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [&job] { job.Cancelled = true; });
    // The thread posts; the window follows on the main thread.
    job.OnProgress = [dialog, text](int done, std::uint64_t bytes) {
        QMetaObject::invokeMethod(
            dialog,
            [dialog, text, done, bytes] {
                dialog->setValue(done);
                dialog->setLabelText(text(done, bytes));
            },
            Qt::QueuedConnection);
    };
    job.ProgressWindow = dialog;
    dialog->show();
}

} // namespace

TScanDrawGrid::TScanDrawGrid(TScan* scan, QWidget* parent, IResultsMainWindow* mainWindow, TScanResults& results)
    : TDrawGrid(parent)
    , scan_(scan)
    , results_(results)
    , mainWindow_(mainWindow)
    , window_(this)
{
    SetColCount(2);
    SetRowCount(2);
    LastLeftCol = FixedCols();
    LastTopRow = FixedRows();

    // The decoders write the items' thumbnails.
    InstallThumbnailWriters();
    TDBLiteDesc* database = scan_ != nullptr ? scan_->Database() : nullptr;
    ThumbnailThread = TThread::Create<TStackExtractThumbnailTh>(this, database);
    ExifThread = TThread::Create<TStackExtractSGExifTh>(database);
    InfoThread = TThread::Create<TStackExtractInfoTh>(this, database);
    IconCache = std::make_unique<TFileIconCache>(2);

    const std::int32_t interval = gTheme.AnimSearchingTimer > 0 ? gTheme.AnimSearchingTimer : 0;
    AnimationTimer = std::make_unique<TTimerEx>(2, interval > 0 ? std::uint32_t(interval) : kDefaultAnimationInterval,
                                                false);
    AnimationTimer->SetTargetControl(window_, WM_GridSearchingTick, 0, 0);

    CheckerBitmap = QImage(512, 512, QImage::Format_RGB32);
    {
        QPainter canvas(&CheckerBitmap);
        DrawCheckerboard(canvas, 512, 512, kCheckerBack, kCheckerSquare, 10);
    }

    ThumbnailCache = std::make_unique<TDesktopThumbnailCache>();

    // The window's options as they stand; it hands in every later change.
    if (mainWindow_ != nullptr)
        results_.SetOptions(mainWindow_->ResultsOptions());
    zoomLevel_ = std::clamp(results_.Options().CellsSize, 0, 4);
    Zooming = false;

    PaintCount = 0;
    ThumbnailCount = 0;

    OnDrawCell = [this](QPainter& canvas, int col, int row, const QRect& rect) {
        GridDrawCell(canvas, col, row, rect);
    };
    std::copy(std::begin(kDefaultCellLayout), std::end(kDefaultCellLayout), cellLayout_.begin());
    previewFont_.setFamilies({QStringLiteral("Consolas"), QStringLiteral("monospace")});
    previewFont_.setStyleHint(QFont::Monospace);
    previewFont_.setPointSize(8);
    // The grid keeps no current cell of its own: while it has the keyboard's
    // focus a frame along its edge shows it.
    new TFocusFrame(*this);
    // The mouse, the keys and the popup menu; the menu's captions also set
    // the colour and the line heights.
    // The grid shows what its results tell: the selection, the file jobs.
    results_.AddView(this);
    controller_ = std::make_unique<TScanGridController>(*this);
    // The results tell the user in the program's language and its message
    // dialog (results handed in keep what they were given).
    sResultsServices services = results_.Services();
    if (!services.text)
        services.text = [](std::int32_t id) { return GetLangText(id); };
    if (!services.message)
        services.message = [](const QString& text, int kind) { return ShowMsgDlg(text, kind); };
    results_.SetServices(std::move(services));
}

void TScanDrawGrid::OnJobStarted(TJobTh& job)
{
    if (job.Kind == eJobKind::DeleteFiles || job.Kind == eJobKind::DeleteDirItem || job.Kind == eJobKind::Move
        || job.Kind == eJobKind::Copy)
        ShowJobProgress(job, window());
}

void TScanDrawGrid::OnJobEnded(TJobTh& job, const sJobCompletion& done)
{
    QString extra;
    if (job.Kind == eJobKind::DeleteEmptyDir)
        extra = GetLangText1(11511, QString::number(job.Result.Count));
    // The report and the question about deleted masters wait until every
    // view has heard the end: the page's panel is gone by then.
    results_.AfterTelling(*this, [this, kind = job.Kind, cancelled = job.Cancelled.load(), result = job.Result,
                                  extra, done] {
        JobDone(kind, cancelled, result, extra, done);
        if (controller_ && controller_->AskReplaceDeletedMasters(nullptr) > 0)
            viewport()->update();
    });
}

TScanDrawGrid::~TScanDrawGrid()
{
    // The grid leaves its results; a running file job ends first, its
    // completion then goes nowhere.
    results_.RemoveView(this);
    results_.DetachJob();
    // The controller frees the selection assistant and the menu's handler.
    controller_.reset();
    // The timer's thread first: its ticks go to this grid.
    AnimationTimer.reset();
    // Each thread ends after the item in hand; what is queued is freed.
    ThumbnailThread.reset();
    ExifThread.reset();
    InfoThread.reset();
    IconCache.reset();
}

std::int32_t TScanDrawGrid::KindOf(const TGroupItems* group)
{
    return group != nullptr && group->Pool != nullptr ? std::clamp(group->Pool->mediaKind, 0, 3) : 0;
}

int TScanDrawGrid::Level() const
{
    return std::clamp(zoomLevel_, 0, kZoomLevels - 1);
}

int TScanDrawGrid::GroupRowHeight(std::int32_t kind) const
{
    return CellSizeTable[Level()].Height[std::clamp(kind, 0, 3)];
}

// --- Groups in -------------------------------------------------------------------------

void TScanDrawGrid::OnGroupsAdded(const sGroupsAdded& added)
{
    switch (added.why) {
    case eGroupsAdded::Batch: {
        // A record with nothing in it changes nothing shown.
        const sNewGroups* batch = added.batch;
        if (batch == nullptr || batch->IsEmpty())
            return;
        if (mainWindow_ != nullptr && results_.Options().ShowHint && added.first == 0)
            PostMessageDelayed(mainWindow_->Handle(), WM_ShowTip, 1, 0, 2000);
        if (batch->hasGroups && NextGroupId() != 0)
            AnimationTimer->Stop();
        if (added.widest + FixedCols() > ColCount()) {
            const int old = ColCount();
            SetColCount(added.widest + FixedCols());
            for (int col = old; col < ColCount(); ++col)
                SetColumnWidth(col, false);
        }
        SetRowCount(std::max(int(results_.Groups().size()), 1) + FixedRows());
        // Only the new rows take their height.
        const int height = GroupRowHeight(added.kind);
        for (std::size_t row = added.first + 1; row <= results_.Groups().size(); ++row)
            SetRowHeight(int(row), height);
        InvalidateGrid();
        break;
    }
    case eGroupsAdded::Inserted: {
        // The new groups at the top take their kind's height; each row below
        // keeps the height of the group that stood there.
        const std::size_t count = std::min(added.count, results_.Groups().size());
        std::vector<int> heights;
        heights.reserve(results_.Groups().size());
        for (std::size_t i = 0; i < count; ++i)
            heights.push_back(GroupRowHeight(KindOf(results_.Groups()[i])));
        for (std::size_t i = count; i < results_.Groups().size(); ++i)
            heights.push_back(RowHeight(int(i - count) + FixedRows()));
        UpdateGridSize();
        for (std::size_t i = 0; i < heights.size(); ++i)
            SetRowHeight(int(i) + FixedRows(), heights[i]);
        break;
    }
    case eGroupsAdded::CameBack:
        GroupsCameBack();
        break;
    }
}

void TScanDrawGrid::UpdateGridSize()
{
    DisableRedraw(*this);
    int widest = 0;
    // A group with no more files than the widest so far cannot widen it.
    for (const TGroupItems* group : results_.Groups())
        if (int(group->items.size()) > widest)
            widest = std::max(widest, results_.States().GetVisibleCount(*group));
    SetRowCount(std::max(int(results_.Groups().size()) + FixedRows(), 2));
    SetColCount(std::max(widest + FixedCols(), 2));
    EnableRedraw(*this);
}

// --- Rows and cells --------------------------------------------------------------------

TGroupItems* TScanDrawGrid::GetGroupOfRow(int row) const
{
    if (row <= 0 || row > int(results_.Groups().size()))
        return nullptr;
    return results_.Groups()[std::size_t(row - 1)];
}

TScanItem* TScanDrawGrid::GetItemAt(int col, int row) const
{
    if (col <= 0)
        return nullptr;
    const TGroupItems* group = GetGroupOfRow(row);
    if (group == nullptr || group->Count() < col)
        return nullptr;
    return results_.States().GetVisibleItem(*group, col - 1);
}

void TScanDrawGrid::GetCellOfItem(const TScanItem* item, int& col, int& row) const
{
    col = -1;
    row = -1;
    if (item == nullptr || !item->display)
        return;
    const auto* group = static_cast<const TGroupItems*>(item->display->group);
    const auto found = std::find(results_.Groups().begin(), results_.Groups().end(), group);
    if (found == results_.Groups().end())
        return;
    const bool autoHide = scan_ != nullptr && scan_->AutoHideEmptyGroups();
    int counted = 0;
    for (const TScanItem* member : group->items) {
        if (results_.States().IsHiddenOrGone(member, autoHide))
            continue;
        ++counted;
        if (member == item) {
            col = counted;
            row = int(found - results_.Groups().begin()) + 1;
            return;
        }
    }
}

void TScanDrawGrid::GetCellCounts(int& cols, int& rows) const
{
    cols = ColCount() - FixedCols();
    rows = RowCount() - FixedRows();
}

int TScanDrawGrid::GetGroupRowCount() const
{
    if (RowCount() > 2)
        return RowCount() - FixedRows();
    return !results_.Groups().empty() && results_.Groups().front() != nullptr ? 1 : 0;
}

// --- Counts ----------------------------------------------------------------------------

std::int32_t TScanDrawGrid::GroupCount() const
{
    return scan_ != nullptr ? scan_->Counts().GroupCount : 0;
}

std::int32_t TScanDrawGrid::ItemCount() const
{
    return scan_ != nullptr ? scan_->Counts().ItemCount : 0;
}

std::uint64_t TScanDrawGrid::TotalVolume() const
{
    return scan_ != nullptr ? scan_->Counts().TotalVolume : 0;
}

std::uint64_t TScanDrawGrid::MasterVolume() const
{
    return scan_ != nullptr ? scan_->Counts().MasterVolume : 0;
}

std::int32_t TScanDrawGrid::NextGroupId() const
{
    return scan_ != nullptr ? scan_->Counts().NextGroupId : 0;
}

// --- Painting --------------------------------------------------------------------------

void TScanDrawGrid::paintEvent(QPaintEvent* event)
{
    painting_ = true;
    struct sEndPaint
    {
        bool& flag;
        ~sEndPaint() { flag = false; }
    } endPaint{painting_};
    TDrawGrid::paintEvent(event);
    // Rows that grew take their height after the paint, which then runs once
    // more: painting never changes the layout it is painting.
    if (!grownRows_.empty() && !growQueued_) {
        growQueued_ = true;
        QMetaObject::invokeMethod(this, [this] { ApplyGrownRows(); }, Qt::QueuedConnection);
    }
}

void TScanDrawGrid::GrowRow(int row, int height)
{
    if (row < 0 || row >= RowCount() || height <= RowHeight(row))
        return;
    if (painting_)
        grownRows_.emplace_back(row, height);
    else
        SetRowHeight(row, height);
}

void TScanDrawGrid::ApplyGrownRows()
{
    growQueued_ = false;
    std::vector<std::pair<int, int>> rows;
    rows.swap(grownRows_);
    for (const auto& [row, height] : rows)
        if (row < RowCount() && height > RowHeight(row))
            SetRowHeight(row, height);
}

void TScanDrawGrid::GridDrawCell(QPainter& canvas, int col, int row, const QRect& rect)
{
    if (PaintCount == 0)
        InitFixedSizes();
    if (PaintCount < std::numeric_limits<std::int32_t>::max())
        ++PaintCount;
    if (row == 0) {
        if (col == 0)
            canvas.fillRect(rect, ColorToQColor(gTheme.ColorCellFixedBack));
        else
            DrawColumnHeader(canvas, col, rect);
    } else if (results_.Groups().empty() && !results_.HiddenGroups().empty()) {
        // Every group is hidden: the one row the grid keeps shows nothing,
        // not even its lines (under the group column's header neither,
        // which a group's header would have drawn over).
        const int line = GridLineWidth();
        canvas.fillRect(rect.adjusted(0, col == 0 ? -line : 0, line, line), Color());
    } else if (col == 0) {
        DrawGroupHeader(canvas, row, rect);
    } else if (!results_.Groups().empty() || !results_.HiddenGroups().empty()) {
        DrawItemCell(canvas, col, row, rect, true);
    } else {
        DrawEmptyGridCell(canvas, rect);
    }
}

int TScanDrawGrid::TextAreaHeight(int level, int lines) const
{
    if (lines <= 0)
        return 0;
    const sCellLayout& layout = cellLayout_[std::size_t(std::clamp(level, 0, kZoomLevels - 1))];
    return lines * layout.LineHeight + 2 * layout.TextPadV + (lines - 1) * layout.LineGap;
}

bool TScanDrawGrid::DrawItemCell(QPainter& canvas, int col, int row, const QRect& rect, bool queueAtFront)
{
    // Scrolling ends a hover.
    if (LeftCol() != LastLeftCol || TopRow() != LastTopRow) {
        LastLeftCol = LeftCol();
        LastTopRow = TopRow();
        if (controller_)
            controller_->GridMouseLeave();
    }
    const int left = rect.left();
    const int top = rect.top();
    const int right = left + rect.width();
    const int bottom = top + rect.height();
    // Over the grid's lines too.
    canvas.fillRect(Ltrb(left, top, right + 1, bottom + 1), ColorToQColor(gTheme.ColorCellBack));
    TScanItem* item = GetItemAt(col, row);
    if (item == nullptr || !item->display)
        return false;
    // The row was just resized: the grid paints it again.
    if (RowHeight(row) != rect.height())
        return true;

    sItemState& state = StateOf(item);
    const sItemCache& cache = CacheOf(item);
    const int level = Level();
    const sCellLayout& layout = cellLayout_[std::size_t(level)];
    const int m = layout.Margin;
    const int p = layout.InnerPad;
    const int kind = std::clamp(item->PoolKind(), 0, 3);
    const int a = TextAreaHeight(level, CellLines[level][kind].Count);
    canvas.fillRect(Ltrb(left + m, top + m, right - m, bottom - m - a), ColorToQColor(gTheme.ColorTopBack));

    const bool highlighted = state.highlightSubgroup != kNoSubgroup;
    if (highlighted)
        canvas.fillRect(Ltrb(left, top, right, bottom),
                        ColorToQColor(SubgroupPalette[((state.highlightSubgroup % 12) + 12) % 12]));
    if (state.selected != 0) {
        const int inset = highlighted ? SelectionInset[level] : 0;
        canvas.fillRect(Ltrb(left + inset, top + inset, right - inset, bottom - inset),
                        ColorToQColor(gTheme.ColorCellSelectedBack));
    }

    // The picture area.
    const std::uint8_t fileState = state.fileState;
    const std::uint8_t thumbState = cache.thumbState;
    const bool byContent = scan_ != nullptr && scan_->Criteria.Mode == 0 && scan_->Criteria.bSameContent;
    // A file a job found changed since the search: its picture is the old
    // content's, so it says so instead, and its size is the one it has now.
    const sExpectedFacts* now = fileState == 1 ? results_.ChangedSinceSearch(item) : nullptr;
    if (fileState >= 2 || now != nullptr) {
        TColor colour = 0;
        canvas.setFont(CellThemeFont(font(), gTheme.MessageFont, kThemeFontAll, layout.FontDelta, &colour));
        canvas.setPen(ColorToQColor(colour));
        const QString text = fileState == 3   ? GetLangText(11285)
                             : fileState == 4 ? GetLangText(11286)
                             : now != nullptr ? GetLangText(18124)
                                              : QString();
        if (!text.isEmpty())
            DrawCenteredLines(canvas, text, Ltrb(left + m, top + m, right - m, bottom - m - a), level >= 2 ? 5 : 0);
    } else if (byContent || thumbState > 3) {
        if (!DrawItemIcon(canvas, item, rect, a, row))
            return true;
    } else {
        int result = 5; // queued
        if (thumbState != 1) {
            QRect picture = Ltrb(left + m + p, top + m + p, right - m - p, bottom - m - a - p);
            if (FileMediaKind(item) == MediaKind::Text) {
                picture.adjust(5, 5, -5, -5);
                result = DrawTextPreview(canvas, item, picture);
            } else {
                result = DrawThumbnailImage(canvas, item, col, row, picture, queueAtFront);
            }
            if (result < 0) {
                GrowRow(row, rect.height() - result);
                return true;
            }
            // A thumbnail that failed for good: the icon instead.
            if (result > 0 && cache.thumbState == 4)
                return DrawItemCell(canvas, col, row, rect, queueAtFront);
        }
        // No picture now: a thumbnail made in the background shows the icon
        // until it comes.
        if (result > 0 && item->ThumbnailInBackground() && !DrawItemIcon(canvas, item, rect, a, row))
            return true;
    }

    // The text lines.
    canvas.setFont(cellFonts_[std::size_t(level)]);
    const QFontMetrics metrics = canvas.fontMetrics();
    const QColor back = ColorToQColor(gTheme.ColorDataBack);
    const int textTop = bottom - m - a;
    canvas.fillRect(Ltrb(left + m, textTop, right - m, bottom - m), back);
    canvas.setBackgroundMode(Qt::OpaqueMode);
    canvas.setBackground(back);
    const int textLeft = left + m + p;
    const int textRight = right - m - p;
    const int width = (right - left) - 2 * p - 2 * m;
    const auto lineY = [&](int k) { return textTop + layout.TextPadV + k * (layout.LineHeight + layout.LineGap); };
    const auto leftText = [&](int k, const QString& text, TColor colour) {
        canvas.setPen(ColorToQColor(colour));
        TextOut(canvas, textLeft, lineY(k), text);
    };
    const auto rightText = [&](int k, const QString& text, TColor colour) {
        canvas.setPen(ColorToQColor(colour));
        const int x = text.isEmpty() ? textLeft : textRight - metrics.horizontalAdvance(text);
        TextOut(canvas, x, lineY(k), text);
    };
    const QString name = !item->name.IsNull() ? DisplayFileName(item->name.ToString()) : QString();
    leftText(0, EllipsizeText(metrics, width, name, true), gTheme.ColorDataFilenameFont);
    if (level >= 1) {
        const QString folder = !item->folder.IsNull() ? DisplayFileName(item->folder.ToString()) : QString();
        leftText(1, EllipsizeText(metrics, width, folder, true), gTheme.ColorDataPathFont);
    }
    if (level >= 2) {
        if (now != nullptr && now->size >= 0)
            leftText(2, ByteSizeToStr(now->size, 2, QStringLiteral(" ")) + GetLangText(11041),
                     gTheme.ColorDataSizeFont);
        else if (item->size != std::numeric_limits<std::uint64_t>::max())
            leftText(2, ByteSizeToStr(std::int64_t(item->size), 2, QStringLiteral(" ")) + GetLangText(11041),
                     gTheme.ColorDataSizeFont);
        const int dateFormat = results_.Options().DateFormat;
        rightText(2, TPackedDate(item->day).ToStr(dateFormat), gTheme.ColorDataDateFont);
        if (item->Facts().hasFacts == 0) {
            RequestItemInfo(item);
        } else {
            QString facts;
            QString extra;
            MediaLine(item, col, row, facts, extra);
            leftText(3, facts, gTheme.ColorDataExtraFont);
            rightText(3, extra, gTheme.ColorDataExtraFont);
        }
    }
    canvas.setBackgroundMode(Qt::TransparentMode);

    if (item == results_.NavItem())
        DrawTargetSight(canvas, rect, kTargetSightThickness, kTargetSightLength, gTheme.ColorCellTargetSight);
    if (fileState == 1 && layout.ShowAnomalyMark != 0)
        gTheme.ilIconCells.Draw(canvas, left + m + 1, top + m + 10, 0);
    FrameRect(canvas, left + m, top + m, right - m, bottom - m, gTheme.ColorCellBorder, item->folderSet != 0);
    return true;
}

bool TScanDrawGrid::DrawItemIcon(QPainter& canvas, TScanItem* item, const QRect& rect, int textHeight, int row)
{
    const sCellLayout& layout = cellLayout_[std::size_t(Level())];
    const int m = layout.Margin;
    const int p = layout.InnerPad;
    const int top = rect.top();
    const int bottom = top + rect.height();
    const int usable = (bottom - m - textHeight - p) - (top + m + p);
    if (usable < kIconSize) {
        GrowRow(row, rect.height() + kIconSize - usable);
        return false;
    }
    DrawFileTypeIcon(canvas, item, (rect.left() + rect.left() + rect.width()) / 2 - kIconSize / 2,
                     ((top + m) + (bottom - m - textHeight)) / 2 - kIconSize / 2);
    return true;
}

void TScanDrawGrid::DrawFileTypeIcon(QPainter& canvas, const TScanItem* item, int x, int y)
{
    if (const QPixmap* icon = IconCache != nullptr ? IconCache->GetIcon(item) : nullptr)
        canvas.drawPixmap(x, y, *icon);
}

void TScanDrawGrid::HoldThumbnail(TScanItem* item, QImage image)
{
    sItemCache& state = CacheOf(item);
    if (state.thumbnail) {
        state.thumbnail.reset();
        --ThumbnailCount;
    }
    if (!image.isNull()) {
        state.thumbnail = std::make_unique<TCellThumbnail>(std::move(image));
        ++ThumbnailCount;
    }
}

bool TScanDrawGrid::QueueThumbnail(TScanItem* item, std::int32_t size, bool queueAtFront)
{
    return ThumbnailThread == nullptr
           || ThumbnailThread->QueueItem(item, CacheOf(item), size, Handle(), queueAtFront);
}

int TScanDrawGrid::DrawThumbnailImage(QPainter& canvas, TScanItem* item, int, int, const QRect& rect,
                                      bool queueAtFront, QRect* drawn)
{
    if (item == nullptr || !item->display)
        return 0;
    sItemCache& state = CacheOf(item);
    if (TickCount64() < state.retryTick)
        return 7;
    const std::uint64_t size = item->Link() ? item->Link()->targetSize : item->size;
    if (size == 0) {
        state.thumbState = 4;
        return 3;
    }
    const std::int32_t t = cellLayout_[std::size_t(Level())].ThumbSize;
    // A shell thumbnail smaller than the level shows, when the file has more
    // to show: read again at the level's size.
    if (ThumbMethodOf(item) == ccThumbnailCache && state.thumbState == 2) {
        const QImage* held = HeldThumbnail(&state);
        if (held != nullptr && std::max(held->width(), held->height()) < t
            && t <= std::max<int>(item->Facts().width, item->Facts().height))
            HoldThumbnail(item, QImage());
    }
    if (HeldThumbnail(&state) == nullptr) {
        int kept = 0;
        switch (state.thumbState) {
        case 0:
            if (state.thumbAttempts >= 4) {
                state.thumbState = 4;
                LogAdd(kUnit, __LINE__, QStringLiteral("DrawThumbnailImage"),
                       QStringLiteral("Thumbnail extraction failed! Too many attempts."), eLogLevel::Verbose,
                       FileNameForLog(item->ToText(2)));
                return 3;
            }
            if (item->Facts().winThumbFailed != 0) {
                state.thumbState = 4;
                LogAdd(kUnit, __LINE__, QStringLiteral("DrawThumbnailImage"),
                       QStringLiteral("No thumbnail for this file."), eLogLevel::Verbose,
                       FileNameForLog(item->ToText(2)));
                return 3;
            }
            if (item->HasCachedThumbnail()) {
                ExtractThumbnailVrxCache(item);
                if (HeldThumbnail(&state) != nullptr)
                    state.thumbState = 3;
            } else {
                kept = ExtractThumbnailWinThumb(item, queueAtFront);
            }
            break;
        case 1:
            return 5;
        case 2:
            ExtractThumbnailWinThumb(item, queueAtFront);
            break;
        case 3:
            ExtractThumbnailVrxCache(item);
            break;
        case 4:
            return 3;
        default:
            return 0;
        }
        if (HeldThumbnail(&state) == nullptr)
            return kept;
    }
    const QImage& image = *HeldThumbnail(&state);
    int w = image.width();
    int h = image.height();
    if (w > t || h > t) {
        if (w > h) {
            h = int(float(h) / (float(w) / float(t)));
            w = t;
        } else {
            w = int(float(w) / (float(h) / float(t)));
            h = t;
        }
    }
    if (rect.height() < h)
        return rect.height() - h;
    const int cx = (rect.left() + rect.left() + rect.width()) / 2;
    const int cy = (rect.top() + rect.top() + rect.height()) / 2;
    const QRect target = Ltrb(cx - w / 2, cy - h / 2, cx + (w + 1) / 2, cy + (h + 1) / 2);
    if (item->Card() != nullptr && item->Card()->Transparent != 0)
        canvas.drawImage(target.topLeft(), CheckerBitmap, QRect(0, 0, target.width(), target.height()));
    if (drawn != nullptr)
        *drawn = target;
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    canvas.drawImage(target, image);
    canvas.restore();
    if (gTheme.ThumbnailDrawEdge)
        DrawSunkenEdge(canvas, target.adjusted(-1, -1, 1, 1));
    if (ThumbnailCount > kHeldThumbnails)
        TrimThumbnails(item);
    return 0;
}

void TScanDrawGrid::ExtractThumbnailVrxCache(TScanItem* item)
{
    const QString path = item->GetThumbnailPath();
    int error = 0;
    const QByteArray bytes = ReadFileStart(path, kDesktopThumbMaxBytes, error);
    QImage image;
    if (error == 0 && image.loadFromData(bytes, "JPEG")) {
        HoldThumbnail(item, std::move(image));
        return;
    }
    LogAdd(kUnit, __LINE__, QStringLiteral("ExtractThumbnailVrxCache"),
           error != 0 ? QStringLiteral("The cached thumbnail cannot be read.")
                      : QStringLiteral("The cached thumbnail does not decode."),
           eLogLevel::Warning,
           FileNameForLog(item->ToText(2)) + QStringLiteral("  PathFilenameCacheThumbnail=") + FileNameForLog(path),
           error != 0 ? error : -1);
    CacheOf(item).thumbState = 4;
    HoldThumbnail(item, QImage());
}

int TScanDrawGrid::ExtractThumbnailWinThumb(TScanItem* item, bool queueAtFront)
{
    const bool background = item->ThumbnailInBackground();
    std::int32_t size = kBackgroundThumbSize;
    if (!background) {
        size = cellLayout_[std::size_t(Level())].ThumbSize;
        const int larger = std::max<int>(item->Facts().width, item->Facts().height);
        if (larger != 0)
            size = std::min(size, larger);
    }
    if (ThumbMethodOf(item) != ccThumbnailCache)
        return QueueThumbnail(item, -1, queueAtFront) ? 7 : 2;
    if (background || ThumbnailCache == nullptr)
        return QueueThumbnail(item, size, queueAtFront) ? 7 : 2;
    // The desktop's cache, never its extraction: painting does not wait,
    // nor copy an archive member (a member without its copy yet is found
    // in no cache and goes to the thread).
    const QString path = item->GetAnalysisPath(false);
    const auto failed = [&](int code) {
        LogAdd(kUnit, __LINE__, QStringLiteral("ExtractThumbnailWinThumb"), QStringLiteral("Thumbnail extraction failed!"),
               eLogLevel::Verbose,
               QStringLiteral("\r\n") + FileNameForLog(item->ToText(2)) + QStringLiteral("\r\nExtractFilename=")
                   + FileNameForLog(path),
               code);
    };
    QImage image;
    switch (ThumbnailCache->Lookup(path, size, &image)) {
    case eDesktopThumb::Cached:
        HoldThumbnail(item, std::move(image));
        CacheOf(item).thumbState = 2;
        return 0;
    case eDesktopThumb::Unnamed:
        CacheOf(item).thumbState = 4;
        failed(ERROR_INVALID_NAME);
        return 6;
    case eDesktopThumb::Failed:
        item->SetWinThumbnailFailed(1);
        CacheOf(item).thumbState = 4;
        failed(kCacheFailedExtraction);
        return 3;
    case eDesktopThumb::NotFound:
    case eDesktopThumb::NoFile:
        failed(kCacheFileNotFound);
        break;
    case eDesktopThumb::LowQuality:
        break;
    }
    return QueueThumbnail(item, size, queueAtFront) ? 7 : 2;
}

void TScanDrawGrid::TrimThumbnails(TScanItem* item)
{
    int col = -1;
    int row = -1;
    GetCellOfItem(item, col, row);
    const int last = RowCount() - 1;
    const bool fromEnd = row < RowCount() / 2;
    int freed = 0;
    for (int i = 1; i <= last && freed < kTrimCount; ++i) {
        const TGroupItems* group = GetGroupOfRow(fromEnd ? last + 1 - i : i);
        if (group == nullptr)
            continue;
        for (TScanItem* member : group->items) {
            const QImage* held = HeldThumbnail(results_.States().FindCache(member));
            if (held == nullptr || held->width() > kTrimMaxWidth)
                continue;
            HoldThumbnail(member, QImage());
            if (++freed == kTrimCount)
                return;
        }
    }
}

QRect TScanDrawGrid::VisibleCellRect(int col, int row) const
{
    const int line = GridLineWidth();
    int left = ColWidth(0) + line;
    for (int c = LeftCol(); c < col; ++c)
        left += ColWidth(c) + line;
    int top = RowHeight(0) + line;
    for (int r = TopRow(); r < row; ++r)
        top += RowHeight(r) + line;
    return QRect(left, top, ColWidth(col), RowHeight(row));
}

void TScanDrawGrid::PrefetchThumbnails()
{
    const int first = LeftCol();
    int last = LeftCol() + VisibleColCount();
    if (last >= ColCount())
        --last;
    int r = TopRow() + VisibleRowCount();
    if (r >= RowCount())
        --r;
    const int stop = std::min(RowCount() - 1, r + kPrefetchRows);
    if (r >= stop)
        return;
    QImage scratch;
    for (int g = r; g < stop; ++g) {
        const TGroupItems* group = g < int(results_.Groups().size()) ? results_.Groups()[std::size_t(g)] : nullptr;
        for (int col = first; col <= last && group != nullptr; ++col) {
            TScanItem* item = results_.States().GetVisibleItem(*group, col - 1);
            if (item == nullptr || !item->display || CacheOf(item).thumbState != 0)
                break;
            // Painted off-screen: its thumbnail goes to the end of the queue.
            const QRect cell = VisibleCellRect(col, g + 1);
            if (scratch.width() < cell.width() || scratch.height() < cell.height())
                scratch = QImage(std::max(cell.width(), 1), std::max(cell.height(), 1), QImage::Format_RGB32);
            QPainter canvas(&scratch);
            canvas.translate(-cell.topLeft());
            DrawItemCell(canvas, col, g + 1, cell, false);
        }
        if (group == nullptr)
            break;
    }
}

void TScanDrawGrid::MediaLine(TScanItem* item, int col, int row, QString& left, QString& right)
{
    left.clear();
    right.clear();
    const bool degree = ShowDegree() && col >= 2;
    const auto degreeText = [&] {
        const TGroupItems* group = GetGroupOfRow(row);
        const TScanItem* first = group != nullptr ? results_.States().GetVisibleItem(*group, 0) : nullptr;
        return QString::number(item->GetDegreeOfSimilarity(first)) + u'%';
    };
    const sItemFacts& facts = item->Facts();
    const auto dimensions = [&] {
        return facts.width != 0 && facts.height != 0
                   ? QString::number(facts.width) + QStringLiteral(" x ") + QString::number(facts.height)
                   : QString();
    };
    const std::int64_t duration = facts.duration;
    switch (item->PoolKind()) {
    case eMediaKind::Image:
        left = dimensions();
        if (degree && !results_.IsSingleItemsView())
            right = degreeText();
        break;
    case eMediaKind::Video:
        left = dimensions();
        if (duration != 0)
            right = MsToHmsStr(duration, QStringLiteral("%.1d:%.2d:%.2d"), false);
        if (degree && ColWidth(col) > kVideoDegreeMinWidth)
            right += QStringLiteral("   ") + degreeText();
        break;
    case eMediaKind::Audio:
        left = QString::number(item->GetBitrate() / 1000) + QStringLiteral(" kbps");
        right = FormatDurationMs(duration);
        if (degree)
            right += QStringLiteral("  ") + degreeText();
        break;
    default:
        break;
    }
}

void TScanDrawGrid::RequestItemInfo(TScanItem* item)
{
    sItemCache& state = CacheOf(item);
    if ((state.gridFlags & kInfoRequested) != 0 || InfoThread == nullptr)
        return;
    // Asked once (the thread's feeder sets the flag); a refused request is
    // asked again at the next painting. Its message repaints the grid.
    InfoThread->QueueItem(item, state, Handle());
}

void TScanDrawGrid::DrawTargetSight(QPainter& canvas, const QRect& rect, int t, int l, TColor color)
{
    const QColor colour = ColorToQColor(color);
    const int left = rect.left();
    const int top = rect.top();
    const int right = left + rect.width();
    const int bottom = top + rect.height();
    for (const QRect& bar : {Ltrb(left, top, left + l, top + t), Ltrb(left, top, left + t, top + l),
                             Ltrb(right - l, top, right, top + t), Ltrb(right - t, top, right, top + l),
                             Ltrb(right - l, bottom - t, right, bottom), Ltrb(right - t, bottom - l, right, bottom),
                             Ltrb(left, bottom - t, left + l, bottom), Ltrb(left, bottom - l, left + t, bottom)})
        canvas.fillRect(bar, colour);
}

int TScanDrawGrid::DrawTextPreview(QPainter& canvas, TScanItem* item, const QRect& rect)
{
    if (item == nullptr || !item->display)
        return 0;
    sItemCache& state = CacheOf(item);
    if (!state.textPreview) {
        state.textPreview = std::make_unique<QStringList>();
        // Painting never extracts or copies: an archive member or a portable
        // device's file shows an empty box.
        if (!item->Archive() && !item->WpdSource()) {
            try {
                *state.textPreview = PreviewLines(ReadFileHeadText(item->GetItemPathFilename(), kPreviewBytes));
            } catch (const std::exception&) {
            } catch (const ExceptionEx&) {
            }
        }
    }
    const int h = TextPreviewSize[Level()].height();
    if (rect.height() < h)
        return rect.height() - h;
    const QRect box(rect.left(), rect.top(), rect.width(), h);
    canvas.fillRect(box, QColor(238, 238, 238));
    canvas.save();
    canvas.setClipRect(box, Qt::IntersectClip);
    canvas.setFont(previewFont_);
    canvas.setPen(QColor(194, 85, 77));
    canvas.setBackgroundMode(Qt::TransparentMode);
    const int boxBottom = box.top() + h;
    const QStringList& lines = *state.textPreview;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int y = box.top() + kPreviewLineStep * int(i);
        if (y >= boxBottom)
            break;
        TextOut(canvas, box.left() + 2, y, lines[i]);
    }
    canvas.restore();
    DrawSunkenEdge(canvas, box);
    return 0;
}

void TScanDrawGrid::DrawColumnHeader(QPainter& canvas, int col, const QRect& rect)
{
    const int level = Level();
    canvas.setFont(CellThemeFont(font(), gTheme.CellsFixedRowFont, kThemeFontName | kThemeFontSize,
                                 cellLayout_[std::size_t(level)].FontDelta));
    canvas.fillRect(rect, ColorToQColor(gTheme.ColorCellFixedBack));
    FrameRect(canvas, rect.left() - 1, rect.top() - 1, rect.left() + rect.width() + 1, rect.top() + rect.height() + 1,
              gTheme.ColorFixedBorder, false);
    QString text = QString::number(col);
    // The unique files have no master.
    if (col == 1 && level >= 2 && scan_ != nullptr && scan_->Criteria.bCompareContent
        && !results_.IsSingleItemsView())
        text += QStringLiteral(" (") + GetLangText(11270) + u')';
    canvas.setPen(ColorToQColor(col == 1 ? gTheme.ColorColumnMasterFileFont : gTheme.ColorColumnFont));
    const QFontMetrics metrics = canvas.fontMetrics();
    TextOut(canvas, rect.left() + ((ColWidth(col) - metrics.horizontalAdvance(text)) >> 1),
            rect.top() + ((RowHeight(0) - metrics.height()) >> 1), text);
}

TScanItem* TScanDrawGrid::PictureItem(const TGroupItems* group) const
{
    for (TScanItem* item : group->items)
        if (item->display && results_.States().Read(item).fileState <= 1 && FileMediaKind(item) != MediaKind::None)
            return item;
    return nullptr;
}

void TScanDrawGrid::DrawGroupHeader(QPainter& canvas, int row, const QRect& rect)
{
    const int left = rect.left();
    const int top = rect.top();
    const int right = left + rect.width();
    const int bottom = top + rect.height();
    canvas.fillRect(rect, ColorToQColor(gTheme.ColorCellFixedBack));
    FrameRect(canvas, left - 1, top - 1, right + 1, bottom + 1, gTheme.ColorFixedBorder, false);
    TGroupItems* group = GetGroupOfRow(row);
    if (ColWidth(0) == kCollapsedCol0 || group == nullptr)
        return;
    const int level = Level();
    const sGroupHeaderLayout& places = kGroupHeaderLayout[level];
    TColor valueColour = 0;
    const QFont valueFont =
        CellThemeFont(font(), gTheme.CellsFixedColValuesFont, kThemeFontAll, places.ValueFontDelta, &valueColour);
    TColor labelColour = 0;
    const QFont labelFont =
        CellThemeFont(font(), gTheme.CellsFixedColDescFont, kThemeFontAll, places.LabelFontDelta, &labelColour);
    const sGroupHeaderRows rows = GroupHeaderRows(level, top, valueFont, labelFont);
    gTheme.ilColumn0.Draw(canvas, left + Scaled(places.IconsX), top + Scaled(places.FilesIconY), 1);
    gTheme.ilColumn0.Draw(canvas, left + Scaled(places.IconsX), top + Scaled(places.VolumeIconY) + rows.Shift, 2);

    // The row's number, whatever the group's.
    TColor colour = 0;
    canvas.setFont(
        CellThemeFont(font(), gTheme.CellsFixedColGroupIdFont, kThemeFontAll, places.ValueFontDelta, &colour));
    canvas.setPen(ColorToQColor(colour));
    const QString number = QString::asprintf("%.3d", row);
    TextOut(canvas, left + ColWidth(0) - 3 - canvas.fontMetrics().horizontalAdvance(number), top + places.NumberY,
            number);

    // The count of files and the volume of the duplicates (all but the
    // first file); a row of unique files holds no duplicates: the volume of
    // its files.
    const bool singles = results_.IsSingleItemsView();
    canvas.setFont(valueFont);
    canvas.setPen(ColorToQColor(valueColour));
    const int textX = left + Scaled(places.TextX);
    TextOut(canvas, textX, rows.Count, QString::number(group->Count()));
    const std::int64_t master = group->Count() > 0 && !singles ? std::int64_t((*group)[0]->size) : 0;
    TextOut(canvas, textX, rows.Volume,
            ByteSizeToStr(std::int64_t(group->TotalSize) - master, 2, QStringLiteral(" ")) + GetLangText(11041));
    const bool compareContent = scan_ != nullptr && scan_->Criteria.bCompareContent;
    if (places.Labels) {
        canvas.setFont(labelFont);
        canvas.setPen(ColorToQColor(labelColour));
        TextOut(canvas, textX, rows.Label1, GetLangText(11172));
        TextOut(canvas, textX, rows.Label2, GetLangText(compareContent && !singles ? 11174 : 11176));
    }

    // The group's picture, under the texts.
    const int kind = KindOf(group);
    if (!CellLines[level][kind].HeaderIcon)
        return;
    int y0 = std::max(top + places.VolumeIconY + rows.Shift + gTheme.ilColumn0.Height() + 3, rows.Bottom + 3);
    int pictureBottom = bottom;
    const int headerKind = scan_ != nullptr ? scan_->Criteria.ColumnMode : 2;
    if (singles || headerKind == 2) {
        const TImageList& list = level >= 2 ? gTheme.ilIconGPNormal : gTheme.ilIconGPSmall;
        list.Draw(canvas, left + (rect.width() - list.Width()) / 2, y0 + (pictureBottom - y0 - list.Height()) / 2,
                  kind);
        return;
    }
    TScanItem* item = PictureItem(group);
    if (item == nullptr)
        return;
    if (headerKind == 1) {
        if (rect.height() < kIconSize)
            GrowRow(row, kIconSize);
        else
            DrawFileTypeIcon(canvas, item, left + (rect.width() - kIconSize) / 2,
                             y0 + (pictureBottom - y0 - kIconSize) / 2);
        return;
    }
    // A picture of the group's content.
    y0 += 5;
    pictureBottom -= 5;
    int result = 0;
    if (FileMediaKind(item) == MediaKind::Text) {
        const int w = TextPreviewSize[level].width();
        result = DrawTextPreview(canvas, item, Ltrb(left + (rect.width() - w) / 2, y0, left + (rect.width() + w) / 2,
                                                    pictureBottom));
    } else {
        const int w = cellLayout_[std::size_t(level)].ThumbSize;
        result = DrawThumbnailImage(
            canvas, item, 0, row, Ltrb(left + (rect.width() - w) / 2, y0, left + (rect.width() + w) / 2, pictureBottom),
            true);
    }
    if (result < 0)
        GrowRow(row, rect.height() - result);
}

TScanDrawGrid::sGroupHeaderRows TScanDrawGrid::GroupHeaderRows(int level, int top, const QFont& valueFont,
                                                              const QFont& labelFont) const
{
    const sGroupHeaderLayout& places = kGroupHeaderLayout[std::clamp(level, 0, kZoomLevels - 1)];
    const int value = FullLineHeight(QFontMetrics(valueFont, viewport()));
    const int label = FullLineHeight(QFontMetrics(labelFont, viewport()));
    // The places of the layout where a line fits under the one above,
    // further down where it would cover it.
    sGroupHeaderRows rows;
    rows.Count = top + Scaled(places.CountY);
    int below = rows.Count + value;
    if (places.Labels) {
        rows.Label1 = std::max(top + Scaled(kLabelY1), below);
        below = rows.Label1 + label;
    }
    rows.Volume = std::max(top + Scaled(places.VolumeY), below);
    rows.Shift = rows.Volume - (top + Scaled(places.VolumeY));
    below = rows.Volume + value;
    if (places.Labels) {
        rows.Label2 = std::max(top + Scaled(kLabelY2), below);
        below = rows.Label2 + label;
    }
    rows.Bottom = below;
    return rows;
}

void TScanDrawGrid::DrawEmptyGridCell(QPainter& canvas, const QRect& rect)
{
    canvas.fillRect(rect, ColorToQColor(gTheme.ColorCellBack));
    const std::int32_t status = scan_ != nullptr ? scan_->Status() : eSStatus::WaitingRun;
    if (status != eSStatus::Aboarted && status != eSStatus::Ended) {
        DrawSearchingCell(canvas);
        return;
    }
    const int level = Level();
    TColor colour = 0;
    canvas.setFont(
        CellThemeFont(font(), gTheme.MessageFont, kThemeFontAll, cellLayout_[std::size_t(level)].FontDelta, &colour));
    canvas.setPen(ColorToQColor(colour));
    DrawCenteredLines(canvas, GetLangText(results_.IsSingleItemsView() ? 11264 : 11261), rect, level >= 2 ? 5 : 0);
}

void TScanDrawGrid::DrawSearchingCell(QPainter& canvas)
{
    const QRect cell = CellRect(1, 1);
    if (cell.isEmpty())
        return;
    canvas.fillRect(cell, ColorToQColor(gTheme.ColorCellBack));
    const std::int32_t status = scan_ != nullptr ? scan_->Status() : eSStatus::WaitingRun;
    if (status == eSStatus::Aboarted || status == eSStatus::Ended)
        return;
    TColor colour = 0;
    canvas.setFont(CellThemeFont(font(), gTheme.MessageFont, kThemeFontAll,
                                 cellLayout_[std::size_t(Level())].FontDelta, &colour));
    canvas.setPen(ColorToQColor(colour));
    const QFontMetrics metrics = canvas.fontMetrics();
    const QString text = GetLangText(11260);
    const TImageList& frames = gTheme.ilProgressCell;
    const int gap = (RowHeight(1) - frames.Height() - metrics.height()) / 3;
    if (frames.Count() > 0)
        frames.Draw(canvas, cell.left() + (ColWidth(1) - frames.Width()) / 2, cell.top() + gap,
                    int(AnimationTimer->TickCount() % std::uint32_t(frames.Count())));
    TextOut(canvas, cell.left() + (ColWidth(1) - metrics.horizontalAdvance(text)) / 2,
            cell.top() + 2 * gap + frames.Height(), text);
}

void TScanDrawGrid::DrawSearchingCell()
{
    InvalidateCell(1, 1);
}

void TScanDrawGrid::ApplyTheme()
{
    if (results_.Options().GridColor.isValid())
        SetColor(results_.Options().GridColor);
    MeasureCellTextHeights();
    // The scroll bars' handles stand out from their grooves.
    const QString style = ThemedScrollBarSheet();
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        bar->setStyleSheet(style);
}

void TScanDrawGrid::MeasureCellTextHeights()
{
    for (std::size_t level = 0; level < std::size_t(kZoomLevels); ++level) {
        cellFonts_[level] = CellThemeFont(font(), gTheme.CellsMobileFont, kThemeFontName | kThemeFontSize,
                                          cellLayout_[level].FontDelta);
        const QFontMetrics metrics(cellFonts_[level], viewport());
        cellLayout_[level].LineHeight = metrics.height();
        // Lines drawn on their opaque background would cut the underscores and
        // descenders of the line above: the gap is kept where the font's full
        // height allows it, and widened where it does not.
        cellLayout_[level].LineGap =
            std::max(kDefaultCellLayout[level].LineGap, FullLineHeight(metrics) - metrics.height());
    }
}

// --- Sizes -----------------------------------------------------------------------------

int TScanDrawGrid::FixedColWidth() const
{
    const int level = Level();
    const int headerKind = scan_ != nullptr ? scan_->Criteria.ColumnMode : 2;
    // Pictures of the groups' content need the wide columns of the upper levels.
    const int w0 = headerKind == 0 || level < 2 ? CellSizeTable[level].Col0 : CellSizeTable[2].Col0;
    return int(std::max(DpiScaleFactor * 0.7f, 1.0f) * float(w0));
}

int TScanDrawGrid::FixedRowHeight() const
{
    const int level = Level();
    const int height = int(std::max(DpiScaleFactor * 0.9f, 1.0f) * float(CellSizeTable[level].Row0));
    // Never lower than the column headers' text.
    const QFont font = CellThemeFont(this->font(), gTheme.CellsFixedRowFont, kThemeFontName | kThemeFontSize,
                                     cellLayout_[std::size_t(level)].FontDelta);
    return std::max(height, FullLineHeight(QFontMetrics(font, viewport())));
}

void TScanDrawGrid::InitFixedSizes()
{
    SetColWidth(0, FixedColWidth());
    SetRowHeight(0, FixedRowHeight());
}

void TScanDrawGrid::SetColumnWidth(int col, bool growOnly)
{
    if (col < 0 || col >= ColCount())
        return;
    int width = FixedColWidth();
    if (col > 0) {
        // Identical by content: the files' width, else the media one.
        const bool byContent = scan_ != nullptr && scan_->Criteria.Mode == 0 && scan_->Criteria.bSameContent;
        width = int(DpiScaleFactor * float(CellSizeTable[Level()].Width[byContent ? 0 : 1]));
    }
    if (!growOnly || ColWidth(col) < width)
        SetColWidth(col, width);
}

void TScanDrawGrid::SetZoomLevel(int level)
{
    level = std::clamp(level, 0, kZoomLevels - 1);
    if (level == zoomLevel_)
        return;
    zoomLevel_ = level;
    DisableRedraw(*this);
    Zooming = true;
    if (ColWidth(0) != kCollapsedCol0)
        SetColumnWidth(0, false);
    for (int col = 1; col < ColCount(); ++col)
        SetColumnWidth(col, false);
    SetRowHeight(0, FixedRowHeight());
    // Rows grow again while painting.
    ResetRowHeights();
    Zooming = false;
    EnableRedraw(*this);
}

void TScanDrawGrid::ResetRowHeights()
{
    for (std::size_t i = 0; i < results_.Groups().size(); ++i)
        SetRowHeight(int(i) + FixedRows(), GroupRowHeight(KindOf(results_.Groups()[i])));
}

// --- Jobs and the assistant ------------------------------------------------------------

void TScanDrawGrid::JobReport(std::int32_t jobKind, bool cancelled, const QString& extra, std::int32_t faults,
                              const QStringList& changed)
{
    if (cancelled)
        return;
    QString text;
    int kind = eMsgDlgKind::Information;
    if (faults > 0) {
        text = GetLangText(11494) + u' ' + GetLangText(11496) + QStringLiteral("\r\n") + GetLangText(11497);
        kind = eMsgDlgKind::Warning;
    } else if (jobKind == eJobKind::DeleteFiles) {
        return;
    } else {
        text = GetLangText(11495);
    }
    // The files left because they changed since the search, by name; a
    // long list is cut, the rest marked by an ellipsis.
    if (faults > 0 && !changed.isEmpty()) {
        constexpr qsizetype kNamed = 10;
        text += QStringLiteral("\r\n\r\n") + GetLangText(18125);
        for (qsizetype i = 0; i < std::min(changed.size(), kNamed); ++i)
            text += QStringLiteral("\r\n") + DisplayFileName(changed[i]);
        if (changed.size() > kNamed)
            text += QStringLiteral("\r\n…");
    }
    if (!extra.isEmpty())
        text += QStringLiteral("\r\n\r\n") + extra;
    ShowMsgDlg(text, kind);
}

void TScanDrawGrid::HideSelectItemsForm()
{
    if (controller_)
        controller_->HideSelectItemsForm();
}

void TScanDrawGrid::ShowSelectItemsForm()
{
    if (controller_)
        controller_->ShowSelectItemsForm();
}

bool TScanDrawGrid::ShowDegree() const
{
    return controller_ && controller_->ShowDegree();
}

// --- The page's view -------------------------------------------------------------------

void TScanDrawGrid::StartAnimation()
{
    AnimationTimer->Start();
}

void TScanDrawGrid::StopAnimation()
{
    AnimationTimer->Stop();
}

void TScanDrawGrid::SetAnimationInterval(std::uint32_t interval)
{
    if (AnimationTimer)
        AnimationTimer->SetInterval(interval, false);
}

// --- Messages --------------------------------------------------------------------------

void TScanDrawGrid::EqualColWidths(int col)
{
    if (col < 0 || col >= ColCount())
        return;
    DisableRedraw(*this);
    const int width = ColWidth(col);
    for (int c = 1; c < ColCount(); ++c)
        if (c != col)
            SetColWidth(c, width);
    EnableRedraw(*this);
}

void TScanDrawGrid::LeftButtonReleased(QMouseEvent&)
{
    SavedColWidths.clear();
    for (int c = 1; c < ColCount(); ++c)
        SavedColWidths.push_back(ColWidth(c));
}

void TScanDrawGrid::customEvent(QEvent* event)
{
    auto* message = dynamic_cast<TWinMessageEvent*>(event);
    if (message == nullptr) {
        TDrawGrid::customEvent(event);
        return;
    }
    switch (message->Msg()) {
    case WM_GridThumbnailReady:
    case WM_GridInfoReady:
        InvalidateGrid();
        break;
    case WM_GridThumbnailsDone:
        PrefetchThumbnails();
        break;
    case WM_GridExifReady:
        ShowItemProperties(reinterpret_cast<TScanItem*>(message->WParam()));
        break;
    case WM_GridSetFocus:
        // Focusing fails quietly on a hidden or disabled grid.
        try {
            setFocus();
        } catch (...) {
        }
        break;
    case WM_GridEqualColWidths:
        EqualColWidths(int(message->WParam()));
        break;
    case WM_GridSearchingTick:
        DrawSearchingCell();
        break;
    default:
        TDrawGrid::customEvent(event);
        break;
    }
}

// --- Input: handed to the controller ----------------------------------------------------------

void TScanDrawGrid::mousePressEvent(QMouseEvent* event)
{
    TDrawGrid::mousePressEvent(event);
    // A press on a column's line sizes the column and selects nothing.
    if (SizingColumn())
        return;
    const QPoint at = event->position().toPoint();
    controller_->GridMouseDown(event->button(), event->modifiers(), at.x(), at.y());
    event->accept();
}

void TScanDrawGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const bool left = event->button() == Qt::LeftButton;
    TDrawGrid::mouseReleaseEvent(event);
    controller_->GridMouseRelease(left, at.x(), at.y());
    event->accept();
}

void TScanDrawGrid::mouseMoveEvent(QMouseEvent* event)
{
    TDrawGrid::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    controller_->GridMouseMoved(at.x(), at.y(), event->buttons().testFlag(Qt::LeftButton));
    event->accept();
}

void TScanDrawGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The file of the first press opens; the second press then counts as
    // a press.
    if (event->button() == Qt::LeftButton)
        controller_->GridDblClick();
    mousePressEvent(event);
}

void TScanDrawGrid::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    controller_->GridWheel(delta.y() != 0 ? delta.y() : delta.x(), event->modifiers());
    event->accept();
}

bool TScanDrawGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave && controller_)
        controller_->GridMouseLeave();
    return TDrawGrid::viewportEvent(event);
}

void TScanDrawGrid::ColWidthsChanged()
{
    if (Zooming || ColCount() < 2 || int(SavedColWidths.size()) != ColCount() - 1)
        return;
    int col = 0;
    for (int c = 1; c < ColCount() && col == 0; ++c)
        if (ColWidth(c) != SavedColWidths[std::size_t(c - 1)])
            col = c;
    if (col == 0)
        return;
    const bool equalise = IsKeyDown(VK_CONTROL);
    SetColumnWidth(col, true);
    if (equalise)
        PostMessage(window_.Handle(), WM_GridEqualColWidths, WPARAM(col), 0);
    SavedColWidths.clear();
}


// --- The controller's port -------------------------------------------------------------------

void TScanDrawGrid::CellAtPoint(int x, int y, int& col, int& row) const
{
    MouseToCell(x, y, col, row);
}

QRect TScanDrawGrid::CellBounds(int col, int row) const
{
    return CellRect(col, row);
}

QRect TScanDrawGrid::CardBounds(int col, int row) const
{
    const QRect cell = CellRect(col, row);
    if (cell.isEmpty())
        return QRect();
    const int m = cellLayout_[std::size_t(Level())].Margin;
    return cell.adjusted(m, m, -m, -m);
}

QRect TScanDrawGrid::HintZone(int col, int row, const TScanItem* item) const
{
    const QRect cell = CellRect(col, row);
    if (cell.isEmpty() || item == nullptr)
        return QRect();
    const int level = Level();
    const sCellLayout& layout = cellLayout_[std::size_t(level)];
    const int m = layout.Margin;
    const int p = layout.InnerPad;
    const int v = layout.TextPadV;
    const int a = TextAreaHeight(level, CellLines[level][std::clamp(item->PoolKind(), 0, 3)].Count);
    const int left = cell.left() + m + p;
    const int right = cell.left() + cell.width() - m - p;
    const int bottom = cell.top() + cell.height();
    const int top = bottom - m - a + v;
    return QRect(left, top, right - left, (bottom - m - v) - top);
}


QRect TScanDrawGrid::ClientRectInParent() const
{
    return QRect(pos(), viewport()->size());
}

void TScanDrawGrid::SetRedraw(bool on)
{
    if (on)
        EnableRedraw(*this);
    else
        DisableRedraw(*this);
}

void TScanDrawGrid::ScrollIntoView(int col, int row)
{
    if (col < LeftCol() || col >= LeftCol() + VisibleColCount())
        SetLeftCol(col);
    if (row < TopRow() || row >= TopRow() + VisibleRowCount())
        SetTopRow(row);
}

void TScanDrawGrid::ShowCell(int col, int row)
{
    ShowCellWhole(col, row);
}

void TScanDrawGrid::ScrollNotch(bool columns, bool forward)
{
    if (forward) {
        if (columns) {
            if (ColCount() - (LeftCol() + VisibleColCount()) > 0)
                SetLeftCol(LeftCol() + 1);
        } else if (RowCount() - (TopRow() + VisibleRowCount()) > 0) {
            SetTopRow(TopRow() + 1);
        }
    } else if (columns) {
        if (LeftCol() > FixedCols())
            SetLeftCol(LeftCol() - 1);
    } else if (TopRow() > FixedRows()) {
        SetTopRow(TopRow() - 1);
    }
}

void TScanDrawGrid::SetCellCursor(Qt::CursorShape shape)
{
    viewport()->setCursor(shape);
}

void TScanDrawGrid::OpenViewer(int col, int row)
{
    // Owned by the application: a window of its own over the whole screen.
    TfViewer viewer(nullptr, col, row, controller_.get());
    viewer.ShowModal();
}

// --- Showing the selection ------------------------------------------------------------------

void TScanDrawGrid::SelectionRefresh()
{
    const std::uint64_t told = selectionTold_;
    results_.Commit();
    if (selectionTold_ == told)
        UpdateSelectionInfo(false);
}

void TScanDrawGrid::OnSelectionChanged()
{
    ++selectionTold_;
    if (results_.SelectedItems().empty())
        if (IScanGridPage* page = GridPage())
            page->HideExif();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::UpdateSelectionInfo(bool skipProperties)
{
    InvalidateGrid();
    if (!skipProperties)
        ShowItemProperties();
    if (IScanGridPage* page = GridPage())
        page->ShowSelectionInStatusBar(std::int32_t(results_.SelectedItems().size()), results_.SelectedSize());
}

// --- Jobs: the view's side ------------------------------------------------------------------

void TScanDrawGrid::JobDone(std::int32_t jobKind, bool cancelled, const sJobResult& result, const QString& extra,
                            const sJobCompletion&)
{
    // The rows of files gone and of groups hidden were laid out again when
    // the results told those changes, before the job's end.
    QStringList changed;
    for (const sChangedFile& file : result.Changed)
        changed.append(file.Path);
    JobReport(jobKind, cancelled, extra, result.Faults, changed);
    viewport()->update();
}
