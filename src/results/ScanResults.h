#pragma once

// The results of one search as the user works on them, without a widget:
// the groups shown and hidden in each of the two views (the duplicates and
// the unique files), the selection with its size and the navigation item.
// Its commands select, unselect and toggle the visible files of the shown
// groups, list the groups a batch placed, and find the groups that hold a
// selected file. The results grid is its view: it paints these lists and
// turns mouse, keys and menus into these commands; the headless driver and
// the end-of-scan automation call them with no grid at all.
//
// Only a present file (file state 0) or one in fault (1) is ever selected.
// SelectedSize() is the sum of the selected items' sizes as their cache rows
// record them (64-bit, wrapping).
//
// The views that follow the results (IResultsView, results/ResultsView.h)
// are told what each command changed once it is done.
//
// Thread-safety: main thread only. A file job may mark files while a command
// walks them; a command reads each file's state once and decides on it. A
// look on the disk runs on a thread of the results that reads only what the
// look took of the files on the main thread.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QString>

#include "platform/FileActions.h"
#include "results/ItemStates.h"
#include "results/OrderAndHighlightKeys.h"
#include "results/ResultsOptions.h"
#include "results/ResultsView.h"
#include "results/SelectedItems.h"
#include "scan/ScanWindows.h"

class TBackgroundTasks;
class TGroupItems;
class TGroupOrder;
class TJobTh;
class TScan;
class TScanItem;
struct sFolderNaming;
struct sJobParams;
struct sJobResult;
struct sJobSource;
struct sNewGroups;

using TGroupList = std::vector<TGroupItems*>;

// The formats of an export of the results.
enum class eExportFormat { CSV, HTML, XML, JSON };

// The commands of a search's results that the end-of-scan automation gives:
// every selectable visible file (present or in fault) selected, the
// selection cleared, the selected visible files written to the path in the
// format with no message (true when the file was written whole; error, when
// given, receives the system's error code of a file that could not be made
// or written whole), the files
// of each shown group ordered (item orders 1 to 10, ascending or
// descending, sorted at once), the visible files of a folder (with
// sub-folders, also those of the folders inside it, by whole path
// components), every visible file but each group's first, and every
// visible file toggled. The results give them; what cannot leaves them
// (and writes nothing).
class IResultsCommands
{
public:
    virtual ~IResultsCommands() = default;
    virtual void SelectAllItems() {}
    virtual void UnselectAllItems() {}
    virtual bool ExportSelection(eExportFormat /*format*/, const QString& /*path*/, int* /*error*/ = nullptr)
    {
        return false;
    }
    virtual void OrderItemsByPathAndFilename(bool /*ascending*/) {}
    virtual void OrderItemsByFilename(bool /*ascending*/) {}
    virtual void OrderItemsByFileDate(bool /*ascending*/) {}
    virtual void OrderItemsByFileSize(bool /*ascending*/) {}
    virtual void OrderItemsByExtension(bool /*ascending*/) {}
    virtual void OrderItemsByQuality(bool /*ascending*/) {}
    virtual void OrderItemsByDimensions(bool /*ascending*/) {}
    virtual void OrderItemsByBitrate(bool /*ascending*/) {}
    virtual void OrderItemsByFrameRate(bool /*ascending*/) {}
    virtual void OrderItemsByDuration(bool /*ascending*/) {}
    virtual void SelectItemsInFolder(const QString& /*folder*/, bool /*withSubfolders*/) {}
    virtual void SelectAllExceptMaster() {}
    virtual void ReverseSelection() {}
};

// What a file job's completion did to the results: the files of the job
// may have gone (a deletion or a move), and the groups left with nothing
// shown were hidden (the search hides empty groups).
struct sJobCompletion
{
    bool FilesGone = false;
    bool CompletedGroupsHidden = false;
};

// Totals over the shown groups of the current view (the selection
// assistant's count): the groups, their visible files, the present ones
// among them, the selected files (whatever their state), the most visible
// files of a group, the volume of the present files and that of the
// duplicates among them.
struct sResultsTotals
{
    std::int32_t GroupCount = 0;
    std::int32_t VisibleItems = 0;
    std::int32_t PresentItems = 0;
    std::int32_t SelectedCount = 0;
    std::int32_t LargestGroup = 0;
    std::uint64_t PresentVolume = 0;
    std::uint64_t DuplicateVolume = 0;
};

