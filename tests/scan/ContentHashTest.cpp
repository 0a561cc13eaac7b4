// The content hash of items: which levels are read and stored, chained
// levels, samples, cancellation, algorithms kept apart, files changed or
// unreadable during a search, links and two paths of one file.

#include <atomic>
#include <map>
#include <cstring>
#include <shared_mutex>
#include <thread>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "ScanItemFixture.h"
#include "common/TestUtil.h"
#include "common/LogCapture.h"
#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "scan/ContentHash.h"
#include "scan/ScanFileX.h"

namespace scantest {
namespace {


class ContentHashTest : public ScanItemTest
{
protected:
    // Writes the file under the test folder with the fixture's write time.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = root.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        file.close();
        SetTime(path, kTime);
        return path;
    }
    static void SetTime(const QString& path, std::uint64_t time)
    {
        FILETIME ft;
        ft.dwLowDateTime = std::uint32_t(time);
        ft.dwHighDateTime = std::uint32_t(time >> 32);
        ASSERT_TRUE(SetFileTime(path, nullptr, nullptr, &ft));
    }
    // An item of a file written by Write (or of a name never written).
    std::unique_ptr<TScanItem> FileItem(const QString& name, std::uint64_t size)
    {
        return Item(root.path(), name, size);
    }
    std::unique_ptr<TScanItem> Make(const QString& name, const QByteArray& bytes)
    {
        Write(name, bytes);
        return FileItem(name, std::uint64_t(bytes.size()));
    }
    // The stored row of the item's file, as a later search sees it.
    sTFRow Stored(const TScanItem& item)
    {
        sTFRow image;
        std::shared_lock<TSrwLock> reader(db->TF->RowLock());
        db->TF->CopyRowData(db->TF->Map().RowAddress(item.rowOffset), &image, sizeof image);
        return image;
    }
    // The thread that holds the item's row lock; 0 when it is free.
    std::uint32_t RowHolder(const TScanItem& item)
    {
        std::shared_lock<TSrwLock> reader(db->TF->RowLock());
        return dblrow::LockId(db->TF->Map().RowAddress(item.rowOffset));
    }
    void UseContent(std::int32_t hashAlgo = 4)
    {
        sCriteria criteria = NoTextCriteria();
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        MakeScan(criteria, hashAlgo);
    }
};

TEST_F(ContentHashTest, EmptyFilesAreEqualWithoutOpeningThem)
{
    // Neither file exists: any access would fail.
    auto a = FileItem(QStringLiteral("none1"), 0);
    auto b = FileItem(QStringLiteral("none2"), 0);
    EXPECT_TRUE(CompareContent(a.get(), b.get(), 100, nullptr));
    EXPECT_TRUE(a->IsWorkable());
    EXPECT_EQ(a->row.hash1, 0);
    EXPECT_EQ(a->row.hasHash1, 1);
    EXPECT_EQ(a->row.hasHash2, 1);
    EXPECT_EQ(Stored(*b).hasHash2, 1);
}

TEST_F(ContentHashTest, SmallFilesGetLevelTwoWithLevelOne)
{
    const QByteArray bytes = testutil::PseudoRandomBytes(4096, 1);
    auto a = Make(QStringLiteral("a"), bytes);
    auto b = Make(QStringLiteral("b"), bytes);
    EXPECT_TRUE(CompareContent(a.get(), b.get(), 100, nullptr));
    for (const TScanItem* item : {a.get(), b.get()}) {
        const sTFRow row = Stored(*item);
        EXPECT_EQ(row.hasHash1, 1);
        EXPECT_EQ(row.hasHash2, 1);
        EXPECT_EQ(row.hash2, row.hash1);
        EXPECT_EQ(row.hashAlgo, 4);
        EXPECT_EQ(RowHolder(*item), 0u) << "the row lock leaves with the level stored";
    }

    QByteArray other = testutil::PseudoRandomBytes(4097, 2);
    auto c = Make(QStringLiteral("c"), other);
    other[4096] = char(other[4096] ^ 1);
    auto d = Make(QStringLiteral("d"), other);
    EXPECT_FALSE(CompareContent(c.get(), d.get(), 100, nullptr));
    EXPECT_EQ(c->row.hash1, d->row.hash1);
    EXPECT_NE(c->row.hash2, d->row.hash2);
}

TEST_F(ContentHashTest, FilesToldApartByTheirFirstBlockGetNoLevelTwo)
{
    QByteArray bytes = testutil::PseudoRandomBytes(100000, 3);
    auto a = Make(QStringLiteral("a"), bytes);
    bytes[10] = char(bytes[10] ^ 0x40);
    auto b = Make(QStringLiteral("b"), bytes);
    EXPECT_FALSE(CompareContent(a.get(), b.get(), 100, nullptr));
    EXPECT_EQ(Stored(*a).hasHash2, 0);
    EXPECT_EQ(Stored(*b).hasHash2, 0);
    EXPECT_EQ(b->row.hasHash1, 1);
}

// Level 2 continued from level 1 equals level 2 from the start, for every
// algorithm and across window borders; swapped or paired blocks never hash
// alike.
TEST_F(ContentHashTest, ChainedLevelTwoAndBlockOrderForEachAlgorithm)
{
    for (std::int32_t algo : {1, 2, 3, 4}) {
        UseContent(algo);
        for (qsizetype size : {qsizetype(4097), qsizetype(3 * 65536 + 5), qsizetype(1 << 20)}) {
            const QByteArray bytes = testutil::PseudoRandomBytes(size, unsigned(size));
            auto chained = Make(QStringLiteral("x%1").arg(size), bytes);
            auto whole = Make(QStringLiteral("y%1").arg(size), bytes);
            RetreiveData(chained.get(), 12, 100, nullptr);
            RetreiveData(whole.get(), 2, 100, nullptr);
            ASSERT_EQ(whole->row.hasHash1, 0) << "made from offset 0";
            EXPECT_EQ(chained->row.hash2, whole->row.hash2) << algo << " " << size;
            EXPECT_EQ(Stored(*whole).hashAlgo, algo);
        }
        const QByteArray h = testutil::PseudoRandomBytes(4096, 10);
        const QByteArray x = testutil::PseudoRandomBytes(4096, 11);
        const QByteArray y = testutil::PseudoRandomBytes(4096, 12);
        const QByteArray pairs[][2] = {{h + x + y, h + y + x}, {h + x + x, h + y + y}, {h + x + x + y + y, h + y + y + x + x}};
        int n = 0;
        for (const auto& pair : pairs) {
            auto a = Make(QStringLiteral("p%1a").arg(n), pair[0]);
            auto b = Make(QStringLiteral("p%1b").arg(n), pair[1]);
            EXPECT_FALSE(CompareContent(a.get(), b.get(), 100, nullptr)) << algo << " pair " << n;
            ++n;
        }
    }
}

// A small file is read once for its level 1 by a batch that keeps pending
// whole-file levels. The whole-file level made from that reading is the one
// two separate readings make, for each algorithm; it is neither known nor
// stored until it is asked, and then needs no second reading. A larger file
// is read again.
TEST_F(ContentHashTest, SmallFileReadOnceGivesTheLevelsOfSeparateReadings)
{
    std::vector<QString> failures;
    const auto failed = [&](TScanItem*, const ExceptionEx& e) { failures.push_back(e.Message); };
    for (std::int32_t algo : {1, 2, 3, 4}) {
        UseContent(algo);
        for (qsizetype size : {qsizetype(4097), qsizetype(10000), qsizetype(65536), qsizetype(65537)}) {
            const QString name = QStringLiteral("s%1-%2").arg(algo).arg(size);
            const QByteArray bytes = testutil::PseudoRandomBytes(std::size_t(size), unsigned(size + algo));
            auto item = Make(name, bytes);
            std::uint64_t first = 0;
            HashItemContent(item.get(), first, 0, 4096, 100, nullptr);
            std::uint64_t whole = first;
            HashItemContent(item.get(), whole, 4096, 0, 100, nullptr);

            TPendingWholeLevels pending;
            TScanItem* list[] = {item.get()};
            failures.clear();
            RetreiveDataBatch(list, 1, 1, nullptr, failed, &pending);
            EXPECT_TRUE(failures.empty());
            EXPECT_EQ(std::uint64_t(item->row.hash1), first) << algo << " " << size;
            EXPECT_FALSE(ContentLevelKnown(item.get(), 2, 100));
            EXPECT_EQ(Stored(*item).hasHash2, 0);
            EXPECT_EQ(Stored(*item).hash2, 0) << "the row holds no level that was not asked";
            EXPECT_EQ(RowHolder(*item), 0u);

            const bool small = size <= 65536;
            ASSERT_TRUE(QFile::remove(root.filePath(name)));
            RetreiveDataBatch(list, 1, 2, nullptr, failed, &pending);
            if (small) {
                EXPECT_TRUE(failures.empty());
                EXPECT_EQ(std::uint64_t(item->row.hash2), whole) << algo << " " << size;
                EXPECT_EQ(Stored(*item).hasHash2, 1);
                EXPECT_EQ(std::uint64_t(Stored(*item).hash2), whole);
            } else {
                EXPECT_EQ(failures.size(), 1u) << "read again, and gone";
                EXPECT_EQ(Stored(*item).hasHash2, 0);
            }
            EXPECT_EQ(RowHolder(*item), 0u);
        }
    }
}

// Levels made in batches, across more than one batch and with the small
// files read once, are the ones made one by one, stored the same and each
// row given back; an item whose levels are known is left as it is, and a
// file that cannot be read fails alone, reported once with its text, its
// row given back.
TEST_F(ContentHashTest, BatchesMakeAndStoreWhatOneByOneDoes)
{
    UseContent();
    const qsizetype sizes[] = {0, 100, 4096, 5000, 70000, 300000};
    std::vector<std::unique_ptr<TScanItem>> single;
    std::vector<std::unique_ptr<TScanItem>> batched;
    for (int i = 0; i < 40; ++i) {
        const qsizetype size = sizes[i % 6];
        const QByteArray bytes = testutil::PseudoRandomBytes(size, unsigned(i % 9));
        single.push_back(Make(QStringLiteral("o%1").arg(i), bytes));
        batched.push_back(Make(QStringLiteral("b%1").arg(i), bytes));
    }
    for (auto& item : single) {
        RetreiveData(item.get(), 1, 100, nullptr);
        RetreiveData(item.get(), 2, 100, nullptr);
    }
    auto known = FileItem(QStringLiteral("o4"), 70000);
    ASSERT_TRUE(ContentLevelKnown(known.get(), 2, 100)) << "from the cache";
    auto missing = FileItem(QStringLiteral("gone"), 5000);

    std::vector<TScanItem*> list;
    for (auto& item : batched)
        list.push_back(item.get());
    list.insert(list.begin() + 20, missing.get());
    list.insert(list.begin() + 3, known.get());
    std::vector<std::pair<TScanItem*, QString>> failures;
    const auto failed = [&](TScanItem* item, const ExceptionEx& e) { failures.emplace_back(item, e.Details); };
    TPendingWholeLevels pending;
    RetreiveDataBatch(list.data(), list.size(), 1, nullptr, failed, &pending);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, missing.get());
    EXPECT_TRUE(failures[0].second.contains(QStringLiteral("/gone\""))) << failures[0].second.toStdString();
    EXPECT_FALSE(missing->IsWorkable());
    EXPECT_EQ(RowHolder(*missing), 0u);

