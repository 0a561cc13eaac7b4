// The headless searches over archives made to mislead the archive tool:
// members whose path the tool also takes for a folder, paths with a
// backslash, a name that begins with a byte-order mark, a member asked for
// that would bring hundreds of megabytes below it, a listing that lies
// about a size, a name the listing gives otherwise than the tool knows it;
// and an archive replaced by an older one of the same names and sizes. Each
// member a search groups holds its own bytes.

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/CopiesWatch.h"
#include "common/CountingArchiveTool.h"
#include "common/HostileArchives.h"
#include "common/ImageFixtures.h"
#include "common/TarBytes.h"
#include "common/TestUtil.h"
#include "platform/FileNameCodec.h"
#include "scan/ScanItem.h"

namespace {

// What a run of the driver printed: its groups (each "path,path..." relative
// to the root, sorted), the files it failed to read, the folders it said
// were gone during the search, and the members left out for their names.
struct sFound
{
    QStringList groups;
    QStringList failed;
    QStringList gone;
    int namesLeftOut = -1;
    int imagesFailed = -1;
};

class FindInHostileArchivesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        if (!counting.Install(root.path()))
            GTEST_SKIP() << "the archive tool is not installed";
    }

    QString P(const QString& relative) const { return root.path() + u'/' + relative; }
    QString Relative(const QString& path) const { return path.mid(root.path().size() + 1); }
    void Write(const QString& relative, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(P(relative)).path());
        ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(P(relative)), bytes));
    }
    // A zip made by Python's zipfile, or a 7z the real tool made of plain
    // names and renamed.
    void MakeArchive(const QString& archive, const std::vector<testutil::TZipMember>& members, int year = 2020)
    {
        QDir().mkpath(QFileInfo(P(archive)).path());
        if (archive.endsWith(QStringLiteral(".zip"))) {
            const QString error = testutil::MakeZip(P(archive), members, year);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            return;
        }
        const QString stage = P(QStringLiteral("stage"));
        QDir(stage).removeRecursively();
        QStringList plain;
        QStringList renames;
        for (std::size_t i = 0; i < members.size(); ++i) {
            plain.append(QStringLiteral("m%1").arg(i));
            renames << plain.back() << members[i].first;
            Write(QStringLiteral("stage/") + plain.back(), members[i].second);
        }
        const QString error = counting.Add(P(archive), stage, plain);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        QProcess rename;
        rename.start(counting.Tool(), QStringList{QStringLiteral("rn"), P(archive)} + renames);
        ASSERT_TRUE(rename.waitForFinished(60000));
        ASSERT_EQ(rename.exitCode(), 0) << rename.readAll().toStdString();
        QDir(stage).removeRecursively();
    }
    // The driver over the folder with the flags, its working folder work;
    // peak, when given, the most the work folder's cache of copies held while
    // it ran.
    sFound Run(const QStringList& flags, const QString& work, const QString& folder, std::uint64_t* peak = nullptr)
    {
        testutil::TCopiesWatch watch(work + QStringLiteral("/Cache/ZIP"));
        QProcess process;
        process.setProcessEnvironment(counting.Environment());
        process.start(QStringLiteral(FIND_IDENTICAL_PATH),
                      flags + QStringList{QStringLiteral("--archives"), QStringLiteral("--work"), work, folder});
        EXPECT_TRUE(process.waitForFinished(120000));
        watch.Stop();
        if (peak != nullptr)
            *peak = watch.Peak();
        EXPECT_EQ(process.exitCode(), 0);
        sFound found;
        // Each path printed, read back to its name.
        const auto named = [this](const QString& printed) {
            return Relative(DecodeFileName(testutil::ReadOneLineName(printed.toUtf8())));
        };
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString& block : out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            QStringList paths = block.split(u'\n', Qt::SkipEmptyParts);
            for (QString& path : paths)
                path = named(path);
            paths.sort();
            found.groups.append(paths.join(u','));
        }
        found.groups.sort();
        for (const QString& line : QString::fromUtf8(process.readAllStandardError()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("failed: ")))
                found.failed.append(named(line.mid(8)));
            else if (line.startsWith(QStringLiteral("gone during the search: ")))
                found.gone.append(named(line.mid(24)));
            else if (line.startsWith(QStringLiteral("left out, archive members named")))
                found.namesLeftOut = line.mid(line.lastIndexOf(u' ') + 1).toInt();
            else if (line.startsWith(QStringLiteral("image pool:")))
                found.imagesFailed = line.mid(line.lastIndexOf(u' ') + 1).toInt();
        }
        return found;
    }
    // Each member a group holds has the bytes of the group's file outside
    // the archives: its copy is in its archive's folder of the work folder's
    // cache, at its path inside the archive.
    void ExpectOwnBytes(const sFound& found, const QString& work)
    {
        for (const QString& group : found.groups) {
            QStringList members;
            QString local;
            for (const QString& path : group.split(u',')) {
                if (QRegularExpression(QStringLiteral("/a\\.(zip|7z)/")).match(path).hasMatch())
                    members.append(path);
                else
                    local = path;
            }
            ASSERT_FALSE(local.isEmpty()) << group.toStdString();
            const QByteArray bytes = testutil::ReadBytes(testutil::PathBytes(P(local)));
            for (const QString& member : members) {
                const qsizetype inner = member.indexOf(QStringLiteral("/a.")) + 3;
                const qsizetype slash = member.indexOf(u'/', inner);
                const QString folder =
                    work + QStringLiteral("/Cache/ZIP/") + HashTextHex(P(member.left(slash)), false);
                const QStringList states = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
                ASSERT_EQ(states.size(), 1) << member.toStdString();
                EXPECT_EQ(testutil::ReadBytes(testutil::PathBytes(folder + u'/' + states[0] + member.mid(slash))), bytes)
                    << member.toStdString();
            }
        }
    }

    QTemporaryDir root;
    testutil::TCountingArchiveTool counting;
};

