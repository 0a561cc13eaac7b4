// The item's cache row: its image against the table's columns, loading a
// row another thread holds, stale rows and their dependent rows, concurrent
// inserts, states, same-content rows, the hash algorithm kept with the row,
// and a link's row describing its target.

#include <barrier>
#include <cstring>
#include <shared_mutex>
#include <thread>

#include <QFile>

#include "ScanItemFixture.h"
#include "common/LogCapture.h"
#include "platform/ThreadId.h"

namespace scantest {
namespace {

void InsertDependent(TDBLiteTable* table, std::int32_t fileId)
{
    TDBLiteWriteGuard writer(*table);
    std::vector<std::uint8_t> data(4096, 0);
    std::memcpy(data.data(), &fileId, 4);
    ASSERT_NE(table->InsertRow(data.data(), 0, false), nullptr) << table->Name().toStdString();
}

sTFRow StoredRow(TDBLiteDesc& db, RowId position)
{
    sTFRow image;
    std::shared_lock<TSrwLock> reader(db.TF->RowLock());
    db.TF->CopyRowData(db.TF->Map().RowAddress(position), &image, sizeof image);
    return image;
}

TEST_F(ScanItemTest, RowImageMatchesTheTableColumns)
{
    const std::size_t offsets[25] = {0,  16, 24, 32, 40, 48, 56, 57, 58, 59, 60, 61, 62,
                                     63, 64, 66, 67, 68, 70, 72, 76, 80, 84, 88, 92};
    const std::int32_t base = db->TF->FieldOffset(0);
    for (int f = 0; f < 25; ++f)
        EXPECT_EQ(std::size_t(db->TF->FieldOffset(f) - base), offsets[f]) << f;
    EXPECT_EQ(db->TF->MaxDataSize(), std::int32_t(sizeof(sTFRow)));
}

TEST_F(ScanItemTest, InsertLoadAndWrite)
{
    auto item = Item(QStringLiteral("/data"), QStringLiteral("a.bin"), 10);
    EXPECT_EQ(item->rowOffset, 0u) << "no row yet";
    EXPECT_TRUE(item->IsWorkable());
    ASSERT_TRUE(item->InsertRow(false, false));
    EXPECT_NE(item->rowOffset, 0u);
    EXPECT_GT(item->row.fileId, 0);
    item->row.hash2 = 77;
    item->row.hasHash2 = 1;
    item->row.hashAlgo = 4;
    item->EditFacts().width = 640;
    item->WriteRow();

    auto again = Item(QStringLiteral("/data"), QStringLiteral("a.bin"), 10);
    EXPECT_EQ(again->rowOffset, item->rowOffset);
    EXPECT_EQ(again->row.fileId, item->row.fileId);
    EXPECT_EQ(again->Facts().width, 640);
    EXPECT_TRUE(again->HasContentHash(2));
    EXPECT_FALSE(again->HasContentHash(12)) << "level 1 missing";
    again->FindRow();
    EXPECT_EQ(again->rowOffset, item->rowOffset);
    EXPECT_EQ(TFRows(), 1u);
}

// An item keeps the media facts only when its row holds some: one that
// reads and writes its hash levels leaves another search's facts in the row.
TEST_F(ScanItemTest, MediaFactsAreKeptOnlyWhereTheRowHoldsThem)
{
    auto media = Item(QStringLiteral("/data"), QStringLiteral("clip.mp4"), 10);
    ASSERT_TRUE(media->InsertRow(false, false));
    media->EditFacts().width = 1920;
    media->EditFacts().duration = 83'000;
    media->EditFacts().codec = 27;
    media->WriteRow();

    auto files = Item(QStringLiteral("/data"), QStringLiteral("clip.mp4"), 10);
    EXPECT_EQ(files->Facts().width, 1920);
    files->row.hash2 = 5;
    files->row.hasHash2 = 1;
    files->WriteRow();
    const sTFRow stored = StoredRow(*db, media->rowOffset);
    EXPECT_EQ(stored.hash2, 5);
    EXPECT_EQ(stored.hasHash2, 1);
    EXPECT_EQ(stored.width, 1920);
    EXPECT_EQ(stored.duration, 83'000);
    EXPECT_EQ(stored.codec, 27);

    // Rows without facts: every such item reads the one shared record of
    // zeros, and writes zeros.
    auto plain = Item(QStringLiteral("/data"), QStringLiteral("a.bin"), 10);
    ASSERT_TRUE(plain->InsertRow(false, false));
    auto again = Item(QStringLiteral("/data"), QStringLiteral("a.bin"), 10);
    EXPECT_EQ(&again->Facts(), &plain->Facts());
    EXPECT_EQ(again->Facts().width, 0);
    const sTFRow image = again->RowImage();
    EXPECT_EQ(image.fileId, plain->row.fileId);
    EXPECT_EQ(image.subHashCount, 0);
}

TEST_F(ScanItemTest, StaleRowIsResetWithAllItsDependentRows)
{
    struct sCase
    {
        const char* what;
        std::uint64_t size;
        std::uint64_t time;
    };
    const sCase cases[] = {{"size changed", 11, kTime}, {"write time changed", 10, kTime + 10000000}};
    int n = 0;
    for (const sCase& c : cases) {
        testutil::TLogCapture log(3);
        const QString name = QStringLiteral("f%1.jpg").arg(n++);
        auto first = Item(QStringLiteral("/data"), name, 10);
        ASSERT_TRUE(first->InsertRow(false, false));
        first->row.hash1 = first->row.hash2 = 5;
        first->row.hasHash1 = first->row.hasHash2 = 1;
        first->EditFacts().hasFacts = first->EditFacts().hasMetadata = 1;
        first->EditFacts().subHashCount = 10;
        first->row.hashAlgo = 4;
        first->EditFacts().codec = 9;
        first->WriteRow();
        const std::int32_t fileId = first->row.fileId;
        for (TDBLiteTable* t : {db->TISH, db->TVSH, db->TASH, db->TM})
            InsertDependent(t, fileId);

        auto changed = Item(QStringLiteral("/data"), name, c.size, c.time);
        EXPECT_EQ(changed->rowOffset, first->rowOffset) << c.what;
        EXPECT_EQ(changed->row.fileId, fileId);
        EXPECT_EQ(changed->row.keyLo, first->row.keyLo);
        const sTFRow stored = StoredRow(*db, first->rowOffset);
        EXPECT_EQ(stored.size, std::int64_t(c.size));
        EXPECT_EQ(stored.writeTime, std::int64_t(c.time));
        EXPECT_EQ(stored.fileId, fileId);
        sTFRow cleared = stored;
        cleared.size = cleared.writeTime = 0;
        cleared.keyLo = cleared.keyHi = 0;
        cleared.fileId = 0;
        const sTFRow zero;
        EXPECT_EQ(std::memcmp(&cleared, &zero, sizeof cleared), 0) << c.what << ": fields 3 to 23 cleared";
        const sTFRow held = changed->RowImage();
        EXPECT_EQ(std::memcmp(&stored, &held, sizeof stored), 0);
        for (TDBLiteTable* t : {db->TISH, db->TVSH, db->TASH, db->TM})
            EXPECT_EQ(RowsOf(t, fileId), 0) << t->Name().toStdString() << " " << c.what;
        const auto entries = log.EntriesOf(QStringLiteral("ScanItem"));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].first.description, QStringLiteral("Obsoleted row erased."));
        EXPECT_EQ(entries[0].first.function, QStringLiteral("EraseRowFilesAndDependencies"));
        EXPECT_EQ(entries[0].first.level, QStringLiteral("Verbose"));
        EXPECT_TRUE(entries[0].second.contains(changed->ToText(2)));
    }
}

TEST_F(ScanItemTest, BusyRowIsRetriedWithGrowingSleeps)
{
    const QString folder = QStringLiteral("/data");
    RowId held = 0;
    std::uint32_t holder = 0;
    std::thread other([&] {
        TRegistered registered(*db);
        auto item = Item(folder, QStringLiteral("busy.bin"), 10);
        item->InsertRow(true, false);
        held = item->rowOffset;
        holder = GetCurrentThreadId();
    });
    other.join();
    ASSERT_NE(held, 0u);

    std::vector<int> sleeps;
    auto saved = gScanItemSleep;
    gScanItemSleep = [&](int ms) { sleeps.push_back(ms); };
    auto waiting = Item(folder, QStringLiteral("busy.bin"), 10);
    EXPECT_EQ(sleeps, (std::vector<int>{100, 200, 300, 400, 500})) << "six attempts";
    EXPECT_EQ(waiting->rowOffset, held);

    // Freed during the second sleep: the third attempt copies the row.
    sleeps.clear();
    waiting->EditFacts().width = 0;
    {
        TDBLiteWriteGuard writer(*db->TF);
        db->TF->SetFieldInt(db->TF->Map().RowAddress(held), 17, 321);
    }
    gScanItemSleep = [&](int ms) {
        sleeps.push_back(ms);
        if (sleeps.size() == 2)
            db->TF->UnlockRow(held, true);
    };
    waiting->LoadRow(true);
    EXPECT_EQ(sleeps, (std::vector<int>{100, 200}));
    EXPECT_EQ(waiting->Facts().width, 321);
    sleeps.clear();
    waiting->LoadRow(false);
    EXPECT_TRUE(sleeps.empty());
    gScanItemSleep = saved;
    (void)holder;
}

TEST_F(ScanItemTest, TwoThreadsInsertingOneFileMakeOneRow)
{
    constexpr int kThreads = 4;
    std::barrier start(kThreads);
    std::vector<std::unique_ptr<TScanItem>> items(kThreads);
    std::vector<int> inserted(kThreads, 0);
    std::vector<sFoundFile> found;
    for (int k = 0; k < kThreads; ++k)
        found.push_back(Found(QStringLiteral("/data"), QStringLiteral("same.bin"), 10));
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            TRegistered registered(*db);
            items[std::size_t(k)] = std::make_unique<TScanItem>(found[std::size_t(k)], device.get(), pool.get(), false);
            start.arrive_and_wait();
            inserted[std::size_t(k)] = items[std::size_t(k)]->InsertRow(false, true) ? 1 : 0;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::count(inserted.begin(), inserted.end(), 1), 1);
    EXPECT_EQ(TFRows(), 1u);
    for (const auto& item : items) {
        EXPECT_EQ(item->rowOffset, items[0]->rowOffset);
        EXPECT_EQ(item->row.fileId, items[0]->row.fileId);
        EXPECT_GT(item->row.fileId, 0);
    }
}

