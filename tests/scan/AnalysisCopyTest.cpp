// The analysis copies of archive members and portable-device files in the
// cache folder: their paths, when they are made, reused or refused, and
// what a failure leaves; the stripe pictures' names.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <functional>
#include <map>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <chrono>
#include <gtest/gtest.h>

#include "ScanItemFixture.h"
#include "scan/ArchiveBatches.h"
#include "common/FolderPhones.h"
#include "common/TarBytes.h"
#include "common/TestUtil.h"
#include "devices/Zip.h"
#include "devices/ZipCopies.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"
#include "mediabase/BitmapEx.h"
#include "platform/ExceptionEx.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"

namespace scantest {
namespace {

void WriteBytes(const QString& path, qint64 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(size, 'x'));
}

// An archive whose members extract as files of a fixed size.
class TExtractingZip : public TZip
{
public:
    // handed: what each extraction was handed, its listed size and its wait for a slot.
    TExtractingZip(int* calls, int result, qint64 size, std::vector<std::pair<std::uint64_t, int>>* handed)
        : calls_(calls), result_(result), size_(size), handed_(handed)
    {
    }
    int List(int) override { return 0; }
    const TZipEntry* FindEntry(const QString&) const override { return nullptr; }
    int ExtractTo(const QString& inner, const QString& folder) override
    {
        ++*calls_;
        handed_->emplace_back(listedSize_, slotWaitMs_);
        if (result_ != 0)
            return result_;
        WriteBytes(folder + u'/' + inner.mid(inner.lastIndexOf(u'/') + 1), size_);
        return 0;
    }

private:
    int* calls_;
    int result_;
    qint64 size_;
    std::vector<std::pair<std::uint64_t, int>>* handed_;
};

class AnalysisCopyTest : public ScanItemTest
{
protected:
    void Remake()
    {
        device.reset();
        pool.reset();
        sScanServices services = Services();
        services.log = &errors;
        services.cacheFolder = root.filePath(QStringLiteral("Cache"));
        services.wpd = phone.Maker();
        services.zipFactory = [this](const QString&) -> std::unique_ptr<TZip> {
            return std::make_unique<TExtractingZip>(&extractions, extractResult, extractedSize, &handed);
        };
        scan = std::make_unique<TScanRecord>(NoTextCriteria(), sScanParams(), services);
        pool = std::make_unique<TGroupPool>(scan.get(), 1);
        device = std::make_unique<TGroopPoolDevice>(pool.get());
    }
    void SetUp() override
    {
        ScanItemTest::SetUp();
        Remake();
    }    // The archive tool's setup in the test's folders, the copies holding at
    // most cap bytes.
    sZipSetup ToolSetup(const QString& tool, std::int64_t cap) const
    {
        sZipSetup setup;
        setup.toolPath = tool;
        setup.workingFolder = root.path();
        setup.tempFolder = root.filePath(QStringLiteral("Temp"));
        setup.cacheFolder = root.filePath(QStringLiteral("Cache"));
        setup.cacheCap = cap;
        return setup;
    }
    // The search made anew with the archive tool's objects of the setup
    // (each counted in made, when given), and the members of an archive,
    // one item a name of the listed size, gathered in their order for the
    // pool's run.
    std::vector<std::unique_ptr<TScanItem>> ToolRun(const sZipSetup& setup, const QString& archive,
                                                    const QStringList& names, std::uint64_t size,
                                                    int* made = nullptr)
    {
        device.reset();
        pool.reset();
        sScanServices services = Services();
        services.log = &errors;
        services.cacheFolder = setup.cacheFolder;
        services.zipFactory = [setup, made](const QString& path) -> std::unique_ptr<TZip> {
            if (made != nullptr)
                ++*made;
            return std::make_unique<TZipTool>(path, setup);
        };
        scan = std::make_unique<TScanRecord>(NoTextCriteria(), sScanParams(), services);
        pool = std::make_unique<TGroupPool>(scan.get(), 1);
        device = std::make_unique<TGroopPoolDevice>(pool.get());
        std::vector<std::unique_ptr<TScanItem>> members;
        for (const QString& name : names)
            members.push_back(Member(archive, name, size));
        scan->ArchiveBatches().PrepareOnce(pool.get(), 1, [&](std::vector<TScanItem*>& gathered) {
            for (const auto& member : members)
                gathered.push_back(member.get());
        });
        return members;
    }

