#pragma once

// What the results grid's popup menu and key handler need of their grid:
// its widget (cells, scrolling, events), its results and search, the cell
// the menu or a press last chose, and the few grid commands the keys run
// themselves. The grid's controller (results/ScanGridController.h) is the
// host; the menu's entries run what it gave them
// (TScanGridMenu::SetCommand). Main thread only.

class QAction;
class TDrawGrid;
class TMediaPlayerEx;
class TPopupMenu;
class TScan;
class TScanItem;
class TScanResults;

class IScanGridMenuHost
{
public:
    virtual ~IScanGridMenuHost() = default;

    // The grid's widget: the menu's parent, its cells and scrolling.
    virtual TDrawGrid& GridWidget() = 0;
    // The results the grid shows.
    virtual TScanResults& Results() = 0;
    // The grid's search; null without one.
    virtual const TScan* Search() const = 0;
    // The clicked cell, and the file in it when it was pressed or the menu
    // opened on it (null: none).
    virtual void GetClickCell(int& col, int& row) const = 0;
    virtual void SetClickCell(int col, int row) = 0;
    virtual TScanItem* ClickCellItem() const = 0;
    virtual void SetClickCellItem(TScanItem* item) = 0;
    // The file the user chose last: pressed, moved to with the arrows or
    // gone to (null: none). A menu opened from the keyboard acts on it.
    virtual TScanItem* ChosenItem() const = 0;
    // Null outside the data cells and past a group's visible files.
    virtual TScanItem* GetItemAt(int col, int row) const = 0;
    // (-1, -1) when the item is not shown.
    virtual void GetCellOfItem(const TScanItem* item, int& col, int& row) const = 0;
    // The player of the grid's sounds; may be null.
    virtual TMediaPlayerEx* MediaPlayer() const = 0;
    // Plays the item on that player, or stops it when it is the one playing.
    virtual void PlayItem(TScanItem* item) = 0;
    // The only selected file moves to its neighbour by the arrow key.
    virtual TScanItem* MoveSelectionByArrow(int key) = 0;
    // Files by size, then groups by their master's size.
    virtual void OrderBySize() = 0;
    // The grid's colour and line heights from the theme.
    virtual void ApplyTheme() = 0;
    // The switch of the degree of similarity on the cards; may be null.
    virtual QAction* ShowDegreeEntry() const = 0;
    // The popup menu the menu built on the grid.
    virtual void SetPopupMenu(TPopupMenu* menu) = 0;
};
