// The headless search for similar audio recordings run as a program on
// melodies of our own: copies re-encoded by ffmpeg, softer, louder and
// after added silence group with their original; unrelated melodies and a
// clip too short for a fingerprint stay out of every group.

#include <algorithm>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/FfmpegMedia.h"
#include "common/PcmMelody.h"

namespace {

// The copies of each original "o<n>.wav": the name's suffix, ffmpeg's
// options for it, and the most demanding level at which the search must
// find it (-1: not asserted, only reported). The fingerprint picks samples
// without filtering: a copy at another rate, or a lossy copy that changes
// the high frequencies, keeps fewer bits of the original's words.
struct sCopy
{
    const char* suffix;
    QStringList options;
    int level;
};

const std::vector<sCopy>& Copies()
{
    static const std::vector<sCopy> copies = {
        {"_128k.mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 3},
        {".ogg", {"-c:a", "libvorbis"}, 2},
        {".flac", {"-c:a", "flac"}, 3},
        {".m4a", {"-c:a", "aac"}, 2},
        {"_soft.wav", {"-af", "volume=-6dB"}, 3},
        {"_loud.wav", {"-af", "volume=3dB"}, 3},
        {"_late.wav", {"-af", "adelay=2000:all=1"}, 3},
        {"_64k.mp3", {"-c:a", "libmp3lame", "-b:a", "64k"}, -1},
        {"_22k.wav", {"-ar", "22050"}, -1},
    };
    return copies;
}

constexpr int kOriginals = 8;

// Writes 16-bit PCM as a WAV file.
bool WriteWav(const QString& path, const std::vector<std::int16_t>& pcm, std::int32_t rate, std::int32_t channels)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    auto u32 = [](QByteArray& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [](QByteArray& b, std::uint32_t v) {
        b.append(char(v & 0xFF));
        b.append(char((v >> 8) & 0xFF));
    };
    const std::uint32_t bytes = std::uint32_t(pcm.size() * 2);
    QByteArray header("RIFF");
    u32(header, 36 + bytes);
    header.append("WAVEfmt ");
    u32(header, 16);
    u16(header, 1);
    u16(header, std::uint32_t(channels));
    u32(header, std::uint32_t(rate));
    u32(header, std::uint32_t(rate * channels * 2));
    u16(header, std::uint32_t(channels * 2));
    u16(header, 16);
    header.append("data");
    u32(header, bytes);
    return file.write(header) == header.size()
           && file.write(reinterpret_cast<const char*>(pcm.data()), qint64(bytes)) == qint64(bytes);
}

class FindSimilarAudioTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        set_ = new QTemporaryDir();
        QDir().mkpath(SetPath());
    }
    // Melody n of the set, made when missing: originals o1..o8 of 30 to 40 s
    // with their copies (made in one ffmpeg run), unrelated u9..u16, and at
    // 17 a 14 s clip.
    static void Make(int n)
    {
        const QString dir = SetPath();
        testutil::sMelody melody;
        melody.seed = std::uint32_t(n);
        melody.seconds = n > 2 * kOriginals ? 14.0 : 30.0 + double((n * 7) % 11);
        const QString name = n > 2 * kOriginals ? QStringLiteral("clip14")
                             : n <= kOriginals  ? QStringLiteral("o%1").arg(n)
                                                : QStringLiteral("u%1").arg(n);
        const QString original = dir + u'/' + name + QStringLiteral(".wav");
        if (QFile::exists(original))
            return;
        ASSERT_TRUE(WriteWav(original, testutil::MelodyPcm(melody), melody.rate, melody.channels));
        if (n > kOriginals)
            return;
        QStringList arguments{QStringLiteral("-i"), original};
        for (const sCopy& copy : Copies())
            arguments += copy.options + QStringList{dir + u'/' + name + QString::fromLatin1(copy.suffix)};
        const QString error = testutil::RunFfmpeg(arguments);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete set_;
        set_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(work.isValid()); }

    static QString SetPath() { return set_->path() + QStringLiteral("/set"); }

