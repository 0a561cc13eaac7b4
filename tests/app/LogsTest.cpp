#include "app/Logs.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/EventWait.h"
#include "common/LogsFixture.h"
#include "common/TestUtil.h"
#include "logread/LogReader.h"
#include "logread/ZipReader.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"

namespace {

using logread::ParseEntry;
using logread::sLogEntry;

using testlogs::kUnit;

using LogsTest = testlogs::LogsFixture;

TEST_F(LogsTest, EachLevelIndexPassesItsMask)
{
    const int levels[] = {eLogLevel::Info,     eLogLevel::Warning, eLogLevel::Error,   eLogLevel::Debug,
                          eLogLevel::DebugRel, eLogLevel::Init,    eLogLevel::Verbose, 3};
    const struct
    {
        int index;
        std::set<int> passing;
    } cases[] = {
        {0, {}},
        {1, {1, 16, 32, 3}},
        {2, {1, 2, 4, 16, 32, 3}},
        {3, {1, 2, 4, 16, 32, 64, 3}},
    };
    for (const auto& c : cases) {
        {
            TLogs logs(c.index, false, dir.path());
            for (int level : levels) {
                logs.Add(kUnit, 1, QStringLiteral("F"), QStringLiteral("level %1").arg(level), level, QString(), -1,
                         false);
                // Callers that build costly entries ask the installed logger first.
                EXPECT_EQ(LogWants(level), c.passing.count(level) == 1) << "index " << c.index << " level " << level;
            }
        }
        std::set<int> written;
        std::vector<int> ids;
        for (const QString& e : ZippedEntries(false)) {
            const sLogEntry entry = ParseEntry(e);
            ids.push_back(entry.id);
            if (entry.description.startsWith(QStringLiteral("level "))) {
                written.insert(entry.description.mid(6).toInt());
            }
            if (entry.description == QStringLiteral("level 3")) {
                EXPECT_EQ(entry.level, QStringLiteral("???"));
            }
        }
        EXPECT_EQ(written, c.passing) << "index " << c.index;
        // Dropped entries use no id: the ids run on without gaps.
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(ids[i], int(i));
        EXPECT_FALSE(QFile::exists(LogPath()));
    }
    // At index 0 not even the opening and closing entries: the log is its byte-order mark.
    {
        TLogs logs(0, true, dir.path());
    }
    EXPECT_EQ(logread::ReadSingleEntryZip(ZipPath()).data, QByteArray("\xFF\xFE", 2));
}

TEST_F(LogsTest, EntryLayout)
{
    TLogs logs(2, false, dir.path());
    const unsigned mainThread = unsigned(gettid());
    logs.Add(kUnit, 77, QStringLiteral("DoIt"), QStringLiteral("went wrong"), eLogLevel::Error,
             QStringLiteral("one line"), 5, false);
    logs.Add(kUnit, 0, QStringLiteral("Hidden"), QStringLiteral("no thread part"), eLogLevel::Info, QString(), -1, false);
    logs.Add(kUnit, 9, QStringLiteral("F"), QStringLiteral("block"), eLogLevel::Warning,
             QStringLiteral("first\r\nsecond"), int(0x80070005), false);
    logs.Add(kUnit, 9, QStringLiteral("F"), QStringLiteral("bare line feed"), eLogLevel::Warning,
             QStringLiteral("a\nb"), 0, false);

    const std::vector<QString> entries = Entries(false);
    ASSERT_EQ(entries.size(), 6u);
    const QRegularExpression first(QStringLiteral(
        "^\\[Error\\]  Id:2 \\(\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\+0s\\)  Th:0x%1\\(%2\\)  File:\"Unit.cpp\"  Ln:77  "
        "Fct:\"DoIt\"\r\nDesc: went wrong\r\nGetLastError\\(\\)=0x5: Access is denied\\.\r\nDump: \\[one line\\]\r\n$")
                                       .arg(QString::number(mainThread, 16).toUpper())
                                       .arg(mainThread));
    EXPECT_TRUE(first.match(entries[2]).hasMatch()) << entries[2].toStdString();
    const QRegularExpression noThread(
        QStringLiteral("^\\[Info\\]  Id:3 \\(\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\+0s\\)\r\nDesc: no thread part\r\n$"));
    EXPECT_TRUE(noThread.match(entries[3]).hasMatch()) << entries[3].toStdString();
    EXPECT_TRUE(entries[4].endsWith(
        QStringLiteral("Desc: block\r\nGetLastError()=0x80070005: \r\nDump: [\r\nfirst\r\nsecond\r\n]\r\n")))
        << entries[4].toStdString();
    EXPECT_TRUE(entries[5].endsWith(QStringLiteral(
        "GetLastError()=0x0: The operation completed successfully.\r\nDump: [a\nb]\r\n")))
        << entries[5].toStdString();
}

// A path whose name has bytes that are not UTF-8 is written with them
// visible, plain and scrambled alike, so the line names the real file.
TEST_F(LogsTest, EscapedBytesOfNamesAreWrittenVisibly)
{
    const QString path = QStringLiteral("/photos/caf") + QChar(0xDCE9) + QStringLiteral(".jpg");
    for (const bool scrambled : {false, true}) {
        {
            TLogs logs(2, scrambled, dir.path());
            logs.Add(kUnit, 5, QStringLiteral("F"), QStringLiteral("Cannot read ") + path, eLogLevel::Error, path, -1,
                     false);
            const std::vector<QString> entries = Entries(scrambled);
            ASSERT_GE(entries.size(), 3u);
            EXPECT_TRUE(entries[2].contains(QStringLiteral("Desc: Cannot read /photos/caf\\xE9.jpg\r\n")))
                << entries[2].toStdString();
            EXPECT_TRUE(entries[2].contains(QStringLiteral("Dump: [/photos/caf\\xE9.jpg]"))) << entries[2].toStdString();
        }
        QFile::remove(ZipPath());
    }
}

// The clock uses the user's time separator, taken from the time format of
// the locale, which the process reads once: each locale runs in a child
// process of this test. A format that writes a word between hours and
// minutes (fr_CA: "HH 'h' mm") has no separator to give, and the clock
// keeps ":".
TEST_F(LogsTest, TheClockUsesTheUsersTimeSeparator)
{
    const QByteArray childFolder = qgetenv("QUENLOWE_LOGS_CHILD");
    if (!childFolder.isEmpty()) {
        TLogs logs(2, false, QString::fromLocal8Bit(childFolder));
        return;
    }
    const struct
    {
        const char* locale;
        const char* separator;
    } cases[] = {{"C", ":"}, {"fi_FI.UTF-8", "."}, {"fr_CA.UTF-8", ":"}};
    for (const auto& c : cases) {
        QTemporaryDir folder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));
        env.insert(QStringLiteral("QUENLOWE_LOGS_CHILD"), folder.path());
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=LogsTest.TheClockUsesTheUsersTimeSeparator")});
        ASSERT_TRUE(child.waitForFinished(30000)) << c.locale;
        ASSERT_EQ(child.exitCode(), 0) << c.locale << child.readAll().toStdString();
        const logread::sZipEntry zip = logread::ReadSingleEntryZip(folder.filePath(QStringLiteral("Logs.zip")));
        ASSERT_TRUE(zip.ok) << c.locale << " " << zip.error.toStdString();
        const logread::sLogRead read = logread::ReadLog(zip.data, false);
        ASSERT_FALSE(read.entries.empty()) << c.locale;
        const QString sep = QRegularExpression::escape(QString::fromLatin1(c.separator));
        const QRegularExpression clock(QStringLiteral("^\\[Init\\]  Id:0 \\(\\d\\d%1\\d\\d%1\\d\\d\\.\\d{3} \\+0s\\)  ")
                                           .arg(sep));
        EXPECT_TRUE(clock.match(read.entries[0]).hasMatch()) << c.locale << ": " << read.entries[0].left(60).toStdString();
    }
}

