// What the results grid shows and how the user moves through it: the
// page's filters by media kind, the files and groups the user hides, the
// view of unique files, the highlights of subgroups, the refresh of the
// files' states from the disk, the full-screen states with the collapsible
// group column, and locating a file by its path.

#include <algorithm>
#include <exception>

#include <QAction>
#include <QActionGroup>
#include <QWidget>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "lib/LibGenControls.h"
#include "media/IdCards.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "results/LocateItem.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGrid.h"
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

// The options of SDGRefresh.
constexpr std::int32_t kRefreshCheck = 1;
constexpr std::int32_t kRefreshMissing = 2;
constexpr std::int32_t kRefreshChanged = 4;

// The entries of Highlight subgroups by criterion (1 to 12).
const char* const kHighlightEntries[] = {
    nullptr,           "miHlSamePath",      "miHlSameName",     "miHlSameDate",  "miHlSameSize",
    "miHlSameExt",     "miHlSameNameExt",   "miHlSameContent",  "miHlSameDimension",
    "miHlSameDuration", "miHlSameCodec",    "miHlSameRate",     "miHlSameBitrate",
};

bool HasSelectedItem(const TGroupItems* group)
{
    return std::any_of(group->items.begin(), group->items.end(),
                       [](const TScanItem* item) { return item->display && item->display->selected != 0; });
}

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
    return Scan != nullptr && Scan->AutoHideEmptyGroups();
}

std::size_t TScanDrawGrid::BringBackGroups(const std::function<bool(const TGroupItems*)>& qualifies)
{
    // The hidden list in one pass; the groups that come back go to the top,
    // the last of the hidden list first.
    const auto back = std::stable_partition(HiddenGroups->begin(), HiddenGroups->end(),
                                            [&qualifies](const TGroupItems* group) { return !qualifies(group); });
    const std::size_t count = std::size_t(HiddenGroups->end() - back);
    if (count == 0)
        return 0;
    TGroupList shown;
    shown.reserve(std::size_t(HiddenGroups->end() - back) + Groups->size());
    shown.insert(shown.end(), std::make_reverse_iterator(HiddenGroups->end()), std::make_reverse_iterator(back));
    HiddenGroups->erase(back, HiddenGroups->end());
    TItemOrder order(Scan != nullptr ? Scan->ItemOrder() : 0);
    std::int64_t change = 0;
    for (TGroupItems* group : shown) {
        if (Scan != nullptr)
            Scan->NumberGroup(*group);
        change += order.Sort(*group);
    }
    if (Scan != nullptr && change != 0)
        Scan->AddMasterVolume(change);
    shown.insert(shown.end(), Groups->begin(), Groups->end());
    Groups->swap(shown);
    return count;
}

void TScanDrawGrid::ReLayoutGroups()
{
    UpdateGridSize();
    ResetRowHeights();
    DisableRedraw(*this);
    for (int col = 1; col < ColCount(); ++col)
        SetColumnWidth(col, false);
    EnableRedraw(*this);
    SortGroups();
}

// --- Filters and hiding ----------------------------------------------------------------------

void TScanDrawGrid::FilterGroupsByKind(std::int32_t mediaKind, bool hide, std::int32_t groupKind)
{
    ClearSelection();
    UpdateGridSize();
    if (hide) {
        const auto filtered = std::stable_partition(Groups->begin(), Groups->end(),
                                                    [](const TGroupItems* group) { return !group->IsFilteredOut(); });
        HiddenGroups->insert(HiddenGroups->end(), filtered, Groups->end());
        Groups->erase(filtered, Groups->end());
        UpdateGridSize();
    } else {
        // A media pool's groups by the pool's kind; the plain files' groups
        // by whether they are duplicate folders.
        const auto qualifies = [mediaKind, groupKind](const TGroupItems* group) {
            const std::int32_t kind = group->Pool != nullptr ? group->Pool->mediaKind : 0;
            const bool kindMatches = kind >= 1 && kind <= 3 ? kind == mediaKind
                                                            : mediaKind == 0 && (groupKind == 1) == (group->Kind == 2);
            return kindMatches && !group->IsHidden();
        };
        if (BringBackGroups(qualifies) > 0)
            ReLayoutGroups();
    }
    InvalidateGrid();
}

