#include "startup/InitExe.h"

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "StartupTestUtil.h"
#include "app/Lang.h"
#include "app/Logs.h"
#include "app/MsgDlg.h"
#include "common/TestUtil.h"
#include "lib/LibSpec.h"
#include "lib/LibGenFileSystem.h"
#include "platform/Registry.h"
#include "startup/Settings.h"

namespace {

using startuptest::TScopedEnv;

const char* const kPacks[] = {"Lang_x32.lib", "Misc1.lib", "Themes.lib"};

using testutil::FilesBelow;

// An install folder of the test's own holding copies of the build's packs.
class DataPacksTest : public startuptest::TStartupRunTest
{
protected:
    void SetUp() override
    {
        TStartupRunTest::SetUp();
        install = dir.path() + QStringLiteral("/install");
        ASSERT_TRUE(QDir().mkpath(install));
        for (const char* pack : kPacks)
            ASSERT_TRUE(QFile::copy(QStringLiteral(QUENLOWE_PACKS_DIR "/") + QLatin1String(pack), Pack(pack)));
        SetInstallFolder(install);
    }

    QString Pack(const char* name) const { return install + QLatin1Char('/') + QLatin1String(name); }

    // The InstallLibs entries of the log, in order.
    std::vector<QString> InstallEntries() const
    {
        std::vector<QString> list;
        for (const startuptest::sEntry& e : Entries())
            if (e.head.function == QLatin1String("InstallLibs"))
                list.push_back(e.head.description);
        return list;
    }

    // A PATH on which no archive tool is found.
    std::unique_ptr<TScopedEnv> HideArchiveTool()
    {
        const QString empty = dir.path() + QStringLiteral("/nobin");
        QDir().mkpath(empty);
        return std::make_unique<TScopedEnv>("PATH", QFile::encodeName(empty));
    }

    // A whole start that stops after the one message shown, with code 1.
    void ExpectStartStoppedWith(const QString& message)
    {
        messages.clear();
        delete gLogs;
        gLogs = nullptr;
        TInitExe initExe;
        EXPECT_FALSE(initExe.InitExe({}));
        EXPECT_EQ(initExe.ExitCode, 1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, message);
        initExe.ExitExe();
    }

    QString install;
};

TEST_F(DataPacksTest, FirstMissingRequiredFileIsShownAndLogged)
{
    EXPECT_EQ(CheckInstallRequiredFiles(), 0);
    EXPECT_TRUE(messages.empty());

    struct sCase
    {
        const char* missing; // a pack, or null for the archive tool
        QString shown;
    };
    const sCase cases[] = {{nullptr, QStringLiteral("7zz")},
                           {"Lang_x32.lib", Pack("Lang_x32.lib")},
                           {"Misc1.lib", Pack("Misc1.lib")},
                           {"Themes.lib", Pack("Themes.lib")}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        messages.clear();
        std::unique_ptr<TScopedEnv> path;
        if (c.missing == nullptr)
            path = HideArchiveTool();
        else
            ASSERT_TRUE(QFile::rename(Pack(c.missing), Pack(c.missing) + QStringLiteral(".away")));
        // Every later file missing too: only the first is told.
        for (const char* later : kPacks)
            if (c.missing != nullptr && QString::fromLatin1(later) > QString::fromLatin1(c.missing))
                QFile::rename(Pack(later), Pack(later) + QStringLiteral(".away"));

        EXPECT_EQ(CheckInstallRequiredFiles(), 1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].kind, eMsgDlgKind::Error);
        EXPECT_EQ(messages[0].text, QStringLiteral("Missing file\r\n") + c.shown);
        const startuptest::sEntry e = Entries().back();
        EXPECT_EQ(e.head.description, QStringLiteral("Missing file in install folder!"));
        EXPECT_EQ(e.head.function, QStringLiteral("CheckInstallRequiredFiles"));
        EXPECT_EQ(e.head.level, QStringLiteral("Error"));
        EXPECT_EQ(e.details, c.shown);

        for (const char* pack : kPacks)
            QFile::rename(Pack(pack) + QStringLiteral(".away"), Pack(pack));
    }
}

