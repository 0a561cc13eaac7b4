// The listing of one archive with many members. A listing of 100,000
// members with long names (about 25 MB), printed by a stand-in tool that
// copies it from a file: the cost of reading and parsing it, with the bytes
// the parse allocates. The real tool listing a 7z of 100,000 empty members
// with long names, and the find-identical driver's search with --archives
// over that archive alone. Each archive or listing is made once per process
// in the temporary folder (TMPDIR).

#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/AllocationCount.h"
#include "common/TestUtil.h"
#include "BenchRun.h"
#include "devices/Zip.h"
#include "lib/LibSpec.h"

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

// A 7z of the empty members, made by the real tool.
const sFixture& ManyMembersArchive()
{
    static sFixture fixture;
    if (fixture.dir)
        return fixture;
    fixture.dir = std::make_unique<QTemporaryDir>();
    const QString folder = fixture.dir->path();
    const QString stage = folder + QStringLiteral("/stage");
    for (int i = 0; i < kMembers; ++i) {
        const QString path = stage + u'/' + MemberPath(i);
        if (i < 10)
            QDir().mkpath(path.left(path.lastIndexOf(u'/')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            fixture.error = QStringLiteral("the members cannot be written");
            return fixture;
        }
    }
    QDir().mkpath(folder + QStringLiteral("/archives"));
    if (!RunToEnd(Get7zExePath(),
                  {QStringLiteral("a"), folder + QStringLiteral("/archives/many.7z"), QStringLiteral(".")}, stage))
        fixture.error = QStringLiteral("the archive tool failed");
    QDir(stage).removeRecursively();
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

} // namespace
