// The identical-files pool's grouping of runs: pairwise and incremental
// loops, searched files, cancellation, unreadable files, same-content
// subgroups and two paths of one file.

#include <atomic>
#include <mutex>

#include <QFile>

#include "ScanItemFixture.h"
#include "common/TestUtil.h"
#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "scan/GroupItems.h"
#include "scan/ScanFileX.h"
#include "startup/Settings.h"

namespace scantest {
namespace {


class ScanFileXTest : public ScanItemTest
{
protected:
    void Search(sCriteria criteria, const sScanParams& params = sScanParams(),
                const sScanSettings& settings = sScanSettings())
    {
        criteria.CalculateConstants();
        fileX.reset();
        sScanServices services = Services();
        services.settings = settings;
        services.caseFolding = [](const QString&) { return false; };
        scan = std::make_unique<TScanRecord>(criteria, params, services);
        fileX = std::make_unique<TScanFileX>(scan.get(), 0);
        work = fileX->AddDevicePool(QStringLiteral("disk"), 1, false);
    }
    static sCriteria SameContent()
    {
        sCriteria criteria = NoTextCriteria();
        criteria.bSameContent = true;
        return criteria;
    }
    // A file of the test folder (written unless bytes is null) and its item;
    // inode non-zero gives the item that file identity.
    TScanItem* Add(const QString& name, const QByteArray& bytes, std::uint64_t size = 0, std::uint64_t inode = 0)
    {
        if (!bytes.isNull()) {
            QFile file(root.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            FILETIME ft{std::uint32_t(kTime), std::uint32_t(kTime >> 32)};
            EXPECT_TRUE(SetFileTime(root.filePath(name), nullptr, nullptr, &ft));
            size = std::uint64_t(bytes.size());
        }
        sFoundFile found = Found(root.path(), name, size);
        if (inode != 0) {
            auto* data = const_cast<WIN32_FIND_DATAW*>(found.findData);
            data->volumeId = 9;
            data->fileId = inode;
        }
        return work->AddNewItem(found, false);
    }
    // Matches the device pool's items as one run; returns the pair tests made.
    int MatchAll(std::vector<std::pair<std::int32_t, std::int32_t>> runs = {})
    {
        int tests = 0;
        TFileXRunMatcher matcher(fileX.get(), &stop, [&tests] { ++tests; });
        sItemRuns batch;
        batch.items = &work->items;
        batch.runs = runs.empty() ? decltype(runs){{0, std::int32_t(work->items.size()) - 1}} : runs;
        matcher.MatchBatch(batch);
        newGroups.reset(matcher.TakeNewGroups());
        return tests;
    }
    void TearDown() override
    {
        fileX.reset();
        ScanItemTest::TearDown();
    }
    static TGroupItems* Group(const TScanItem* item)
    {
        return item->display ? static_cast<TGroupItems*>(item->display->group) : nullptr;
    }

    std::unique_ptr<TScanFileX> fileX;
    TGroopPoolDevice* work = nullptr;
    std::atomic<bool> stop{false};
    std::unique_ptr<sNewGroups> newGroups;
};

TEST_F(ScanFileXTest, PairwiseGroupsAroundTheFirstItem)
{
    Search(SameContent());
    const QByteArray same = testutil::PseudoRandomBytes(10000, 1);
    TScanItem* a = Add(QStringLiteral("a"), same);
    TScanItem* b = Add(QStringLiteral("b"), same);
    TScanItem* c = Add(QStringLiteral("c"), same);
    EXPECT_EQ(MatchAll(), 2);
    ASSERT_EQ(fileX->foundGroups->Count(), 1);
    const TGroupItems* group = fileX->foundGroups->groups[0];
    EXPECT_EQ(group->items, (std::vector<TScanItem*>{a, b, c}));
    ASSERT_TRUE(newGroups);
    EXPECT_EQ(newGroups->groups.size(), 1u);
}

TEST_F(ScanFileXTest, PairwiseSkipsAnItemThatMatchesNone)
{
    Search(SameContent());
    const QByteArray same = testutil::PseudoRandomBytes(10000, 2);
    TScanItem* a = Add(QStringLiteral("a"), testutil::PseudoRandomBytes(10000, 3));
    TScanItem* b = Add(QStringLiteral("b"), same);
    TScanItem* c = Add(QStringLiteral("c"), same);
    MatchAll();
    ASSERT_EQ(fileX->foundGroups->Count(), 1);
    EXPECT_EQ(fileX->foundGroups->groups[0]->items, (std::vector<TScanItem*>{b, c}));
    EXPECT_EQ(Group(a), nullptr);
}

TEST_F(ScanFileXTest, ToleranceJoinsTheGroupOfAMatchedItem)
{
    sCriteria criteria = NoTextCriteria();
    criteria.FileSize = {5, uPercent, 5, uPercent};
    criteria.FileDay = -1;
    criteria.FileDateTime.Value = -1;
    Search(criteria);
    ASSERT_TRUE(fileX->toleranceCriteria);
    TScanItem* x1 = Add(QStringLiteral("x1"), QByteArray(), 100);
    TScanItem* x2 = Add(QStringLiteral("x2"), QByteArray(), 104);
    TScanItem* x3 = Add(QStringLiteral("x3"), QByteArray(), 108);
    MatchAll();
    ASSERT_EQ(fileX->foundGroups->Count(), 1);
    EXPECT_EQ(fileX->foundGroups->groups[0]->items, (std::vector<TScanItem*>{x2, x1, x3}));
}

TEST_F(ScanFileXTest, SearchedFilesModePassesOverRunsWithoutThem)
{
    sScanParams params;
    params.SearchFilesMode = true;
    Search(NoTextCriteria(), params);
    Add(QStringLiteral("a"), QByteArray(), 50);
    Add(QStringLiteral("b"), QByteArray(), 50);
    Add(QStringLiteral("c"), QByteArray(), 60);
    TScanItem* d = Add(QStringLiteral("d"), QByteArray(), 60);
    d->folderSet = 1;
    EXPECT_EQ(MatchAll({{0, 1}, {2, 3}}), 1);
    ASSERT_EQ(fileX->foundGroups->Count(), 1);
    EXPECT_EQ(fileX->foundGroups->groups[0]->items[1], d);
}

TEST_F(ScanFileXTest, StopMakesThePairDifferent)
{
    Search(SameContent());
    const QByteArray same = testutil::PseudoRandomBytes(1 << 20, 4);
    TScanItem* a = Add(QStringLiteral("a"), same);
    TScanItem* b = Add(QStringLiteral("b"), same);
    stop = true;
    EXPECT_FALSE(Test2Items(a, b, &stop));
    EXPECT_TRUE(a->IsWorkable());
    EXPECT_TRUE(b->IsWorkable());
    EXPECT_EQ(MatchAll(), 1) << "the loop ends at its next check";
    EXPECT_EQ(fileX->foundGroups->Count(), 0);
    stop = false;
    EXPECT_TRUE(Test2Items(a, b, &stop));
}

TEST_F(ScanFileXTest, UnreadableFileIsLoggedAndLeft)
{
    testutil::TLogCapture log(2);
    Search(SameContent());
    const QByteArray same = testutil::PseudoRandomBytes(6000, 5);
    TScanItem* gone = Add(QStringLiteral("gone"), QByteArray(), 6000);
    TScanItem* b = Add(QStringLiteral("b"), same);
    TScanItem* c = Add(QStringLiteral("c"), same);
    EXPECT_EQ(MatchAll(), 2) << "gone-b, then b-c";
    EXPECT_FALSE(gone->IsWorkable());
    ASSERT_EQ(fileX->foundGroups->Count(), 1);
    EXPECT_EQ(fileX->foundGroups->groups[0]->items, (std::vector<TScanItem*>{b, c}));
    const auto logged = log.EntriesOf(QStringLiteral("MemoryMappedFile.cpp"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].second.contains(QStringLiteral("/gone\""))) << logged[0].second.toStdString();
}

TEST_F(ScanFileXTest, SameContentSubgroups)
{
    sScanParams params;
    params.IdentifySubGroupsSameContentFileX = true;
    sCriteria criteria = NoTextCriteria(); // equal sizes and dates, content not compared
    Search(criteria, params);
    const QByteArray same = testutil::PseudoRandomBytes(9000, 6);
    Add(QStringLiteral("a"), same);
    Add(QStringLiteral("b"), same);
    Add(QStringLiteral("c"), same);
    Add(QStringLiteral("d"), testutil::PseudoRandomBytes(9000, 7));
    MatchAll();
    ASSERT_EQ(fileX->foundGroups->Count(), 1);
    const TGroupItems* group = fileX->foundGroups->groups[0];
    ASSERT_EQ(group->Count(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((*group)[i]->display->identicalSubgroup, 0) << i;
    EXPECT_EQ((*group)[3]->display->identicalSubgroup, 0x7FFF);
    EXPECT_EQ(group->IdenticalCount, 1);
}

// Two names of one file (hard links) are never in one group, whether the
// master is one of them or a copy.
TEST_F(ScanFileXTest, NoGroupHoldsOneFileTwice)
{
    for (bool copyFirst : {false, true}) {
        Search(SameContent());
        const QByteArray same = testutil::PseudoRandomBytes(7000, 8);
        TScanItem* copy = nullptr;
        if (copyFirst)
            copy = Add(QStringLiteral("copy"), same, 0, 2);
        TScanItem* one = Add(QStringLiteral("one"), same, 0, 1);
        TScanItem* other = Add(QStringLiteral("other"), same, 0, 1);
        if (!copyFirst)
            copy = Add(QStringLiteral("copy"), same, 0, 2);
        MatchAll();
        ASSERT_EQ(fileX->foundGroups->Count(), 1) << copyFirst;
        const TGroupItems* group = fileX->foundGroups->groups[0];
        EXPECT_EQ(group->Count(), 2) << copyFirst;
        EXPECT_NE(Group(one) != nullptr, Group(other) != nullptr) << copyFirst;
        EXPECT_EQ(Group(copy), group);
    }
}

TEST_F(ScanFileXTest, PoolTakesClampedCoverages)
{
    sScanSettings settings;
    settings.Coverage100_1 = 0;
    settings.Coverage100_2 = 250;
    settings.FileSizeThreshold_1 = 7;
    settings.ListExtFileX = QStringLiteral("+.iso");
    Search(NoTextCriteria(), sScanParams(), settings);
    EXPECT_EQ(fileX->coverage1, 1);
    EXPECT_EQ(fileX->coverage2, 100);
    EXPECT_EQ(fileX->fileSizeThreshold1, 7);
    EXPECT_EQ(fileX->coverageExtensions, QStringLiteral("+.iso"));
    EXPECT_TRUE(fileX->foundGroups->lock != nullptr);
}

// The pool run by its workers: sizes, then content, across threads.
TEST_F(ScanFileXTest, WorkersGroupIdenticalFilesOfTheWholePool)
{
    sScanParams params;
    params.NumMaxThread = 3;
    Search(SameContent(), params);
    work->threadLimit = 3;
    const QByteArray same = testutil::PseudoRandomBytes(10000, 1);
    QByteArray decoy = same;
    decoy[9999] = char(decoy[9999] ^ 1);
    std::vector<TScanItem*> copies;
    for (const char* name : {"a", "b", "c"})
        copies.push_back(Add(QString::fromLatin1(name), same));
    TScanItem* changed = Add(QStringLiteral("d"), decoy);
    TScanItem* alone = Add(QStringLiteral("e"), testutil::PseudoRandomBytes(500, 2));
    const QByteArray other = testutil::PseudoRandomBytes(3000, 3);
    TScanItem* x = Add(QStringLiteral("x"), other);
    TScanItem* y = Add(QStringLiteral("y"), other);
    fileX->StartScan();
    const auto ended = [this] {
        std::lock_guard<std::recursive_mutex> guard(scan->CS);
        return fileX->status == eSStatus::Ended && fileX->workers.empty();
    };
    ASSERT_TRUE(testutil::ProcessEventsUntil(ended, 20000));
    ASSERT_EQ(fileX->foundGroups->Count(), 2);
    ASSERT_NE(Group(copies[0]), nullptr);
    for (TScanItem* item : copies)
        EXPECT_EQ(Group(item), Group(copies[0]));
    EXPECT_EQ(Group(copies[0])->items.size(), 3u);
    ASSERT_NE(Group(x), nullptr);
    EXPECT_EQ(Group(x), Group(y));
    EXPECT_EQ(Group(changed), nullptr);
    EXPECT_EQ(Group(alone), nullptr);
}

} // namespace
} // namespace scantest