// What the page's filters take out of the search's counts: the groups the
// search placed that a view filter hides, their files, their volume and
// that of their masters.
struct sFilteredCounts
{
    std::uint64_t Groups = 0;
    std::uint64_t Items = 0;
    std::uint64_t Volume = 0;
    std::uint64_t MasterVolume = 0;
};

// The selection assistant's criteria as the user set them: each of the
// five switched on or off, with its reverse box; the masks as typed ("|"
// between them); the bounds as numbers (the form converts its fields).
struct sSelectionRules
{
    bool name = false;
    bool folder = false;
    bool size = false;
    bool date = false;
    bool degree = false;
    bool nameInv = false;
    bool folderInv = false;
    bool sizeInv = false;
    bool dateInv = false;
    bool degreeInv = false;
    // The file name masks.
    QString nameMasks;
    // The folder (one trailing "/" dropped, "/" the root), or folder masks
    // when it holds wildcards: the whole path's, or with keepTree level by
    // level; includeSubDirs lets deeper folders match.
    QString folderText;
    bool includeSubDirs = false;
    bool keepTree = false;
    // Only files whose group has a file in this folder (with its
    // subfolders when asked); empty: any group.
    QString duplicateFolder;
    bool duplicateSubDirs = false;
    std::uint64_t minSize = 0;
    std::uint64_t maxSize = 0;
    std::uint16_t minDay = 0;
    std::uint16_t maxDay = 0xFFFF;
    std::int32_t minDegree = 0;
    std::int32_t maxDegree = 0;
};

// What the results read from outside the model: the program's texts and
// the user, to whom the commands tell their outcome. The view that shows
// them fills it (the results grid: the program's language and its message
// dialog); results without a view tell nobody.
struct sResultsServices
{
    // The program's texts by id, in the user's language (the title of the
    // HTML and XML exports). Empty: the texts the search was handed (none
    // without a search).
    std::function<QString(std::int32_t id)> text;
    // Shows the message of the kind (eMsgDlgKind) to the user and gives the
    // modal result. Empty: nobody is told.
    std::function<int(const QString& text, int kind)> message;
};

class TScanResults : public IScanObserver, public IResultsCommands, public IScanResults
{
public:
    // The results of the search (null: a list of groups of no search).
    explicit TScanResults(TScan* scan);
    // Frees the groups of the unique-files view, which it made.
    ~TScanResults() override;
    TScanResults(const TScanResults&) = delete;
    TScanResults& operator=(const TScanResults&) = delete;

    // --- Views -------------------------------------------------------------------------------

    // The view follows these results (leaving those it followed) until it
    // is removed or goes.
    void AddView(IResultsView* view);
    void RemoveView(IResultsView* view);
    // A change of the results: what the commands inside it raise is told
    // when the outermost one ends (see results/ResultsView.h).
    class TChange
    {
    public:
        explicit TChange(TScanResults& results);
        ~TChange();
        TChange(const TChange&) = delete;
        TChange& operator=(const TChange&) = delete;

    private:
        TScanResults& results_;
    };
    // Tells the views what building blocks called outside a change marked.
    void Commit();
    // Runs the step of the view once the event being told has reached every
    // view, at once when none is being told: a view asks the user from here,
    // never from its handler, so that no view is left behind a question
    // whatever their order. Steps run in the order given; those of a view
    // that leaves first are dropped.
    void AfterTelling(const IResultsView& view, std::function<void()> step);

    // --- Groups in -------------------------------------------------------------------------
    //
    // Registered with their search, the results list each batch and the
    // duplicate-folder groups themselves.

    // Registers the results with their search (none: nothing), before its
    // page so that each batch reaches them before the page counts it: its
    // observer, and its results (the filter it numbers the groups it
    // places by, the file job it waits for before it counts as finished).
    void ObserveSearch();
    void OnNewGroups(TScan& scan, const sNewGroups& groups) override;
    void OnFolderGroups(TScan& scan, const std::vector<TGroupItems*>& groups) override;

    // Lists the groups the search placed with the record: shown (numbered
    // unless numbered already) or hidden when a view filter hides them. The
    // largest count of files among the record's placed and grown groups.
    int AddResultGroups(const sNewGroups& groups);
    // The groups at the top, the last of the list first; numbered when they
    // have no number.
    void InsertGroups(const TGroupList& groups);
    // Every group of a view has its place among the view's groups, shown or
    // hidden (TGroupItems::Place), and the shown groups stand in the order
    // of their places: a batch's groups after all others, the inserted ones
    // before them; the group order (SortGroups) places the hidden groups
    // too, and reversing the list turns the places around. A group shown
    // again goes back to its place.