void TScanDrawGrid::HideGroups(const std::function<bool(TGroupItems*)>& hide)
{
    // Each group is asked once, in order.
    const auto hidden = std::stable_partition(Groups->begin(), Groups->end(),
                                              [&hide](TGroupItems* group) { return !hide(group); });
    for (auto it = hidden; it != Groups->end(); ++it)
        (*it)->Hidden = true;
    HiddenGroups->insert(HiddenGroups->end(), hidden, Groups->end());
    Groups->erase(hidden, Groups->end());
}

void TScanDrawGrid::HideGroupsWithSelection()
{
    HideGroups([](const TGroupItems* group) { return HasSelectedItem(group); });
    ClearSelection();
    UpdateGridSize();
    InvalidateGrid();
}

void TScanDrawGrid::HideSelectedDuplicates()
{
    const bool autoHide = AutoHideEmptyGroups();
    HideGroups([autoHide](TGroupItems* group) {
        return group->HideSelectedItems() > 0 && autoHide && group->AllItemsGone();
    });
    ClearSelection();
    UpdateGridSize();
    InvalidateGrid();
}

bool TScanDrawGrid::ShowAllHidden()
{
    // 1: the groups the user hid lose their flag; a filter that still hides
    // one keeps it.
    const std::size_t back =
        BringBackGroups([](const TGroupItems* group) { return group->Hidden && !group->IsFilteredOut(); });
    bool changed = back > 0;
    for (std::size_t i = 0; i < back; ++i)
        (*Groups)[i]->Hidden = false;
    for (TGroupItems* group : *HiddenGroups)
        if (group->Hidden) {
            group->Hidden = false;
            changed = true;
        }
    // 2
    TItemOrder order(Scan != nullptr ? Scan->ItemOrder() : 0);
    std::int64_t change = 0;
    for (TGroupItems* group : *Groups)
        if (group->UnhideItems() > 0) {
            changed = true;
            change += order.Sort(*group);
        }
    if (Scan != nullptr && change != 0)
        Scan->AddMasterVolume(change);
    // 3
    if (!changed)
        return false;
    ReLayoutGroups();
    InvalidateGrid();
    return true;
}

void TScanDrawGrid::HideCompletedGroups(bool hide)
{
    if (hide) {
        HideGroups([](const TGroupItems* group) { return group->AllItemsGone(); });
        UpdateGridSize();
    } else {
        // A group that a filter hides stays with its filter.
        const std::size_t back =
            BringBackGroups([](const TGroupItems* group) { return group->AllItemsGone() && !group->IsFilteredOut(); });
        for (std::size_t i = 0; i < back; ++i)
            (*Groups)[i]->Hidden = false;
        if (back > 0)
            ReLayoutGroups();
    }
    InvalidateGrid();
}

// --- Unique files ----------------------------------------------------------------------------

void TScanDrawGrid::BuildSingleItemGroups()
{
    if (Scan == nullptr || !SingleGroups)
        return;
    std::vector<TScanItem*> items;
    for (const auto& pool : Scan->Pools()) {
        items.clear();
        pool->CollectItems(items, true);
        if (items.empty())
            continue;
        auto group = std::make_unique<TGroupItems>(pool.get(), 1, nullptr, items.front());
        group->items.reserve(items.size());
        for (std::size_t i = 1; i < items.size(); ++i)
            group->AddItem(items[i]);
        SingleGroups->push_back(group.release());
    }
}

bool TScanDrawGrid::IsSingleItemsView() const
{
    return SingleGroups != nullptr && Groups == SingleGroups.get();
}

