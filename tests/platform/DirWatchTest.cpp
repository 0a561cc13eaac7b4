#include "platform/DirWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/FileNameCodec.h"
#include "platform/WinError.h"

namespace {

void MakeFolder(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

TEST(DirWatchTest, ADrainedWatchWaitsForTheNextChange)
{
    QTemporaryDir dir;
    QString failed = QStringLiteral("stale");
    TFileHandle watch = OpenDirWatch(dir.path(), &failed);
    ASSERT_TRUE(watch.IsOpen()) << failed.toStdString();
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_NE(::fcntl(watch.Get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(watch.Get(), F_GETFD) & FD_CLOEXEC, 0);

    EXPECT_TRUE(DrainDirWatch(watch.Get())); // nothing pending
    // More changes than one read takes.
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(dir.filePath(QStringLiteral("file-%1").arg(i))), "x"));
    MakeFolder(dir.filePath(QStringLiteral("folder")));
    EXPECT_TRUE(DrainDirWatch(watch.Get()));
    char byte;
    EXPECT_EQ(::read(watch.Get(), &byte, 1), -1); // drained: nothing to read
    ASSERT_EQ(::rename(testutil::PathBytes(dir.filePath(QStringLiteral("folder"))).constData(),
                       testutil::PathBytes(dir.filePath(QStringLiteral("moved"))).constData()),
              0);
    EXPECT_TRUE(DrainDirWatch(watch.Get()));
    // A file's content changing is no news.
    ASSERT_TRUE(testutil::WriteBytes(testutil::PathBytes(dir.filePath(QStringLiteral("file-1"))), "longer"));
    EXPECT_EQ(::read(watch.Get(), &byte, 1), -1);

    // The folder itself moved or deleted ends the watch.
    const QString inner = dir.filePath(QStringLiteral("inner"));
    const QString other = dir.filePath(QStringLiteral("other"));
    MakeFolder(inner);
    MakeFolder(other);
    TFileHandle moved = OpenDirWatch(inner, nullptr);
    TFileHandle deleted = OpenDirWatch(other, nullptr);
    ASSERT_TRUE(moved.IsOpen());
    ASSERT_TRUE(deleted.IsOpen());
    ASSERT_EQ(::rename(testutil::PathBytes(inner).constData(),
                       testutil::PathBytes(dir.filePath(QStringLiteral("elsewhere"))).constData()),
              0);
    ASSERT_EQ(::rmdir(testutil::PathBytes(other).constData()), 0);
    EXPECT_FALSE(DrainDirWatch(moved.Get()));
    EXPECT_FALSE(DrainDirWatch(deleted.Get()));
    // A descriptor that is no watch fails.
    EXPECT_FALSE(DrainDirWatch(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // What cannot be watched: the call named and the error set.
    struct sCase
    {
        QString path;
        int error;
    };
    const sCase cases[] = {
        {dir.filePath(QStringLiteral("nowhere")), ERROR_FILE_NOT_FOUND},
        {dir.filePath(QStringLiteral("file-1")), ERROR_PATH_NOT_FOUND},
        {QString(), ERROR_PATH_NOT_FOUND},
        {QStringLiteral("/tmp/") + QChar(0xDC41) + QStringLiteral("bad"), ERROR_INVALID_NAME},
    };
    for (const sCase& c : cases) {
        failed.clear();
        TFileHandle none = OpenDirWatch(c.path, &failed);
        EXPECT_FALSE(none.IsOpen()) << c.path.toStdString();
        EXPECT_EQ(failed, QStringLiteral("inotify_add_watch failed!"));
        EXPECT_EQ(GetLastError(), c.error) << c.path.toStdString();
    }
}

TEST(DirWatchTest, AFolderNamedByBytesThatAreNotUtf8IsWatched)
{
    QTemporaryDir dir;
    const QByteArray bytes = testutil::PathBytes(dir.path()) + "/d\xffir";
    ASSERT_EQ(::mkdir(bytes.constData(), 0755), 0);
    TFileHandle watch = OpenDirWatch(DecodeFileName(bytes), nullptr);
    ASSERT_TRUE(watch.IsOpen());
    ASSERT_EQ(::mkdir((bytes + "/inner").constData(), 0755), 0);
    char buffer[256];
    EXPECT_GT(::read(watch.Get(), buffer, sizeof buffer), 0);
    testutil::RemoveBytesTree(bytes);
}

} // namespace
