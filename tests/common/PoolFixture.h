#pragma once

// A search with one pool of the test's own and no cache database: items are
// built from find records into the pool's device pools, each with a key of
// the test's own (A, B, C) through the pool's comparers. The search's own
// four pools are plain pools, or what poolMaker makes.

#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/ScanFakes.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace scantest {

class PoolTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Remakes the search and its pool of the kind.
    void MakePool(std::int32_t kind, const sCriteria& criteria = sCriteria(), const sScanParams& params = sScanParams());
    // An item of the device pool with a size, a key and a folder.
    TScanItem* Add(TGroopPoolDevice* device, std::uint64_t size, char key = 'A',
                   const QString& folder = QStringLiteral("/d"), const QString& name = QStringLiteral("f.bin"));
    // A group of kind 0 of new items of the device in the folders, sizes
    // 10, 20, 30, ... (key 'A').
    TGroupItems* GroupIn(TGroopPoolDevice* device, std::initializer_list<const char*> folders);
    // Plugs the test keys into the pool's comparers.
    void UseKeys();

    // The statuses the pool reported to the search.
    std::vector<std::int32_t> Told() const { return ReportedPoolStatuses(sink); }

    RecordingSink sink;
    RecordingObserver observer;
    // The main window's choice to hide empty groups, as the search sees it.
    std::atomic<bool> autoHide{false};
    // Handed to the search as its crash records.
    TCrashFiles* crashFiles = nullptr;
    // Makes the search's pool of a kind; empty: a plain pool.
    std::function<std::unique_ptr<TGroupPool>(TScanContext*, std::int32_t)> poolMaker;
    std::unique_ptr<TScan> scan;
    std::unique_ptr<TGroupPool> pool;
    std::map<const TScanItem*, char> keys;
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> findData;
    int counter = 0;
};

} // namespace scantest