    // Runs the search with the default workers; the groups as lists of file
    // names; the standard error in errors.
    std::vector<QStringList> Run(QStringList arguments, QString* errors = nullptr, int* code = nullptr,
                                 const QString& folder = SetPath())
    {
        QProcess process;
        arguments = QStringList{QStringLiteral("--audio"), QStringLiteral("--work"), work.path()} + arguments
                    + QStringList{folder};
        process.start(QStringLiteral(FIND_IDENTICAL_PATH), arguments);
        EXPECT_TRUE(process.waitForFinished(300000));
        const QString error = QString::fromUtf8(process.readAllStandardError());
        if (errors != nullptr)
            *errors = error;
        if (code != nullptr)
            *code = process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
        else
            EXPECT_EQ(process.exitCode(), 0) << error.toStdString();
        std::vector<QStringList> groups;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString& block : out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            QStringList names;
            for (const QString& path : block.split(u'\n', Qt::SkipEmptyParts))
                names.push_back(QFileInfo(path).fileName());
            names.sort();
            groups.push_back(names);
        }
        return groups;
    }
    // The melody a file name belongs to: "o3" for o3.wav and its copies.
    static QString Family(const QString& name)
    {
        return name.section(u'.', 0, 0).section(u'_', 0, 0);
    }
    // The group holding the name; null in none.
    static const QStringList* GroupOf(const std::vector<QStringList>& groups, const QString& name)
    {
        for (const QStringList& group : groups)
            if (group.contains(name))
                return &group;
        return nullptr;
    }
    // Groups one a line, for the failure messages.
    static std::string Text(const std::vector<QStringList>& groups)
    {
        QStringList lines;
        for (const QStringList& group : groups)
            lines.push_back(group.join(u','));
        return lines.join(u'\n').toStdString();
    }
    static int Count(const QString& errors, const QString& what)
    {
        const QRegularExpression pattern(what + QStringLiteral(" (\\d+)"));
        const QRegularExpressionMatch match = pattern.match(errors);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    // Every copy asserted at the level in its original's group, no group of
    // two families, the clip in none.
    static void ExpectFamilies(const std::vector<QStringList>& groups, int level, const QString& errors)
    {
        for (int n = 1; n <= kOriginals; ++n) {
            const QString original = QStringLiteral("o%1.wav").arg(n);
            const QStringList* group = GroupOf(groups, original);
            ASSERT_NE(group, nullptr) << original.toStdString() << "\n" << Text(groups) << errors.toStdString();
            for (const sCopy& copy : Copies()) {
                if (level > copy.level)
                    continue;
                EXPECT_TRUE(group->contains(QStringLiteral("o%1").arg(n) + QString::fromLatin1(copy.suffix)))
                    << copy.suffix << " of " << original.toStdString() << "\n"
                    << Text(groups);
            }
        }
        for (const QStringList& group : groups)
            for (const QString& name : group)
                EXPECT_EQ(Family(name), Family(group[0])) << Text(groups);
        EXPECT_EQ(GroupOf(groups, QStringLiteral("clip14.wav")), nullptr);
    }

    static QTemporaryDir* set_;
    QTemporaryDir work;
};

QTemporaryDir* FindSimilarAudioTest::set_ = nullptr;