void TScanDrawGrid::miShowSingleItemsClick()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("miShowSingleItemsClick"), QStringLiteral("Show Single items"),
           eLogLevel::Info, QString(), -1);
    QAction* entry = Menu != nullptr ? Menu->Find("miShowSingleItems") : nullptr;
    const bool singles = !IsSingleItemsView();
    const bool applies = Scan == nullptr || !(Scan->Criteria.Mode == 2 && Scan->Params.DisplayGroupsWith1Item);
    if (Scan == nullptr || !Scan->IsFinished(true) || !applies) {
        // A click on the entry has turned its mark already.
        if (entry != nullptr)
            entry->setChecked(!singles);
        return;
    }
    if (entry != nullptr)
        entry->setChecked(singles);
    if (singles) {
        if (!SingleGroups) {
            SingleGroups = std::make_unique<TGroupList>();
            HiddenSingleGroups = std::make_unique<TGroupList>();
            BuildSingleItemGroups();
        }
        Groups = SingleGroups.get();
        HiddenGroups = HiddenSingleGroups.get();
    } else {
        Groups = &DuplicateGroups;
        HiddenGroups = &HiddenDuplicateGroups;
    }
    UpdateGridSize();
    if (IScanGridPage* page = GridPage())
        page->RefreshHisto();
    ResetRowHeights();
    InvalidateGrid();
}

// --- Highlights ------------------------------------------------------------------------------

void TScanDrawGrid::ApplyHighlight(std::int32_t criterion, std::int32_t colour)
{
    QAction* selection = Menu != nullptr ? Menu->Find("miHlSelection") : nullptr;
    // 1
    if (criterion == 13 && SelectedItems.empty())
        return;
    // 2: the same colour again on the one selected file takes its mark off.
    TScanItem* only = SelectedItems.size() == 1 ? SelectedItems.front() : nullptr;
    if (criterion == 13 && only != nullptr && only->display && selection != nullptr && selection->isChecked()
        && only->display->highlightSubgroup == colour) {
        only->display->highlightSubgroup = 0x7FFF;
    } else {
        // 3
        for (TGroupItems* group : *Groups)
            group->HighlightSubgroups(criterion, std::int16_t(colour));
        // 4
        if (criterion == 0) {
            for (const char* name : kHighlightEntries)
                if (name != nullptr && Menu != nullptr)
                    SetChecked(Menu->Find(name), false);
            SetChecked(selection, false);
        } else if (criterion == 13) {
            SetChecked(selection, true);
        }
    }
    // 5
    SelectionRefresh();
}

void TScanDrawGrid::HighlightByCriterion(std::int32_t criterion)
{
    if (Menu != nullptr && criterion >= 1 && criterion <= 12)
        SetChecked(Menu->Find(kHighlightEntries[criterion]), true);
    ApplyHighlight(criterion, 0);
}

void TScanDrawGrid::miHlGroupClick()
{
    for (TGroupItems* group : *Groups)
        group->SortBySubgroup();
    SelectionRefresh();
}

// --- Refresh ---------------------------------------------------------------------------------

void TScanDrawGrid::miRefreshDisplayClick()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("miRefreshDisplayClick"), QStringLiteral("Refresh display"),
           eLogLevel::Info, QString(), -1);
    const std::int32_t options = gSettings.SDGRefresh;
    const bool autoHide = AutoHideEmptyGroups();
    DisableRedraw(*this);
    for (TGroupItems* group : *Groups)
        for (TScanItem* item : group->items) {
            sItemDisplay* display = item->display.get();
            if (display == nullptr || TScanItem::IsHiddenOrGone(display, autoHide))
                continue;
            // a
            if (display->fileState < 2 && (options & kRefreshCheck) != 0) {
                bool exists = true;
                try {
                    exists = item->FileExists();
                } catch (const std::exception&) {
                    // A device that cannot be opened now says nothing of the file.
                }
                if (!exists && (options & kRefreshMissing) != 0)
                    display->fileState = 3;
                else if ((options & kRefreshChanged) != 0 && !item->IsUnmodified())
                    display->fileState = 3;
            }
            // b: the thumbnail is asked for again as the cell is painted.
            HoldThumbnail(item, QImage());
            display->thumbState = item->card != nullptr && item->card->CodecThumb == ccNoThumbnail ? 3 : 0;
            display->thumbAttempts = 0;
            display->retryTick = 0;
            if (item->Facts().winThumbFailed != 0)
                item->SetWinThumbnailFailed(0);
        }
    EnableRedraw(*this);
    SelectionRefresh();
}

