#include "common/PoolFixture.h"

#include <cstring>

#include "lib/LibClassStringsBank.h"

namespace scantest {

void PoolTest::SetUp()
{
    InstallLogSink(&sink);
    MakePool(1);
}

void PoolTest::TearDown()
{
    pool.reset();
    scan.reset();
    RemoveLogSink(&sink);
}

void PoolTest::MakePool(std::int32_t kind, const sCriteria& criteria, const sScanParams& params)
{
    pool.reset();
    scan.reset();
    sScanServices services = TestServices();
    services.autoHideEmptyGroups = &autoHide;
    services.crashFiles = crashFiles;
    services.poolFactory = [this](TScanContext* s, std::int32_t k, bool) -> std::unique_ptr<TGroupPool> {
        if (poolMaker)
            return poolMaker(s, k);
        return std::make_unique<TGroupPool>(s, k);
    };
    scan = std::make_unique<TScan>(services, params, criteria, QStringList(), false);
    scan->AddObserver(&observer);
    pool = std::make_unique<TGroupPool>(scan.get(), kind);
    keys.clear();
}

TGroupItems* PoolTest::GroupIn(TGroopPoolDevice* device, std::initializer_list<const char*> folders)
{
    std::vector<TScanItem*> made;
    std::uint64_t size = 10;
    for (const char* f : folders) {
        made.push_back(Add(device, size, 'A', QString::fromLatin1(f)));
        size += 10;
    }
    TGroupItems* g = pool->NewGroup(made[0], made.size() > 1 ? made[1] : nullptr);
    for (std::size_t i = 2; i < made.size(); ++i)
        g->AddItem(made[i]);
    return g;
}

TScanItem* PoolTest::Add(TGroopPoolDevice* device, std::uint64_t size, char key, const QString& folder,
                         const QString& name)
{
    auto data = std::make_unique<WIN32_FIND_DATAW>();
    data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    data->nFileSizeHigh = std::uint32_t(size >> 32);
    data->nFileSizeLow = std::uint32_t(size);
    const QString unique = name;
    std::memcpy(data->cFileName, unique.utf16(), std::size_t(unique.size()) * 2);
    sFoundFile found;
    found.folder = folder + QStringLiteral("/n") + QString::number(counter++);
    found.findData = data.get();
    findData.push_back(std::move(data));
    TScanItem* item = device->AddNewItem(found, false);
    item->folder = scan->Strings().Intern(folder);
    keys[item] = key;
    return item;
}

void PoolTest::UseKeys()
{
    pool->comparers.SameSortKey = [this](const TScanItem* a, const TScanItem* b) { return keys[a] == keys[b]; };
    pool->comparers.CompareSortKey = [this](const TScanItem* a, const TScanItem* b) {
        return keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : 0;
    };
}

} // namespace scantest
