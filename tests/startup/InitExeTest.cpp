#include "startup/InitExe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include "StartupTestUtil.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "common/TestUtil.h"
#include "app/Lang.h"
#include "dblite/DBLiteDesc.h"
#include "decode/AVcodec.h"
#include "decode/MMF.h"
#include "devices/SysInfo.h"
#include "devices/NetworkServers.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "platform/UserAccount.h"
#include "startup/CommandLine.h"
#include "startup/Http.h"
#include "startup/Settings.h"
#include "startup/StartFile.h"

namespace {

using startuptest::TScopedEnv;

class InitExeTest : public startuptest::TStartupRunTest
{
protected:
    void SetUp() override
    {
        TStartupRunTest::SetUp();
        gStartFileOptions = TStartFileOptions();
    }

    void TearDown() override
    {
        delete gNetworkServers;
        gNetworkServers = nullptr;
        RestoreDataFolder();
        TStartupRunTest::TearDown();
    }

    // Makes the working folder impossible to create: a file where its parent
    // folder belongs.
    void BlockWorkingFolder()
    {
        blocked = QFileInfo(GetWorkingDir()).path();
        DeleteDirTree(blocked, false);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(blocked).path()));
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void RestoreDataFolder()
    {
        if (!blocked.isEmpty())
            QFile::remove(blocked);
        blocked.clear();
    }

    // The start-up's own log entry by description.
    startuptest::sEntry Find(const std::vector<startuptest::sEntry>& entries, const QString& description)
    {
        for (const startuptest::sEntry& e : entries)
            if (e.head.description == description)
                return e;
        ADD_FAILURE() << "no entry " << description.toStdString();
        return {};
    }

    QString blocked;
};