TEST_F(ScanItemTest, StatesAndWorkability)
{
    auto item = Item(QStringLiteral("/data"), QStringLiteral("s.bin"), 10);
    item->SetState(3);
    EXPECT_EQ(item->row.state, 3);
    EXPECT_EQ(item->rowOffset, 0u);
    EXPECT_EQ(TFRows(), 0u) << "state 3 makes no row";
    EXPECT_FALSE(item->IsWorkable()) << "failed in this search";

    item->row.state = 0;
    item->SetState(1);
    ASSERT_NE(item->rowOffset, 0u);
    EXPECT_EQ(StoredRow(*db, item->rowOffset).state, 1);
    {
        TDBLiteWriteGuard writer(*db->TF);
        db->TF->SetFieldInt(db->TF->Map().RowAddress(item->rowOffset), eTFField::State, 2);
    }
    item->SetState(1);
    EXPECT_EQ(StoredRow(*db, item->rowOffset).state, 2) << "the same state writes nothing";
    item->SetState(3);
    EXPECT_EQ(StoredRow(*db, item->rowOffset).state, 2) << "state 3 is never written";

    item->SetWinThumbnailFailed(1);
    EXPECT_EQ(StoredRow(*db, item->rowOffset).winThumbFailed, 1);

    struct sCase
    {
        std::int8_t state;
        bool mode0, mode1, mode2;
    };
    const sCase cases[] = {{0, true, true, true}, {1, true, false, true}, {2, true, false, false},
                           {3, false, false, false}, {4, false, false, false}};
    item->row.hasHash1 = 0;
    item->row.hasHash2 = 1;
    EXPECT_FALSE(item->HasContentHash(12));
    item->row.hasHash1 = 1;
    EXPECT_TRUE(item->HasContentHash(12));
    EXPECT_FALSE(item->HasContentHash(4));

    // The same file in searches of each mode.
    item.reset();
    for (int mode = 0; mode < 3; ++mode) {
        sCriteria criteria = NoTextCriteria();
        criteria.Mode = mode;
        MakeScan(criteria);
        auto same = Item(QStringLiteral("/data"), QStringLiteral("s.bin"), 10);
        ASSERT_NE(same->rowOffset, 0u);
        for (const sCase& c : cases) {
            same->row.state = c.state;
            const bool expected[3] = {c.mode0, c.mode1, c.mode2};
            EXPECT_EQ(same->IsWorkable(), expected[mode]) << int(c.state) << " mode " << mode;
        }
    }
}