    std::erase(list, missing.get());
    RetreiveDataBatch(list.data(), list.size(), 2, nullptr, failed, &pending);
    EXPECT_EQ(failures.size(), 1u);
    for (std::size_t i = 0; i < batched.size(); ++i) {
        const TScanItem& one = *single[i];
        const TScanItem& many = *batched[i];
        EXPECT_EQ(many.row.hash1, one.row.hash1) << i;
        EXPECT_EQ(many.row.hash2, one.row.hash2) << i;
        const sTFRow a = Stored(one);
        const sTFRow b = Stored(many);
        EXPECT_EQ(std::memcmp(&a.size, &b.size, offsetof(sTFRow, fileId) - offsetof(sTFRow, size)), 0)
            << "row " << i << " as one by one stores it";
        EXPECT_EQ(RowHolder(many), 0u) << i;
    }
}

// A file reached twice in one batch has one row: the second item's new row
// is refused, and it finds the first's row instead of going without one.
TEST_F(ContentHashTest, FileTwiceInOneBatchHasOneRow)
{
    UseContent();
    const QByteArray bytes = testutil::PseudoRandomBytes(20000, 3);
    auto single = Make(QStringLiteral("single"), bytes);
    RetreiveData(single.get(), 1, 100, nullptr);
    auto first = Make(QStringLiteral("twice"), bytes);
    auto second = FileItem(QStringLiteral("twice"), 20000);
    std::vector<TScanItem*> list{first.get(), second.get()};
    int failures = 0;
    TPendingWholeLevels pending;
    RetreiveDataBatch(
        list.data(), list.size(), 1, nullptr, [&](TScanItem*, const ExceptionEx&) { ++failures; }, &pending);
    EXPECT_EQ(failures, 0);
    ASSERT_NE(first->rowOffset, 0u);
    EXPECT_EQ(second->rowOffset, first->rowOffset);
    EXPECT_EQ(first->row.hash1, single->row.hash1);
    EXPECT_EQ(second->row.hash1, single->row.hash1);
    const sTFRow stored = Stored(*first);
    EXPECT_EQ(stored.hash1, single->row.hash1);
    EXPECT_EQ(stored.hasHash1, 1);
    EXPECT_EQ(RowHolder(*first), 0u);
}

