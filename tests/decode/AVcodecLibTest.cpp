// The loader of the FFmpeg libraries, with stand-in libraries the build makes
// (a full set, an avformat lacking a name, an avcodec of another major
// version), packages made with the archive tool, and the system's own FFmpeg.

#include "decode/AVcodec.h"

#include <map>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "common/LogCapture.h"
#include "common/UserFolders.h"
#include "lib/CharCrypt.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

const eAVLibrary kAll[] = {AVLibUtil, AVLibSwresample, AVLibSwscale, AVLibCodec, AVLibFormat};

// The stand-in files of a set: the full set unless replaced.
using FakeSet = std::map<eAVLibrary, QString>;

QString FakeFile(const QString& name)
{
    return QStringLiteral(QUENLOWE_FAKE_AV "/") + name + QStringLiteral(".so");
}

FakeSet FullSet()
{
    return {{AVLibUtil, QStringLiteral("avutil")},   {AVLibSwresample, QStringLiteral("swresample")},
            {AVLibSwscale, QStringLiteral("swscale")}, {AVLibCodec, QStringLiteral("avcodec")},
            {AVLibFormat, QStringLiteral("avformat")}};
}

FakeSet With(eAVLibrary library, const QString& fake)
{
    FakeSet set = FullSet();
    set[library] = fake;
    return set;
}

FakeSet Without(eAVLibrary library)
{
    FakeSet set = FullSet();
    set.erase(library);
    return set;
}

// Copies the set into folder (made with its parents) under the sonames.
void FillFolder(const QString& folder, const FakeSet& set)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [library, fake] : set) {
        const QString target = folder + QLatin1Char('/') + GetAVcodecLibraryFileName(library);
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(FakeFile(fake), target)) << target.toStdString();
    }
}

// The version text of the full stand-in set: major.1.<library number>.
QString FakeVersions()
{
    auto v = [](eAVLibrary library) {
        return QString::number(GetAVcodecLibraryMajor(library)) + QStringLiteral(".1.")
               + QString::number(int(library) + 1);
    };
    return QStringLiteral("libavcodec:") + v(AVLibCodec) + QStringLiteral(" libavformat:") + v(AVLibFormat)
           + QStringLiteral(" libavutil:") + v(AVLibUtil) + QStringLiteral(" libswresample:") + v(AVLibSwresample)
           + QStringLiteral(" libswscale:") + v(AVLibSwscale) + QStringLiteral(" )");
}

class AVcodecLibTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeRessources();
        ASSERT_TRUE(work.isValid());
    }
    void TearDown() override
    {
        FreeRessources();
        DeleteDirTree(GetAVcodecDllDir(false), false);
        DeleteDirTree(GetAVcodecDllDir(true), false);
    }

    std::vector<QString> Descriptions() const { return log.DescriptionsOf(QStringLiteral("AVcodec")); }
    // The whole text of the last entry with that description.
    QString EntryText(const QString& description) const
    {
        QString last;
        for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("AVcodec")))
            if (entry.description == description)
                last = text;
        return last;
    }

    // A package as the program's packaging makes it: the set in Extra_x32/w7+,
    // beside files the install must leave out, archived with the data packs'
    // password and scrambled with their key.
    QString MakePackage(const FakeSet& set)
    {
        const QString src = work.filePath(QStringLiteral("pack"));
        const QString libs = src + QStringLiteral("/Extra_x32/w7+");
        EXPECT_TRUE(QDir().mkpath(libs));
        for (const auto& [library, fake] : set)
            EXPECT_TRUE(QFile::copy(FakeFile(fake), libs + QLatin1Char('/') + GetAVcodecLibraryFileName(library)));
        QFile notes(libs + QStringLiteral("/notes.txt"));
        EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.close();
        EXPECT_TRUE(QFile::copy(FakeFile(QStringLiteral("avutil")), src + QStringLiteral("/Extra_x32/libother.so.1")));
        const QString archive = work.filePath(QStringLiteral("Extra_x32.7z"));
        QProcess seven;
        seven.setWorkingDirectory(src);
        seven.start(Get7zExePath(), {QStringLiteral("a"), QStringLiteral("-t7z"),
                                     QStringLiteral("-p") + GetDataPackPassword(), archive, QStringLiteral("Extra_x32")});
        EXPECT_TRUE(seven.waitForFinished(60000));
        EXPECT_EQ(seven.exitCode(), 0) << seven.readAllStandardError().constData();
        ByteBuffer buffer;
        buffer.Init();
        EXPECT_EQ(XorFile(buffer, archive, GetDataPackKey()), 0);
        const QString package = work.filePath(QStringLiteral("Extra_x32.lib"));
        EXPECT_TRUE(QFile::rename(archive, package));
        return package;
    }

    QString NoPackage() const { return work.filePath(QStringLiteral("absent/Extra_x32.lib")); }

    QTemporaryDir work;
    testutil::TLogCapture log;
};