TEST_F(FindSimilarAudioTest, CopiesGroupWithTheirOriginalAndASecondRunDecodesNothing)
{
    for (int n = 1; n <= 2 * kOriginals + 1; ++n)
        ASSERT_NO_FATAL_FAILURE(Make(n));
    const int files = kOriginals * int(Copies().size() + 1) + kOriginals + 1;
    QString errors;
    const std::vector<QStringList> groups = Run({}, &errors);
    ExpectFamilies(groups, 3, errors);
    EXPECT_EQ(Count(errors, QStringLiteral("files")), files) << errors.toStdString();
    EXPECT_EQ(Count(errors, QStringLiteral("decoded")), files - 1) << errors.toStdString();
    EXPECT_EQ(Count(errors, QStringLiteral("refused")), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("refused: ") + SetPath() + QStringLiteral("/clip14.wav\n")))
        << errors.toStdString();

    // The next search reads every fingerprint and fact from the cache; the
    // refused clip is not tried again.
    const std::vector<QStringList> again = Run({}, &errors);
    EXPECT_EQ(Text(again), Text(groups));
    EXPECT_EQ(Count(errors, QStringLiteral("decoded")), 0) << errors.toStdString();
    EXPECT_EQ(Count(errors, QStringLiteral("cached")), files - 1) << errors.toStdString();
    EXPECT_EQ(Count(errors, QStringLiteral("refused")), 0) << errors.toStdString();

    // Every level, keys on and off, from the cache: the copy kinds each
    // level finds (printed), the asserted ones at their levels.
    std::map<QString, QString> found;
    for (int level = 0; level <= 5; ++level)
        for (bool exhaustive : {false, true}) {
            QStringList arguments{QStringLiteral("--sensitivity"), QString::number(level)};
            if (exhaustive)
                arguments.push_back(QStringLiteral("--exhaustive"));
            const std::vector<QStringList> at = Run(arguments, &errors);
            EXPECT_EQ(Count(errors, QStringLiteral("decoded")), 0);
            ExpectFamilies(at, level, errors);
            for (const sCopy& copy : Copies()) {
                int hits = 0;
                for (int n = 1; n <= kOriginals; ++n) {
                    const QStringList* group = GroupOf(at, QStringLiteral("o%1.wav").arg(n));
                    hits += group != nullptr
                            && group->contains(QStringLiteral("o%1").arg(n) + QString::fromLatin1(copy.suffix));
                }
                found[QString::fromLatin1(copy.suffix)] +=
                    QStringLiteral(" %1%2:%3/%4").arg(level).arg(exhaustive ? "x" : "").arg(hits).arg(kOriginals);
            }
        }
    for (const auto& [suffix, levels] : found)
        std::printf("copy %s found at levels%s\n", qUtf8Printable(suffix), qUtf8Printable(levels));
}

TEST_F(FindSimilarAudioTest, DurationsTooFarApartAreNotCompared)
{
    // o1 and its copy with 20 s of silence in front: the audible durations
    // are the same and the two group; the copy cut to 20 s is too short
    // beside the original's 30 to 40 s when durations are compared.
    ASSERT_NO_FATAL_FAILURE(Make(1));
    QTemporaryDir folder;
    const QString d = folder.path();
    const QString original = SetPath() + QStringLiteral("/o1.wav");
    ASSERT_TRUE(QFile::copy(original, d + QStringLiteral("/o1.wav")));
    ASSERT_TRUE(testutil::RunFfmpeg({QStringLiteral("-i"), original, QStringLiteral("-t"), QStringLiteral("20"),
                                     d + QStringLiteral("/o1_cut.wav")})
                    .isEmpty());
    ASSERT_TRUE(testutil::RunFfmpeg({QStringLiteral("-i"), original, QStringLiteral("-af"),
                                     QStringLiteral("adelay=20000:all=1"), d + QStringLiteral("/o1_late.wav")})
                    .isEmpty());
    QString errors;
    const std::vector<QStringList> all = Run({}, &errors, nullptr, d);
    ASSERT_EQ(all.size(), 1u) << Text(all) << errors.toStdString();
    EXPECT_EQ(all[0].size(), 3) << Text(all);
    const std::vector<QStringList> compared = Run({QStringLiteral("--durations")}, &errors, nullptr, d);
    ASSERT_EQ(compared.size(), 1u) << Text(compared);
    EXPECT_EQ(compared[0].join(u','), QStringLiteral("o1.wav,o1_late.wav"));
}

