// The results grid's selection commands: everything but the masters, whole
// groups, the searched files, the files in fault, the files of a highlight
// colour or of a folder, the reversals of a column, a row or everything,
// and the selection assistant. The results run each command
// (results/ScanResults.cpp); the grid then shows the selection.

#include "results/ScanGrid.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"

void TScanDrawGrid::miSelectAllItemsClick()
{
    SelectAll();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miUnselectAllItemsClick()
{
    UnselectAll();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::SelectAllExceptMaster()
{
    Results.SelectAllExceptMaster();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miSelectEntireGroupsClick()
{
    Results.SelectEntireGroups();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miSelectSearchedFilesClick()
{
    Results.SelectSearchedFiles();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miSelectInFaultClick()
{
    Results.SelectInFault();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::SelectHighlighted(int colour)
{
    Results.SelectHighlighted(colour);
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miReverseColumnClick()
{
    Results.ReverseColumn(ClickCol - 1);
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miReverseLineClick()
{
    if (const TGroupItems* group = GetGroupOfRow(ClickRow))
        Results.ReverseGroup(*group);
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::ReverseSelection()
{
    Results.ReverseSelection();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::SelectItemsInFolder(const QString& folder, bool withSubfolders)
{
    Results.SelectItemsInFolder(folder, withSubfolders);
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miSelectAssistantClick()
{
    OpenSelectItemsForm();
}