    // --- Selection: building blocks --------------------------------------------------------

    // Selects the item (when selectable), or unselects it.
    void SelectItem(TScanItem* item);
    void UnselectItem(TScanItem* item);
    // Empties the selection and forgets the navigation item.
    // The three mark the selection changed (told by the enclosing change or Commit).
    void ClearSelection();

    // --- Selection commands (no refresh: the view repaints) -------------------------------

    // Clears, then every selectable visible file of every shown group.
    void SelectAll();
    void UnselectAll();
    // Clears, then every visible file but each group's first.
    void SelectAllExceptMaster() override;
    // Every visible file of each group that has a selected file.
    void SelectEntireGroups();
    // Clears, then the files of the searched folders; none unless the
    // search ran on a list of files to search for.
    void SelectSearchedFiles();
    // Clears, then the files in fault.
    void SelectInFault();
    // The files shown in a highlight colour (0 to 11; -1 any colour) join.
    void SelectHighlighted(int colour);
    // Toggles the visible file at the position (0: column 1) of every shown
    // group, or every visible file of the group.
    void ReverseColumn(int position);
    void ReverseGroup(const TGroupItems& group);
    // Toggles every visible file.
    void ReverseSelection() override;
    // The files whose folder is the folder (one trailing "/" dropped, "/"
    // the root; an empty text names none) or, with subfolders, lies inside
    // it. Names compare with case, without it on a volume that folds names.
    void SelectItemsInFolder(const QString& folder, bool withSubfolders) override;

    // --- Orders ------------------------------------------------------------------------------
    //
    // The results keep the orders the user chose: the files of each group
    // by an item order (a key of 1 to 17, or none), the groups by a group
    // order (a key of 1 to 13, or none: the groups stand as they came, or
    // turned around), each with its direction, "Descending order" at first.
    // The search orders the files of its next batches by the item order.
    // Each command on the orders tells the views OnGroupsChanged(Orders),
    // whether anything moved or not; what moved is told as well.

    // The item order: its key with the direction's sign (0 none), and the
    // direction, which stays without a key.
    std::int32_t ItemOrderCode() const override { return itemAscending_ ? itemKey_ : -itemKey_; }
    bool ItemOrderAscending() const { return itemAscending_; }
    // The group order the menu shows, in the same way.
    std::int32_t GroupOrderCode() const { return groupAscending_ ? groupKey_ : -groupKey_; }
    bool GroupOrderAscending() const { return groupAscending_; }
    // Set alone, they sort nothing: the key and the direction of the code
    // (0: no key, the direction kept; a key outside the table is no key).
    void SetItemOrder(std::int32_t order);
    void SetGroupOrder(std::int32_t order);

    // The shown groups by the group order, ties keeping their places: for
    // each new place, the place the group held before; empty, changing
    // nothing, without a group order. The order then holds for the groups
    // shown again (until a batch or an insertion puts the list out of it).
    std::vector<std::size_t> SortGroups();
    // The files of each shown group by the item order, the masters' volume
    // following; false, changing nothing, without an item order.
    bool SortItemsOfGroups();
    // The item order set to the key, ascending or descending, and the files
    // sorted.
    bool SetItemOrderAndSort(std::int32_t code, bool ascending);
    // The automation's commands, as the ones above.
    void SelectAllItems() override { SelectAll(); }
    void UnselectAllItems() override { UnselectAll(); }
    void OrderItemsByPathAndFilename(bool ascending) override
    {
        SetItemOrderAndSort(eItemOrder::ByPathName, ascending);
    }
    void OrderItemsByFilename(bool ascending) override { SetItemOrderAndSort(eItemOrder::ByName, ascending); }
    void OrderItemsByFileDate(bool ascending) override { SetItemOrderAndSort(eItemOrder::ByDate, ascending); }
    void OrderItemsByFileSize(bool ascending) override { SetItemOrderAndSort(eItemOrder::BySize, ascending); }
    void OrderItemsByExtension(bool ascending) override { SetItemOrderAndSort(eItemOrder::ByExtension, ascending); }
    void OrderItemsByQuality(bool ascending) override { SetItemOrderAndSort(eItemOrder::ByQuality, ascending); }
    void OrderItemsByDimensions(bool ascending) override { SetItemOrderAndSort(eItemOrder::ByDimensions, ascending); }
    void OrderItemsByBitrate(bool ascending) override { SetItemOrderAndSort(eItemOrder::ByBitrate, ascending); }
    void OrderItemsByFrameRate(bool ascending) override { SetItemOrderAndSort(eItemOrder::ByRate, ascending); }
    void OrderItemsByDuration(bool ascending) override { SetItemOrderAndSort(eItemOrder::ByDuration, ascending); }