TEST_F(LogsTest, OpeningAndClosingEntries)
{
    {
        TLogs logs(2, true, dir.path(), 134413813118700000ULL, QStringLiteral("VRX v4.027 INNO x64"));
        const std::vector<QString> entries = Entries(true);
        ASSERT_EQ(entries.size(), 2u);
        const sLogEntry opening = ParseEntry(entries[0]);
        EXPECT_EQ(opening.level, QStringLiteral("Init"));
        EXPECT_EQ(opening.id, 0);
        EXPECT_EQ(opening.file, QStringLiteral("Logs.cpp"));
        EXPECT_EQ(opening.line, 634);
        EXPECT_EQ(opening.function, QStringLiteral("TLogs"));
        EXPECT_EQ(opening.description,
                  QStringLiteral("<Beginning of log> [LogLevel:2] [VRX v4.027 INNO x64] Date (UTC): 2026/12/10 "
                                 "13:1:51:870 (134413813118700000)"));
        const sLogEntry memory = ParseEntry(entries[1]);
        EXPECT_EQ(memory.line, 636);
        EXPECT_EQ(memory.description, QStringLiteral("Memory"));
        EXPECT_TRUE(entries[1].contains(QStringLiteral("\r\nDump: [\r\nCommitTotal=\t\t")));
        EXPECT_TRUE(entries[1].endsWith(QStringLiteral(" kB\r\n\r\n]\r\n")));
        // Scrambled: no entry text is readable in the file.
        QFile raw(LogPath());
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        EXPECT_FALSE(bytes.contains(QStringLiteral("Beginning").toUtf8()));
        EXPECT_FALSE(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2)
                         .contains(QStringLiteral("Beginning")));
        logs.Add(kUnit, 1, QStringLiteral("F"), QStringLiteral("middle"), eLogLevel::Info, QString(), -1, false);
    }
    EXPECT_FALSE(QFile::exists(LogPath()));
    const std::vector<QString> entries = ZippedEntries(true);
    ASSERT_EQ(entries.size(), 4u);
    const sLogEntry closing = ParseEntry(entries[3]);
    EXPECT_EQ(closing.id, 3);
    EXPECT_EQ(closing.level, QStringLiteral("Init"));
    EXPECT_EQ(closing.line, 653);
    EXPECT_EQ(closing.function, QStringLiteral("~TLogs"));
    EXPECT_EQ(closing.description, QStringLiteral("<End of log>"));
    EXPECT_TRUE(entries[3].contains(QStringLiteral("Dump: [\r\nCommitTotal=\t\t")));
}

