// What the results grid shows and how the user moves through it: the
// page's filters by media kind, the files and groups the user hides, the
// view of unique files, the highlights of subgroups, the refresh of the
// files' states from the disk, the full-screen states with the collapsible
// group column, and locating a file by its path.

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QWidget>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "widgets/LibGenControls.h"
#include "media/IdCards.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "results/LocateItem.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGrid.h"
#include "results/ScanGridPage.h"
#include "results/ScanGridMenu.h"
#include "results/ScanGridOrder.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"
#include "startup/Settings.h"

namespace {

const QString kUnit = QStringLiteral("ScanGrid");

constexpr int kCollapsedWidth = 10;

// The entries of Highlight subgroups by criterion (1 to 12).
const char* const kHighlightEntries[] = {
    nullptr,           "miHlSamePath",      "miHlSameName",     "miHlSameDate",  "miHlSameSize",
    "miHlSameExt",     "miHlSameNameExt",   "miHlSameContent",  "miHlSameDimension",
    "miHlSameDuration", "miHlSameCodec",    "miHlSameRate",     "miHlSameBitrate",
};

// A check mark set or taken off, inside a radio group too.
void SetChecked(QAction* action, bool checked)
{
    if (action == nullptr)
        return;
    QActionGroup* group = action->actionGroup();
    const auto policy = group != nullptr ? group->exclusionPolicy() : QActionGroup::ExclusionPolicy::None;
    if (group != nullptr && !checked)
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    action->setChecked(checked);
    if (group != nullptr)
        group->setExclusionPolicy(policy);
}

} // namespace

// --- Shared steps ----------------------------------------------------------------------------

bool TScanDrawGrid::AutoHideEmptyGroups() const
{
    return scan_ != nullptr && scan_->AutoHideEmptyGroups();
}

void TScanDrawGrid::ReLayoutGroups()
{
    UpdateGridSize();
    ResetRowHeights();
    DisableRedraw(*this);
    for (int col = 1; col < ColCount(); ++col)
        SetColumnWidth(col, false);
    EnableRedraw(*this);
}

// --- What the results tell -------------------------------------------------------------------

void TScanDrawGrid::GroupsCameBack()
{
    ReLayoutGroups();
    rowsLaidOut_ = true;
}

void TScanDrawGrid::OnGroupsRemoved()
{
    UpdateGridSize();
}

void TScanDrawGrid::OnGroupsChanged(std::uint32_t what)
{
    // The groups that came back have been told with their changes.
    rowsLaidOut_ = false;
    if ((what & (HiddenFiles | FilesGone)) != 0)
        UpdateGridSize();
    if ((what & ItemOrder) != 0) {
        // The user's entries check themselves; the end-of-scan automation's
        // order by file name checks its entry too.
        if (controller_)
            controller_->MarkItemOrder();
        if (IScanGridPage* page = GridPage())
            page->RefreshCounters();
    }
    InvalidateGrid();
}

void TScanDrawGrid::OnViewSwitched(bool)
{
    UpdateGridSize();
    if (IScanGridPage* page = GridPage())
        page->RefreshHisto();
    ResetRowHeights();
    InvalidateGrid();
}

void TScanDrawGrid::OnGroupsMoved(const std::vector<std::size_t>& from)
{
    // Rows laid out by the groups' final places keep their heights.
    if (rowsLaidOut_) {
        InvalidateGrid();
        return;
    }
    DisableRedraw(*this);
    // Each row keeps the height of its group.
    std::vector<int> heights;
    heights.reserve(from.size());
    for (std::size_t i = 0; i < from.size(); ++i)
        heights.push_back(RowHeight(int(i) + FixedRows()));
    for (std::size_t i = 0; i < from.size(); ++i) {
        const int row = int(i) + FixedRows();
        if (from[i] < heights.size() && RowHeight(row) != heights[from[i]])
            SetRowHeight(row, heights[from[i]]);
    }
    InvalidateGrid();
    EnableRedraw(*this);
}

// --- The controller's asks --------------------------------------------------------------------

bool TScanDrawGrid::IsGroupColumnCollapsed() const
{
    return ColWidth(0) == kCollapsedWidth;
}

void TScanDrawGrid::SetGroupColumnCollapsed(bool collapsed)
{
    if (collapsed)
        SetColWidth(0, kCollapsedWidth);
    else
        SetColumnWidth(0, false);
}

void TScanDrawGrid::ForgetThumbnails()
{
    const bool autoHide = AutoHideEmptyGroups();
    for (TGroupItems* group : results_.Groups())
        for (TScanItem* item : group->items) {
            if (item->display == nullptr || results_.States().IsHiddenOrGone(item, autoHide))
                continue;
            // The thumbnail is asked for again as the cell is painted.
            HoldThumbnail(item, QImage());
            sItemCache& state = CacheOf(item);
            state.thumbState = item->Card() != nullptr && item->Card()->CodecThumb == ccNoThumbnail ? 3 : 0;
            state.thumbAttempts = 0;
            state.retryTick = 0;
            if (item->Facts().winThumbFailed != 0)
                item->SetWinThumbnailFailed(0);
        }
}

// --- Unique files ----------------------------------------------------------------------------