TEST_F(AVcodecLibTest, FullFolderLoadsWithoutInstalling)
{
    const QString folder = work.filePath(QStringLiteral("full"));
    FillFolder(folder, FullSet());
    ASSERT_FALSE(CheckAVcodecDlls(folder));

    EXPECT_EQ(InstallAndLoadLibFrom(folder, NoPackage()), 0);
    EXPECT_TRUE(IsAVcodecUsable());
    for (eAVLibrary library : kAll)
        EXPECT_NE(GetAVcodecLibraryHandle(library), nullptr) << library;
    EXPECT_NE(AV().av_frame_make_writable, nullptr);
    EXPECT_NE(AV().av_dict_get, nullptr);
    EXPECT_EQ(GetAVcodecVersions(), FakeVersions());
    EXPECT_TRUE(Descriptions().empty());

    // Loading again keeps the handles.
    void* codec = GetAVcodecLibraryHandle(AVLibCodec);
    EXPECT_FALSE(LoadRessources(folder));
    EXPECT_EQ(GetAVcodecLibraryHandle(AVLibCodec), codec);

    FreeRessources();
    FreeRessources();
    for (eAVLibrary library : kAll)
        EXPECT_EQ(GetAVcodecLibraryHandle(library), nullptr);
    EXPECT_FALSE(AreAVcodecDllsLoaded());
    EXPECT_FALSE(IsAVcodecUsable());
}

TEST_F(AVcodecLibTest, FolderThatFailsToLoadKeepsWhatLoaded)
{
    struct sCase
    {
        const char* Name;
        FakeSet Set;
        eAVLibrary Missing;      // the library whose handle stays null, or AVLibCount
        const char* LoadFailure; // the library's load message, or nullptr
        const char* Versions;    // a part of the version text
    };
    const sCase cases[] = {
        {"lacking a name", With(AVLibFormat, QStringLiteral("avformat_lacking")), AVLibCount, nullptr,
         "libavformat:"},
        {"another major", With(AVLibCodec, QStringLiteral("avcodec_major")), AVLibCodec,
         "AVcodec: LoadLibraryEx avcodec failed!", "avcodec_version function not found! libavformat:"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreeRessources();
        const QString folder = work.filePath(QString::fromLatin1(c.Name));
        FillFolder(folder, c.Set);
        const size_t before = Descriptions().size();

        EXPECT_EQ(InstallAndLoadLibFrom(folder, NoPackage()), 2);
        EXPECT_FALSE(IsAVcodecUsable());
        for (eAVLibrary library : kAll)
            EXPECT_EQ(GetAVcodecLibraryHandle(library) == nullptr, library == c.Missing) << library;
        EXPECT_EQ(AV().av_find_best_stream == nullptr, c.Missing == AVLibCount);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/libavutil.so.57"))) << "the folder stays";
        EXPECT_TRUE(GetAVcodecVersions().contains(QLatin1String(c.Versions))) << GetAVcodecVersions().toStdString();
        EXPECT_TRUE(GetAVcodecVersions().endsWith(QLatin1Char(')')));

        std::vector<QString> expected;
        if (c.LoadFailure != nullptr)
            expected.push_back(QString::fromLatin1(c.LoadFailure));
        expected.push_back(QStringLiteral("Extra_x32.lib load Dll failed!"));
        const std::vector<QString> all = Descriptions();
        EXPECT_EQ(std::vector<QString>(all.begin() + std::ptrdiff_t(before), all.end()), expected);
        EXPECT_TRUE(EntryText(QStringLiteral("Extra_x32.lib load Dll failed!"))
                        .contains(QStringLiteral("usDestDirLib=") + folder));
    }
    EXPECT_TRUE(EntryText(QStringLiteral("AVcodec: LoadLibraryEx avcodec failed!"))
                    .contains(QStringLiteral("libavcodec.so.") + QString::number(GetAVcodecLibraryMajor(AVLibCodec))));
}

TEST_F(AVcodecLibTest, FolderWithoutFilesAndWithoutPackageIsSkippedSilently)
{
    const QString missing = work.filePath(QStringLiteral("never/made"));
    EXPECT_EQ(InstallAndLoadLibFrom(missing, NoPackage()), 1);
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString partial = work.filePath(QStringLiteral("partial"));
    FillFolder(partial, Without(AVLibSwscale));
    EXPECT_TRUE(CheckAVcodecDlls(partial));
    EXPECT_EQ(InstallAndLoadLibFrom(partial, NoPackage()), 1);
    EXPECT_TRUE(QFileInfo::exists(partial + QStringLiteral("/libavutil.so.57")));
    EXPECT_FALSE(AreAVcodecDllsLoaded());
    EXPECT_TRUE(Descriptions().empty());
}

TEST_F(AVcodecLibTest, PackageCompletesAFolderOrTheFolderGoes)
{
    if (Get7zExePath().isEmpty())
        GTEST_SKIP() << "no archive tool";

    // Four of five files: the package is extracted over them, only its libraries.
    const QString package = MakePackage(FullSet());
    const QString folder = work.filePath(QStringLiteral("four"));
    FillFolder(folder, Without(AVLibSwscale));
    EXPECT_EQ(InstallAndLoadLibFrom(folder, package), 0);
    EXPECT_TRUE(IsAVcodecUsable());
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, QStringList({QStringLiteral("libavcodec.so.59"), QStringLiteral("libavformat.so.59"),
                                  QStringLiteral("libavutil.so.57"), QStringLiteral("libswresample.so.4"),
                                  QStringLiteral("libswscale.so.6")}));
    EXPECT_TRUE(Descriptions().empty());
    FreeRessources();

    // A package that installs but lacks a library: the folder is deleted.
    QDir(work.filePath(QStringLiteral("pack"))).removeRecursively();
    QFile::remove(package);
    const QString short_ = MakePackage(Without(AVLibFormat));
    const QString target = work.filePath(QStringLiteral("target/w7+"));
    EXPECT_EQ(InstallAndLoadLibFrom(target, short_), 1);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(Descriptions(), std::vector<QString>({QStringLiteral("Extra_x32.lib installation Dll failed!")}));
    EXPECT_TRUE(EntryText(QStringLiteral("Extra_x32.lib installation Dll failed!"))
                    .contains(QStringLiteral("usDestDirLib=") + target + QStringLiteral(" iInstallRes=0")));
    EXPECT_FALSE(AreAVcodecDllsLoaded());
}