TEST_F(LogsTest, DeferredEntriesKeepTheirIdAndStandBeforeTheEnd)
{
    {
        TLogs logs(2, true, dir.path());
        logs.Add(kUnit, 1, QStringLiteral("F"), QStringLiteral("A"), eLogLevel::Info, QString(), -1, false);
        logs.Add(kUnit, 1, QStringLiteral("F"), QStringLiteral("B deferred"), eLogLevel::Info, QString(), -1, true);
        logs.AddException(ExceptionEx(kUnit, 5, QStringLiteral("G"), QStringLiteral("C deferred"), eLogLevel::Error,
                                      QStringLiteral("details"), 2),
                          true);
        logs.AddSysException(kUnit, 6, QStringLiteral("H"), std::runtime_error("D platform"), eLogLevel::Warning,
                             QString(), -1, false);
        EXPECT_EQ(Descriptions(Entries(true)).size(), 4u); // deferred ones are not written yet
    }
    const std::vector<QString> entries = ZippedEntries(true);
    std::vector<int> ids;
    for (const QString& e : entries)
        ids.push_back(ParseEntry(e).id);
    std::vector<QString> descriptions = Descriptions(entries);
    ASSERT_EQ(descriptions.size(), 7u);
    EXPECT_TRUE(descriptions[0].startsWith(QStringLiteral("<Beginning of log>")));
    descriptions.erase(descriptions.begin());
    EXPECT_EQ(descriptions, (std::vector<QString>{QStringLiteral("Memory"), QStringLiteral("A"),
                                                  QStringLiteral("D platform"), QStringLiteral("B deferred"),
                                                  QStringLiteral("C deferred"), QStringLiteral("<End of log>")}));
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 5, 3, 4, 6}));
    const sLogEntry c = ParseEntry(entries[5]);
    EXPECT_EQ(c.file, kUnit);
    EXPECT_EQ(c.line, 5);
    EXPECT_EQ(c.level, QStringLiteral("Error"));
    EXPECT_TRUE(entries[5].contains(QStringLiteral("GetLastError()=0x2: The system cannot find the file specified.")));
}

TEST_F(LogsTest, SetLevelAndOutOfRangeIndexes)
{
    TLogs logs(7, false, dir.path()); // no mask of its own: the program's default
    EXPECT_EQ(logs.LevelIndex(), 7);
    EXPECT_EQ(logs.LevelMask(), 0x37);
    EXPECT_TRUE(ParseEntry(Entries(false)[0]).description.startsWith(QStringLiteral("<Beginning of log> [LogLevel:7] [")));
    logs.SetLevel(3);
    EXPECT_EQ(logs.LevelMask(), 0x77);
    logs.SetLevel(5);
    EXPECT_EQ(logs.LevelIndex(), 5);
    EXPECT_EQ(logs.LevelMask(), 0x77);
    logs.SetLevel(-1);
    EXPECT_EQ(logs.LevelMask(), 0x77);
    logs.SetLevel(1);
    EXPECT_EQ(logs.LevelMask(), 0x31);
    logs.SetLevel(0);
    logs.Add(kUnit, 1, QStringLiteral("F"), QStringLiteral("silent"), eLogLevel::Init, QString(), -1, false);
    EXPECT_EQ(Entries(false).size(), 2u);
}

