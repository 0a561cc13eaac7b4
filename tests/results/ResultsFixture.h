#pragma once

// The results of a real search over fake pools, without any widget: the
// results observe the search and filter its groups, groups made in the pools
// are handed through the search batch by batch, and a view follows the
// results and writes down what they tell it. The helpers make files and
// groups as the results grid's fixture does, so a test of the results alone
// reads as one of the grid.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/Lang.h"
#include "common/FakeScanItems.h"
#include "common/MsgRecorder.h"
#include "common/ScanFakes.h"
#include "results/ResultsOptions.h"
#include "results/ResultsView.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

struct TCommandLineParams;

namespace scantest {

// What the results tell a view, one line an event: "added batch 3+1"
// (why, first place, count), "removed", "moved 2 1 0" (each new place's
// former one), "changed 24" (the bits), "selection", "singles" or
// "duplicates", "job started", "job ended" with " files gone" and
// " groups hidden" as the completion did. Each selection event also writes
// down the selection's count and size as the status bar would show them.
class ResultsViewLog : public IResultsView
{
public:
    void OnGroupsAdded(const sGroupsAdded& added) override;
    void OnGroupsRemoved() override;
    void OnGroupsMoved(const std::vector<std::size_t>& from) override;
    void OnGroupsChanged(std::uint32_t what) override;
    void OnSelectionChanged() override;
    void OnViewSwitched(bool singles) override;
    void OnJobStarted(TJobTh& job) override;
    void OnJobEnded(TJobTh& job, const sJobCompletion& done) override;

    // The results followed (set by the fixture), read at each selection event.
    const TScanResults* results = nullptr;
    std::vector<std::string> told;
    // The selection's (count, size) at each selection event, in order.
    std::vector<std::pair<std::int32_t, std::uint64_t>> selections;
    // Runs after each event is written down (a view that acts on one).
    std::function<void(const std::string& line)> onEvent;

private:
    void Write(std::string line);
};

class ResultsFixture : public ::testing::Test, protected FakeSearchSetup
{
protected:
    ResultsFixture();
    void SetUp() override { Make(sCriteria()); }
    void TearDown() override;

    // A new search on the criteria and its results, which observe it, filter
    // its groups and are followed by view; the results take options and
    // tell the user through the program's texts and message dialog, as the
    // grid has them.
    void Make(sCriteria criteria, const sScanParams& params = sScanParams());
    static void Pump();
    TGroupPool* Pool(int kind) { return scan->Pools()[std::size_t(kind)].get(); }
    // An item of the pool's device pool named name (f<n> when empty) in the
    // folder; searched: of the "Search for files" list; archiveLength (not
    // 0): a member of the archive whose path is the folder's first
    // archiveLength characters.
    TScanItem* Item(int kind, std::uint64_t size, bool searched = false, const QString& name = QString(),
                    const QString& folder = QStringLiteral("/d"), std::int16_t archiveLength = 0);
    // A group of the pool of count items of 100 bytes (the master 1000).
    TGroupItems* Group(int kind, int count, bool searchedFirst = false);
    // Hands a batch to the search, which counts it and gives it to the
    // results (and the page, when it has one).
    void Hand(int kind, const std::vector<TGroupItems*>& groups, const std::vector<TScanItem*>& added = {});
    // The shown group at the place (1 the first), as the grid's row shows it;
    // null past the end.
    TGroupItems* GroupAt(int place) const;
    // The state the results keep of the item (given now when none).
    sItemState& StateOf(const TScanItem* item) { return results->GiveState(const_cast<TScanItem*>(item)); }
    sItemCache& CacheOf(const TScanItem* item) { return results->GiveCache(const_cast<TScanItem*>(item)); }
    // The states of the results, which answer what a group shows.
    const TItemStates& States() const { return results->States(); }

    // The options the next Make's results take: those of the grid's fixture
    // (cell hints and properties shown, the date format 1, a grey grid, the
    // storage folder on the tab "Advanced").
    sResultsOptions options;
    // The main window the search tells (its close, its messages).
    testutil::TMsgRecorder mainWindow;
    std::unique_ptr<TScan> scan;
    std::unique_ptr<TScanResults> results;
    // Follows the results from Make on.
    ResultsViewLog view;
    TGroopPoolDevice* device = nullptr;
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> data;
};

} // namespace scantest
