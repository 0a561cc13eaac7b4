// The headless search for similar videos run as a program on clips made by
// ffmpeg: copies of an original re-encoded, in another codec, scaled,
// trimmed at either end and at another frame rate, beside clips of other
// sources (gradients and life of other seeds, testsrc2, the Mandelbrot set
// at two places); damaged files beside them.

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/FfmpegMedia.h"

namespace {

// Runs the ffmpeg commands at once, a few at a time; an empty text when
// all succeeded.
QString RunAll(const std::vector<QStringList>& commands)
{
    constexpr std::size_t kAtOnce = 4;
    for (std::size_t first = 0; first < commands.size(); first += kAtOnce) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (std::size_t i = first; i < std::min(commands.size(), first + kAtOnce); ++i) {
            auto process = std::make_unique<QProcess>();
            process->setStandardInputFile(QProcess::nullDevice());
            process->start(QStringLiteral("ffmpeg"),
                           QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                       QStringLiteral("-y")}
                               + commands[i]);
            running.push_back(std::move(process));
        }
        for (auto& process : running) {
            if (!process->waitForFinished(300000))
                return QStringLiteral("ffmpeg did not finish");
            if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
                return QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(process->readAllStandardError())
                       + process->arguments().join(u' ');
        }
    }
    return QString();
}

QStringList Lavfi(const QString& source, int seconds, const QString& out, const QString& crf = QStringLiteral("26"))
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-t"),
            QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-crf"), crf, QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"), out};
}

// A copy of an original: the name's suffix and ffmpeg's arguments between
// the input and the output.
struct sCopy
{
    const char* suffix;
    QStringList before; // before the input
    QStringList arguments;
    std::int32_t durationMs;
};

// The copies of an original of the given length.
std::vector<sCopy> CopiesOf(std::int32_t seconds)
{
    const QStringList h264{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                           QStringLiteral("ultrafast"), QStringLiteral("-crf"), QStringLiteral("26")};
    const std::int32_t ms = seconds * 1000;
    return {
        {"_crf35.mp4", {}, {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "35"}, ms},
        {"_mpeg4.avi", {}, {"-c:v", "mpeg4", "-q:v", "5"}, ms},
        {"_160.mp4", {}, QStringList{"-vf", "scale=160:120"} + h264, ms},
        {"_640.mp4", {}, QStringList{"-vf", "scale=640:480"} + h264, ms},
        {"_cutstart.mp4", {"-ss", "10"}, h264, ms - 10000},
        {"_cutend.mp4", {}, QStringList{"-t", QString::number(seconds - 20)} + h264, ms - 20000},
        {"_30fps.mp4", {}, QStringList{"-r", "30"} + h264, ms},
    };
}

const std::vector<sCopy>& Copies()
{
    static const std::vector<sCopy> copies = CopiesOf(120);
    return copies;
}

// The least duration ratio of each level (the single-precision figures).
constexpr float kDurationRatio[6] = {0.75f, 0.8f, 0.85f, 0.88f, 0.93f, 0.95f};

