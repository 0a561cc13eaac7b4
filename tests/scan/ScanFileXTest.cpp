// The identical-files pool's grouping of runs: pairwise and incremental
// loops, searched files, cancellation, unreadable files, same-content
// subgroups and two paths of one file.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>

#include <QFile>

#include "ScanItemFixture.h"
#include "common/TestUtil.h"
#include "common/EventWait.h"
#include "common/LogCapture.h"
#include "lib/Crc3264.h"
#include "scan/ContentHash.h"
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
    // Matches the device pool's items as one run, as the workers do, or with
    // the pairwise loop whatever the criteria; returns the pause points
    // passed: one per pair test (pairwise loop), one per level read and pair
    // test (keyed loop).
    int MatchAll(std::vector<std::pair<std::int32_t, std::int32_t>> runs = {}, bool pairwise = false)
    {
        int tests = 0;
        TFileXRunMatcher matcher(fileX.get(), &stop, [&tests] { ++tests; });
        sItemRuns batch;
        batch.items = &work->items;
        batch.runs = runs.empty() ? decltype(runs){{0, std::int32_t(work->items.size()) - 1}} : runs;
        if (pairwise)
            for (const auto& [first, last] : batch.runs)
                matcher.PairwiseLoop(work->items, first, last);
        else
            matcher.MatchBatch(batch);
        newGroups.reset(matcher.TakeNewGroups());
        return tests;
    }
    void TearDown() override
    {
        fileX.reset();
        ScanItemTest::TearDown();
    }
    // The item of a file of the test folder as the identification makes it:
    // its device and inode, and for a symbolic link the target's size and
    // path.
    TScanItem* AddAsFound(const QString& name)
    {
        const QByteArray path = root.filePath(name).toUtf8();
        struct stat own{};
        struct stat target{};
        EXPECT_EQ(::lstat(path.constData(), &own), 0);
        EXPECT_EQ(::stat(path.constData(), &target), 0);
        sFoundFile found = Found(root.path(), name, std::uint64_t(own.st_size));
        auto* data = const_cast<WIN32_FIND_DATAW*>(found.findData);
        data->volumeId = own.st_dev;
        data->fileId = own.st_ino;
        data->numberOfLinks = std::uint32_t(own.st_nlink);
        if (S_ISLNK(own.st_mode)) {
            data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            found.linkSize = std::uint64_t(target.st_size);
            found.linkPath = QFile::symLinkTarget(root.filePath(name));
        }
        return work->AddNewItem(found, false);
    }
    // The groups in the order they were made, each master first, by name.
    std::vector<QStringList> GroupNames() const
    {
        std::vector<QStringList> out;
        for (const TGroupItems* group : fileX->foundGroups->groups) {
            QStringList names;
            for (const TScanItem* item : group->items)
                names.append(item->name.ToString());
            out.push_back(names);
        }
        return out;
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
    EXPECT_EQ(MatchAll({}, true), 2);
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

// Either loop logs the unreadable file once and groups the others alike.
TEST_F(ScanFileXTest, UnreadableFileIsLoggedAndLeft)
{
    for (const bool pairwise : {true, false}) {
        testutil::TLogCapture log(2);
        Search(SameContent());
        const QByteArray same = testutil::PseudoRandomBytes(6000, 5);
        TScanItem* gone = Add(QStringLiteral("gone"), QByteArray(), 6000);
        TScanItem* b = Add(QStringLiteral("b"), same);
        TScanItem* c = Add(QStringLiteral("c"), same);
        // Pause points. Pairwise: gone-b, then b-c; keyed: the batch of
        // three level-1 reads, the batch of two level-2 reads and b-c.
        EXPECT_EQ(MatchAll({}, pairwise), pairwise ? 2 : 3);
        EXPECT_FALSE(gone->IsWorkable());
        ASSERT_EQ(fileX->foundGroups->Count(), 1);
        EXPECT_EQ(fileX->foundGroups->groups[0]->items, (std::vector<TScanItem*>{b, c}));
        const auto logged = log.EntriesOf(QStringLiteral("MemoryMappedFile.cpp"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(logged[0].second.contains(QStringLiteral("/gone\""))) << logged[0].second.toStdString();
        QFile::remove(root.filePath(QStringLiteral("b")));
        QFile::remove(root.filePath(QStringLiteral("c")));
    }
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

// Generated runs for comparing the keyed loop with the pairwise loop.
class KeyedLoopTest : public ScanFileXTest
{
protected:
    // Writes a run of files of one size in a shuffled order: originals,
    // copies, decoys changed at the first, middle or last byte (some with a
    // copy), files of the original's blocks in another order, hard links and
    // symbolic links to files of the run. A file's name without extension is
    // its family's (the original's), in another case for the links.
    std::vector<QString> MakeRun(std::mt19937& random, const QString& prefix, int size, int originals)
    {
        const auto pick = [&random](std::size_t n) { return std::size_t(random() % n); };
        std::vector<QString> names;
        std::vector<QString> targets; // files that links may point to
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile file(root.filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            FILETIME ft{std::uint32_t(kTime), std::uint32_t(kTime >> 32)};
            EXPECT_TRUE(SetFileTime(root.filePath(name), nullptr, nullptr, &ft));
            names.push_back(name);
            targets.push_back(name);
        };
        for (int k = 0; k < originals; ++k) {
            const QByteArray original = testutil::PseudoRandomBytes(size, int(random() % 100000));
            const QString family = prefix + QStringLiteral("o%1").arg(k);
            write(family, original);
            for (std::size_t c = pick(3); c > 0; --c)
                write(family + QStringLiteral(".c%1").arg(c), original);
            for (const int at : {0, size / 2, size - 1}) {
                if (pick(2) == 0)
                    continue;
                QByteArray decoy = original;
                decoy[at] = char(decoy[at] ^ 0x5A);
                write(family + QStringLiteral(".d%1").arg(at), decoy);
                if (pick(2) == 0)
                    write(family + QStringLiteral(".d%1c").arg(at), decoy);
            }
            if (size >= 3 * 4096) {
                QByteArray swapped = original;
                swapped.replace(4096, 4096, original.mid(8192, 4096));
                swapped.replace(8192, 4096, original.mid(4096, 4096));
                write(family + QStringLiteral(".p"), swapped);
            }
        }
        const std::size_t links = std::max<std::size_t>(2, targets.size() / 8);
        for (std::size_t l = 0; l < links; ++l) {
            const QString target = targets[pick(targets.size())];
            const QString hard = target.section(u'.', 0, 0).toUpper() + QStringLiteral(".h%1").arg(l);
            EXPECT_EQ(::link(root.filePath(target).toUtf8().constData(), root.filePath(hard).toUtf8().constData()),
                      0);
            names.push_back(hard);
            const QString other = targets[pick(targets.size())];
            const QString soft = other.section(u'.', 0, 0).toUpper() + QStringLiteral(".l%1").arg(l);
            EXPECT_TRUE(QFile::link(root.filePath(other), root.filePath(soft)));
            names.push_back(soft);
        }
        std::shuffle(names.begin(), names.end(), random);
        return names;
    }

    // The groups of the runs under the criteria, by the keyed loop and by
    // the pairwise loop (which goes first decides which loop meets the empty
    // cache). Sampled items get a sample hash of this run first.
    std::pair<std::vector<QStringList>, std::vector<QStringList>>
    BothLoops(const sCriteria& criteria, const std::vector<std::vector<QString>>& runs,
              const std::vector<bool>& sampled, bool pairwiseFirst, std::int32_t readers = 1)
    {
        std::vector<QStringList> results[2];
        for (const int round : {0, 1}) {
            const bool pairwise = (round == 0) == pairwiseFirst;
            Search(criteria);
            work->threadLimit = readers;
            std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
            std::size_t n = 0;
            for (const auto& names : runs) {
                const auto first = std::int32_t(work->items.size());
                for (const QString& name : names) {
                    TScanItem* item = AddAsFound(name);
                    if (n < sampled.size() && sampled[n])
                        ComputeContentLevel(item, 3, 50, nullptr);
                    ++n;
                }
                ranges.emplace_back(first, std::int32_t(work->items.size()) - 1);
            }
            MatchAll(ranges, pairwise);
            results[pairwise ? 1 : 0] = GroupNames();
        }
        return {results[0], results[1]};
    }
    static sCriteria SameNameAndSize()
    {
        sCriteria criteria = NoTextCriteria();
        criteria.FileName = 0;
        return criteria;
    }
};

// The keyed loop makes the groups the pairwise loop makes, in the same order
// with the same masters: files under, at and over one block, with and
// without content compared (names without extension compared instead),
// sample hashes known for some items, cached and uncached rows.
TEST_F(KeyedLoopTest, GroupsAsThePairwiseLoop)
{
    int groupsSeen = 0;
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        std::vector<std::vector<QString>> runs;
        for (const int size : {2000, 4096, 12288, 20000})
            runs.push_back(MakeRun(random, QStringLiteral("s%1-%2-").arg(seed).arg(size), size, 3));
        std::vector<bool> sampled;
        for (const auto& names : runs)
            for (std::size_t i = 0; i < names.size(); ++i)
                sampled.push_back(random() % 4 == 0);
        for (const bool content : {true, false}) {
            const auto [keyed, pairwise] =
                BothLoops(content ? SameContent() : SameNameAndSize(), runs, sampled, seed % 2 == 1);
            EXPECT_EQ(keyed, pairwise) << "seed " << seed << (content ? " content" : " names");
            groupsSeen += int(pairwise.size());
        }
    }
    EXPECT_GT(groupsSeen, 60);
}

// The runs of one batch are read together but bucketed apart: files of
// several sizes that share their first block (so their level 1) still group
// by run, in run order, as the pairwise loop groups them.
TEST_F(KeyedLoopTest, RunsSharingTheirFirstBlockAreBucketedApart)
{
    const QByteArray block = testutil::PseudoRandomBytes(4096, 5);
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile file(root.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        FILETIME ft{std::uint32_t(kTime), std::uint32_t(kTime >> 32)};
        EXPECT_TRUE(SetFileTime(root.filePath(name), nullptr, nullptr, &ft));
    };
    std::vector<std::vector<QString>> runs;
    for (const int size : {12288, 8192, 4096}) {
        const QByteArray tail = testutil::PseudoRandomBytes(size - 4096, size);
        QByteArray decoy = tail;
        if (!decoy.isEmpty())
            decoy[decoy.size() - 1] = char(decoy[decoy.size() - 1] ^ 0x5A);
        const QString prefix = QStringLiteral("r%1-").arg(size);
        // A decoy first (one block: a lone second copy), then the original
        // and its copy.
        write(prefix + QStringLiteral("d"), block + decoy);
        write(prefix + QStringLiteral("o"), block + tail);
        write(prefix + QStringLiteral("c"), block + tail);
        runs.push_back({prefix + QStringLiteral("d"), prefix + QStringLiteral("o"), prefix + QStringLiteral("c")});
    }
    const auto [keyed, pairwise] = BothLoops(SameContent(), runs, {}, false);
    EXPECT_EQ(keyed, pairwise);
    const std::vector<QStringList> expected = {
        {QStringLiteral("r12288-o"), QStringLiteral("r12288-c")},
        {QStringLiteral("r8192-o"), QStringLiteral("r8192-c")},
        {QStringLiteral("r4096-d"), QStringLiteral("r4096-o"), QStringLiteral("r4096-c")},
    };
    EXPECT_EQ(keyed, expected);
}

// A long run is read by several readers: the same groups.
TEST_F(KeyedLoopTest, SeveralReadersGroupAsThePairwiseLoop)
{
    std::mt19937 random(77);
    const std::vector<std::vector<QString>> runs = {MakeRun(random, QStringLiteral("r-"), 9000, 150)};
    ASSERT_GT(runs[0].size(), 300u);
    const auto [keyed, pairwise] = BothLoops(SameContent(), runs, {}, false, 4);
    EXPECT_EQ(keyed, pairwise);
    EXPECT_GT(pairwise.size(), 50u);
}

// A stop while several readers read ends the loop without a group.
TEST_F(KeyedLoopTest, StopWhileSeveralReadersRead)
{
    std::mt19937 random(78);
    const std::vector<QString> names = MakeRun(random, QStringLiteral("t-"), 9000, 150);
    Search(SameContent());
    work->threadLimit = 4;
    for (const QString& name : names)
        AddAsFound(name);
    int points = 0;
    TFileXRunMatcher matcher(fileX.get(), &stop, [&] {
        if (++points == 20)
            stop = true;
    });
    sItemRuns batch;
    batch.items = &work->items;
    batch.runs = {{0, std::int32_t(work->items.size()) - 1}};
    matcher.MatchBatch(batch);
    EXPECT_EQ(points, 20);
    EXPECT_EQ(fileX->foundGroups->Count(), 0);
    delete matcher.TakeNewGroups();
}

// The first 4096 bytes equal, one byte different at 60,000 and the last
// bytes solved so that the CRC of both files is one: such a pair is never
// one group, under any algorithm; under a CRC the bytes tell them apart.
TEST_F(ScanFileXTest, FilesWithOneCrcAreComparedByteByByte)
{
    const auto crc32 = [](const QByteArray& bytes) {
        return std::uint64_t(Crc32Update(0, bytes.constData(), std::size_t(bytes.size())));
    };
    const auto crc64 = [](const QByteArray& bytes) {
        return Crc64Update(0, bytes.constData(), std::size_t(bytes.size()));
    };
    // The change of byte 60,000 and of the last width/8 bytes that keeps the
    // CRC: a CRC is affine, so its change is linear in the change of bytes.
    const auto collide = [](const QByteArray& a, int width, const auto& hash) {
        const qsizetype n = a.size();
        const qsizetype tail = n - width / 8;
        const std::uint64_t zero = hash(QByteArray(n, 0));
        const auto linear = [&](const QByteArray& change) { return hash(change) ^ zero; };
        QByteArray change(n, 0);
        change[60000] = 0x01;
        std::vector<std::uint64_t> pivot(64, 0), combo(64, 0);
        for (int j = 0; j < width; ++j) {
            QByteArray bit(n, 0);
            bit[tail + j / 8] = char(1 << (j % 8));
            std::uint64_t v = linear(bit);
            std::uint64_t c = std::uint64_t(1) << j;
            for (int b = width - 1; b >= 0 && v != 0; --b) {
                if (((v >> b) & 1) == 0)
                    continue;
                if (pivot[std::size_t(b)] == 0) {
                    pivot[std::size_t(b)] = v;
                    combo[std::size_t(b)] = c;
                    break;
                }
                v ^= pivot[std::size_t(b)];
                c ^= combo[std::size_t(b)];
            }
        }
        std::uint64_t target = linear(change);
        std::uint64_t chosen = 0;
        for (int b = width - 1; b >= 0; --b)
            if (((target >> b) & 1) != 0) {
                target ^= pivot[std::size_t(b)];
                chosen ^= combo[std::size_t(b)];
            }
        EXPECT_EQ(target, 0u);
        for (int j = 0; j < width; ++j)
            if (((chosen >> j) & 1) != 0)
                change[tail + j / 8] = char(change[tail + j / 8] ^ (1 << (j % 8)));
        QByteArray b = a;
        for (qsizetype i = 0; i < n; ++i)
            b[i] = char(b[i] ^ change[i]);
        return b;
    };
    const QByteArray a32 = testutil::PseudoRandomBytes(65536, 21);
    const QByteArray b32 = collide(a32, 32, crc32);
    const QByteArray a64 = testutil::PseudoRandomBytes(65536, 22);
    const QByteArray b64 = collide(a64, 64, crc64);
    ASSERT_EQ(crc32(a32), crc32(b32));
    ASSERT_EQ(crc64(a64), crc64(b64));
    ASSERT_EQ(a32.left(4096), b32.left(4096));
    ASSERT_NE(a32, b32);
    ASSERT_NE(a64, b64);

    for (const int algo : {1, 2, 3, 4}) {
        for (const bool pairwise : {false, true}) {
            testutil::TLogCapture log(3);
            sScanSettings settings;
            settings.HashAlgo = algo;
            Search(SameContent(), sScanParams(), settings);
            Add(QStringLiteral("a32"), a32);
            Add(QStringLiteral("b32"), b32);
            Add(QStringLiteral("a64"), a64);
            Add(QStringLiteral("b64"), b64);
            MatchAll({}, pairwise);
            EXPECT_EQ(fileX->foundGroups->Count(), 0) << "algorithm " << algo;
            const int expected = algo == 1 || algo == 2 ? 1 : 0;
            int logged = 0;
            for (const QString& text : log.DescriptionsOf(QStringLiteral("ScanCompare2CRC")))
                logged += text == QStringLiteral("Same CRC, different bytes") ? 1 : 0;
            EXPECT_EQ(logged, expected) << "algorithm " << algo;
        }
    }
    // True copies are still one group under a CRC.
    sScanSettings settings;
    settings.HashAlgo = 1;
    Search(SameContent(), sScanParams(), settings);
    Add(QStringLiteral("x"), a32);
    Add(QStringLiteral("y"), a32);
    MatchAll();
    EXPECT_EQ(fileX->foundGroups->Count(), 1);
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
