#include "platform/FileAccess.h"

#include <atomic>
#include <cerrno>
#include <thread>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/WinError.h"

namespace {

bool IsOpenDescriptor(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

static_assert(!std::is_copy_constructible_v<TFileHandle> && !std::is_copy_assignable_v<TFileHandle>);
static_assert(std::is_nothrow_move_constructible_v<TFileHandle> && std::is_nothrow_move_assignable_v<TFileHandle>);

// What the open saw of the file is what a look at the open file sees; a
// truncating open reports the emptied file; the descriptor reads blocking.
TEST(OpenFileEx, ReportsTheFileAsItWasOpened)
{
    QTemporaryDir dir;
    const QString path = testutil::WriteFile(dir, QStringLiteral("f.bin"), QByteArray(5000, 'x'));
    const struct
    {
        std::uint32_t access;
        std::uint32_t disposition;
        std::int64_t size;
    } cases[] = {
        {GENERIC_READ, OPEN_EXISTING, 5000},
        {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 5000},
        {GENERIC_WRITE, TRUNCATE_EXISTING, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disposition);
        sOpenedFile opened;
        opened.size = -7;
        const TFileHandle fd(OpenFileEx(path, c.access, FILE_SHARE_READ, c.disposition, &opened));
        ASSERT_TRUE(fd.IsOpen());
        std::uint64_t now = 0;
        EXPECT_EQ(opened.size, c.size);
        EXPECT_EQ(FileSizeAndWriteTime(fd.Get(), now), c.size);
        EXPECT_EQ(opened.writeTime, now);
        EXPECT_EQ(::fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
    }
    sOpenedFile untouched;
    untouched.size = -7;
    EXPECT_EQ(OpenFileEx(dir.path(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, &untouched), -1);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(untouched.size, -7);
}

// The reader's open sees what OpenFileEx sees and reads the whole file; a
// folder and a pipe are refused at once (a pipe without a writer would
// otherwise keep the open waiting), a missing file reports its error.
TEST(OpenFileToReadThrough, ReadsARegularFileAndRefusesTheRest)
{
    QTemporaryDir dir;
    const QByteArray bytes = testutil::PseudoRandomBytes(70000, 3);
    const QString path = testutil::WriteFile(dir, QStringLiteral("f.bin"), bytes);
    sOpenedFile opened;
    const TFileHandle fd(OpenFileToReadThrough(path, FILE_SHARE_READ, &opened));
    ASSERT_TRUE(fd.IsOpen());
    std::uint64_t now = 0;
    EXPECT_EQ(opened.size, bytes.size());
    EXPECT_EQ(FileSizeAndWriteTime(fd.Get(), now), bytes.size());
    EXPECT_EQ(opened.writeTime, now);
    QByteArray read(bytes.size(), '\0');
    ASSERT_TRUE(ReadAllAt(fd.Get(), read.data(), std::size_t(read.size()), 0));
    EXPECT_EQ(read, bytes);

    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct
    {
        QString path;
        std::uint32_t error;
    } refused[] = {
        {dir.path(), ERROR_ACCESS_DENIED},
        {fifo, ERROR_ACCESS_DENIED},
        {dir.filePath(QStringLiteral("missing")), ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path.toStdString());
        sOpenedFile untouched;
        untouched.size = -7;
        EXPECT_EQ(OpenFileToReadThrough(c.path, FILE_SHARE_READ, &untouched), -1);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(untouched.size, -7);
    }
}

TEST(FileHandle, OwnsOneDescriptorUntilItGoes)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const int readEnd = pipeFds[0];
    const int writeEnd = pipeFds[1];
    {
        TFileHandle a(readEnd);
        EXPECT_TRUE(a.IsOpen());
        TFileHandle b(std::move(a)); // moved: one owner
        EXPECT_FALSE(a.IsOpen());
        EXPECT_EQ(b.Get(), readEnd);
        TFileHandle c;
        EXPECT_FALSE(c.IsOpen());
        EXPECT_TRUE(c.Close()); // nothing held
        c = std::move(b);
        EXPECT_EQ(c.Get(), readEnd);
        EXPECT_TRUE(IsOpenDescriptor(readEnd));
    }
    EXPECT_FALSE(IsOpenDescriptor(readEnd)); // closed with its last owner

    TFileHandle w(writeEnd);
    const int released = w.Release();
    EXPECT_FALSE(w.IsOpen());
    EXPECT_TRUE(IsOpenDescriptor(released)); // given up, not closed
    w.Reset(released);
    EXPECT_TRUE(w.Close());
    EXPECT_FALSE(w.IsOpen());
    EXPECT_FALSE(IsOpenDescriptor(writeEnd));

    // A number no descriptor has: the failure is reported, the holder is empty.
    TFileHandle stale(1 << 24);
    errno = 0;
    EXPECT_FALSE(stale.Close());
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(stale.IsOpen());
}

void OnSignal(int)
{
}

// A reader far slower than the writer, so the pipe is full again and again:
// writes come back short or interrupted by signals, and every byte still
// arrives in order.
TEST(FileHandle, WriteAllCarriesOnAfterShortAndInterruptedWrites)
{
    struct sigaction action = {};
    action.sa_handler = OnSignal; // no SA_RESTART: a blocked write returns EINTR
    sigemptyset(&action.sa_mask);
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    TFileHandle readEnd(pipeFds[0]);
    TFileHandle writeEnd(pipeFds[1]);
    const QByteArray block = testutil::PseudoRandomBytes(4 * 1024 * 1024, 18);

    std::atomic<bool> finished{false};
    bool written = false;
    std::thread writer([&] {
        written = WriteAll(writeEnd.Get(), block.constData(), std::size_t(block.size()));
        finished = true;
    });
    const pthread_t writerThread = writer.native_handle();
    QByteArray got;
    char buffer[4096];
    while (got.size() < block.size()) {
        if (!finished)
            ::pthread_kill(writerThread, SIGUSR1);
        const ssize_t n = ::read(readEnd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        ASSERT_GT(n, 0);
        got.append(buffer, n);
    }
    writer.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(written);
    EXPECT_EQ(got, block);
}

TEST(FileHandle, WriteAllReportsAFailedWrite)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    TFileHandle writeEnd(pipeFds[1]);
    ::close(pipeFds[0]); // nobody reads: the write fails with EPIPE
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    errno = 0;
    EXPECT_FALSE(WriteAll(writeEnd.Get(), "abc", 3));
    EXPECT_EQ(errno, EPIPE);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_TRUE(WriteAll(writeEnd.Get(), "", 0)); // nothing to write
}

} // namespace