TEST_F(LogsTest, ScrambledEntriesAreCutAt65535UnitsAndPlainOnesNever)
{
    {
        TLogs logs(2, true, dir.path());
        // A probe gives the length of everything but the description.
        logs.Add(kUnit, 0, QString(), QStringLiteral("x"), eLogLevel::Info, QString(), -1, false);
        const qsizetype overhead = Entries(true)[2].size() + 2 - 1; // + the write's CR LF - "x"
        logs.Add(kUnit, 0, QString(), QString(65535 - overhead, u'a'), eLogLevel::Info, QString(), -1, false);
        logs.Add(kUnit, 0, QString(), QString(65536 - overhead, u'b'), eLogLevel::Info, QString(), -1, false);
        const std::vector<QString> entries = Entries(true);
        ASSERT_EQ(entries.size(), 5u);
        EXPECT_EQ(entries[3].size() + 2, 65535);
        EXPECT_TRUE(entries[3].endsWith(QStringLiteral("aaa\r\n")));
        // The cut one holds 65,535 units too and ends with the mark (the write's CR LF is inside it).
        EXPECT_EQ(entries[4].size() + 2, 65535);
        EXPECT_TRUE(entries[4].endsWith(QStringLiteral("bbb[\u2026]\r\n"))) << entries[4].right(12).toStdString();
    }
    {
        TLogs logs(2, false, dir.path());
        logs.Add(kUnit, 0, QString(), QString(70000, u'c'), eLogLevel::Info, QString(), -1, false);
        const std::vector<QString> entries = Entries(false);
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_TRUE(entries[2].endsWith(QString(70000, u'c') + QStringLiteral("\r\n")));
    }
}

TEST_F(LogsTest, CreationFailuresThrowAndTheOldArchiveGoesFirst)
{
    const QString blocker = testutil::WriteFile(dir, QStringLiteral("file"), QByteArray("x"));
    const QString underFile = blocker + QStringLiteral("/logs");
    try {
        TLogs logs(2, true, underFile);
        FAIL() << "no exception";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Cannot create folder for logs: \"%1\"\r\nError=%2").arg(underFile).arg(e.Code));
        EXPECT_EQ(e.SourceFile, QStringLiteral("Logs.cpp"));
        EXPECT_EQ(e.Line, 601);
        EXPECT_EQ(e.Function, QStringLiteral("TLogs"));
        EXPECT_EQ(e.Level, eLogLevel::Error);
        EXPECT_EQ(e.Details, underFile);
        EXPECT_EQ(e.Code, 3); // a file stands where a folder should be
    }

    // The log's name is taken by a folder; an archive of an earlier run is there too.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Logs.dat")));
    testutil::WriteFile(dir, QStringLiteral("Logs.zip"), QByteArray("old"));
    try {
        TLogs logs(2, true, dir.path());
        FAIL() << "no exception";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Cannot create the log file: \"%1\"\r\nError=5").arg(LogPath()));
        EXPECT_EQ(e.Line, 617);
        EXPECT_EQ(e.Code, 5);
        EXPECT_EQ(e.Details, dir.path());
    }
    EXPECT_FALSE(QFile::exists(ZipPath()));

    // Missing folders are made, private to the user.
    const QString nested = dir.filePath(QStringLiteral("a/b/c"));
    {
        TLogs logs(2, true, nested);
        EXPECT_TRUE(QFile::exists(nested + QStringLiteral("/Logs.dat")));
        const auto permissions = QFile::permissions(dir.filePath(QStringLiteral("a")));
        EXPECT_FALSE(permissions & (QFileDevice::WriteGroup | QFileDevice::WriteOther | QFileDevice::ReadOther));
    }
    EXPECT_TRUE(logread::ReadSingleEntryZip(nested + QStringLiteral("/Logs.zip")).ok);
}

TEST_F(LogsTest, WithoutAnArchiveTheLogStays)
{
    {
        TLogs logs(2, false, dir.path());
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Logs.zip"))); // the archive cannot be written
    }
    const std::vector<QString> entries = Entries(false);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(ParseEntry(entries[2]).description, QStringLiteral("<End of log>"));
}

