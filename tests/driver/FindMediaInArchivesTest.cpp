// The headless media searches over archives: the members a search for
// similar images, videos or recordings reads come out of their archive in
// one run of the archive tool, group as the same files in a folder do, and
// a later search that finds their fingerprints in the cache extracts none.

#include <algorithm>
#include <utility>
#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/CountingArchiveTool.h"
#include "common/FfmpegMedia.h"
#include "common/ImageFixtures.h"
#include "common/PcmMelody.h"
#include "common/TestUtil.h"
#include "lib/LibSpec.h"

namespace {

class FindMediaInArchivesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        if (!counting.Install(root.path()))
            GTEST_SKIP() << "the archive tool is not installed";
    }

    QString P(const QString& relative) const { return root.path() + u'/' + relative; }

    // Pictures: plasmas of their own seeds.
    void MakeImages(const QString& folder, int count)
    {
        for (int i = 1; i <= count; ++i)
            ASSERT_TRUE(testutil::WriteBytes(
                (folder + QStringLiteral("/m%1.png").arg(i)).toUtf8(),
                testutil::EncodedImage(testutil::PlasmaImage(96, 72, std::uint32_t(i)), "PNG")));
    }
    // Three-second clips of sources of their own.
    void MakeVideos(const QString& folder, int count)
    {
        const QStringList sources{QStringLiteral("testsrc2"), QStringLiteral("mandelbrot"),
                                  QStringLiteral("life=seed=3:mold=10"), QStringLiteral("cellauto=rule=110")};
        ASSERT_LE(count, sources.size());
        for (int i = 1; i <= count; ++i) {
            const QString source = sources[i - 1] + (sources[i - 1].contains(u'=') ? u':' : u'=')
                                   + QStringLiteral("size=128x96:rate=12");
            const QString error = testutil::RunFfmpeg(
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-t"),
                 QStringLiteral("3"), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                 folder + QStringLiteral("/m%1.mp4").arg(i)});
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
    }
    // Melodies of their own seeds, long enough for a fingerprint, as MP3.
    void MakeRecordings(const QString& folder, int count)
    {
        for (int i = 1; i <= count; ++i) {
            testutil::sMelody melody;
            melody.seed = std::uint32_t(i);
            melody.seconds = 18.0;
            const std::vector<std::int16_t> pcm = testutil::MelodyPcm(melody);
            const QString raw = P(QStringLiteral("melody.raw"));
            ASSERT_TRUE(testutil::WriteBytes(
                raw.toUtf8(), QByteArray(reinterpret_cast<const char*>(pcm.data()), qsizetype(pcm.size() * 2))));
            const QString error = testutil::RunFfmpeg(
                {QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"), QString::number(melody.rate),
                 QStringLiteral("-ac"), QString::number(melody.channels), QStringLiteral("-i"), raw,
                 QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("96k"),
                 folder + QStringLiteral("/m%1.mp3").arg(i)});
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            QFile::remove(raw);
        }
    }
    // The real tool adds the folder's files named to the archive.
    void AddToArchive(const QString& archive, const QString& folder, const QStringList& names)
    {
        const QString error = counting.Add(archive, folder, names);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // The groups the driver prints for the arguments, each its sorted file
    // names joined by ",", sorted; the wrapped tool first on PATH, no
    // display. With failed: its failed lines' file names with what follows
    // them, sorted.
    QStringList Search(const QStringList& arguments, QStringList* failed)
    {
        QProcess process;
        process.setProcessEnvironment(counting.Environment());
        process.start(QStringLiteral(FIND_IDENTICAL_PATH), arguments);
        EXPECT_TRUE(process.waitForFinished(300000));
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
        if (failed != nullptr) {
            failed->clear();
            for (const QString& line : errors.split(u'\n'))
                if (line.startsWith(QStringLiteral("failed: ")))
                    failed->push_back(line.mid(line.lastIndexOf(u'/') + 1));
            failed->sort();
        }
        QStringList groups;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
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
    // The groups the search of the media flag prints for the folder.
    QStringList Run(const QString& flag, const QString& work, const QString& folder)
    {
        return Search({flag, QStringLiteral("--archives"), QStringLiteral("--work"), work, folder}, nullptr);
    }
    std::pair<int, int> Calls() { return counting.Calls(); }
    // The image search's groups, and its failed lines.
    QStringList RunImages(const QStringList& flags, const QString& work, const QString& folder, QStringList& failed)
    {
        return Search(flags + QStringList{QStringLiteral("--images"), QStringLiteral("--archives"),
                                          QStringLiteral("--work"), work, folder},
                      &failed);
    }

    QTemporaryDir root;
    testutil::TCountingArchiveTool counting;
};

// Each kind of media in each kind of archive: the members (distinct ones
// and a copy of the first) come out in one run, and group as they do in a
// folder. A member added changes the archive, whose members the cache
// then knows no longer (the listing proves no content): all come out again,
// in one run. Searched again as it stands, the copies gone, the cache gives
// every member's fingerprint: none comes out.
TEST_F(FindMediaInArchivesTest, TheMembersReadComeOutInOneRunAnArchive)
{
    if (!testutil::RunFfmpeg({QStringLiteral("-version")}).isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    const struct
    {
        const char* flag;
        const char* extension;
        int count;
        std::function<void(const QString& folder, int count)> make;
    } kinds[] = {
        {"--images", "png", 12, [this](const QString& folder, int count) { MakeImages(folder, count); }},
        {"--videos", "mp4", 4, [this](const QString& folder, int count) { MakeVideos(folder, count); }},
        {"--audio", "mp3", 4, [this](const QString& folder, int count) { MakeRecordings(folder, count); }},
    };
    for (const auto& kind : kinds) {
        const QString flag = QString::fromLatin1(kind.flag);
        const QString src = P(QStringLiteral("src/") + flag.mid(2));
        ASSERT_TRUE(QDir().mkpath(src));
        kind.make(src, kind.count);
        const QString extension = QString::fromLatin1(kind.extension);
        ASSERT_TRUE(QFile::copy(src + QStringLiteral("/m1.") + extension, src + QStringLiteral("/copy.") + extension));
        // The groups of the files in a folder, the copy's among them.
        const QStringList expected = Run(flag, P(QStringLiteral("plain-") + flag.mid(2)), src);
        ASSERT_TRUE(expected.contains(QStringLiteral("copy.%1,m1.%1").arg(extension))) << expected.join(u'|').toStdString();
        // The last one comes into the archive later.
        const QString late = QStringLiteral("m%1.").arg(kind.count) + extension;
        QStringList first = QDir(src).entryList(QDir::Files);
        first.removeAll(late);
        for (const char* archiveKind : {"zip", "7z"}) {
            SCOPED_TRACE(std::string(kind.flag) + " in " + archiveKind);
            const QString folder = P(QStringLiteral("t-%1-%2").arg(flag.mid(2), QLatin1String(archiveKind)));
            const QString work = folder + QStringLiteral("-work");
            const QString archive = folder + QStringLiteral("/x.") + QLatin1String(archiveKind);
            const QString copies = work + QStringLiteral("/Cache/ZIP");
            AddToArchive(archive, src, first);
            Calls();
            EXPECT_EQ(Run(flag, work, folder), expected);
            EXPECT_EQ(Calls(), std::pair(1, 1));
            EXPECT_EQ(testutil::FilesBelow(copies).size(), first.size());

            ASSERT_TRUE(QDir(copies).removeRecursively());
            AddToArchive(archive, src, {late});
            EXPECT_EQ(Run(flag, work, folder), expected);
            EXPECT_EQ(Calls(), std::pair(1, 1));
            EXPECT_EQ(testutil::FilesBelow(copies).size(), first.size() + 1);

            ASSERT_TRUE(QDir(copies).removeRecursively());
            EXPECT_EQ(Run(flag, work, folder), expected);
            EXPECT_EQ(Calls(), std::pair(1, 0));
        }
    }
}

// Pictures of a zip read through a cap that holds the larger ones only one
// at a time, at one worker and at eight: the same groups as through a large
// cap, but for the members above the cap, which alone fail, said so; no
// member that fits the cap alone is left out for room, however the workers
// meet.
TEST_F(FindMediaInArchivesTest, PicturesThroughASmallCapGroupAsThroughALargeOne)
{
    const QString src = P(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(src));
    // Grainy plasmas of growing sizes, the five largest with a copy each.
    constexpr int kPictures = 20;
    std::vector<std::pair<qint64, QString>> sizes;
    for (int i = 1; i <= kPictures; ++i) {
        const int width = 60 + 14 * i;
        const QByteArray bytes =
            testutil::EncodedImage(testutil::PlasmaImage(width, width * 3 / 4, std::uint32_t(i), 40), "PNG");
        const QString name = QStringLiteral("m%1.png").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(testutil::WriteBytes((src + u'/' + name).toUtf8(), bytes));
        sizes.emplace_back(bytes.size(), name);
        if (i > kPictures - 5) {
            const QString copy = QStringLiteral("c%1.png").arg(i, 2, 10, QLatin1Char('0'));
            ASSERT_TRUE(testutil::WriteBytes((src + u'/' + copy).toUtf8(), bytes));
            sizes.emplace_back(bytes.size(), copy);
        }
    }
    std::sort(sizes.begin(), sizes.end());
    // The cap holds all but the two largest pictures and their copies.
    const qint64 cap = sizes[sizes.size() - 5].first;
    QStringList above;
    for (const auto& [size, name] : sizes)
        if (size > cap)
            above.push_back(name);
    above.sort();
    ASSERT_EQ(above.size(), 4);
    AddToArchive(P(QStringLiteral("t/x.zip")), src, QDir(src).entryList(QDir::Files));
    QStringList failed;
    const QStringList whole = RunImages({}, P(QStringLiteral("w-large")), P(QStringLiteral("t")), failed);
    EXPECT_EQ(failed, QStringList());
    QStringList expected;
    for (const QString& group : whole)
        if (std::none_of(above.begin(), above.end(), [&](const QString& name) { return group.contains(name); }))
            expected.push_back(group);
    ASSERT_LT(expected.size(), whole.size());
    ASSERT_GE(expected.size(), 3);
    QStringList refused;
    for (const QString& name : above)
        refused.push_back(name + QStringLiteral(" (no room under the cache's cap)"));
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        const QStringList groups =
            RunImages({QStringLiteral("--threads"), QString::fromLatin1(threads), QStringLiteral("--archive-cache"),
                       QString::number(cap)},
                      P(QStringLiteral("w-") + QString::fromLatin1(threads)), P(QStringLiteral("t")), failed);
        EXPECT_EQ(groups, expected);
        EXPECT_EQ(failed, refused);
    }
}

} // namespace
