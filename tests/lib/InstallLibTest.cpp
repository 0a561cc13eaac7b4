#include "lib/LibSpec.h"

#include <future>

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
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/Logs.h"
#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "lib/CharCrypt.h"
#include "logread/LogReader.h"
#include "platform/LogLevels.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// The test's own key and password; the password has a blank and a quote.
const QByteArray kKey = QByteArray::fromHex("00ff5a3c7e81249b00d6e3");
const QString kPassword = QStringLiteral("T3st \"pass*");

using testutil::FilesBelow;

QStringList TemporaryCopies()
{
    return QDir(GetTempDir()).entryList({QStringLiteral("*.tmp")}, QDir::Files);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Installs data packs made by the test with the archive tool; every entry
// logged on the way is read back.
class InstallLibTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(logDir.isValid());
        logs = std::make_unique<TLogs>(2, false, logDir.path());
        gLogs = logs.get();
        opening = Entries().size();
    }
    void TearDown() override
    {
        gLogs = nullptr;
        logs.reset();
    }

    // A pack of the source tree: an archive with the password, XORed with the key.
    QString MakePack(const QString& name, const QByteArray& key = kKey)
    {
        const QString tool = Get7zExePath();
        const QString src = work.filePath(QStringLiteral("src"));
        QDir().mkpath(src + QStringLiteral("/Libs/w7+"));
        QDir().mkpath(src + QStringLiteral("/sub"));
        testutil::WriteFile(work, QStringLiteral("src/a.txt"), QByteArray("alpha\n"));
        testutil::WriteFile(work, QStringLiteral("src/sub/b.bin"), testutil::PseudoRandomBytes(20000, 7));
        testutil::WriteFile(work, QStringLiteral("src/Libs/w7+/x.dll"), QByteArray("x"));
        testutil::WriteFile(work, QStringLiteral("src/Libs/w7+/y.dll"), QByteArray("y"));
        testutil::WriteFile(work, QStringLiteral("src/Libs/readme.txt"), QByteArray("r"));
        const QString archive = work.filePath(name + QStringLiteral(".7z"));
        QProcess seven;
        seven.setWorkingDirectory(src);
        seven.start(tool, {QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-p") + kPassword, archive,
                           QStringLiteral("a.txt"), QStringLiteral("sub"), QStringLiteral("Libs")});
        EXPECT_TRUE(seven.waitForFinished(60000));
        EXPECT_EQ(seven.exitCode(), 0) << seven.readAllStandardError().constData();
        ByteBuffer buffer;
        buffer.Init();
        EXPECT_EQ(XorFile(buffer, archive, key), 0);
        const QString pack = work.filePath(name + QStringLiteral(".lib"));
        EXPECT_TRUE(QFile::rename(archive, pack));
        return pack;
    }

    std::vector<QString> Entries() const
    {
        QFile file(logs->LogFileName());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return logread::ReadLog(file.readAll(), false).entries;
    }
    // The entries made by the install, after the logger's opening ones.
    std::vector<QString> NewEntries() const
    {
        const std::vector<QString> all = Entries();
        return std::vector<QString>(all.begin() + std::ptrdiff_t(opening), all.end());
    }

    void ExpectFailure(const QString& entry, int line, int code, const QString& details)
    {
        const logread::sLogEntry e = logread::ParseEntry(entry);
        EXPECT_EQ(e.level, QStringLiteral("Error"));
        EXPECT_EQ(e.file, QStringLiteral("LibSpec.cpp"));
        EXPECT_EQ(e.line, line);
        EXPECT_EQ(e.function, QStringLiteral("InstallLib"));
        EXPECT_EQ(e.description, line == 50 ? QStringLiteral("InstallLib failed! (cannot create destination folder)")
                                            : QStringLiteral("InstallLib failed!"));
        EXPECT_EQ(entry.contains(QStringLiteral("GetLastError()=0x") + QString::number(code, 16).toUpper()), code != -1)
            << entry.toStdString();
        EXPECT_TRUE(entry.contains(details)) << entry.toStdString();
        EXPECT_FALSE(entry.contains(QStringLiteral("pass*"))) << "the password never reaches the log";
    }

    bool HaveTool() const { return !Get7zExePath().isEmpty(); }

    QTemporaryDir work;
    QTemporaryDir logDir;
    std::unique_ptr<TLogs> logs;
    std::size_t opening = 0;
};