// A batch opens the files of its level-1 readings ahead of them: each file
// fails as its one-by-one reading fails, with the same message and code, and
// no descriptor stays open after the batch, whatever became of its files.
TEST_F(ContentHashTest, FilesOpenedAheadFailAsTheirReadingsAndCloseWithTheBatch)
{
    UseContent();
    const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files).size(); };
    struct sCase
    {
        const char* name;
        qsizetype size;
        qsizetype written; // the size of the file when read (-1: no file)
    };
    const sCase cases[] = {
        {"large", 300000, 300000}, {"small", 20000, 20000},  {"gone", 5000, -1},
        {"shrunk", 300000, 299999}, {"grown", 20000, 20001}, {"block", 4096, 4096},
    };
    // Every case in the batch twice over, so that it spans two batches.
    std::vector<std::unique_ptr<TScanItem>> items;
    std::vector<std::unique_ptr<TScanItem>> alone;
    for (int round = 0; round < 6; ++round)
        for (const sCase& c : cases) {
            const QString name = QStringLiteral("%1%2").arg(QLatin1String(c.name)).arg(round);
            if (c.written >= 0)
                Write(name, testutil::PseudoRandomBytes(c.written, unsigned(c.size)));
            items.push_back(FileItem(name, std::uint64_t(c.size)));
            alone.push_back(FileItem(name, std::uint64_t(c.size)));
        }
    const qsizetype before = openDescriptors();
    std::vector<TScanItem*> list;
    for (auto& item : items)
        list.push_back(item.get());
    std::map<TScanItem*, std::pair<QString, int>> failures;
    TPendingWholeLevels pending;
    RetreiveDataBatch(
        list.data(), list.size(), 1, nullptr,
        [&](TScanItem* item, const ExceptionEx& e) { failures[item] = {e.Message, e.Code}; }, &pending);
    EXPECT_EQ(openDescriptors(), before);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const sCase& c = cases[i % std::size(cases)];
        std::pair<QString, int> expected;
        try {
            RetreiveData(alone[i].get(), 1, 100, nullptr);
        } catch (const ExceptionEx& e) {
            expected = {e.Message, e.Code};
        }
        const auto found = failures.find(items[i].get());
        const std::pair<QString, int> got = found != failures.end() ? found->second : std::pair<QString, int>{};
        EXPECT_EQ(got, expected) << c.name << " " << i;
        EXPECT_EQ(got.first.isEmpty(), c.size == c.written) << c.name;
        if (c.size == c.written) {
            EXPECT_EQ(items[i]->row.hash1, alone[i]->row.hash1) << c.name;
        }
        EXPECT_EQ(RowHolder(*items[i]), 0u) << c.name;
    }
}

