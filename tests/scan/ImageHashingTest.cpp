// The image hashing of an item against its cache row: sub-hashes stored by
// the thread that held the row are loaded instead of decoding, and a row
// that lacks its sub-hash rows takes the item out of the search with one
// warning. The files named here do not exist: decoding one would fail.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "ScanItemFixture.h"
#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "platform/LogLevels.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanFileImage.h"

namespace scantest {
namespace {

class ImageHashingTest : public ScanItemTest
{
protected:
    void SetUp() override
    {
        ScanItemTest::SetUp();
        device.reset();
        pool.reset();
        sScanServices services = Services();
        services.log = &log;
        scan = std::make_unique<TScanRecord>(testutil::SimilarImagesCriteria(3), sScanParams(), services);
        pool = std::make_unique<TScanFileImage>(scan.get());
        device = std::make_unique<TGroopPoolDevice>(pool.get());
    }
    TScanFileImage& Images() { return static_cast<TScanFileImage&>(*pool); }
    // Ten sub-hash rows of the file id, or as many as given.
    void StoreSubHashes(std::int32_t fileId, int rows = 10)
    {
        TDBLiteWriteGuard writer(*db->TISH);
        for (int i = 0; i < rows; ++i) {
            const std::int64_t data[2] = {std::int64_t(std::uint32_t(fileId)) | std::int64_t(i) << 32, 0x100 + i};
            ASSERT_NE(db->TISH->InsertRow(data, 0, false), nullptr);
        }
    }
    // The row's facts as a finished hashing leaves them.
    void MarkHashed(RowId row)
    {
        TDBLiteWriteGuard writer(*db->TF);
        std::uint8_t* r = db->TF->Map().RowAddress(row);
        db->TF->SetFieldInt(r, 11, 1);
        db->TF->SetFieldInt(r, 14, 10);
    }

    RecordingSink log;
};

TEST_F(ImageHashingTest, SubHashesStoredByTheRowHolderAreLoadedNotDecoded)
{
    auto item = Item(root.path(), QStringLiteral("absent.png"), 5000);
    ASSERT_TRUE(item->InsertRow(false, false));
    const RowId row = item->rowOffset;
    ASSERT_TRUE(db->TF->LockRow(row, -1));
    auto worker = TThread::Create<TScanFileImageTh>(&Images(), 0);
    std::atomic<bool> failed{false};
    std::thread thread([&] {
        TRegistered registered(*db);
        try {
            item->CreateSubHash();
            Images().RetrieveData(*worker, item.get());
        } catch (...) {
            failed = true;
        }
    });
    // Meanwhile the holder of the row stores the file's sub-hashes.
    StoreSubHashes(item->row.fileId);
    MarkHashed(row);
    ASSERT_TRUE(db->TF->UnlockRow(row, false));
    thread.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(Images().decoded.load(), 0);
    EXPECT_EQ(Images().cached.load(), 1);
    const auto* image = HolderOf<TImageSubHashes>(item->SubHashes());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->count, 5);
    EXPECT_EQ(image->values[4], 0x104u);
    EXPECT_TRUE(item->IsWorkable());
}

TEST_F(ImageHashingTest, ARowWithTooFewSubHashRowsTakesTheItemOutWithOneWarning)
{
    auto first = Item(root.path(), QStringLiteral("short.png"), 5000);
    ASSERT_TRUE(first->InsertRow(false, false));
    StoreSubHashes(first->row.fileId, 3);
    MarkHashed(first->rowOffset);
    auto item = Item(root.path(), QStringLiteral("short.png"), 5000);
    ASSERT_EQ(item->Facts().subHashCount, 10);
    auto worker = TThread::Create<TScanFileImageTh>(&Images(), 0);
    log.entries.clear();
    item->CreateSubHash();
    Images().RetrieveData(*worker, item.get());
    EXPECT_FALSE(item->IsWorkable());
    EXPECT_EQ(item->row.state, 3);
    std::vector<QString> warnings;
    for (const QString& entry : log.Of(QStringLiteral("RetrieveData")))
        if (entry.contains(QStringLiteral("|Wrong number of SubHash|")))
            warnings.push_back(entry);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("RetrieveData|Wrong number of SubHash|")
                                       + QString::number(eLogLevel::Warning) + u'|'))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[0].endsWith(QStringLiteral("\r\nNumSubHash=-1 Expected=5"))) << warnings[0].toStdString();
    EXPECT_EQ(Images().decoded.load() + Images().failed.load(), 0);
}

} // namespace
} // namespace scantest