    // The user's commands. The files by the key (eItemOrder) in the item
    // order's direction.
    void OrderItemsBy(std::int32_t code);
    // The shown groups by the key (eGroupOrder) in the group order's direction.
    // The key becomes the group order only when the search is settled (or
    // there is none): while it runs, or a job runs, the groups are sorted
    // and the order stays.
    void OrderGroupsBy(std::int32_t code);
    // The direction of the files' order: the files sorted by their key
    // (none: nothing sorted).
    void SetItemOrderDirection(bool ascending);
    // The direction of the groups' order: the shown groups sorted by its
    // key; without one, turned around when the direction changes.
    void SetGroupOrderDirection(bool ascending);
    // Drops the item order (its direction stays) and turns the files of
    // each shown group around.
    void ReverseItemsOfGroups();
    // The shown groups turned around, and the group order's direction with
    // them.
    void ReverseGroupList();
    // The files by size, then the groups by their master's size; false,
    // changing nothing, unless the search is settled.
    bool OrderBySize();
    // The search has finished and no file job runs on its results: the
    // group order's choice, the order by size and the unique files wait
    // for it.
    bool IsSearchSettled() const;
    // The unique files may be shown: the search is settled, unless it
    // compared media and shows its groups of one file already.
    bool CanShowSingleItems() const;

    // --- Masters and places within a group ---------------------------------------------------

    // The file becomes its group's first, the former first taking its
    // place; the masters' volume follows. False for a file of no group.
    bool SetMaster(TScanItem* item);
    // Every selected file becomes its group's first, the masters' volume
    // following; false, changing nothing, when a group holds more than one
    // selected present file.
    bool SetMasters();
    // The file moves within its group to the place of the target, the files
    // between shifting by one; the masters' volume follows when the first
    // place changes (told as ItemOrder, else as ItemPlaces). False, changing
    // nothing, when both are the same file or not of one group.
    bool MoveItem(TScanItem* item, const TScanItem* target);

    // --- Pairs never similar -------------------------------------------------------------------

    // Whether the search lists the two files as never similar.
    bool IsNeverSimilar(const TScanItem* a, const TScanItem* b) const;
    // Every pair of selected files of each shown group may be recorded: a
    // search, no group with exactly one selected file, and a pair the list
    // does not hold yet (or no pair at all).
    bool CanForceNotSimilar() const;
    // Records them in the search's list, which holds them from now on (the
    // groups shown stay as they are): its text of the pairs (empty when it
    // may not).
    QString ForceNotSimilar();
    // The two selected files are a pair the search lists.
    bool CanCancelForceNotSimilar() const;
    // Takes that pair out of the list: its key (empty when it may not).
    QString CancelForceNotSimilar();

    // --- Selection by places -----------------------------------------------------------------
    //
    // Places count the shown groups from 0, positions a group's visible
    // files from 0 (column 1). Each command tells the selection once.

    // The group's visible files join (select) or leave the selection.
    void SelectGroup(const TGroupItems& group, bool select);
    // The visible file at the position of every shown group that has one.
    void SelectColumn(int position, bool select);
    // Whether every selectable file at the position is selected (and one is).
    bool ColumnAllSelected(int position) const;
    // Whether every present visible file of the group is selected (and one
    // file is); of every shown group (none shown: true).
    bool GroupAllSelected(const TGroupItems& group) const;
    bool AllSelected() const;
    // The visible files at the positions of the groups at the places join;
    // nothing from a place or position below 0.
    void SelectBlock(int firstPlace, int lastPlace, int firstPosition, int lastPosition);
    // The file leaves the selection and the other joins it.
    void MoveSelection(TScanItem* from, TScanItem* to);
    // The file the Go to commands go to from the navigation item: the next
    // (previous) selected file of its group, else the first (last) of the
    // nearest group that holds one, else the navigation item itself; the
    // first selected file without a navigation item in a group. Null
    // without a selection.
    TScanItem* NextSelectedItem() const;
    TScanItem* PreviousSelectedItem() const;
    // The first selected file of the next (previous) group that holds one;
    // the first selected file without a navigation item in a group; null
    // without a selection or without such a group.
    TScanItem* SelectedItemOfGroup(bool next) const;