TEST_F(ContentHashTest, SamplesAndWholeFileLevels)
{
    // 64 blocks; at 5 % the sample reads the blocks at 4096 + k x 81920.
    QByteArray bytes = testutil::PseudoRandomBytes(64 * 4096, 4);
    auto a = Make(QStringLiteral("a"), bytes);
    bytes[2 * 4096 + 7] = char(bytes[2 * 4096 + 7] ^ 1); // outside the 5 % sample
    auto b = Make(QStringLiteral("b"), bytes);
    EXPECT_TRUE(CompareContent(a.get(), b.get(), 5, nullptr)) << "a sample cannot see the change";
    EXPECT_EQ(a->row.hasHash2, 0) << "no whole-file read at 5 %";

    // Both levels 2 known: percent 5 uses them, not the sample.
    ComputeContentLevel(a.get(), 2, 100, nullptr);
    ComputeContentLevel(b.get(), 2, 100, nullptr);
    EXPECT_FALSE(CompareContent(a.get(), b.get(), 5, nullptr));

    // Level 3 known on both at one percent and different: rejected at 100 %
    // without reading the whole files.
    QByteArray other = testutil::PseudoRandomBytes(64 * 4096, 5);
    auto c = Make(QStringLiteral("c"), other);
    other[4096 + 3] = char(other[4096 + 3] ^ 1); // inside every sample
    auto d = Make(QStringLiteral("d"), other);
    ComputeContentLevel(c.get(), 3, 50, nullptr);
    ComputeContentLevel(d.get(), 3, 50, nullptr);
    ASSERT_NE(c->Hash3(), d->Hash3());
    EXPECT_FALSE(CompareContent(c.get(), d.get(), 100, nullptr));
    EXPECT_EQ(Stored(*c).hasHash2, 0);
    EXPECT_EQ(Stored(*d).hasHash2, 0);
}

