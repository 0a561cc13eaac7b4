#pragma once

// A view of a search's results: what the results tell the views that follow
// them after each command changed them (TScanResults::AddView). The grid
// repaints, lays its rows out again or scrolls from these events alone.
//
// Delivery: on the main thread, synchronous, once the results are
// consistent again, never in the middle of a walk. Every command of the
// results runs inside a change (TScanResults::TChange, nestable); what it
// raised is delivered when the outermost change ends, in the order raised,
// the changes of the files OR-ed into one OnGroupsChanged after them and
// the selection told once, last. The selection's building blocks
// (SelectItem, UnselectItem, ClearSelection) only mark the selection
// changed: the change around them, or TScanResults::Commit, tells it, so a
// loop of a hundred thousand of them is told once. A job's start and end
// are told at once. A command a view runs from its handler is told after
// the current event has reached every view; a view that leaves meanwhile is
// told nothing more. No handler waits on the user: a question or a message
// waits until the event has reached every view (TScanResults::AfterTelling),
// so the views may follow in any order.
//
// Thread-safety: main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

class TJobTh;
class TScanResults;
struct sJobCompletion;
struct sNewGroups;

// Why groups joined the shown list.
enum class eGroupsAdded : std::uint8_t {
    Batch,    // a batch of the search: at the end of the list
    Inserted, // the duplicate folders: at the top
    CameBack, // hidden groups shown again, each at its former place (none: hidden files of the shown groups came back)
};

struct sGroupsAdded
{
    eGroupsAdded why = eGroupsAdded::Batch;
    // The first new place in the shown list (0 at the top; 0 for groups
    // that came back, which may stand anywhere) and how many places are new
    // (0 for a batch that only grew groups or hid them all).
    std::size_t first = 0;
    std::size_t count = 0;
    // Batch: the record's pool kind and the largest count of files of a
    // group it placed or grew; the search's record itself (null otherwise).
    std::int32_t kind = 0;
    std::int32_t widest = 0;
    const sNewGroups* batch = nullptr;
};

// What changed in the files of the shown groups (bits of OnGroupsChanged).
enum eResultsChange : std::uint32_t {
    HiddenFiles = 1, // files or groups hidden or shown again: the columns may change
    FilesGone = 2,   // a job deleted or moved files
    Highlights = 4,  // subgroup numbers or colours
    ItemOrder = 8,   // the files of the groups reordered (item order, reverse, subgroups, masters)
    Faults = 16,     // fault marks cleared
    ItemPlaces = 32, // a file moved within its group, every group's first file staying
    Orders = 64,     // a command on the orders ran: their keys and directions may have changed
};

class IResultsView
{
public:
    IResultsView() = default;
    IResultsView(const IResultsView&) = delete;
    IResultsView& operator=(const IResultsView&) = delete;
    // Leaves the results it follows.
    virtual ~IResultsView();

    virtual void OnGroupsAdded(const sGroupsAdded& /*added*/) {}
    // Shown groups left for the hidden list.
    virtual void OnGroupsRemoved() {}
    // The shown groups changed places: for each new place, the place the
    // group held before.
    virtual void OnGroupsMoved(const std::vector<std::size_t>& /*from*/) {}
    // eResultsChange bits.
    virtual void OnGroupsChanged(std::uint32_t /*what*/) {}
    virtual void OnSelectionChanged() {}
    // The duplicates (false) or the unique files (true) are now shown.
    virtual void OnViewSwitched(bool /*singles*/) {}
    // A file job was made and is about to run on its thread.
    virtual void OnJobStarted(TJobTh& /*job*/) {}
    // The attached job's work has ended and the results completed it.
    virtual void OnJobEnded(TJobTh& /*job*/, const sJobCompletion& /*done*/) {}

private:
    friend class TScanResults;
    TScanResults* followed_ = nullptr;
};