TEST_F(AVcodecLibTest, CandidatesInOrder)
{
    // The default folder.
    FillFolder(GetAVcodecDllDir(false), FullSet());
    EXPECT_EQ(InstallAndLoadLib(), 0);
    const QString defaultText = EntryText(QStringLiteral("Extra_x32.lib installation & load succeed (in default folder)"));
    EXPECT_TRUE(defaultText.contains(QStringLiteral("InstallDir:") + GetAVcodecDllDir(false)
                                     + QStringLiteral("\r\nDll versions:") + FakeVersions()))
        << defaultText.toStdString();
    FreeRessources();

    // A default folder that half loads: the alternative supplies the rest.
    FillFolder(GetAVcodecDllDir(false), With(AVLibCodec, QStringLiteral("avcodec_major")));
    FillFolder(GetAVcodecDllDir(true), FullSet());
    EXPECT_EQ(InstallAndLoadLib(), 0);
    EXPECT_TRUE(IsAVcodecUsable());
    EXPECT_FALSE(EntryText(QStringLiteral("Extra_x32.lib installation & load succeed (in alternative folder)")).isEmpty());
    FreeRessources();
}

TEST_F(AVcodecLibTest, SystemLibrariesWhenNoFolderHasThem)
{
    EXPECT_EQ(InstallAndLoadLib(), 0);
    EXPECT_TRUE(IsAVcodecUsable());
    const QString versions = GetAVcodecVersions();
    EXPECT_TRUE(versions.startsWith(QStringLiteral("libavcodec:") + QString::number(LIBAVCODEC_VERSION_MAJOR)
                                    + QLatin1Char('.')))
        << versions.toStdString();
    EXPECT_FALSE(versions.contains(QStringLiteral("not found")));
    EXPECT_FALSE(EntryText(QStringLiteral("Extra_x32.lib installation & load succeed (in system folder)")).isEmpty());
    EXPECT_EQ(AV().avcodec_version() >> 16, unsigned(LIBAVCODEC_VERSION_MAJOR));
}

TEST_F(AVcodecLibTest, NothingUsableLogsOneErrorAndReturnsTheAlternativeResult)
{
    // A default folder whose avformat lacks a name keeps its handle: neither the
    // alternative folder (empty) nor the system can mend the table.
    FillFolder(GetAVcodecDllDir(false), With(AVLibFormat, QStringLiteral("avformat_lacking")));
    EXPECT_EQ(InstallAndLoadLib(), 1);
    EXPECT_FALSE(IsAVcodecUsable());
    const QString failure = QStringLiteral("Extra_x32.lib installation & load failed (in default & alternative folder)");
    const auto entries = log.EntriesOf(QStringLiteral("AVcodec"));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().first.description, failure);
    EXPECT_EQ(entries.back().first.level, QStringLiteral("Error"));
}

TEST(AVVersionToStr, PairsOfHexadecimalDigits)
{
    EXPECT_EQ(AVVersionToStr(60 << 16 | 10 << 8 | 100), QStringLiteral("60.10.100"));
    EXPECT_EQ(AVVersionToStr(4 << 16 | 7 << 8 | 100), QStringLiteral("4.7.100"));
    EXPECT_EQ(AVVersionToStr(0), QStringLiteral("0.0.0"));
}

TEST(CodecOpenLock, OneLockForTheProcess)
{
    EXPECT_EQ(&CodecOpenLock(), &CodecOpenLock());
    FreeRessources();
    std::lock_guard<std::mutex> guard(CodecOpenLock()); // still usable after an unload
}

} // namespace