// --- Full screen and the group column --------------------------------------------------------

bool TScanDrawGrid::IsGroupColumnCollapsed() const
{
    return ColWidth(0) == kCollapsedWidth;
}

void TScanDrawGrid::CollapseGroupColumn()
{
    SetColWidth(0, kCollapsedWidth);
    if (Menu != nullptr)
        Menu->Find("miPanel")->setText(GetLangText(11352));
}

void TScanDrawGrid::RestoreGroupColumn()
{
    SetColumnWidth(0, false);
    if (Menu != nullptr)
        Menu->Find("miPanel")->setText(GetLangText(11350));
}

void TScanDrawGrid::miPanelClick()
{
    if (IsGroupColumnCollapsed())
        RestoreGroupColumn();
    else
        CollapseGroupColumn();
}

void TScanDrawGrid::miFullScreenClick()
{
    QWidget* form = mainWindow_ != nullptr ? mainWindow_->MainForm() : nullptr;
    if (form == nullptr)
        return;
    IScanGridPage* page = GridPage();
    const Qt::WindowStates state = form->windowState();
    const bool maximized = state.testFlag(Qt::WindowMaximized) && !state.testFlag(Qt::WindowFullScreen)
                           && !state.testFlag(Qt::WindowMinimized);
    const bool normal = !state.testFlag(Qt::WindowMaximized) && !state.testFlag(Qt::WindowFullScreen)
                        && !state.testFlag(Qt::WindowMinimized);
    const auto collapse = [this, page] {
        mainWindow_->SetRibbonVisible(false);
        CollapseGroupColumn();
        if (page != nullptr)
            page->ReduceLeftPanel();
    };
    if (normal) {
        // 1
        form->showMaximized();
    } else if (maximized && (!IsGroupColumnCollapsed() || (page != nullptr && !page->IsLeftPanelReduced()))) {
        // 2
        collapse();
    } else if (maximized) {
        // 3
        form->showFullScreen();
        collapse();
    } else {
        // 4
        form->showNormal();
        mainWindow_->SetRibbonVisible(mainWindow_->RibbonVisibleChecked());
        RestoreGroupColumn();
        if (page != nullptr)
            page->EnlargeLeftPanel();
    }
}

// --- Locate ----------------------------------------------------------------------------------

TScanItem* TScanDrawGrid::FindItemByPath(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    // Within a group the first file counts, and the last group that holds
    // one wins. A name compares exactly, or without case on a volume that
    // folds names.
    TScanItem* found = nullptr;
    for (const TGroupItems* group : *Groups)
        for (TScanItem* item : group->items) {
            const QString full = item->GetItemPathFilename();
            if (full.size() != path.size())
                continue;
            if (full == path
                || (full.compare(path, Qt::CaseInsensitive) == 0 && Scan != nullptr && Scan->IsCaseFoldingPath(full))) {
                found = item;
                break;
            }
        }
    return found;
}

void TScanDrawGrid::miLocateClick()
{
    // 1
    const TScanItem* clicked = GetItemAt(ClickCol, ClickRow);
    QString text = clicked != nullptr ? clicked->GetItemPathFilename() : QString();
    QString trimmed;
    // 2
    const bool hints = mainWindow_ != nullptr && mainWindow_->ShowHintChecked();
    const int result = LocateDialog ? LocateDialog(hints, text, trimmed)
                                    : ExecuteLocateItem(window(), hints, text, trimmed, FolderChooser.get());
    // 3
    if (result != 1)
        return;
    const auto dropSlash = [](QString& path) {
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
    };
    dropSlash(text);
    dropSlash(trimmed);
    // 4: the text as typed, then trimmed.
    TScanItem* found = FindItemByPath(text);
    if (found == nullptr && trimmed != text)
        found = FindItemByPath(trimmed);
    // 5
    if (found != nullptr && !TScanItem::IsHiddenOrGone(found->display.get(), true))
        GotoItem(found, true);
    else
        ShowMsgDlg(GetLangText(11740), eMsgDlgKind::Warning);
    // 6
    InvalidateGrid();
}
