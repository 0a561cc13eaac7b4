// The duplicate-folder search of a search for identical files, run as the
// page runs it (the folders-view button after the files search), in fast
// mode (the tree recorded by the identification's walks) and in normal mode
// (the tree walked when the search starts), on small trees made here.

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/DBLiteWait.h"
#include "common/EventWait.h"
#include "common/ScanCriteriaFixtures.h"
#include "common/ScanFakes.h"
#include "common/TestUtil.h"
#include "dblite/DBLiteDesc.h"
#include "platform/LogLevels.h"
#include "results/ScanResults.h"
#include "scan/DuplicateFolders.h"
#include "scan/GroupItems.h"
#include "scan/ScanItem.h"
#include "scan/ScansManager.h"

namespace scantest {
namespace {

// Also writes down each entry's source: "source|function|description|level".
class FolderSink : public GatedSink
{
public:
    void Add(const QString& source, int line, const QString& function, const QString& description, int level,
             const QString& details, int code, bool defer) override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            sourced.push_back(source + u'|' + function + u'|' + description + u'|' + QString::number(level));
        }
        GatedSink::Add(source, line, function, description, level, details, code, defer);
    }
    std::size_t Count(const QString& entry)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::size_t(std::count(sourced.begin(), sourced.end(), entry));
    }
    std::vector<QString> sourced;
};

// What reaches a page when the folder groups are delivered: the groups, and
// the statistics as the page reads them then.
class FolderPage : public IScanObserver
{
public:
    void OnFolderGroups(TScan& scan, const std::vector<TGroupItems*>& groups) override
    {
        ++deliveries;
        delivered = groups.size();
        hasRun = scan.DuplicateFolders()->HasRun();
        stats = scan.DuplicateFolders()->Stats();
    }
    int deliveries = 0;
    std::size_t delivered = 0;
    bool hasRun = false;
    sDuplicateFoldersStats stats;
};

// Paths as std::string, which a failure prints readably.
using TGroups = std::vector<std::vector<std::string>>;

class DuplicateFoldersTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work/DB")));
        ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("work/DB_BCK")));
        db = std::make_unique<TDBLiteDesc>(root.path() + QStringLiteral("/work/DB"), kDBLiteDataVersion);
        ASSERT_EQ(db->Open(0, false), 0);
        ASSERT_NE(testutil::WaitOpened(*db), 1);
        devices = LocalDeviceOf(root.path());
    }
    void TearDown() override
    {
        sink.Open();
        manager.reset();
        db.reset();
    }

    QString P(const QString& relative) const { return root.path() + QStringLiteral("/t/") + relative; }
    void Write(const QString& relative, const QByteArray& bytes) { WriteAt(P(relative), bytes); }
    static void WriteAt(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void Copy(const QString& from, const QString& to)
    {
        QDir().mkpath(P(to));
        QDirIterator it(P(from), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = P(to) + path.mid(P(from).size());
            if (QFileInfo(path).isDir())
                QDir().mkpath(target);
            else
                WriteAt(target, ReadAll(path));
        }
    }

    // Same content, names aside; or, with properties, same name and size
    // (the files search then reads no file).
    static sCriteria Criteria(bool properties = false)
    {
        sCriteria criteria = testutil::IdenticalFilesCriteria();
        criteria.FileDay = -1;
        criteria.FileDateTime.Value = -1;
        criteria.FileName = properties ? 0 : -1;
        criteria.bSameContent = !properties;
        criteria.CalculateConstants();
        return criteria;
    }
    // The files search of the roots (relative to t/), ended.
    TScan* Search(bool fast, const QStringList& roots, const sCriteria& criteria,
                  const std::function<void(sScanParams&)>& adjust = {})
    {
        sScanServices services;
        services.database = db.get();
        services.devices = &devices;
        services.log = &sink;
        sIdentifySources sources;
        for (const QString& r : roots)
            sources.checkedPaths.push_back(P(r));
        sScanParams params;
        params.SearchId = 3;
        params.NumMaxThread = 2;
        params.DuplicateFoldersFastMode = fast;
        if (adjust)
            adjust(params);
        manager = std::make_unique<TScansManager>();
        TScan* scan = manager->CreateScan(services, sources, params, criteria, false);
        scan->AddObserver(&page);
        EXPECT_TRUE(WaitFor(scan, eSStatus::Ended));
        return scan;
    }
    bool WaitFor(TScan* scan, std::int32_t status)
    {
        return testutil::ProcessEventsUntil([&] { return scan->Status() == status; }, 30000);
    }
    // The folders-view button's first press, as the page presses it; true
    // when the search ended again.
    bool PressFolders(TScan* scan)
    {
        ClickFoldersButton(*scan, true);
        return WaitFor(scan, eSStatus::Ended);
    }
    // The folder groups: master first, then the others in path order, paths
    // relative to t/; groups in order of their masters.
    TGroups FolderGroups(const TScan* scan) const
    {
        TGroups out;
        for (const TGroupItems* group : scan->Pools()[0]->foundGroups->groups) {
            if (group->Kind != 2)
                continue;
            std::vector<std::string> paths;
            for (const TScanItem* item : group->items)
                paths.push_back(item->GetItemPathFilename().mid(P(QString()).size()).toStdString());
            std::sort(paths.begin() + 1, paths.end());
            out.push_back(paths);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    QTemporaryDir root;
    std::unique_ptr<TDBLiteDesc> db;
    TDeviceList devices;
    FolderSink sink;
    FolderPage page;
    std::unique_ptr<TScansManager> manager;
};

// One tree holds every case: copies found whatever their names, copies that
// differ in one byte or one file and must not be found, folders of empty
// files, and copies nested in copies, reported once at their top.
TEST_P(DuplicateFoldersTest, FindsTheTreesTruthInBothModes)
{
    Write(QStringLiteral("tree/src/f1"), testutil::PseudoRandomBytes(5000, 1));
    Write(QStringLiteral("tree/src/f2"), testutil::PseudoRandomBytes(3000, 2));
    Write(QStringLiteral("tree/src/empty"), QByteArray());
    Write(QStringLiteral("tree/src/sub/g1"), testutil::PseudoRandomBytes(7000, 3));
    Write(QStringLiteral("tree/src/sub/deep/h"), testutil::PseudoRandomBytes(10000, 4));
    Copy(QStringLiteral("tree/src"), QStringLiteral("tree/exact"));
    // Every folder and file renamed.
    Write(QStringLiteral("tree/ren/one"), testutil::PseudoRandomBytes(5000, 1));
    Write(QStringLiteral("tree/ren/two"), testutil::PseudoRandomBytes(3000, 2));
    Write(QStringLiteral("tree/ren/s/three"), testutil::PseudoRandomBytes(7000, 3));
    Write(QStringLiteral("tree/ren/s/d/four"), testutil::PseudoRandomBytes(10000, 4));
    // Empty files and a folder of empty files are no content.
    Copy(QStringLiteral("tree/src"), QStringLiteral("tree/extraempty"));
    Write(QStringLiteral("tree/extraempty/more-empty"), QByteArray());
    Write(QStringLiteral("tree/extraempty/onlyempty/e"), QByteArray());
    ASSERT_TRUE(QDir().mkpath(P(QStringLiteral("tree/extraempty/sub/nothing"))));
    // One byte changed at the middle of the deepest file: the same sizes and
    // first blocks, so only the whole-content hashes tell it.
    Copy(QStringLiteral("tree/src"), QStringLiteral("tree/changed"));
    QByteArray h = testutil::PseudoRandomBytes(10000, 4);
    h[5000] = char(h[5000] ^ 1);
    Write(QStringLiteral("tree/changed/sub/deep/h"), h);
    // One file more, one file less, in the deepest folder.
    Copy(QStringLiteral("tree/src"), QStringLiteral("tree/more"));
    Write(QStringLiteral("tree/more/sub/deep/extra"), testutil::PseudoRandomBytes(10, 5));
    Copy(QStringLiteral("tree/src"), QStringLiteral("tree/less"));
    ASSERT_TRUE(QFile::remove(P(QStringLiteral("tree/less/sub/deep/h"))));
    // A copied parent holding a copy of src: both are reported, src's copies
    // with the copies inside the parent.
    Copy(QStringLiteral("tree/src"), QStringLiteral("tree/outer/inner"));
    Write(QStringLiteral("tree/outer/own"), testutil::PseudoRandomBytes(4000, 6));
    Copy(QStringLiteral("tree/outer"), QStringLiteral("tree/outer2"));

    TScan* scan = Search(GetParam(), {QStringLiteral("tree")}, Criteria());
    ASSERT_NE(scan->DuplicateFolders(), nullptr);
    EXPECT_FALSE(scan->DuplicateFolders()->HasRun());
    const sGroupCounts files = scan->Counts();
    ASSERT_TRUE(PressFolders(scan));
    ASSERT_TRUE(scan->DuplicateFolders()->HasRun());
    // The search's own counts hold the folder groups too, numbered after the
    // file groups.
    EXPECT_EQ(scan->Counts().GroupCount, files.GroupCount + 2);
    EXPECT_EQ(scan->Counts().ItemCount, files.ItemCount + 2 + 6);
    EXPECT_EQ(scan->Counts().NextGroupId, files.NextGroupId + 2);

    // Of copies, the one recorded last (walked last) is the master.
    EXPECT_EQ(FolderGroups(scan),
              (TGroups{{"tree/outer2", "tree/outer"},
                       {"tree/src", "tree/exact", "tree/extraempty", "tree/outer/inner", "tree/outer2/inner",
                        "tree/ren"}}));
    // The page learnt it with the final statistics.
    EXPECT_EQ(page.deliveries, 1);
    EXPECT_EQ(page.delivered, 2u);
    EXPECT_TRUE(page.hasRun);
    EXPECT_EQ(page.stats.groups, 2u);
    EXPECT_EQ(page.stats.duplicateFolders, 1u + 5u);
    const std::uint64_t srcBytes = 5000 + 3000 + 7000 + 10000;
    EXPECT_EQ(page.stats.volume, (srcBytes + 4000) + 5 * srcBytes);
    EXPECT_GT(page.stats.folders, 20u);
    // A folder group's items are folders with their totals, outside any
    // file group.
    for (const TGroupItems* group : scan->Pools()[0]->foundGroups->groups) {
        if (group->Kind != 2)
            continue;
        for (const TScanItem* item : group->items)
            EXPECT_TRUE((item->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        EXPECT_EQ(group->items[0]->size, group->items[1]->size);
    }

    // The button now only shows or hides the groups: no second search.
    TScanResults results(scan);
    EXPECT_TRUE(ClickFoldersButton(*scan, false, &results));
    EXPECT_EQ(scan->Status(), eSStatus::Ended);
    EXPECT_TRUE(results.IsGroupFiltered(0, 2));
    EXPECT_FALSE(ClickFoldersButton(*scan, true, &results));
    EXPECT_EQ(page.deliveries, 1);
}

// Two chosen roots that are copies: one group, the root recorded later
// first; nothing inside them is reported again.
TEST_P(DuplicateFoldersTest, TwoRootsThatAreCopies)
{
    Write(QStringLiteral("r1/a"), testutil::PseudoRandomBytes(2000, 7));
    Write(QStringLiteral("r1/s/b"), testutil::PseudoRandomBytes(6000, 8));
    Write(QStringLiteral("r1/s/t/c"), testutil::PseudoRandomBytes(100, 9));
    Copy(QStringLiteral("r1"), QStringLiteral("r2"));
    TScan* scan = Search(GetParam(), {QStringLiteral("r1"), QStringLiteral("r2")}, Criteria());
    ASSERT_TRUE(PressFolders(scan));
    EXPECT_EQ(FolderGroups(scan), (TGroups{{"r2", "r1"}}));
}

// More files in a folder than the listing buffer first holds.
TEST_P(DuplicateFoldersTest, FoldersOfManyFiles)
{
    for (int i = 0; i < 1100; ++i)
        Write(QStringLiteral("many/a/f%1").arg(i), QByteArray::number(i));
    Copy(QStringLiteral("many/a"), QStringLiteral("many/b"));
    Write(QStringLiteral("many/c/f0"), QByteArray::number(0));
    TScan* scan = Search(GetParam(), {QStringLiteral("many")}, Criteria(true));
    ASSERT_TRUE(PressFolders(scan));
    EXPECT_EQ(FolderGroups(scan), (TGroups{{"many/b", "many/a"}}));
}

// What the walks left out of a folder is not its content. Hidden folders
// are not walked in fast mode (the default): folders that differ only
// inside a hidden sub-folder, or that are alike there, are never offered
// there; normal mode walks them and tells the two apart. Hidden files are
// content in both modes. A folder reached already through another root is
// missing from its parent's record in both modes: the parent is offered as
// nobody's duplicate.
TEST_P(DuplicateFoldersTest, WhatTheWalksLeftOutIsNeverTakenForTheSame)
{
    const auto bytes = [](int size, int seed) { return testutil::PseudoRandomBytes(size, seed); };
    // Only their hidden sub-folders differ.
    Write(QStringLiteral("h/a/x"), bytes(5000, 1));
    Write(QStringLiteral("h/a/.sub/g.bin"), bytes(3000, 2));
    Write(QStringLiteral("h/b/x"), bytes(5000, 1));
    Write(QStringLiteral("h/b/.sub/h.bin"), bytes(3000, 3));
    // Alike, hidden sub-folders included.
    Write(QStringLiteral("h/c/y"), bytes(4000, 4));
    Write(QStringLiteral("h/c/.sub/g.bin"), bytes(3000, 5));
    Write(QStringLiteral("h/d/y"), bytes(4000, 4));
    Write(QStringLiteral("h/d/.s/k.bin"), bytes(3000, 5));
    // Only their hidden files differ; then alike, hidden files included.
    Write(QStringLiteral("h/e/z"), bytes(2000, 6));
    Write(QStringLiteral("h/e/.hid"), bytes(1000, 7));
    Write(QStringLiteral("h/f/z"), bytes(2000, 6));
    Write(QStringLiteral("h/f/.hid"), bytes(1000, 8));
    Write(QStringLiteral("h/g/w"), bytes(2500, 9));
    Write(QStringLiteral("h/g/.hid"), bytes(1500, 10));
    Write(QStringLiteral("h/i/w"), bytes(2500, 9));
    Write(QStringLiteral("h/i/.other"), bytes(1500, 10));
    // "o/one" is walked first as a root of its own; "o" without it would be
    // "p".
    Write(QStringLiteral("o/one/x"), bytes(1000, 11));
    Write(QStringLiteral("o/y"), bytes(2000, 12));
    Write(QStringLiteral("p/y"), bytes(2000, 12));

    const bool fast = GetParam();
    TScan* scan = Search(fast, {QStringLiteral("o/one"), QStringLiteral("o"), QStringLiteral("p"), QStringLiteral("h")},
                         Criteria());
    ASSERT_TRUE(PressFolders(scan));
    // Each group's paths in order: which copy is the master does not matter here.
    TGroups groups = FolderGroups(scan);
    for (auto& group : groups)
        std::sort(group.begin(), group.end());
    std::sort(groups.begin(), groups.end());
    if (fast)
        EXPECT_EQ(groups, (TGroups{{"h/g", "h/i"}}));
    else
        EXPECT_EQ(groups, (TGroups{{"h/c", "h/d"}, {"h/g", "h/i"}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, DuplicateFoldersTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fast" : "Normal"; });

class DuplicateFoldersFastTest : public DuplicateFoldersTest
{
};

// A file that cannot be hashed marks its folder and every folder above it,
// also a parent that comes to the sub-folder after the sub-folder was
// compared by itself: the copies of such folders are never reported,
// whichever the order of the comparisons.
TEST_F(DuplicateFoldersFastTest, AFileThatCannotBeHashedMarksEveryFolderAboveIt)
{
    // Eight sets of three parents whose sub-folders hold a file that goes
    // before its whole content is read; the sizes vary, and with them the
    // order of the size index's entries. Of three sub-folders, the first two
    // are compared (and fail) by themselves, the last only by its parent.
    const QStringList sides = {QStringLiteral("p"), QStringLiteral("q"), QStringLiteral("r")};
    for (int k = 0; k < 8; ++k) {
        const QString p = QStringLiteral("m/p%1/").arg(k);
        const int badSize = 5000 + 53 * k;
        Write(p + QStringLiteral("f"), testutil::PseudoRandomBytes(1000 + 37 * k, 20 + k));
        Write(p + QStringLiteral("s/bad"), testutil::PseudoRandomBytes(badSize, 40 + k));
        Write(p + QStringLiteral("s/ok"), testutil::PseudoRandomBytes(3000 + 11 * k, 60 + k));
        // Of the same size, another first block: a files search reads the
        // first blocks of both, and no more.
        Write(p + QStringLiteral("decoy"), testutil::PseudoRandomBytes(badSize, 80 + k));
        Copy(QStringLiteral("m/p%1").arg(k), QStringLiteral("m/q%1").arg(k));
        Copy(QStringLiteral("m/p%1").arg(k), QStringLiteral("m/r%1").arg(k));
    }
    // The cache learns the first blocks of the files, each side in a search
    // of its own.
    for (const QString& side : sides) {
        QStringList parents;
        for (int k = 0; k < 8; ++k)
            parents << QStringLiteral("m/%1%2").arg(side).arg(k);
        Search(false, parents, Criteria());
    }
    // A pair that stays sound is still found.
    Write(QStringLiteral("m/good1/x"), testutil::PseudoRandomBytes(900, 99));
    Copy(QStringLiteral("m/good1"), QStringLiteral("m/good2"));
    TScan* scan = Search(true, {QStringLiteral("m")}, Criteria(true));
    // The files go after the identification recorded them: their first
    // blocks come from the cache, their whole content cannot be read.
    for (int k = 0; k < 8; ++k)
        for (const QString& side : sides)
            ASSERT_TRUE(QFile::remove(P(QStringLiteral("m/%1%2/s/bad").arg(side).arg(k))));
    ASSERT_TRUE(PressFolders(scan));
    EXPECT_EQ(FolderGroups(scan), (TGroups{{"m/good2", "m/good1"}}));
    EXPECT_GE(sink.Of(QStringLiteral("Open|CreateFile failed!")).size(), 16u);
}

// A stop while the folders are compared: no group, nothing delivered, and
// the button's next press runs the search again, walking the folders.
TEST_F(DuplicateFoldersFastTest, AStopGivesNoGroupAndTheNextPressRunsAgain)
{
    Write(QStringLiteral("s/a/x"), testutil::PseudoRandomBytes(5000, 1));
    Copy(QStringLiteral("s/a"), QStringLiteral("s/b"));
    TScan* scan = Search(true, {QStringLiteral("s")}, Criteria(true));
    // The folder search hashes the files itself (the files search read none):
    // it waits at its first file.
    sink.gated = QStringLiteral("Processing file");
    ClickFoldersButton(*scan, true);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return sink.Arrived(); }, 30000));
    scan->StopClick();
    sink.Open();
    ASSERT_TRUE(WaitFor(scan, eSStatus::Aboarted));
    EXPECT_FALSE(scan->DuplicateFolders()->HasRun());
    EXPECT_TRUE(FolderGroups(scan).empty());
    EXPECT_EQ(page.deliveries, 0);

    ASSERT_TRUE(PressFolders(scan));
    EXPECT_EQ(FolderGroups(scan), (TGroups{{"s/b", "s/a"}}));
    EXPECT_EQ(page.deliveries, 1);
}

class DuplicateFoldersNormalTest : public DuplicateFoldersTest
{
};

// The normal-mode walk takes hidden folders (which this identification left
// out), leaves out links to folders unless junctions are followed, ends a
// link loop, and logs a folder it cannot list.
TEST_F(DuplicateFoldersNormalTest, WhatTheWalkTakesAndLeavesOut)
{
    Write(QStringLiteral("w/a/.hidden/x"), testutil::PseudoRandomBytes(3000, 1));
    Write(QStringLiteral("w/a/y"), testutil::PseudoRandomBytes(4000, 2));
    Copy(QStringLiteral("w/a"), QStringLiteral("w/b"));
    // A link to a folder outside: through it, c holds what a and b hold.
    Write(QStringLiteral("w/c/y"), testutil::PseudoRandomBytes(4000, 2));
    Write(QStringLiteral("outside/x"), testutil::PseudoRandomBytes(3000, 1));
    ASSERT_EQ(::symlink(P(QStringLiteral("outside")).toUtf8().constData(),
                        P(QStringLiteral("w/c/.hidden")).toUtf8().constData()),
              0);
    // A root that goes before the folder search walks it.
    Write(QStringLiteral("gone/z"), testutil::PseudoRandomBytes(100, 3));

    const auto hiddenOff = [](sScanParams& params) { params.ScanHiddenFolders = false; };
    TScan* scan = Search(false, {QStringLiteral("w"), QStringLiteral("gone")}, Criteria(), hiddenOff);
    ASSERT_TRUE(QDir(P(QStringLiteral("gone"))).removeRecursively());
    ASSERT_TRUE(PressFolders(scan));
    EXPECT_EQ(FolderGroups(scan), (TGroups{{"w/b", "w/a"}}));
    EXPECT_EQ(sink.Count(QStringLiteral("Scan2|MakeSFolders|FindFirstFileEx Failed!|")
                         + QString::number(eLogLevel::Warning)),
              1u);
    const auto warnings = sink.Of(QStringLiteral("MakeSFolders|FindFirstFileEx Failed!"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].endsWith(u'|' + P(QStringLiteral("gone")))) << warnings[0].toStdString();

    // Junctions followed: c holds a's content through its link; a loop back
    // to the tree ends at the folder walked already, so b, which holds the
    // loop, is not taken whole and is nobody's copy; its sub-folder is.
    ASSERT_EQ(::symlink(P(QStringLiteral("w")).toUtf8().constData(), P(QStringLiteral("w/b/loop")).toUtf8().constData()),
              0);
    const auto junctions = [](sScanParams& params) { params.FollowJunctionPoints = true; };
    TScan* again = Search(false, {QStringLiteral("w")}, Criteria(), junctions);
    ASSERT_TRUE(PressFolders(again));
    EXPECT_EQ(FolderGroups(again), (TGroups{{"w/c", "w/a"}, {"w/c/.hidden", "w/a/.hidden", "w/b/.hidden"}}));
}

// Progress in normal mode: from 0 to twice the folders the identification
// found, the walk filling the first part.
TEST_F(DuplicateFoldersNormalTest, ProgressRunsToTwiceTheFoldersFound)
{
    Write(QStringLiteral("g/a/x"), testutil::PseudoRandomBytes(5000, 1));
    Copy(QStringLiteral("g/a"), QStringLiteral("g/b"));
    TScan* scan = Search(false, {QStringLiteral("g")}, Criteria(true));
    ASSERT_EQ(scan->FoldersFound(), 3);
    std::int32_t done = -1;
    std::int32_t total = -1;
    scan->DuplicateFolders()->GetProgress(done, total);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(total, 6);
    sink.gated = QStringLiteral("Processing file");
    ClickFoldersButton(*scan, true);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return sink.Arrived(); }, 30000));
    // Walked (3 folders) and indexed (2 entries), comparing.
    scan->DuplicateFolders()->GetProgress(done, total);
    EXPECT_EQ(total, 6);
    EXPECT_GE(done, 3);
    EXPECT_LE(done, 6);
    sink.Open();
    ASSERT_TRUE(WaitFor(scan, eSStatus::Ended));
    EXPECT_EQ(FolderGroups(scan), (TGroups{{"g/b", "g/a"}}));
}

// The records the walks make: empty files are not listed, totals add up in
// 64 bits through the sub-folders, a record without content goes, and
// several walking threads record at once.
TEST(DuplicateFoldersRecords, TotalsEmptyRecordsAndThreads)
{
    TDuplicateFolders search(nullptr, nullptr, true);
    const auto entry = [](const char16_t* name, std::uint64_t size) {
        WIN32_FIND_DATAW data;
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        attributes.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        attributes.nFileSizeHigh = std::uint32_t(size >> 32);
        attributes.nFileSizeLow = std::uint32_t(size);
        return MakeFindData(data, attributes, name);
    };
    SFolder* top = search.AddFolder(QStringLiteral("/r"), entry(u"r", 0), 0, false);
    SFolder* sub = search.AddFolder(QStringLiteral("/r/s"), entry(u"s", 0), 1, false);
    const std::uint64_t big = 3ull << 30;
    search.AddFile(sub, entry(u"a", big));
    search.AddFile(sub, entry(u"b", big));
    search.AddFile(sub, entry(u"empty", 0));
    search.AddSubFolder(top, sub);
    search.AddFile(top, entry(u"c", 7));
    SFolder* hollow = search.AddFolder(QStringLiteral("/r/h"), entry(u"h", 0), 1, false);
    search.AddFile(hollow, entry(u"e", 0));
    EXPECT_EQ(sub->files.count, 2);
    EXPECT_EQ(sub->entry.size, 2 * big);
    EXPECT_EQ(top->entry.size, 2 * big + 7);
    EXPECT_FALSE(search.RemoveFolderIfEmpty(sub));
    EXPECT_FALSE(search.RemoveFolderIfEmpty(nullptr));
    EXPECT_TRUE(search.RemoveFolderIfEmpty(hollow));
    EXPECT_EQ(search.Folders(), (std::vector<SFolder*>{top, sub}));

    // Four walks at once, each a chain of folders with a file in each.
    constexpr int kDepth = 2000;
    std::vector<std::thread> walks;
    for (int t = 0; t < 4; ++t)
        walks.emplace_back([&, t] {
            SFolder* parent = search.AddFolder(QStringLiteral("/w%1").arg(t), entry(u"w", 0), 0, false);
            for (int i = 0; i < kDepth; ++i) {
                SFolder* child = search.AddFolder(QStringLiteral("/w%1/%2").arg(t).arg(i), entry(u"c", 0), 1, false);
                search.AddFile(child, entry(u"f", 1));
                search.AddFile(parent, entry(u"g", 2));
                search.AddSubFolder(parent, child);
                SFolder* gone = search.AddFolder(QStringLiteral("/w%1/x%2").arg(t).arg(i), entry(u"x", 0), 1, false);
                search.RemoveFolderIfEmpty(gone);
            }
        });
    for (std::thread& walk : walks)
        walk.join();
    ASSERT_EQ(search.Folders().size(), 2u + 4u * (kDepth + 1));
    for (const SFolder* folder : search.Folders())
        if (folder->level == 0 && folder->path.startsWith(QStringLiteral("/w"))) {
            EXPECT_EQ(folder->subFolders.count, kDepth);
            EXPECT_EQ(folder->entry.size, std::uint64_t(3 * kDepth));
        }
}

} // namespace
} // namespace scantest