TEST_F(ContentHashTest, LevelThreeIsComparedOnlyAtItsOwnPercent)
{
    const QByteArray bytes = testutil::PseudoRandomBytes(64 * 4096, 6);
    auto a = Make(QStringLiteral("a"), bytes);
    auto b = Make(QStringLiteral("b"), bytes);
    RetreiveData(a.get(), 3, 5, nullptr);
    RetreiveData(b.get(), 3, 10, nullptr);
    EXPECT_TRUE(CompareContent(a.get(), b.get(), 5, nullptr));
    EXPECT_EQ(b->hash3Percent.load(), 5);

    // A level 3 read from the cache has no known percent: no cheap
    // rejection, and a sample is made anew.
    QByteArray changed = bytes;
    changed[4096] = char(changed[4096] ^ 1);
    auto c = Make(QStringLiteral("c"), changed);
    RetreiveData(c.get(), 3, 5, nullptr);
    auto a2 = FileItem(QStringLiteral("a"), std::uint64_t(bytes.size()));
    auto b2 = FileItem(QStringLiteral("b"), std::uint64_t(bytes.size()));
    ASSERT_EQ(a2->row.hasHash3, 1);
    EXPECT_FALSE(ContentLevelKnown(a2.get(), 3, 5));
    EXPECT_TRUE(CompareContent(a2.get(), b2.get(), 100, nullptr));
    auto c2 = FileItem(QStringLiteral("c"), std::uint64_t(bytes.size()));
    EXPECT_FALSE(CompareContent(a2.get(), c2.get(), 5, nullptr)) << "the same sample on both";
}

