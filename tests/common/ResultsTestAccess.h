#pragma once

// What the tests and benchmarks set up in a search's results that no
// command makes: the lists of a view laid out by hand, the unique-files
// view made of given lists, the hidden list of the duplicates' view read
// while another view is shown. Nothing here tells the views.

#include <memory>
#include <utility>

#include "results/ScanResults.h"

struct TScanResultsTestAccess
{
    // The shown and hidden groups of the current view.
    static TGroupList& Shown(TScanResults& results) { return *results.groups_; }
    static TGroupList& Hidden(TScanResults& results) { return *results.hiddenGroups_; }
    // The hidden groups of the duplicates' view, whichever view is shown.
    static const TGroupList& HiddenDuplicates(const TScanResults& results) { return results.hiddenDuplicateGroups_; }
    // The unique-files view made of the lists and shown. The groups of the
    // lists it replaces are not freed (those of the lists given are, with
    // the results).
    static void ShowSingleLists(TScanResults& results, TGroupList shown, TGroupList hidden)
    {
        results.singleGroups_ = std::make_unique<TGroupList>(std::move(shown));
        results.hiddenSingleGroups_ = std::make_unique<TGroupList>(std::move(hidden));
        results.groups_ = results.singleGroups_.get();
        results.hiddenGroups_ = results.hiddenSingleGroups_.get();
    }
    // The duplicates' view shown again.
    static void ShowDuplicateLists(TScanResults& results)
    {
        results.groups_ = &results.duplicateGroups_;
        results.hiddenGroups_ = &results.hiddenDuplicateGroups_;
    }
};
