#include "lib/MemoryMappedFile.h"

#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/ExceptionEx.h"
#include "platform/WinError.h"

namespace {

constexpr std::uint64_t kMiB = 1048576;

// Shows the window the object holds.
class TProbeFile : public TMemoryMappedFile
{
public:
    std::uint64_t Offset() const { return viewOffset; }
    std::uint64_t Size() const { return viewSize; }

    void OpenRead(const QString& path, std::uint64_t maximumSize, int granules)
    {
        Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READONLY, FILE_MAP_READ, maximumSize,
             granules);
    }
};

class MemoryMappedFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        content = testutil::PseudoRandomBytes(3 * kMiB, 7);
        path = testutil::WriteFile(dir, QStringLiteral("three.bin"), content);
    }

    QByteArray At(std::uint64_t offset, std::uint64_t size) const
    {
        return content.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(size));
    }

    static QByteArray Bytes(const sMappedView& v)
    {
        return QByteArray(reinterpret_cast<const char*>(v.data), static_cast<qsizetype>(v.size));
    }

    QTemporaryDir dir;
    QByteArray content;
    QString path;
};

// Mapped and read windows behave alike.
class WindowFillTest : public MemoryMappedFileTest, public ::testing::WithParamInterface<bool>
{
};

INSTANTIATE_TEST_SUITE_P(MapOrRead, WindowFillTest, ::testing::Bool());

TEST_P(WindowFillTest, WindowsSlideOnTheGranularity)
{
    TProbeFile f;
    f.OpenRead(path, 0, 16);
    f.UseReadWindows(GetParam());
    EXPECT_EQ(f.WindowSize(), kMiB);

    sMappedView v = f.Map(0, 4096);
    EXPECT_TRUE(v.remapped);
    EXPECT_EQ(Bytes(v), At(0, 4096));

    // Inside the same window: no new mapping.
    v = f.Map(500000, 4096);
    EXPECT_FALSE(v.remapped);
    EXPECT_EQ(Bytes(v), At(500000, 4096));

    // Ends past the window: a new window from the granule holding the offset.
    v = f.Map(1048000, 4096);
    EXPECT_TRUE(v.remapped);
    EXPECT_EQ(f.Offset(), 983040u);
    EXPECT_EQ(f.Offset() + f.Size(), 2031616u);
    EXPECT_EQ(v.size, 4096u);
    EXPECT_EQ(Bytes(v), At(1048000, 4096));

    // A request longer than the window holds past the offset is cut there.
    v = f.Map(100000, 2000000);
    EXPECT_TRUE(v.remapped);
    EXPECT_EQ(f.Offset(), 65536u);
    EXPECT_EQ(f.Offset() + f.Size(), 1114112u);
    EXPECT_EQ(v.size, 1014112u);
    EXPECT_EQ(Bytes(v), At(100000, 1014112));

    // Size 0 asks for a window's worth; the last window is shorter.
    v = f.Map(3 * kMiB - 10, 0);
    EXPECT_EQ(v.size, 10u);
    EXPECT_EQ(Bytes(v), At(3 * kMiB - 10, 10));

    for (std::uint64_t end : {3 * kMiB, 3 * kMiB + 1, 10 * kMiB}) {
        v = f.Map(end, 16);
        EXPECT_EQ(v.data, nullptr);
        EXPECT_EQ(v.size, 0u);
    }
}

// Views taken inside one window stay valid until the window moves, whatever
// order they were asked in (sparse samples, then a sequential run over them).
TEST_P(WindowFillTest, EarlierViewsOfAWindowStayValid)
{
    TProbeFile f;
    f.OpenRead(path, 0, 16);
    f.UseReadWindows(GetParam());
    std::vector<sMappedView> views;
    ASSERT_TRUE(f.Map(kMiB, 16).remapped); // the window [1 MiB, 2 MiB)
    for (std::uint64_t at : {500000ull, 100ull, 900000ull})
        views.push_back(f.Map(kMiB + at, 1000));
    for (std::uint64_t at = 0; at < kMiB; at += 4096) {
        const sMappedView v = f.Map(kMiB + at, 4096);
        ASSERT_FALSE(v.remapped) << at;
        ASSERT_EQ(Bytes(v), At(kMiB + at, 4096)) << at;
    }
    EXPECT_EQ(Bytes(views[0]), At(kMiB + 500000, 1000));
    EXPECT_EQ(Bytes(views[1]), At(kMiB + 100, 1000));
    EXPECT_EQ(Bytes(views[2]), At(kMiB + 900000, 1000));
}

