#pragma once

// A search record with one pool and one device pool over a cache database in
// a temporary folder, a strings bank and a small extension catalogue handed
// in as its services; items are built from find records made here.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include "dblite/DBLiteDesc.h"
#include "lib/LibClassStringsBank.h"
#include "media/IdCards.h"
#include "platform/LogSink.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace scantest {

// FILETIME of 2024-03-01 12:00 UTC.
constexpr std::uint64_t kTime = 133537680000000000ull;

class ScanItemTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A find record of folder/name with the given size and write time.
    sFoundFile Found(const QString& folder, const QString& name, std::uint64_t size,
                     std::uint64_t writeTime = kTime);
    std::unique_ptr<TScanItem> Item(const QString& folder, const QString& name, std::uint64_t size,
                                    std::uint64_t writeTime = kTime);
    // Remakes the search with other criteria, parameters or hash algorithm.
    void MakeScan(const sCriteria& criteria, std::int32_t hashAlgo = 4, std::int32_t kind = 0,
                  const sScanParams& params = sScanParams());
    // The services of the test's searches: its database, bank and cards.
    sScanServices Services(std::int32_t hashAlgo = 4);
    // Criteria of mode 0 without text criteria (no compare texts).
    static sCriteria NoTextCriteria();
    std::uint64_t TFRows() const;
    // Rows of a table whose field 0 holds the file id.
    int RowsOf(TDBLiteTable* table, std::int32_t fileId) const;

    QTemporaryDir root;
    std::unique_ptr<TDBLiteDesc> db;
    std::unique_ptr<TStringsBank> bank;
    std::unique_ptr<TIdCardsExt> cards;
    std::unique_ptr<TScanContext> scan;
    std::unique_ptr<TGroupPool> pool;
    std::unique_ptr<TGroopPoolDevice> device;
    bool caseFolding = false;
    // Portable devices and archives of the test's searches.
    TWpdMaker wpd;
    TZipFactory zipFactory;
    // Find data that the items of this test point to.
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> findData;
};

// A search record that consults a never-similar list.
class TListedScan : public TScanRecord
{
public:
    TListedScan(const sCriteria& criteria, const sScanServices& services, const TForceSimilarity* list)
        : TScanRecord(criteria, sScanParams(), services), list_(list)
    {
    }
    const TForceSimilarity* NeverSimilar() const override { return list_; }

private:
    const TForceSimilarity* list_;
};

// The Error entries of a search's log as "function|description|details".
struct TErrorLog : TLogSink
{
    void Add(const QString&, int, const QString& function, const QString& description, int level,
             const QString& details, int, bool) override;
    void AddFromThread(const QString& sourceFile, int line, const QString& function, const QString& description,
                       int level, const QString& details, int errorCode, bool defer, int) override;
    std::vector<QString> entries;
};

// Registers the calling thread with the database for its life.
class TRegistered
{
public:
    explicit TRegistered(TDBLiteDesc& db) : db_(db) { db_.RegisterThread(0); }
    ~TRegistered() { db_.UnregisterThread(0); }

private:
    TDBLiteDesc& db_;
};

} // namespace scantest