TEST_F(ContentHashTest, CancelledLevelIsNotStored)
{
    const QByteArray bytes = testutil::PseudoRandomBytes(4 << 20, 7);
    auto a = Make(QStringLiteral("a"), bytes);
    auto b = Make(QStringLiteral("b"), bytes);
    RetreiveData(a.get(), 1, 100, nullptr);
    RetreiveData(b.get(), 1, 100, nullptr);
    std::atomic<bool> stop{true};
    EXPECT_FALSE(CompareContent(a.get(), b.get(), 100, &stop));
    EXPECT_EQ(a->row.hasHash2, 0);
    EXPECT_EQ(Stored(*a).hasHash2, 0);
    EXPECT_EQ(Stored(*a).hash2, 0);
    EXPECT_EQ(RowHolder(*a), 0u) << "a cancelled level stores nothing and still frees the row";
    EXPECT_TRUE(a->IsWorkable());
    stop = false;
    EXPECT_TRUE(CompareContent(a.get(), b.get(), 100, &stop));
    EXPECT_EQ(Stored(*a).hasHash2, 1);
    EXPECT_EQ(RowHolder(*a), 0u);
    EXPECT_EQ(RowHolder(*b), 0u);
}

// A row's levels belong to the algorithm that made them: another algorithm
// neither reads nor keeps them.
TEST_F(ContentHashTest, LevelsOfAnotherAlgorithmAreReplaced)
{
    const QByteArray bytes = testutil::PseudoRandomBytes(10000, 8);
    Write(QStringLiteral("a"), bytes);
    auto crc = FileItem(QStringLiteral("a"), 10000);
    ComputeContentLevel(crc.get(), 12, 100, nullptr);
    const std::int64_t crcLevel1 = crc->row.hash1;

    UseContent(3);
    auto murmur = FileItem(QStringLiteral("a"), 10000);
    EXPECT_FALSE(ContentLevelKnown(murmur.get(), 1, 100));
    RetreiveData(murmur.get(), 1, 100, nullptr);
    const sTFRow row = Stored(*murmur);
    EXPECT_EQ(row.hashAlgo, 3);
    EXPECT_EQ(row.hasHash1, 1);
    EXPECT_NE(row.hash1, crcLevel1);
    EXPECT_EQ(row.hasHash2, 0) << "the other algorithm's level 2 is gone";
}