    // --- View filters ------------------------------------------------------------------------
    //
    // The page's filter of each media kind (0 plain files, 1 images, 2
    // videos, 3 audio) in DisplayFilter(): bits of the groups it hides, 1 the
    // groups of a search, 2 the duplicate folders; any bit hides all the
    // groups of a media kind. The search the results belong to (the page's,
    // the driver's) asks IsFilteredOut as it places a group: one
    // filtered out then is numbered only when it is shown.

    // Whether the filter of the media kind hides its groups of the group
    // kind (0 groups of a search, 1 groups of single items, 2 duplicate
    // folders).
    bool IsGroupFiltered(std::int32_t mediaKind, std::int32_t groupKind) const;
    // The filter of the group's pool's kind hides it (a group of no pool:
    // never).
    bool IsFilteredOut(const TGroupItems& group) const override;
    // Filtered out, hidden by the user, or with its files all hidden or gone
    // where the search hides empty groups.
    bool IsHidden(const TGroupItems& group) const;
    // The groups of the duplicates' view the filters hide now, whichever
    // view is shown (the page's counters leave them out).
    sFilteredCounts FilteredOutCounts() const;

    // --- Views -------------------------------------------------------------------------------
    //
    // Groups leave the shown list for the hidden one when a page filter
    // hides their kind, when the user hides them (their hidden flag) and when
    // their files are all hidden or gone; they come back to their places
    // among the shown ones, keep their number (or take the next one) and
    // take the item order. When the shown groups stand in the group order
    // (SortGroups), the commands that show groups or files again sort them
    // by it again; otherwise every group keeps its place.

    // The hidden groups that qualify come back, each to its place among the
    // shown ones, and lose their hidden flag: how many came back.
    std::size_t BringBackGroups(const std::function<bool(const TGroupItems*)>& qualifies);
    // The shown groups for which hide is true get their hidden flag and go
    // to the end of the hidden list, in order.
    void HideGroups(const std::function<bool(TGroupItems*)>& hide);
    // The filter of the media kind takes (hide) or loses the bit of the
    // group kind (1 duplicate folders: bit 2; 0 the others: bit 1). Hiding:
    // the groups the filters now filter out leave. Showing: every hidden
    // group whose kind the filter concerns (a media pool's by its kind, the
    // plain files' by group kind) comes back unless something else hides
    // it: true when any did. Either way the selection is cleared first.
    bool FilterGroupsByKind(std::int32_t mediaKind, bool hide, std::int32_t groupKind);
    // The groups that hold a selected file are hidden by the user; the
    // selection is cleared.
    void HideGroupsWithSelection();
    // The selected files become hidden; a group left with nothing shown is
    // hidden too when the search hides empty groups; the selection is cleared.
    void HideSelectedDuplicates();
    // The groups the user hid come back (one a filter hides loses its flag
    // only) and every shown group shows its hidden files: false when nothing
    // was hidden.
    bool ShowAllHidden();
    // Hiding: the groups whose files are all hidden or gone become hidden by
    // the user. Showing: those groups come back, unless a filter hides them:
    // true when any did.
    bool HideCompletedGroups(bool hide);
    // Switches between the duplicates and the unique files, whose groups
    // (one of kind 1 per pool, of its workable files that belong to no
    // group) are made at the first switch.
    void ShowSingleItems(bool singles);
    void BuildSingleItemGroups();
    // The visible files of the shown groups that are present or in fault
    // are looked for on their disk (options, bits: 1 look, 2 a missing file
    // counts as deleted, 4 a file changed since the search read it too) by
    // a thread of the results, each archive listed once, while the window
    // goes on. When the look has ended, the files it found gone that are
    // still present or in fault are marked deleted and leave the selection;
    // nothing is hidden or sorted. False, starting nothing, when bit 1 is
    // clear or a look still runs.
    bool CheckFilesOnDisk(std::int32_t options);
    // A look on the disk is under way.
    bool IsCheckingFiles() const;
    // Runs on the main thread when a look has ended, with how many files it
    // marked deleted.
    std::function<void(int marked)> onFilesChecked;

    // --- Exports -----------------------------------------------------------------------------

