// The commands of the results grid's popup menu: each entry's, by its name,
// on the grid's controller. The menu runs them from its entries and keys.

#include <string>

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

// The entries missing here are not built yet.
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
    {"miHlSamePath", false, [](TScanGridController& g, int) { g.ApplyHighlight(1, 0); }},
    {"miHlSameName", false, [](TScanGridController& g, int) { g.ApplyHighlight(2, 0); }},
    {"miHlSameExt", false, [](TScanGridController& g, int) { g.ApplyHighlight(5, 0); }},
    {"miHlSameNameExt", false, [](TScanGridController& g, int) { g.ApplyHighlight(6, 0); }},
    {"miHlSameDate", false, [](TScanGridController& g, int) { g.ApplyHighlight(3, 0); }},
    {"miHlSameSize", false, [](TScanGridController& g, int) { g.ApplyHighlight(4, 0); }},
    {"miHlSameContent", false, [](TScanGridController& g, int) { g.ApplyHighlight(7, 0); }},
    {"miHlSameDimension", false, [](TScanGridController& g, int) { g.ApplyHighlight(8, 0); }},
    {"miHlSameDuration", false, [](TScanGridController& g, int) { g.ApplyHighlight(9, 0); }},
    {"miHlSameCodec", false, [](TScanGridController& g, int) { g.ApplyHighlight(10, 0); }},
    {"miHlSameRate", false, [](TScanGridController& g, int) { g.ApplyHighlight(11, 0); }},
    {"miHlSameBitrate", false, [](TScanGridController& g, int) { g.ApplyHighlight(12, 0); }},
    {"miHlSelectionColor", true, [](TScanGridController& g, int tag) { g.ApplyHighlight(13, tag); }},
    {"miHlGroup", false, [](TScanGridController& g, int) { g.Results().SortBySubgroups(); g.UpdateSelectionInfo(false); }},
    {"miHlCancel", false, [](TScanGridController& g, int) { g.ApplyHighlight(0, 0); }},
    {"miOrderItemsBySize", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(4); }},
    {"miOrderItemsByDate", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(3); }},
    {"miOrderItemsByExt", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(5); }},
    {"miOrderItemsByPathName", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(1); }},
    {"miOrderItemsByName", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(2); }},
    {"miOrderItemsByDimensions", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(7); }},
    {"miOrderItemsByDuration", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(10); }},
    {"miOrderItemsByQuality", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(6); }},
    {"miOrderItemsByBitrate", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(8); }},
    {"miOrderItemsByRate", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(9); }},
    {"miOrderItemsByMetaDate", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(11); }},
    {"miOrderItemsByDevice", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(17); }},
    {"miOrderItemsByTitle", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(12); }},
    {"miOrderItemsByAlbum", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(13); }},
    {"miOrderItemsByArtist", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(14); }},
    {"miOrderItemsByGenre", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(15); }},
    {"miOrderItemsByYear", false, [](TScanGridController& g, int) { g.Results().OrderItemsBy(16); }},
    {"miOrderItemsReverse", false, [](TScanGridController& g, int) { g.Results().ReverseItemsOfGroups(); }},
    {"miOrderItemsAscending", false, [](TScanGridController& g, int) { g.Results().SetItemOrderDirection(true); }},
    {"miOrderItemsDescending", false, [](TScanGridController& g, int) { g.Results().SetItemOrderDirection(false); }},
    {"miOrderGroupsByCount", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(1); }},
    {"miOrderGroupsByVolume", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(2); }},
    {"miOrderGroupsByMasterSize", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(3); }},
    {"miOrderGroupsByMasterName", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(5); }},
    {"miOrderGroupsByMediaType", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(4); }},
    {"miOrderGroupsByDimensions", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(6); }},
    {"miOrderGroupsByMetaDate", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(7); }},
    {"miOrderGroupsByDevice", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(13); }},
    {"miOrderGroupsByTitle", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(8); }},
    {"miOrderGroupsByAlbum", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(9); }},
    {"miOrderGroupsByArtist", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(10); }},
    {"miOrderGroupsByGenre", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(11); }},
    {"miOrderGroupsByYear", false, [](TScanGridController& g, int) { g.Results().OrderGroupsBy(12); }},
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