TEST_F(LogsTest, FromThreadWithoutAWindowIsWrittenAtOnce)
{
    TLogs logs(2, false, dir.path());
    std::thread([&] {
        logs.AddFromThread(kUnit, 3, QStringLiteral("Worker"), QStringLiteral("from worker"), eLogLevel::Info,
                           QString(), -1, true, 2000);
    }).join();
    const std::vector<QString> entries = Entries(false);
    ASSERT_EQ(entries.size(), 3u);
    const sLogEntry e = ParseEntry(entries[2]);
    EXPECT_EQ(e.description, QStringLiteral("from worker"));
    EXPECT_NE(e.threadId, unsigned(gettid())); // written on the worker
}

TEST_F(LogsTest, EightThreadsTenThousandEntriesEach)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 10000;
    {
        TLogs logs(2, true, dir.path());
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                while (!go)
                    std::this_thread::yield();
                for (int i = 0; i < kEach; ++i)
                    logs.Add(kUnit, 10 + t, QStringLiteral("Work"), QStringLiteral("T%1 #%2").arg(t).arg(i),
                             (i % 7 == 0) ? eLogLevel::Verbose : eLogLevel::Info, QString(), -1, false);
            });
        go = true;
        for (auto& thread : threads)
            thread.join();
    }
    const std::vector<QString> entries = ZippedEntries(true); // every record framed whole
    std::map<int, int> nextOfThread;
    std::set<unsigned> threadIds;
    int expectedId = 0;
    int written = 0;
    for (const QString& text : entries) {
        const sLogEntry e = ParseEntry(text);
        ASSERT_EQ(e.id, expectedId++) << text.toStdString(); // ids rise in file order, no gaps
        if (!e.description.startsWith(u'T'))
            continue;
        const int t = e.description.mid(1, e.description.indexOf(u' ') - 1).toInt();
        const int i = e.description.mid(e.description.indexOf(u'#') + 1).toInt();
        EXPECT_EQ(e.line, 10 + t);
        EXPECT_GT(i, nextOfThread.count(t) ? nextOfThread[t] : -1);
        nextOfThread[t] = i;
        threadIds.insert(e.threadId);
        ++written;
    }
    EXPECT_EQ(written, kThreads * (kEach - (kEach + 6) / 7)); // Verbose entries dropped at index 2
    EXPECT_EQ(threadIds.size(), std::size_t(kThreads));
}

// The logger's lifetime: threads log through LogAdd (as every layer below
// the logger does) while the main thread shuts the logger down. Each entry is
// written whole before the closing entry or dropped after it, so a thread's
// entries in the log run on without a gap; no thread reaches the freed
// logger (the AddressSanitizer and ThreadSanitizer builds run this test).
TEST_F(LogsTest, ThreadsLoggingWhileTheLoggerShutsDown)
{
    constexpr int kThreads = 6;
    auto* logs = new TLogs(2, true, dir.path());
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    int afterEnd = 0;
    bool ended = false;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            bool countedAfterEnd = false;
            for (int i = 0; !stop; ++i) {
                LogAdd(kUnit, 10 + t, QStringLiteral("Work"), QStringLiteral("T%1 #%2").arg(t).arg(i),
                       eLogLevel::Info);
                std::lock_guard<std::mutex> guard(lock);
                if (i == 0)
                    ++started;
                else if (ended && !countedAfterEnd) {
                    countedAfterEnd = true; // an entry made wholly after the end
                    ++afterEnd;
                }
                changed.notify_all();
            }
        });
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return started == kThreads; });
    }
    delete logs; // while every thread goes on logging
    {
        std::unique_lock<std::mutex> guard(lock);
        ended = true;
        changed.wait(guard, [&] { return afterEnd == kThreads; });
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();

    const std::vector<QString> entries = ZippedEntries(true);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(ParseEntry(entries.back()).description, QStringLiteral("<End of log>"));
    std::map<int, int> countOfThread;
    int expectedId = 0;
    for (const QString& text : entries) {
        const sLogEntry e = ParseEntry(text);
        ASSERT_EQ(e.id, expectedId++) << text.toStdString();
        if (!e.description.startsWith(u'T'))
            continue;
        const int t = e.description.mid(1, e.description.indexOf(u' ') - 1).toInt();
        const int i = e.description.mid(e.description.indexOf(u'#') + 1).toInt();
        EXPECT_EQ(i, countOfThread[t]++) << "thread " << t; // no entry lost before the end
    }
    EXPECT_EQ(countOfThread.size(), std::size_t(kThreads));
}

} // namespace