// Two pictures of their own for each case, of one size.
std::pair<QByteArray, QByteArray> Pictures(std::uint32_t seed)
{
    QByteArray one = testutil::EncodedImage(testutil::PlasmaImage(96, 72, seed), "PNG");
    QByteArray two = testutil::EncodedImage(testutil::PlasmaImage(96, 72, seed + 1000), "PNG");
    // The decoders read no further than the picture's end; an even size
    // halves for the listing that lies.
    qsizetype size = std::max(one.size(), two.size()) + 16;
    size += size % 2;
    one.append(QByteArray(size - one.size(), '\0'));
    two.append(QByteArray(size - two.size(), '\0'));
    return {one, two};
}

// One tree of hostile archives, zip and 7z, each case in a folder of its own
// beside r1.png and r2.png (the first member's bytes and the second's),
// searched for identical files and for similar images: every member grouped
// holds its own bytes, the members the tool cannot be asked for alone (or
// knows by no name the listing gives) are left out and counted, the member
// whose listing lies fails, and the work folder's copies never hold much
// more than what was asked for.
TEST_F(FindInHostileArchivesTest, EachGroupedMemberHoldsItsOwnBytes)
{
    const struct
    {
        const char* folder;
        std::vector<std::pair<const char16_t*, int>> members; // name, 1 for r1's bytes, 2 for r2's
        std::vector<const char16_t*> groups;                  // in the folder; the archive is a.zip or a.7z
    } cases[] = {
        {"below-by-dotdot", {{u"x.png", 1}, {u"x.png/../x.png", 2}}, {}},
        {"below-twice", {{u"x.png", 1}, {u"x.png/x.png", 2}, {u"x.png/x.png", 2}}, {}},
        {"backslash", {{u"a\\b/x.png", 1}, {u"a/b/x.png", 2}}, {u"A/a/b/x.png,r2.png", u"A/a\\b/x.png,r1.png"}},
        {"backslash-alone", {{u"a\\b/x.png", 1}}, {u"A/a\\b/x.png,r1.png"}},
        {"byte-order-mark", {{u"\uFEFFbom.png", 1}, {u"y.png", 2}}, {u"A/\uFEFFbom.png,r1.png", u"A/y.png,r2.png"}},
    };
    QStringList expected;
    std::uint32_t seed = 1;
    for (const auto& c : cases) {
        for (const char* kind : {"zip", "7z"}) {
            const QString folder = QStringLiteral("t/%1-%2/").arg(QLatin1String(c.folder), QLatin1String(kind));
            const auto [r1, r2] = Pictures(seed++);
            Write(folder + QStringLiteral("r1.png"), r1);
            Write(folder + QStringLiteral("r2.png"), r2);
            std::vector<testutil::TZipMember> members;
            for (const auto& [name, which] : c.members)
                members.emplace_back(QStringView(name).toString(), which == 1 ? r1 : r2);
            const QString archive = QStringLiteral("a.") + QLatin1String(kind);
            MakeArchive(folder + archive, members);
            for (const char16_t* group : c.groups) {
                QStringList paths;
                for (QString path : QStringView(group).toString().split(u','))
                    paths.append(folder + path.replace(QStringLiteral("A/"), archive + u'/'));
                paths.sort();
                expected.append(paths.join(u','));
            }
        }
    }
    // Asked for m, the tool would write the 164 MiB below it as well (each
    // of a size of its own: the search reads none of them).
    std::vector<testutil::TZipMember> below;
    for (int i = 0; i < 40; ++i)
        below.emplace_back(QStringLiteral("m/%1").arg(i, 3, 10, QLatin1Char('0')), QByteArray((4 << 20) + i + 1, '\0'));
    const QByteArray m = testutil::PseudoRandomBytes(4 << 20, 7);
    below.emplace_back(QStringLiteral("m"), m);
    MakeArchive(QStringLiteral("t/folder-of-megabytes/a.zip"), below);
    Write(QStringLiteral("t/folder-of-megabytes/m.bin"), m);
    // A listing that gives the picture's size, over two copies of it.
    const auto [lying, other] = Pictures(seed++);
    Write(QStringLiteral("t/lying-size/x.png.xz"), testutil::MakeXzStreams(lying, 2, std::uint64_t(lying.size() / 2)));
    Write(QStringLiteral("t/lying-size/r1.png"), lying);
    // A name the listing gives otherwise than the tool knows it (a line
    // break printed as "_"), in a folder of the archive: asked for, the tool
    // finds nothing. It is left out for its name, not said to have failed
    // under a path no member has, and the archive's folder, which is no
    // folder of the disk, is not said to be gone.
    const auto [unnamed, unused] = Pictures(seed++);
    Write(QStringLiteral("t/line-break/a.tar"), testutil::MakeTar({{"s/d\ne.png", unnamed}}));
    Write(QStringLiteral("t/line-break/r1.png"), unnamed);
    expected.sort();
    // The members the tool cannot be asked for alone: x.png and the member
    // below it, zip and 7z, in the first two cases; m; the line break's.
    const int namesLeftOut = 2 * 2 + 3 * 2 + 1 + 1;
    const std::string failed = "t/lying-size/x.png.xz/x.png";

    std::uint64_t peak = 0;
    const QString identical = P(QStringLiteral("work-identical"));
    const sFound files = Run({}, identical, P(QStringLiteral("t")), &peak);
    EXPECT_EQ(files.groups.join(u'|').toStdString(), expected.join(u'|').toStdString());
    QStringList failedFiles = files.failed;
    failedFiles.sort();
    EXPECT_EQ(failedFiles.join(u'|').toStdString(), failed);
    EXPECT_EQ(files.gone, QStringList());
    EXPECT_EQ(files.namesLeftOut, namesLeftOut);
    ExpectOwnBytes(files, identical);
    EXPECT_LT(peak, std::uint64_t(64) << 20);

    const QString images = P(QStringLiteral("work-images"));
    const sFound pictures = Run({QStringLiteral("--images")}, images, P(QStringLiteral("t")), &peak);
    EXPECT_EQ(pictures.groups.join(u'|').toStdString(), expected.join(u'|').toStdString());
    EXPECT_EQ(pictures.imagesFailed, 2);
    EXPECT_EQ(pictures.gone, QStringList());
    EXPECT_EQ(pictures.namesLeftOut, namesLeftOut);
    ExpectOwnBytes(pictures, images);
    EXPECT_LT(peak, std::uint64_t(64) << 20);
}

