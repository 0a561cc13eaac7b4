// The identical-files search over archives, made by the find-identical
// driver with --archives: 20 zip archives of about 2,000 members of 1 KiB to
// 1 MiB (sizes spread evenly on a log scale), a quarter of them copies of
// members of other archives, a tenth decoys of another member's size. Beside
// it the floor: the archive tool extracts every archive whole ("x") into a
// temporary tree, and the driver searches that tree. Then the same search
// again with the same working folder, whose cache holds every member read.
// One run each, on a tree made once per process in the temporary folder
// (TMPDIR). The counters give the times, their ratios to the floor, the
// archive tool's starts per member and the processor's cores.
//
// The solid case: one 7z archive of 200 small members (half of them copies,
// so that most must be read), read in one run of the tool. No goal; its
// floor is made the same way.
//
// Similar images: one zip archive of 200 small pictures searched for
// similar images, with the archive tool's starts per member
// (BM_ArchiveSearchImages).
//
// Many members: one 7z archive of 100,000 members, empty or of one byte,
// beside the same files in a folder (BM_ArchiveManyMembersBesideFiles).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "BenchRun.h"
#include "common/ImageFixtures.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibSpec.h"

namespace {

struct sMember
{
    QString name;
    QByteArray bytes;
};

// Seeded bytes, fast enough for some hundred megabytes.
QByteArray Bytes(std::uint64_t size, std::mt19937_64& random)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    auto* words = reinterpret_cast<unsigned char*>(bytes.data());
    for (std::uint64_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random();
        for (std::uint64_t k = 0; k < 8 && i + k < size; ++k)
            words[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    return bytes;
}

// Members spread over archives: (archive index, member).
using TCorpus = std::vector<std::vector<sMember>>;

TCorpus MakeMembers(int archives, int members, std::uint64_t minSize, std::uint64_t maxSize, double copies,
                    double decoys, std::uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    TCorpus corpus(static_cast<std::size_t>(archives));
    std::vector<std::pair<int, std::size_t>> made;
    for (int i = 0; i < members; ++i) {
        const int archive = i % archives;
        const double pick = unit(random);
        sMember member;
        member.name = QStringLiteral("d%1/m%2.bin").arg(i % 7).arg(i);
        if (!made.empty() && pick < copies + decoys) {
            // Another archive's member, whole or of its size alone.
            const auto [otherArchive, index] = made[std::size_t(random() % made.size())];
            const QByteArray& source = corpus[std::size_t(otherArchive)][index].bytes;
            member.bytes = source;
            if (pick >= copies) {
                const qsizetype at = (i % 2 == 0) ? 0 : source.size() - 1;
                member.bytes[at] = char(member.bytes[at] ^ 0x5A);
            }
        } else {
            const double logSize = std::log(double(minSize)) + unit(random) * std::log(double(maxSize) / double(minSize));
            member.bytes = Bytes(std::uint64_t(std::exp(logSize)), random);
        }
        corpus[std::size_t(archive)].push_back(std::move(member));
        made.emplace_back(archive, corpus[std::size_t(archive)].size() - 1);
    }
    return corpus;
}

// The archives of the corpus in folder, made by the tool from a staging tree.
QString WriteArchives(const TCorpus& corpus, const QString& folder, const QString& extension,
                      const QStringList& switches)
{
    const QString tool = Get7zExePath();
    for (std::size_t a = 0; a < corpus.size(); ++a) {
        const QString stage = folder + QStringLiteral("/stage");
        for (const sMember& member : corpus[a]) {
            const QString path = stage + u'/' + member.name;
            QDir().mkpath(path.left(path.lastIndexOf(u'/')));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(member.bytes) != member.bytes.size())
                return QStringLiteral("the members cannot be written");
        }
        const QString archive = folder + QStringLiteral("/archives/a%1.").arg(a) + extension;
        QDir().mkpath(folder + QStringLiteral("/archives"));
        if (!RunToEnd(tool, QStringList{QStringLiteral("a")} + switches + QStringList{archive, QStringLiteral(".")},
                      stage))
            return QStringLiteral("the archive tool failed");
        QDir(stage).removeRecursively();
    }
    return QString();
}

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

qsizetype FilesBelow(const QString& folder)
{
    qsizetype count = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++count;
    return count;
}

// Writes folder/bin/7zz, which counts its starts in folder/starts before it
// runs the real tool; empty, or what failed.
QString WriteCountingTool(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/bin"));
    QFile counting(folder + QStringLiteral("/bin/7zz"));
    if (!counting.open(QIODevice::WriteOnly)
        || counting.write("#!/bin/sh\necho >> '" + folder.toUtf8() + "/starts'\nexec '" + Get7zExePath().toUtf8()
                          + "' \"$@\"\n")
               < 0
        || !counting.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QStringLiteral("the counting tool cannot be written");
    return QString();
}

// While it lives, the driver finds the counting tool of folder first on
// PATH, its count starting at 0.
class TCountedStarts
{
public:
    explicit TCountedStarts(const QString& folder) : starts_(folder + QStringLiteral("/starts")), path_(qgetenv("PATH"))
    {
        QFile::remove(starts_);
        qputenv("PATH", folder.toUtf8() + "/bin:" + path_);
    }
    ~TCountedStarts() { qputenv("PATH", path_); }
    TCountedStarts(const TCountedStarts&) = delete;
    TCountedStarts& operator=(const TCountedStarts&) = delete;
    qsizetype Starts() const
    {
        QFile counted(starts_);
        return counted.open(QIODevice::ReadOnly) ? counted.readAll().count('\n') : 0;
    }

private:
    QString starts_;
    QByteArray path_;
};

// The three searches over the archives of folder, with the counters.
void MeasureArchives(benchmark::State& state, const QString& folder, int archives, int members)
{
    const QString driver = QStringLiteral(QUENLOWE_FIND_IDENTICAL_PATH);
    const QString work = folder + QStringLiteral("/work");
    const QString tree = folder + QStringLiteral("/tree");
    double archiveSeconds = 0;
    double floorSeconds = 0;
    double secondSeconds = 0;
    qsizetype toolStarts = 0;
    const QString error = WriteCountingTool(folder);
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    for (auto _ : state) {
        QDir(work).removeRecursively();
        QDir(tree).removeRecursively();
        auto start = std::chrono::steady_clock::now();
        {
            const TCountedStarts counted(folder);
            if (!RunToEnd(driver, {QStringLiteral("--archives"), QStringLiteral("--work"), work,
                                    folder + QStringLiteral("/archives")})) {
                state.SkipWithError("the search over the archives failed");
                return;
            }
            toolStarts = counted.Starts();
        }
        archiveSeconds = Seconds(start);

        start = std::chrono::steady_clock::now();
        for (int a = 0; a < archives; ++a) {
            const QString name = QDir(folder + QStringLiteral("/archives")).entryList(QDir::Files)[a];
            if (!RunToEnd(Get7zExePath(), {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"),
                                           QStringLiteral("-o") + tree + u'/' + name,
                                           folder + QStringLiteral("/archives/") + name})) {
                state.SkipWithError("the archive tool failed");
                return;
            }
        }
        if (!RunToEnd(driver, {tree})) {
            state.SkipWithError("the search over the tree failed");
            return;
        }
        floorSeconds = Seconds(start);

        start = std::chrono::steady_clock::now();
        if (!RunToEnd(driver, {QStringLiteral("--archives"), QStringLiteral("--work"), work,
                                folder + QStringLiteral("/archives")})) {
            state.SkipWithError("the second search failed");
            return;
        }
        secondSeconds = Seconds(start);
    }
    const qsizetype extracted = FilesBelow(work + QStringLiteral("/Cache/ZIP"));
    state.counters["archives_s"] = archiveSeconds;
    state.counters["floor_s"] = floorSeconds;
    state.counters["over_floor"] = archiveSeconds / floorSeconds;
    state.counters["second_s"] = secondSeconds;
    state.counters["second_over_floor"] = secondSeconds / floorSeconds;
    state.counters["members"] = members;
    state.counters["extracted"] = double(extracted);
    state.counters["tool_starts"] = double(toolStarts);
    state.counters["starts_per_member"] = double(toolStarts) / members;
    state.counters["physical_cores"] = GetNumPhysicalCores();
    state.counters["logical_cpus"] = QThread::idealThreadCount();
    QDir(work).removeRecursively();
    QDir(tree).removeRecursively();
}

void BM_ArchiveSearchZip(benchmark::State& state)
{
    if (Get7zExePath().isEmpty()) {
        state.SkipWithError("the archive tool is not installed");
        return;
    }
    static std::unique_ptr<QTemporaryDir> dir;
    static QString error;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        error = WriteArchives(MakeMembers(20, 2000, 1024, 1 << 20, 0.25, 0.10, 7), dir->path(), QStringLiteral("zip"),
                              {QStringLiteral("-mx=1")});
    }
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    MeasureArchives(state, dir->path(), 20, 2000);
}
BENCHMARK(BM_ArchiveSearchZip)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ArchiveSearchSolid7z(benchmark::State& state)
{
    if (Get7zExePath().isEmpty()) {
        state.SkipWithError("the archive tool is not installed");
        return;
    }
    static std::unique_ptr<QTemporaryDir> dir;
    static QString error;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        error = WriteArchives(MakeMembers(1, 200, 1024, 64 << 10, 0.5, 0.0, 11), dir->path(), QStringLiteral("7z"),
                              {QStringLiteral("-ms=on")});
    }
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    MeasureArchives(state, dir->path(), 1, 200);
}
BENCHMARK(BM_ArchiveSearchSolid7z)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The search for similar images over one zip archive of 200 small pictures
// (plasmas, a tenth of them copies of another), with a tool on PATH that
// counts its starts before it runs the real one: the tool's starts per
// member, the search's seconds, and a second search's with the same working
// folder, whose cache holds every picture's fingerprint.
void BM_ArchiveSearchImages(benchmark::State& state)
{
    const QString tool = Get7zExePath();
    if (tool.isEmpty()) {
        state.SkipWithError("the archive tool is not installed");
        return;
    }
    constexpr int kMembers = 200;
    static std::unique_ptr<QTemporaryDir> dir;
    static QString error;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QString stage = dir->path() + QStringLiteral("/stage");
        QDir().mkpath(stage);
        for (int i = 0; i < kMembers && error.isEmpty(); ++i) {
            const std::uint32_t seed = std::uint32_t(i % 10 == 9 ? i - 9 : i) + 1;
            QFile file(stage + QStringLiteral("/p%1.png").arg(i));
            const QByteArray bytes = testutil::EncodedImage(testutil::PlasmaImage(160, 120, seed), "PNG");
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                error = QStringLiteral("the pictures cannot be written");
        }
        QDir().mkpath(dir->path() + QStringLiteral("/archives"));
        if (error.isEmpty()
            && !RunToEnd(tool, {QStringLiteral("a"), dir->path() + QStringLiteral("/archives/p.zip"), QStringLiteral(".")},
                         stage))
            error = QStringLiteral("the archive tool failed");
        if (error.isEmpty())
            error = WriteCountingTool(dir->path());
    }
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QString folder = dir->path();
    const QString work = folder + QStringLiteral("/work");
    const QStringList arguments{QStringLiteral("--images"), QStringLiteral("--archives"), QStringLiteral("--work"),
                                work, folder + QStringLiteral("/archives")};
    double firstSeconds = 0;
    double secondSeconds = 0;
    qsizetype toolStarts = 0;
    for (auto _ : state) {
        QDir(work).removeRecursively();
        auto start = std::chrono::steady_clock::now();
        {
            const TCountedStarts counted(folder);
            if (!RunToEnd(QStringLiteral(QUENLOWE_FIND_IDENTICAL_PATH), arguments)) {
                state.SkipWithError("the search over the archive failed");
                break;
            }
            toolStarts = counted.Starts();
        }
        firstSeconds = Seconds(start);
        start = std::chrono::steady_clock::now();
        if (!RunToEnd(QStringLiteral(QUENLOWE_FIND_IDENTICAL_PATH), arguments)) {
            state.SkipWithError("the second search failed");
            break;
        }
        secondSeconds = Seconds(start);
    }
    QDir(work).removeRecursively();
    state.counters["members"] = kMembers;
    state.counters["tool_starts"] = double(toolStarts);
    state.counters["starts_per_member"] = double(toolStarts) / kMembers;
    state.counters["first_s"] = firstSeconds;
    state.counters["second_s"] = secondSeconds;
}
BENCHMARK(BM_ArchiveSearchImages)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A run of the driver measured: its seconds, its processor seconds (user
// and system, its children's too) and its peak memory in KiB, the last two
// through /usr/bin/time (0 when it is missing). False when it failed.
struct sDriverRun
{
    double seconds = 0;
    double cpuSeconds = 0;
    double peakKib = 0;
};

bool MeasureDriver(const QStringList& arguments, const QString& folder, sDriverRun& run)
{
    const QString time = QStringLiteral("/usr/bin/time");
    const QString figures = folder + QStringLiteral("/time.txt");
    QFile::remove(figures);
    const auto start = std::chrono::steady_clock::now();
    const bool ran = QFile::exists(time)
                         ? RunToEnd(time, QStringList{QStringLiteral("-f"), QStringLiteral("%M %U %S"),
                                                      QStringLiteral("-o"), figures,
                                                      QStringLiteral(QUENLOWE_FIND_IDENTICAL_PATH)}
                                              + arguments)
                         : RunToEnd(QStringLiteral(QUENLOWE_FIND_IDENTICAL_PATH), arguments);
    run.seconds = Seconds(start);
    QFile file(figures);
    const QList<QByteArray> fields =
        file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().split('\n').last().split(' ') : QList<QByteArray>();
    run.peakKib = fields.size() == 3 ? fields[0].toDouble() : 0;
    run.cpuSeconds = fields.size() == 3 ? fields[1].toDouble() + fields[2].toDouble() : 0;
    return ran;
}

// One 7z archive of 100,000 members of range(0) bytes each (all alike), in
// ten folders, beside the same files in a folder: the search over each,
// paired in rounds, with the driver's peak memory beyond its own on an
// empty folder, a member's against a file's. The goal: the archive within
// ten times the folder's time, a member within twice a file's memory.
void BM_ArchiveManyMembersBesideFiles(benchmark::State& state)
{
    if (Get7zExePath().isEmpty()) {
        state.SkipWithError("the archive tool is not installed");
        return;
    }
    constexpr int kMembers = 100000;
    const int size = int(state.range(0));
    static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
    static std::map<int, QString> errors;
    std::unique_ptr<QTemporaryDir>& dir = dirs[size];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QString files = dir->path() + QStringLiteral("/files");
        const QByteArray bytes(size, 'x');
        for (int i = 0; i < kMembers && errors[size].isEmpty(); ++i) {
            const QString path = files + QStringLiteral("/d%1/m%2.bin").arg(i % 10).arg(i, 6, 10, QLatin1Char('0'));
            if (i < 10)
                QDir().mkpath(path.left(path.lastIndexOf(u'/')));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                errors[size] = QStringLiteral("the files cannot be written");
        }
        QDir().mkpath(dir->path() + QStringLiteral("/archives"));
        QDir().mkpath(dir->path() + QStringLiteral("/empty"));
        if (errors[size].isEmpty()
            && !RunToEnd(Get7zExePath(), {QStringLiteral("a"), dir->path() + QStringLiteral("/archives/many.7z"), QStringLiteral(".")},
                         files))
            errors[size] = QStringLiteral("the archive tool failed");
    }
    if (!errors[size].isEmpty()) {
        state.SkipWithError(qPrintable(errors[size]));
        return;
    }
    const QString folder = dir->path();
    const QString work = folder + QStringLiteral("/work");
    sDriverRun base, files, archive;
    // One search with a fresh working folder, added to its totals; false
    // (the benchmark skipped) when it failed.
    const auto measure = [&](QStringList args, sDriverRun& totals, const char* failed) {
        sDriverRun run;
        args.prepend(work);
        args.prepend(QStringLiteral("--work"));
        const bool ran = MeasureDriver(args, folder, run);
        QDir(work).removeRecursively();
        if (!ran) {
            state.SkipWithError(failed);
            return false;
        }
        totals.seconds += run.seconds;
        totals.cpuSeconds += run.cpuSeconds;
        totals.peakKib = std::max(totals.peakKib, run.peakKib);
        return true;
    };
    for (auto _ : state) {
        if (!measure({folder + QStringLiteral("/empty")}, base, "the search over an empty folder failed")
            || !measure({folder + QStringLiteral("/files")}, files, "the search over the files failed")
            || !measure({QStringLiteral("--archives"), folder + QStringLiteral("/archives")}, archive,
                        "the search over the archive failed"))
            return;
    }
    const double rounds = double(state.iterations());
    state.counters["archive_s"] = archive.seconds / rounds;
    state.counters["folder_s"] = files.seconds / rounds;
    state.counters["time_ratio"] = archive.seconds / files.seconds;
    state.counters["archive_cpu_s"] = archive.cpuSeconds / rounds;
    state.counters["folder_cpu_s"] = files.cpuSeconds / rounds;
    state.counters["cpu_ratio"] = archive.cpuSeconds / std::max(files.cpuSeconds, 1e-3);
    state.counters["archive_peak_MB"] = archive.peakKib / 1024;
    state.counters["folder_peak_MB"] = files.peakKib / 1024;
    state.counters["base_peak_MB"] = base.peakKib / 1024;
    state.counters["member_bytes"] = (archive.peakKib - base.peakKib) * 1024 / kMembers;
    state.counters["file_bytes"] = (files.peakKib - base.peakKib) * 1024 / kMembers;
    state.counters["memory_ratio"] = (archive.peakKib - base.peakKib) / std::max(1.0, files.peakKib - base.peakKib);
    state.counters["archive_KB"] = double(QFile(folder + QStringLiteral("/archives/many.7z")).size()) / 1e3;
}
BENCHMARK(BM_ArchiveManyMembersBesideFiles)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
