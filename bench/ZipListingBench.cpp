// The listing of one archive with many members. A listing of 100,000
// members with long names (about 25 MB), printed by a stand-in tool that
// copies it from a file: the cost of reading and parsing it, with the bytes
// the parse allocates. The real tool listing a 7z of 100,000 empty members
// with long names, and the find-identical driver's search with --archives
// over that archive alone. The results' look on the disk ("Refresh") over
// the 500 pairs of a zip of 1,000 members, beside one listing of that zip:
// the whole look, and the part of it the window's thread waits. Each
// archive or listing is made once per process in the temporary folder
// (TMPDIR).

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include "common/AllocationCount.h"
#include "common/TestUtil.h"
#include "BenchApplication.h"
#include "BenchRun.h"
#include "devices/Zip.h"
#include "lib/LibSpec.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

constexpr int kMembers = 100000;

// A member's path: a few folders, a name of about 200 characters.
QString MemberPath(int i)
{
    return QStringLiteral("folder-%1/member-%2-").arg(i % 10).arg(i, 6, 10, QLatin1Char('0'))
           + QString(180, u'x') + QStringLiteral(".txt");
}

// A listing in the tool's layout.
QByteArray Listing(int members)
{
    QByteArray text = "\n7-Zip (z) 0.0\n\nScanning the drive for archives:\n1 file\n\nListing archive: a.7z\n\n"
                      "   Date      Time    Attr         Size   Compressed  Name\n"
                      "------------------- ----- ------------ ------------  ------------------------\n";
    for (int i = 0; i < members; ++i)
        text += "2024-01-02 03:04:05 ....A            0            0  " + MemberPath(i).toUtf8() + '\n';
    text += "------------------- ----- ------------ ------------  ------------------------\n"
            "2024-01-02 03:04:05                  0            0  "
            + QByteArray::number(members) + " files\n";
    return text;
}

struct sFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    QString error;
};

sZipSetup Setup(const QString& folder, const QString& tool)
{
    sZipSetup setup;
    setup.toolPath = tool;
    setup.workingFolder = folder;
    setup.tempFolder = folder + QStringLiteral("/Temp");
    setup.cacheFolder = folder + QStringLiteral("/Cache");
    return setup;
}

void ListOnce(benchmark::State& state, const QString& archive, const sZipSetup& setup)
{
    int entries = 0;
    std::uint64_t allocated = 0;
    for (auto _ : state) {
        TZipTool zip(archive, setup);
        testutil::TAllocationCount count;
        if (zip.List(eZipOutput::File) != 0) {
            state.SkipWithError("the listing failed");
            return;
        }
        allocated = count.Bytes();
        entries = zip.GetNumEntries();
    }
    state.counters["members"] = entries;
    state.counters["allocated_MB"] = double(allocated) / 1e6;
}