TEST_F(DataPacksTest, StartStoppedByAMissingFileEndsWithCode1AndKeepsTheStore)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\Stats"), true));
        reg.WriteInteger(QStringLiteral("NumStarts"), 5);
    }
    ASSERT_TRUE(QFile::remove(Pack("Themes.lib")));
    ExpectStartStoppedWith(QStringLiteral("Missing file\r\n") + Pack("Themes.lib"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\Stats"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("NumStarts")), 5);
}

TEST_F(DataPacksTest, PacksAreInstalledOnceIntoTheirVersionFolders)
{
    // Another version's folders stay as they are.
    const QString old = GetWorkingDir() + QStringLiteral("/Exe/4.026/Lang/x32");
    ASSERT_TRUE(QDir().mkpath(old));
    testutil::WriteFile(dir, QStringLiteral("old.dll"), "old");
    ASSERT_TRUE(QFile::copy(dir.path() + QStringLiteral("/old.dll"), old + QStringLiteral("/LangENx32.dll")));

    EXPECT_EQ(InstallLibs(), 0);
    EXPECT_EQ(InstallEntries(), (std::vector<QString>{"Begin Step 1", "Lang_x32.lib installation succeed",
                                                       "Misc1.lib installation succeed",
                                                       "Themes.lib installation succeed", "End Step 1"}));
    const QStringList lang = FilesBelow(GetLangFolder());
    EXPECT_EQ(lang.size(), 11);
    EXPECT_TRUE(lang.contains(QStringLiteral("LangENx32.dll")));
    EXPECT_TRUE(lang.contains(QStringLiteral("LangJPx32.dll")));
    EXPECT_EQ(FilesBelow(GetMisc1Dir()), (QStringList{"Binx32/IconForm.ico", "ScanEnd.mp3"}));
    EXPECT_TRUE(QFileInfo(GetThemesDir() + QStringLiteral("/VRX Blue/Theme.ini")).isFile());
    EXPECT_TRUE(QFileInfo(GetThemesDir() + QStringLiteral("/__VclStyles")).isDir());
    EXPECT_TRUE(QFileInfo(GetThemesDir() + QStringLiteral("/__Fonts")).isDir());
    EXPECT_EQ(FilesBelow(old), QStringList{"LangENx32.dll"});
    QFile oldFile(old + QStringLiteral("/LangENx32.dll"));
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(oldFile.readAll(), QByteArray("old"));
    // No unpacking sibling is left beside a folder.
    for (const QString& folder : {GetLangFolder(), GetMisc1Dir(), GetThemesDir()})
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral(".part"))) << folder.toStdString();
    EXPECT_TRUE(messages.empty());

    // The next start finds them all and runs no archive tool (none is found).
    delete gLogs;
    gLogs = new TLogs(3, false, LogFolder() + QStringLiteral("2"));
    {
        const auto path = HideArchiveTool();
        EXPECT_EQ(InstallLibs(), 0);
    }
    EXPECT_EQ(InstallEntries(), (std::vector<QString>{"Begin Step 2", "Lang_x32.lib already installed",
                                                       "Misc1.lib already installed", "Themes.lib already installed",
                                                       "End Step 2"}));
    for (const startuptest::sEntry& e : Entries())
        if (e.head.description == QLatin1String("Lang_x32.lib already installed")) {
            EXPECT_EQ(e.details, GetLangFolder());
        }
}