class FindSimilarVideosTest : public ::testing::Test
{
protected:
    // The set is made once in the build tree and kept: each test runs in a
    // process of its own, and the first to come makes it while the others
    // wait on the lock.
    static void SetUpTestSuite()
    {
        QDir().mkpath(SetRoot());
        QLockFile lock(SetRoot() + QStringLiteral("/.lock"));
        lock.setStaleLockTime(0);
        ASSERT_TRUE(lock.lock());
        const QString done = SetRoot() + QStringLiteral("/complete-2");
        if (!QFileInfo::exists(done)) {
            QDir(Set()).removeRecursively();
            MakeSet();
            if (HasFatalFailure())
                return;
            QFile marker(done);
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
        made_ = true;
    }
    static QString SetRoot() { return QStringLiteral(VIDEO_SET_DIR); }
    static QString Set() { return SetRoot() + QStringLiteral("/set"); }
    static void MakeSet()
    {
        const QString d = Set();
        QDir().mkpath(d);
        // The original g7 with every copy, life l5 with two; the others
        // alone. The gradients' colours are given: ffmpeg draws its default
        // "random" colours anew on every run, whatever the seed, and two
        // random pairs can come out alike.
        std::vector<QStringList> sources = {
            Lavfi(QStringLiteral("gradients=size=320x240:rate=25:seed=7:c0=0xD03020:c1=0x2040C0"), 120, d + "/g7.mp4"),
            Lavfi(QStringLiteral("life=size=320x240:rate=25:seed=5:mold=10:ratio=0.3"), 120, d + "/l5.mp4"),
            Lavfi(QStringLiteral("gradients=size=320x240:rate=25:seed=8:c0=0xE0E040:c1=0x108040:type=radial"), 120,
                  d + "/g8.mp4"),
            Lavfi(QStringLiteral("testsrc2=size=320x240:rate=25"), 120, d + "/t.mp4", QStringLiteral("30")),
            Lavfi(QStringLiteral("mandelbrot=size=320x240:rate=25:maxiter=128:start_x=-0.743643887:start_y=0.131825904"),
                  120, d + "/ma.mp4", QStringLiteral("35")),
            Lavfi(QStringLiteral("mandelbrot=size=320x240:rate=25:maxiter=128:start_x=-1.25066:start_y=0.02012"), 120,
                  d + "/mb.mp4", QStringLiteral("35")),
        };
        QString error = RunAll(sources);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        std::vector<QStringList> copies;
        for (const sCopy& copy : Copies())
            copies.push_back(copy.before + QStringList{QStringLiteral("-i"), d + "/g7.mp4"} + copy.arguments
                             + QStringList{d + "/g7" + QString::fromLatin1(copy.suffix)});
        for (std::size_t k : {0, 2}) {
            const sCopy& copy = Copies()[k];
            copies.push_back(QStringList{QStringLiteral("-i"), d + "/l5.mp4"} + copy.arguments
                             + QStringList{d + "/l5" + QString::fromLatin1(copy.suffix)});
        }
        error = RunAll(copies);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    void SetUp() override
    {
        ASSERT_TRUE(made_);
        ASSERT_TRUE(work.isValid());
    }

    // Runs the search with the default workers; the groups as sorted file
    // names joined by ",", sorted; the standard error in errors, the
    // standard output as printed in output.
    QStringList Run(const QStringList& arguments, const QStringList& folders, QString* errors = nullptr,
                    int* code = nullptr, QString* output = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral(FIND_IDENTICAL_PATH),
                      QStringList{QStringLiteral("--videos"), QStringLiteral("--work"), work.path()} + arguments
                          + folders);
        EXPECT_TRUE(process.waitForFinished(240000));
        const QString error = QString::fromUtf8(process.readAllStandardError());
        if (errors != nullptr)
            *errors = error;
        if (code != nullptr)
            *code = process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
        else
            EXPECT_EQ(process.exitCode(), 0) << error.toStdString();
        QStringList groups;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        if (output != nullptr)
            *output = out;
        for (const QString& block : out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            QStringList names;
            for (const QString& path : block.split(u'\n', Qt::SkipEmptyParts))
                names.push_back(QFileInfo(path).fileName());
            names.sort();
            groups.push_back(names.join(u','));
        }
        groups.sort();
        return groups;
    }
    QStringList Run(const QStringList& arguments, QString* errors = nullptr, int* code = nullptr)
    {
        return Run(arguments, {Set()}, errors, code);
    }
    // The groups expected: g7 with the copies given, l5 with its two.
    static QStringList Expected(const QStringList& g7Copies)
    {
        QStringList g7{QStringLiteral("g7.mp4")};
        for (const QString& suffix : g7Copies)
            g7.push_back(QStringLiteral("g7") + suffix);
        g7.sort();
        QStringList groups{QStringLiteral("l5.mp4,l5_160.mp4,l5_crf35.mp4")};
        if (g7.size() > 1)
            groups.push_back(g7.join(u','));
        groups.sort();
        return groups;
    }
    static QStringList AllCopies()
    {
        QStringList suffixes;
        for (const sCopy& copy : Copies())
            suffixes.push_back(QString::fromLatin1(copy.suffix));
        return suffixes;
    }
    static std::string Text(const QStringList& groups) { return groups.join(u'\n').toStdString(); }
    // The source a file comes from: its name up to "_" or ".".
    static QString Family(const QString& name) { return name.section(QRegularExpression(QStringLiteral("[_.]")), 0, 0); }
    // Whether each group holds files of one source only.
    static bool OneSourceEach(const QStringList& groups)
    {
        for (const QString& group : groups) {
            const QStringList names = group.split(u',');
            for (const QString& name : names)
                if (Family(name) != Family(names[0]))
                    return false;
        }
        return true;
    }
    // Whether every group expected lies inside a group found.
    static bool Within(const QStringList& expected, const QStringList& found)
    {
        for (const QString& group : expected) {
            const QStringList names = group.split(u',');
            if (!std::any_of(found.begin(), found.end(), [&](const QString& f) {
                    const QStringList in = f.split(u',');
                    return std::all_of(names.begin(), names.end(), [&](const QString& n) { return in.contains(n); });
                }))
                return false;
        }
        return true;
    }
    static double Count(const QString& errors, const char* what)
    {
        const QRegularExpression pattern(QStringLiteral("%1 ([0-9.]+)").arg(QString::fromLatin1(what)));
        const QRegularExpressionMatch match = pattern.match(errors);
        return match.hasMatch() ? match.captured(1).toDouble() : -1;
    }

    static bool made_;
    QTemporaryDir work;
};

bool FindSimilarVideosTest::made_ = false;

constexpr int kFiles = 6 + 7 + 2;

TEST_F(FindSimilarVideosTest, CopiesGroupWithTheirOriginalAtEveryLevelAndASecondRunDecodesNothing)
{
    QString errors;
    EXPECT_EQ(Text(Run({}, &errors)), Text(Expected(AllCopies()))) << errors.toStdString();
    EXPECT_EQ(Count(errors, "files"), kFiles);
    EXPECT_EQ(Count(errors, "decoded"), kFiles);
    // Two-minute clips: one window of frames about a second apart.
    const double perVideo = Count(errors, "frames per decoded video");
    EXPECT_GT(perVideo, 60) << errors.toStdString();
    EXPECT_LT(perVideo, 130) << errors.toStdString();

    // The facts and frame hashes come from the cache from now on. Up to
    // level 3 every copy is found; the stricter levels may leave a copy out
    // (the frames a decoding samples vary a little with its seeks) but never
    // mix two sources.
    for (int level = 0; level <= 5; ++level) {
        const QStringList groups = Run({QStringLiteral("--sensitivity"), QString::number(level)}, &errors);
        if (level <= 3) {
            EXPECT_EQ(Text(groups), Text(Expected(AllCopies()))) << "level " << level << "\n" << errors.toStdString();
        }
        EXPECT_TRUE(OneSourceEach(groups)) << "level " << level << "\n" << Text(groups);
        EXPECT_EQ(Count(errors, "decoded"), 0);
        EXPECT_EQ(Count(errors, "cached"), kFiles);
    }
    // Every video compared with every other: the copies are still found.
    const QStringList groups = Run({QStringLiteral("--exhaustive")}, &errors);
    EXPECT_TRUE(Within(Expected(AllCopies()), groups)) << Text(groups);
}

// The same set ten times with one, two and eight workers, each held at its
// items for random whiles: the output is the same to the byte, masters and
// order included.
TEST_F(FindSimilarVideosTest, TheSameSetGivesTheSameOutputWhateverTheWorkersAndTheirTiming)
{
    QString errors;
    // The first run fills the cache: the runs compared read the same hashes.
    Run({}, &errors);
    const QString threads[] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("8")};
    QString first;
    for (int run = 0; run < 10; ++run) {
        QString output;
        const QStringList groups =
            Run({QStringLiteral("--sensitivity"), QStringLiteral("0"), QStringLiteral("--threads"), threads[run % 3],
                 QStringLiteral("--hold-workers"), QString::number(run + 1)},
                {Set()}, &errors, nullptr, &output);
        if (run == 0) {
            EXPECT_EQ(Text(groups), Text(Expected(AllCopies()))) << errors.toStdString();
            first = output;
        } else {
            EXPECT_EQ(output.toStdString(), first.toStdString()) << "run " << run << ", " << threads[run % 3].toStdString()
                                                                 << " workers";
        }
    }
}