void BM_ZipListingParse(benchmark::State& state)
{
    static sFixture fixture;
    if (!fixture.dir) {
        fixture.dir = std::make_unique<QTemporaryDir>();
        const QString folder = fixture.dir->path();
        const QByteArray listing = Listing(kMembers);
        if (!testutil::WriteBytes((folder + QStringLiteral("/listing.txt")).toUtf8(), listing)
            || !testutil::WriteBytes((folder + QStringLiteral("/7zz")).toUtf8(),
                                     "#!/bin/sh\nexec cat '" + folder.toUtf8() + "/listing.txt'\n", 0755))
            fixture.error = QStringLiteral("the stand-in cannot be written");
    }
    if (!fixture.error.isEmpty()) {
        state.SkipWithError(qPrintable(fixture.error));
        return;
    }
    const QString folder = fixture.dir->path();
    ListOnce(state, folder + QStringLiteral("/a.7z"), Setup(folder, folder + QStringLiteral("/7zz")));
    state.counters["listing_MB"] = double(QFile(folder + QStringLiteral("/listing.txt")).size()) / 1e6;
}
BENCHMARK(BM_ZipListingParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// Makes the fixture's archive folder/archives/<name> with the real tool: count
// members, member i at path(i) (in ten folders) holding content(i).
template <class Path, class Content>
void MakeArchive(sFixture& fixture, const QString& name, int count, Path path, Content content)
{
    fixture.dir = std::make_unique<QTemporaryDir>();
    const QString folder = fixture.dir->path();
    const QString stage = folder + QStringLiteral("/stage");
    for (int i = 0; i < count; ++i) {
        const QString file = stage + u'/' + path(i);
        if (i < 10)
            QDir().mkpath(file.left(file.lastIndexOf(u'/')));
        if (!testutil::WriteBytes(file.toUtf8(), content(i))) {
            fixture.error = QStringLiteral("the members cannot be written");
            return;
        }
    }
    QDir().mkpath(folder + QStringLiteral("/archives"));
    if (!RunToEnd(Get7zExePath(), {QStringLiteral("a"), folder + QStringLiteral("/archives/") + name, QStringLiteral(".")},
                  stage))
        fixture.error = QStringLiteral("the archive tool failed");
    QDir(stage).removeRecursively();
}

// A 7z of the empty members, made by the real tool.
const sFixture& ManyMembersArchive()
{
    static sFixture fixture;
    if (!fixture.dir)
        MakeArchive(fixture, QStringLiteral("many.7z"), kMembers, MemberPath, [](int) { return QByteArray(); });
    return fixture;
}

// That archive, or null with the benchmark skipped.
const sFixture* ManyMembersArchiveOrSkip(benchmark::State& state)
{
    if (Get7zExePath().isEmpty()) {
        state.SkipWithError("the archive tool is not installed");
        return nullptr;
    }
    const sFixture& fixture = ManyMembersArchive();
    if (!fixture.error.isEmpty()) {
        state.SkipWithError(qPrintable(fixture.error));
        return nullptr;
    }
    return &fixture;
}

void BM_ZipListingRealTool(benchmark::State& state)
{
    const sFixture* fixture = ManyMembersArchiveOrSkip(state);
    if (fixture == nullptr)
        return;
    const QString folder = fixture->dir->path();
    ListOnce(state, folder + QStringLiteral("/archives/many.7z"), Setup(folder, Get7zExePath()));
    state.counters["archive_KB"] = double(QFile(folder + QStringLiteral("/archives/many.7z")).size()) / 1e3;
}
BENCHMARK(BM_ZipListingRealTool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ArchiveSearchManyMembers(benchmark::State& state)
{
    const sFixture* fixture = ManyMembersArchiveOrSkip(state);
    if (fixture == nullptr)
        return;
    const QString folder = fixture->dir->path();
    const QString work = folder + QStringLiteral("/work");
    for (auto _ : state) {
        QDir(work).removeRecursively();
        if (!RunToEnd(QStringLiteral(QUENLOWE_FIND_IDENTICAL_PATH),
                      {QStringLiteral("--archives"), QStringLiteral("--work"), work,
                       folder + QStringLiteral("/archives")})) {
            state.SkipWithError("the search over the archive failed");
            return;
        }
    }
    QDir(work).removeRecursively();
}
BENCHMARK(BM_ArchiveSearchManyMembers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr int kCheckedMembers = 1000;

// A zip of 1,000 members in pairs of equal content, made by the real tool.
const sFixture& CheckedArchive()
{
    static sFixture fixture;
    if (!fixture.dir)
        MakeArchive(
            fixture, QStringLiteral("pairs.zip"), kCheckedMembers,
            [](int i) { return QStringLiteral("d%1/m%2.txt").arg(i % 10).arg(i); },
            [](int i) { return QByteArray::number(i / 2); });
    return fixture;
}

// The look over the results (bits 1, 2 and 4): the time the window's thread
// spent in the call, then the look's end, waited for in the event loop.
void CheckFiles(TScanResults& results, double& windowMs)
{
    QEventLoop loop;
    results.onFilesChecked = [&loop](int) { loop.quit(); };
    const auto start = std::chrono::steady_clock::now();
    const bool started = results.CheckFilesOnDisk(7);
    windowMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (started)
        loop.exec();
    results.onFilesChecked = nullptr;
}

void BM_ResultsDiskCheckArchive(benchmark::State& state)
{
    if (Get7zExePath().isEmpty()) {
        state.SkipWithError("the archive tool is not installed");
        return;
    }
    const sFixture& fixture = CheckedArchive();
    if (!fixture.error.isEmpty()) {
        state.SkipWithError(qPrintable(fixture.error));
        return;
    }
    EnsureApplication();
    const QString folder = fixture.dir->path();
    const QString archive = folder + QStringLiteral("/archives/pairs.zip");
    const sZipSetup setup = Setup(folder, Get7zExePath());
    sScanServices services;
    services.caseFolding = [](const QString&) { return false; };
    services.poolFactory = [](TScanContext* s, std::int32_t kind, bool) {
        return std::make_unique<TGroupPool>(s, kind);
    };
    services.zipFactory = ZipToolFactory(setup);
    sCriteria criteria;
    criteria.CalculateConstants();
    TScan scan(services, sScanParams(), criteria, QStringList(), false);
    TZipTool listed(archive, setup);
    if (listed.List(eZipOutput::File) != 0 || listed.GetNumEntries() != kCheckedMembers) {
        state.SkipWithError("the listing failed");
        return;
    }
    // The members as a name-and-size search finds them: no cache rows,
    // the listing's times.
    TGroopPoolDevice* device = scan.Pools()[0]->AddDevicePool(QStringLiteral("d"), 1, false);
    WIN32_FIND_DATAW data{};
    sFoundFile found;
    found.findData = &data;
    found.archiveLength = std::int16_t(archive.size());
    found.archiveByte = 1;
    sNewGroups record;
    record.Init(0);
    std::vector<TScanItem*> members;
    for (int i = 0; i < listed.GetNumEntries(); ++i) {
        const TZipEntry& entry = listed.GetEntry(i);
        found.folder = archive + u'/' + entry.folder;
        std::memset(data.cFileName, 0, sizeof data.cFileName);
        std::memcpy(data.cFileName, entry.name.utf16(), std::size_t(entry.name.size()) * 2);
        data.nFileSizeLow = std::uint32_t(entry.size);
        TScanItem* member = device->AddNewItem(found, false);
        member->writeTime = entry.modified;
        members.push_back(member);
        if (members.size() == 2) {
            TGroupItems* group = scan.Pools()[0]->NewGroup(members[0], members[1]);
            record.AddGroup(group);
            record.placed.push_back(group);
            members.clear();
        }
    }
    TScanResults results(&scan);
    results.AddResultGroups(record);
    double listingMs = 0;
    double checkMs = 0;
    double windowMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        TZipTool once(archive, setup);
        once.List(eZipOutput::File);
        listingMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        CheckFiles(results, windowMs);
        checkMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    int marked = 0;
    for (const TGroupItems* group : results.Groups())
        for (const TScanItem* item : group->items)
            marked += results.States().Read(item).fileState == 3 ? 1 : 0;
    state.counters["members"] = kCheckedMembers;
    state.counters["listing_ms"] = listingMs;
    state.counters["check_ms"] = checkMs;
    state.counters["window_ms"] = windowMs;
    state.counters["check_per_listing"] = listingMs > 0 ? checkMs / listingMs : 0;
    state.counters["marked"] = marked;
}
BENCHMARK(BM_ResultsDiskCheckArchive)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
