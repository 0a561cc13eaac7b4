// The headless search for similar images run as a program on pictures made
// by ImageMagick: copies of a few originals in other sizes, qualities and
// formats, turned, mirrored and negative, beside unrelated pictures.

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/Exiftool.h"
#include "common/ImageMagick.h"

namespace {

// Copies of each original "o<n>.jpg": the name's suffix and convert's
// arguments.
struct sCopy
{
    const char* suffix;
    QStringList arguments;
    bool plain; // grouped without rotations or negatives
};

const std::vector<sCopy>& Copies()
{
    static const std::vector<sCopy> copies = {
        {"_half.png", {"-resize", "50%"}, true},
        {"_q50.jpg", {"-quality", "50"}, true},
        {".bmp", {}, true},
        {".tif", {}, true},
        {".webp", {}, true},
        {"_r90.jpg", {"-rotate", "90"}, false},
        {"_r180.jpg", {"-rotate", "180"}, false},
        {"_flop.jpg", {"-flop"}, false},
        {"_neg.jpg", {"-negate"}, false},
    };
    return copies;
}

constexpr int kOriginals = 3;

class FindSimilarImagesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        set_ = new QTemporaryDir();
        const QString dir = set_->path() + QStringLiteral("/set");
        QDir().mkpath(dir);
        auto convert = [](const QStringList& arguments) {
            const QString error = testutil::RunConvert(arguments);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        };
        for (int n = 1; n <= kOriginals + 2; ++n) {
            // Originals o1..o3, then unrelated u4, u5.
            const QString name = (n <= kOriginals ? QStringLiteral("o%1") : QStringLiteral("u%1")).arg(n);
            const QString original = dir + u'/' + name + QStringLiteral(".jpg");
            convert({QStringLiteral("-seed"), QString::number(n), QStringLiteral("-size"), QStringLiteral("320x240"),
                     QStringLiteral("plasma:fractal"), original});
            if (n > kOriginals)
                continue;
            for (const sCopy& copy : Copies())
                convert(QStringList{original} + copy.arguments
                        + QStringList{dir + u'/' + name + QString::fromLatin1(copy.suffix)});
        }
    }
    static void TearDownTestSuite()
    {
        delete set_;
        set_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(work.isValid()); }

    // Runs the search on the set; the groups as sorted file names joined by
    // ",", sorted; the standard error in errors.
    QStringList Run(QStringList arguments, QString* errors = nullptr, int* code = nullptr)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
        arguments = QStringList{QStringLiteral("--images"), QStringLiteral("--work"), work.path()} + arguments
                    + QStringList{set_->path() + QStringLiteral("/set")};
        process.start(QStringLiteral(FIND_IDENTICAL_PATH), arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        const QString error = QString::fromUtf8(process.readAllStandardError());
        if (errors != nullptr)
            *errors = error;
        if (code != nullptr)
            *code = process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
        else
            EXPECT_EQ(process.exitCode(), 0) << error.toStdString();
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
    // The groups expected: each original with its copies that the options
    // admit.
    static QStringList Expected(bool rotations, bool negatives)
    {
        QStringList groups;
        for (int n = 1; n <= kOriginals; ++n) {
            QStringList names{QStringLiteral("o%1.jpg").arg(n)};
            for (const sCopy& copy : Copies()) {
                const QString suffix = QString::fromLatin1(copy.suffix);
                const bool negative = suffix.startsWith(QStringLiteral("_neg"));
                if (copy.plain || (negative ? negatives : rotations))
                    names.push_back(QStringLiteral("o%1").arg(n) + suffix);
            }
            names.sort();
            groups.push_back(names.join(u','));
        }
        groups.sort();
        return groups;
    }
    // Groups one a line, for the failure messages.
    static std::string Text(const QStringList& groups) { return groups.join(u'\n').toStdString(); }
    static int Count(const QString& errors, const char* what)
    {
        const QRegularExpression pattern(QStringLiteral("%1 (\\d+)").arg(QString::fromLatin1(what)));
        const QRegularExpressionMatch match = pattern.match(errors);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

    static QTemporaryDir* set_;
    QTemporaryDir work;
};

QTemporaryDir* FindSimilarImagesTest::set_ = nullptr;

TEST_F(FindSimilarImagesTest, CopiesGroupWithTheirOriginalAndASecondRunDecodesNothing)
{
    QString errors;
    EXPECT_EQ(Text(Run({}, &errors)), Text(Expected(false, false))) << errors.toStdString();
    const int files = kOriginals * int(Copies().size() + 1) + 2;
    EXPECT_EQ(Count(errors, "files"), files);
    EXPECT_EQ(Count(errors, "decoded"), files);

    EXPECT_EQ(Text(Run({}, &errors)), Text(Expected(false, false)));
    EXPECT_EQ(Count(errors, "decoded"), 0);
    EXPECT_EQ(Count(errors, "cached"), files);

    // Turns, mirrors and negatives on request; the cache keeps all ten
    // sub-hashes, so nothing is decoded.
    EXPECT_EQ(Text(Run({QStringLiteral("--rotations")}, &errors)), Text(Expected(true, false)))
        << errors.toStdString();
    EXPECT_EQ(Text(Run({QStringLiteral("--negatives")}, &errors)), Text(Expected(false, true)))
        << errors.toStdString();
    EXPECT_EQ(Text(Run({QStringLiteral("--rotations"), QStringLiteral("--negatives"), QStringLiteral("--exhaustive")},
                       &errors)),
              Text(Expected(true, true)))
        << errors.toStdString();
    EXPECT_EQ(Count(errors, "decoded"), 0);
}

TEST_F(FindSimilarImagesTest, AFileThatCrashedTheSearchIsLeftOutOfTheNext)
{
    QString errors;
    int code = 0;
    Run({QStringLiteral("--crash-on"), QStringLiteral("o2_q50.jpg"), QStringLiteral("--threads"),
         QStringLiteral("1")},
        &errors, &code);
    EXPECT_NE(code, 0);
    const QStringList groups = Run({}, &errors);
    EXPECT_EQ(Count(errors, "left out, excluded \\(a file that crashed a search, or its kind\\):"), 1)
        << errors.toStdString();
    QStringList expected = Expected(false, false);
    for (QString& group : expected) {
        QStringList names = group.split(u',');
        names.removeAll(QStringLiteral("o2_q50.jpg"));
        group = names.join(u',');
    }
    EXPECT_EQ(Text(groups), Text(expected));
}

TEST_F(FindSimilarImagesTest, DamagedPicturesFailAloneAndCopiedBytesTakeTheFirstFilesHashes)
{
    // Beside the set: each format's picture cut after its first 300 bytes,
    // a renamed copy of a PNG and of a JPEG.
    QTemporaryDir extra;
    const QString set = set_->path() + QStringLiteral("/set");
    int damaged = 0;
    for (const QString& name : QDir(set).entryList({QStringLiteral("o1*")}, QDir::Files)) {
        if (name.contains(u'_') && !name.endsWith(QStringLiteral(".png")))
            continue;
        QFile source(set + u'/' + name);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QFile cut(extra.path() + QStringLiteral("/cut_") + name);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(source.read(300));
        ++damaged;
    }
    ASSERT_TRUE(QFile::copy(set + QStringLiteral("/o2_half.png"), extra.path() + QStringLiteral("/again.png")));
    ASSERT_TRUE(QFile::copy(set + QStringLiteral("/o2_q50.jpg"), extra.path() + QStringLiteral("/again.jpg")));
    QString errors;
    // One worker: of two files with the same bytes, the one hashed second
    // takes the first one's rows, and which comes second would otherwise be
    // a matter of the workers' timing (the groups are not).
    const QStringList groups = Run({QStringLiteral("--threads"), QStringLiteral("1"), extra.path()}, &errors);
    QStringList expected = Expected(false, false);
    for (QString& group : expected)
        if (group.startsWith(QStringLiteral("o2.")))
            group = (group.split(u',') + QStringList{QStringLiteral("again.jpg"), QStringLiteral("again.png")})
                        .join(u',');
    for (QString& group : expected) {
        QStringList names = group.split(u',');
        names.sort();
        group = names.join(u',');
    }
    expected.sort();
    EXPECT_EQ(Text(groups), Text(expected)) << errors.toStdString();
    EXPECT_EQ(Count(errors, "refused") + Count(errors, "failed"), damaged) << errors.toStdString();
    // The PNG's copy takes the rows of the file with its bytes; a JPEG never
    // does (its embedded picture may be hashed instead of its own).
    EXPECT_EQ(Count(errors, "from a same-content row"), 1) << errors.toStdString();
}

// JPEG files whose EXIF thumbnail differs from their picture: which one the
// search hashed shows in whom the file groups with.
TEST_F(FindSimilarImagesTest, AJpegIsHashedFromItsEmbeddedPictureWhenItIsUsable)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    auto convert = [](const QStringList& arguments) {
        const QString error = testutil::RunConvert(arguments);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    };
    // Two unrelated 3:2 pictures A and B as PNG, B also letterboxed into
    // 160 x 120 between white bands (hashed whole, it is not similar to B at
    // level 3) and shrunk to 16 x 11.
    convert({"-seed", "21", "-size", "600x400", "plasma:fractal", d + "/A.png"});
    convert({"-seed", "22", "-size", "600x400", "plasma:fractal", d + "/B.png"});
    convert({d + "/B.png", "-resize", "160x120", "-background", "white", "-gravity", "center", "-extent", "160x120",
             d + "/thumb_box.jpg"});
    convert({d + "/B.png", "-resize", "16x11!", d + "/thumb_tiny.jpg"});
    struct sCase
    {
        const char* name;
        const char* thumbnail;
        QStringList tags;
        const char* groupsWith; // null: refused
    };
    const sCase cases[] = {
        {"box.jpg", "thumb_box.jpg", {}, "B.png"},                 // the band inside the thumbnail
        {"tiny.jpg", "thumb_tiny.jpg", {}, "A.png"},               // too small: the picture itself
        {"listed.jpg", "thumb_box.jpg", {"-Make=Panasonic", "-Model=DMC-FX12"}, "A.png"}, // ETDMM
    };
    for (const sCase& c : cases) {
        const QString file = d + u'/' + QString::fromLatin1(c.name);
        convert({d + "/A.png", "-quality", "90", file});
        QStringList tags = c.tags;
        tags.push_back(QStringLiteral("-ThumbnailImage<=") + d + u'/' + QString::fromLatin1(c.thumbnail));
        const QString error = testutil::RunExiftool(tags, file);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    // A picture of 20 x 4000 with a usable thumbnail: refused before any
    // decoding.
    convert({"-size", "20x4000", "gradient:", "-quality", "90", d + "/narrow.jpg"});
    ASSERT_TRUE(testutil::RunExiftool({QStringLiteral("-ThumbnailImage<=") + d + "/thumb_box.jpg"}, d + "/narrow.jpg")
                    .isEmpty());
    QFile::remove(d + "/thumb_box.jpg");
    QFile::remove(d + "/thumb_tiny.jpg");
    for (const sCase& c : cases) {
        QTemporaryDir one;
        for (const char* name : {"A.png", "B.png", c.name})
            ASSERT_TRUE(QFile::copy(d + u'/' + QString::fromLatin1(name), one.path() + u'/' + QString::fromLatin1(name)));
        QProcess process;
        process.start(QStringLiteral(FIND_IDENTICAL_PATH), {QStringLiteral("--images"), one.path()});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QStringList names;
        for (const QString& path : out.split(u'\n', Qt::SkipEmptyParts))
            names.push_back(QFileInfo(path).fileName());
        names.sort();
        QStringList expected{QString::fromLatin1(c.name), QString::fromLatin1(c.groupsWith)};
        expected.sort();
        EXPECT_EQ(names.join(u',').toStdString(), expected.join(u',').toStdString()) << c.name;
    }
    QProcess process;
    QTemporaryDir one;
    ASSERT_TRUE(QFile::copy(d + "/narrow.jpg", one.path() + "/narrow.jpg"));
    process.start(QStringLiteral(FIND_IDENTICAL_PATH), {QStringLiteral("--images"), one.path()});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(Count(errors, "refused"), 1) << errors.toStdString();
    EXPECT_EQ(Count(errors, "decoded"), 0) << errors.toStdString();
}

} // namespace
