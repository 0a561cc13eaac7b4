#include "startup/CrashFiles.h"

#include <atomic>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include "StartupTestUtil.h"
#include "common/TestUtil.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"

namespace {

const QString kHeadingsFull = QStringLiteral("CrashFiles:\r\n==========\r\n"
                                             "\r\nProcessingFiles:\r\n===============\r\n"
                                             "\r\nBlackList:\r\n==========\r\n");
const QString kHeadingsShort = QStringLiteral("CrashFiles:\r\n\r\nProcessingFiles:\r\n\r\nBlackList:\r\n");

class CrashFilesTest : public startuptest::TStartupTest
{
protected:
    QString CrashKey() const { return GetRegistryKeyPath() + QStringLiteral("\\Crash"); }

    std::int32_t CrashValue(const QString& name)
    {
        TRegistry reg(KEY_READ);
        EXPECT_TRUE(reg.OpenKeyReadOnly(CrashKey()));
        return reg.ReadInteger(name);
    }
    void SetCrashValue(const QString& name, std::int32_t value)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(CrashKey(), true));
        reg.WriteInteger(name, value);
    }
    int ListSize(const char* list)
    {
        TRegistry reg(KEY_READ);
        if (!reg.OpenKeyReadOnly(CrashKey() + QLatin1Char('\\') + QLatin1String(list)))
            return -1;
        return int(reg.GetValueNames().size());
    }
    static std::uint32_t UtcNow() { return std::uint32_t(QDateTime::currentSecsSinceEpoch()); }
    // The report's date of an entry stamp, "yyyy/mm/dd hh:mm:ss", as a pattern.
    static QString DatePattern() { return QStringLiteral("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d"); }
};

TEST_F(CrashFilesTest, FirstStartCreatesTheKeys)
{
    TCrashFiles crash;
    EXPECT_FALSE(crash.CrashDetected);
    EXPECT_FALSE(crash.CrashModeOn);
    EXPECT_EQ(CrashValue(QStringLiteral("CrashModeUntil")), 0);
    EXPECT_EQ(CrashValue(QStringLiteral("ScanRunning")), 0);
    EXPECT_EQ(GetLastScanParams(), QString());
    for (const char* list : {"CrashFiles", "ProcessingFiles", "BlackList"})
        EXPECT_EQ(ListSize(list), 0) << list;
    EXPECT_EQ(crash.GetReport(false, false), kHeadingsFull);
    EXPECT_EQ(crash.GetReport(true, true), kHeadingsShort);
}

// The process dies during a search while a video is being analysed: the next
// start detects it, and the video stays out of later searches.
TEST_F(CrashFilesTest, ProcessKilledDuringASearch)
{
    const QString video = dir.path() + QStringLiteral("/Films/Holiday.MKV");
    { TCrashFiles prepare; } // the keys exist, as after an earlier run

    // The child opens its own store connection; the parent holds none across the fork.
    TRegistry::SetStoreFile(StoreFile());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        try {
            TCrashFiles crash;
            crash.SetScanRunning(QStringLiteral("sCriteria:\r\nMode=1\r\nsScanParams:\r\nSearchId=3"));
            crash.AddProcessingFile(dir.path() + QStringLiteral("/a.jpg"), false); // crash mode off: not recorded
            crash.AddProcessingFile(video, true);
            ::raise(SIGKILL); // the decoder takes the process down
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::uint32_t before = UtcNow();
    {
        TCrashFiles crash;
        EXPECT_TRUE(crash.CrashDetected);
        EXPECT_TRUE(crash.CrashModeOn);
        const std::uint32_t until = std::uint32_t(CrashValue(QStringLiteral("CrashModeUntil")));
        EXPECT_GE(until, before + 7200);
        EXPECT_LE(until, UtcNow() + 7200);
        EXPECT_EQ(CrashValue(QStringLiteral("ScanRunning")), 0);
        EXPECT_EQ(GetLastScanParams(), QStringLiteral("sCriteria:\r\nMode=1\r\nsScanParams:\r\nSearchId=3"));
        EXPECT_TRUE(crash.IsListed(video));
        EXPECT_FALSE(crash.IsListed(dir.path() + QStringLiteral("/a.jpg")));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("ProcessingFiles:\r\n===============\r\n\u21D2")
                                       + QRegularExpression::escape(video) + QStringLiteral("\t") + DatePattern()
                                       + QStringLiteral("\r\n\r\nBlackList"))
                        .match(crash.GetReport(false, false))
                        .hasMatch())
            << crash.GetReport(false, false).toStdString();
    }
    {
        // The next start: no new crash, crash mode still within its two hours.
        TCrashFiles crash;
        EXPECT_FALSE(crash.CrashDetected);
        EXPECT_TRUE(crash.CrashModeOn);
        EXPECT_TRUE(crash.IsListed(video)); // also with crash mode off, until the user clears it
    }
    SetCrashValue(QStringLiteral("CrashModeUntil"), std::int32_t(UtcNow() - 1));
    {
        TCrashFiles crash;
        EXPECT_FALSE(crash.CrashModeOn);
        EXPECT_TRUE(crash.IsListed(video));
    }
}

