// A desktop tool run bounded: its standard output and error apart, and its
// time limit kept whatever it started. Stand-in shell scripts play the tool.

#include "platform/ToolRun.h"

#include <chrono>

#include <signal.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/ProcessState.h"
#include "common/RecordingLogSink.h"
#include "platform/LogLevels.h"

namespace {

class ToolRunTest : public ::testing::Test
{
protected:
    // A tool whose shell commands are body.
    QString Tool(const QByteArray& body)
    {
        const QString path = dir.filePath(QStringLiteral("tool"));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!/bin/sh\n" + body + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(ToolRunTest, OutputAndErrorsAreReadApart)
{
    testutil::TRecordingLogSink log;
    const QString tool = Tool("echo photos\necho 'gio: warning: no proxy' >&2\necho music\nexit 3");
    const sToolRun run = RunBoundedTool(tool, {}, 10000);
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.output, "photos\nmusic\n");
    EXPECT_EQ(run.errors, "gio: warning: no proxy\n");
    // What went to standard error is logged.
    const std::vector<testutil::sLogged> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, eLogLevel::Verbose);
    EXPECT_TRUE(entries[0].details.contains(QStringLiteral("gio: warning: no proxy"))) << entries[0].details.toStdString();

    // Each kept up to the bound.
    const sToolRun bounded = RunBoundedTool(tool, {}, 10000, nullptr, 4);
    EXPECT_EQ(bounded.output, "phot");
    EXPECT_EQ(bounded.errors, "gio:");
}

// A process the tool started that left its group, with the tool's output
// open, is not waited for: the run ends with the tool, or at the limit when
// the tool does not end.
TEST_F(ToolRunTest, WhatTheToolStartedHoldsNothingPastTheLimit)
{
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // The descendant, in a session of its own (setsid, not leading a group,
    // runs the shell in its own process), keeps standard output and error
    // open for 30 s. It writes its number once it has left the tool's group,
    // and the tool goes on only then: a tool ending sooner would take it
    // along with its group.
    const QByteArray path = pidFile.toUtf8();
    const QByteArray escape = "setsid sh -c 'echo $$ > \"" + path + "\"; exec sleep 30' &\nwhile [ ! -s '" + path
                              + "' ]; do :; done\necho photos\n";
    struct sCase
    {
        const char* name;
        QByteArray end;
        bool timedOut;
        int exitCode;
    };
    const sCase cases[] = {
        {"the tool ends", "exit 0", false, 0},
        {"the tool does not end", "exec sleep 30", true, -1},
    };
    constexpr int kLimitMs = 1000;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pidFile);
        const QString tool = Tool(escape + c.end);
        const auto before = std::chrono::steady_clock::now();
        const sToolRun run = RunBoundedTool(tool, {}, kLimitMs);
        const auto elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.timedOut, c.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.output, "photos\n");
        // The descendant's 30 s are far off: the run kept its limit.
        EXPECT_LT(elapsedMs, kLimitMs + 9000);

        // The descendant is alive still; the test ends it.
        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const pid_t descendant = pid_t(file.readAll().trimmed().toInt());
        ASSERT_GT(descendant, 0);
        EXPECT_TRUE(testutil::ProcessRuns(descendant));
        ::kill(descendant, SIGKILL);
        EXPECT_TRUE(testutil::ProcessEnds(descendant));
    }
}

} // namespace
