#include "common/FakeScanItems.h"

#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "common/ScanFakes.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace scantest {

TScanItem* AddFakeItem(TGroupPool& pool, TGroopPoolDevice*& device, std::vector<std::unique_ptr<WIN32_FIND_DATAW>>& data,
                       std::uint64_t size, bool searched, const QString& name, const QString& folder,
                       std::int16_t archiveLength)
{
    if (device == nullptr || device->pool != &pool)
        device = pool.AddDevicePool(QStringLiteral("d"), 1, false);
    data.push_back(std::make_unique<WIN32_FIND_DATAW>());
    data.back()->nFileSizeLow = std::uint32_t(size);
    data.back()->nFileSizeHigh = std::uint32_t(size >> 32);
    const QString given = name.isEmpty() ? QStringLiteral("f%1").arg(data.size()) : name;
    std::memcpy(data.back()->cFileName, given.utf16(), std::size_t(given.size()) * 2);
    sFoundFile found;
    found.folder = folder;
    found.findData = data.back().get();
    found.folderSet = searched ? 1 : 0;
    if (archiveLength != 0) {
        found.archiveLength = archiveLength;
        found.archiveByte = 1;
    }
    return device->AddNewItem(found, true);
}

void QueueFakeBatch(TScan& scan, int kind, const std::vector<TGroupItems*>& groups,
                    const std::vector<TScanItem*>& added)
{
    auto record = std::make_unique<sNewGroups>();
    record->Init(std::int8_t(kind));
    for (TGroupItems* group : groups)
        record->AddGroup(group);
    for (TScanItem* item : added)
        record->AddUpdatedItem(item);
    scan.QueueNewGroups(std::move(record));
}

void FakeSearchSetup::UseTexts()
{
    langDir = std::make_unique<QTemporaryDir>();
    lang = std::make_unique<TLang>(langDir->path(), QStringLiteral("<Quenlowe>"));
    ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
    gLang = lang.get();
}

void FakeSearchSetup::DropTexts()
{
    if (lang) {
        gLang = nullptr;
        lang.reset();
    }
}

std::unique_ptr<TScan> FakeSearchSetup::MakeFakeSearch(sCriteria criteria, const sScanParams& params, HWND mainWindow)
{
    criteria.CalculateConstants();
    sScanServices services = TestServices();
    services.poolFactory = FakePoolFactory(&journal, {5, 5, 0, 0});
    services.thumbnailFolder = thumbnails.path();
    services.autoHideEmptyGroups = &autoHideEmptyGroups;
    services.forceSimilarityStore = forceSimilarityStore;
    if (caseFolding)
        services.caseFolding = caseFolding;
    services.commandLine = commandLine;
    services.mainWindow = mainWindow;
    services.zipFactory = zipFactory;
    if (!cacheFolder.isEmpty())
        services.cacheFolder = cacheFolder;
    return std::make_unique<TScan>(services, params, criteria, folders, automaticStart);
}

} // namespace scantest