#define REQUIRE_TOOL()                                                                                             \
    if (!HaveTool())                                                                                               \
    GTEST_SKIP() << "no 7-Zip command (7zz or 7z) installed"

TEST_F(InstallLibTest, UnpacksWithFoldersAndLeavesNoCopy)
{
    REQUIRE_TOOL();
    const QString pack = MakePack(QStringLiteral("Data"));
    const QString dest = work.filePath(QStringLiteral("version/4.027/Data"));
    EXPECT_EQ(InstallLib(pack, dest, kKey, kPassword, QString(), QStringLiteral("x"), QString()), 0);
    EXPECT_EQ(FilesBelow(dest), (QStringList{"Libs/readme.txt", "Libs/w7+/x.dll", "Libs/w7+/y.dll", "a.txt",
                                             "sub/b.bin"}));
    EXPECT_EQ(Read(dest + QStringLiteral("/sub/b.bin")), testutil::PseudoRandomBytes(20000, 7));
    EXPECT_TRUE(TemporaryCopies().isEmpty());
    EXPECT_TRUE(NewEntries().empty());

    // Again over it: existing files are overwritten without a question.
    testutil::WriteFile(work, QStringLiteral("version/4.027/Data/a.txt"), QByteArray("changed"));
    EXPECT_EQ(InstallLib(pack, dest, kKey, kPassword, QString(), QStringLiteral("x"), QString()), 0);
    EXPECT_EQ(Read(dest + QStringLiteral("/a.txt")), QByteArray("alpha\n"));
}

