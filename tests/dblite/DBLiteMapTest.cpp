// The mapping of a table file: window geometry, one window per registered
// thread, the blank link row of a window past the last row, the walk from row
// to row, the dump, cutting the file, and offsets beyond 4 GiB.

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "DBLiteFixture.h"
#include "dblite/DBLite.h"
#include "dblite/DBLiteMap.h"
#include "platform/ExceptionEx.h"
#include "platform/ThreadId.h"

namespace {

using namespace dbltest;

constexpr std::uint32_t kView = 655360;

class DBLiteMapTest : public ::testing::Test
{
protected:
    QString PlainFile(std::int64_t size)
    {
        const QString path = dir.filePath(QStringLiteral("plain.dbl"));
        MakeFile(path, QByteArray());
        QFile::resize(path, size);
        return path;
    }

    // A table of 300-byte rows, open at level 2 on the calling thread.
    std::unique_ptr<TDBLiteTable> OpenTable(const QString& name, std::uint64_t size = 0,
                                            std::uint8_t searchFlag = 0)
    {
        auto table = std::make_unique<TDBLiteTable>(dir.path(), name, kFixed300, 2, 1, searchFlag);
        EXPECT_EQ(table->CreateTable(true), eDBLiteResult::Ok);
        EXPECT_EQ(table->OpenTable(2, size), eDBLiteResult::Ok);
        return table;
    }

