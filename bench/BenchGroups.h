#pragma once

// A search of identical files without a cache database, and the files of
// its groups made in its first pool's one device pool: "file<n>.jpg" of
// 1000 + n % 977 bytes in the folder (with names > 0, "file<n % names>.jpg":
// items share the folder's files), and groups of them.

#include <atomic>
#include <cstring>
#include <memory>

#include <QString>
#include <QStringList>

#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

// autoHide: the main window's cbAutoHideEmptyGroups (null: unticked).
inline std::unique_ptr<TScan> MakeBenchScan(const std::atomic<bool>* autoHide = nullptr)
{
    sScanServices services;
    services.autoHideEmptyGroups = autoHide;
    services.caseFolding = [](const QString&) { return false; };
    services.poolFactory = [](TScanContext* s, std::int32_t kind, bool) {
        return std::make_unique<TGroupPool>(s, kind);
    };
    sCriteria criteria;
    criteria.bSameContent = true;
    criteria.CalculateConstants();
    return std::make_unique<TScan>(services, sScanParams(), criteria, QStringList(), false);
}

class TBenchFiles
{
public:
    // pool: the kind of the search's pool that holds the files.
    TBenchFiles(TScan& scan, const QString& folder, int names = 0, int pool = 0)
        : device_(scan.Pools()[std::size_t(pool)]->AddDevicePool(QStringLiteral("d"), 1, false))
        , names_(names)
    {
        found_.folder = folder;
        found_.findData = &data_;
    }
    TScanItem* Item(int n) { return Named(n, QStringLiteral("file%1.jpg").arg(names_ > 0 ? n % names_ : n)); }
    // The file n of the size Item gives it, under the name given.
    TScanItem* Named(int n, const QString& name)
    {
        data_.nFileSizeLow = std::uint32_t(1000 + n % 977);
        std::memset(data_.cFileName, 0, sizeof data_.cFileName);
        std::memcpy(data_.cFileName, name.utf16(), std::size_t(name.size()) * 2);
        return device_->AddNewItem(found_, false);
    }

private:
    TGroopPoolDevice* device_;
    int names_;
    WIN32_FIND_DATAW data_{};
    sFoundFile found_;
};

// Adds groups of count files made by item (called with 0, 1, 2, ... in turn)
// to the pool and lists them in the record as placed, as the search hands
// them to its grid. plainDisplay: each file's display state made again
// without the comparison to its group.
template <class MakeItem>
void AddBenchGroups(TGroupPool& pool, sNewGroups& record, int groups, int count, MakeItem item,
                    bool plainDisplay = false)
{
    int n = 0;
    for (int g = 0; g < groups; ++g) {
        TGroupItems* group = pool.NewGroup(item(n), item(n + 1));
        n += 2;
        for (int i = 2; i < count; ++i)
            group->AddItem(item(n++));
        if (plainDisplay)
            for (TScanItem* member : group->items)
                member->CreateDisplay(false);
        record.AddGroup(group);
        record.placed.push_back(group);
    }
}