    std::unique_ptr<TScanItem> Member(const QString& archive, const QString& inner, std::uint64_t size,
                                      std::uint64_t listedTime = kTime)
    {
        const qsizetype slash = inner.lastIndexOf(u'/');
        const QString folder = slash < 0 ? archive : archive + u'/' + inner.left(slash);
        sFoundFile found = Found(folder, inner.mid(slash + 1), size, listedTime);
        found.archiveLength = std::int16_t(archive.size());
        found.archiveByte = 1;
        return std::make_unique<TScanItem>(found, device.get(), pool.get(), true);
    }
    // The item of the device's file DCIM/<name>.
    std::unique_ptr<TScanItem> PhoneFile(const QString& name, std::uint64_t size)
    {
        sFoundFile found = Found(QStringLiteral("#Phone/DCIM"), name, size);
        found.wpdSource = new WpdObjectRef{QStringLiteral("Phone"), QStringLiteral("DCIM/") + name,
                                           QStringLiteral("#Phone/DCIM"), 0};
        return std::make_unique<TScanItem>(found, device.get(), pool.get(), true);
    }
    QString PhoneCopy(const QString& name) const
    {
        return Cache(QStringLiteral("WPD/") + HashTextHex(QStringLiteral("#Phone/DCIMDCIM/") + name, false) + u'/'
                     + name);
    }
    QString Cache(const QString& sub) const { return root.filePath(QStringLiteral("Cache/")) + sub; }
    // The folder of the copies of the archive's members in its state now.
    QString CopyFolder(const QString& archive) const
    {
        return ArchiveCopyFolder(root.filePath(QStringLiteral("Cache")), archive, GetFileStamp(archive));
    }