TEST_F(DataPacksTest, EmptyFolderIsUnpackedAgainAndOneStrayFileSkipsIt)
{
    ASSERT_TRUE(QDir().mkpath(GetLangFolder()));
    ASSERT_TRUE(QDir().mkpath(GetMisc1Dir()));
    QFile stray(GetMisc1Dir() + QStringLiteral("/stray.txt"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    EXPECT_EQ(InstallLibs(), 0);
    EXPECT_EQ(InstallEntries(), (std::vector<QString>{"Begin Step 1", "Lang_x32.lib installation succeed",
                                                       "Misc1.lib already installed",
                                                       "Themes.lib installation succeed", "End Step 1"}));
    EXPECT_EQ(FilesBelow(GetLangFolder()).size(), 11);
    EXPECT_EQ(FilesBelow(GetMisc1Dir()), QStringList{"stray.txt"});
}

TEST_F(DataPacksTest, DamagedPackStopsTheStartAndKeepsItsSecrets)
{
    // The middle of the scrambled archive overwritten.
    {
        QFile pack(Pack("Misc1.lib"));
        ASSERT_TRUE(pack.open(QIODevice::ReadWrite));
        ASSERT_TRUE(pack.seek(pack.size() / 2));
        pack.write(QByteArray(64, '\x5A'));
    }
    EXPECT_EQ(InstallLibs(), 1);
    EXPECT_EQ(InstallEntries(), (std::vector<QString>{"Begin Step 1", "Lang_x32.lib installation succeed",
                                                       "Misc1.lib installation failed!"}));
    const std::vector<startuptest::sEntry> entries = Entries();
    EXPECT_EQ(entries.back().head.level, QStringLiteral("Error"));
    EXPECT_EQ(entries.back().details, QString());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, eMsgDlgKind::Error);
    EXPECT_EQ(messages[0].text, QStringLiteral("Misc1.lib installation failed!"));
    EXPECT_TRUE(IsDirEmptyOrMissing(GetMisc1Dir()));
    EXPECT_FALSE(QFileInfo::exists(GetMisc1Dir() + QStringLiteral(".part")));
    EXPECT_FALSE(QFileInfo::exists(GetThemesDir())); // not tried

    // Neither the password nor the key reaches the log.
    bool commandLogged = false;
    for (const startuptest::sEntry& e : entries) {
        const QString all = e.head.description + e.details;
        EXPECT_FALSE(all.contains(GetDataPackPassword()));
        EXPECT_FALSE(all.toLatin1().contains(GetDataPackKey().left(24)));
        commandLogged = commandLogged || e.details.contains(QStringLiteral(" -p*** "));
    }
    EXPECT_TRUE(commandLogged);

    // The whole start ends with code 1.
    DeleteDirTree(GetWorkingDir(), false);
    ExpectStartStoppedWith(QStringLiteral("Misc1.lib installation failed!"));
    EXPECT_EQ(gLang, nullptr); // the later steps did not run
}

// The program file is started with an archive tool that writes part of the
// pack and then hangs; the start is killed there. The next start must find
// nothing installed and unpack the pack whole.
TEST_F(DataPacksTest, StartKilledWhileUnpackingIsInstalledWholeNextTime)
{
    const QString bin = dir.path() + QStringLiteral("/fakebin");
    const QString gate = dir.path() + QStringLiteral("/gate");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    testutil::WriteFile(dir, QStringLiteral("fakebin/7zz"),
                        "#!/bin/sh\n"
                        "for a in \"$@\"; do case \"$a\" in -o*) dest=\"${a#-o}\";; esac; done\n"
                        "mkdir -p \"$dest\" && echo partial > \"$dest/LangENx32.dll\"\n"
                        "echo $$ > \"$QUENLOWE_GATE\"\n"
                        "exec sleep 600\n");
    ASSERT_EQ(::chmod(QFile::encodeName(bin + QStringLiteral("/7zz")).constData(), 0755), 0);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QUENLOWE_GATE"), gate);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(QUENLOWE_PROGRAM), QStringList());
    ASSERT_TRUE(child.waitForStarted());

    // The gate: the tool tells its process id once it has written.
    const int fd = ::open(QFile::encodeName(gate).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    QByteArray said;
    pollfd p{fd, POLLIN, 0};
    while (!said.contains('\n') && ::poll(&p, 1, 60000) > 0) {
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            said.append(buffer, n);
        else if (n == 0 && child.state() == QProcess::NotRunning)
            break;
    }
    ::close(fd);
    const pid_t tool = static_cast<pid_t>(said.trimmed().toInt());
    child.kill();
    child.waitForFinished();
    if (tool > 0)
        ::kill(tool, SIGKILL);
    ASSERT_GT(tool, 0) << "the archive tool was not reached";
    EXPECT_TRUE(IsDirEmptyOrMissing(GetLangFolder())) << "part of a pack counts as installed";

    // The next start, with the real archive tool.
    EXPECT_EQ(InstallLibs(), 0);
    EXPECT_EQ(InstallEntries().at(1), QStringLiteral("Lang_x32.lib installation succeed"));
    const QStringList lang = FilesBelow(GetLangFolder());
    EXPECT_EQ(lang.size(), 11);
    EXPECT_GT(QFileInfo(GetLangFolder() + QStringLiteral("/LangENx32.dll")).size(), 1000);
    EXPECT_FALSE(QFileInfo::exists(GetLangFolder() + QStringLiteral(".part")));
}

} // namespace