TEST_F(FindSimilarVideosTest, WithDurationsComparedATrimmedCopyNeedsTheLevelsRatio)
{
    QString errors;
    Run({}, &errors);
    // A copy joins the group when its duration stands within the ratio of
    // the original's or of a copy's in the group already (100 s joins
    // through 110 s at levels 2 and 3).
    auto near = [](float ratio, std::int32_t a, std::int32_t b) {
        return (long double)ratio <= (long double)std::min(a, b) / (long double)std::max(a, b);
    };
    for (int level = 0; level <= 5; ++level) {
        std::vector<std::int32_t> group{120000};
        QStringList kept;
        for (bool grown = true; grown;) {
            grown = false;
            for (const sCopy& copy : Copies()) {
                const QString suffix = QString::fromLatin1(copy.suffix);
                if (kept.contains(suffix))
                    continue;
                if (std::any_of(group.begin(), group.end(),
                                [&](std::int32_t d) { return near(kDurationRatio[level], d, copy.durationMs); })) {
                    kept.push_back(suffix);
                    group.push_back(copy.durationMs);
                    grown = true;
                }
            }
        }
        const QStringList groups =
            Run({QStringLiteral("--durations"), QStringLiteral("--sensitivity"), QString::number(level)}, &errors);
        if (level <= 3) {
            EXPECT_EQ(Text(groups), Text(Expected(kept))) << "level " << level << "\n" << errors.toStdString();
        } else {
            // No copy whose duration fails is found.
            for (const sCopy& copy : Copies()) {
                if (!kept.contains(QString::fromLatin1(copy.suffix))) {
                    EXPECT_FALSE(groups.join(u',').contains(QStringLiteral("g7") + QString::fromLatin1(copy.suffix)))
                        << "level " << level << " " << copy.suffix;
                }
            }
            EXPECT_TRUE(OneSourceEach(groups)) << "level " << level << "\n" << Text(groups);
        }
    }
}

