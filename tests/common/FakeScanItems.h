#pragma once

// Files a fake search's pools record as a search would (a name, a size, a
// folder, searched or a member of an archive), and the batch of groups a
// search hands to its observers, for the fixtures of the results and of the
// grid that shows them.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "platform/FileSystem.h"

class TGroopPoolDevice;
class TGroupItems;
class TGroupPool;
class TScan;
class TScanItem;

namespace scantest {

// An item of the pool's device pool (device, made "d" in the pool when null
// or of another pool) named name (f<n> when empty, n the count of data) in
// the folder; its find data is kept in data. searched: of the "Search for
// files" list; archiveLength (not 0): a member of the archive whose path is
// the folder's first archiveLength characters.
TScanItem* AddFakeItem(TGroupPool& pool, TGroopPoolDevice*& device, std::vector<std::unique_ptr<WIN32_FIND_DATAW>>& data,
                       std::uint64_t size, bool searched, const QString& name, const QString& folder,
                       std::int16_t archiveLength);
// Queues a batch of the pool kind with the groups and the updated items to
// the search, which counts it and hands it to its observers.
void QueueFakeBatch(TScan& scan, int kind, const std::vector<TGroupItems*>& groups,
                    const std::vector<TScanItem*>& added);

} // namespace scantest