    // Writes the selected, visible files of the shown groups to the path in
    // the format (created or replaced without asking; a relative path from
    // the current folder) and tells the outcome (Services().message), unless
    // the search started by itself. A failed creation or write removes nothing but the
    // incomplete file and is reported as a failure; true when the file was
    // written whole.
    bool Export(eExportFormat format, const QString& path);
    // The same, telling nothing to the user whatever the outcome (the
    // end-of-scan automation); error receives the code of a failed creation
    // or write.
    bool ExportSelection(eExportFormat format, const QString& path, int* error = nullptr) override;

    // --- The selection assistant's rules -----------------------------------------------------

    // Select: the visible files (present or in fault) of the shown groups
    // that meet every criterion switched on join the selection, emptied
    // first unless adding; a group's last unselected present file (the
    // first of them in the group's order) never does. Unselect: the same
    // files leave it. The degree of similarity is judged against the
    // group's first visible file, which meets it. No criterion switched on
    // picks nothing. Throws when a mask cannot be used, before anything
    // changes.
    void ApplySelectionRules(const sSelectionRules& rules, bool select, bool addToSelection);
    // Whether the item meets the folder criterion, its reverse box applied.
    bool MeetsFolderRule(const sSelectionRules& rules, const TScanItem* item) const;

    // --- Highlights and locate --------------------------------------------------------------

    // What a highlight did: nothing (a colour without a selection), the
    // colour taken off the one selected file, or the highlight applied.
    enum class eHighlight { Nothing, ColourRemoved, Applied };
    // Criterion 1 to 12: every shown group numbers its subgroups; 0 clears
    // them; 13 gives the selected files the colour (every group then shows
    // colours given by hand), or, when the colours are shown already and
    // the one selected file has the colour, takes it off that file. The
    // highlight mode becomes the criterion once applied (told as
    // Highlights).
    eHighlight Highlight(std::int32_t criterion, std::int32_t colour);
    // What the highlights show: 0 nothing, 1 to 12 the subgroups of that
    // criterion, 13 the colours given to selected files.
    std::int32_t HighlightMode() const { return highlightMode_; }
    // The files of each shown group by subgroup.
    void SortBySubgroups();
    // The file of the shown groups (hidden files too) whose path is the
    // text: exactly, or without case on a volume that folds names; within a
    // group the first, and the last group that holds one wins. Null when none.
    TScanItem* FindItemByPath(const QString& path) const;
    // The locate command: one trailing "/" of each text dropped, the text as
    // typed, then trimmed; null unless the file found is shown.
    TScanItem* LocateItem(QString text, QString trimmed) const;

    // --- Finding -----------------------------------------------------------------------------

    // The nearest shown group after (before) the group that holds a selected
    // file, wrapping around; with a null group the first such group; never
    // the group itself; null when there is none.
    TGroupItems* FindNextSelectedGroup(const TGroupItems* group) const;
    TGroupItems* FindPreviousSelectedGroup(const TGroupItems* group) const;
    // Zero when no group is shown.
    sResultsTotals Totals() const;
    bool IsSingleItemsView() const { return singleGroups_ != nullptr && groups_ == singleGroups_.get(); }

    // --- File jobs ---------------------------------------------------------------------------
    //
    // One job at a time is attached to the results, from its start until its
    // completion has run on the main thread. A job takes its snapshot of the
    // items when it is made; its thread writes nothing of an item but its
    // file state and error code; the completion makes the other changes
    // (links made, files gone with their folders) and updates the groups.