// Installed files are often read-only; the copy that is unscrambled in place
// must not inherit that. (Root writes whatever the rights say: the test shows
// the fault when run as another user.)
// The archive tool's command line can be read by any user while it runs: a
// stand-in for the tool (first on PATH) tells its process id and waits; the
// test reads the command line of that process, then lets it run the real
// tool with the same arguments and input.
TEST_F(InstallLibTest, ThePasswordIsNotOnTheToolsCommandLine)
{
    REQUIRE_TOOL();
    const QString real = Get7zExePath();
    const QString pack = MakePack(QStringLiteral("Secret"));
    const QString dest = work.filePath(QStringLiteral("out"));
    QTemporaryDir tools;
    const QByteArray ready = QFile::encodeName(tools.filePath(QStringLiteral("ready")));
    const QByteArray go = QFile::encodeName(tools.filePath(QStringLiteral("go")));
    ASSERT_EQ(::mkfifo(ready.constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(go.constData(), 0600), 0);
    const QString standIn = testutil::WriteFile(tools, QStringLiteral("7zz"),
                                                "#!/bin/sh\necho $$ > '" + ready + "'\nread answer < '" + go
                                                    + "'\nexec '" + QFile::encodeName(real) + "' \"$@\"\n");
    ASSERT_TRUE(QFile::setPermissions(standIn, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Both ends are held open here, so no open waits and no read ends early.
    const int readyFd = ::open(ready.constData(), O_RDWR | O_CLOEXEC);
    const int goFd = ::open(go.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(readyFd, 0);
    ASSERT_GE(goFd, 0);

    const testutil::TScopedEnv path("PATH", QFile::encodeName(tools.path()) + ':' + qgetenv("PATH"));
    ASSERT_EQ(Get7zExePath(), standIn);
    std::future<int> installed = std::async(std::launch::async, [&] {
        return InstallLib(pack, dest, kKey, kPassword, QString(), QStringLiteral("x"), QString());
    });
    pollfd started{readyFd, POLLIN, 0};
    const bool running = ::poll(&started, 1, 60000) == 1; // the gate: the stand-in has started
    char pid[32] = {};
    const ssize_t n = running ? ::read(readyFd, pid, sizeof pid - 1) : 0;
    QByteArray commandLine =
        Read(QStringLiteral("/proc/%1/cmdline").arg(QByteArray(pid, int(n > 0 ? n : 0)).trimmed().toInt()));
    ASSERT_EQ(::write(goFd, "\n", 1), 1); // the stand-in goes on, whatever the checks say
    ASSERT_TRUE(running);
    EXPECT_TRUE(commandLine.contains(QFile::encodeName(dest))) << "the stand-in's own command line";
    EXPECT_FALSE(commandLine.contains(kPassword.toUtf8())) << QByteArray(commandLine).replace('\0', ' ').constData();
    EXPECT_FALSE(commandLine.contains("pass*"));

    EXPECT_EQ(installed.get(), 0) << "the tool read the password from its input";
    EXPECT_EQ(Read(dest + QStringLiteral("/a.txt")), QByteArray("alpha\n"));
    ::close(readyFd);
    ::close(goFd);
}

TEST_F(InstallLibTest, AReadOnlyPackIsInstalled)
{
    REQUIRE_TOOL();
    const QString pack = MakePack(QStringLiteral("Data"));
    ASSERT_TRUE(QFile::setPermissions(pack, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString dest = work.filePath(QStringLiteral("dest"));
    EXPECT_EQ(InstallLib(pack, dest, kKey, kPassword, QString(), QStringLiteral("x"), QString()), 0);
    EXPECT_EQ(Read(dest + QStringLiteral("/a.txt")), QByteArray("alpha\n"));
    EXPECT_TRUE(NewEntries().empty());
    EXPECT_TRUE(TemporaryCopies().isEmpty());
}

TEST_F(InstallLibTest, ExtractsSelectedEntriesWithoutTheirFolders)
{
    REQUIRE_TOOL();
    const QString pack = MakePack(QStringLiteral("Extra"));
    const QString dest = work.filePath(QStringLiteral("libs"));
    EXPECT_EQ(InstallLib(pack, dest, kKey, kPassword, QStringLiteral("Libs/w7+/*.dll"), QStringLiteral("e"), QString()),
              0);
    EXPECT_EQ(FilesBelow(dest), (QStringList{"x.dll", "y.dll"}));
    EXPECT_TRUE(TemporaryCopies().isEmpty());
}

TEST_F(InstallLibTest, AWrongPasswordOrKeyFailsAndUnpacksNothing)
{
    REQUIRE_TOOL();
    const QString pack = MakePack(QStringLiteral("Data"));
    const QString dest = work.filePath(QStringLiteral("fresh"));
    EXPECT_EQ(InstallLib(pack, dest, kKey, QStringLiteral("wrong"), QString(), QStringLiteral("x"), QString()), 1);
    // A half-unpacked pack would count as installed: the destination is missing again.
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_TRUE(TemporaryCopies().isEmpty());
    std::vector<QString> entries = NewEntries();
    ASSERT_EQ(entries.size(), 1u);
    ExpectFailure(entries[0], 71, -1, pack + QStringLiteral(" => ") + dest + QStringLiteral("\r\nError=2\r\n"));
    // The command line of the log, with the password hidden; two blanks where the entry argument is empty.
    const QRegularExpression line(QStringLiteral("\r\nCommandLine=x \"") + QRegularExpression::escape(GetTempDir())
                                  + QStringLiteral("/Data\\.lib_\\d{1,5}\\.tmp\"  -o\"")
                                  + QRegularExpression::escape(dest) + QStringLiteral("\" -p\\*\\*\\* -aoa\r\n"));
    EXPECT_TRUE(line.match(entries[0]).hasMatch()) << entries[0].toStdString();

    // An emptied folder stays, emptied; a folder that held files keeps them.
    const QString empty = work.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkdir(empty));
    const QString full = work.filePath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkdir(full));
    testutil::WriteFile(work, QStringLiteral("full/mine.txt"), QByteArray("mine"));
    EXPECT_EQ(InstallLib(pack, empty, kKey, QStringLiteral("wrong"), QString(), QStringLiteral("x"), QStringLiteral("-bd")),
              1);
    EXPECT_TRUE(QFileInfo(empty).isDir());
    EXPECT_TRUE(FilesBelow(empty).isEmpty());
    EXPECT_TRUE(QDir(empty).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(NewEntries().back().contains(QStringLiteral("-p*** -aoa -bd\r\n")));
    EXPECT_EQ(InstallLib(pack, full, QByteArray("other key"), kPassword, QString(), QStringLiteral("x"), QString()), 1);
    EXPECT_EQ(FilesBelow(full), QStringList{"mine.txt"});
    EXPECT_TRUE(TemporaryCopies().isEmpty());
}

TEST_F(InstallLibTest, FailuresBeforeTheArchiveTool)
{
    const QString file = testutil::WriteFile(work, QStringLiteral("file"), QByteArray("x"));
    const QString pack = testutil::WriteFile(work, QStringLiteral("Empty.lib"), QByteArray());

    // A file where the destination's folder should be: nothing else happens.
    const QString blocked = file + QStringLiteral("/dest");
    EXPECT_EQ(InstallLib(pack, blocked, kKey, kPassword, QString(), QStringLiteral("x"), QString()), 1);
    std::vector<QString> entries = NewEntries();
    ASSERT_EQ(entries.size(), 1u);
    ExpectFailure(entries[0], 50, -1, pack + QStringLiteral(" => ") + blocked);
    EXPECT_TRUE(TemporaryCopies().isEmpty());

    // A missing pack: the copy's error code, no copy left.
    const QString missing = work.filePath(QStringLiteral("Missing.lib"));
    const QString dest = work.filePath(QStringLiteral("dest"));
    EXPECT_EQ(InstallLib(missing, dest, kKey, kPassword, QString(), QStringLiteral("x"), QString()), 1);
    entries = NewEntries();
    ASSERT_EQ(entries.size(), 2u);
    ExpectFailure(entries[1], 76, 2, missing + QStringLiteral(" => ") + dest);
    EXPECT_TRUE(TemporaryCopies().isEmpty());

    // An empty pack cannot be unscrambled; the tool runs all the same and fails.
    EXPECT_EQ(InstallLib(pack, dest, kKey, kPassword, QString(), QStringLiteral("x"), QString()), 1);
    entries = NewEntries();
    ASSERT_EQ(entries.size(), 4u);
    ExpectFailure(entries[2], 60, -1, pack + QStringLiteral(" => ") + dest);
    EXPECT_TRUE(entries[3].contains(QStringLiteral("\r\nError=")));
    EXPECT_TRUE(TemporaryCopies().isEmpty());
}

TEST_F(InstallLibTest, AMissingArchiveToolIsAFailedRun)
{
    const QString pack = testutil::WriteFile(work, QStringLiteral("Data.lib"), QByteArray("not an archive"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray("/nonexistent"));
    const QString dest = work.filePath(QStringLiteral("dest"));
    const int result = InstallLib(pack, dest, kKey, kPassword, QString(), QStringLiteral("x"), QString());
    qputenv("PATH", path);
    EXPECT_EQ(result, 1);
    const std::vector<QString> entries = NewEntries();
    ASSERT_EQ(entries.size(), 1u);
    ExpectFailure(entries[0], 71, -1, QStringLiteral("\r\nError=-1\r\nCommandLine=x \""));
    EXPECT_TRUE(TemporaryCopies().isEmpty());
}

TEST(RunAndWait, ExitCodesAndCommandLines)
{
    EXPECT_EQ(RunAndWait(QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 3\"")), 3);
    EXPECT_EQ(RunAndWait(QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 1\"")), 1); // warnings count
    EXPECT_EQ(RunAndWait(QStringLiteral("/bin/sh"), QStringLiteral("-c \"kill -9 $$\"")), 255);
    EXPECT_EQ(RunAndWait(QStringLiteral("/nonexistent/tool"), QString()), -1);
    EXPECT_EQ(RunAndWait(QString(), QString()), -1);
    // Input is closed: a tool that waits for an answer gets none.
    EXPECT_EQ(RunAndWait(QStringLiteral("/bin/sh"), QStringLiteral("-c \"read x; exit 4\"")), 4);

    const struct { const char* line; QStringList words; } rows[] = {
        {"x \"/a b/c.tmp\"  -o\"/d e\" -ppw -aoa", {"x", "/a b/c.tmp", "-o/d e", "-ppw", "-aoa"}},
        {"a\\\\b \\\"q\\\" \"c\\\\\"", {"a\\\\b", "\"q\"", "c\\"}},
        {"\"with \"\"inner\"\" quotes\"", {"with \"inner\" quotes"}},
        {"\"\" end", {"", "end"}},
        {"   ", {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SplitCommandLine(QString::fromUtf8(r.line)), r.words) << r.line;
}

} // namespace