    QTemporaryDir dir;
};

TEST_F(DBLiteMapTest, WindowsCoverTheMappedSize)
{
    struct sCase
    {
        std::int64_t size;
        std::uint32_t count;
        std::uint32_t last;
        std::uint32_t lastWindow; // bytes of the last window
    };
    const sCase cases[] = {
        {1000000, 2, 344640, 344640},
        {1966080, 3, 0, kView}, // three windows exactly: the last maps to the end
        {608, 1, 608, 608},     // an empty table cut at closing
        {kView + 1, 2, 1, 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.size);
        TDBLiteMap map(PlainFile(c.size), kDBLiteBeginRows);
        map.OpenTableMap(0);
        EXPECT_EQ(map.ViewSize(), kView);
        EXPECT_EQ(map.ViewCount(), c.count);
        EXPECT_EQ(map.LastViewSize(), c.last);
        EXPECT_EQ(map.ThreadCount(), 1u) << "the opener is registered";

        const DBLiteView* view = map.MapView(c.count - 1);
        EXPECT_EQ(view->windowOffset, std::uint64_t(kView) * (c.count - 1));
        EXPECT_EQ(view->windowSize, c.lastWindow);
        EXPECT_EQ(view->windowOffset + view->windowSize, std::uint64_t(c.size));
        view->base[view->windowSize - 1] = 0x7E; // the last byte of the file is reachable
        EXPECT_THROW(map.MapView(c.count), ExceptionEx) << "no window past the end";
        map.CloseTableMap(-1);
        EXPECT_EQ(ReadAll(map.FilePath()).back(), '\x7E');
    }
}

TEST_F(DBLiteMapTest, MappingTheHeldWindowCostsNothing)
{
    TDBLiteMap map(PlainFile(2000000), kDBLiteBeginRows);
    map.OpenTableMap(0);
    const DBLiteView* first = map.MapView(1);
    std::uint8_t* base = first->base;
    EXPECT_EQ(map.MapCount(), 1u);
    EXPECT_EQ(map.MapView(1)->base, base);
    EXPECT_EQ(map.MapCount(), 1u);
    map.MapView(2);
    EXPECT_EQ(map.MapCount(), 2u);
    EXPECT_EQ(map.ThreadView()->windowIndex, 2u);
    EXPECT_EQ(map.ThreadView()->windowOffset, 2u * kView);
}

TEST_F(DBLiteMapTest, UnregisteredThreadHasNoWindow)
{
    auto table = OpenTable(QStringLiteral("TR"));
    ASSERT_NE(PlaceRow(*table, 284), 0u);
    std::string mapError;
    std::string nextError;
    int removed = -1;
    std::thread worker([&] {
        try {
            table->Map().MapView(0);
        } catch (const std::out_of_range& e) {
            mapError = e.what();
        }
        try {
            std::uint8_t row[16] = {};
            table->Map().NextRow(row, true);
        } catch (const std::out_of_range& e) {
            nextError = e.what();
        }
        removed = table->UnregisterThread();
    });
    worker.join();
    EXPECT_EQ(mapError, "invalid map<K, T> key");
    EXPECT_EQ(nextError, "invalid map<K, T> key");
    EXPECT_EQ(removed, 1);
}

TEST_F(DBLiteMapTest, EachRegisteredThreadHasItsOwnWindow)
{
    auto table = OpenTable(QStringLiteral("TW"));
    // Rows in two windows: 2,182 rows of 300 bytes fill the first.
    RowId inSecond = 0;
    std::uint8_t secondFill = 0;
    for (int k = 0; k < 2190; ++k) {
        secondFill = std::uint8_t(k % 250 + 1);
        inSecond = PlaceRow(*table, 284, secondFill);
    }
    ASSERT_GE(inSecond, kView);

    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::uint8_t seen[2] = {};
    std::uint32_t windows[2] = {};
    auto reader = [&](int slot, RowId row) {
        table->RegisterThread();
        {
            std::shared_lock<TSrwLock> lock(table->RowLock());
            seen[slot] = table->Map().RowAddress(row)[16];
            windows[slot] = table->Map().ThreadView()->windowIndex;
        }
        ++ready;
        while (!go)
            std::this_thread::yield();
        {
            std::shared_lock<TSrwLock> lock(table->RowLock());
            const bool same = table->Map().ThreadView()->windowIndex == windows[slot]
                              && table->Map().RowAddress(row)[16] == seen[slot];
            if (!same)
                seen[slot] = 0;
        }
        table->UnregisterThread();
    };
    std::thread a(reader, 0, RowId(608));
    std::thread b(reader, 1, inSecond);
    while (ready < 2)
        std::this_thread::yield();
    EXPECT_EQ(table->Map().ThreadCount(), 3u);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(windows[0], 0u);
    EXPECT_EQ(windows[1], 1u);
    EXPECT_EQ(seen[0], 1u);
    EXPECT_EQ(seen[1], secondFill);
    EXPECT_EQ(table->Map().ThreadCount(), 1u);
}

TEST_F(DBLiteMapTest, RequestedSizeShrinksTheMappingOrGrowsTheFile)
{
    TLogCapture log;
    const QString path = PlainFile(1000000);
    {
        TDBLiteMap map(path, kDBLiteBeginRows);
        map.OpenTableMap(500000);
        EXPECT_EQ(map.MappedSize(), 500000u);
        EXPECT_EQ(map.ViewCount(), 1u);
        map.CloseTableMap(-1);
    }
    EXPECT_EQ(FileSize(path), 1000000) << "the file keeps its length";
    const std::vector<sLogged> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, QStringLiteral("Warning"));
    EXPECT_EQ(entries[0].function, QStringLiteral("OpenTableMap"));
    EXPECT_EQ(entries[0].description,
              QStringLiteral("DBlite warning: Table mapped with smaller size than real file size!!"));
    EXPECT_EQ(entries[0].details, path);