    bool IsJobRunning() const override { return job_ != nullptr; }
    // Starts the job on its own thread: false, starting nothing, while a
    // job is attached. The views are told before the thread runs; when its
    // work has ended the results complete it (CompleteJob) and tell the
    // views.
    bool StartJob(std::int32_t kind, const sJobParams& params);
    // Runs the job here, attached meanwhile (a job of its own thread stays
    // attached), and makes its changes at once: no completion, no message;
    // the files a deletion or a move took leave the selection.
    sJobResult RunJobInPlace(std::int32_t kind, const sJobParams& params);
    // The completion of the attached job (main thread): the job is detached;
    // a deletion adds the bytes it freed to the search's recovered volume
    // (links too); after a deletion or a move the files it took leave the
    // selection and the groups whose files are all hidden or gone are
    // hidden when the search hides empty groups.
    sJobCompletion CompleteJob(std::int32_t kind, const sJobResult& result);
    // The attached job is cancelled and waited for; its changes are made
    // now and its completion goes nowhere (the results or their view go).
    void DetachJob();
    // Every file of the shown groups, hidden ones too, loses its fault mark
    // (and the mark of a file changed since the search with it).
    void ClearFaults();
    // What stands now at the path of a file the last jobs left as it was
    // because it changed since the search (its fault tells it); null for
    // any other file.
    const sExpectedFacts* ChangedSinceSearch(const TScanItem* item) const;
    // The selected files (present or in fault) that may be system files.
    int CountSelectedSystemFiles() const;
    // Renames the item's file in its folder to the name, replacing nothing;
    // the item takes the name the folder then lists (the new one, or the
    // one a failure left). A member of an archive or a file of a portable
    // device has no name of its own on the disk: access denied. The error
    // (0 when renamed).
    static int RenameItem(TScanItem& item, const QString& newName);
    // The subfolder of each shown group for a copy or move into subfolders,
    // keyed by its group: named by the kinds of fields in the user's order
    // after the group's first visible file and its place in the list.
    std::map<const TGroupItems*, QString> SubFolderLines(const std::vector<std::int32_t>& kinds,
                                                         const sFolderNaming& naming) const;
    // Whether a group would lose every present, visible file with the items.
    bool TakesWholeGroup(const std::vector<TScanItem*>& items) const;
    // Whether the first visible file of a shown group is selected.
    bool MasterSelected() const;
    // Whether a shown group's master (its first file) was deleted.
    bool AnyMasterDeleted() const;
    // The deleted master of the group (of every shown group when null) gives
    // its place to the next present file: the number of groups changed.
    int ReplaceDeletedMasters(TGroupItems* group);

    // --- What the results hold ------------------------------------------------------------

    // The search (null: a list of groups of no search).
    TScan* Scan() const { return scan_; }
    // The shown groups of the current view: DuplicateGroups() or *SingleGroups().
    const TGroupList& Groups() const { return *groups_; }
    const TGroupList& DuplicateGroups() const { return duplicateGroups_; }
    // Null until the unique-files view is first shown.
    const TGroupList* SingleGroups() const { return singleGroups_.get(); }
    // The hidden groups of the current view.
    const TGroupList& HiddenGroups() const { return *hiddenGroups_; }
    std::uint64_t SelectedSize() const { return selectedSize_; }
    // The state the results keep of each file: its selection, hidden flag,
    // highlight subgroup, file state and error (given when first written),
    // and the view's paint cache (given when the view first needs the file,
    // painted, asked a thumbnail or information for, before any grid thread
    // sees it). A file with no record reads as a fresh one.
    const TItemStates& States() const { return states_; }
    // The file's state and paint cache, given now when it has none (main
    // thread), for the view's paint records: changing a flag through them
    // tells no view; the commands do.
    sItemState& GiveState(TScanItem* item) { return states_.Give(item); }
    sItemCache& GiveCache(TScanItem* item) { return states_.GiveCache(item); }
    const TSelectedItems& SelectedItems() const { return selectedItems_; }
    // The view filter of the media kind (0 to 3; see View filters; 0 for
    // another kind). Set directly, it moves no group: it holds for the
    // groups that arrive after it (another kind: nothing).
    std::int32_t DisplayFilter(std::int32_t mediaKind) const;
    void SetDisplayFilter(std::int32_t mediaKind, std::int32_t bits);
    // The file the Go to commands start from.
    TScanItem* NavItem() const { return navItem_; }
    void SetNavItem(TScanItem* item) { navItem_ = item; }
    // The options the commands read; the window that shows the results
    // hands each change in.
    const sResultsOptions& Options() const { return options_; }
    void SetOptions(const sResultsOptions& options) { options_ = options; }
    // The texts and the user the commands tell (see sResultsServices).
    const sResultsServices& Services() const { return services_; }
    void SetServices(sResultsServices services) { services_ = std::move(services); }
    // The program's text of the id, through the services.
    QString Text(std::int32_t id) const;
    // The attached file job (null: none).
    TJobTh* AttachedJob() const { return job_; }

private:
    // The tests' and benchmarks' way to lay out lists and states no command
    // makes (tests/common/ResultsTestAccess.h).
    friend struct TScanResultsTestAccess;

