#include "ScanItemFixture.h"

#include <chrono>
#include <cstring>
#include <shared_mutex>
#include <thread>

#include <QDir>

#include "common/FixedPerceivedTypes.h"
#include "common/ScanCriteriaFixtures.h"
#include "platform/LogLevels.h"

namespace scantest {

void ScanItemTest::SetUp()
{
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("DB")));
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("DB_BCK")));
    db = std::make_unique<TDBLiteDesc>(root.filePath(QStringLiteral("DB")), kDBLiteDataVersion);
    ASSERT_EQ(db->Open(0, false), 0);
    int state = 1;
    for (int k = 0; k < 10000 && state == 1; ++k) {
        state = db->GetOpenState();
        if (state == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(state, 0);
    db->RegisterThread(0);
    bank = std::make_unique<TStringsBank>(true);
    cards = std::make_unique<TIdCardsExt>(sDarkExtLists{}, testutil::TFixedPerceivedTypes());
    MakeScan(NoTextCriteria());
}

sCriteria ScanItemTest::NoTextCriteria()
{
    return testutil::IdenticalFilesCriteria();
}

void ScanItemTest::TearDown()
{
    device.reset();
    pool.reset();
    scan.reset();
    if (db)
        db->UnregisterThread(0);
}

sScanServices ScanItemTest::Services(std::int32_t hashAlgo)
{
    sScanServices services;
    services.database = db.get();
    services.stringsBank = bank.get();
    services.cards = cards.get();
    services.settings.HashAlgo = hashAlgo;
    services.caseFolding = [this](const QString&) { return caseFolding; };
    services.wpd = wpd;
    services.zipFactory = zipFactory;
    return services;
}

void ScanItemTest::MakeScan(const sCriteria& criteria, std::int32_t hashAlgo, std::int32_t kind,
                            const sScanParams& params)
{
    device.reset();
    pool.reset();
    scan = std::make_unique<TScanRecord>(criteria, params, Services(hashAlgo));
    pool = std::make_unique<TGroupPool>(scan.get(), kind);
    device = std::make_unique<TGroopPoolDevice>(pool.get());
}

sFoundFile ScanItemTest::Found(const QString& folder, const QString& name, std::uint64_t size,
                               std::uint64_t writeTime)
{
    auto data = std::make_unique<WIN32_FIND_DATAW>();
    data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    data->nFileSizeHigh = std::uint32_t(size >> 32);
    data->nFileSizeLow = std::uint32_t(size);
    data->ftLastWriteTime.dwLowDateTime = std::uint32_t(writeTime);
    data->ftLastWriteTime.dwHighDateTime = std::uint32_t(writeTime >> 32);
    data->ftCreationTime = data->ftLastWriteTime;
    data->ftLastAccessTime = data->ftLastWriteTime;
    std::memcpy(data->cFileName, name.utf16(), std::size_t(name.size()) * 2);
    sFoundFile found;
    found.folder = folder;
    found.findData = data.get();
    findData.push_back(std::move(data));
    return found;
}

std::unique_ptr<TScanItem> ScanItemTest::Item(const QString& folder, const QString& name, std::uint64_t size,
                                              std::uint64_t writeTime)
{
    sFoundFile found = Found(folder, name, size, writeTime);
    return std::make_unique<TScanItem>(found, device.get(), pool.get(), false);
}

std::uint64_t ScanItemTest::TFRows() const
{
    std::shared_lock<TSrwLock> reader(db->TF->RowLock());
    return db->TF->Header()->iRowCount;
}

int ScanItemTest::RowsOf(TDBLiteTable* table, std::int32_t fileId) const
{
    std::shared_lock<TSrwLock> reader(table->RowLock());
    int count = 0;
    for (std::uint8_t* r = table->FindNextRowScan(0, std::uint64_t(std::uint32_t(fileId)), nullptr); r != nullptr;
         r = table->FindNextRowScan(0, std::uint64_t(std::uint32_t(fileId)), r))
        ++count;
    return count;
}

void TErrorLog::Add(const QString&, int, const QString& function, const QString& description, int level,
                    const QString& details, int, bool)
{
    if (level == eLogLevel::Error)
        entries.push_back(function + u'|' + description + u'|' + details);
}

void TErrorLog::AddFromThread(const QString& sourceFile, int line, const QString& function,
                              const QString& description, int level, const QString& details, int errorCode,
                              bool defer, int)
{
    Add(sourceFile, line, function, description, level, details, errorCode, defer);
}

} // namespace scantest