TEST_F(ContentHashTest, FileChangedDuringTheSearchIsNotGrouped)
{
    testutil::TLogCapture log(2);
    UseContent();
    const QByteArray bytes = testutil::PseudoRandomBytes(20000, 9);
    auto a = Make(QStringLiteral("a"), bytes);
    auto b = Make(QStringLiteral("b"), bytes);
    auto c = Make(QStringLiteral("c"), bytes);
    // Changed before its first read.
    SetTime(root.filePath(QStringLiteral("b")), kTime + 10000000);
    try {
        CompareContent(a.get(), b.get(), 100, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Level, eLogLevel::Warning);
        EXPECT_TRUE(e.Details.contains(QStringLiteral("/b\""))) << e.Details.toStdString();
    }
    EXPECT_FALSE(b->IsWorkable());
    EXPECT_EQ(b->row.hasHash1, 0);

    // Changed after its levels were made: they no longer group it.
    EXPECT_TRUE(Test2Items(a.get(), c.get(), nullptr));
    SetTime(root.filePath(QStringLiteral("c")), kTime + 20000000);
    auto a2 = FileItem(QStringLiteral("a"), 20000);
    EXPECT_FALSE(Test2Items(a2.get(), c.get(), nullptr));
    EXPECT_FALSE(c->IsWorkable());
    const auto logged = log.EntriesOf(QStringLiteral("ScanCompare2CRC"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().first.description, QStringLiteral("File changed during the search."));
}

TEST_F(ContentHashTest, UnreadableItemsLeaveTheSearch)
{
    testutil::TLogCapture log(2);
    UseContent();
    const QByteArray bytes = testutil::PseudoRandomBytes(5000, 10);
    auto a = Make(QStringLiteral("a"), bytes);
    auto missing = FileItem(QStringLiteral("gone"), 5000);
    auto member = Make(QStringLiteral("m"), bytes);
    member->SetArchive(std::make_unique<sArchiveRef>());
    auto device = Make(QStringLiteral("w"), bytes);
    device->SetWpdSource(std::make_unique<WpdObjectRef>());
    for (TScanItem* item : {missing.get(), member.get(), device.get()}) {
        EXPECT_FALSE(Test2Items(a.get(), item, nullptr));
        EXPECT_FALSE(item->IsWorkable());
        EXPECT_TRUE(a->IsWorkable());
    }
    // Each failure is logged once, with the item's text.
    const auto opened = log.EntriesOf(QStringLiteral("MemoryMappedFile.cpp"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].second.contains(QStringLiteral("/gone\"")));
    const auto others = log.EntriesOf(QStringLiteral("ScanCompare2CRC"));
    ASSERT_EQ(others.size(), 2u);
    EXPECT_TRUE(others[0].second.contains(QStringLiteral("/m\"")));
    EXPECT_TRUE(others[1].second.contains(QStringLiteral("/w\"")));
}

// Two paths of one file are never copies: hard links, and a link beside its
// target; a link's content is its target's.
TEST_F(ContentHashTest, TwoPathsOfOneFileAreNeverAPair)
{
    UseContent();
    const QByteArray bytes = testutil::PseudoRandomBytes(9000, 11);
    const QString path = Write(QStringLiteral("a"), bytes);
    Write(QStringLiteral("copy"), bytes);
    ASSERT_TRUE(QFile::link(path, root.filePath(QStringLiteral("link"))));
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByPath(path, info));

    const auto withIdentity = [&](const QString& name, std::uint64_t inode) {
        sFoundFile found = Found(root.path(), name, 9000);
        auto* data = const_cast<WIN32_FIND_DATAW*>(found.findData);
        data->volumeId = 77;
        data->fileId = inode;
        data->numberOfLinks = 2;
        return std::make_unique<TScanItem>(found, device.get(), pool.get(), false);
    };
    auto a = withIdentity(QStringLiteral("a"), 5);
    auto hardLink = withIdentity(QStringLiteral("a"), 5); // the same file under a second name
    auto copy = withIdentity(QStringLiteral("copy"), 6);
    EXPECT_FALSE(Test2Items(a.get(), hardLink.get(), nullptr));
    EXPECT_TRUE(Test2Items(a.get(), copy.get(), nullptr));

    sFoundFile found = Found(root.path(), QStringLiteral("link"), 1);
    auto* data = const_cast<WIN32_FIND_DATAW*>(found.findData);
    data->dwFileAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
    found.linkSize = 9000;
    found.linkPath = path;
    auto link = std::make_unique<TScanItem>(found, device.get(), pool.get(), false);
    auto target = FileItem(QStringLiteral("a"), 9000);
    target->SetIdentity({(std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow, info.dwVolumeSerialNumber, true});
    ASSERT_TRUE(link->Identity().known);
    EXPECT_FALSE(Test2Items(link.get(), target.get(), nullptr));
    auto plainCopy = FileItem(QStringLiteral("copy"), 9000);
    EXPECT_TRUE(CompareContent(link.get(), plainCopy.get(), 100, nullptr)) << "the target's size and content";
    EXPECT_TRUE(Test2Items(link.get(), plainCopy.get(), nullptr));
}

// A thread that meets a row another thread holds waits for it, then takes
// the level that thread stored instead of reading the file (which does not
// exist here: reading it would fail).
TEST_F(ContentHashTest, LevelStoredByTheRowHolderIsReused)
{
    auto item = FileItem(QStringLiteral("absent"), 50000);
    ASSERT_TRUE(item->InsertRow(false, false));
    const RowId row = item->rowOffset;
    ASSERT_TRUE(db->TF->LockRow(row, -1));
    std::atomic<bool> failed{false};
    std::thread worker([&] {
        TRegistered registered(*db);
        try {
            RetreiveData(item.get(), 1, 100, nullptr);
        } catch (...) {
            failed = true;
        }
    });
    {
        TDBLiteWriteGuard writer(*db->TF);
        std::uint8_t* r = db->TF->Map().RowAddress(row);
        db->TF->SetFieldInt(r, 15, 4);
        db->TF->SetFieldInt(r, 3, 0x5EED);
        db->TF->SetFieldInt(r, 8, 1);
    }
    ASSERT_TRUE(db->TF->UnlockRow(row, false));
    worker.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(item->row.hash1, 0x5EED);
    EXPECT_TRUE(item->IsWorkable());
}

// Members of a real archive are hashed through their copies in the cache
// folder, against each other and against plain files; a member the tool
// cannot extract leaves the search.
TEST_F(ContentHashTest, ArchiveMembersAreHashedThroughTheirCopies)
{
    const QString tool = Get7zExePath();
    if (tool.isEmpty())
        GTEST_SKIP() << "the archive tool is not installed";
    testutil::TLogCapture log(2);
    const QByteArray bytes = testutil::PseudoRandomBytes(9000, 12);
    QByteArray decoy = bytes;
    decoy[8000] = char(decoy[8000] ^ 1);
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("src/d"))));
    ASSERT_TRUE(testutil::WriteBytes(root.filePath(QStringLiteral("src/d/copy.bin")).toUtf8(), bytes));
    ASSERT_TRUE(testutil::WriteBytes(root.filePath(QStringLiteral("src/decoy.bin")).toUtf8(), decoy));
    const QString archive = root.filePath(QStringLiteral("pack.zip"));
    QProcess process;
    process.setWorkingDirectory(root.filePath(QStringLiteral("src")));
    process.start(tool, {QStringLiteral("a"), archive, QStringLiteral("d"), QStringLiteral("decoy.bin")});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0);

    sZipSetup setup;
    setup.workingFolder = root.path();
    setup.tempFolder = root.filePath(QStringLiteral("Temp"));
    setup.cacheFolder = root.filePath(QStringLiteral("Cache"));
    const auto member = [&](const QString& inner) {
        const qsizetype slash = inner.lastIndexOf(u'/');
        sFoundFile found = Found(slash < 0 ? archive : archive + u'/' + inner.left(slash), inner.mid(slash + 1), 9000);
        found.archiveLength = std::int16_t(archive.size());
        found.archiveByte = 1;
        return std::make_unique<TScanItem>(found, device.get(), pool.get(), true);
    };
    for (const std::int32_t algo : {4, 1}) {
        sCriteria criteria = NoTextCriteria();
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        sScanServices services = Services(algo);
        services.zipFactory = ZipToolFactory(setup);
        services.cacheFolder = setup.cacheFolder;
        device.reset();
        pool.reset();
        scan = std::make_unique<TScanRecord>(criteria, sScanParams(), services);
        pool = std::make_unique<TGroupPool>(scan.get(), 0);
        device = std::make_unique<TGroopPoolDevice>(pool.get());

        auto plain = Make(QStringLiteral("plain.bin"), bytes);
        auto copy = member(QStringLiteral("d/copy.bin"));
        auto other = member(QStringLiteral("decoy.bin"));
        EXPECT_TRUE(CompareContent(copy.get(), plain.get(), 100, nullptr)) << algo;
        EXPECT_FALSE(CompareContent(copy.get(), other.get(), 100, nullptr)) << algo;
        EXPECT_TRUE(copy->IsWorkable());
        EXPECT_TRUE(other->IsWorkable());
        EXPECT_EQ(copy->row.hash2, plain->row.hash2);
        EXPECT_EQ(testutil::ReadBytes(CacheFile4Analysis(copy.get(), false, nullptr).toUtf8()), bytes);

        // Listed once, gone since: no copy, and the item leaves the search.
        auto gone = member(QStringLiteral("d/gone.bin"));
        EXPECT_FALSE(Test2Items(plain.get(), gone.get(), nullptr));
        EXPECT_FALSE(gone->IsWorkable());
        EXPECT_TRUE(plain->IsWorkable());
    }
    const auto logged = log.EntriesOf(QStringLiteral("ScanCompare2CRC"));
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].first.description, QStringLiteral("No analysis copy of this file."));
    EXPECT_TRUE(testutil::FilesBelow(root.filePath(QStringLiteral("Temp"))).isEmpty());
}

} // namespace
} // namespace scantest