    // What a command raised, kept until its outermost change ends.
    struct sEvent
    {
        enum class eKind : std::uint8_t { Added, Removed, Moved, ViewSwitched } kind;
        sGroupsAdded added;
        std::vector<std::size_t> from;
        bool singles = false;
    };
    void Raise(sEvent event);
    void RaiseChanged(std::uint32_t what)
    {
        if (!views_.empty())
            pendingChanges_ |= what;
    }
    void MarkSelectionChanged() { selectionChanged_ = true; }
    // Tells the views what is pending unless a change is still open or a
    // delivery runs (which then tells it after the current event).
    void Deliver();
    // Calls tell on each view of a snapshot that still follows, then, at
    // the end of the outermost telling, the steps left for after it.
    template <class F>
    void TellViews(F tell)
    {
        // A view that leaves during the delivery is told nothing more.
        const std::vector<IResultsView*> snapshot = views_;
        ++telling_;
        try {
            for (IResultsView* view : snapshot)
                if (std::find(views_.begin(), views_.end(), view) != views_.end())
                    tell(*view);
        } catch (...) {
            --telling_;
            throw;
        }
        if (--telling_ == 0)
            RunAfterTelling();
    }
    void RunAfterTelling();
    // The building blocks on a state and record already read (a present
    // file or one in fault is selected; ToggleFile: a selected file leaves
    // whatever its state, another one is selected when it may be).
    void SelectFile(TScanItem* item, std::uint8_t state, sItemState* record);
    void ToggleFile(TScanItem* item, std::uint8_t state, sItemState* record);
    // Each shown file of the group toggled, in the change already open.
    void ToggleShownFiles(const TGroupItems& group);
    // What a file job made now reads of the results.
    sJobSource JobSource();
    // The selected files a job or a look on the disk found deleted or moved
    // leave the selection (marked changed).
    void UnselectGoneFiles();

    // The places of a view's groups: the first and the last given, and
    // the group order the shown groups stand in.
    struct sPlaces
    {
        std::int32_t first = 0;
        std::int32_t last = -1;
        // The group order the shown groups stand in (0: none).
        std::int32_t sortedBy = 0;
    };
    sPlaces& Places() { return IsSingleItemsView() ? singlePlaces_ : duplicatePlaces_; }
    // The shown groups by the order (a signed group order), told as moved.
    std::vector<std::size_t> SortGroupsBy(std::int32_t order);
    // After SortGroupsBy: the groups of the view take places in the order.
    void PlaceInOrder(const TGroupOrder& order);
    // A choice of a group order counts (the search is settled, or there is
    // none).
    bool GroupOrderChoiceCounts() const { return scan_ == nullptr || IsSearchSettled(); }
    // After groups or files came back: the group order again when the shown
    // groups stood in it.
    void KeepGroupOrder();
    // The job's completion, then its end told to the views.
    void FinishJob(TJobTh& job);
    // The files the job left because they changed since the search.
    void NoteChangedFiles(const sJobResult& result);
    // The end of a look on the disk, with the files it found gone.
    void FinishFileCheck(const std::vector<TScanItem*>& gone);

    TScan* scan_;
    // The shown and hidden groups of the current view: the duplicates' or
    // the unique files'.
    TGroupList* groups_;
    TGroupList duplicateGroups_;
    std::unique_ptr<TGroupList> singleGroups_;
    TGroupList* hiddenGroups_;
    TGroupList hiddenDuplicateGroups_;
    std::unique_ptr<TGroupList> hiddenSingleGroups_;
    sPlaces duplicatePlaces_;
    sPlaces singlePlaces_;
    std::uint64_t selectedSize_ = 0;
    TItemStates states_;
    TSelectedItems selectedItems_{states_};
    std::array<std::int32_t, 4> displayFilters_{};
    // The orders' keys (0 none) and directions; the highlight mode.
    std::int32_t itemKey_ = 0;
    bool itemAscending_ = false;
    std::int32_t groupKey_ = 0;
    bool groupAscending_ = false;
    std::int32_t highlightMode_ = 0;
    TScanItem* navItem_ = nullptr;
    // The files jobs found changed since the search, with what stands there
    // now; until the next job clears the faults.
    std::unordered_map<const TScanItem*, sExpectedFacts> changed_;
    sResultsOptions options_;
    sResultsServices services_;
    TJobTh* job_ = nullptr;
    std::vector<IResultsView*> views_;
    std::vector<sEvent> pending_;
    std::uint32_t pendingChanges_ = 0;
    bool selectionChanged_ = false;
    int changeDepth_ = 0;
    bool delivering_ = false;
    // Tellings under way, and the steps of the views for after them.
    int telling_ = 0;
    std::vector<std::pair<const IResultsView*, std::function<void()>>> afterTelling_;
    // The thread of a look on the disk (made at the first look); it goes
    // first, stopping a look under way.
    std::unique_ptr<TBackgroundTasks> fileCheck_;
};