// Workers record a file with its size, as the item's text has it; the skip
// set keeps the path. A path may itself hold a tab.
TEST_F(CrashFilesTest, RecordsWithTheirSizeListThePath)
{
    const QString tabbed = QStringLiteral("/data/odd\tname.mkv");
    const QString notASize = QStringLiteral("/data/b.mkv\tSize=big");
    {
        TCrashFiles crash;
        crash.AddCrashFile(QStringLiteral("/data/crashed.avi\tSize=123"));
        EXPECT_TRUE(crash.IsListed(QStringLiteral("/data/crashed.avi")));
        crash.AddCrashFile(tabbed + QStringLiteral("\tSize=7"));
        crash.AddCrashFile(notASize);
        crash.AddProcessingFile(QStringLiteral("/data/running.mp4\tSize=4096"), true);
        crash.AddProcessingFile(tabbed, true);
    } // the process dies with both files in process
    TCrashFiles next;
    for (const QString& listed : {QStringLiteral("/data/crashed.avi"), QStringLiteral("/data/running.mp4"), tabbed,
                                  notASize})
        EXPECT_TRUE(next.IsListed(listed)) << listed.toStdString();
    for (const QString& other : {QStringLiteral("/data/crashed.avi\tSize=123"), QStringLiteral("/data/odd"),
                                 QStringLiteral("/data/b.mkv")})
        EXPECT_FALSE(next.IsListed(other)) << other.toStdString();
    // The short report names the file with the rest of the entry.
    EXPECT_TRUE(next.GetReport(false, true).contains(QStringLiteral("\r\nrunning.mp4\tSize=4096\t")));
}

TEST_F(CrashFilesTest, ProcessingFilesAroundTheWork)
{
    TCrashFiles crash;
    const QString image = QStringLiteral("/data/a.jpg");
    const QString video = QStringLiteral("/data/b.mkv");

    crash.AddProcessingFile(image, false); // crash mode off: images and audio are not recorded
    EXPECT_EQ(ListSize("ProcessingFiles"), 0);
    crash.AddProcessingFile(video, true);
    EXPECT_EQ(ListSize("ProcessingFiles"), 1);
    crash.RemoveProcessingFile(video, true);
    EXPECT_EQ(ListSize("ProcessingFiles"), 0);

    crash.SetCrashMode(true);
    crash.AddProcessingFile(image, false);
    EXPECT_EQ(ListSize("ProcessingFiles"), 1);
    EXPECT_FALSE(crash.IsListed(image)); // in the set only from the next load
    // Crash mode switched off while the file is analysed: its entry still goes.
    crash.SetCrashMode(false);
    crash.RemoveProcessingFile(image, false);
    EXPECT_EQ(ListSize("ProcessingFiles"), 0);
    crash.RemoveProcessingFile(image, false); // nothing recorded any more: nothing happens

    // Two workers on one file: the first to finish leaves the entry for the
    // other, so a crash during the second's work is still recorded.
    crash.AddProcessingFile(video, true);
    crash.AddProcessingFile(video, true);
    crash.RemoveProcessingFile(video, true);
    EXPECT_EQ(ListSize("ProcessingFiles"), 1);
    crash.RemoveProcessingFile(video, true);
    EXPECT_EQ(ListSize("ProcessingFiles"), 0);
}

