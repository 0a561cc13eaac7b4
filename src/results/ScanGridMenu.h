#pragma once

// The results grid's popup menu and its keys: one table of entries (the
// tree, in order, with captions, pictures, radio groups and the command each
// entry runs) and one table of keys (each naming an entry or a command of
// its own). An entry whose command is null is not built yet: it is shown
// disabled after the state rules, and its keys do nothing; putting the
// command (SetCommand; the grid gives each entry its command) wires both.
// Captions carry their key as text only: the grid's key handler runs the
// keys, never an action's shortcut. The menu knows its grid only as its
// host (results/ScanGridMenuHost.h). Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>

class QAction;
class QActionGroup;
class QEvent;
class QMenu;
class TImageList;
class IScanGridMenuHost;
class TPopupMenu;
class TScanItem;

// An entry's command; tag is the entry's (the colour index of a colour
// entry, else 0).
using TGridCommand = std::function<void(int tag)>;

class TScanGridMenu : public QObject
{
public:
    // Builds the tree on the host's grid (handed to SetPopupMenu) and takes
    // the grid's context-menu and key events.
    explicit TScanGridMenu(IScanGridMenuHost& host);
    ~TScanGridMenu() override;
    TScanGridMenu(const TScanGridMenu&) = delete;
    TScanGridMenu& operator=(const TScanGridMenu&) = delete;

    // The entry of that name ("miOpen"; colour entries
    // "miSelectHighlightedColor<i>" and "miHlSelectionColor<i>"; separators
    // "-<n>" by their place in the table); null when there is none.
    QAction* Find(const std::string& name) const;
    // Every entry, separators included, in table order.
    const std::vector<QAction*>& Entries() const { return entries_; }
    // The entry's command, replaced (null: not built).
    void SetCommand(const std::string& name, TGridCommand command);
    bool HasCommand(const std::string& name) const;

    // Pictures by the table's indexes; null leaves the entries without.
    void SetImages(const TImageList* images);
    // Every caption in the current language.
    void SetMenuTexts();
    // The states at opening for the cell (-1: none) as the results decide
    // them (results/ScanResultsCommandStates.h); stores the clicked cell and
    // item.
    void UpdateStates(int col, int row);
    // The menu opened from the keyboard (the Menu key, Shift+F10): at the
    // file the user chose last (the host's ChosenItem), else at the only
    // selected file, brought into sight, its entries on that file; with
    // neither, in the middle of the grid on no cell.
    void PopupAtChosenCard();
    // Runs the entry's command as its click does: an entry on the clicked
    // cell first finds its item again and does nothing when it is gone.
    void Run(const std::string& name);

    // The grid's key handler on a program key code; shift and ctrl as held
    // (Alt is not read).
    void GridKeyDown(int key, bool shift, bool ctrl);
    // The program's key code of a Qt key event (0 when it has none): digits
    // by the physical key, the numpad's by their own codes, the main
    // keyboard's plus and minus keys as 187 and 189 whatever Shift makes of
    // them.
    static int KeyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);

    // The zoom of the cells by a step (0: back to the middle level); null
    // makes the zoom keys do nothing.
    std::function<void(int step)> ZoomCells;
    // Whether the two items are recorded as never similar; null: never.
    std::function<bool(const TScanItem* a, const TScanItem* b)> IsPairNeverSimilar;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct sEntry;
    // The item of the clicked cell, found again: false when it left the grid.
    bool ResolveClickedItem();
    void RunEntry(std::size_t index);
    void SetVisible(const char* name, bool on);
    void SetEnabled(const char* name, bool on);
    void OwnKey(int action);

    IScanGridMenuHost& host_;
    TPopupMenu* menu_;
    std::vector<QAction*> entries_;
    std::vector<sEntry> rows_;
    std::unordered_map<std::string, std::size_t> byName_;
    std::vector<QActionGroup*> groups_;
    const TImageList* images_ = nullptr;
};
