#pragma once

// What the tests of the orders share, over the results alone or through the
// grid: one locale for every comparison of names, a master's metadata
// record, and a group made of files of given sizes and names.

#include <cstdint>
#include <memory>
#include <vector>

#include <QLocale>
#include <QString>
#include <QStringList>

#include "common/EnglishLocale.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/ScanItem.h"

namespace scantest {

// Every order here is read in one locale, whatever the machine's.
using LocaleScope = testutil::TEnglishLocaleScope;

// The item's metadata record, made empty when it has none.
inline sItemMetadata& Meta(TScanItem* item)
{
    if (item->Metadata() == nullptr)
        item->SetMetadata(std::make_unique<sItemMetadata>());
    return *item->Metadata();
}

// A group of the pool: files of these sizes (the first the master, at
// least two), named as given (item's own names for the others); item(size,
// name) makes a file of the pool.
template <class MakeItem>
TGroupItems* SizedGroup(TGroupPool& pool, const std::vector<std::uint64_t>& sizes, const QStringList& names,
                        MakeItem item)
{
    std::vector<TScanItem*> made;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        made.push_back(item(sizes[i], i < std::size_t(names.size()) ? names[qsizetype(i)] : QString()));
    TGroupItems* group = pool.NewGroup(made[0], made[1]);
    for (std::size_t i = 2; i < made.size(); ++i)
        group->AddItem(made[i]);
    return group;
}

} // namespace scantest
