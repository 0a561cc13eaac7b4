// The commands of the results grid's popup menu: each entry's, by its name,
// on the grid's controller. The menu runs them from its entries and keys.

#include <string>

#include "results/OrderAndHighlightKeys.h"
#include "results/ScanGridController.h"
#include "results/ScanResults.h"
#include "results/ScanGridMenu.h"

namespace {

using TCommandFn = void (*)(TScanGridController& grid, int tag);

struct sCommandRow
{
    const char* Name;
    // A row of colour entries: the name numbered 0 to 11, the tag the colour.
    bool Colours;
    TCommandFn Command;
};

// The entries missing here are not built yet, but for the orders and the
// highlight criteria, which results/OrderAndHighlightKeys.h lists with
// their keys.
// clang-format off
const sCommandRow kCommands[] = {
    {"miOpen", false, [](TScanGridController& g, int) { g.OpenItemOrTell(g.ClickedItem(), false); }},
    {"miViewer", false, [](TScanGridController& g, int) { g.miViewerClick(); }},
    {"miInternalPlayer", false, [](TScanGridController& g, int) { g.miInternalPlayerClick(); }},
    {"miExplorer", false, [](TScanGridController& g, int) { g.miExplorerClick(); }},
    {"miShowProperties", false, [](TScanGridController& g, int) { g.miShowPropertiesClick(); }},
    {"miRename", false, [](TScanGridController& g, int) { g.miRenameClick(); }},
    {"miLocate", false, [](TScanGridController& g, int) { g.miLocateClick(); }},
    {"miDeleteEmptyDirs", false, [](TScanGridController& g, int) { g.miDeleteEmptyDirsClick(); }},
    {"miSetMaster", false, [](TScanGridController& g, int) { g.miSetMasterClick(); }},
    {"miSelOpen", false, [](TScanGridController& g, int) { g.miSelOpenClick(); }},
    {"miSelDeleteFiles", false, [](TScanGridController& g, int) { g.miSelDeleteFilesClick(); }},
    {"miSelDeleteDirs", false, [](TScanGridController& g, int) { g.miSelDeleteDirsClick(); }},
    {"miSelCopyToDir", false, [](TScanGridController& g, int) { g.miSelCopyToDirClick(); }},
    {"miSelCopyToSubDirs", false, [](TScanGridController& g, int) { g.miSelCopyToSubDirsClick(); }},
    {"miSelCopyToDesktop", false, [](TScanGridController& g, int) { g.miSelCopyToDesktopClick(); }},
    {"miSelMoveToDir", false, [](TScanGridController& g, int) { g.miSelMoveToDirClick(); }},
    {"miSelMoveToSubDirs", false, [](TScanGridController& g, int) { g.miSelMoveToSubDirsClick(); }},
    {"miSelMoveToDesktop", false, [](TScanGridController& g, int) { g.miSelMoveToDesktopClick(); }},
    {"miSelMoveToStorage", false, [](TScanGridController& g, int) { g.miSelMoveToStorageClick(); }},
    {"miReplaceBySymbolicLinks", false, [](TScanGridController& g, int) { g.miReplaceBySymbolicLinksClick(); }},
    {"miReplaceByHardLinks", false, [](TScanGridController& g, int) { g.miReplaceByHardLinksClick(); }},
    {"miReplaceByShortcuts", false, [](TScanGridController& g, int) { g.miReplaceByShortcutsClick(); }},
    {"miGotoPreviousItem", false, [](TScanGridController& g, int) { g.GotoPreviousSelectedItem(); }},
    {"miGotoNextItem", false, [](TScanGridController& g, int) { g.GotoNextSelectedItem(); }},
    {"miGotoPreviousGroup", false, [](TScanGridController& g, int) { g.GotoPreviousSelectedGroup(); }},
    {"miGotoNextGroup", false, [](TScanGridController& g, int) { g.GotoNextSelectedGroup(); }},
    {"miForceAsNotSimilar", false, [](TScanGridController& g, int) { g.miForceAsNotSimilarClick(); }},
    {"miCancelForceAsNotSimilar", false, [](TScanGridController& g, int) { g.miCancelForceAsNotSimilarClick(); }},
    {"miSetMasters", false, [](TScanGridController& g, int) { g.miSetMastersClick(); }},
    {"miCopyPaths", false, [](TScanGridController& g, int) { g.miCopyPathsClick(); }},
    {"miExportCsv", false, [](TScanGridController& g, int) { g.miExportCSVClick(); }},
    {"miExportHtml", false, [](TScanGridController& g, int) { g.miExportHTMLClick(); }},
    {"miExportXml", false, [](TScanGridController& g, int) { g.miExportXMLClick(); }},
    {"miExportJson", false, [](TScanGridController& g, int) { g.miExportJSONClick(); }},
    {"miHideItems", false, [](TScanGridController& g, int) { g.Results().HideSelectedDuplicates(); }},
    {"miHideGroups", false, [](TScanGridController& g, int) { g.Results().HideGroupsWithSelection(); }},
    {"miBlacklist", false, [](TScanGridController& g, int) { g.miBlacklistClick(); }},
    {"miSelectAssistant", false, [](TScanGridController& g, int) { g.miSelectAssistantClick(); }},
    {"miSelectAllExceptMaster", false, [](TScanGridController& g, int) { g.Results().SelectAllExceptMaster(); }},
    {"miSelectEntireGroups", false, [](TScanGridController& g, int) { g.Results().SelectEntireGroups(); }},
    {"miSelectSearchedFiles", false, [](TScanGridController& g, int) { g.Results().SelectSearchedFiles(); }},
    {"miSelectInFault", false, [](TScanGridController& g, int) { g.Results().SelectInFault(); }},
    {"miSelectHighlightedColor", true, [](TScanGridController& g, int tag) { g.Results().SelectHighlighted(tag); }},
    {"miSelectHighlightedAll", false, [](TScanGridController& g, int) { g.Results().SelectHighlighted(-1); }},
    {"miSelectAllItems", false, [](TScanGridController& g, int) { g.Results().SelectAll(); }},
    {"miUnselectAllItems", false, [](TScanGridController& g, int) { g.Results().UnselectAll(); }},
    {"miReverseColumn", false, [](TScanGridController& g, int) { g.miReverseColumnClick(); }},
    {"miReverseLine", false, [](TScanGridController& g, int) { g.miReverseLineClick(); }},
    {"miReverseAll", false, [](TScanGridController& g, int) { g.Results().ReverseSelection(); }},
    {"miHlSelectionColor", true, [](TScanGridController& g, int tag) { g.ApplyHighlight(eHighlight::Selection, tag); }},
    {"miHlGroup", false, [](TScanGridController& g, int) { g.Results().SortBySubgroups(); g.UpdateSelectionInfo(false); }},
    {"miHlCancel", false, [](TScanGridController& g, int) { g.ApplyHighlight(eHighlight::None, 0); }},
    {"miOrderItemsReverse", false, [](TScanGridController& g, int) { g.Results().ReverseItemsOfGroups(); }},
    {"miOrderItemsAscending", false, [](TScanGridController& g, int) { g.Results().SetItemOrderDirection(true); }},
    {"miOrderItemsDescending", false, [](TScanGridController& g, int) { g.Results().SetItemOrderDirection(false); }},
    {"miOrderGroupsAscending", false, [](TScanGridController& g, int) { g.Results().SetGroupOrderDirection(true); }},
    {"miOrderGroupsDescending", false, [](TScanGridController& g, int) { g.Results().SetGroupOrderDirection(false); }},
    {"miPanel", false, [](TScanGridController& g, int) { g.miPanelClick(); }},
    {"miShowDegree", false, [](TScanGridController& g, int) { g.Repaint(); }},
    {"miShowSingleItems", false, [](TScanGridController& g, int) { g.miShowSingleItemsClick(); }},
    {"miShowHidden", false, [](TScanGridController& g, int) { g.Results().ShowAllHidden(); }},
    {"miRefreshDisplay", false, [](TScanGridController& g, int) { g.miRefreshDisplayClick(); }},
    {"miFullScreen", false, [](TScanGridController& g, int) { g.miFullScreenClick(); }},
};
// clang-format on

} // namespace

void TScanGridController::SetMenuCommands()
{
    // The entries of a key: an order, or a highlight criterion.
    for (const sKeyedEntry& entry : kItemOrderEntries)
        menu_->SetCommand(entry.Name, [this, key = entry.Key](int) { results_.OrderItemsBy(key); });
    for (const sKeyedEntry& entry : kGroupOrderEntries)
        menu_->SetCommand(entry.Name, [this, key = entry.Key](int) { results_.OrderGroupsBy(key); });
    for (const sKeyedEntry& entry : kHighlightEntries)
        menu_->SetCommand(entry.Name, [this, key = entry.Key](int) { ApplyHighlight(key, 0); });
    for (const sCommandRow& row : kCommands) {
        const TCommandFn command = row.Command;
        const TGridCommand run = [this, command](int tag) { command(*this, tag); };
        if (!row.Colours) {
            menu_->SetCommand(row.Name, run);
            continue;
        }
        for (int i = 0; i < 12; ++i)
            menu_->SetCommand(row.Name + std::to_string(i), run);
    }
}