    TDBLiteMap map(path, kDBLiteBeginRows);
    map.OpenTableMap(1500000);
    EXPECT_EQ(FileSize(path), 1500000);
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(DBLiteMapTest, WindowPastTheLastRowStartsWithABlankLinkRow)
{
    auto table = OpenTable(QStringLiteral("TB"), 2000000);
    TDBLiteMap& map = table->Map();
    const QString path = table->GetFileName();
    const QByteArray dirt(16, '\xEE');
    auto headerAt = [&](std::uint64_t at) { return ReadAll(path).mid(int(at), 16); };

    // No rows: window 0 gets one at 608, every time it is mapped.
    for (int round = 0; round < 2; ++round) {
        WriteAt(path, 608, dirt);
        map.MapView(1);
        map.MapView(0);
        const QByteArray row = headerAt(608);
        EXPECT_EQ(row.mid(0, 1), QByteArray("\xEE"));
        EXPECT_EQ(row.mid(1, 1), QByteArray("L"));
        EXPECT_EQ(row.mid(2, 6), QByteArray(6, '\xEE'));
        EXPECT_EQ(row.mid(8, 6), QByteArray(6, '\0'));
        EXPECT_EQ(row.mid(14, 2), QByteArray(2, '\xEE'));
    }

    // A window that starts at the last row is not touched; one past it is.
    table->Header()->tFirstRowID = 608;
    table->Header()->tLastRowID = kView;
    WriteAt(path, kView, dirt);
    WriteAt(path, 2 * kView, dirt);
    map.MapView(1);
    EXPECT_EQ(headerAt(kView), dirt);
    map.MapView(2);
    EXPECT_EQ(headerAt(2 * kView).mid(1, 1), QByteArray("L"));
    table->Header()->tFirstRowID = 0;
    table->Header()->tLastRowID = 0;
}

TEST_F(DBLiteMapTest, NextRowWalksTheChainAcrossWindows)
{
    auto table = OpenTable(QStringLiteral("TN"));
    RowId lastOfFirst = 0;
    RowId firstOfSecond = 0;
    RowId last = 0;
    for (int k = 0; k < 2185; ++k) {
        const RowId id = PlaceRow(*table, 284);
        if (id < kView)
            lastOfFirst = id;
        else if (firstOfSecond == 0)
            firstOfSecond = id;
        last = id;
    }
    ASSERT_EQ(lastOfFirst, 608u + 300u * 2181u);
    ASSERT_EQ(firstOfSecond, kView);

    TDBLiteMap& map = table->Map();
    std::shared_lock<TSrwLock> reader(table->RowLock());
    std::uint8_t* row = map.RowAddress(lastOfFirst);
    EXPECT_EQ(dblrow::NextOff(row), 0);
    EXPECT_EQ(map.NextRow(row, false), nullptr) << "a walk that stays in one window";
    std::uint8_t* next = map.NextRow(row, true);
    EXPECT_EQ(next, map.ThreadView()->base);
    EXPECT_EQ(map.RowIdOf(next), kView);

    row = map.RowAddress(last);
    EXPECT_EQ(dblrow::NextOff(row), 0);
    EXPECT_EQ(map.NextRow(row, true), nullptr) << "the table's last row";

    row = map.RowAddress(608);
    EXPECT_EQ(map.RowIdOf(map.NextRow(row, false)), 908u);
}

TEST_F(DBLiteMapTest, DumpDescribesTheWindows)
{
    auto table = OpenTable(QStringLiteral("TD"), 1000000);
    TDBLiteMap& map = table->Map();
    map.MapView(1);
    QString text = QStringLiteral("old");
    map.Dump(text);
    const std::uint32_t thread = GetCurrentThreadId();
    const QString id = QString::number(thread, 16).toUpper();
    const QString base = QString::number(reinterpret_cast<quintptr>(map.ThreadView()->base), 16).toUpper();
    const QString end =
        QString::number(reinterpret_cast<quintptr>(map.ThreadView()->base) + 344640 - 1, 16).toUpper();
    const QString header = QString::number(reinterpret_cast<quintptr>(map.HeaderView()), 16).toUpper();
    EXPECT_EQ(text.toStdString(), (QStringLiteral("MapViewSize=\t\t655360  LastMapViewSize=344640  # Views=2\r\n"
                                   "# MapViewOfFile=\t1\r\n"
                                   "pMapH=\t\t\t0x")
                        + header
                        + QStringLiteral("\r\n# Threads registered=\t1\r\n# ThreadID \t\t0x:") + id
                        + QStringLiteral(" ViewID=1 BeginView=655360(10) SizeView=344640 EndView=1000000 pMap=0x")
                        + base + QStringLiteral(" -> 0x") + end).toStdString());

    ASSERT_EQ(table->CloseTable(), eDBLiteResult::Ok);
    map.Dump(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\r\npMapH=\t\t\t0x0\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n# Threads registered=\t1\r\n# ThreadID \t\t0x:") + id
                              + QStringLiteral(" ViewID=")))
        << "registrations outlive the closing";
}

