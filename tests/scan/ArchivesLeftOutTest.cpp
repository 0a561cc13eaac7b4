// What a search keeps of the archive members its identification left out:
// the counts by reason, which its windows read once it has ended.

#include <map>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/ListedArchives.h"
#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "scan/ScansManager.h"

namespace scantest {
namespace {

using testutil::ListedMember;

class ArchivesLeftOutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("tree")));
        for (const char* name : {"a.txt", "arch.zip", "damaged.zip"}) {
            QFile file(root.path() + QStringLiteral("/tree/") + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("some bytes");
        }
        devices = LocalDeviceOf(root.path());
    }
    void TearDown() override { manager.reset(); }

    // A search of the tree, observed from the start; the test's listings
    // stand for the archives.
    TScan* Search(bool scanArchives, IScanObserver& observer)
    {
        sScanServices services = TestServices();
        services.devices = &devices;
        services.zipFactory = testutil::ListedArchives(&archives);
        sIdentifySources sources;
        sources.checkedPaths = {root.path() + QStringLiteral("/tree")};
        sScanParams params;
        params.NumMaxThread = 1;
        params.ScanArchives = scanArchives;
        params.ArchivesLikeFolder = true;
        params.ArchivesSizeMax = 1000000;
        params.ArchivesFileSizeMax = 1000000;
        sCriteria criteria = testutil::IdenticalFilesCriteria();
        criteria.CalculateConstants();
        manager = std::make_unique<TScansManager>();
        TScan* scan = manager->CreateScan(services, sources, params, criteria, false);
        scan->AddObserver(&observer);
        return scan;
    }

    QTemporaryDir root;
    TDeviceList devices;
    std::map<QString, testutil::sListedArchive> archives;
    std::unique_ptr<TScansManager> manager;
};

// Members named to climb out of their folder, or named as another member,
// count by their names; those a listing cut, past the cap; those of the
// member size limit or more, by their size; an archive the tool could not
// list, as damaged. The counts are the search's from the identification's
// end, when its windows hear of it.
TEST_F(ArchivesLeftOutTest, TheSearchKeepsTheCountsByReasonWhenIdentificationEnds)
{
    testutil::sListedArchive& zip = archives[root.path() + QStringLiteral("/tree/arch.zip")];
    // Sizes no other file has: nothing is compared, nothing extracted.
    zip.entries = {
        ListedMember(QString(), QStringLiteral("kept.bin"), 101),
        ListedMember(QStringLiteral("x/.."), QStringLiteral("evil.txt"), 102),
        ListedMember(QStringLiteral("/etc"), QStringLiteral("abs.txt"), 103),
        ListedMember(QString(), QStringLiteral("../up.txt"), 104),
        ListedMember(QStringLiteral("d"), QStringLiteral("twice.bin"), 105, true),
        ListedMember(QStringLiteral("d"), QStringLiteral("twice.bin"), 106, true),
        // The limit is 1,000,000: a byte less is searched.
        ListedMember(QString(), QStringLiteral("limit.bin"), 1000000),
        ListedMember(QString(), QStringLiteral("past.bin"), 5000000),
        ListedMember(QString(), QStringLiteral("below.bin"), 999999),
    };
    zip.pastCap = 7;
    // A central directory at odds with a local header: the tool says so.
    archives[root.path() + QStringLiteral("/tree/damaged.zip")].result = 2;
    const struct
    {
        const char* what;
        bool scanArchives;
        sArchivesLeftOut expected;
    } cases[] = {
        {"archives searched", true, {7, 5, 2, 1}},
        {"archives not opened", false, {0, 0, 0, 0}},
    };
    const auto counts = [](const sArchivesLeftOut& leftOut) {
        return std::vector<std::int32_t>{leftOut.pastCap, leftOut.names, leftOut.tooLarge, leftOut.damaged};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingObserver observer;
        std::vector<std::int32_t> seen;
        observer.then = [&](TScan& scan, const std::string& event) {
            if (event.rfind("identified", 0) == 0)
                seen = counts(scan.ArchivesLeftOut());
        };
        TScan* scan = Search(c.scanArchives, observer);
        EXPECT_EQ(counts(scan->ArchivesLeftOut()), counts(sArchivesLeftOut()));
        ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return observer.Count("identified") == 1; }, 20000));
        EXPECT_EQ(seen, counts(c.expected));
        ASSERT_TRUE(WaitForObservedEnd(*scan, 20000));
        // The end of the comparison changes nothing.
        EXPECT_EQ(counts(scan->ArchivesLeftOut()), counts(c.expected));
        manager.reset();
    }
}

// The search's cap counts the members it takes: those left out for their
// names take no room from the others.
TEST_F(ArchivesLeftOutTest, MembersLeftOutForTheirNamesTakeNoRoomUnderTheSearchsCap)
{
    testutil::sListedArchive& zip = archives[root.path() + QStringLiteral("/tree/arch.zip")];
    for (int i = 0; i < 3; ++i)
        zip.entries.push_back(ListedMember(QStringLiteral("x/.."), QStringLiteral("up%1.txt").arg(i), 50 + i));
    // As many members as a search takes, each of a size of its own.
    for (int i = 0; i < kZipMaxMembers; ++i)
        zip.entries.push_back(ListedMember(QStringLiteral("d"), QStringLiteral("m%1.bin").arg(i), 1000 + i));
    RecordingObserver observer;
    TScan* scan = Search(true, observer);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return observer.Count("identified") == 1; }, 120000));
    EXPECT_EQ(scan->ArchivesLeftOut().pastCap, 0);
    EXPECT_EQ(scan->ArchivesLeftOut().names, 3);
    ASSERT_TRUE(WaitForObservedEnd(*scan, 120000));
}

} // namespace
} // namespace scantest