TEST_F(InitExeTest, WorkingFolderIsMadeOrTheStartEnds)
{
    EXPECT_EQ(PrepareWorkingDirectoryStep1(), 0);
    EXPECT_TRUE(QFileInfo(GetWorkingDir()).isDir());
    EXPECT_EQ(QFileInfo(GetWorkingDir()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup),
              QFile::Permissions());
    EXPECT_EQ(PrepareWorkingDirectoryStep1(), 0); // already there
    EXPECT_TRUE(messages.empty());

    DeleteDirTree(GetWorkingDir(), false);
    BlockWorkingFolder();
    EXPECT_EQ(PrepareWorkingDirectoryStep1(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, eMsgDlgKind::Error);
    EXPECT_EQ(messages[0].text, QStringLiteral("The folder \"") + GetWorkingDir()
                                    + QStringLiteral("\" cannot be created.\r\n\r\nError=3"));
}

// The temporary folder is emptied, and the work folders that extractions
// of a killed run left among the archive copies go; the copies stay.
TEST_F(InitExeTest, TemporaryFolderIsEmptiedAndCacheFoldersMade)
{
    ASSERT_EQ(PrepareWorkingDirectoryStep1(), 0);
    ASSERT_TRUE(QDir().mkpath(GetTempDir(QStringLiteral("old/deeper"))));
    ASSERT_TRUE(QDir().mkpath(GetCacheDir(QStringLiteral("ZIP/.zip-Ab12Cd"))));
    ASSERT_TRUE(QDir().mkpath(GetCacheDir(QStringLiteral("ZIP/0123456789ABCDEF/.zip-aaaaaa"))));
    for (const QString& path : {GetTempDir(QStringLiteral("old/deeper/file.tmp")),
                                GetCacheDir(QStringLiteral("ZIP/.zip-Ab12Cd/partial")),
                                GetCacheDir(QStringLiteral("ZIP/0123456789ABCDEF/copy.jpg")),
                                GetCacheDir(QStringLiteral("ZIP/0123456789ABCDEF/.zip-aaaaaa/member.jpg"))}) {
        QFile leftover(path);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }

    EXPECT_EQ(PrepareWorkingDirectoryStep2(), 0);
    EXPECT_TRUE(QFileInfo(GetTempDir()).isDir());
    EXPECT_TRUE(QDir(GetTempDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_FALSE(QFileInfo::exists(GetCacheDir(QStringLiteral("ZIP/.zip-Ab12Cd"))));
    EXPECT_TRUE(QFileInfo::exists(GetCacheDir(QStringLiteral("ZIP/0123456789ABCDEF/copy.jpg"))));
    // A member's folder of that name is no run's.
    EXPECT_TRUE(QFileInfo::exists(GetCacheDir(QStringLiteral("ZIP/0123456789ABCDEF/.zip-aaaaaa/member.jpg"))));
    for (const char* kind : {"Image", "Video", "Audio"}) {
        const QDir folder(GetCacheDir(QStringLiteral("THUMB/") + QLatin1String(kind)));
        const QStringList shards = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        ASSERT_EQ(shards.size(), 256) << kind;
        EXPECT_EQ(shards.front(), QStringLiteral("00"));
        EXPECT_EQ(shards[0xA5], QStringLiteral("A5"));
        EXPECT_EQ(shards.back(), QStringLiteral("FF"));
    }
    for (const char* name : {"WPD", "ZIP", "Player"})
        EXPECT_TRUE(QFileInfo(GetCacheDir(QLatin1String(name))).isDir()) << name;
    EXPECT_EQ(CreateAllCacheDirectories(), 0); // everything there already
}

TEST_F(InitExeTest, BlockedCacheFolderStopsTheRestButNotTheStart)
{
    ASSERT_EQ(PrepareWorkingDirectoryStep1(), 0);
    ASSERT_TRUE(QDir().mkpath(GetCacheDir()));
    QFile blocker(GetCacheDir(QStringLiteral("WPD")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_EQ(PrepareWorkingDirectoryStep2(), 0);
    EXPECT_TRUE(QFileInfo(GetCacheDir(QStringLiteral("THUMB/Audio/FF"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(GetCacheDir(QStringLiteral("ZIP"))));
    EXPECT_FALSE(QFileInfo::exists(GetCacheDir(QStringLiteral("Player"))));
    const startuptest::sEntry e = Find(Entries(), QStringLiteral("Cannot create cache folder"));
    EXPECT_EQ(e.head.level, QStringLiteral("Warning"));
    EXPECT_EQ(e.head.function, QStringLiteral("CreateAllCacheDirectories"));
    EXPECT_EQ(e.details, GetCacheDir(QStringLiteral("WPD")));
    EXPECT_EQ(CreateAllCacheDirectories(), 1);
}

TEST_F(InitExeTest, TemporaryFolderThatCannotBeMadeEndsTheStart)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "folder rights do not bind root";
    ASSERT_EQ(PrepareWorkingDirectoryStep1(), 0);
    const QByteArray working = QFile::encodeName(GetWorkingDir());
    ASSERT_EQ(::chmod(working.constData(), 0500), 0);
    EXPECT_EQ(PrepareWorkingDirectoryStep2(), 1);
    ::chmod(working.constData(), 0700);
    const startuptest::sEntry e = Find(Entries(), QStringLiteral("Cannot create folder"));
    EXPECT_EQ(e.head.level, QStringLiteral("Error"));
    EXPECT_EQ(e.head.function, QStringLiteral("PrepareWorkingDirectoryStep2"));
    EXPECT_EQ(e.details, GetTempDir());
}

TEST_F(InitExeTest, FirstEntryOfTheLog)
{
    ASSERT_EQ(PrepareWorkingDirectoryStep1(), 0);
    // Theme files are counted, not listed; other files are listed with their size.
    ASSERT_TRUE(QDir().mkpath(GetWorkingDir() + QStringLiteral("/Exe/4.027/Themes/VRX Blue")));
    for (const char* name : {"/Exe/4.027/Themes/VRX Blue/Theme.ini", "/Exe/4.027/Themes/VRX Blue/a.png"}) {
        QFile file(GetWorkingDir() + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile sized(GetWorkingDir() + QStringLiteral("/Storage.txt"));
    ASSERT_TRUE(sized.open(QIODevice::WriteOnly));
    sized.write("12345");
    sized.close();
    ASSERT_TRUE(QFile::link(GetWorkingDir() + QStringLiteral("/gone"), GetWorkingDir() + QStringLiteral("/broken")));

    TInitExe initExe;
    initExe.FreshInstall = true;
    gStartFileOptions.LogNoCrypt = true;
    InitStepCount = 0;
    PrepareLogsStep1(initExe);
    ASSERT_NE(gLogs, nullptr);
    EXPECT_EQ(gLogs->LevelIndex(), 2); // no level from the start file
    EXPECT_EQ(gLogs->LogFileName(), GetWorkingDir() + QStringLiteral("/Logs.dat"));

    const startuptest::sEntry e = Find(Entries(), QStringLiteral("End Step 0"));
    EXPECT_EQ(e.head.function, QStringLiteral("PrepareLogsStep1"));
    EXPECT_EQ(e.head.level, QStringLiteral("Init"));
    const QString& d = e.details;
    const QString ellipsis(QChar(0x2026));
    EXPECT_TRUE(d.startsWith(QStringLiteral("ApplicationInfo:\r\nQuenlowe Version:4.027  (64 bits) Date:2026/03/02\r\n"
                                            "Fresh Install Detected\t= true\r\n\r\nComputerInfo (Lite):\r\n")
                             + GetWindowsDescription() + QStringLiteral("\r\n\"") + GetCurrentUserName()))
        << d.left(400).toStdString();
    EXPECT_TRUE(d.contains(QStringLiteral("\r\nMainDirectories:\r\nInstallDir=") + GetInstallDir()
                           + QStringLiteral("\r\nWorkingDir=") + GetWorkingDir()
                           + QStringLiteral("\r\nUserLocalTempDir=") + GetUserTempDir()
                           + QStringLiteral("\r\nAvcodecDir (Default)=") + GetAVcodecDllDir(false)
                           + QStringLiteral("\r\nAvCodecDir (Alternative)=") + GetAVcodecDllDir(true)
                           + QStringLiteral("\r\nRegistryKey=") + GetRegistryKeyPath() + QStringLiteral("\r\n\r\n")
                           + QStringLiteral("InstallDirContent (") + GetInstallDir() + QStringLiteral("):\r\n")));
    // The working folder: files with sizes (the log itself, made just now, is
    // empty at listing time or missing), a broken link listed as the link
    // itself, the theme count line.
    const qsizetype working = d.indexOf(QStringLiteral("WorkingDirContent (") + GetWorkingDir() + QStringLiteral("):\r\n"));
    const qsizetype avc = d.indexOf(QStringLiteral("AvCodecDefaultDirContent ("));
    ASSERT_GT(working, 0);
    ASSERT_GT(avc, working);
    const QString workingListing = d.mid(working, avc - working);
    EXPECT_TRUE(workingListing.contains(ellipsis + QStringLiteral("/Storage.txt\t5\r\n")));
    EXPECT_TRUE(workingListing.contains(ellipsis + QStringLiteral("/broken\t0\r\n")));
    EXPECT_FALSE(workingListing.contains(QStringLiteral("Theme.ini")));
    EXPECT_TRUE(workingListing.endsWith(ellipsis + QStringLiteral("/Themes/: [2 files have been removed from Themes folder.]\r\n\r\n")));
    // Missing media-library folders: the header and an empty line.
    EXPECT_TRUE(d.contains(QStringLiteral("AvCodecDefaultDirContent (") + GetAVcodecDllDir(false)
                           + QStringLiteral("):\r\n\r\nAvCodecAlternativeDirContent (") + GetAVcodecDllDir(true)
                           + QStringLiteral("):\r\n\r\nUsers\\<UserAccount> (") + GetUserProfileDir()
                           + QStringLiteral("):\r\n")));
    EXPECT_TRUE(d.endsWith(QStringLiteral("\r\n\r\n")));
}

TEST_F(InitExeTest, FirstStartRunsTheWholeSequence)
{
    const QStringList arguments = {"Profile=Photos", "WindowState=maximized"};
    const QString commandLine = BuildCommandLine(arguments);
    TInitExe initExe;
    gInitExe = &initExe;
    ASSERT_TRUE(initExe.InitExe(arguments));
    EXPECT_TRUE(initExe.FreshInstall);
    EXPECT_EQ(gCommandLineParams.Profile, QStringLiteral("Photos"));
    EXPECT_EQ(gSettings.NumStarts.load(), 1);
    ASSERT_NE(gNetworkServers, nullptr);
    const NetServNS::TNetServSettings& net = gNetworkServers->Settings();
    EXPECT_EQ(net.NumThMin, 32);
    EXPECT_EQ(net.NumThMax, 64);
    EXPECT_EQ(net.Port, 445);
    EXPECT_EQ(net.TimeoutMin, 250);
    EXPECT_EQ(net.TimeoutMax, 400);
    EXPECT_EQ(net.CMin, 16);
    EXPECT_EQ(net.CMax, 30);
    EXPECT_TRUE(net.NamedHostsOnly);
    EXPECT_FALSE(net.WholeSubnets);

    // Scrambled at level index 2 without a start file.
    // The settings writer's step (2) comes with a first start.
    EXPECT_EQ(Descriptions(true),
              (std::vector<QString>{"End Step 0", QStringLiteral("StartFile (") + GetStartFilePath() + u')',
                                    "Parameters (Command line)", "Begin Step 1", "Begin Step 2", "End Step 2",
                                    "End Step 2", "Begin Step 3", "End Step 3", "ScaleFactor", "Begin Step 4",
                                    "Lang_x32.lib installation succeed", "Misc1.lib installation succeed",
                                    "Themes.lib installation succeed", "End Step 4", "Begin Step 5", "Lang",
                                    "End Step 5", "Begin Step 6", "End Step 6"}));
    const std::vector<startuptest::sEntry> entries = Entries(true);
    EXPECT_EQ(Find(entries, QStringLiteral("StartFile (") + GetStartFilePath() + u')').details,
              QStringLiteral("StartFileFound=0\t"));
    EXPECT_EQ(Find(entries, QStringLiteral("Parameters (Command line)")).details, commandLine);
    gInitExe = nullptr;
    initExe.ExitExe();
    EXPECT_EQ(gLogs, nullptr);
    EXPECT_TRUE(QFileInfo::exists(GetWorkingDir() + QStringLiteral("/Logs.zip")));

    // The next start counts on from the stored settings.
    TInitExe next;
    ASSERT_TRUE(next.InitExe({}));
    EXPECT_EQ(gSettings.NumStarts.load(), 1); // the count is stored at the end of a run only
    next.ExitExe();
}

TEST_F(InitExeTest, SecondCopyShowsTheMessageAndEnds)
{
    const TScopedEnv language("LANGUAGE", "de_DE");
    QLockFile first(GetInstanceLockPath());
    ASSERT_TRUE(first.tryLock(0));
    delete gLogs;
    gLogs = nullptr;
    TInitExe initExe;
    EXPECT_FALSE(initExe.InitExe({}));
    EXPECT_EQ(initExe.ExitCode, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, eMsgDlgKind::Warning);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Quenlowe wurde schon gestartet.\r\n\r\nPro Lizenz kann nur eine Instanz ausgeführt werden."));
    EXPECT_EQ(gLogs, nullptr); // no log of its own
    EXPECT_FALSE(QFileInfo::exists(GetWorkingDir()));
}

TEST_F(InitExeTest, FailedStartEndsWithAnErrorCode)
{
    BlockWorkingFolder();
    delete gLogs;
    gLogs = nullptr;
    TInitExe initExe;
    EXPECT_FALSE(initExe.InitExe({}));
    EXPECT_EQ(initExe.ExitCode, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, eMsgDlgKind::Error);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("The folder \"")));
    initExe.ExitExe();
    // The lock is free again for the next start.
    QLockFile next(GetInstanceLockPath());
    EXPECT_TRUE(next.tryLock(0));
}

TEST_F(InitExeTest, StartFileSwitchesReachTheRun)
{
    // A level, a plain log, and a wiped settings key from the last run.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\Stats"), true));
        reg.WriteInteger(QStringLiteral("NumStarts"), 41);
    }
    testutil::WriteFile(dir, QStringLiteral("vrx.ini"),
                        "[" + GetStartFileSection().toLatin1() + "]\r\n7196=1\r\n3960=1\r\n3483=1\r\n");
    TInitExe initExe;
    ASSERT_TRUE(initExe.InitExe({}));
    EXPECT_EQ(gLogs->LevelIndex(), 1);
    EXPECT_EQ(gSettings.NumStarts.load(), 1); // started over from the defaults
    // Level index 1 keeps Init entries; the log is plain text.
    EXPECT_FALSE(Descriptions(false).empty());
    initExe.ExitExe();
}

// A damaged store that a step before the log (the fresh-install test) finds
// and sets aside: its entry waits for the log and is written once it is
// open, with what was kept, and the settings saved before come back.
TEST_F(InitExeTest, DamagedStoreFoundBeforeTheLogIsLoggedOnceItOpens)
{
    RegistryLoadStep1();
    gSettings.NumStarts = 41;
    RegistrySaveStep1();
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db")); // closed: the journal goes into the file
    QFile store(StoreFile());
    ASSERT_TRUE(store.open(QIODevice::ReadWrite));
    ASSERT_EQ(store.write(QByteArray(16, '\0')), 16); // the header's first bytes
    store.close();
    TRegistry::SetStoreFile(StoreFile());
    delete gLogs; // none before the start-up makes it
    gLogs = nullptr;

    TInitExe initExe;
    ASSERT_TRUE(initExe.InitExe({}));
    EXPECT_EQ(gSettings.NumStarts.load(), 42);
    int found = 0;
    for (const startuptest::sEntry& e : Entries(true)) {
        if (e.head.description != QLatin1String("Settings store damaged: set aside, a new one is started"))
            continue;
        ++found;
        EXPECT_TRUE(e.details.contains(QStringLiteral("Values kept: "))) << e.details.toStdString();
        EXPECT_FALSE(e.details.contains(QStringLiteral("Values kept: 0,"))) << e.details.toStdString();
        EXPECT_TRUE(e.details.contains(QStringLiteral("Set aside before the log was open")));
    }
    EXPECT_EQ(found, 1);
    initExe.ExitExe();
}

TEST_F(InitExeTest, UninstallDeletesTheDefaultMediaFolderAndEnds)
{
    const QString avc = GetAVcodecDllDir(false);
    ASSERT_TRUE(QDir().mkpath(avc));
    QFile(avc + QStringLiteral("/libavcodec.so.59")).open(QIODevice::WriteOnly);
    TInitExe initExe;
    EXPECT_FALSE(initExe.InitExe({QStringLiteral("Uninstall=yes")}));
    EXPECT_EQ(initExe.ExitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(avc));
    EXPECT_TRUE(QFileInfo::exists(GetUserTempDir()));
    // Every step to the web client ran; the database opened its version
    // table only, and the media reader was not started.
    EXPECT_NE(gHttp, nullptr);
    EXPECT_TRUE(QFileInfo(GetLangFolder() + QStringLiteral("/LangENx32.dll")).isFile());
    ASSERT_NE(gDBLiteDesc, nullptr);
    EXPECT_EQ(gDBLiteDesc->GetOpenState(), 1);
    EXPECT_EQ(MFStartupState.load(), 0);
    EXPECT_EQ(gSettings.NumStarts.load(), 1);
    EXPECT_TRUE(IsFreshInstall()); // the stored count is still 0: no settings saved
    initExe.ExitExe();
}

TEST_F(InitExeTest, FreshInstall)
{
    EXPECT_TRUE(IsFreshInstall()); // no key
    RegistryLoadStep1();
    EXPECT_TRUE(IsFreshInstall()); // no start counted yet
    const struct
    {
        const char* version;
        std::int32_t starts;
        bool fresh;
    } cases[] = {{"4.027 (x32)", 1, false}, {"4.027 (x32)", 0, true}, {"4.026 (x32)", 57, true}};
    for (const auto& c : cases) {
        gSettings.Version = QString::fromLatin1(c.version);
        gSettings.NumStarts = c.starts;
        RegistrySaveStep1();
        EXPECT_EQ(IsFreshInstall(), c.fresh) << c.version << " " << c.starts;
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\Stats"), false));
    reg.WriteString(QStringLiteral("NumStarts"), QStringLiteral("1"));
    EXPECT_TRUE(IsFreshInstall()); // a read failure counts as fresh
}

} // namespace
