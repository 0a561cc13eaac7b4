#include "platform/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "common/ProcessState.h"
#include "common/RecordingLogSink.h"
#include "common/TestUtil.h"
#include "platform/FileAccess.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/WinError.h"
#include "platform/WinEvent.h"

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

// Everything the child has written into the pipe, up to its end.
QByteArray ReadAll(TChildProcess& child)
{
    QByteArray bytes;
    char buffer[7];
    for (qsizetype n; (n = child.ReadOutput(buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    return bytes;
}

TEST(ChildProcess, OutputGoesToTheNullDeviceAFileOrAPipe)
{
    QTemporaryDir dir;
    const QString script = QStringLiteral("printf 'out\\377 '; printf err >&2; read x; exit 3");
    {
        TChildProcess child;
        ASSERT_TRUE(child.Start(kShell, {QStringLiteral("-c"), script}, eChildOutput::Null));
        EXPECT_EQ(child.Wait(), 3);
        EXPECT_EQ(child.ReadOutput(nullptr, 0), -1); // no pipe
    }
    {
        const QString path = dir.filePath(QStringLiteral("out.txt"));
        TFileHandle file(OpenFileEx(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
        ASSERT_TRUE(file.IsOpen());
        TChildProcess child;
        ASSERT_TRUE(child.Start(kShell, {QStringLiteral("-c"), script}, eChildOutput::File, file.Get()));
        EXPECT_EQ(child.Wait(), 3);
        EXPECT_EQ(testutil::ReadBytes(path.toUtf8()), "out\xff err");
    }
    {
        // In a folder of its own; a signal ends it with 255.
        TChildProcess child;
        ASSERT_TRUE(child.Start(kShell, {QStringLiteral("-c"), QStringLiteral("pwd; ") + script}, eChildOutput::Pipe,
                                -1, dir.path()));
        EXPECT_EQ(ReadAll(child), dir.path().toUtf8() + "\nout\xff err");
        EXPECT_EQ(child.Wait(), 3);
        TChildProcess killed;
        ASSERT_TRUE(killed.Start(kShell, {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}, eChildOutput::Null));
        EXPECT_EQ(killed.Wait(), 255);
    }
    TChildProcess missing;
    EXPECT_FALSE(missing.Start(QStringLiteral("/nonexistent/program"), {}, eChildOutput::Pipe));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(missing.Wait(), -1);
    EXPECT_FALSE(missing.Start(kShell, {}, eChildOutput::File, -1));
}

// What a process refuses itself, as a kernel without the calls (close_range
// came with Linux 5.9) or a filter of its starter would: nothing,
// close_range, or close_range and the opening of folders (/proc/self/fd).
enum class eRefused
{
    Nothing,
    CloseRange,
    CloseRangeAndFolders,
};

// The filter that refuses them (ENOSYS, EACCES), for this machine's calls;
// empty where the test does not know the machine.
std::vector<sock_filter> FilterOf(eRefused refused)
{
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    constexpr std::uint32_t arch = 0;
#endif
    if (arch == 0)
        return {};
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
    };
    if (refused == eRefused::CloseRangeAndFolders) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3));
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_DIRECTORY, 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return filter;
}

// Installs the filter in this process (and what it starts); system calls
// alone, so a child just forked may call it.
bool Install(std::vector<sock_filter>& filter)
{
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
           && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whether a process here may refuse itself close_range: a forked child
// installs the filter and asks.
bool CloseRangeCanBeRefused()
{
    std::vector<sock_filter> filter = FilterOf(eRefused::CloseRange);
    if (filter.empty())
        return false;
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(Install(filter) && ::close_range(1000, 1000, 0) != 0 && errno == ENOSYS ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In a process of its own: holds descriptors without close-on-exec, low and
// high, as a starter might leave them, refuses itself the calls, starts a
// child that lists which of them and of its three it holds ("held: [0 1 2 ]"
// on standard error) and ends with 0.
[[noreturn]] void ListAChildsDescriptors(eRefused refused)
{
    const rlimit few{512, 512};
    ::setrlimit(RLIMIT_NOFILE, &few);
    QString listed = QStringLiteral("0 1 2");
    for (const int lowest : {3, 100, 251, 400}) {
        const int opened = ::open("/dev/null", O_RDONLY);
        const int given = opened < 0 ? -1 : ::fcntl(opened, F_DUPFD, lowest);
        if (given < 0)
            std::_Exit(2);
        ::close(opened);
        listed += u' ' + QString::number(given);
    }
    std::vector<sock_filter> filter = FilterOf(refused);
    if (refused != eRefused::Nothing && !Install(filter))
        std::_Exit(3);
    TChildProcess child;
    if (!child.Start(kShell,
                     {QStringLiteral("-c"), QStringLiteral("for fd in %1; do test -e /proc/$$/fd/$fd && "
                                                           "printf '%s ' $fd; done; exit 0")
                                                .arg(listed)},
                     eChildOutput::Pipe))
        std::_Exit(4);
    std::fprintf(stderr, "held: [%s]\n", ReadAll(child).constData());
    std::fflush(stderr);
    std::_Exit(child.Wait() == 0 ? 0 : 5);
}

// A descriptor this process holds without close-on-exec (one its own
// starter left open, say) does not reach the child; its three do. So too
// where close_range fails: the child then closes what /proc/self/fd lists,
// or without that list every descriptor below its limit.
TEST(ChildProcess, AChildInheritsNoDescriptorBeyondItsThree)
{
    // Each case in a process of its own (started anew: the filters stay
    // with a process for good).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool refusable = CloseRangeCanBeRefused();
    for (const eRefused refused : {eRefused::Nothing, eRefused::CloseRange, eRefused::CloseRangeAndFolders}) {
        SCOPED_TRACE(int(refused));
        if (refused != eRefused::Nothing && !refusable)
            continue;
        EXPECT_EXIT(ListAChildsDescriptors(refused), ::testing::ExitedWithCode(0), "held: \\[0 1 2 \\]");
    }
    if (!refusable)
        GTEST_SKIP() << "no filter of system calls may be installed here: close_range answered as the kernel does";
}

// Nothing the child started outlives the wait: neither when it ends by
// itself nor when the wait is cancelled, and the pipe then reaches its end.
TEST(ChildProcess, NothingOfTheChildOutlivesTheWait)
{
    for (const bool cancel : {false, true}) {
        TChildProcess child;
        const QString script = cancel ? QStringLiteral("sleep 300 & echo $!; exec sleep 300")
                                      : QStringLiteral("sleep 300 & echo $!");
        ASSERT_TRUE(child.Start(kShell, {QStringLiteral("-c"), script}, eChildOutput::Pipe));
        QByteArray line;
        char c = 0;
        while (child.ReadOutput(&c, 1) == 1 && c != '\n')
            line.append(c);
        const pid_t left = pid_t(line.toInt());
        const pid_t pid = pid_t(child.Pid());
        ASSERT_GT(left, 0);
        std::atomic<bool> stop{cancel};
        EXPECT_EQ(child.Wait(&stop), cancel ? -1 : 0);
        if (cancel) {
            EXPECT_EQ(GetLastError(), ERROR_CANCELLED);
        }
        EXPECT_EQ(child.Pid(), -1);
        EXPECT_TRUE(testutil::ProcessEnds(left));
        EXPECT_FALSE(testutil::ProcessRuns(pid));
        EXPECT_EQ(ReadAll(child), QByteArray());
    }
    // An object that goes ends its child too.
    pid_t pid = -1;
    {
        TChildProcess child;
        ASSERT_TRUE(child.Start(kShell, {QStringLiteral("-c"), QStringLiteral("sleep 300")}, eChildOutput::Null));
        pid = pid_t(child.Pid());
    }
    EXPECT_FALSE(testutil::ProcessRuns(pid));
}

// A child dies with the thread that started it, even when nothing waits for
// it: killed by the parent-death signal, not ended by its object. A file
// size limit makes a write past it fail instead of growing the file.
TEST(ChildProcess, AChildDiesWithItsThreadAndWritesWithinItsLimit)
{
    TChildProcess child;
    pid_t pid = -1;
    std::thread starter([&] {
        ASSERT_TRUE(child.Start(kShell, {QStringLiteral("-c"), QStringLiteral("exec sleep 300")}, eChildOutput::Null));
        pid = pid_t(child.Pid());
    });
    starter.join();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(testutil::ProcessEnds(pid));
    // Its object, on another thread, may not wait for it (below); it reaps
    // the child when it goes.

    QTemporaryDir dir;
    TChildProcess writer;
    ASSERT_TRUE(writer.Start(kShell, {QStringLiteral("-c"), QStringLiteral("yes > big; echo $? > status")},
                             eChildOutput::Null, -1, dir.path(), 1000));
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("big"))).size(), 1000);
    EXPECT_NE(testutil::ReadBytes(dir.filePath(QStringLiteral("status")).toUtf8()).trimmed(), "0");
}

// A wait on another thread than the one that started the child is a fault
// of the caller, refused out loud in every build: logged, -1 with its own
// error, the child left to its owner, whose wait then has its exit code.
TEST(ChildProcess, AWaitOnAnotherThreadIsRefused)
{
    testutil::TRecordingLogSink log;
    TChildProcess child;
    std::promise<bool> started;
    std::promise<void> refused;
    std::future<bool> startedGate = started.get_future();
    std::future<void> refusedGate = refused.get_future();
    int exitCode = -2;
    std::thread owner([&] {
        started.set_value(child.Start(kShell, {QStringLiteral("-c"), QStringLiteral("exit 7")}, eChildOutput::Null));
        refusedGate.wait();
        exitCode = child.Wait();
    });
    const bool running = startedGate.get();
    SetLastError(ERROR_SUCCESS);
    const int result = child.Wait();
    const int error = GetLastError();
    refused.set_value();
    owner.join();
    ASSERT_TRUE(running);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, ERROR_INVALID_THREAD_ID);
    EXPECT_EQ(exitCode, 7);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, eLogLevel::Error);
    EXPECT_EQ(log.Entries()[0].function, QStringLiteral("Wait"));
}

