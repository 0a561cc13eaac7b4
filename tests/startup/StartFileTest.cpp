#include "startup/StartFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "StartupTestUtil.h"
#include "common/TestUtil.h"
#include "decode/AVcodec.h"
#include "lib/LibSpec.h"
#include "platform/FileOpenError.h"
#include "platform/Registry.h"

namespace {

class StartFileTest : public startuptest::TStartupTest
{
protected:
    void SetUp() override
    {
        TStartupTest::SetUp();
        gStartFileOptions = TStartFileOptions();
    }

    void WriteStartFile(const QByteArray& bytes) { testutil::WriteFile(dir, QStringLiteral("vrx.ini"), bytes); }

    // A start file with the program's section and the given lines.
    void WriteSection(const QByteArray& lines)
    {
        WriteStartFile("[" + GetStartFileSection().toLatin1() + "]\r\n" + lines);
    }
};

TEST_F(StartFileTest, NoFileLeavesEverythingOff)
{
    ReadStartFile();
    const TStartFileOptions& o = gStartFileOptions;
    EXPECT_FALSE(o.StartFileFound);
    EXPECT_FALSE(o.ValidSection);
    EXPECT_FALSE(o.RegistryDelete || o.PgmDataDelete || o.AppDataDelete || o.LogNoCrypt || o.DebugMode
                 || o.CrashMode);
    EXPECT_EQ(o.LogLevel, -1);
    EXPECT_EQ(o.FileContent, QString());
    EXPECT_EQ(DumpStartFileOptions(), QStringLiteral("StartFileFound=0\t"));
}

TEST_F(StartFileTest, SectionAndValues)
{
    const QByteArray section = GetStartFileSection().toLatin1();
    const struct
    {
        const char* what;
        QByteArray file;
        bool valid;
        bool debugMode;
        bool crashMode;
        std::int32_t logLevel;
    } cases[] = {
        {"no section", "[Other]\r\n5397=1\r\n", false, false, false, -1},
        {"empty section", "[" + section + "]\r\n", false, false, false, -1},
        {"another version's section", "[ABC123]\r\n5397=1\r\n", false, false, false, -1},
        {"section name in other case", "[" + section.toLower() + "]\r\n5397=1\r\n", true, true, false, -1},
        {"2 and -1 switch on", "[" + section + "]\r\n5397=2\r\n9620=-1\r\n", true, true, true, -1},
        {"yes and empty stay off", "[" + section + "]\r\n5397=yes\r\n9620=\r\n", true, false, false, -1},
        {"level not a number", "[" + section + "]\r\n3483=high\r\n", true, false, false, -1},
        {"level 0", "[" + section + "]\r\n3483=0\r\n", true, false, false, 0},
        {"level 3, spaced", "[" + section + "]\r\n 3483 = 3 \r\n", true, false, false, 3},
        {"number beyond 64 bits", "[" + section + "]\r\n9620=99999999999999999999\r\n", true, false, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gStartFileOptions = TStartFileOptions();
        WriteStartFile(c.file);
        ReadStartFile();
        const TStartFileOptions& o = gStartFileOptions;
        EXPECT_TRUE(o.StartFileFound);
        EXPECT_EQ(o.ValidSection, c.valid);
        EXPECT_EQ(o.DebugMode, c.debugMode);
        EXPECT_EQ(o.CrashMode, c.crashMode);
        EXPECT_EQ(o.LogLevel, c.logLevel);
        EXPECT_EQ(o.FileContent, QString::fromLatin1(c.file));
    }
}

TEST_F(StartFileTest, DumpText)
{
    WriteSection("3960=1\r\n3483=3\r\n5397=0\r\n");
    ReadStartFile();
    EXPECT_EQ(DumpStartFileOptions(),
              QStringLiteral("StartFileFound=1\tValidSection=1\r\n"
                             "RegistryDelete (7196)=0\r\n"
                             "PgmDataDelete (7263)=0\r\n"
                             "AppDataDelete (7319)=0\r\n"
                             "LogNoCrypt (3960)=1\r\n"
                             "LogLevel (3483)=3\r\n"
                             "DebugMode (5397)=0\r\n"
                             "CrashMode (9620)=0\r\n"
                             "\r\nFile Content:\r\n=============\r\n[")
                  + GetStartFileSection() + QStringLiteral("]\r\n3960=1\r\n3483=3\r\n5397=0\r\n"));
}

TEST_F(StartFileTest, TextEncodings)
{
    const QString text = QStringLiteral("; Lösung \u20AC\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const struct
    {
        const char* what;
        QByteArray bytes;
        QString content;
    } cases[] = {
        {"UTF-16 with its mark", utf16, text},
        {"UTF-8 with its mark", "\xEF\xBB\xBF; L\xC3\xB6sung \xE2\x82\xAC\r\n", text},
        {"UTF-8 without a mark", "; L\xC3\xB6sung \xE2\x82\xAC\r\n", text},
        {"Windows code page", "; L\xF6sung \x80\r\n", text},
    };
    for (const auto& c : cases) {
        WriteStartFile(c.bytes);
        ReadStartFile();
        EXPECT_EQ(gStartFileOptions.FileContent, c.content) << c.what;
    }
}

TEST_F(StartFileTest, UnreadableFileIsAnError)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("vrx.ini")));
    EXPECT_THROW(ReadStartFile(), EFOpenError);
    EXPECT_TRUE(gStartFileOptions.StartFileFound);
}

TEST_F(StartFileTest, DeletionsAreBestEffortAndInOrder)
{
    // Settings, the working folder with a file, and both media-library folders.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\Profiles\\Mine"), true));
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("Mine"));
    }
    const QString working = GetWorkingDir();
    ASSERT_TRUE(QDir().mkpath(working + QStringLiteral("/Cache")));
    QFile(working + QStringLiteral("/Cache/a.bin")).open(QIODevice::WriteOnly);
    const QString avcDefault = GetAVcodecDllDir(false);
    ASSERT_TRUE(QDir().mkpath(avcDefault));

    WriteSection("7196=1\r\n7263=0\r\n7319=1\r\n");
    ReadStartFile();
    EXPECT_FALSE(TRegistry(KEY_READ).KeyExists(GetRegistryKeyPath()));
    EXPECT_TRUE(QFileInfo::exists(working + QStringLiteral("/Cache/a.bin"))); // 7263 is off
    EXPECT_FALSE(QFileInfo::exists(avcDefault)); // the alternative one was missing: nothing to do
    EXPECT_TRUE(QFileInfo::exists(GetUserTempDir()));

    WriteSection("7263=1\r\n");
    ReadStartFile();
    EXPECT_FALSE(QFileInfo::exists(working));
    ReadStartFile(); // a working folder that is not there: nothing happens
    EXPECT_FALSE(QFileInfo::exists(working));
}

TEST_F(StartFileTest, WorkingFolderLinkIsRemovedNotFollowed)
{
    // The working folder as a link: the link goes, the folder it points at stays.
    QTemporaryDir target;
    QFile(target.path() + QStringLiteral("/keep.txt")).open(QIODevice::WriteOnly);
    const QString working = GetWorkingDir();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(working).path()));
    ASSERT_TRUE(QFile::link(target.path(), working));
    WriteSection("7263=1\r\n");
    ReadStartFile();
    EXPECT_FALSE(QFileInfo(working).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target.path() + QStringLiteral("/keep.txt")));
}

} // namespace
