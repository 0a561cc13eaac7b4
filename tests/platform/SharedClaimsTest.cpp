// Figures claimed together by the processes of a user: each sees the sum of
// the others' own, its other keys' among them, and the figures of a process
// killed count no more.

#include "platform/SharedClaims.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/TestUtil.h"

namespace {

TEST(SharedClaimsTest, EachSeesTheOthersUntilTheyAreGone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("claims"));
    EXPECT_EQ(ClaimShared(path, QStringLiteral("a"), 100), 0u);
    EXPECT_EQ(ClaimShared(path, QStringLiteral("b"), 50), 100u);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("a")), 50u);
    EXPECT_EQ(ClaimShared(path, QStringLiteral("a"), 30), 50u); // replaced, not added
    EXPECT_EQ(OthersClaims(path, QStringLiteral("b")), 30u);

    // Another process claims 700, says so through a pipe and waits.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ClaimShared(path, QStringLiteral("a"), 700);
        const char done = 1;
        (void)!::write(ready[1], &done, 1);
        for (;;)
            ::pause();
    }
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("a")), 750u);
    // Killed, it gives nothing back itself: its figure is left out.
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(OthersClaims(path, QStringLiteral("a")), 50u);
    // Taken back to 0, a key leaves the file.
    ClaimShared(path, QStringLiteral("a"), 0);
    ClaimShared(path, QStringLiteral("b"), 0);
    EXPECT_TRUE(testutil::ReadBytes(path.toUtf8()).isEmpty());

    // Nothing to share without a file that can be made.
    EXPECT_EQ(ClaimShared(root.filePath(QStringLiteral("none/claims")), QStringLiteral("a"), 5), 0u);
    EXPECT_EQ(ClaimShared(QString(), QStringLiteral("a"), 5), 0u);
    EXPECT_FALSE(SharedClaimsFolder().isEmpty());
}

} // namespace