// An archive replaced by an older one of the same names and sizes, dated
// before it (a restore from a backup, cp -p): its member, listed at another
// time or at the same one (the listing shows no content, so nothing tells
// the two apart but the archive itself), is read again, its copy made again
// from the archive as it now is, and it groups with the file of its new
// bytes; the archive left as it is, the cache serves the next search.
TEST_F(FindInHostileArchivesTest, ACopyBelongsToTheArchiveItWasMadeFrom)
{
    const auto [r1, r2] = Pictures(77);
    Write(QStringLiteral("t/r1.png"), r1);
    Write(QStringLiteral("t/r2.png"), r2);
    for (const int olderYear : {2019, 2020}) {
        SCOPED_TRACE(olderYear);
        MakeArchive(QStringLiteral("t/a.zip"), {{QStringLiteral("x.png"), r1}});
        MakeArchive(QStringLiteral("older.zip"), {{QStringLiteral("x.png"), r2}}, olderYear);
        const QDateTime archived = QFileInfo(P(QStringLiteral("t/a.zip"))).lastModified();
        const QString work = P(QStringLiteral("work-%1").arg(olderYear));
        counting.Calls();
        sFound found = Run({}, work, P(QStringLiteral("t")));
        EXPECT_EQ(found.groups, QStringList{QStringLiteral("t/a.zip/x.png,t/r1.png")});
        EXPECT_EQ(counting.Calls(), std::pair(1, 1));

        // The older archive in its place, dated before it.
        ASSERT_TRUE(QFile::remove(P(QStringLiteral("t/a.zip"))));
        ASSERT_TRUE(QFile::rename(P(QStringLiteral("older.zip")), P(QStringLiteral("t/a.zip"))));
        QFile replaced(P(QStringLiteral("t/a.zip")));
        ASSERT_TRUE(replaced.open(QIODevice::ReadWrite));
        ASSERT_TRUE(replaced.setFileTime(archived.addSecs(-3600), QFileDevice::FileModificationTime));
        replaced.close();
        found = Run({}, work, P(QStringLiteral("t")));
        EXPECT_EQ(found.groups, QStringList{QStringLiteral("t/a.zip/x.png,t/r2.png")});
        EXPECT_EQ(counting.Calls(), std::pair(1, 1));
        ExpectOwnBytes(found, work);

        found = Run({}, work, P(QStringLiteral("t")));
        EXPECT_EQ(found.groups, QStringList{QStringLiteral("t/a.zip/x.png,t/r2.png")});
        EXPECT_EQ(counting.Calls(), std::pair(1, 0));
        ASSERT_TRUE(QFile::remove(P(QStringLiteral("t/a.zip"))));
    }
}

} // namespace