TEST_P(WindowFillTest, FileTruncatedWhileOpenGivesAnError)
{
    TProbeFile f;
    f.OpenRead(path, 0, 16);
    f.UseReadWindows(GetParam());
    ASSERT_EQ(f.Map(0, 4096).size, 4096u);
    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), kMiB + 4096), 0);
    try {
        for (std::uint64_t at = 0; at < 3 * kMiB; at += 4096) {
            volatile std::uint8_t last = f.Map(at, 4096).data[4095]; // touches the page
            (void)last;
        }
        ADD_FAILURE() << "reading past the new end did not throw";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, "File truncated while mapped!");
        EXPECT_EQ(e.Code, ERROR_FILE_INVALID);
    }
}

// A walk over many files reads them all into one buffer: a closed file's
// read buffer serves the next file opened on the thread. Two files open at
// once never share one.
TEST_F(MemoryMappedFileTest, ReadBuffersPassFromOneFileToTheNext)
{
    const QByteArray otherContent = testutil::PseudoRandomBytes(kMiB, 9);
    const QString other = testutil::WriteFile(dir, QStringLiteral("other.bin"), otherContent);
    const std::uint8_t* closedBuffer = nullptr;
    {
        TProbeFile f;
        f.OpenRead(path, 0, 16);
        f.UseReadWindows(true);
        closedBuffer = f.Map(0, 4096).data;
    }
    TProbeFile a;
    a.OpenRead(other, 0, 16);
    a.UseReadWindows(true);
    const sMappedView va = a.Map(0, 4096);
    EXPECT_EQ(va.data, closedBuffer);

    TProbeFile b;
    b.OpenRead(path, 0, 16);
    b.UseReadWindows(true);
    const sMappedView vb = b.Map(0, 4096);
    EXPECT_NE(vb.data, va.data);
    EXPECT_EQ(Bytes(va), otherContent.left(4096));
    EXPECT_EQ(Bytes(vb), At(0, 4096));
}

// A descriptor opened ahead is what the next read-only Open reads, with the
// facts of its own open, whatever the name now holds; an Open for writing
// closes it unused and opens by name.
TEST_F(MemoryMappedFileTest, AnOpenTakesTheDescriptorHandedToIt)
{
    sOpenedFile facts;
    TFileHandle ahead(OpenFileToReadThrough(path, FILE_SHARE_READ, &facts));
    ASSERT_TRUE(ahead.IsOpen());
    const int fd = ahead.Get();
    // The name now holds another file of another size.
    ASSERT_TRUE(QFile::remove(path));
    const QByteArray now = testutil::PseudoRandomBytes(5000, 3);
    testutil::WriteFile(dir, QStringLiteral("three.bin"), now);

    TProbeFile f;
    f.HandOpened(std::move(ahead), facts);
    f.OpenRead(path, 0, 16);
    f.UseReadWindows(true);
    EXPECT_EQ(f.FileSize(), static_cast<std::int64_t>(3 * kMiB));
    std::uint64_t time = 0;
    EXPECT_EQ(f.OpenedSizeAndWriteTime(time), static_cast<std::int64_t>(3 * kMiB));
    EXPECT_EQ(time, facts.writeTime);
    EXPECT_EQ(Bytes(f.Map(kMiB, 4096)), At(kMiB, 4096));
    f.Close();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed with the object";

    TFileHandle unused(OpenFileToReadThrough(path, FILE_SHARE_READ, &facts));
    TProbeFile w;
    w.HandOpened(std::move(unused), facts);
    w.Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, PAGE_READWRITE, FILE_MAP_ALL_ACCESS,
           0, 16);
    EXPECT_EQ(w.FileSize(), 5000);
    EXPECT_EQ(Bytes(w.Map(0, 100)), now.left(100));
    w.Close();
}

TEST_F(MemoryMappedFileTest, MaximumSizeAndWindowGranules)
{
    TProbeFile limited;
    limited.OpenRead(path, 100000, 16);
    EXPECT_EQ(limited.MappedSize(), 100000u);
    EXPECT_EQ(limited.FileSize(), static_cast<std::int64_t>(3 * kMiB));
    EXPECT_EQ(limited.Map(99990, 100).size, 10u);
    EXPECT_EQ(limited.Map(100000, 1).data, nullptr);

    TProbeFile small;
    small.OpenRead(path, 0, 1);
    EXPECT_EQ(small.WindowSize(), 2u * 65536u);

    TProbeFile whole;
    whole.OpenRead(path, 0, 0);
    EXPECT_EQ(whole.WindowSize(), 3 * kMiB);
    const sMappedView v = whole.Map(0, 0);
    EXPECT_EQ(v.size, 3 * kMiB);
    EXPECT_EQ(whole.GetLastWindowOffset(), 0u);
}