void TScanGridController::miShowSingleItemsClick()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("miShowSingleItemsClick"), QStringLiteral("Show Single items"),
           eLogLevel::Info, QString(), -1);
    QAction* entry = menu_ != nullptr ? menu_->Find("miShowSingleItems") : nullptr;
    const bool singles = !results_.IsSingleItemsView();
    if (!results_.CanShowSingleItems()) {
        // A click on the entry has turned its mark already.
        if (entry != nullptr)
            entry->setChecked(!singles);
        return;
    }
    if (entry != nullptr)
        entry->setChecked(singles);
    results_.ShowSingleItems(singles);
}

// --- Highlights ------------------------------------------------------------------------------

void TScanGridController::ApplyHighlight(std::int32_t criterion, std::int32_t colour)
{
    QAction* selection = menu_ != nullptr ? menu_->Find("miHlSelection") : nullptr;
    // 1 to 3
    const TScanResults::eHighlight done =
        results_.Highlight(criterion, colour, selection != nullptr && selection->isChecked());
    if (done == TScanResults::eHighlight::Nothing)
        return;
    if (done == TScanResults::eHighlight::Applied) {
        // 4
        if (criterion == 0) {
            for (const char* name : kHighlightEntries)
                if (name != nullptr && menu_ != nullptr)
                    SetChecked(menu_->Find(name), false);
            SetChecked(selection, false);
        } else if (criterion == 13) {
            SetChecked(selection, true);
        }
    }
    // 5
    view_.SelectionRefresh();
}

void TScanGridController::HighlightByCriterion(std::int32_t criterion)
{
    if (menu_ != nullptr && criterion >= 1 && criterion <= 12)
        SetChecked(menu_->Find(kHighlightEntries[criterion]), true);
    ApplyHighlight(criterion, 0);
}

// --- Refresh ---------------------------------------------------------------------------------

void TScanGridController::miRefreshDisplayClick()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("miRefreshDisplayClick"), QStringLiteral("Refresh display"),
           eLogLevel::Info, QString(), -1);
    view_.SetRedraw(false);
    view_.ForgetThumbnails();
    // The files on the disk (the results tell the files gone).
    results_.CheckFilesOnDisk(gSettings.SDGRefresh);
    view_.SetRedraw(true);
    view_.SelectionRefresh();
}

// --- Full screen and the group column --------------------------------------------------------

void TScanGridController::CollapseGroupColumn()
{
    view_.SetGroupColumnCollapsed(true);
    if (menu_ != nullptr)
        menu_->Find("miPanel")->setText(GetLangText(11352));
}

void TScanGridController::RestoreGroupColumn()
{
    view_.SetGroupColumnCollapsed(false);
    if (menu_ != nullptr)
        menu_->Find("miPanel")->setText(GetLangText(11350));
}

void TScanGridController::miPanelClick()
{
    if (view_.IsGroupColumnCollapsed())
        RestoreGroupColumn();
    else
        CollapseGroupColumn();
}

void TScanGridController::miFullScreenClick()
{
    IResultsMainWindow* mainWindow = view_.MainWindow();
    QWidget* form = mainWindow != nullptr ? mainWindow->MainForm() : nullptr;
    if (form == nullptr)
        return;
    IScanGridPage* page = GridPage();
    const Qt::WindowStates state = form->windowState();
    const bool maximized = state.testFlag(Qt::WindowMaximized) && !state.testFlag(Qt::WindowFullScreen)
                           && !state.testFlag(Qt::WindowMinimized);
    const bool normal = !state.testFlag(Qt::WindowMaximized) && !state.testFlag(Qt::WindowFullScreen)
                        && !state.testFlag(Qt::WindowMinimized);
    const auto collapse = [this, page, mainWindow] {
        mainWindow->SetRibbonVisible(false);
        CollapseGroupColumn();
        if (page != nullptr)
            page->ReduceLeftPanel();
    };
    if (normal) {
        // 1
        form->showMaximized();
    } else if (maximized && (!view_.IsGroupColumnCollapsed() || (page != nullptr && !page->IsLeftPanelReduced()))) {
        // 2
        collapse();
    } else if (maximized) {
        // 3
        form->showFullScreen();
        collapse();
    } else {
        // 4
        form->showNormal();
        mainWindow->SetRibbonVisible(results_.Options().RibbonVisible);
        RestoreGroupColumn();
        if (page != nullptr)
            page->EnlargeLeftPanel();
    }
}

// --- Locate ----------------------------------------------------------------------------------

void TScanGridController::miLocateClick()
{
    // 1
    const TScanItem* clicked = GetItemAt(ClickCol, ClickRow);
    QString text = clicked != nullptr ? clicked->GetItemPathFilename() : QString();
    QString trimmed;
    // 2
    const bool hints = results_.Options().ShowHint;
    const int result = LocateDialog ? LocateDialog(hints, text, trimmed)
                                    : ExecuteLocateItem(GridWidget().window(), hints, text, trimmed, FolderChooser.get());
    // 3
    if (result != 1)
        return;
    // 4: the text as typed, then trimmed; 5
    if (TScanItem* found = results_.LocateItem(text, trimmed))
        GotoItem(found, true);
    else
        ShowMsgDlg(GetLangText(11740), eMsgDlgKind::Warning);
    // 6
    view_.Repaint();
}