TEST_F(CrashFilesTest, CrashModeSwitch)
{
    const std::int32_t until = std::int32_t(UtcNow() + 600);
    SetCrashValue(QStringLiteral("CrashModeUntil"), until);
    TCrashFiles crash;
    EXPECT_TRUE(crash.CrashModeOn);
    crash.SetCrashMode(true); // switching on keeps the stored end
    EXPECT_EQ(CrashValue(QStringLiteral("CrashModeUntil")), until);
    crash.SetCrashMode(false);
    EXPECT_FALSE(crash.CrashModeOn);
    EXPECT_EQ(CrashValue(QStringLiteral("CrashModeUntil")), 0);
    TCrashFiles next;
    EXPECT_FALSE(next.CrashModeOn);
}

TEST_F(CrashFilesTest, PathsDifferingInCaseAreDifferentFiles)
{
    TCrashFiles crash;
    const QString upper = QStringLiteral("/data/Film.mkv");
    const QString lower = QStringLiteral("/data/film.mkv");
    crash.AddCrashFile(upper);
    EXPECT_TRUE(crash.IsListed(upper));
    EXPECT_FALSE(crash.IsListed(lower));
    crash.AddCrashFile(lower);
    crash.AddCrashFile(upper); // the same file again: one entry
    EXPECT_EQ(ListSize("CrashFiles"), 2);

    TCrashFiles next;
    EXPECT_TRUE(next.IsListed(upper));
    EXPECT_TRUE(next.IsListed(lower));
    EXPECT_FALSE(next.IsListed(QStringLiteral("/data/FILM.MKV")));
}

TEST_F(CrashFilesTest, ReportLines)
{
    const QString folder = dir.path() + QStringLiteral("/My Files");
    const QString excluded = testutil::WriteFile(dir, QStringLiteral("Big Photo.JPG"), "12345");
    TCrashFiles crash;
    crash.AddCrashFile(folder + QStringLiteral("/Film.mkv"));
    crash.AddToBlackList(excluded);
    crash.AddToBlackList(dir.path() + QStringLiteral("/gone.jpg")); // no size, nothing recorded
    EXPECT_EQ(ListSize("BlackList"), 1);
    EXPECT_TRUE(crash.IsListed(excluded));
    EXPECT_EQ(crash.GetReport(false, false), kHeadingsFull); // reports change at the next load

    const QString date = DatePattern();
    const QString full = crash.GetReport(true, false);
    const QRegularExpression fullForm(
        QStringLiteral("^CrashFiles:\r\n==========\r\n\u21D2") + QRegularExpression::escape(folder)
        + QStringLiteral("/Film\\.mkv\t") + date + QStringLiteral("\r\n\r\nProcessingFiles:\r\n===============\r\n")
        + QStringLiteral("\r\nBlackList:\r\n==========\r\n\u21D2") + QRegularExpression::escape(excluded)
        + QStringLiteral("\tSize=5\t") + date + QStringLiteral("\r\n$"));
    EXPECT_TRUE(fullForm.match(full).hasMatch()) << full.toStdString();

    const QString brief = crash.GetReport(false, true);
    const QRegularExpression shortForm(QStringLiteral("^CrashFiles:\r\nFilm\\.mkv\t") + date
                                       + QStringLiteral("\r\n\r\nProcessingFiles:\r\n\r\nBlackList:\r\nBig Photo\\.JPG\tSize=5\t")
                                       + date + QStringLiteral("\r\n$"));
    EXPECT_TRUE(shortForm.match(brief).hasMatch()) << brief.toStdString();
    EXPECT_FALSE(brief.contains(dir.path())); // never a folder name
}