    TErrorLog errors;
    testutil::TFolderPhones phone;
    int extractions = 0;
    int extractResult = 0;
    qint64 extractedSize = 3;
    std::vector<std::pair<std::uint64_t, int>> handed;
};

TEST_F(AnalysisCopyTest, HashedFolderNames)
{
    const QString text = QStringLiteral("/data/pack.zip");
    const QString low = HashTextHex(text, false);
    EXPECT_EQ(low.size(), 16);
    EXPECT_EQ(low, low.toUpper());
    EXPECT_TRUE(HashTextHex(text, true).startsWith(low));
    EXPECT_EQ(HashTextHex(text, true).size(), 32);
    // The text is hashed as it is: no case folding.
    EXPECT_NE(HashTextHex(QStringLiteral("/data/Pack.zip"), false), low);
}

TEST_F(AnalysisCopyTest, ArchiveMembersAreExtractedOnceIntoTheirArchivesFolder)
{
    const QString one = QStringLiteral("/data/one.zip");
    const QString two = QStringLiteral("/data/two.zip");
    auto a = Member(one, QStringLiteral("inner/dir/a.txt"), 3);
    auto b = Member(one, QStringLiteral("b.txt"), 3);
    auto c = Member(two, QStringLiteral("inner/dir/a.txt"), 3);
    const QString pathA = CacheFile4Analysis(a.get(), true, nullptr);
    EXPECT_EQ(pathA, CopyFolder(one) + QStringLiteral("/inner/dir/a.txt"));
    EXPECT_TRUE(pathA.startsWith(Cache(QStringLiteral("ZIP/") + HashTextHex(one, false) + u'/')));
    EXPECT_EQ(QFileInfo(pathA).size(), 3);
    EXPECT_EQ(a->Archive()->extractionState, 1);
    // The copy keeps its member's listed time.
    FILETIME creation;
    FILETIME access;
    FILETIME written;
    ASSERT_TRUE(GetFileTimes(pathA, creation, access, written));
    EXPECT_EQ(std::int64_t(FileTimeToUInt64(written)), a->ContentWriteTime());
    // Members of one archive share its folder; another archive has its own.
    const QString pathB = CacheFile4Analysis(b.get(), true, nullptr);
    EXPECT_EQ(pathB, CopyFolder(one) + QStringLiteral("/b.txt"));
    const QString pathC = CacheFile4Analysis(c.get(), true, nullptr);
    EXPECT_NE(pathC, pathA);
    EXPECT_TRUE(pathC.endsWith(QStringLiteral("/inner/dir/a.txt")));
    EXPECT_EQ(extractions, 3);
    // No temporary is left beside the copies.
    EXPECT_EQ(QDir(QFileInfo(pathA).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("a.txt")});

    // State 1 or no copy flag: nothing is looked at again.
    EXPECT_EQ(CacheFile4Analysis(a.get(), true, nullptr), pathA);
    EXPECT_EQ(CacheFile4Analysis(Member(one, QStringLiteral("new.txt"), 3).get(), false, nullptr),
              CopyFolder(one) + QStringLiteral("/new.txt"));
    EXPECT_EQ(extractions, 3);

    // The next search finds a copy of the right size.
    auto again = Member(one, QStringLiteral("inner/dir/a.txt"), 3);
    EXPECT_EQ(CacheFile4Analysis(again.get(), true, nullptr), pathA);
    EXPECT_EQ(again->Archive()->extractionState, 1);
    EXPECT_EQ(extractions, 3);
    // Of another size: made again.
    extractedSize = 9;
    auto grown = Member(one, QStringLiteral("inner/dir/a.txt"), 9);
    EXPECT_EQ(CacheFile4Analysis(grown.get(), true, nullptr), pathA);
    EXPECT_EQ(QFileInfo(pathA).size(), 9);
    EXPECT_EQ(extractions, 4);
    // An unknown size takes any copy there is...
    auto unknown = Member(one, QStringLiteral("inner/dir/a.txt"), ~0ull);
    EXPECT_EQ(CacheFile4Analysis(unknown.get(), true, nullptr), pathA);
    EXPECT_EQ(extractions, 4);
    // ... and extracts only when there is none.
    auto unknownNew = Member(one, QStringLiteral("inner/c.txt"), ~0ull);
    EXPECT_TRUE(QFileInfo::exists(CacheFile4Analysis(unknownNew.get(), true, nullptr)));
    EXPECT_EQ(extractions, 5);
    EXPECT_TRUE(errors.entries.empty());
}

// A copy belongs to the archive in the state it was made from: an archive
// written since, or replaced by an older-dated one of the same names and
// sizes (a restore from a backup, cp -p), has its members made again, in a
// folder of its own state, and the copies of its former states go; a copy
// of the member at another listed time is made again as well.
TEST_F(AnalysisCopyTest, ACopyOfAnotherStateOfItsArchiveIsMadeAgain)
{
    const QString archive = root.filePath(QStringLiteral("pack.zip"));
    WriteBytes(archive, 10);
    const auto setArchiveTime = [&](const QString& path, const QDateTime& time) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    setArchiveTime(archive, QDateTime::currentDateTimeUtc().addSecs(-3600));
    auto first = Member(archive, QStringLiteral("a.txt"), 3);
    const QString path = CacheFile4Analysis(first.get(), true, nullptr);
    EXPECT_EQ(extractions, 1);
    // The archive unchanged: the copy serves the next search.
    auto unchanged = Member(archive, QStringLiteral("a.txt"), 3);
    EXPECT_EQ(CacheFile4Analysis(unchanged.get(), true, nullptr), path);
    EXPECT_EQ(extractions, 1);
    // The member listed at another time.
    auto retimed = Member(archive, QStringLiteral("a.txt"), 3, kTime + 1);
    EXPECT_EQ(CacheFile4Analysis(retimed.get(), true, nullptr), path);
    EXPECT_EQ(extractions, 2);
    // Written since; then replaced by a copy of an earlier date, of the
    // same size.
    const QString copy = root.filePath(QStringLiteral("restored.zip"));
    WriteBytes(copy, 10);
    setArchiveTime(copy, QDateTime::currentDateTimeUtc().addSecs(-7200));
    const std::vector<std::function<void()>> changes{
        [&] { setArchiveTime(archive, QDateTime::currentDateTimeUtc().addSecs(3600)); },
        [&] { ASSERT_TRUE(QFile::remove(archive) && QFile::rename(copy, archive)); },
    };
    QString before = path;
    for (const auto& change : changes) {
        change();
        auto member = Member(archive, QStringLiteral("a.txt"), 3);
        const QString made = CacheFile4Analysis(member.get(), true, nullptr);
        EXPECT_NE(made, before);
        EXPECT_EQ(made, CopyFolder(archive) + QStringLiteral("/a.txt"));
        EXPECT_EQ(member->Archive()->extractionState, 1);
        EXPECT_FALSE(QFileInfo::exists(before));
        before = made;
    }
    EXPECT_EQ(extractions, 4);
    EXPECT_EQ(QDir(QFileInfo(QFileInfo(before).path()).path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_TRUE(errors.entries.empty());
}

TEST_F(AnalysisCopyTest, FailedAndRefusedExtractions)
{
    extractResult = 5;
    Remake();
    auto a = Member(QStringLiteral("/data/one.zip"), QStringLiteral("x/a.txt"), 3);
    const QString path = CacheFile4Analysis(a.get(), true, nullptr);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(a->Archive()->extractionState, 255);
    EXPECT_EQ(a->row.state, 3);
    EXPECT_FALSE(a->IsWorkable());
    EXPECT_EQ(errors.entries, std::vector<QString>{QStringLiteral("CacheFile4Analysis|Zip file extract failed!|")
                                                   + a->ToText(2) + QStringLiteral(" => ") + path
                                                   + QStringLiteral(" Error=5")});
    // Not tried again in this search.
    CacheFile4Analysis(a.get(), true, nullptr);
    EXPECT_EQ(extractions, 1);

    // A member whose inner path climbs out of the copy folder is refused
    // before anything is written.
    extractResult = 0;
    Remake();
    for (const QString& inner : {QStringLiteral("../../escape.txt"), QStringLiteral("x/./a.txt")}) {
        auto evil = Member(QStringLiteral("/data/evil.zip"), inner, 3);
        CacheFile4Analysis(evil.get(), true, nullptr);
        EXPECT_EQ(evil->Archive()->extractionState, 255) << inner.toStdString();
        EXPECT_EQ(evil->row.state, 3);
    }
    EXPECT_EQ(extractions, 1);
    EXPECT_FALSE(QFileInfo::exists(Cache(QStringLiteral("escape.txt"))));

    // A copy refused for want of room (on the volume, under the cap, or
    // beside other processes' copies) is told apart from a damaged member,
    // and says which limit refused it.
    for (const auto& [code, refusal] :
         {std::pair{5, int(eCopyRefusal::None)}, std::pair{int(eZipResult::LowSpace), int(eCopyRefusal::Volume)},
          std::pair{int(ERROR_DISK_FULL), int(eCopyRefusal::Cap)},
          std::pair{int(eZipResult::OthersHold), int(eCopyRefusal::Others)}}) {
        extractResult = code;
        Remake();
        auto m = Member(QStringLiteral("/data/room.zip"), QStringLiteral("m%1.txt").arg(code), 3);
        CacheFile4Analysis(m.get(), true, nullptr);
        EXPECT_EQ(m->row.state, 3) << code;
        EXPECT_EQ(ArchiveCopyRefusal(m.get()), refusal) << code;
    }
}

// The archive object is handed the member's listed size, which bounds what
// it extracts, and a window's bound on the wait for a slot. A copy gone
// since it was made is made again; a stop, or no slot within the window's
// wait, leaves the member as it was, to be extracted later.
TEST_F(AnalysisCopyTest, WhatAnExtractionIsHandedAndWhatAStopLeaves)
{
    const QString archive = QStringLiteral("/data/one.zip");
    auto a = Member(archive, QStringLiteral("a.txt"), 3);
    auto plain = Item(QStringLiteral("/p"), QStringLiteral("p.txt"), 3);
    EXPECT_FALSE(AnalysisCopyPending(plain.get()));
    EXPECT_TRUE(AnalysisCopyPending(a.get()));
    const QString path = CacheFile4Analysis(a.get(), true, nullptr);
    EXPECT_FALSE(AnalysisCopyPending(a.get()));
    EXPECT_EQ(handed, (std::vector<std::pair<std::uint64_t, int>>{{3, -1}}));
    // Gone since (purged, or deleted to keep the cache within its cap).
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(AnalysisCopyPending(a.get()));
    EXPECT_EQ(CacheFile4Analysis(a.get(), true, nullptr, 500), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(handed.back(), (std::pair<std::uint64_t, int>{3, 500}));
    EXPECT_EQ(extractions, 2);

    for (const int code : {ERROR_CANCELLED, int(eZipResult::NoSlot)}) {
        extractResult = code;
        Remake();
        auto b = Member(archive, QStringLiteral("b.txt"), 3);
        CacheFile4Analysis(b.get(), true, nullptr);
        EXPECT_EQ(b->Archive()->extractionState, 0) << code;
        EXPECT_NE(b->row.state, 3);
        EXPECT_TRUE(AnalysisCopyPending(b.get()));
    }
    EXPECT_TRUE(errors.entries.empty());
    // A failure is no longer pending: nothing more comes of waiting.
    extractResult = ERROR_FILE_TOO_LARGE;
    Remake();
    auto c = Member(archive, QStringLiteral("c.txt"), 3);
    CacheFile4Analysis(c.get(), true, nullptr);
    EXPECT_EQ(c->Archive()->extractionState, 255);
    EXPECT_FALSE(AnalysisCopyPending(c.get()));
}

// An archive whose batch extraction makes each member named in its table
// (the member's inner path: its result), as one run of the tool would.
class TBatchZip : public TExtractingZip
{
public:
    TBatchZip(int* calls, int* batches, const std::map<QString, int>* results,
              std::vector<std::pair<std::uint64_t, int>>* handed)
        : TExtractingZip(calls, 0, 3, handed), batches_(batches), results_(results)
    {
    }
    void ExtractMembersTo(const std::vector<sZipMember>& members, const QString& destination,
                          std::vector<int>& results) override
    {
        ++*batches_;
        results.clear();
        for (const sZipMember& member : members) {
            const auto found = results_->find(member.innerPath);
            const int result = found != results_->end() ? found->second : kZipNotTried;
            if (result == 0)
                WriteBytes(destination + u'/' + member.innerPath, qint64(member.size));
            results.push_back(result);
        }
    }

private:
    int* batches_;
    const std::map<QString, int>* results_;
};

// An archive whose runs make every member asked for, a window of three
// members at a time.
class TWindowZip : public TExtractingZip
{
public:
    TWindowZip(int* calls, std::atomic<int>* runs, std::vector<std::pair<std::uint64_t, int>>* handed)
        : TExtractingZip(calls, 0, 100, handed), runs_(runs)
    {
    }
    std::uint64_t BatchBytes() const override { return 300; }
    void ExtractMembersTo(const std::vector<sZipMember>& members, const QString& destination,
                          std::vector<int>& results) override
    {
        ++*runs_;
        results.clear();
        QDir().mkpath(destination);
        for (const sZipMember& member : members) {
            WriteBytes(destination + u'/' + member.innerPath, qint64(member.size));
            results.push_back(0);
        }
    }

private:
    std::atomic<int>* runs_;
};

// The search's two readers of one queue, one of which reads no more: it
// leaves before the queue is gathered, after it read its share, or as a
// stop ends its read; the other reads 23 members back from the last, out of
// the queue's order. No read waits out the stall time of the program's
// queues (2 s): once the first reader left, no other read is coming.
TEST_F(AnalysisCopyTest, AReaderThatLeftIsWaitedForNoMore)
{
    enum class eLeaves { Early, Late, ByAStop };
    for (const auto& [what, leaves] : {std::pair{"before the queue is gathered", eLeaves::Early},
                                       std::pair{"after its share", eLeaves::Late},
                                       std::pair{"as a stop ends its read", eLeaves::ByAStop}}) {
        SCOPED_TRACE(what);
        device.reset();
        pool.reset();
        std::atomic<int> runs{0};
        sScanServices services = Services();
        services.log = &errors;
        services.cacheFolder = root.filePath(QStringLiteral("Cache"));
        services.zipFactory = [&](const QString&) -> std::unique_ptr<TZip> {
            return std::make_unique<TWindowZip>(&extractions, &runs, &handed);
        };
        scan = std::make_unique<TScanRecord>(NoTextCriteria(), sScanParams(), services);
        pool = std::make_unique<TGroupPool>(scan.get(), 1);
        device = std::make_unique<TGroopPoolDevice>(pool.get());
        const QString archive = QStringLiteral("/data/") + QString::number(int(leaves)) + QStringLiteral(".zip");
        std::vector<std::unique_ptr<TScanItem>> members;
        for (int i = 0; i < 24; ++i)
            members.push_back(Member(archive, QStringLiteral("m%1.bin").arg(i, 2, 10, QLatin1Char('0')), 100));
        TArchiveBatches& batches = scan->ArchiveBatches();
        const auto gather = [&] {
            batches.PrepareOnce(pool.get(), 2, [&](std::vector<TScanItem*>& gathered) {
                for (const auto& member : members)
                    gathered.push_back(member.get());
            });
        };
        // The first reader, on a thread of its own as a worker is.
        std::thread first([&] {
            if (leaves == eLeaves::Early) {
                batches.Leave(pool.get());
                return;
            }
            gather();
            std::atomic<bool> stop{leaves == eLeaves::ByAStop};
            CacheFile4Analysis(members[0].get(), true, &stop);
            ArchiveCopyRead(members[0].get());
            batches.Leave(pool.get());
        });
        first.join();
        gather();
        const auto started = std::chrono::steady_clock::now();
        for (std::size_t i = members.size(); i-- > 1;) {
            EXPECT_TRUE(QFileInfo::exists(CacheFile4Analysis(members[i].get(), true, nullptr))) << i;
            ArchiveCopyRead(members[i].get());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
        EXPECT_LT(runs.load(), 23);
        batches.Leave(pool.get());
        batches.Clear();
    }
}

// The members waiting for their archive's batch are made in one run; a
// member the batch failed gets its own failure, even when a member before
// it in the batch was left out because its copy was current.
TEST_F(AnalysisCopyTest, ABatchGivesEachMemberItsOwnResult)
{
    int batches = 0;
    const std::map<QString, int> results{{QStringLiteral("b.txt"), ERROR_FILE_INVALID},
                                         {QStringLiteral("c.txt"), 0}};
    sScanServices services = Services();
    services.log = &errors;
    services.cacheFolder = root.filePath(QStringLiteral("Cache"));
    services.zipFactory = [&](const QString&) -> std::unique_ptr<TZip> {
        return std::make_unique<TBatchZip>(&extractions, &batches, &results, &handed);
    };
    scan = std::make_unique<TScanRecord>(NoTextCriteria(), sScanParams(), services);
    pool = std::make_unique<TGroupPool>(scan.get(), 1);
    device = std::make_unique<TGroopPoolDevice>(pool.get());

    const QString archive = QStringLiteral("/data/one.zip");
    auto a = Member(archive, QStringLiteral("a.txt"), 3);
    auto b = Member(archive, QStringLiteral("b.txt"), 3);
    auto c = Member(archive, QStringLiteral("c.txt"), 3);
    // a's copy is there already, made from its member.
    const QString folder = CopyFolder(archive);
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteBytes(folder + QStringLiteral("/a.txt"), 3);
    const FILETIME listed = UInt64ToFileTime(std::uint64_t(a->ContentWriteTime()));
    ASSERT_EQ(SetFileTimes(folder + QStringLiteral("/a.txt"), nullptr, nullptr, &listed), 0);
    scan->ArchiveBatches().PrepareOnce(pool.get(), 1, [&](std::vector<TScanItem*>& members) {
        members = {a.get(), b.get(), c.get()};
    });

    EXPECT_TRUE(QFileInfo::exists(CacheFile4Analysis(c.get(), true, nullptr)));
    EXPECT_EQ(c->Archive()->extractionState, 1);
    EXPECT_EQ(CacheFile4Analysis(a.get(), true, nullptr), folder + QStringLiteral("/a.txt"));
    EXPECT_EQ(a->Archive()->extractionState, 1);
    CacheFile4Analysis(b.get(), true, nullptr);
    EXPECT_EQ(b->Archive()->extractionState, 255);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(extractions, 0);
    ASSERT_EQ(errors.entries.size(), 1u);
    EXPECT_TRUE(errors.entries[0].endsWith(QStringLiteral(" Error=") + QString::number(ERROR_FILE_INVALID)))
        << errors.entries[0].toStdString();
    scan->ArchiveBatches().Clear();
}

// A batch takes no more members than half the cache's room holds; the
// others wait for a batch of their own, asked for by the first of them to be
// read, so that no copy is made twice: five members of which two fit make
// three runs of the tool, each member with its own bytes, without a failure.
TEST_F(AnalysisCopyTest, ABatchTakesWhatHalfTheCachesRoomHolds)
{
    const QString tool = Get7zExePath();
    if (tool.isEmpty())
        GTEST_SKIP() << "the archive tool is not installed";
    const QString archive = root.filePath(QStringLiteral("big.tar"));
    const QStringList names{QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin"),
                            QStringLiteral("d.bin"), QStringLiteral("e.bin")};
    std::vector<testutil::sTarMember> entries;
    for (qsizetype i = 0; i < names.size(); ++i)
        entries.emplace_back(names[i].toUtf8(), testutil::PseudoRandomBytes(1800, std::uint64_t(i) + 1));
    ASSERT_TRUE(testutil::WriteBytes(archive.toUtf8(), testutil::MakeTar(entries)));
    // Room for four copies and a bit: each batch takes two members.
    const sZipSetup setup = ToolSetup(tool, 7500);
    int archives = 0;
    const std::vector<std::unique_ptr<TScanItem>> members = ToolRun(setup, archive, names, 1800, &archives);

    const QString folder = CopyFolder(archive);
    CacheFile4Analysis(members[0].get(), true, nullptr);
    EXPECT_EQ(testutil::FilesBelow(folder).size(), 2u);
    // Each member is read as a worker reads it: its copy need not stay after.
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QString path = CacheFile4Analysis(members[std::size_t(i)].get(), true, nullptr);
        EXPECT_EQ(path, folder + u'/' + names[i]);
        EXPECT_EQ(testutil::ReadBytes(path.toUtf8()), entries[std::size_t(i)].content);
        EXPECT_EQ(members[std::size_t(i)]->Archive()->extractionState, 1);
        ArchiveCopyRead(members[std::size_t(i)].get());
    }
    // One archive object for the queue's window, one for each of three
    // batches, and no member made alone.
    EXPECT_EQ(archives, 4);
    EXPECT_TRUE(errors.entries.empty()) << (errors.entries.empty() ? std::string() : errors.entries[0].toStdString());
    scan->ArchiveBatches().Clear();
}

// Four readers take the members of one archive through its queue, in
// windows of a few members, and are stopped midway: each returns, no run
// of the tool is left (no child process, no work folder), and once the run
// ends no copy is kept and no room is held.
TEST_F(AnalysisCopyTest, AStopMidwayLeavesNoRunNoKeptCopyAndNoWaitingReader)
{
    const QString tool = Get7zExePath();
    if (tool.isEmpty())
        GTEST_SKIP() << "the archive tool is not installed";
    const QString archive = root.filePath(QStringLiteral("many.tar"));
    std::vector<testutil::sTarMember> entries;
    constexpr int kMembers = 48;
    constexpr std::uint64_t kSize = 512 << 10;
    for (int i = 0; i < kMembers; ++i)
        entries.emplace_back(QStringLiteral("m%1.bin").arg(i, 2, 10, QLatin1Char('0')).toUtf8(),
                             testutil::PseudoRandomBytes(int(kSize), std::uint64_t(i) + 7));
    ASSERT_TRUE(testutil::WriteBytes(archive.toUtf8(), testutil::MakeTar(entries)));
    const sZipSetup setup = ToolSetup(tool, std::int64_t(8 * kSize)); // windows of four members
    QStringList names;
    for (const auto& entry : entries)
        names.append(QString::fromUtf8(entry.name));
    const std::vector<std::unique_ptr<TScanItem>> members = ToolRun(setup, archive, names, kSize);
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable signal;
    int read = 0;
    int ended = 0;
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&, r] {
            for (int i = r; i < kMembers && !stop; i += 4) {
                TScanItem* item = members[std::size_t(i)].get();
                const QString path = CacheFile4Analysis(item, true, &stop);
                const bool made = item->Archive()->extractionState == 1
                                  && testutil::ReadBytes(path.toUtf8()) == entries[std::size_t(i)].content;
                ArchiveCopyRead(item);
                std::lock_guard<std::mutex> guard(lock);
                read += made ? 1 : 0;
                signal.notify_all();
            }
            std::lock_guard<std::mutex> guard(lock);
            ++ended;
            signal.notify_all();
        });
    {
        std::unique_lock<std::mutex> guard(lock);
        signal.wait(guard, [&] { return read >= kMembers / 4 || ended == 4; });
    }
    stop = true;
    bool allEnded = false;
    {
        std::unique_lock<std::mutex> guard(lock);
        allEnded = signal.wait_for(guard, std::chrono::seconds(60), [&] { return ended == 4; });
    }
    EXPECT_TRUE(allEnded) << "readers still waiting after the stop";
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_LT(read, kMembers);
    // No run left: no child of this process, no work folder of a run.
    int children = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == QCoreApplication::applicationPid())
            ++children;
    }
    EXPECT_EQ(children, 0);
    for (QDirIterator it(root.filePath(QStringLiteral("Cache")), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        EXPECT_FALSE(it.next().contains(QStringLiteral("/.zip-"))) << it.filePath().toStdString();
    scan->ArchiveBatches().Clear();
    EXPECT_FALSE(CopyRoomsHeld());
}

TEST_F(AnalysisCopyTest, PortableDeviceFilesAreCopiedOnceAndFailuresRaise)
{
    phone.Write(QStringLiteral("DCIM/p.jpg"), "1234567");
    auto item = PhoneFile(QStringLiteral("p.jpg"), 7);
    EXPECT_TRUE(AnalysisCopyPending(item.get()));
    const QString path = CacheFile4Analysis(item.get(), true, nullptr);
    EXPECT_FALSE(AnalysisCopyPending(item.get()));
    EXPECT_EQ(path, PhoneCopy(QStringLiteral("p.jpg")));
    EXPECT_EQ(QFileInfo(path).size(), 7);
    EXPECT_EQ(item->WpdSource()->flag, 1);
    EXPECT_EQ(item->GetAnalysisPath(), path);
    EXPECT_EQ(phone.hooks->Calls(eWpdCall::GetStream), 1);

    // A copy of the right size is used without the device.
    auto again = PhoneFile(QStringLiteral("p.jpg"), 7);
    EXPECT_EQ(CacheFile4Analysis(again.get(), true, nullptr), path);
    EXPECT_EQ(again->WpdSource()->flag, 1);
    EXPECT_EQ(phone.hooks->Calls(eWpdCall::GetStream), 1);

    // Not connected: the path without a copy, nothing logged.
    sFoundFile found = Found(QStringLiteral("#Camera/DCIM"), QStringLiteral("c.jpg"), 7);
    found.wpdSource = new WpdObjectRef{QStringLiteral("Camera"), QStringLiteral("DCIM/c.jpg"), QString(), 0};
    TScanItem absent(found, device.get(), pool.get(), true);
    EXPECT_FALSE(QFileInfo::exists(CacheFile4Analysis(&absent, true, nullptr)));
    EXPECT_EQ(absent.WpdSource()->flag, 0);
    EXPECT_TRUE(errors.entries.empty());

    // The copy's folder cannot be made: a file stands in its place.
    phone.Write(QStringLiteral("DCIM/q.jpg"), "1234567");
    const QString blocked = QFileInfo(PhoneCopy(QStringLiteral("q.jpg"))).path();
    WriteBytes(blocked, 1);
    auto noFolder = PhoneFile(QStringLiteral("q.jpg"), 7);
    EXPECT_THROW(CacheFile4Analysis(noFolder.get(), true, nullptr), ExceptionEx);
    EXPECT_EQ(noFolder->WpdSource()->flag, 255);
    EXPECT_EQ(errors.entries, std::vector<QString>{QStringLiteral("CacheFile4Analysis|Wpd file copy failed! Folder creation failed!|Folder=")
                                                   + blocked + QStringLiteral(" File=") + noFolder->ToText(2)});

    // The object does not open (gone from the device), or its copy ends
    // short of the size the device announced: logged, raised, marked, and
    // no partial file left.
    phone.Write(QStringLiteral("DCIM/r.jpg"), "1234567");
    struct sCase
    {
        const char* what;
        QString name;
        std::int64_t announced;
    };
    for (const sCase& c : {sCase{"gone", QStringLiteral("none.jpg"), -1}, sCase{"short", QStringLiteral("r.jpg"), 9}}) {
        phone.hooks->onValues = [&c](const QString&, sWpdValues& values) {
            if (c.announced >= 0 && values.size.Read())
                values.size.value = c.announced;
            return eWpdResult::Ok;
        };
        errors.entries.clear();
        auto failing = PhoneFile(c.name, 7);
        try {
            CacheFile4Analysis(failing.get(), true, nullptr);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ExceptionEx& e) {
            EXPECT_EQ(e.Message, QStringLiteral("WPD Copy to cache failed!")) << c.what;
            EXPECT_EQ(e.Code, -1);
        }
        EXPECT_EQ(failing->WpdSource()->flag, 255) << c.what;
        EXPECT_EQ(failing->row.state, 3);
        EXPECT_EQ(errors.entries, std::vector<QString>{QStringLiteral("CacheFile4Analysis|Wpd file copy failed!|")
                                                       + failing->ToText(2)})
            << c.what;
        EXPECT_TRUE(QDir(QFileInfo(PhoneCopy(c.name)).path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << c.what << ": no partial file";
    }
    phone.hooks->onValues = nullptr;
}

TEST_F(AnalysisCopyTest, StripePicturesAreNamedByTheirNumber)
{
    auto video = Item(QStringLiteral("/p"), QStringLiteral("v.mp4"), 10);
    ASSERT_EQ(CreateFolderPath(video->GetStripePath(), kFolderModeUser), 0);
    EXPECT_EQ(MakeVrxCacheVideoStripe(video.get(), nullptr, 26, 0), 1);
    TBitmapEx bitmap;
    QImage frame(40, 20, QImage::Format_RGB32);
    frame.fill(qRgb(1, 2, 3));
    bitmap.Assign(frame);
    ASSERT_EQ(MakeVrxCacheVideoStripe(video.get(), &bitmap, 26, 90), 0);
    const QImage written(video->GetStripePath() + QStringLiteral("/S0000001A.jpg"), "JPEG");
    EXPECT_EQ(written.size(), QSize(20, 40));
    EXPECT_EQ(video->GetStripePathForKey(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")),
              video->GetThumbnailFolder(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"))
                  + QStringLiteral("/Stripe"));
}

} // namespace
} // namespace scantest