TEST_F(FindSimilarAudioTest, AFileThatCrashedTheSearchIsLeftOutOfTheNext)
{
    ASSERT_NO_FATAL_FAILURE(Make(2));
    ASSERT_NO_FATAL_FAILURE(Make(4));
    QTemporaryDir folder;
    const QString d = folder.path();
    for (const char* name : {"o2.wav", "o2_128k.mp3", "o2.flac", "o4.wav", "o4_loud.wav"})
        ASSERT_TRUE(QFile::copy(SetPath() + u'/' + QString::fromLatin1(name), d + u'/' + QString::fromLatin1(name)));
    QString errors;
    int code = 0;
    Run({QStringLiteral("--crash-on"), QStringLiteral("o2.flac"), QStringLiteral("--threads"), QStringLiteral("1")},
        &errors, &code, d);
    EXPECT_NE(code, 0);
    const std::vector<QStringList> groups = Run({}, &errors, nullptr, d);
    EXPECT_EQ(Count(errors, QStringLiteral("left out, excluded \\(a file that crashed a search, or its kind\\):")), 1)
        << errors.toStdString();
    EXPECT_EQ(Text(groups), "o2.wav,o2_128k.mp3\no4.wav,o4_loud.wav");
}

TEST_F(FindSimilarAudioTest, DamagedFilesAreRefusedAloneAndTheSearchEnds)
{
    ASSERT_NO_FATAL_FAILURE(Make(4));
    QTemporaryDir folder;
    const QString d = folder.path();
    for (const char* name : {"o4.wav", "o4.flac"})
        ASSERT_TRUE(QFile::copy(SetPath() + u'/' + QString::fromLatin1(name), d + u'/' + QString::fromLatin1(name)));
    QFile mp3(SetPath() + QStringLiteral("/o4_128k.mp3"));
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
    QFile cut(d + QStringLiteral("/cut.mp3"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(mp3.read(20000));
    cut.close();
    QFile noise(d + QStringLiteral("/noise.flac"));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    QByteArray bytes(100000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 2654435761u) >> 13);
    noise.write(bytes);
    noise.close();
    QString errors;
    const std::vector<QStringList> groups = Run({QStringLiteral("--threads"), QStringLiteral("2")}, &errors, nullptr, d);
    EXPECT_EQ(Text(groups), "o4.flac,o4.wav") << errors.toStdString();
    for (const char* name : {"cut.mp3", "noise.flac"})
        EXPECT_TRUE(errors.contains(QStringLiteral(": ") + d + u'/' + QString::fromLatin1(name) + u'\n'))
            << name << "\n"
            << errors.toStdString();
}

// A media kind named through "--option" is searched at the level asked, by
// --sensitivity or by the slider's tick that means it (level N is tick
// 6 - N): the output is the flags' own, byte for byte. (It used to search
// at level 0 whatever was asked.)
TEST_F(FindSimilarAudioTest, AKindNamedAsAnOptionIsSearchedAtTheLevelAsked)
{
    ASSERT_NO_FATAL_FAILURE(Make(1));
    ASSERT_NO_FATAL_FAILURE(Make(2));
    QTemporaryDir folder;
    for (const QFileInfo& file : QDir(SetPath()).entryInfoList({QStringLiteral("o1*"), QStringLiteral("o2*")}))
        ASSERT_TRUE(QFile::copy(file.filePath(), folder.path() + u'/' + file.fileName()));
    const auto output = [&](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral(FIND_IDENTICAL_PATH),
                      QStringList{QStringLiteral("--work"), work.path()} + arguments + QStringList{folder.path()});
        EXPECT_TRUE(process.waitForFinished(300000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    const QStringList named{"--option", "ScanMode=1", "--option", "sbAudios=1"};
    const QByteArray strict = output({"--audio", "--sensitivity", "5"});
    ASSERT_NE(strict, output({"--audio", "--sensitivity", "0"})) << "the levels find the same groups here";
    EXPECT_EQ(output(named + QStringList{"--sensitivity", "5"}), strict);
    EXPECT_EQ(output(named + QStringList{"--option", "tbSensibility=1"}), strict);
    EXPECT_EQ(output(named), output({"--audio"}));
    // The media kinds combine, on the command line as through "--option".
    const QByteArray both = output({"--audio", "--images", "--sensitivity", "5"});
    EXPECT_EQ(both, strict);
    EXPECT_EQ(output({"--audio", "--option", "sbImages=1", "--sensitivity", "5"}), both);
}

} // namespace