TEST_F(ScanItemTest, SameContentRowIsAnotherFilesRow)
{
    auto a = Item(QStringLiteral("/data"), QStringLiteral("a.jpg"), 50);
    ASSERT_TRUE(a->InsertRow(false, false));
    a->row.hash2 = 1234;
    a->row.hasHash2 = 1;
    a->EditFacts().subHashCount = 10;
    a->row.hashAlgo = 4;
    a->WriteRow();
    EXPECT_EQ(a->FindSameContentRow(), 0u) << "its own row is skipped";

    auto other = Item(QStringLiteral("/data"), QStringLiteral("other size.jpg"), 51);
    ASSERT_TRUE(other->InsertRow(false, false));
    other->row.hash2 = 1234;
    other->row.hasHash2 = 1;
    other->EditFacts().subHashCount = 10;
    other->row.hashAlgo = 4;
    other->WriteRow();
    EXPECT_EQ(a->FindSameContentRow(), 0u) << "another size";

    auto b = Item(QStringLiteral("/data"), QStringLiteral("b.jpg"), 50);
    ASSERT_TRUE(b->InsertRow(false, false));
    b->row.hash2 = 1234;
    b->row.hasHash2 = 1;
    b->row.hashAlgo = 4;
    b->WriteRow();
    EXPECT_EQ(a->FindSameContentRow(), 0u) << "b has no sub-hashes";
    EXPECT_EQ(b->FindSameContentRow(), a->rowOffset);

    b->EditFacts().width = 1;
    b->WriteRow();
    const std::int32_t bId = b->row.fileId;
    const std::int64_t bTime = b->RowWriteTime();
    a->EditFacts().width = 800;
    a->WriteRow();
    b->CopyCacheFromRow(a->rowOffset);
    EXPECT_EQ(b->Facts().width, 800);
    EXPECT_EQ(b->Facts().subHashCount, 10);
    EXPECT_EQ(b->row.fileId, bId);
    EXPECT_EQ(b->RowWriteTime(), bTime);
    EXPECT_EQ(StoredRow(*db, b->rowOffset).width, 800);
    EXPECT_EQ(StoredRow(*db, b->rowOffset).fileId, bId);
}

