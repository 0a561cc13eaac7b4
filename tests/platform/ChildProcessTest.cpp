#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/FileNameCodec.h"
#include "platform/WinError.h"

namespace {

// A shell that writes its first argument, byte for byte, to the file named by
// its second.
const QString kShell = QStringLiteral("/bin/sh");
const QString kWriteArgument = QStringLiteral("printf %s \"$1\" > \"$2\"");

TEST(ChildProcess, ArgumentsReachTheProgramByteForByte)
{
    QTemporaryDir dir;
    const QByteArray out = dir.path().toUtf8() + "/out\xE9";
    for (const QByteArray& bytes : {QByteArray("caf\xE9.jpg"), QByteArray("-n\nx\\y \xFF"), QByteArray("\xC3\xA9\xE2\x82")}) {
        const QString argument = DecodeFileName(bytes);
        ASSERT_EQ(RunProcessAndWait(kShell, {QStringLiteral("-c"), kWriteArgument, QStringLiteral("sh"), argument,
                                             DecodeFileName(out)}),
                  0);
        EXPECT_EQ(testutil::ReadBytes(out), bytes);
    }
    ::unlink(out.constData()); // QTemporaryDir would ask for it by a lossy name
}

TEST(ChildProcess, ExitCodesAndFailuresToStart)
{
    EXPECT_EQ(RunProcessAndWait(kShell, {QStringLiteral("-c"), QStringLiteral("exit 7")}), 7);
    EXPECT_EQ(RunProcessAndWait(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}), 3); // from PATH
    EXPECT_EQ(RunProcessAndWait(kShell, {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}), 255);
    // Nothing to read: the child sees the end of its input at once.
    EXPECT_EQ(RunProcessAndWait(kShell, {QStringLiteral("-c"), QStringLiteral("read x; exit $?")}), 1);

    EXPECT_EQ(RunProcessAndWait(QStringLiteral("/nonexistent/program"), {}), -1);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(RunProcessAndWait(QString(), {}), -1);

    // A text that no name decodes to starts nothing.
    QTemporaryDir dir;
    const QString forged = QStringLiteral("a") + QChar(0xDCC3) + QChar(0xDCA9);
    EXPECT_EQ(RunProcessAndWait(kShell, {QStringLiteral("-c"), kWriteArgument, QStringLiteral("sh"), forged,
                                         dir.filePath(QStringLiteral("out"))}),
              -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out"))));
    EXPECT_FALSE(StartProcessDetached(kShell, {forged}));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(StartProcessDetached(QStringLiteral("/nonexistent/program"), {}));
}

TEST(ChildProcess, ADetachedProgramRunsWithItsArguments)
{
    QTemporaryDir dir;
    // The program writes into a FIFO: opening it for reading waits for the
    // writer, and the end of the data is the program closing it.
    const QByteArray fifo = dir.path().toUtf8() + "/fifo\xE9";
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray bytes = "caf\xE9 \xFF.jpg";
    ASSERT_TRUE(StartProcessDetached(kShell, {QStringLiteral("-c"), kWriteArgument, QStringLiteral("sh"),
                                              DecodeFileName(bytes), DecodeFileName(fifo)}));
    EXPECT_EQ(testutil::ReadBytes(fifo), bytes);
    ::unlink(fifo.constData());
}

} // namespace