TEST_F(CrashFilesTest, ClearOneListKeepsTheOthers)
{
    TCrashFiles crash;
    crash.AddCrashFile(QStringLiteral("/a/crashed.avi"));
    crash.AddToBlackList(testutil::WriteFile(dir, QStringLiteral("x.png"), "1"));
    crash.AddProcessingFile(QStringLiteral("/a/running.mp4"), true);
    crash.GetReport(true, false);
    EXPECT_TRUE(crash.IsListed(QStringLiteral("/a/running.mp4")));

    crash.ClearLists(TCrashFiles::kProcessingFiles);
    EXPECT_EQ(ListSize("ProcessingFiles"), 0);
    EXPECT_FALSE(crash.IsListed(QStringLiteral("/a/running.mp4")));
    EXPECT_TRUE(crash.IsListed(QStringLiteral("/a/crashed.avi")));
    EXPECT_TRUE(crash.IsListed(dir.path() + QStringLiteral("/x.png")));
    crash.AddProcessingFile(QStringLiteral("/a/next.mp4"), true); // the reopened key takes entries
    EXPECT_EQ(ListSize("ProcessingFiles"), 1);

    crash.ClearLists(TCrashFiles::kCrashFiles | TCrashFiles::kProcessingFiles | TCrashFiles::kBlackList);
    EXPECT_FALSE(crash.IsListed(QStringLiteral("/a/crashed.avi")));
    EXPECT_EQ(crash.GetReport(false, false), kHeadingsFull);
    EXPECT_EQ(CrashValue(QStringLiteral("ScanRunning")), 0); // the crash key's values stay
}

TEST_F(CrashFilesTest, ScanRunningMarker)
{
    TCrashFiles crash;
    crash.SetScanRunning(QStringLiteral("params"));
    EXPECT_EQ(CrashValue(QStringLiteral("ScanRunning")), 1);
    EXPECT_EQ(GetLastScanParams(), QStringLiteral("params"));
    ClearScanRunning();
    EXPECT_EQ(CrashValue(QStringLiteral("ScanRunning")), 0);
    EXPECT_EQ(GetLastScanParams(), QString());

    // Unreadable markers count as no crash.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(CrashKey(), false));
    reg.WriteString(QStringLiteral("ScanRunning"), QStringLiteral("1"));
    reg.WriteString(QStringLiteral("CrashModeUntil"), QStringLiteral("x"));
    reg.WriteInteger(QStringLiteral("LastScanParams"), 1);
    EXPECT_EQ(GetLastScanParams(), QString());
    TCrashFiles next;
    EXPECT_FALSE(next.CrashDetected);
    EXPECT_FALSE(next.CrashModeOn);
}

TEST_F(CrashFilesTest, DamagedEntryIsAnErrorAndChangesNothing)
{
    TCrashFiles crash;
    crash.AddCrashFile(QStringLiteral("/a/b.mov"));
    crash.GetReport(true, false);
    for (const bool shortData : {false, true}) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(CrashKey() + QStringLiteral("\\BlackList"), false));
        if (shortData)
            reg.WriteBinaryData(QStringLiteral("bad"), QByteArray("\x01\x02\x03", 3));
        else
            reg.WriteInteger(QStringLiteral("bad"), 5);
        EXPECT_THROW(crash.GetReport(true, false), ERegistryException);
        EXPECT_TRUE(crash.IsListed(QStringLiteral("/a/b.mov")));
        ASSERT_TRUE(reg.DeleteValue(QStringLiteral("bad")));
    }
}

// Identification threads ask while workers record and the main thread
// excludes and reloads.
TEST_F(CrashFilesTest, SharedByThreads)
{
    TCrashFiles crash;
    crash.SetCrashMode(true);
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const QString path = QStringLiteral("/w%1/f%2.jpg").arg(t).arg(i);
                crash.AddProcessingFile(path, false);
                if (i % 10 == 0)
                    crash.AddCrashFile(path);
                crash.RemoveProcessingFile(path, false);
            }
        });
    threads.emplace_back([&] {
        do { // at least once, however late this thread is scheduled
            crash.IsListed(QStringLiteral("/w0/f0.jpg"));
            ++asked;
        } while (!stop);
    });
    for (int i = 0; i < 5; ++i)
        crash.GetReport(true, i % 2 == 0);
    for (int t = 0; t < 2; ++t)
        threads[std::size_t(t)].join();
    stop = true;
    threads.back().join();
    EXPECT_GT(asked.load(), 0);
    EXPECT_EQ(ListSize("ProcessingFiles"), 0);
    EXPECT_EQ(ListSize("CrashFiles"), 8);
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 40; i += 10)
            EXPECT_TRUE(crash.IsListed(QStringLiteral("/w%1/f%2.jpg").arg(t).arg(i)));
}

} // namespace
