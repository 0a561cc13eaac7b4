// The commands of the results grid's popup menu: each entry's, by its name,
// on this grid. The menu runs them from its entries and keys.

#include <string>

#include "results/ScanGrid.h"
#include "results/ScanGridMenu.h"

namespace {

using TCommandFn = void (*)(TScanDrawGrid& grid, int tag);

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
    {"miOpen", false, [](TScanDrawGrid& g, int) { g.OpenItemOrTell(g.ClickedItem(), false); }},
    {"miViewer", false, [](TScanDrawGrid& g, int) { g.miViewerClick(); }},
    {"miInternalPlayer", false, [](TScanDrawGrid& g, int) { g.miInternalPlayerClick(); }},
    {"miExplorer", false, [](TScanDrawGrid& g, int) { g.miExplorerClick(); }},
    {"miShowProperties", false, [](TScanDrawGrid& g, int) { g.miShowPropertiesClick(); }},
    {"miRename", false, [](TScanDrawGrid& g, int) { g.miRenameClick(); }},
    {"miLocate", false, [](TScanDrawGrid& g, int) { g.miLocateClick(); }},
    {"miDeleteEmptyDirs", false, [](TScanDrawGrid& g, int) { g.miDeleteEmptyDirsClick(); }},
    {"miSetMaster", false, [](TScanDrawGrid& g, int) { g.miSetMasterClick(); }},
    {"miSelOpen", false, [](TScanDrawGrid& g, int) { g.miSelOpenClick(); }},
    {"miSelDeleteFiles", false, [](TScanDrawGrid& g, int) { g.miSelDeleteFilesClick(); }},
    {"miSelDeleteDirs", false, [](TScanDrawGrid& g, int) { g.miSelDeleteDirsClick(); }},
    {"miSelCopyToDir", false, [](TScanDrawGrid& g, int) { g.miSelCopyToDirClick(); }},
    {"miSelCopyToSubDirs", false, [](TScanDrawGrid& g, int) { g.miSelCopyToSubDirsClick(); }},
    {"miSelCopyToDesktop", false, [](TScanDrawGrid& g, int) { g.miSelCopyToDesktopClick(); }},
    {"miSelMoveToDir", false, [](TScanDrawGrid& g, int) { g.miSelMoveToDirClick(); }},
    {"miSelMoveToSubDirs", false, [](TScanDrawGrid& g, int) { g.miSelMoveToSubDirsClick(); }},
    {"miSelMoveToDesktop", false, [](TScanDrawGrid& g, int) { g.miSelMoveToDesktopClick(); }},
    {"miSelMoveToStorage", false, [](TScanDrawGrid& g, int) { g.miSelMoveToStorageClick(); }},
    {"miReplaceBySymbolicLinks", false, [](TScanDrawGrid& g, int) { g.miReplaceBySymbolicLinksClick(); }},
    {"miReplaceByHardLinks", false, [](TScanDrawGrid& g, int) { g.miReplaceByHardLinksClick(); }},
    {"miReplaceByShortcuts", false, [](TScanDrawGrid& g, int) { g.miReplaceByShortcutsClick(); }},
    {"miGotoPreviousItem", false, [](TScanDrawGrid& g, int) { g.GotoPreviousSelectedItem(); }},
    {"miGotoNextItem", false, [](TScanDrawGrid& g, int) { g.GotoNextSelectedItem(); }},
    {"miGotoPreviousGroup", false, [](TScanDrawGrid& g, int) { g.GotoPreviousSelectedGroup(); }},
    {"miGotoNextGroup", false, [](TScanDrawGrid& g, int) { g.GotoNextSelectedGroup(); }},
    {"miForceAsNotSimilar", false, [](TScanDrawGrid& g, int) { g.miForceAsNotSimilarClick(); }},
    {"miCancelForceAsNotSimilar", false, [](TScanDrawGrid& g, int) { g.miCancelForceAsNotSimilarClick(); }},
    {"miSetMasters", false, [](TScanDrawGrid& g, int) { g.miSetMastersClick(); }},
    {"miCopyPaths", false, [](TScanDrawGrid& g, int) { g.miCopyPathsClick(); }},
    {"miExportCsv", false, [](TScanDrawGrid& g, int) { g.miExportCSVClick(); }},
    {"miExportHtml", false, [](TScanDrawGrid& g, int) { g.miExportHTMLClick(); }},
    {"miExportXml", false, [](TScanDrawGrid& g, int) { g.miExportXMLClick(); }},
    {"miExportJson", false, [](TScanDrawGrid& g, int) { g.miExportJSONClick(); }},
    {"miHideItems", false, [](TScanDrawGrid& g, int) { g.Results().HideSelectedDuplicates(); }},
    {"miHideGroups", false, [](TScanDrawGrid& g, int) { g.Results().HideGroupsWithSelection(); }},
    {"miBlacklist", false, [](TScanDrawGrid& g, int) { g.miBlacklistClick(); }},
    {"miSelectAssistant", false, [](TScanDrawGrid& g, int) { g.miSelectAssistantClick(); }},
    {"miSelectAllExceptMaster", false, [](TScanDrawGrid& g, int) { g.Results().SelectAllExceptMaster(); }},
    {"miSelectEntireGroups", false, [](TScanDrawGrid& g, int) { g.Results().SelectEntireGroups(); }},
    {"miSelectSearchedFiles", false, [](TScanDrawGrid& g, int) { g.Results().SelectSearchedFiles(); }},
    {"miSelectInFault", false, [](TScanDrawGrid& g, int) { g.Results().SelectInFault(); }},
    {"miSelectHighlightedColor", true, [](TScanDrawGrid& g, int tag) { g.Results().SelectHighlighted(tag); }},
    {"miSelectHighlightedAll", false, [](TScanDrawGrid& g, int) { g.Results().SelectHighlighted(-1); }},
    {"miSelectAllItems", false, [](TScanDrawGrid& g, int) { g.Results().SelectAll(); }},
    {"miUnselectAllItems", false, [](TScanDrawGrid& g, int) { g.Results().UnselectAll(); }},
    {"miReverseColumn", false, [](TScanDrawGrid& g, int) { g.miReverseColumnClick(); }},
    {"miReverseLine", false, [](TScanDrawGrid& g, int) { g.miReverseLineClick(); }},
    {"miReverseAll", false, [](TScanDrawGrid& g, int) { g.Results().ReverseSelection(); }},
    {"miHlSamePath", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(1); }},
    {"miHlSameName", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(2); }},
    {"miHlSameExt", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(5); }},
    {"miHlSameNameExt", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(6); }},
    {"miHlSameDate", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(3); }},
    {"miHlSameSize", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(4); }},
    {"miHlSameContent", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(7); }},
    {"miHlSameDimension", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(8); }},
    {"miHlSameDuration", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(9); }},
    {"miHlSameCodec", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(10); }},
    {"miHlSameRate", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(11); }},
    {"miHlSameBitrate", false, [](TScanDrawGrid& g, int) { g.HighlightByCriterion(12); }},
    {"miHlSelectionColor", true, [](TScanDrawGrid& g, int tag) { g.ApplyHighlight(13, tag); }},
    {"miHlGroup", false, [](TScanDrawGrid& g, int) { g.Results().SortBySubgroups(); g.UpdateSelectionInfo(false); }},
    {"miHlCancel", false, [](TScanDrawGrid& g, int) { g.ApplyHighlight(0, 0); }},
    {"miOrderItemsBySize", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(4); }},
    {"miOrderItemsByDate", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(3); }},
    {"miOrderItemsByExt", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(5); }},
    {"miOrderItemsByPathName", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(1); }},
    {"miOrderItemsByName", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(2); }},
    {"miOrderItemsByDimensions", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(7); }},
    {"miOrderItemsByDuration", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(10); }},
    {"miOrderItemsByQuality", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(6); }},
    {"miOrderItemsByBitrate", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(8); }},
    {"miOrderItemsByRate", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(9); }},
    {"miOrderItemsByMetaDate", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(11); }},
    {"miOrderItemsByDevice", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(17); }},
    {"miOrderItemsByTitle", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(12); }},
    {"miOrderItemsByAlbum", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(13); }},
    {"miOrderItemsByArtist", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(14); }},
    {"miOrderItemsByGenre", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(15); }},
    {"miOrderItemsByYear", false, [](TScanDrawGrid& g, int) { g.OrderItemsBy(16); }},
    {"miOrderItemsReverse", false, [](TScanDrawGrid& g, int) { g.ClearItemOrder(); g.Results().ReverseItemsOfGroups(); }},
    {"miOrderItemsAscending", false, [](TScanDrawGrid& g, int) { g.OrderItemsDirection(true); }},
    {"miOrderItemsDescending", false, [](TScanDrawGrid& g, int) { g.OrderItemsDirection(false); }},
    {"miOrderGroupsByCount", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(1); }},
    {"miOrderGroupsByVolume", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(2); }},
    {"miOrderGroupsByMasterSize", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(3); }},
    {"miOrderGroupsByMasterName", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(5); }},
    {"miOrderGroupsByMediaType", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(4); }},
    {"miOrderGroupsByDimensions", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(6); }},
    {"miOrderGroupsByMetaDate", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(7); }},
    {"miOrderGroupsByDevice", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(13); }},
    {"miOrderGroupsByTitle", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(8); }},
    {"miOrderGroupsByAlbum", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(9); }},
    {"miOrderGroupsByArtist", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(10); }},
    {"miOrderGroupsByGenre", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(11); }},
    {"miOrderGroupsByYear", false, [](TScanDrawGrid& g, int) { g.OrderGroupsBy(12); }},
    {"miOrderGroupsAscending", false, [](TScanDrawGrid& g, int) { g.OrderGroupsDirection(true); }},
    {"miOrderGroupsDescending", false, [](TScanDrawGrid& g, int) { g.OrderGroupsDirection(false); }},
    {"miPanel", false, [](TScanDrawGrid& g, int) { g.miPanelClick(); }},
    {"miShowDegree", false, [](TScanDrawGrid& g, int) { g.InvalidateGrid(); }},
    {"miShowSingleItems", false, [](TScanDrawGrid& g, int) { g.miShowSingleItemsClick(); }},
    {"miShowHidden", false, [](TScanDrawGrid& g, int) { g.Results().ShowAllHidden(); }},
    {"miRefreshDisplay", false, [](TScanDrawGrid& g, int) { g.miRefreshDisplayClick(); }},
    {"miFullScreen", false, [](TScanDrawGrid& g, int) { g.miFullScreenClick(); }},
};
// clang-format on

} // namespace

void TScanDrawGrid::SetMenuCommands()
{
    for (const sCommandRow& row : kCommands) {
        const TCommandFn command = row.Command;
        const TGridCommand run = [this, command](int tag) { command(*this, tag); };
        if (!row.Colours) {
            Menu->SetCommand(row.Name, run);
            continue;
        }
        for (int i = 0; i < 12; ++i)
            Menu->SetCommand(row.Name + std::to_string(i), run);
    }
}