TEST_F(FindSimilarVideosTest, AVideoThatCrashedTheSearchIsLeftOutOfTheNext)
{
    QString errors;
    int code = 0;
    Run({QStringLiteral("--crash-on"), QStringLiteral("g7_crf35.mp4"), QStringLiteral("--threads"),
         QStringLiteral("1")},
        &errors, &code);
    EXPECT_NE(code, 0);
    const QStringList groups = Run({}, &errors);
    EXPECT_EQ(Count(errors, "left out, excluded \\(a file that crashed a search, or its kind\\):"), 1)
        << errors.toStdString();
    QStringList copies = AllCopies();
    copies.removeAll(QStringLiteral("_crf35.mp4"));
    EXPECT_EQ(Text(groups), Text(Expected(copies)));
}

TEST_F(FindSimilarVideosTest, DamagedVideosFailAloneAndTheSearchEnds)
{
    QTemporaryDir damaged;
    const QString d = damaged.path();
    const QString set = Set();
    ASSERT_TRUE(QFile::copy(set + "/g7.mp4", d + "/g7.mp4"));
    ASSERT_TRUE(QFile::copy(set + "/g7_crf35.mp4", d + "/g7_crf35.mp4"));
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(d + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Empty; an MP4 cut before its index (written at its end); noise.
    write(QStringLiteral("empty.mp4"), QByteArray());
    const QByteArray whole = read(set + "/l5.mp4");
    write(QStringLiteral("cut.mp4"), whole.left(whole.size() / 2));
    QByteArray noise(300000, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    write(QStringLiteral("noise.mkv"), noise);
    // An AVI whose index claims some 200 million entries, and a stream
    // whose frame size changes midway.
    const QString error = RunAll({
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "20", "-c:v", "mpeg4", d + "/index.avi"},
        {"-f", "lavfi", "-i", "gradients=size=320x240:rate=25:seed=3", "-t", "20", "-c:v", "libx264", "-preset",
         "ultrafast", "-f", "mpegts", d + "/part1.ts.tmp"},
        {"-f", "lavfi", "-i", "gradients=size=640x480:rate=25:seed=3", "-t", "20", "-c:v", "libx264", "-preset",
         "ultrafast", "-f", "mpegts", d + "/part2.ts.tmp"},
    });
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QByteArray avi = read(d + "/index.avi");
    const qsizetype idx1 = avi.lastIndexOf("idx1");
    ASSERT_GT(idx1, 0);
    const std::uint32_t claimed = 0xFFFFFFF0u;
    for (int i = 0; i < 4; ++i)
        avi[idx1 + 4 + i] = char((claimed >> (8 * i)) & 0xFF);
    write(QStringLiteral("index.avi"), avi);
    write(QStringLiteral("sizes.ts"), read(d + "/part1.ts.tmp") + read(d + "/part2.ts.tmp"));
    QFile::remove(d + "/part1.ts.tmp");
    QFile::remove(d + "/part2.ts.tmp");

    QString errors;
    int code = -2;
    const QStringList groups = Run({QStringLiteral("--threads"), QStringLiteral("2")}, {d}, &errors, &code);
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(Text(groups), "g7.mp4,g7_crf35.mp4") << errors.toStdString();
    // The empty file is left out by its size; the cut file and the noise
    // cannot be decoded.
    EXPECT_GE(Count(errors, "failed"), 2) << errors.toStdString();
    EXPECT_EQ(Count(errors, "files"), 6) << errors.toStdString();
    // What failed is not decoded again.
    code = -2;
    Run({}, {d}, &errors, &code);
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(Count(errors, "failed"), 0) << errors.toStdString();
}

// A nine-minute clip is sampled in two windows.
class FindSimilarVideosLong : public ::testing::Test
{
};

TEST_F(FindSimilarVideosLong, NineMinuteCopiesGroupThroughBothWindows)
{
    QTemporaryDir set;
    QTemporaryDir work;
    const QString d = set.path();
    QString error = RunAll({Lavfi(QStringLiteral("gradients=size=320x240:rate=25:seed=11"), 540, d + "/long.mp4"),
                            Lavfi(QStringLiteral("gradients=size=320x240:rate=25:seed=12"), 540, d + "/other.mp4")});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    std::vector<QStringList> copies;
    for (const sCopy& copy : CopiesOf(540))
        copies.push_back(copy.before + QStringList{QStringLiteral("-i"), d + "/long.mp4"} + copy.arguments
                         + QStringList{d + "/long" + QString::fromLatin1(copy.suffix)});
    error = RunAll(copies);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QProcess process;
    process.start(QStringLiteral(FIND_IDENTICAL_PATH), {QStringLiteral("--videos"), QStringLiteral("--work"),
                                                        work.path(), d});
    ASSERT_TRUE(process.waitForFinished(900000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QStringList names;
    for (const QString& path : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        names.push_back(QFileInfo(path).fileName());
    names.sort();
    QStringList expected{QStringLiteral("long.mp4")};
    for (const sCopy& copy : CopiesOf(540))
        expected.push_back(QStringLiteral("long") + QString::fromLatin1(copy.suffix));
    expected.sort();
    EXPECT_EQ(names.join(u',').toStdString(), expected.join(u',').toStdString()) << errors.toStdString();
}

} // namespace
