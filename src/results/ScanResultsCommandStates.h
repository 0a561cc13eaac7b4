#pragma once

// Which of the results grid's commands apply when its popup menu opens on a
// cell: the results decide, from their groups and selection and the
// search's criteria and parameters, which entries are shown and which may
// run; the menu only applies the answer to its entries. Main thread only.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class TScan;
class TScanItem;
class TScanResults;

// An entry of the menu by its name ("miOpen") and whether it is on (shown,
// or enabled).
struct sGridCommandState
{
    const char* Name;
    bool On;
};

struct sGridCommandStates
{
    // The file of the clicked cell: the visible file at that place of the
    // shown group of the row (null: none, the group column, the header
    // row, past the group's visible files).
    TScanItem* Item = nullptr;
    // The entries whose visibility the cell and the search decide, each
    // once; the others keep theirs.
    std::vector<sGridCommandState> Visible;
    // A data cell (neither column 0 nor row 0; -1, -1 from the keyboard
    // counts as one): only then are the enabled states set at all. Every
    // entry whose command is built is enabled, and each of Enabled stays
    // so only when on.
    bool DataCell = false;
    std::vector<sGridCommandState> Enabled;

    // The answer for the entry; none when the rules leave it alone.
    std::optional<bool> IsVisible(std::string_view name) const;
    std::optional<bool> IsEnabled(std::string_view name) const;
};

// Whether the two files are recorded as never similar (null: never).
using TNeverSimilarCheck = std::function<bool(const TScanItem* a, const TScanItem* b)>;

// The states at the menu's opening on the cell (col, row; -1 for none) of
// the results' groups (row 1 the first shown group, column 1 its first
// visible file), for the search (null: none, its criteria all off).
sGridCommandStates GridCommandStates(const TScanResults& results, const TScan* search, int col, int row,
                                     const TNeverSimilarCheck& isPairNeverSimilar);