TEST_F(MemoryMappedFileTest, LastWindowOffset)
{
    const QString two = testutil::WriteFile(dir, QStringLiteral("two.bin"), QByteArray(2000000, 'x'));
    TProbeFile f;
    f.OpenRead(two, 0, 16);
    EXPECT_EQ(f.GetLastWindowOffset(), 983040u);
    const sMappedView v = f.Map(f.GetLastWindowOffset(), 0);
    EXPECT_EQ(f.GetLastWindowOffset() + v.size, 2000000u);

    // A mapped size that is a multiple of the granularity.
    TProbeFile g;
    g.OpenRead(path, 0, 16);
    EXPECT_EQ(g.GetLastWindowOffset(), 2 * kMiB);
}

TEST_F(MemoryMappedFileTest, OpenFailuresThrowAndLeaveTheObjectClosed)
{
    struct sCase
    {
        QString path;
        const char* message;
        int code;
    };
    const QString empty = testutil::WriteFile(dir, QStringLiteral("empty.bin"), QByteArray());
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const sCase cases[] = {
        {dir.filePath(QStringLiteral("missing.bin")), "CreateFile failed!", ERROR_FILE_NOT_FOUND},
        {dir.filePath(QStringLiteral("no/such/folder.bin")), "CreateFile failed!", ERROR_PATH_NOT_FOUND},
        {dir.path(), "CreateFile failed!", ERROR_ACCESS_DENIED},
        {fifo, "CreateFile failed!", ERROR_ACCESS_DENIED}, // never blocks on a pipe
        {empty, "CreateFileMapping error", ERROR_FILE_INVALID},
    };
    for (const sCase& c : cases) {
        TProbeFile f;
        try {
            f.OpenRead(c.path, 0, 16);
            ADD_FAILURE() << "no exception for " << c.path.toStdString();
        } catch (const ExceptionEx& e) {
            EXPECT_EQ(e.Message, c.message) << c.path.toStdString();
            EXPECT_EQ(e.Code, c.code) << c.path.toStdString();
            EXPECT_EQ(e.SourceFile, "MemoryMappedFile.cpp");
            EXPECT_EQ(e.Function, "Open");
            EXPECT_EQ(e.Details, c.path);
        }
        EXPECT_FALSE(f.IsOpened());
    }
}

TEST_F(MemoryMappedFileTest, ExclusiveOpenersExcludeEachOther)
{
    TMemoryMappedFile first;
    first.Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, PAGE_READWRITE, FILE_MAP_ALL_ACCESS, 0, 0);
    TMemoryMappedFile second;
    try {
        second.Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, PAGE_READWRITE, FILE_MAP_ALL_ACCESS, 0,
                    0);
        ADD_FAILURE() << "second exclusive open succeeded";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Code, ERROR_SHARING_VIOLATION);
    }
    first.Close();
    second.Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, PAGE_READWRITE, FILE_MAP_ALL_ACCESS, 0, 0);
    EXPECT_TRUE(second.IsOpened());
}

// Another process cutting the file while it is mapped must not kill the
// program: the vanished pages read as zeros and the next Map reports it.
TEST_F(MemoryMappedFileTest, FileTruncatedWhileMappedGivesAnError)
{
    TProbeFile f;
    f.OpenRead(path, 0, 16);
    const sMappedView v = f.Map(kMiB, 0);
    ASSERT_EQ(v.size, kMiB);
    ASSERT_EQ(truncate(QFile::encodeName(path).constData(), kMiB + 4096), 0);

    EXPECT_EQ(v.data[0], static_cast<std::uint8_t>(content[static_cast<qsizetype>(kMiB)]));
    EXPECT_EQ(v.data[kMiB - 1], 0); // past the new end: a zero page, no SIGBUS
    EXPECT_TRUE(f.Truncated());
    try {
        f.Map(kMiB, 16);
        ADD_FAILURE() << "Map after truncation did not throw";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, "File truncated while mapped!");
        EXPECT_EQ(e.Code, ERROR_FILE_INVALID);
    }
}

} // namespace
