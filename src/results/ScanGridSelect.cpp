// The results grid's selection commands: everything but the masters, whole
// groups, the searched files, the files in fault, the files of a highlight
// colour or of a folder, the reversals of a column, a row or everything,
// and the selection assistant. The results run each command
// (results/ScanResults.cpp) and tell the grid, which shows the selection.

#include "results/ScanGrid.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"

void TScanDrawGrid::miSelectAllItemsClick()
{
    SelectAll();
}

void TScanDrawGrid::miUnselectAllItemsClick()
{
    UnselectAll();
}

void TScanDrawGrid::SelectAllExceptMaster()
{
    Results.SelectAllExceptMaster();
}

void TScanDrawGrid::miSelectEntireGroupsClick()
{
    Results.SelectEntireGroups();
}

void TScanDrawGrid::miSelectSearchedFilesClick()
{
    Results.SelectSearchedFiles();
}

void TScanDrawGrid::miSelectInFaultClick()
{
    Results.SelectInFault();
}

void TScanDrawGrid::SelectHighlighted(int colour)
{
    Results.SelectHighlighted(colour);
}

void TScanDrawGrid::miReverseColumnClick()
{
    Results.ReverseColumn(ClickCol - 1);
}

void TScanDrawGrid::miReverseLineClick()
{
    // The results tell a reversed row; outside the rows the selection is
    // shown again as it is.
    if (const TGroupItems* group = GetGroupOfRow(ClickRow))
        Results.ReverseGroup(*group);
    else
        UpdateSelectionInfo(false);
}

void TScanDrawGrid::ReverseSelection()
{
    Results.ReverseSelection();
}

void TScanDrawGrid::SelectItemsInFolder(const QString& folder, bool withSubfolders)
{
    Results.SelectItemsInFolder(folder, withSubfolders);
}

void TScanDrawGrid::miSelectAssistantClick()
{
    OpenSelectItemsForm();
}