TEST_F(ScanItemTest, HashLevelsOfAnotherAlgorithmCountAsNone)
{
    auto a = Item(QStringLiteral("/data"), QStringLiteral("a.bin"), 50);
    ASSERT_TRUE(a->InsertRow(false, false));
    a->row.hash1 = 1;
    a->row.hash2 = 99;
    a->row.hasHash1 = a->row.hasHash2 = 1;
    a->EditFacts().subHashCount = 10;
    a->row.hashAlgo = 4;
    a->WriteRow();
    auto b = Item(QStringLiteral("/data"), QStringLiteral("b.bin"), 50);
    ASSERT_TRUE(b->InsertRow(false, false));
    b->row.hash2 = 99;
    b->row.hasHash2 = 1;
    b->row.hashAlgo = 1;
    b->WriteRow();

    MakeScan(NoTextCriteria(), 1); // CRC-32
    auto readA = Item(QStringLiteral("/data"), QStringLiteral("a.bin"), 50);
    EXPECT_EQ(readA->rowOffset, a->rowOffset);
    EXPECT_FALSE(readA->HasContentHash(1));
    EXPECT_FALSE(readA->HasContentHash(2));
    EXPECT_EQ(readA->row.hash2, 0);
    EXPECT_EQ(readA->Facts().subHashCount, 10) << "only the hash levels go";
    auto readB = Item(QStringLiteral("/data"), QStringLiteral("b.bin"), 50);
    EXPECT_TRUE(readB->HasContentHash(2));
    EXPECT_EQ(readB->FindSameContentRow(), 0u) << "a's row holds a level of another algorithm";
    EXPECT_EQ(scan->HashAlgo, 1);
    EXPECT_EQ(HashAlgoCode(0), 4);
    EXPECT_EQ(HashAlgoCode(7), 4);
    EXPECT_EQ(HashAlgoCode(2), 2);
}