// A start that looks the program up in PATH meets folders without it; the
// caller's errno is left as it was.
TEST(ChildProcess, AStartLeavesErrnoAsItFoundIt)
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent/folder:" + path);
    TChildProcess child;
    errno = EXDEV;
    const bool started = child.Start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 5")},
                                     eChildOutput::Pipes);
    const int after = errno;
    qputenv("PATH", path);
    ASSERT_TRUE(started);
    EXPECT_EQ(after, EXDEV);
    EXPECT_EQ(child.Wait(), 5);
}

// A process the child started that left its group writes on for ever into
// the child's standard output: once the child is gone, the reading takes
// what the pipes hold and ends, each text within its bound.
TEST(ChildProcess, ReadingEndsWithTheChildWhateverLeftItsGroup)
{
    QTemporaryDir dir;
    const QByteArray pidFile = dir.filePath(QStringLiteral("pid")).toUtf8();
    const QString script = QString::fromUtf8("setsid sh -c 'echo $$ > \"" + pidFile
                                             + "\"; while :; do echo spam; done' &\nwhile [ ! -s '" + pidFile
                                             + "' ]; do :; done\necho oops >&2\nexit 0");
    TChildProcess child;
    ASSERT_TRUE(child.Start(kShell, {QStringLiteral("-c"), script}, eChildOutput::Pipes));
    TWinEvent ended(false);
    QByteArray output;
    QByteArray errors;
    constexpr qsizetype kBound = 64 * 1024;
    std::thread reader([&] { child.ReadPipes(ended, output, &errors, kBound); });
    EXPECT_EQ(child.Wait(), 0);
    ended.Set();
    reader.join();
    EXPECT_TRUE(output.startsWith("spam\n"));
    EXPECT_LE(output.size(), kBound);
    EXPECT_EQ(errors, "oops\n");

    const pid_t descendant = pid_t(testutil::ReadBytes(pidFile).trimmed().toInt());
    ASSERT_GT(descendant, 0);
    EXPECT_TRUE(testutil::ProcessRuns(descendant));
    ::kill(descendant, SIGKILL);
    EXPECT_TRUE(testutil::ProcessEnds(descendant));
}