TEST_F(DBLiteMapTest, ClosingSetsTheLength)
{
    const QString path = PlainFile(1966080);
    {
        TDBLiteMap map(path, kDBLiteBeginRows);
        map.OpenTableMap(0);
        map.CloseTableMap(-1);
    }
    EXPECT_EQ(FileSize(path), 1966080);
    TDBLiteMap map(path, kDBLiteBeginRows);
    map.OpenTableMap(0);
    map.CloseTableMap(1000);
    EXPECT_EQ(FileSize(path), 1000);
    EXPECT_FALSE(map.IsOpen());
    EXPECT_EQ(map.MappedSize(), 0u);
}

// A sparse file over 4 GiB: one row at the start, every later window holds a
// link row, the last one at the end. Rows placed there get offsets that 32 bits cannot hold.
TEST_F(DBLiteMapTest, OffsetsBeyondFourGiB)
{
    TDBLiteTable table(dir.path(), QStringLiteral("TBIG"), kSmall, 2, 1, 0);
    ASSERT_EQ(table.CreateTable(false), eDBLiteResult::Ok);
    const QString path = table.GetFileName();
    const std::uint32_t windows = std::uint32_t((std::uint64_t(1) << 32) / kView) + 3;
    const std::uint64_t size = std::uint64_t(kView) * windows + 70000;
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
        std::uint8_t row[16] = {};
        row[1] = 'C';
        row[12] = 8;
        ASSERT_EQ(pwrite(fd, row, 16, 608), 16);
        std::uint8_t link[16] = {};
        link[1] = 'L';
        for (std::uint64_t k = 1; k <= windows; ++k)
            ASSERT_EQ(pwrite(fd, link, 16, off_t(k * kView)), 16);
        ::close(fd);
    }
    const RowId lastLink = std::uint64_t(kView) * windows;
    Write64(path, 544, 1);
    Write64(path, 576, 608);
    Write64(path, 584, lastLink);

    ASSERT_EQ(table.OpenTable(2), eDBLiteResult::Ok);
    EXPECT_EQ(table.Map().MappedSize(), size);
    const RowId a = PlaceRow(table, 8, 0x11);
    const RowId b = PlaceRow(table, 8, 0x22);
    EXPECT_EQ(a, lastLink) << "the link row at the end is taken";
    EXPECT_EQ(b, lastLink + 24);
    EXPECT_EQ(table.Header()->tLastRowID, b);
    EXPECT_EQ(table.Header()->iRowCount, 3u);
    ASSERT_EQ(table.CloseTable(), eDBLiteResult::Ok);

    EXPECT_EQ(std::uint64_t(FileSize(path)), b + 24) << "cut behind the last row";
    EXPECT_EQ(Read64(path, a + 16), 0x1111111111111111u);
    EXPECT_EQ(Read64(path, b + 16), 0x2222222222222222u);

    ASSERT_EQ(table.OpenTable(2), eDBLiteResult::Ok) << "the walk over every window passes";
    EXPECT_EQ(table.Header()->tLastRowID, b);
    EXPECT_EQ(table.Header()->iRowCount, 3u);
    RemoveRow(table, b);
    EXPECT_EQ(table.Header()->tLastRowID, a);
    ASSERT_EQ(table.CloseTable(), eDBLiteResult::Ok);
    EXPECT_EQ(std::uint64_t(FileSize(path)), a + 24);
    QFile::remove(path);
}

} // namespace