TEST_F(ScanItemTest, LinkRowDescribesItsTarget)
{
    const QString target = root.filePath(QStringLiteral("target.bin"));
    const QString linkPath = root.filePath(QStringLiteral("link.bin"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1234567");
    }
    ASSERT_TRUE(QFile::link(target, linkPath));

    auto makeLink = [&] {
        sFoundFile found = Found(root.path(), QStringLiteral("link.bin"), 0, kTime);
        WIN32_FIND_DATAW* data = findData.back().get();
        data->dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
        found.linkSize = 7;
        found.linkPath = target;
        return std::make_unique<TScanItem>(found, device.get(), pool.get(), false);
    };
    auto link = makeLink();
    ASSERT_TRUE(link->IsLink());
    EXPECT_TRUE(link->Identity().known);
    ASSERT_TRUE(link->InsertRow(false, false));
    EXPECT_EQ(link->RowSize(), 7);
    EXPECT_NE(link->RowWriteTime(), std::int64_t(kTime)) << "the target's write time";
    EXPECT_EQ(link->RowWriteTime(), std::int64_t(link->Link()->targetWriteTime));
    EXPECT_TRUE(link->IsUnmodified());

    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByPath(target, info));
    EXPECT_EQ(link->Identity().inode, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);

    auto again = makeLink();
    EXPECT_EQ(again->rowOffset, link->rowOffset);
    EXPECT_EQ(again->row.fileId, link->row.fileId);
}

// The row's size and write time are held as "the file's own" when they are
// and apart when not: whatever the row records reads back, and a file that
// becomes a link keeps the row of the file it was.
TEST_F(ScanItemTest, TheRowsSizeAndTimeStayWhatTheRowRecords)
{
    auto item = Item(QStringLiteral("/data"), QStringLiteral("t.bin"), 10);
    EXPECT_EQ(item->RowSize(), 0) << "no row yet";
    EXPECT_EQ(item->RowWriteTime(), 0);
    const struct
    {
        const char* name;
        std::int64_t size;
        std::int64_t time;
    } cases[] = {
        {"the file's own", 10, std::int64_t(kTime)},
        {"another size", 11, std::int64_t(kTime)},
        {"another time", 10, std::int64_t(kTime) - 1},
        {"none", 0, 0},
        {"a size of 0 with a time", 0, std::int64_t(kTime)},
        {"the file's own again", 10, std::int64_t(kTime)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sTFRow image = item->RowImage();
        image.size = c.size;
        image.writeTime = c.time;
        image.hash2 = 5;
        item->SetRowImage(image);
        EXPECT_EQ(item->RowSize(), c.size);
        EXPECT_EQ(item->RowWriteTime(), c.time);
        EXPECT_EQ(item->RowImage().size, c.size);
        EXPECT_EQ(item->RowImage().writeTime, c.time);
        EXPECT_EQ(item->row.hash2, 5);
        EXPECT_EQ(item->ContentSize(), 10) << "the file's own facts are untouched";
    }

    ASSERT_TRUE(item->InsertRow(false, false));
    EXPECT_EQ(StoredRow(*db, item->rowOffset).size, 10);
    const QString target = root.filePath(QStringLiteral("target.bin"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1234567");
    }
    item->SetLinkTarget(target);
    EXPECT_EQ(item->ContentSize(), 7);
    EXPECT_EQ(item->RowSize(), 10) << "the row still describes the file it was made for";
    EXPECT_EQ(item->RowWriteTime(), std::int64_t(kTime));
    item->WriteRow();
    EXPECT_EQ(StoredRow(*db, item->rowOffset).size, 10);
    EXPECT_EQ(StoredRow(*db, item->rowOffset).writeTime, std::int64_t(kTime));
}

} // namespace
} // namespace scantest