// A wait with a time limit ends the child and what it started when the
// limit passes.
TEST(ChildProcess, AWaitEndsAtItsTimeLimit)
{
    TChildProcess child;
    ASSERT_TRUE(child.Start(kShell, {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $!; exec sleep 300")},
                            eChildOutput::Pipe));
    QByteArray line;
    char c = 0;
    while (child.ReadOutput(&c, 1) == 1 && c != '\n')
        line.append(c);
    const pid_t pid = pid_t(child.Pid());
    EXPECT_EQ(child.Wait(nullptr, 50), -1);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_TRUE(testutil::ProcessEnds(pid_t(line.toInt())));
    EXPECT_FALSE(testutil::ProcessRuns(pid));

    // One that ends in time gives its code.
    TChildProcess quick;
    ASSERT_TRUE(quick.Start(kShell, {QStringLiteral("-c"), QStringLiteral("exit 4")}, eChildOutput::Null));
    EXPECT_EQ(quick.Wait(nullptr, 60000), 4);
}

// A child watched for its writes is ended once it passes their bound, also
// when it passed it just before it ended; one that stays within it gives its
// code.
TEST(ChildProcess, AWaitEndsWhenTheChildWritesPastItsBound)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out"));
    constexpr std::int64_t kBound = 1 << 20;
    const struct
    {
        const char* what;
        const char* script;
        int result;
    } cases[] = {
        {"endless", "exec cat /dev/zero > \"$1\"", -1},
        {"past it at its end", "head -c 2000000 /dev/zero > \"$1\"; exit 3", -1},
        {"within it", "head -c 1000000 /dev/zero > \"$1\"; exit 3", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TChildProcess child;
        ASSERT_TRUE(child.Start(kShell, {QStringLiteral("-c"), QString::fromLatin1(c.script), QStringLiteral("sh"), file},
                                eChildOutput::Null));
        EXPECT_EQ(child.Wait(nullptr, 60000, kBound), c.result);
        if (c.result == -1) {
            EXPECT_EQ(GetLastError(), ERROR_DISK_QUOTA_EXCEEDED);
        }
    }
}

} // namespace
